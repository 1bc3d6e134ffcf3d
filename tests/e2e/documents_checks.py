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
slow_pdfs_term, slow_pdfs_hup, slow_pdfs_int, slow_pdfs_quit, slow_pdfs_term_one_after_the_other:
  kolp --batch over thirty PDFs that each keep a reader busy past the time limit, with the
  read-ahead (and without it), ended by the signal two seconds in: it ends within a second
  with status 128 + N, the earlier CATALOG as it was and the line that says so, and no reader
  process left.
slow_pdfs_at_terminal: the same PDFs at a terminal: the count of listing lines on the screen
  moves while they are read, and Ctrl-\ ends the run within a second (status 131).
reader_missing, reader_not_executable, reader_ends_at_once, reader_installed: kolp copied to
  a bin directory of its own, without its reader program beside it or in ../libexec/kolp, with
  one there that may not be run, one that ends at once (as the real one does when a library
  it needs has gone), and with the package's layout: all but the last say on standard error,
  in one line naming the label, the program and where it was looked for, why it could not
  start; the run goes on with the letter and the PDF read as their bytes, and ends with
  status 1.
reader_missing_at_terminal: the same line at a terminal, standing below the screen once the
  terminal is given back, and status 1.
"""

import os
import shutil
import signal
import subprocess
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
    """The child processes of kolp now; a thread of kolp that ends meanwhile (the sweep of
    what earlier runs left ends soon after the start) has none."""
    pids = []
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                pids += [int(p) for p in f.read().split()]
        except (FileNotFoundError, ProcessLookupError):
            continue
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


SLOW_PDFS = 30
EARLIER_CATALOG = b"..the catalog of an earlier run\r\n\x1a"
LEFT = "kolp: CATALOG left as it was: the run ended before the new catalog was complete (%s)\n"


def slow_directory(options):
    """A.TXT, then thirty PDFs that each keep a reader busy for many seconds, and the catalog
    of an earlier run."""
    work = tempfile.mkdtemp(prefix="kolp-slow-pdfs-")
    with open(os.path.join(work, "A.TXT"), "wb") as out:
        out.write(b"..a\r\n")
    listing = [b"A        TXT        5  12-24-26  10:00a"]
    for k in range(1, SLOW_PDFS + 1):
        name = "SLOW%02d" % k
        shutil.copy(os.path.join(options.testdata, "slow.pdf"), os.path.join(work, name + ".PDF"))
        listing.append(b"%-8s PDF     7974  12-24-26  10:01a" % name.encode())
    with open(os.path.join(work, "DIRLIST"), "wb") as out:
        out.write(b"\r\n".join(listing) + b"\r\n\x1a")
    with open(os.path.join(work, "CATALOG"), "wb") as out:
        out.write(EARLIER_CATALOG)
    return work


def busy_readers(pid):
    """The reader processes of kolp that are reading one of the slow PDFs now."""
    return [child for child in children(pid)
            if any(reading(child, "SLOW%02d.PDF" % k) for k in range(1, SLOW_PDFS + 1))]


def wait_for_busy_readers(pid, seconds=20):
    """The reader processes of kolp busy with a slow PDF, once there are any: between two
    PDFs there may be a moment with none."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        readers = busy_readers(pid)
        if readers:
            return readers
        time.sleep(0.01)
    raise CheckFailed("timed out waiting for a reader process to read a slow PDF")


def expect_catalog_as_it_was(work, what):
    with open(os.path.join(work, "CATALOG"), "rb") as f:
        expect(f.read() == EARLIER_CATALOG, "%s: CATALOG is not the earlier one" % what)
    hidden = [name for name in os.listdir(work) if name.startswith(".")]
    expect(hidden == [], "%s: left %r" % (what, hidden))


def check_slow_pdfs_ended(options, number, read_ahead=True):
    name = signal.Signals(number).name
    work = slow_directory(options)
    try:
        environment = dict(os.environ)
        environment.pop("KOLP_READ_AHEAD", None)
        if not read_ahead:
            environment["KOLP_READ_AHEAD"] = "0"
        child = subprocess.Popen([options.kolp, "--batch"], cwd=work, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
        try:
            started = time.monotonic()
            wait_for_busy_readers(child.pid)
            time.sleep(max(0.0, started + 2.0 - time.monotonic()))
            readers = wait_for_busy_readers(child.pid)
            sent = time.monotonic()
            child.send_signal(number)
            out, err = child.communicate(timeout=120)
            took = time.monotonic() - sent
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
        print("%s %.2f s into the run, %d reader processes busy: kolp ended %.3f s later"
              % (name, sent - started, len(readers), took))
        expect(took < TIME_LIMIT, "kolp ended %.2f s after the %s" % (took, name))
        expect(child.returncode == 128 + number, "status %d after the %s" % (child.returncode, name))
        expect(out == b"", "the count line %r: the pass was over" % out)
        expect(err.decode() == LEFT % name, "standard error: %r" % err)
        expect_catalog_as_it_was(work, name)
        for reader in readers:
            expect(gone(reader), "the reader process %d is still there" % reader)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def lines_counted(rows):
    """The count of listing lines the pass screen shows, or None before it shows one."""
    text = rows[4].strip()
    if not text.endswith("Directory File Lines Processed"):
        return None
    return int(text.split()[0])


def check_slow_pdfs_at_terminal(options):
    work = slow_directory(options)
    try:
        with Pane([options.kolp], cwd=work) as pane:
            pid = pane.pid()
            answer_the_questions(pane)
            pane.wait_for(lambda: lines_counted(pane.rows()) is not None, "the count of listing lines")
            # Five seconds of the pass: each slow PDF is given up after a second, and the
            # count moves with each.
            changes = []
            last = lines_counted(pane.rows())
            since = time.monotonic()
            while time.monotonic() < since + 5:
                count = lines_counted(pane.rows())
                if count is not None and count != last:
                    changes.append((time.monotonic(), count))
                    last = count
                time.sleep(0.05)
            moments = [since] + [moment for moment, _ in changes]
            stillest = max(later - earlier for earlier, later in zip(moments, moments[1:] + [time.monotonic()]))
            print("the count moved %d times in 5 s, to %r; at most %.2f s without a move"
                  % (len(changes), [count for _, count in changes], stillest))
            expect(len(changes) >= 3, "the count moved %d times in five seconds" % len(changes))
            expect(stillest < 2.0, "the count stood still for %.2f s" % stillest)
            readers = wait_for_busy_readers(pid)
            start = time.monotonic()
            pane.run_tmux("send-keys", "-t", "check", "C-\\")
            while time.monotonic() < start + 3 and not gone(pid):
                time.sleep(0.005)
            took = time.monotonic() - start
            print("Ctrl-\\ with %d reader processes busy: kolp ended %.3f s later" % (len(readers), took))
            expect(took < TIME_LIMIT, "kolp still ran %.2f s after Ctrl-\\" % took)
            pane.expect_given_back(status=128 + signal.SIGQUIT)
            expect(any("*Break*" in row for row in pane.rows()), "no *Break* on the screen")
            lines = [line.rstrip() for line in pane.joined_text().splitlines()]
            expect(LEFT.strip() % "SIGQUIT" in lines, "no line on standard error:\n%s" % "\n".join(lines))
            for reader in readers:
                expect(gone(reader), "the reader process %d is still there" % reader)
        expect_catalog_as_it_was(work, "Ctrl-\\")
    finally:
        shutil.rmtree(work, ignore_errors=True)


AS_BYTES = ": word-processor documents and PDFs read as their bytes"


def reader_layout(options, how):
    """A copy of kolp in BASE/bin, and what stands for its reader program (how): nothing, a
    copy that may not be run, a program that ends at once, or the real one in libexec/kolp.
    Gives the copy of kolp and the line its run must write, None for none."""
    base = os.path.realpath(tempfile.mkdtemp(prefix="kolp-reader-"))
    bin_directory = os.path.join(base, "bin")
    os.makedirs(bin_directory)
    kolp = os.path.join(bin_directory, "kolp")
    shutil.copy(options.kolp, kolp)
    beside = os.path.join(bin_directory, "kolp-reader")
    installed = os.path.join(base, "libexec", "kolp", "kolp-reader")
    real = os.path.join(os.path.dirname(options.kolp), "kolp-reader")
    if how == "missing":
        line = "cannot start the reader program, looked for as %s and %s: No such file or directory" % (beside, installed)
    elif how == "not executable":
        shutil.copy(real, beside)
        os.chmod(beside, 0o644)
        line = "cannot start %s: Permission denied" % beside
    elif how == "ends at once":
        with open(beside, "w") as out:
            out.write("#!/bin/sh\nexit 127\n")
        os.chmod(beside, 0o755)
        line = "cannot start %s: it ended before it was ready, with exit status 127" % beside
    else:
        os.makedirs(os.path.dirname(installed))
        shutil.copy(real, installed)
        line = None
    return base, kolp, line and line + AS_BYTES


def fill_letters(options, work):
    """A letter, a PDF and a text memo, listed."""
    shutil.copy(os.path.join(options.testdata, "subject.odt"), os.path.join(work, "LETTER.ODT"))
    shutil.copy(os.path.join(options.testdata, "title.pdf"), os.path.join(work, "REPORT.PDF"))
    with open(os.path.join(work, "MEMO.TXT"), "wb") as out:
        out.write(b"..the memo\r\n")
    with open(os.path.join(work, "DIRLIST"), "wb") as out:
        out.write(b"LETTER   ODT     7974  12-24-26  10:00a\r\nMEMO     TXT       12  12-24-26  10:01a\r\n"
                  b"REPORT   PDF     7974  12-24-26  10:02a\r\n\x1a")


READ_ENTRIES = [("LETTER  .ODT", "Roof repairs for the grist mill"), ("MEMO    .TXT", "the memo"),
                ("REPORT  .PDF", "Letter to the mill trust")]


def check_reader(options, how):
    base, kolp, line = reader_layout(options, how)
    try:
        work = os.path.join(base, "letters")
        os.makedirs(work)
        fill_letters(options, work)
        done = subprocess.run([kolp, "--batch", "--label=letters"], cwd=work, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        err = done.stderr.decode()
        if line is None:
            expect(done.returncode == 0 and err == "", "status %d, standard error %r" % (done.returncode, err))
            expect(catalog_entries(work) == READ_ENTRIES, "entries %r" % catalog_entries(work))
            return
        print(err.strip())
        expect(done.returncode == 1, "status %d" % done.returncode)
        expect(err == "kolp: letters: %s\n" % line, "standard error %r, expected %r" % (err, line))
        expect(done.stdout == b"letters: 3 directory file lines processed, 1 files indexed\n",
               "the count line %r" % done.stdout)
        expect(catalog_entries(work) == [("MEMO    .TXT", "the memo")], "entries %r" % catalog_entries(work))
    finally:
        shutil.rmtree(base, ignore_errors=True)


def check_reader_missing_at_terminal(options):
    base, kolp, line = reader_layout(options, "missing")
    try:
        work = os.path.join(base, "letters")
        os.makedirs(work)
        fill_letters(options, work)
        with Pane([kolp], cwd=work) as pane:
            answer_the_questions(pane)
            pane.wait_for_row(9, " " * 13 + "Print Report from CATALOG Now?")
            pane.literal("n")
            pane.expect_given_back(status=1)
            lines = [text.rstrip() for text in pane.joined_text().splitlines()]
        expect("kolp: " + line in lines, "no line %r on standard error:\n%s" % (line, "\n".join(lines)))
        # It stands below what the screen kept: the closing screen, then the line.
        at = lines.index("kolp: " + line)
        expect(any("End of File Identification Index Program" in text for text in lines[:at]),
               "the line does not stand below the closing screen:\n%s" % "\n".join(lines))
        expect(catalog_entries(work) == [("MEMO    .TXT", "the memo")], "entries %r" % catalog_entries(work))
    finally:
        shutil.rmtree(base, ignore_errors=True)


CHECKS = {
    "letters": check_letters,
    "term_during_slow_pdf": lambda options: check_during_slow_pdf(options, signal.SIGTERM),
    "hup_during_slow_pdf": lambda options: check_during_slow_pdf(options, None),
    "slow_pdfs_term": lambda options: check_slow_pdfs_ended(options, signal.SIGTERM),
    "slow_pdfs_hup": lambda options: check_slow_pdfs_ended(options, signal.SIGHUP),
    "slow_pdfs_int": lambda options: check_slow_pdfs_ended(options, signal.SIGINT),
    "slow_pdfs_quit": lambda options: check_slow_pdfs_ended(options, signal.SIGQUIT),
    "slow_pdfs_term_one_after_the_other": lambda options: check_slow_pdfs_ended(options, signal.SIGTERM, False),
    "slow_pdfs_at_terminal": check_slow_pdfs_at_terminal,
    "reader_missing": lambda options: check_reader(options, "missing"),
    "reader_not_executable": lambda options: check_reader(options, "not executable"),
    "reader_ends_at_once": lambda options: check_reader(options, "ends at once"),
    "reader_installed": lambda options: check_reader(options, "installed"),
    "reader_missing_at_terminal": check_reader_missing_at_terminal,
}


if __name__ == "__main__":
    sys.exit(run_script(__doc__, CHECKS, kolp=os.path.abspath, kolpent=os.path.abspath,
                        testdata=os.path.abspath))
