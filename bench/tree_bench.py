#!/usr/bin/env python3
"""A whole tree cataloged in one run against ripgrep over the same tree, warm and cold, and
the peak memory of the run for trees of few and of many directories.

  tree_bench.py KOLPENT WORK ROUNDS

In WORK it makes the trees (removed at the end): 2,000 directories of 50 documents, 200 of 50,
and 20 of 5,000, each document 4 KiB or less, a third marked by a two-dot line, a third by a
Subject line, the rest by neither. Side by side in each round, in an order that moves on by
one each round:

  - kolpent --batch --recursive TREE, from its start to its exit (every directory's DIRLIST
    and CATALOG written, its count lines checked);
  - ripgrep as a user would pull the subject lines out of the tree and keep them:
    rg -m1 -H -e '^\\.\\.' -e SUBJECT: -e Subject: TREE > FILE.

Warm: one unmeasured round first. Cold: the page cache dropped before each run (root only;
otherwise the cold figures are left out and said so). The ratios are the medians of the
rounds' own ratios, with their lowest and highest. The peak memory is the run's maximum
resident set, as GNU time reports it, over the trees of 200 and 2,000 directories.
"""

import os
import random
import shutil
import statistics
import subprocess
import sys
import time

WARM_TARGET = 1.5
COLD_TARGET = 1.0
MEMORY_TARGET_MIB = 64
RIPGREP = ["rg", "-m1", "-H", "-e", r"^\.\.", "-e", "SUBJECT:", "-e", "Subject:"]


def make_tree(top, directories, documents, seed):
    """The tree, and the count line's two numbers for each directory (all are alike)."""
    chance = random.Random(seed)
    os.makedirs(top)
    width = len(str(directories - 1))
    for d in range(directories):
        # Two levels, as letters are kept: a year, then a box of it.
        path = os.path.join(top, f"y{d // 50:02d}", f"box{d:0{width}d}")
        os.makedirs(path)
        for k in range(documents):
            kind = k % 3
            head = (f"..Letter {k} of box {d}\r\n" if kind == 0 else
                    f"To: Ann\r\nSubject: letter {k} of box {d}\r\n\r\n" if kind == 1 else
                    "Dear Ann,\r\n\r\n")
            body = "Text of the letter, as such letters go on for a while.\r\n"
            size = chance.randint(200, 4096)
            text = (head + body * (size // len(body) + 1))[:size]
            with open(os.path.join(path, f"L{k:05d}.TXT"), "w", newline="") as f:
                f.write(text)
    return directories + (directories + 49) // 50 + 1


def drop_page_cache():
    subprocess.run(["sync"], check=True)
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def can_drop_page_cache():
    try:
        drop_page_cache()
        return True
    except OSError:
        return False


def run_kolpent(kolpent, tree, directories, cold):
    env = dict(os.environ)
    env.pop("KOLP_READ_AHEAD", None)
    if cold:
        drop_page_cache()
    start = time.monotonic()
    done = subprocess.run([kolpent, "--batch", "--recursive", tree], env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, check=False)
    elapsed = (time.monotonic() - start) * 1000
    if done.returncode != 0:
        sys.exit(f"kolpent --batch --recursive ended with {done.returncode}: {done.stderr.strip()[:400]}")
    lines = done.stdout.splitlines()
    if len(lines) != directories:
        sys.exit(f"kolpent --batch --recursive told {len(lines)} count lines, not {directories}")
    return elapsed


def run_ripgrep(tree, output, cold):
    if cold:
        drop_page_cache()
    with open(output, "w") as out:
        start = time.monotonic()
        done = subprocess.run(RIPGREP + [tree], stdout=out, stderr=subprocess.PIPE, check=False)
        elapsed = (time.monotonic() - start) * 1000
    if done.returncode != 0:
        sys.exit(f"ripgrep ended with {done.returncode}: {done.stderr.decode().strip()}")
    return elapsed


def spread(values):
    return f"{statistics.median(values):.2f} x ({min(values):.2f} to {max(values):.2f})"


def compare(name, kolpent, tree, directories, rounds, cold, target):
    output = tree + ".rg"
    if not cold:
        run_kolpent(kolpent, tree, directories, False)
        run_ripgrep(tree, output, False)
    ratios, ours, theirs = [], [], []
    for r in range(rounds):
        if r % 2 == 0:
            k = run_kolpent(kolpent, tree, directories, cold)
            g = run_ripgrep(tree, output, cold)
        else:
            g = run_ripgrep(tree, output, cold)
            k = run_kolpent(kolpent, tree, directories, cold)
        ours.append(k)
        theirs.append(g)
        ratios.append(k / g)
    os.remove(output)
    ratio = statistics.median(ratios)
    verdict = "PASS" if ratio <= target else "FAIL"
    print(f"{name}: kolpent --batch --recursive {statistics.median(ours):.0f} ms, "
          f"ripgrep {statistics.median(theirs):.0f} ms (medians of {rounds})")
    print(f"{name}: ratio {spread(ratios)}, target at most {target} x: {verdict}")


def peak_memory_kib(kolpent, tree, directories):
    done = subprocess.run(["/usr/bin/time", "-f", "%M", kolpent, "--batch", "--recursive", tree],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"kolpent --batch --recursive ended with {done.returncode}: {done.stderr.strip()[:400]}")
    if len(done.stdout.splitlines()) != directories:
        sys.exit("kolpent --batch --recursive did not tell a count line for each directory")
    return int(done.stderr.strip().splitlines()[-1])


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    kolpent, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    cold = can_drop_page_cache()
    try:
        small = os.path.join(work, "200x50")
        many = os.path.join(work, "2000x50")
        large = os.path.join(work, "20x5000")
        count_small = make_tree(small, 200, 50, 1)
        count_many = make_tree(many, 2000, 50, 2)
        count_large = make_tree(large, 20, 5000, 3)
        for name, tree, count in (("2,000 directories of 50", many, count_many),
                                  ("20 directories of 5,000", large, count_large)):
            compare(f"warm, {name}", kolpent, tree, count, rounds, False, WARM_TARGET)
            if cold:
                compare(f"cold, {name}", kolpent, tree, count, max(rounds // 2, 3), True, COLD_TARGET)
            else:
                print(f"cold, {name}: left out (dropping the page cache needs root)")
        peaks = [peak_memory_kib(kolpent, small, count_small), peak_memory_kib(kolpent, many, count_many)]
        verdict = "PASS" if max(peaks) <= MEMORY_TARGET_MIB * 1024 else "FAIL"
        print(f"peak memory: {peaks[0] / 1024:.1f} MiB for 200 directories, {peaks[1] / 1024:.1f} MiB for 2,000; "
              f"target at most {MEMORY_TARGET_MIB} MiB whatever the number: {verdict}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
