#!/usr/bin/env bash
# A throwaway PostgreSQL server for one test or benchmark run.
#
#   pg_server.sh start STATEFILE   initdb and pg_ctl into a new temporary folder, a Unix socket
#                                  in that folder and no TCP; writes "dir=FOLDER" to STATEFILE,
#                                  or "skip=REASON" when no server can be started (missing
#                                  binaries), and exits 0 in both cases.
#   pg_server.sh start STATEFILE PID   the same, and the server is stopped once process PID
#                                  has ended (a test program that dies keeps no server).
#   pg_server.sh stop STATEFILE    stops that server and removes its folder and STATEFILE.
#
# Run as root, the server runs as "nobody" (PostgreSQL refuses root) in a folder that user
# owns. Local connections are trusted for the superuser "bontaro"; the role "bontaro_pw"
# (password "secret-pw") and the members of the group "bontaro_login" must give their
# passwords, so tests can check password failures.
set -uo pipefail

action=${1:-}
state=${2:-}
watch=${3:-}
[ -n "$action" ] && [ -n "$state" ] || { echo "usage: $0 start|stop STATEFILE" >&2; exit 2; }

skip() {
  echo "skip=$1" >"$state"
  echo "pg_server: $1" >&2
  exit 0
}

as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}

# BONTARO_PG_BINDIR names the server binaries' folder instead of the installed ones.
bindir() {
  local d
  if [ -n "${BONTARO_PG_BINDIR:-}" ]; then
    d=$BONTARO_PG_BINDIR
    [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && [ -x "$d/postgres" ] && { echo "$d"; return 0; }
    return 1
  fi
  for d in /usr/lib/postgresql/*/bin; do
    [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && [ -x "$d/postgres" ] && { echo "$d"; return 0; }
  done
  d=$(command -v pg_ctl 2>/dev/null) && [ -x "$(dirname "$d")/initdb" ] && { dirname "$d"; return 0; }
  return 1
}

case "$action" in
  start)
    # A server left behind by an interrupted run is stopped first.
    [ -f "$state" ] && bash "$0" stop "$state"
    bin=$(bindir) || skip "PostgreSQL server binaries (initdb, pg_ctl, postgres) not found; install the postgresql package"
    if [ "$(id -u)" -eq 0 ] && ! command -v runuser >/dev/null; then
      skip "running as root and runuser is missing, so no unprivileged server can be started"
    fi
    dir=$(mktemp -d /tmp/bontaro_pg_XXXXXX) || skip "cannot make a temporary folder"
    [ "$(id -u)" -eq 0 ] && chown nobody "$dir"
    chmod 0700 "$dir"
    if ! as_server_user "$bin/initdb" -D "$dir/data" -U bontaro -E UTF8 --locale=C.UTF-8 \
        --auth-local=trust --auth-host=reject -N >"$dir/initdb.log" 2>&1; then
      reason="initdb failed: $(tail -n 3 "$dir/initdb.log" | tr '\n' ' ')"
      rm -rf "$dir"
      skip "$reason"
    fi
    # Password login for one role and one group, trust for the rest; no TCP at all.
    {
      echo "local all bontaro_pw scram-sha-256"
      echo "local all +bontaro_login scram-sha-256"
      echo "local all all trust"
    } >"$dir/data/pg_hba.conf"
    opts="-c listen_addresses= -c unix_socket_directories=$dir -c fsync=off"
    opts+=" -c synchronous_commit=off -c full_page_writes=off -c max_connections=200"
    if ! as_server_user "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "$opts" start >/dev/null 2>&1; then
      reason="pg_ctl start failed: $(tail -n 3 "$dir/server.log" 2>/dev/null | tr '\n' ' ')"
      rm -rf "$dir"
      skip "$reason"
    fi
    # The socket folder must be reachable by the test user (root can, others need x).
    chmod 0711 "$dir"
    "$bin/psql" -h "$dir" -U bontaro -d postgres -q -v ON_ERROR_STOP=1 \
      -c "CREATE ROLE bontaro_pw LOGIN CREATEDB PASSWORD 'secret-pw'" \
      -c "CREATE ROLE bontaro_login NOLOGIN" >/dev/null 2>&1 ||
      { as_server_user "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1; rm -rf "$dir";
        skip "cannot create the test roles"; }
    echo "dir=$dir" >"$state"
    echo "bin=$bin" >>"$state"
    if [ -n "$watch" ]; then
      # Detached from the caller's output, so the caller's pipes close when it ends.
      nohup bash -c 'while kill -0 "$1" 2>/dev/null && [ -f "$2" ]; do sleep 1; done
                     bash "$3" stop "$2"' _ "$watch" "$state" "$0" >/dev/null 2>&1 </dev/null &
    fi
    ;;
  stop)
    [ -f "$state" ] || exit 0
    dir=$(sed -n 's/^dir=//p' "$state")
    bin=$(sed -n 's/^bin=//p' "$state")
    if [ -n "$dir" ] && [ -d "$dir/data" ]; then
      as_server_user "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 ||
        as_server_user "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1
      rm -rf "$dir"
    fi
    rm -f "$state"
    ;;
  *)
    echo "usage: $0 start|stop STATEFILE" >&2
    exit 2
    ;;
esac
