#!/usr/bin/env python3
"""kolp under a limit of open files too low for its run (ulimit -n).

  descriptors_checks.py --kolp KOLP --testdata DIR CHECK

limits_6_to_13: kolp --batch over twenty documents (text files, letters and PDFs that its
  reader processes read) and the catalog of an earlier run, under each soft limit of open
  files from 6 to 13, the read-ahead as the limit gives it: each run either catalogs all
  twenty documents and ends with status 0, or ends with the report of the open that found no
  descriptor left ("Too many open files (Too many files in line N)" on standard error),
  status 1, and the earlier CATALOG exactly as it was. No run passes a document over.
"""

import os
import resource
import shutil
import subprocess
import sys
import tempfile

from tmux_harness import expect, run_script  # noqa: E402

EARLIER = b"..the catalog of an earlier run\r\n\x1a"
LEFT = "CATALOG left as it was: the run ended before the new catalog was complete"


def make_directory(options):
    """Sixteen memos, two letters and two PDFs, listed, and an earlier catalog. Gives the
    directory and the descriptions a complete run gives, in the listing's order."""
    work = tempfile.mkdtemp(prefix="kolp-descriptors-")
    listing, expected = [], []
    for k in range(1, 21):
        name = "DOC%02d" % k
        if k in (5, 15):
            extension, fixture, description = "ODT", "subject.odt", "Roof repairs for the grist mill"
        elif k in (10, 20):
            extension, fixture, description = "PDF", "title.pdf", "Letter to the mill trust"
        else:
            extension, fixture, description = "TXT", None, "memo number %d" % k
        path = os.path.join(work, "%s.%s" % (name, extension))
        if fixture:
            shutil.copy(os.path.join(options.testdata, fixture), path)
        else:
            with open(path, "wb") as out:
                out.write(b"Subject: " + description.encode() + b"\r\n\x1a")
        listing.append(b"%-8s %s     1024  12-24-26  10:00a" % (name.encode(), extension.encode()))
        expected.append("%-8s.%s:%s" % (name, extension, description))
    with open(os.path.join(work, "DIRLIST"), "wb") as out:
        out.write(b"\r\n".join(listing) + b"\r\n\x1a")
    return work, expected


def entries_of(data):
    text = data.split(b"\x1a", 1)[0].decode("latin-1")
    return [line for line in text.split("\r\n") if line[8:9] == "." and line[12:13] == ":"]


def check_limits(options):
    work, expected = make_directory(options)
    try:
        outcomes = []
        for limit in range(6, 14):
            catalog = os.path.join(work, "CATALOG")
            with open(catalog, "wb") as out:
                out.write(EARLIER)
            hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
            done = subprocess.run([options.kolp, "--batch"], cwd=work, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=60,
                                  preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (limit, hard)))
            err = done.stderr.decode()
            with open(catalog, "rb") as f:
                data = f.read()
            what = "ulimit -n %d" % limit
            if done.returncode == 0:
                expect(err == "", "%s: standard error %r" % (what, err))
                expect(entries_of(data) == expected, "%s: a run that ended normally cataloged %d of 20:\n%s"
                       % (what, len(entries_of(data)), "\n".join(entries_of(data))))
                expect(done.stdout == b"20 directory file lines processed, 20 files indexed\n",
                       "%s: the count line %r" % (what, done.stdout))
                outcomes.append("%d: all 20 cataloged" % limit)
                continue
            lines = err.splitlines()
            expect(done.returncode == 1, "%s: status %d, standard error %r" % (what, done.returncode, err))
            expect(lines and lines[0].startswith("kolp: ") and ": Too many open files (Too many files in line " in lines[0],
                   "%s: standard error %r" % (what, err))
            expect(data == EARLIER, "%s: CATALOG is not the earlier one" % what)
            expect(all(LEFT in line for line in lines[1:]), "%s: standard error %r" % (what, err))
            left = sorted(name for name in os.listdir(work) if name.startswith("."))
            expect(left == [], "%s: left %r" % (what, left))
            outcomes.append("%d: %s" % (limit, lines[0]))
        print("\n".join(outcomes))
        expect("Too many files" in outcomes[0], "ulimit -n 6 ended normally")
    finally:
        shutil.rmtree(work, ignore_errors=True)


CHECKS = {"limits_6_to_13": check_limits}

if __name__ == "__main__":
    sys.exit(run_script(__doc__, CHECKS, kolp=os.path.abspath, testdata=os.path.abspath))
