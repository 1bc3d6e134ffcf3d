// Part of no program: a test of the Linux files that reaches into the runtime's text files.
// It must not build, because the Linux files' tests see those files and the in-memory
// platform only (test layers.files_test_edge).
#include "platform/linux/files/linux_files.h"
#include "testing/memory_files.h"
#include "runtime/files/text_file.h"
