#!/bin/sh
# Opens a 1 GB usage log in the real main window and prints the seconds from the open request to
# the first painted rows. Goal: at most 2.5 s.
#
#   bench/shell/run-open-bench.sh [BUILD_DIR] [LOG]
#
# Without LOG, a 1 GB log is written once to /tmp/ledra-bench-1g.log with ledra-loggen.
set -eu
build=${1:-build}
log=${2:-/tmp/ledra-bench-1g.log}
target_bytes=1073741824

if [ ! -s "$log" ]; then
  sample=$(mktemp /tmp/ledra-bench-sample.XXXXXX)
  "$build/ledra-loggen" --records 10000 --seed 1 "$sample"
  per_record=$(( $(stat -c %s "$sample") / 10000 ))
  rm -f "$sample"
  records=$(( target_bytes / per_record ))
  echo "writing $records records to $log"
  "$build/ledra-loggen" --records "$records" --seed 1 --bad-every 97 "$log"
fi

# Offscreen unless a display is given; xvfb-run gives one when asked: DISPLAY= xvfb-run ...
if [ -z "${DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
"$build/bench_open" "$log" --repeat "${REPEAT:-3}"
