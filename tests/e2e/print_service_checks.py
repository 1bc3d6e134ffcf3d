#!/usr/bin/env python3
"""kolp printing through a real print service.

Each check starts a cupsd of its own (as root, with its own configuration, spool, state and
log directories under the directory given, listening only on a socket of its own), adds raw
queues whose backend is a small script of these checks that keeps each job's bytes in a
directory the backend's user (lp) may write, runs kolp in a tmux pane with the print
service's clients pointed at that cupsd, waits with lpstat for the job to complete and
compares its bytes with the printout kolp must send. The cupsd is stopped afterwards.

Usage: print_service_checks.py --kolp K --work DIR CHECK
       print_service_checks.py --list

Needs root, tmux and Debian's cups, cups-client and cups-bsd (scripts/install-deps installs
them). A missing tool is a failure, never a skip.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the shared modules are imported from the source tree
from tmux_harness import CheckFailed, Pane, expect, run_script  # noqa: E402
from kolp_files import (SMALL_DIRLIST, SMALL_DOCUMENTS, SMALL_ENTRIES, Directory,  # noqa: E402
                        catalog_lines, expect_catalog, printout, today)
from kolp_screens import CLOSING, PAPER_PROMPT, answer, at, to_paper_prompt  # noqa: E402

CUPSD = "/usr/sbin/cupsd"
JOB_SECONDS = 30

BACKEND = """#!/bin/sh
# Keeps the bytes of each job in the directory of its device URI, in a file named after the
# job, moved into place once the job is whole. Without arguments it names its devices.
if [ $# -eq 0 ]; then echo 'direct kolpkeep "Unknown" "kolp job keeper"'; exit 0; fi
dir=${DEVICE_URI#kolpkeep:}
if [ $# -ge 6 ]; then cat "$6"; else cat; fi > "$dir/job-$1.part" || exit 1
mv "$dir/job-$1.part" "$dir/job-$1"
"""

CUPSD_CONF = """Listen {socket}
LogLevel info
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
"""

CUPS_FILES_CONF = """ServerRoot {root}/conf
RequestRoot {root}/spool
TempDir {root}/tmp
CacheDir {root}/cache
StateDir {root}/state
ServerBin {root}/bin
DataDir /usr/share/cups
ErrorLog {root}/log/error_log
AccessLog {root}/log/access_log
PageLog {root}/log/page_log
User lp
Group lp
SystemGroup root
FileDevice No
"""


class PrintService:
    """A cupsd of our own under `root`, reached by the clients through CUPS_SERVER."""

    def __init__(self, root):
        for tool in [CUPSD, shutil.which("lp"), shutil.which("lpstat"), shutil.which("lpadmin")]:
            expect(tool is not None and os.path.exists(tool),
                   "cups, cups-client and cups-bsd are not installed (scripts/install-deps "
                   "installs them)")
        expect(os.geteuid() == 0, "the print service checks start a cupsd and must run as root")
        self.root = os.path.abspath(root)
        shutil.rmtree(self.root, ignore_errors=True)
        for name in ["conf", "spool", "tmp", "cache", "state", "log", "bin/backend", "jobs"]:
            os.makedirs(os.path.join(self.root, name), mode=0o755)
        for name in ["cgi-bin", "daemon", "filter", "monitor", "notifier", "driver"]:
            os.symlink("/usr/lib/cups/" + name, os.path.join(self.root, "bin", name))
        backend = os.path.join(self.root, "bin/backend/kolpkeep")
        with open(backend, "w") as out:
            out.write(BACKEND)
        os.chmod(backend, 0o755)  # not 0700: the backend runs as lp, not as root
        os.chmod(os.path.join(self.root, "jobs"), 0o777)
        # A socket's path is short; a long build directory gets one of /tmp.
        self.socket_dir = None
        self.socket = os.path.join(self.root, "cups.sock")
        if len(self.socket) > 100:
            self.socket_dir = tempfile.mkdtemp(prefix="kolp-cups-")
            self.socket = os.path.join(self.socket_dir, "cups.sock")
        conf = os.path.join(self.root, "conf")
        with open(os.path.join(conf, "cupsd.conf"), "w") as out:
            out.write(CUPSD_CONF.format(socket=self.socket))
        with open(os.path.join(conf, "cups-files.conf"), "w") as out:
            out.write(CUPS_FILES_CONF.format(root=self.root))
        self.env = dict(os.environ, CUPS_SERVER=self.socket, LC_ALL="C")
        for name in ["PRINTER", "LPDEST"]:
            self.env.pop(name, None)
        self.daemon = subprocess.Popen(
            [CUPSD, "-f", "-c", os.path.join(conf, "cupsd.conf"), "-s",
             os.path.join(conf, "cups-files.conf")],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 20
        while not self.client_answers():
            if self.daemon.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise CheckFailed("cupsd did not start: %s\n%s" % (
                    self.daemon.stderr.read().decode(errors="replace"), self.log()))
            time.sleep(0.1)

    def client_answers(self):
        if not os.path.exists(self.socket):
            return False
        return subprocess.run(["lpstat", "-r"], env=self.env, capture_output=True,
                              stdin=subprocess.DEVNULL).returncode == 0

    def run(self, *argv):
        done = subprocess.run(list(argv), env=self.env, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL)
        expect(done.returncode == 0, "%s failed: %s%s" % (" ".join(argv), done.stdout, done.stderr))
        return done.stdout

    def add_queue(self, name):
        self.run("lpadmin", "-p", name, "-E", "-v", "kolpkeep:" + self.jobs_of(name), "-m", "raw")

    def jobs_of(self, queue):
        path = os.path.join(self.root, "jobs", queue)
        if not os.path.isdir(path):
            os.makedirs(path)
            os.chmod(path, 0o777)
        return path

    def set_default(self, name):
        self.run("lpadmin", "-d", name)

    def jobs(self, queue, which="completed"):
        """The ids of the queue's jobs: completed ones, or those not yet completed."""
        listing = self.run("lpstat", "-W", which, "-o", queue)
        return [int(line.split()[0].rsplit("-", 1)[1]) for line in listing.splitlines() if line]

    def wait_for_job(self, queue):
        """The bytes of the queue's one job, once it has completed."""
        deadline = time.monotonic() + JOB_SECONDS
        while True:
            done = self.jobs(queue)
            path = os.path.join(self.jobs_of(queue), "job-%d" % done[0]) if done else None
            if path and os.path.exists(path):
                break
            expect(time.monotonic() < deadline, "no job of %s completed within %d s; pending %r\n%s"
                   % (queue, JOB_SECONDS, self.jobs(queue, "not-completed"), self.log()))
            time.sleep(0.1)
        expect(len(done) == 1, "%s completed the jobs %r, not one" % (queue, done))
        with open(path, "rb") as f:
            return f.read()

    def expect_no_job(self, queue):
        expect(self.jobs(queue, "all") == [], "%s got a job" % queue)

    def log(self):
        try:
            with open(os.path.join(self.root, "log/error_log"), errors="replace") as f:
                return "cupsd's log:\n" + "".join(f.readlines()[-20:])
        except OSError:
            return "(no cupsd log)"

    def stop(self):
        if self.daemon.poll() is None:
            self.daemon.terminate()
            try:
                self.daemon.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.daemon.kill()
                self.daemon.wait()
        if self.socket_dir:
            shutil.rmtree(self.socket_dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


def kolp_run(options, service, environment, closing=True):
    """kolp in the small directory, printing: gives the rows it left and its dates."""
    settings = {"CUPS_SERVER": service.socket}
    settings.update(environment)
    with Directory(dict(SMALL_DOCUMENTS, DIRLIST=SMALL_DIRLIST)) as directory, \
            Pane([options.kolp], cwd=directory.path, environment=settings) as pane:
        dates = [today()]
        to_paper_prompt(pane)
        answer(pane, 11, 10, PAPER_PROMPT, "")
        pane.expect_given_back(status=0 if closing else 1)  # a failed printout is a fatal end
        dates.append(today())
        rows = pane.rows()
        expect_catalog(directory, SMALL_ENTRIES, dates)
        if closing:
            expect(rows[14] == at(16, CLOSING), "no closing screen:\n%s" % "\n".join(rows))
        return rows, dates


def expect_printout(printed, dates, what):
    candidates = [printout(catalog_lines(date, SMALL_ENTRIES)) for date in dates]
    expect(printed in candidates, "%s differs:\n got      %r\n expected %r"
           % (what, printed, candidates[0]))


def expect_report(rows, report, stderr_line):
    """The fatal report on row 12, and the line on standard error below the screen, written
    once the terminal was given back (the shell's mark follows it)."""
    text = "\n".join(rows)
    expect(rows[11] == at(1, report), "row 12 is %r, not %r:\n%s" % (rows[11].rstrip(), report, text))
    # A line longer than the pane's 80 columns wraps onto the rows below it.
    lines = []
    for row in rows:
        if lines and len(lines[-1]) == 80:
            lines[-1] += row.rstrip()
        else:
            lines.append(row.rstrip())
    expect(stderr_line in lines, "no line %r below the screen:\n%s" % (stderr_line, text))
    below = lines.index(stderr_line) + 1
    expect(below < len(lines) and lines[below].startswith("SHELL"),
           "the line on standard error is not the last thing written:\n%s" % text)


def check_queue(options, service):
    """KOLP_PRINTER=lp:QUEUE: the catalog's printout reaches the queue byte for byte."""
    service.add_queue("keep")
    service.add_queue("other")
    service.set_default("other")
    _, dates = kolp_run(options, service, {"KOLP_PRINTER": "lp:keep"})
    expect_printout(service.wait_for_job("keep"), dates, "the job of keep")
    service.expect_no_job("other")


def check_default(options, service):
    """No setting at all: the print service's default destination prints the catalog."""
    service.add_queue("keep")
    service.set_default("keep")
    _, dates = kolp_run(options, service, {})
    expect_printout(service.wait_for_job("keep"), dates, "the job of the default destination")


def check_forms(options, service):
    """$PRINTER before $LPDEST before the default destination; KOLP_PRINTER=lp leaves the
    choice to the client; a path in KOLP_PRINTER is a stand-in printer, no job at all."""
    for name in ["first", "second", "third", "fourth"]:
        service.add_queue(name)
    service.set_default("fourth")
    _, dates = kolp_run(options, service, {"PRINTER": "first", "LPDEST": "second"})
    expect_printout(service.wait_for_job("first"), dates, "the job of $PRINTER")
    _, dates = kolp_run(options, service, {"LPDEST": "second"})
    expect_printout(service.wait_for_job("second"), dates, "the job of $LPDEST")
    _, dates = kolp_run(options, service, {"KOLP_PRINTER": "lp", "LPDEST": "third"})
    expect_printout(service.wait_for_job("third"), dates, "the job of KOLP_PRINTER=lp")
    paper = os.path.join(service.root, "paper")
    open(paper, "wb").close()
    _, dates = kolp_run(options, service, {"KOLP_PRINTER": paper, "PRINTER": "first"})
    with open(paper, "rb") as f:
        expect_printout(f.read(), dates, "the printout on the stand-in file")
    service.expect_no_job("fourth")
    expect(len(service.jobs("first")) == 1, "the stand-in run printed on $PRINTER too")


def check_no_such_queue(options, service):
    """A queue that does not exist: lp refuses the job, a device fault at the closing step,
    and lp's own message on standard error."""
    service.add_queue("keep")
    rows, _ = kolp_run(options, service, {"KOLP_PRINTER": "lp:nosuch"}, closing=False)
    expect_report(rows, "Device Fault in line 2430",
                  "kolp: lp -d nosuch: lp: Error - The printer or class does not exist."
                  " (Device Fault in line 2430)")
    service.expect_no_job("keep")


def check_missing_client(options, service):
    """The print service's client is not on PATH: the printer is unavailable at the first
    line, and standard error says why."""
    service.add_queue("keep")
    empty = tempfile.mkdtemp(prefix="kolp-no-lp-")
    try:
        rows, _ = kolp_run(options, service, {"KOLP_PRINTER": "lp:keep", "PATH": empty},
                           closing=False)
    finally:
        shutil.rmtree(empty, ignore_errors=True)
    expect_report(rows, "Device Unavailable in line 2410",
                  "kolp: lp -d keep: No such file or directory (Device Unavailable in line 2410)")
    service.expect_no_job("keep")


CHECKS = {"queue": check_queue, "default": check_default, "forms": check_forms,
          "no_such_queue": check_no_such_queue, "missing_client": check_missing_client}


def with_a_print_service(check):
    """A check run with a cupsd of its own, under a directory of the work directory named
    after the check, and stopped afterwards."""
    def run(options):
        with PrintService(os.path.join(options.work, options.check)) as service:
            check(options, service)
    return run


if __name__ == "__main__":
    checks = {name: with_a_print_service(check) for name, check in CHECKS.items()}
    sys.exit(run_script(__doc__, checks, kolp=os.path.abspath, work=os.path.abspath))
