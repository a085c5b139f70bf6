/*
 * Sends the program's string look-ups by id through one helper, which differs only in the owner it
 * names for the resource handle. The class library and the framework reach it through callbacks
 * that installStringLoaders registers, so their own look-ups follow this route only after that
 * call.
 */
#include "shell/app_strings.h"

#include "platform/mfc/afx_string.h"
#include "platform/vcl/vstring.h"
#include "platform/win32/resource.h"

namespace app {
namespace {

bool lookUp(UINT id, std::string& out, platform::res::HandleOwner owner) {
  // Cleared first, so no earlier text survives a failed look-up.
  out.clear();
  return platform::res::loadString(id, &out, owner);
}

bool classLibraryLoader(uint32_t id, std::string& out) {
  return lookUp(id, out, platform::res::HandleOwner::ClassLibrary);
}

bool frameworkLoader(UINT id, std::string* out) {
  return out && lookUp(id, *out, platform::res::HandleOwner::Framework);
}

}  // namespace

bool loadString(UINT id, std::string& out) { return lookUp(id, out, platform::res::HandleOwner::Framework); }

std::string loadString(UINT id) {
  std::string s;
  loadString(id, s);
  return s;
}

bool loadModuleString(HMODULE module, UINT id, std::string& out) {
  out.clear();
  return module && platform::res::loadString(module, id, &out);
}

void installStringLoaders() {
  VString::setResourceLoader(&classLibraryLoader);
  AfxSetStringLoader(&frameworkLoader);
}

}  // namespace app
