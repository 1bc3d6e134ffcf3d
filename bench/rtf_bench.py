#!/usr/bin/env python3
"""The index pass over letters in RTF against unrtf, the program a user would run to pull out
their text.

  rtf_bench.py KOLP KOLPENT DIR ROUNDS PROCESSES

DIR holds 1,000 letters that LibreOffice wrote as RTF (`soffice --headless --convert-to rtf`)
from the flat OpenDocument texts of documents_bench.py, made once and kept while DIR stays:
one to three pages each, a third with a Subject: paragraph below the letterhead, a third with a
two-dot first paragraph, a third with only their subject property, each giving one entry.

Every round runs, one right after the other, on the same files:

  - `kolp --batch` in DIR (its DIRLIST made once by kolpent): the whole program, from its start
    to its end, CATALOG written; the first run is checked for each letter's entry;
  - a loop of `unrtf --text FILE` over the letters, one after the other, its output on
    /dev/null: what the figure compares kolp with;
  - the same unrtf runs PROCESSES at a time (xargs -P), as figure 7 runs its tools, for
    comparison only.

The figure is the median of the rounds' ratios, kolp's time over the loop's; the medians of
the three times are printed as well. One unmeasured round warms the page cache.
"""

import concurrent.futures
import os
import statistics
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # documents_bench is imported from the source tree
from documents_bench import COUNT, files_of, letter, run_kolp, timed

TARGET = 0.2


def make(directory):
    """The letters, made unless DIR already holds them; four LibreOffice at once."""
    done = os.path.join(directory, ".made")
    if os.path.exists(done):
        return
    os.makedirs(directory, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        sources = []
        for number in range(COUNT):
            source = os.path.join(work, "l%04d.fodt" % number)
            with open(source, "w", encoding="utf-8") as out:
                out.write(letter(number)[0])
            sources.append(source)

        # One LibreOffice converts at most 247 files of a longer list (and says nothing of
        # the rest): each takes a hundred, with a profile of its own.
        def convert(part):
            for first in range(part * 100, COUNT, 400):
                subprocess.run(["soffice", "-env:UserInstallation=file://%s/profile-%d" % (work, part),
                                "--headless", "--convert-to", "rtf", "--outdir", directory]
                               + sources[first:first + 100],
                               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            for conversion in [pool.submit(convert, part) for part in range(4)]:
                conversion.result()
    made = files_of(directory, "rtf")
    if len(made) != COUNT:
        sys.exit("rtf_bench.py: LibreOffice made %d letters of %d" % (len(made), COUNT))
    open(done, "w").close()


def check_entries(directory):
    """Each letter's entry in CATALOG, as its flat source says."""
    with open(os.path.join(directory, "CATALOG"), "rb") as catalog:
        entries = set(line.split(b":", 1)[1].decode("ascii") for line in catalog.read().split(b"\r\n")
                      if b".RTF:" in line)
    missing = [number for number in range(COUNT) if letter(number)[1] not in entries]
    if missing:
        sys.exit("rtf_bench.py: %d letters gave not their entry, the first l%04d.rtf" % (len(missing), missing[0]))


def run_unrtf(directory, processes):
    """unrtf over the letters, `processes` at a time: one is a loop, one letter after the other."""
    names = "\0".join(files_of(directory, "rtf")).encode()
    took, _ = timed(["xargs", "-0", "-P", str(processes), "-I{}", "unrtf", "--text", "{}"], input=names)
    return took


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    kolp, kolpent, directory = (os.path.abspath(a) for a in sys.argv[1:4])
    rounds, processes = int(sys.argv[4]), int(sys.argv[5])
    make(directory)
    # kolpent makes DIRLIST and runs the pass once, which warms the page cache.
    subprocess.run([kolpent, "--batch", directory], check=True, stdout=subprocess.DEVNULL)
    check_entries(directory)
    run_unrtf(directory, processes)
    print("letters %d in RTF, rounds %d; unrtf in a loop, and %d processes at a time" % (COUNT, rounds, processes))
    ratios, parallelRatios, passes, loops, parallels = [], [], [], [], []
    for number in range(1, rounds + 1):
        passes.append(run_kolp(kolp, directory))
        loops.append(run_unrtf(directory, 1))
        parallels.append(run_unrtf(directory, processes))
        ratios.append(passes[-1] / loops[-1])
        parallelRatios.append(passes[-1] / parallels[-1])
        print("  round %2d: kolp %7.1f ms, unrtf loop %7.1f ms, ratio %.3f; %d at a time %7.1f ms, ratio %.3f"
              % (number, passes[-1] * 1000, loops[-1] * 1000, ratios[-1], processes, parallels[-1] * 1000,
                 parallelRatios[-1]))
    ratio = statistics.median(ratios)
    print("kolp --batch:                 median %.1f ms" % (statistics.median(passes) * 1000))
    print("unrtf in a loop:              median %.1f ms" % (statistics.median(loops) * 1000))
    print("unrtf, %d at a time:           median %.1f ms, ratio %.3f (no target)"
          % (processes, statistics.median(parallels) * 1000, statistics.median(parallelRatios)))
    print("ratio to the loop, median of the rounds %.3f (target at most %.2f) %s"
          % (ratio, TARGET, "PASS" if ratio <= TARGET else "FAIL"))


if __name__ == "__main__":
    main()
