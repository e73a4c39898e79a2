#!/usr/bin/env python3
"""`ledra --report OUT.pdf FILE` end to end: the real program on the offscreen platform.

    report_test.py --ledra LEDRA --cli LEDRA_CLI --case NAME

The PDF is read back as text with pdftotext; its figures must equal what sha256sum,
`ledra-cli check` and `ledra-cli totals` say of the same file.
"""

import argparse
import csv
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SHOP = os.path.join(HERE, "..", "..", "samples", "shop.log")
TAMPERED = os.path.join(HERE, "..", "cli", "cases", "tampered.log")
SKIPPED = 77


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def report(options, work, log, out=None, rc=0):
    out = out or os.path.join(work, "report.pdf")
    # Settings and fingerprints in the case's own folder, never the person's.
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_DATA_HOME=os.path.join(work, "data"))
    result = subprocess.run([options.ledra, "--report", out, log], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env, timeout=60)
    check(result.returncode == rc, "exit status %d, expected %d; stderr %r"
          % (result.returncode, rc, result.stderr[-400:]))
    return out, result.stderr.decode(errors="replace")


def pdf_text(path):
    return subprocess.run(["pdftotext", "-layout", path, "-"], stdout=subprocess.PIPE,
                          check=True).stdout.decode()


def case_figures_equal_the_command_line(options, work):
    if shutil.which("pdftotext") is None:
        print("skipped: pdftotext is missing (tools/install-deps installs poppler-utils)")
        return SKIPPED
    for log in (SHOP, TAMPERED):
        out, _ = report(options, work, log)
        text = pdf_text(out)
        words = " ".join(text.split())
        digest = hashlib.sha256(open(log, "rb").read()).hexdigest()
        check(digest in text.replace("\n", "").replace(" ", ""), "%s: SHA-256 %s missing" % (log, digest))
        check_text = subprocess.run([options.cli, "check", log], stdout=subprocess.PIPE).stdout.decode()
        figures = dict(line.split(": ", 1) for line in check_text.splitlines()
                       if not line.startswith("line "))
        check("Records %s" % figures["records"] in words, "%s: records" % log)
        check("Good %s" % figures["good"] in words, "%s: good" % log)
        check("Total amount of good records %s" % figures["total amount of good records"]
              in words, "%s: total amount" % log)
        for code in ("index-gap", "skipped-line"):
            if code in figures:
                check("%s %s" % (code, figures[code]) in words, "%s: %s count" % (log, code))
        rows = csv.DictReader(io.StringIO(subprocess.run(
            [options.cli, "totals", "--by", "shift", "--format", "csv", log],
            stdout=subprocess.PIPE).stdout.decode()))
        for row in rows:
            check(" ".join([row["shift"], row["records"], row["good"], row["bad"], row["amount"],
                            row["bad_amount"]]) in words,
                  "%s: shift %s row %r not in the PDF" % (log, row["shift"], row))


def case_unreadable_input_is_refused(options, work):
    missing = os.path.join(work, "missing.log")
    out, stderr = report(options, work, missing, rc=1)
    check("missing.log" in stderr and "No such file" in stderr, "stderr %r" % stderr)
    check(not os.path.exists(out), "a PDF was written for a missing log")
    fifo = os.path.join(work, "pipe.log")
    os.mkfifo(fifo)
    out, stderr = report(options, work, fifo, rc=1)  # must not wait for a writer
    check("pipe.log" in stderr, "stderr %r" % stderr)
    log = os.path.join(work, "shop.log")
    shutil.copy(SHOP, log)
    before = open(log, "rb").read()
    _, stderr = report(options, work, log, out=log, rc=1)
    check(open(log, "rb").read() == before, "the log was written to")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--ledra", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--case", required=True)
    options = parser.parse_args()
    case = globals().get("case_" + options.case)
    if case is None:
        print("no case %r" % options.case)
        return 2
    with tempfile.TemporaryDirectory() as work:
        try:
            return case(options, work) or 0
        except (Failure, subprocess.TimeoutExpired) as failure:
            print("%s: %s" % (options.case, failure))
            return 1


if __name__ == "__main__":
    sys.exit(main())
