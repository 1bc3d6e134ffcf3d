// A small program for the terminal checks: the real console on the real terminal. It draws a
// few rows in colours and PC glyphs, asks one line with the line editor, then polls keys until
// "q" (or aborts on "a", to show what a crash leaves). "w" starts long work as the file layer
// does it: a row drawn right after a show, then nothing but the console's keepAlive until
// the file RECORD-FILE.stop appears or an end is requested. What happens goes to a record
// file, one line each, written at once: "pid N", "answer <codes>", "key <codes>",
// "work started", "work done|ended", "end normal|break".

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "platform/linux/terminal/linux_terminal.h"
#include "runtime/console/console.h"
#include "runtime/end/program_end.h"

namespace kolp {
namespace {

std::string codes(const Text& text) {
  std::string out;
  for (int i = 1; i <= text.length(); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", text.code(i));
    if (i > 1) out += ' ';
    out += hex;
  }
  return out;
}

void drawSampleScreen(Console& console) {
  console.setColors(14, 1, 9);  // yellow on blue, as the colour screen has it
  console.moveCursor(1, 1);
  console.printText("KOLP TERMINAL PROBE");
  console.setColors(7, 0, 0);
  console.moveCursor(2, 3);
  // Faces, suits, the little house, accented letters, shades, box lines, a block, Greek.
  console.printText(Text("\x01\x03\x0e\x7f \x80\x82\x9a \xb0\xb1\xb2 \xc9\xcd\xbb\xb3\xc8\xbc \xdb\xdf \xe0\xe1\xe3\xfe"));
  console.moveCursor(3, 1);
  console.setColors(12, 4, 0);
  console.printText("LIGHT RED ON RED");
  console.setColors(10, 0, 0);
  console.printText(" GREEN");
  console.setColors(3, 6, 0);
  console.printText(" CYAN ON BROWN");
  console.setColors(31, 0, 0);
  console.printText(" BLINK");
  console.setColors(7, 0, 0);
  console.moveCursor(25, 61);  // ends short of column 80, which would scroll rows 1-24
  console.printText("bottom row");
}

// Long work that draws once and then only keeps the run alive between its steps, as a long
// read does: the console shows what was drawn when a refresh is due, and an end request ends
// the run there as a break.
void work(Console& console, const std::string& stopPath,
          const std::function<void(const std::string&)>& note) {
  console.flush();
  console.moveCursor(16, 1);
  console.printText("Working");  // within the refresh interval of the show: not sent yet
  note("work started");
  auto lastLook = std::chrono::steady_clock::now();
  try {
    for (;;) {
      console.keepAlive();
      auto now = std::chrono::steady_clock::now();
      if (now - lastLook > std::chrono::milliseconds(100)) {
        lastLook = now;
        if (std::filesystem::exists(stopPath)) {
          note("work done");
          return;
        }
      }
    }
  } catch (const ProgramEnd&) {
    note("work ended");
    throw;
  }
}

int run(const char* recordPath) {
  std::ofstream record(recordPath);
  std::function<void(const std::string&)> note = [&record](const std::string& line) {
    record << line << std::endl;
  };
  note("pid " + std::filesystem::read_symlink("/proc/self").string());

  LinuxTerminal terminal;
  Console console(terminal, terminal);
  const char* end = "normal";
  try {
    console.prepare();
    drawSampleScreen(console);
    console.moveCursor(10, 1);
    Text answer = console.promptedInput("Answer: ");
    note("answer " + codes(answer));
    console.moveCursor(12, 1);
    console.printText("Polling");
    for (;;) {
      Text key = console.pollKey();
      if (key.empty()) continue;
      note("key " + codes(key));
      if (key == Text("q")) break;
      if (key == Text("a")) std::abort();
      if (key == Text("w")) work(console, std::string(recordPath) + ".stop", note);
    }
    console.moveCursor(14, 1);
    console.printText("Done");
  } catch (const ProgramEnd& programEnd) {
    if (programEnd.kind == EndKind::breakEnd) end = "break";
  }
  console.lineEnd();
  console.flush();
  note(std::string("end ") + end);
  return 0;
}

}  // namespace
}  // namespace kolp

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: terminal_probe RECORD-FILE\n";
    return 2;
  }
  if (auto problem = kolp::LinuxTerminal::whyUnusable("kolp")) {
    std::cerr << *problem << '\n';
    return 1;
  }
  return kolp::run(argv[1]);
}
