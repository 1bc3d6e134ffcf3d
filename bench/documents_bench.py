#!/usr/bin/env python3
"""The index pass over letters of a word processor against the programs a user would run to
pull out their text.

  documents_bench.py KOLP KOLPENT DIR ROUNDS PROCESSES

DIR holds 1,000 letters written by LibreOffice, a third of each format: OpenDocument texts,
Office Open XML documents and PDFs (made once with `soffice --headless --convert-to` from flat
OpenDocument texts made here, and kept while DIR stays). Each letter is one to three pages long
and gives one entry: a third of them a Subject: paragraph below the letterhead, a third a
two-dot first paragraph, a third only their subject property.

Every round runs, one right after the other, on the same files:

  - `kolp --batch` in DIR (its DIRLIST made once by kolpent): the whole program, from its start
    to its end, CATALOG written; every run is checked for its 1,000 entries;
  - the text pulled out of the same files with PROCESSES processes at a time (xargs -P), as a
    user would: `pdftotext -l 2 FILE -` for each PDF, then `unzip -p FILE content.xml` for each
    OpenDocument text and `unzip -p FILE word/document.xml` for each Office Open XML document,
    their output on /dev/null.

The figure is the median of the rounds' ratios, kolp's time over theirs; the medians of both
times are printed as well. One unmeasured round warms the page cache.
"""

import concurrent.futures
import os
import statistics
import subprocess
import sys
import tempfile
import time
from xml.sax.saxutils import escape

COUNT = 1000
FORMATS = ("odt", "docx", "pdf")
NAMESPACES = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
              'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
              'xmlns:dc="http://purl.org/dc/elements/1.1/"')
WORDS = ("the mill trust met on Tuesday to go through the quotes for the roof, the sluice gate "
         "and the railings along the race; the treasurer reported that the grant covers half of "
         "the work and that the rest must come from the spring sale and the members").split()


def paragraph(text):
    return "<text:p>%s</text:p>" % escape(text)


def letter(number):
    """A flat OpenDocument text: its properties, letterhead and paragraphs, and the entry it gives."""
    kind = number % 3
    topic = "item %d of the works on the mill, %s" % (number, WORDS[number % len(WORDS)])
    subject = "Grant for %s" % topic if kind == 2 else None
    body = []
    if kind == 1:
        body.append(paragraph("..Notes on %s" % topic))
    body += [paragraph(line) for line in ("Fenwick Mill Trust", "The Old Granary, Mill Lane", "14 March 2027")]
    if kind == 0:
        body.append(paragraph("Subject: Quote for %s" % topic))
    body.append(paragraph("Dear members,"))
    for k in range(20 + number % 70):  # one to three pages
        start = (number + k) % len(WORDS)
        body.append(paragraph(" ".join(WORDS[start:] + WORDS[:start])[:200]))
    meta = "<dc:title>Letter %d to the trust</dc:title>" % number
    if subject:
        meta += "<dc:subject>%s</dc:subject>" % escape(subject)
    entry = {0: "Quote for ", 1: "Notes on ", 2: "Grant for "}[kind] + topic
    document = ('<?xml version="1.0" encoding="UTF-8"?><office:document %s office:version="1.3" '
                'office:mimetype="application/vnd.oasis.opendocument.text"><office:meta>%s</office:meta>'
                "<office:body><office:text>%s</office:text></office:body></office:document>\n"
                % (NAMESPACES, meta, "".join(body)))
    return document, entry[:65]


def make(directory):
    """The letters, made unless DIR already holds them; three LibreOffice at once, one a format."""
    done = os.path.join(directory, ".made")
    if os.path.exists(done):
        return
    os.makedirs(directory, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        sources = {kind: [] for kind in FORMATS}
        for number in range(COUNT):
            kind = FORMATS[number % 3]
            source = os.path.join(work, "l%04d.fodt" % number)
            with open(source, "w", encoding="utf-8") as out:
                out.write(letter(number)[0])
            sources[kind].append(source)
        filters = {"odt": "odt", "docx": "docx:MS Word 2007 XML", "pdf": "pdf:writer_pdf_Export"}

        # One LibreOffice converts at most 247 files of a longer list (and says nothing of
        # the rest): each takes a hundred.
        def convert(kind):
            for first in range(0, len(sources[kind]), 100):
                subprocess.run(["soffice", "-env:UserInstallation=file://%s/profile-%s" % (work, kind),
                                "--headless", "--convert-to", filters[kind], "--outdir", directory]
                               + sources[kind][first:first + 100],
                               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        with concurrent.futures.ThreadPoolExecutor(len(FORMATS)) as pool:
            for conversion in [pool.submit(convert, kind) for kind in FORMATS]:
                conversion.result()
    made = [name for name in os.listdir(directory) if name.startswith("l")]
    if len(made) != COUNT:
        sys.exit("documents_bench.py: LibreOffice made %d documents of %d" % (len(made), COUNT))
    open(done, "w").close()


def files_of(directory, extension):
    return sorted(os.path.join(directory, name) for name in os.listdir(directory)
                  if name.endswith("." + extension))


def timed(command, **options):
    start = time.monotonic()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **options)
    return time.monotonic() - start, done


def run_kolp(kolp, directory):
    took, done = timed([kolp, "--batch"], cwd=directory, stdin=subprocess.DEVNULL)
    counts = done.stdout.decode().strip()
    if done.returncode != 0 or not counts.endswith(" %d files indexed" % COUNT):
        sys.exit("documents_bench.py: kolp --batch gave %r (status %d)" % (counts, done.returncode))
    return took


def run_tools(directory, processes):
    """pdftotext and unzip over the same files, `processes` at a time."""
    total = 0.0
    for extension, command in (("pdf", ["pdftotext", "-l", "2", "{}", "-"]),
                               ("odt", ["unzip", "-p", "{}", "content.xml"]),
                               ("docx", ["unzip", "-p", "{}", "word/document.xml"])):
        names = "\0".join(files_of(directory, extension)).encode()
        took, _ = timed(["xargs", "-0", "-P", str(processes), "-I{}"] + command, input=names)
        total += took
    return total


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    kolp, kolpent, directory = (os.path.abspath(a) for a in sys.argv[1:4])
    rounds, processes = int(sys.argv[4]), int(sys.argv[5])
    make(directory)
    # kolpent makes DIRLIST and runs the pass once, which warms the page cache.
    subprocess.run([kolpent, "--batch", directory], check=True, stdout=subprocess.DEVNULL)
    run_tools(directory, processes)
    print("documents %d (%s), rounds %d, %d processes at a time for pdftotext and unzip"
          % (COUNT, ", ".join("%d %s" % (len(files_of(directory, e)), e) for e in FORMATS), rounds, processes))
    ratios, passes, tools = [], [], []
    for number in range(1, rounds + 1):
        pass_time = run_kolp(kolp, directory)
        tools_time = run_tools(directory, processes)
        passes.append(pass_time)
        tools.append(tools_time)
        ratios.append(pass_time / tools_time)
        print("  round %2d: kolp %7.1f ms, pdftotext and unzip %7.1f ms, ratio %.2f"
              % (number, pass_time * 1000, tools_time * 1000, ratios[-1]))
    ratio = statistics.median(ratios)
    print("kolp --batch:          median %.1f ms" % (statistics.median(passes) * 1000))
    print("pdftotext and unzip:   median %.1f ms" % (statistics.median(tools) * 1000))
    print("ratio, median of the rounds %.2f (target at most 0.50) %s" % (ratio, "PASS" if ratio <= 0.5 else "FAIL"))


if __name__ == "__main__":
    main()
