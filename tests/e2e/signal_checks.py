#!/usr/bin/env python3
"""Ends of the real program by signal, in a real terminal.

Each check runs kolp inside tmux in a directory of its own, brings the run to a chosen point
(the paper prompt, the middle of a long index pass, the middle of the read of one large
document, or printing to a printer that does not take its bytes), sends SIGTERM or SIGHUP
(or closes the window), and then checks what is left: CATALOG closed
complete (its text, one Ctrl-Z, whole 128-byte blocks) after a pass that was over, no CATALOG
at all after one that was not, the terminal settings as they were (`stty -g` before and
after), no file in the directory but the ones put there and CATALOG, and no process.

The printer stand-in is a FIFO named kolp-test-printer in the run's directory, which the
checks' build of the program takes for LPT1. The check holds it open without reading until
it chooses to read.

Usage: signal_checks.py --kolp K CHECK     (ctest runs one CHECK per test)
       signal_checks.py --list

Needs tmux and no terminal of its own. A missing tmux is a failure, never a skip.
"""

import fcntl
import os
import shutil
import signal
import struct
import sys
import tempfile
import termios
import threading
import time

sys.dont_write_bytecode = True  # the shared modules are imported from the source tree
import tmux_harness  # noqa: E402  (the tmux pane and its helpers)
from tmux_harness import expect, gone, reading, run_script  # noqa: E402
from kolp_files import (ONE_DOCUMENT_ENTRY, Directory, catalog_lines, expect_entries_so_far,  # noqa: E402
                        one_document_listed, printout, today, write_files)
from kolp_screens import answer_the_questions, to_paper_prompt  # noqa: E402

PRINTER = "kolp-test-printer"
PIPE_CAPACITY = 65536


class KolpPane(tmux_harness.Pane):
    """kolp in a tmux pane of 80 x 25, run in `workdir`."""

    def __init__(self, kolp, workdir, environment=None):
        # The printer is the FIFO in the run's directory, unless the check chooses another.
        super().__init__([kolp], cwd=workdir, environment=dict({"KOLP_PRINTER": PRINTER}, **(environment or {})))

    def shows(self, text):
        return any(text in row for row in self.rows())


def catalog_of(workdir):
    with open(os.path.join(workdir, "CATALOG"), "rb") as f:
        return f.read()


def catalog_entries_so_far(workdir):
    """CATALOG closed complete, holding the entries of DOC.TXT written so far under their page
    headers: gives their number."""
    return expect_entries_so_far(catalog_of(workdir), ONE_DOCUMENT_ENTRY, [today()])


def expect_nothing_left(pane, workdir, pid, files, signal_number, catalog=True):
    """The run ended by the signal: the terminal given back, status 128 + the signal's number
    (143 for SIGTERM, 129 for SIGHUP), no file left but CATALOG (none when the pass was not
    over), no process."""
    pane.expect_given_back(status=128 + signal_number)
    left = sorted(os.listdir(workdir))
    expect(left == sorted(files + (["CATALOG"] if catalog else [])), "the directory holds %r" % left)
    expect(not os.path.exists("/proc/%d" % pid), "kolp is still there")


def check_at_prompt(kolp, signal_number, workdir):
    """At the paper prompt, with CATALOG still open for writing."""
    write_files(workdir, one_document_listed(3))
    pane = KolpPane(kolp, workdir)
    try:
        pid = pane.pid()
        to_paper_prompt(pane)
        os.kill(pid, signal_number)
        expect_nothing_left(pane, workdir, pid, ["DIRLIST", "DOC.TXT"], signal_number)
        expect(pane.shows("*Break*"), "no *Break* on the screen")
        expect(catalog_entries_so_far(workdir) == 3, "CATALOG lost entries")
    finally:
        pane.close()


def check_during_pass(kolp, signal_number, workdir):
    """In the middle of an index pass over a listing of 400000 lines."""
    listed = 400000
    write_files(workdir, one_document_listed(listed))
    pane = KolpPane(kolp, workdir)
    try:
        pid = pane.pid()
        answer_the_questions(pane)
        pane.wait_for(lambda: pane.shows("Files Indexed"), "the pass to count entries")
        os.kill(pid, signal_number)
        expect_nothing_left(pane, workdir, pid, ["DIRLIST", "DOC.TXT"], signal_number, catalog=False)
        expect(pane.shows("*Break*"), "no *Break* on the screen")
        expect(not pane.shows("Print Report"), "the pass was over before the signal")
        entries = int(pane.rows()[6].split()[0].lstrip("%"))
        expect(0 < entries < listed, "the screen counts %d entries" % entries)
        print("the pass ended after %d of %d entries, leaving no CATALOG" % (entries, listed))
    finally:
        pane.close()


# A large document of real zero bytes (not a sparse file: its zeros are on the disk), which
# the program reads through block after block, since zero bytes are dropped inside a line.
ZEROS = "ZEROS.IMG"
ZEROS_SIZE = 512 << 20
LONG_READ_LISTING = (b"A        TXT        5  12-24-26  10:00a\r\n"
                     b"ZEROS    IMG 536870912  12-24-26  10:01a\r\n"
                     b"Z        TXT        5  12-24-26  10:02a\r\n\x1a")


def write_long_read_directory(workdir):
    with open(os.path.join(workdir, "A.TXT"), "wb") as out:
        out.write(b"..a\r\n")
    with open(os.path.join(workdir, "Z.TXT"), "wb") as out:
        out.write(b"..z\r\n")
    with open(os.path.join(workdir, "DIRLIST"), "wb") as out:
        out.write(LONG_READ_LISTING)
    zeros = bytes(1 << 20)
    with open(os.path.join(workdir, ZEROS), "wb") as out:
        for _ in range(ZEROS_SIZE >> 20):
            out.write(zeros)


def expect_gone_within(pid, seconds, what):
    start = time.monotonic()
    while time.monotonic() < start + seconds and not gone(pid):
        time.sleep(0.005)
    expect(gone(pid), "kolp still runs %.1f s after %s" % (seconds, what))
    print("kolp was gone %.0f ms after %s" % ((time.monotonic() - start) * 1000, what))


def expect_no_catalog(workdir):
    """No CATALOG, and nothing of the one the pass had begun: its pass was not over."""
    left = sorted(os.listdir(workdir))
    expect(left == sorted(["DIRLIST", "A.TXT", "Z.TXT", ZEROS]), "the directory holds %r" % left)


def check_during_long_read(kolp, signal_number, workdir):
    """In the middle of the read of one large document, the screen shows the counts drawn
    before it; then the signal comes (or, without one, the terminal window is closed): the run
    ends within a second as a break does, and leaves no process behind."""
    write_long_read_directory(workdir)
    pane = KolpPane(kolp, workdir)
    try:
        pid = pane.pid()
        answer_the_questions(pane)
        pane.wait_for(lambda: reading(pid, ZEROS), "kolp to read %s" % ZEROS)
        time.sleep(0.2)
        expect(reading(pid, ZEROS), "the read of %s was over too soon" % ZEROS)
        # The count of the listing line being read was drawn after the last screen sent;
        # the long read itself shows it.
        rows = pane.rows()
        expect(rows[4].startswith(" " * 19 + "  2 Directory File Lines Processed")
               and rows[6].startswith(" " * 27 + "  1 Files Indexed"),
               "the counts are not on the screen during the read:\n%s" % "\n".join(rows))
        if signal_number is None:
            pane.run_tmux("kill-pane", "-t", "check")  # the pseudo-terminal hangs up
            expect_gone_within(pid, 1.0, "the window closed")
        else:
            os.kill(pid, signal_number)
            expect_gone_within(pid, 1.0, "the signal")
            expect_nothing_left(pane, workdir, pid, ["DIRLIST", "A.TXT", "Z.TXT", ZEROS], signal_number,
                                catalog=False)
            expect(pane.shows("*Break*"), "no *Break* on the screen")
            expect(not pane.shows("Print Report"), "the pass was over before the signal")
        expect_no_catalog(workdir)
    finally:
        pane.close()


def bytes_waiting(fd):
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


def printer_fifo(workdir):
    """The FIFO that stands in for the printer, and its read end, which reads nothing yet."""
    os.mkfifo(os.path.join(workdir, PRINTER))
    return os.open(os.path.join(workdir, PRINTER), os.O_RDONLY | os.O_NONBLOCK)


def print_until_full(pane, reader):
    """Starts the printout and waits until the printer FIFO holds all it can."""
    to_paper_prompt(pane)
    pane.keys("Enter")
    pane.wait_for(lambda: bytes_waiting(reader) == PIPE_CAPACITY, "the printer FIFO to fill")


def check_while_printing(kolp, signal_number, workdir):
    """While the printer has stopped taking bytes: the signal comes, then the printer reads."""
    listed = 3000  # a catalog of about 240 kB, far more than the FIFO holds
    write_files(workdir, one_document_listed(listed))
    reader = printer_fifo(workdir)
    printed = bytearray()
    pane = KolpPane(kolp, workdir)
    try:
        pid = pane.pid()
        print_until_full(pane, reader)
        os.kill(pid, signal_number)
        time.sleep(0.5)

        done = threading.Event()

        def read_everything():
            while not done.is_set():
                try:
                    chunk = os.read(reader, 65536)
                except BlockingIOError:
                    time.sleep(0.01)
                    continue
                if not chunk:
                    if not os.path.exists("/proc/%d" % pid):
                        break
                    time.sleep(0.01)
                printed.extend(chunk)

        thread = threading.Thread(target=read_everything)
        thread.start()
        try:
            expect_nothing_left(pane, workdir, pid, ["DIRLIST", "DOC.TXT", PRINTER], signal_number)
        finally:
            done.set()
            thread.join()
        entries = catalog_entries_so_far(workdir)
        expect(entries == listed, "CATALOG holds %d of %d entries" % (entries, listed))
        whole = len(printout(catalog_lines(today(), [ONE_DOCUMENT_ENTRY] * entries)))
        expect(len(printed) < whole, "the printout went on to its end (%d bytes)" % len(printed))
        expect(pane.shows("*Break*"), "no *Break* on the screen")
        print("the printer took %d of %d bytes" % (len(printed), whole))
    finally:
        os.close(reader)
        pane.close()


def wait_until_gone(pid, seconds):
    """Seconds until the process has gone (its result written), or a failure after `seconds`."""
    start = time.monotonic()
    while os.path.exists("/proc/%d" % pid) and state_is_live(pid):
        expect(time.monotonic() - start < seconds, "kolp is still there %d s after the signal" % seconds)
        time.sleep(0.005)
    return time.monotonic() - start


def state_is_live(pid):
    try:
        return tmux_harness.state_of(pid) != "Z"
    except OSError:
        return False


def live_members(group):
    """The processes of a process group that still run."""
    members = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == group and fields[0] != "Z":
            members.append(int(name))
    return members


def check_printer_stalled(kolp, signal_number, workdir):
    """The printer FIFO is full and is never read again: the signal ends the run at once, not
    after the printer's 30 s time-out."""
    write_files(workdir, one_document_listed(3000))
    reader = printer_fifo(workdir)
    pane = KolpPane(kolp, workdir)
    try:
        pid = pane.pid()
        print_until_full(pane, reader)
        time.sleep(0.3)  # the program now waits for the printer
        os.kill(pid, signal_number)
        took = wait_until_gone(pid, 3)
        expect_nothing_left(pane, workdir, pid, ["DIRLIST", "DOC.TXT", PRINTER], signal_number)
        expect(pane.shows("*Break*"), "no *Break* on the screen")
        expect(not pane.shows("Device Timeout"), "the printer's time-out ended the run")
        expect(catalog_entries_so_far(workdir) == 3000, "CATALOG is not complete")
        expect(took < 1.0, "the run took %.2f s to end" % took)
        print("the run ended %.3f s after the signal" % took)
    finally:
        os.close(reader)
        pane.close()


def check_client_slow(kolp, signal_number, workdir):
    """Printing through the print service's client, which does not read its input: the signal
    ends the run as a break, the client and its child are reaped."""
    write_files(workdir, one_document_listed(3000))  # about 240 kB, far more than the pipe holds
    bin_directory = tempfile.mkdtemp(prefix="kolp-slow-client-")
    pid_file = os.path.join(bin_directory, "pid")
    with open(os.path.join(bin_directory, "lp"), "w") as out:
        out.write("#!/bin/sh\necho $$ > %s\nsleep 120\ncat > /dev/null\n" % pid_file)
    os.chmod(os.path.join(bin_directory, "lp"), 0o755)
    pane = KolpPane(kolp, workdir, {"KOLP_PRINTER": "lp:slow",
                                    "PATH": bin_directory + ":/usr/bin:/bin"})
    try:
        pid = pane.pid()
        to_paper_prompt(pane)
        pane.keys("Enter")
        pane.wait_for(lambda: os.path.exists(pid_file) and os.path.getsize(pid_file) > 0,
                      "the client to start")
        with open(pid_file) as f:
            group = int(f.read())
        expect(len(live_members(group)) == 2, "the client and its child do not run")
        time.sleep(1)  # the pipe fills at once; the program then waits for the client
        expect(pane.shows("Position Paper"), "the printing is over")
        os.kill(pid, signal_number)
        took = wait_until_gone(pid, 10)
        expect_nothing_left(pane, workdir, pid, ["DIRLIST", "DOC.TXT"], signal_number)
        expect(pane.shows("*Break*"), "no *Break* on the screen")
        expect(catalog_entries_so_far(workdir) == 3000, "CATALOG is not complete")
        expect(live_members(group) == [], "processes of the client are left: %r" % live_members(group))
        print("kolp was gone %.2f s after the signal, the client reaped" % took)
    finally:
        pane.close()
        shutil.rmtree(bin_directory, ignore_errors=True)


CHECKS = {
    "term_at_prompt": (check_at_prompt, signal.SIGTERM),
    "hup_at_prompt": (check_at_prompt, signal.SIGHUP),
    "quit_at_prompt": (check_at_prompt, signal.SIGQUIT),
    "term_during_pass": (check_during_pass, signal.SIGTERM),
    "hup_during_pass": (check_during_pass, signal.SIGHUP),
    "term_while_printing": (check_while_printing, signal.SIGTERM),
    "hup_while_printing": (check_while_printing, signal.SIGHUP),
    "term_printer_stalled": (check_printer_stalled, signal.SIGTERM),
    "term_client_slow": (check_client_slow, signal.SIGTERM),
    "term_during_long_read": (check_during_long_read, signal.SIGTERM),
    "hup_during_long_read": (check_during_long_read, signal.SIGHUP),
    "window_closed_during_long_read": (check_during_long_read, None),
}


def in_a_directory(check, signal_number):
    """A check run in a directory of its own (its workdir), removed afterwards."""
    def run(options):
        with Directory() as directory:
            check(options.kolp, signal_number, directory.path)
    return run


if __name__ == "__main__":
    checks = {name: in_a_directory(*check) for name, check in CHECKS.items()}
    sys.exit(run_script(__doc__, checks, kolp=os.path.abspath))
