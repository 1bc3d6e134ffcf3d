#!/usr/bin/env python3
"""A program in a tmux pane, for the checks that need a real terminal.

Each Pane starts its own tmux server on a private socket, runs the program in a pane of the
given size under a small wrapper (this file with "wrap"), sends real key sequences with
send-keys and reads the screen with capture-pane. The wrapper records `stty -g` before and
after the program and its exit status, so that every way out can be checked for giving the
terminal back as it was; when the program is gone it writes the mark SHELL where the
terminal's cursor stands. run_script gives every check script its command line.

Usage inside the pane: tmux_harness.py wrap DIR   (DIR/command.json says what to run)

Needs tmux and no terminal of its own. A missing tmux is a failure, never a skip.
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WAIT_SECONDS = 20  # generous: the sanitizer build starts and draws slowly

# The printer settings of the machine taken away: no KOLP_PRINTER, PRINTER or LPDEST, and the
# print service's clients pointed at a socket that does not exist.
NO_PRINT_SERVICE = {"KOLP_PRINTER": None, "PRINTER": None, "LPDEST": None,
                    "CUPS_SERVER": "/nonexistent/kolp-checks-no-print-service.sock"}


class CheckFailed(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise CheckFailed(message)


def run_check(name, check):
    """Runs one check of a script: "passed NAME" and 0, or "FAILED NAME: why" and 1."""
    try:
        check()
    except CheckFailed as failure:
        print("FAILED %s: %s" % (name, failure))
        return 1
    print("passed", name)
    return 0


def run_script(description, checks, **settings):
    """The command line of a check script; gives its exit status. `checks` is the script's
    table, the one list of its checks: each name with the function that runs that check on
    the settings. `settings` are the options the script takes, each with the function its
    value goes through: kolp=os.path.abspath takes --kolp PATH.

        SCRIPT --list                      the names of the checks, one a line; CMake makes
                                           each a test of its own (tests/e2e/CMakeLists.txt)
        SCRIPT --SETTING VALUE ... CHECK   runs that one check, as run_check does
    """
    if sys.argv[1:] == ["--list"]:
        print("\n".join(checks))
        return 0
    parser = argparse.ArgumentParser(description=description.strip().split("\n")[0])
    for name, convert in settings.items():
        parser.add_argument("--" + name.replace("_", "-"), dest=name, type=convert, required=True)
    parser.add_argument("check", choices=list(checks))
    options = parser.parse_args()
    return run_check(options.check, lambda: checks[options.check](options))


def wrap(directory):
    """Runs inside the pane: the program between two `stty -g`, results to DIR/result.json."""
    with open(os.path.join(directory, "command.json")) as f:
        command = json.load(f)
    # Ctrl-Z and Ctrl-\ reach the whole foreground group, and so would Ctrl-C but for the
    # program's raw mode; the wrapper must outlive them. A handler (not SIG_IGN) is reset to
    # the default in the program when it starts.
    for number in (signal.SIGINT, signal.SIGTSTP, signal.SIGQUIT):
        signal.signal(number, lambda *_: None)

    def stty():
        return subprocess.run(["stty", "-g"], capture_output=True, text=True).stdout.strip()

    before = stty()
    stdin = subprocess.DEVNULL if command["stdin_null"] else None
    env = dict(os.environ)
    for name, value in command["environment"].items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    child = subprocess.Popen(command["argv"], cwd=command["cwd"], stdin=stdin, env=env)
    with open(os.path.join(directory, "pid"), "w") as out:
        out.write(str(child.pid))
    status = child.wait()
    after = stty()
    sys.stdout.write("SHELL")  # where the terminal's cursor stands when the program is gone
    sys.stdout.flush()
    temporary = os.path.join(directory, "result.tmp")
    with open(temporary, "w") as out:
        json.dump({"before": before, "after": after, "status": status}, out)
    os.rename(temporary, os.path.join(directory, "result.json"))
    # The pane stays, with what the program left on it, until the check closes the server.
    time.sleep(WAIT_SECONDS * 10)


class Pane:
    """A program in a tmux pane of the given size, on a tmux server of its own.

    argv is the command, or a function that makes it from the pane's own temporary
    directory. The program runs in cwd (default: that directory); with stdin_null its
    standard input is /dev/null while its output still goes to the pane. environment sets
    variables of the program (a value of None removes one). Unless it names them, the
    printer variables are removed and the print service made unreachable, so that no check
    prints on a printer of the machine."""

    def __init__(self, argv, columns=80, rows=25, locale="C.UTF-8", cwd=None, stdin_null=False,
                 environment=None):
        self.tmux = shutil.which("tmux")
        expect(self.tmux is not None, "tmux is not installed (scripts/install-deps installs it)")
        self.directory = tempfile.mkdtemp(prefix="kolp-terminal-")
        self.socket = "kolp-check-%d-%d" % (os.getpid(), time.monotonic_ns())
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("TMUX")}
        self.env.update({"LANG": locale, "LC_ALL": locale})
        if callable(argv):
            argv = argv(self.directory)
        with open(os.path.join(self.directory, "command.json"), "w") as out:
            json.dump({"argv": list(argv), "cwd": cwd or self.directory,
                       "stdin_null": stdin_null,
                       "environment": dict(NO_PRINT_SERVICE, **(environment or {}))}, out)
        config = os.path.join(self.directory, "tmux.conf")
        with open(config, "w") as out:
            # No status line: the pane is the whole window.
            out.write("set -g default-terminal tmux-256color\nset -g status off\n")
        command = " ".join([sys.executable, "-B", os.path.abspath(__file__), "wrap", self.directory])
        self.run_tmux("-f", config, "-u", "new-session", "-d", "-x", str(columns), "-y",
                      str(rows), "-s", "check", command)
        self.tty = self.run_tmux("display-message", "-p", "-t", "check", "#{pane_tty}").strip()

    def run_tmux(self, *arguments):
        done = subprocess.run([self.tmux, "-L", self.socket] + list(arguments), env=self.env,
                              capture_output=True, text=True, stdin=subprocess.DEVNULL)
        expect(done.returncode == 0, "tmux %s failed: %s" % (arguments[0], done.stderr))
        return done.stdout

    def close(self):
        subprocess.run([self.tmux, "-L", self.socket, "kill-server"], env=self.env,
                       capture_output=True, stdin=subprocess.DEVNULL)
        shutil.rmtree(self.directory, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def keys(self, *names):
        self.run_tmux("send-keys", "-t", "check", *names)
        time.sleep(0.15)  # lets the program take them before the next keys come

    def literal(self, text):
        self.run_tmux("send-keys", "-t", "check", "-l", text)
        time.sleep(0.15)

    def raw_bytes(self, data):
        self.run_tmux("send-keys", "-t", "check", "-H", *["%02x" % b for b in data])
        time.sleep(0.15)

    def rows(self):
        """The 25 rows as text, each padded to 80 columns."""
        text = self.run_tmux("capture-pane", "-p", "-t", "check")
        lines = text.split("\n")[:25]
        return [line.ljust(80) for line in lines + [""] * (25 - len(lines))]

    def coloured_rows(self):
        """The rows as lists of (char, fg, bg, blink), trailing blanks included."""
        return cells(self.run_tmux("capture-pane", "-p", "-e", "-N", "-t", "check"))

    def joined_text(self):
        return self.run_tmux("capture-pane", "-p", "-J", "-t", "check")

    def cursor(self):
        """The terminal's cursor as (row, column), counted from 1."""
        x, y = self.run_tmux("display-message", "-p", "-t", "check",
                             "#{cursor_x} #{cursor_y}").split()
        return int(y) + 1, int(x) + 1

    def pid(self):
        path = os.path.join(self.directory, "pid")
        self.wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0,
                      "the program to start")
        with open(path) as f:
            return int(f.read())

    def wait_for(self, condition, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.05)
        try:
            screen = "\n".join(self.rows())
        except CheckFailed:
            screen = "(gone)"
        raise CheckFailed("timed out waiting for %s; screen:\n%s" % (what, screen))

    def wait_for_row(self, row, text):
        self.wait_for(lambda: self.rows()[row - 1].startswith(text), "row %d to show %r" % (row, text))

    def result(self):
        path = os.path.join(self.directory, "result.json")
        self.wait_for(lambda: os.path.exists(path), "the program to end")
        # The wrapper's mark is the last thing written to the pane: once tmux shows it, it
        # has shown everything the program wrote.
        self.wait_for(lambda: "SHELL" in self.joined_text(), "the pane to show the end")
        with open(path) as f:
            return json.load(f)

    def terminal_settings(self):
        return subprocess.run(["stty", "-F", self.tty, "-a"], capture_output=True,
                              text=True).stdout

    def expect_given_back(self, status=0):
        result = self.result()
        expect(result["status"] == status, "exit status %r, expected %r" % (result["status"], status))
        expect(result["before"] and result["before"] == result["after"],
               "terminal settings changed:\nbefore %s\nafter  %s" % (result["before"], result["after"]))


def cells(text):
    """The characters of capture-pane -e rows with their colours: (char, fg, bg, blink).

    tmux sends a colour only when it changes, so the colours carry on from row to row."""
    rows, out = [], []
    fg, bg, blink = 39, 49, False
    i, line = 0, text
    while i < len(line):
        if line[i] == "\n":
            rows.append(out)
            out = []
            i += 1
            continue
        if line[i] == "\x1b" and line[i + 1:i + 2] == "[":
            end = i + 2
            while end < len(line) and not line[end].isalpha():
                end += 1
            for code in [int(c) if c else 0 for c in line[i + 2:end].split(";")]:
                if code == 0:
                    fg, bg, blink = 39, 49, False
                elif code == 5:
                    blink = True
                elif code == 25:
                    blink = False
                elif 30 <= code <= 39 or 90 <= code <= 97:
                    fg = code
                elif 40 <= code <= 49:
                    bg = code
            i = end + 1
        else:
            out.append((line[i], fg, bg, blink))
            i += 1
    rows.append(out)
    return rows


def state_of(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def gone(pid):
    """Whether the process has ended (a zombie has); it may go while it is looked at."""
    try:
        return state_of(pid) == "Z"
    except OSError:
        return True


def reading(pid, name):
    """Whether the process has the file of that name open now."""
    try:
        fds = os.listdir("/proc/%d/fd" % pid)
    except OSError:
        return False
    for fd in fds:
        try:
            if os.path.basename(os.readlink("/proc/%d/fd/%s" % (pid, fd))) == name:
                return True
        except OSError:
            pass
    return False


def process_report(pid):
    """What the kernel tells of a process that does not do what a check waits for: its state,
    its pending, blocked and caught signals, where it sleeps and the system call it is in."""
    lines = []
    try:
        with open("/proc/%d/status" % pid) as f:
            lines += [line.rstrip() for line in f
                      if line.split(":")[0] in ("State", "SigPnd", "ShdPnd", "SigBlk", "SigCgt")]
        for name in ("wchan", "syscall"):
            with open("/proc/%d/%s" % (pid, name)) as f:
                lines.append("%s: %s" % (name, f.read().strip()))
    except OSError as error:
        lines.append("process %d: %s" % (pid, error))
    return "\n".join(lines)


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime and stime


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "wrap":
        wrap(sys.argv[2])
        sys.exit(0)
    print(__doc__)
    sys.exit(2)
