#!/usr/bin/env python3
"""Checks of the console on a real terminal.

Each check starts the terminal probe inside tmux, on a private tmux server of its own, sends
real key sequences with send-keys and reads the screen with capture-pane. The probe runs
under the small wrapper of tmux_harness.py, which records `stty -g` before and after it and
its exit status, so that every way out can be checked for giving the terminal back as it was.

Usage: terminal_checks.py --probe PROBE CHECK      (ctest runs one CHECK per test)
       terminal_checks.py --list

Needs tmux and no terminal of its own. A missing tmux is a failure, never a skip.
"""

import os
import signal
import sys
import time

sys.dont_write_bytecode = True  # the shared harness is imported from the source tree
import tmux_harness  # noqa: E402
from tmux_harness import (CheckFailed, cpu_ticks, expect, process_report, run_script,  # noqa: E402
                          state_of)


class Pane(tmux_harness.Pane):
    """The probe in a tmux pane of the given size; it writes what it does to DIR/record."""

    def __init__(self, probe, columns=80, rows=25, locale="C.UTF-8"):
        super().__init__(lambda directory: [probe, os.path.join(directory, "record")],
                         columns, rows, locale)

    def record(self):
        try:
            with open(os.path.join(self.directory, "record")) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def pid(self):
        self.wait_for(lambda: any(line.startswith("pid ") for line in self.record()),
                      "the probe to start")
        return int(next(line for line in self.record() if line.startswith("pid "))[4:])


def scribble(pane):
    """Writes over the pane behind the program's back, as a shell does while it is stopped."""
    with open(pane.tty, "w") as tty:
        tty.write("\x1b[2J\x1b[1;1HSCRIBBLED OVER")
    pane.wait_for_row(1, "SCRIBBLED OVER")


def continue_and_expect_redraw(pane, pid):
    """Continues the stopped probe, which must draw its screen over what was written meanwhile."""
    os.kill(pid, signal.SIGCONT)
    try:
        pane.wait_for_row(1, "KOLP TERMINAL PROBE")
    except CheckFailed as failure:
        raise CheckFailed("%s\nthe probe after SIGCONT:\n%s" % (failure, process_report(pid)))


# The checks. Each gets a fresh pane with the probe waiting at its prompt on row 10.

def check_screen(pane):
    """Text at its rows and columns, colours, glyphs, raw mode while running, the way out."""
    rows = pane.rows()
    expect(rows[0] == "KOLP TERMINAL PROBE".ljust(80), "row 1: %r" % rows[0])
    expect(rows[1] == "  ☺♥♫⌂ ÇéÜ ░▒▓ ╔═╗│╚╝ █▀ αßπ■".ljust(80), "row 2: %r" % rows[1])
    expect(rows[24] == " " * 60 + "bottom row" + " " * 10, "row 25: %r" % rows[24])
    expect(rows[9].startswith("Answer: "), "row 10: %r" % rows[9])

    coloured = pane.coloured_rows()
    row1, row3 = coloured[0], coloured[2]
    expect(row1[0] == ("K", 93, 44, False), "yellow on blue expected, got %r" % (row1[0],))
    expect(row3[0] == ("L", 91, 41, False), "light red on red expected, got %r" % (row3[0],))
    expect(row3[17] == ("G", 92, 40, False), "light green on black expected, got %r" % (row3[17],))
    expect(row3[23] == ("C", 36, 43, False), "cyan on brown expected, got %r" % (row3[23],))
    expect(row3[37] == ("B", 97, 40, True), "blinking white expected, got %r" % (row3[37],))
    expect(coloured[1][2] == ("☺", 37, 40, False), "grey on black expected, got %r" % (coloured[1][2],))

    settings = pane.terminal_settings()
    # Ctrl-C is a key (no interrupt character); Ctrl-Z and Ctrl-\ keep their signals.
    for flag in ["-icanon", "-echo ", "isig", "-icrnl", "-ixon", "intr = <undef>", "quit = ^\\",
                 "susp = ^Z"]:
        expect(flag in settings, "terminal not in raw mode (%s missing):\n%s" % (flag, settings))

    pane.keys("Enter")
    pane.wait_for_row(12, "Polling")
    pane.keys("q")
    pane.expect_given_back()
    rows = pane.rows()
    expect(rows[13].startswith("Done"), "row 14: %r" % rows[13])
    # The console's cursor ended on row 15; the shell carries on below it.
    expect(rows[15].startswith("SHELL"), "the shell should go on at row 16:\n%s" % "\n".join(rows))
    expect(rows[0].startswith("KOLP TERMINAL PROBE"), "the program's screen stays")


def check_editing(pane):
    """Keys from real escape sequences arrive as the line editor's keys."""
    pane.literal("junk")
    pane.keys("Escape")             # erases the line
    pane.literal("hello")
    pane.keys("Left", "Left")
    pane.keys("BSpace")             # DEL byte: deletes the 'l' before the cursor
    pane.keys("IC")                 # insert mode
    pane.literal("XY")
    pane.keys("DC")                 # deletes the 'l' at the cursor
    pane.keys("End", "Up", "Home")  # Up and Home are refused with the error tone
    pane.keys("Tab")                # from column 14 to column 16: two blanks
    pane.literal("ZW")
    pane.keys("C-h")                # ^H: deletes the W
    pane.keys("Right")              # nothing beyond the end
    pane.wait_for_row(10, "Answer: heXYo  Z ")
    pane.keys("Enter")
    pane.wait_for(lambda: "answer 68 65 58 59 6f 20 20 5a" in pane.record(), "the answer")
    pane.keys("q")
    pane.expect_given_back()


def check_keys(pane):
    """Every kind of key reaches pollKey as its PC code or scan code."""
    pane.keys("Enter")
    pane.wait_for_row(12, "Polling")
    expected = []

    def press(name, codes):
        pane.keys(name)
        expected.append(codes)

    def send(data, codes):
        pane.raw_bytes(data)
        if codes:
            expected.append(codes)

    for name, codes in [("Up", "00 48"), ("Down", "00 50"), ("Left", "00 4b"),
                        ("Right", "00 4d"), ("Home", "00 47"), ("End", "00 4f"),
                        ("PPage", "00 49"), ("NPage", "00 51"), ("IC", "00 52"),
                        ("DC", "00 53"), ("F1", "00 3b"), ("F4", "00 3e"), ("F5", "00 3f"),
                        ("F10", "00 44"), ("F11", "00 85"), ("F12", "00 86"),
                        ("C-Left", "00 73"), ("C-Right", "00 74"), ("C-Home", "00 77"),
                        ("C-End", "00 75"), ("C-NPage", "00 76"), ("C-PPage", "00 84"),
                        ("BSpace", "08"), ("C-h", "08"), ("Tab", "09"), ("Enter", "0d"),
                        ("C-j", "0a"), ("Escape", "1b"), ("C-e", "05"), ("C-r", "12"),
                        ("M-y", "00 15"), ("M-Y", "00 15"), ("M-q", "00 10"), ("M-1", "00 78"),
                        ("M-0", "00 81")]:
        press(name, codes)
    # Sequences of other terminals, sent as bytes: application-mode cursor keys, the Linux
    # console's F1, rxvt's Ctrl-Left; then a sequence no key sends, which must vanish whole.
    send(b"\x1bOA", "00 48")
    send(b"\x1b[[A", "00 3b")
    send(b"\x1bOd", "00 73")
    send(b"\x1b[99~", None)
    pane.literal("é")
    expected.append("82")
    pane.keys("C-c")  # Ctrl-Break: the poll hands it on as code 3
    expected.append("03")
    pane.keys("q")
    expected.append("71")
    pane.expect_given_back()
    got = [line[4:] for line in pane.record() if line.startswith("key ")]
    expect(got == expected, "keys:\n got      %s\n expected %s" % (got, expected))


def check_break(pane):
    """Ctrl-C at the prompt is the break: *Break*, the normal way out, the terminal as it was."""
    pane.literal("abc")
    pane.keys("C-c")
    pane.expect_given_back()
    rows = pane.rows()
    expect(rows[10].startswith("*Break*"), "row 11: %r" % rows[10])
    expect(pane.record()[-1] == "end break", "record: %r" % pane.record())


def check_signal_ends(pane, signal_number):
    os.kill(pane.pid(), signal_number)
    pane.expect_given_back()
    expect(pane.rows()[10].startswith("*Break*"), "row 11: %r" % pane.rows()[10])
    expect(pane.record()[-1] == "end break", "record: %r" % pane.record())


def check_sigint(pane):
    """A SIGINT sent from outside is still the break, though Ctrl-C sends none."""
    check_signal_ends(pane, signal.SIGINT)


def check_quit(pane):
    """Ctrl-\\ quits as it does everywhere (SIGQUIT): the run ends as on SIGTERM, files
    complete, the terminal given back."""
    pane.literal("ab")
    pane.keys("C-\\")
    pane.expect_given_back()
    expect(pane.rows()[10].startswith("*Break*"), "row 11: %r" % pane.rows()[10])
    expect(pane.record()[-1] == "end break", "record: %r" % pane.record())


def check_sigterm(pane):
    """SIGTERM ends the run as a break does."""
    check_signal_ends(pane, signal.SIGTERM)


def check_sighup(pane):
    """SIGHUP ends the run as a break does."""
    check_signal_ends(pane, signal.SIGHUP)


def check_hangup(pane):
    """The terminal going away ends the run as a break does: no hang, no spinning."""
    pid = pane.pid()
    pane.run_tmux("kill-pane", "-t", "check")  # closes the pseudo-terminal: SIGHUP, then EOF
    pane.wait_for(lambda: "end break" in pane.record(), "the probe to end its run")
    pane.wait_for(lambda: not os.path.exists("/proc/%d" % pid) or state_of(pid) == "Z",
                  "the probe to exit")


def check_crash(pane):
    """A crash (abort) still gives the terminal back."""
    pane.keys("Enter")
    pane.wait_for_row(12, "Polling")
    pane.keys("a")
    pane.expect_given_back(status=-signal.SIGABRT)


def check_suspend(pane):
    """Ctrl-Z gives the terminal back while stopped; continuing takes it again and redraws."""
    pid = pane.pid()
    pane.literal("ab")
    pane.keys("C-z")
    pane.wait_for(lambda: state_of(pid) == "T", "the probe to stop")
    settings = pane.terminal_settings()
    expect("icanon" in settings and "-icanon" not in settings and "-echo " not in settings,
           "the terminal is not given back while stopped:\n%s" % settings)
    scribble(pane)
    continue_and_expect_redraw(pane, pid)
    pane.wait_for_row(10, "Answer: ab")
    expect("-icanon" in pane.terminal_settings(), "raw mode not taken again")
    pane.literal("c")
    pane.keys("Enter")
    pane.wait_for(lambda: "answer 61 62 63" in pane.record(), "the answer after the stop")
    pane.keys("q")
    pane.expect_given_back()


def check_resize(pane):
    """A change of window size draws the whole screen again."""
    scribble(pane)
    pane.run_tmux("resize-window", "-t", "check", "-x", "90", "-y", "30")
    pane.wait_for_row(1, "KOLP TERMINAL PROBE")
    pane.keys("Enter")
    pane.wait_for_row(12, "Polling")
    pane.keys("q")
    pane.expect_given_back()


def start_work(pane):
    pane.keys("Enter")
    pane.wait_for_row(12, "Polling")
    pane.keys("w")
    pane.wait_for(lambda: "work started" in pane.record(), "the long work to start")


def expect_working(pane):
    expect("work started" in pane.record() and not any(
        line.startswith("work ") and line != "work started" for line in pane.record()),
        "the long work is over: %r" % pane.record())


def check_long_work(pane):
    """During long work with no console write, what was drawn just before is shown, and a
    change of window size or a stop and fg draws the current screen again."""
    start_work(pane)
    pane.wait_for_row(16, "Working")
    expect_working(pane)

    scribble(pane)
    pane.run_tmux("resize-window", "-t", "check", "-x", "90", "-y", "30")
    pane.wait_for_row(1, "KOLP TERMINAL PROBE")
    pane.wait_for_row(16, "Working")

    pid = pane.pid()
    pane.keys("C-z")
    pane.wait_for(lambda: state_of(pid) == "T", "the probe to stop")
    scribble(pane)
    continue_and_expect_redraw(pane, pid)
    pane.wait_for_row(16, "Working")
    pane.wait_for(lambda: "-icanon" in pane.terminal_settings(), "raw mode taken again")
    expect_working(pane)

    open(os.path.join(pane.directory, "record.stop"), "w").close()
    pane.wait_for(lambda: "work done" in pane.record(), "the long work to end")
    pane.keys("q")
    pane.expect_given_back()


def check_term_during_work(pane):
    """SIGTERM in the middle of long work ends the run at the next keepAlive, as a break."""
    start_work(pane)
    os.kill(pane.pid(), signal.SIGTERM)
    pane.expect_given_back()
    record = pane.record()
    expect(record[-2:] == ["work ended", "end break"], "record: %r" % record)


def check_ascii_screen(probe):
    """Outside a UTF-8 locale the PC glyphs have plain ASCII stand-ins."""
    pane = Pane(probe, locale="C")
    try:
        pane.wait_for_row(10, "Answer: ")
        row = pane.rows()[1]
        expect(row == "  o*?? CeU ### +-+|++ ## aBp#".ljust(80), "row 2: %r" % row)
        pane.raw_bytes(b"\x82")  # outside UTF-8 a high byte is the PC code itself
        pane.keys("Enter")
        pane.wait_for(lambda: "answer 82" in pane.record(), "the answer")
        pane.keys("q")
        pane.expect_given_back()
    finally:
        pane.close()


def check_small_window(probe):
    """A window of 79 columns or 24 rows gets the clear message and a non-zero status."""
    for columns, rows in [(79, 25), (80, 24)]:
        pane = Pane(probe, columns, rows)
        try:
            pane.expect_given_back(status=1)
            message = ("kolp: needs a terminal of at least 80 columns and 25 rows "
                       "(this one is %d x %d)" % (columns, rows))
            text = pane.joined_text()
            expect(message in text, "message missing for %dx%d:\n%s" % (columns, rows, text))
            expect(pane.record() == [], "the probe went on in a small window")
        finally:
            pane.close()


# A few seconds show a busy wait (a loop that spins takes a whole core at once); the benchmark
# (bench/run.sh) measures ten seconds at each of the program's prompts.
IDLE_SECONDS = 3


def check_idle_cpu(pane):
    """Waiting at a prompt, and in a loop of key polls, costs well under 1% of a core."""
    pid = pane.pid()
    hertz = os.sysconf("SC_CLK_TCK")
    for where in ["prompt", "poll loop"]:
        if where == "poll loop":
            pane.keys("Enter")
            pane.wait_for_row(12, "Polling")
        start_ticks, start = cpu_ticks(pid), time.monotonic()
        time.sleep(IDLE_SECONDS)
        used = (cpu_ticks(pid) - start_ticks) / hertz
        share = used / (time.monotonic() - start)
        print("CPU while waiting at the %s: %.3f s in %d s (%.2f%%)"
              % (where, used, IDLE_SECONDS, share * 100))
        expect(share < 0.01, "the %s costs %.2f%% of a core" % (where, share * 100))
    pane.keys("q")
    pane.expect_given_back()


CHECKS = {
    "screen": check_screen, "editing": check_editing, "keys": check_keys,
    "break": check_break, "sigint": check_sigint, "quit": check_quit, "sigterm": check_sigterm, "sighup": check_sighup,
    "hangup": check_hangup, "crash": check_crash, "suspend": check_suspend,
    "resize": check_resize, "idle_cpu": check_idle_cpu, "long_work": check_long_work,
    "term_during_work": check_term_during_work,
}
# The checks that make their own panes, of other sizes or locales.
OWN_PANES = {"small_window": check_small_window, "ascii_screen": check_ascii_screen}


def at_the_prompt(check):
    """A check given a fresh pane with the probe waiting at its prompt on row 10."""
    def run(options):
        pane = Pane(options.probe)
        try:
            pane.wait_for_row(10, "Answer: ")
            check(pane)
        finally:
            pane.close()
    return run


def own_pane(check):
    return lambda options: check(options.probe)


if __name__ == "__main__":
    checks = {name: at_the_prompt(check) for name, check in CHECKS.items()}
    checks.update({name: own_pane(check) for name, check in OWN_PANES.items()})
    sys.exit(run_script(__doc__, checks, probe=os.path.abspath))
