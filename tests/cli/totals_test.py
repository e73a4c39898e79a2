#!/usr/bin/env python3
"""End-to-end tests of `ledra-cli totals` and `ledra-cli export` on real files.

    totals_test.py --cli CLI --loggen LOGGEN --case NAME...

Each case is one function below; the typed export is read back through the sqlite3 program and
Python's csv and json modules, and its per-shift sums are compared with `totals`.
"""

import argparse
import csv
import datetime
import decimal
import io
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
SKIPPED = 77

TOTALS_HEADER = "employee,label,records,good,bad,amount,bad_amount,duration_s"
EXPORT_COLUMNS = ("file,line,status,log_index,start_time,end_time,client,ip,mac,acc,duration_s,"
                  "amount,service_no,service,member_id,member_name,gender,age,type,is_foreign,"
                  "is_unlimited,has_timer,card_id,address,zip,province,country,monthly_id,"
                  "shift_id,emp_id,emp_user,emp_name").split(",")
STATUSES = {"good", "length-mismatch", "checksum-mismatch"}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Cli:
    def __init__(self, cli, loggen, work):
        self.cli, self.loggen, self.work = cli, loggen, work

    def run(self, args, stdin=None, rc=0):
        result = subprocess.run([self.cli] + args, input=stdin, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        check(result.returncode == rc, "ledra-cli %s: exit status %d, expected %d; stderr %r"
              % (" ".join(map(os.fsdecode, args)), result.returncode, rc, result.stderr[:300]))
        return result

    def out(self, args, **kw):
        return self.run(args, **kw).stdout.decode("utf-8")

    def generated(self, name, records, bad_every=7, seed=11):
        path = os.path.join(self.work, name)
        subprocess.run([self.loggen, "--records", str(records), "--seed", str(seed),
                        "--bad-every", str(bad_every), path], check=True)
        return path


def totals_rows(text):
    return list(csv.DictReader(io.StringIO(text)))


def case_shop_shifts_sum_to_the_check_total(cli):
    rows = totals_rows(cli.out(["totals", "--by", "shift", "--format", "csv", SHOP]))
    check([r["shift"] for r in rows] == ["1", "2", "3"], "three shifts: %r" % rows)
    check_text = cli.run(["check", SHOP], rc=3).stdout.decode()
    total = check_text.split("total amount of good records: ")[1].split("\n")[0]
    check("%.2f" % sum(decimal.Decimal(r["amount"]) for r in rows) == total,
          "shift amounts %r do not sum to %s" % ([r["amount"] for r in rows], total))
    table = cli.out(["totals", "--by", "shift", SHOP])
    check(table.splitlines()[-1].split()[:5] == ["total", "300", "287", "13", total],
          "table's total line: %r" % table.splitlines()[-1])


def case_csv_tsv_and_jsonl_names(cli):
    one = cli.out(["totals", "--by", "employee", "--format", "csv", SHOP]).splitlines()
    check(one[0] == TOTALS_HEADER, "header %r" % one[0])
    check(one[1] == "1,anna (Anna Berg),76,72,4,2205.00,157.50,460064", "first row %r" % one[1])
    pair = cli.out(["totals", "--by=day,service", "--format", "tsv", SHOP]).splitlines()
    check(pair[0] == "day\tservice\tlabel\tlabel2\trecords\tgood\tbad\tamount\tbad_amount\t"
          "duration_s", "pair header %r" % pair[0])
    check(pair[1].startswith("2010-05-03\t1\t\tInternet\t"), "pair row %r" % pair[1])
    objects = [json.loads(line) for line in
               cli.out(["totals", "--by", "day,shift", "--format", "jsonl", SHOP]).splitlines()]
    check(list(objects[0]) == ["day", "shift", "label", "label2", "records", "good", "bad",
                               "amount", "bad_amount", "duration_s"], "names %r" % objects[0])
    check(objects[0]["day"] == "2010-05-03" and objects[0]["shift"] == 1, "keys %r" % objects[0])


def case_non_ascii_labels_with_an_encoding(cli):
    log = os.path.join(CASES, "code_pages.log")
    for encoding in ("CP1252", "CP874"):
        totals = cli.out(["totals", "--by", "service", "--format", "csv", "--encoding", encoding,
                          log])
        first = json.loads(cli.out(["dump", "--format", "jsonl", "--encoding", encoding, log])
                           .splitlines()[0])
        row = [r for r in totals_rows(totals) if r["service"] == "3"][0]
        check(row["label"] + " (3)" == first["Service"],
              "%s: label %r, first record's service %r" % (encoding, row["label"],
                                                          first["Service"]))
    check(cli.out(["totals", "--by", "service", "--format", "csv", log]) ==
          cli.out(["totals", "--by", "service", "--format", "csv", "--encoding", "CP1252", log]),
          "the default code page is not CP1252")


def case_standard_input_reads_like_a_file(cli):
    data = open(SHOP, "rb").read()
    for args in (["check"], ["dump"], ["dump", "--format", "jsonl"],
                 ["totals", "--by", "employee,day"], ["export", "--format", "jsonl"]):
        rc = 3 if args[0] == "check" else 0
        from_file = cli.run(args + [SHOP], rc=rc).stdout
        from_stdin = cli.run(args + ["-"], stdin=data, rc=rc).stdout
        if args[0] == "export":
            from_file = from_file.replace(json.dumps(SHOP).encode(), b'"-"')
        check(from_file == from_stdin, "%s: - differs from the file" % " ".join(args))


def case_several_files_in_order_and_a_missing_one_reported(cli):
    a = cli.generated("a.log", 200, seed=1)
    b = cli.generated("b.log", 150, seed=2)
    missing = os.path.join(cli.work, "missing.log")
    both = cli.out(["totals", "--by", "shift", "--format", "csv", a, b])
    result = cli.run(["totals", "--by", "shift", "--format", "csv", a, missing, b], rc=1)
    check(result.stdout.decode() == both, "a missing file changes the others' totals")
    check(b"missing.log: No such file or directory" in result.stderr,
          "stderr %r" % result.stderr)
    sums = {}
    for path in (a, b):
        for row in totals_rows(cli.out(["totals", "--by", "shift", "--format", "csv", path])):
            sums[row["shift"]] = sums.get(row["shift"], 0) + int(row["records"])
    check({r["shift"]: int(r["records"]) for r in totals_rows(both)} == sums,
          "totals of two files are not the sums of each")
    rows = list(csv.DictReader(io.StringIO(cli.out(["export", b, a]))))
    check([r["file"] for r in rows] == [b] * 150 + [a] * 200, "export's files out of order")
    check(rows[150]["line"] == "1", "lines restart with each file")


def export_and_totals(cli, fmt):
    log = cli.generated("typed.log", 3000, bad_every=9)
    export = cli.out(["export", "--format", fmt, log])
    totals = {r["shift"]: r for r in totals_rows(
        cli.out(["totals", "--by", "shift", "--format", "csv", log]))}
    return log, export, totals


def case_export_through_sqlite(cli):
    # Loaded with the schema `schema --for sqlite` prints, the export keeps its types: numbers,
    # 0/1 flags that WHERE takes, text ids, NULL for a missing stamp, sums equal to totals.
    if shutil.which("sqlite3") is None:
        print("skipped: the sqlite3 program is missing (tools/install-deps installs it)")
        return SKIPPED
    log, export, totals = export_and_totals(cli, "csv")
    csv_path = os.path.join(cli.work, "it's typed.csv")
    with open(csv_path, "w", encoding="utf-8", newline="") as f:
        f.write(export)
    check(export.split("\n", 1)[0] == ",".join(EXPORT_COLUMNS), "header %r" % export[:200])
    schema = cli.out(["schema", "--for", "sqlite", csv_path])
    script = schema + """
SELECT 'type', 'line', typeof(line) FROM usage_records GROUP BY 3;
SELECT 'type', 'amount', typeof(amount) FROM usage_records GROUP BY 3;
SELECT 'type', 'duration_s', typeof(duration_s) FROM usage_records GROUP BY 3;
SELECT 'type', 'shift_id', typeof(shift_id) FROM usage_records GROUP BY 3;
SELECT 'type', 'is_unlimited', typeof(is_unlimited) FROM usage_records GROUP BY 3;
SELECT 'type', 'zip', typeof(zip) FROM usage_records GROUP BY 3;
SELECT 'type', 'member_id', typeof(member_id) FROM usage_records GROUP BY 3;
SELECT 'type', 'start_time', typeof(start_time) FROM usage_records GROUP BY 3;
SELECT 'unlimited', count(*), sum(is_unlimited = 1) FROM usage_records WHERE is_unlimited;
SELECT 'flags', count(*) FROM usage_records
  WHERE is_foreign NOT IN (0, 1) OR has_timer NOT IN (0, 1) OR is_unlimited NOT IN (0, 1);
SELECT 'parsed', count(*) FROM usage_records WHERE datetime(start_time) =
  replace(start_time, 'T', ' ');
SELECT 'shift', shift_id, count(*), sum(status = 'good'),
       printf('%.2f', round(total(CASE WHEN status = 'good' THEN amount END), 2)),
       printf('%.2f', round(total(CASE WHEN status <> 'good' THEN amount END), 2)),
       total(CASE WHEN status = 'good' THEN duration_s END)
  FROM usage_records GROUP BY shift_id ORDER BY shift_id;
"""
    result = subprocess.run(["sqlite3", "-batch", "-bail", ":memory:"], input=script.encode(),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(result.returncode == 0 and not result.stderr, "sqlite3: %r" % result.stderr)
    lines = [line.split("|") for line in result.stdout.decode().splitlines()]
    by_kind = {}
    for line in lines:
        by_kind.setdefault(line[0], []).append(line[1:])
    types = {}
    for column, kind in by_kind["type"]:
        types.setdefault(column, set()).add(kind)
    want = {"line": {"integer"}, "amount": {"integer", "real"}, "duration_s": {"integer"},
            "shift_id": {"integer"}, "is_unlimited": {"integer"}, "zip": {"text", "null"},
            "member_id": {"text"}, "start_time": {"text"}}
    for column, kinds in want.items():
        check(types[column] <= kinds, "%s holds %r" % (column, types[column]))
    unlimited = sum(1 for row in csv.DictReader(io.StringIO(export))
                    if row["is_unlimited"] == "true")
    check(unlimited > 0 and by_kind["unlimited"] == [[str(unlimited), str(unlimited)]],
          "WHERE is_unlimited: %r, the export has %d" % (by_kind["unlimited"], unlimited))
    check(by_kind["flags"] == [["0"]], "flags that are not 0 or 1: %r" % by_kind["flags"])
    check(by_kind["parsed"] == [["3000"]], "parsed stamps %r" % by_kind["parsed"])
    sums = {s[0]: s[1:] for s in by_kind["shift"]}
    check(sorted(sums) == sorted(totals), "shifts %r vs %r" % (sorted(sums), sorted(totals)))
    for key, row in totals.items():
        want = [row["records"], row["good"], row["amount"], row["bad_amount"],
                row["duration_s"] + ".0"]
        check(sums[key] == want, "shift %s: sqlite %r, totals %r" % (key, sums[key], want))


def case_export_through_python_csv(cli):
    _, export, totals = export_and_totals(cli, "csv")
    sums = {}
    for row in csv.DictReader(io.StringIO(export)):
        check(list(row) == EXPORT_COLUMNS, "columns %r" % list(row))
        check(row["status"] in STATUSES, "status %r" % row["status"])
        datetime.datetime.fromisoformat(row["start_time"])
        check(row["has_timer"] in ("true", "false"), "flag %r" % row["has_timer"])
        int(row["line"]), int(row["duration_s"])
        check(len(row["amount"].split(".")[1]) >= 2, "amount %r" % row["amount"])
        s = sums.setdefault(row["shift_id"], [0, decimal.Decimal(0)])
        s[0] += 1
        if row["status"] == "good":
            s[1] += decimal.Decimal(row["amount"])
    for key, row in totals.items():
        check(sums[key] == [int(row["records"]), decimal.Decimal(row["amount"])],
              "shift %s: csv %r, totals %r" % (key, sums[key], row))


def case_export_through_python_json(cli):
    _, export, totals = export_and_totals(cli, "jsonl")
    sums = {}
    for line in export.splitlines():
        record = json.loads(line, parse_float=decimal.Decimal)
        check(list(record) == EXPORT_COLUMNS, "names %r" % list(record))
        for name in ("line", "log_index", "duration_s", "shift_id", "age"):
            check(type(record[name]) is int, "%s is %r" % (name, record[name]))
        for name in ("is_foreign", "is_unlimited", "has_timer"):
            check(type(record[name]) is bool, "%s is %r" % (name, record[name]))
        check(type(record["amount"]) is decimal.Decimal, "amount is %r" % record["amount"])
        check(record["status"] in STATUSES, "status %r" % record["status"])
        datetime.datetime.fromisoformat(record["end_time"])
        s = sums.setdefault(str(record["shift_id"]), [0, decimal.Decimal(0)])
        s[0] += 1
        if record["status"] == "good":
            s[1] += record["amount"]
    for key, row in totals.items():
        check(sums[key] == [int(row["records"]), decimal.Decimal(row["amount"])],
              "shift %s: json %r, totals %r" % (key, sums[key], row))


def case_export_of_odd_values(cli):
    # The stamps, numbers and names of the golden cases, as other tools must read them.
    for name in ("stamps", "amounts", "member_names", "special_characters", "gender"):
        log = os.path.join(CASES, name + ".log")
        rows = list(csv.DictReader(io.StringIO(cli.out(["export", log]), newline="")))
        objects = [json.loads(l, parse_float=decimal.Decimal)
                   for l in cli.out(["export", "--format", "jsonl", log]).splitlines()]
        check(len(rows) == len(objects), "%s: csv and jsonl differ in length" % name)
        for row, record in zip(rows, objects):
            for column in ("start_time", "end_time"):
                if row[column]:
                    stamp = datetime.datetime.fromisoformat(row[column])
                    check(record[column] == stamp.isoformat(), "%s: %r" % (name, record))
                else:
                    check(record[column] is None, "%s: %s %r" % (name, column, record))
            # One spelling of an unreadable amount in each format: empty, null.
            amount = record["amount"]
            if amount is None:
                check(row["amount"] == "", "%s: %r" % (name, row))
            else:
                check(decimal.Decimal(row["amount"]) == amount, "%s: %r vs %r" % (name, row,
                                                                              amount))
            check(row["member_name"] == record["member_name"], "%s: names differ" % name)


def case_export_of_a_name_that_is_no_utf8(cli):
    # A file name is bytes; the export is UTF-8 all the same, the stray byte shown as U+FFFD.
    log = cli.generated("shop.log", 3)
    odd = os.path.join(os.fsencode(cli.work), b"shop\xff.log")
    os.rename(log, odd)
    shown = os.path.join(cli.work, "shop\ufffd.log")
    for fmt in ("csv", "jsonl"):
        out = cli.run(["export", "--format", fmt, odd]).stdout.decode("utf-8", errors="strict")
        if fmt == "csv":
            files = [row["file"] for row in csv.DictReader(io.StringIO(out))]
        else:
            files = [json.loads(line)["file"] for line in out.splitlines()]
        check(files == [shown] * 3, "%s: files %r" % (fmt, files))


def money_text(value):
    """A sum as ledra-cli prints it: at least two decimals, more only when they are not 0."""
    text = format(value, "f")
    whole, _, fraction = text.partition(".")
    fraction = fraction.rstrip("0").ljust(2, "0")
    return ("-" if value < 0 and whole == "0" else "") + whole + "." + fraction


def case_money_to_the_cent(cli):
    # Every total is the exact decimal sum of the amounts as written; an amount that is no plain
    # decimal is evidence and one beyond the bound a notice, and both count 0.
    sys.path.insert(0, HERE)
    import make_cases
    tables = {
        "same_amount": ["17.30"] * 100000,
        "ten_cents": ["0.10"] * 10,
        "many_ten_cents": ["0.10"] * 100000,
        "odd": ["1234567.89", "9e9", "-0.00", "abc", "1e999", "nan", "inf", "0x10", "", "1.005",
                "2.675", "9000000000.00", "-12.50", "10000.00", "10000.01", "0.1234567"],
    }
    plain = re.compile(r"-?[0-9]+(\.[0-9]+)?")
    for name, amounts in tables.items():
        path = os.path.join(cli.work, name + ".log")
        with open(path, "wb") as f:
            f.write(b"".join(make_cases.record(i + 1, f23=str(1 + i % 3), f31=amount)
                             for i, amount in enumerate(amounts)))
        readable = [bool(plain.fullmatch(a)) and not a.partition(".")[2][6:].strip("0")
                    for a in amounts]
        counted = [decimal.Decimal(a) if ok and abs(decimal.Decimal(a)) <= 10000 else 0
                   for a, ok in zip(amounts, readable)]
        unreadable = readable.count(False)
        implausible = sum(1 for a, ok in zip(amounts, readable)
                          if ok and abs(decimal.Decimal(a)) > 10000)

        text = cli.run(["check", path], rc=3 if unreadable else 0).stdout.decode()
        check("total amount of good records: %s\n" % money_text(sum(counted)) in text,
              "%s: check says %r, the amounts add up to %s" % (
                  name, text.split("total amount of good records: ")[1].split("\n")[0],
                  money_text(sum(counted))))
        for code, count in (("amount-unreadable", unreadable),
                            ("amount-implausible", implausible)):
            check(text.count(": %s: " % code) == count and
                  (count == 0 or "\n%s: %d\n" % (code, count) in text),
                  "%s: %d %s expected in %r" % (name, count, code, text[:600]))
        check(text.count("; counted as 0") == unreadable + implausible,
              "%s: every finding says that it counts 0" % name)

        shifts = {}
        for i, value in enumerate(counted):
            shifts[str(1 + i % 3)] = shifts.get(str(1 + i % 3), 0) + value
        rows = totals_rows(cli.out(["totals", "--by", "shift", "--format", "csv", path]))
        check({r["shift"]: r["amount"] for r in rows} ==
              {k: money_text(v) for k, v in shifts.items()},
              "%s: totals %r, the amounts add up to %r" % (name, rows, shifts))
        table = cli.out(["totals", "--by", "shift", path])
        check(table.splitlines()[-1].split()[4] == money_text(sum(counted)),
              "%s: total line %r" % (name, table.splitlines()[-1]))

        exported = [row["amount"] for row in csv.DictReader(io.StringIO(cli.out(["export", path])))]
        objects = [json.loads(line, parse_float=decimal.Decimal)["amount"] for line in
                   cli.out(["export", "--format", "jsonl", path]).splitlines()]
        for amount, ok, row, value in zip(amounts, readable, exported, objects):
            if ok:
                check(decimal.Decimal(row) == decimal.Decimal(amount) == value,
                      "%s: %r exported as %r and %r" % (name, amount, row, value))
            else:
                check(row == "" and value is None,
                      "%s: %r exported as %r and %r" % (name, amount, row, value))


def case_bounds_are_options(cli):
    sys.path.insert(0, HERE)
    import make_cases
    path = os.path.join(cli.work, "bounds.log")
    with open(path, "wb") as f:
        f.write(make_cases.record(1, f31="250.00", f8="30:00:00") +
                make_cases.record(2, f31="50.00"))
    text = cli.out(["check", path])
    check("amount-implausible" not in text and "duration-implausible: 1\n" in text,
          "defaults: %r" % text)
    text = cli.out(["check", "--max-amount", "100", "--max-duration=30", path])
    check("amount-implausible: 1\n" in text and "duration-implausible" not in text and
          "total amount of good records: 50.00\n" in text, "bounds given: %r" % text)
    rows = totals_rows(cli.out(["totals", "--by", "shift", "--max-amount", "100", "--format",
                                "csv", path]))
    check(rows[0]["amount"] == "50.00", "totals with a bound: %r" % rows)
    for args in (["--max-amount", "-1"], ["--max-amount", "1e3"], ["--max-duration", "1:60"]):
        cli.run(["check"] + args + [path], rc=2)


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
