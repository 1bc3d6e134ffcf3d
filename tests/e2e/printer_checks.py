#!/usr/bin/env python3
"""kolp printing on the printer KOLP_PRINTER names, in a real terminal: a file that does not
exist yet is made and printed into, and a printer that fails leaves its report on the screen
and one line on standard error that names the printer and the host's reason.

Usage: printer_checks.py --kolp KOLP CHECK
       printer_checks.py --list                (the names of the checks, one a line)

Needs tmux. A missing tool is a failure, never a skip.
"""

import os
import shutil
import stat
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import Pane, expect, run_script  # noqa: E402
from kolp_files import CTRL_Z, Directory, dos_lines  # noqa: E402
from kolp_screens import CLOSING, at, to_paper_prompt  # noqa: E402

DIRLIST = dos_lines(b"", b" Volume in drive A has no label", b" Directory of  A:\\", b"",
                    b"MEMO     TXT      120   4-22-88  10:15a",
                    b"        1 File(s)     10240 bytes free")
MEMO = b"To: Staff\r\nSUBJECT: Budget for the spring term\r\n" + CTRL_Z


def print_run(kolp, work, environment, status, prepare=None):
    """kolp in a directory of its own, answering yes to printing: gives the directory and the
    pane's text once the terminal was given back with `status`. `prepare` is given the
    directory before the run."""
    directory = os.path.join(work, "run")
    os.makedirs(directory)
    for name, data in [("DIRLIST", DIRLIST), ("MEMO.TXT", MEMO)]:
        with open(os.path.join(directory, name), "wb") as out:
            out.write(data)
    if prepare:
        prepare(directory)
    with Pane([kolp], cwd=directory, environment=environment) as pane:
        to_paper_prompt(pane)
        pane.keys("Enter")
        pane.expect_given_back(status=status)
        return directory, pane.rows(), [line.rstrip() for line in pane.joined_text().splitlines()]


def catalog_text(directory):
    with open(os.path.join(directory, "CATALOG"), "rb") as f:
        return f.read().split(CTRL_Z, 1)[0]


def expect_report(rows, lines, report, stderr_line):
    expect(rows[11] == at(1, report), "row 12 is %r, not %r" % (rows[11].rstrip(), report))
    expect(stderr_line in lines, "no line %r on standard error:\n%s" % (stderr_line, "\n".join(lines)))


def check_file_made(kolp, work):
    """A file that does not exist yet is made with a new file's mode and gets the printout."""
    paper = os.path.join(work, "printer.out")
    mask = os.umask(0o022)
    os.umask(mask)
    directory, rows, _ = print_run(kolp, work, {"KOLP_PRINTER": paper}, 0)
    expect(rows[14] == at(16, CLOSING), "no closing screen:\n%s" % "\n".join(rows))
    info = os.lstat(paper)
    expect(stat.S_ISREG(info.st_mode), "%s is not a regular file" % paper)
    expect(stat.S_IMODE(info.st_mode) == 0o666 & ~mask,
           "mode %o, not %o" % (stat.S_IMODE(info.st_mode), 0o666 & ~mask))
    with open(paper, "rb") as f:
        printed = f.read()
    expected = catalog_text(directory) + b"\x0c\r\n"
    expect(printed == expected, "the printout differs:\n got      %r\n expected %r" % (printed, expected))


def check_no_directory(kolp, work):
    """A file in a directory that does not exist: Device Unavailable, and why."""
    paper = os.path.join(work, "no-such-directory", "printer.out")
    _, rows, lines = print_run(kolp, work, {"KOLP_PRINTER": paper}, 1)
    expect_report(rows, lines, "Device Unavailable in line 2410",
                  "kolp: printer %s: cannot create it: No such file or directory"
                  " (Device Unavailable in line 2410)" % paper)
    expect(not os.path.exists(os.path.dirname(paper)), "the directory was made")


def check_printer_is_catalog(kolp, work):
    """KOLP_PRINTER that is the CATALOG being printed (its name, with or without an earlier
    CATALOG there at the start, or a link to it): refused at the first byte with Device
    Unavailable and why, status 1, and CATALOG is the whole catalog, nothing added."""
    def earlier(directory):
        with open(os.path.join(directory, "CATALOG"), "wb") as out:
            out.write(b"the catalog of an earlier run")

    def link(directory):
        earlier(directory)
        os.symlink("CATALOG", os.path.join(directory, "printer"))

    cases = [("CATALOG", None), ("CATALOG", earlier), ("printer", link)]
    for printer, prepare in cases:
        what = "KOLP_PRINTER=%s%s" % (printer, " over an earlier CATALOG" if prepare else "")
        directory, rows, lines = print_run(kolp, work, {"KOLP_PRINTER": printer}, 1, prepare)
        expect_report(rows, lines, "Device Unavailable in line 2410",
                      "kolp: printer %s: it is CATALOG itself, the file being printed; set KOLP_PRINTER to a "
                      "device, a file, lp or lp:QUEUE (Device Unavailable in line 2410)" % printer)
        with open(os.path.join(directory, "CATALOG"), "rb") as f:
            catalog = f.read()
        body = catalog_text(directory)
        expect(body.endswith(b"MEMO    .TXT:Budget for the spring term\r\n") and len(catalog) % 128 == 0
               and catalog[len(body):] == CTRL_Z * (len(catalog) - len(body)),
               "%s: CATALOG is not the whole catalog alone: %r" % (what, catalog))
        shutil.rmtree(directory)


def check_lp_said_once(kolp, work):
    """The client's message that begins with its own name is not given that name twice."""
    bin_directory = os.path.join(work, "bin")
    os.makedirs(bin_directory)
    with open(os.path.join(bin_directory, "lp"), "w") as out:
        out.write("#!/bin/sh\ncat > /dev/null\necho 'lp: Error - no default destination available.' >&2\n"
                  "exit 1\n")
    os.chmod(os.path.join(bin_directory, "lp"), 0o755)
    _, rows, lines = print_run(kolp, work, {"KOLP_PRINTER": "lp", "PATH": bin_directory + ":/usr/bin:/bin"}, 1)
    expect_report(rows, lines, "Device Fault in line 2430",
                  "kolp: lp: Error - no default destination available. (Device Fault in line 2430)")


CHECKS = {"file_made": check_file_made, "no_directory": check_no_directory, "lp_said_once": check_lp_said_once,
          "printer_is_catalog": check_printer_is_catalog}


def in_work_directory(check):
    """The check run with a directory of its own for the printer and the run, removed after."""
    def run(options):
        with Directory() as work:
            check(options.kolp, work.path)
    return run


if __name__ == "__main__":
    sys.exit(run_script(__doc__, {name: in_work_directory(check) for name, check in CHECKS.items()},
                        kolp=os.path.abspath))
