#pragma once
// An OLE2 compound file, the container of Word 97-2003 and Word 6/95 documents (and of Works
// documents, Excel sheets and much else), read through libgsf: its streams by name, each read
// by position, and the subject and title of its summary information.

#include <memory>
#include <string_view>
#include <vector>

#include "platform/linux/formats/document_bytes.h"
#include "platform/linux/formats/document_text.h"

namespace kolp {

class CompoundFile {
 public:
  // The compound file in these bytes, which are read whole (the file is let go with it), or
  // nothing when libgsf cannot read them as one or they are larger than maxDocumentFileBytes.
  static std::unique_ptr<CompoundFile> open(DocumentBytes& bytes);
  ~CompoundFile();
  CompoundFile(const CompoundFile&) = delete;
  CompoundFile& operator=(const CompoundFile&) = delete;

  // The stream of that name in the file's root storage, read by position (it must not outlive
  // the file); nothing when there is none.
  std::unique_ptr<DocumentBytes> stream(const char* name);
  // The subject and the title of the SummaryInformation stream, in their own code page, given
  // to `text`; nothing when the stream is missing or unreadable.
  void readSummary(DocumentText& text);
  // The file's bytes, for a library that reads compound files itself.
  std::string_view bytes() const { return {bytes_.data(), bytes_.size()}; }

 private:
  struct Open;
  CompoundFile(std::vector<char> bytes, std::unique_ptr<Open> open);
  std::vector<char> bytes_;  // what libgsf reads, in place
  std::unique_ptr<Open> open_;
};

}  // namespace kolp
