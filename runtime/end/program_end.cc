/*
 * Raises the normal end as an exception that no RunError handler catches.
 */
#include "runtime/end/program_end.h"

namespace kolp {

void endProgram() { throw ProgramEnd{EndKind::normal}; }

}  // namespace kolp
