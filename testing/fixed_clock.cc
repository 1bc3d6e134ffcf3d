#include "testing/fixed_clock.h"
