/*
 * Registers TestPlot with base Plot here, outside the header that several tests include.
 */
#include "drawing_kit.h"

namespace charttest {
VCL_REGISTER(TestPlot, Plot);
}
