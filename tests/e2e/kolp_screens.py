"""The screens of kolp in a tmux pane, for the checks: its texts at their rows and columns,
its colours, and the answers that take a run to its print offer and its paper prompt.
"""

from tmux_harness import Pane, expect

TITLE = "FILE IDENTIFICATION INDEX PROGRAM"
COLOUR_PROMPT = "Do you have a color monitor? (Yes/No): "
DOC_PROMPT = "Do You Want Program Documentation (Yes/No): "
PRINT_PROMPT = "Print Report from CATALOG Now? (Yes or No): "
PAPER_PROMPT = "Position Paper in Printer.  Press Any Key to Print..."
CLOSING = "End of File Identification Index Program"
CREDITS = ["WordStar is a trademark of MicroPro International",
           "This Linux edition is written in C++20 and built with CMake",
           "using the GNU C++ compiler and the standard C++ library."]

# tmux's SGR numbers for the two schemes: white (7) on black (0), yellow (14) on blue (1).
MONOCHROME = (37, 40)
COLOUR = (93, 44)


def at(column, text):
    """A row of the screen holding text from the given column."""
    return (" " * (column - 1) + text).ljust(80)


def kolp_pane(program, directory, columns=80, rows=25, stdin_null=False, environment=None):
    """kolp in a tmux pane, run in the Directory given."""
    return Pane([program], columns, rows, cwd=directory.path, stdin_null=stdin_null,
                environment=environment)


def expect_screen(pane, wanted, what):
    """The whole screen: the rows given hold their texts, every other row is blank."""
    rows = pane.rows()
    for row in range(1, 26):
        text = wanted.get(row, at(1, ""))
        expect(rows[row - 1] == text, "%s, row %d:\n got      %r\n expected %r\nscreen:\n%s"
               % (what, row, rows[row - 1].rstrip(), text.rstrip(), "\n".join(rows)))


def expect_colours(pane, scheme, what):
    """Every cell of the 25 rows, blanks included, in the scheme's colours, none blinking."""
    coloured = pane.coloured_rows()[:25]
    expect(len(coloured) == 25, "%s: %d rows captured" % (what, len(coloured)))
    for row, cells in enumerate(coloured, 1):
        expect(len(cells) == 80, "%s: row %d has %d cells" % (what, row, len(cells)))
        for column, (char, fg, bg, blink) in enumerate(cells, 1):
            expect((fg, bg, blink) == scheme + (False,),
                   "%s: row %d column %d %r has colours %r, expected %r"
                   % (what, row, column, char, (fg, bg, blink), scheme))


def expect_cursor(pane, row, column, what):
    got = pane.cursor()
    visible = pane.run_tmux("display-message", "-p", "-t", "check", "#{cursor_flag}").strip()
    expect(got == (row, column) and visible == "1",
           "%s: cursor at %r (shown: %s), expected row %d column %d shown"
           % (what, got, visible, row, column))


def answer(pane, row, prompt_column, prompt, text):
    """Types an answer at a line prompt, waits for its echo, and ends it with Enter."""
    pane.literal(text)
    pane.wait_for_row(row, at(prompt_column, prompt + text).rstrip())
    pane.keys("Enter")


def answer_the_questions(pane, colour_answer="n"):
    """Answers the colour question, then no to the documentation: the index pass starts."""
    pane.wait_for_row(10, at(15, COLOUR_PROMPT).rstrip())
    answer(pane, 10, 15, COLOUR_PROMPT, colour_answer)
    pane.wait_for_row(10, at(15, DOC_PROMPT).rstrip())
    answer(pane, 10, 15, DOC_PROMPT, "n")


def to_print_offer(pane, colour_answer="n"):
    """Answers the questions and waits for the print offer after the index pass."""
    answer_the_questions(pane, colour_answer)
    pane.wait_for_row(9, at(14, PRINT_PROMPT).rstrip())


def to_paper_prompt(pane):
    """Yes to the print offer: the paper prompt waits, with CATALOG open for printing."""
    to_print_offer(pane)
    pane.keys("y")
    pane.wait_for_row(11, at(10, PAPER_PROMPT))


def index_pass_rows(lines_counted, files_indexed):
    return {3: at(20, TITLE),
            5: at(20, "%3d Directory File Lines Processed" % lines_counted),
            7: at(28, "%3d Files Indexed" % files_indexed),
            9: at(14, PRINT_PROMPT)}


def closing_rows():
    rows = {15: at(16, CLOSING)}
    rows.update({18 + k: at(10, line) for k, line in enumerate(CREDITS)})
    return rows
