#!/usr/bin/env python3
"""The bash completion of ledra-cli, run in bash against the real ledra-cli.

    completion_test.py --cli CLI --script tools/completion/ledra-cli

Named cases of what a word completes to; every option the completion offers for a command is
one that command takes, and every option of --help is offered for some command.
"""

import argparse
import os
import re
import shlex
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
EMPTY = os.path.join(HERE, "cases", "empty.log")
COMMANDS = "dump check totals export seal verify diff schema report key prove verify-line".split()

# (name, the words typed so far, the last one being completed; what must be offered; what not)
CASES = [
    ("commands", ["ch"], {"check"}, {"dump"}),
    ("every command", [""], set(COMMANDS) | {"--help", "--version"}, set()),
    ("check's options", ["check", "--f"], {"--format", "--follow"}, {"--for"}),
    ("check takes no encoding", ["check", "--e"], {"--exclude", "--employee",
                                                   "--exit-on-evidence"}, {"--encoding"}),
    ("formats of dump", ["dump", "--format", ""], {"csv", "tsv", "jsonl"}, {"text"}),
    ("formats of check", ["check", "--format", ""], {"text", "jsonl"}, {"csv"}),
    ("formats of report", ["report", "--format", ""], {"json", "html"}, {"jsonl"}),
    ("keys", ["totals", "--by", ""], {"shift", "employee", "day", "station", "service", "month"},
     set()),
    ("second key", ["totals", "--by", "shift,d"], {"shift,day"}, {"shift,shift"}),
    ("tools of schema", ["schema", "--for", ""], {"duckdb", "sqlite", "pandas", "spark"}, set()),
    ("statuses", ["export", "--status", "e"], {"evidence"}, {"good"}),
    ("code pages from the help", ["dump", "--encoding", "KOI"], {"KOI8-R", "KOI8-U"}, set()),
    ("a log to read", ["check", os.path.join(HERE, "cases", "empt")], {EMPTY}, set()),
]


def complete(cli, script, words):
    line = ["ledra-cli"] + words
    program = (
        "source %s\n" % shlex.quote(script) +
        "COMP_WORDS=(%s)\n" % " ".join(shlex.quote(w) for w in line) +
        "COMP_CWORD=%d\n" % (len(line) - 1) +
        "_ledra_cli\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n")
    # The script asks the ledra-cli it completes for (its first word) for the code pages.
    env = dict(os.environ, PATH=os.path.dirname(os.path.abspath(cli)) + ":" + os.environ["PATH"])
    out = subprocess.run(["bash", "-c", program], stdout=subprocess.PIPE, env=env, check=True)
    return set(filter(None, out.stdout.decode().split("\n")))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--script", required=True)
    options = parser.parse_args()
    failures = []
    for name, words, wanted, unwanted in CASES:
        offered = complete(options.cli, options.script, words)
        if not wanted <= offered or offered & unwanted:
            failures.append("%s: %r offers %r" % (name, words, sorted(offered)))
    offered_anywhere = set()
    for command in COMMANDS:
        for option in complete(options.cli, options.script, [command, "-"]):
            offered_anywhere.add(option)
            if option == "--help":
                continue
            result = subprocess.run([options.cli, command, option, "x", EMPTY],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if b"unknown option" in result.stderr:
                failures.append("%s does not take %s, yet it is offered" % (command, option))
    help_ = subprocess.run([options.cli, "--help"], stdout=subprocess.PIPE).stdout.decode()
    help_ = help_.split("Code pages of --encoding:")[0]
    for option in set(re.findall(r"(?<![\w-])(--[a-z][a-z0-9-]*[a-z0-9]|-[oq])(?![\w-])", help_)):
        if option not in offered_anywhere and option != "--version":
            failures.append("%s of --help is offered for no command" % option)
    for failure in failures:
        print(failure)
    print("%d cases: %s" % (len(CASES), "FAIL" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
