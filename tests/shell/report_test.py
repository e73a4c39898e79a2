#!/usr/bin/env python3
"""`ledra --report OUT.pdf FILE` end to end: the real program on the offscreen platform.

    report_test.py --ledra LEDRA --cli LEDRA_CLI --case NAME

The PDF is read back as text with pdftotext; its figures must equal what sha256sum,
`ledra-cli check` and `ledra-cli totals` say of the same file.
"""

import argparse
import csv
import datetime
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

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


# ---------------------------------------------------------------------------------------
# Layout: the PDF of logs of one record, one hour, one day and 400 days, read back as words
# with their boxes (pdftotext -bbox).

MARGIN_PT = 15 / 25.4 * 72  # the PDF's page margins
SLACK_PT = 0.6


def record_line(index, start, minutes, amount):
    """A good record line of client 1 + index % 40: its length field and checksum made for what
    it holds."""
    end = start + datetime.timedelta(minutes=minutes)
    stamp = "%Y/%m/%d %H:%M:%S"
    line = ("#000000|%d|x|%d|1|3|%s|%s|%d:%02d:00|00-1A-2B-3C-4D-5E|192.168.1.7|777|M000123|42|2|"
            "1|0|0|C-0001234|F|Ann Lee|1234|201005|%d|7|anna|Anna Berg|0|0|0|0|%s|0|0|0|0|0|"
            "Internet|0|" % (index, 1 + index % 40, start.strftime(stamp), end.strftime(stamp), minutes // 60,
                             minutes % 60, 1 + index % 3, amount)).encode()
    line = line[:1] + b"%06d" % len(line) + line[7:]
    return line + b"%03d|\r\n" % ((-sum(line)) % 256)


def layout_log(kind):
    first = datetime.datetime(2026, 12, 10, 8, 0, 0)
    if kind == "one record":
        starts = [first]
    elif kind == "one hour":
        starts = [first + datetime.timedelta(minutes=3 * k) for k in range(20)]
    elif kind == "one day":
        starts = [first + datetime.timedelta(minutes=15 * k) for k in range(48)]
    else:  # 400 days, one record each
        starts = [first + datetime.timedelta(days=k) for k in range(400)]
    # Amounts of several widths, so that a column aligned on its left would show it.
    amounts = ["%d.50" % (7 if k % 3 == 0 else 3712 if k % 3 == 1 else 174) for k in
               range(len(starts))]
    # No station is used twice at once: no notice but the figures.
    return b"".join(record_line(k + 1, start, 10 + k % 50, amounts[k])
                    for k, start in enumerate(starts))


def pdf_words(path):
    """Pages as (width, height, [(text, xMin, yMin, xMax, yMax)]), y growing downwards."""
    xhtml = subprocess.run(["pdftotext", "-bbox", path, "-"], stdout=subprocess.PIPE,
                           check=True).stdout.decode()
    root = ET.fromstring(re.sub(r'xmlns="[^"]*"', "", xhtml, count=1))
    pages = []
    for page in root.iter("page"):
        words = [(w.text or "", float(w.get("xMin")), float(w.get("yMin")), float(w.get("xMax")),
                  float(w.get("yMax"))) for w in page.iter("word")]
        pages.append((float(page.get("width")), float(page.get("height")), words))
    return pages


def lines_of(words):
    """Words grouped into lines by their baseline, top to bottom, each left to right."""
    lines = []
    for word in sorted(words, key=lambda w: (round(w[4], 1), w[1])):
        if lines and abs(lines[-1][0][4] - word[4]) < 0.5:
            lines[-1].append(word)
        else:
            lines.append([word])
    return [sorted(line, key=lambda w: w[1]) for line in lines]


def overlaps(a, b):
    return a[1] < b[3] - SLACK_PT and b[1] < a[3] - SLACK_PT and \
        a[2] < b[4] - SLACK_PT and b[2] < a[4] - SLACK_PT


NUMBER = re.compile(r"^-?[0-9][0-9.:]*$")


def check_table_right_aligned(name, lines, title, columns):
    """Under `title`, every number of a `columns` head ends where its head ends."""
    at = [k for k, line in enumerate(lines) if " ".join(w[0] for w in line) == title]
    check(at, "%s: no table %r" % (name, title))
    head = lines[at[0] + 1]
    ends = [w[3] for w in head if w[0] in columns]
    check(len(ends) >= len(columns), "%s: %r has heads %r" % (name, title, [w[0] for w in head]))
    rows = 0
    for line in lines[at[0] + 2:]:
        if line[0][0] == "Total":
            break
        if line[0][0] == "Page":  # the foot of a page the table runs over
            continue
        for word in line[1:]:
            if not NUMBER.match(word[0]) or word[1] < ends[0] - 80:
                continue
            check(any(abs(word[3] - end) <= SLACK_PT for end in ends),
                  "%s: %r of %r ends at %.1f, its column at one of %r"
                  % (name, word[0], title, word[3], [round(e, 1) for e in ends]))
            rows += 1
    check(rows > 0, "%s: no numbers under %r" % (name, title))


def check_layout(options, work, kind, most_pages):
    if shutil.which("pdftotext") is None:
        print("skipped: pdftotext is missing (tools/install-deps installs poppler-utils)")
        return SKIPPED
    log = os.path.join(work, "layout.log")
    with open(log, "wb") as f:
        f.write(layout_log(kind))
    checked = subprocess.run([options.cli, "check", log], stdout=subprocess.PIPE).stdout.decode()
    check("checksum mismatch: 0" in checked and "length mismatch: 0" in checked,
          "%s: the fixture's lines are not good: %s" % (kind, checked))
    out, _ = report(options, work, log)
    pages = pdf_words(out)
    count = len(pages)
    check(2 <= count <= most_pages, "%s: %d pages, at most %d expected" % (kind, count, most_pages))
    texts = []
    for number, (width, height, words) in enumerate(pages, 1):
        # Nothing beyond the margins, the page number included.
        for word in words:
            check(word[1] >= MARGIN_PT - SLACK_PT and word[3] <= width - MARGIN_PT + SLACK_PT and
                  word[2] >= MARGIN_PT - SLACK_PT and word[4] <= height - MARGIN_PT + SLACK_PT,
                  "%s: page %d: %r at %r lies in the margin" % (kind, number, word[0], word[1:]))
        lines = lines_of(words)
        check(" ".join(w[0] for w in lines[-1]) == "Page %d of %d" % (number, count),
              "%s: page %d ends with %r" % (kind, number, [w[0] for w in lines[-1]]))
        # No two words on a page meet (a squashed or an overlong label would).
        for k, a in enumerate(words):
            for b in words[k + 1:]:
                check(not overlaps(a, b), "%s: page %d: %r and %r overlap" % (kind, number, a, b))
        texts.append(lines)
    # A cover of its own: the summary begins the second page.
    cover = " ".join(w[0] for line in texts[0] for w in line)
    check(cover.startswith("Audit report") and "Summary" not in cover and "Findings" not in cover,
          "%s: the cover page holds %r" % (kind, cover[:300]))
    check(texts[1][0][0][0] == "Summary", "%s: page 2 begins with %r" % (kind, texts[1][0]))
    # The chart's labels are text of the chart's size on lines of their own.
    all_lines = [line for lines in texts for line in lines]
    title = [line for line in all_lines
             if " ".join(w[0] for w in line) == "Money of the good records per day"]
    check(len(title) == 1, "%s: the chart's title is missing" % kind)
    for word in title[0]:
        check(7 <= word[4] - word[2] <= 14, "%s: chart title %r is %.1f high" %
              (kind, word[0], word[4] - word[2]))
    at = all_lines.index(title[0])
    check(all_lines[at + 1][0][0] == "largest:", "%s: under the title %r" % (kind, all_lines[at + 1]))
    days = [w for w in all_lines[at + 2] if re.match(r"^\d{4}-\d\d-\d\d$", w[0])]
    check(days and all_lines[at + 2][0][0] == "2026-12-10",
          "%s: the chart's days %r" % (kind, all_lines[at + 2]))
    check(len(days) == len(all_lines[at + 2]), "%s: more than days under the chart" % kind)
    # Numbers right-aligned under their heads.
    lines = [line for lines in texts[1:] for line in lines]
    check_table_right_aligned(kind, lines, "Totals by shift",
                              ["Records", "Good", "Bad", "Amount", "Duration"])
    check_table_right_aligned(kind, lines, "Totals by day",
                              ["Records", "Good", "Bad", "Amount", "Duration"])
    return 0


def case_layout_one_record(options, work):
    return check_layout(options, work, "one record", 3)


def case_layout_one_hour(options, work):
    return check_layout(options, work, "one hour", 3)


def case_layout_one_day(options, work):
    return check_layout(options, work, "one day", 4)


def case_layout_400_days(options, work):
    return check_layout(options, work, "400 days", 14)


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
