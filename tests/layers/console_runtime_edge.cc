// Part of no program: a source of the console part that reaches up into the Runtime that
// composes it. It must not build, because kolp_runtime_console sees the end part and the
// layers below the runtime only (test layers.console_runtime_edge).
#include "runtime/console/console.h"
#include "runtime/runtime.h"
