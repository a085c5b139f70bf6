#pragma once
#include "../private_xvfb.h"

namespace x11test {
// The program's X server, null when Xvfb could not start.
wincoretest::PrivateXvfb* xvfb();
}  // namespace x11test
