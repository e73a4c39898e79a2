#!/usr/bin/env python3
"""End-to-end tests of the tariff in `ledra-cli check` and `ledra-cli tariff`.

    tariff_test.py --cli CLI --loggen LOGGEN --sample SHOP_LOG --case NAME...

The sample bills 7.50 per started half hour; its line 6 (Office, 4:00:17, 67.50) edited to 57.60
keeps the line's checksum, so only the tariff shows the edit.
"""

import argparse
import os
import subprocess
import sys

import case_driver


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(cli, *args, stdin=None):
    return subprocess.run([cli] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          input=stdin)


def edited_sample(sample, folder):
    with open(sample, "rb") as f:
        lines = f.read().split(b"\n")
    check(b"|67.50|" in lines[5], "line 6 of the sample no longer bills 67.50")
    lines[5] = lines[5].replace(b"|67.50|", b"|57.60|")
    path = os.path.join(folder, "shop57.log")
    with open(path, "wb") as f:
        f.write(b"\n".join(lines))
    return path


LINE_6 = (b"line 6: index 6: amount-off-tariff: written 57.60, tariff 67.50: Office 4:00:17 = 9 "
          b"started half hours x 7.50; keeps the checksum: the line check cannot see this edit\n")


def digit_sum_edit_of_line_6_is_evidence(cli, loggen, sample, folder):
    log = edited_sample(sample, folder)
    result = run(cli, "check", log)
    check(result.returncode == 3, "exit status %d" % result.returncode)
    check(LINE_6 in result.stdout, "line 6 not named: %r" % result.stdout[:600])
    check(b"amount-off-tariff: 1\n" in result.stdout, "count: %r" % result.stdout[:300])
    jsonl = run(cli, "check", "--format", "jsonl", log).stdout
    check(b'"problem":"amount-off-tariff","line":6' in jsonl, "jsonl: %r" % jsonl[:300])
    check(b'"amount-off-tariff":1' in jsonl, "jsonl counts: %r" % jsonl[-600:])


def printed_tariff_checks_as_the_inferred_one(cli, loggen, sample, folder):
    log = edited_sample(sample, folder)
    printed = run(cli, "tariff", log)
    check(printed.returncode == 0 and printed.stdout.startswith(b"ledra-tariff 1\n"),
          "tariff: %d %r" % (printed.returncode, printed.stderr))
    path = os.path.join(folder, "shop.tariff")
    with open(path, "wb") as f:
        f.write(printed.stdout)
    inferred = run(cli, "check", log)
    given = run(cli, "check", "--tariff", path, log)
    check(given.stdout == inferred.stdout and given.returncode == inferred.returncode,
          "with --tariff: %r" % given.stdout[:600])


def corrected_price_list_is_used(cli, loggen, sample, folder):
    # The auditor's list bills Office at 8.00: every Office session is off it, as a notice.
    path = os.path.join(folder, "shop.tariff")
    with open(path, "w") as f:
        f.write('ledra-tariff 1\nservice "Office" single\nrule per 1800 price 8.00\n')
    result = run(cli, "check", "--tariff", path, sample)
    offices = sum(1 for line in open(sample, "rb") if b"|Office|" in line)
    lines = [l for l in result.stdout.split(b"\n") if b": amount-off-tariff: " in l]
    check(len(lines) >= offices - 2 and offices > 20, "%d findings, %d Office sessions"
          % (len(lines), offices))
    check(b"x 8.00" in lines[0], "rule: %r" % lines[0])


def no_tariff_and_standard_input_check_without_one(cli, loggen, sample, folder):
    log = edited_sample(sample, folder)
    for result in (run(cli, "check", "--no-tariff", log),
                   run(cli, "check", "-", stdin=open(log, "rb").read())):
        check(b"amount-off-tariff" not in result.stdout, "found: %r" % result.stdout[:300])


def several_services_with_their_own_prices(cli, loggen, sample, folder):
    log = os.path.join(folder, "priced.log")
    planted = os.path.join(folder, "planted.tsv")
    subprocess.run([loggen, "--records", "20000", "--seed", "3", "--priced", "--plant-every",
                    "2000", "--planted", planted, log], check=True)
    printed = run(cli, "tariff", log).stdout
    for rule in (b'service "Printing"', b"rule fixed price 2.00",
                 b"rule per 1800 price 5.00 hours 22-06", b"rule per 900 price 2.40 type 2",
                 b"rule per 3600 price 0.00 unlimited 1"):
        check(rule in printed, "%r not in %r" % (rule, printed))
    result = run(cli, "check", log)
    check(result.returncode == 3, "exit status %d" % result.returncode)
    edits = [line.split("\t") for line in open(planted).read().splitlines()]
    for number, kind, original, written in edits:
        want = ("line %s: index %s: amount-off-tariff: written %s, tariff %s"
                % (number, number, written, original)).encode()
        check(want in result.stdout, "%s edit of line %s not found" % (kind, number))


def unreadable_tariff_file(cli, loggen, sample, folder):
    missing = run(cli, "check", "--tariff", os.path.join(folder, "none"), sample)
    check(missing.returncode == 1 and b"No such file or directory" in missing.stderr,
          "missing: %d %r" % (missing.returncode, missing.stderr))
    path = os.path.join(folder, "bad.tariff")
    with open(path, "w") as f:
        f.write("ledra-tariff 1\nservice \"A\"\nrule per 60 price abc\n")
    bad = run(cli, "check", "--tariff", path, sample)
    check(bad.returncode == 1 and b"line 3: price \"abc\" is no amount" in bad.stderr,
          "bad: %d %r" % (bad.returncode, bad.stderr))


CASES = {f.__name__: f for f in (digit_sum_edit_of_line_6_is_evidence,
                                 printed_tariff_checks_as_the_inferred_one,
                                 corrected_price_list_is_used,
                                 no_tariff_and_standard_input_check_without_one,
                                 several_services_with_their_own_prices,
                                 unreadable_tariff_file)}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--loggen", required=True)
    parser.add_argument("--sample", required=True)
    parser.add_argument("--case", required=True, nargs="+", choices=sorted(CASES))
    options = parser.parse_args()
    return case_driver.run_cases(
        options.case,
        lambda name, folder: CASES[name](options.cli, options.loggen, options.sample, folder))


if __name__ == "__main__":
    sys.exit(main())
