#!/usr/bin/env python3
"""Turns a mutant the campaign kept into a regression patch: the fewest changed bytes of
the fixture it came from that still show the fault, judged by a probe that has it.

  fuzz/mdb-patch.py --probe OLD-PROBE --fault hang|memory|leak|crash|silent|refused \\
      --base testV1997.mdb --command mdb-tables [--table T] [--password P] \\
      MUTANT.mdb "what the fault was" > case.patch

The patch (tests/data/mdb/regress/) names its fixture and command and lists the changed
bytes as "offset hex" lines; the probe test applies it to a copy of the fixture.
"silent": the old probe answered a damaged file with an empty, successful listing;
"refused": it refused a file that reads as its fixture does.
"""

import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "tests", "data", "mdb")


def shows_fault(args, data, workdir):
    path = os.path.join(workdir, "try.mdb")
    with open(path, "wb") as f:
        f.write(data)
    log = os.path.join(workdir, "san")
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = f"log_path={log}:detect_leaks=1"
    command = [args.probe, args.command, path] + ([args.table] if args.table else [])
    if args.command == "mdb-rows":
        command.append("0")
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=env, start_new_session=True)
    process.stdin.write(args.password.encode("utf-8"))
    process.stdin.close()
    started = time.monotonic()
    peak = 0
    while process.poll() is None:
        try:
            with open(f"/proc/{process.pid}/statm") as f:
                peak = max(peak, int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE"))
        except (OSError, ValueError, IndexError):
            pass
        if time.monotonic() - started > args.seconds or peak > args.megabytes << 20:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            break
        time.sleep(0.01)
    out = process.stdout.read()
    reports = ""
    for entry in os.listdir(workdir):
        if entry.startswith("san"):
            with open(os.path.join(workdir, entry), errors="replace") as f:
                reports += f.read()
            os.remove(os.path.join(workdir, entry))
    if args.fault == "hang":
        return time.monotonic() - started > args.seconds
    if args.fault == "memory":
        return peak > args.megabytes << 20
    if args.fault == "leak":
        return "LeakSanitizer" in reports
    if args.fault == "crash":
        return process.returncode < 0 or "AddressSanitizer: SEGV" in reports
    try:
        answer = json.loads(out)
        if args.fault == "refused":
            return not answer["opened"]
        return answer["opened"] and not answer["rows"]
    except (ValueError, KeyError, TypeError):
        return False


def neighbours(offsets):
    """The sorted offsets in runs of neighbours."""
    runs, run = [], []
    for i in offsets:
        if run and i != run[-1] + 1:
            runs.append(run)
            run = []
        run.append(i)
    return runs + [run] if run else runs


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--probe", required=True)
    parser.add_argument("--fault", required=True,
                        choices=["hang", "memory", "leak", "crash", "silent", "refused"])
    parser.add_argument("--base", required=True)
    parser.add_argument("--command", default="mdb-tables")
    parser.add_argument("--table", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--seconds", type=float, default=1.5)
    parser.add_argument("--megabytes", type=int, default=600)
    parser.add_argument("mutant")
    parser.add_argument("description")
    args = parser.parse_args()

    with open(os.path.join(DATA, args.base), "rb") as f:
        base = f.read()
    with open(args.mutant, "rb") as f:
        mutant = f.read()
    if len(base) != len(mutant):
        sys.exit("the mutant's length differs from its fixture's")
    changed = [i for i in range(len(base)) if base[i] != mutant[i]]

    with tempfile.TemporaryDirectory() as workdir:
        def build(keep):
            data = bytearray(base)
            for i in keep:
                data[i] = mutant[i]
            return bytes(data)

        if not shows_fault(args, build(changed), workdir):
            sys.exit("the mutant does not show the fault")
        # Runs of neighbouring changes first, then single bytes.
        keep = list(changed)
        for group in neighbours(changed) + [[i] for i in changed]:
            if not set(group) <= set(keep):
                continue
            trial = [i for i in keep if i not in group]
            if trial and shows_fault(args, build(trial), workdir):
                keep = trial

    print(f"# {args.description}")
    print(f"base {args.base}")
    print(f"command {args.command}" + (f" {args.table}" if args.table else ""))
    if args.password:
        print(f"password {args.password}")
    for run in neighbours(keep):
        print(f"{run[0]:#x} {bytes(mutant[i] for i in run).hex()}")


if __name__ == "__main__":
    main()
