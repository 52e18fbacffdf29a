#!/usr/bin/env bash
# Sets up and builds if needed, then starts the host on the embedded demo
# database (created and seeded in ./zelta-demo on first start). The host runs
# in the caller's directory, so relative paths in its options are the caller's.
set -euo pipefail
caller="$(pwd)"
root="$(cd "$(dirname "$0")" && pwd)"
cd "$root"
# Only what the host needs: the host, the module it loads and the embedded
# server's extension (./test.sh builds the tests and benchmarks too).
tools/setup.sh zelta-host zelta_layout zelta_server
cd "$caller"
exec "$root/build/bin/zelta-host" "$@"
