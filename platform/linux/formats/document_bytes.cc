/*
 * Reads bytes by position from memory or from a descriptor, and can put a budget over either that
 * each successful read lowers. A read that starts at or past the end gives 0, while a failed one
 * gives nothing, so callers can tell the two apart.
 */
#include "platform/linux/formats/document_bytes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kolp {

std::optional<std::size_t> MemoryBytes::readAt(std::uint64_t offset, std::span<std::uint8_t> room) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t count = std::min<std::uint64_t>(room.size(), bytes_.size() - offset);
  std::memcpy(room.data(), bytes_.data() + offset, count);
  return count;
}

std::optional<std::size_t> DescriptorBytes::readAt(std::uint64_t offset, std::span<std::uint8_t> room) {
  std::size_t done = 0;
  while (done < room.size() && offset + done < size_) {
    // pread may return fewer bytes than asked, so the loop goes on from what is done.
    ssize_t got = ::pread(fd_, room.data() + done, room.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;  // the file is shorter now than it was
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::optional<std::size_t> BudgetedBytes::readAt(std::uint64_t offset, std::span<std::uint8_t> room) {
  // Only what the file holds counts against the budget.
  const std::uint64_t size = bytes_.size();
  if (offset >= size) return 0;
  room = room.first(std::min<std::uint64_t>(room.size(), size - offset));
  // Refused whole, not shortened: with 10 bytes left, a read of 12 fails and the 10 remain.
  if (room.size() > left_) return std::nullopt;
  std::optional<std::size_t> got = bytes_.readAt(offset, room);
  if (got) left_ -= *got;
  return got;
}

}  // namespace kolp
