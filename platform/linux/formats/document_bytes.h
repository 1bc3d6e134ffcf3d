#pragma once
// The bytes of one document's file, read at any place: an archive's directory lies at its end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kolp {

class DocumentBytes {
 public:
  virtual ~DocumentBytes() = default;
  // The length of the file.
  virtual std::uint64_t size() = 0;
  // Reads bytes from `offset` into `room`: how many (fewer only at the end of the file), or
  // nothing when the read fails.
  virtual std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> room) = 0;
};

// Bytes held in memory (not copied: they must outlive the parser that reads them).
class MemoryBytes : public DocumentBytes {
 public:
  explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() override { return bytes_.size(); }
  std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> room) override;

 private:
  std::string_view bytes_;
};

// An open regular file of the host, read by position; the descriptor stays the caller's.
class DescriptorBytes : public DocumentBytes {
 public:
  DescriptorBytes(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t size() override { return size_; }
  std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> room) override;

 private:
  int fd_;
  std::uint64_t size_;
};

// Other bytes read within a budget: a read that would go past it fails, so no parser takes
// more of one file than the budget allows, whatever the file claims of itself.
class BudgetedBytes : public DocumentBytes {
 public:
  BudgetedBytes(DocumentBytes& bytes, std::uint64_t budget) : bytes_(bytes), left_(budget) {}
  std::uint64_t size() override { return bytes_.size(); }
  std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> room) override;

 private:
  DocumentBytes& bytes_;
  std::uint64_t left_;
};

}  // namespace kolp
