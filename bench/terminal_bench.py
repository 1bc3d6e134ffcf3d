#!/usr/bin/env python3
"""Figures of the real kolp program on a terminal.

  terminal_bench.py idle KOLP DIR      CPU time while kolp waits ten seconds at each of its
                                       waits, in a tmux pane of its own (a private tmux server)
  terminal_bench.py startup KOLP DIR   time from start to the colour question's text arriving
                                       on a pseudo-terminal, median of several runs

DIR is made afresh: a small DIRLIST and the documents it lists. Both print their figures with
the target and PASS or FAIL, and exit 1 when a figure could not be measured.
"""

import fcntl
import os
import pty
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import termios
import time

COLOUR_PROMPT = "Do you have a color monitor? (Yes/No): "
DOC_PROMPT = "Do You Want Program Documentation (Yes/No): "
DOC_SCREEN_PROMPT = "Press Any Key to Continue..."
PRINT_OFFER = "Print Report from CATALOG Now? (Yes or No): "
PAPER_PROMPT = "Position Paper in Printer.  Press Any Key to Print..."
WAIT_SECONDS = 10
STARTUP_RUNS = 11


class Unmeasured(Exception):
    pass


def make_directory(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    documents = {
        "MEMO.TXT": "TO: All staff\r\nSubject: The new printer\r\n\r\nIt is in room 12.\r\n\x1a",
        "MINUTES.DOC": "..Minutes of the March meeting\r\nPresent: everyone\r\n\x1a",
        "SETUP.BAT": "ECHO OFF\r\n\x1a",
    }
    listing = "\r\n Volume in drive C is BENCH\r\n Directory of  C:\\BENCH\r\n\r\n"
    for name, text in documents.items():
        with open(os.path.join(path, name), "wb") as out:
            out.write(text.encode("latin-1"))
        base, extension = name.split(".")
        listing += "%-8s %-3s %9d  4-22-88  10:00a\r\n" % (base, extension, len(text))
    listing += "        3 File(s)  81234944 bytes free\r\n\x1a"
    with open(os.path.join(path, "DIRLIST"), "wb") as out:
        out.write(listing.encode("latin-1"))


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")  # utime + stime


class Pane:
    """kolp in an 80 x 25 tmux pane, on a tmux server of its own."""

    def __init__(self, kolp, directory):
        self.tmux = shutil.which("tmux")
        if self.tmux is None:
            raise Unmeasured("tmux is not installed (scripts/install-deps installs it)")
        self.socket = "kolp-bench-%d" % os.getpid()
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("TMUX")}
        self.env.update({"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TERM": "tmux-256color"})
        config = os.path.join(directory, "..", "bench-tmux.conf")
        with open(config, "w") as out:
            out.write("set -g default-terminal tmux-256color\nset -g status off\n")
        self.run("-f", config, "-u", "new-session", "-d", "-x", "80", "-y", "25", "-c",
                 directory, "-s", "bench", "%s; sleep 600" % kolp)
        self.pid = None

    def run(self, *arguments):
        done = subprocess.run([self.tmux, "-L", self.socket] + list(arguments), env=self.env,
                              capture_output=True, text=True, stdin=subprocess.DEVNULL)
        if done.returncode != 0:
            raise Unmeasured("tmux %s failed: %s" % (arguments[0], done.stderr.strip()))
        return done.stdout

    def screen(self):
        return self.run("capture-pane", "-p", "-t", "bench")

    def wait_for(self, text, seconds=20):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if text.rstrip() in self.screen():
                return
            time.sleep(0.1)
        raise Unmeasured("%r never showed; the screen was:\n%s" % (text, self.screen()))

    def kolp_pid(self):
        shell = int(self.run("display-message", "-p", "-t", "bench", "#{pane_pid}").strip())
        children = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", str(shell)],
                                  capture_output=True, text=True).stdout.split("\n")
        for line in children:
            fields = line.split()
            if len(fields) == 2 and fields[1] == "kolp":
                return int(fields[0])
        raise Unmeasured("no kolp process under the pane's shell")

    def keys(self, *names):
        self.run("send-keys", "-t", "bench", *names)

    def close(self):
        subprocess.run([self.tmux, "-L", self.socket, "kill-server"], env=self.env,
                       capture_output=True, stdin=subprocess.DEVNULL)


def idle(kolp, directory):
    make_directory(directory)
    pane = Pane(kolp, directory)
    shares = []
    try:
        # Each wait: the text that shows kolp has reached it, and the keys that move it on.
        waits = [
            ("colour question", COLOUR_PROMPT, ["n", "Enter"]),
            ("documentation question", DOC_PROMPT, ["y", "Enter"]),
            ("documentation screen", DOC_SCREEN_PROMPT, ["Space"]),
            ("print offer", PRINT_OFFER, ["y"]),
            ("printer prompt", PAPER_PROMPT, ["Enter"]),
        ]
        for where, text, keys in waits:
            pane.wait_for(text)
            pid = pane.pid or pane.kolp_pid()
            pane.pid = pid
            time.sleep(0.5)  # the screen drawn, the process settled in its wait
            before, start = cpu_seconds(pid), time.monotonic()
            time.sleep(WAIT_SECONDS)
            used, elapsed = cpu_seconds(pid) - before, time.monotonic() - start
            share = used / elapsed
            shares.append(share)
            print("  %-24s %.3f s of CPU in %.1f s = %.2f%% of a core" %
                  (where, used, elapsed, share * 100))
            pane.keys(*keys)
    finally:
        pane.close()
    worst = max(shares)
    print("CPU while waiting: worst %.2f%% of a core (target under 1%%) %s" %
          (worst * 100, "PASS" if worst < 0.01 else "FAIL"))


class ScreenText:
    """The text a terminal shows, from the bytes sent to it: cursor moves and characters are
    followed, every other control sequence is passed over. Enough to see a prompt whose words
    arrive as separate runs, since only the changed cells are sent."""

    SEQUENCE = re.compile(r"\x1b\[([0-9;?]*)([ -/]*)([@-~])|\x1b[()][0-9A-Za-z]|\x1b.|(.)", re.S)

    def __init__(self):
        self.rows = [[" "] * 80 for _ in range(25)]
        self.row, self.column = 0, 0
        self.pending = b""

    def feed(self, data):
        self.pending += data
        try:
            text = self.pending.decode("utf-8")
            self.pending = b""
        except UnicodeDecodeError:
            return  # the rest of a character comes with the next read
        for match in self.SEQUENCE.finditer(text):
            parameters, final, character = match.group(1), match.group(3), match.group(4)
            if final == "H":
                numbers = [int(n) if n else 1 for n in (parameters or "").split(";")] + [1, 1]
                self.row, self.column = numbers[0] - 1, numbers[1] - 1
            elif character is not None and character >= " ":
                if 0 <= self.row < 25 and 0 <= self.column < 80:
                    self.rows[self.row][self.column] = character
                self.column += 1

    def shows(self, text):
        return any(text in "".join(row) for row in self.rows)


def one_startup(kolp, directory):
    """Seconds from the start of kolp to the colour question's text on its terminal."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    wanted = COLOUR_PROMPT.rstrip()
    start = time.monotonic()
    child = subprocess.Popen([kolp], cwd=directory, stdin=slave, stdout=slave, stderr=slave,
                             env=env, start_new_session=True)
    os.close(slave)
    screen = ScreenText()
    try:
        deadline = start + 10
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.5)
            if not ready:
                continue
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            screen.feed(chunk)
            if screen.shows(wanted):
                return time.monotonic() - start
        raise Unmeasured("the colour question never arrived")
    finally:
        child.send_signal(signal.SIGTERM)
        deadline = time.monotonic() + 10
        while child.poll() is None and time.monotonic() < deadline:
            # Drained, so the program's last writes never block it.
            if select.select([master], [], [], 0.1)[0]:
                try:
                    os.read(master, 65536)
                except OSError:
                    break
        if child.poll() is None:
            child.kill()
        child.wait()
        os.close(master)


def startup(kolp, directory):
    make_directory(directory)
    one_startup(kolp, directory)  # the program and its libraries in the page cache
    times = [one_startup(kolp, directory) * 1000 for _ in range(STARTUP_RUNS)]
    median = statistics.median(times)
    print("  %d runs: fastest %.1f ms, slowest %.1f ms" % (len(times), min(times), max(times)))
    print("start to the first prompt: median %.1f ms (target under 50 ms) %s" %
          (median, "PASS" if median < 50 else "FAIL"))


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("idle", "startup"):
        print(__doc__)
        return 2
    kolp, directory = os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    try:
        (idle if sys.argv[1] == "idle" else startup)(kolp, directory)
    except Unmeasured as problem:
        print("not measured: %s" % problem)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
