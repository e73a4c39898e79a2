#!/usr/bin/env python3
"""The audit report of the generated log of about 1 GB, beside opening that log.

    bench/run-report-bench.py BUILD_DIR [WORK_DIR]     (WORK_DIR default: /tmp/ledra-bench)

Uses the log of run-stream-bench.py (generated once into WORK_DIR). Opening is what the viewer
does (load, then the integrity scan: bench/bench_report); the report is `ledra-cli report` in
each format, and the report built from the open log as the viewer would. Warm cache, best of a
few runs, wall and processor time and the peak resident set of each. Goals: a report in at most
3 s in any format, in at most 1.5 x the memory of opening the log.
"""

import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("stream_bench",
                                               os.path.join(HERE, "run-stream-bench.py"))
stream_bench = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(stream_bench)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else "/tmp/ledra-bench"
    cli = os.path.join(build, "ledra-cli")
    opener = os.path.join(build, "bench", "bench_report")
    loggen = os.path.join(build, "ledra-loggen")
    for tool in (cli, opener, loggen):
        if not os.access(tool, os.X_OK):
            sys.exit("%s is missing: build ledra-cli, bench_report and ledra-loggen first" % tool)
    os.makedirs(work, exist_ok=True)
    log = os.path.join(work, "usage-%d.log" % stream_bench.RECORDS)
    stream_bench.generate(loggen, log)
    run, best = stream_bench.run, stream_bench.best
    mb = os.path.getsize(log) / 1e6
    run(["cat", log])  # warm the page cache
    print("%s: %.1f MB, %d cores, best of %d runs, warm cache"
          % (log, mb, os.cpu_count(), stream_bench.RUNS))
    print("load average before: %.2f %.2f %.2f" % os.getloadavg())
    figures = {}
    for title, args in (
            ("open (load + scan)", [opener, log]),
            ("ledra-cli report --format json", [cli, "report", "--format", "json", log]),
            ("ledra-cli report --format html", [cli, "report", "--format", "html", log]),
            ("open + report of the open log", [opener, "--report", log])):
        (seconds, _, rss), processor = best(run, args)
        figures[title] = (seconds, rss)
        opened_seconds, opened_rss = figures["open (load + scan)"]
        versus = ""
        if title.startswith("ledra-cli"):
            versus = "%4.2f x open's time, %4.2f x open's memory  goal <= 3 s, <= 1.5 x memory" % (
                seconds / opened_seconds, rss / opened_rss)
        print("  %-32s %7.3f s wall %7.3f s processor  peak RSS %7.1f MB  %s"
              % (title, seconds, processor, rss / 1024, versus))
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()
