#!/usr/bin/env bash
# The bench image as a station of a production line, booted once with BIOS in
# QEMU (TCG): an i82559c under test, a second network controller of another
# kind (rtl8139) on QEMU's user-mode network, and a FAT stick labelled
# MACSTAMP whose station.conf names the station, the shared ledger and DHCP,
# with the server's password in pgpass beside it. The ledger is a PostgreSQL
# server started here on the host's loopback, which the guest reaches as
# 10.0.2.2; nothing leaves the machine. At the serial console: the login
# names the station, the ledger and the address; a programming run records
# in the server under the station; e100 is never loaded; the simulator keeps
# its machine file on FAT; a locked-down kernel is named, with securityfs and
# without it.
#   line_test.sh <iso> <work dir> <source dir> <macstamp-ledger>
set -uo pipefail
iso=$1 work=$2 src=$3 ledger_tool=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/console.sh"
source "$here/session.sh"

mac0=52:54:00:12:34:56
new_mac=003048A1B2C3
template=82559-64.eep
station=line2-bench3
prompt_re="$station [^ ]* # "

verdict_label=line
source "$src/tests/support/verdict.sh"
need_tools qemu-system-x86_64 mkfs.vfat mcopy mdir mkfifo
[ -s "$iso" ] || { echo "no $iso: build the target bench-image first"; exit 1; }
rm -rf "$work"
mkdir -p "$work/out"

# The line's server: its own cluster, on a loopback port nobody listens on.
password=line-$RANDOM$RANDOM
for _ in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 30000))
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
  MACSTAMP_PG_TCP_PORT=$port MACSTAMP_PG_PASSWORD=$password bash "$src/tests/pg/server.sh" start "$work/pg.state" &&
    grep -q '^port=' "$work/pg.state" && break
done
if ! grep -q '^port=' "$work/pg.state" 2>/dev/null; then
  echo "no PostgreSQL server: $(sed -n 's/^unavailable=//p' "$work/pg.state" 2>/dev/null)"
  # Outside CI a machine without PostgreSQL skips the test (ctest SKIP_RETURN_CODE).
  { [ "${CI:-}" = true ] || [ "${CI:-}" = 1 ]; } && exit 1
  exit 77
fi
user=$(sed -n 's/^user=//p' "$work/pg.state")
host_ledger=postgresql://$user@127.0.0.1:$port/postgres
# A TCG guest on a loaded host needs far longer than a PC for the SCRAM
# sign-in: the connection may take 25 s instead of the 5 s it gets by default.
guest_ledger="postgresql://$user@10.0.2.2:$port/postgres?connect_timeout=25"
printf '127.0.0.1:%s:postgres:%s:%s\n' "$port" "$user" "$password" > "$work/pgpass"
chmod 600 "$work/pgpass"
export PGPASSFILE=$work/pgpass
"$ledger_tool" --ledger "$host_ledger" init >/dev/null || { echo "cannot make the ledger on the server"; exit 1; }

mkfs.vfat -C -n MACSTAMP "$work/macstamp.img" 8192 >/dev/null
mcopy -i "$work/macstamp.img" "$src/examples/$template" "::$template"
# As an engineer would write it on another PC: CRLF lines, a comment, a key
# this image does not know.
printf '# line 2, bench 3\r\nstation=%s\r\nledger=%s\r\nnetwork=dhcp\r\ncolour=blue\r\n' "$station" "$guest_ledger" \
  > "$work/station.conf"
printf '10.0.2.2:%s:postgres:%s:%s\r\n' "$port" "$user" "$password" > "$work/pgpass.guest"
mcopy -i "$work/macstamp.img" "$work/station.conf" ::station.conf
mcopy -i "$work/macstamp.img" "$work/pgpass.guest" ::pgpass

guest_options "$iso" "$mac0"
qemu+=(-netdev user,id=line -device rtl8139,netdev=line
       -device qemu-xhci,id=usb -drive "if=none,id=stick,format=raw,file=$work/macstamp.img"
       -device usb-storage,bus=usb.0,drive=stick)
start_guest
cleanup() {
  kill "$qemu_pid" 2>/dev/null
  console_close
  bash "$src/tests/pg/server.sh" stop "$work/pg.state"
}
trap cleanup EXIT

wait_for_shell line
echo "$login" > "$work/out/login"
if grep -qxF "  station  $station (also the host name)" "$work/out/login" &&
   grep -qxF "  ledger   $guest_ledger (answers)" "$work/out/login" &&
   grep -qx '  network  by DHCP: eth0 10\.0\.2\.15/24' "$work/out/login" &&
   grep -qxF '  unknown keys, ignored: colour' "$work/out/login"; then
  pass login_names_station_ledger_address
else fail login_names_station_ledger_address "login shows: $(tr '\n' '|' < "$work/out/login")"; fi

run host 'hostname'
if [ "$(cat "$work/out/host")" = "$station" ]; then pass host_name_is_the_station
else fail host_name_is_the_station "$(cat "$work/out/host")"; fi

run modules 'lsmod'
if ! grep -qE '^e100(0)? ' "$work/out/modules" && grep -qE '^8139(cp|too) ' "$work/out/modules"; then
  pass own_nic_driver_not_e100
else fail own_nic_driver_not_e100 "$(cut -d' ' -f1 "$work/out/modules" | tr '\n' ' ')"; fi

# Through the wrapper: --station and --ledger from station.conf.
answer_mac program "macstamp -a 0 -i /macstamp/$template" "$new_mac"
records=$("$ledger_tool" --ledger "$host_ledger" list --format csv)
if [ "$(status program)" = 1 ] && grep -q '^NIC SEEPROM programming V0\.8,$' "$work/out/program" &&
   grep -qE "^[0-9]+,[^,]+,$station,00:03\.0,8086:1229,00:30:48:A1:B2:C3,write_failed," <<< "$records"; then
  pass run_recorded_on_the_server
else fail run_recorded_on_the_server "status $(status program); server holds: $(tr '\n' '|' <<< "$records")"; fi

# The simulator's machine file on FAT, which has no hard links: made by the
# first run, saved by it, and read back by the next.
answer_mac sim_program "macstamp-sim --machine /macstamp/bench.json -a 0 -i /macstamp/$template" "$new_mac"
run sim_dump 'macstamp-sim --machine /macstamp/bench.json -a 0 -d'
if [ "$(status sim_program)" = 0 ] && [ "$(status sim_dump)" = 0 ] &&
   grep -q '^3000 A148 C3B2 ' "$work/out/sim_dump"; then
  pass simulator_saves_on_fat
else fail simulator_saves_on_fat "status $(status sim_program)/$(status sim_dump): $(grep -v '^[0-9A-F]\{4\} ' "$work/out/sim_program" | tail -n 3 | tr '\n' '|')"; fi

# Lockdown raised at run time, as a Secure Boot kernel starts: named from
# securityfs, and named as likely once securityfs is gone.
run lockdown 'sh -c "echo integrity > /sys/kernel/security/lockdown && macstamp -a 0 -d"'
if [ "$(status lockdown)" != 0 ] && grep -qF 'macstamp: kernel lockdown (integrity) blocks I/O port access' "$work/out/lockdown"; then
  pass lockdown_named
else fail lockdown_named "status $(status lockdown): $(tr '\n' '|' < "$work/out/lockdown")"; fi
run lockdown_unread 'sh -c "umount /sys/kernel/security && macstamp -a 0 -d"'
if [ "$(status lockdown_unread)" != 0 ] && grep -qF 'kernel lockdown is the likely cause' "$work/out/lockdown_unread"; then
  pass lockdown_likely_without_securityfs
else fail lockdown_likely_without_securityfs "status $(status lockdown_unread): $(tr '\n' '|' < "$work/out/lockdown_unread")"; fi

power_off

# Nothing half-written or temporary left beside the machine file.
listing=$(mdir -b -i "$work/macstamp.img" :: 2>/dev/null)
if grep -q '^::/bench\.json$' <<< "$listing" && ! grep -q 'macstamp-' <<< "$listing" &&
   mcopy -n -i "$work/macstamp.img" ::bench.json "$work/out/bench.json" && grep -q '"words"' "$work/out/bench.json"; then
  pass machine_file_whole_on_fat
else fail machine_file_whole_on_fat "$(tr '\n' ' ' <<< "$listing")"; fi

total=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
echo "line: boot $boot s (QEMU CPU ${cpu:-?} s), whole session $total s"
[ "$fails" = 0 ] && echo "bench image (line station): all passed" || echo "bench image (line station): $fails failed; console log in $work/serial.log"
[ "$fails" = 0 ]
