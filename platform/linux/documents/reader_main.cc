// kolp-reader: reads archives, PDFs, RTF, web pages, e-mails and the older word processors'
// documents for kolp, in a process of its own, each document handed over on descriptor 3 (see
// reader_processes.h). Not meant to be run by hand.
#include "platform/linux/documents/reader_processes.h"

int main() { return kolp::serveDocuments(); }
