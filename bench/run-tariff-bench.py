#!/usr/bin/env python3
"""The tariff in ledra-cli check: its cost, and what it finds of planted amount edits.

    bench/run-tariff-bench.py BUILD_DIR [WORK_DIR] [--records N]
        (WORK_DIR default: /tmp/ledra-bench; N default: the 1 GB log of run-stream-bench.py)

Cost: check without a tariff (--no-tariff, as before), with the tariff inferred (a pass of its
own before the check) and with it given (--tariff, one pass), on the generated log of about 1 GB
(ledra-loggen --priced, so that the tariff has several services, bands and members to tell):
warm cache, best of a few runs, peak memory. Goal: inferred at most 1.3 x without, in 64 MB.

Finds: priced logs of several seeds with an amount edit planted every 1,000 records, the three
kinds in turn (digit-sum: the checksum still matches; re-signed: length field and checksum
written anew; plain: the checksum left wrong), checked with the tariff inferred. Prints the share
of planted edits found (an amount-off-tariff on the line naming the original amount), of plain
ones restored (a checksum-restored naming the original amount), and the amount-off-tariff
findings on unedited records per 10,000 of them. Goals: all found, all plain restored, at most 1.
"""

import importlib.util
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("stream_bench",
                                               os.path.join(HERE, "run-stream-bench.py"))
stream_bench = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(stream_bench)

PLANT_EVERY = 1000
PLANT_SEEDS = (1, 2, 3)
PLANT_RECORDS = 300000


def generate(loggen, log, records, *extra):
    if os.path.exists(log) and os.path.getsize(log) > 0:
        return
    print("generating", log, flush=True)
    subprocess.run([loggen, "--records", str(records)] + list(extra) + [log + ".part"],
                   check=True)
    os.rename(log + ".part", log)


def cost(cli, log, work):
    tariff = os.path.join(work, "priced.tariff")
    with open(tariff, "wb") as f:
        f.write(subprocess.run([cli, "tariff", log], stdout=subprocess.PIPE, check=True).stdout)
    rows = [("without a tariff", [cli, "check", "--no-tariff", log]),
            ("tariff inferred", [cli, "check", log]),
            ("tariff given", [cli, "check", "--tariff", tariff, log])]
    results = []
    for name, args in rows:
        (seconds, cpu, peak), _ = stream_bench.best(stream_bench.run, args)
        results.append((name, seconds, cpu, peak))
    base = results[0][1]
    size = os.path.getsize(log) / 1e9
    print("check of %s (%.2f GB):" % (os.path.basename(log), size))
    for name, seconds, cpu, peak in results:
        print("  %-17s %6.2f s  %6.2f processor s  %6.1f MB peak  %.2f x"
              % (name, seconds, cpu, peak / 1024, seconds / base))


def finds(cli, loggen, work):
    planted_total = found = plain = restored = false_off = unedited = 0
    for seed in PLANT_SEEDS:
        log = os.path.join(work, "planted-%d-%d.log" % (seed, PLANT_RECORDS))
        listing = log + ".planted"
        if not os.path.exists(listing):
            if os.path.exists(log):
                os.remove(log)
            generate(loggen, log, PLANT_RECORDS, "--seed", str(seed), "--priced",
                     "--plant-every", str(PLANT_EVERY), "--planted", listing)
        edits = {}
        for row in open(listing).read().splitlines():
            line, kind, original, written = row.split("\t")
            edits[int(line)] = (kind, original, written)
        output = subprocess.run([cli, "check", "--format", "jsonl", log],
                                stdout=subprocess.PIPE).stdout
        off = {}
        back = {}
        records = 0
        for text in output.splitlines():
            item = json.loads(text)
            if "summary" in item:
                records = item["summary"]["records"]
            elif item.get("problem") == "amount-off-tariff":
                off[item["line"]] = item["detail"]
            elif item.get("problem") == "checksum-restored":
                back[item["line"]] = item["detail"]
        for line, (kind, original, written) in edits.items():
            planted_total += 1
            detail = off.get(line, "")
            found += detail.startswith("written %s, tariff %s:" % (written, original))
            if kind == "plain":
                plain += 1
                restored += back.get(line, "").startswith("the checksum fits %s," % original)
        false_off += sum(1 for line in off if line not in edits)
        unedited += records - len(edits)
    print("planted edits, %d logs of %d records, one per %d: %d" %
          (len(PLANT_SEEDS), PLANT_RECORDS, PLANT_EVERY, planted_total))
    print("  found:             %d of %d (%.1f %%)" %
          (found, planted_total, 100.0 * found / max(planted_total, 1)))
    print("  plain restored:    %d of %d (%.1f %%)" %
          (restored, plain, 100.0 * restored / max(plain, 1)))
    print("  false amount-off-tariff: %d in %d unedited records (%.2f per 10,000)" %
          (false_off, unedited, 10000.0 * false_off / max(unedited, 1)))


def main():
    args = sys.argv[1:]
    records = stream_bench.RECORDS
    if "--records" in args:
        at = args.index("--records")
        records = int(args[at + 1])
        del args[at:at + 2]
    if not args:
        sys.exit(__doc__)
    build = args[0]
    work = args[1] if len(args) > 1 else "/tmp/ledra-bench"
    cli = os.path.join(build, "ledra-cli")
    loggen = os.path.join(build, "ledra-loggen")
    for tool in (cli, loggen):
        if not os.access(tool, os.X_OK):
            sys.exit("%s is missing: build the targets ledra-cli and ledra-loggen first" % tool)
    os.makedirs(work, exist_ok=True)
    log = os.path.join(work, "priced-%d.log" % records)
    generate(loggen, log, records, "--seed", "7", "--priced", "--bad-every", "997")
    cost(cli, log, work)
    finds(cli, loggen, work)


if __name__ == "__main__":
    main()
