#include "platform/fakes/fixed_clock.h"
