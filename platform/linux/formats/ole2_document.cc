#include "platform/linux/formats/ole2_document.h"

#include <memory>
#include <optional>
#include <string>

#include "platform/linux/formats/compound_file.h"
#include "platform/linux/formats/revenge_document.h"
#include "platform/linux/formats/word_document.h"

namespace kolp {

bool readOle2Document(DocumentBytes& bytes, DocumentText& text) {
  // A Word document is one that libgsf reads, with its summary information; the rest are read
  // through librevenge's own access to the compound file, which its libraries take.
  std::unique_ptr<CompoundFile> compound = CompoundFile::open(bytes);
  if (compound && readWordDocument(*compound, text)) return true;
  std::optional<std::string> content = compound ? std::optional<std::string>(compound->bytes()) : wholeFile(bytes);
  if (!content) return false;
  std::unique_ptr<librevenge::RVNGInputStream> file = compoundStream(*content);
  if (!file->isStructured()) return false;
  if (file->existsSubStream("MN0") || file->existsSubStream("CONTENTS")) {
    if (!readWorksFamily(*file, text) && !readMacDocument(*file, text)) return false;
    // libwps tells nothing of a Works document's summary information, where Works keeps the
    // subject and title its author gave it; where the library gave none, they come from there.
    if (compound && text.properties() == DocumentProperties{}) compound->readSummary(text);
    return true;
  }
  if (file->existsSubStream("StarWriterDocument")) return readStarWriter(*file, text);
  return false;
}

}  // namespace kolp
