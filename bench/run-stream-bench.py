#!/usr/bin/env python3
"""Streaming benchmark of ledra-cli on a generated log of about 1 GB.

    bench/run-stream-bench.py BUILD_DIR [WORK_DIR]     (WORK_DIR default: /tmp/ledra-bench)

Builds nothing: BUILD_DIR must hold ledra-cli and ledra-loggen. The log is generated once into
WORK_DIR (outside the repository) and reused. Nothing is dropped from the page cache: every
figure is warm-cache, the best of a few runs, beside `wc -l` on the same file measured in the same
run. Processor time is the child's user and system time (wait4): other work on the machine slows
the wall clock far more than it. Peak memory is the child's own maximum resident set, read
through GNU time where there is one (a child of this script would start with the script's own
peak). The load average is printed first, as the figures mean little on a busy machine.
"""

import os
import subprocess
import sys
import tempfile
import time

RECORDS = 4200000  # about 237 bytes a line: 1 GB
RUNS = 3


def generate(loggen, log):
    if os.path.exists(log) and os.path.getsize(log) > 0:
        return
    print("generating", log, flush=True)
    subprocess.run([loggen, "--records", str(RECORDS), "--seed", "7", "--bad-every", "997",
                    "--crlf-every", "5", log + ".part"], check=True)
    os.rename(log + ".part", log)


# A child of this script starts with the script's own peak resident set (Linux keeps it across
# exec), so the peak of a small program is read through GNU time, whose child starts small.
GNU_TIME = "/usr/bin/time"


def with_peak(args):
    """args run through GNU time where there is one, and the file it writes the peak to."""
    if not os.access(GNU_TIME, os.X_OK):
        return args, None
    peak_file = tempfile.NamedTemporaryFile(mode="r", prefix="ledra-peak-")
    return [GNU_TIME, "-f", "%M", "-o", peak_file.name] + args, peak_file


def read_peak(peak_file, fallback):
    """The peak resident KB GNU time wrote (its last line: a failing program's status comes
    first), else `fallback`."""
    if peak_file is None:
        return fallback
    words = peak_file.read().split()
    peak_file.close()
    return int(words[-1]) if words and words[-1].isdigit() else fallback


def run(args):
    """Runs args with stdout to /dev/null; returns (seconds, processor seconds, peak resident
    KB)."""
    args, peak_file = with_peak(args)
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        child = subprocess.Popen(args, stdout=null)
        _, _, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
    child.returncode = 0
    return seconds, usage.ru_utime + usage.ru_stime, read_peak(peak_file, usage.ru_maxrss)


def first_line(args):
    """Seconds to the first line of output, and to the end of the process once the reader of
    the pipe has gone away (as `| head -1` does)."""
    args, peak_file = with_peak(args)
    start = time.perf_counter()
    child = subprocess.Popen(args, stdout=subprocess.PIPE)
    child.stdout.readline()
    first = time.perf_counter() - start
    child.stdout.close()
    _, _, usage = os.wait4(child.pid, 0)
    child.returncode = 0
    return first, time.perf_counter() - start, read_peak(peak_file, usage.ru_maxrss)


def best(measure, args):
    """The run whose first figure is least, and the least second figure of all runs."""
    results = [measure(args) for _ in range(RUNS)]
    return min(results, key=lambda r: r[0]), min(r[1] for r in results)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else "/tmp/ledra-bench"
    cli = os.path.join(build, "ledra-cli")
    loggen = os.path.join(build, "ledra-loggen")
    for tool in (cli, loggen):
        if not os.access(tool, os.X_OK):
            sys.exit("%s is missing: build the targets ledra-cli and ledra-loggen first" % tool)
    os.makedirs(work, exist_ok=True)
    log = os.path.join(work, "usage-%d.log" % RECORDS)
    generate(loggen, log)
    size = os.path.getsize(log)
    mb = size / 1e6
    run(["cat", log])  # warm the page cache

    print("%s: %.1f MB, %d cores, best of %d runs, warm cache" % (log, mb, os.cpu_count(), RUNS))
    print("load average before: %.2f %.2f %.2f" % os.getloadavg())
    (wc, _, _), wc_processor = best(run, ["wc", "-l", log])
    print("  %-30s %7.3f s wall %7.3f s processor %6.0f MB/s"
          % ("wc -l", wc, wc_processor, mb / wc))
    for title, args, goal in (
            ("ledra-cli check", [cli, "check", log], "goal <= 5 x wc -l, <= 64 MB"),
            ("ledra-cli dump --format csv", [cli, "dump", "--format", "csv", log],
             "goal >= 500 MB/s"),
            ("ledra-cli dump --format tsv", [cli, "dump", "--format", "tsv", log], ""),
            ("ledra-cli dump --format jsonl", [cli, "dump", "--format", "jsonl", log], "")):
        (seconds, _, rss), processor = best(run, args)
        print("  %-30s %7.3f s wall %7.3f s processor %6.0f MB/s %5.1f x wc -l  peak RSS %6.1f MB"
              "  %s" % (title, seconds, processor, mb / seconds, seconds / wc, rss / 1024, goal))
    (first, end, rss), _ = best(first_line, [cli, "dump", log])
    print("  %-30s %7.3f s to the first line, %.3f s to the exit, peak RSS %.1f MB"
          "  goal <= 0.1 s" % ("ledra-cli dump | head -1", first, end, rss / 1024))
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()
