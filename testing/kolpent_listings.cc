/*
 * Makes a directory's DIRLIST with kolpent's own scan and writer, and reads one back as lines for
 * tests to check.
 */
#include "testing/kolpent_listings.h"

#include <gtest/gtest.h>

#include "kolpent/kolpent_host.h"
#include "kolpent/listing.h"
#include "platform/linux/files/pending_listing.h"
#include "testing/temp_directory.h"

namespace kolp {

std::vector<std::string> dirlistLines(const std::filesystem::path& dir) {
  const std::string bytes = readFile(dir / "DIRLIST");
  EXPECT_EQ(bytes.back(), '\x1a');
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const auto end = bytes.find("\r\n", start);
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  // For "A\r\nB\r\n\x1a" start ends at 6, the last index of 7 bytes; an unended line would leave
  // it short.
  EXPECT_EQ(start, bytes.size() - 1) << "only the Ctrl-Z follows the last line";
  return lines;
}

std::vector<std::string> namingLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    if (line.empty() || line[0] == ' ' || line[0] == '.') continue;
    out.push_back(line);
  }
  return out;
}

void makeDirlist(const std::filesystem::path& dir) {
  // The scan is finished before the new listing is written, and takeName must give 0. A failed
  // ASSERT leaves only this function, so the caller runs on.
  PendingListing listing(dir.string(), writeNewDirlist(dir.string(), dirlistBytes(scanDirectory(dir.string()))));
  ASSERT_EQ(listing.takeName(), 0);
}

}  // namespace kolp
