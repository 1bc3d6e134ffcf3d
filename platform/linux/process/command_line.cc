/*
 * Reads an argument vector into a CommandLine in one pass, then turns that record into an exit
 * status or a go-ahead. Parsing prints nothing and does not stop at a mistake: an unknown option
 * or a lacking value is noted in the record. answerStandardOptions, called on the finished record,
 * decides which finding wins and writes the text.
 */
#include "platform/linux/process/command_line.h"

namespace kolp {

namespace {

constexpr std::string_view labelOption = "--label";
constexpr std::string_view listingOption = "--listing";

// Takes the value of an option given as OPTION VALUE or OPTION=VALUE into `value`; false when
// the argument is not that option.
bool takeValue(std::string_view option, int argc, const char* const* argv, int& k, CommandLine& line,
               std::optional<std::string>& value) {
  std::string_view argument = argv[k];
  if (argument == option) {
    // The value is the next argument, whatever it looks like.
    if (k + 1 < argc) {
      // Moving k consumes the value, so the caller's own ++k steps past it: in "--label x y", k
      // goes from 1 to 2 here and the loop resumes at y.
      value = argv[++k];
    } else {
      line.missingValue = option;
    }
    // True even without a value, so that the option is not reported as unknown too.
    return true;
  }
  // The size test keeps the index below in range; the '=' test turns away "--labels=x", which has
  // 's' there.
  if (argument.size() > option.size() && argument.substr(0, option.size()) == option &&
      argument[option.size()] == '=') {
    value = argument.substr(option.size() + 1);
    return true;
  }
  return false;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv, bool takesLabel) {
  CommandLine line;
  bool optionsEnded = false;
  for (int k = 1; k < argc; ++k) {
    std::string_view argument = argv[k];
    // The size test comes first, so an empty argument becomes an operand and its first character
    // is not read.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      line.operands.emplace_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help") {
      line.help = true;
    } else if (argument == "--version") {
      line.version = true;
    } else if (argument == "--batch") {
      line.batch = true;
    } else if (takesLabel && (takeValue(labelOption, argc, argv, k, line, line.label) ||
                              takeValue(listingOption, argc, argv, k, line, line.listing))) {
      continue;
    } else if (line.unknownOption.empty()) {
      // Later unknown options are dropped, neither recorded nor made operands.
      line.unknownOption = argument;
    }
  }
  return line;
}

std::string_view programVersion() { return KOLP_VERSION; }

std::string usageText(const ProgramUsage& usage) {
  std::string name(usage.name);
  return "usage: " + name + " " + std::string(usage.synopsis) + "\n       " + name + " --help | --version\n";
}

std::optional<int> answerStandardOptions(const CommandLine& line, const ProgramUsage& usage, std::FILE* out,
                                         std::FILE* err) {
  // A wrong option is refused even beside --help: the command line as a whole is wrong.
  if (!line.unknownOption.empty()) {
    // A string_view need not end in a null character, hence the explicit length.
    std::fprintf(err, "%.*s: unknown option %s\n%s", static_cast<int>(usage.name.size()), usage.name.data(),
                 line.unknownOption.c_str(), usageText(usage).c_str());
    return 2;
  }
  if (!line.missingValue.empty()) {
    std::fprintf(err, "%.*s: option %s needs a value\n%s", static_cast<int>(usage.name.size()), usage.name.data(),
                 line.missingValue.c_str(), usageText(usage).c_str());
    return 2;
  }
  if (line.help) {
    std::fprintf(out, "%s%.*s", usageText(usage).c_str(), static_cast<int>(usage.summary.size()),
                 usage.summary.data());
    return 0;
  }
  if (line.version) {
    std::fprintf(out, "%.*s %.*s\n", static_cast<int>(usage.name.size()), usage.name.data(),
                 static_cast<int>(programVersion().size()), programVersion().data());
    return 0;
  }
  return std::nullopt;
}

}  // namespace kolp
