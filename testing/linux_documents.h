#pragma once
// The in-memory files reading documents as the Linux files do: a word processor's document, a
// PDF, a web page, an e-mail or a UTF-16 text reads as its text, read here by the formats'
// own converters in the test's own process.

#include "testing/memory_files.h"

namespace kolp {

MemoryFiles::DocumentTexts linuxDocumentTexts();

}  // namespace kolp
