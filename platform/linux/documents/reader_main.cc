// kolp-reader: reads archives, PDFs and web pages for kolp, in a process of its own, each
// document handed over on descriptor 3 (see document_readers.h). Not meant to be run by hand.
#include "platform/linux/documents/document_readers.h"

int main() { return kolp::serveDocuments(); }
