#!/bin/sh
# Find, filter and sort on 4 million generated records.
#   bench/docview/run-navigate-bench.sh BUILD_DIR [WORK_DIR]   (WORK_DIR default: /tmp/ledra-bench)
# Builds nothing: BUILD_DIR must hold ledra-loggen and bench/bench_navigate. The log is
# generated once into WORK_DIR (outside the repository) and reused.
set -eu
if [ $# -lt 1 ]; then
  echo "Usage: $0 BUILD_DIR [WORK_DIR]" >&2
  exit 2
fi
build=$1
work=${2:-/tmp/ledra-bench}
log=$work/usage-4000000.log
mkdir -p "$work"
if [ ! -s "$log" ]; then
  echo "generating $log"
  "$build/ledra-loggen" --records 4000000 --seed 7 --bad-every 997 --crlf-every 5 "$log.part"
  mv "$log.part" "$log"
fi
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/bench_navigate" "$log"
