// The data-server programs' main windows, as other processes list them.
#include "Client/ClientCore.h"
#include "platform/win32/presence.h"

namespace client {

bool localServerWindowExists() {
  static const std::string prefix = "Local ZevServer";
  for (const auto& w : platform::presence::others())
    if (w.title.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

bool marketServerWindowExists() {
  for (const auto& w : platform::presence::others())
    if (w.className == "ZEVSERVERMAINWNDCLASS") return true;
  return false;
}

}  // namespace client
