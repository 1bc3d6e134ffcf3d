#pragma once
// The command lines of kolp and kolpent: the options both take, --help, --version and
// --batch, kolp's --label NAME (or --label=NAME) and --listing NAME (or --listing=NAME),
// then the operands. "--" ends the options,
// so that a directory whose name begins with a dash can be named; a lone "-" is an operand.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolp {

struct CommandLine {
  bool help = false;
  bool version = false;
  bool batch = false;
  std::optional<std::string> label;  // --label: the name batch mode's lines give the directory
  std::optional<std::string> listing;  // --listing: the new listing kolpent wrote for the run
  std::vector<std::string> operands;
  std::string unknownOption;  // the first argument taken for an option that is none
  std::string missingValue;   // an option given without its value ("--label" at the end)
};

// `takesLabel`: --label and --listing are options of the program (kolp's); for another
// program they are unknown options.
CommandLine parseCommandLine(int argc, const char* const* argv, bool takesLabel = false);

// The version of the package, which --version tells.
std::string_view programVersion();

// What --help and a refused command line tell of a program.
struct ProgramUsage {
  std::string_view name;      // "kolp"
  std::string_view synopsis;  // what follows the name on the usage line: "[--batch]"
  std::string_view summary;   // the lines --help shows after the usage, each ending in \n
};

// The usage lines: the synopsis, then the line of --help and --version.
std::string usageText(const ProgramUsage& usage);

// Answers what needs no run: --help (the usage and the summary on `out`, status 0),
// --version (name and version on `out`, 0), an unknown option ("NAME: unknown option X" and
// the usage on `err`, 2), an option without its value ("NAME: option X needs a value" and
// the usage, 2). Nothing when the program is to go on.
std::optional<int> answerStandardOptions(const CommandLine& line, const ProgramUsage& usage, std::FILE* out,
                                         std::FILE* err);

}  // namespace kolp
