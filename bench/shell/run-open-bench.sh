#!/bin/sh
# Opens a 1 GB usage log in the real main window (document, frame and view) and prints the
# seconds from the open request to the first painted rows (goal: at most 1 s), the resident
# memory once it is in (goal: at most 1.25 x the file), the peak of reopening it (goal: at most
# 2.5 x the file), and the time from appending lines to the log to their rows painted (goal:
# at most 1 s), beside `wc -l` on the same file. Lines are appended to a log of the benchmark's
# own (same generator, same seed), cut off again afterwards.
# Last, the peak of a log with a notice on every line beside the same records without one.
#   bench/shell/run-open-bench.sh BUILD_DIR [LOG]
# Builds nothing: BUILD_DIR must hold ledra-loggen and bench/bench_open. Without LOG, the 1 GB
# log of the load benchmark (/tmp/ledra-bench/usage-4200000.log) is used, generated once when
# missing. Warm-cache figures: the file is read once before the runs. RUNS starts (default 3).
set -eu
if [ $# -lt 1 ]; then
  echo "Usage: $0 BUILD_DIR [LOG]" >&2
  exit 2
fi
build=$1
log=${2:-/tmp/ledra-bench/usage-4200000.log}
bench=$build/bench/bench_open
if [ ! -x "$bench" ]; then
  echo "$bench is missing: build the target bench_open first" >&2
  exit 1
fi
if [ ! -s "$log" ]; then
  mkdir -p "$(dirname "$log")"
  echo "generating $log"
  "$build/ledra-loggen" --records 4200000 --seed 7 --bad-every 997 --crlf-every 5 "$log.part"
  mv "$log.part" "$log"
fi
cat "$log" > /dev/null  # warm the page cache

# Offscreen unless a display is there (xvfb-run gives one: xvfb-run -a bench/shell/...).
if [ -z "${DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fi
echo "wc -l on the same file:"
/usr/bin/time -f "  %e s, %M KB peak" wc -l "$log"
# Each start is a fresh process: "open" is the log in the empty window of a new start, "reopen"
# the same log opened again over the rows shown.
runs=${RUNS:-3}
i=1
while [ "$i" -le "$runs" ]; do
  # As `ledra LOG` starts: from the process's start.
  "$bench" "$log" --start 2>&1 | grep -v -e propagateSizeHints -e XDG_RUNTIME_DIR
  # The offscreen platform's warning about size hints is noise here.
  "$bench" "$log" --repeat 2 2>&1 | grep -v -e propagateSizeHints -e XDG_RUNTIME_DIR
  i=$((i + 1))
done

own=$(dirname "$log")/follow-4200000.log
if [ ! -s "$own" ]; then
  echo "generating $own"
  "$build/ledra-loggen" --records 4200000 --seed 7 --bad-every 997 --crlf-every 5 "$own.part"
  mv "$own.part" "$own"
fi
cat "$own" > /dev/null
"$bench" "$own" --append 2>&1 | grep -v -e propagateSizeHints -e XDG_RUNTIME_DIR

# Findings: a 400 MB log with a notice on every line beside the same records without, and a
# one-line log for the program's own memory. Goal: the first open's peak above the one-line
# log's at most 1.25 x the file whatever the log holds.
dir=$(dirname "$log")
for kind in one clean notice; do
  case $kind in
    one) file=$dir/one-line.log; options="--records 1" ;;
    clean) file=$dir/clean-1650000.log; options="--records 1650000" ;;
    notice) file=$dir/notice-1650000.log; options="--records 1650000 --notice-every 1" ;;
  esac
  if [ ! -s "$file" ]; then
    # shellcheck disable=SC2086
    "$build/ledra-loggen" $options --seed 7 "$file.part"
    mv "$file.part" "$file"
  fi
  cat "$file" > /dev/null
  echo "$kind:"
  "$bench" "$file" 2>&1 | grep -v -e propagateSizeHints -e XDG_RUNTIME_DIR
done
