#pragma once
// Turns the bytes a terminal sends into PC keys. Terminals send a key without a character code
// as an escape sequence (CSI "ESC [" or SS3 "ESC O" forms, different ones on different
// terminals); the Esc key itself sends the lone byte 27, told apart from the start of a
// sequence by a short silence after it. The decoder never waits: it is fed bytes with the
// time they arrived and asked for keys with the time now.

#include <cstdint>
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

  // Takes bytes that arrived at nowMs (milliseconds on a monotonic clock).
  void feed(std::string_view bytes, std::int64_t nowMs);
  // The next key decided by nowMs. Sequences the decoder does not know, and the unfinished
  // start of one whose rest does not come in time, are dropped whole.
  std::optional<PcKey> next(std::int64_t nowMs);
  // Milliseconds from nowMs until next() can decide on the bytes it holds: 0 when a key is
  // ready, -1 when it holds nothing (any wait may be as long as it takes).
  int msUntilDecided(std::int64_t nowMs) const;

 private:
  void skipSequenceRest();

  bool utf8Input_;
  std::string pending_;
  bool skippingSequence_ = false;  // inside an overlong sequence, until its final byte
  std::int64_t lastByteMs_ = 0;
};

}  // namespace kolp
