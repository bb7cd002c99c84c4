#!/bin/busybox sh
# /init of the test guest. Runs macstamp against the guest's eepro100
# controllers and reports each run on the serial console between marker
# lines; the host decides pass or fail. Parameters come from /e2e/params.
/bin/busybox mkdir -p /proc /sys /dev /tmp /sbin /usr/bin /usr/sbin
/bin/busybox --install -s
mount -t proc proc /proc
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

mount_sysfs() {
  mount -t sysfs sysfs /sys
  mount -t securityfs securityfs /sys/kernel/security
}

case " $(cat /proc/cmdline) " in
  *" lockdown="*)
    # A boot under lockdown checks only the refusal.
    mount_sysfs
    report lockdown '' /e2e/macstamp -a 0 -d
    ;;
  *)
    # Without /sys, configuration space goes through the raw ports.
    report dump_raw '' /e2e/macstamp -a 0 -d
    mount_sysfs
    report help '' /e2e/macstamp
    report dump0 '' /e2e/macstamp -a 0 -d
    # Without CAP_SYS_RAWIO, the registers go through the sysfs resource file.
    report dump_resource '' /e2e/drop_rawio /e2e/macstamp -a 0 -d
    report noadapter1 '' /e2e/macstamp -a 1 -d
    report dump1_fake '' /e2e/macstamp -f 1229=1209 -a 1 -id 1229 -d
    # With the kernel's driver bound to both controllers.
    insmod /e2e/mii.ko && insmod /e2e/e100.ko
    echo "@@DRIVER $(basename "$(readlink /sys/bus/pci/devices/0000:00:03.0/driver)")"
    report program0 "$NEW_MAC
" /e2e/macstamp -a 0 -i /e2e/template.eep -d
    report after0 '' /e2e/macstamp -a 0 -d
    report after0_resource '' /e2e/drop_rawio /e2e/macstamp -a 0 -d
    echo "@@DELAY $(/e2e/delay_probe)"
    ;;
esac

echo "@@GUEST-DONE"
sync
poweroff -f
