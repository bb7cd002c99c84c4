#!/bin/busybox sh
# /init of the test guest. Runs macstamp against the guest's eepro100
# controllers and reports each run on the serial console between marker
# lines; the host decides pass or fail. Parameters come from /e2e/params.
/bin/busybox mkdir -p /proc /sys /dev /tmp /sbin /usr/bin /usr/sbin
/bin/busybox --install -s
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
# Keep kernel messages off the console while the reports go out.
echo 1 > /proc/sys/kernel/printk
. /e2e/params

echo "@@GUEST-UP"

# report NAME INPUT COMMAND...: runs COMMAND with INPUT on its standard input;
# prints its output for the log, then stdout and stderr as hex (exact bytes,
# whatever the serial line does to line ends) and the exit status.
report() {
  name=$1 input=$2
  shift 2
  printf '%s' "$input" | "$@" >/tmp/out 2>/tmp/err
  status=$?
  echo "@@RUN $name: $*"
  cat /tmp/out /tmp/err
  echo
  echo "@@OUT $name $(od -An -v -tx1 /tmp/out | tr -d ' \n')"
  echo "@@ERR $name $(od -An -v -tx1 /tmp/err | tr -d ' \n')"
  echo "@@STATUS $name $status"
}

report help '' /e2e/macstamp
report dump0 '' /e2e/macstamp -a 0 -d
report noadapter1 '' /e2e/macstamp -a 1 -d
report dump1_fake '' /e2e/macstamp -f 1229=1209 -a 1 -id 1229 -d
report program0 "$NEW_MAC
" /e2e/macstamp -a 0 -i /e2e/template.eep -d
report after0 '' /e2e/macstamp -a 0 -d

echo "@@DELAY $(/e2e/delay_probe)"
echo "@@GUEST-DONE"
sync
poweroff -f
