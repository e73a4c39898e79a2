#!/usr/bin/env python3
"""Differential test: ledra-cli against the reference reader (oracle.py), byte for byte.

Generates logs from a fixed seed (mutated record lines, random quotes, bars, NULs, CRs, lines
around the 2047-character read limit, numbers at the 8-, 16-, 32- and 64-bit edges, odd amounts
and stamps), adds every golden case and the sample, and compares `dump` (CSV, and on some files
TSV, JSON Lines and a code page) and `check`. On a mismatch it prints the first differing record
with its input line and keeps the file.

    differential.py --cli CLI [--work DIR] [--files N] [--seed S] [--big-mb M]
"""

import argparse
import glob
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import make_cases  # noqa: E402
import oracle  # noqa: E402

INTEGERS = [
    "0", "1", "-1", "7", "127", "128", "255", "256", "257", "-128", "-129", "-255", "-256",
    "32767", "32768", "65535", "65536", "70000", "-32768", "2147483647", "2147483648",
    "-2147483648", "-2147483649", "4294967295", "4294967296", "4294967553", "-4294967295",
    "9223372036854775807", "9223372036854775808", "-9223372036854775808",
    "-9223372036854775809", "18446744073709551615", "18446744073709551616",
    "999999999999999999999999999999", "+5", " 7", "\t8", "\v9", "0x10", "1e3", "0257", "+257",
    "257abc", " 257", "", "abc", "12abc", "-0", "+", "-", "--1", "+-1", "00000000000000000042",
]
AMOUNTS = [
    "15.00", "7.50", "7.5", "1234.565", "123456789", "16777217", "3.4028235e38", "3.4028236e38",
    "3.40282357e38", "3.4028234663852886e38", "1e39", "-1e39", "1e-45", "1.4e-45", "7e-46",
    "7.1e-46", "1e-38", "1.17549435e-38", "nan", "-nan", "NAN(abc)", "nan(", "nan()", "inf",
    "-Infinity", "infinit", "INFx", "0x1p-149", "0x1p-150", "0x1.8p-150", "0x1.fffffep127",
    "0x1.ffffffp127", "0x1p128", "0x.8", "0x", "0xp1", "0x1p", "0X1P+3", "1e", "1e+", "1e-",
    "-.5", ".", "+", "-", "", "  +3.25", "5,25", "1_000", "0.005", "2.675", "1e400", "-1e-400",
    "4.9999999", "0.125", "0.375", "1.005", "99999999999999999999999.5",
]
STAMP_TOKENS = ["2010", "05", "5", "3", "14", "07", "09", "0", "00", "70000", "256", "255",
                "65535", "65536", "99999999999999999999", "7h", "+4", "\t6", "x", "12abc", "-"]
STAMP_SEPARATORS = [" ", "/", "-", ":", "  ", "/-", " :", "::"]
TEXT_BYTES = (b"abcdefghijklmnopqrstuvwxyzABCDEFXYZ0123456789 ,.;:-/_\\" + b"|'\"\t\r#" +
              bytes([0x80, 0x81, 0x8D, 0x9F, 0xA0, 0xC1, 0xE9, 0xFF, 0x01, 0x1F, 0x7F]))
NOISE = [b"|", b"'", b'"', b"#", b"\0", b"\r", b"\n", b" ", b"\t", b"-", b":", b"/", b"0", b"9",
         b",", b"\xe9", b"\x81", b"||", b"''", b"#000", b"257"]
NUMERIC_FIELDS = [1, 3, 4, 5, 11, 13, 14, 15, 16, 21, 22, 23, 24, 38, 42]
TEXT_FIELDS = [9, 10, 12, 18, 19, 20, 25, 26, 37, 43, 44, 45, 46, 47, 48, 49, 50]
LINE_ENDS = [b"\n"] * 8 + [b"\r\n"] * 3 + [b"  \n", b"\r", b" x\n", b"|\n", b""]


class LogMaker:
    def __init__(self, seed):
        self.rnd = random.Random(seed)

    def text(self, longest=60):
        r = self.rnd
        return bytes(r.choice(TEXT_BYTES) for _ in range(r.randint(0, longest)))

    def stamp(self):
        r = self.rnd
        parts = [r.choice(STAMP_SEPARATORS) if r.random() < 0.2 else ""]
        for i in range(r.randint(0, 8)):
            if i:
                parts.append(r.choice(STAMP_SEPARATORS))
            parts.append(r.choice(STAMP_TOKENS))
        return "".join(parts)

    def value(self, field):
        r = self.rnd
        if field == 31:
            if r.random() < 0.25:
                return "%.*f" % (r.randint(0, 6), r.uniform(-1e7, 1e7))
            return r.choice(AMOUNTS)
        if field in (6, 7, 8):
            return self.stamp() if r.random() < 0.8 else r.choice(INTEGERS)
        if field in NUMERIC_FIELDS:
            return r.choice(INTEGERS)
        if field in TEXT_FIELDS:
            return self.quoted(self.text())
        return self.quoted(self.text(10)) if r.random() < 0.5 else r.choice(INTEGERS)

    def quoted(self, text):
        r = self.rnd
        if r.random() < 0.7:
            return text.replace(b"|", b"").replace(b"'", b"").replace(b'"', b"")
        q1, q2 = r.choice([b"'", b'"']), r.choice([b"'", b'"', b""])
        before = r.choice([b"", b"x", b" "])
        after = r.choice([b"", b"y", b"'", b" z"])
        return before + q1 + text + q2 + after

    def record_fields(self, index):
        r = self.rnd
        overrides = {}
        layout = r.random()
        if layout < 0.25:
            overrides["f3"] = r.choice(["0", "256", "512", " 0", "-256"])
            overrides["f9"] = r.choice(["-", "", "POS", "-x", " -", "00-1A"])
        for _ in range(r.randint(0, 12)):
            field = r.randint(1, 52)
            overrides["f%d" % field] = self.value(field)
        last = None
        if r.random() < 0.2:
            last = r.randint(30, 55)
        return make_cases.fields_of(index, block=r.random() < 0.5,
                                    shift=3 if r.random() < 0.1 else 0, last=last, **overrides)

    def mutate(self, data):
        r = self.rnd
        data = bytearray(data)
        for _ in range(r.randint(1, 4)):
            if not data:
                break
            p = r.randrange(len(data))
            kind = r.random()
            if kind < 0.4:
                data[p:p + 1] = r.choice(NOISE)
            elif kind < 0.7:
                data[p:p] = r.choice(NOISE)
            elif kind < 0.85:
                del data[p:p + r.randint(1, 8)]
            else:
                q = r.randrange(len(data))
                data[p:p] = data[q:q + r.randint(1, 40)]
        return bytes(data)

    def refit(self, data):
        """Recomputes the length field and checksum of a line that still ends in "ccc|"."""
        if len(data) < 12 or not data.startswith(b"#") or not data.endswith(b"|"):
            return data
        summed = data[:-4]
        body = b"#%06d" % len(summed) + summed[7:]
        return body + b"%03d|" % make_cases.checksum(body)

    def record_line(self, index):
        r = self.rnd
        fields = self.record_fields(index)
        length_delta = 0 if r.random() < 0.8 else r.choice([-1, 1, 100, -300])
        checksum_delta = 0 if r.random() < 0.8 else r.randint(1, 255)
        checksum_text = None
        if r.random() < 0.05:
            checksum_text = r.choice([b"-38", b"474", b" 12", b"+01", b"999", b"", b"1"])
        line = make_cases.line(fields, length_delta, checksum_text, checksum_delta, end=b"")
        if r.random() < 0.35:
            line = self.mutate(line)
            if r.random() < 0.5:
                line = self.refit(line)
        return line

    def long_line(self, index):
        """A line near the 2047-character read limit, or several records on one line."""
        r = self.rnd
        if r.random() < 0.3:
            return b"".join(self.record_line(index + i) for i in range(r.randint(2, 12)))
        target = r.choice([2045, 2046, 2047, 2048, 2049, 2050, 2100, 4094, 4095, 4096, 5000])
        fields = self.record_fields(index)
        field = r.choice([20, 26, 37, 43, 50, 2])
        while len(fields) <= field:
            fields.append(b"")
        base = len(make_cases.line(fields, end=b""))
        fields[field - 1] = fields[field - 1] + b"L" * max(0, target - base)
        return make_cases.line(fields, end=b"")

    def noise_line(self):
        r = self.rnd
        return b"".join(r.choice(NOISE + [b"abc", b"#000012|abc|156|"])
                        for _ in range(r.randint(0, 60)))

    def filler(self):
        """Lines without a bar: cheap for the reference reader, still counted as lines."""
        r = self.rnd
        return b"".join(b"x" * r.choice([0, 1, 80, 700, 2046, 2047, 2048, 3000]) +
                        r.choice([b"\n", b"\r\n", b"#\n", b"\0\n"]) for _ in range(50))

    def big_log(self, size):
        """A log large enough for the loader to split it across threads. Generated records sit
        around the middle, where the split falls, and here and there elsewhere; filler lines
        without bars make up the rest."""
        r = self.rnd
        out, written = [], 0
        while written < size:
            near_middle = abs(written - size // 2) < 200000
            chunk = self.log(r.randint(5, 40)) if near_middle or r.random() < 0.03 else \
                self.filler()
            out.append(chunk)
            written += len(chunk)
        return b"".join(out)

    def log(self, lines):
        r = self.rnd
        out = []
        for i in range(lines):
            kind = r.random()
            if kind < 0.7:
                line = self.record_line(i + 1)
            elif kind < 0.85:
                line = self.long_line(i + 1)
            else:
                line = self.noise_line()
            out.append(line + r.choice(LINE_ENDS))
        return b"".join(out)


def run_cli(cli, args):
    return subprocess.run([cli] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def physical_line(data, number):
    lines = data.split(b"\n")
    return lines[number - 1] if number <= len(lines) else b""


def compare(cli, path, comparisons):
    """A list of failure reports, empty when ledra-cli and the reference reader agree."""
    with open(path, "rb") as f:
        data = f.read()
    notes = []
    records = oracle.load(data, notes)
    failures = []
    for args in comparisons:
        if args[0] == "check":
            want, want_rc = oracle.check(records, notes, oracle.cut_line(data))
        else:
            fmt = args[args.index("--format") + 1] if "--format" in args else "csv"
            encoding = args[args.index("--encoding") + 1] if "--encoding" in args else None
            want, want_rc = oracle.dump(records, fmt, encoding), 0
        got = run_cli(cli, args + [path])
        if got.stdout == want and got.returncode == want_rc and not got.stderr:
            continue
        report = ["%s: ledra-cli %s" % (path, " ".join(args))]
        if got.returncode != want_rc or got.stderr:
            report.append("  exit status %d (expected %d), stderr %r"
                          % (got.returncode, want_rc, got.stderr[:200]))
        want_lines, got_lines = want.split(b"\n"), got.stdout.split(b"\n")
        for n in range(max(len(want_lines), len(got_lines))):
            a = want_lines[n] if n < len(want_lines) else b"<none>"
            b = got_lines[n] if n < len(got_lines) else b"<none>"
            if a == b:
                continue
            report.append("  first difference in output line %d" % (n + 1))
            header = 0 if args[0] == "check" or "jsonl" in args else 1
            position = n - header
            if args[0] != "check" and 0 <= position < len(records):
                number = records[position][0]
                report.append("  record %d, from physical line %d: %r"
                              % (position, number, physical_line(data, number)[:700]))
            report.append("  reference: %r" % a[:700])
            report.append("  ledra-cli: %r" % b[:700])
            break
        failures.append("\n".join(report))
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--work", help="folder for the generated logs (default: a temporary one)")
    parser.add_argument("--files", type=int, default=300)
    parser.add_argument("--seed", type=int, default=20100503)
    parser.add_argument("--big-mb", type=float, default=9.0,
                        help="size of one larger log that the loader splits across threads")
    options = parser.parse_args()

    work = options.work or tempfile.mkdtemp(prefix="ledra-differential-")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    maker = LogMaker(options.seed)
    paths = []
    for i in range(options.files):
        path = os.path.join(work, "random-%03d.log" % i)
        with open(path, "wb") as f:
            f.write(maker.log(maker.rnd.randint(0, 40)))
        paths.append(path)
    if options.big_mb > 0:
        path = os.path.join(work, "big.log")
        with open(path, "wb") as f:
            f.write(maker.big_log(int(options.big_mb * 1e6)))
        paths.append(path)
    paths += sorted(glob.glob(os.path.join(HERE, "cases", "*.log")))
    paths += sorted(glob.glob(os.path.join(HERE, "..", "..", "samples", "*.log")))

    failures = []
    for i, path in enumerate(paths):
        comparisons = [["dump"], ["check", "--no-tariff"]]
        if i % 4 == 0:
            comparisons.append(["dump", "--format", "jsonl"])
        if i % 7 == 0:
            comparisons.append(["dump", "--format", "tsv"])
        if i % 10 == 0:
            comparisons.append(["dump", "--encoding", "CP874"])
        failures += compare(options.cli, path, comparisons)

    print("%d logs compared, %d mismatches" % (len(paths), len(failures)))
    for report in failures[:10]:
        print(report)
    if not failures and not options.work:
        shutil.rmtree(work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
