#include "testing/scripted_keyboard.h"

namespace kolp {

namespace {

// Polls that find the script empty before the keyboard decides the program is stuck in a
// polling loop that no key will ever end.
constexpr int maxEmptyPolls = 1000;

}  // namespace

ScriptedKeyboard& ScriptedKeyboard::type(std::string_view characters) {
  for (char c : characters) press(characterKey(static_cast<std::uint8_t>(c)));
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::press(const PcKey& key) {
  queue_.push_back(Entry{Entry::Kind::key, key});
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::pressExtended(std::uint8_t scan) { return press(extendedKey(scan)); }

ScriptedKeyboard& ScriptedKeyboard::pressBreak() {
  queue_.push_back(Entry{Entry::Kind::ctrlBreak, {}});
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::requestEnd() {
  queue_.push_back(Entry{Entry::Kind::end, {}});
  return *this;
}

void ScriptedKeyboard::advance() {
  while (!queue_.empty() && queue_.front().kind != Entry::Kind::key) {
    if (queue_.front().kind == Entry::Kind::ctrlBreak) breakPending_ = true;
    else endRequested_ = true;
    queue_.pop_front();
  }
}

std::optional<PcKey> ScriptedKeyboard::pollKey() {
  if (queue_.empty()) {
    if (++emptyPolls_ > maxEmptyPolls) throw ScriptExhausted();
    return std::nullopt;
  }
  emptyPolls_ = 0;
  return takeHead();
}

std::optional<PcKey> ScriptedKeyboard::waitKey() {
  if (queue_.empty()) throw ScriptExhausted();
  return takeHead();
}

// A break or an end request ahead of the next key arrives first: this read finds no key.
std::optional<PcKey> ScriptedKeyboard::takeHead() {
  if (queue_.front().kind != Entry::Kind::key) {
    advance();
    return std::nullopt;
  }
  PcKey key = queue_.front().key;
  queue_.pop_front();
  return key;
}

bool ScriptedKeyboard::takeBreak() {
  bool pressed = breakPending_;
  breakPending_ = false;
  return pressed;
}

bool ScriptedKeyboard::endRequested() { return endRequested_; }

}  // namespace kolp
