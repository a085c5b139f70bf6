/*
 * Answers window queries through a replaceable set of function pointers, with a fallback where a
 * pointer is null, and runs the list dialog as a modal request.
 */
#include "shell/window_access.h"

#include "platform/win32/modal.h"
#include "platform/wincore/window.h"

namespace app {
namespace {
WindowAccess g_access;
}

WindowAccess setWindowAccess(WindowAccess access) {
  WindowAccess previous = g_access;
  g_access = access;
  return previous;
}

HWND windowHandleOf(VWindow* window) { return window && g_access.handleOf ? g_access.handleOf(window) : nullptr; }

HWND activeWindow() { return g_access.activeWindow ? g_access.activeWindow() : GetActiveWindow(); }

HWND mainFrameWindow() { return g_access.mainFrame ? g_access.mainFrame() : nullptr; }

int chooseFromList(const std::string& caption, const std::vector<std::string>& items, HWND parent) {
  ListChoice choice{caption, items};
  platform::ModalRequest request;
  request.kind = platform::ModalKind::ListSelect;
  request.owner = parent;
  request.caption = caption;
  request.object = &choice;
  const INT_PTR answer = platform::runModal(std::move(request));
  // With three items, answers 0 to 2 pass through; 3 or a negative answer gives -1, so callers can
  // index items after one test.
  return answer >= 0 && answer < static_cast<INT_PTR>(items.size()) ? static_cast<int>(answer) : -1;
}

}  // namespace app
