#include "platform/linux/formats/code_pages.h"

#include <algorithm>
#include <cerrno>
#include <string>

namespace kolp {

namespace {

const iconv_t notOpen = reinterpret_cast<iconv_t>(-1);
constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The code pages read: those of Windows, the Mac's Roman, UTF-8 and the PC's. A file may name
// any number, and each one opened stays open for the documents after it, so no other is
// opened.
constexpr int knownCodePages[] = {437,  850,  852,  860,  863,  865,  866,  874,  932,   936,  949,
                                  950,  1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 1361,
                                  10000, 65001};

std::string iconvName(int codePage) {
  if (codePage == 10000) return "MACINTOSH";
  if (codePage == 65001) return "UTF-8";
  return "CP" + std::to_string(codePage);
}

// The character sets of e-mails' encoded words and of web pages, as iconv names them, beyond
// the code pages above and those iconv has built in (UTF-8, ASCII).
constexpr const char* namedCharacterSets[] = {
    "ISO-8859-1",  "ISO-8859-2",  "ISO-8859-3",  "ISO-8859-4",  "ISO-8859-5",  "ISO-8859-6",  "ISO-8859-7",  "ISO-8859-8",
    "ISO-8859-9",  "ISO-8859-10", "ISO-8859-11", "ISO-8859-13", "ISO-8859-14", "ISO-8859-15", "ISO-8859-16",
    "KOI8-R",      "KOI8-U",      "ISO-2022-JP", "EUC-JP",      "SHIFT_JIS",   "EUC-KR",      "ISO-2022-KR",
    "GB2312",      "GBK",         "GB18030",     "BIG5",        "BIG5-HKSCS",  "EUC-TW",      "TIS-620",
    "VISCII",      "UTF-7",       "UTF-16",      "UTF-32"};

}  // namespace

int codePageOfCharacterSet(int characterSet) {
  switch (characterSet) {
    case 77: return 10000;   // Mac
    case 128: return 932;    // Shift JIS
    case 129: return 949;    // Hangul
    case 130: return 1361;   // Johab
    case 134: return 936;    // GB 2312
    case 136: return 950;    // Big5
    case 161: return 1253;   // Greek
    case 162: return 1254;   // Turkish
    case 163: return 1258;   // Vietnamese
    case 177: return 1255;   // Hebrew
    case 178: return 1256;   // Arabic
    case 186: return 1257;   // Baltic
    case 204: return 1251;   // Cyrillic
    case 222: return 874;    // Thai
    case 238: return 1250;   // Central European
    case 254: return 437;    // PC 437
    case 255: return 850;    // OEM
    default: return 0;       // ANSI, default, symbol and the rest: the document's own
  }
}

std::vector<std::string> codePagesLoadedAhead() {
  std::vector<std::string> names;
  for (int codePage : knownCodePages) {
    if (codePage != 65001) names.push_back(iconvName(codePage));
  }
  names.insert(names.end(), std::begin(namedCharacterSets), std::end(namedCharacterSets));
  return names;
}

KeptConversions::KeptConversions(std::span<const std::string> names) {
  for (const std::string& name : names) {
    const iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd != notOpen) open_.push_back(cd);
  }
}

KeptConversions::~KeptConversions() {
  for (iconv_t cd : open_) iconv_close(cd);
}

CodePages::~CodePages() {
  for (auto& [codePage, cd] : open_) {
    if (cd != notOpen) iconv_close(cd);
  }
}

iconv_t CodePages::converter(int codePage) {
  for (auto& [number, cd] : open_) {
    if (number == codePage) return cd;
  }
  if (std::find(std::begin(knownCodePages), std::end(knownCodePages), codePage) == std::end(knownCodePages)) {
    return converter(1252);
  }
  const iconv_t cd = iconv_open("UTF-8", iconvName(codePage).c_str());
  open_.emplace_back(codePage, cd);
  if (cd == notOpen && codePage != 1252) return converter(1252);
  return cd;
}

void CodePages::appendUtf8(int codePage, std::string_view bytes, std::string& utf8) {
  const iconv_t cd = converter(codePage);
  if (cd == notOpen) {
    // Without iconv's tables only ASCII is known.
    for (char c : bytes) {
      if (static_cast<unsigned char>(c) < 0x80) utf8 += c;
      else utf8 += replacement;
    }
    return;
  }
  const std::size_t start = utf8.size();
  // Every byte gives at most three bytes of UTF-8: a character of two bytes gives one of three.
  utf8.resize(start + 3 * bytes.size() + 8);
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* out = utf8.data() + start;
  std::size_t outLeft = utf8.size() - start;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  while (inLeft > 0 && iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
    // The room cannot run out; any other fault is a byte that is no character, or begins one
    // the bytes cut short: U+FFFD for it, and on after it.
    if (errno == E2BIG) break;
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    if (outLeft < replacement.size()) break;
    out = std::copy(replacement.begin(), replacement.end(), out);
    outLeft -= replacement.size();
    ++in;
    --inLeft;
  }
  // A converter that joins a letter and its accent gives the last letter only now.
  iconv(cd, nullptr, nullptr, &out, &outLeft);
  utf8.resize(static_cast<std::size_t>(out - utf8.data()));
}

}  // namespace kolp
