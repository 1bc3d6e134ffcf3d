/*
 * Lets the in-memory files open a document as converted text: bytes that convert are wrapped with
 * their original file, and others keep that file unchanged.
 */
#include "testing/linux_documents.h"

#include <optional>
#include <utility>

#include "platform/linux/documents/converted_file.h"

namespace kolp {

MemoryFiles::DocumentTexts linuxDocumentTexts() {
  return [](std::unique_ptr<HostFile> file, const std::string& bytes) -> std::unique_ptr<HostFile> {
    MemoryBytes memory(bytes);
    std::optional<ConvertedText> text = convertedText(memory);
    if (!text) return file;
    return std::make_unique<ConvertedFile>(std::move(file), std::move(*text));
  };
}

}  // namespace kolp
