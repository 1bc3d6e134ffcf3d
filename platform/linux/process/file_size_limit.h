#pragma once
// The limit of file size a process may be given (ulimit -f, RLIMIT_FSIZE). A write past it
// raises SIGXFSZ, which would end the program at once with nothing said and CATALOG or
// DIRLIST left half made; with the signal ignored the write fails with EFBIG instead, which
// the program meets as it meets a full disk: its step, its report, the earlier file kept.

namespace kolp {

// Ignores SIGXFSZ in this process from now on. The programs it starts get the default back
// (child_program.h), as a program started from a shell would have it.
void letWritesPastTheFileSizeLimitFail();

}  // namespace kolp
