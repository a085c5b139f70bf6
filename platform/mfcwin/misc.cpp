// The user exception, message boxes and their texts, and the wait cursor.
#include <string>

#include "platform/mfcwin/afxwin.h"

// Puts up message boxes, fills numbered placeholders in texts, cuts fields out of separated
// strings and counts requests for the wait cursor. The box that takes a string id loads its text
// and passes it to the one that takes a string. Nested CWaitCursor objects share one count, so the
// cursor goes away when the last request ends.
IMPLEMENT_DYNAMIC(CUserException, CException)

void AfxThrowUserException() { throw CUserException(); }

int AfxMessageBox(LPCTSTR text, UINT type, UINT helpId) {
  if (CWinApp* app = AfxGetApp()) return app->DoMessageBox(text ? text : "", type, helpId);
  // Without an application object: the box itself, owned by nobody.
  return ::MessageBox(nullptr, text ? text : "", nullptr, type);
}

int AfxMessageBox(UINT id, UINT type, UINT helpId) {
  CString text;
  AfxLoadString(id, text);
  // A help id of -1 stands for none given: the text's own id serves instead.
  return AfxMessageBox(text, type, helpId == static_cast<UINT>(-1) ? id : helpId);
}

void AfxFormatStrings(CString& out, LPCTSTR format, LPCTSTR const* strings, int count) {
  std::string s;
  for (const char* p = format ? format : ""; *p; ++p) {
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
      // With two strings, "%1 of %3" gives the first string and " of ": a number past count, or a
      // null string, leaves nothing behind. Inserted text is not searched for further
      // placeholders.
      const int i = p[1] - '1';
      if (i < count && strings[i]) s += strings[i];
      ++p;
    } else {
      s += *p;
    }
  }
  out = s;
}

void AfxFormatString1(CString& out, UINT id, LPCTSTR s1) {
  CString format;
  AfxLoadString(id, format);
  AfxFormatStrings(out, format, &s1, 1);
}

void AfxFormatString2(CString& out, UINT id, LPCTSTR s1, LPCTSTR s2) {
  CString format;
  AfxLoadString(id, format);
  LPCTSTR both[2] = {s1, s2};
  AfxFormatStrings(out, format, both, 2);
}

BOOL AfxExtractSubString(CString& out, LPCTSTR full, int index, char sep) {
  out.Empty();
  if (!full || index < 0) return FALSE;
  const char* p = full;
  // Skips index separators. "a;;c" has an empty field 1, which is found, but no field 3, which
  // gives FALSE.
  for (; index > 0; --index) {
    while (*p && *p != sep) ++p;
    if (!*p) return FALSE;
    ++p;
  }
  const char* e = p;
  while (*e && *e != sep) ++e;
  out = CString(p, static_cast<int>(e - p));
  return TRUE;
}

// ----- Wait cursor ---------------------------------------------------------------------

namespace {
int waitCount = 0;
}

void AfxDoWaitCursor(int code) {
  if (code > 0) {
    if (waitCount++ == 0) AfxShowWaitCursor(true);
  } else if (code < 0) {
    // A surplus release is ignored, so the count stays at zero or above.
    if (waitCount > 0 && --waitCount == 0) AfxShowWaitCursor(false);
  } else if (waitCount > 0) {
    AfxShowWaitCursor(true);
  }
}

int AfxWaitCursorCount() { return waitCount; }

CWaitCursor::CWaitCursor() { AfxDoWaitCursor(1); }
CWaitCursor::~CWaitCursor() { AfxDoWaitCursor(-1); }
void CWaitCursor::Restore() { AfxDoWaitCursor(0); }
