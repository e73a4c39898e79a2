#!/usr/bin/env python3
"""End-to-end tests of ledra-cli as a tool among others: rotated logs as one, --delimiter, runs
under an address-space limit, a log of non-record lines in bounded memory, usage errors that
echo arguments escaped.

    conventions_test.py --cli CLI --case NAME...
"""

import argparse
import csv
import io
import os
import shutil
import subprocess
import sys

import case_driver

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_cases  # noqa: E402  (the line builder of the golden cases)

SKIPPED = 77


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(cli, args, **kw):
    return subprocess.run([cli] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def write(path, lines):
    with open(path, "wb") as f:
        f.write(b"".join(lines))
    return path


# Rotated logs: each file holds the sessions of a range of Index values; the cut between two
# files is a gap, a repeat or a step back, and check names both files of it.
ROTATIONS = [
    ("two files with a gap", [(1, 20), (23, 40)],
     [("index-gap", "missing 21 to 22")]),
    ("two files with a repeat", [(1, 20), (20, 40)],
     [("index-duplicate", "the last record of the file before had it")]),
    ("two files with a step back", [(1, 20), (15, 40)],
     [("index-backwards", "15 after 20")]),
    ("three files with a gap and a repeat", [(1, 10), (12, 20), (20, 30)],
     [("index-gap", "missing 11"), ("index-duplicate",
                                    "the last record of the file before had it")]),
    ("three files with a step back and a gap", [(1, 10), (5, 20), (25, 30)],
     [("index-backwards", "5 after 10"), ("index-gap", "missing 21 to 24")]),
    ("three files in order", [(1, 10), (11, 20), (21, 30)], []),
]


def case_rotated_files_as_one_log(cli, folder):
    failures = []
    for name, ranges, cuts in ROTATIONS:
        paths = []
        for k, (first, last) in enumerate(ranges):
            lines = [make_cases.session(i) for i in range(first, last + 1)]
            paths.append(write(os.path.join(folder, "shop.log.%d" % k), lines))
        result = run(cli, ["check"] + paths)
        out = result.stdout.decode()
        found = [line for line in out.splitlines() if line.startswith("cut: ")]
        want = []
        for k, (code, detail) in enumerate(cuts):
            want.append((code, detail))
        got = [tuple(line.rsplit(": ", 2)[1:]) for line in found]
        if len(cuts) == len(found) and cuts:
            # Each cut names the file before and the file after it.
            for line in found:
                if not any(p in line.split(" / ")[0] for p in paths[:-1]) or \
                        not any(p in line.split(" / ")[1] for p in paths[1:]):
                    failures.append("%s: a cut does not name both files: %r" % (name, line))
        if got != want:
            failures.append("%s: cuts %r, expected %r" % (name, got, want))
        expected_status = 3 if cuts else 0
        if result.returncode != expected_status:
            failures.append("%s: exit status %d" % (name, result.returncode))
        if "overall: %d files" % len(paths) not in out:
            failures.append("%s: no overall summary" % name)
        # The same files read by --sort-by-time in the reverse order give the same cuts.
        again = run(cli, ["check", "--sort-by-time"] + paths[::-1]).stdout.decode()
        if [l for l in again.splitlines() if l.startswith("cut: ")] != found:
            failures.append("%s: --sort-by-time does not restore the order" % name)
    check(not failures, "\n".join(failures))


def case_delimiter_for_spreadsheets(cli, folder):
    log = write(os.path.join(folder, "semicolons.log"), [
        make_cases.session(1, f26="Berg; Anna"),
        make_cases.session(2, f26="Berg, Anna"),
    ])
    failures = []
    for command in (["dump"], ["export"], ["totals", "--by", "employee", "--format", "csv"]):
        comma = run(cli, command + [log]).stdout.decode()
        semicolon = run(cli, command + ["--delimiter", ";", log]).stdout.decode()
        read = lambda text, d: list(csv.reader(io.StringIO(text), delimiter=d))
        if read(comma, ",") != read(semicolon, ";"):
            failures.append("%s: the ; form reads back otherwise" % command[0])
        if command[0] != "totals":
            if '"Berg; Anna"' not in semicolon or ";Berg, Anna" not in semicolon:
                failures.append("%s: quoting with ;: %r" % (command[0], semicolon))
    refused = run(cli, ["dump", "--format", "tsv", "--delimiter", ";", log])
    if refused.returncode != 2 or b"--delimiter is for --format csv" not in refused.stderr:
        failures.append("--delimiter with tsv: %r" % refused.stderr)
    refused = run(cli, ["export", "--delimiter", '"', log])
    if refused.returncode != 2:
        failures.append("a double quote as delimiter is taken")
    check(not failures, "\n".join(failures))


def case_address_space_limits(cli, folder):
    """Under any address-space limit a run ends with 0, 1 or 3, and a lack of memory is named as
    such, never as a file that is temporarily unavailable."""
    if shutil.which("prlimit") is None:
        return SKIPPED
    shop = os.path.join(HERE, "..", "..", "samples", "shop.log")
    big = write(os.path.join(folder, "big.log"),
                [make_cases.session(i) for i in range(1, 20001)])
    failures = []
    # Below about 16 MB the program cannot even be loaded.
    for limit_mb in (16, 20, 24, 30, 40, 64, 128):
        for args in (["check", shop], ["check", big], ["dump", big], ["export", big],
                     ["totals", "--by", "day", big]):
            result = subprocess.run(["prlimit", "--as=%d" % (limit_mb << 20), cli] + args,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            err = result.stderr.decode("utf-8", "replace")
            if result.returncode not in (0, 1, 3):
                failures.append("%d MB %s: exit status %d %s" % (limit_mb, args[0],
                                                                  result.returncode, err))
            if "temporarily unavailable" in err:
                failures.append("%d MB %s: %s" % (limit_mb, args[0], err.strip()))
            if result.returncode == 1 and "Cannot allocate memory" not in err:
                failures.append("%d MB %s: status 1 with %r" % (limit_mb, args[0], err))
    check(not failures, "\n".join(failures))


def case_ten_million_non_record_lines_in_64_mb(cli, folder):
    lines = 10_000_000
    log = os.path.join(folder, "bars.log")
    with open(log, "wb") as f:
        block = b"x|y\n" * 100_000
        for _ in range(lines // 100_000):
            f.write(block)
    # The peak of this one child: other cases run children in this interpreter too.
    with open(os.path.join(folder, "out"), "w+b") as out_file, \
            open(os.path.join(folder, "err"), "w+b") as err_file:
        child = subprocess.Popen([cli, "check", log], stdout=out_file, stderr=err_file)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        out_file.seek(0)
        err_file.seek(0)
        out, err = out_file.read().decode(), err_file.read()
    peak_kb = usage.ru_maxrss
    print("check of %d non-record lines: peak %.1f MB" % (lines, peak_kb / 1024))
    check(child.returncode == 3, "exit status %d: %r" % (child.returncode, err))
    check("skipped-line: %d\n" % lines in out and "no-records: 1\n" in out,
          "counts: %r" % out[:400])
    check(peak_kb < 64 * 1024, "peak %.1f MB, more than 64 MB" % (peak_kb / 1024))


# (name, arguments, what stderr must show of the argument)
ESCAPED = [
    ("encoding with an escape sequence", ["dump", "--encoding", "X\x1b[2J", "-"], "X\\x1b[2J"),
    ("unknown option with a bell", ["check", "--x\x07y", "-"], "--x\\x07y"),
    ("unknown command with a line feed", ["du\nmp", "-"], "du\\nmp"),
    ("date with a carriage return", ["export", "--since", "2010\r", "-"], "2010\\r"),
    ("unknown key with a delete", ["totals", "--by", "da\x7fy", "-"], "da\\x7fy"),
]


def case_usage_errors_echo_arguments_escaped(cli, folder):
    failures = []
    for name, args, shown in ESCAPED:
        result = run(cli, args, stdin=subprocess.DEVNULL)
        err = result.stderr.decode("utf-8", "replace")
        raw = [c for c in err if (ord(c) < 0x20 and c != "\n") or ord(c) == 0x7f]
        if result.returncode != 2 or shown not in err or raw:
            failures.append("%s: status %d, stderr %r" % (name, result.returncode, err[:200]))
    check(not failures, "\n".join(failures))


CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--case", required=True, nargs="+", choices=sorted(CASES))
    options = parser.parse_args()
    return case_driver.run_cases(
        options.case, lambda name, folder: CASES[name](os.path.abspath(options.cli), folder))


if __name__ == "__main__":
    sys.exit(main())
