#!/usr/bin/env python3
"""Whole runs of the real kolp and kolpent in a real terminal.

Each check makes a directory of its own with a DIRLIST and documents (or lets kolpent list
one), starts the program in an 80 x 25 tmux pane on a private tmux server, answers its
questions with real keys, reads every screen at its rows, columns and colours, and then
checks the files the run left: CATALOG byte for byte, the printout that reached the
stand-in printer, DIRLIST as kolpent wrote it.

Usage: program_checks.py --kolp K --kolpent E --stand-in-device D
                         --default-printers P1:P2 CHECK
       program_checks.py --list

Needs tmux and no terminal of its own. A missing tool is a failure, never a skip.
"""

import fcntl
import os
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # the shared modules are imported from the source tree
from tmux_harness import Pane, expect, run_script  # noqa: E402
from kolp_files import (CTRL_Z, SMALL_DIRLIST, SMALL_DOCUMENTS, SMALL_ENTRIES,  # noqa: E402
                        SMALL_LINES_COUNTED, Directory, catalog_entries, catalog_lines,
                        closed_complete, expect_catalog, full_page_directory, printout,
                        small_directory, text_lines, today)
from kolp_screens import (CLOSING, COLOUR, COLOUR_PROMPT, DOC_PROMPT, MONOCHROME,  # noqa: E402
                          PAPER_PROMPT, PRINT_PROMPT, TITLE, answer, at, closing_rows,
                          expect_colours, expect_cursor, expect_screen, index_pass_rows,
                          kolp_pane, to_paper_prompt, to_print_offer)

# The documentation screen, row by row: (column, text).
DOCUMENTATION = [
    (6, "     ***  KOLP: FILE IDENTIFICATION INDEX SYSTEM  ***"),
    (6, "   Builds an index of the documents in one directory: for each document"),
    (6, "   one line of description, found inside the document itself, is listed"),
    (6, "   under its file name in a paged report ready for the printer."),
    (6, " "),
    (6, "KOLP creates a report listing WordStar and ASCII filenames found"),
    (6, "in a directory plus one line of descriptive information of up to 65"),
    (6, "characters about each file.  It ignores files with the extensions:"),
    (6, "BAS, BAT, C, DAT, DEF, DCT, DEF, EXE, NDX, OVR, SAV."),
    (6, " "),
    (6, "Descriptive information about a file is entered by the user.  It"),
    (6, "may be part of a memo following the word 'SUBJECT:' or 'Subject:'"),
    (6, "(including the colon) within the first 20 lines, OR, it may follow"),
    (6, "TWO (2) dots found within the first five (5) lines of the file."),
    (6, "The two dots are a WordStar convention for in-document Comments"),
    (6, "and don't print as print as part of the document.  For example,"),
    (6, "(note: first dot must be column 1):"),
    (1, "..THIS FILE CONTAINS AN OUTLINE FOR AN ARTICLE ON DOS WRITTEN 2/27/85"),
    (6, " "),
    (6, "To operate: copy KOLPENT.BAT, KOLP.EXE to the directory to index;"),
    (6, "SORT.EXE is also needed.  At prompt, enter KOLPENT"),
    (6, "The output is a file called CATALOG which can be printed immediately"),
    (6, "or edited and printed later."),
]


# The checks of kolp in the default build, which has no printer here.

def check_declined_run(options):
    """No to both questions and no printing: every screen of the run, then CATALOG."""
    with small_directory() as directory, kolp_pane(options.kolp, directory) as pane:
        dates = [today()]
        pane.wait_for_row(10, at(15, COLOUR_PROMPT).rstrip())
        expect_screen(pane, {7: at(21, TITLE), 10: at(15, COLOUR_PROMPT)}, "the colour question")
        expect_colours(pane, MONOCHROME, "the colour question")
        expect_cursor(pane, 10, 54, "the colour question")

        # The documentation prompt covers columns 15 to 58: the first five characters of a
        # nine-character answer go, the last four stay in columns 59 to 62.
        answer(pane, 10, 15, COLOUR_PROMPT, "no thanks")
        pane.wait_for_row(10, at(15, DOC_PROMPT).rstrip())
        expect_screen(pane, {7: at(21, TITLE), 10: at(15, DOC_PROMPT + "anks")},
                      "the documentation question")
        expect_colours(pane, MONOCHROME, "the documentation question")
        expect_cursor(pane, 10, 59, "the documentation question")

        answer(pane, 10, 15, DOC_PROMPT, "n")
        pane.wait_for_row(9, at(14, PRINT_PROMPT).rstrip())
        expect_screen(pane, index_pass_rows(SMALL_LINES_COUNTED, 4), "the print offer")
        expect_colours(pane, MONOCHROME, "the print offer")

        pane.keys("n")
        pane.expect_given_back(status=0)
        dates.append(today())
        # The closing screen leaves the cursor on row 23; the end of the run writes one more
        # line end, and the terminal is given back on the row below that: the shell's mark
        # stands at the start of row 25, and nothing has scrolled.
        final = index_pass_rows(SMALL_LINES_COUNTED, 4)
        final[9] = at(14, PRINT_PROMPT + "n")
        final.update(closing_rows())
        final[25] = at(1, "SHELL")
        expect_screen(pane, final, "the closing screen")
        expect_catalog(directory, SMALL_ENTRIES, dates)
        expect(directory.read("DIRLIST") == SMALL_DIRLIST, "DIRLIST changed")


def check_colour_run(options):
    """Yes to colour: yellow on blue for the rest of the run, the title drawn again."""
    with small_directory() as directory, kolp_pane(options.kolp, directory) as pane:
        pane.wait_for_row(10, at(15, COLOUR_PROMPT).rstrip())
        answer(pane, 10, 15, COLOUR_PROMPT, "y")
        pane.wait_for_row(10, at(15, DOC_PROMPT).rstrip())
        expect_screen(pane, {7: at(21, TITLE), 10: at(15, DOC_PROMPT)},
                      "the documentation question after a yes to colour")
        expect_colours(pane, COLOUR, "the documentation question after a yes to colour")
        expect_cursor(pane, 10, 59, "the documentation question after a yes to colour")

        answer(pane, 10, 15, DOC_PROMPT, "no")
        pane.wait_for_row(9, at(14, PRINT_PROMPT).rstrip())
        expect_screen(pane, index_pass_rows(SMALL_LINES_COUNTED, 4), "the coloured print offer")
        expect_colours(pane, COLOUR, "the coloured print offer")
        pane.keys("Escape")  # declines the offer like any key but Y and y
        pane.expect_given_back(status=0)
        rows = pane.rows()
        expect(rows[8] == at(14, PRINT_PROMPT + "\u2190"), "row 9: %r" % rows[8])
        expect(rows[14] == at(16, CLOSING), "row 15: %r" % rows[14])


def check_documentation(options):
    """The documentation screen row by row, ended by an arrow key, whose two codes are both
    taken by the one key wait: none is left over to answer the print offer."""
    with small_directory() as directory, kolp_pane(options.kolp, directory) as pane:
        pane.wait_for_row(10, at(15, COLOUR_PROMPT).rstrip())
        answer(pane, 10, 15, COLOUR_PROMPT, "n")
        pane.wait_for_row(10, at(15, DOC_PROMPT).rstrip())
        answer(pane, 10, 15, DOC_PROMPT, "Yes")
        pane.wait_for_row(25, at(6, "Press Any Key to Continue..."))
        wanted = {row: at(column, text) for row, (column, text) in enumerate(DOCUMENTATION, 1)}
        wanted[25] = at(6, "Press Any Key to Continue... ")
        expect_screen(pane, wanted, "the documentation screen")
        expect_colours(pane, MONOCHROME, "the documentation screen")
        hidden = pane.run_tmux("display-message", "-p", "-t", "check", "#{cursor_flag}").strip()
        expect(hidden == "0", "the cursor is shown while the documentation waits for a key")

        pane.keys("Left")
        pane.wait_for_row(9, at(14, PRINT_PROMPT).rstrip())
        time.sleep(1)
        expect_screen(pane, index_pass_rows(SMALL_LINES_COUNTED, 4),
                      "the print offer after the documentation")
        pane.keys("N")
        pane.expect_given_back(status=0)
        expect(pane.rows()[8] == at(14, PRINT_PROMPT + "N"), "row 9: %r" % pane.rows()[8])


def check_no_printer(options):
    """Yes to printing without a printer: the fatal report, CATALOG complete all the same."""
    present = [p for p in options.default_printers.split(":") if os.path.exists(p)]
    expect(not present, "this machine has the printer device %s; the check would print on it"
           % ", ".join(present))
    with small_directory() as directory, kolp_pane(options.kolp, directory) as pane:
        dates = [today()]
        to_paper_prompt(pane)
        expect_cursor(pane, 11, 63, "the paper prompt")
        pane.keys("Enter")
        pane.expect_given_back(status=1)
        dates.append(today())
        # The report stands on the row after the prompt; no closing screen follows it. Below
        # the screen, once the terminal is given back, the same report on standard error.
        # That line names the devices tried and how to choose a printer; it wraps at 80 columns.
        devices = options.default_printers.split(":")
        tried = " or ".join([", ".join(devices[:-1]), devices[-1]] if len(devices) > 1 else devices)
        line = ("kolp: no printer: no default print queue and no %s; set KOLP_PRINTER to a device, a file,"
                " lp or lp:QUEUE (Device Unavailable in line 2410)" % tried)
        wanted = index_pass_rows(SMALL_LINES_COUNTED, 4)
        wanted.update({9: at(14, PRINT_PROMPT + "y"), 11: at(10, PAPER_PROMPT),
                       12: at(1, "Device Unavailable in line 2410")})
        below = [line[i:i + 80] for i in range(0, len(line), 80)] + ["SHELL"]
        wanted.update({15 + i: at(1, text) for i, text in enumerate(below)})
        expect_screen(pane, wanted, "the fatal report")
        expect_catalog(directory, SMALL_ENTRIES, dates)


def check_break_at_colour_question(options):
    """Ctrl-C at the first question: *Break* on a new row, status 0, no CATALOG made."""
    with small_directory() as directory:
        before = directory.snapshot()
        with kolp_pane(options.kolp, directory) as pane:
            pane.wait_for_row(10, at(15, COLOUR_PROMPT).rstrip())
            pane.literal("ye")
            pane.keys("C-c")
            pane.expect_given_back(status=0)
            expect_screen(pane, {7: at(21, TITLE), 10: at(15, COLOUR_PROMPT + "ye"),
                                 11: at(1, "*Break*"), 13: at(1, "SHELL")}, "the break")
        expect(not directory.exists("CATALOG"), "CATALOG was made")
        expect(directory.snapshot() == before, "the directory changed")


def check_break_as_a_key(options):
    """Where the program waits for a single key, Ctrl-C is that key and the run goes on: it
    ends the documentation screen's wait, and it declines the print offer (echoed as the
    glyph of code 3)."""
    with small_directory() as directory, kolp_pane(options.kolp, directory) as pane:
        dates = [today()]
        pane.wait_for_row(10, at(15, COLOUR_PROMPT).rstrip())
        answer(pane, 10, 15, COLOUR_PROMPT, "n")
        pane.wait_for_row(10, at(15, DOC_PROMPT).rstrip())
        answer(pane, 10, 15, DOC_PROMPT, "y")
        pane.wait_for_row(25, at(6, "Press Any Key to Continue..."))
        pane.keys("C-c")
        pane.wait_for_row(9, at(14, PRINT_PROMPT).rstrip())
        pane.keys("C-c")
        pane.expect_given_back(status=0)
        dates.append(today())
        final = index_pass_rows(SMALL_LINES_COUNTED, 4)
        final[9] = at(14, PRINT_PROMPT + "\u2665")
        final.update(closing_rows())
        final[25] = at(1, "SHELL")
        expect_screen(pane, final, "the closing screen")
        expect_catalog(directory, SMALL_ENTRIES, dates)


def check_break_in_script(options):
    """Ctrl-C reaches kolp alone: a script that runs it (under dash, which dies of a SIGINT
    it is sent) goes on after the break end, with kolp's exit status."""
    script = '"$0"; status=$?; echo "after $status"; exit $status'
    with small_directory() as directory, \
            Pane(["dash", "-c", script, options.kolp], cwd=directory.path) as pane:
        pane.wait_for_row(10, at(15, COLOUR_PROMPT).rstrip())
        pane.keys("C-c")
        result = pane.result()
        rows = pane.rows()
        expect(rows[10] == at(1, "*Break*"), "row 11: %r" % rows[10])
        expect(rows[12] == at(1, "after %d" % result["status"]) and rows[13].startswith("SHELL"),
               "the script did not go on after kolp:\n%s" % "\n".join(rows))
        expect(result["before"] == result["after"], "terminal settings changed")


def check_alt_keys(options):
    """Alt with a letter (Esc and the letter from the terminal) is one key without a character
    code: the line prompt refuses it, and at the documentation screen it ends the wait with
    nothing left over to answer the print offer."""
    with small_directory() as directory, kolp_pane(options.kolp, directory) as pane:
        pane.wait_for_row(10, at(15, COLOUR_PROMPT).rstrip())
        pane.literal("x")
        pane.keys("M-y")  # neither Esc (which would erase the "x") nor a "y"
        answer(pane, 10, 15, COLOUR_PROMPT + "x", "n")
        pane.wait_for_row(10, at(15, DOC_PROMPT).rstrip())
        answer(pane, 10, 15, DOC_PROMPT, "y")
        pane.wait_for_row(25, at(6, "Press Any Key to Continue..."))
        pane.keys("M-y")
        pane.wait_for_row(9, at(14, PRINT_PROMPT).rstrip())
        time.sleep(1)
        expect(pane.rows()[8] == at(14, PRINT_PROMPT), "the print offer was answered: %r"
               % pane.rows()[8])
        pane.keys("N")
        pane.expect_given_back(status=0)
        expect(pane.rows()[8] == at(14, PRINT_PROMPT + "N"), "row 9: %r" % pane.rows()[8])


def check_break_at_paper_prompt(options):
    """Ctrl-C at the printer prompt: *Break*, and CATALOG closed complete with its Ctrl-Z."""
    with small_directory() as directory, kolp_pane(options.kolp, directory) as pane:
        dates = [today()]
        to_print_offer(pane)
        pane.keys("Y")
        pane.wait_for_row(11, at(10, PAPER_PROMPT))
        pane.literal("ok")
        pane.keys("C-c")
        pane.expect_given_back(status=0)
        dates.append(today())
        wanted = index_pass_rows(SMALL_LINES_COUNTED, 4)
        wanted.update({9: at(14, PRINT_PROMPT + "Y"), 11: at(10, PAPER_PROMPT + "ok"),
                       12: at(1, "*Break*"), 14: at(1, "SHELL")})
        expect_screen(pane, wanted, "the break")
        expect_catalog(directory, SMALL_ENTRIES, dates)


# Keys typed at the colour question, the line the editor makes of them, and whether that
# line is a yes. The editor starts in overwrite mode; Ins switches to inserting.
EDITING_CASES = [
    (["l:yxs", "Left", "BSpace", "IC", "l:e", "End"], "yes", True),
    (["l:yxs", "Left", "BSpace", "l:e", "End"], "ye", False),
    (["l:nope", "Escape", "l:Y"], "Y", True),
    (["l:Yes", "Left", "Left", "C-e"], "Y", True),
    (["l:YeS"], "YeS", False),
]


def check_editing(options):
    """Editing keys from the terminal arrive as the line editor's keys at a prompt."""
    for keys, line, is_yes in EDITING_CASES:
        with Directory({"DIRLIST": SMALL_DIRLIST}) as directory, \
                kolp_pane(options.kolp, directory) as pane:
            pane.wait_for_row(10, at(15, COLOUR_PROMPT).rstrip())
            for key in keys:
                if key.startswith("l:"):
                    pane.literal(key[2:])
                else:
                    pane.keys(key)
            pane.wait_for_row(10, at(15, COLOUR_PROMPT + line))
            pane.keys("Enter")
            pane.wait_for_row(10, at(15, DOC_PROMPT).rstrip())
            expect_colours(pane, COLOUR if is_yes else MONOCHROME,
                           "after the keys %r (the line %r)" % (keys, line))
            pane.keys("C-c")
            pane.expect_given_back(status=0)


NO_LISTING_NOTICE = {13: at(15, "There is no DIRLIST here to read, so the index pass will end"),
                     14: at(15, "at once. kolpent DIRECTORY lists a directory into DIRLIST.")}


def check_missing_dirlist(options):
    """No DIRLIST: a notice under both questions says so before they are answered; then, as
    ever, the fatal report on a new row, status 1, the file and the host's reason on standard
    error below the screen, and no CATALOG."""
    with Directory({"MEMO.TXT": SMALL_DOCUMENTS["MEMO.TXT"]}) as directory:
        before = directory.snapshot()
        with kolp_pane(options.kolp, directory) as pane:
            for prompt in [COLOUR_PROMPT, DOC_PROMPT]:
                pane.wait_for_row(10, at(15, prompt).rstrip())
                expect_screen(pane, {**NO_LISTING_NOTICE, 7: at(21, TITLE), 10: at(15, prompt)},
                              "the question %r" % prompt)
                answer(pane, 10, 15, prompt, "n")
            pane.expect_given_back(status=1)
            line = ("kolp: cannot open DIRLIST: No such file or directory "
                    "(File not found in line 2180)")
            expect_screen(pane, {3: at(20, TITLE), 5: at(1, "File not found in line 2180"),
                                 8: at(1, line[:80]), 9: at(1, line[80:]), 10: at(1, "SHELL")},
                          "the fatal report")
        expect(directory.snapshot() == before, "the directory changed")


def check_foreign_listing(options):
    """A DIRLIST of ls -l: the index pass as ever, the closing screen says that no line of
    it was understood and that kolpent makes DIRLIST, and so does a line on standard error
    below the screen; status 0."""
    listing = b"total 4\n-rw-r--r-- 1 ann ann 52 Apr 22  1988 MEMO.TXT\n"
    with Directory({"DIRLIST": listing, "MEMO.TXT": SMALL_DOCUMENTS["MEMO.TXT"]}) as directory, \
            kolp_pane(options.kolp, directory) as pane:
        to_print_offer(pane)
        expect(pane.rows()[12] == at(1, ""), "row 13 before the closing screen: %r" % pane.rows()[12])
        pane.keys("n")
        pane.expect_given_back(status=0)
        line = ("kolp: no line of DIRLIST was understood as a line of a DOS directory listing; "
                "kolpent makes DIRLIST of a directory")
        # The lines below the screen have moved it up: the notice stands two rows above the
        # closing message, as rows 13 and 15 of the screen.
        rows = pane.rows()
        closing = rows.index(at(16, CLOSING)) if at(16, CLOSING) in rows else -1
        expect(closing >= 2 and rows[closing - 2] ==
               at(5, "No line of DIRLIST was understood: kolpent makes DIRLIST of a directory."),
               "the closing screen:\n%s" % "\n".join(rows))
        expect(line + "\nSHELL" in pane.joined_text(), "no line on standard error:\n%s" % pane.joined_text())


def check_small_window(options):
    """A window of 79 x 25 or 80 x 24: the message, a non-zero status, no file touched."""
    for columns, rows in [(79, 25), (80, 24)]:
        with Directory(dict(SMALL_DOCUMENTS, DIRLIST=SMALL_DIRLIST)) as directory:
            before = directory.snapshot()
            with kolp_pane(options.kolp, directory, columns, rows) as pane:
                pane.expect_given_back(status=1)
                message = ("kolp: needs a terminal of at least 80 columns and 25 rows "
                           "(this one is %d x %d)" % (columns, rows))
                text = pane.joined_text()
                expect(text.startswith(message + "\nSHELL"),
                       "%d x %d: the message is not all the screen shows:\n%s"
                       % (columns, rows, text))
            expect(directory.snapshot() == before, "%d x %d: the directory changed"
                   % (columns, rows))


def check_not_a_terminal(options):
    """Standard input not a terminal: the message and status 1, on a terminal and off one."""
    message = "kolp: standard input and output must be a terminal (without one: kolp --batch)"
    with Directory(dict(SMALL_DOCUMENTS, DIRLIST=SMALL_DIRLIST)) as directory:
        before = directory.snapshot()
        with kolp_pane(options.kolp, directory, stdin_null=True) as pane:
            pane.expect_given_back(status=1)
            text = pane.joined_text()
            expect(text.startswith(message + "\nSHELL"), "on a terminal:\n%s" % text)
        done = subprocess.run([options.kolp], cwd=directory.path, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        expect(done.returncode == 1 and done.stderr == (message + "\n").encode()
               and done.stdout == b"",
               "without a terminal: status %d, output %r, errors %r"
               % (done.returncode, done.stdout, done.stderr))
        expect(directory.snapshot() == before, "the directory changed")


def check_term_dumb(options):
    """A terminal that cannot move its cursor (TERM=dumb): the one-line message and status 1
    from kolp and from kolpent, before any file is touched; kolpent writes no DIRLIST."""
    with Directory(dict(SMALL_DOCUMENTS, DIRLIST=SMALL_DIRLIST)) as directory:
        before = directory.snapshot()
        for program, argv in [("kolp", [options.kolp]), ("kolpent", [options.kolpent, directory.path])]:
            with Pane(["env", "TERM=dumb"] + argv, cwd=directory.path) as pane:
                pane.expect_given_back(status=1)
                message = "%s: needs a terminal that can move its cursor (TERM=dumb)" % program
                text = pane.joined_text()
                expect(text.startswith(message + "\nSHELL"), "%s:\n%s" % (program, text))
        expect(directory.snapshot() == before, "the directory changed")


# Printing into the stand-in printer: a regular file under the build directory, handed to
# kolp through KOLP_PRINTER. Checks that print take its lock, so that
# checks run side by side never print into it at the same time.

def print_run(options, dirlist, documents, entries):
    device = options.stand_in_device
    os.makedirs(os.path.dirname(device), exist_ok=True)
    with open(device + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        with open(device, "wb"):
            pass  # an empty printer: the program appends to what the file holds
        try:
            with Directory(dict(documents, DIRLIST=dirlist)) as directory, \
                    kolp_pane(options.kolp, directory, environment={"KOLP_PRINTER": device}) as pane:
                dates = [today()]
                to_paper_prompt(pane)
                answer(pane, 11, 10, PAPER_PROMPT, "no")  # any line starts the printing
                pane.expect_given_back(status=0)
                dates.append(today())
                rows = pane.rows()
                expect(rows[14] == at(16, CLOSING), "no closing screen:\n%s" % "\n".join(rows))
                expect_catalog(directory, entries, dates)
                with open(device, "rb") as f:
                    printed = f.read()
                candidates = [printout(catalog_lines(date, entries)) for date in dates]
                expect(printed in candidates, "the printout differs:\n got      %r\n expected %r"
                       % (printed, candidates[0]))
                expect(CTRL_Z not in printed, "the Ctrl-Z reached the printer")
                return rows
        finally:
            os.unlink(device)


def check_print(options):
    """The printout of a small catalog, whose one description holds a carriage return."""
    rows = print_run(options, SMALL_DIRLIST, SMALL_DOCUMENTS, SMALL_ENTRIES)
    expect(rows[8] == at(14, PRINT_PROMPT + "y"), "row 9: %r" % rows[8])
    expect(rows[10] == at(10, PAPER_PROMPT + "no"), "row 11: %r" % rows[10])


def check_print_full_page(options):
    """A catalog whose first page was filled exactly: its printout ends with the next page's
    header and the closing form feed."""
    dirlist, documents, entries = full_page_directory()
    rows = print_run(options, dirlist, documents, entries)
    expect(rows[6] == at(28, " 56 Files Indexed"), "row 7: %r" % rows[6])


# kolpent: DIRLIST for a Linux directory, then kolp in it.

# An alias's line also gives the long name, after the time.
ENTRY_LINE = re.compile(rb"^([!-~][ -~]{7}) ([ -~]{3}) (<DIR>   | {0,7}\d{1,8})  "
                        rb"[ 1]\d-\d\d-\d\d  [ 1]\d:\d\d[ap](?: .+)?$")
DOS_NAME_CHARACTERS = re.compile(rb"^[A-Z0-9~!#$%&'()@^_`{}-]+ *$")

# Long, lower-case and colliding names, a name without an extension and a subdirectory.
KOLPENT_DOCUMENTS = ["Quarterly report.final.txt", "Quarterly report.draft.txt", "memo.txt",
                     "MEMO.TXT", "Memo.Txt", "letter to garden club.doc", "budget.1986.notes",
                     "readme", "a.b.cd", "NOTES.DOC"]


def check_kolpent(options):
    """kolpent on long, lower-case and colliding names: DIRLIST in the DOS layout, and every
    document catalogued once, under a name of its own."""
    documents = {name: b"SUBJECT: document %d\r\n\x1a" % k
                 for k, name in enumerate(KOLPENT_DOCUMENTS, 1)}
    with Directory(documents, ["archive"]) as directory, \
            Pane([options.kolpent, directory.path]) as pane:
        to_print_offer(pane)
        pane.keys("n")
        pane.expect_given_back(status=0)
        rows = pane.rows()
        # The documents, archive and DIRLIST itself, and six more lines: two empty lines,
        # the two header lines, "." and "..". The summary line is not counted.
        listed_count = len(KOLPENT_DOCUMENTS) + 2 + 6
        expect(rows[4] == at(20, "%3d Directory File Lines Processed" % listed_count),
               "row 5: %r" % rows[4])
        expect(rows[6] == at(28, "%3d Files Indexed" % len(KOLPENT_DOCUMENTS)),
               "row 7: %r" % rows[6])

        dirlist = directory.read("DIRLIST")
        expect(dirlist.endswith(b"\r\n\x1a"), "DIRLIST does not end in CR LF and Ctrl-Z")
        lines = text_lines(dirlist)
        expect(b"\n" not in dirlist.replace(b"\r\n", b""), "a line end other than CR LF")
        fold = bytes.maketrans(b"abcdefghijklmnopqrstuvwxyz", b"ABCDEFGHIJKLMNOPQRSTUVWXYZ")
        expect(lines == sorted(lines, key=lambda line: line.translate(fold)),
               "DIRLIST is not sorted:\n%s" % b"\n".join(lines).decode("latin-1"))
        expect(b"" in lines and b" Volume in drive C has no label" in lines
               and any(re.match(rb"^ Directory of  C:\\", line) for line in lines),
               "DIRLIST header lines missing:\n%s" % b"\n".join(lines).decode("latin-1"))
        summary = [line for line in lines if line.startswith(b"  ")]
        expect(len(summary) == 1 and re.match(
            rb"^ +%d File\(s\) +\d+ bytes free$" % (listed_count - 4), summary[0]),
            "summary line: %r" % summary)
        entries = [line for line in lines if line and not line.startswith(b" ")]
        expect(len(entries) == listed_count - 4, "%d entry lines" % len(entries))
        listed = {}
        for line in entries:
            match = ENTRY_LINE.match(line)
            expect(match is not None, "not in the DOS layout: %r" % line)
            base, extension, size = match.groups()
            if base.startswith(b"."):
                continue
            expect(DOS_NAME_CHARACTERS.match(base) and
                   (extension == b"   " or DOS_NAME_CHARACTERS.match(extension)),
                   "not a DOS name: %r" % line)
            name = base + b"." + extension
            expect(name not in listed, "listed twice: %r" % name)
            listed[name] = size.strip()
        expect(listed.get(b"ARCHIVE .   ") == b"<DIR>", "the subdirectory: %r" % listed)

        catalogued = catalog_entries(directory.read("CATALOG"))
        expect(len(catalogued) == len(KOLPENT_DOCUMENTS),
               "catalog entries:\n%s" % b"\n".join(catalogued).decode("latin-1"))
        seen_names = set()
        for entry in catalogued:
            name, description = entry[:12], entry[13:]
            expect(name in listed, "catalogued under a name DIRLIST does not list: %r" % entry)
            expect(name not in seen_names, "two documents under one name: %r" % entry)
            seen_names.add(name)
            number = int(description.split()[-1])
            host = KOLPENT_DOCUMENTS[number - 1]
            expect(listed[name] == str(len(documents[host])).encode(),
                   "%r is listed with size %r, but %s holds %d bytes"
                   % (name, listed[name], host, len(documents[host])))
        descriptions = sorted(entry[13:] for entry in catalogued)
        expect(descriptions == sorted(b"document %d" % k
                                      for k in range(1, len(KOLPENT_DOCUMENTS) + 1)),
               "every document once: %r" % descriptions)


def check_kolpent_beside_user_catalog(options):
    """The report is CATALOG exactly: a user's "catalog" and "Catalog" beside it stay as they
    were, and a subdirectory "catalog" neither stops the run nor is touched."""
    stamps = b"My precious catalog of stamps\n"
    coins = b"Catalog of coins\n"
    with Directory({"A.TXT": b"..doc\r\n", "catalog": stamps, "Catalog": coins}) as directory, \
            Pane([options.kolpent, directory.path]) as pane:
        to_print_offer(pane)
        pane.keys("n")
        pane.expect_given_back(status=0)
        expect(sorted(os.listdir(directory.path)) == ["A.TXT", "CATALOG", "Catalog", "DIRLIST",
                                                      "catalog"],
               "the directory holds %r" % sorted(os.listdir(directory.path)))
        expect(directory.read("catalog") == stamps, "catalog changed: %r" % directory.read("catalog"))
        expect(directory.read("Catalog") == coins, "Catalog changed: %r" % directory.read("Catalog"))
        entries = catalog_entries(directory.read("CATALOG"))
        expect(b"A       .TXT:doc" in entries, "CATALOG entries: %r" % entries)
    with Directory({"A.TXT": b"..doc\r\n"}, ["catalog"]) as directory, \
            Pane([options.kolpent, directory.path]) as pane:
        with open(directory.file("catalog/STAMPS.TXT"), "wb") as out:
            out.write(stamps)
        to_print_offer(pane)
        pane.keys("n")
        pane.expect_given_back(status=0)
        expect(sorted(os.listdir(directory.path)) == ["A.TXT", "CATALOG", "DIRLIST", "catalog"],
               "the directory holds %r" % sorted(os.listdir(directory.path)))
        expect(os.listdir(directory.file("catalog")) == ["STAMPS.TXT"]
               and directory.read("catalog/STAMPS.TXT") == stamps, "the subdirectory changed")
        entries = catalog_entries(directory.read("CATALOG"))
        expect(b"A       .TXT:doc" in entries, "CATALOG entries: %r" % entries)


def check_kolpent_links(options):
    """Symbolic links in both programs alike: a link counts when it leads to a regular file of
    the directory itself, by whatever path; DIRLIST lists exactly those, CATALOG holds exactly
    their entries, and no link that leads elsewhere is listed or read."""
    with Directory({"REAL.TXT": b"..real\r\n"}, ["sub"]) as directory, \
            Directory({"SECRET.TXT": b"..secret\r\n"}) as outside:
        with open(directory.file("sub/IN.TXT"), "wb") as out:
            out.write(b"..inside\r\n")
        here = os.path.realpath(directory.path)
        links = {"ABSSELF.TXT": here + "/REAL.TXT",
                 "RELSELF.TXT": "../%s/REAL.TXT" % os.path.basename(here),
                 "TOSUB.TXT": "sub/IN.TXT",
                 "PASSWD.TXT": "/etc/passwd",
                 "OUT.TXT": os.path.join(os.path.realpath(outside.path), "SECRET.TXT"),
                 "ENV.TXT": "/proc/self/environ"}
        for name, target in links.items():
            os.symlink(target, directory.file(name))
        with Pane([options.kolpent, directory.path]) as pane:
            to_print_offer(pane)
            pane.keys("n")
            pane.expect_given_back(status=0)
        lines = text_lines(directory.read("DIRLIST"))
        named = sorted(line[:12] for line in lines
                       if line and not line.startswith(b" ") and not line.startswith(b"."))
        expect(named == [b"ABSSELF  TXT", b"DIRLIST     ", b"REAL     TXT", b"RELSELF  TXT",
                         b"SUB         "], "DIRLIST names %r" % named)
        entries = catalog_entries(directory.read("CATALOG"))
        expect(entries == [b"ABSSELF .TXT:real", b"REAL    .TXT:real", b"RELSELF .TXT:real"],
               "CATALOG entries %r" % entries)


def check_kolpent_linux_text(options):
    """kolpent on documents written on Linux (line feeds, UTF-8) beside a PC file: the entries
    a user expects, and a CATALOG that ends in Ctrl-Z bytes only, which grep takes for text."""
    documents = {
        "A.TXT": b"Hello\n..Second-line comment\n",
        "C.TXT": b"From: x\nTo: y\nSubject: LF memo subject\nDate: today\n\nBody\n",
        "reunion.txt": "Subject: Réunion du comité — budget 2027\n".encode("utf-8"),
        "PC.DOC": b"To: Staff\r\nSUBJECT: Sales\x8d\nNorth and South \xc1\r\n\x1a",
    }
    with Directory(documents) as directory, Pane([options.kolpent, directory.path]) as pane:
        to_print_offer(pane)
        pane.keys("n")
        pane.expect_given_back(status=0)
        entries = catalog_entries(directory.read("CATALOG"))
        expect(entries == [b"A       .TXT:Second-line comment",
                           b"C       .TXT:LF memo subject",
                           b"PC      .DOC:Sales\r North and South A",
                           b"REUNION .TXT:Reunion du comite - budget 2027"],
               "catalog entries:\n%s" % b"\n".join(entries).decode("latin-1"))
        closed_complete(directory.read("CATALOG"))
        found = subprocess.run(["grep", "comite", directory.file("CATALOG")],
                               capture_output=True, check=False)
        expect(found.returncode == 0 and
               found.stdout == b"REUNION .TXT:Reunion du comite - budget 2027\r\n",
               "grep on CATALOG: status %d, %r %r"
               % (found.returncode, found.stdout, found.stderr))


def check_kolpent_missing_directory(options):
    """kolpent on a directory that does not exist: a clear message, a non-zero status, and
    nothing written, neither there nor in the directory it was started from."""
    with Directory({"MEMO.TXT": SMALL_DOCUMENTS["MEMO.TXT"]}) as directory:
        before = directory.snapshot()
        missing = directory.file("no such directory")
        with Pane([options.kolpent, missing], cwd=directory.path) as pane:
            pane.expect_given_back(status=1)
            text = pane.joined_text()
            expect(text.startswith("kolpent: cannot read the directory %s: " % missing)
                   and "\nSHELL" in text, "the message:\n%s" % text)
        expect(not os.path.lexists(missing), "the missing directory was made")
        expect(directory.snapshot() == before, "the directory kolpent started in changed")


def check_kolpent_pair(options):
    """kolpent at a terminal keeps DIRLIST and CATALOG the pair of one run: a file added, then
    a break at the first question leaves the pair of the run before and nothing hidden; a run
    ended by Ctrl-\\ at the print offer, after its pass, leaves the new pair, in which the new
    file has a new alias and the others the ones they had."""
    names = ["report number 0.txt", "report number 1.txt"]
    with Directory({name: b"Subject: the file %s\r\n\x1a" % name.encode() for name in names}) as directory:
        with Pane([options.kolpent, directory.path]) as pane:
            to_print_offer(pane)
            pane.keys("n")
            pane.expect_given_back(status=0)
        dirlist, catalog = directory.read("DIRLIST"), directory.read("CATALOG")
        with open(directory.file("report number 00.txt"), "wb") as out:
            out.write(b"Subject: the file report number 00.txt\r\n\x1a")

        with Pane([options.kolpent, directory.path]) as pane:
            pane.wait_for_row(10, at(15, COLOUR_PROMPT).rstrip())
            pane.keys("C-c")
            pane.expect_given_back(status=0)
        expect(directory.read("DIRLIST") == dirlist and directory.read("CATALOG") == catalog,
               "a break before the pass changed DIRLIST or CATALOG")
        hidden = [name for name in os.listdir(directory.path) if name.startswith(".")]
        expect(hidden == [], "hidden files left: %r" % hidden)

        with Pane([options.kolpent, directory.path]) as pane:
            to_print_offer(pane)
            pane.keys("C-\\")
            pane.expect_given_back(status=131)
        hidden = [name for name in os.listdir(directory.path) if name.startswith(".")]
        expect(hidden == [], "hidden files left: %r" % hidden)
        listed = sorted(line[:12] + b" " + line[40:] for line in text_lines(directory.read("DIRLIST"))
                        if b"~" in line[:8])
        expect(listed == [b"REPORT~1 TXT report number 0.txt", b"REPORT~2 TXT report number 1.txt",
                          b"REPORT~3 TXT report number 00.txt"], "DIRLIST lists %r" % listed)
        entries = catalog_entries(directory.read("CATALOG"))
        expect(entries == [b"REPORT~1.TXT:the file report number 0.txt", b"REPORT~2.TXT:the file report number 1.txt",
                           b"REPORT~3.TXT:the file report number 00.txt"], "CATALOG entries %r" % entries)


CHECKS = {
    "declined_run": check_declined_run, "colour_run": check_colour_run,
    "documentation": check_documentation, "no_printer": check_no_printer,
    "break_colour": check_break_at_colour_question,
    "break_paper": check_break_at_paper_prompt, "break_as_key": check_break_as_a_key,
    "break_in_script": check_break_in_script, "alt_keys": check_alt_keys,
    "editing": check_editing,
    "missing_dirlist": check_missing_dirlist, "foreign_listing": check_foreign_listing,
    "small_window": check_small_window,
    "not_a_terminal": check_not_a_terminal, "term_dumb": check_term_dumb, "print": check_print,
    "print_full_page": check_print_full_page, "kolpent": check_kolpent,
    "kolpent_linux_text": check_kolpent_linux_text,
    "kolpent_missing": check_kolpent_missing_directory,
    "kolpent_user_catalog": check_kolpent_beside_user_catalog,
    "kolpent_links": check_kolpent_links, "kolpent_pair": check_kolpent_pair,
}


if __name__ == "__main__":
    sys.exit(run_script(__doc__, CHECKS, kolp=os.path.abspath, kolpent=os.path.abspath,
                        stand_in_device=os.path.abspath, default_printers=str))
