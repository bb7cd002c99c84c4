#!/usr/bin/env bash
# Boots the bench image from a CD in QEMU (TCG, PC machine; BIOS, or UEFI with
# OVMF) with an i82559c and a FAT disk labelled MACSTAMP holding a template,
# and works at the serial console as an operator does: waits for the prompt,
# types the commands, answers the MAC prompt, powers off. The disk is a USB
# stick: with BIOS it is there from the start; with UEFI the PC starts without
# it, and it is plugged in later and mounted with mount-macstamp. Pass or
# fail is decided here, from what the console shows.
#   boot_test.sh <bios|uefi> <iso> <work dir> <source dir>
set -uo pipefail
firmware=$1 iso=$2 work=$3 src=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/console.sh"
source "$src/tests/support/eepro100_model.sh"

mac0=52:54:00:12:34:56   # the i82559c, adapter 0
new_mac=003048A1B2C3     # what the operator scans
template=82559-64.eep    # on the MACSTAMP disk
prompt_re='bench [^ ]* # '

fails=0
pass() { echo "PASS $firmware $1"; }
fail() { echo "FAIL $firmware $1: $2"; fails=$((fails + 1)); }

for tool in qemu-system-x86_64 mkfs.vfat mcopy mkfifo; do
  command -v "$tool" >/dev/null || { echo "missing $tool: install them with bash scripts/deps.sh build test image"; exit 1; }
done
[ -s "$iso" ] || { echo "no $iso: build the target bench-image first"; exit 1; }

rm -rf "$work"
mkdir -p "$work/out"
mkfs.vfat -C -n MACSTAMP "$work/macstamp.img" 8192 >/dev/null
mcopy -i "$work/macstamp.img" "$src/examples/$template" "::$template"

qemu=(qemu-system-x86_64 -accel tcg -M pc -m 512 -display none -monitor none -no-reboot -nic none -pidfile "$work/qemu.pid"
      -device "i82559c,romfile=,mac=$mac0"
      -drive "if=none,id=cd,media=cdrom,readonly=on,format=raw,file=$iso" -device ide-cd,drive=cd,bootindex=0
      -chardev "pipe,id=con,path=$work/serial" -serial chardev:con)
case $firmware in
  bios)
    qemu+=(-device qemu-xhci,id=usb -drive "if=none,id=stick,format=raw,file=$work/macstamp.img"
           -device usb-storage,bus=usb.0,drive=stick) ;;
  uefi)
    code=/usr/share/OVMF/OVMF_CODE_4M.fd vars=/usr/share/OVMF/OVMF_VARS_4M.fd
    [ -f "$code" ] || { echo "no $code: install ovmf"; exit 1; }
    cp "$vars" "$work/vars.fd"
    qemu+=(-drive "if=pflash,unit=0,format=raw,readonly=on,file=$code" -drive "if=pflash,unit=1,format=raw,file=$work/vars.fd"
           -device qemu-xhci,id=usb -chardev "pipe,id=mon,path=$work/monitor" -mon chardev=mon)
    monitor_open "$work" ;;
  *) echo "firmware: bios or uefi"; exit 1 ;;
esac

console_open "$work"
start=$(date +%s.%N)
timeout 840 "${qemu[@]}" </dev/null >"$work/qemu.log" 2>&1 &
qemu_pid=$!
cleanup() {
  kill "$qemu_pid" 2>/dev/null
  console_close
  [ "$firmware" = uefi ] && monitor_close
}
trap cleanup EXIT

# run NAME COMMAND [SECONDS]: types COMMAND at the prompt through the shell
# function r, which prints its status; the output goes to out/NAME.
run() {
  set_mark
  send "r $2"
  if ! expect '@@STATUS [0-9]+' "${3:-60}"; then
    echo "no end of '$2'; console:"; tail -c 2000 "$work/serial.log" | tr -d '\r'; exit 1
  fi
  echo "${last_match#@@STATUS }" > "$work/out/$1.status"
  since_mark | sed '1d' | sed '$s/@@STATUS [0-9]*$//' > "$work/out/$1"
  expect "$prompt_re" 30
}
status() { cat "$work/out/$1.status"; }

if ! expect "$prompt_re|Kernel panic" 420 || [ "$last_match" = "Kernel panic" ]; then
  fail boot "no shell prompt on the serial console; console:"; tail -c 3000 "$work/serial.log" | tr -d '\r'; exit 1
fi
boot=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
# QEMU's own CPU time says what the boot costs apart from other load on the host.
cpu=$(awk -v hz="$(getconf CLK_TCK)" '{ printf "%.1f", ($14 + $15) / hz }' "/proc/$(cat "$work/qemu.pid")/stat" 2>/dev/null)
echo "$firmware: shell prompt $boot s after QEMU started (QEMU CPU time ${cpu:-?} s; host load $(cut -d' ' -f1 /proc/loadavg))"
start_mark=0
login=$(since_mark | tail -n 4)
if [ "$firmware" = bios ]; then
  if grep -q '^Templates and ledger: /macstamp (the partition labelled MACSTAMP, /dev/sd[a-z]1\?)\.$' <<< "$login" &&
     [ "$last_match" = 'bench /macstamp # ' ]; then
    pass macstamp_partition_mounted
  else fail macstamp_partition_mounted "login shows: $(tr '\n' '|' <<< "$login")"; fi
else
  if grep -qF 'No partition labelled MACSTAMP: templates are in /usr/share/macstamp/examples; a ledger would go to /macstamp/ledger.db on that partition' <<< "$login" &&
     [ "$last_match" = 'bench /usr/share/macstamp/examples # ' ]; then
    pass no_partition_said
  else fail no_partition_said "login shows: $(tr '\n' '|' <<< "$login")"; fi
fi

send 'r() { "$@"; echo "@@STATUS $?"; }'
expect "$prompt_re" 30

run consoles 'cat /proc/consoles'
if grep -q '^ttyS0 ' "$work/out/consoles" && grep -q '^tty0 ' "$work/out/consoles"; then
  pass consoles_screen_and_serial
else fail consoles_screen_and_serial "$(tr '\n' '|' < "$work/out/consoles")"; fi

if [ "$firmware" = uefi ]; then
  # Nothing written to /macstamp without the partition may vanish at power-off.
  run placeholder 'touch /macstamp/lost.txt'
  if [ "$(status placeholder)" != 0 ] && grep -q 'Read-only file system' "$work/out/placeholder"; then
    pass no_partition_read_only
  else fail no_partition_read_only "status $(status placeholder): $(cat "$work/out/placeholder")"; fi

  monitor "drive_add 0 if=none,id=stick,format=raw,file=$work/macstamp.img"
  monitor "device_add usb-storage,bus=usb.0,drive=stick,id=stick0"
  run plug 'mount-macstamp 60' 120
  if [ "$(status plug)" = 0 ] && grep -q '^Templates and ledger: /macstamp (the partition labelled MACSTAMP, /dev/sd[a-z]1\?)\.$' "$work/out/plug"; then
    pass stick_plugged_in_later
  else fail stick_plugged_in_later "status $(status plug): $(cat "$work/out/plug")"; fi
  send 'cd /macstamp'
  expect "$prompt_re" 30
fi

# -a 0 -d: exactly the model's 64 words.
model_words "$mac0" > "$work/out/model0.words"
run dump0 'macstamp -a 0 -d'
dump_words "$work/out/dump0" > "$work/out/dump0.words"
if [ "$(status dump0)" = 0 ] && cmp -s "$work/out/model0.words" "$work/out/dump0.words" &&
   sum_is_baba "$work/out/dump0.words"; then
  pass dump_adapter0
else fail dump_adapter0 "status $(status dump0); $(tr '\n' ' ' < "$work/out/dump0.words")"; fi

# The programming run from the template on the partition: the model never
# shows busy after WRITE and ANDs the word in, so it stops after word 0.
set_mark
send "r macstamp -a 0 -i /macstamp/$template -d"
if expect 'Please scan MAC for LAN 1: ' 60; then
  send "$new_mac"
  expect '@@STATUS [0-9]+' 120 || { echo "no end of the programming run"; tail -c 2000 "$work/serial.log" | tr -d '\r'; exit 1; }
  echo "${last_match#@@STATUS }" > "$work/out/program0.status"
  since_mark | sed '$s/@@STATUS [0-9]*$//' > "$work/out/program0"
  expect "$prompt_re" 30
else
  echo "no MAC prompt"; tail -c 2000 "$work/serial.log" | tr -d '\r'; exit 1
fi
{ anded_word0 "$mac0" "$new_mac"; sed -n '2,64p' "$work/out/model0.words"; } > "$work/out/program0.want"
dump_words "$work/out/program0" > "$work/out/program0.words"
if [ "$(status program0)" = 1 ] && grep -q '^NIC SEEPROM programming V0\.8,$' "$work/out/program0" &&
   grep -qF ' Timeout1! Write fail!The content after programming is:' "$work/out/program0" &&
   [ "$(grep -cF 'Write fail!' "$work/out/program0")" = 1 ] &&
   cmp -s "$work/out/program0.want" "$work/out/program0.words"; then
  pass program_from_partition
else fail program_from_partition "status $(status program0); words $(head -n 3 "$work/out/program0.words" | tr '\n' ' ')"; fi

# Saved on the partition; read back on the host after the power-off.
run save 'sh -c "macstamp -a 0 -d >after.txt"'

# The dynamically linked simulator runs from the libraries packed with it.
run sim 'macstamp-sim -a 0 -d'
dump_words "$work/out/sim" > "$work/out/sim.words"
if [ "$(status sim)" = 0 ] && [ "$(grep -c '' "$work/out/sim.words")" = 64 ] && sum_is_baba "$work/out/sim.words"; then
  pass simulator_runs
else fail simulator_runs "status $(status sim): $(head -n 3 "$work/out/sim" | tr '\n' '|')"; fi

# The manual in the pager: its first screen, then q.
set_mark
send 'man macstamp'
if expect 'MACSTAMP\(1\)' 30 && expect 'SYNOPSIS' 10; then
  printf 'q' >&"$console_fd"
  if expect "$prompt_re" 30; then pass manual_in_pager; else fail manual_in_pager "no prompt after q"; fi
else fail manual_in_pager "$(since_mark | tail -n 5 | tr '\n' '|')"; fi

send poweroff
off=no
for _ in $(seq 1 900); do
  kill -0 "$qemu_pid" 2>/dev/null || { off=yes; break; }
  sleep 0.2
done
if [ "$off" = yes ] && wait "$qemu_pid"; then
  pass poweroff
else fail poweroff "QEMU still running 180 s after poweroff, or it failed: $(tail -n 3 "$work/qemu.log")"; fi

mcopy -n -i "$work/macstamp.img" ::after.txt "$work/out/after.txt" 2>/dev/null
if [ -f "$work/out/after.txt" ] && cmp -s "$work/out/program0.want" <(dump_words "$work/out/after.txt"); then
  pass saved_on_partition
else fail saved_on_partition "after.txt on the disk: $(head -c 200 "$work/out/after.txt" 2>/dev/null | tr '\n' '|')"; fi

total=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
echo "$firmware: boot $boot s (QEMU CPU ${cpu:-?} s), whole session $total s, image $(( $(stat -c %s "$iso") / 1024 )) KiB"
[ "$fails" = 0 ] && echo "bench image ($firmware): all passed" || echo "bench image ($firmware): $fails failed; console log in $work/serial.log"
[ "$fails" = 0 ]
