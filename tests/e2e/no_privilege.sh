#!/usr/bin/env bash
# The real tool without privilege: the help text still works and touches no
# port; a run that needs the ports gives the access message and status 255.
#   no_privilege.sh <macstamp> <work dir>
set -uo pipefail
macstamp=$1 work=$2
fails=0
fail() { echo "FAIL $1: $2"; fails=$((fails + 1)); }

# A copy that any user can run, whatever the build tree's permissions.
dir=$(mktemp -d "${TMPDIR:-/tmp}/macstamp-noprivilege.XXXXXX")
trap 'rm -rf "$dir"' EXIT
chmod 755 "$dir"
cp "$macstamp" "$dir/macstamp"
chmod 755 "$dir/macstamp"

if [ "$(id -u)" = 0 ]; then
  as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all -- "$@"; }
else
  as_user() { "$@"; }
fi

out=$(cd "$dir" && as_user ./macstamp -a 0 -d 2>"$dir/err" </dev/null)
status=$?
err=$(cat "$dir/err")
echo "as uid 65534: macstamp -a 0 -d -> status $status, stderr: $err"
[ "$status" = 255 ] || fail access_status "status $status, want 255"
[ -z "$out" ] || fail access_stdout "stdout not empty: $out"
[[ "$err" =~ ^macstamp:\ no\ access\ to\ I/O\ ports:\ .+\;\ run\ as\ root$ ]] || fail access_message "stderr: $err"

out=$(cd "$dir" && as_user ./macstamp 2>"$dir/err" </dev/null)
status=$?
[ "$status" = 0 ] || fail help_status "status $status, want 0"
[ "$(printf '%s\n' "$out" | head -n 1 | cut -c1-35)" = "Help: Ethernet SEEProm programming." ] || fail help_text "stdout: $out"
[ "$(printf '%s\n' "$out" | wc -l)" = 9 ] || fail help_lines "$(printf '%s\n' "$out" | wc -l) lines, want 9"
[ ! -s "$dir/err" ] || fail help_stderr "stderr: $(cat "$dir/err")"

[ "$fails" = 0 ] && echo "no privilege: all passed"
[ "$fails" = 0 ]
