#!/usr/bin/env python3
"""kolp --batch and kolpent --batch, and the command lines of both programs.

The batch checks run the programs without a terminal, as a script or cron job does, and
compare what they leave with what a run at a real terminal (in tmux, declining printing)
leaves in a copy of the same directory: CATALOG byte for byte. They also end batch runs by
signal in the middle of a long pass, and watch the progress line on a pseudo-terminal.

Usage: batch_checks.py --kolp K --kolpent E CHECK
       batch_checks.py --list

Needs tmux (for the runs at a terminal) and no terminal of its own.
"""

import os
import pty
import random
import re
import select
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # the shared modules are imported from the source tree
from tmux_harness import Pane, expect, run_script  # noqa: E402
from kolp_files import (SMALL_DIRLIST, SMALL_DOCUMENTS, Directory, catalog_being_written,  # noqa: E402
                        one_document_listed)
from kolp_screens import to_print_offer  # noqa: E402

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
COUNT_LINE = re.compile(rb"^(\d+) directory file lines processed, (\d+) files indexed\n$")


def run(argv, cwd=None, **kwargs):
    return subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=120, **kwargs)


def interactive_catalog(options, path):
    """kolpent at a terminal on `path`, both questions and the print offer answered no:
    the CATALOG it leaves and the counts its screen shows."""
    with Pane([options.kolpent, path]) as pane:
        to_print_offer(pane)
        rows = pane.rows()
        pane.keys("n")
        pane.expect_given_back(status=0)
    lines = int(rows[4].split()[0].lstrip("%"))
    files = int(rows[6].split()[0].lstrip("%"))
    with open(os.path.join(path, "CATALOG"), "rb") as f:
        return f.read(), lines, files


def generated_directory(seed):
    """Documents of every kind the pass tells apart: keyword lines, two-dot lines, both, none,
    passed-over extensions, long and lower-case names, an empty file, a subdirectory, enough
    of them to fill more than one catalog page."""
    chance = random.Random(seed)
    documents = {}
    extensions = ["TXT", "DOC", "WS", "", "EXE", "BAT", "DAT", "notes", "txt"]
    for k in range(chance.randint(40, 140)):
        name = "%s%d" % (chance.choice(["MEMO", "letter", "Report ", "a.b", "N"]), k)
        extension = chance.choice(extensions)
        lines = []
        for _ in range(chance.randint(0, 25)):
            kind = chance.random()
            words = " ".join(chance.choice(["rent", "budget", "Ünterlage", "mill", "\tpond", "x" * 70])
                             for _ in range(chance.randint(0, 6)))
            if kind < 0.2:
                lines.append("..%s" % words)
            elif kind < 0.5:
                lines.append("%s: %s" % (chance.choice(["SUBJECT", "Subject", "subject"]), words))
            else:
                lines.append(words)
        ending = chance.choice(["\r\n", "\n"])
        data = ending.join(lines).encode(chance.choice(["utf-8", "latin-1"]), "replace")
        documents[name + ("." + extension if extension else "")] = \
            data + (b"\x1a" if chance.random() < 0.5 else b"")
    return Directory(documents, ["archive"])


def check_same_catalog(options):
    """kolpent --batch leaves the same CATALOG, byte for byte, as kolpent at a terminal that
    declines printing, on the example directory and on generated ones; its one line on
    standard output names the directory and gives the counts the screen showed."""
    generated = [generated_directory(seed) for seed in (1, 2, 3)]
    try:
        for source in [EXAMPLES] + [directory.path for directory in generated]:
            with Directory.copy_of(source) as at_terminal, Directory.copy_of(source) as in_batch:
                catalog, lines, files = interactive_catalog(options, at_terminal.path)
                done = run([options.kolpent, "--batch", in_batch.path])
                expect(done.returncode == 0, "%s: status %d, errors %r"
                       % (source, done.returncode, done.stderr))
                expect(done.stderr == b"", "%s: errors %r" % (source, done.stderr))
                expect(done.stdout == b"%s: %d directory file lines processed, %d files indexed\n"
                       % (in_batch.path.encode(), lines, files), "%s: the count line %r, the screen showed %d and %d"
                       % (source, done.stdout, lines, files))
                batch_catalog = in_batch.read("CATALOG")
                # A run that crosses midnight dates its header by the day it started.
                expect(batch_catalog == catalog, "%s: the catalogs differ:\n terminal %r\n batch    %r"
                       % (source, catalog[:300], batch_catalog[:300]))
    finally:
        for directory in generated:
            directory.close()


def check_fatal(options):
    """A fatal end in batch mode: the report and the host's reason on standard error, status
    1, nothing on standard output, no CATALOG; the directory otherwise unchanged."""
    with Directory({"MEMO.TXT": SMALL_DOCUMENTS["MEMO.TXT"]}) as directory:
        before = directory.snapshot()
        done = run([options.kolp, "--batch"], cwd=directory.path)
        expect(done.returncode == 1, "status %d" % done.returncode)
        expect(done.stdout == b"", "output %r" % done.stdout)
        expect(done.stderr == b"kolp: cannot open DIRLIST: No such file or directory "
               b"(File not found in line 2180)\n", "errors %r" % done.stderr)
        expect(directory.snapshot() == before, "the directory changed")


# Listings of other systems, of which kolp understands no line.
WINDOWS_DIR = (b" Volume in drive C is OS\r\n Volume Serial Number is 5739-B1B5\r\n\r\n"
               b" Directory of C:\\Users\\ann\\letters\r\n\r\n"
               b"04/22/1988  10:15 AM    <DIR>          .\r\n"
               b"04/22/1988  10:15 AM    <DIR>          ..\r\n"
               b"04/22/1988  10:15 AM                52 MEMO.TXT\r\n"
               b"               1 File(s)             52 bytes\r\n"
               b"               2 Dir(s)  100,000,000,000 bytes free\r\n")
LS_L = b"total 4\n-rw-r--r-- 1 ann ann 52 Apr 22  1988 MEMO.TXT\n"
NOT_UNDERSTOOD = (b"no line of DIRLIST was understood as a line of a DOS directory listing; "
                  b"kolpent makes DIRLIST of a directory\n")


def check_foreign_listing(options):
    """A DIRLIST of Windows' dir or of ls -l: the empty catalog as ever, status 0, the count
    line, and one line on standard error (with the label, when there is one) that no line
    was understood and kolpent makes DIRLIST."""
    for what, listing in [("Windows' dir", WINDOWS_DIR), ("ls -l", LS_L)]:
        for label in [None, "letters"]:
            files = {"DIRLIST": listing, "MEMO.TXT": SMALL_DOCUMENTS["MEMO.TXT"]}
            with Directory(files) as directory:
                argv = [options.kolp, "--batch"] + (["--label=" + label] if label else [])
                done = run(argv, cwd=directory.path)
                start = b"kolp: " + (label.encode() + b": " if label else b"")
                expect(done.returncode == 0, "%s: status %d, errors %r" % (what, done.returncode, done.stderr))
                expect(done.stderr == start + NOT_UNDERSTOOD, "%s: errors %r" % (what, done.stderr))
                expect(COUNT_LINE.match(done.stdout.split(b": ")[-1]) is not None, "%s: output %r"
                       % (what, done.stdout))
                catalog = directory.read("CATALOG")
                expect(b"MEMO" not in catalog and catalog.count(b"Page  1") == 1 and len(catalog) == 128,
                       "%s: CATALOG %r" % (what, catalog))


def check_signals(options):
    """SIGTERM, SIGINT, SIGHUP and SIGQUIT in the middle of a long batch pass: status 143, 130,
    129 and 131, no count line, no CATALOG (the pass was not over) and one line saying so."""
    listed = 300000
    for number, status in [(signal.SIGTERM, 143), (signal.SIGINT, 130), (signal.SIGHUP, 129),
                           (signal.SIGQUIT, 131)]:
        with Directory(one_document_listed(listed)) as directory:
            path = directory.path
            child = subprocess.Popen([options.kolp, "--batch"], cwd=path, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline and child.poll() is None:
                if catalog_being_written(child.pid, path) >= 65536:
                    break
                time.sleep(0.005)
            child.send_signal(number)
            out, err = child.communicate(timeout=60)
            expect(child.returncode == status, "%s: status %d, expected %d (errors %r)"
                   % (signal.Signals(number).name, child.returncode, status, err))
            name = signal.Signals(number).name
            expect(out == b"" and err == b"kolp: CATALOG left as it was: the run ended before the new "
                   b"catalog was complete (%s)\n" % name.encode(), "%s: output %r, errors %r" % (name, out, err))
            expect(sorted(os.listdir(path)) == ["DIRLIST", "DOC.TXT"],
                   "files left: %r" % os.listdir(path))
            print("%s ended the pass, leaving no CATALOG" % name)


def check_progress(options):
    """Standard error a terminal: a progress line, redrawn in place at most ten times a
    second and cleared at the end, before the count line on standard output. Standard error
    not a terminal: nothing there."""
    listed = 300000
    with Directory(one_document_listed(listed)) as directory:
        path = directory.path
        leader, follower = pty.openpty()
        started = time.monotonic()
        child = subprocess.Popen([options.kolp, "--batch"], cwd=path, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=follower,
                                 env=dict(os.environ, TERM="xterm"))
        os.close(follower)
        shown = b""
        while True:
            ready, _, _ = select.select([leader], [], [], 60)
            if not ready:
                break
            try:
                chunk = os.read(leader, 65536)
            except OSError:  # the pseudo-terminal is closed once the program is gone
                break
            if not chunk:
                break
            shown += chunk
        out, _ = child.communicate(timeout=60)
        elapsed = time.monotonic() - started
        os.close(leader)
        expect(child.returncode == 0, "status %d" % child.returncode)
        expect(out == b"%d directory file lines processed, %d files indexed\n" % (listed, listed),
               "output %r" % out)
        updates = re.findall(rb"\r(\d+) directory file lines processed, (\d+) files indexed\x1b\[K",
                             shown)
        expect(len(updates) >= 2, "%d progress lines in %.2f s: %r" % (len(updates), elapsed, shown[:300]))
        expect(len(updates) <= elapsed * 10 + 1, "%d progress lines in %.2f s" % (len(updates), elapsed))
        counts = [int(lines) for lines, _ in updates]
        expect(counts == sorted(counts) and counts[-1] <= listed, "counts %r" % counts)
        expect(shown.endswith(b"\r\x1b[K"), "the progress line is not cleared: %r" % shown[-80:])
        print("%d progress lines in %.2f s" % (len(updates), elapsed))
    with Directory(dict(SMALL_DOCUMENTS, DIRLIST=SMALL_DIRLIST)) as directory:
        done = run([options.kolp, "--batch"], cwd=directory.path)
        expect(done.returncode == 0 and done.stderr == b"", "status %d, errors %r"
               % (done.returncode, done.stderr))
        expect(COUNT_LINE.match(done.stdout), "output %r" % done.stdout)


def check_options(options):
    """--help and --version on standard output with status 0, an unknown option refused with
    the usage on standard error and status 2, --label refused without --batch, a --listing
    that is no new listing of kolpent's refused, -- ending the options; nothing touched."""
    with Directory(dict(SMALL_DOCUMENTS, DIRLIST=SMALL_DIRLIST)) as directory:
        before = directory.snapshot()
        for program, usage in [(options.kolp, b"usage: kolp [--batch [--label NAME]]\n"),
                               (options.kolpent, b"usage: kolpent [--batch [--recursive]] [--] [DIRECTORY]\n")]:
            name = os.path.basename(program).encode()
            help_run = run([program, "--help"], cwd=directory.path)
            expect(help_run.returncode == 0 and help_run.stdout.startswith(usage)
                   and help_run.stderr == b"", "%s --help: %r" % (name, help_run))
            version = run([program, "--version"], cwd=directory.path)
            expect(version.returncode == 0 and re.match(rb"^%s \d+\.\d+\.\d+\n$" % name, version.stdout)
                   and version.stderr == b"", "%s --version: %r" % (name, version))
            wrong = run([program, "--colour"], cwd=directory.path)
            expect(wrong.returncode == 2 and wrong.stdout == b""
                   and wrong.stderr.startswith(b"%s: unknown option --colour\n%s" % (name, usage)),
                   "%s --colour: %r" % (name, wrong))
        alone = run([options.kolp, "--label", "x"], cwd=directory.path)
        expect(alone.returncode == 2 and alone.stderr.startswith(b"kolp: --label goes with --batch\n"),
               "kolp --label x: %r" % alone)
        # A new listing is only ever a hidden file of kolpent's naming in this directory.
        for listing in ["DIRLIST", "../.DIRLIST.1.0", ".DIRLIST.1.0/x", ".CATALOG.1.0", ".DIRLIST.x.0"]:
            refused = run([options.kolp, "--batch", "--listing=" + listing], cwd=directory.path)
            expect(refused.returncode == 2 and refused.stdout == b"" and refused.stderr.startswith(
                b"kolp: --listing takes the new listing kolpent wrote in this directory (.DIRLIST.PID.N), not "
                + listing.encode() + b"\n"), "kolp --listing=%s: %r" % (listing, refused))
        ended = run([options.kolp, "--", "--help"], cwd=directory.path)
        expect(ended.returncode == 2 and ended.stderr.startswith(b"kolp: takes no arguments"),
               "kolp -- --help: %r" % ended)
        expect(directory.snapshot() == before, "the directory changed")


CHECKS = {"same_catalog": check_same_catalog, "fatal": check_fatal, "foreign_listing": check_foreign_listing,
          "signals": check_signals, "progress": check_progress, "options": check_options}


if __name__ == "__main__":
    sys.exit(run_script(__doc__, CHECKS, kolp=os.path.abspath, kolpent=os.path.abspath))
