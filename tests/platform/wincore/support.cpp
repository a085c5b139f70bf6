/*
 * Provides the window class shared by these tests, whose procedure writes what it receives into
 * one process-wide journal. A test makes a window with makeWindow, lets messages run, then reads
 * the journal, filtered by window and message. The window's fill colour travels in its
 * GWLP_USERDATA slot, from makeWindow to the paint branch.
 */
#include <algorithm>

#include "wincore_test.h"

namespace wincoretest {

Journal& journal() {
  static Journal j;
  return j;
}

std::vector<UINT> Journal::messages(HWND h, std::initializer_list<UINT> only) const {
  std::vector<UINT> out;
  // Order of arrival and repeats are kept, so a test can compare whole sequences.
  for (const Received& r : all)
    if (r.hwnd == h && std::find(only.begin(), only.end(), r.msg) != only.end()) out.push_back(r.msg);
  return out;
}

void fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

namespace {

LRESULT proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // WM_PAINT is noted when the paint begins drawing, after BeginPaint has
  // had the background erased.
  if (m != WM_PAINT) journal().all.push_back(Received{h, m, w, l});
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    journal().all.push_back(Received{h, m, w, l});
    journal().paints.push_back(ps.rcPaint);
    journal().paintErase.push_back(ps.fErase);
    RECT client;
    GetClientRect(h, &client);
    // The whole client area: the context's clip keeps it to the update.
    fill(dc, client, static_cast<COLORREF>(GetWindowLongPtr(h, GWLP_USERDATA)));
    // The hook draws over the fill and must run before EndPaint, while the context is still valid.
    if (journal().painter) journal().painter(h, dc, ps);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

}  // namespace

const char* testClass() {
  // The static's initializer runs once, so later calls do not register the class again.
  static bool registered = [] {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = "WincoreTest";
    return RegisterClass(&wc) != 0;
  }();
  (void)registered;
  return "WincoreTest";
}

HWND makeWindow(DWORD style, int x, int y, int w, int h, HWND parent, COLORREF colour, int id) {
  HWND hwnd = CreateWindowEx(0, testClass(), "test", style, x, y, w, h, parent,
                             reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
  // Set only after creation: a paint handled inside CreateWindowEx would still read 0 and fill
  // with black.
  if (hwnd) SetWindowLongPtr(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
  return hwnd;
}

}  // namespace wincoretest
