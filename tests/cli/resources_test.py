#!/usr/bin/env python3
"""End-to-end tests of what ledra-cli takes from the machine: the peak resident memory of every
command within its bound with the process limited to one, two and all CPUs and to 64 MB of
address space, and every command's work done alike when no thread can start.

    resources_test.py --cli CLI --no-threads LIBRARY --case NAME...
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

import case_driver

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_cases  # noqa: E402  (the line builder of the golden cases)

SKIPPED = 77
MB = 1 << 20
ADDRESS_SPACE = 64 * MB


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def write_logs(folder):
    """A log of records (about 20 MB) and one of two million non-record lines (8 MB): both fill
    every chunk in flight, which a bound per thread would multiply."""
    records = os.path.join(folder, "records.log")
    with open(records, "wb") as f:
        for start in range(1, 80001, 1000):
            f.write(b"".join(make_cases.session(i) for i in range(start, start + 1000)))
    bars = os.path.join(folder, "bars.log")
    with open(bars, "wb") as f:
        f.write(b"x|y\n" * 2_000_000)
    grown = os.path.join(folder, "grown.log")
    shutil.copyfile(records, grown)
    with open(grown, "ab") as f:
        f.write(make_cases.session(80001))
    return records, bars, grown


# Runs a command and writes its exit status and peak resident memory (KB) to a file. A child
# forked from this interpreter would count the interpreter's pages as its own: a fresh small one
# starts it instead.
MEASURE = """import os, sys
child = os.posix_spawnp(sys.argv[2], sys.argv[2:], os.environ)
_, status, usage = os.wait4(child, 0)
with open(sys.argv[1], "w") as f:
    f.write("%d %d" % (os.waitstatus_to_exitcode(status), usage.ru_maxrss))
"""


def peak_run(argv, folder):
    """Runs argv; its exit status, its stderr and its own peak resident memory in bytes."""
    result = os.path.join(folder, "measured")
    with open(os.path.join(folder, "out"), "w+b") as out, \
            open(os.path.join(folder, "err"), "w+b") as err:
        subprocess.run([sys.executable, "-c", MEASURE, result] + argv, stdout=out, stderr=err,
                       check=True)
        err.seek(0)
        with open(result) as f:
            status, peak_kb = map(int, f.read().split())
        return status, err.read().decode("utf-8", "replace"), peak_kb * 1024


def commands(cli, folder, records, bars, grown):
    """(name, arguments, bound in bytes, exit statuses that are a success)."""
    seal = os.path.join(folder, "records.seal")
    subprocess.run([cli, "seal", records, "-o", seal], check=True)
    return [
        ("check", ["check", records], 64 * MB, (0, 3)),
        ("check of non-record lines", ["check", bars], 64 * MB, (3,)),
        ("dump", ["dump", records], 64 * MB, (0,)),
        ("dump of non-record lines", ["dump", bars], 64 * MB, (0,)),
        ("totals", ["totals", "--by", "day", records], 64 * MB, (0,)),
        ("export", ["export", records], 64 * MB, (0,)),
        ("seal", ["seal", records, "-o", os.path.join(folder, "again.seal")], 32 * MB, (0,)),
        ("seal of non-record lines", ["seal", bars, "-o", os.path.join(folder, "bars.seal")],
         32 * MB, (0,)),
        ("verify", ["verify", "--seal", seal, grown], 32 * MB, (0,)),
        ("diff", ["diff", records, grown], 48 * MB, (0,)),
    ]


def case_memory_bounds_on_one_two_and_all_cpus(cli, folder):
    if shutil.which("taskset") is None or shutil.which("prlimit") is None:
        return SKIPPED
    records, bars, grown = write_logs(folder)
    cpus = sorted(os.sched_getaffinity(0))
    sets = [("1 CPU", cpus[:1]), ("2 CPUs", cpus[:2]), ("all %d CPUs" % len(cpus), cpus)]
    failures = []
    for name, args, bound, success in commands(cli, folder, records, bars, grown):
        for label, chosen in sets:
            argv = ["taskset", "-c", ",".join(map(str, chosen)),
                    "prlimit", "--as=%d" % ADDRESS_SPACE, cli] + args
            status, err, peak = peak_run(argv, folder)
            print("%s on %s: peak %.1f MB" % (name, label, peak / MB))
            if status not in success:
                failures.append("%s on %s: exit status %d %s" % (name, label, status, err))
            if peak > bound:
                failures.append("%s on %s: peak %.1f MB, more than %d MB"
                                % (name, label, peak / MB, bound // MB))
    check(not failures, "\n".join(failures))


def run_out(argv, env=None, stdin=None):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                          input=stdin)


def case_every_command_alike_when_no_thread_can_start(cli, folder, no_threads):
    records, bars, grown = write_logs(folder)
    alone = dict(os.environ, LD_PRELOAD=no_threads)
    # The preloaded library works: not even the test's own thread start succeeds.
    probe = run_out([sys.executable, "-c", "import threading; threading.Thread().start()"],
                    env=alone)
    check(probe.returncode != 0, "the library lets threads start")
    seal = os.path.join(folder, "records.seal")
    subprocess.run([cli, "seal", records, "-o", seal], check=True)
    runs = [
        ("check", ["check", records], None),
        ("dump", ["dump", bars], None),
        ("totals", ["totals", "--by", "day", records], None),
        ("export", ["export", records], None),
        ("verify", ["verify", "--seal", seal, grown], None),
        ("diff", ["diff", records, grown], None),
        ("diff of other logs", ["diff", bars, records], None),
        ("check --follow of a pipe", ["check", "--follow", "-"], open(grown, "rb").read()),
        ("report", ["report", "--format", "json", records], None),
    ]
    failures = []
    for name, args, stdin in runs:
        threaded = run_out([cli] + args, stdin=stdin)
        single = run_out([cli] + args, env=alone, stdin=stdin)
        err = single.stderr.decode("utf-8", "replace")
        if "temporarily unavailable" in err:
            failures.append("%s: %s" % (name, err.strip()))
        # A report names the time it was made.
        outputs = [re.sub(rb'"report_time":"[^"]*"', b"", r.stdout) for r in (single, threaded)]
        if (single.returncode, outputs[0]) != (threaded.returncode, outputs[1]):
            failures.append("%s: exit status %d without threads, %d with; outputs %s"
                            % (name, single.returncode, threaded.returncode,
                               "equal" if outputs[0] == outputs[1] else "differ"))
    sealed = os.path.join(folder, "alone.seal")
    single = run_out([cli, "seal", records, "-o", sealed], env=alone)
    if single.returncode != 0:
        failures.append("seal: exit status %d %s" % (single.returncode, single.stderr))
    verified = run_out([cli, "verify", "--seal", sealed, records])
    if verified.returncode != 0 or b"unchanged" not in verified.stdout:
        failures.append("seal made without threads does not verify: %r" % verified.stdout)
    check(not failures, "\n".join(failures))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--no-threads", required=True)
    parser.add_argument("--case", required=True, nargs="+", choices=sorted(CASES))
    options = parser.parse_args()
    cli = os.path.abspath(options.cli)
    extra = {"every_command_alike_when_no_thread_can_start": (os.path.abspath(options.no_threads),)}
    return case_driver.run_cases(
        options.case, lambda name, folder: CASES[name](cli, folder, *extra.get(name, ())))


CASES = case_driver.case_functions(globals())

if __name__ == "__main__":
    sys.exit(main())
