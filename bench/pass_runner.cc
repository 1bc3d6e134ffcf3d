#include "bench/pass_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "app/pass_files.h"
#include "base/program_state.h"
#include "driver/fixed_texts.h"
#include "indexer/listing_reader.h"
#include "platform/linux/process/system_clock.h"
#include "runtime/console/console.h"
#include "runtime/error_trap.h"
#include "runtime/runtime.h"
#include "runtime/files/text_file.h"

namespace kolp::bench {

namespace {

// Takes every frame and drops it, but asks for frames at the pace a terminal does (every
// 16 ms), so the console does the same work it does on a terminal.
class DiscardingDisplay : public TextDisplay {
 public:
  void show(const Frame&) override {
    ++framesShown;
    lastShowMs_ = monotonicMs();
  }
  bool refreshDue() override { return monotonicMs() - lastShowMs_ >= 16; }
  void sound(Tone) override {}
  void stopTone() override {}
  DisplayMode startMode() override { return DisplayMode::text80Mono; }
  void setMode(DisplayMode) override {}

  int framesShown = 0;

 private:
  std::int64_t lastShowMs_ = 0;
};

// No key is ever pressed during the pass.
class IdleKeyboard : public Keyboard {
 public:
  std::optional<PcKey> pollKey() override { return std::nullopt; }
  std::optional<PcKey> waitKey() override { return std::nullopt; }
  bool takeBreak() override { return false; }
  bool endRequested() override { return false; }
};

}  // namespace

PassResult runIndexPassHere() {
  DiscardingDisplay display;
  IdleKeyboard keyboard;
  // The files as the program composes them, read ahead by the same setting.
  PassFiles passFiles(programsPassFiles(-1, nullptr));
  FileSet files(passFiles.files());
  Console console(display, keyboard);
  files.keepAliveWith(console);  // as the program does
  SystemClock clock;
  ErrorTrap trap;
  Runtime rt{console, files, trap, clock};
  ProgramState state;
  console.prepare();
  setInitialValues(state, rt);
  buildFixedTexts(state, rt);
  runIndexPass(state, rt, passFiles.searches());
  files.closeAll();
  console.flush();
  return {static_cast<int>(state.linesProcessed), state.filesIndexed, display.framesShown};
}

int runBareLoop(const std::vector<std::string>& hostNames) {
  int opened = 0;
  unsigned char block[128];
  for (const std::string& name : hostNames) {
    int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0) continue;
    if (::read(fd, block, sizeof block) >= 0) ++opened;
    ::close(fd);
  }
  return opened;
}

}  // namespace kolp::bench
