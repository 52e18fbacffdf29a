#!/usr/bin/env bash
# A private PostgreSQL server for the tests: a new cluster in a temporary
# directory, listening on loopback only, on a free port, with its socket in
# that directory. Source this file, then:
#   pg_test_start  -> exports ZELTA_TEST_PG (conninfo of the maintenance
#                     database) and ZELTA_TEST_PG_DIR
#   pg_test_stop   -> stops the server and removes the directory
# The server runs as the postgres user when started by root (the server
# refuses to run as root).

PG_BIN="${PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)}"

pg_test_free_port() {
  python3 - <<'EOF'
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
EOF
}

pg_test_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

pg_test_start() {
  if [ -z "$PG_BIN" ] || [ ! -x "$PG_BIN/initdb" ]; then
    echo "PostgreSQL server binaries not found" >&2
    return 1
  fi
  ZELTA_TEST_PG_DIR="$(mktemp -d /tmp/zelta-pg.XXXXXX)"
  export ZELTA_TEST_PG_DIR
  [ "$(id -u)" -eq 0 ] && chown postgres: "$ZELTA_TEST_PG_DIR"
  local port
  port="${ZELTA_TEST_PG_PORT:-$(pg_test_free_port)}"
  # Trust on loopback: the cluster lives only as long as the test run and
  # listens nowhere else.
  pg_test_as_owner "$PG_BIN/initdb" -D "$ZELTA_TEST_PG_DIR/data" -U postgres -A trust \
    -E UTF8 --locale=C.UTF-8 >"$ZELTA_TEST_PG_DIR/initdb.log" 2>&1 || {
    cat "$ZELTA_TEST_PG_DIR/initdb.log" >&2
    return 1
  }
  pg_test_as_owner "$PG_BIN/pg_ctl" -D "$ZELTA_TEST_PG_DIR/data" -l "$ZELTA_TEST_PG_DIR/server.log" \
    -o "-p $port -c listen_addresses=127.0.0.1 -k $ZELTA_TEST_PG_DIR -c fsync=off \
        -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
    -w start >/dev/null || {
    cat "$ZELTA_TEST_PG_DIR/server.log" >&2
    return 1
  }
  export ZELTA_TEST_PG="host=127.0.0.1 port=$port user=postgres dbname=postgres"
}

pg_test_stop() {
  if [ -n "${ZELTA_TEST_PG_DIR:-}" ] && [ -d "$ZELTA_TEST_PG_DIR/data" ]; then
    pg_test_as_owner "$PG_BIN/pg_ctl" -D "$ZELTA_TEST_PG_DIR/data" -m immediate -w stop \
      >/dev/null 2>&1 || true
  fi
  [ -n "${ZELTA_TEST_PG_DIR:-}" ] && rm -rf "$ZELTA_TEST_PG_DIR"
  unset ZELTA_TEST_PG_DIR
}
