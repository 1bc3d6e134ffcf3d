#!/usr/bin/env python3
"""The report file: a run that ends early keeps the last complete CATALOG, and a replaced
CATALOG or DIRLIST keeps its rights and group.

The real programs are run on real directories. A run ended by a signal in the middle of a
long pass, or by a full disk (a small tmpfs this check mounts, which needs root, as CI runs),
must leave an earlier CATALOG exactly as it was (its bytes, rights, owner, group, inode,
links and time; a symbolic link under the name stays that link), nothing of the new one,
and one line on standard error saying so. A run that ends after its pass (normally, by
Ctrl-C at the printer prompt, by SIGTERM at the print offer) replaces it with the new one.

Usage: report_file_checks.py --kolp K --kolpent E CHECK

Needs tmux (for the runs at a terminal) and root (for the tmpfs and the groups).
"""

import os
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the shared harness is imported from the source tree
from tmux_harness import CheckFailed, Pane, expect, run_script  # noqa: E402
from kolp_files import catalog_being_written  # noqa: E402
from kolp_screens import to_print_offer  # noqa: E402

BLOCK = 128
CTRL_Z = b"\x1a"
ENTRY = b"DOC     .TXT:" + b"D" * 64 + b"\r\n"
LISTING_LINE = b"DOC      TXT     1024   4-22-88  10:00a\r\n"
LEFT = b"kolp: CATALOG left as it was: the run ended before the new catalog was complete (%s)\n"
OTHER_GROUP = 65534  # nogroup: a group other than root's own
SIGNALS = [(signal.SIGTERM, 143), (signal.SIGINT, 130), (signal.SIGHUP, 129), (signal.SIGQUIT, 131)]


def run(argv, cwd=None, umask=None, file_size_limit=None):
    def before():
        if umask is not None:
            os.umask(umask)
        if file_size_limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, resource.RLIM_INFINITY))
    return subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                          preexec_fn=before)


def write(path, data):
    with open(path, "wb") as out:
        out.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write_directory(path, listed):
    """DIRLIST naming DOC.TXT `listed` times; DOC.TXT gives one 65-character description."""
    write(os.path.join(path, "DOC.TXT"), b"Subject: " + b"D" * 65 + b"\r\n\x1a")
    write(os.path.join(path, "DIRLIST"), LISTING_LINE * listed + CTRL_Z)


def complete_catalog(data, entries):
    """Whether the bytes are a catalog closed complete with `entries` entries."""
    end = data.find(CTRL_Z)
    return (len(data) % BLOCK == 0 and end >= 0 and len(data) - end <= BLOCK
            and data[:end].count(ENTRY) == entries and data[end:] == CTRL_Z * (len(data) - end))


def hidden_entries(path):
    return [name for name in os.listdir(path) if name.startswith(".")]


class Earlier:
    """What stands under the name CATALOG before a run: nothing, the catalog of an earlier
    run (private to its group, with a second link outside the directory), or a symbolic link
    to a file elsewhere. Tells whether it is exactly as it was."""

    def __init__(self, kolp, path, kind):
        self.path, self.kind = path, kind
        self.catalog = os.path.join(path, "CATALOG")
        self.outside = tempfile.mkdtemp(prefix="kolp-report-outside-")
        if kind == "catalog":
            write_directory(path, 3)
            done = run([kolp, "--batch"], cwd=path)
            expect(done.returncode == 0, "the earlier run: status %d, %r" % (done.returncode, done.stderr))
            os.chown(self.catalog, -1, OTHER_GROUP)
            os.chmod(self.catalog, 0o640)
            os.link(self.catalog, os.path.join(path, "..", os.path.basename(path) + ".link"))
        elif kind == "link":
            write(os.path.join(self.outside, "PRECIOUS"), b"not for the report")
            os.symlink(os.path.join(self.outside, "PRECIOUS"), self.catalog)
        self.before = self.state()

    def state(self):
        if not os.path.lexists(self.catalog):
            return None
        info = os.lstat(self.catalog)
        seen = (info.st_mode, info.st_uid, info.st_gid, info.st_ino, info.st_nlink, info.st_mtime_ns)
        if self.kind == "link":
            return seen, os.readlink(self.catalog), read(os.path.join(self.outside, "PRECIOUS"))
        return seen, read(self.catalog)

    def expect_as_it_was(self, what):
        expect(self.state() == self.before, "%s: CATALOG is not as it was:\n before %r\n after  %r"
               % (what, self.before and self.before[0], self.state() and self.state()[0]))

    def entries(self):
        return ["CATALOG"] if self.kind != "none" else []

    def close(self):
        link = os.path.join(self.path, "..", os.path.basename(self.path) + ".link")
        if os.path.exists(link):
            os.unlink(link)
        shutil.rmtree(self.outside, ignore_errors=True)


def check_early_ends(options):
    """Each of SIGTERM, SIGINT, SIGHUP and SIGQUIT in the middle of a long batch pass, over
    nothing, an earlier catalog, or a link under the name: that stays exactly as it was,
    nothing hidden is left, the status is 128 + the signal, and standard error says so."""
    listed = 300000
    for number, status in SIGNALS:
        name = signal.Signals(number).name
        for kind in ("none", "catalog", "link"):
            what = "%s over %s" % (name, kind)
            path = tempfile.mkdtemp(prefix="kolp-report-")
            earlier = Earlier(options.kolp, path, kind)
            try:
                write_directory(path, listed)
                child = subprocess.Popen([options.kolp, "--batch"], cwd=path, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                deadline = time.monotonic() + 60
                while time.monotonic() < deadline and child.poll() is None and catalog_being_written(child.pid, path) < 65536:
                    time.sleep(0.005)
                child.send_signal(number)
                out, err = child.communicate(timeout=60)
                expect(child.returncode == status, "%s: status %d, errors %r" % (what, child.returncode, err))
                expect(out == b"", "%s: the count line %r: the pass was over" % (what, out))
                expect(err == LEFT % name.encode(), "%s: errors %r" % (what, err))
                earlier.expect_as_it_was(what)
                left = sorted(os.listdir(path))
                expect(left == sorted(["DIRLIST", "DOC.TXT"] + earlier.entries()), "%s: left %r" % (what, left))
            finally:
                earlier.close()
                shutil.rmtree(path, ignore_errors=True)
        print("%s: the earlier CATALOG, the link and no CATALOG all left as they were" % name)


class SmallDisk:
    """A tmpfs of the given size mounted on a new directory, unmounted at the end."""

    def __init__(self, size):
        self.path = tempfile.mkdtemp(prefix="kolp-report-disk-")
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0755" % size, "kolp-report-check",
                               self.path], capture_output=True, text=True, stdin=subprocess.DEVNULL)
        if done.returncode != 0:
            os.rmdir(self.path)
            raise CheckFailed("cannot mount a small tmpfs (as root, CI can): %s" % done.stderr.strip())

    def free(self):
        disk = os.statvfs(self.path)
        return disk.f_bavail * disk.f_frsize

    def close(self):
        subprocess.run(["umount", self.path], capture_output=True, stdin=subprocess.DEVNULL)
        os.rmdir(self.path)


def check_full_disk(options):
    """The disk fills in the middle of the pass: the fatal report and its host reason, then
    the line that CATALOG was left as it was; an earlier CATALOG, or its absence, stays, and
    all the room the new one took is free again."""
    listed = 3000  # a listing of 123 kB and a catalog of about 245 kB on a disk of 256 kB
    for kind in ("none", "catalog", "link"):
        disk = SmallDisk("256k")
        path = os.path.join(disk.path, "letters")
        os.mkdir(path)
        earlier = Earlier(options.kolp, path, kind)
        try:
            write_directory(path, listed)
            free = disk.free()
            expect(free < 85 + listed * len(ENTRY), "%s: the disk holds the whole catalog (%d free)" % (kind, free))
            done = run([options.kolp, "--batch"], cwd=path)
            expect(done.returncode == 1, "%s: status %d" % (kind, done.returncode))
            expect(done.stdout == b"", "%s: output %r" % (kind, done.stdout))
            report = re.match(rb"^kolp: cannot write CATALOG: No space left on device \((Disk full in line "
                              rb"(7300|6110|6090))\)\n(.*)\Z", done.stderr, re.S)
            expect(report is not None and report.group(3) == LEFT % report.group(1),
                   "%s: errors %r" % (kind, done.stderr))
            earlier.expect_as_it_was("a full disk over %s" % kind)
            left = sorted(os.listdir(path))
            expect(left == sorted(["DIRLIST", "DOC.TXT"] + earlier.entries()), "%s: left %r" % (kind, left))
            expect(disk.free() == free, "%s: %d bytes free after the run, %d before" % (kind, disk.free(), free))
            print("a full disk over %s: %s" % (kind, report.group(1).decode()))
        finally:
            earlier.close()
            disk.close()


def check_file_size_limit(options):
    """A limit of file size (ulimit -f) smaller than the catalog: kolp --batch ends as on a
    full disk, with its report, the host's reason and the line that CATALOG was left as it
    was, status 1 (not killed by SIGXFSZ); kolpent whose DIRLIST outgrows the limit says it
    cannot write DIRLIST, status 1, the earlier DIRLIST kept and kolp not started."""
    limit = 4096  # room for 32 blocks; the catalog of 100 entries takes about 8 kB
    for kind in ("none", "catalog", "link"):
        path = tempfile.mkdtemp(prefix="kolp-report-limit-")
        earlier = Earlier(options.kolp, path, kind)
        try:
            write_directory(path, 100)
            done = run([options.kolp, "--batch"], cwd=path, file_size_limit=limit)
            expect(done.returncode == 1, "%s: status %d, errors %r" % (kind, done.returncode, done.stderr))
            report = b"Disk full in line 7300"
            expect(done.stderr == b"kolp: cannot write CATALOG: File too large (%s)\n" % report + LEFT % report,
                   "%s: errors %r" % (kind, done.stderr))
            earlier.expect_as_it_was("a limit of file size over %s" % kind)
            left = sorted(os.listdir(path))
            expect(left == sorted(["DIRLIST", "DOC.TXT"] + earlier.entries()), "%s: left %r" % (kind, left))
        finally:
            earlier.close()
            shutil.rmtree(path, ignore_errors=True)
    path = tempfile.mkdtemp(prefix="kolp-report-limit-")
    try:
        for number in range(200):  # a listing of about 8 kB
            write(os.path.join(path, "NOTE%04d.TXT" % number), b"Subject: a note\r\n")
        write(os.path.join(path, "DIRLIST"), b"the listing of an earlier run")
        done = run([options.kolpent, "--batch", path], file_size_limit=limit)
        expect(done.returncode == 1, "kolpent: status %d, errors %r" % (done.returncode, done.stderr))
        expect(done.stderr == b"kolpent: %s: cannot write DIRLIST in %s: File too large\n"
               % (path.encode(), path.encode()), "kolpent: errors %r" % done.stderr)
        expect(read(os.path.join(path, "DIRLIST")) == b"the listing of an earlier run", "DIRLIST was replaced")
        expect(not os.path.exists(os.path.join(path, "CATALOG")) and hidden_entries(path) == [],
               "kolpent left %r" % sorted(os.listdir(path)))
    finally:
        shutil.rmtree(path, ignore_errors=True)
    print("a limit of file size ended kolp as a full disk does and kept DIRLIST from kolpent")


def check_leftovers(options):
    """What a run killed between a hidden name and its rename left (.CATALOG.PID.N, or the
    new listing .DIRLIST.PID.N that kolpent hands to kolp) goes at a later run once that
    process has ended: kolp removes both, kolpent the listing's; a file of a process that
    runs, a directory under such a name and a file of another name stay."""
    ended = subprocess.Popen(["true"])
    ended.wait()
    running = subprocess.Popen(["sleep", "60"])
    path = tempfile.mkdtemp(prefix="kolp-report-leftovers-")
    try:
        write_directory(path, 3)
        gone_catalog = ".CATALOG.%d.0" % ended.pid
        gone_listing = ".DIRLIST.%d.0" % ended.pid
        kept = [".CATALOG.%d.0" % running.pid, ".DIRLIST.%d.0" % running.pid, ".CATALOG.%d.0.old" % ended.pid]
        for name in [gone_catalog, gone_listing] + kept:
            write(os.path.join(path, name), b"left")
        os.mkdir(os.path.join(path, ".CATALOG.%d.1" % ended.pid))
        kept.append(".CATALOG.%d.1" % ended.pid)
        done = run([options.kolp, "--batch"], cwd=path)
        expect(done.returncode == 0 and done.stderr == b"", "kolp: %r" % done)
        expect(sorted(hidden_entries(path)) == sorted(kept), "after kolp: %r" % sorted(hidden_entries(path)))
        write(os.path.join(path, gone_listing), b"left")
        done = run([options.kolpent, "--batch", path])
        expect(done.returncode == 0 and done.stderr == b"", "kolpent: %r" % done)
        expect(sorted(hidden_entries(path)) == sorted(kept), "after kolpent: %r" % sorted(hidden_entries(path)))
        expect(b".CATALOG" not in read(os.path.join(path, "DIRLIST")), "a hidden file was listed")
    finally:
        running.kill()
        running.wait()
        shutil.rmtree(path, ignore_errors=True)
    print("the leftovers of ended processes went, nothing else did")


def expect_replaced(earlier, path, entries, what):
    """CATALOG the new catalog, closed complete, in place of what was there; rights and group
    those of the earlier catalog; a link's target untouched; nothing hidden left."""
    info = os.lstat(earlier.catalog)
    expect(complete_catalog(read(earlier.catalog), entries), "%s: CATALOG is not the new catalog" % what)
    if earlier.kind == "catalog":
        expect((info.st_mode & 0o7777, info.st_gid) == (0o640, OTHER_GROUP),
               "%s: rights %o, group %d" % (what, info.st_mode & 0o7777, info.st_gid))
        expect(info.st_ino != earlier.before[0][3], "%s: the earlier catalog was written over" % what)
        linked = os.path.join(path, "..", os.path.basename(path) + ".link")
        expect(read(linked) == earlier.before[1], "%s: the earlier catalog's other link changed" % what)
    if earlier.kind == "link":
        expect(read(os.path.join(earlier.outside, "PRECIOUS")) == b"not for the report",
               "%s: the link was followed" % what)
    expect(hidden_entries(path) == [], "%s: left %r" % (what, hidden_entries(path)))


def expect_named_at_print_offer(earlier, path, what):
    """At the print offer the new catalog has its name already, all its blocks but the last
    (the one with the Ctrl-Z, which its close writes) under it, and nothing hidden is left."""
    info = os.lstat(earlier.catalog)
    expect(stat.S_ISREG(info.st_mode), "%s: CATALOG is not the new regular file" % what)
    if earlier.kind == "catalog":
        expect(info.st_ino != earlier.before[0][3], "%s: CATALOG is still the earlier catalog" % what)
    data = read(earlier.catalog)
    expect(len(data) > 0 and len(data) % 128 == 0 and CTRL_Z not in data,
           "%s: CATALOG at the print offer is %d bytes: %r" % (what, len(data), data[-40:]))
    expect(hidden_entries(path) == [], "%s: left %r" % (what, hidden_entries(path)))


def check_kept(options):
    """Runs that end after the pass replace what was under the name with the new catalog: a
    batch run, Ctrl-C at the printer prompt, SIGTERM at the print offer; none says that
    CATALOG was left as it was."""
    for kind in ("none", "catalog", "link"):
        for end in ("batch", "break at the printer prompt", "SIGTERM at the print offer"):
            what = "%s over %s" % (end, kind)
            path = tempfile.mkdtemp(prefix="kolp-report-")
            earlier = Earlier(options.kolp, path, kind)
            try:
                write_directory(path, 5)
                if end == "batch":
                    done = run([options.kolp, "--batch"], cwd=path)
                    expect(done.returncode == 0 and done.stderr == b"", "%s: %r" % (what, done))
                else:
                    with Pane([options.kolp], cwd=path) as pane:
                        pid = pane.pid()
                        to_print_offer(pane)
                        expect_named_at_print_offer(earlier, path, what)
                        if end == "SIGTERM at the print offer":
                            os.kill(pid, signal.SIGTERM)
                            pane.expect_given_back(status=143)
                        else:
                            pane.literal("y")
                            pane.wait_for(lambda: "Position Paper" in pane.rows()[10], "the printer prompt")
                            pane.keys("C-c")
                            pane.expect_given_back(status=0)
                        expect("left as it was" not in pane.joined_text(), "%s: %s" % (what, pane.joined_text()))
                expect_replaced(earlier, path, 5, what)
            finally:
                earlier.close()
                shutil.rmtree(path, ignore_errors=True)
    print("every run that ended after its pass left the new CATALOG")


def expect_rights(path, name, mode, group, what):
    info = os.stat(os.path.join(path, name))
    expect((info.st_mode & 0o7777, info.st_gid) == (mode, group), "%s: %s has rights %o and group %d, not %o and %d"
           % (what, name, info.st_mode & 0o7777, info.st_gid, mode, group))


def check_modes(options):
    """kolpent --batch over a CATALOG and a DIRLIST of rights 600, and of rights 640 with a
    group other than the user's: both keep them; new ones get 0666 less the umask."""
    own = os.getegid()
    for mode, group in ((0o600, own), (0o640, OTHER_GROUP)):
        path = tempfile.mkdtemp(prefix="kolp-report-modes-")
        try:
            write(os.path.join(path, "MEMO.TXT"), b"Subject: a private memo\r\n")
            for name in ("CATALOG", "DIRLIST"):
                write(os.path.join(path, name), b"old\r\n")
                os.chown(os.path.join(path, name), -1, group)
                os.chmod(os.path.join(path, name), mode)
            done = run([options.kolpent, "--batch", path], umask=0o022)
            expect(done.returncode == 0, "status %d, %r" % (done.returncode, done.stderr))
            for name in ("CATALOG", "DIRLIST"):
                expect_rights(path, name, mode, group, "rights %o" % mode)
            expect(b"MEMO    .TXT:a private memo\r\n" in read(os.path.join(path, "CATALOG")), "CATALOG was not made")
        finally:
            shutil.rmtree(path, ignore_errors=True)
    for umask in (0o022, 0o077):
        path = tempfile.mkdtemp(prefix="kolp-report-modes-")
        try:
            write(os.path.join(path, "MEMO.TXT"), b"Subject: a memo\r\n")
            done = run([options.kolpent, "--batch", path], umask=umask)
            expect(done.returncode == 0, "status %d, %r" % (done.returncode, done.stderr))
            for name in ("CATALOG", "DIRLIST"):
                expect_rights(path, name, 0o666 & ~umask, own, "umask %03o" % umask)
        finally:
            shutil.rmtree(path, ignore_errors=True)
    print("CATALOG and DIRLIST kept rights 600 and 640 with their group; new ones 644 and 600")


CHECKS = {"early_ends": check_early_ends, "full_disk": check_full_disk,
          "file_size_limit": check_file_size_limit, "kept": check_kept, "leftovers": check_leftovers,
          "modes": check_modes}


if __name__ == "__main__":
    # The checks mount a small tmpfs and give files another group: they need root.
    if sys.argv[1:] != ["--list"] and os.geteuid() != 0:
        print("FAILED: the report file checks need root, for the tmpfs and for another group")
        sys.exit(1)
    sys.exit(run_script(__doc__, CHECKS, kolp=os.path.abspath, kolpent=os.path.abspath))
