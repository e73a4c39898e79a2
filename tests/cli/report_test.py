#!/usr/bin/env python3
"""End-to-end tests of `ledra-cli report` on real files.

    report_test.py --cli CLI --loggen LOGGEN --case NAME...

The JSON report is checked against report.schema.json and against `check` and `totals` of the
same file (every figure equal, money to the cent), its SHA-256 against sha256sum; the HTML page
is parsed and must hold the same figures, with no script and no outside link.
"""

import argparse
import decimal
import hashlib
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys

import case_driver

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = os.path.join(HERE, "cases")
SHOP = os.path.join(HERE, "..", "..", "samples", "shop.log")
sys.path.insert(0, HERE)
import make_cases  # noqa: E402

# Logs whose report must agree with check and totals: clean, tampered, implausible, odd amounts,
# the sample with its edited lines, and a generated log with bad lines of both kinds.
AGREEING = ["clean_sessions.log", "tampered.log", "implausible.log", "amounts.log",
            "not_record_lines.log", "empty.log", "stamps.log", SHOP, "generated"]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def validate(value, schema, root, where="$"):
    """The subset of JSON Schema that report.schema.json uses."""
    if "$ref" in schema:
        return validate(value, root["$defs"][schema["$ref"].split("/")[-1]], root, where)
    for part in schema.get("allOf", []):
        validate(value, part, root, where)
    types = schema.get("type")
    if types is not None:
        names = {"object": dict, "array": list, "string": str, "boolean": bool, "null": type(None)}
        ok = False
        for t in types if isinstance(types, list) else [types]:
            if t == "integer":
                ok |= isinstance(value, int) and not isinstance(value, bool)
            elif t == "number":
                ok |= isinstance(value, (int, decimal.Decimal)) and not isinstance(value, bool)
            else:
                ok |= isinstance(value, names[t])
        check(ok, "%s: %r is no %s" % (where, value, types))
    if "const" in schema:
        check(value == schema["const"], "%s: %r, expected %r" % (where, value, schema["const"]))
    if "enum" in schema:
        check(value in schema["enum"], "%s: %r not in %r" % (where, value, schema["enum"]))
    if "pattern" in schema and isinstance(value, str):
        check(re.search(schema["pattern"], value), "%s: %r does not match" % (where, value))
    if isinstance(value, dict):
        for key in schema.get("required", []):
            check(key in value, "%s: no key %r" % (where, key))
        for key, item in value.items():
            sub = schema.get("properties", {}).get(key, schema.get("additionalProperties"))
            if isinstance(sub, dict):
                validate(item, sub, root, "%s.%s" % (where, key))
    if isinstance(value, list) and "items" in schema:
        for i, item in enumerate(value):
            validate(item, schema["items"], root, "%s[%d]" % (where, i))


class Cli:
    def __init__(self, cli, loggen, work):
        self.cli, self.loggen, self.work = cli, loggen, work

    def run(self, args, rc=0):
        """rc None: 0 or 3, as check gives."""
        result = subprocess.run([self.cli] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        ok = result.returncode in (0, 3) if rc is None else result.returncode == rc
        check(ok, "ledra-cli %s: exit status %d, expected %s; stderr %r"
              % (" ".join(args), result.returncode, rc, result.stderr[:300]))
        return result

    def report(self, files, *options, rc=0):
        text = self.run(["report"] + list(options) + files, rc=rc).stdout.decode("utf-8")
        return text

    def json_report(self, files, *options, rc=0):
        text = self.report(files, "--format", "json", *options, rc=rc)
        reports = json.loads(text, parse_float=decimal.Decimal)
        with open(os.path.join(HERE, "report.schema.json")) as f:
            schema = json.load(f)
        validate(reports, schema, schema)
        # Money is written exactly, to the cent at least; never as a float's digits.
        for amount in re.findall(r'"(?:amount|bad_amount|total_amount_of_good_records)":([^,}]*)',
                                 text):
            check(re.fullmatch(r"-?\d+\.\d{2,6}", amount), "amount written as %r" % amount)
        return reports

    def generated(self, name, records, bad_every):
        path = os.path.join(self.work, name)
        subprocess.run([self.loggen, "--records", str(records), "--seed", "5", "--bad-every",
                        str(bad_every), path], check=True, stdout=subprocess.DEVNULL)
        return path


def log_path(cli, name):
    if name == "generated":
        return cli.generated("generated.log", 3000, 37)
    return name if os.path.isabs(name) or name == SHOP else os.path.join(CASES, name)


def sha256sum(path):
    if shutil.which("sha256sum"):
        return subprocess.run(["sha256sum", path], stdout=subprocess.PIPE,
                              check=True).stdout.split()[0].decode()
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def json_lines(text):
    return [json.loads(line, parse_float=decimal.Decimal) for line in text.splitlines() if line]


def expected_totals(cli, path, key):
    return json_lines(cli.run(["totals", "--by", key, "--format", "jsonl", path]).stdout.decode())


def case_json_agrees_with_check_and_totals(cli):
    for name in AGREEING:
        path = log_path(cli, name)
        report = cli.json_report([path])
        check(len(report) == 1, "%s: one report per file" % name)
        report = report[0]
        check(report["file"]["sha256"] == sha256sum(path), "%s: SHA-256 differs" % name)
        check(report["file"]["size"] == os.path.getsize(path), "%s: size differs" % name)
        checked = cli.run(["check", "--format", "jsonl", path], rc=None)
        summary = json_lines(checked.stdout.decode())[-1]["summary"]
        for key, value in summary.items():
            check(report["summary"][key] == value,
                  "%s: summary %s %r, check says %r" % (name, key, report["summary"][key], value))
        listed = [f for f in json_lines(checked.stdout.decode())[:-1]
                  if f["problem"] not in ("length-mismatch", "checksum-mismatch")]
        evidence = [f for f in report["findings"] if f["evidence"]]
        notices = [f for f in report["findings"] if not f["evidence"]]
        check(report["findings"] == evidence + notices, "%s: evidence first" % name)
        check(sorted((f["line"], f["problem"], f["detail"]) for f in report["findings"]) ==
              sorted((f["line"], f["problem"], f["detail"]) for f in listed),
              "%s: findings differ from check's" % name)
        bad = [f for f in json_lines(checked.stdout.decode())[:-1]
               if f["problem"] in ("length-mismatch", "checksum-mismatch")]
        check([(b["line"], b["index"], b["problem"]) for b in report["bad_lines"]] ==
              [(b["line"], b["index"], b["problem"]) for b in bad], "%s: bad lines" % name)
        with open(path, "rb") as f:
            lines = f.read().split(b"\n")
        for item in report["bad_lines"] + report["findings"]:
            if item["line"]:
                text = lines[item["line"] - 1].rstrip(b"\r").decode("cp1252", "replace")
                check(item["text"] == text[:2047], "%s: text of line %d" % (name, item["line"]))
        for key in ("shift", "employee", "day"):
            check(report["totals"][key] == expected_totals(cli, path, key),
                  "%s: totals by %s differ" % (name, key))
        days = {d["day"]: d["amount"] for d in report["totals"]["day"] if d["day"]}
        for day in report["money_per_day"]:
            check(day["amount"] == days.get(day["day"], 0), "%s: money of %s" % (name, day["day"]))
        check(report["totals"]["all"]["amount"] == summary["total_amount_of_good_records"],
              "%s: total amount" % name)
        check(report["comparison"] is None, "%s: no comparison was asked for" % name)


class Page(html.parser.HTMLParser):
    """The figures of a report page by data-key, and everything that would reach outside."""

    def __init__(self):
        super().__init__()
        self.figures, self.tags, self.links, self.key, self.text = [], set(), [], None, ""
        self.in_table = []
        self.table = None  # the data-key of the table the figures are in

    def handle_starttag(self, tag, attrs):
        self.tags.add(tag)
        for name, value in attrs:
            if name in ("href", "src", "xlink:href", "action") or (value or "").find("url(") >= 0:
                self.links.append(value)
            if name == "data-key" and tag == "table":
                self.table = value
            if name == "data-key" and tag in ("td", "span"):
                self.key, self.text = value, ""

    def handle_endtag(self, tag):
        if self.key is not None and tag in ("td", "span"):
            self.figures.append((self.key, self.text))
            self.in_table.append(self.table)
            self.key = None

    def handle_data(self, data):
        if self.key is not None:
            self.text += data


def case_html_holds_the_same_figures(cli):
    for name in (SHOP, "tampered.log", "generated"):
        path = log_path(cli, name)
        report = cli.json_report([path])[0]
        text = cli.report([path], "--format", "html")
        page = Page()
        page.feed(text)
        page.close()
        check("script" not in page.tags and "<script" not in text.lower(), "a script")
        check(not page.links and not re.search(r"https?://|@import|url\(", text),
              "an outside link: %r" % page.links)
        check("svg" in page.tags and "rect" in page.tags, "%s: no chart" % name)
        figures = dict()
        for key, value in page.figures:
            figures.setdefault(key, []).append(value)
        check(figures["sha256"] == [sha256sum(path)], "%s: SHA-256" % name)
        summary = {k: v for (k, v), table in zip(page.figures, page.in_table) if table == "summary"}
        for key, value in report["summary"].items():
            if key != "findings":
                check(summary[key] == str(value), "%s: %s %r" % (name, key, summary[key]))
        for code, count in report["summary"]["findings"].items():
            check(figures[code][0] == str(count), "%s: count of %s" % (name, code))
        # The totals tables in the order shift, employee, day, each row's amount as in the JSON.
        amounts = [str(g["amount"]) for key in ("shift", "employee", "day")
                   for g in report["totals"][key]]
        check(figures["amount"] == amounts, "%s: amounts %r" % (name, figures["amount"]))
        check(len(figures.get("line", [])) == len(report["findings"]) + len(report["bad_lines"]),
              "%s: listed lines" % name)
        check("None was made." in text, "%s: the comparison section" % name)
        check("@page" in text and "@media print" in text, "%s: print rules" % name)


def case_seal_of_an_edited_log_shows_the_changed_lines(cli):
    log = os.path.join(cli.work, "shop.log")
    seal = os.path.join(cli.work, "shop.seal")
    lines = [make_cases.session(i) for i in range(1, 41)]
    with open(log, "wb") as f:
        f.write(b"".join(lines))
    cli.run(["seal", log, "-o", seal])
    report = cli.json_report([log], "--seal", seal)[0]
    check(report["comparison"]["changed"] is False, "unchanged log: %r" % report["comparison"])
    # The amount of line 12 changed with its checksum made anew: the line check cannot see it.
    lines[11] = make_cases.session(12, f31="150.00")
    with open(log, "wb") as f:
        f.write(b"".join(lines) + make_cases.session(41))
    report = cli.json_report([log], "--seal", seal)[0]
    comparison = report["comparison"]
    check(report["summary"]["bad"] == 0, "the line check passes the edit")
    check(comparison["kind"] == "seal" and comparison["changed"] is True, "changed: %r"
          % comparison)
    check([(c["problem"], c["line"], c["old_line"]) for c in comparison["changes"]] ==
          [("line-edited", 12, 12)], "changes: %r" % comparison["changes"])
    check("|150.00|" in comparison["changes"][0]["text"], "the changed line's text")
    check(comparison["counts"]["line-edited"] == 1 and comparison["appended"] == 1,
          "counts: %r" % comparison)
    page = cli.report([log], "--format", "html", "--seal", seal)
    check("The sealed part changed" in page and "|150.00|" in page and "line-edited" in page,
          "the page shows the change")


def case_output_file_and_refusals(cli):
    log = os.path.join(cli.work, "a.log")
    shutil.copyfile(os.path.join(CASES, "tampered.log"), log)
    before = open(log, "rb").read()
    out = os.path.join(cli.work, "out", "report.json")
    os.mkdir(os.path.dirname(out))
    check(cli.run(["report", log, "-o", out]).stdout == b"", "-o writes nothing to stdout")
    check(json.load(open(out))[0]["file"]["sha256"] == sha256sum(log), "-o holds the report")
    check(os.listdir(os.path.dirname(out)) == ["report.json"], "a temporary file was left")
    link = os.path.join(cli.work, "hard.log")
    os.link(log, link)
    for target in (log, link):
        result = cli.run(["report", log, "-o", target], rc=2)
        check(b"as well; a log is never written to" in result.stderr, "refusal: %r" % result.stderr)
    check(open(log, "rb").read() == before, "the log was changed")
    missing = os.path.join(cli.work, "missing.log")
    result = cli.run(["report", missing, log], rc=1)
    check(b"missing.log: No such file" in result.stderr, "missing file named")
    check(len(json.loads(result.stdout)) == 1, "the other file is still reported")
    for args, message in ((["report", "-"], b"not standard input"),
                          (["report", "--seal", log, log, log], b"--seal takes one FILE"),
                          (["report", "--format", "pdf", log], b"unknown format 'pdf'")):
        result = cli.run(args, rc=2)
        check(message in result.stderr, "%r: %r" % (args, result.stderr))


def case_several_files_in_order(cli):
    files = [os.path.join(CASES, "tampered.log"), SHOP]
    reports = cli.json_report(files)
    check([r["file"]["sha256"] for r in reports] == [sha256sum(f) for f in files], "order")
    page = Page()
    page.feed(cli.report(files, "--format", "html"))
    check(sum(1 for key, _ in page.figures if key == "sha256") == 2, "a section per file")


def case_lists_are_capped(cli):
    path = cli.generated("all-bad.log", 10050, 1)
    report = cli.json_report([path])[0]
    check(report["summary"]["bad"] == 10050, "every line bad: %r" % report["summary"])
    check(len(report["bad_lines"]) == 10000 and report["bad_lines_not_listed"] == 50,
          "bad lines capped: %d + %d" % (len(report["bad_lines"]), report["bad_lines_not_listed"]))
    check(report["bad_lines"][-1]["line"] == 10000, "the first ones in file order")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--loggen", required=True)
    cases = case_driver.case_functions(globals())
    parser.add_argument("--case", required=True, nargs="+", choices=sorted(cases))
    options = parser.parse_args()
    return case_driver.run_cases(
        options.case, lambda name, work: cases[name](Cli(options.cli, options.loggen, work)))


if __name__ == "__main__":
    sys.exit(main())
