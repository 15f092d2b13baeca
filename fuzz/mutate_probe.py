#!/usr/bin/env python3
"""Runs lumacard-probe of a sanitizer build on mutated copies of the .xls,
.dbf and text fixtures and reports every AddressSanitizer, LeakSanitizer or
UndefinedBehaviorSanitizer report, crash and hang. Not part of the tests.

    cmake -S . -B build-asan -DSANITIZE=ON && cmake --build build-asan --target lumacard-probe
    python3 fuzz/mutate_probe.py build-asan/lumacard-probe [--count 2000] [--jobs 4]
    python3 fuzz/mutate_probe.py build-asan/lumacard-probe --recheck earlier-output.txt

Every fixture gets --count mutants (bit flips, bytes and little-endian
integers set to telling values, cuts, pieces left out or repeated), made
from a fixed seed so that a run can be repeated. Each mutant is one probe
run per command it takes (xls-tables and xls-header-row for the first
sheets; dbf-fields; text-fields, also beside a mutated schema.ini). Inputs
that gave a report are kept in --keep (default build-asan/mutants/).
"""

import argparse
import glob
import multiprocessing
import os
import random
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TIMEOUT = 20
SCHEMA = b"[data.csv]\r\nColNameHeader=True\r\nFormat=CSVDelimited\r\nCharacterSet=936\r\n"


def fixtures():
    """(kind, path) of every fixture: the tests' data, the shared fixtures
    where they are present, and the seeds of fuzz_biff that start with a BOF
    record (Excel 2.1-4.0 files, and bare workbook streams)."""
    seen = {}
    roots = [os.path.join(ROOT, "tests", "data"), os.path.join(ROOT, "..", "shared", "fixtures")]
    for root in roots:
        for pattern, kind in (("**/*.xls", "xls"), ("**/*.dbf", "dbf"), ("**/*.csv", "text"),
                              ("**/*.txt", "text")):
            for path in glob.glob(os.path.join(root, pattern), recursive=True):
                folder = os.path.basename(os.path.dirname(path))
                if kind == "text" and folder not in ("text", "generated"):
                    continue  # licence texts beside the fixtures
                data = open(path, "rb").read()
                seen.setdefault(data, (kind, path))
    for path in sorted(glob.glob(os.path.join(ROOT, "fuzz", "corpus", "fuzz_biff", "*"))):
        data = open(path, "rb").read()
        if data[:1] == b"\x09":
            seen.setdefault(data, ("xls", path))
    return sorted(seen.values(), key=lambda kp: kp[1])


INTERESTING = [0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF,
               0xFFFFFFFE, 0xFFFFFFFF]


def mutate(data, rng):
    b = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        if not b:
            b = bytearray(rng.randbytes(rng.randint(1, 64)))
        op = rng.randrange(7)
        at = rng.randrange(len(b))
        if op == 0:
            for _ in range(rng.randint(1, 8)):
                i = rng.randrange(len(b))
                b[i] ^= 1 << rng.randrange(8)
        elif op == 1:
            for _ in range(rng.randint(1, 4)):
                b[rng.randrange(len(b))] = rng.choice([0, 0xFF, 0x7F, 0x80, rng.randrange(256)])
        elif op in (2, 3):
            width = 2 if op == 2 else 4
            value = rng.choice(INTERESTING + [len(b), len(b) // 2, rng.randrange(1 << 16)])
            b[at:at + width] = (value & ((1 << (8 * width)) - 1)).to_bytes(width, "little")
        elif op == 4:
            del b[rng.randrange(len(b)) + 1:]
        elif op == 5:
            end = min(len(b), at + rng.randint(1, 4096))
            del b[at:end]
        else:
            end = min(len(b), at + rng.randint(1, 4096))
            b[at:at] = b[at:end]
    return bytes(b)


def commands(kind, folder, name):
    path = os.path.join(folder, name)
    if kind == "xls":
        return [["xls-tables", path]] + [["xls-header-row", path, str(k)] for k in (1, 2, 3)]
    if kind == "dbf":
        return [["dbf-fields", folder + "/", name]]
    return [["text-fields", folder + "/", name]]


def run_one(job):
    probe, kind, path, index, seed, keep = job
    rng = random.Random(seed)
    original = open(path, "rb").read()
    mutant = mutate(original, rng)
    findings = []
    with tempfile.TemporaryDirectory(prefix="mutant-") as folder:
        name = {"xls": "book.xls", "dbf": "table.dbf", "text": "data.csv"}[kind]
        with open(os.path.join(folder, name), "wb") as f:
            f.write(mutant)
        schema = None
        if kind == "text" and index % 2:
            schema = mutate(SCHEMA, rng)
            with open(os.path.join(folder, "schema.ini"), "wb") as f:
                f.write(schema)
        logs = os.path.join(folder, "report")
        env = dict(os.environ,
                   ASAN_OPTIONS="detect_leaks=1:log_path=" + logs,
                   UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=" + logs)
        for args in commands(kind, folder, name):
            what = None
            # A run past the time limit is tried once more with a longer one, so
            # that a machine busy with other work does not count as a hang.
            for limit in (TIMEOUT, 4 * TIMEOUT):
                try:
                    done = subprocess.run([probe] + args, env=env, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, timeout=limit)
                    what = "exit %d" % done.returncode if done.returncode != 0 else None
                    break
                except subprocess.TimeoutExpired:
                    what = "hang"
            reports = glob.glob(logs + "*")
            if reports or what:
                text = "".join(open(r, errors="replace").read() for r in reports)
                summary = next((line for line in text.splitlines()
                                if "SUMMARY" in line or "runtime error" in line), what or "")
                findings.append((args[0], summary.strip()))
                for r in reports:
                    os.remove(r)
        if findings and keep:
            base = os.path.join(keep, "%s-%s-%d" % (kind, os.path.basename(path), index))
            os.makedirs(keep, exist_ok=True)
            shutil.copy(os.path.join(folder, name), base + os.path.splitext(name)[1])
            if schema is not None:
                open(base + ".schema.ini", "wb").write(schema)
    return kind, path, index, findings


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("probe")
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--keep", default=os.path.join(ROOT, "build-asan", "mutants"))
    parser.add_argument("--kinds", default="xls,dbf,text")
    parser.add_argument("--recheck", metavar="OUTPUT",
                        help="run again only the mutants an earlier run's output names")
    args = parser.parse_args()
    probe = os.path.abspath(args.probe)
    kinds = args.kinds.split(",")
    again = None
    if args.recheck:
        again = set()
        for line in open(args.recheck):
            parts = line.split()
            if len(parts) >= 3 and parts[2].startswith("#"):
                again.add((parts[1], int(parts[2][1:].rstrip(":"))))
    jobs = []
    for number, (kind, path) in enumerate(fixtures()):
        if kind in kinds:
            jobs += [(probe, kind, path, i, number * 1000003 + i, args.keep)
                     for i in range(args.count) if again is None or (path, i) in again]
    totals = {k: [0, 0] for k in kinds}  # mutants, with findings
    found = []
    with multiprocessing.Pool(args.jobs) as pool:
        for kind, path, index, findings in pool.imap_unordered(run_one, jobs, chunksize=16):
            totals[kind][0] += 1
            if findings:
                totals[kind][1] += 1
                found.append((kind, path, index, findings))
                print("%s %s #%d: %s" % (kind, path, index, findings), flush=True)
    for kind in kinds:
        print("%-5s %7d mutants, %d with a report, crash or hang" % (kind, *totals[kind]))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
