#!/bin/sh
# Load benchmark of the data layer on generated logs of about 100 MB and 1 GB.
#   bench/run-load-bench.sh BUILD_DIR [WORK_DIR]     (WORK_DIR default: /tmp/ledra-bench)
# Builds nothing: BUILD_DIR must hold ledra-loggen and bench/bench_load. The logs are
# generated once into WORK_DIR (outside the repository) and reused. Nothing is dropped from the
# page cache, so all figures are warm-cache figures; `wc -l` on the same file is the yardstick.
set -eu
if [ $# -lt 1 ]; then
  echo "Usage: $0 BUILD_DIR [WORK_DIR]" >&2
  exit 2
fi
build=$1
work=${2:-/tmp/ledra-bench}
loggen=$build/ledra-loggen
bench=$build/bench/bench_load
for tool in "$loggen" "$bench"; do
  if [ ! -x "$tool" ]; then
    echo "$tool is missing: build the targets ledra-loggen and bench_load first" >&2
    exit 1
  fi
done
mkdir -p "$work"

# About 237 bytes per generated line.
logs=""
for records in 420000 4200000; do
  log=$work/usage-$records.log
  if [ ! -s "$log" ]; then
    echo "generating $log"
    "$loggen" --records "$records" --seed 7 --bad-every 997 --crlf-every 5 "$log.part"
    mv "$log.part" "$log"
  fi
  logs="$logs $log"
done

now() { date +%s.%N; }
echo
echo "wc -l (warm cache):"
for log in $logs; do
  wc -l "$log" > /dev/null  # warm up
  start=$(now)
  lines=$(wc -l < "$log")
  end=$(now)
  bytes=$(wc -c < "$log")
  awk -v f="$log" -v l="$lines" -v b="$bytes" -v s="$start" -v e="$end" 'BEGIN {
    t = e - s
    printf "  %-34s %9.1f MB %11d lines %8.3f s %8.0f MB/s\n", f, b / 1e6, l, t, b / 1e6 / t }'
done
echo
# shellcheck disable=SC2086  # the list of logs is meant to split
"$bench" $logs
