#!/usr/bin/env bash
# Where Ledra stands against the machine: each figure beside the reference it is judged by, as a
# ratio, medians of RUNS runs taken in turn, page cache warm, on a generated log of 4 million
# records (about 1 GB).
#   bench/run-speed.sh BUILD_DIR [WORK_DIR] [CORES] [RUNS]
#     WORK_DIR (default /tmp/ledra-bench) holds the generated log, made once and reused.
#     CORES: run everything on the first CORES cores this shell may use (taskset); default all.
#     RUNS: 5 unless given.
# Builds nothing: BUILD_DIR must hold ledra-cli, ledra-loggen and bench/bench_find.
#
# Rows and their goals:
#   find count, regex, all columns (bench_find)    <= 2 s; faster with more cores
#   find first, text nowhere / filter of it        <= 2 x
#   export (typed CSV) / dump --format csv         <= 1.5 x   (wc -l shown as the yardstick)
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "Usage: $0 BUILD_DIR [WORK_DIR] [CORES] [RUNS]" >&2
  exit 2
fi
build=$1
work=${2:-/tmp/ledra-bench}
cores=${3:-}
runs=${4:-5}
cli=$build/ledra-cli
loggen=$build/ledra-loggen
find=$build/bench/bench_find
for tool in "$cli" "$loggen" "$find"; do
  if [ ! -x "$tool" ]; then
    echo "$tool is missing: build ledra-cli, ledra-loggen and bench_find first" >&2
    exit 1
  fi
done
mkdir -p "$work"
log=$work/usage-4000000.log
if [ ! -s "$log" ]; then
  echo "generating $log"
  "$loggen" --records 4000000 --seed 7 --bad-every 997 --crlf-every 5 "$log.part"
  mv "$log.part" "$log"
fi

run=()
if [ -n "$cores" ]; then
  allowed=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:'"$cores"'])))')
  run=(taskset -c "$allowed")
fi
echo "cores: $("${run[@]}" nproc) of $(nproc --all); log: $(du -h "$log" | cut -f1), $runs runs each"

# The median wall time in seconds of a command, its output thrown away.
median() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "${run[@]}" "$@" > /dev/null
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

row() {  # name seconds reference-name reference-seconds goal
  printf '%-44s %7.3f s  / %-22s %7.3f s = %6.2f x   (goal %s)\n' "$1" "$2" "$3" "$4" \
    "$(echo "$2 / $4" | bc -l)" "$5"
}

echo
echo "== find (the viewer's search, bench_find)"
"${run[@]}" "$find" "$log" "$runs"

echo
echo "== export"
cat "$log" > /dev/null  # warm
wc=$(median wc -l "$log")
dump=$(median "$cli" dump --format csv "$log")
export=$(median "$cli" export "$log")
row "wc -l" "$wc" "wc -l" "$wc" "-"
row "dump --format csv" "$dump" "wc -l" "$wc" "-"
row "export (typed CSV)" "$export" "wc -l" "$wc" "-"
row "export (typed CSV)" "$export" "dump --format csv" "$dump" "<= 1.5 x"
