# Sourced by the QEMU tests: the PASS and FAIL lines with their count, and
# the host tools a test cannot do without.
#   verdict_label=NAME  (optional, before sourcing) named in every line
#   pass CHECK / fail CHECK WHY
#   need_tools TOOL...  ends the test when one is missing
fails=0
pass() { echo "PASS ${verdict_label:+$verdict_label }$1"; }
fail() { echo "FAIL ${verdict_label:+$verdict_label }$1: $2"; fails=$((fails + 1)); }
need_tools() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || { echo "missing $tool: install them with bash scripts/deps.sh build test image"; exit 1; }
  done
}
