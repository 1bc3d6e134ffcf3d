#include "runtime/files/short_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace kolp {
namespace {

using Device = ShortFileName::Device;

struct NameCase {
  std::string text;
  bool wellFormed;
  std::string columns;  // the eleven columns when well formed
  int drive = 0;
  Device device = Device::none;
};

// Names the case by its text in test listings, with control characters shown as codes.
void PrintTo(const NameCase& c, std::ostream* out) {
  for (unsigned char ch : c.text) {
    if (ch < 32 || ch > 126) *out << '<' << static_cast<int>(ch) << '>'; else *out << ch;
  }
}

class ShortFileNameParsing : public ::testing::TestWithParam<NameCase> {};

TEST_P(ShortFileNameParsing, FillsTheElevenColumnsOrRefusesTheName) {
  const NameCase& c = GetParam();
  std::optional<ShortFileName> parsed = parseShortFileName(Text(c.text));
  ASSERT_EQ(parsed.has_value(), c.wellFormed) << c.text;
  if (!parsed) return;
  EXPECT_EQ(std::string(parsed->columns.begin(), parsed->columns.end()), c.columns) << c.text;
  EXPECT_EQ(parsed->drive, c.drive) << c.text;
  EXPECT_EQ(parsed->device, c.device) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Names, ShortFileNameParsing,
    ::testing::Values(
        NameCase{"README  .TXT", true, "README  TXT"},
        NameCase{"README  .   ", true, "README     "},
        NameCase{"ABCDEFGH.TXT", true, "ABCDEFGHTXT"},
        NameCase{"readme.txt", true, "readme  txt"},  // letter case is kept
        NameCase{"A B.T X", true, "A B     T X"},     // an inner blank is a character
        NameCase{"CATALOG", true, "CATALOG    "},
        NameCase{"", true, "           "},
        // A name without a dot flows on into the extension columns; past 11 all is ignored.
        NameCase{"ABCDEFGHIJ", true, "ABCDEFGHIJ "},
        NameCase{"ABCDEFGHIJKLM", true, "ABCDEFGHIJK"},
        NameCase{"ABCDEFGHIJK\t", true, "ABCDEFGHIJK"},
        // A dot met with the name columns full is skipped, here twice.
        NameCase{"ABCDEFGH..TXT", true, "ABCDEFGHTXT"},
        NameCase{"AB.CDEFG", true, "AB      CDE"},
        NameCase{"ABCDEFGHI.TXT", false, ""},
        NameCase{".TXT", false, ""},
        NameCase{"AB.CD.E", false, ""},  // a second dot inside the extension
        NameCase{"A\tB", false, ""},
        NameCase{"A\x1f", false, ""},
        NameCase{"\x7f\x81\xe1", true, "\x7f\x81\xe1        "},  // PC characters above 126
        // Drive letters A to Y in either case; Z, digits and an empty prefix are malformed.
        NameCase{"B:NOTES", true, "NOTES      ", 2},
        NameCase{"b:NOTES", true, "NOTES      ", 2},
        NameCase{"A:X", true, "X          ", 1},
        NameCase{"y:X", true, "X          ", 25},
        NameCase{"B:C:D", true, "C:D        ", 2},  // only the first colon counts
        NameCase{"Z:NOTES", false, ""},
        NameCase{"z:NOTES", false, ""},
        NameCase{"1:NOTES", false, ""},
        NameCase{":NOTES", false, ""},
        // Longer prefixes must be a device name, folded to capitals.
        NameCase{"PRN:X", false, ""},
        NameCase{"LPT4:", false, ""},
        NameCase{"lpt1:", true, "           ", 0, Device::lpt1},
        NameCase{"Com2:X", true, "X          ", 0, Device::com2},
        NameCase{"KYBD:", true, "           ", 0, Device::kybd},
        NameCase{"SCRN:", true, "           ", 0, Device::scrn},
        NameCase{"CAS1:", true, "           ", 0, Device::cas1},
        NameCase{"COM1:", true, "           ", 0, Device::com1},
        NameCase{"LPT2:", true, "           ", 0, Device::lpt2},
        NameCase{"lPt3:", true, "           ", 0, Device::lpt3},
        NameCase{"LPT1:\t", false, ""}));

// Names of twelve characters with the dot in the ninth, the form a listing gives them, and
// such names that do not keep to that form: a colon, a second dot or a control character
// anywhere in them sends them the long way, with the same result as any other name.
INSTANTIATE_TEST_SUITE_P(
    ListingForm, ShortFileNameParsing,
    ::testing::Values(
        NameCase{"MEMO    .TXT", true, "MEMO    TXT"},
        NameCase{"        .   ", true, "           "},
        NameCase{"\x81\xe1      .\xff  ", true, "\x81\xe1      \xff  "},
        NameCase{"B:CDEFGH.TXT", true, "CDEFGH  TXT", 2},
        NameCase{"AB:DEFGH.TXT", false, ""},
        NameCase{"ABCDEFGH.TX:", false, ""},
        NameCase{"ABCDEFG..TXT", true, "ABCDEFG TXT"},
        NameCase{"ABCDEFGH.T.X", false, ""},
        NameCase{".BCDEFGH.TXT", false, ""},
        NameCase{"ABC\x01" "EFGH.TXT", false, ""},
        NameCase{"ABCDEFGH.TX\x1f", false, ""},
        NameCase{"ABCDEFGHITXT", true, "ABCDEFGHITX"}));

}  // namespace
}  // namespace kolp
