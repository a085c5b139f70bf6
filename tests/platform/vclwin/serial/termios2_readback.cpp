// Reads a device's speed through TCGETS2, apart from the line's own code.
#include <asm/ioctls.h>
#include <asm/termbits.h>

#include "termios2_readback.h"

extern "C" int ioctl(int fd, unsigned long request, ...);
extern "C" int open(const char* path, int flags, ...);
extern "C" int close(int fd);

uint32_t termios2Speed(const std::string& device) {
  int fd = open(device.c_str(), 02 | 0400 | 04000);  // O_RDWR | O_NOCTTY | O_NONBLOCK
  if (fd < 0) return 0;
  struct termios2 t;
  uint32_t speed = ioctl(fd, TCGETS2, &t) == 0 ? t.c_ospeed : 0;
  close(fd);
  return speed;
}
