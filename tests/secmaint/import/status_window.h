#pragma once
// The status window a long run shows, found on the screen by its title as a
// user sees it.
#include <string>

#include "platform/wincore/window.h"
#include "shell/windows/progress.h"

namespace importtest {

inline RankSystemsStatus* statusWindow(const std::string& title) {
  struct Find {
    const std::string* title;
    HWND found;
  } find{&title, nullptr};
  EnumWindows(
      [](HWND h, LPARAM p) {
        auto* f = reinterpret_cast<Find*>(p);
        char text[128] = {};
        GetWindowText(h, text, sizeof text);
        if (IsWindowVisible(h) && *f->title == text) f->found = h;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.found ? dynamic_cast<RankSystemsStatus*>(VWindow::of(find.found)) : nullptr;
}

}  // namespace importtest
