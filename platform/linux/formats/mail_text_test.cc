// E-mails read as their text: the file's own bytes, its header's Subject decoded.
#include "platform/linux/formats/mail_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/linux/formats/document_converter.h"
#include "testing/temp_directory.h"

namespace kolp {
namespace {

std::optional<ConvertedText> textOf(const std::string& bytes) {
  MemoryBytes memory(bytes);
  return convertedText(memory);
}

std::string documentFixture(const std::string& name) {
  return readFile(std::string(KOLP_DOCUMENTS_TESTDATA) + "/" + name);
}

// The mail that git format-patch writes: its Subject, encoded and folded onto three lines, is
// one line and two empty ones; every other byte is the file's own, and it is read as the UTF-8
// text it is (its body holds a euro sign).
TEST(MailText, ReadsARealPatchWithItsSubjectDecodedInPlace) {
  const std::string patch = documentFixture("patch.eml");
  std::optional<ConvertedText> text = textOf(patch);
  ASSERT_TRUE(text.has_value());
  const std::string folded =
      "Subject: [PATCH] =?UTF-8?q?R=C3=A9union=20du=20comit=C3=A9=20:=20budget=20?=\n"
      " =?UTF-8?q?2027,=20devis=20re=C3=A7us=20pour=20la=20sono=20et=20calendrier?=\n"
      " =?UTF-8?q?=20des=20f=C3=AAtes?=\n";
  std::string expected = patch;
  expected.replace(patch.find(folded), folded.size(),
                   "Subject: [PATCH] Reunion du comite : budget 2027, devis recus pour la sono et "
                   "calendrier des fetes\n\n\n");
  EXPECT_EQ(text->bytes, expected);
  EXPECT_EQ(text->utf8Start, true);
  EXPECT_EQ(text->properties, DocumentProperties{});
}

// Python's email package: CR LF line ends, a text in ASCII alone, read as a PC text as before.
TEST(MailText, ReadsARealMessageWithCrLfLineEnds) {
  const std::string message = documentFixture("reunion.eml");
  std::optional<ConvertedText> text = textOf(message);
  ASSERT_TRUE(text.has_value());
  std::string expected = message;
  const std::string subject = "Subject: =?utf-8?q?R=C3=A9union_du_comit=C3=A9?=\r\n";
  expected.replace(message.find(subject), subject.size(), "Subject: Reunion du comite\r\n");
  EXPECT_EQ(text->bytes, expected);
  EXPECT_EQ(text->utf8Start, false);
}

TEST(MailText, DecodesEncodedWordsInAnyCharsetAndSpellsThem) {
  const struct {
    const char* what;
    std::string subject;
    std::string line;
  } cases[] = {
      {"the issue's case", "=?UTF-8?Q?R=C3=A9union_du_comit=C3=A9?=", "Reunion du comite"},
      {"base64, and text between words", "=?utf-8?b?w4ljb2xl?= et =?ISO-8859-1?Q?caf=E9?=", "Ecole et cafe"},
      {"adjacent words joined", "=?UTF-8?Q?Jahres?= =?UTF-8?Q?=C2=ADbericht?=", "Jahresbericht"},
      {"Windows quotes and dash", "=?windows-1252?Q?=93Budget=94_=96_1986?=", "\"Budget\" - 1986"},
      {"a script with no ASCII spelling", "=?koi8-r?b?8NLJ18XU?= 2027", "?????? 2027"},
      {"an emoji and its variation selector", "=?UTF-8?B?4p2k77iP?= Danke", "? Danke"},
      {"a word that is not whole stays as written", "=?UTF-8?Q?broken", "=?UTF-8?Q?broken"},
      {"an unknown charset is read as it can be", "=?x-unknown?Q?abc?=", "abc"},
      {"control characters are blanks", "=?UTF-8?Q?one=0Atwo=0D=1Athree=00?=", "one two  three?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<ConvertedText> text = textOf("From: a@b\nDate: today\nSubject: " + c.subject + "\n\nBody\n");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->bytes, "From: a@b\nDate: today\nSubject: " + c.line + "\n\nBody\n");
  }
}

// Every line after the Subject keeps its number: a subject line long enough to read as two
// lines of the file is cut so that it reads as one.
TEST(MailText, KeepsTheLinesOfTheFile) {
  std::string word = "=?UTF-8?Q?" + std::string(60, 'a') + "?=";
  std::string folded = "SUBJECT: " + word;
  for (int n = 0; n < 6; ++n) folded += "\r\n " + word;
  std::optional<ConvertedText> text = textOf("Message-ID: <1@b>\r\n" + folded + "\r\n\r\nSubject: line 10\r\n");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->bytes, "Message-ID: <1@b>\r\nSUBJECT: " + std::string(254 - 9, 'a') + "\r\n" +
                             "\r\n\r\n\r\n\r\n\r\n\r\n\r\nSubject: line 10\r\n");
}

// Only the start of a long e-mail is read; one with nothing to decode reads as its bytes.
TEST(MailText, ReadsTheStartOfALongMailAndNothingOfOneWithNothingToDecode) {
  std::string body(100 << 10, 'x');
  std::optional<ConvertedText> text = textOf("Return-Path: <a@b>\nSubject: =?UTF-8?Q?x?=\n\n" + body);
  ASSERT_TRUE(text.has_value());
  // "=?UTF-8?Q?x?=" became "x".
  EXPECT_EQ(text->bytes.size(), (64u << 10) - 12);
  EXPECT_FALSE(textOf("Return-Path: <a@b>\nSubject: plain\n\n" + body).has_value());
}

}  // namespace
}  // namespace kolp
