#pragma once
// Turns the bytes a terminal sends into PC keys. Terminals send a key without a character code
// as an escape sequence (CSI "ESC [" or SS3 "ESC O" forms, different ones on different
// terminals); the Esc key itself sends the lone byte 27, told apart from the start of a
// sequence (and from Alt with a letter, which sends Esc and the letter) by a short silence
// after it. The decoder never waits: it is fed bytes with the time they arrived and asked for
// keys with the time now.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard.h"

namespace kolp {

class KeyDecoder {
 public:
  // An Esc with no further byte for this long is the Esc key.
  static constexpr int escapeTimeoutMs = 50;

  // With utf8Input, bytes 128-255 are UTF-8 and become the PC codes of their characters;
  // otherwise each such byte is the PC code itself.
  explicit KeyDecoder(bool utf8Input) : utf8Input_(utf8Input) {}

  // Takes bytes that arrived at nowMs (milliseconds on a monotonic clock), all those of one
  // read from the terminal. Esc and a letter or digit that arrive within the time-out of
  // each other are that Alt key. A Ctrl-C byte (code 3) is the Ctrl-Break: it is no key, and
  // the keys before it that next() has not given yet are dropped.
  void feed(std::string_view bytes, std::int64_t nowMs);
  // The next key decided by nowMs. Sequences the decoder does not know, and the unfinished
  // start of one whose rest does not come in time, are dropped whole.
  std::optional<PcKey> next(std::int64_t nowMs);
  // Milliseconds from nowMs until next() can decide on the bytes it holds: 0 when a key is
  // ready, -1 when it holds nothing (any wait may be as long as it takes).
  int msUntilDecided(std::int64_t nowMs) const;
  // True once after a Ctrl-C byte has arrived (one or more) since the last call.
  bool takeBreak();
  bool breakPending() const { return breakPressed_; }

 private:
  void skipSequenceRest();
  // The key at the start of the bytes held, decided by nowMs.
  std::optional<PcKey> decode(std::int64_t nowMs);
  // Decides the bytes held as the silence after them has: into ready_.
  void settle();

  bool utf8Input_;
  std::deque<PcKey> ready_;  // keys decided by a silence, before the bytes fed after it
  std::string pending_;
  bool skippingSequence_ = false;  // inside an overlong sequence, until its final byte
  std::int64_t lastByteMs_ = 0;
  bool breakPressed_ = false;
};

}  // namespace kolp
