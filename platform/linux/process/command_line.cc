/*
 * Turns an argument list into a CommandLine in one pass and then answers from that result. Parsing
 * prints nothing and only records mistakes, so that answerStandardOptions can judge the line as a
 * whole: an unknown option comes first, then a missing value, then help, then version.
 */
#include "platform/linux/process/command_line.h"

namespace kolp {

namespace {

constexpr std::string_view labelOption = "--label";

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv, bool takesLabel) {
  CommandLine line;
  bool optionsEnded = false;
  for (int k = 1; k < argc; ++k) {
    std::string_view argument = argv[k];
    // The length is tested before the first character is read, so an empty argument is not indexed
    // and becomes an operand.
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
    } else if (takesLabel && argument == labelOption) {
      // The value is the next argument, whatever it looks like.
      if (k + 1 < argc) {
        // Moving k on keeps the value from being read again as an option or operand.
        line.label = argv[++k];
      } else {
        line.missingValue = labelOption;
      }
    } else if (takesLabel && argument.substr(0, labelOption.size() + 1) == "--label=") {
      // Cuts off the eight characters of "--label=": "--label=a=b" gives "a=b", and "--label="
      // gives a label that is set but empty.
      line.label = argument.substr(labelOption.size() + 1);
    } else if (line.unknownOption.empty()) {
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
    // A string_view need not end in a zero byte, so its length is passed as the precision, which
    // printf takes as an int.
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
