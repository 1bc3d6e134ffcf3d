#pragma once
// The keyboard: PC keys, a pending Ctrl-Break, and a request from the host to end the run.

#include <cstdint>
#include <optional>
#include <string>

namespace kolp {

// One PC key: a character code (1 byte), or 0 followed by the key's scan code (2 bytes).
struct PcKey {
  std::string bytes;
  bool operator==(const PcKey&) const = default;
};

// PC scan codes of the keys without a character code that the program tells apart.
namespace scanCode {
constexpr std::uint8_t f1 = 59, f2 = 60, f3 = 61, f4 = 62, f5 = 63, f6 = 64, f7 = 65, f8 = 66,
                       f9 = 67, f10 = 68, f11 = 133, f12 = 134;
constexpr std::uint8_t home = 71, up = 72, pageUp = 73, left = 75, right = 77, end = 79,
                       down = 80, pageDown = 81, insert = 82, del = 83;
constexpr std::uint8_t ctrlLeft = 115, ctrlRight = 116, ctrlEnd = 117, ctrlPageDown = 118,
                       ctrlHome = 119, ctrlPageUp = 132;
}  // namespace scanCode

// The key of a character code, and the key without one.
inline PcKey characterKey(std::uint8_t code) { return PcKey{std::string(1, static_cast<char>(code))}; }
inline PcKey extendedKey(std::uint8_t scan) {
  return PcKey{std::string{'\0', static_cast<char>(scan)}};
}

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // The next key if one is waiting. When none is, an implementation may wait a short while
  // (tens of milliseconds) for one, so that a loop of polls does not keep the processor busy.
  virtual std::optional<PcKey> pollKey() = 0;
  // Waits for the next key. Returns early, without a key, when a Ctrl-Break or an end
  // request arrives meanwhile (the caller then asks takeBreak and endRequested).
  virtual std::optional<PcKey> waitKey() = 0;
  // True once for each Ctrl-Break pressed since the last call.
  virtual bool takeBreak() = 0;
  // True when the host has asked the program to end (on Linux: SIGTERM or SIGHUP).
  virtual bool endRequested() = 0;
};

}  // namespace kolp
