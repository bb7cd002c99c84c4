#!/usr/bin/env bash
# Boots OVMF in QEMU (TCG, PC machine) into its built-in UEFI shell with an
# i82559c and a FAT disk holding macstamp.efi, a template and a startup.nsh
# that runs every check in one boot: the help text, the dump of adapter 0, an
# adapter that is not there, a refused ledger option, a programming run whose
# MAC is typed at the serial console, the dump after it, and a run stopped
# with Ctrl-C at the MAC prompt. Outputs go to files on the disk (ASCII) or to
# the serial console; the statuses are the shell's %lasterror%. Pass or fail
# is decided here, after the shell's reset -s powered the machine off.
#   shell_test.sh <macstamp.efi> <work dir> <source dir>
set -uo pipefail
efi=$1 work=$2 src=$3
source "$src/tests/bench_image/console.sh"
source "$src/tests/support/eepro100_model.sh"

mac0=52:54:00:12:34:56   # the i82559c, adapter 0
new_mac=003048A1B2C3     # what the operator types
template=82559-64.eep

source "$src/tests/support/verdict.sh"
need_tools qemu-system-x86_64 mkfs.vfat mcopy mkfifo
code=/usr/share/OVMF/OVMF_CODE_4M.fd vars=/usr/share/OVMF/OVMF_VARS_4M.fd
[ -f "$code" ] || { echo "no $code: install ovmf"; exit 1; }
[ -s "$efi" ] || { echo "no $efi: build the target macstamp-efi first"; exit 1; }

rm -rf "$work"
mkdir -p "$work/out"
cp "$vars" "$work/vars.fd"
# The script as an operator would write it; the shell wants CR LF.
sed 's/$/\r/' > "$work/startup.nsh" <<NSH
@echo -off
fs0:
cd \\
echo "@@UP"
macstamp.efi >a help.txt
echo "@@STATUS help %lasterror%"
macstamp.efi -a 0 -d >a dump0.txt
echo "@@STATUS dump0 %lasterror%"
macstamp.efi -a 5 -d >a dump5.txt
echo "@@STATUS dump5 %lasterror%"
macstamp.efi -a 0 -d --ledger ledger.db >a ledger.txt 2>a ledger.err
echo "@@STATUS ledger %lasterror%"
macstamp.efi -a 0 -i $template -d
echo "@@STATUS program0 %lasterror%"
macstamp.efi -a 0 -d >a after0.txt
echo "@@STATUS after0 %lasterror%"
macstamp.efi -a 0 -i fs0:\\$template
echo "@@STATUS stopped %lasterror%"
reset -s
NSH
mkfs.vfat -C -n MACSTAMP "$work/disk.img" 4096 >/dev/null
mcopy -i "$work/disk.img" "$efi" ::macstamp.efi
mcopy -i "$work/disk.img" "$src/examples/$template" "::$template"
mcopy -i "$work/disk.img" "$work/startup.nsh" ::startup.nsh

console_open "$work"
start=$(date +%s.%N)
# QEMU's own CPU time says what the run costs apart from other load on the host.
{ TIMEFORMAT='%U %S'; time timeout 600 qemu-system-x86_64 -accel tcg -M pc -m 256 -display none -monitor none -no-reboot -nic none \
  -pidfile "$work/qemu.pid" \
  -drive "if=pflash,unit=0,format=raw,readonly=on,file=$code" -drive "if=pflash,unit=1,format=raw,file=$work/vars.fd" \
  -device "i82559c,romfile=,mac=$mac0" \
  -drive "if=none,id=disk,format=raw,file=$work/disk.img" -device virtio-blk-pci,drive=disk \
  -chardev "pipe,id=con,path=$work/serial" -serial chardev:con </dev/null >"$work/qemu.log" 2>&1; } 2>"$work/qemu.time" &
qemu_pid=$!
trap 'kill "$qemu_pid" 2>/dev/null; console_close' EXIT
console_log() { tail -c 3000 "$work/serial.log" | tr -d '\r'; }

# Any key but Esc starts startup.nsh without the five seconds' wait.
if expect 'or any other key to continue' 300; then send ''; fi
expect '@@UP' 120 || { echo "startup.nsh did not start; console:"; console_log; exit 1; }
up=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')

now() { date +%s.%N; }
took() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }
# How long a dump takes, shell's start of the image included.
expect '@@STATUS help ' 60 && t_help=$(now)
expect '@@STATUS dump0 ' 120 && t_dump=$(now)

# The programming run: the MAC typed at the prompt, echoed as typed.
set_mark
expect 'Please scan MAC for LAN 1: ' 120 || { echo "no MAC prompt; console:"; console_log; exit 1; }
t_typed=$(now)
send "$new_mac"
expect '@@STATUS program0 [0-9A-Fa-fx]+' 120 || { echo "no end of the programming run; console:"; console_log; exit 1; }
t_programmed=$(now)
since_mark > "$work/out/program0.txt"
# Ctrl-C at the MAC prompt of the last run. The break ends startup.nsh too;
# the rest is typed at the shell prompt.
expect 'Please scan MAC for LAN 1: ' 120 || { echo "no second MAC prompt; console:"; console_log; exit 1; }
set_mark
printf '\003' >&"$console_fd"
expect 'FS0:\\> ' 60 || { echo "no shell prompt after Ctrl-C; console:"; console_log; exit 1; }
send 'echo "@@STATUS stopped %lasterror%"'
expect '@@STATUS stopped [0-9A-Fa-fx]+' 30 || { echo "no status after Ctrl-C; console:"; console_log; exit 1; }
since_mark > "$work/out/stopped.txt"
send 'macstamp.efi -a 0 -d >a stopdump.txt'
send 'reset -s'
off=no
for _ in $(seq 1 600); do
  kill -0 "$qemu_pid" 2>/dev/null || { off=yes; break; }
  sleep 0.2
done
total=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
[ "$off" = yes ] || { echo "QEMU still running 120 s after the last run; console:"; console_log; exit 1; }
console_close
trap - EXIT
tr -d '\r' < "$work/serial.log" > "$work/serial.txt"
for f in help.txt dump0.txt dump5.txt ledger.txt ledger.err after0.txt stopdump.txt; do
  mcopy -n -i "$work/disk.img" "::$f" "$work/out/$f" 2>/dev/null
done
wait "$qemu_pid"
cpu=$(awk '{ printf "%.1f", $1 + $2 }' "$work/qemu.time" 2>/dev/null)
status() { awk -v n="$1" '$1 == "@@STATUS" && $2 == n { print $3 }' "$work/serial.txt" | tail -n 1; }
# A file the shell wrote with >a: the tool's text with CR LF line ends.
crlf_text() { [ "$(grep -c $'\r$' "$1")" = "$(grep -c '' "$1")" ] && tr -d '\r' < "$1"; }

# The help text, byte for byte, as the shell saved it.
printf '%s\r\n' 'Help: Ethernet SEEProm programming. (C) 2026 the macstamp authors' '      Version V0.8' \
  $'        -i <eep>:\t\t update Image from EEP file.' $'              -d:\t\t dump Image on screen.' \
  $'          -a <#>:\t\t adapter number to be programmed (1st Adapter is 0.)' \
  $' -id xxxx[,yyyy]:\t\t specify the device ID only for xxxx [or yyyy].' \
  $'    -f xxxx=yyyy:\t\t specify the device ID yyyy to be xxxx.' \
  $'          -p <#>:\t\t specify the prefix MAC address (6 digits)' \
  $' any other than above:\t this help you are looking at.' > "$work/out/help.want"
if [ "$(status help)" = 0x0 ] && cmp -s "$work/out/help.want" "$work/out/help.txt"; then
  pass help_text
else fail help_text "status $(status help); $(diff <(cat -A "$work/out/help.want") <(cat -A "$work/out/help.txt" 2>&1) | head -n 6 | tr '\n' '|')"; fi

# -a 0 -d: exactly the model's 64 words.
model_words "$mac0" > "$work/out/model0.words"
crlf_text "$work/out/dump0.txt" > "$work/out/dump0.lf"
dump_words "$work/out/dump0.lf" > "$work/out/dump0.words"
if [ "$(status dump0)" = 0x0 ] && cmp -s "$work/out/model0.words" "$work/out/dump0.words" &&
   [ "$(grep -c '' "$work/out/dump0.lf")" = 9 ] && sum_is_baba "$work/out/dump0.words"; then
  pass dump_adapter0
else fail dump_adapter0 "status $(status dump0); $(tr '\n' ' ' < "$work/out/dump0.words")"; fi

# One adapter on the bus: -a 5 names none, as on Linux.
if [ "$(status dump5)" = 0xFF ] && [ "$(crlf_text "$work/out/dump5.txt")" = "Adapter not found..." ]; then
  pass no_adapter5
else fail no_adapter5 "status $(status dump5): $(cat -A "$work/out/dump5.txt")"; fi

# The ledger needs the bench image: refused before the machine is touched.
if [ "$(status ledger)" = 0xFF ] && [ ! -s "$work/out/ledger.txt" ] &&
   [ "$(crlf_text "$work/out/ledger.err")" = "macstamp: --ledger: not available in the UEFI build: boot the bench image for a ledger" ]; then
  pass ledger_refused
else fail ledger_refused "status $(status ledger): $(cat -A "$work/out/ledger.txt" "$work/out/ledger.err")"; fi

# The programming run from the template on the disk, as in the Linux
# end-to-end test: the model never shows busy after WRITE and ANDs the word
# in, so the run stops after word 0 with the time-out and status 1.
prog=$work/out/program0.txt
{ anded_word0 "$mac0" "$new_mac"; sed -n '2,64p' "$work/out/model0.words"; } > "$work/out/program0.want"
dump_words "$prog" > "$work/out/program0.words"
if [ "$(status program0)" = 0x1 ] && grep -q '^NIC SEEPROM programming V0\.8,$' "$prog" &&
   grep -qF "Please scan MAC for LAN 1: $new_mac" "$prog" &&
   grep -qF ' Timeout1! Write fail!The content after programming is:' "$prog" &&
   [ "$(grep -cF 'Write fail!' "$prog")" = 1 ] && cmp -s "$work/out/program0.want" "$work/out/program0.words" &&
   [ "$(dump_words <(crlf_text "$work/out/after0.txt") | tr '\n' ' ')" = "$(tr '\n' ' ' < "$work/out/program0.want")" ] &&
   [ "$(status after0)" = 0x0 ]; then
  pass program_timeout_and_word0
else fail program_timeout_and_word0 "status $(status program0), words $(head -n 3 "$work/out/program0.words" | tr '\n' ' ')"; fi

# Ctrl-C at the MAC prompt: one line, 128 + SIGINT, nothing written.
if [ "$(status stopped)" = 0x82 ] && [ "$(grep -c '^macstamp: ' "$work/out/stopped.txt")" = 1 ] &&
   grep -qx 'macstamp: interrupted before any word was written' "$work/out/stopped.txt" &&
   [ "$(dump_words <(crlf_text "$work/out/stopdump.txt") | tr '\n' ' ')" = "$(tr '\n' ' ' < "$work/out/program0.want")" ]; then
  pass ctrl_c_at_prompt
else fail ctrl_c_at_prompt "status $(status stopped): $(grep -a macstamp "$work/out/stopped.txt" | head -n 3 | tr '\n' '|')"; fi

echo "dump of adapter 0: $(took "${t_help:-0}" "${t_dump:-0}") s; programming run from the typed MAC to its end: $(took "$t_typed" "$t_programmed") s"
echo "OVMF to startup.nsh: $up s; whole session $total s (QEMU CPU time ${cpu:-?} s); macstamp.efi $(stat -c %s "$efi") bytes"
[ "$fails" = 0 ] && echo "macstamp.efi in the UEFI shell: all passed" || echo "macstamp.efi in the UEFI shell: $fails failed; console log in $work/serial.log"
[ "$fails" = 0 ]
