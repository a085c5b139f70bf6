/*
 * Helpers for dialog windows: they read a window's text, let the private-label functions decide on
 * its replacement, and write it back only when there is one. The list font is a single global
 * shared by all callers.
 */
#include "shell/dialog_utils.h"

#include <string>

#include "shell/private_label.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/window.h"

namespace {

HFONT g_listFont = nullptr;

// The whole text: a long caption is never cut by reading it.
std::string windowText(HWND hwnd) {
  const int n = GetWindowTextLength(hwnd);
  if (n <= 0) return {};
  // One extra place for the terminator that GetWindowText writes; the resize then keeps only the
  // characters it copied.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowText(hwnd, text.data(), n + 1)));
  return text;
}

}  // namespace

void ExpandDialogTexts(HWND dialog) {
  if (!dialog) return;
  const app::CaptionExpansion e = app::expandDialogCaption(windowText(dialog));
  if (!e.caption) return;
  SetWindowText(dialog, e.caption->c_str());
  if (e.expandChildren) EnumChildWindows(dialog, &ExpandChildWindowText, 0);
}

BOOL ExpandChildWindowText(HWND child, LPARAM) {
  if (auto text = app::expandChildText(windowText(child))) SetWindowText(child, text->c_str());
  return TRUE;
}

void EnableDlgItem(HWND dialog, int id, BOOL enable) {
  if (HWND item = GetDlgItem(dialog, id)) EnableWindow(item, enable);
}

void FocusDlgItem(HWND dialog, int id) {
  if (HWND item = GetDlgItem(dialog, id)) SetFocus(item);
}

HFONT ApplicationListFont() {
  return g_listFont ? g_listFont : reinterpret_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
}

HFONT SetApplicationListFont(HFONT font) {
  HFONT old = g_listFont;
  // Neither font is deleted here, so the caller stays responsible for the handle it gets back.
  g_listFont = font;
  return old;
}
