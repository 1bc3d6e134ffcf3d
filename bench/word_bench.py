#!/usr/bin/env python3
"""The index pass over Word 97-2003 letters against antiword, the reader of Word documents a
user would run to pull out their text.

  word_bench.py KOLP KOLPENT DIR ROUNDS PROCESSES

DIR holds 1,000 letters that LibreOffice writes as Word 97-2003 documents (`soffice --headless
--convert-to "doc:MS Word 97"`, from the flat OpenDocument texts of documents_bench.py: one to
three pages, a third of them with a Subject: paragraph below the letterhead, a third a two-dot
first paragraph, a third only their subject property; made once and kept while DIR stays).

The catalog of the first run is checked to give each letter its entry. Every round runs, one
right after the other, on the same files:

  - `kolp --batch` in DIR (its DIRLIST made once by kolpent): the whole program, from its start
    to its end, CATALOG written; every run is checked for its 1,000 entries;
  - `antiword FILE` for each letter, PROCESSES at a time (xargs -P), its output on /dev/null.

The figure is the median of the rounds' ratios, kolp's time over antiword's; the medians of both
times are printed as well. One unmeasured round warms the page cache.
"""

import concurrent.futures
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import documents_bench  # noqa: E402  (the letters and the timing of figure 7)

COUNT = documents_bench.COUNT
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
                out.write(documents_bench.letter(number)[0])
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
    expected = {"W%04d   .DOC" % number: documents_bench.letter(number)[1] for number in range(COUNT)}
    if entries != expected:
        wrong = sorted(name for name in expected if entries.get(name) != expected[name])
        sys.exit("word_bench.py: %d letters without their entry, among them %s: %r"
                 % (len(wrong), wrong[0], entries.get(wrong[0])))


def run_antiword(directory, processes):
    names = "\0".join(documents_bench.files_of(directory, "doc")).encode()
    took, done = documents_bench.timed(["xargs", "-0", "-P", str(processes), "-n", "1", "antiword"], input=names)
    if done.returncode != 0:
        sys.exit("word_bench.py: antiword failed (status %d)" % done.returncode)
    return took


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    kolp, kolpent, directory = (os.path.abspath(a) for a in sys.argv[1:4])
    rounds, processes = int(sys.argv[4]), int(sys.argv[5])
    make(directory)
    # kolpent makes DIRLIST and runs the pass once, which warms the page cache.
    subprocess.run([kolpent, "--batch", directory], check=True, stdout=subprocess.DEVNULL)
    check_catalog(directory)
    run_antiword(directory, processes)
    print("documents %d (Word 97-2003), rounds %d, %d processes at a time for antiword" % (COUNT, rounds, processes))
    ratios, passes, tools = [], [], []
    for number in range(1, rounds + 1):
        pass_time = documents_bench.run_kolp(kolp, directory)
        tools_time = run_antiword(directory, processes)
        passes.append(pass_time)
        tools.append(tools_time)
        ratios.append(pass_time / tools_time)
        print("  round %2d: kolp %7.1f ms, antiword %7.1f ms, ratio %.2f"
              % (number, pass_time * 1000, tools_time * 1000, ratios[-1]))
    ratio = statistics.median(ratios)
    print("kolp --batch:   median %.1f ms" % (statistics.median(passes) * 1000))
    print("antiword:       median %.1f ms" % (statistics.median(tools) * 1000))
    print("ratio, median of the rounds %.2f (target at most %.2f) %s"
          % (ratio, TARGET, "PASS" if ratio <= TARGET else "FAIL"))


if __name__ == "__main__":
    main()
