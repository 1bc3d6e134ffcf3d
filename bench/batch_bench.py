#!/usr/bin/env python3
"""The whole program in batch mode against ripgrep and a plain loop over the same files, warm.

  batch_bench.py KOLP LOOP DIR LINES ENTRIES ROUNDS [LABEL]

DIR is a directory made by `kolp_bench_index make DIR COUNT [MIX]`, which printed LINES (the
listing lines the pass counts) and ENTRIES (the catalog entries it writes) and wrote DIR.names.
LABEL begins each line (the mix's name, say). Three whole processes take turns in every round,
one right after the other, in an order that moves on by one each round, on the page cache as
the rounds before left it (one unmeasured round warms it), each timed from its start to its
exit:

  - kolp --batch in DIR (its catalog written, its count line checked against LINES and ENTRIES);
  - ripgrep, as a user would pull the subject line out of many files and keep them:
    rg -m1 -H -e '^\\.\\.' -e SUBJECT: -e Subject: . > FILE, its output in a file beside DIR;
  - LOOP (kolp_bench_loop) over the listed files on 8 threads: open, read 4 KiB, close.

The ratios are the medians of the rounds' own ratios (kolp's time over ripgrep's, kolp's over
the loop's, each from the same round), with their lowest and highest: the machine is shared,
and a pair of runs right after one another sees the same load.
"""

import os
import statistics
import subprocess
import sys
import time

RIPGREP_TARGET = 0.9
LOOP_TARGET = 1.5
RIPGREP = ["rg", "-m1", "-H", "-e", r"^\.\.", "-e", "SUBJECT:", "-e", "Subject:", "."]


def timed(command, cwd, stdout):
    start = time.monotonic()
    done = subprocess.run(command, cwd=cwd, stdout=stdout, stderr=subprocess.PIPE, check=False)
    elapsed = (time.monotonic() - start) * 1000
    return elapsed, done


def run_kolp(kolp, directory, lines, entries):
    env = dict(os.environ)
    env.pop("KOLP_READ_AHEAD", None)
    start = time.monotonic()
    done = subprocess.run([kolp, "--batch"], cwd=directory, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, check=False)
    elapsed = (time.monotonic() - start) * 1000
    if done.returncode != 0:
        sys.exit(f"kolp --batch ended with {done.returncode}: {done.stderr.strip()}")
    counts = f"{lines} directory file lines processed, {entries} files indexed"
    if counts not in done.stdout:
        sys.exit(f"kolp --batch said {done.stdout.strip()!r}, not {counts!r}")
    return elapsed


def run_ripgrep(directory, output):
    with open(output, "w") as out:
        elapsed, done = timed(RIPGREP, directory, out)
    if done.returncode != 0:
        sys.exit(f"ripgrep ended with {done.returncode}: {done.stderr.decode().strip()}")
    return elapsed


def run_loop(loop, directory, names):
    elapsed, done = timed([loop, directory, names, "8"], None, subprocess.PIPE)
    if done.returncode != 0 or int(done.stdout) == 0:
        sys.exit(f"the plain loop ended with {done.returncode}: {done.stderr.decode().strip()}")
    return elapsed


def spread(values):
    return f"{statistics.median(values):.2f} ({min(values):.2f} to {max(values):.2f})"


def main():
    if len(sys.argv) not in (7, 8):
        sys.exit(__doc__)
    kolp, loop, directory = (os.path.abspath(a) for a in sys.argv[1:4])
    lines, entries, rounds = int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
    label = sys.argv[7] + " " if len(sys.argv) == 8 else ""
    names = directory + ".names"
    output = directory + ".rg-out"
    readers = {
        "kolp": lambda: run_kolp(kolp, directory, lines, entries),
        "ripgrep": lambda: run_ripgrep(directory, output),
        "loop": lambda: run_loop(loop, directory, names),
    }
    order = list(readers)
    for name in order:
        readers[name]()  # the warming round
    times = {name: [] for name in order}
    for r in range(rounds):
        for name in order[r % 3:] + order[:r % 3]:
            times[name].append(readers[name]())
    os.remove(output)
    to_ripgrep = [k / g for k, g in zip(times["kolp"], times["ripgrep"])]
    to_loop = [k / p for k, p in zip(times["kolp"], times["loop"])]
    print(f"{label}rounds {rounds}, warm, whole processes")
    for name in order:
        print(f"{label}{name:8} median {statistics.median(times[name]):8.1f} ms"
              f" ({min(times[name]):.1f} to {max(times[name]):.1f})")
    verdict = lambda ratio, target: "PASS" if statistics.median(ratio) <= target else "FAIL"
    print(f"{label}kolp / ripgrep {spread(to_ripgrep)} (target at most {RIPGREP_TARGET}) "
          f"{verdict(to_ripgrep, RIPGREP_TARGET)}")
    print(f"{label}kolp / the loop on 8 threads {spread(to_loop)} (target at most {LOOP_TARGET}) "
          f"{verdict(to_loop, LOOP_TARGET)}")


if __name__ == "__main__":
    main()
