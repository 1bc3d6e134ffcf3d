/*
 * Checks the parser and the standard answers, through helpers that stand in for a program's start.
 * One helper builds an argument vector and parses it; another passes the parsed line to
 * answerStandardOptions with temporary files as its streams and reads them back. The messages are
 * compared as whole strings, so a change of wording or spacing in the usage text fails here.
 */
#include "platform/linux/process/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kolp {
namespace {

CommandLine parse(std::vector<const char*> arguments, bool takesLabel = false) {
  // The parser starts at index 1, so without a name in front the first argument under test would
  // be skipped.
  arguments.insert(arguments.begin(), "kolpent");
  return parseCommandLine(static_cast<int>(arguments.size()), arguments.data(), takesLabel);
}

TEST(CommandLine, TakesTheOptionsBeforeTheOperandsAndEndsThemAtADoubleDash) {
  CommandLine batch = parse({"--batch", "letters"});
  EXPECT_TRUE(batch.batch);
  EXPECT_EQ(batch.operands, std::vector<std::string>{"letters"});

  CommandLine dashed = parse({"--", "--batch", "-x"});
  EXPECT_FALSE(dashed.batch);
  EXPECT_EQ(dashed.operands, (std::vector<std::string>{"--batch", "-x"})) << "names after --";
  EXPECT_TRUE(dashed.unknownOption.empty());

  // A lone dash does not end the options as "--" does: the two after it are still recognised.
  CommandLine lone = parse({"-", "--version", "--help"});
  EXPECT_EQ(lone.operands, std::vector<std::string>{"-"}) << "a lone dash is a name";
  EXPECT_TRUE(lone.help);
  EXPECT_TRUE(lone.version);

  // Neither argument becomes an operand, though just the first is kept as the unknown option.
  CommandLine wrong = parse({"-v", "--verbose"});
  EXPECT_EQ(wrong.unknownOption, "-v") << "the first wrong option is the one told";
  EXPECT_TRUE(wrong.operands.empty());
}

TEST(CommandLine, TakesALabelInEitherFormOnlyWhereTheProgramHasOne) {
  struct Case {
    std::vector<const char*> arguments;
    bool takesLabel;
    std::optional<std::string> label;
    std::string unknown, missing;
    std::vector<std::string> operands;
  };
  // Where the program takes no label, "--label" consumes nothing, so "tree/a" after it is parsed
  // by itself and lands in the operands. In "--label=a=b" the value starts after the first '=' and
  // keeps the second.
  const Case cases[] = {
      {{"--batch", "--label", "tree/a"}, true, "tree/a", "", "", {}},
      {{"--label=tree/b", "--batch"}, true, "tree/b", "", "", {}},
      {{"--label", "-drafts", "x"}, true, "-drafts", "", "", {"x"}},  // the next argument, whatever it is
      {{"--label=", "--batch"}, true, "", "", "", {}},
      {{"--label=a=b"}, true, "a=b", "", "", {}},
      {{"--batch", "--label"}, true, std::nullopt, "", "--label", {}},
      {{"--label", "tree/a"}, false, std::nullopt, "--label", "", {"tree/a"}},
      {{"--label=tree/a"}, false, std::nullopt, "--label=tree/a", "", {}},
      {{"--labels=x"}, true, std::nullopt, "--labels=x", "", {}},
  };
  for (const Case& c : cases) {
    CommandLine line = parse(c.arguments, c.takesLabel);
    EXPECT_EQ(line.label, c.label) << c.arguments.front();
    EXPECT_EQ(line.unknownOption, c.unknown) << c.arguments.front();
    EXPECT_EQ(line.missingValue, c.missing) << c.arguments.front();
    EXPECT_EQ(line.operands, c.operands) << c.arguments.front();
  }
}

// kolp's --listing takes its value as --label does; kolpent has no such option.
TEST(CommandLine, TakesTheNewListingOnlyWhereTheProgramHasOne) {
  // The two options are given in different forms on one line, which shows that each fills its own
  // field.
  const CommandLine given = parse({"--batch", "--listing=.DIRLIST.12.0", "--label", "x"}, true);
  EXPECT_EQ(given.listing, ".DIRLIST.12.0");
  EXPECT_EQ(given.label, "x");
  EXPECT_EQ(parse({"--listing", ".DIRLIST.12.0"}, true).listing, ".DIRLIST.12.0");
  EXPECT_EQ(parse({"--listing"}, true).missingValue, "--listing");
  EXPECT_EQ(parse({"--listings=x"}, true).unknownOption, "--listings=x");
  // takesLabel is left false here, so the argument is told as unknown whole, with its value.
  const CommandLine kolpent = parse({"--listing=.DIRLIST.12.0"});
  EXPECT_EQ(kolpent.listing, std::nullopt);
  EXPECT_EQ(kolpent.unknownOption, "--listing=.DIRLIST.12.0");
}

// What answerStandardOptions writes to its two streams and the status it gives.
struct Answer {
  // No value means that the program is to go on with its run.
  std::optional<int> status;
  std::string out;
  std::string err;
};

// Writing left the position at the end, so the file is rewound before it is read. It is closed
// here as well, which also deletes a tmpfile, so each stream can be passed in once.
std::string contents(std::FILE* file) {
  std::rewind(file);
  std::string text;
  // c stays an int until after the comparison, so that EOF is distinct from every byte value.
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

Answer answer(std::vector<const char*> arguments, bool takesLabel = false) {
  const ProgramUsage usage{"kolpent", "[--batch] [DIRECTORY]", "Lists DIRECTORY into DIRLIST.\n"};
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::optional<int> status = answerStandardOptions(parse(std::move(arguments), takesLabel), usage, out, err);
  return {status, contents(out), contents(err)};
}

TEST(CommandLine, AnswersHelpVersionAndAWrongOptionAsLinuxProgramsDo) {
  // The second line is indented by seven spaces, the width of "usage: ", so that both program
  // names line up.
  const std::string usage = "usage: kolpent [--batch] [DIRECTORY]\n       kolpent --help | --version\n";
  Answer help = answer({"--help", "somewhere"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, usage + "Lists DIRECTORY into DIRLIST.\n");
  EXPECT_EQ(help.err, "");

  Answer version = answer({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "kolpent " + std::string(programVersion()) + "\n");
  // programVersion returns KOLP_VERSION, a macro apart from the one compared here, so the test
  // fails if the build gives the two different values.
  EXPECT_EQ(programVersion(), KOLP_PACKAGE_VERSION) << "the version the package is built as";

  // The help flag is set too, but the unknown option is tested first, so nothing reaches the
  // output stream.
  Answer wrong = answer({"--help", "--colour"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err, "kolpent: unknown option --colour\n" + usage);

  // takesLabel must be true here, or "--label" would be answered as an unknown option instead.
  Answer missing = answer({"--batch", "--label"}, true);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "kolpent: option --label needs a value\n" + usage);

  // Past "--" the help flag stays unset and "--help" is an operand, so none of the four checks
  // applies and both streams stay empty.
  Answer run = answer({"--batch", "--", "--help"});
  EXPECT_EQ(run.status, std::nullopt) << "--help after -- is a directory's name";
  EXPECT_EQ(run.out + run.err, "");
}

}  // namespace
}  // namespace kolp
