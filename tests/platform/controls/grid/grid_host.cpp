// The spreadsheet tests' host window and dispatch helpers (grid_host.h).
#include "tests/platform/controls/grid/grid_host.h"

#include <string>

#include "platform/win32/fileapi.h"

namespace gridtest {

using namespace vcf132;

// Ties the events of control kGridId to the host's handlers. The VTS list must match the handler's
// parameters in order and type, since the arguments are passed by it. The pointer types in the
// edit and key events let a handler write its answer back: a new text, a cancel flag, a key set to
// 0.
BEGIN_EVENTSINK_MAP(CGridHost, CWnd)
  ON_EVENT(CGridHost, kGridId, kEventClick, OnClick, VTS_I4 VTS_I4)
  ON_EVENT(CGridHost, kGridId, kEventDblClick, OnDblClick, VTS_I4 VTS_I4)
  ON_EVENT(CGridHost, kGridId, kEventCancelEdit, OnCancelEdit, VTS_NONE)
  ON_EVENT(CGridHost, kGridId, kEventSelChange, OnSelChange, VTS_NONE)
  ON_EVENT(CGridHost, kGridId, kEventStartEdit, OnStartEdit, VTS_PBSTR VTS_PI2)
  ON_EVENT(CGridHost, kGridId, kEventEndEdit, OnEndEdit, VTS_PBSTR VTS_PI2)
  ON_EVENT(CGridHost, kGridId, kEventSheetRenamed, OnSheetRenamed, VTS_NONE)
  ON_EVENT(CGridHost, kGridId, kEventKeyDown, OnKeyDown, VTS_PI2 VTS_I2)
  ON_EVENT(CGridHost, kGridId, kEventMouseDown, OnMouseDown, VTS_I2 VTS_I2 VTS_I4 VTS_I4)
  ON_EVENT(CGridHost, kGridId, kEventMouseUp, OnMouseUp, VTS_I2 VTS_I2 VTS_I4 VTS_I4)
END_EVENTSINK_MAP()

namespace {

// Loads the module just long enough to call its registration. A module that does not load and one
// without the export both answer E_FAIL, which stops SetUp at its assertion.
HRESULT registerGrid() {
  // From the system folder, as the view does once per run.
  char dir[260];
  GetSystemDirectory(dir, sizeof dir);
  const std::string path = std::string(dir) + "/" + kModuleFile;
  HMODULE m = LoadLibrary(path.c_str());
  if (!m) return E_FAIL;
  auto fn = procAddress<HRESULT (*)()>(m, "DllRegisterServer");
  const HRESULT hr = fn ? fn() : E_FAIL;
  FreeLibrary(m);
  return hr;
}

}  // namespace

// Builds host, registration, control and dispatch driver in that order, as each needs the one
// before. When an ASSERT fails here, the test body is skipped but TearDown still runs, which is
// why it looks at the window handles first.
void Grid::SetUp() {
  zevtest::IsolatedTest::SetUp();
  // Has to come before CreateControl, which needs the container support switched on.
  AfxEnableControlContainer();
  // One brush for the whole run: the window class goes on using it, and AfxRegisterWndClass builds
  // the class name from its arguments, so later tests get the same class again.
  static HBRUSH grey = ::CreateSolidBrush(RGB(128, 128, 128));
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0, nullptr, grey), "Quote list", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                            0, 640, 400, nullptr, nullptr));
  // The pixel positions in the tests rest on this size: 360 high puts the sheet tabs at the bottom
  // edge there.
  const RECT r{0, 0, 620, 360};
  // Not registered yet: creating fails; after registering it succeeds.
  ASSERT_FALSE(grid.CreateControl(kClassId, "ZEV RT Watch", WS_VISIBLE, r, &host, kGridId));
  ASSERT_EQ(registerGrid(), S_OK);
  ASSERT_TRUE(grid.CreateControl(kClassId, "ZEV RT Watch", WS_VISIBLE, r, &host, kGridId));
  COleControl* control = AfxControlOf(&grid);
  ASSERT_NE(control, nullptr);
  // Neither side counts a reference: GetIDispatch is told not to add one and the driver not to
  // release one. Changing a single flag would unbalance the count.
  d.AttachDispatch(control->GetIDispatch(FALSE), FALSE);
  platform::pumpMessages();
}

// Takes things down in reverse: the driver lets go of the interface while the control exists, then
// the control goes before its host. The messages this leaves are pumped before the base class ends
// the isolated setup.
void Grid::TearDown() {
  d.ReleaseDispatch();
  if (grid.m_hWnd) grid.DestroyWindow();
  if (host.m_hWnd) host.DestroyWindow();
  platform::pumpMessages();
  zevtest::IsolatedTest::TearDown();
}

// The type list is a string of one type byte and a closing zero. The value after vt must have the
// type that vt names, since nothing checks it; a short or a BOOL arrives as an int.
HRESULT Grid::put(DISPID id, VARTYPE vt, ...) {
  const BYTE params[2] = {static_cast<BYTE>(vt), 0};
  va_list args;
  va_start(args, vt);
  const HRESULT hr = d.InvokeHelperV(id, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, params, args);
  va_end(args);
  return hr;
}

LONG Grid::getLong(DISPID id) {
  // An unlikely start value, so that a call that fails without writing does not look like an
  // ordinary answer.
  LONG v = -12345;
  EXPECT_EQ(d.GetProperty(id, VT_I4, &v), S_OK) << id;
  return v;
}

std::string Grid::getText(DISPID id) {
  BSTR s = nullptr;
  EXPECT_EQ(d.GetProperty(id, VT_BSTR, &s), S_OK) << id;
  // A null BSTR is an empty text, and SysFreeString accepts null, so both paths can share the
  // release.
  std::string out = s ? s : "";
  SysFreeString(s);
  return out;
}

// The arguments must follow vts in number, order and type. The VTS_P types take the addresses of
// the caller's variables, which is how results come back.
HRESULT Grid::call(DISPID id, const char* vts, ...) {
  va_list args;
  va_start(args, vts);
  const HRESULT hr = d.InvokeHelperV(id, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(vts), args);
  va_end(args);
  return hr;
}

std::string Grid::cell(LONG row, LONG column) {
  BSTR s = nullptr;
  const HRESULT hr = d.InvokeHelper(kCellText, DISPATCH_PROPERTYGET, VT_BSTR, &s,
                                    reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4), row, column);
  // A failed read gives "<error>", so it cannot pass for an empty cell in a comparison.
  std::string out = SUCCEEDED(hr) && s ? s : (FAILED(hr) ? "<error>" : "");
  SysFreeString(s);
  return out;
}

// For an indexed property the indexes come first and the new value last.
HRESULT Grid::setCell(LONG row, LONG column, const char* text) {
  return d.InvokeHelper(kCellText, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr,
                        reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4 VTS_BSTR), row, column, text);
}

// Writes as if the user had typed the text: "12 1/4" becomes the number 12.25, where setCell keeps
// it as text.
HRESULT Grid::setEntry(LONG row, LONG column, const char* text) {
  return d.InvokeHelper(kEntryText, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr,
                        reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4 VTS_BSTR), row, column, text);
}

// A double click is sent in the order Windows uses: down, up, double click, up. The first pair
// therefore acts as a single click before the second one is seen.
void Grid::click(POINT at, bool twice) {
  const LPARAM pos = MAKELPARAM(at.x, at.y);
  ::PostMessage(grid.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, pos);
  ::PostMessage(grid.m_hWnd, WM_LBUTTONUP, 0, pos);
  if (twice) {
    ::PostMessage(grid.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, pos);
    ::PostMessage(grid.m_hWnd, WM_LBUTTONUP, 0, pos);
  }
  platform::pumpMessages();
}

void Grid::key(HWND to, UINT vk) {
  ::PostMessage(to, WM_KEYDOWN, vk, 1);
  ::PostMessage(to, WM_KEYUP, vk, 1);
  platform::pumpMessages();
}

void Grid::type(HWND to, const std::string& text) {
  // The cast keeps a character above 127 from being sign-extended into a huge WPARAM.
  for (char ch : text) ::PostMessage(to, WM_CHAR, static_cast<unsigned char>(ch), 1);
  platform::pumpMessages();
}

}  // namespace gridtest
