#!/usr/bin/env python3
"""Linux names through kolpent and kolp in batch mode, as a user meets them.

  stale_alias  a DIRLIST made before a colliding name was added keeps every description under
               its own file's alias, and catalogs no file under another's; kolpent then gives
               the new name a new alias and the others the ones they had;
  names        accented names and long extensions: the aliases kolpent lists, with the long
               name on their lines, and the catalog kolp makes of them;
  kept_aliases a file added, removed and renamed between runs of kolpent: every other file
               keeps its alias, its DIRLIST line and its catalog entry;
  early_end    kolpent's kolp ended by SIGTERM in its pass: DIRLIST and CATALOG stay the pair
               of the run before, nothing hidden is left, and the next run keeps the aliases.

Usage: names_checks.py --kolp K --kolpent E CHECK

Needs no terminal.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the shared harness is imported from the source tree
from tmux_harness import CheckFailed, expect, run_script  # noqa: E402
from kolp_files import catalog_being_written  # noqa: E402

HEADER = b" \r\n \r\n   FILE IDENTIFICATION LIST / IN FILE ORDER, As of "


def run(argv, cwd=None):
    return subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)


def put(directory, name, data):
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def read(directory, name):
    with open(os.path.join(directory, name), "rb") as f:
        return f.read()


def entries(directory):
    """The catalog entries of CATALOG, "NAME    .EXT:description", in order."""
    catalog = read(directory, "CATALOG")
    expect(catalog.startswith(HEADER), "not a catalog: %r" % catalog[:100])
    text = catalog[:catalog.index(b"\x1a")]
    lines = text.split(b"\r\n")
    return [line.decode("latin-1") for line in lines[4:] if line]


def dirlist_lines(directory):
    data = read(directory, "DIRLIST")
    return data[:data.index(b"\x1a")].split(b"\r\n")


def batch(argv, cwd=None):
    done = run(argv, cwd)
    if done.returncode != 0:
        raise CheckFailed("%s: status %d, errors %r" % (" ".join(argv), done.returncode, done.stderr))


def check_stale_alias(options):
    """MEMO.TXT, MeMo.TxT, Memo.txt and memo.txt are listed; MeMO.txt is added, whose alias
    would be MEMO~1 if aliases were given anew, and kolp catalogs the old DIRLIST: every
    description stays under its own file's alias, the new file's text is under none, nothing is
    left out. kolpent then lists all five, the four under the names they had and the new one
    under MEMO~4, and DIRLIST tells which file each alias is."""
    directory = tempfile.mkdtemp(prefix="kolp-names-")
    try:
        for name, subject in [("MEMO.TXT", b"capitals"), ("MeMo.TxT", b"dup one"),
                              ("Memo.txt", b"dup two"), ("memo.txt", b"small letters")]:
            put(directory, name, b"Subject: " + subject + b"\n")
        batch([options.kolpent, "--batch", directory])
        listed = ["MEMO    .TXT:capitals", "MEMO~1  .TXT:dup one", "MEMO~2  .TXT:dup two",
                  "MEMO~3  .TXT:small letters"]
        expect(entries(directory) == listed, "first catalog %r" % entries(directory))

        put(directory, "MeMO.txt", b"Subject: SECRET new file\n")
        batch([options.kolp, "--batch"], cwd=directory)
        expect(entries(directory) == listed, "catalog of the old listing %r" % entries(directory))

        batch([options.kolpent, "--batch", directory])
        expect(entries(directory) == listed + ["MEMO~4  .TXT:SECRET new file"], "new catalog %r" % entries(directory))
        for alias, name in [(b"MEMO~1", b"MeMo.TxT"), (b"MEMO~4", b"MeMO.txt")]:
            shown = [line for line in dirlist_lines(directory) if alias in line]
            expect(len(shown) == 1 and shown[0][40:] == name, "grep %s DIRLIST shows %r" % (alias, shown))
    finally:
        shutil.rmtree(directory, ignore_errors=True)


NAMES = [
    # host name, DIRLIST columns 1 to 12, cataloged
    ("holiday.dates", "HOLIDA~1 DAT", True),
    ("draft.comments", "DRAFT~1  COM", True),
    ("reply.saved", "REPLY~1  SAV", True),
    ("letters.batch", "LETTER~1 BAT", True),
    ("login.defs", "LOGIN~1  DEF", True),
    ("bash.bashrc", "BASH~1   BAS", True),
    ("r\u00e9union caf\u00e9.txt", "REUNIO~1 TXT", True),
    ("\u00fcbersicht.txt", "UBERSI~1 TXT", True),
    ("\u65e5\u672c.txt", "__~1     TXT", True),
    ("my prog.c", "MYPROG~1 C  ", False),
    ("notes.dat", "NOTES    DAT", False),
]


def check_names(options):
    """Each name's alias in DIRLIST with the long name from column 41, and the catalog: long
    extensions are no program or data files, accented letters spelled in ASCII."""
    directory = tempfile.mkdtemp(prefix="kolp-names-")
    try:
        for host, listed, _ in NAMES:
            put(directory, host, ("Subject: the file listed as %s\n" % listed).encode())
        batch([options.kolpent, "--batch", directory])
        lines = dirlist_lines(directory)
        for host, listed, _ in NAMES:
            line = [line for line in lines if line.startswith(listed.encode() + b" ")]
            expect(len(line) == 1, "%s: no line %r in DIRLIST" % (host, listed))
            long_name = line[0][40:] if len(line[0]) > 40 else b""
            expect(long_name == (host.encode() if "~" in listed else b""),
                   "%s: the line %r" % (host, line[0]))
        expected = sorted("%s.%s:the file listed as %s" % (listed[:8], listed[9:], listed)
                          for _, listed, cataloged in NAMES if cataloged)
        expect(sorted(entries(directory)) == expected, "catalog %r" % entries(directory))
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def subject(name):
    return b"Subject: the file " + name.encode() + b"\n"


def listed_files(directory):
    """The line of DIRLIST that lists each file under an alias, by the long name on it."""
    return {line[40:].decode(): line for line in dirlist_lines(directory) if len(line) > 40 and b"~" in line[:8]}


def expect_pair(directory, what):
    """Each entry of CATALOG, looked up in DIRLIST by its alias (grep ALIAS DIRLIST), leads to
    the file the entry was read from: each document names itself."""
    by_alias = {line[:12]: line[40:].decode() for line in dirlist_lines(directory) if len(line) > 40}
    for entry in entries(directory):
        if entry[12:13] != ":":
            continue  # a later page's header or form feed
        alias = (entry[:8] + " " + entry[9:12]).encode()
        expect(by_alias.get(alias) == entry[len("XXXXXXXX.XXX:the file "):],
               "%s: %s leads to %r in DIRLIST" % (what, entry, by_alias.get(alias)))


def check_kept_aliases(options):
    """Three reports with long names, then one added that sorts among them, one removed and one
    renamed, kolpent run after each change: the lines of the files that stayed are the lines
    they had, their entries the entries they had, and the new name gets the first free alias."""
    directory = tempfile.mkdtemp(prefix="kolp-names-")
    try:
        for name in ["report number 0.txt", "report number 1.txt", "report number 2.txt"]:
            put(directory, name, subject(name))
        batch([options.kolpent, "--batch", directory])
        expect_pair(directory, "the first run")
        steps = [
            ("a file added", lambda: put(directory, "report number 00.txt", subject("report number 00.txt")),
             [], {"report number 00.txt": b"REPORT~4 TXT"}),
            ("a file removed", lambda: os.unlink(os.path.join(directory, "report number 1.txt")),
             ["report number 1.txt"], {}),
            ("a file renamed", lambda: (os.rename(os.path.join(directory, "report number 2.txt"),
                                                  os.path.join(directory, "report two.txt")),
                                        put(directory, "report two.txt", subject("report two.txt"))),
             ["report number 2.txt"], {"report two.txt": b"REPORT~2 TXT"}),
        ]
        for what, change, gone, added in steps:
            lines, catalog = listed_files(directory), entries(directory)
            change()
            batch([options.kolpent, "--batch", directory])
            expect_pair(directory, what)
            now = listed_files(directory)
            for name, line in lines.items():
                if name not in gone:
                    expect(now.get(name) == line, "%s: %s was %r, is %r" % (what, name, line, now.get(name)))
            for name, alias in added.items():
                expect(now.get(name, b"")[:12] == alias, "%s: %s is listed as %r" % (what, name, now.get(name)))
            kept = [entry for entry in catalog if entry[len("XXXXXXXX.XXX:the file "):] not in gone]
            new = sorted("%s.%s:the file %s" % (alias[:8].decode(), alias[9:].decode(), name)
                         for name, alias in added.items())
            expect(sorted(set(entries(directory)) - set(kept)) == new and set(kept) <= set(entries(directory)),
                   "%s: catalog %r after %r" % (what, entries(directory), catalog))
            expect(hidden(directory) == [], "%s: hidden files left: %r" % (what, hidden(directory)))
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def kolp_in_pass(pid, path):
    """Whether the process `pid`, kolpent become kolp, is writing its catalog in `path`: its
    command line names the new listing, and a file it writes there holds some entries."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            if b"--listing=" not in f.read():
                return False
    except OSError:
        return False
    return catalog_being_written(pid, path) >= 16384


def hidden(directory):
    return [name for name in os.listdir(directory) if name.startswith(".")]


def terminate_in_pass(kolpent, directory):
    """Runs `kolpent --batch DIRECTORY` and ends its kolp by SIGTERM in the middle of its pass:
    the process is stopped once it writes its catalog, and ended only while its new listing
    still stands beside DIRLIST, which it renames at the end of the pass. A pass that ended
    before the stop came is run again. Gives the status, output and errors."""
    for _ in range(5):
        child = subprocess.Popen([kolpent, "--batch", directory], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and child.poll() is None and not kolp_in_pass(child.pid, directory):
            time.sleep(0.002)
        if child.poll() is None:
            child.send_signal(signal.SIGSTOP)
            in_pass = hidden(directory) != []
            if in_pass:
                child.send_signal(signal.SIGTERM)
            child.send_signal(signal.SIGCONT)
        else:
            in_pass = False
        out, err = child.communicate(timeout=60)
        if in_pass:
            return child.returncode, out, err
        expect(child.returncode == 0, "a run that was not ended: status %d, errors %r" % (child.returncode, err))
    raise CheckFailed("the pass was over each time before it could be ended")


def check_early_end(options):
    """Many documents listed by kolpent; a file added and one removed, and kolpent run again,
    its kolp ended by SIGTERM in the middle of its pass: DIRLIST and CATALOG are byte for byte
    those of the run before, and they agree; nothing hidden is left. The next run of kolpent
    lists and catalogs the changes, every other name under the alias it had."""
    directory = tempfile.mkdtemp(prefix="kolp-names-")
    try:
        names = ["letter %05d to the garden club.txt" % k for k in range(20000)]
        for name in names:
            put(directory, name, subject(name))
        added = "letter 00001a to the garden club.txt"
        batch([options.kolpent, "--batch", directory])
        dirlist, catalog = read(directory, "DIRLIST"), read(directory, "CATALOG")
        lines = listed_files(directory)
        put(directory, added, subject(added))
        os.unlink(os.path.join(directory, names[2]))

        status, out, err = terminate_in_pass(options.kolpent, directory)
        expect(status == 143 and out == b"", "status %d, output %r, errors %r" % (status, out, err))
        expect(err == b"kolp: %s: CATALOG left as it was: the run ended before the new catalog was complete "
               b"(SIGTERM)\n" % directory.encode(), "errors %r" % err)
        expect(read(directory, "DIRLIST") == dirlist, "DIRLIST is not the one of the run before")
        expect(read(directory, "CATALOG") == catalog, "CATALOG is not the one of the run before")
        expect(hidden(directory) == [], "hidden files left: %r" % hidden(directory))

        batch([options.kolpent, "--batch", directory])
        expect_pair(directory, "the run after")
        now = listed_files(directory)
        changed = [name for name in names[3:] if now.get(name) != lines[name]]
        expect(changed == [], "lines that changed: %r" % changed[:5])
        # The first free alias: the one the removed file had.
        expect(now[added][:12] == lines[names[2]][:12], "the new file: %r" % now[added])
    finally:
        shutil.rmtree(directory, ignore_errors=True)


CHECKS = {"stale_alias": check_stale_alias, "names": check_names, "kept_aliases": check_kept_aliases,
          "early_end": check_early_end}


if __name__ == "__main__":
    sys.exit(run_script(__doc__, CHECKS, kolp=os.path.abspath, kolpent=os.path.abspath))
