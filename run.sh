#!/usr/bin/env bash
# Sets up and builds if needed, then starts the host on the embedded demo
# database (created and seeded in ./zelta-demo on first start). The host runs
# in the caller's directory, so relative paths in its options are the caller's.
set -euo pipefail
caller="$(pwd)"
root="$(cd "$(dirname "$0")" && pwd)"
cd "$root"
tools/setup.sh
if [ ! -x build/bin/zelta-host ]; then
  echo "Build finished; the host program is not part of this build yet."
  exit 0
fi
cd "$caller"
exec "$root/build/bin/zelta-host" "$@"
