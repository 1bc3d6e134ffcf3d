#pragma once
// The date text of the page header.

#include "platform/clock_source.h"
#include "base/text_ops.h"

namespace kolp {

// Today's date as MM-DD-YYYY, exactly ten characters.
Text dateText(ClockSource& clock);

}  // namespace kolp
