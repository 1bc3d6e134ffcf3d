#!/usr/bin/env python3
"""Linux names through kolpent and kolp in batch mode, as a user meets them.

  stale_alias  a DIRLIST made before a colliding name was added keeps every description under
               its own file's alias, and catalogs no file under another's;
  names        accented names and long extensions: the aliases kolpent lists, with the long
               name on their lines, and the catalog kolp makes of them.

Usage: names_checks.py --kolp K --kolpent E CHECK

Needs no terminal.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # the shared harness is imported from the source tree
from tmux_harness import CheckFailed, expect, run_script  # noqa: E402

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
    would now be MEMO~1, and kolp catalogs the old DIRLIST: every description stays under its
    own file's alias, the new file's text is under none, nothing is left out. kolpent then
    lists all five, and DIRLIST tells which file each alias is."""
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
        expect(entries(directory) == ["MEMO    .TXT:capitals", "MEMO~1  .TXT:SECRET new file",
                                      "MEMO~2  .TXT:dup one", "MEMO~3  .TXT:dup two",
                                      "MEMO~4  .TXT:small letters"], "new catalog %r" % entries(directory))
        shown = [line for line in dirlist_lines(directory) if b"MEMO~2" in line]
        expect(len(shown) == 1 and shown[0][40:] == b"MeMo.TxT", "grep MEMO~2 DIRLIST shows %r" % shown)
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


CHECKS = {"stale_alias": check_stale_alias, "names": check_names}


if __name__ == "__main__":
    sys.exit(run_script(__doc__, CHECKS, kolp=os.path.abspath, kolpent=os.path.abspath))
