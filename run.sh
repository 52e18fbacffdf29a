#!/usr/bin/env bash
# Sets up and builds if needed, then starts the host on the embedded demo
# database (created and seeded in ./zelta-demo on first start).
set -euo pipefail
cd "$(dirname "$0")"
# Only what the host needs: the host, the module it loads and the embedded
# server's extension (./test.sh builds the tests and benchmarks too).
tools/setup.sh zelta-host zelta_layout zelta_server
exec build/bin/zelta-host "$@"
