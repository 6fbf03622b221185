#!/usr/bin/env python3
"""Times whole processes in turn, A B C A B C ..., and reports medians.

    interleave.py [--runs N] [--warmup N] [--prepare CMD] [--pin CPUS] [--json FILE] NAME=COMMAND ...

Every COMMAND runs through `sh -c` (the same small cost on every side), its output and messages
thrown away (a failing command stops the whole run),
after PREPARE when one is given (not timed; it may drop the page cache, remove outputs). With
--pin every command runs under `taskset -c CPUS`. Prints, per command, the median wall time with
the range and the median processor time (user + system of the process and its children), and
writes every run to FILE as JSON. Medians, never means: the machine is shared.

As a module: load(FILE) and ratio(results, a, b) give the median of the run-by-run ratios a/b
(each round's runs of a and b were taken next to each other).
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time


def run_once(command, pin):
    argv = ["sh", "-c", command]
    if pin:
        argv = ["taskset", "-c", pin] + argv
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"interleave: '{command}' ended with status {proc.returncode}")
    return wall, usage.ru_utime + usage.ru_stime


def load(path):
    return json.load(open(path))


def median(results, name, key="wall"):
    return statistics.median(results[name][key])


def ratio(results, a, b, key="wall"):
    return statistics.median(x / y for x, y in zip(results[a][key], results[b][key]))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--runs", type=int, default=7)
    p.add_argument("--warmup", type=int, default=1)
    p.add_argument("--prepare")
    p.add_argument("--pin")
    p.add_argument("--json")
    p.add_argument("commands", nargs="+")
    a = p.parse_args()
    commands = [c.split("=", 1) for c in a.commands]
    results = {name: {"command": cmd, "wall": [], "cpu": []} for name, cmd in commands}
    for round_ in range(a.warmup + a.runs):
        for name, cmd in commands:
            if a.prepare:
                subprocess.run(["sh", "-c", a.prepare], check=True, stdout=subprocess.DEVNULL)
            wall, cpu = run_once(cmd, a.pin)
            if round_ >= a.warmup:
                results[name]["wall"].append(wall)
                results[name]["cpu"].append(cpu)
    if a.json:
        json.dump(results, open(a.json, "w"), indent=1)
    width = max(len(n) for n in results)
    for name, r in results.items():
        w = r["wall"]
        print(f"  {name:{width}s} {statistics.median(w)*1000:9.1f} ms median  "
              f"({min(w)*1000:.1f}-{max(w)*1000:.1f}; cpu {statistics.median(r['cpu'])*1000:.1f} ms; "
              f"{len(w)} runs)")


if __name__ == "__main__":
    main()
