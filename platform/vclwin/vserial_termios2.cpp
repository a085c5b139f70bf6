// Speeds outside the termios table, through termios2 (BOTHER). Only the
// kernel's header is included here: it clashes with <termios.h>.
#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cerrno>

#include "platform/vclwin/vserial_impl.h"

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace vserial_detail {

int setAnySpeed(int fd, uint32_t speed) {
  struct termios2 t;
  if (ioctl(fd, TCGETS2, &t) != 0) return errno;
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = speed;
  t.c_ospeed = speed;
  if (ioctl(fd, TCSETS2, &t) != 0) return errno;
  return 0;
}

uint32_t readSpeed(int fd) {
  struct termios2 t;
  if (ioctl(fd, TCGETS2, &t) != 0) return 0;
  return t.c_ospeed;
}

}  // namespace vserial_detail
