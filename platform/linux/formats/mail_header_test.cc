#include "platform/linux/formats/mail_header.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/fixtures.h"
#include "testing/temp_directory.h"

namespace kolp {
namespace {

// The Subject fields found, each as its bytes, with the number of its lines.
std::vector<std::pair<std::string, int>> subjectsOf(const std::string& start) {
  std::vector<std::pair<std::string, int>> found;
  for (const MailField& field : subjectFieldsToDecode(start)) {
    found.emplace_back(start.substr(field.begin, field.end - field.begin), field.lines);
  }
  return found;
}

using Found = std::vector<std::pair<std::string, int>>;

const std::string encoded = "Subject: =?UTF-8?Q?R=C3=A9union?=\n";

TEST(MailHeader, FindsTheSubjectsToDecodeInTheHeaderOfAnEmail) {
  const struct {
    const char* what;
    std::string start;
    Found subjects;
  } cases[] = {
      {"an encoded word", "From: a@b\nDate: today\n" + encoded + "To: c@d\n\nBody\n", {{encoded, 1}}},
      {"folded onto two lines, CR LF", "From: a@b\r\nDate: today\r\nSubject: A long\r\n  subject\r\n\ttoo\r\n\r\n",
       {{"Subject: A long\r\n  subject\r\n\ttoo\r\n", 3}}},
      {"the name in any letter case", "From: a@b\nDate: today\nSUBJECT: =?x?q?y?=\n\n", {{"SUBJECT: =?x?q?y?=\n", 1}}},
      {"two of them", "From: a@b\nDate: today\n" + encoded + "Subject: two\n lines\n\n",
       {{encoded, 1}, {"Subject: two\n lines\n", 2}}},
      {"a plain subject", "From: a@b\nDate: today\nSubject: Minutes\n\n", {}},
      {"a Unix mailbox's From line first", "From a@b Mon Jan 12 09:14:02 2027\nFrom: a@b\nDate: today\n" + encoded + "\n",
       {{encoded, 1}}},
      {"the From line with CR LF", "From a@b Mon Jan 12 09:14:02 2027\r\nMessage-ID: <1@b>\r\n" + encoded + "\r\n",
       {{encoded, 1}}},
      {"a field of the mail system instead of From: and Date:", "Received: from mx\n by mx2\n" + encoded + "\n",
       {{encoded, 1}}},
      {"Return-Path:", "Return-Path: <a@b>\n" + encoded + "\n", {{encoded, 1}}},
      {"Message-ID:", "Message-ID: <1@b>\n" + encoded + "\n", {{encoded, 1}}},
      {"MIME-Version:", "Mime-Version: 1.0\n" + encoded + "\n", {{encoded, 1}}},
      {"a file that is its header, to its last byte", "From: a@b\nDate: today\nSubject: =?x?q?y?=", {{"Subject: =?x?q?y?=", 1}}},
      {"a UTF-8 text", "From: H\u00e9l\u00e8ne\nDate: today\n" + encoded + "\n", {{encoded, 1}}},
      // Not the header of an e-mail.
      {"a memo's lines, no Date:", "To: Evelyn\nFrom: Ray\n" + encoded + "\n", {}},
      {"a Date: alone", "Date: 4/17/87\n" + encoded + "\n", {}},
      {"a line that is no field", "From: a@b\nDate: today\n" + encoded + "---------\n\n", {}},
      {"a folded line first", " From: a@b\nDate: today\n" + encoded + "\n", {}},
      {"an empty line first", "\nFrom: a@b\nDate: today\n" + encoded + "\n", {}},
      {"a blank before the colon", "From : a@b\nDate: today\n" + encoded + "\n", {}},
      {"the subject in the body", "From: a@b\nDate: today\n\n" + encoded, {}},
      {"a blank line ends the header", "From: a@b\nDate: today\n\n" + encoded + "\n", {}},
      {"PC lines of CR CR LF", "From:\tBridger\r\r\nDate:\t4/17/87\r\r\n" + encoded + "\n", {}},
      {"WordStar's high bits", "From: Ra\xf9\r\nDate: today\r\n" + encoded + "\n", {}},
      {"WordStar's soft line end", "From: a\x8d\nb\r\nDate: today\r\n" + encoded + "\n", {}},
      {"a Latin-1 letter in a file that is no UTF-8", "From: H\xe9l\xe8ne\nDate: today\n" + encoded + "\n", {}},
      {"a Latin-1 letter after the subject", "From: a@b\nDate: today\n" + encoded + "To: Ren\xe9\n\n", {}},
      {"a Latin-1 letter in the body", "From: a@b\nDate: today\n" + encoded + "\nRen\xe9\n", {{encoded, 1}}},
      {"a Ctrl-Z", "From: a@b\nDate: today\x1a\n" + encoded + "\n", {}},
      {"a file of no lines but one field", "From: a@b", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(subjectsOf(c.start), c.subjects);
  }
}

// The first chunk of a longer file: a field on its last line may go on after it.
TEST(MailHeader, TakesOnlyTheFieldsThatTheFirstChunkHoldsWhole) {
  const std::string head = "Received: from mx\n" + encoded;
  auto chunk = [](std::string text) {
    text.resize(4096, 'x');
    return text;
  };
  // The Subject ends where the next field begins.
  EXPECT_EQ(subjectsOf(chunk(head + "X-Long: ")), (Found{{encoded, 1}}));
  // The chunk ends right after the Subject's line, or on it: it may be folded onto the next.
  std::string endsAfterSubject = "Received: " + std::string(4096 - 11 - encoded.size(), 'a') + "\n" + encoded;
  ASSERT_EQ(endsAfterSubject.size(), 4096u);
  EXPECT_EQ(subjectsOf(endsAfterSubject), Found{});
  std::string cutSubject = "Received: " + std::string(4096 - 11 - 20, 'a') + "\n" + encoded.substr(0, 20);
  EXPECT_EQ(subjectsOf(cutSubject), Found{});
}

// Real files: e-mails that git and Python's email package wrote; two old e-mails kept as
// plain texts and a memo written on a PC, whose subjects need nothing decoded; documents
// written on a PC, none of which begins with a header.
TEST(MailHeader, TellsTheRealEmailsFromTheOtherRealFiles) {
  auto subjectsOfFile = [](const std::filesystem::path& path) {
    std::string start = readFile(path);
    return subjectsOf(start.substr(0, 4096));
  };
  const std::filesystem::path documents = KOLP_DOCUMENTS_TESTDATA;
  EXPECT_EQ(subjectsOfFile(documents / "patch.eml"),
            (Found{{"Subject: [PATCH] =?UTF-8?q?R=C3=A9union=20du=20comit=C3=A9=20:=20budget=20?=\n"
                    " =?UTF-8?q?2027,=20devis=20re=C3=A7us=20pour=20la=20sono=20et=20calendrier?=\n"
                    " =?UTF-8?q?=20des=20f=C3=AAtes?=\n",
                    3}}));
  EXPECT_EQ(subjectsOfFile(documents / "reunion.eml"), (Found{{"Subject: =?utf-8?q?R=C3=A9union_du_comit=C3=A9?=\r\n", 1}}));
  for (const char* folder : {"lf-documents", "pc-documents"}) {
    for (const auto& entry : std::filesystem::directory_iterator(fixturePath(folder))) {
      SCOPED_TRACE(entry.path().string());
      EXPECT_EQ(subjectsOfFile(entry.path()), Found{});
    }
  }
}

}  // namespace
}  // namespace kolp
