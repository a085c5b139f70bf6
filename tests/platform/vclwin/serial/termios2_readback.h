#pragma once
// The speed a device holds, read through termios2 (a file of its own: the
// kernel's header clashes with <termios.h>).
#include <cstdint>
#include <string>

uint32_t termios2Speed(const std::string& device);
