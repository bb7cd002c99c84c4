#!/usr/bin/env bash
# Two builds of one commit ship the same bytes.
# - macstamp, the program that programs the boards, is built a second time
#   from a copy of the sources in another directory, into another build tree
#   with the first tree's settings, and must be the same bytes: nothing of
#   either directory or of the time is kept in it. (MACSTAMP_REPRO_ALL=1
#   builds macstamp-sim and macstamp-ledger again too; CI builds only
#   macstamp, to stay short: the other two are made by the same rules.)
# - The bench image is made again with the second tree's programs and must
#   be the first tree's image, byte for byte.
# - The Debian package is made twice and must be the same bytes.
#   reproducible.sh <first build dir> <work dir> <source dir>
set -uo pipefail
build_a=$1 work=$2 src=$3
fails=0
fail() { echo "FAIL $1: $2"; fails=$((fails + 1)); }
die() { echo "FAIL $1"; exit 1; }

iso_a=$build_a/macstamp-bench.iso
[ -s "$iso_a" ] || die "no $iso_a: build the target bench-image first"
# The copy has no git history; both builds take the time of the same commit.
SOURCE_DATE_EPOCH=$(bash "$src/scripts/source-date.sh") || die "no SOURCE_DATE_EPOCH"
export SOURCE_DATE_EPOCH
again=(macstamp)
[ "${MACSTAMP_REPRO_ALL:-0}" = 1 ] && again+=(macstamp-sim macstamp-ledger)

rm -rf "$work"
mkdir -p "$work/source"
(cd "$src" && git ls-files -z --cached --others --exclude-standard |
   tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$work/source" ||
  die "copying the sources"

# The first tree's choices, so that only the directories differ.
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build_a/CMakeCache.txt"; }
settings=()
for v in CMAKE_BUILD_TYPE CMAKE_CXX_COMPILER MACSTAMP_STATIC MACSTAMP_POSTGRESQL OEM_VENDOR_ID; do
  settings+=("-D$v=$(cache_value "$v")")
done
build_b=$work/b
cmake -S "$work/source" -B "$build_b" -G Ninja "${settings[@]}" -DMACSTAMP_TESTS=OFF -DMACSTAMP_BENCH=OFF \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; die "configuring the second tree"; }
start=$SECONDS
cmake --build "$build_b" --target "${again[@]}" >"$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log"; die "building the second tree"; }
echo "second tree: ${again[*]} built in $((SECONDS - start)) s"

programs=()
for prog in macstamp macstamp-sim macstamp-ledger; do
  if [[ " ${again[*]} " == *" $prog "* ]]; then
    cmp -s "$build_a/$prog" "$build_b/$prog" && echo "$prog: the same bytes" ||
      fail "$prog" "$build_a/$prog and $build_b/$prog differ"
    programs+=("$build_b/$prog")
  else
    programs+=("$build_a/$prog")
  fi
  # A path kept in a program is what makes two checkouts' builds differ.
  for dir in "$src" "$build_a"; do
    grep -qaF "$dir" "$build_a/$prog" && fail build_path "$prog holds $dir"
  done
done

bash "$src/image/build.sh" "$work/macstamp-bench.iso" "$work/image" "$build_a/man" "${programs[@]}" \
  >"$work/image.log" 2>&1 || { cat "$work/image.log"; die "building the second image"; }
cmp -s "$iso_a" "$work/macstamp-bench.iso" && echo "bench image: the same bytes" ||
  fail bench_image "$iso_a and $work/macstamp-bench.iso differ"

for n in 1 2; do
  cpack --config "$build_a/CPackConfig.cmake" -G DEB -B "$work/deb$n" >"$work/cpack$n.log" 2>&1 ||
    { cat "$work/cpack$n.log"; die "cpack"; }
done
deb=$(cd "$work/deb1" && ls *.deb)
cmp -s "$work/deb1/$deb" "$work/deb2/$deb" && echo "package: the same bytes ($deb)" ||
  fail package "two runs of cpack made different packages"

[ "$fails" = 0 ] && echo "reproducible: all passed"
[ "$fails" = 0 ]
