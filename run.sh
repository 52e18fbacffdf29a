#!/usr/bin/env bash
# Sets up and builds if needed, then starts the host on the embedded demo
# database (created and seeded in ./zelta-demo on first start).
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
if [ ! -x build/bin/zelta-host ]; then
  echo "Build finished; the host program is not part of this build yet."
  exit 0
fi
exec build/bin/zelta-host "$@"
