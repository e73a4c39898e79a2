#!/usr/bin/env python3
"""The output and input rules of every command of the real ledra-cli, tried as an attacker would.

    evidence_rules_test.py --cli CLI [--ledra LEDRA] --case NAME...

Each case of ATTACKS names the log as an output (appended to, opened read-write, a hard link, a
symbolic link, -o) or as an input that can be read once only (a pipe, a FIFO written in parts,
standard input); the command must end with the status and message of the row, with every log's
SHA-256 as it was and no temporary file left in the folder. LIMITS run commands in a child with
a file size limit; the other cases follow a log and forge seals.
"""

import argparse
import hashlib
import os
import resource
import signal
import stat
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_driver  # noqa: E402
import make_cases  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SMALL = b"".join(make_cases.session(i) for i in range(1, 301))
TAMPERED = open(os.path.join(HERE, "cases", "tampered.log"), "rb").read()
AS_OUTPUT = "is standard output as well; a log is never written to"
AS_TARGET = "as well; a log is never written to"
STREAM = "is a pipe or FIFO, which can be read once only"
WAIT = 120  # seconds a command may take at most on a loaded machine; a hang fails the case

# name: (arguments, stdout: None or (mode, file), stdin: None or a file whose bytes come through
# a pipe, exit status, stderr text, files that must not be made). In the arguments LOG is the log
# attacked, OLD an older copy, SEAL its seal, HARD a hard link and LINK a symbolic link to LOG,
# PIPE a pipe and FIFO a FIFO by name that LOG's bytes come through, SEALPIPE a pipe of the
# seal, OUT a new output. Mode "a" appends, "r+" opens for reading and writing (1<>).
ATTACKS = {
    # Writes into the log, for all eight commands.
    "dump_appended_to_its_log": (["dump", "LOG"], ("a", "LOG"), None, 2, AS_OUTPUT, []),
    "check_appended_to_its_log": (["check", "LOG"], ("a", "LOG"), None, 2, AS_OUTPUT, []),
    "totals_appended_to_its_log": (["totals", "--by", "shift", "LOG"], ("a", "LOG"), None, 2,
                                   AS_OUTPUT, []),
    "export_appended_to_its_log": (["export", "LOG"], ("a", "LOG"), None, 2, AS_OUTPUT, []),
    "report_appended_to_its_log": (["report", "LOG"], ("a", "LOG"), None, 2, AS_OUTPUT, []),
    "verify_appended_to_its_log": (["verify", "--seal", "SEAL", "LOG"], ("a", "LOG"), None, 2,
                                   AS_OUTPUT, []),
    "diff_appended_to_the_new_copy": (["diff", "OLD", "LOG"], ("a", "LOG"), None, 2, AS_OUTPUT,
                                      []),
    "diff_into_the_old_copy_opened_read_write": (["diff", "OLD", "LOG"], ("r+", "OLD"), None, 2,
                                                 AS_OUTPUT, []),
    "verify_appended_to_a_hard_link_of_its_log": (["verify", "--seal", "SEAL", "LOG"],
                                                  ("a", "HARD"), None, 2, AS_OUTPUT, []),
    "verify_appended_to_its_seal": (["verify", "--seal", "SEAL", "LOG"], ("a", "SEAL"), None, 2,
                                    AS_OUTPUT, []),
    "seal_output_onto_a_hard_link_of_its_log": (["seal", "LOG", "-o", "HARD"], None, None, 2,
                                                AS_TARGET, []),
    "seal_output_onto_a_symbolic_link_to_its_log": (["seal", "LOG", "-o", "LINK"], None, None, 2,
                                                    AS_TARGET, []),
    "report_output_onto_its_seal": (["report", "--seal", "SEAL", "LOG", "-o", "SEAL"], None, None,
                                    2, AS_TARGET, []),
    "dump_output_to_stdout_that_is_its_log": (["dump", "LOG", "-o", "/dev/stdout"], ("a", "LOG"),
                                              None, 2, AS_TARGET, []),
    # Streams that the command would read twice or at offsets, never taken for an empty log.
    "seal_of_a_pipe": (["seal", "PIPE", "-o", "OUT"], None, None, 2, STREAM, ["OUT"]),
    "seal_of_a_fifo_written_in_parts": (["seal", "FIFO", "-o", "OUT"], None, None, 2, STREAM,
                                        ["OUT"]),
    "verify_of_a_pipe": (["verify", "--seal", "SEAL", "PIPE"], None, None, 2, STREAM, []),
    "verify_of_a_fifo_written_in_parts": (["verify", "--seal", "SEAL", "FIFO"], None, None, 2,
                                          STREAM, []),
    "diff_of_a_pipe_as_the_old_copy": (["diff", "PIPE", "LOG"], None, None, 2, STREAM, []),
    "diff_of_a_fifo_written_in_parts_as_the_new_copy": (["diff", "OLD", "FIFO"], None, None, 2,
                                                        STREAM, []),
    "report_of_a_fifo_written_in_parts": (["report", "FIFO", "-o", "OUT"], None, None, 2, STREAM,
                                          ["OUT"]),
    "verify_with_a_seal_through_a_pipe": (["verify", "--seal", "SEALPIPE", "LOG"], None, None, 1,
                                          "not a regular file", []),
    "dump_sorted_by_time_with_a_pipe": (["dump", "--sort-by-time", "LOG", "PIPE"], None, None, 2,
                                        "--sort-by-time reads each named FILE twice", []),
    "check_sorted_by_time_with_a_fifo": (["check", "--sort-by-time", "FIFO", "LOG"], None, None,
                                         2, "--sort-by-time reads each named FILE twice", []),
    "totals_of_evidence_from_standard_input": (
        ["totals", "--by", "shift", "--status", "evidence", "-"], None, "LOG", 2,
        "standard input: " + STREAM, []),
    "dump_of_findings_from_standard_input": (["dump", "--status", "findings", "-"], None, "LOG",
                                             2, "standard input: " + STREAM, []),
    "export_of_evidence_from_a_pipe": (["export", "--status", "evidence", "PIPE"], None, None, 2,
                                       STREAM, []),
}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def sha256(path):
    return hashlib.sha256(open(path, "rb").read()).hexdigest()


class Folder:
    """The files of one case: the log attacked, an older copy, its seal, links to it."""

    def __init__(self, cli, path, log=SMALL):
        self.cli, self.path = cli, path
        self.files = {k: os.path.join(path, k.lower()) for k in
                      ("LOG", "OLD", "SEAL", "HARD", "LINK", "OUT", "FIFO")}
        with open(self.files["LOG"], "wb") as f:
            f.write(log)
        with open(self.files["OLD"], "wb") as f:
            f.write(log[:len(log) // 2])
        self.run(["seal", self.files["LOG"], "-o", self.files["SEAL"]], rc=0)
        os.link(self.files["LOG"], self.files["HARD"])
        os.symlink("log", self.files["LINK"])
        self.sums = {k: sha256(self.files[k]) for k in ("LOG", "OLD", "SEAL")}

    def run(self, args, rc=None, **kw):
        result = subprocess.run([self.cli] + args, stdout=kw.pop("stdout", subprocess.PIPE),
                                stderr=subprocess.PIPE, timeout=WAIT, **kw)
        if rc is not None:
            check(result.returncode == rc, "%s: exit %d, stderr %r"
                  % (" ".join(args), result.returncode, result.stderr))
        return result

    def untouched(self):
        """Every log and seal as it was, and no temporary file of an output left."""
        for key, digest in self.sums.items():
            check(sha256(self.files[key]) == digest, "%s was changed" % key)
        left = [n for n in os.listdir(self.path) if n.startswith(".")]
        check(not left, "temporary files left: %r" % left)


class FifoWriter:
    """Writes `data` into the FIFO at `path` in two parts once a reader opens it; if none does,
    close() opens it itself and takes what was written, so that the writer never hangs."""

    def __init__(self, path, data):
        os.mkfifo(path)
        self.path, self.data = path, data
        self.thread = threading.Thread(target=self.write)
        self.thread.start()

    def write(self):
        with open(self.path, "wb") as fifo:
            half = len(self.data) // 2
            fifo.write(self.data[:half])
            fifo.flush()
            fifo.write(self.data[half:])

    def close(self):
        if self.thread.is_alive():
            reader = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
            os.set_blocking(reader, True)
            while os.read(reader, 1 << 16):
                pass
            os.close(reader)
        self.thread.join()


def pipe_of(data):
    """The read end of a pipe that `data` comes through, fed by a thread."""
    read_end, write_end = os.pipe()

    def feed():
        try:
            os.write(write_end, data)
        except BrokenPipeError:
            pass
        os.close(write_end)
    threading.Thread(target=feed, daemon=True).start()
    return read_end


def attack(cli, name, folder):
    args, stdout, stdin, rc, message, not_made = ATTACKS[name]
    log = TAMPERED if "status" in args else SMALL
    work = Folder(cli, folder, log)
    files = dict(work.files)
    keep = []
    fifo = None
    if "PIPE" in args:
        keep.append(pipe_of(log))
        files["PIPE"] = "/dev/fd/%d" % keep[-1]
    if "SEALPIPE" in args:
        keep.append(pipe_of(open(files["SEAL"], "rb").read()))
        files["SEALPIPE"] = "/dev/fd/%d" % keep[-1]
    if "FIFO" in args:
        fifo = FifoWriter(files["FIFO"], log)
    out = open(files[stdout[1]], stdout[0] + "b") if stdout else subprocess.PIPE
    source = pipe_of(open(files[stdin], "rb").read()) if stdin else subprocess.DEVNULL
    try:
        result = work.run([files.get(a, a) for a in args], stdout=out, stdin=source,
                          pass_fds=keep)
    finally:
        if fifo:
            fifo.close()
            os.unlink(files["FIFO"])
        for fd in keep:
            os.close(fd)
        if stdout:
            out.close()
    check(result.returncode == rc and message in result.stderr.decode(),
          "exit %d, stderr %r" % (result.returncode, result.stderr))
    for key in not_made:
        check(not os.path.exists(files[key]), "%s was made" % key)
    work.untouched()


def limited(max_bytes):
    def set_limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (max_bytes, max_bytes))
    return set_limit


# name: (arguments with LOG and OUT, the program: cli or ledra). The output is far above the limit.
LIMITS = {
    "seal_beyond_the_file_size_limit": (["seal", "LOG", "-o", "OUT"], "cli"),
    "report_beyond_the_file_size_limit": (["report", "LOG", "-o", "OUT"], "cli"),
    "dump_beyond_the_file_size_limit": (["dump", "LOG", "-o", "OUT"], "cli"),
    "export_beyond_the_file_size_limit": (["export", "LOG", "-o", "OUT"], "cli"),
    "seal_through_a_device_beyond_the_file_size_limit": (["seal", "LOG", "-o", "/dev/stdout"],
                                                         "cli"),
    "viewer_report_beyond_the_file_size_limit": (["--report", "OUT", "LOG"], "ledra"),
}


def size_limit(programs, name, folder):
    args, program = LIMITS[name]
    if programs.get(program) is None:
        return case_driver.SKIPPED
    # 2,000 sessions: 16 KB of fingerprints, a report and a dump far above 8 KB.
    work = Folder(programs["cli"], folder, b"".join(make_cases.session(i) for i in range(1, 2001)))
    files = work.files
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=folder,
               XDG_CONFIG_HOME=os.path.join(folder, "config"),
               XDG_DATA_HOME=os.path.join(folder, "data"), XDG_RUNTIME_DIR=folder)
    # Standard output of the seal through a device is a file in the folder, limited as well.
    with open(os.path.join(folder, "stdout"), "wb") as out:
        result = subprocess.run([programs[program]] + [files.get(a, a) for a in args], stdout=out,
                                stderr=subprocess.PIPE, env=env, timeout=WAIT,
                                preexec_fn=limited(8192))
    os.unlink(os.path.join(folder, "stdout"))
    check(result.returncode == 1 and b"File too large" in result.stderr,
          "exit %d (a signal is negative), stderr %r" % (result.returncode, result.stderr))
    check(not os.path.exists(files["OUT"]), "a cut output took the name")
    work.untouched()


# name: (arguments with LOG and FIFO, the program, how what came through begins): the output is
# a FIFO, written into and never replaced by a file.
INTO_FIFO = {
    "dump_into_a_fifo": (["dump", "LOG", "-o", "FIFO"], "cli", b"Status,Index,"),
    "seal_into_a_fifo": (["seal", "LOG", "-o", "FIFO"], "cli", b"LEDRA-SEAL 2\n"),
    "report_into_a_fifo": (["report", "LOG", "-o", "FIFO"], "cli", b"["),
    "viewer_report_into_a_fifo": (["--report", "FIFO", "LOG"], "ledra", b"%PDF"),
}


def into_fifo(programs, name, folder):
    args, program, begins = INTO_FIFO[name]
    if programs.get(program) is None:
        return case_driver.SKIPPED
    work = Folder(programs["cli"], folder)
    fifo = os.path.join(folder, "fifo")
    os.mkfifo(fifo)
    came = []
    reader = threading.Thread(target=lambda: came.append(open(fifo, "rb").read()))
    reader.start()
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=folder, XDG_RUNTIME_DIR=folder,
               XDG_CONFIG_HOME=os.path.join(folder, "config"))
    try:
        result = subprocess.run([programs[program]] + [work.files.get(a, a) for a in args],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                timeout=WAIT)
    finally:
        if reader.is_alive():  # nothing opened it: the reader is let go
            os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
        reader.join()
    check(result.returncode == 0, "exit %d, stderr %r" % (result.returncode, result.stderr))
    check(came and came[0].startswith(begins), "came through: %r" % (came[0][:40] if came else b""))
    check(stat.S_ISFIFO(os.lstat(fifo).st_mode), "the FIFO was replaced")
    os.unlink(fifo)
    work.untouched()


def case_output_through_a_symbolic_link_replaces_its_target(cli, folder):
    work = Folder(cli, folder)
    target, link = os.path.join(folder, "target.csv"), os.path.join(folder, "out.csv")
    open(target, "wb").write(b"old\n")
    os.symlink("target.csv", link)
    dangling = os.path.join(folder, "new.csv")
    os.symlink("made.csv", dangling)
    dumped = work.run(["dump", work.files["LOG"]], rc=0).stdout
    work.run(["dump", work.files["LOG"], "-o", link], rc=0)
    work.run(["dump", work.files["LOG"], "-o", dangling], rc=0)
    check(os.path.islink(link) and os.path.islink(dangling), "a link was replaced")
    check(open(target, "rb").read() == dumped, "the link's target does not hold the dump")
    check(open(os.path.join(folder, "made.csv"), "rb").read() == dumped,
          "the dangling link's target was not made")
    work.untouched()


def case_output_onto_a_link_to_standard_output_writes_into_it(cli, folder):
    # /dev/stdout leads through /proc/self/fd/1: a name to write into, never to replace.
    work = Folder(cli, folder)
    link = os.path.join(folder, "stdout")
    os.symlink("/proc/self/fd/1", link)
    dumped = work.run(["dump", work.files["LOG"]], rc=0).stdout
    through = work.run(["dump", work.files["LOG"], "-o", link], rc=0).stdout
    check(through == dumped, "the dump did not come through the link: %d bytes" % len(through))
    sealed = work.run(["seal", work.files["LOG"], "-o", link], rc=0).stdout
    check(os.path.islink(link), "the link was replaced")
    seal = os.path.join(folder, "through.seal")
    open(seal, "wb").write(sealed)
    verified = work.run(["verify", "--seal", seal, work.files["LOG"]], rc=0).stdout
    check(verified.startswith(b"sealed part unchanged; 0 lines appended"), repr(verified))
    work.untouched()


def forged(seal, path, **fields):
    """A copy of `seal` with header fields replaced and its checksum made right again."""
    data = open(seal, "rb").read()
    lines = data[:512].rstrip(b"\0").decode().splitlines()
    header = "\n".join(k + " " + fields.get(k, v) for k, v in (l.split(" ", 1) for l in lines))
    body = (header + "\n").encode().ljust(512, b"\0") + data[512:-32]
    open(path, "wb").write(body + hashlib.sha256(body).digest())


# name: (header fields, exit status, stderr text): the fingerprints all match the log.
FORGED = {
    "sha256_of_zeros": ({"sha256": "0" * 64}, 3, "inconsistent seal"),
    "size_of_far_fewer_bytes": ({"size": "1000"}, 3, "inconsistent seal"),
    "size_of_more_bytes_than_the_log": ({"size": "99999999"}, 3, "inconsistent seal"),
    "sealed_at_of_no_time": ({"sealed-at": "9999-99-99T99:99:99Z"}, 3, "inconsistent seal"),
}


def case_forged_seal_headers_are_never_unchanged(cli, folder):
    work = Folder(cli, folder)
    failures = []
    for name, (fields, rc, message) in FORGED.items():
        seal = os.path.join(folder, name + ".seal")
        forged(work.files["SEAL"], seal, **fields)
        for args in (["verify", "--seal", seal, work.files["LOG"]],
                     ["report", "--seal", seal, work.files["LOG"]]):
            result = work.run(args)
            if result.returncode != rc or message not in result.stderr.decode() or \
                    b"unchanged" in result.stdout:
                failures.append("%s, %s: exit %d, stderr %r" % (name, args[0], result.returncode,
                                                                 result.stderr))
    check(not failures, "\n".join(failures))
    work.untouched()


def case_follow_ends_when_its_reader_goes(cli, folder):
    work = Folder(cli, folder, TAMPERED)
    child = subprocess.Popen([cli, "check", "--follow", work.files["LOG"]], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
    first = child.stdout.readline()
    child.stdout.close()  # as head -1 does
    try:
        status = child.wait(timeout=WAIT)
    finally:
        child.kill()
        child.stderr.close()
    check(first.startswith(b"line "), "first line %r" % first)
    check(status == -signal.SIGPIPE, "exit %d, not ended by SIGPIPE" % status)
    work.untouched()


def case_follow_says_when_its_file_became_a_directory(cli, folder):
    work = Folder(cli, folder, TAMPERED)
    child = subprocess.Popen([cli, "check", "--follow", work.files["LOG"]], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
    try:
        child.stdout.readline()  # a finding of the log: it is being followed
        moved = os.path.join(folder, "moved.log")
        os.rename(work.files["LOG"], moved)
        os.mkdir(work.files["LOG"])
        said = child.stderr.readline()  # waits for the message, however long the machine takes
        child.send_signal(signal.SIGINT)
        child.wait(timeout=WAIT)
    finally:
        child.kill()
        child.stdout.close()
        child.stderr.close()
    check(b"is a directory now" in said, "stderr %r" % said)
    os.rmdir(work.files["LOG"])
    os.rename(moved, work.files["LOG"])
    work.untouched()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--ledra")
    parser.add_argument("--case", nargs="+", required=True)
    options = parser.parse_args()
    cases = {n: f for n, f in case_driver.case_functions(globals()).items() if callable(f)}
    programs = {"cli": options.cli, "ledra": options.ledra}

    def run_one(name, folder):
        if name in ATTACKS:
            return attack(options.cli, name, folder)
        if name in LIMITS:
            return size_limit(programs, name, folder)
        if name in INTO_FIFO:
            return into_fifo(programs, name, folder)
        return cases[name](options.cli, folder)
    sys.exit(case_driver.run_cases(options.case, run_one))


if __name__ == "__main__":
    main()
