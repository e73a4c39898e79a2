#!/usr/bin/env python3
"""End-to-end tests of `ledra-cli check` on a log with more findings than it keeps in memory.

    check_spill_test.py --cli CLI --loggen LOGGEN --case NAME...

A clean generated log written twice repeats every Index once: one index-duplicate per record of
the second half, enough that the findings wait in a temporary file before they are printed.
"""

import argparse
import json
import os
import subprocess
import sys

import case_driver

RECORDS = 70000  # more findings than `check` holds in memory


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def twice_log(loggen, folder):
    once = os.path.join(folder, "once.log")
    subprocess.run([loggen, "--records", str(RECORDS), "--seed", "9", "--crlf-every", "5", once],
                   check=True)
    twice = os.path.join(folder, "twice.log")
    with open(once, "rb") as f:
        data = f.read()
    with open(twice, "wb") as f:
        f.write(data + data)
    return twice


def run_check(cli, args, env=None):
    return subprocess.run([cli, "check"] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=env)


def findings_come_back_in_file_order(cli, loggen, folder):
    log = twice_log(loggen, folder)
    result = run_check(cli, [log])
    check(result.returncode == 3, "exit status %d, expected 3" % result.returncode)
    check(result.stderr == b"", "unexpected stderr: %r" % result.stderr[:300])
    lines = result.stdout.decode("ascii").split("\n")
    check(lines[:4] == ["records: %d" % (2 * RECORDS), "good: %d" % (2 * RECORDS),
                        "length mismatch: 0", "checksum mismatch: 0"], "summary: %r" % lines[:5])
    check(lines[4].startswith("total amount of good records: "), "amount: %r" % lines[4])
    check(lines[5] == "index-duplicate: %d" % RECORDS, "counts: %r" % lines[5:7])
    want = ["line %d: index %d: index-duplicate: same index as line %d" % (RECORDS + k, k, k)
            for k in range(1, RECORDS + 1)]
    check(lines[6:] == want + [""], "finding lines differ from line 7 on")

    result = run_check(cli, ["--format", "jsonl", log])
    check(result.returncode == 3, "jsonl: exit status %d, expected 3" % result.returncode)
    objects = [json.loads(line) for line in result.stdout.splitlines()]
    want = [{"problem": "index-duplicate", "line": RECORDS + k, "index": k,
             "detail": "same index as line %d" % k, "earlier_line": k}
            for k in range(1, RECORDS + 1)]
    check(objects[:-1] == want, "jsonl finding objects differ")
    check(objects[-1]["summary"]["findings"]["index-duplicate"] == RECORDS,
          "jsonl summary: %r" % objects[-1])


def temporary_folder_that_is_missing(cli, loggen, folder):
    log = twice_log(loggen, folder)
    env = dict(os.environ, TMPDIR=os.path.join(folder, "no-such-folder"))
    result = run_check(cli, [log], env)
    check(result.returncode == 1, "exit status %d, expected 1" % result.returncode)
    check(result.stdout == b"", "stdout should be empty: %r" % result.stdout[:300])
    # The message names the folder that is missing.
    check(result.stderr == b"ledra-cli: temporary file for the findings in "
          + os.path.join(folder, "no-such-folder").encode() + b": No such file or directory\n",
          "stderr: %r" % result.stderr)


CASES = {f.__name__: f for f in (findings_come_back_in_file_order,
                                 temporary_folder_that_is_missing)}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--loggen", required=True)
    parser.add_argument("--case", required=True, nargs="+", choices=sorted(CASES))
    options = parser.parse_args()
    return case_driver.run_cases(
        options.case, lambda name, folder: CASES[name](options.cli, options.loggen, folder))


if __name__ == "__main__":
    sys.exit(main())
