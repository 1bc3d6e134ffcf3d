#pragma once
// Turning a name text into its fixed 8 + 3 column form.

#include <optional>
#include <string_view>

#include "platform/host_files.h"
#include "base/text_ops.h"

namespace kolp {

// The ShortFileName that a name text names, or nothing when the name is malformed
// (the opens then raise 52 "Bad file number").
std::optional<ShortFileName> parseShortFileName(const Text& name);

// The ShortFileName of a name text that a listing gives with the host's own name of its entry
// (empty when it gives none): the same columns, carrying that entry.
std::optional<ShortFileName> parseShortFileName(const Text& name, std::string_view hostEntry);

}  // namespace kolp
