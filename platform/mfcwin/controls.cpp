// The standard controls' framework classes.
#include <string>

#include "platform/mfcwin/afxwin.h"

// Wraps the standard Windows controls in framework classes: Create hands the system window class
// name to CWnd::Create, and the text and selection calls turn into control messages. Owner-draw
// messages reach a button, list box or combo box through OnChildNotify, which calls the object's
// own drawing and item methods. What those methods don't cover goes on to CWnd::OnChildNotify.
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create("Static", text, style, rect, parent, id);
}

BOOL CButton::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create("Button", text, style, rect, parent, id);
}

// A button takes only WM_DRAWITEM here. Returning TRUE marks the message as handled, and the
// result pointer may be null.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (result) *result = TRUE;
    return TRUE;
  }
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create("Edit", nullptr, style, rect, parent, id);
}

void CEdit::GetSel(int& start, int& end) const {
  // Both positions come back packed in one value, start in the low word and end in the high word:
  // 0x00050002 gives start 2 and end 5.
  const auto r = static_cast<DWORD>(SendMessage(EM_GETSEL));
  start = LOWORD(r);
  end = HIWORD(r);
}

void CEdit::SetSel(int start, int end, BOOL noScroll) {
  SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
  // Setting a selection does not itself bring the caret into view, so that takes a second message.
  if (!noScroll) SendMessage(EM_SCROLLCARET);
}

int CEdit::GetLine(int line, LPTSTR buffer, int max) const {
  // The size word below takes two bytes, so a smaller buffer would be overrun before the control
  // is even asked.
  if (!buffer || max < 2) return 0;
  // The first word of the buffer says how much it holds.
  *reinterpret_cast<WORD*>(buffer) = static_cast<WORD>(max);
  return static_cast<int>(SendMessage(EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(buffer)));
}

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create("ListBox", nullptr, style, rect, parent, id);
}

void CListBox::GetText(int index, CString& text) const {
  const int n = GetTextLen(index);
  // A negative length means there is no such item; the text is emptied so the caller doesn't keep
  // an old value.
  if (n < 0) {
    text.Empty();
    return;
  }
  // One byte more than the length, for the terminator the control writes; the resize below cuts it
  // off again.
  std::string buf(static_cast<size_t>(n) + 1, '\0');
  const int got = GetText(index, buf.data());
  buf.resize(got < 0 ? 0 : static_cast<size_t>(got));
  text = buf;
}

namespace {
// Shared by the list box and the combo box, which pass in their own methods as callables. FALSE
// means the message is none of the four, and the caller then gives it to CWnd.
BOOL ownerDrawNotify(UINT message, LPARAM lParam, LRESULT* result, auto&& draw, auto&& measure, auto&& compare,
                     auto&& del) {
  switch (message) {
    case WM_DRAWITEM:
      draw(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
      break;
    case WM_MEASUREITEM:
      measure(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
      break;
    case WM_COMPAREITEM:
      // The comparison's order value is itself the answer, so this case returns before the TRUE
      // below can overwrite it. Without a result pointer the comparison isn't run.
      if (result) *result = compare(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
      return TRUE;
    case WM_DELETEITEM:
      del(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
      break;
    default:
      return FALSE;
  }
  if (result) *result = TRUE;
  return TRUE;
}
}  // namespace

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (ownerDrawNotify(
          message, lParam, result, [this](LPDRAWITEMSTRUCT d) { DrawItem(d); },
          [this](LPMEASUREITEMSTRUCT m) { MeasureItem(m); }, [this](LPCOMPAREITEMSTRUCT c) { return CompareItem(c); },
          [this](LPDELETEITEMSTRUCT d) { DeleteItem(d); }))
    return TRUE;
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create("ComboBox", nullptr, style, rect, parent, id);
}

void CComboBox::GetLBText(int index, CString& text) const {
  const int n = GetLBTextLen(index);
  if (n < 0) {
    text.Empty();
    return;
  }
  std::string buf(static_cast<size_t>(n) + 1, '\0');
  const int got = GetLBText(index, buf.data());
  // A failed read gives a negative count, which becomes an empty string rather than a huge size.
  buf.resize(got < 0 ? 0 : static_cast<size_t>(got));
  text = buf;
}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (ownerDrawNotify(
          message, lParam, result, [this](LPDRAWITEMSTRUCT d) { DrawItem(d); },
          [this](LPMEASUREITEMSTRUCT m) { MeasureItem(m); }, [this](LPCOMPAREITEMSTRUCT c) { return CompareItem(c); },
          [this](LPDELETEITEMSTRUCT d) { DeleteItem(d); }))
    return TRUE;
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create("ScrollBar", nullptr, style, rect, parent, id);
}
