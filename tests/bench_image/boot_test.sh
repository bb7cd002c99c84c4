#!/usr/bin/env bash
# Boots the bench image from a CD in QEMU (TCG, PC machine; BIOS, or UEFI with
# OVMF) with an i82559c and a FAT disk labelled MACSTAMP holding a template,
# and works at the serial console as an operator does: waits for the prompt,
# types the commands, answers the MAC prompt, powers off. The disk is a USB
# stick: with BIOS it is there from the start; with UEFI the PC starts without
# it, and it is plugged in later and mounted with mount-macstamp, which names
# the PC after the stick's station.conf. Pass or fail is decided here, from
# what the console shows.
#   boot_test.sh <bios|uefi> <iso> <work dir> <source dir>
set -uo pipefail
firmware=$1 iso=$2 work=$3 src=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/console.sh"
source "$here/session.sh"
source "$src/tests/support/eepro100_model.sh"

mac0=52:54:00:12:34:56   # the i82559c, adapter 0
new_mac=003048A1B2C3     # what the operator scans
template=82559-64.eep    # on the MACSTAMP disk
prompt_re='bench [^ ]* # '

verdict_label=$firmware
source "$src/tests/support/verdict.sh"
need_tools qemu-system-x86_64 mkfs.vfat mcopy mkfifo
[ -s "$iso" ] || { echo "no $iso: build the target bench-image first"; exit 1; }

rm -rf "$work"
mkdir -p "$work/out"
mkfs.vfat -C -n MACSTAMP "$work/macstamp.img" 8192 >/dev/null
mcopy -i "$work/macstamp.img" "$src/examples/$template" "::$template"
# The UEFI PC is a line station, named by the stick it is given later; the
# BIOS one has no station file and stays "bench".
if [ "$firmware" = uefi ]; then
  printf 'station=uefi-bench\r\n' > "$work/station.conf"
  mcopy -i "$work/macstamp.img" "$work/station.conf" ::station.conf
fi

guest_options "$iso" "$mac0"
qemu+=(-nic none)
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

start_guest
cleanup() {
  kill "$qemu_pid" 2>/dev/null
  console_close
  [ "$firmware" = uefi ] && monitor_close
}
trap cleanup EXIT

wait_for_shell "$firmware"
if [ "$firmware" = bios ]; then
  if grep -q '^Templates and ledger: /macstamp (the partition labelled MACSTAMP, /dev/sd[a-z]1\?)\.$' <<< "$login" &&
     [ "$prompt" = 'bench /macstamp # ' ]; then
    pass macstamp_partition_mounted
  else fail macstamp_partition_mounted "login shows: $(tr '\n' '|' <<< "$login")"; fi
else
  if grep -qF 'No partition labelled MACSTAMP: templates are in /usr/share/macstamp/examples; a ledger would go to /macstamp/ledger.db on that partition' <<< "$login" &&
     [ "$prompt" = 'bench /usr/share/macstamp/examples # ' ]; then
    pass no_partition_said
  else fail no_partition_said "login shows: $(tr '\n' '|' <<< "$login")"; fi
fi

# Both firmware kinds boot the one menu entry that skips the timer check.
run cmdline 'cat /proc/cmdline'
if grep -qw no_timer_check "$work/out/cmdline"; then pass timer_check_skipped
else fail timer_check_skipped "$(cat "$work/out/cmdline")"; fi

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
  run host 'hostname'
  if grep -q '^  station  uefi-bench (also the host name)$' "$work/out/plug" && [ "$(cat "$work/out/host")" = uefi-bench ]; then
    pass station_of_the_stick_plugged_in_later
  else fail station_of_the_stick_plugged_in_later "host $(cat "$work/out/host"): $(tr '\n' '|' < "$work/out/plug")"; fi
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
answer_mac program0 "macstamp -a 0 -i /macstamp/$template -d" "$new_mac"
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

power_off

mcopy -n -i "$work/macstamp.img" ::after.txt "$work/out/after.txt" 2>/dev/null
if [ -f "$work/out/after.txt" ] && cmp -s "$work/out/program0.want" <(dump_words "$work/out/after.txt"); then
  pass saved_on_partition
else fail saved_on_partition "after.txt on the disk: $(head -c 200 "$work/out/after.txt" 2>/dev/null | tr '\n' '|')"; fi

total=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
echo "$firmware: boot $boot s (QEMU CPU ${cpu:-?} s), whole session $total s, image $(( $(stat -c %s "$iso") / 1024 )) KiB"
[ "$fails" = 0 ] && echo "bench image ($firmware): all passed" || echo "bench image ($firmware): $fails failed; console log in $work/serial.log"
[ "$fails" = 0 ]
