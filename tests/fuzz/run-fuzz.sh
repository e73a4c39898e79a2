#!/bin/sh
# Builds the line-parser fuzz target with clang's libFuzzer and the address and undefined-behaviour
# sanitizers, straight from the data layer's sources (not through CMake), and runs it for a
# bounded time, seeded with the lines of the sample and the CLI test cases.
#   tests/fuzz/run-fuzz.sh [SECONDS]     (default 30)
# Needs clang++ and its sanitizer runtimes (Debian: clang, libclang-rt-14-dev). A crash leaves
# its input in the printed folder; otherwise the temporary folder is removed.
set -eu
seconds=${1:-30}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cxx=${CXX_FUZZ:-clang++}
work=$(mktemp -d "${TMPDIR:-/tmp}/ledra-fuzz.XXXXXX")

echo "building in $work"
# shellcheck disable=SC2046  # the data sources are plain file names
"$cxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -pthread -I"$root/data" "$here/fuzz_line.cpp" $(ls "$root"/data/*.cpp) -o "$work/fuzz_line"

mkdir "$work/corpus"
for log in "$root"/samples/*.log "$root"/tests/cli/cases/*.log; do
  [ -s "$log" ] || continue
  split -l 1 -a 5 "$log" "$work/corpus/$(basename "$log" .log)-"
done

cat > "$work/line.dict" <<'DICT'
"|"
"#"
"'"
"\""
"\x00"
"\x0d\x0a"
"#000000|"
"|257|"
"|0|"
"|-|"
"2010/05/03 14:07:09"
"1:05:09"
"0x1p-149"
"nan"
"inf"
"4294967553"
"99999999999999999999"
DICT

status=0
(cd "$work" && ./fuzz_line -max_len=4096 -max_total_time="$seconds" -print_final_stats=1 \
  -dict=line.dict -artifact_prefix="$work/" corpus) || status=$?
if [ "$status" -ne 0 ]; then
  echo "fuzzing found a problem; inputs kept in $work" >&2
  exit "$status"
fi
rm -rf "$work"
echo "no problem found in $seconds s"
