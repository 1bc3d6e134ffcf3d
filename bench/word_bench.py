#!/usr/bin/env python3
"""The index pass over Word 97-2003 letters against antiword, the program a user would run to
pull out their text.

  word_bench.py KOLP KOLPENT DIR ROUNDS PROCESSES

DIR holds 1,000 letters that LibreOffice wrote as Word 97-2003 documents (`soffice --headless
--convert-to "doc:MS Word 97"`) from the flat OpenDocument texts of documents_bench.py, made
once and kept while DIR stays: one to three pages each, a third with a Subject: paragraph below
the letterhead, a third with a two-dot first paragraph, a third with only their subject
property, each giving one entry.

Every round runs, one right after the other, on the same files:

  - `kolp --batch` in DIR (its DIRLIST made once by kolpent): the whole program, from its start
    to its end, CATALOG written; the first run is checked for each letter's entry;
  - a loop of `antiword FILE` over the letters, one after the other, its output on /dev/null:
    what the figure compares kolp with;
  - the same antiword runs PROCESSES at a time (xargs -P), as figure 7 runs its tools, for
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
    """The letters, made unless DIR already holds them; three LibreOffice at once."""
    done = os.path.join(directory, ".made")
    if os.path.exists(done):
        return
    os.makedirs(directory, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        sources = []
        for number in range(COUNT):
            source = os.path.join(work, "w%04d.fodt" % number)
            with open(source, "w", encoding="utf-8") as out:
                out.write(letter(number)[0])
            sources.append(source)

        # One LibreOffice converts at most 247 files of a longer list: each takes a hundred.
        def convert(part):
            for first in range(part * 100, len(sources), 300):
                subprocess.run(["soffice", "-env:UserInstallation=file://%s/profile-%d" % (work, part),
                                "--headless", "--convert-to", "doc:MS Word 97", "--outdir", directory]
                               + sources[first:first + 100],
                               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        with concurrent.futures.ThreadPoolExecutor(3) as pool:
            for conversion in [pool.submit(convert, part) for part in range(3)]:
                conversion.result()
    made = [name for name in os.listdir(directory) if name.endswith(".doc")]
    if len(made) != COUNT:
        sys.exit("word_bench.py: LibreOffice made %d documents of %d" % (len(made), COUNT))
    open(done, "w").close()


def check_catalog(directory):
    """The catalog gives each letter the entry of its text or its subject property."""
    with open(os.path.join(directory, "CATALOG"), "rb") as f:
        lines = f.read().split(b"\x1a")[0].decode("latin-1").split("\r\n")
    entries = {line[:12]: line[13:] for line in lines if line[8:9] == "." and line[12:13] == ":"}
    expected = {"W%04d   .DOC" % number: letter(number)[1] for number in range(COUNT)}
    if entries != expected:
        wrong = sorted(name for name in expected if entries.get(name) != expected[name])
        sys.exit("word_bench.py: %d letters without their entry, among them %s: %r"
                 % (len(wrong), wrong[0], entries.get(wrong[0])))


def run_loop(files):
    """antiword over the letters, one after the other."""
    took, done = timed(["sh", "-c", 'for f in "$@"; do antiword "$f" || exit 1; done', "loop"] + files)
    if done.returncode != 0:
        sys.exit("word_bench.py: antiword failed (status %d)" % done.returncode)
    return took


def run_together(files, processes):
    """antiword over the letters, `processes` at a time."""
    took, done = timed(["xargs", "-0", "-P", str(processes), "-n", "1", "antiword"], input="\0".join(files).encode())
    if done.returncode != 0:
        sys.exit("word_bench.py: antiword failed (status %d)" % done.returncode)
    return took


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    kolp, kolpent, directory = (os.path.abspath(a) for a in sys.argv[1:4])
    rounds, processes = int(sys.argv[4]), int(sys.argv[5])
    make(directory)
    files = files_of(directory, "doc")
    # kolpent makes DIRLIST and runs the pass once, which warms the page cache.
    subprocess.run([kolpent, "--batch", directory], check=True, stdout=subprocess.DEVNULL)
    check_catalog(directory)
    run_loop(files)
    print("documents %d (Word 97-2003), rounds %d, antiword in a loop and %d at a time"
          % (COUNT, rounds, processes))
    ratios, together_ratios, passes, loops, togethers = [], [], [], [], []
    for number in range(1, rounds + 1):
        pass_time = run_kolp(kolp, directory)
        loop_time = run_loop(files)
        together_time = run_together(files, processes)
        passes.append(pass_time)
        loops.append(loop_time)
        togethers.append(together_time)
        ratios.append(pass_time / loop_time)
        together_ratios.append(pass_time / together_time)
        print("  round %2d: kolp %7.1f ms, the loop %7.1f ms, %d at a time %7.1f ms, ratio %.3f (%.2f)"
              % (number, pass_time * 1000, loop_time * 1000, processes, together_time * 1000, ratios[-1],
                 together_ratios[-1]))
    ratio = statistics.median(ratios)
    print("kolp --batch:             median %.1f ms" % (statistics.median(passes) * 1000))
    print("antiword in a loop:       median %.1f ms" % (statistics.median(loops) * 1000))
    print("antiword %d at a time:     median %.1f ms, ratio %.2f (no target)"
          % (processes, statistics.median(togethers) * 1000, statistics.median(together_ratios)))
    print("ratio to the loop, median of the rounds %.3f (target at most %.2f) %s"
          % (ratio, TARGET, "PASS" if ratio <= TARGET else "FAIL"))


if __name__ == "__main__":
    main()
