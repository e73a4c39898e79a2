#!/usr/bin/env python3
"""seal, verify and diff of the real ledra-cli on logs edited in one way each.

    seal_test.py --cli CLI --case NAME...

A clean log of 40 sessions is sealed; the case's edit makes the new copy; verify (text and JSON
Lines) and diff must exit as the case says and name exactly the changed lines. Edits keep the
line check happy (checksums recomputed, the Index renumbered), so check passes where it cannot see
them.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_cases  # noqa: E402
import case_driver  # noqa: E402

BASE = [make_cases.session(i) for i in range(1, 41)]


def reindexed(line, index):
    """`line` with another Index, its length field and checksum made anew."""
    parts = line.rstrip(b"\n").split(b"|")
    fields = parts[1:-2]
    fields[0] = b"%d" % index
    return make_cases.line(fields)


def renumbered_after_deleting(lines, number):
    kept = lines[:number - 1] + lines[number:]
    return kept[:number - 1] + [reindexed(l, i) for i, l in enumerate(kept[number - 1:], number)]


def swapped(lines, number):
    lines = list(lines)
    lines[number - 1], lines[number] = lines[number], lines[number - 1]
    return lines


def with_crlf(lines, number):
    return [l[:-1] + b"\r\n" if i == number else l for i, l in enumerate(lines, 1)]


# Longer than the comparison's window of 65,536 lines, with edits on both sides of its end.
def short_session(index, **kw):
    """A session of ten seconds, twenty seconds apart: 70,000 of them in May 2010."""
    start = 8 * 3600 + 20 * index
    stamp = lambda s: "2010/05/%02d %02d:%02d:%02d" % (
        3 + s // 86400, s // 3600 % 24, s // 60 % 60, s % 60)
    return make_cases.session(index, f6=stamp(start), f7=stamp(start + 10), f8="0:00:10", **kw)


LONG = [short_session(i) for i in range(1, 70001)]
LONG_EDITED = [short_session(i, f31="150.00") if i in (5, 65541, 65543) else l
               for i, l in enumerate(LONG, 1)]
LONG_APPENDED = [short_session(i) for i in range(70001, 70004)]

CUT = BASE[:-1] + [BASE[-1][:-1]]  # the last line still being written: no line feed
APPENDED = [make_cases.session(i) for i in range(41, 44)]

# name: (sealed lines, new lines, verify exit, findings as (problem, line, sealed/old line),
#        appended lines, check exit of the new copy)
CASES = {
    "amount_changed_checksum_recomputed": (
        BASE, BASE[:9] + [make_cases.session(10, f31="150.00")] + BASE[10:], 3,
        [("line-edited", 10, 10)], 0, 0),
    "line_deleted_index_renumbered": (
        BASE, renumbered_after_deleting(BASE, 37), 3,
        [("line-edited", 37, 37), ("line-edited", 38, 38), ("line-edited", 39, 39),
         ("file-shorter", None, 40)], 0, 0),
    "line_inserted": (
        BASE, BASE[:20] + [make_cases.session(99)] + BASE[20:], 3,
        [("line-inserted", 21, None)], 0, 3),
    "two_lines_swapped": (
        BASE, swapped(BASE, 10), 3,
        [("line-removed", None, 10), ("line-inserted", 11, None)], 0, 3),
    "file_truncated_mid_line": (
        BASE, BASE[:29] + [BASE[29][:50]], 3, [("file-shorter", 30, 30)], 0, 3),
    "crlf_turned_into_lf": (
        with_crlf(BASE, 15), BASE, 3, [("line-edited", 15, 15)], 0, 0),
    "line_appended_after_a_cut_last_line": (
        CUT, CUT + APPENDED[:1], 3, [("line-edited", 40, 40)], 0, 3),
    "cut_last_line_completed_then_appended": (
        CUT, BASE + APPENDED, 0, [], 3, 0),
    "lines_appended": (BASE, BASE + APPENDED, 0, [], 3, 0),
    "edits_a_window_apart_in_a_long_log": (
        LONG, LONG_EDITED + LONG_APPENDED, 3,
        [("line-edited", 5, 5), ("line-edited", 65541, 65541), ("line-edited", 65543, 65543)],
        3, 0),
}


def flip(path, offset, bit):
    with open(path, "r+b") as f:
        f.seek(offset)
        byte = f.read(1)[0]
        f.seek(offset)
        f.write(bytes([byte ^ (1 << bit)]))


def put(path, offset, byte):
    with open(path, "r+b") as f:
        f.seek(offset)
        f.write(byte)


def offset_of_line(number, column=0):
    return sum(len(l) for l in BASE[:number - 1]) + column


# Refusals and bit flips: name: (arguments with OLD, NEW, SEAL, LINK for the files, a change made
# first, exit, stderr text, findings (verify --format jsonl) or None).
REFUSALS = {
    "damaged_seal": (["verify", "--seal", "SEAL", "OLD"],
                     lambda w: flip(w["SEAL"], 600, 0), 1, "SEAL: damaged seal", None),
    "seal_cut_short": (["verify", "--seal", "SEAL", "OLD"],
                       lambda w: os.truncate(w["SEAL"], 700), 1, "damaged seal", None),
    "log_given_as_seal": (["verify", "--seal", "OLD", "NEW"], None, 1, "not a seal", None),
    "seal_given_as_its_own_log": (["verify", "--seal", "SEAL", "SEAL"], None, 2,
                                  "is the seal itself", None),
    "output_naming_the_log": (["seal", "OLD", "-o", "OLD"], None, 2,
                              "as well; a log is never written to", None),
    "output_naming_a_hard_link_of_the_log": (["seal", "OLD", "-o", "LINK"],
                                             lambda w: os.link(w["OLD"], w["LINK"]), 2,
                                             "as well; a log is never written to", None),
    "output_naming_a_symbolic_link_to_the_log": (["seal", "OLD", "-o", "LINK"],
                                                 lambda w: os.symlink(w["OLD"], w["LINK"]), 2,
                                                 "as well; a log is never written to", None),
    "seal_of_another_log": (["verify", "--seal", "SEAL", "NEW"], None, 1,
                            "a seal of another log", None),
    "log_that_does_not_exist": (["verify", "--seal", "SEAL", "GONE"], None, 1,
                                "gone: No such file or directory", None),
    "flip_inside_a_line": (["verify", "--seal", "SEAL", "OLD"],
                           lambda w: flip(w["OLD"], offset_of_line(12, 40), 3), 3, "",
                           [("line-edited", 12, 12)]),
    "byte_turned_into_a_line_feed": (["verify", "--seal", "SEAL", "OLD"],
                                     lambda w: put(w["OLD"], offset_of_line(7, 40), b"\n"), 3, "",
                                [("line-edited", 7, 7), ("line-inserted", 8, None)]),
    "flip_of_a_line_feed": (["verify", "--seal", "SEAL", "OLD"],
                            lambda w: flip(w["OLD"], offset_of_line(21) - 1, 0), 3, "",
                            [("line-edited", 20, 20), ("line-removed", None, 21)]),
}


def refusal(cli, name):
    args, change, rc, stderr, expected = REFUSALS[name]
    with tempfile.TemporaryDirectory(prefix="ledra-seal-") as work:
        files = {k: os.path.join(work, k.lower()) for k in ("OLD", "NEW", "SEAL", "LINK", "GONE")}
        with open(files["OLD"], "wb") as f:
            f.write(b"".join(BASE))
        with open(files["NEW"], "wb") as f:
            f.write(b"".join(make_cases.session(i, f2="other") for i in range(1, 41)))
        if run(cli, "seal", files["OLD"], "-o", files["SEAL"]).returncode != 0:
            sys.exit("seal failed")
        before = {k: open(p, "rb").read() for k, p in files.items() if os.path.exists(p)}
        if change:
            change(files)
            before = {k: open(p, "rb").read() for k, p in files.items() if os.path.exists(p)}
        args = [files.get(a, a) for a in args]
        if expected is not None:
            args += ["--format", "jsonl"]
        result = run(cli, *args)
        failures = []
        if result.returncode != rc or stderr.replace("SEAL", files["SEAL"]) not in \
                result.stderr.decode():
            failures.append("exit %d, stderr %r" % (result.returncode, result.stderr))
        if expected is not None and findings(result.stdout, "sealed_line")[0] != expected:
            failures.append("findings %r" % (findings(result.stdout, "sealed_line")[0],))
        for k, content in before.items():
            if open(files[k], "rb").read() != content:
                failures.append("%s was changed" % k)
        return failures


def run(cli, *args):
    return subprocess.run([cli] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def findings(stdout, key):
    objects = [json.loads(l) for l in stdout.decode().splitlines()]
    assert "summary" in objects[-1], objects[-1]
    return [(o["problem"], o["line"], o[key]) for o in objects[:-1]], objects[-1]["summary"]


def edit_case(cli, case):
    """The failures of one edit: seal the old log, then check, verify and diff the new one."""
    sealed, new, rc, expected, appended, check_rc = CASES[case]
    failures = []
    with tempfile.TemporaryDirectory(prefix="ledra-seal-") as work:
        old_log, new_log = os.path.join(work, "old.log"), os.path.join(work, "new.log")
        seal = os.path.join(work, "old.seal")
        for path, lines in ((old_log, sealed), (new_log, new)):
            with open(path, "wb") as f:
                f.write(b"".join(lines))
        result = run(cli, "seal", old_log, "-o", seal)
        if result.returncode != 0:
            sys.exit("seal failed: %r" % result.stderr)
        result = run(cli, "check", new_log)
        if result.returncode != check_rc:
            failures.append("check exit %d, expected %d" % (result.returncode, check_rc))
        # A file-shorter finding of a copy that lost only a line's end is the same in both.
        for command in (["verify", "--seal", seal, new_log], ["diff", old_log, new_log]):
            key = "sealed_line" if command[0] == "verify" else "old_line"
            result = run(cli, *command, "--format", "jsonl")
            got, summary = findings(result.stdout, key)
            if result.returncode != rc or got != expected or summary["appended"] != appended:
                failures.append("%s: exit %d, findings %r, appended %d; expected exit %d, %r, %d"
                                % (command[0], result.returncode, got, summary["appended"], rc,
                                   expected, appended))
            text = run(cli, *command)
            lines = text.stdout.decode().splitlines()
            word = "sealed" if command[0] == "verify" else "old"
            named = [l for l in lines if l.startswith("line ")]
            want = ["line %s: %s line %s: %s" % (n or "-", word, o or "-", p)
                    for p, n, o in expected]
            if text.returncode != rc or [l[:len(w)] for l, w in zip(named, want)] != want \
                    or len(named) != len(want):
                failures.append("%s text: exit %d\n%s" % (command[0], text.returncode,
                                                          text.stdout.decode()))
            if rc == 0 and not lines[0].endswith("unchanged; %d lines appended" % appended) \
                    and "unchanged; %d lines appended since" % appended not in lines[0]:
                failures.append("%s text: %r" % (command[0], lines[0]))
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--case", required=True, nargs="+",
                        choices=sorted(CASES) + sorted(REFUSALS))
    args = parser.parse_args()
    return case_driver.run_cases(
        args.case, lambda name, _: (refusal if name in REFUSALS else edit_case)(args.cli, name))


if __name__ == "__main__":
    sys.exit(main())
