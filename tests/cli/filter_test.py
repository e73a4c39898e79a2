#!/usr/bin/env python3
"""ledra-cli's filters on every row of filter_table.tsv: export, dump, totals and check keep the
records the table names (the viewer's filter is held to the same table by FilterTableTest); a
bound or a column given twice is refused, since either reading of it would give other figures.

    filter_test.py --cli CLI
"""

import argparse
import csv
import io
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LOG = os.path.join(HERE, "cases", "filters.log")


def rows():
    with open(os.path.join(HERE, "filter_table.tsv"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            name, indexes, *options = line.rstrip("\n").split("\t")
            yield name, [] if indexes == "none" else [int(i) for i in indexes.split()], options


def kept(cli, command, options, column):
    out = subprocess.run([cli] + command + options + [LOG], stdout=subprocess.PIPE, check=True)
    table = list(csv.DictReader(io.StringIO(out.stdout.decode())))
    return [int(row[column]) for row in table]


# Options taken once each: a second is a usage error (status 2) that names the option.
REFUSED = [
    (["--since", "2010-05-03", "--since", "2010-05-04"], "--since given twice"),
    (["--until", "2010-05-03", "--until=2010-05-04"], "--until given twice"),
    (["--text", "a", "--column", "10", "--column", "11"], "--column given twice"),
]


def checked(cli, options):
    out = subprocess.run([cli, "check", "--format", "jsonl"] + options + [LOG],
                         stdout=subprocess.PIPE)
    return json.loads(out.stdout.decode().splitlines()[-1])["summary"]["records"]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cli", required=True)
    cli = parser.parse_args().cli
    failures = []
    count = 0
    for name, indexes, options in rows():
        count += 1
        for command, column in ((["export"], "log_index"), (["dump"], "Index")):
            got = kept(cli, command, options, column)
            if got != indexes:
                failures.append("%s, %s: %r, expected %r" % (name, command[0], got, indexes))
        # totals counts the same records.
        got = kept(cli, ["totals", "--by", "month", "--format", "csv"], options, "records")
        if sum(got) != len(indexes):
            failures.append("%s, totals: %r records, expected %d" % (name, got, len(indexes)))
        # check reports on the same records (its first pass decides findings).
        got = checked(cli, options)
        if got != len(indexes):
            failures.append("%s, check: %d records, expected %d" % (name, got, len(indexes)))
    for options, message in REFUSED:
        for command in (["export"], ["totals", "--by", "shift"], ["check"]):
            out = subprocess.run([cli] + command + options + [LOG], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
            first = out.stderr.decode().splitlines()[0] if out.stderr else ""
            if out.returncode != 2 or message not in first or out.stdout:
                failures.append("%s %s: status %d, %r" % (command[0], " ".join(options),
                                                         out.returncode, first))
    for failure in failures:
        print(failure)
    print("%d filters: %s" % (count, "FAIL" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
