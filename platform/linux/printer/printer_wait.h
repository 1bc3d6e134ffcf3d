#pragma once
// Handing bytes to a printer that may be busy, for both ports of LPT1: a printer device (or
// the FIFO standing in for one) and the pipe to the print service's client. The wait for a
// busy printer is bounded by the byte time-out and cut short when the host asks the run to
// end; the errno of a failure is turned into the PC status the program tests.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/printer_port.h"

namespace kolp {

// Whether the host has asked the run to end (a SIGTERM, the terminal gone); asked while a
// port waits. An empty one never asks.
using EndAsked = std::function<bool()>;

// What a printer that is on line, has paper and is not busy answers: not busy and selected.
constexpr std::uint8_t statusReady = 0x90;
constexpr PortAnswer readyAnswer{statusReady, false, false};
// What a waiting port answers once the host has asked the run to end.
constexpr PortAnswer endRequestedAnswer{0, false, true};

// How long one byte may wait for a busy printer before the port reports a time-out.
constexpr std::chrono::milliseconds defaultByteTimeout{30000};

// A span as the reports give it: "30 seconds", or "250 ms".
std::string durationText(std::chrono::milliseconds span);

// The answer the port gives for a failed open, write, poll or status request.
PortAnswer answerFromErrno(int error);

// How a write ended: every byte taken, the host's end request, or a failure (its errno;
// ETIMEDOUT when no byte was taken within the byte time-out).
struct WriteEnd {
  bool endRequested = false;
  int error = 0;
  bool allTaken() const { return !endRequested && error == 0; }
};

// Hands the bytes to the non-blocking descriptor, waiting while the printer is busy but never
// longer than `byteTimeout` without a byte taken. `done` counts the bytes taken. A pipe or a
// FIFO whose reader has gone answers EPIPE and raises no SIGPIPE.
WriteEnd writeWithin(int fd, bool pipe, std::string_view bytes, std::size_t& done,
                     std::chrono::milliseconds byteTimeout, const EndAsked& endAsked);

}  // namespace kolp
