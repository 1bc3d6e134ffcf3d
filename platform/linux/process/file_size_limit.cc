/*
 * Sets the action of SIGXFSZ to ignore for the whole process, so no handler runs.
 */
#include "platform/linux/process/file_size_limit.h"

#include <signal.h>

namespace kolp {

void letWritesPastTheFileSizeLimitFail() {
  struct sigaction ignoring {};
  ignoring.sa_handler = SIG_IGN;
  sigemptyset(&ignoring.sa_mask);
  sigaction(SIGXFSZ, &ignoring, nullptr);
}

}  // namespace kolp
