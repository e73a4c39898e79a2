#!/usr/bin/env python3
"""Runs the real ledra-cli for the CLI tests.

    cli_test.py golden --cli CLI -- EXPECTED...
        Runs the command that each expected file's name stands for and compares stdout byte for
        byte. expected/<case>[.<ENCODING>].<csv|tsv|jsonl> is `dump` of cases/<case>.log (or
        samples/<case>.log) in that format; expected/<case>.check.txt is `check` and
        expected/<case>.check.jsonl is `check --format jsonl`, whose exit status must be 3 when
        a record is not good or evidence was found, and 0 otherwise.
        expected/<case>[.<ENCODING>].export.<csv|jsonl> is `export` of the log, named from its
        folder.
    cli_test.py run --cli CLI --rc N [--stdout-regex R | --stdout-empty] [--stderr-regex R]
                    [--stdout-file PATH] -- ARGS...
        Runs the CLI with ARGS and checks its exit status and outputs. The argument @UNREADABLE@
        stands for a file without read permission (the test is skipped when run as root).
    cli_test.py table --cli CLI -- TABLE
        Runs every case of TABLE, one a line: its name, then the options and arguments of `run`,
        each ending in a tab, with backslash, tab and line feed written as \\\\, \\t and \\n.
    cli_test.py regen --cli CLI
        Rewrites every expected file, and adds <case>.csv, <case>.export.csv and
        <case>.export.jsonl for a case that lacks them.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

import case_driver

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = os.path.join(HERE, "cases")
EXPECTED = os.path.join(HERE, "expected")
SAMPLES = os.path.join(HERE, "..", "..", "samples")
SKIPPED = 77


def command_for(expected_name):
    """The log and the CLI arguments that an expected file's name stands for."""
    if expected_name.endswith(".check.txt"):
        case, args = expected_name[:-len(".check.txt")], ["check"]
    elif expected_name.endswith(".check.jsonl"):
        case, args = expected_name[:-len(".check.jsonl")], ["check", "--format", "jsonl"]
    else:
        stem, fmt = expected_name.rsplit(".", 1)
        parts = stem.split(".")
        command = "dump"
        if parts[-1] == "export":
            command, parts = "export", parts[:-1]
        case, args = parts[0], [command, "--format", fmt]
        if len(parts) > 1:
            args += ["--encoding", parts[1]]
    log = os.path.join(CASES, case + ".log")
    if not os.path.exists(log):
        log = os.path.join(SAMPLES, case + ".log")
    if args[0] == "export":
        # The export names the file as it was given: by its name, from its folder.
        return log, args + [os.path.basename(log)]
    return log, args + [log]


def run_for(cli, expected_name):
    """Runs the command an expected file's name stands for, from the log's folder."""
    log, args = command_for(expected_name)
    return args, subprocess.run([cli] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                cwd=os.path.dirname(log))


def run_cli(cli, args, stdout=subprocess.PIPE):
    return subprocess.run([cli] + args, stdout=stdout, stderr=subprocess.PIPE)


def first_difference(expected, actual):
    want, got = expected.split(b"\n"), actual.split(b"\n")
    for number, (a, b) in enumerate(zip(want, got), 1):
        if a != b:
            return number, a, b
    number = min(len(want), len(got)) + 1
    return number, b"\n".join(want[number - 1:])[:200], b"\n".join(got[number - 1:])[:200]


def golden(cli, expected_path):
    with open(expected_path, "rb") as f:
        expected = f.read()
    args, result = run_for(cli, os.path.basename(expected_path))
    failures = []
    if result.stdout != expected:
        number, want, got = first_difference(expected, result.stdout)
        failures.append("output line %d differs\n  expected: %r\n  actual:   %r"
                        % (number, want, got))
    if args[0] == "check":
        want_rc = 3 if check_fails(expected, "jsonl" in args) else 0
    else:
        want_rc = 0
    if result.returncode != want_rc:
        failures.append("exit status %d, expected %d" % (result.returncode, want_rc))
    if result.stderr:
        failures.append("unexpected stderr: %r" % result.stderr[:300])
    return "ledra-cli %s\n%s" % (" ".join(args), "\n".join(failures)) if failures else ""


EVIDENCE = ["index-gap", "index-duplicate", "index-backwards", "skipped-line", "no-records"]


def check_fails(expected, jsonl):
    """Whether the expected check output holds a record that is not good or any evidence."""
    if jsonl:
        summary = json.loads(expected.splitlines()[-1])["summary"]
        return (summary["records"] != summary["good"]
                or any(summary["findings"][code] for code in EVIDENCE))
    summary = dict(re.findall(rb"^(records|good): (\d+)$", expected, re.M))
    counts = dict(re.findall(rb"^([a-z-]+): (\d+)$", expected, re.M))
    return (summary.get(b"records") != summary.get(b"good")
            or any(int(counts.get(code.encode(), 0)) for code in EVIDENCE))


def run(options):
    args = list(options.args)
    with tempfile.TemporaryDirectory() as scratch:
        if "@UNREADABLE@" in args:
            if os.geteuid() == 0:
                return SKIPPED  # root reads files without read permission
            path = os.path.join(scratch, "unreadable.log")
            with open(path, "wb") as f:
                f.write(b"#000012|abc|156|\n")
            os.chmod(path, 0)
            args = [path if a == "@UNREADABLE@" else a for a in args]
        if options.stdout_file:
            with open(options.stdout_file, "wb") as out:
                result = run_cli(options.cli, args, stdout=out)
            stdout = b""
        else:
            result = run_cli(options.cli, args)
            stdout = result.stdout
    failures = []
    if result.returncode != options.rc:
        failures.append("exit status %d, expected %d" % (result.returncode, options.rc))
    if options.stdout_empty and stdout:
        failures.append("stdout should be empty: %r" % stdout[:300])
    if options.stdout_regex and not re.search(options.stdout_regex.encode(), stdout):
        failures.append("stdout does not match %r: %r" % (options.stdout_regex, stdout[:300]))
    if options.stderr_regex and not re.search(options.stderr_regex.encode(), result.stderr):
        failures.append("stderr does not match %r: %r"
                        % (options.stderr_regex, result.stderr[:300]))
    if not options.stderr_regex and result.stderr:
        failures.append("unexpected stderr: %r" % result.stderr[:300])
    return "ledra-cli %s\n%s" % (" ".join(args), "\n".join(failures)) if failures else ""


def read_table(path):
    """The cases of a table file as (name, words)."""
    escapes = {"\\": "\\", "t": "\t", "n": "\n"}
    cases = []
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            words = [re.sub(r"\\(.)", lambda m: escapes[m.group(1)], w)
                     for w in line.split("\t")[:-1]]
            if words:
                cases.append((words[0], words[1:]))
    return cases


def regen(cli):
    names = set(os.listdir(EXPECTED)) if os.path.isdir(EXPECTED) else set()
    for case in sorted(os.listdir(CASES)):
        if case.endswith(".log"):
            names.update(case[:-4] + suffix for suffix in (".csv", ".export.csv", ".export.jsonl"))
    os.makedirs(EXPECTED, exist_ok=True)
    for name in sorted(names):
        _, result = run_for(cli, name)
        if result.returncode not in (0, 3) or result.stderr:
            print("%s: ledra-cli failed: %r" % (name, result.stderr))
            return 1
        path = os.path.join(EXPECTED, name)
        old = open(path, "rb").read() if os.path.exists(path) else None
        if old != result.stdout:
            with open(path, "wb") as f:
                f.write(result.stdout)
            print("%s %s" % ("new" if old is None else "changed", name))
    return 0


def parse(argv):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=["golden", "run", "table", "regen"])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--rc", type=int, default=0)
    parser.add_argument("--stdout-regex")
    parser.add_argument("--stdout-empty", action="store_true")
    parser.add_argument("--stderr-regex")
    parser.add_argument("--stdout-file")
    split = argv.index("--") if "--" in argv else len(argv)
    options = parser.parse_args(argv[:split])
    options.args = argv[split + 1:]
    return options


def main():
    options = parse(sys.argv[1:])
    if options.mode == "golden":
        paths = {os.path.basename(path): path for path in options.args}
        return case_driver.run_cases(list(paths),
                                     lambda name, _: golden(options.cli, paths[name]))
    if options.mode == "table":
        cases = dict(read_table(options.args[0]))
        return case_driver.run_cases(
            list(cases), lambda name, _: run(parse(["run", "--cli", options.cli] + cases[name])))
    if options.mode == "regen":
        return regen(options.cli)
    return case_driver.run_cases(["run"], lambda name, _: run(options))


if __name__ == "__main__":
    sys.exit(main())
