#!/usr/bin/env python3
"""Two builds of kolp side by side: kolp --batch of each over one directory, in turns, warm.

  compare_builds.py KOLP_A KOLP_B DIR ROUNDS

Runs each build once to warm the page cache, then ROUNDS rounds of A then B (B then A every
other round), each a whole process timed from its start to its exit. Prints the medians of
each and the median of the rounds' own ratios B / A with their lowest and highest: on a
shared machine a pair of runs right after one another sees the same load, so the paired
ratio says more than the two medians do.
"""

import os
import statistics
import subprocess
import sys
import time


def run(kolp, directory):
    env = dict(os.environ)
    env.pop("KOLP_READ_AHEAD", None)
    start = time.monotonic()
    done = subprocess.run([kolp, "--batch"], cwd=directory, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, check=False)
    elapsed = (time.monotonic() - start) * 1000
    if done.returncode != 0:
        sys.exit(f"{kolp} --batch ended with {done.returncode}: {done.stderr.decode().strip()}")
    return elapsed


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    a, b, directory = (os.path.abspath(x) for x in sys.argv[1:4])
    rounds = int(sys.argv[4])
    run(a, directory)
    run(b, directory)
    times = {a: [], b: []}
    for r in range(rounds):
        for kolp in ((a, b) if r % 2 == 0 else (b, a)):
            times[kolp].append(run(kolp, directory))
    ratios = [tb / ta for ta, tb in zip(times[a], times[b])]
    for kolp in (a, b):
        print(f"{kolp}: median {statistics.median(times[kolp]):.1f} ms "
              f"({min(times[kolp]):.1f} to {max(times[kolp]):.1f})")
    print(f"B / A: {statistics.median(ratios):.3f} ({min(ratios):.3f} to {max(ratios):.3f}), {rounds} rounds")


if __name__ == "__main__":
    main()
