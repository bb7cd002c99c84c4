#!/usr/bin/env bash
# Boots a QEMU guest (TCG, PC machine) with an i82559c and an i82559er, runs
# macstamp inside it (guest_init.sh) and checks what it reports on
# the serial console: once as usual, once under kernel lockdown. QEMU exits 0
# after the guest powers off, so pass or fail is decided here, from the
# marker lines.
#   qemu_e2e.sh <macstamp> <delay_probe> <drop_rawio> <work dir> <source dir>
set -uo pipefail
macstamp=$1 probe=$2 drop=$3 work=$4 src=$5
here=$(cd "$(dirname "$0")" && pwd)

mac0=52:54:00:12:34:56   # i82559c, 8086:1229, adapter 0
mac1=52:54:00:ab:cd:ef   # i82559er, 8086:1209, adapter 1 once -f maps it to 1229
new_mac=003048A1B2C3     # what the programming run enters

source "$src/tests/support/verdict.sh"
need_tools qemu-system-x86_64 cpio gzip apt-get dpkg-deb od
busybox=/bin/busybox
if ! [ -x "$busybox" ] || ldd "$busybox" >/dev/null 2>&1; then
  echo "need a static /bin/busybox: install busybox-static"; exit 1
fi
. "$src/scripts/copy-elf.sh"
. "$src/tests/support/eepro100_model.sh"

kernel=$(bash "$here/../../scripts/kernel.sh") || { echo "no kernel"; exit 1; }
kcache=$(dirname "$kernel")
echo "kernel: $(cat "$kcache/vmlinuz.package" 2>/dev/null)"

# The initramfs: busybox, the programs (with their libraries, if they are
# linked dynamically), the mii and e100 modules, an EEP template, /init.
root=$work/initramfs
rm -rf "$root" "$work/out"
mkdir -p "$root/bin" "$root/e2e" "$work/out"
cp "$busybox" "$root/bin/busybox"
cp "$here/guest_init.sh" "$root/init"
copy_elf "$macstamp" "$root" e2e/macstamp
copy_elf "$probe" "$root" e2e/delay_probe
copy_elf "$drop" "$root" e2e/drop_rawio
cp "$kcache/modules/mii.ko" "$kcache/modules/e100.ko" "$root/e2e/"
template=$src/examples/82559-64.eep
if [ -f "$template" ]; then
  cp "$template" "$root/e2e/template.eep"
else
  # A 64-word template: words 3 to 62 count up, 0 to 2 and 63 get replaced.
  for i in $(seq 0 63); do printf '%04X\n' $(( i >= 3 && i < 63 ? 0x0100 + i : 0 )); done > "$root/e2e/template.eep"
fi
printf 'NEW_MAC=%s\n' "$new_mac" > "$root/e2e/params"
chmod 755 "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) | gzip -1 > "$work/initrd.gz"

# boot NAME APPEND...: one guest run, its serial console in $work/NAME.log.txt
# and how long it took in $work/NAME.took. On a busy host the kernel's check
# of the emulated timer can fail and panic the boot: no_timer_check.
boot() {
  local name=$1 start end
  shift
  start=$(date +%s.%N)
  timeout 600 qemu-system-x86_64 -accel tcg -M pc -m 256 -nographic -no-reboot -nic none \
    -device i82559c,romfile=,mac=$mac0,addr=3 -device i82559er,romfile=,mac=$mac1,addr=4 \
    -kernel "$kernel" -initrd "$work/initrd.gz" -append "console=ttyS0 panic=-1 quiet no_timer_check $*" \
    </dev/null >"$work/$name.log" 2>&1
  local qemu_status=$?
  end=$(date +%s.%N)
  tr -d '\r' < "$work/$name.log" > "$work/$name.log.txt"
  echo "qemu exit status $qemu_status, boot and run took $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s" > "$work/$name.took"
}
# The two guests run side by side: each keeps one host CPU busy.
boot lockdown lockdown=integrity &
lockdown_pid=$!
boot serial
wait "$lockdown_pid"
for name in serial lockdown; do
  echo "$name: $(cat "$work/$name.took")"
  sed -n '/^@@GUEST-UP/,/^@@GUEST-DONE/p' "$work/$name.log.txt" | grep -v '^@@\(OUT\|ERR\) '
  grep -q '^@@GUEST-DONE' "$work/$name.log.txt" ||
    { fail "guest_$name" "the guest did not finish; serial log in $work/$name.log"; tail -n 30 "$work/$name.log.txt"; exit 1; }
done
log=$work/guests.log
cat "$work/serial.log.txt" "$work/lockdown.log.txt" > "$log.txt"

# The runs' exact bytes, back from hex, into out/<name>.out / .err.
grep -E '^@@(OUT|ERR) ' "$log.txt" | while read -r tag name hex; do
  ext=out; [ "$tag" = @@ERR ] && ext=err
  printf '%b' "$(sed 's/../\\x&/g' <<< "$hex")" > "$work/out/$name.$ext"
done
status() { awk -v n="$1" '$1 == "@@STATUS" && $2 == n { print $3 }' "$log.txt"; }
# Help, as root in the guest.
if [ "$(status help)" = 0 ] && head -n 1 "$work/out/help.out" | grep -q '^Help: Ethernet SEEProm programming\. '; then
  pass guest_help
else fail guest_help "status $(status help)"; fi

# -a 0 -d: exactly the model's 64 words of the i82559c.
model_words "$mac0" > "$work/out/model0.words"
dump_words "$work/out/dump0.out" > "$work/out/dump0.words"
if [ "$(status dump0)" = 0 ] && cmp -s "$work/out/model0.words" "$work/out/dump0.words" &&
   [ "$(grep -c '' "$work/out/dump0.out")" = 9 ] && sum_is_baba "$work/out/dump0.words"; then
  pass dump_adapter0
else fail dump_adapter0 "status $(status dump0); $(diff <(tr '\n' ' ' < "$work/out/model0.words") <(tr '\n' ' ' < "$work/out/dump0.words") | tr '\n' ' ')"; fi

# The same words whichever way the tool reaches the controller: raw
# configuration ports without /sys, sysfs configuration with ports, and sysfs
# for everything when the process has no CAP_SYS_RAWIO.
for way in dump_raw dump_resource; do
  dump_words "$work/out/$way.out" > "$work/out/$way.words"
  if [ "$(status $way)" = 0 ] && [ -s "$work/out/$way.words" ] && cmp -s "$work/out/dump0.words" "$work/out/$way.words" &&
     [ ! -s "$work/out/$way.err" ]; then
    pass "same_dump_$way"
  else fail "same_dump_$way" "status $(status $way), stderr $(cat "$work/out/$way.err"); $(diff <(tr '\n' ' ' < "$work/out/dump0.words") <(tr '\n' ' ' < "$work/out/$way.words") | tr '\n' ' ')"; fi
done

# Under lockdown, the refusal names it, before anything is written.
want_lockdown="macstamp: kernel lockdown (integrity) blocks I/O port access; boot without lockdown (Secure Boot off, or lockdown=none) to program EEPROMs"
if [ "$(status lockdown)" = 255 ] && [ ! -s "$work/out/lockdown.out" ] &&
   [ "$(cat "$work/out/lockdown.err")" = "$want_lockdown" ] && [ "$(grep -c '' "$work/out/lockdown.err")" = 1 ]; then
  pass lockdown_refusal
else fail lockdown_refusal "status $(status lockdown): $(cat "$work/out/lockdown.out" "$work/out/lockdown.err")"; fi

# The i82559er (8086:1209) is no supported device: there is no adapter 1 ...
if [ "$(status noadapter1)" = 255 ] && [ "$(cat "$work/out/noadapter1.out")" = "Adapter not found..." ]; then
  pass no_adapter1_without_f
else fail no_adapter1_without_f "status $(status noadapter1): $(cat "$work/out/noadapter1.out")"; fi

# ... until -f 1229=1209 takes it for an 82559: adapter 1 in slot order, with its own MAC.
model_words "$mac1" > "$work/out/model1.words"
dump_words "$work/out/dump1_fake.out" > "$work/out/dump1.words"
if [ "$(status dump1_fake)" = 0 ] && cmp -s "$work/out/model1.words" "$work/out/dump1.words"; then
  pass select_82559er_with_f
else fail select_82559er_with_f "status $(status dump1_fake); words $(head -n 3 "$work/out/dump1.words" | tr '\n' ' ')"; fi

# The programming run: the model never shows busy after WRITE and ANDs the
# word in, so the run stops after word 0 with the time-out and status 1.
prog=$work/out/program0.out
old0=$(sed -n 1p "$work/out/model0.words")
new0=$(printf '%04X' $((0x${new_mac:2:2} << 8 | 0x${new_mac:0:2})))
want0=$(printf '%04X' $((0x$old0 & 0x$new0)))
dump_words "$work/out/program0.out" > "$work/out/program0.words"
{ echo "$want0"; sed -n '2,64p' "$work/out/model0.words"; } > "$work/out/program0.want"
if [ "$(status program0)" = 1 ] && grep -q '^NIC SEEPROM programming V0\.8,$' "$prog" &&
   grep -qF 'Please scan MAC for LAN 1: ' "$prog" &&
   grep -qF ' Timeout1! Write fail!The content after programming is:' "$prog" &&
   [ "$(grep -cF 'Write fail!' "$prog")" = 1 ] &&
   cmp -s "$work/out/program0.want" "$work/out/program0.words" &&
   [ "$(dump_words "$work/out/after0.out" | tr '\n' ' ')" = "$(tr '\n' ' ' < "$work/out/program0.want")" ]; then
  pass program_timeout_and_word0
  echo "  word 0: $old0 AND $new0 = $want0"
else fail program_timeout_and_word0 "status $(status program0), want word 0 $want0, dump $(head -n 3 "$work/out/program0.words" | tr '\n' ' ')"; fi

# With e100 bound, the programming run ends with the driver line on stderr;
# a dump says nothing of the driver, and still reads through either way.
driver=$(awk '$1 == "@@DRIVER" { print $2 }' "$log.txt")
want_driver="macstamp: driver e100 is bound to 0000:00:03.0; the new address is used after the driver is reloaded (modprobe -r e100; modprobe e100) or the machine restarts"
if [ "$driver" = e100 ] && [ "$(cat "$work/out/program0.err")" = "$want_driver" ] &&
   [ "$(grep -c '' "$work/out/program0.err")" = 1 ] && [ ! -s "$work/out/after0.err" ]; then
  pass driver_line
else fail driver_line "bound: ${driver:-none}; stderr: $(cat "$work/out/program0.err")"; fi
if [ "$(status after0_resource)" = 0 ] && [ "$(dump_words "$work/out/after0_resource.out" | tr '\n' ' ')" = "$(dump_words "$work/out/after0.out" | tr '\n' ' ')" ]; then
  pass dump_while_bound_resource
else fail dump_while_bound_resource "status $(status after0_resource): $(cat "$work/out/after0_resource.err")"; fi

# One Delay unit lasts at least 2 us in the guest, and not ten times that: the
# clock floor is a floor under the port 0x80 writes, and a wait ten times too
# long would stretch every programming run as much. The upper bound leaves
# room for a busy host stopping the guest now and then.
delay=$(grep '^@@DELAY ' "$log.txt")
long=$(sed -n 's/.*long=\([0-9]*\).*/\1/p' <<< "$delay")
short=$(sed -n 's/.*short=\([0-9]*\).*/\1/p' <<< "$delay")
raw=$(sed -n 's/.*port80-only=\([0-9]*\).*/\1/p' <<< "$delay")
echo "Delay unit in the guest: ${long:-?} ns in Delay(1000), ${short:-?} ns in Delay(5); the two port 0x80 writes alone: ${raw:-?} ns"
if [ -n "$long" ] && [ -n "$short" ] && [ "$long" -ge 2000 ] && [ "$short" -ge 2000 ] &&
   [ "$long" -le 20000 ] && [ "$short" -le 20000 ]; then
  pass delay_unit
else fail delay_unit "$delay"; fi

[ "$fails" = 0 ] && echo "e2e: all passed" || echo "e2e: $fails failed; serial logs in $work/serial.log, $work/lockdown.log"
[ "$fails" = 0 ]
