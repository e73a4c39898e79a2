#!/bin/sh
# Builds the fuzz targets (the line parser, and the file reader against a sequential read) with
# clang's libFuzzer and the address and undefined-behaviour sanitizers, straight from the data
# layer's sources (not through CMake; compiled once for both, in parallel), and runs them for a
# bounded time in all, half each, seeded with the lines (line parser) and whole files (reader) of
# the sample and the CLI test cases.
#   tests/fuzz/run-fuzz.sh [SECONDS]     (default 30, both targets together)
# Needs clang++ and its sanitizer runtimes (Debian: clang, libclang-rt-14-dev). A crash leaves
# its input in the printed folder; otherwise the temporary folder is removed.
set -eu
seconds=${1:-30}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cxx=${CXX_FUZZ:-clang++}
work=$(mktemp -d "${TMPDIR:-/tmp}/ledra-fuzz.XXXXXX")

echo "building in $work"
# The data layer once for both targets, a compiler per processor: coverage and sanitizers, with
# libFuzzer's main left to the targets.
flags="-std=c++20 -g -O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -pthread"
mkdir "$work/data"
ls "$root"/data/*.cpp | xargs -P "$(nproc)" -I{} sh -c \
  'exec "$1" $2 -fsanitize=fuzzer-no-link -c "$3" -o "$4/data/$(basename "$3" .cpp).o"' \
  sh "$cxx" "$flags" {} "$work"
ar rcs "$work/libledra_data.a" "$work"/data/*.o
pids=""
for target in fuzz_line fuzz_load; do
  # shellcheck disable=SC2086  # the flags are words
  "$cxx" $flags -fsanitize=fuzzer -I"$root/data" "$here/$target.cpp" "$work/libledra_data.a" \
    -lcrypto -o "$work/$target" &
  pids="$pids $!"
done
for pid in $pids; do
  wait "$pid"
done

mkdir "$work/corpus" "$work/files"
for log in "$root"/samples/*.log "$root"/tests/cli/cases/*.log; do
  [ -s "$log" ] || continue
  split -l 1 -a 5 "$log" "$work/corpus/$(basename "$log" .log)-"
  # The reader's input: a byte that picks threads and part size, then the file.
  { printf 'A'; head -c 8192 "$log"; } > "$work/files/$(basename "$log" .log)"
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

half=$(( (seconds + 1) / 2 ))
status=0
(cd "$work" && ./fuzz_line -max_len=4096 -max_total_time="$half" -print_final_stats=1 \
  -dict=line.dict -artifact_prefix="$work/" corpus) || status=$?
if [ "$status" -eq 0 ]; then
  (cd "$work" && ./fuzz_load -max_len=16384 -max_total_time="$half" -print_final_stats=1 \
    -dict=line.dict -artifact_prefix="$work/" files) || status=$?
fi
if [ "$status" -ne 0 ]; then
  echo "fuzzing found a problem; inputs kept in $work" >&2
  exit "$status"
fi
rm -rf "$work"
echo "no problem found in $seconds s"
