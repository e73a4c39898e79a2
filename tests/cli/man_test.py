#!/usr/bin/env python3
"""The man page of ledra-cli against its --help: every option and every problem code that --help
names is in the page, and so is every exit status.

    man_test.py --cli CLI --page res/man/ledra-cli.1

The page's source is read with its roff escapes removed (\\- is a hyphen, font changes go).
"""

import argparse
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
EMPTY = os.path.join(HERE, "cases", "empty.log")


def page_text(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("\\-", "-").replace("\\(em", "--").replace("\\e", "\\")
    text = re.sub(r"\\f[BIRP]|\\f\(..|\\&|\\\||\\c", "", text)
    # Macro lines keep their words: ".B --follow" is "--follow".
    return re.sub(r"^\.[A-Z]+ ?", "", text, flags=re.M)


def help_text(cli):
    text = subprocess.run([cli, "--help"], stdout=subprocess.PIPE, check=True).stdout.decode()
    return text.split("Code pages of --encoding:")[0]


def options_of(text):
    return set(re.findall(r"(?<![\w-])(--[a-z][a-z0-9-]*[a-z0-9]|-[oqh])(?![\w-])", text))


def problem_codes(cli, text):
    # Every code check counts is a key of its JSON summary; the line checks and the comparisons'
    # codes are named in --help.
    out = subprocess.run([cli, "check", "--format", "jsonl", EMPTY], stdout=subprocess.PIPE).stdout
    summary = json.loads(out.decode().splitlines()[-1])["summary"]
    codes = set(summary["findings"]) | {"length-mismatch", "checksum-mismatch"}
    codes |= set(re.findall(r"^\s+((?:line|file)-[a-z]+)\s", text, flags=re.M))
    return codes


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--page", required=True)
    options = parser.parse_args()
    help_ = help_text(options.cli)
    page = page_text(options.page)
    failures = []
    options_ = options_of(help_)
    codes = problem_codes(options.cli, help_)
    for option in sorted(options_):
        if not re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(option), page):
            failures.append("option %s of --help is not in the page" % option)
    for code in sorted(codes):
        if code not in help_:
            failures.append("problem code %s is not in --help" % code)
        if not re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(code), page):
            failures.append("problem code %s is not in the page" % code)
    exit_section = page.split("EXIT STATUS")[-1] if "EXIT STATUS" in page else ""
    for status in ("0", "1", "2", "3", "4", "5"):
        if not re.search(r"(?m)^%s\b" % status, exit_section):
            failures.append("exit status %s is not under EXIT STATUS" % status)
    for failure in failures:
        print(failure)
    print("%d options, %d problem codes: %s" % (len(options_), len(codes),
                                                 "ok" if not failures else "FAIL"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
