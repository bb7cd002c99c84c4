# Sourced by the QEMU tests: what QEMU's eepro100 model holds in its EEPROM,
# and the words of a dump as macstamp prints them.

# model_words MAC: the model's 64 words for MAC (aa:bb:cc:dd:ee:ff), one a
# line: the address low byte first in words 0 to 2, the ID word 5 with its
# valid signature, PHY ID 1 in word 6, zeros, and word 63 making the sum 0xBABA.
model_words() {
  local -a b w
  local i sum=0
  IFS=: read -r -a b <<< "$1"
  for i in $(seq 0 63); do w[i]=0; done
  w[0]=$((0x${b[1]} << 8 | 0x${b[0]})) w[1]=$((0x${b[3]} << 8 | 0x${b[2]})) w[2]=$((0x${b[5]} << 8 | 0x${b[4]}))
  w[5]=0x4000 w[6]=0x0001
  for i in $(seq 0 62); do sum=$((sum + w[i])); done
  w[63]=$(((0xBABA - sum) & 0xFFFF))
  for i in $(seq 0 63); do printf '%04X\n' $((w[i])); done
}

# dump_words FILE: the words after "The content after programming is:", one a line.
dump_words() {
  sed -n '/The content after programming is:/,$p' "$1" | sed '1s/.*is://' |
    tr -s ' \n' '\n\n' | grep -E '^[0-9A-F]{4}$'
}

# sum_is_baba FILE: the words in FILE, one a line, sum to 0xBABA.
sum_is_baba() {
  local sum=0 w
  while read -r w; do sum=$((sum + 0x$w)); done < "$1"
  [ $((sum & 0xFFFF)) = $((0xBABA)) ]
}

# anded_word0 MAC NEW: word 0 after the model took a WRITE of NEW's word 0:
# it never erases, so the old word AND the new one (NEW as 12 hex digits).
anded_word0() {
  local old new
  old=$(model_words "$1" | head -n 1)
  new=$(printf '%04X' $((0x${2:2:2} << 8 | 0x${2:0:2})))
  printf '%04X\n' $((0x$old & 0x$new))
}
