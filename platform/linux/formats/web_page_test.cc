// Web pages as a browser shows them: told by their first bytes, read through libxml2's HTML
// parser in their own character encoding.
#include "platform/linux/formats/web_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kolp {
namespace {

using Lines = std::vector<std::string>;

bool isPage(std::string_view start) {
  return isWebPageStart(std::span(reinterpret_cast<const std::uint8_t*>(start.data()), start.size()));
}

TEST(WebPage, IsToldByItsDoctypeOrHtmlTagAtTheStart) {
  for (std::string_view page : {"<!DOCTYPE html>", "<!doctype HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">",
                                "\xef\xbb\xbf\r\n  \t<html lang=\"en\">", "<HTML>\r\n<BODY>", "<html", "<html\n>"}) {
    EXPECT_TRUE(isPage(page)) << page;
  }
  for (std::string_view other :
       {"", "Subject: the <html> of our page", "<?xml version=\"1.0\"?><html>", "<htmlx>", "<!doctype htm>",
        "<!-- <html> -->", ".. <!DOCTYPE html>", "<body>", "<!DOCTYPE svg>"}) {
    EXPECT_FALSE(isPage(other)) << other;
  }
}

struct Read {
  Lines lines;
  std::string title;
};

Read readPage(const std::string& page) {
  MemoryBytes bytes(page);
  DocumentText text;
  EXPECT_TRUE(readWebPage(bytes, text));
  return {text.lines(), text.properties().title};
}

TEST(WebPage, ReadsTheTextABrowserShows) {
  const Read read = readPage(
      "<!DOCTYPE html><html><head><title>\n  Notice\n  board </title><script>var x = '<p>Subject: no</p>';</script>"
      "</head><body>Fenwick <b>Mill</b>\n Trust<div>Subject:  R&eacute;union&nbsp;du comit&#233; &mdash; "
      "roof</div><ul><li>one<li>two</ul><p hidden>hidden</p><span style=\"DISPLAY : None\">gone</span>"
      "<p>a<br><br>b</p><table><tr><td><p>To:</p><td>the <i>clerk</i></tr></table></body></html>");
  EXPECT_EQ(read.lines, (Lines{"Fenwick Mill Trust", "Subject: R\u00e9union\u00a0du comit\u00e9 \u2014 roof", "one",
                               "two", "a", "", "b", "To:\tthe clerk"}));
  EXPECT_EQ(read.title, "Notice board");
}

// The page's own encoding is the parser's to decode: a charset of its meta element, or UTF-8.
TEST(WebPage, ReadsThePageInItsOwnEncoding) {
  const Read latin = readPage(
      "<html><head><meta charset=\"iso-8859-1\"><title>Caf\xe9</title></head><body><p>Subject: R\xe9union</p>");
  EXPECT_EQ(latin.lines, Lines{"Subject: R\u00e9union"});
  EXPECT_EQ(latin.title, "Caf\u00e9");
  const Read utf8 = readPage("<html><body><p>Subject: R\u00e9union</p></body></html>");
  EXPECT_EQ(utf8.lines, Lines{"Subject: R\u00e9union"});
  // Bytes that are no UTF-8, in a page that names no encoding: Latin-1, as older pages are.
  const Read old = readPage("<html><body><p>Subject: R\xe9union</p></body></html>");
  EXPECT_EQ(old.lines, Lines{"Subject: R\u00e9union"});
}

TEST(WebPage, KeepsWhatTheSearchCanRead) {
  std::string page = "<html><body><p>" + std::string(300, 'a') + "</p>";
  for (int n = 2; n <= 30; ++n) page += "<p>line " + std::to_string(n) + "</p>";
  const Read read = readPage(page + "<p>Subject: " + std::string(100000, 'x'));
  ASSERT_EQ(read.lines.size(), 20u);
  EXPECT_EQ(read.lines[0], std::string(255, 'a'));
  EXPECT_EQ(read.lines[19], "line 20");
}

}  // namespace
}  // namespace kolp
