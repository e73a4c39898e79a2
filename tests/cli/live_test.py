#!/usr/bin/env python3
"""End-to-end tests of ledra-cli on input that is still being written.

    live_test.py --cli CLI --case NAME...

`check --follow` on a file appended to, copied and truncated, renamed and made anew, with
--exit-on-evidence and ended by Ctrl+C; on `tail -f LOG |`; a line written in two parts; a FIFO
written in parts whose rows come out before the writer closes it. The tests wait for the
program's output (read with a deadline that only guards against a hang), never for a time.
"""

import argparse
import os
import queue
import shutil
import signal
import subprocess
import sys
import threading
import time

import case_driver

HERE = os.path.dirname(os.path.abspath(__file__))
TAMPERED = os.path.join(HERE, "cases", "tampered.log")  # line 10 neutralised, line 20 deleted
HANG_GUARD_S = 30
SKIPPED = 77


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def tampered_lines():
    with open(TAMPERED, "rb") as f:
        return f.read().splitlines(keepends=True)


class Live:
    """A running ledra-cli whose stdout and stderr lines are read as they come."""

    def __init__(self, args, stdin=None):
        self.process = subprocess.Popen(args, stdin=stdin, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.lines = {"out": queue.Queue(), "err": queue.Queue()}
        self.seen = {"out": [], "err": []}
        for name, stream in (("out", self.process.stdout), ("err", self.process.stderr)):
            threading.Thread(target=self._pump, args=(stream, self.lines[name]),
                             daemon=True).start()

    @staticmethod
    def _pump(stream, lines):
        for line in iter(stream.readline, b""):
            lines.put(line.decode("utf-8", "replace").rstrip("\n"))
        lines.put(None)

    def wait_for(self, text, stream="out"):
        """Reads lines until one holds `text`; returns it with the seconds it took."""
        start = time.monotonic()
        while True:
            left = HANG_GUARD_S - (time.monotonic() - start)
            check(left > 0, "no line with %r on std%s; seen %r" % (text, stream, self.seen[stream]))
            try:
                line = self.lines[stream].get(timeout=left)
            except queue.Empty:
                continue
            check(line is not None,
                  "std%s ended without %r; seen %r" % (stream, text, self.seen[stream]))
            self.seen[stream].append(line)
            if text in line:
                return line, time.monotonic() - start

    def rest(self, stream="out"):
        """The remaining lines, once the program has ended."""
        lines = []
        while True:
            line = self.lines[stream].get(timeout=HANG_GUARD_S)
            if line is None:
                self.seen[stream] += lines
                return lines
            lines.append(line)

    def end(self):
        return self.process.wait(timeout=HANG_GUARD_S)

    def interrupt(self):
        self.process.send_signal(signal.SIGINT)
        return self.end()


def append(path, data):
    with open(path, "ab") as f:
        f.write(data)


def case_follow_through_appends_copy_truncate_and_rename(cli, folder):
    lines = tampered_lines()
    log = os.path.join(folder, "shop.log")
    with open(log, "wb") as f:
        f.writelines(lines[:5])
    live = Live([cli, "check", "--follow", log])
    # Appended: the neutralised line and the gap where line 20 was are found as they come.
    append(log, b"".join(lines[5:12]))
    live.wait_for("line 10: index -: skipped-line: no-hash")
    live.wait_for("line 11: index 11: index-gap: missing 10")
    # Copied and truncated: the log is read again from its start, lines counted on.
    shutil.copy(log, log + ".1")
    with open(log, "wb"):
        pass
    live.wait_for("was truncated", "err")
    append(log, b"".join(lines[12:22]))
    live.wait_for("index 21: index-gap: missing 20")
    # Renamed and made anew: the old file is read to its end, then the new one from its start.
    append(log, lines[22])
    os.rename(log, log + ".2")
    with open(log, "wb") as f:
        f.writelines(lines[23:30])
    live.wait_for("is a new file", "err")
    # A repeat across the rotation is still seen: the Index is followed across the files.
    append(log, lines[29])
    line, _ = live.wait_for("index-duplicate")
    check(": index 31: index-duplicate" in line, "the repeated line: %r" % line)
    status = live.interrupt()
    summary = live.rest()
    check(status == 3, "exit status %d after Ctrl+C, expected 3" % status)
    check(summary[:2] == ["records: 30", "good: 30"], "summary so far: %r" % summary)
    check("index-gap: 2" in summary and "skipped-line: 1" in summary
          and "index-duplicate: 1" in summary, "counts: %r" % summary)


def case_exit_on_evidence(cli, folder):
    lines = tampered_lines()
    log = os.path.join(folder, "shop.log")
    with open(log, "wb") as f:
        f.writelines(lines[:5])
    live = Live([cli, "check", "--follow", "--exit-on-evidence", "--format", "jsonl", log])
    # Good lines alone do not end it: the first evidence does.
    append(log, b"".join(lines[5:9]))
    append(log, lines[9])
    status = live.end()
    out = live.rest()
    check(status == 3, "exit status %d, expected 3" % status)
    check(out[0].startswith('{"problem":"skipped-line","line":10,'), "first object: %r" % out)
    check(out[-1].startswith('{"summary":{"records":9,'), "summary: %r" % out[-1:])


def case_a_gap_alarms_and_a_missing_log_fails(cli, folder):
    lines = tampered_lines()
    log = os.path.join(folder, "shop.log")
    with open(log, "wb") as f:
        f.writelines(lines[:9])
    live = Live([cli, "check", "--follow", "--exit-on-evidence", log])
    append(log, lines[10])  # index 11 after 9: a gap, the alarm
    live.wait_for("index-gap: missing 10")
    check(live.end() == 3, "an alarm ends with 3")
    live = Live([cli, "check", "--follow", log + ".none"])
    check(live.end() == 1, "a missing log is an error")
    check(any("No such file" in line for line in live.rest("err")), "the message names it")


def case_line_written_in_two_parts(cli, folder):
    """A line is no finding until its line feed arrives, from a file and from a pipe."""
    lines = tampered_lines()
    bad = lines[9]  # " #..." : a skipped line
    cut = len(bad) // 2
    for source in ("file", "pipe"):
        log = os.path.join(folder, source + ".log")
        with open(log, "wb") as f:
            f.writelines(lines[:5])
        if source == "file":
            live = Live([cli, "check", "--follow", log])
            write = lambda data: append(log, data)
        else:
            read_end, write_end = os.pipe()
            live = Live([cli, "check", "--follow", "-"], stdin=read_end)
            os.close(read_end)
            write = lambda data: os.write(write_end, data)
            write(b"".join(lines[:5]))
        # A marker line that is found, written with the first part of the bad line: once the
        # marker's finding is out, the first part has been read too.
        marker = lines[7].replace(b"#", b" #", 1)
        write(marker + bad[:cut])
        first, _ = live.wait_for("line 6: index -: skipped-line")
        write(bad[cut:])
        second, _ = live.wait_for("line 7: index -: skipped-line")
        status = live.interrupt()
        summary = live.rest()
        check(status == 3, "%s: exit status %d" % (source, status))
        check(live.seen["out"][:2] == [first, second],
              "%s: the split line was read as one, line 7: %r" % (source, live.seen["out"]))
        check("skipped-line: 2" in summary and not any("text-line" in l for l in summary),
              "%s: the parts were read as two lines: %r" % (source, summary))
        if source == "pipe":
            os.close(write_end)


def case_tail_f_into_follow(cli, folder):
    if shutil.which("tail") is None:
        return SKIPPED
    lines = tampered_lines()
    log = os.path.join(folder, "shop.log")
    with open(log, "wb") as f:
        f.writelines(lines[:5])
    tail = subprocess.Popen(["tail", "-n", "+1", "-f", log], stdout=subprocess.PIPE)
    live = Live([cli, "check", "--follow", "-"], stdin=tail.stdout)
    tail.stdout.close()
    append(log, b"".join(lines[5:10]))
    _, seconds = live.wait_for("line 10: index -: skipped-line")
    print("finding out %.3f s after the line was written" % seconds)
    status = live.interrupt()
    tail.terminate()
    tail.wait()
    check(status == 3, "exit status %d" % status)
    check(live.rest()[0] == "records: 9", "summary: %r" % live.seen["out"])


def case_fifo_written_in_parts(cli, folder):
    """Rows of a FIFO come out while its writer still holds it open."""
    lines = tampered_lines()
    fifo = os.path.join(folder, "pipe.log")
    os.mkfifo(fifo)
    for command, first_line_text in ((["dump"], "0,1,"), (["check", "--follow"], "line 10:"),
                                     (["export"], ",1,good,1,")):
        live = Live([cli] + command + [fifo])
        with open(fifo, "wb", buffering=0) as writer:
            writer.write(b"".join(lines[:10]))
            live.wait_for(first_line_text)
            writer.write(b"".join(lines[10:20]))
        check(live.end() in (0, 3), "%s: exit status" % command)


CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--case", required=True, nargs="+", choices=sorted(CASES))
    options = parser.parse_args()
    return case_driver.run_cases(
        options.case, lambda name, folder: CASES[name](options.cli, folder))


if __name__ == "__main__":
    sys.exit(main())
