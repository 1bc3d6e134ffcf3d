#!/usr/bin/env python3
"""The index pass of the real kolp program against ripgrep over the same directory.

  ripgrep_bench.py KOLP DIR LINES ENTRIES WARM_ROUNDS COLD_ROUNDS [LABEL]

DIR is a directory made by `kolp_bench_index make DIR COUNT [MIX]`, which printed LINES (the
listing lines the pass counts) and ENTRIES (the catalog entries it writes). LABEL begins each
figure's line (the mix's name, say); COLD_ROUNDS 0 leaves the cold figure out. Three readers take turns in
every round, one right after the other, on the same files:

  - kolp with its read-ahead (the default), on an 80 x 25 pseudo-terminal, timed from the Enter
    that answers the documentation question to the print offer's text: the whole index pass,
    the screen included;
  - the same kolp with KOLP_READ_AHEAD=0, which reads one document after the other;
  - ripgrep, as a user would pull the subject line out of many files and keep them:
    rg -m1 -H -e '^\\.\\.' -e SUBJECT: -e Subject: . > FILE
    (its output goes to a file beside DIR, as kolp's goes to CATALOG: with its output on
    /dev/null ripgrep leaves out the work of printing its lines).

Warm rounds run on the page cache as the rounds before left it (one unmeasured round warms it).
A cold round writes everything back (`sync`) and drops the page cache right before each reader
starts its work: kolp waits at the documentation question while that is done. Dropping the
cache needs root; without it the cold figure prints "cold: not measured".

Each figure is the median of its rounds; the ratio is the median of the rounds' own ratios.
Every pass is checked: the screen must show LINES lines and ENTRIES files indexed.
"""

import os
import pty
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import time
import fcntl
import termios

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_bench import COLOUR_PROMPT, DOC_PROMPT, PRINT_OFFER, ScreenText  # noqa: E402

WARM_TARGET = 1.0
COLD_TARGET = 0.7
RIPGREP = ["-m1", "-H", "-e", r"^\.\.", "-e", "SUBJECT:", "-e", "Subject:", "."]


class Unmeasured(Exception):
    pass


def drop_page_cache():
    subprocess.run(["sync"], check=True)
    with open("/proc/sys/vm/drop_caches", "w") as control:
        control.write("3\n")


def can_drop_page_cache():
    return os.geteuid() == 0 and os.access("/proc/sys/vm/drop_caches", os.W_OK)


class KolpOnTerminal:
    """kolp on a pseudo-terminal of its own, its screen followed from the bytes it sends."""

    def __init__(self, kolp, directory, read_ahead):
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("KOLP_READ_AHEAD", None)
        if not read_ahead:
            env["KOLP_READ_AHEAD"] = "0"
        self.child = subprocess.Popen([kolp], cwd=directory, stdin=slave, stdout=slave,
                                      stderr=slave, env=env, start_new_session=True)
        os.close(slave)
        self.screen = ScreenText()

    def wait_for(self, text, seconds=300):
        deadline = time.monotonic() + seconds
        while not self.screen.shows(text):
            left = deadline - time.monotonic()
            if left <= 0:
                raise Unmeasured("%r never showed" % text)
            if select.select([self.master], [], [], min(left, 0.5))[0]:
                try:
                    self.screen.feed(os.read(self.master, 65536))
                except OSError:
                    raise Unmeasured("kolp ended before %r showed" % text)

    def type(self, text):
        os.write(self.master, text.encode("ascii"))

    def row(self, number):
        return "".join(self.screen.rows[number - 1])

    def close(self):
        self.child.send_signal(signal.SIGTERM)
        deadline = time.monotonic() + 10
        while self.child.poll() is None and time.monotonic() < deadline:
            if select.select([self.master], [], [], 0.1)[0]:
                try:
                    os.read(self.master, 65536)
                except OSError:
                    break
        if self.child.poll() is None:
            self.child.kill()
        self.child.wait()
        os.close(self.master)


def time_kolp(kolp, directory, read_ahead, cold, lines, entries):
    run = KolpOnTerminal(kolp, directory, read_ahead)
    try:
        run.wait_for(COLOUR_PROMPT.rstrip())
        run.type("n\r")
        run.wait_for(DOC_PROMPT.rstrip())
        run.type("n")
        run.wait_for(DOC_PROMPT + "n")
        if cold:
            drop_page_cache()
        start = time.monotonic()
        run.type("\r")
        run.wait_for(PRINT_OFFER.rstrip())
        seconds = time.monotonic() - start
        counted, indexed = run.row(5), run.row(7)
        if ("%3d Directory File Lines Processed" % lines) not in counted or \
                ("%3d Files Indexed" % entries) not in indexed:
            raise Unmeasured("the pass showed %r and %r; the directory needs %d lines and %d "
                             "entries" % (counted.strip(), indexed.strip(), lines, entries))
        run.type("n")
        return seconds
    finally:
        run.close()


def time_ripgrep(ripgrep, directory, cold):
    output = os.path.join(os.path.dirname(directory), "ripgrep-output")
    with open(output, "wb") as out:
        if cold:
            drop_page_cache()
        start = time.monotonic()
        done = subprocess.run([ripgrep] + RIPGREP, cwd=directory, stdin=subprocess.DEVNULL,
                              stdout=out, stderr=subprocess.DEVNULL)
        seconds = time.monotonic() - start
    found = os.path.getsize(output)
    os.remove(output)
    if done.returncode != 0 or found == 0:
        raise Unmeasured("ripgrep found nothing (exit status %d)" % done.returncode)
    return seconds


def rounds_of(kolp, ripgrep, directory, count, cold, lines, entries):
    figures = {"pass": [], "sequential": [], "ripgrep": []}
    for _ in range(count):
        figures["ripgrep"].append(time_ripgrep(ripgrep, directory, cold))
        figures["pass"].append(time_kolp(kolp, directory, True, cold, lines, entries))
        figures["sequential"].append(time_kolp(kolp, directory, False, cold, lines, entries))
    return figures


def report(name, figures, target):
    ratios = [p / r for p, r in zip(figures["pass"], figures["ripgrep"])]
    sequential = [s / r for s, r in zip(figures["sequential"], figures["ripgrep"])]
    ms = {k: statistics.median(v) * 1000 for k, v in figures.items()}
    print("  %s rounds: %d" % (name, len(ratios)))
    print("  %s ripgrep:             median %8.1f ms" % (name, ms["ripgrep"]))
    print("  %s pass, read-ahead:    median %8.1f ms" % (name, ms["pass"]))
    print("  %s pass, sequential:    median %8.1f ms (KOLP_READ_AHEAD=0)" % (name, ms["sequential"]))
    ratio = statistics.median(ratios)
    print("%s: pass / ripgrep %.2f (rounds %.2f to %.2f; target at most %.2f) %s" %
          (name, ratio, min(ratios), max(ratios), target, "PASS" if ratio <= target else "FAIL"))
    print("%s: sequential pass / ripgrep %.2f (no target)" % (name, statistics.median(sequential)))


def main():
    if len(sys.argv) not in (7, 8):
        print(__doc__)
        return 2
    kolp, directory = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    lines, entries, warm, cold = (int(a) for a in sys.argv[3:7])
    label = sys.argv[7] + " " if len(sys.argv) == 8 else ""
    ripgrep = shutil.which("rg")
    try:
        if ripgrep is None:
            raise Unmeasured("ripgrep (rg) is not installed; bench/run.sh installs it")
        version = subprocess.run([ripgrep, "--version"], capture_output=True, text=True)
        print("  %s" % version.stdout.splitlines()[0])
        rounds_of(kolp, ripgrep, directory, 1, False, lines, entries)  # warms the caches
        report(label + "warm", rounds_of(kolp, ripgrep, directory, warm, False, lines, entries),
               WARM_TARGET)
        if cold == 0:
            pass
        elif can_drop_page_cache():
            report(label + "cold", rounds_of(kolp, ripgrep, directory, cold, True, lines, entries),
                   COLD_TARGET)
        else:
            print("%scold: not measured (dropping the page cache needs root)" % label)
    except Unmeasured as problem:
        print("not measured: %s" % problem)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
