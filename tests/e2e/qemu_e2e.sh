#!/usr/bin/env bash
# Boots a QEMU guest (TCG, PC machine) with an i82559c and an i82559er, runs
# the static macstamp inside it (guest_init.sh) and checks what it reports on
# the serial console. QEMU exits 0 after the guest powers off, so pass or fail
# is decided here, from the marker lines.
#   qemu_e2e.sh <static macstamp> <static delay_probe> <work dir> <source dir>
set -uo pipefail
macstamp=$1 probe=$2 work=$3 src=$4
here=$(cd "$(dirname "$0")" && pwd)

mac0=52:54:00:12:34:56   # i82559c, 8086:1229, adapter 0
mac1=52:54:00:ab:cd:ef   # i82559er, 8086:1209, adapter 1 once -f maps it to 1229
new_mac=003048A1B2C3     # what the programming run enters

fails=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1: $2"; fails=$((fails + 1)); }

for tool in qemu-system-x86_64 cpio gzip apt-get dpkg-deb od; do
  command -v "$tool" >/dev/null || { echo "missing $tool: install scripts/packages.txt (scripts/deps.sh)"; exit 1; }
done
busybox=/bin/busybox
if ! [ -x "$busybox" ] || ldd "$busybox" >/dev/null 2>&1; then
  echo "need a static /bin/busybox: install busybox-static"; exit 1
fi
for bin in "$macstamp" "$probe"; do
  if ldd "$bin" >/dev/null 2>&1; then echo "$bin is not linked statically"; exit 1; fi
done

# The guest kernel outlives the build tree, so a fresh clone downloads it once.
cache=${MACSTAMP_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/macstamp}
kernel=$(bash "$here/kernel.sh" "$cache/kernel") || { echo "no kernel"; exit 1; }
echo "kernel: $(cat "$cache/kernel/vmlinuz.package" 2>/dev/null)"

# The initramfs: busybox, the two static programs, an EEP template, /init.
root=$work/initramfs
rm -rf "$root" "$work/out"
mkdir -p "$root/bin" "$root/e2e" "$work/out"
cp "$busybox" "$root/bin/busybox"
cp "$here/guest_init.sh" "$root/init"
cp "$macstamp" "$root/e2e/macstamp"
cp "$probe" "$root/e2e/delay_probe"
template=$src/examples/82559-64.eep
if [ -f "$template" ]; then
  cp "$template" "$root/e2e/template.eep"
else
  # A 64-word template: words 3 to 62 count up, 0 to 2 and 63 get replaced.
  for i in $(seq 0 63); do printf '%04X\n' $(( i >= 3 && i < 63 ? 0x0100 + i : 0 )); done > "$root/e2e/template.eep"
fi
printf 'NEW_MAC=%s\n' "$new_mac" > "$root/e2e/params"
chmod 755 "$root/init" "$root/e2e/macstamp" "$root/e2e/delay_probe"
(cd "$root" && find . | cpio -o -H newc --quiet) | gzip -1 > "$work/initrd.gz"

log=$work/serial.log
start=$(date +%s.%N)
timeout 600 qemu-system-x86_64 -accel tcg -M pc -m 256 -nographic -no-reboot -nic none \
  -device i82559c,romfile=,mac=$mac0 -device i82559er,romfile=,mac=$mac1 \
  -kernel "$kernel" -initrd "$work/initrd.gz" -append "console=ttyS0 panic=-1" \
  </dev/null >"$log" 2>&1
qemu_status=$?
end=$(date +%s.%N)
tr -d '\r' < "$log" > "$log.txt"
echo "qemu exit status $qemu_status, boot and run took $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s"
sed -n '/^@@GUEST-UP/,/^@@GUEST-DONE/p' "$log.txt" | grep -v '^@@\(OUT\|ERR\) '

grep -q '^@@GUEST-DONE' "$log.txt" || { fail guest "the guest did not finish; serial log in $log"; tail -n 30 "$log.txt"; exit 1; }

# The runs' exact bytes, back from hex, into out/<name>.out / .err.
grep -E '^@@(OUT|ERR) ' "$log.txt" | while read -r tag name hex; do
  ext=out; [ "$tag" = @@ERR ] && ext=err
  printf '%b' "$(sed 's/../\\x&/g' <<< "$hex")" > "$work/out/$name.$ext"
done
status() { awk -v n="$1" '$1 == "@@STATUS" && $2 == n { print $3 }' "$log.txt"; }
# The words of the dump in out/$1.out, one a line.
dump_words() {
  sed -n '/The content after programming is:/,$p' "$work/out/$1.out" | sed '1s/.*is://' |
    tr -s ' \n' '\n\n' | grep -E '^[0-9A-F]{4}$'
}
# The 64 words QEMU's eepro100 model holds for a MAC: the address low byte
# first in words 0 to 2, the ID word 5 with its valid signature, PHY ID 1 in
# word 6, zeros, and word 63 making the sum 0xBABA.
model_words() {
  local -a b w
  IFS=: read -r -a b <<< "$1"
  for i in $(seq 0 63); do w[i]=0; done
  w[0]=$((0x${b[1]} << 8 | 0x${b[0]})) w[1]=$((0x${b[3]} << 8 | 0x${b[2]})) w[2]=$((0x${b[5]} << 8 | 0x${b[4]}))
  w[5]=0x4000 w[6]=0x0001
  local sum=0
  for i in $(seq 0 62); do sum=$((sum + w[i])); done
  w[63]=$(((0xBABA - sum) & 0xFFFF))
  for i in $(seq 0 63); do printf '%04X\n' $((w[i])); done
}
sum_is_baba() {
  local sum=0 w
  while read -r w; do sum=$((sum + 0x$w)); done < "$1"
  [ $((sum & 0xFFFF)) = $((0xBABA)) ]
}

# Help, as root in the guest.
if [ "$(status help)" = 0 ] && head -n 1 "$work/out/help.out" | grep -q '^Help: Ethernet SEEProm programming\. '; then
  pass guest_help
else fail guest_help "status $(status help)"; fi

# -a 0 -d: exactly the model's 64 words of the i82559c.
model_words "$mac0" > "$work/out/model0.words"
dump_words dump0 > "$work/out/dump0.words"
if [ "$(status dump0)" = 0 ] && cmp -s "$work/out/model0.words" "$work/out/dump0.words" &&
   [ "$(grep -c '' "$work/out/dump0.out")" = 9 ] && sum_is_baba "$work/out/dump0.words"; then
  pass dump_adapter0
else fail dump_adapter0 "status $(status dump0); $(diff <(tr '\n' ' ' < "$work/out/model0.words") <(tr '\n' ' ' < "$work/out/dump0.words") | tr '\n' ' ')"; fi

# The i82559er (8086:1209) is no supported device: there is no adapter 1 ...
if [ "$(status noadapter1)" = 255 ] && [ "$(cat "$work/out/noadapter1.out")" = "Adapter not found..." ]; then
  pass no_adapter1_without_f
else fail no_adapter1_without_f "status $(status noadapter1): $(cat "$work/out/noadapter1.out")"; fi

# ... until -f 1229=1209 takes it for an 82559: adapter 1 in slot order, with its own MAC.
model_words "$mac1" > "$work/out/model1.words"
dump_words dump1_fake > "$work/out/dump1.words"
if [ "$(status dump1_fake)" = 0 ] && cmp -s "$work/out/model1.words" "$work/out/dump1.words"; then
  pass select_82559er_with_f
else fail select_82559er_with_f "status $(status dump1_fake); words $(head -n 3 "$work/out/dump1.words" | tr '\n' ' ')"; fi

# The programming run: the model never shows busy after WRITE and ANDs the
# word in, so the run stops after word 0 with the time-out and status 1.
prog=$work/out/program0.out
old0=$(sed -n 1p "$work/out/model0.words")
new0=$(printf '%04X' $((0x${new_mac:2:2} << 8 | 0x${new_mac:0:2})))
want0=$(printf '%04X' $((0x$old0 & 0x$new0)))
dump_words program0 > "$work/out/program0.words"
{ echo "$want0"; sed -n '2,64p' "$work/out/model0.words"; } > "$work/out/program0.want"
if [ "$(status program0)" = 1 ] && grep -q '^NIC SEEPROM programming V0\.8,$' "$prog" &&
   grep -qF 'Please scan MAC for LAN 1: ' "$prog" &&
   grep -qF ' Timeout1! Write fail!The content after programming is:' "$prog" &&
   [ "$(grep -cF 'Write fail!' "$prog")" = 1 ] &&
   cmp -s "$work/out/program0.want" "$work/out/program0.words" &&
   [ "$(dump_words after0 | tr '\n' ' ')" = "$(tr '\n' ' ' < "$work/out/program0.want")" ]; then
  pass program_timeout_and_word0
  echo "  word 0: $old0 AND $new0 = $want0"
else fail program_timeout_and_word0 "status $(status program0), want word 0 $want0, dump $(head -n 3 "$work/out/program0.words" | tr '\n' ' ')"; fi

# One Delay unit lasts at least 2 us in the guest.
delay=$(grep '^@@DELAY ' "$log.txt")
long=$(sed -n 's/.*long=\([0-9]*\).*/\1/p' <<< "$delay")
short=$(sed -n 's/.*short=\([0-9]*\).*/\1/p' <<< "$delay")
raw=$(sed -n 's/.*port80-only=\([0-9]*\).*/\1/p' <<< "$delay")
echo "Delay unit in the guest: ${long:-?} ns in Delay(1000), ${short:-?} ns in Delay(5); the two port 0x80 writes alone: ${raw:-?} ns"
if [ -n "$long" ] && [ -n "$short" ] && [ "$long" -ge 2000 ] && [ "$short" -ge 2000 ]; then
  pass delay_unit
else fail delay_unit "$delay"; fi

[ "$fails" = 0 ] && echo "e2e: all passed" || echo "e2e: $fails failed; serial log in $log"
[ "$fails" = 0 ]
