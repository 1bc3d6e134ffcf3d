// The description search over word processors' documents, PDFs and web pages, read as their
// text as the Linux files read them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fixtures.h"
#include "testing/index_pass_harness.h"
#include "testing/linux_documents.h"
#include "testing/temp_directory.h"

namespace kolp {
namespace {

std::string entries(const std::vector<std::string>& descriptions) {
  std::string lines;
  for (const std::string& description : descriptions) lines += "MEMO    .TXT:" + description + "\r\n";
  return lines;
}

// Letters of a word processor: their lines first, and only when those give no description,
// or only empty ones, the subject property, or the title when the subject is missing or
// blank, spelled in ASCII and cleaned like any description. A text file has no properties.
TEST(DescriptionFinder, DescribesADocumentWhoseLinesGiveNothingByItsSubjectOrTitle) {
  const struct {
    const char* fixture;
    std::vector<std::string> descriptions;
  } cases[] = {
      {"subject.odt", {"Roof repairs for the grist mill"}},
      {"several.docx", {"Slates for the wheel house", "Timber for the sluice gate", "Paint for the railings"}},
      // The subject property is there too, but the lines gave a description.
      {"pandoc.docx", {"Church roof appeal"}},
      // Its Subject: paragraph is the twenty-second.
      {"late.odt", {"Grant for the grist mill roof"}},
      {"late.docx", {"Grant for the grist mill roof"}},
      {"title.odt", {"Letter to the mill trust"}},
      // A blank subject, and a title of 76 characters once spelled in ASCII.
      {"properties.docx", {"Visite du comite - etat des lieux, toiture et charpente du moulin"}},
      {"neither.odt", {}},
      {"excluded.odt", {"in the body"}},
      // A paragraph is one line, however long.
      {"long.docx", {"Found at paragraph 20"}},
      {"cjk.odt", {"Found at paragraph 20"}},
      // A table row is one line.
      {"memo.docx", {"Bell tower repairs"}},
      {"memo.odt", {"Bell tower repairs"}},
      // Its Subject: line ends at a line break and says nothing: the subject property
      // describes it.
      {"linebreak.odt", {"Grant for the grist mill roof"}},
      {"linebreak.docx", {"Grant for the grist mill roof"}},
      // What the author hid is not the text.
      {"hidden.odt", {"Visible words"}},
      {"hiddenruns.docx", {"Visible words"}},
      {"hidden.docx", {"Visible words", "hidden by a field"}},
      {"strict.docx", {"Roof repairs for the grist mill"}},
      {"deftype.docx", {"Roof repairs for the grist mill"}},
      {"template.dotm", {"Roof repairs for the grist mill"}},
      {"truncstored.docx", {"Roof repairs for the grist mill"}},
      // Web pages: a Subject: line, else the title.
      {"page.html", {"Church roof appeal"}},
      {"title.html", {"Letter to the mill trust"}},
      {"memo.html", {"Bell tower repairs"}},
      {"scripts.html", {"Set   as   typed", "Bell tower repairs"}},
      // An empty description goes before one that says something.
      {"emptyfirst.odt", {"", "Slates for the wheel house"}},
      // Word 97-2003: a deleted change, hidden text and a field's code are not the text; a
      // table's row is one line; an encrypted letter has only its properties, and a title that
      // is a file's path is no title.
      {"subject.doc", {"Roof repairs for the grist mill"}},
      {"late.doc", {"Grant for the grist mill roof"}},
      {"title.doc", {"Letter to the mill trust"}},
      {"excluded.doc", {"in the body"}},
      {"hidden.doc", {"Visible words", "hidden by a field"}},
      {"field.doc", {"Roof repairs for the mill"}},
      {"table.doc", {"Bell tower repairs Page 1 of 2"}},
      {"memo.doc", {"Bell tower repairs"}},
      {"linebreak.doc", {"Grant for the grist mill roof"}},
      {"encrypted.doc", {"Letter locked with a password"}},
      {"pathtitle.doc", {}},
#ifdef KOLP_PDF
      {"xmp.pdf", {"Grant for the grist mill roof"}},
      {"notext.pdf", {"Site plan of the mill"}},
      {"encrypted.pdf", {}},
      {"memo.pdf", {"Bell tower repairs"}},
      {"tabstop.pdf", {"Tab stop aligned subject"}},
      {"kerning.pdf", {"Kerning in a bold keyword"}},
      {"hidden.pdf", {"Visible words"}},
      {"docinfo.pdf", {"Cafe \"quoted\" - dash EUR 5"}},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    IndexPassHarness h;
    h.disk.readDocumentsWith(linuxDocumentTexts());
    h.disk.put("DIRLIST", "MEMO     TXT\r\n\x1a");
    h.disk.put("MEMO.TXT", readFile(std::string(KOLP_DOCUMENTS_TESTDATA) + "/" + c.fixture));
    h.runPass();
    EXPECT_TRUE(h.catalogIs(pageHeader(1) + entries(c.descriptions)));
  }
  // Word documents of others: Word 6's subject, a field's result that is no Subject: line and
  // the subject property that gives the entry instead.
  for (const auto& [fixture, descriptions] : {std::pair<const char*, std::vector<std::string>>{
                                                  "testWORD6.doc", {"Gym class featuring a brown fox and lazy dog"}},
                                              {"testWORD_various.doc", {"Subject is here"}},
                                              {"commented-table.doc", {}}}) {
    SCOPED_TRACE(fixture);
    IndexPassHarness h;
    h.disk.readDocumentsWith(linuxDocumentTexts());
    h.disk.put("DIRLIST", "MEMO     TXT\r\n\x1a");
    h.disk.put("MEMO.TXT", readFile(fixturePath(std::string("word-documents/") + fixture)));
    h.runPass();
    EXPECT_TRUE(h.catalogIs(pageHeader(1) + entries(descriptions)));
  }
}

}  // namespace
}  // namespace kolp
