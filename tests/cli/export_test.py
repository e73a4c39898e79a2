#!/usr/bin/env python3
"""`ledra-cli export` of a generated log, read with 1, 2 and 8 cores: the same bytes each time,
and the bytes the export wrote when every row was made on the calling thread (their SHA-256 kept
here, taken from that export).

    export_test.py --cli CLI --loggen LOGGEN --case NAME...
"""

import argparse
import hashlib
import os
import subprocess
import sys

import case_driver

# A few thousand records: several chunks for the workers, some bad lines and CRLF line ends.
LOGGEN_ARGS = ["--records", "4000", "--seed", "7", "--bad-every", "97", "--crlf-every", "5"]
LOG_SHA256 = "d1a60a807f41fa2ef75b39f685c8f3887300b7966fceef1acb77a2f2987fed15"
EXPORTS = [
    (["--format", "csv"], "6ff0f21c270e0c589db663fe8b8ff569468fc7f168d537fdef652a950e6100d8"),
    (["--format", "jsonl"], "a691e819a0e9fc0ad7ae452b439eeac055675d18d9322dd0d4cae7d5fb5b44e9"),
    (["--text", "lee"], "12a86fd9fceb72a557e3d2e1b97489cf661c7da8b83da31aae7f9bd81d8d7cf7"),
    (["--status", "bad"], "bc8f6509827a6fd9413c5b98ada1ba4e4e6ea0d2dbcc3c4c1d3d5150d80039ee"),
    (["--status", "findings"], "769e8cc08ebaf468b225ae3916785253146f6c88dc16159a16a40620ff715492"),
]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def generated_log(loggen, folder):
    subprocess.run([loggen] + LOGGEN_ARGS + [os.path.join(folder, "gen.log")], check=True)
    with open(os.path.join(folder, "gen.log"), "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    check(digest == LOG_SHA256, "the generator writes another log now (%s): take the digests "
          "below anew from an export known to be right" % digest)


def on_cores(count):
    """Up to `count` of the cores this process may use."""
    cores = sorted(os.sched_getaffinity(0))[:count]
    return lambda: os.sched_setaffinity(0, cores)


def export_is_alike_on_1_2_and_8_cores(cli, loggen, folder):
    generated_log(loggen, folder)
    for args, want in EXPORTS:
        for cores in (1, 2, 8):
            result = subprocess.run([cli, "export"] + args + ["gen.log"], cwd=folder,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    preexec_fn=on_cores(cores))
            name = "export %s on %d cores" % (" ".join(args), cores)
            check(result.returncode == 0 and result.stderr == b"",
                  "%s: exit status %d, stderr %r" % (name, result.returncode, result.stderr[:300]))
            digest = hashlib.sha256(result.stdout).hexdigest()
            check(digest == want, "%s: output %s, expected %s" % (name, digest, want))


CASES = {f.__name__: f for f in (export_is_alike_on_1_2_and_8_cores,)}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--loggen", required=True)
    parser.add_argument("--case", required=True, nargs="+", choices=sorted(CASES))
    options = parser.parse_args()
    return case_driver.run_cases(
        options.case, lambda name, folder: CASES[name](options.cli, options.loggen, folder))


if __name__ == "__main__":
    sys.exit(main())
