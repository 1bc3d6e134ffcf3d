#pragma once
// The word processors' documents of 1985 to 2010 that the librevenge libraries read, each
// through one library into the one text collector (revenge_text.h):
//   - WordPerfect 4.2 to 12 and WordPerfect 1 to 3 for the Macintosh: libwpd;
//   - Works for DOS and Works 3 to 9, Write, Word for DOS: libwps, with its own choice of
//     code page (a DOS code page given to it would garble a Write file, whose text is in the
//     Windows one);
//   - the Macintosh word processors: libmwaw;
//   - StarOffice's StarWriter (.sdw): libstaroffice;
//   - AbiWord (.abw, and .zabw, its XML in a gzip stream): libabw;
//   - Pages (a ZIP package): libetonyek.
// Each of these is handed a file that its signature (revenge_signatures.h) told, and reads it
// only when its library also takes it for a word processor's document of its kind; false
// when it does not, or when the library fails before the document gave any text or
// property (and nothing is read into `text` then).

#include <librevenge-stream/librevenge-stream.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/linux/formats/document_bytes.h"
#include "platform/linux/formats/document_text.h"
#include "platform/linux/formats/zip_archive.h"

namespace kolp {

// The whole file's bytes; nothing when they cannot be read whole within the bytes read of
// a document.
std::optional<std::string> wholeFile(DocumentBytes& bytes);
// A file's bytes as a stream of bytes alone, which no library can take for an archive (as
// librevenge's own stream of bytes would, wherever it finds a ZIP directory in them).
std::unique_ptr<librevenge::RVNGInputStream> flatStream(std::string bytes);
// An OLE2 compound file's bytes as a stream whose streams the libraries open by name.
std::unique_ptr<librevenge::RVNGInputStream> compoundStream(const std::string& bytes);

bool readWordPerfect(librevenge::RVNGInputStream& file, DocumentText& text);
// A Works document, a Write file or a Word for DOS document.
bool readWorksFamily(librevenge::RVNGInputStream& file, DocumentText& text);
bool readMacDocument(librevenge::RVNGInputStream& file, DocumentText& text);
bool readStarWriter(librevenge::RVNGInputStream& file, DocumentText& text);
bool readAbiWord(librevenge::RVNGInputStream& file, DocumentText& text);
// A gzip stream that holds AbiWord's XML, inflated here, to at most maxMemberBytes (libabw
// would inflate all of it, however large, and reads nothing of a document cut short).
bool readCompressedAbiWord(DocumentBytes& bytes, DocumentText& text);
// libetonyek looks the language of each stretch of a Pages document up in liblangtag's
// databases, which liblangtag loads from its registry (an XML file of 700 KB) whenever none
// is in use: 33 times, 400 ms, for a document of three lines. Kept loaded, they are loaded
// once, and a document takes 5 ms. (A confined reader process reaches no file of liblangtag's:
// each look-up fails at once, and libetonyek gives the same text without the languages.)
class LanguageTags {
 public:
  LanguageTags() = default;
  ~LanguageTags();
  LanguageTags(const LanguageTags&) = delete;
  LanguageTags& operator=(const LanguageTags&) = delete;
  // Loads the databases, the first time, and keeps them until the end of this object.
  void keepLoaded();

 private:
  bool loaded_ = false;
};

// A ZIP archive that holds a Pages document: its members Index/Document.iwa (Pages 5 and
// later) or index.xml, index.xml.gz or Index.zip (Pages 4), perhaps under one folder.
bool readPages(ZipArchive& archive, DocumentText& text, LanguageTags& languages);

// The first bytes of a gzip stream inflated, at most `count` of them; empty when they are not
// one.
std::string inflatedStart(DocumentBytes& bytes, std::size_t count);

}  // namespace kolp
