#include "shell/windows/small_edits.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace app {

bool floatEditAccepts(UINT ch, const char* text) {
  if (ch < 32 || (ch >= '0' && ch <= '9')) return true;
  return ch == '.' && !(text && std::strchr(text, '.'));
}

bool numEditAccepts(UINT ch) { return ch < 32 || (ch >= '0' && ch <= '9'); }

bool hourEditAccepts(UINT ch) { return ch == 8 || ch == ':' || (ch >= '0' && ch <= '9'); }

}  // namespace app

namespace {

// The number at the start of a text as atoi reads it, but without
// overflow: a run of digits too long for a time is out of range.
int64_t numberAt(const char* s) {
  errno = 0;
  const int64_t v = std::strtoll(s, nullptr, 10);
  return errno == ERANGE ? -1 : v;
}

}  // namespace

// ----- CFloatEdit, CNumEdit ------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFloatEdit, CEdit)
  ON_WM_CHAR()
END_MESSAGE_MAP()

void CFloatEdit::OnChar(UINT ch, UINT, UINT) {
  CString text;
  GetWindowText(text);
  if (app::floatEditAccepts(ch, text)) {
    Default();
    return;
  }
  MessageBeep(MB_ICONASTERISK);
}

BEGIN_MESSAGE_MAP(CNumEdit, CEdit)
  ON_WM_CHAR()
END_MESSAGE_MAP()

void CNumEdit::OnChar(UINT ch, UINT, UINT) {
  if (app::numEditAccepts(ch)) {
    Default();
    return;
  }
  MessageBeep(MB_ICONASTERISK);
}

// ----- CHourEdit -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CHourEdit, CEdit)
  ON_WM_CHAR()
  ON_WM_CREATE()
END_MESSAGE_MAP()

int CHourEdit::OnCreate(LPCREATESTRUCT cs) { return CEdit::OnCreate(cs); }

void CHourEdit::OnChar(UINT ch, UINT, UINT) {
  if (app::hourEditAccepts(ch)) {
    Default();
    return;
  }
  MessageBeep(0);
}

void CHourEdit::SetTime(int hour, int minute) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
  SetWindowText(text);
}

BOOL CHourEdit::ParseTime(const char* text, CTime& out) {
  if (!text) return FALSE;
  const char* colon = std::strchr(text, ':');
  if (!colon || !colon[1]) return FALSE;
  const int64_t hour = numberAt(text);
  const int64_t minute = numberAt(colon + 1);
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return FALSE;
  const CTime now = CTime::GetCurrentTime();
  out = CTime(now.GetYear(), now.GetMonth(), now.GetDay(), static_cast<int>(hour), static_cast<int>(minute), 0);
  return TRUE;
}

CTime CHourEdit::GetTime() const {
  CString text;
  GetWindowText(text);
  CTime out = CTime::GetCurrentTime();
  ParseTime(text, out);
  return out;
}

// ----- CQuickEdit ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CQuickEdit, CEdit)
  ON_WM_CHAR()
END_MESSAGE_MAP()

void CQuickEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
  if (ch != 13) {
    Default();
    return;
  }
  if (CWnd* parent = GetParent())
    parent->PostMessage(WM_CHAR, 13, MAKELPARAM(static_cast<WORD>(repeat), static_cast<WORD>(flags)));
}
