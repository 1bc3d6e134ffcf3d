"""The files of a run, for the checks: directories and their documents, DOS listings, and the
CATALOG and printout that a run must leave.

A PC text file ends in CR LF and a Ctrl-Z; a file the program writes is whole 128-byte blocks,
the rest of its last block after the Ctrl-Z Ctrl-Z bytes.
"""

import os
import shutil
import tempfile
import time

from tmux_harness import expect

CTRL_Z = b"\x1a"
BLOCK = 128
ENTRIES_A_PAGE = 56


def write_files(path, files):
    """Writes each name of `files` with its bytes in the directory `path`."""
    for name, data in files.items():
        with open(os.path.join(path, name), "wb") as out:
            out.write(data)


class Directory:
    """A temporary directory holding the files of one run, removed with them at the end."""

    def __init__(self, files=None, subdirectories=()):
        self.path = tempfile.mkdtemp(prefix="kolp-run-")
        write_files(self.path, files or {})
        for name in subdirectories:
            os.mkdir(self.file(name))

    @classmethod
    def copy_of(cls, source):
        """A fresh copy of the directory `source`, with the times of its files kept."""
        directory = cls()
        shutil.rmtree(directory.path)
        shutil.copytree(source, directory.path, symlinks=True)
        return directory

    def file(self, name):
        return os.path.join(self.path, name)

    def read(self, name):
        with open(self.file(name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.lexists(self.file(name))

    def snapshot(self):
        """Every name with its bytes (None for a directory) and its time of last change."""
        state = {}
        for name in sorted(os.listdir(self.path)):
            info = os.lstat(self.file(name))
            data = None if os.path.isdir(self.file(name)) else self.read(name)
            state[name] = (data, info.st_mtime_ns)
        return state

    def close(self):
        shutil.rmtree(self.path, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


def dos_lines(*lines):
    """A PC text file: CR LF after every line, then the Ctrl-Z."""
    return b"".join(line + b"\r\n" for line in lines) + CTRL_Z


def text_lines(data):
    """The lines of a PC text file, up to its Ctrl-Z: split at CR LF (a lone CR stays in its
    line), without the empty rest after the last line end."""
    lines = data.split(CTRL_Z)[0].split(b"\r\n")
    return lines[:-1] if lines[-1] == b"" else lines


# A small directory: a memo, a letter with a two-dot comment line, a report whose subject
# holds a WordStar soft carriage return (code 141) and a letter with its high bit set, a
# file without an extension, a batch file (passed over), a listed file that is gone and a
# subdirectory (both passed over by the probe-open).
SMALL_DIRLIST = dos_lines(
    b"",
    b" Volume in drive A has no label",
    b" Directory of  A:\\",
    b"",
    b".            <DIR>      4-22-88  10:00a",
    b"..           <DIR>      4-22-88  10:00a",
    b"ARCHIVE      <DIR>      4-22-88  10:00a",
    b"GONE     TXT      100   4-22-88  10:01a",
    b"LETTER   DOC      300   4-22-88  10:16a",
    b"MEMO     TXT      120   4-22-88  10:15a",
    b"NOTES              90   4-22-88  10:18a",
    b"REPORT   TXT      200   4-22-88  10:19a",
    b"SETUP    BAT       40   4-22-88  10:17a",
    b"        8 File(s)     10240 bytes free")
SMALL_LINES_COUNTED = 13  # every line but the summary line
SMALL_DOCUMENTS = {
    "LETTER.DOC": b"..Reply to the landlord\r\nDear Sir,\r\n\x1a",
    "MEMO.TXT": b"To: Staff\r\nSUBJECT: Budget for the spring term\r\n\x1a",
    "NOTES": b"Subject: Minutes of the March meeting\r\n\x1a",
    "REPORT.TXT": b"SUBJECT: Sales\x8dNorth and South \xc1\r\n\x1a",
    "SETUP.BAT": b"SUBJECT: a batch file is never catalogued\r\n\x1a",
}
SMALL_ENTRIES = [b"LETTER  .DOC:Reply to the landlord",
                 b"MEMO    .TXT:Budget for the spring term",
                 b"NOTES   .   :Minutes of the March meeting",
                 b"REPORT  .TXT:Sales\rNorth and South A"]


def small_directory():
    """The small directory with its DIRLIST and its subdirectory ARCHIVE."""
    return Directory(dict(SMALL_DOCUMENTS, DIRLIST=SMALL_DIRLIST), ["ARCHIVE"])


def full_page_directory():
    """56 documents: the catalog's first page is filled exactly."""
    names = ["D%02d" % k for k in range(1, ENTRIES_A_PAGE + 1)]
    listing = [b"", b" Volume in drive A has no label", b" Directory of  A:\\", b""]
    listing += [("%-8s TXT       30   4-22-88  10:00a" % n).encode() for n in names]
    listing.append(b"       56 File(s)     10240 bytes free")
    documents = {n + ".TXT": b"SUBJECT: Entry %s\r\n\x1a" % n.encode() for n in names}
    entries = [b"%-8s.TXT:Entry %s" % (n.encode(), n.encode()) for n in names]
    return dos_lines(*listing), documents, entries


# A long index pass: DIRLIST names one document, DOC.TXT, again and again. Its description is
# 65 characters, so each entry of CATALOG is 80 bytes; the blank after the keyword counts
# against the 65 before it is dropped.
ONE_DOCUMENT_ENTRY = b"DOC     .TXT:" + b"D" * 64


def one_document_listed(times):
    """The files of a directory whose DIRLIST names DOC.TXT `times` times."""
    return {"DOC.TXT": b"Subject: " + b"D" * 65 + b"\r\n\x1a",
            "DIRLIST": b"DOC      TXT     1024   4-22-88  10:00a\r\n" * times + CTRL_Z}


def today():
    return time.strftime("%m-%d-%Y").encode()


def header_line(date, page):
    return b"   FILE IDENTIFICATION LIST / IN FILE ORDER, As of %s      Page  %d" % (date, page)


def page_break(date, page):
    """The form-feed line and the four-line header that begin every page after the first."""
    return [b"\x0c", b" ", b" ", header_line(date, page), b" "]


def catalog_lines(date, entries):
    """The lines of CATALOG: a four-line header on every page, 56 entries a page, a form-feed
    line before every page after the first, straight after the 56th entry of a page."""
    lines = [b" ", b" ", header_line(date, 1), b" "]
    for k, entry in enumerate(entries, 1):
        lines.append(entry)
        if k % ENTRIES_A_PAGE == 0:
            lines += page_break(date, k // ENTRIES_A_PAGE + 1)
    return lines


def written_file(lines):
    """The bytes of a PC text file the program writes: the lines with CR LF, the Ctrl-Z, then
    Ctrl-Z bytes to the end of its last 128-byte block."""
    data = dos_lines(*lines)
    return data + CTRL_Z * (-len(data) % BLOCK)


def printout(lines):
    """What the printer receives for the catalog: every line as it is read back, with CR LF,
    then a form feed with CR LF. A carriage return inside a line ends a line when it is read
    back, so it reaches the printer as a line end."""
    out = b""
    for line in lines:
        for part in line.split(b"\r"):
            out += part + b"\r\n"
    return out + b"\x0c\r\n"


def catalog_being_written(pid, path):
    """The size of the file that the process `pid` writes into the directory `path` (the new
    CATALOG, which has no name there until it is complete): 0 before it has one open."""
    inside = os.path.realpath(path) + "/"
    for fd in os.listdir("/proc/%d/fd" % pid) if os.path.isdir("/proc/%d/fd" % pid) else []:
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            with open("/proc/%d/fdinfo/%s" % (pid, fd)) as info:
                flags = int(info.read().split("flags:")[1].split()[0], 8)
            if target.startswith(inside) and flags & (os.O_WRONLY | os.O_RDWR):
                return os.stat("/proc/%d/fd/%s" % (pid, fd)).st_size
        except (OSError, IndexError, ValueError):
            pass  # closed meanwhile
    return 0


def closed_complete(data, what="CATALOG"):
    """Checks that a file the program wrote was closed complete (whole 128-byte blocks, a
    Ctrl-Z after its text in the last block, Ctrl-Z bytes after it); gives its text."""
    end = data.find(CTRL_Z)
    expect(len(data) > 0 and len(data) % BLOCK == 0 and 0 <= end and len(data) - end <= BLOCK
           and data[end:] == CTRL_Z * (len(data) - end),
           "%s is not closed complete (%d bytes, Ctrl-Z at %d): it ends %r"
           % (what, len(data), end, data[-BLOCK:]))
    return data[:end]


def catalog_entries(catalog):
    """The entry lines of a CATALOG's bytes (those with the colon after the 12 name columns)."""
    return [line for line in text_lines(catalog) if line[12:13] == b":"]


def expect_catalog(directory, entries, dates, what="CATALOG"):
    """CATALOG byte for byte, dated with the day the run started (or ended, past midnight)."""
    expect(directory.exists("CATALOG"), "%s was not written" % what)
    got = directory.read("CATALOG")
    closed_complete(got, what)
    candidates = [written_file(catalog_lines(date, entries)) for date in dates]
    expect(got in candidates, "%s differs:\n got      %r\n expected %r"
           % (what, got, candidates[0]))


def expect_entries_so_far(catalog, entry, dates):
    """The bytes of a CATALOG that a run ended in its pass closed complete: `entry` as many
    times as were written, each page under its header, no line cut (a run ended right after a
    page's 56th entry may end before the next page's header). Gives the number of entries."""
    text = closed_complete(catalog)
    count = text.count(entry + b"\r\n")
    candidates = []
    for date in dict.fromkeys(dates):
        lines = catalog_lines(date, [entry] * count)
        candidates.append(dos_lines(*lines)[:-1])
        if count > 0 and count % ENTRIES_A_PAGE == 0:
            candidates.append(dos_lines(*lines[:-len(page_break(date, 2))])[:-1])
    expect(text in candidates, "CATALOG with %d entries is not those entries under their page "
           "headers:\n got      %r\n expected %r" % (count, text[-300:], candidates[0][-300:]))
    return count
