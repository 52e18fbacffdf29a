#!/usr/bin/env bash
# Sets up and builds if needed, then runs every test: on the embedded server,
# and the database, server, framework and layout tests a second time on a private
# PostgreSQL server (a new cluster in a temporary directory, loopback only,
# stopped and removed at the end whatever the outcome).
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
export QT_QPA_PLATFORM=offscreen
source tools/pgserver.sh
trap pg_test_stop EXIT
trap 'exit 130' INT TERM
pg_test_start
cd build
ctest --output-on-failure -j "$(nproc)" --timeout 600
