#!/usr/bin/env python3
"""kolpent's listing of a large directory against `ls -l` of the same directory.

  kolpent_bench.py KOLPENT DIR COUNT ROUNDS

Makes DIR afresh with COUNT names (about 30 s for a million): of every four, two in the 8.3
form in capitals (D0000000.TXT, as a DOS disk copied over gives them), one in small letters
(d0000002.txt) and one long name listed under an alias, so that its DIRLIST line carries the
long name too ("Letter 0000003 to the garden club.txt", "Minutes of meeting 0000007.doc",
"Scan 0000011.pdf", "r\u00e9union 0000015.txt" in turn). Every file is a small document
(200 to 3,199 bytes, held sparse, so that a million of them take no room on the disk).

Both run as a user runs them, in the C locale, one right after the other in every round, after
one unmeasured run of each that warms the caches:

  - `ls -l DIR` with its output going to a file beside DIR;
  - the real kolpent, `kolpent --batch DIR`, copied beside a stand-in kolp that answers
    --version as kolp does and otherwise only puts the new listing in place, as kolp does at
    the end of its pass: the read of the DIRLIST it replaces (every round after the first
    keeps the aliases of the one before), the listing, the new DIRLIST written (fsync
    included), the start of kolp and the rename.

Each reports its wall time and its peak resident memory (the maximum resident set of the
process as GNU time reports it, which keeps kolpent's peak across its exec of kolp). The figures are the
medians of the rounds; the ratios are those of the medians. Every DIRLIST is checked: one line
per name and the eight others, and the long name on the line of every alias.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TARGET = 1.0
LONG_NAMES = ["Letter %07d to the garden club.txt", "Minutes of meeting %07d.doc", "Scan %07d.pdf",
              "r\u00e9union %07d.txt"]


def name_of(i):
    kind = i % 4
    if kind < 2:
        return "D%07d.TXT" % i
    if kind == 2:
        return "d%07d.txt" % i
    return LONG_NAMES[i // 4 % len(LONG_NAMES)] % i


def make_directory(path, count):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    for i in range(count):
        fd = os.open(os.path.join(path, name_of(i)), os.O_CREAT | os.O_WRONLY, 0o644)
        os.ftruncate(fd, 200 + i % 3000)
        os.close(fd)
    subprocess.run(["sync"], check=True)


def stand_in_kolpent(kolpent):
    """A copy of kolpent with a kolp beside it that answers --version and otherwise only
    renames the new listing it is given over DIRLIST."""
    bin_dir = tempfile.mkdtemp(prefix="kolpent-bench-")
    shutil.copy(kolpent, os.path.join(bin_dir, "kolpent"))
    with open(os.path.join(bin_dir, "kolp"), "w") as f:
        f.write("#!/bin/sh\nif [ \"$1\" = --version ]; then echo 'kolp 1.0.0'; exit 0; fi\n"
                "for a; do case $a in --listing=*) exec mv -- \"${a#--listing=}\" DIRLIST;; esac; done\n"
                "exit 1\n")
    os.chmod(os.path.join(bin_dir, "kolp"), 0o755)
    return bin_dir


def measured(argv, output):
    """Runs argv with stdout to `output`: wall time in ms and peak resident memory in KiB.

    The program is started by GNU time, which reports it: a child's peak is at least what its
    parent held when it forked, and time holds a megabyte or two, where this script holds tens."""
    env = dict(os.environ, LC_ALL="C")
    with tempfile.NamedTemporaryFile() as report, open(output, "wb") as out:
        start = time.monotonic()
        done = subprocess.run(["/usr/bin/time", "-f", "%x %M", "-o", report.name, *argv],
                              stdin=subprocess.DEVNULL, stdout=out, env=env)
        elapsed = (time.monotonic() - start) * 1000
        status, kib = open(report.name).read().split()[-2:]
    if done.returncode != 0 or status != "0":
        sys.exit("kolpent_bench: %s failed (status %d)" % (argv[0], done.returncode))
    return elapsed, int(kib)


def check_dirlist(path, count):
    with open(os.path.join(path, "DIRLIST"), "rb") as f:
        data = f.read()
    lines = data[:data.index(b"\x1a")].split(b"\r\n")[:-1]
    # The names, DIRLIST itself (listed also before it is written), the two dot entries, two
    # empty lines, the volume, directory and summary lines.
    if len(lines) != count + 8:
        sys.exit("kolpent_bench: DIRLIST has %d lines, %d expected" % (len(lines), count + 8))
    with_long_name = sum(1 for line in lines if b"~" in line[:8] and len(line) > 40)
    if with_long_name != count // 4:
        sys.exit("kolpent_bench: %d alias lines with a long name, %d expected" % (with_long_name, count // 4))


def main():
    kolpent, path, count, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    make_directory(path, count)
    bin_dir = stand_in_kolpent(kolpent)
    listing = path.rstrip("/") + ".ls-output"
    try:
        ls = ["ls", "-l", path]
        ent = [os.path.join(bin_dir, "kolpent"), "--batch", path]
        measured(ls, listing)
        measured(ent, os.devnull)
        check_dirlist(path, count)
        print("names %d, a quarter of them under aliases; rounds %d" % (count, rounds))
        ls_runs, ent_runs = [], []
        for round_number in range(1, rounds + 1):
            ls_runs.append(measured(ls, listing))
            ent_runs.append(measured(ent, os.devnull))
            check_dirlist(path, count)
            print("  round %d: ls -l %8.1f ms %7d KiB, kolpent %8.1f ms %7d KiB"
                  % (round_number, *ls_runs[-1], *ent_runs[-1]))
    finally:
        shutil.rmtree(bin_dir, ignore_errors=True)
        if os.path.exists(listing):
            os.remove(listing)
    ls_ms = statistics.median(r[0] for r in ls_runs)
    ls_kib = statistics.median(r[1] for r in ls_runs)
    ent_ms = statistics.median(r[0] for r in ent_runs)
    ent_kib = statistics.median(r[1] for r in ent_runs)
    print("ls -l:   median %.1f ms, peak %d KiB" % (ls_ms, ls_kib))
    print("kolpent: median %.1f ms, peak %d KiB" % (ent_ms, ent_kib))
    memory, elapsed = ent_kib / ls_kib, ent_ms / ls_ms
    print("memory kolpent / ls -l %.2f (target at most %.2f) %s"
          % (memory, TARGET, "PASS" if memory <= TARGET else "FAIL"))
    print("time   kolpent / ls -l %.2f (target at most %.2f) %s"
          % (elapsed, TARGET, "PASS" if elapsed <= TARGET else "FAIL"))


if __name__ == "__main__":
    main()
