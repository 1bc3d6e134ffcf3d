#include "platform/linux/formats/ole2_document.h"

#include <memory>
#include <optional>
#include <string>

#include "platform/linux/formats/revenge_document.h"

namespace kolp {

bool readOle2Document(DocumentBytes& bytes, DocumentText& text) {
  std::optional<std::string> content = wholeFile(bytes);
  if (!content) return false;
  std::unique_ptr<librevenge::RVNGInputStream> file = compoundStream(*content);
  if (!file->isStructured()) return false;
  if (file->existsSubStream("MN0") || file->existsSubStream("CONTENTS")) {
    return readWorksFamily(*file, text) || readMacDocument(*file, text);
  }
  if (file->existsSubStream("StarWriterDocument")) return readStarWriter(*file, text);
  return false;
}

}  // namespace kolp
