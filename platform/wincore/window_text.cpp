// Window texts, through WM_SETTEXT and WM_GETTEXT (other processes' titles
// come from their presence lists), and the texts of dialog items.
#include "platform/win32/presence.h"
#include "platform/wincore/window_impl.h"

using namespace platform::wincore;
namespace presence = platform::presence;

BOOL SetWindowText(HWND hwnd, LPCSTR text) {
  if (!windowOf(hwnd)) return FALSE;
  // Goes through the window procedure, so a control can react to its new text or refuse it. Null
  // is sent as an empty text.
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, LPSTR buffer, int max) {
  // Done before any check, so that each failure below leaves a terminated, empty string.
  if (buffer && max > 0) buffer[0] = '\0';
  if (presence::isForeign(hwnd)) {
    // Read from the presence list without sending a message, so a busy owner cannot hold up the
    // caller.
    auto l = presence::lookUp(hwnd);
    if (!l) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    return copyOut(l->title, buffer, max);
  }
  if (!windowOf(hwnd) || !buffer || max <= 0) return 0;
  // The size passed includes room for the terminating zero, while the result does not count it.
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
  if (presence::isForeign(hwnd)) {
    auto l = presence::lookUp(hwnd);
    // Counts bytes without the terminating zero; a window that is gone gives 0 and, unlike in
    // GetWindowText, no error is set here.
    return l ? static_cast<int>(l->title.size()) : 0;
  }
  if (!windowOf(hwnd)) return 0;
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowText(item, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int max) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    // GetWindowText is not reached without an item, so the buffer has to be emptied here.
    if (buffer && max > 0) buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowText(item, buffer, max));
}
