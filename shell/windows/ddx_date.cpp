/*
 * Moves dates and times between edit controls and variables, in the direction given by
 * m_bSaveAndValidate. DDX_DateSeconds only converts between date values and OLE dates and leaves
 * parsing and display to DDX_DateText. Fail throws, so after unreadable text the caller's value is
 * not assigned.
 */
#include "shell/windows/ddx_date.h"

#include <string>

#include "shell/ole_date.h"
#include "shell/private_label.h"

static std::string editText(HWND h) {
  int n = GetWindowTextLength(h);
  std::string text(static_cast<size_t>(n) + 1, '\0');
  // The buffer has room for the terminator; the text is then cut to the length really copied.
  n = GetWindowText(h, text.data(), n + 1);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

void DDX_DateText(CDataExchange* dx, int id, COleDateTime& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    double days = 0;
    if (!app::parseOleDateText(editText(h), days)) {
      AfxMessageBox(AFX_IDP_PARSE_DATETIME, MB_ICONEXCLAMATION);
      dx->Fail();
    }
    value = COleDateTime(days);
    return;
  }
  CString format;
  if (!LoadStringExpanded(format, 8109) || format.IsEmpty()) format = "%m/%d/%Y";
  SetWindowText(h, app::formatOleDate(static_cast<DATE>(value), format.GetString()).c_str());
}

void DDX_TimeText(CDataExchange* dx, int id, COleDateTime& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    COleDateTime typed;
    if (!typed.ParseDateTime(editText(h).c_str(), VAR_TIMEVALUEONLY) || typed.GetStatus() != COleDateTime::valid) {
      AfxMessageBox(AFX_IDP_PARSE_DATETIME, MB_ICONEXCLAMATION);
      dx->Fail();
    }
    value = typed;
    return;
  }
  SetWindowText(h, value.Format("%H:%M:%S").GetString());
}

void DDX_DateSeconds(CDataExchange* dx, int id, DateValue& value) {
  if (!dx->m_bSaveAndValidate) {
    if (value < 2) {
      // Nothing is written, but the control is still registered as the current one of the
      // exchange.
      dx->PrepareEditCtrl(id);
      return;
    }
    COleDateTime shown(DateSecondsToOleDate(app::dateFieldSeconds(value)));
    DDX_DateText(dx, id, shown);
    return;
  }
  COleDateTime typed;
  DDX_DateText(dx, id, typed);
  const int64_t seconds = OleDateToDateSeconds(static_cast<DATE>(typed));
  // Results outside 2 to 0xFFFFFFFF are stored as 1, which loading treats as no date.
  value = seconds > 1 && seconds <= 0xFFFFFFFFLL ? static_cast<DateValue>(seconds) : 1;
}
