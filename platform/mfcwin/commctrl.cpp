// The common controls' shared pieces and their registration.
#include <cstring>

#include "platform/mfcwin/commctrl_impl.h"

namespace platform::commctrl {

// Supplies the notification, text and drawing helpers that the controls share, and registers their
// window classes. A notification goes to the parent through SendMessage, so the parent's handler
// has run in full before notify returns its answer. A static initialiser at the end calls
// InitCommonControls as the library loads, and a flag there turns later calls into no-ops.
LRESULT notify(HWND control, UINT code, NMHDR* header) {
  header->hwndFrom = control;
  header->idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(control));
  header->code = code;
  HWND parent = ::GetParent(control);
  if (!parent) return 0;
  return ::SendMessage(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

LRESULT notify(HWND control, UINT code) {
  NMHDR h{};
  return notify(control, code, &h);
}

HFONT fontOr(HFONT font) { return font ? font : reinterpret_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)); }

std::string textOf(LPCSTR text) {
  if (!text || text == LPSTR_TEXTCALLBACK) return {};
  return text;
}

// Room for the ending zero is taken off first: "abcdef" with a cch of 4 copies 3 bytes and leaves
// "abc" plus the zero.
void copyText(const std::string& text, LPSTR buffer, int cch) {
  if (!buffer || cch <= 0 || buffer == LPSTR_TEXTCALLBACK) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(cch - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

void fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH b = ::CreateSolidBrush(colour);
  ::FillRect(dc, &r, b);
  ::DeleteObject(b);
}

// The top and left edges stop one pixel short, so the top right and bottom left corners take the
// bottomRight colour.
void frame3d(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  fill(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
  fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
  fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
  fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
}

void registerClass(const char* name, WNDPROC proc, UINT style, int background) {
  WNDCLASS wc{};
  // A name that is already registered keeps its present procedure.
  if (::GetClassInfo(nullptr, name, &wc)) return;
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  // Win32 takes a system colour as a brush when it is given as index plus one, because index 0
  // would otherwise read as no brush. A negative background asks for none.
  wc.hbrBackground = background < 0 ? nullptr : reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(background + 1));
  wc.lpszClassName = name;
  ::RegisterClass(&wc);
}

void registerTab();
void registerListView();
void registerUpDown();
void registerProgress();
void registerTrackBar();
void registerTreeView();
void registerDateTime();
void registerRebar();
void registerToolTip();

}  // namespace platform::commctrl

void InitCommonControls() {
  using namespace platform::commctrl;
  static bool done = false;
  if (done) return;
  // Set before the registrations, so a nested call returns at once.
  done = true;
  registerTab();
  registerListView();
  registerUpDown();
  registerProgress();
  registerTrackBar();
  registerTreeView();
  registerDateTime();
  registerRebar();
  registerToolTip();
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) {
  InitCommonControls();
  return TRUE;
}

namespace {
// Dialog templates name these classes: they are there as soon as the
// library is.
const bool registered = [] {
  InitCommonControls();
  return true;
}();
}  // namespace
