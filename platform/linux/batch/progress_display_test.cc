/*
 * Checks the bytes that rewrite a progress line and the times at which the display writes them.
 * Nothing reaches the real standard error and no test sleeps: Recorded collects each write as one
 * string and supplies a clock that moves only when a test adds to it.
 */
#include "platform/linux/batch/progress_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kolp {
namespace {

TEST(ProgressDisplay, RewritesTheLineInPlaceWithOrWithoutTheEraseSequence) {
  struct Case {
    std::string shown, next;
    ProgressLineKind kind;
    std::string bytes;
  };
  // From "10 b" to "9 a" the line loses one column, so one blank covers the old b and the text is
  // written again to put the cursor at its end. The line with the accent has 8 bytes but 7
  // columns, hence 7 blanks.
  const Case cases[] = {
      {"", "7 directory file lines processed, 0 files indexed", ProgressLineKind::erasing,
       "\r7 directory file lines processed, 0 files indexed\x1b[K"},
      {"9 a", "10 b", ProgressLineKind::erasing, "\r10 b\x1b[K"},
      {"9 a", "", ProgressLineKind::erasing, "\r\x1b[K"},
      // Without the erase sequence: a carriage return alone, blanks where the old line was longer.
      {"9 a", "10 b", ProgressLineKind::plain, "\r10 b"},
      {"10 b", "9 a", ProgressLineKind::plain, "\r9 a \r9 a"},
      {"10 b", "", ProgressLineKind::plain, "\r    \r"},
      {"caf\xc3\xa9: 1", "", ProgressLineKind::plain, "\r       \r"},  // é takes one column
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progressRewrite(c.shown, c.next, c.kind), c.bytes) << c.shown << " -> " << c.next;
  }
}

// A display on a recorded standard error and a clock the test moves.
struct Recorded {
  ProgramState run;
  std::vector<std::string> written;
  std::int64_t now = 1000;
  Frame frame;

  ProgressDisplay display(ProgressLineKind kind, std::string label = "") {
    // Both lambdas hold this Recorded, and the display writes once more when it is destroyed, so
    // the display must go first; the tests give it an inner block for that.
    return ProgressDisplay(
        run, std::move(label), kind, [this](std::string_view bytes) { written.emplace_back(bytes); },
        [this] { return now; });
  }
};

TEST(ProgressDisplay, ShowsTheRunsCountsAtMostTenTimesASecondAndClearsAtTheEnd) {
  Recorded r;
  {
    ProgressDisplay display = r.display(ProgressLineKind::erasing, "tree/a");
    EXPECT_TRUE(display.refreshDue());
    // This look at 1000 writes nothing but still starts the interval, so the next one is due at
    // 1100, not at 1050.
    display.show(r.frame);
    EXPECT_TRUE(r.written.empty()) << "nothing before the pass counts a line";
    r.run.linesProcessed = 3;
    r.now += 50;
    EXPECT_FALSE(display.refreshDue());
    display.show(r.frame);
    EXPECT_TRUE(r.written.empty()) << "within 100 ms of the last look";
    r.now += 50;
    EXPECT_TRUE(display.refreshDue());
    display.show(r.frame);
    r.run.filesIndexed = 2;
    r.now += 100;
    display.show(r.frame);
    r.now += 100;
    display.show(r.frame);  // the same counts: nothing written
  }
  // The last entry comes from the display's destructor. The line member is cleared again after it,
  // which writes nothing because the line is already empty.
  const std::vector<std::string> expected = {
      "\rtree/a: 3 directory file lines processed, 0 files indexed\x1b[K",
      "\rtree/a: 3 directory file lines processed, 2 files indexed\x1b[K",
      "\r\x1b[K",
  };
  EXPECT_EQ(r.written, expected);
}

TEST(ProgressDisplay, WritesNothingWhereStandardErrorIsNoTerminal) {
  Recorded r;
  {
    ProgressDisplay display = r.display(ProgressLineKind::none);
    r.run.linesProcessed = 5;
    EXPECT_FALSE(display.refreshDue());
    display.show(r.frame);
  }
  EXPECT_TRUE(r.written.empty());
}

}  // namespace
}  // namespace kolp
