#!/usr/bin/env python3
"""A window made too small during a run, and the lines batch mode writes for a script.

small_window_mid_run: kolp in a tmux pane whose window is made smaller than 80 x 25 at the
colour question shows the notice and nothing of its screen; made big again, the whole screen
is drawn, with what was typed meanwhile, and the run goes on to its normal end.

progress_plain: with TERM=dumb (an editor's shell buffer) the progress line on a
pseudo-terminal is rewritten with a carriage return alone: no escape sequence at all.

tree_lines: README's command for a whole tree, run as it is written there on a small tree:
one line for each directory in the order of find | LC_ALL=C sort, each naming its directory,
the count lines on standard output and the error of a directory that cannot take CATALOG on
standard error, status 1; hidden directories and all below them left out.

Usage: terminal_batch_checks.py --kolp K --kolpent E --readme README.md CHECK

Needs tmux (for the run at a terminal) and no terminal of its own.
"""

import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the shared harness is imported from the source tree
from tmux_harness import Pane, expect, run_script  # noqa: E402
from kolp_screens import COLOUR_PROMPT, DOC_PROMPT, PRINT_PROMPT, TITLE, at  # noqa: E402

NOTICE = "Make the window at least 80 x 25"
MEMO = b"To: Staff\r\nSUBJECT: Budget for the spring term\r\n\x1a"
MEMO_LINE = b"MEMO     TXT      120   4-22-88  10:15a\r\n"


def directory_with(files):
    path = tempfile.mkdtemp(prefix="kolp-terminal-batch-")
    for name, data in files.items():
        with open(os.path.join(path, name), "wb") as out:
            out.write(data)
    return path


def check_small_window_mid_run(options):
    path = directory_with({"DIRLIST": MEMO_LINE + b"\x1a", "MEMO.TXT": MEMO})
    try:
        with Pane([options.kolp], cwd=path) as pane:
            pane.wait_for_row(10, at(15, COLOUR_PROMPT).rstrip())
            pane.literal("n")
            pane.run_tmux("resize-window", "-t", "check", "-x", "60", "-y", "20")
            pane.wait_for(lambda: pane.rows()[0].startswith(NOTICE), "the notice in the small window")
            rows = pane.rows()
            expect(not any(TITLE in row or "color monitor" in row for row in rows),
                   "the screen still shows in the small window:\n%s" % "\n".join(rows))
            pane.literal("o")  # typed meanwhile: the line editor goes on
            pane.run_tmux("resize-window", "-t", "check", "-x", "80", "-y", "25")
            pane.wait_for_row(10, at(15, COLOUR_PROMPT + "no").rstrip())
            rows = pane.rows()
            expect(rows[6] == at(21, TITLE), "row 7 after the window is big again: %r" % rows[6])
            expect(all(not rows[k].strip() for k in range(25) if k not in (6, 9)),
                   "the screen is not drawn whole:\n%s" % "\n".join(rows))
            pane.keys("Enter")
            pane.wait_for_row(10, at(15, DOC_PROMPT).rstrip())
            pane.literal("n")
            pane.keys("Enter")
            pane.wait_for_row(9, at(14, PRINT_PROMPT).rstrip())
            pane.literal("n")
            pane.expect_given_back(status=0)
        with open(os.path.join(path, "CATALOG"), "rb") as f:
            expect(b"MEMO    .TXT:Budget for the spring term\r\n" in f.read(), "the catalog lacks the memo")
    finally:
        shutil.rmtree(path, ignore_errors=True)


def read_all(leader):
    shown = b""
    while True:
        ready, _, _ = select.select([leader], [], [], 60)
        if not ready:
            return shown
        try:
            chunk = os.read(leader, 65536)
        except OSError:  # the pseudo-terminal is closed once the program is gone
            return shown
        if not chunk:
            return shown
        shown += chunk


def check_progress_plain(options):
    listed = 300000
    path = directory_with({"DOC.TXT": b"Subject: " + b"D" * 65 + b"\r\n\x1a"})
    try:
        with open(os.path.join(path, "DIRLIST"), "wb") as out:
            out.write(b"DOC      TXT     1024   4-22-88  10:00a\r\n" * listed + b"\x1a")
        leader, follower = pty.openpty()
        started = time.monotonic()
        child = subprocess.Popen([options.kolp, "--batch", "--label", "letters/1986"], cwd=path,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=follower,
                                 env=dict(os.environ, TERM="dumb"))
        os.close(follower)
        shown = read_all(leader)
        out, _ = child.communicate(timeout=60)
        elapsed = time.monotonic() - started
        os.close(leader)
        expect(child.returncode == 0, "status %d" % child.returncode)
        expect(out == b"letters/1986: %d directory file lines processed, %d files indexed\n"
               % (listed, listed), "output %r" % out)
        expect(b"\x1b" not in shown, "an escape sequence on a dumb terminal: %r" % shown[:300])
        updates = re.findall(rb"\rletters/1986: (\d+) directory file lines processed, (\d+) files indexed",
                             shown)
        expect(len(updates) >= 2, "%d progress lines in %.2f s: %r" % (len(updates), elapsed, shown[:300]))
        last = b"letters/1986: %s directory file lines processed, %s files indexed" % updates[-1]
        expect(shown.endswith(b"\r" + b" " * len(last) + b"\r"),
               "the progress line is not blanked at the end: %r" % shown[-120:])
        print("%d progress lines in %.2f s, none with an escape sequence" % (len(updates), elapsed))
    finally:
        shutil.rmtree(path, ignore_errors=True)


def readme_tree_command(readme):
    """The command README gives for a whole tree, as it is written there."""
    with open(readme) as f:
        commands = [line.strip() for line in f if line.strip().startswith("kolpent --batch --recursive ")]
    expect(len(commands) == 1, "README gives %d commands for a tree: %r" % (len(commands), commands))
    expect("~/letters" in commands[0], "the command names no ~/letters: %r" % commands[0])
    return commands[0]


def make_tree(top):
    """Directories to catalog, one that cannot take CATALOG (a directory of that name, itself
    cataloged), two hidden ones."""
    documents = {"letters": 2, "letters/1986": 1, "old": 1}
    for name, count in documents.items():
        os.makedirs(os.path.join(top, name), exist_ok=True)
        for k in range(count):
            with open(os.path.join(top, name, "memo%d.txt" % k), "wb") as out:
                out.write(b"Subject: memo %d of %s\n" % (k, name.encode()))
    os.mkdir(os.path.join(top, "old", "CATALOG"))
    for hidden in (".git/objects/ab", ".cache"):
        os.makedirs(os.path.join(top, hidden))
        with open(os.path.join(top, hidden, "note.txt"), "wb") as out:
            out.write(b"Subject: never to be cataloged\n")


def check_tree_lines(options):
    work = tempfile.mkdtemp(prefix="kolp-tree-")
    try:
        top = os.path.join(work, "letters")
        make_tree(top)
        command = readme_tree_command(options.readme).replace("~/letters", "letters")
        tools = os.path.dirname(options.kolpent)
        done = subprocess.run(["bash", "-c", command], cwd=work, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=120,
                              env=dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"]))
        expect(done.returncode == 1, "status %d (one directory failed), errors %r"
               % (done.returncode, done.stderr))
        counted = done.stdout.decode().splitlines()
        # Each directory's own listing decides the lines counted; the files indexed are its
        # documents. The walk's order: the paths in byte order.
        wanted = [("letters", 0), ("letters/letters", 2), ("letters/letters/1986", 1), ("letters/old/CATALOG", 0)]
        found = [re.match(r"^(.*): \d+ directory file lines processed, (\d+) files indexed$", line)
                 for line in counted]
        expect(all(found) and [(m.group(1), int(m.group(2))) for m in found] == wanted,
               "count lines:\n%s" % "\n".join(counted))
        errors = done.stderr.decode().splitlines()
        expect(len(errors) == 1 and re.match(r"^kolpent: letters/old: .*CATALOG.* in line 2190\)$", errors[0]),
               "error lines: %r" % errors)
        for hidden in (".git", ".git/objects", ".git/objects/ab", ".cache"):
            left = sorted(os.listdir(os.path.join(top, hidden)))
            expect("DIRLIST" not in left and "CATALOG" not in left,
                   "%s got %r" % (hidden, left))
        print("\n".join(counted + errors))
    finally:
        shutil.rmtree(work, ignore_errors=True)


CHECKS = {"small_window_mid_run": check_small_window_mid_run, "progress_plain": check_progress_plain,
          "tree_lines": check_tree_lines}


if __name__ == "__main__":
    sys.exit(run_script(__doc__, CHECKS, kolp=os.path.abspath, kolpent=os.path.abspath, readme=str))
