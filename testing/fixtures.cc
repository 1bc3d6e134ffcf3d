/*
 * Finds and reads test data under the folder that KOLP_TESTDATA names.
 */
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace kolp {

std::filesystem::path fixturePath(const std::string& name) {
  return std::filesystem::path(KOLP_TESTDATA) / name;
}

std::string fixture(const std::string& name) {
  std::ifstream in(fixturePath(name), std::ios::binary);
  // The test is marked failed but goes on, with an empty string.
  EXPECT_TRUE(in.good()) << "missing fixture " << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kolp
