#!/usr/bin/env python3
"""Seal, verify and diff of ledra-cli on the generated log of about 1 GB.

    bench/run-seal-bench.py BUILD_DIR [WORK_DIR]     (WORK_DIR default: /tmp/ledra-bench)

Uses the log of run-stream-bench.py (generated once into WORK_DIR) and a copy of it with 10
scattered edits of one byte each. Warm cache, best of a few runs, beside `wc -l` and `sha256sum`
of the same file in the same run. Goals: seal and verify at least 1 GB/s in at most 64 MB; the
seal at most 4 % of the log; diff of the two copies at most 3 x verify.
"""

import importlib.util
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("stream_bench",
                                               os.path.join(HERE, "run-stream-bench.py"))
stream_bench = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(stream_bench)

EDITS = 10


def edited_copy(log, copy):
    """`copy` is `log` with one byte changed in each of EDITS lines spread over the file."""
    if os.path.exists(copy) and os.path.getsize(copy) == os.path.getsize(log):
        return
    shutil.copyfile(log, copy + ".part")
    size = os.path.getsize(log)
    with open(copy + ".part", "r+b") as f:
        for k in range(1, EDITS + 1):
            f.seek(size * k // (EDITS + 1))
            f.readline()  # to the next line start
            at = f.tell() + 12
            f.seek(at)
            byte = f.read(1)
            f.seek(at)
            f.write(b"7" if byte != b"7" else b"8")
    os.rename(copy + ".part", copy)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else "/tmp/ledra-bench"
    cli = os.path.join(build, "ledra-cli")
    loggen = os.path.join(build, "ledra-loggen")
    os.makedirs(work, exist_ok=True)
    log = os.path.join(work, "usage-%d.log" % stream_bench.RECORDS)
    stream_bench.generate(loggen, log)
    copy = os.path.join(work, "usage-%d-edited.log" % stream_bench.RECORDS)
    edited_copy(log, copy)
    seal = os.path.join(work, "usage.seal")
    run, best = stream_bench.run, stream_bench.best
    size = os.path.getsize(log)
    mb = size / 1e6
    run(["cat", log, copy])  # warm the page cache
    print("%s: %.1f MB, %d cores, best of %d runs, warm cache"
          % (log, mb, os.cpu_count(), stream_bench.RUNS))
    print("load average before: %.2f %.2f %.2f" % os.getloadavg())
    figures = {}
    for title, args, goal in (
            ("wc -l", ["wc", "-l", log], ""),
            ("sha256sum", ["sha256sum", log], ""),
            ("ledra-cli seal", [cli, "seal", log, "-o", seal], "goal >= 1000 MB/s, <= 64 MB"),
            ("ledra-cli verify", [cli, "verify", "--seal", seal, log],
             "goal >= 1000 MB/s, <= 64 MB"),
            ("ledra-cli verify (10 edits)", [cli, "verify", "--seal", seal, copy], ""),
            ("ledra-cli diff (10 edits)", [cli, "diff", log, copy], "goal <= 3 x verify")):
        (seconds, _, rss), processor = best(run, args)
        figures[title] = seconds
        ratio = ""
        if title.startswith("ledra-cli diff"):
            ratio = "%4.1f x verify" % (seconds / figures["ledra-cli verify"])
        print("  %-28s %7.3f s wall %7.3f s processor %6.0f MB/s  peak RSS %6.1f MB  %s %s"
              % (title, seconds, processor, mb / seconds, rss / 1024, ratio, goal))
    print("  seal: %d bytes, %.2f %% of the log (goal <= 4 %%)"
          % (os.path.getsize(seal), 100.0 * os.path.getsize(seal) / size))
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()
