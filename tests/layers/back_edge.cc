// Part of no program: a runtime source that reaches up into the driver. It must not build,
// because kolp_runtime sees the headers of the layers below it only (test layers.back_edge).
#include "runtime/files/text_file.h"
#include "driver/program_driver.h"
