#!/usr/bin/env python3
"""Word processors' documents, PDFs and text files of other systems, read by the real programs
in a tmux pane.

  documents_checks.py --kolp KOLP --kolpent KOLPENT --testdata DIR CHECK

letters: kolpent on a directory of LibreOffice letters in four formats (the committed
  fixtures of DIR: OpenDocument, Office Open XML, PDF, Word 97-2003) and of text files as Notepad, PowerShell and macOS save them: CATALOG holds
  the entries the rules give, and nothing is written beside the documents but DIRLIST and
  CATALOG.
term_during_slow_pdf, hup_during_slow_pdf: kolp ended by SIGTERM, or by the terminal's
  hang-up, while its reader process reads a PDF that keeps it busy for many seconds: the run
  ends within the document's time limit and a second, as a break does, with CATALOG closed
  complete, and neither kolp nor a reader process is left.
"""

import os
import shutil
import signal
import sys
import tempfile
import time

from tmux_harness import CheckFailed, Pane, expect, gone, reading, run_script  # noqa: E402
from kolp_screens import answer_the_questions  # noqa: E402

TIME_LIMIT = 1.0  # of one document in a reader process (document_limits.h)

# The cases of the fixtures, each in the formats it was made in, and the descriptions each
# gives by the rules.
CASES = {
    "subject": ["Roof repairs for the grist mill"],
    "comment": ["Minutes of the spring meeting"],
    "late": ["Grant for the grist mill roof"],        # the subject property
    "title": ["Letter to the mill trust"],            # the title property
    "neither": [],
    "several": ["Slates for the wheel house", "Timber for the sluice gate", "Paint for the railings"],
    "table": ["Bell tower repairs Page 1 of 2"],     # a table row is one line
    "memo": ["Bell tower repairs"],                   # the subject beside its cell
    "list": ["Jobs for the church fete"],
    "accents": ["Reunion du comite - roof repairs"],
}

# Text files saved by other systems: Notepad's UTF-8 after a byte-order mark, UTF-16 after its
# mark (the low byte first as Notepad writes it, the high byte first), and macOS's accents as
# combining marks.
TEXTS = {
    "notepad.txt": (b"\xef\xbb\xbf..Notepad memo\r\n", "Notepad memo"),
    "unicode.txt": (b"\xff\xfe" + "..Unicode memo\r\n".encode("utf-16-le"), "Unicode memo"),
    "bigend.txt": (b"\xfe\xff" + "Subject: caf\u00e9 \u2014 big end first\r\n".encode("utf-16-be"),
                   "cafe - big end first"),
    "mac.txt": ("Subject: cafe\u0301 re\u0301sume\u0301\n".encode("utf-8"), "cafe resume"),
}

HEADER_END = b"Page  1\r\n \r\n"


def catalog_entries(directory):
    """The entries of CATALOG, checked to be closed complete: (name, description) pairs."""
    with open(os.path.join(directory, "CATALOG"), "rb") as f:
        data = f.read()
    expect(len(data) > 0 and len(data) % 128 == 0, "CATALOG is %d bytes, not whole blocks" % len(data))
    end = data.find(b"\x1a")
    expect(end >= 0, "CATALOG has no Ctrl-Z")
    text = data[:end]
    start = text.find(HEADER_END)
    expect(start >= 0, "CATALOG has no page header: %r" % text[:90])
    lines = text[start + len(HEADER_END):].split(b"\r\n")
    expect(lines[-1] == b"", "CATALOG's last line has no CR LF")
    return [(line[:12].decode("latin-1"), line[13:].decode("latin-1")) for line in lines[:-1]]


def dos_name(name):
    base, extension = os.path.splitext(name)
    return "%-8s.%-3s" % (base.upper(), extension[1:].upper())


def check_letters(options):
    work = tempfile.mkdtemp(prefix="kolp-letters-")
    try:
        documents = []
        for case in CASES:
            for extension in ("odt", "docx", "pdf", "doc"):
                name = "%s.%s" % (case, extension)
                shutil.copy(os.path.join(options.testdata, name), work)
                documents.append(name)
        for name, (data, _) in TEXTS.items():
            with open(os.path.join(work, name), "wb") as out:
                out.write(data)
            documents.append(name)
        with Pane([options.kolpent, work]) as pane:
            answer_the_questions(pane)
            pane.wait_for_row(9, " " * 13 + "Print Report from CATALOG Now?")
            pane.literal("n")
            pane.expect_given_back(status=0)
        entries = catalog_entries(work)
        # Names that fit the DOS form are listed as they are; a .docx under the alias kolpent
        # gives it, whose extension is DOC.
        expected = []
        for case, descriptions in CASES.items():
            for extension in ("odt", "pdf"):
                expected += [(dos_name("%s.%s" % (case, extension)), d) for d in descriptions]
        expected += [(dos_name(name), description) for name, (_, description) in TEXTS.items()]
        fitting = sorted(entry for entry in entries if not entry[0].endswith(".DOC"))
        expect(fitting == sorted(expected),
               "entries of the .odt, .pdf and text files:\n%s\nexpected:\n%s" % (fitting, sorted(expected)))
        # A .doc is listed under its own name, a .docx under the alias kolpent gives it: both
        # with the extension DOC.
        word = sorted(d for name, d in entries if name.endswith(".DOC"))
        expect(word == sorted(2 * [d for descriptions in CASES.values() for d in descriptions]),
               "entries of the .docx and .doc files: %s" % word)
        left = sorted(os.listdir(work))
        expect(left == sorted(documents + ["DIRLIST", "CATALOG"]), "the directory holds %r" % left)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def children(pid):
    pids = []
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/children" % (pid, task)) as f:
            pids += [int(p) for p in f.read().split()]
    return pids


def check_during_slow_pdf(options, signal_number):
    work = tempfile.mkdtemp(prefix="kolp-slow-")
    try:
        with open(os.path.join(work, "A.TXT"), "wb") as out:
            out.write(b"..a\r\n")
        with open(os.path.join(work, "Z.TXT"), "wb") as out:
            out.write(b"..z\r\n")
        shutil.copy(os.path.join(options.testdata, "slow.pdf"), os.path.join(work, "SLOW.PDF"))
        with open(os.path.join(work, "DIRLIST"), "wb") as out:
            out.write(b"A        TXT        5  12-24-26  10:00a\r\n"
                      b"SLOW     PDF     7974  12-24-26  10:01a\r\n"
                      b"Z        TXT        5  12-24-26  10:02a\r\n\x1a")
        with Pane([options.kolp], cwd=work) as pane:
            pid = pane.pid()
            answer_the_questions(pane)
            readers = []
            pane.wait_for(lambda: any(reading(child, "SLOW.PDF") for child in children(pid)),
                          "a reader process to read SLOW.PDF")
            readers = children(pid)
            time.sleep(0.1)
            start = time.monotonic()
            if signal_number is None:
                pane.run_tmux("kill-pane", "-t", "check")  # the pseudo-terminal hangs up
            else:
                os.kill(pid, signal_number)
            limit = TIME_LIMIT + 1.0
            while time.monotonic() < start + limit and not gone(pid):
                time.sleep(0.005)
            took = time.monotonic() - start
            expect(gone(pid), "kolp still runs %.1f s after the %s" % (limit, "hang-up" if signal_number is None else "signal"))
            print("kolp ended %.2f s after the %s" % (took, "hang-up" if signal_number is None else "signal"))
            if signal_number is not None:
                pane.expect_given_back(status=128 + signal_number)
                expect(any("*Break*" in row for row in pane.rows()), "no *Break* on the screen")
            for reader in readers:
                expect(gone(reader), "the reader process %d is still there" % reader)
        # The pass was not over: no new CATALOG, and nothing of the one it had begun is left.
        left = sorted(os.listdir(work))
        expect(left == ["A.TXT", "DIRLIST", "SLOW.PDF", "Z.TXT"], "the directory holds %r" % left)
    finally:
        shutil.rmtree(work, ignore_errors=True)


CHECKS = {
    "letters": check_letters,
    "term_during_slow_pdf": lambda options: check_during_slow_pdf(options, signal.SIGTERM),
    "hup_during_slow_pdf": lambda options: check_during_slow_pdf(options, None),
}


if __name__ == "__main__":
    sys.exit(run_script(__doc__, CHECKS, kolp=os.path.abspath, kolpent=os.path.abspath,
                        testdata=os.path.abspath))
