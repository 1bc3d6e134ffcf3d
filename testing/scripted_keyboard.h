#pragma once
// A keyboard for tests that plays a queue of keys. Ctrl-Break and an end request can be put
// into the queue; they take effect when the program reaches them. A program that waits for a
// key the script does not have gets a ScriptExhausted exception instead of hanging.

#include <deque>
#include <stdexcept>
#include <string_view>

#include "platform/keyboard.h"

namespace kolp {

struct ScriptExhausted : std::logic_error {
  ScriptExhausted() : std::logic_error("the program waited for a key the script does not have") {}
};

class ScriptedKeyboard : public Keyboard {
 public:
  // Each byte is a key with that character code ("\r" is Enter).
  ScriptedKeyboard& type(std::string_view characters);
  ScriptedKeyboard& press(const PcKey& key);
  ScriptedKeyboard& pressExtended(std::uint8_t scan);
  // A Ctrl-Break, noticed by the keyboard when the queue reaches this point.
  ScriptedKeyboard& pressBreak();
  // The host asks the program to end when the queue reaches this point.
  ScriptedKeyboard& requestEnd();
  bool finished() const { return queue_.empty(); }

  std::optional<PcKey> pollKey() override;
  std::optional<PcKey> waitKey() override;
  bool takeBreak() override;
  bool endRequested() override;

 private:
  struct Entry {
    enum class Kind { key, ctrlBreak, end } kind;
    PcKey key;
  };
  void advance();  // moves break and end entries at the head of the queue into the flags
  std::optional<PcKey> takeHead();  // the key at the head of a queue that is not empty
  std::deque<Entry> queue_;
  bool breakPending_ = false;
  bool endRequested_ = false;
  int emptyPolls_ = 0;
};

}  // namespace kolp
