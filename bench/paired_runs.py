#!/usr/bin/env python3
"""Whole runs of two builds (or more variants) paired, warm, in one directory.

  paired_runs.py DIR ROUNDS NAME=[VAR~VALUE,...]:COMMAND [NAME=...:COMMAND ...]

Each round runs every variant once, one right after the other, in an order that moves on by
one each round (an unmeasured round warms the page cache first); each run is timed from its
start to its exit, in DIR, its standard output in a file beside DIR. Prints each variant's
median and lowest time and its median against the first variant's. VAR~VALUE sets an
environment variable for that variant (KOLP_READ_AHEAD~0, say). For comparing a change with
the code before it on a shared machine, where two runs right after one another see the same
load; the figures of docs/performance.md name the rounds they took.
"""

import os
import statistics
import subprocess
import sys
import time


def parse_variant(given):
    name, rest = given.split("=", 1)
    settings, command = rest.split(":", 1)
    env = dict(os.environ)
    for setting in filter(None, settings.split(",")):
        variable, value = setting.split("~", 1)
        env[variable] = value
    return name, env, command.split()


def timed(command, directory, env, output):
    with open(output, "w") as out:
        start = time.monotonic()
        subprocess.run(command, cwd=directory, env=env, stdin=subprocess.DEVNULL, stdout=out,
                       stderr=subprocess.DEVNULL, check=False)
        return (time.monotonic() - start) * 1000


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    directory, rounds = os.path.abspath(sys.argv[1]), int(sys.argv[2])
    variants = [parse_variant(given) for given in sys.argv[3:]]
    output = directory + ".paired-output"
    times = {name: [] for name, _, _ in variants}
    for round_number in range(rounds + 1):
        turn = round_number % len(variants)
        for name, env, command in variants[turn:] + variants[:turn]:
            elapsed = timed(command, directory, env, output)
            if round_number > 0:
                times[name].append(elapsed)
    os.remove(output)
    first = statistics.median(times[variants[0][0]])
    for name, _, _ in variants:
        median = statistics.median(times[name])
        print(f"{name:10s} median {median:7.1f} ms  lowest {min(times[name]):7.1f} ms  "
              f"({median / first:.3f} of {variants[0][0]})")


if __name__ == "__main__":
    main()
