/*
 * Shows one news story in a hosted control and answers the questions that control asks. Opening
 * the dialog creates the control, restores the saved rectangle and requests the body, which
 * arrives either at once or later through the static callback OnBodyArrived. The callback knows
 * its dialog by a raw pointer, so the constructor and destructor keep a set of living dialogs that
 * it consults first. The control's events enter through the sink map at the end, and closing
 * stores the rectangle for the next opening.
 */
#include "taskbar/articledlg.h"

#include <cstring>
#include <set>

#include "newsctl/module/newsctl_ids.h"
#include "platform/ole/variant.h"
#include "rt/glance.h"

namespace taskbar {

namespace {

constexpr const char* kSection = "News Article";
constexpr const char* kEntry = "Rect";

std::set<const CArticleBodyDlg*>& liveDialogs() {
  static std::set<const CArticleBodyDlg*> live;
  return live;
}

// Returned by reference, so setSymbolDisplay can assign through the same call that reads it.
CArticleBodyDlg::SymbolDisplay& symbolDisplay() {
  static CArticleBodyDlg::SymbolDisplay display = &DisplaySymbolAtAGlanceDlg;
  return display;
}

}  // namespace

// Null counts as length 0 and fails. "ABC" passes; "AB.C" fails at the dot and "abc" at its first
// letter.
bool isTextSymbol(const char* text) {
  const size_t n = text ? std::strlen(text) : 0;
  if (n < 1 || n > 39) return false;
  for (size_t i = 0; i < n; ++i)
    if (text[i] < 'A' || text[i] > 'Z') return false;
  return true;
}

// ----- The body control ----------------------------------------------------------------------

BOOL CNewsBody::Create(CWnd* parent, const RECT& rect, UINT id) {
  return CreateControl(newsctl::kNewsBodyClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, parent, id);
}

void CNewsBody::SetBodyText(const char* text) {
  COleControl* c = AfxControlOf(this);
  if (!c) return;
  // Both FALSE arguments leave the reference count alone: the driver borrows the control's
  // interface and does not release it.
  COleDispatchDriver d(c->GetIDispatch(FALSE), FALSE);
  d.InvokeHelper(1, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_BSTR), text ? text : "");
}

std::string CNewsBody::GetBodyText() {
  COleControl* c = AfxControlOf(this);
  if (!c) return {};
  COleDispatchDriver d(c->GetIDispatch(FALSE), FALSE);
  BSTR text = nullptr;
  d.InvokeHelper(3, DISPATCH_METHOD, VT_BSTR, &text, reinterpret_cast<const BYTE*>(VTS_NONE));
  // The characters are copied before the string is freed; text is still null when the call
  // delivered nothing, which gives an empty result.
  std::string out = text ? reinterpret_cast<const char*>(text) : "";
  SysFreeString(text);
  return out;
}

// ----- The dialog ------------------------------------------------------------------------------

CArticleBodyDlg::CArticleBodyDlg(RTNewsHandle headline, CWnd* parent)
    : CDialog(IDD_ARTICLE, parent), m_headline(headline) {
  liveDialogs().insert(this);
}

CArticleBodyDlg::~CArticleBodyDlg() {
  // Leaves the set before cancelling, so a callback made during the cancel is already turned away
  // by OnBodyArrived.
  liveDialogs().erase(this);
  if (m_pending)
    if (RTNewsHeadline* h = RTNewsHeadlineFromHandle(m_headline)) h->CancelBodyRetrieval();
  m_pending = false;
}

CArticleBodyDlg::SymbolDisplay CArticleBodyDlg::setSymbolDisplay(SymbolDisplay display) {
  SymbolDisplay previous = symbolDisplay();
  // Null puts the run time's display back; the returned previous function lets a caller restore
  // what it replaced.
  symbolDisplay() = display ? display : &DisplaySymbolAtAGlanceDlg;
  return previous;
}

BOOL CArticleBodyDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The body control fills the dialog above the button, a margin all round.
  RECT client{0, 0, 0, 0};
  GetClientRect(&client);
  RECT button{0, 0, 0, 0};
  if (HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL)) {
    ::GetWindowRect(cancel, &button);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&button), 2);
  }
  RECT margin{0, 0, 7, 7};
  // Turns 7 dialog units into pixels for the dialog's font.
  MapDialogRect(&margin);
  const int m = margin.right;
  // With a 400 by 300 client, a margin of 10 and a button at 260, the control gets 10, 10, 390,
  // 250. Without a button its top is 0, and the control runs down to the bottom margin instead.
  m_body.Create(this, RECT{m, m, client.right - m, button.top > 2 * m ? button.top - m : client.bottom - m}, kBodyId);

  if (CWinApp* app = AfxGetApp()) {
    BYTE* data = nullptr;
    UINT bytes = 0;
    // Exactly four 32-bit numbers are accepted, the form OnCancel writes; an empty or inverted
    // rectangle is dropped below.
    if (app->GetProfileBinary(kSection, kEntry, &data, &bytes) && data && bytes == 16) {
      int32_t r[4];
      std::memcpy(r, data, sizeof r);
      if (r[2] > r[0] && r[3] > r[1])
        ::SetWindowPos(m_hWnd, nullptr, r[0], r[1], r[2] - r[0], r[3] - r[1], SWP_NOZORDER | SWP_NOACTIVATE);
    }
    delete[] data;
  }
  if (RTNewsHeadline* h = RTNewsHeadlineFromHandle(m_headline)) {
    // Set before the request, so that a callback made from inside the call would not have its
    // clearing undone.
    m_pending = true;
    const CString text = h->GetArticleBody(&CArticleBodyDlg::OnBodyArrived, reinterpret_cast<uintptr_t>(this),
                                           static_cast<ServiceLimit>(0));
    // A story fetched before is there at once: nothing is on its way.
    if (h->HasBodyBeenRetrieved()) m_pending = false;
    m_body.SetBodyText(text);
  }
  return TRUE;
}

int CArticleBodyDlg::OnBodyArrived(RTNewsHeadline* headline, uintptr_t user) {
  auto* self = reinterpret_cast<CArticleBodyDlg*>(user);
  // The pointer is only compared until the set confirms it. The handle check then covers a new
  // dialog that took the address of an old one but shows another headline.
  if (!liveDialogs().count(self) || !headline) return 1;
  if (RTNewsHeadlineHandle(headline) != self->m_headline) return 1;
  self->m_pending = false;
  self->m_body.SetBodyText(headline->GetArticleBody(nullptr, 0, static_cast<ServiceLimit>(0)));
  return 1;
}

void CArticleBodyDlg::OnCancel() {
  // Read while the window still stands, in the left, top, right, bottom order that OnInitDialog
  // expects.
  RECT r{0, 0, 0, 0};
  GetWindowRect(&r);
  const int32_t bytes[4] = {r.left, r.top, r.right, r.bottom};
  if (CWinApp* app = AfxGetApp())
    app->WriteProfileBinary(kSection, kEntry, reinterpret_cast<LPBYTE>(const_cast<int32_t*>(bytes)), sizeof bytes);
  CDialog::OnCancel();
}

// Takes the margin from the control's own top, which therefore must not move. For 400 by 300,
// margin 10 and a button of 80 by 24, the button goes to 310, 266 and the control becomes 380 by
// 246, ending 10 above it. Sizes that come before the control exists are ignored.
void CArticleBodyDlg::resize(int w, int h) {
  if (!m_body.GetSafeHwnd()) return;
  RECT body{0, 0, 0, 0};
  ::GetWindowRect(m_body.GetSafeHwnd(), &body);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&body), 2);
  const int m = body.top;
  int bh = 0;
  if (HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL)) {
    RECT b{0, 0, 0, 0};
    ::GetWindowRect(cancel, &b);
    const int bw = b.right - b.left;
    bh = b.bottom - b.top;
    ::SetWindowPos(cancel, nullptr, w - m - bw, h - m - bh, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::SetWindowPos(m_body.GetSafeHwnd(), nullptr, body.left, body.top, w - 2 * m, h - 3 * m - bh,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CArticleBodyDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE) {
    const LRESULT r = CDialog::WindowProc(message, wParam, lParam);
    resize(LOWORD(lParam), HIWORD(lParam));
    return r;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CArticleBodyDlg::OnIsTextSymbol(LPCTSTR text, BOOL* isSymbol) {
  if (isSymbol) *isSymbol = isTextSymbol(text) ? TRUE : FALSE;
  return TRUE;
}

BOOL CArticleBodyDlg::OnDisplaySymbolInfo(LPCTSTR symbol, BOOL* handled) {
  if (handled) *handled = TRUE;
  CWnd* main = AfxGetMainWnd();
  symbolDisplay()(main ? main->GetSafeHwnd() : m_hWnd, symbol ? symbol : "");
  return TRUE;
}

// No quotes are supplied here: the numbers are zeroed and found is FALSE, and null pointers are
// skipped.
BOOL CArticleBodyDlg::OnGetSecurityVitals(LPCTSTR, double* current, double* change, double* percent, double* high,
                                          double* low, BOOL* found) {
  for (double* v : {current, change, percent, high, low})
    if (v) *v = 0.0;
  if (found) *found = FALSE;
  return TRUE;
}

// The VTS lists must match the handlers' parameters in order and type, because the arguments are
// unpacked by them.
BEGIN_EVENTSINK_MAP(CArticleBodyDlg, CDialog)
  ON_EVENT(CArticleBodyDlg, kBodyId, 2, OnIsTextSymbol, VTS_BSTR VTS_PBOOL)
  ON_EVENT(CArticleBodyDlg, kBodyId, 3, OnDisplaySymbolInfo, VTS_BSTR VTS_PBOOL)
  ON_EVENT(CArticleBodyDlg, kBodyId, 4, OnGetSecurityVitals, VTS_BSTR VTS_PR8 VTS_PR8 VTS_PR8 VTS_PR8 VTS_PR8 VTS_PBOOL)
END_EVENTSINK_MAP()

}  // namespace taskbar
