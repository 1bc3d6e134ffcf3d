/*
 * Copies a whole document into memory and lets libgsf parse it there as an OLE2 compound file.
 * Opening builds a memory input over the copied bytes and then the root storage over that input;
 * streams and summary properties are later looked up by name in that root. The byte buffer, the
 * input and the root depend on each other in that order, so they are released in reverse.
 */
#include "platform/linux/formats/compound_file.h"

#include <gsf/gsf-doc-meta-data.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-meta-names.h>
#include <gsf/gsf-msole-utils.h>

#include <algorithm>

#include "platform/linux/formats/document_limits.h"
#include "platform/linux/formats/file_path.h"

namespace kolp {

namespace {

// Gives up one GObject reference. An Owned pointer takes over a reference its maker already holds
// and adds none.
struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref>;

// libgsf's complaints about a broken file would otherwise go to the terminal.
void ignoreLibraryMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// A stream of the compound file, read by position.
class StreamBytes : public DocumentBytes {
 public:
  explicit StreamBytes(GsfInput* input) : input_(input), size_(static_cast<std::uint64_t>(gsf_input_size(input))) {}
  std::uint64_t size() override { return size_; }
  std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> room) override {
    // An offset at or past the end is an empty read, not a failure, and stopping here keeps the
    // subtraction below from wrapping.
    if (offset >= size_) return 0;
    // libgsf fails a read that asks for more than is left, so the count is cut first: at offset 90
    // of a 100-byte stream, a room of 64 gets 10.
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(room.size(), size_ - offset));
    // gsf_input_seek answers true when it fails.
    if (gsf_input_seek(input_.get(), static_cast<gsf_off_t>(offset), G_SEEK_SET)) return std::nullopt;
    if (count > 0 && gsf_input_read(input_.get(), count, room.data()) == nullptr) return std::nullopt;
    return count;
  }

 private:
  Owned<GsfInput> input_;
  std::uint64_t size_;
};

// A property of the summary information as UTF-8, or nothing when it is no text.
std::string_view textProperty(GsfDocMetaData* meta, const char* name) {
  // The view returned points into a string that the metadata holds, so it must be used before
  // `meta` is released.
  GsfDocProp* property = gsf_doc_meta_data_lookup(meta, name);
  if (property == nullptr) return {};
  const GValue* value = gsf_doc_prop_get_val(property);
  if (value == nullptr || !G_VALUE_HOLDS_STRING(value)) return {};
  const char* utf8 = g_value_get_string(value);
  if (utf8 == nullptr || !g_utf8_validate(utf8, -1, nullptr)) return {};
  return utf8;
}

}  // namespace

struct CompoundFile::Open {
  Owned<GsfInput> input;
  Owned<GsfInfile> root;
};

CompoundFile::CompoundFile(std::vector<char> bytes, std::unique_ptr<Open> open)
    : bytes_(std::move(bytes)), open_(std::move(open)) {}

CompoundFile::~CompoundFile() {
  // The storage before the input it reads.
  open_->root.reset();
  open_->input.reset();
}

std::unique_ptr<CompoundFile> CompoundFile::open(DocumentBytes& bytes) {
  const std::uint64_t size = bytes.size();
  // Checked before the buffer is allocated, so a huge claimed size costs no memory.
  if (size > maxDocumentFileBytes) return nullptr;
  std::vector<char> file(static_cast<std::size_t>(size));
  std::optional<std::size_t> got = bytes.readAt(0, std::span(reinterpret_cast<std::uint8_t*>(file.data()), file.size()));
  if (!got) return nullptr;
  // A short read shrinks the buffer here, before libgsf is given its address and length.
  file.resize(*got);
  // The static makes this run once; the handler is GLib's default for the whole process.
  static const bool quiet = (g_log_set_default_handler(ignoreLibraryMessage, nullptr), true);
  (void)quiet;
  auto open = std::make_unique<Open>();
  // FALSE leaves the buffer's ownership with the vector, so libgsf never frees it.
  open->input.reset(gsf_input_memory_new(reinterpret_cast<const guint8*>(file.data()),
                                         static_cast<gsf_off_t>(file.size()), FALSE));
  if (!open->input) return nullptr;
  GError* error = nullptr;
  open->root.reset(gsf_infile_msole_new(open->input.get(), &error));
  if (error != nullptr) g_error_free(error);
  if (!open->root) return nullptr;
  // The bytes move into the file and stay where libgsf reads them.
  return std::unique_ptr<CompoundFile>(new CompoundFile(std::move(file), std::move(open)));
}

std::unique_ptr<DocumentBytes> CompoundFile::stream(const char* name) {
  // The lookup gives a new reference: StreamBytes takes it over, or it is dropped below when the
  // child is a storage.
  GsfInput* child = gsf_infile_child_by_name(open_->root.get(), name);
  if (child == nullptr) return nullptr;
  // A storage is no stream.
  if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
    g_object_unref(child);
    return nullptr;
  }
  return std::make_unique<StreamBytes>(child);
}

void CompoundFile::readSummary(DocumentText& text) {
  Owned<GsfInput> summary(gsf_infile_child_by_name(open_->root.get(), "\005SummaryInformation"));
  if (!summary) return;
  Owned<GsfDocMetaData> meta(gsf_doc_meta_data_new());
  GError* error = gsf_doc_meta_data_read_from_msole(meta.get(), summary.get());
  // On an error neither property is set, even if some were read before it.
  if (error != nullptr) {
    g_error_free(error);
    return;
  }
  text.setSubject(textProperty(meta.get(), GSF_META_NAME_SUBJECT));
  const std::string_view title = textProperty(meta.get(), GSF_META_NAME_TITLE);
  if (!isFilePath(title)) text.setTitle(title);
}

}  // namespace kolp
