# Sourced by the boot tests after console.sh and verdict.sh: an operator's
# session at the guest's serial console. Needs $work (out/ in it), $qemu_pid,
# $start (date +%s.%N when QEMU started) and $prompt_re.
#   wait_for_shell LABEL   waits for the first prompt (a kernel panic fails at
#                          once) and prints the boot's wall and QEMU CPU time
#   run NAME COMMAND [SECONDS]
#                          types COMMAND at the prompt through the shell
#                          function r, which prints its status; the output
#                          goes to out/NAME, the status to out/NAME.status
#   status NAME            that status
#   answer_mac NAME COMMAND MAC
#                          runs a programming COMMAND that asks for the MAC
#   power_off              types poweroff and waits for QEMU to end
wait_for_shell() {
  if ! expect "$prompt_re|Kernel panic" 420 || [ "$last_match" = "Kernel panic" ]; then
    fail boot "no shell prompt on the serial console; console:"; tail -c 3000 "$work/serial.log" | tr -d '\r'; exit 1
  fi
  boot=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  # QEMU's own CPU time says what the boot costs apart from other load on the host.
  cpu=$(awk -v hz="$(getconf CLK_TCK)" '{ printf "%.1f", ($14 + $15) / hz }' "/proc/$(cat "$work/qemu.pid")/stat" 2>/dev/null)
  echo "$1: shell prompt $boot s after QEMU started (QEMU CPU time ${cpu:-?} s; host load $(cut -d' ' -f1 /proc/loadavg))"
  start_mark=0
  login=$(since_mark | tail -n 20)
  prompt=$last_match
  send 'r() { "$@"; echo "@@STATUS $?"; }'
  expect "$prompt_re" 30
}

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

answer_mac() {
  set_mark
  send "r $2"
  if expect 'Please scan MAC for LAN 1: ' 60; then
    send "$3"
    expect '@@STATUS [0-9]+' 120 || { echo "no end of '$2'"; tail -c 2000 "$work/serial.log" | tr -d '\r'; exit 1; }
    echo "${last_match#@@STATUS }" > "$work/out/$1.status"
    since_mark | sed '$s/@@STATUS [0-9]*$//' > "$work/out/$1"
    expect "$prompt_re" 30
  else
    echo "no MAC prompt for '$2'"; tail -c 2000 "$work/serial.log" | tr -d '\r'; exit 1
  fi
}

power_off() {
  send poweroff
  local off=no
  for _ in $(seq 1 900); do
    kill -0 "$qemu_pid" 2>/dev/null || { off=yes; break; }
    sleep 0.2
  done
  if [ "$off" = yes ] && wait "$qemu_pid"; then
    pass poweroff
  else fail poweroff "QEMU still running 180 s after poweroff, or it failed: $(tail -n 3 "$work/qemu.log")"; fi
}

# guest_options ISO MAC: the PC of the boot tests in "${qemu[@]}": TCG, 512 MiB,
# an i82559c with MAC as adapter 0, the image on an IDE CD, the serial console
# on $work/serial. The caller adds its firmware, disks and network.
guest_options() {
  qemu=(qemu-system-x86_64 -accel tcg -M pc -m 512 -display none -monitor none -no-reboot -pidfile "$work/qemu.pid"
        -device "i82559c,romfile=,mac=$2"
        -drive "if=none,id=cd,media=cdrom,readonly=on,format=raw,file=$1" -device ide-cd,drive=cd,bootindex=0
        -chardev "pipe,id=con,path=$work/serial" -serial chardev:con)
}

# start_guest: opens the console and starts "${qemu[@]}" in the background.
start_guest() {
  console_open "$work"
  start=$(date +%s.%N)
  timeout 840 "${qemu[@]}" </dev/null >"$work/qemu.log" 2>&1 &
  qemu_pid=$!
}
