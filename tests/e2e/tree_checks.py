#!/usr/bin/env python3
"""kolpent --batch --recursive: a whole tree cataloged in one run, as a script runs it.

read_only: a directory of the tree that the user cannot write (as root, the run is made as
the user nobody, whom root's own directory refuses) is told by name, with status 1; its
earlier DIRLIST and CATALOG stay as they were and every other directory is cataloged.

disk_full: under a limit of file size that the largest directory's CATALOG outgrows, that
directory is told with the full disk's report and keeps its earlier catalog; the others are
cataloged; status 1.

ended_by_signal: SIGTERM in the middle of the run ends it within a second with status 143;
every directory whose count line was told has its new DIRLIST and CATALOG, every other one
the DIRLIST and CATALOG it had, nothing hidden left anywhere; the last line tells how many
were cataloged.

progress: on a pseudo-terminal the one progress line of the tree, rewritten in place at most
ten times a second and cleared at the end; the count lines on standard output in the walk's
order.

parallel_recipe: README's command for many machines, run on this machine alone
(parallel -S :), over the top-level directories of a small tree: every directory below them
cataloged, each job's lines together and in its walk's order.

Usage: tree_checks.py --kolpent E --readme README.md CHECK
"""

import os
import pty
import re
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the shared modules are imported from the source tree
from tmux_harness import expect, run_script  # noqa: E402

COUNT = re.compile(r"^(.*): (\d+) directory file lines processed, (\d+) files indexed$")
NOBODY = 65534


def write_documents(directory, count, start=0, about=b""):
    os.makedirs(directory, exist_ok=True)
    for k in range(start, start + count):
        with open(os.path.join(directory, "M%05d.TXT" % k), "wb") as out:
            out.write(b"Subject: memo %d of %s%s\r\n" % (k, os.path.basename(directory).encode(), about))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def pairs_of(directories):
    return {d: (read(os.path.join(d, "DIRLIST")), read(os.path.join(d, "CATALOG"))) for d in directories}


def hidden_left(top):
    return [os.path.join(root, name) for root, dirs, files in os.walk(top)
            for name in files if name.startswith(".")]


def tree_run(kolpent, tree, **kwargs):
    return subprocess.run([kolpent, "--batch", "--recursive", tree], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=120, **kwargs)


def count_lines(out):
    lines = out.decode().splitlines()
    found = [COUNT.match(line) for line in lines]
    expect(all(found), "lines that are no count lines: %r" % lines)
    return [m.group(1) for m in found]


def check_read_only(options):
    work = tempfile.mkdtemp(prefix="kolp-tree-")
    try:
        os.chmod(work, 0o755)
        top = os.path.join(work, "letters")
        for name in ("a", "b", "c"):
            write_documents(os.path.join(top, name), 3)
        locked = os.path.join(top, "b")
        # Its earlier catalog, made while it could be written.
        done = subprocess.run([options.kolpent, "--batch", locked], stdin=subprocess.DEVNULL, capture_output=True)
        expect(done.returncode == 0, "the first catalog of b: %r" % done.stderr)
        before = pairs_of([locked])
        write_documents(locked, 1, start=3)
        argv = [options.kolpent, "--batch", "--recursive", top]
        if os.geteuid() == 0:
            # Root writes any directory: the run is made as nobody, whose tree it is but b.
            program = os.path.join(work, "kolpent")
            shutil.copy(options.kolpent, program)
            for root, dirs, files in os.walk(top):
                for name in dirs + files:
                    os.chown(os.path.join(root, name), NOBODY, NOBODY)
            os.chown(top, NOBODY, NOBODY)
            os.chown(locked, 0, 0)
            argv = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups",
                    program, "--batch", "--recursive", top]
        os.chmod(locked, 0o555)
        done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        os.chmod(locked, 0o755)
        expect(done.returncode == 1, "status %d, errors %r" % (done.returncode, done.stderr))
        expect(count_lines(done.stdout) == [top, top + "/a", top + "/c"], "count lines %r" % done.stdout)
        errors = done.stderr.decode().splitlines()
        expect(errors == ["kolpent: %s: cannot write DIRLIST in %s: Permission denied" % (locked, locked)],
               "error lines %r" % errors)
        expect(pairs_of([locked]) == before, "b's DIRLIST and CATALOG changed")
        for name in ("a", "c"):
            expect(b"M00002" in read(os.path.join(top, name, "DIRLIST")), "%s is not cataloged" % name)
        expect(hidden_left(top) == [], "hidden files left: %r" % hidden_left(top))
        print("\n".join(done.stdout.decode().splitlines() + errors))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check_disk_full(options):
    work = tempfile.mkdtemp(prefix="kolp-tree-")
    try:
        top = os.path.join(work, "letters")
        write_documents(os.path.join(top, "small"), 3)
        big = os.path.join(top, "big")
        write_documents(big, 400, about=b", on the rent of the flat and what is owed for the winter")
        done = subprocess.run([options.kolpent, "--batch", big], stdin=subprocess.DEVNULL, capture_output=True)
        expect(done.returncode == 0, "the first catalog of big: %r" % done.stderr)
        before = pairs_of([big])
        dirlist, catalog = len(before[big][0]), len(before[big][1])
        expect(catalog > dirlist + 4096, "the catalog (%d) is not larger than the listing (%d)" % (catalog, dirlist))
        # A limit between the two: the listing is written, the catalog is not.
        limit = dirlist + 2048

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        done = subprocess.run([options.kolpent, "--batch", "--recursive", top], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60, preexec_fn=limited)
        expect(done.returncode == 1, "status %d, errors %r" % (done.returncode, done.stderr))
        expect(count_lines(done.stdout) == [top, top + "/small"], "count lines %r" % done.stdout)
        errors = done.stderr.decode().splitlines()
        expect(errors == ["kolpent: %s: cannot write CATALOG: File too large (Disk full in line 7300)" % big,
                          "kolpent: %s: CATALOG left as it was: the run ended before the new catalog was complete "
                          "(Disk full in line 7300)" % big], "error lines %r" % errors)
        expect(pairs_of([big]) == before, "big's DIRLIST and CATALOG changed")
        expect(hidden_left(top) == [], "hidden files left: %r" % hidden_left(top))
        print("\n".join(done.stdout.decode().splitlines() + errors))
    finally:
        shutil.rmtree(work, ignore_errors=True)


SLOW_PDF = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "linux", "documents",
                        "testdata", "slow.pdf")


def make_boxes(top, directories, documents):
    """Directories of documents: `box00`, `box01`, ..."""
    boxes = [os.path.join(top, "box%02d" % d) for d in range(directories)]
    for box in boxes:
        write_documents(box, documents)
    return boxes


def put_slow_document(box):
    """A PDF that keeps its reader busy for a second or two, listed after the memos."""
    shutil.copy(SLOW_PDF, os.path.join(box, "SLOW.PDF"))


def check_ended_by_signal(options):
    work = tempfile.mkdtemp(prefix="kolp-tree-")
    try:
        top = os.path.join(work, "letters")
        boxes = make_boxes(top, 16, 200)
        done = tree_run(options.kolpent, top)
        expect(done.returncode == 0, "the first run: %r" % done.stderr[-500:])
        before = pairs_of(boxes)
        # Each box a document more, and one that keeps its pass waiting on a reader: once the
        # top's count line is told, the passes are under way in the boxes. Stopped there, the
        # run is asked to end, then let go on.
        for box in boxes:
            write_documents(box, 1, start=200)
            put_slow_document(box)
        child = subprocess.Popen([options.kolpent, "--batch", "--recursive", top],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        first = child.stdout.readline()
        child.send_signal(signal.SIGSTOP)
        child.send_signal(signal.SIGTERM)
        let_go = time.monotonic()
        child.send_signal(signal.SIGCONT)
        rest, err = child.communicate(timeout=30)
        elapsed = time.monotonic() - let_go
        expect(child.returncode == 128 + signal.SIGTERM, "status %d, errors %r" % (child.returncode, err))
        expect(elapsed < 1.0, "the run ended %.2f s after the signal" % elapsed)
        told = count_lines(first + rest)
        expect(told[0] == top and told == sorted(told), "count lines out of the walk's order: %r" % told)
        errors = err.decode().splitlines()
        ended = "kolpent: %s: ended by SIGTERM: %d of its directories cataloged, the others left as they were" % (
            top, len(told))
        expect(errors and errors[-1] == ended, "last line %r, not %r" % (errors[-1:], ended))
        expect(len(told) < 1 + len(boxes), "every directory was cataloged before the signal")
        after = pairs_of(boxes)
        for box in boxes:
            if box in told:
                expect(b"M00200" in after[box][0] and b"M00200" in after[box][1], "%s: not its new pair" % box)
            else:
                expect(after[box] == before[box], "%s: its earlier DIRLIST and CATALOG changed" % box)
        for line in errors[:-1]:
            expect(re.match(r"^kolpent: (.*): CATALOG left as it was: the run ended before the new catalog was "
                            r"complete \(SIGTERM\)$", line) and line.split(": ")[1] not in told,
                   "error line %r" % line)
        expect(hidden_left(top) == [], "hidden files left: %r" % hidden_left(top))
        print("%d of %d directories cataloged, ended %.2f s after the signal; %d left as they were"
              % (len(told), 1 + len(boxes), elapsed, len(errors) - 1))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check_progress(options):
    work = tempfile.mkdtemp(prefix="kolp-tree-")
    try:
        top = os.path.join(work, "letters")
        boxes = make_boxes(top, 12, 300)
        for box in boxes[:3]:
            put_slow_document(box)  # the run lasts a second or two
        master, slave = pty.openpty()
        start = time.monotonic()
        child = subprocess.Popen([options.kolpent, "--batch", "-r", top],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=slave,
                                 env=dict(os.environ, TERM="xterm"))
        os.close(slave)
        shown = b""
        while True:
            ready, _, _ = select.select([master], [], [], 30)
            if not ready:
                break
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        out = child.stdout.read()
        child.wait(timeout=30)
        elapsed = time.monotonic() - start
        os.close(master)
        expect(child.returncode == 0, "status %d: %r" % (child.returncode, shown[-300:]))
        told = count_lines(out)
        expect(told == [top] + boxes, "count lines %r" % told)
        updates = re.findall(rb"\r(\d+) directories cataloged, (\d+) files indexed(?:: ([^\x1b]*))?\x1b\[K", shown)
        expect(len(updates) >= 2, "%d progress lines in %.2f s: %r" % (len(updates), elapsed, shown[:300]))
        expect(len(updates) <= elapsed * 10 + 2, "%d progress lines in %.2f s" % (len(updates), elapsed))
        files = [int(u[1]) for u in updates]
        expect(files == sorted(files), "the files indexed went back: %r" % files)
        expect(shown.endswith(b"\r\x1b[K"), "the progress line is not cleared at the end: %r" % shown[-100:])
        print("%d progress lines in %.2f s, the last %r" % (len(updates), elapsed, updates[-1]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def readme_parallel_command(readme):
    """README's command for many machines, as it is written there."""
    with open(readme) as f:
        commands = [line.strip() for line in f if line.strip().startswith("parallel ")]
    expect(len(commands) == 1, "README gives %d parallel commands: %r" % (len(commands), commands))
    command = commands[0]
    expect("--sshloginfile FILE" in command and "kolpent --batch --recursive ::: ~/letters/*/" in command,
           "not the recipe: %r" % command)
    return command


def check_parallel_recipe(options):
    work = tempfile.mkdtemp(prefix="kolp-tree-")
    try:
        top = os.path.join(work, "letters")
        for name in ("1986", "1986/spring", "1987", "Box A", "Box A/old"):
            write_documents(os.path.join(top, name), 2)
        os.makedirs(os.path.join(top, ".git", "objects"))
        # This machine alone, through the shell parallel starts each job with; a home of its
        # own, where parallel keeps what it keeps.
        command = readme_parallel_command(options.readme).replace("--sshloginfile FILE", "-S :")
        command = command.replace("~/letters", "'%s'" % top)
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, ".parallel"))
        open(os.path.join(home, ".parallel", "will-cite"), "w").close()
        env = dict(os.environ, HOME=home, PATH=os.path.dirname(options.kolpent) + os.pathsep + os.environ["PATH"])
        done = subprocess.run(["bash", "-c", command], cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=120, env=env)
        expect(done.returncode == 0, "status %d: %r" % (done.returncode, done.stderr))
        told = count_lines(done.stdout)
        jobs = {"1986/": ["1986/", "1986/spring"], "1987/": ["1987/"], "Box A/": ["Box A/", "Box A/old"]}
        expect(sorted(told) == sorted(os.path.join(top, d) for job in jobs.values() for d in job),
               "count lines %r" % told)
        for job in jobs.values():
            where = told.index(os.path.join(top, job[0]))
            expect(told[where:where + len(job)] == [os.path.join(top, d) for d in job],
                   "a job's lines apart or out of order: %r" % told)
        expect(done.stderr == b"", "errors %r" % done.stderr)
        expect(not os.path.exists(os.path.join(top, ".git", "CATALOG")), "a hidden directory cataloged")
        print(done.stdout.decode().strip())
    finally:
        shutil.rmtree(work, ignore_errors=True)


CHECKS = {"read_only": check_read_only, "disk_full": check_disk_full, "ended_by_signal": check_ended_by_signal,
          "progress": check_progress, "parallel_recipe": check_parallel_recipe}


if __name__ == "__main__":
    sys.exit(run_script(__doc__, CHECKS, kolpent=os.path.abspath, readme=str))
