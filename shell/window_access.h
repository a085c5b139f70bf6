#pragma once
// What the shell asks of the window layer: an owner window's handle (of the
// class library's VWindow, which the window layer installs) and the active
// window and the main frame (the window core's, unless installed).
#include <string>
#include <vector>

#include "platform/win32/types.h"

class VWindow;

namespace app {

struct WindowAccess {
  HWND (*handleOf)(VWindow* window) = nullptr;
  HWND (*activeWindow)() = nullptr;
  HWND (*mainFrame)() = nullptr;
};

// Returns the access it replaces.
WindowAccess setWindowAccess(WindowAccess access);
HWND windowHandleOf(VWindow* window);
HWND activeWindow();
// The main frame's window; null before it exists.
HWND mainFrameWindow();

// The class library's single-choice list dialog: the index of the item the
// user picked, -1 when cancelled. Runs through the modal hook (kind
// ListSelect, the ListChoice as the object, the answer the index).
struct ListChoice {
  std::string caption;
  std::vector<std::string> items;
};
int chooseFromList(const std::string& caption, const std::vector<std::string>& items, HWND parent);

}  // namespace app
