#!/usr/bin/env python3
"""Runs the same data tests in several processes at once, as `ctest -j` may.

    side_by_side.py --processes N --repeat K --run PROGRAM FILTER [--run PROGRAM FILTER]...

Every process of every PROGRAM runs the tests FILTER selects K times over, all of them started
together and sharing one TMPDIR. They pass only when no test's files are touched by another
process: a scratch folder shared by two processes shows as a test that fails.
"""

import argparse
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--processes", type=int, required=True)
    parser.add_argument("--repeat", type=int, required=True)
    parser.add_argument("--run", nargs=2, action="append", required=True,
                        metavar=("PROGRAM", "FILTER"))
    options = parser.parse_args()

    runs = []
    for program, pattern in options.run:
        for _ in range(options.processes):
            command = [program, "--gtest_filter=" + pattern,
                       "--gtest_repeat=" + str(options.repeat), "--gtest_brief=1"]
            runs.append((command, subprocess.Popen(command, stdout=subprocess.PIPE,
                                                   stderr=subprocess.STDOUT)))
    failed = 0
    for command, process in runs:
        output = process.communicate()[0].decode(errors="replace")
        if process.returncode != 0:
            failed += 1
            print("FAIL (exit status %d): %s" % (process.returncode, " ".join(command)))
            print(output[-4000:])
    print("%d of %d processes failed" % (failed, len(runs)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
