#pragma once
// The fixtures of the tests: real old documents, directory listings and recorded catalogs,
// each kept once under testdata/ at the top of the source tree.

#include <filesystem>
#include <string>

namespace kolp {

// The path of a fixture, named from testdata/: fixturePath("pc-documents/FANLED.DOC").
std::filesystem::path fixturePath(const std::string& name);
// The bytes of a fixture file; a missing one fails the test that asked for it.
std::string fixture(const std::string& name);

}  // namespace kolp
