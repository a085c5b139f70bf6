// Web requests go only to servers the tests run on loopback: no proxy.
#include <cstdlib>
#include <initializer_list>

#include "support/gui_main.h"

static zevtest::GuiStartUp noProxy([] {
  for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
    ::unsetenv(proxy);
  return 0;
});
