// CDialog over the window core's dialogs, and the data exchange.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/mfcwin/afxwin.h"

// ----- CDialog ---------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOKButton)
  ON_COMMAND(IDCANCEL, OnCancelButton)
  ON_WM_CLOSE()
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDHelp(templateId), m_pParentWnd(parent) {
  // A numeric id travels inside the pointer itself, so there is no string to keep alive.
  m_lpszTemplateName = MAKEINTRESOURCE(templateId);
}

// A real name is copied into m_strTemplateName and the pointer aimed at the copy, so the caller's
// string may go away. A null name counts as a numeric id of 0, and LoadDialogTemplate then refuses
// it.
CDialog::CDialog(LPCTSTR templateName, CWnd* parent) : m_pParentWnd(parent) {
  if (IS_INTRESOURCE(templateName)) {
    m_lpszTemplateName = templateName;
  } else if (templateName) {
    m_strTemplateName = templateName;
    m_lpszTemplateName = m_strTemplateName.c_str();
  }
}

CDialog::~CDialog() {
  // A dialog object going away takes its window with it. The derived parts are already destroyed
  // by now, so virtual calls made during this stop at CDialog.
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

// Only WM_INITDIALOG is answered here; FALSE leaves everything else to the dialog's default
// handling. Exceptions from OnInitDialog end here, so they don't travel through the window system
// that made the call, and the dialog still comes up.
INT_PTR AfxDlgProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return FALSE;
  // The object is looked up by window handle, not taken from lParam, so it must be attached before
  // this message arrives.
  auto* dlg = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hwnd));
  if (!dlg) return TRUE;
  try {
    return dlg->OnInitDialog();
  } catch (const CUserException&) {
    return TRUE;
  } catch (const std::exception& e) {
    AfxReportHandlerException(e);
    return TRUE;
  }
}

// Also gives back the module the template was found in, because the window has to be created with
// that same module. On failure the template is left as it was.
BOOL CDialog::LoadDialogTemplate(platform::res::DialogTemplate& out, HINSTANCE& module) const {
  if (!m_lpszTemplateName) return FALSE;
  module = AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG);
  const auto name = IS_INTRESOURCE(m_lpszTemplateName)
                        ? platform::res::ResName(static_cast<UINT>(reinterpret_cast<uintptr_t>(m_lpszTemplateName)))
                        : platform::res::ResName(m_lpszTemplateName);
  auto t = platform::res::loadDialogTemplate(module, name);
  if (!t) return FALSE;
  out = *t;
  return TRUE;
}

HWND CDialog::CreateDialogWindow(const platform::res::DialogTemplate& tmpl, HINSTANCE module, HWND parent) {
  // The hook ties the new window to this object while it is being created. It must come off
  // straight afterwards, or a later window could be taken for this one.
  AfxHookWindowCreate(this);
  HWND h = ::CreateDialogIndirectParam(module, &tmpl, parent, &AfxDlgProc, reinterpret_cast<LPARAM>(this));
  AfxUnhookWindowCreate();
  // Creation can fail after the handle was attached; the object must not go on holding a dead
  // window.
  if (!h && m_hWnd) Detach();
  return h;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  m_lpszTemplateName = MAKEINTRESOURCE(templateId);
  // A help id given to the constructor wins over the template's id.
  if (!m_nIDHelp) m_nIDHelp = templateId;
  return Create(m_lpszTemplateName, parent);
}

BOOL CDialog::Create(LPCTSTR templateName, CWnd* parent) {
  // Compares the pointers, not the texts. The overload above has already stored its id, so nothing
  // is done twice, and m_strTemplateName is not assigned from its own buffer.
  if (templateName != m_lpszTemplateName) {
    if (IS_INTRESOURCE(templateName)) {
      m_lpszTemplateName = templateName;
    } else {
      m_strTemplateName = templateName ? templateName : "";
      m_lpszTemplateName = m_strTemplateName.c_str();
    }
  }
  platform::res::DialogTemplate t;
  HINSTANCE module = nullptr;
  if (!LoadDialogTemplate(t, module)) return FALSE;
  // A null parent keeps the one given to the constructor.
  if (parent) m_pParentWnd = parent;
  // Set before creation, because OnInitDialog runs during it and may call EndDialog, which picks
  // its way by this flag.
  m_bModal = FALSE;
  return CreateDialogWindow(t, module, m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr) != nullptr;
}

// Uses the caller's template directly, so no template name is stored and the module is the current
// resource module.
BOOL CDialog::CreateIndirect(const platform::res::DialogTemplate* tmpl, CWnd* parent) {
  if (!tmpl) return FALSE;
  if (parent) m_pParentWnd = parent;
  m_bModal = FALSE;
  return CreateDialogWindow(*tmpl, AfxGetResourceHandle(), m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr) != nullptr;
}

// Returns -1 when the template is missing or the window can't be created, otherwise the result of
// the modal loop. The object can be run again afterwards.
INT_PTR CDialog::DoModal() {
  platform::res::DialogTemplate t;
  HINSTANCE module = nullptr;
  if (!LoadDialogTemplate(t, module)) return -1;
  // The style is changed in a local copy only. The window starts hidden, so OnInitDialog can fill
  // it before it is seen, and it must be an owned window rather than a child.
  t.style &= ~WS_VISIBLE;
  t.style &= ~WS_CHILD;
  // A modal dialog belongs to its parent's top-level window (the main
  // window without a parent), or to the dialog that is up over it.
  CWnd* parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  HWND owner = parent && parent->m_hWnd ? platform::dialogOwnerOver(parent->m_hWnd) : nullptr;
  // Set before the window exists, so that an EndDialog from OnInitDialog already counts as ending
  // a modal dialog.
  m_bModal = TRUE;
  m_nModalResult = IDCANCEL;
  HWND h = CreateDialogWindow(t, module, owner);
  if (!h) {
    m_bModal = FALSE;
    return -1;
  }
  AfxDoWaitCursor(0);
  const INT_PTR r = platform::runDialogModal(h, owner, this, "CDialog", true);
  m_bModal = FALSE;
  // Let go of a handle still held, so the destructor doesn't try to destroy it and the next
  // DoModal starts fresh.
  if (m_hWnd) Detach();
  return r;
}

// Ends the modal loop, but only hides a modeless dialog: its window and object live on until
// somebody destroys them.
void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  if (m_bModal)
    ::EndDialog(m_hWnd, result);
  else
    ::ShowWindow(m_hWnd, SW_HIDE);
}

// TRUE moves the controls' values into the members, FALSE the other way. A failing check throws
// out of DoDataExchange, so members exchanged before it already have their new values while later
// ones keep the old. The caller must look at the result before closing.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (const CUserException&) {
    // The user was told; the dialog stays as it is.
    return FALSE;
  } catch (const CException& e) {
    AfxReportHandlerException(e);
    return FALSE;
  }
  return TRUE;
}

// Runs while the window is being created. TRUE lets the system set the first focus; an override
// that sets it itself returns FALSE.
BOOL CDialog::OnInitDialog() {
  PreInitDialog();
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // Bad input keeps the dialog open; the user has already had the message.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Closing the window takes the same way as Cancel, so an override of OnCancel covers both.
void CDialog::OnClose() { OnCancel(); }

// With lParam 0, wParam is a direction: 0 for the next control, 1 for the previous. With lParam 1,
// as in GotoDlgCtrl, it is a window handle.
void CDialog::NextDlgCtrl() const { SendMessage(WM_NEXTDLGCTL, 0, 0); }
void CDialog::PrevDlgCtrl() const { SendMessage(WM_NEXTDLGCTL, 1, 0); }
void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control) SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->m_hWnd), 1);
}

// The range includes both ends. The first checked button wins, and 0 means that none is checked.
int CDialog::GetCheckedRadioButton(int first, int last) const {
  for (int id = first; id <= last; ++id)
    if (::IsDlgButtonChecked(m_hWnd, id)) return id;
  return 0;
}

// ----- CDataExchange -----------------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int id) {
  HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  if (!h) {
    // A program fault: the template has no such control.
    CString text;
    text.Format("The dialog has no control %d.", id);
    throw CNotSupportedException(text);
  }
  // Remembered for Fail and DDV_MaxChars, so a check belongs straight after the exchange of the
  // value it checks.
  m_idLastControl = h;
  // Cleared every time, since the control before this one may have been an edit.
  m_bEditLastControl = FALSE;
  return h;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND h = PrepareCtrl(id);
  // Must come after PrepareCtrl, which clears the flag.
  m_bEditLastControl = TRUE;
  return h;
}

// Does not return: it ends in the user exception that UpdateData turns into FALSE. While saving,
// it first puts the focus on the last control and selects an edit's whole text, ready to be typed
// over.
void CDataExchange::Fail() {
  if (m_bSaveAndValidate && m_idLastControl && ::IsWindow(m_idLastControl)) {
    ::SendMessage(m_pDlgWnd->m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_idLastControl), 1);
    ::SetFocus(m_idLastControl);
    if (m_bEditLastControl) ::SendMessage(m_idLastControl, EM_SETSEL, 0, -1);
  }
  AfxThrowUserException();
}

namespace {

CString windowText(HWND h) {
  // The length leaves out the terminator, hence the extra byte in the buffer and in the size
  // passed.
  const int n = ::GetWindowTextLength(h);
  std::string buf(static_cast<size_t>(n) + 1, '\0');
  const int got = ::GetWindowText(h, buf.data(), n + 1);
  buf.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return CString(buf);
}

std::string trimmed(const CString& s) {
  CString t = s;
  t.Trim();
  return t.str();
}

// Does not return either, because Fail throws. The parsing code relies on that and goes on as if
// the value were good.
void failWith(CDataExchange* dx, UINT id) {
  AfxMessageBox(id, MB_ICONEXCLAMATION, id);
  dx->Fail();
}

// A whole signed or unsigned integer within [lo, hi], else the message.
long long parseInteger(CDataExchange* dx, HWND h, long long lo, long long hi, UINT message, bool isSigned) {
  const std::string s = trimmed(windowText(h));
  // strtoull accepts a minus sign and wraps, so "-1" would become a huge positive number; it is
  // refused before parsing.
  if (s.empty() || (!isSigned && s[0] == '-')) failWith(dx, message);
  // strtoll and strtoull set errno on overflow but never clear it, so an old ERANGE would spoil a
  // good value.
  errno = 0;
  char* end = nullptr;
  long long v = 0;
  if (isSigned) {
    v = std::strtoll(s.c_str(), &end, 10);
  } else {
    const unsigned long long u = std::strtoull(s.c_str(), &end, 10);
    // Values too large for long long are held at its maximum instead of turning negative. For a
    // UINT, 10000000000000000000 becomes INT64_MAX, which is still above the limit and is refused.
    v = u > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX : static_cast<long long>(u);
  }
  // The number must use up the whole text: "12abc" stops at the "a" and fails. "300" parses, but
  // fails for a BYTE because it is above 255.
  if (end == s.c_str() || *end != '\0' || errno == ERANGE || v < lo || v > hi) failWith(dx, message);
  return v;
}

double parseReal(CDataExchange* dx, HWND h) {
  const std::string s = trimmed(windowText(h));
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // strtod also reads "inf" and "nan" as numbers, hence the finite check. "1e999" overflows and
  // fails too.
  if (s.empty() || end == s.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
    failWith(dx, AFX_IDP_PARSE_REAL);
  return v;
}

void setText(HWND h, const char* text) {
  // Only when it differs, so an edit keeps its caret and nobody hears a change.
  if (windowText(h) != text) ::SetWindowText(h, text);
}

// The value is assigned only after parsing succeeds, so a refused entry leaves the member alone.
template <class T>
void exchangeInteger(CDataExchange* dx, int id, T& value, long long lo, long long hi, UINT message, bool isSigned) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = static_cast<T>(parseInteger(dx, h, lo, hi, message, isSigned));
  } else {
    // The signed and unsigned ways differ for large values: a UINT of 4294967295 must show as that
    // and not as -1.
    const std::string s = isSigned ? std::to_string(static_cast<long long>(value))
                                   : std::to_string(static_cast<unsigned long long>(value));
    setText(h, s.c_str());
  }
}

// The message text takes the lower and upper limit as its two arguments. Like failWith, this does
// not return.
void rangeFail(CDataExchange* dx, UINT message, const std::string& lo, const std::string& hi) {
  CString prompt;
  AfxFormatString2(prompt, message, lo.c_str(), hi.c_str());
  AfxMessageBox(prompt, MB_ICONEXCLAMATION, message);
  dx->Fail();
}

std::string realText(double v, int digits) {
  char buf[64];
  // The digits are significant digits, and trailing zeros are dropped. With FLT_DIG a float of 0.1
  // shows as 0.1, not with the stray digits it has as a double.
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = windowText(h);
  else
    setText(h, value);
}

void DDX_Text(CDataExchange* dx, int id, LPTSTR buffer, int size) {
  HWND h = dx->PrepareEditCtrl(id);
  // Checked after the control is looked up, so a missing control is reported even without a
  // buffer. The size counts the terminator.
  if (!buffer || size <= 0) return;
  if (dx->m_bSaveAndValidate)
    ::GetWindowText(h, buffer, size);
  else
    setText(h, buffer);
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  exchangeInteger(dx, id, value, INT32_MIN, INT32_MAX, AFX_IDP_PARSE_INT, true);
}
void DDX_Text(CDataExchange* dx, int id, UINT& value) {
  exchangeInteger(dx, id, value, 0, UINT32_MAX, AFX_IDP_PARSE_UINT, false);
}
void DDX_Text(CDataExchange* dx, int id, long& value) {
  // The limits are those of long long itself, so a number beyond them is caught by the ERANGE test
  // in parseInteger, not by the range test.
  exchangeInteger(dx, id, value, INT64_MIN, INT64_MAX, AFX_IDP_PARSE_INT, true);
}
void DDX_Text(CDataExchange* dx, int id, unsigned long& value) {
  exchangeInteger(dx, id, value, 0, INT64_MAX, AFX_IDP_PARSE_UINT, false);
}
void DDX_Text(CDataExchange* dx, int id, short& value) {
  exchangeInteger(dx, id, value, INT16_MIN, INT16_MAX, AFX_IDP_PARSE_INT, true);
}
void DDX_Text(CDataExchange* dx, int id, BYTE& value) {
  exchangeInteger(dx, id, value, 0, 255, AFX_IDP_PARSE_BYTE, false);
}

void DDX_Text(CDataExchange* dx, int id, float& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    const double v = parseReal(dx, h);
    // 1e39 is a fine double but too large for a float, and converting it would have no defined
    // result.
    if (std::fabs(v) > FLT_MAX) failWith(dx, AFX_IDP_PARSE_REAL);
    value = static_cast<float>(v);
  } else {
    setText(h, realText(value, FLT_DIG).c_str());
  }
}

void DDX_Text(CDataExchange* dx, int id, double& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = parseReal(dx, h);
  else
    setText(h, realText(value, DBL_DIG).c_str());
}

void DDX_Text(CDataExchange* dx, int id, COleDateTime& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    // Parsed into a local, so a refused entry leaves the caller's date alone.
    COleDateTime parsed;
    const std::string s = trimmed(windowText(h));
    if (!parsed.ParseDateTime(s.c_str())) failWith(dx, AFX_IDP_PARSE_DATETIME);
    value = parsed;
  } else {
    // The cast chooses the overload that takes flags; a plain 0 could also be read as a null
    // format string.
    setText(h, value.Format(static_cast<DWORD>(0)));
  }
}

// The check state passes through as a number, so a three-state box can also give 2.
void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessage(h, BM_GETCHECK, 0, 0));
  else
    ::SendMessage(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// The id must be that of the group's first button. With three buttons side by side, a checked
// second one gives 1, and loading 1 checks it and clears the others. A value of -1 clears them
// all.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareCtrl(id);
  // Stays -1 when no button in the group is checked.
  if (dx->m_bSaveAndValidate) value = -1;
  // The group runs from this button to the next one that starts a group.
  int index = 0;
  for (HWND b = h; b; b = ::GetWindow(b, GW_HWNDNEXT), ++index) {
    if (b != h && (::GetWindowLong(b, GWL_STYLE) & static_cast<LONG>(WS_GROUP))) break;
    if (!(::SendMessage(b, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) continue;
    if (dx->m_bSaveAndValidate) {
      if (::SendMessage(b, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      ::SendMessage(b, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // Already attached, so later exchanges do nothing. The first one, normally from OnInitDialog,
  // makes the connection, whichever direction it runs in.
  if (control.m_hWnd) return;
  HWND h = dx->PrepareCtrl(id);
  if (!control.SubclassWindow(h)) throw CNotSupportedException("The control already has an object.");
}

// No selection reads as -1, and writing -1 clears the selection.
void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    index = static_cast<int>(::SendMessage(h, LB_GETCURSEL, 0, 0));
  else
    ::SendMessage(h, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

namespace {
// The caller passes the messages, so the same code reads a list box and a combo box's list. An
// index without an item gives an empty string.
CString listText(HWND h, UINT lenMsg, UINT textMsg, int index) {
  const auto n = static_cast<int>(::SendMessage(h, lenMsg, static_cast<WPARAM>(index), 0));
  if (n < 0) return CString();
  std::string buf(static_cast<size_t>(n) + 1, '\0');
  const auto got = static_cast<int>(::SendMessage(h, textMsg, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf.data())));
  buf.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return CString(buf);
}
}  // namespace

// Loading selects the first item that begins with the value, so "Red" may select "Reddish". Use
// DDX_LBStringExact where the whole text must match.
void DDX_LBString(CDataExchange* dx, int id, CString& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    const auto i = static_cast<int>(::SendMessage(h, LB_GETCURSEL, 0, 0));
    value = i < 0 ? CString() : listText(h, LB_GETTEXTLEN, LB_GETTEXT, i);
  } else {
    ::SendMessage(h, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString()));
  }
}

void DDX_LBStringExact(CDataExchange* dx, int id, CString& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    DDX_LBString(dx, id, value);
  } else {
    // No match gives LB_ERR, which is -1, and setting that clears the selection.
    const auto i = ::SendMessage(h, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString()));
    ::SendMessage(h, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
  }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    index = static_cast<int>(::SendMessage(h, CB_GETCURSEL, 0, 0));
  else
    ::SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_CBString(CDataExchange* dx, int id, CString& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    // The edit's text, or for a drop-down list the chosen item's.
    value = windowText(h);
    // Falls back on the list only when the window text is empty and an item is selected.
    if (value.IsEmpty()) {
      const auto i = static_cast<int>(::SendMessage(h, CB_GETCURSEL, 0, 0));
      if (i >= 0) value = listText(h, CB_GETLBTEXTLEN, CB_GETLBTEXT, i);
    }
  } else if (::SendMessage(h, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString())) ==
             CB_ERR) {
    ::SetWindowText(h, value);
  }
}

// Saving is the same as in DDX_CBString. Loading selects only an item whose whole text matches,
// letter case aside; without one the value goes into the edit as plain text.
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    DDX_CBString(dx, id, value);
    return;
  }
  const auto i = ::SendMessage(h, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString()));
  if (i != CB_ERR)
    ::SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
  else
    ::SetWindowText(h, value);
}

// Moves only the position, so the scroll bar's range must be set before values are loaded.
void DDX_Scroll(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = ::GetScrollPos(h, SB_CTL);
  else
    ::SetScrollPos(h, SB_CTL, value, TRUE);
}

void DDV_MaxChars(CDataExchange* dx, const CString& value, int count) {
  // While loading, the limit goes to the edit itself, so the user can't type past it. This works
  // on the last prepared control and only if that was prepared as an edit.
  if (!dx->m_bSaveAndValidate) {
    if (dx->m_idLastControl && dx->m_bEditLastControl)
      ::SendMessage(dx->m_idLastControl, EM_LIMITTEXT, static_cast<WPARAM>(count), 0);
    return;
  }
  // Still needed when saving, for controls that got no limit and for text not typed in.
  if (value.GetLength() <= count) return;
  CString prompt;
  const std::string n = std::to_string(count);
  AfxFormatString1(prompt, AFX_IDP_PARSE_STRING_SIZE, n.c_str());
  AfxMessageBox(prompt, MB_ICONEXCLAMATION, AFX_IDP_PARSE_STRING_SIZE);
  dx->Fail();
}

// Both limits are allowed values. Loading is not checked, so a member out of range shows as it is
// and is refused only on saving.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal) {
  if (dx->m_bSaveAndValidate && (value < minVal || value > maxVal))
    rangeFail(dx, AFX_IDP_PARSE_INT_RANGE, std::to_string(minVal), std::to_string(maxVal));
}
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minVal, UINT maxVal) {
  if (dx->m_bSaveAndValidate && (value < minVal || value > maxVal))
    rangeFail(dx, AFX_IDP_PARSE_INT_RANGE, std::to_string(minVal), std::to_string(maxVal));
}
void DDV_MinMaxLong(CDataExchange* dx, long value, long minVal, long maxVal) {
  if (dx->m_bSaveAndValidate && (value < minVal || value > maxVal))
    rangeFail(dx, AFX_IDP_PARSE_INT_RANGE, std::to_string(minVal), std::to_string(maxVal));
}
// A short fits in an int unchanged, so the int check and its message serve here too.
void DDV_MinMaxShort(CDataExchange* dx, short value, short minVal, short maxVal) {
  DDV_MinMaxInt(dx, value, minVal, maxVal);
}
void DDV_MinMaxByte(CDataExchange* dx, BYTE value, BYTE minVal, BYTE maxVal) {
  DDV_MinMaxInt(dx, value, minVal, maxVal);
}
void DDV_MinMaxFloat(CDataExchange* dx, float value, float minVal, float maxVal) {
  // The message shows the limits with as many digits as DDX_Text shows for a float.
  if (dx->m_bSaveAndValidate && (value < minVal || value > maxVal))
    rangeFail(dx, AFX_IDP_PARSE_REAL_RANGE, realText(minVal, FLT_DIG), realText(maxVal, FLT_DIG));
}
void DDV_MinMaxDouble(CDataExchange* dx, double value, double minVal, double maxVal) {
  if (dx->m_bSaveAndValidate && (value < minVal || value > maxVal))
    rangeFail(dx, AFX_IDP_PARSE_REAL_RANGE, realText(minVal, DBL_DIG), realText(maxVal, DBL_DIG));
}
