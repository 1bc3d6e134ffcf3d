// Part of no program: a source of the files part that reaches over to the console. It must
// not build, because kolp_runtime_files sees the end part and the layers below the runtime
// only (test layers.files_console_edge).
#include "runtime/files/text_file.h"
#include "runtime/console/console.h"
