#!/usr/bin/env python3
"""Mutation campaign against lumacard-probe on .mdb files; run by hand, not by CI.

Each run mutates one copy of a fixture database and starts a fresh probe on it with one
of the Access commands (mdb-tables, mdb-fields of a table, mdb-rows of its first columns),
then sorts the run by how it ended:

  answer     exit 0 with a well-formed answer (the file opened or not)
  limit      the probe's own answer for a reading past its time or memory limit
  crash      killed by a signal, or a sanitizer's SEGV report
  sanitizer  any other AddressSanitizer / UndefinedBehaviorSanitizer / leak report
  malformed  ended normally without a well-formed answer
  hang       still running at --kill seconds (then killed)
  memory     peak resident memory above 1 GiB (counted besides its end)

Sanitizer reports are told apart by where they happen: in the project's code, or in a
library it calls (libmdb, GLib). Build the probe with -DSANITIZE=ON for them. The
mutants that did not end in "answer" are kept under --out with the report, for turning
into regression cases.

  fuzz/mdb-campaign.py --probe build-asan/lumacard-probe --runs 10000 --out /tmp/campaign
"""

import argparse
import concurrent.futures
import csv
import json
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "tests", "data", "mdb")
GIB = 1024 * 1024 * 1024

INTERESTING16 = [0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF]
INTERESTING32 = [0, 1, 2, 0xFF, 0x7FFF, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF]


def fixtures():
    """(file, password, first table, its field count) of each readable fixture."""
    seen = {}
    with open(os.path.join(DATA, "manifest.tsv"), newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f, delimiter="\t"):
            name = row["file"]
            entry = seen.setdefault(name, [row["password"], None, 0])
            if row["entry"] == "table" and entry[1] is None:
                entry[1] = row["name"]
                entry[2] = len(json.loads(row["fields"]))
    return [(name, *values) for name, values in sorted(seen.items())]


def mutate(data, rng):
    data = bytearray(data)
    page_size = 2048 if data[0x14:0x15] == b"\x00" else 4096
    pages = max(1, len(data) // page_size)
    # Mostly the pages that steer a reader: table definitions, usage maps, the
    # catalog's first pages; sometimes anywhere.
    steering = [p for p in range(pages) if data[p * page_size] in (0x02, 0x05)] + list(
        range(min(pages, 6))
    )
    for _ in range(rng.randint(1, 8)):
        page = rng.choice(steering) if rng.random() < 0.7 else rng.randrange(pages)
        at = page * page_size + rng.randrange(page_size)
        if at >= len(data) - 4:
            continue
        op = rng.randrange(5)
        if op == 0:
            data[at] ^= 1 << rng.randrange(8)
        elif op == 1:
            data[at] = rng.randrange(256)
        elif op == 2:
            struct.pack_into("<H", data, at, rng.choice(INTERESTING16))
        elif op == 3:
            value = rng.choice(INTERESTING32 + [pages - 1, pages, pages + 1, (pages << 8) | 1])
            struct.pack_into("<I", data, at, value & 0xFFFFFFFF)
        else:
            length = rng.randint(1, 64)
            source = rng.randrange(max(1, len(data) - length))
            data[at : at + length] = data[source : source + length]
            data = data[: len(data) - (len(data) % page_size)] or data
    return bytes(data)


def well_formed(command, out):
    """The answer's error text when out is one well-formed answer, else None."""
    try:
        if command == "mdb-rows":
            lines = out.decode("utf-8").split("\n")
            if lines[-1] != "":
                return None
            last = json.loads(lines[-2])
            rows = [json.loads(line) for line in lines[:-2]]
            if set(last) != {"opened", "error", "rowsRead", "stopped"}:
                return None
            if last["rowsRead"] != len(rows):
                return None
            return last["error"]
        answer = json.loads(out.decode("utf-8"))
        if set(answer) - {"opened", "error", "rows", "fields", "cells"} or len(answer) != 3:
            return None
        return answer["error"]
    except (ValueError, IndexError, KeyError, TypeError):
        return None


def report_kind(text):
    """'ours' or 'library' for a sanitizer report, by its first frame with a source."""
    for line in text.splitlines():
        line = line.strip()
        if not line.startswith("#"):
            continue
        if "/datasource/" in line or "/settings/" in line or "lumacard" in line.split(" in ")[-1]:
            if "libmdb" not in line and "libglib" not in line:
                return "ours"
        if "libmdb" in line or "libglib" in line:
            return "library"
    return "library"


def run_one(args, index, fixture_list, workdir):
    rng = random.Random(args.seed * 1_000_003 + index)
    name, password, table, field_count = fixture_list[index % len(fixture_list)]
    with open(os.path.join(DATA, name), "rb") as f:
        mutant = mutate(f.read(), rng)
    path = os.path.join(workdir, f"m{index}.mdb")
    with open(path, "wb") as f:
        f.write(mutant)
    command = ["mdb-tables", "mdb-fields", "mdb-rows"][index % 3] if table else "mdb-tables"
    arguments = [path] if command == "mdb-tables" else [path, table]
    if command == "mdb-rows":
        arguments.append(",".join(str(n) for n in range(min(field_count, 3))))
    log = os.path.join(workdir, f"m{index}.san")
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = f"log_path={log}:detect_leaks=1:allocator_may_return_null=1"
    env["UBSAN_OPTIONS"] = f"log_path={log}:print_stacktrace=1"
    if args.time_limit:
        env["LUMACARD_PROBE_STALL_LIMIT"] = str(args.time_limit)

    started = time.monotonic()
    process = subprocess.Popen(
        [args.probe, command, *arguments],
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL,
        env=env,
        start_new_session=True,
    )
    out, killed, code, peak = watch(process, password.encode("utf-8"), args)
    seconds = time.monotonic() - started

    reports = ""
    for entry in os.listdir(workdir):
        if entry.startswith(f"m{index}.san"):
            with open(os.path.join(workdir, entry), errors="replace") as f:
                reports += f.read()
            os.remove(os.path.join(workdir, entry))

    error = well_formed(command, out)
    if killed:
        end = killed
    elif "AddressSanitizer: SEGV" in reports or "AddressSanitizer: BUS" in reports or code < 0:
        end = "crash"
    elif reports:
        end = "sanitizer"
    elif error is not None and error.startswith("文件可能已损坏"):
        end = "limit"
    elif error is not None and code == 0:
        end = "answer"
    else:
        end = "malformed"
    where = report_kind(reports) if reports else ""
    result = {
        "index": index,
        "fixture": name,
        "command": command,
        "end": end,
        "where": where,
        "code": code,
        "seconds": round(seconds, 3),
        "peak": peak,
        "error": error,
    }
    if end != "answer" or peak > GIB:
        keep = os.path.join(args.out, f"{index:05d}-{end}-{os.path.splitext(name)[0]}.mdb")
        shutil.copyfile(path, keep)
        with open(keep + ".txt", "w", encoding="utf-8") as f:
            f.write(json.dumps(result, ensure_ascii=False) + "\n" + reports)
    os.remove(path)
    return result


def watch(process, stdin, args):
    """Runs the probe to its end: (output, "hang"/"memory"/"", exit code or -signal, peak)."""
    chunks = []
    reader = threading.Thread(target=lambda: chunks.append(process.stdout.read()))
    reader.start()
    process.stdin.write(stdin)
    process.stdin.close()
    deadline = time.monotonic() + args.kill
    killed = ""
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid:
            break
        try:
            with open(f"/proc/{process.pid}/statm") as f:
                resident = int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
        except (OSError, ValueError, IndexError):
            resident = 0
        if not killed and resident > args.kill_memory * GIB:
            killed = "memory"
        elif not killed and time.monotonic() > deadline:
            killed = "hang"
        if killed:
            os.killpg(process.pid, signal.SIGKILL)
        time.sleep(0.01)
    process.returncode = os.waitstatus_to_exitcode(status)
    reader.join()
    return b"".join(chunks), killed, process.returncode, usage.ru_maxrss * 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--probe", required=True)
    parser.add_argument("--runs", type=int, default=10000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--kill", type=float, default=15.0, help="seconds before a run is a hang")
    parser.add_argument("--kill-memory", type=float, default=3.0, help="GiB before a run is killed")
    parser.add_argument("--time-limit", type=int, default=0, help="the probe's stall limit, ms")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    fixture_list = fixtures()
    results = []
    with tempfile.TemporaryDirectory() as workdir:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            futures = [
                pool.submit(run_one, args, i, fixture_list, workdir) for i in range(args.runs)
            ]
            for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
                results.append(future.result())
                if done % 500 == 0:
                    print(f"{done} runs", file=sys.stderr, flush=True)
    with open(os.path.join(args.out, "results.jsonl"), "w", encoding="utf-8") as f:
        for result in sorted(results, key=lambda r: r["index"]):
            f.write(json.dumps(result, ensure_ascii=False) + "\n")
    summary = {}
    for result in results:
        key = result["end"] + (f" ({result['where']})" if result["where"] else "")
        summary[key] = summary.get(key, 0) + 1
    summary["peak above 1 GiB"] = sum(1 for r in results if r["peak"] > GIB)
    summary["longest run, s"] = max(r["seconds"] for r in results)
    print(json.dumps(summary, ensure_ascii=False, indent=1))


if __name__ == "__main__":
    main()
