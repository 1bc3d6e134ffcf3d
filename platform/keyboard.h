#pragma once
// The keyboard: PC keys, a pending Ctrl-Break, and a request from the host to end the run.

#include <optional>
#include <string>

namespace kolp {

// One PC key: a character code (1 byte), or 0 followed by the key's scan code (2 bytes).
struct PcKey {
  std::string bytes;
  bool operator==(const PcKey&) const = default;
};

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
