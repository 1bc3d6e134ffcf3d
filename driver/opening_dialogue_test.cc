#include "driver/opening_dialogue.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/fixed_texts.h"
#include "runtime/screen_scheme.h"
#include "testing/test_runtime.h"
#include "runtime/end/program_end.h"

namespace kolp {
namespace {

constexpr std::uint8_t whiteOnBlack = 0x07;
// Background 1 times 16 plus foreground 14.
constexpr std::uint8_t yellowOnBlue = 0x1E;

// The console and files of a run, set up as the driver leaves them before the dialogue, in a
// directory that holds its listing.
class OpeningDialogue : public ::testing::Test, public TestRuntime {
 protected:
  void SetUp() override {
    disk.put("DIRLIST", "MEMO     TXT      120   4-22-88  10:15a\r\n\x1a");
    console.prepare();
    setUpScreen(state, rt);
    setInitialValues(state, rt);
    buildFixedTexts(state, rt);
  }
  // A fresh run, for tests that go through a table of answers.
  void restart() {
    state = ProgramState{};
    SetUp();
  }
  std::string row(int n) const { return rowText(console.frame(), n); }
  // The row's text without the blanks that fill it up to column 80.
  std::string trimmedRow(int n) const {
    std::string text = row(n);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  bool everyCellHas(std::uint8_t attribute) const {
    for (const Cell& cell : console.frame().cells)
      if (cell.attribute != attribute) return false;
    return true;
  }

};

const std::string title = "FILE IDENTIFICATION INDEX PROGRAM";
// 44 characters from column 15 to 58, so the answer starts in column 59.
const std::string docPrompt = "Do You Want Program Documentation (Yes/No): ";

TEST(IsYesAnswer, AcceptsOnlyTheFiveYesTextsExactly) {
  for (const char* yes : {"Y", "y", "YES", "yes", "Yes"}) EXPECT_TRUE(isYesAnswer(yes)) << yes;
  for (const char* other : {"", "N", "no", "YEs", "yEs", "yES", " yes", "yes ", "yes.", "Yy", "YESS"})
    EXPECT_FALSE(isYesAnswer(other)) << '"' << other << '"';
}

TEST_F(OpeningDialogue, YesToTheColourQuestionRedrawsTheScreenInYellowOnBlue) {
  for (const char* yes : {"y", "Y", "Yes"}) {
    restart();
    keyboard.type(std::string(yes) + "\r").type("no\r");
    runOpeningDialogue(state, rt);
    EXPECT_EQ(state.colorAnswer, Text("YES")) << yes;
    EXPECT_EQ(console.border(), 9);
    EXPECT_TRUE(everyCellHas(yellowOnBlue)) << "the whole screen is blue, the texts yellow";
    EXPECT_EQ(trimmedRow(7), std::string(20, ' ') + title);
    // The colour prompt and its answer are gone; the documentation prompt stands alone.
    EXPECT_EQ(trimmedRow(10), std::string(14, ' ') + docPrompt + "no");
    for (int r : {1, 6, 8, 9, 11, 13, 14, 24, 25}) EXPECT_EQ(trimmedRow(r), "") << "row " << r;
    EXPECT_EQ(state.docAnswer, Text("no"));
  }
}

// Without a listing the run ends at the index pass, after the questions, as it always has:
// a notice under them says so before they are answered, on the colour screen too. It only
// looks: no file is left open, and nothing else changes.
TEST_F(OpeningDialogue, WithoutAListingANoticeUnderTheQuestionsSaysSoFirst) {
  const std::string notice[] = {std::string(14, ' ') + "There is no DIRLIST here to read, so the index pass will end",
                                std::string(14, ' ') + "at once. kolpent DIRECTORY lists a directory into DIRLIST."};
  for (const char* colour : {"n", "y"}) {
    restart();
    disk.remove("DIRLIST");
    keyboard.type(std::string(colour) + "\r").type("no\r");
    runOpeningDialogue(state, rt);
    EXPECT_EQ(trimmedRow(7), std::string(20, ' ') + title) << colour;
    EXPECT_EQ(trimmedRow(10), std::string(14, ' ') + docPrompt + "no") << colour;
    EXPECT_EQ(trimmedRow(13), notice[0]) << colour;
    EXPECT_EQ(trimmedRow(14), notice[1]) << colour;
    EXPECT_FALSE(files.isOpen(3)) << colour;
  }
  // Seen at the first question already: a break there finds it on the screen.
  restart();
  disk.remove("DIRLIST");
  keyboard.pressBreak();
  EXPECT_THROW(runOpeningDialogue(state, rt), ProgramEnd);
  EXPECT_EQ(trimmedRow(10), std::string(14, ' ') + "Do you have a color monitor? (Yes/No):");
  EXPECT_EQ(trimmedRow(13), notice[0]);
}

TEST_F(OpeningDialogue, AnyOtherColourAnswerKeepsWhiteOnBlack) {
  for (const char* other : {"yes ", "yEs", "", "no"}) {
    restart();
    // The second carriage return answers the documentation question with an empty text, which is
    // not a yes.
    keyboard.type(std::string(other) + "\r").type("\r");
    runOpeningDialogue(state, rt);
    // The state holds a plain NO whatever was typed, even for an empty answer, so colorAnswer is
    // no longer empty afterwards.
    EXPECT_EQ(state.colorAnswer, Text("NO")) << '"' << other << '"';
    EXPECT_EQ(console.border(), 0);
    EXPECT_TRUE(everyCellHas(whiteOnBlack));
    EXPECT_EQ(trimmedRow(7), std::string(20, ' ') + title);
  }
}

TEST_F(OpeningDialogue, ColourQuestionShowsTitleAndPromptWhileTheAnswerIsTyped) {
  keyboard.type("ab");
  EXPECT_THROW(runOpeningDialogue(state, rt), ScriptExhausted);
  EXPECT_EQ(trimmedRow(7), std::string(20, ' ') + title);
  EXPECT_EQ(trimmedRow(10), std::string(14, ' ') + "Do you have a color monitor? (Yes/No): ab");
  // The 39 characters of the prompt end in column 53, the two typed ones take 54 and 55.
  EXPECT_EQ(console.cursorColumn(), 56);
}

TEST_F(OpeningDialogue, LongColourAnswerShowsThroughBehindTheDocumentationPrompt) {
  // The nine characters stand in columns 54 to 62; the longer documentation prompt then covers 54
  // to 58, which hides "abcde".
  keyboard.type("abcdefghi\r").type("\r");
  runOpeningDialogue(state, rt);
  EXPECT_EQ(row(10).substr(14, 44), docPrompt);
  EXPECT_EQ(trimmedRow(10), std::string(14, ' ') + docPrompt + "fghi");  // columns 59 to 62
  EXPECT_EQ(console.cursorRow(), 10);
  EXPECT_EQ(console.cursorColumn(), 59);
  EXPECT_EQ(state.docAnswer, Text(""));
}

TEST_F(OpeningDialogue, CharactersLeftOnTheRowAreNotPartOfTheDocumentationAnswer) {
  keyboard.type("abcdefghi\r").type("XY\r");
  runOpeningDialogue(state, rt);
  EXPECT_EQ(state.docAnswer, Text("XY"));
  // Offset 58 is column 59: the typed XY replaces "fg", while "hi" stays on the screen without
  // entering the answer.
  EXPECT_EQ(row(10).substr(58, 4), "XYhi");
}

TEST_F(OpeningDialogue, ColourQuestionIsNotAskedOnceAnswered) {
  state.colorAnswer = "NO";
  // One answer only: if the colour question were asked, it would take this one and the next prompt
  // would run out of script.
  keyboard.type("no\r");
  runOpeningDialogue(state, rt);
  EXPECT_EQ(trimmedRow(10), std::string(14, ' ') + docPrompt + "no");
  EXPECT_TRUE(keyboard.finished());
}

TEST_F(OpeningDialogue, YesToTheDocumentationQuestionShowsTheDocumentation) {
  // The "k" is the key that ends the documentation's wait.
  keyboard.type("n\r").type("Yes\r").type("k");
  runOpeningDialogue(state, rt);
  EXPECT_EQ(trimmedRow(1), "          ***  KOLP: FILE IDENTIFICATION INDEX SYSTEM  ***");
  EXPECT_EQ(trimmedRow(7), "     in a directory plus one line of descriptive information of up to 65");
  EXPECT_TRUE(keyboard.finished());
}

TEST_F(OpeningDialogue, OtherDocumentationAnswersSkipTheDocumentation) {
  for (const char* other : {"no", "N", "", "YEs"}) {
    restart();
    // No key follows the two answers, so showing the documentation by mistake would also exhaust
    // the script.
    keyboard.type("n\r").type(std::string(other) + "\r");
    runOpeningDialogue(state, rt);
    EXPECT_EQ(trimmedRow(7), std::string(20, ' ') + title) << '"' << other << '"';
    EXPECT_EQ(trimmedRow(1), "");
    EXPECT_TRUE(keyboard.finished());
  }
}

TEST_F(OpeningDialogue, BreakAtTheColourQuestionEndsTheRunUnanswered) {
  keyboard.type("ye").pressBreak();
  try {
    runOpeningDialogue(state, rt);
    FAIL() << "the dialogue went on after the break";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.kind, EndKind::breakEnd);
  }
  // The dialogue assigns colorAnswer only after the input returns, so the "ye" typed before the
  // break is dropped.
  EXPECT_TRUE(state.colorAnswer.empty());
  EXPECT_EQ(trimmedRow(11), "*Break*");
}

}  // namespace
}  // namespace kolp
