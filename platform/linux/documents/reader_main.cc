// kolp-reader: reads archives, PDFs, RTF, web pages, e-mails and the older word processors'
// documents for kolp, in a process of its own, each document handed over on descriptor 3 (see
// document_readers.h). Not meant to be run by hand.
#include "platform/linux/documents/document_readers.h"

int main() { return kolp::serveDocuments(); }
