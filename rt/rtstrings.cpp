/*
 * Loads string-table texts from the module that holds this code and caches each one by id, so that
 * callers can keep the returned pointers.
 */
#include "rt/rtstrings.h"

#include <map>
#include <string>

#include "platform/base/path.h"
#include "platform/win32/resource.h"
#include "rt/zevrtapp.h"

namespace zevrt {

const char* loadString(UINT id) {
  // Texts handed out stay valid for the life of the process.
  static auto* texts = new std::map<UINT, std::string>;
  auto it = texts->find(id);
  if (it != texts->end()) return it->second.c_str();
  // The typed pointer picks this overload, and its address finds this library's module rather than
  // the host's.
  const char* (*self_fn)(UINT) = &loadString;
  HINSTANCE self = platform::res::moduleOfAddress(reinterpret_cast<const void*>(self_fn));
  std::string text;
  // A failed load is not cached, so the next call tries again.
  if (!self || !platform::res::loadString(self, id, &text)) return "";
  return texts->emplace(id, std::move(text)).first->second.c_str();
}

const char* loadString(UINT id, const char* fallback) {
  const char* t = loadString(id);
  return *t ? t : fallback;
}

const char* messageCaption() {
  static std::string caption;
  std::string stem = platform::path::stem(zevrtAppName());
  caption = stem.empty() ? "ZevRT" : stem;
  return caption.c_str();
}

}  // namespace zevrt
