#pragma once
// A text file that begins with a UTF-16 byte-order mark, as Notepad and PowerShell save text
// in "Unicode": FF FE for the low byte first, FE FF for the high byte first.

#include <optional>
#include <string>

#include "platform/linux/formats/document_bytes.h"

namespace kolp {

// The UTF-8 of the text (of its first utf16TextBytes), after a UTF-8 byte-order mark in
// place of the UTF-16 one; its line ends as they are. Nothing when the file does not begin
// with a UTF-16 byte-order mark or does not convert cleanly: a unit that is no character (a
// lone surrogate), or the file's own end inside a character.
std::optional<std::string> utf16FileText(DocumentBytes& bytes);

}  // namespace kolp
