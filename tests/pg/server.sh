#!/usr/bin/env bash
# The PostgreSQL server of the ledger tests: a throw-away cluster in a private
# temporary directory, reachable only through a Unix socket in that directory.
#   server.sh start STATE   initdb, start, and write the connection facts to STATE
#   server.sh stop STATE    stop the server named in STATE and remove its directory
#   server.sh halt STATE    stop it, keeping its data (a test losing the server)
#   server.sh resume STATE  start it again after a halt
# STATE holds "dir=", "user=" and "bindir=" lines, or "unavailable=REASON" when
# no server could be started outside CI; under CI=true that is a failure.
# Run as root, the server runs as an unprivileged user ($MACSTAMP_PG_USER, else
# postgres, else nobody); peer authentication admits that user, and the user
# running the tests connecting as it, and nobody else.
# With MACSTAMP_PG_TCP_PORT=N and MACSTAMP_PG_PASSWORD=P (for a QEMU guest on
# user-mode networking) it listens on 127.0.0.1:N too, where that user signs
# in with password P (SCRAM); the state then has "port=N".
set -uo pipefail
action=${1:-} state=${2:-}
[ -n "$action" ] && [ -n "$state" ] || { echo "usage: server.sh start|stop|halt|resume STATE" >&2; exit 2; }

in_ci() { [ "${CI:-}" = true ] || [ "${CI:-}" = 1 ]; }

field() { sed -n "s/^$1=//p" "$state" 2>/dev/null | head -n 1; }

as_server() {
  if [ "$(id -u)" = 0 ]; then
    (cd "$dir" && setpriv --reuid="$uid" --regid="$gid" --clear-groups -- "$@")
  else
    (cd "$dir" && "$@")
  fi
}

load_recorded() {
  dir=$(field dir) bindir=$(field bindir) user=$(field user)
  [ -n "$dir" ] && [ -d "$dir" ] || return 1
  uid=$(id -u "$user" 2>/dev/null || id -u) gid=$(id -g "$user" 2>/dev/null || id -g)
}

pg_start() {
  as_server timeout 90 "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null
}

pg_stop() {
  [ -f "$dir/data/postmaster.pid" ] || return 0
  as_server timeout 60 "$bindir/pg_ctl" -D "$dir/data" -m "$1" -w -t 30 stop >/dev/null
}

stop_recorded() {
  if load_recorded; then
    pg_stop immediate
    rm -rf "$dir"
  fi
  rm -f "$state"
}

unavailable() {
  echo "server.sh: no PostgreSQL server for the ledger tests: $1" >&2
  printf 'unavailable=%s\n' "$1" >"$state"
  if in_ci; then exit 1; fi
  exit 0
}

case $action in
stop)
  stop_recorded
  exit 0 ;;
halt)
  load_recorded && pg_stop fast
  exit ;;
resume)
  load_recorded && pg_start
  exit ;;
start) ;;
*) echo "server.sh: unknown action $action" >&2; exit 2 ;;
esac

# A server left behind by an interrupted run goes first.
stop_recorded

bindir=${MACSTAMP_PG_BINDIR:-}
if [ -z "$bindir" ] && command -v pg_config >/dev/null; then
  bindir=$(pg_config --bindir 2>/dev/null)
fi
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
fi
[ -n "$bindir" ] && [ -x "$bindir/initdb" ] && [ -x "$bindir/pg_ctl" ] \
  || unavailable "initdb and pg_ctl not found (Debian package postgresql)"

runner=$(id -un)
if [ "$(id -u)" = 0 ]; then
  user=${MACSTAMP_PG_USER:-}
  if [ -z "$user" ]; then
    if id -u postgres >/dev/null 2>&1; then user=postgres; else user=nobody; fi
  fi
  id -u "$user" >/dev/null 2>&1 || unavailable "no user $user to run the server as"
  [ "$(id -u "$user")" != 0 ] || unavailable "$user is root; the server needs an unprivileged user"
else
  user=$runner
fi
uid=$(id -u "$user") gid=$(id -g "$user")

dir=$(mktemp -d "${TMPDIR:-/tmp}/macstamp-pg.XXXXXX") || unavailable "no temporary directory"
chmod 700 "$dir"
[ "$(id -u)" = 0 ] && chown "$uid:$gid" "$dir"
# Recorded at once, so that a stop removes even a half-made cluster.
printf 'dir=%s\nuser=%s\nbindir=%s\n' "$dir" "$user" "$bindir" >"$state"

fail_start() {
  local why=$1
  [ -f "$dir/server.log" ] && tail -n 20 "$dir/server.log" >&2
  stop_recorded
  unavailable "$why"
}

as_server timeout 120 "$bindir/initdb" -D "$dir/data" -U "$user" -E UTF8 --locale=C \
  --auth-local=peer --auth-host=reject --no-sync --no-instructions >"$dir/initdb.log" 2>&1 \
  || { cat "$dir/initdb.log" >&2; fail_start "initdb failed"; }

# Local connections only, by peer: the server's own user, and the user who
# runs the tests connecting under the server's user name.
tcp_port=${MACSTAMP_PG_TCP_PORT:-}
{
  echo "local all all peer map=ledger_tests"
  [ -n "$tcp_port" ] && echo "host all $user 127.0.0.1/32 scram-sha-256"
} >"$dir/data/pg_hba.conf"
{
  echo "ledger_tests $user $user"
  [ "$runner" != "$user" ] && echo "ledger_tests $runner $user"
} >"$dir/data/pg_ident.conf"
cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = '${tcp_port:+127.0.0.1}'
unix_socket_directories = '$dir'
unix_socket_permissions = 0700
port = ${tcp_port:-5432}
fsync = off
synchronous_commit = off
full_page_writes = off
shared_buffers = 16MB
max_connections = 40
log_min_messages = warning
CONF

pg_start || fail_start "pg_ctl start failed"
if [ -n "$tcp_port" ]; then
  # Through stdin, where psql puts the password into the statement quoted.
  echo "ALTER ROLE CURRENT_USER PASSWORD :'password';" |
    as_server "$bindir/psql" -h "$dir" -p "$tcp_port" -U "$user" -d postgres -q -v ON_ERROR_STOP=1 \
      -v password="${MACSTAMP_PG_PASSWORD:?}" >/dev/null || fail_start "no password set"
  echo "port=$tcp_port" >>"$state"
fi
echo "server.sh: PostgreSQL running as $user on $dir"
exit 0
