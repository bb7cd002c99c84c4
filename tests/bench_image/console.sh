# Sourced by boot_test.sh: drives a QEMU guest's serial console through a
# pair of FIFOs, as an operator at a terminal would.
#   console_open DIR   makes DIR/serial.in and DIR/serial.out and starts the
#                      log DIR/serial.log; QEMU gets -chardev pipe,path=DIR/serial
#   expect RE SECONDS  waits for RE (grep -E) in what came after the last match
#   send TEXT          types TEXT and Enter
#   since_mark         the text between the mark set by set_mark and the last match, no CRs
#   console_close      stops the log reader
console_open() {
  console_dir=$1
  rm -f "$console_dir/serial.in" "$console_dir/serial.out" "$console_dir/serial.log"
  mkfifo "$console_dir/serial.in" "$console_dir/serial.out"
  : > "$console_dir/serial.log"
  cat "$console_dir/serial.out" >> "$console_dir/serial.log" &
  console_reader=$!
  # Read-write, so that neither end waits for the other to open.
  exec {console_fd}<>"$console_dir/serial.in"
  mark=0 start_mark=0 last_match=
}

expect() {
  local re=$1 deadline=$((SECONDS + $2)) hit
  while :; do
    hit=$(tail -c +$((mark + 1)) "$console_dir/serial.log" | grep -a -o -b -E -m 1 "$re" | head -n 1)
    if [ -n "$hit" ]; then
      last_match=${hit#*:}
      mark=$((mark + ${hit%%:*} + ${#last_match}))
      return 0
    fi
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

send() { printf '%s\r' "$1" >&"$console_fd"; }

set_mark() { start_mark=$mark; }

since_mark() {
  head -c "$mark" "$console_dir/serial.log" | tail -c +$((start_mark + 1)) | tr -d '\r'
}

console_close() {
  kill "$console_reader" 2>/dev/null
  wait "$console_reader" 2>/dev/null
  exec {console_fd}>&-
}

# The QEMU monitor, for plugging devices in while the guest runs:
#   monitor_open DIR   makes DIR/monitor.in and .out; QEMU gets
#                      -chardev pipe,id=mon,path=DIR/monitor -mon chardev=mon
#   monitor LINE       types LINE at the monitor
monitor_open() {
  rm -f "$1/monitor.in" "$1/monitor.out"
  mkfifo "$1/monitor.in" "$1/monitor.out"
  cat "$1/monitor.out" > "$1/monitor.log" &
  monitor_reader=$!
  exec {monitor_fd}<>"$1/monitor.in"
}

monitor() { printf '%s\n' "$1" >&"$monitor_fd"; }

monitor_close() {
  kill "$monitor_reader" 2>/dev/null
  wait "$monitor_reader" 2>/dev/null
  exec {monitor_fd}>&-
}
