// The "TAB32D20" tab control: state per window, painting into the window's
// image, the mouse and keys, and the operations exported by ordinal.
#include "platform/controls/tab/tabctl.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/wincore/controls.h"
#include "platform/wincore/gdi.h"

#define TABCTL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kRaise = 2;   // the active tab stands this much higher
constexpr int kPadding = 4;  // above and below a caption

struct Tab {
  std::string caption;
  int32_t state = tabctl::kStateNormal;
};

// addressed is the tab that the caption and state operations change, active the one drawn raised.
// They move independently, and active is -1 while no tab is active. The font handle is borrowed:
// this code never deletes it.
struct Control {
  std::vector<Tab> tabs;
  int addressed = 0;
  int active = -1;
  bool focus = false;
  HFONT font = nullptr;
};

std::mutex g_mutex;
// Allocated once and never destroyed, so a window that goes away while the process runs its static
// destructors still finds the map. g_mutex must be held around each use.
std::unordered_map<HWND, std::shared_ptr<Control>>& controls() {
  static auto* m = new std::unordered_map<HWND, std::shared_ptr<Control>>;
  return *m;
}

// The control behind a window; null (with the error set) for any other.
std::shared_ptr<Control> controlOf(HWND h) {
  {
    // The shared pointer is copied under the lock, so the caller keeps the state alive even if the
    // window is destroyed meanwhile.
    std::lock_guard lk(g_mutex);
    auto it = controls().find(h);
    if (it != controls().end() && IsWindow(h)) return it->second;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

// Returns 0 so that an operation can set the error and leave in one statement.
int32_t refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

HFONT fontOf(const Control& c) { return c.font ? c.font : reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// Measured anew on each call, so a new font takes effect without any cached height to update. A
// font 16 pixels high gives 16 + 2 * 4 + 2 = 26.
int rowHeight(HWND h, const Control& c) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, fontOf(c));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return tm.tmHeight + 2 * kPadding + kRaise;
}

RECT clientOf(HWND h) {
  RECT r{0, 0, 0, 0};
  GetClientRect(h, &r);
  return r;
}

// Tab i's rectangle in its resting (not raised) place.
RECT tabRect(HWND h, const Control& c, int i, int rowH) {
  const RECT r = clientOf(h);
  // At least 1, so that a control without tabs does not divide by zero.
  const int n = std::max<int>(1, static_cast<int>(c.tabs.size()));
  const int w = r.right - r.left;
  // Multiplying before dividing spreads the remainder and leaves no gaps: three tabs over 100
  // pixels span 0-33, 33-66 and 66-100. Each right edge comes from the same formula as the next
  // left edge.
  return RECT{r.left + i * w / n, r.top + kRaise, r.left + (i + 1) * w / n, r.top + rowH};
}

void fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Both end points are drawn, hence the + 1 on the rectangle's excluded right and bottom edges. The
// ends may come in either order.
void line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
  // One-pixel lines as thin rectangles: no pen ends to think about.
  fill(dc, RECT{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1}, colour);
}

// The frame is drawn before the tabs because the active tab has to cover part of it. Every pixel
// of the client area is filled first, which is why the window needs no separate erasing.
void paint(HWND h, Control& c) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  const RECT r = clientOf(h);
  const COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT),
                 shadow = GetSysColor(COLOR_BTNSHADOW), dark = GetSysColor(COLOR_3DDKSHADOW);
  fill(dc, r, face);
  const int rowH = rowHeight(h, c);
  // The page frame below the row.
  const int top = r.top + rowH;
  if (r.bottom - 1 > top) {
    line(dc, r.left, top, r.right - 1, top, light);
    line(dc, r.left, top, r.left, r.bottom - 1, light);
    line(dc, r.right - 1, top, r.right - 1, r.bottom - 1, dark);
    line(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, dark);
    line(dc, r.right - 2, top + 1, r.right - 2, r.bottom - 2, shadow);
    line(dc, r.left + 1, r.bottom - 2, r.right - 2, r.bottom - 2, shadow);
  }
  HGDIOBJ oldFont = SelectObject(dc, fontOf(c));
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < static_cast<int>(c.tabs.size()); ++i) {
    RECT t = tabRect(h, c, i, rowH);
    const bool active = i == c.active;
    if (active) {
      // With a row height of 26 a resting tab covers y 2 to 25. The active one covers 0 to 26, and
      // 26 is where the frame's highlight line runs.
      t.top -= kRaise;
      t.bottom += 1;  // over the frame's top line: the tab opens into the page
    }
    fill(dc, t, face);
    // The side lines start two pixels down and the top line stops short of both ends, with single
    // steps between them, which makes the upper corners look rounded.
    line(dc, t.left, t.top + 2, t.left, t.bottom - 1, light);
    line(dc, t.left + 2, t.top, t.right - 3, t.top, light);
    line(dc, t.left + 1, t.top + 1, t.left + 1, t.top + 1, light);
    line(dc, t.right - 1, t.top + 2, t.right - 1, t.bottom - 1, dark);
    line(dc, t.right - 2, t.top + 1, t.right - 2, t.bottom - 1, shadow);
    RECT text{t.left + 2, t.top + kPadding, t.right - 2, t.bottom - kPadding + 1};
    const Tab& tab = c.tabs[static_cast<size_t>(i)];
    SetTextColor(dc, GetSysColor(tab.state == tabctl::kStateGrey ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    // DT_NOPREFIX draws an ampersand in a caption as it stands, and a caption too wide for its tab
    // ends in an ellipsis.
    DrawText(dc, tab.caption.c_str(), static_cast<int>(tab.caption.size()), &text,
             DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (active && c.focus) {
      RECT f = text;
      InflateRect(&f, 0, 1);
      DrawFocusRect(dc, &f);
    }
  }
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

// FALSE skips the erase step, since paint fills the whole client area itself.
void redraw(HWND h) { InvalidateRect(h, nullptr, FALSE); }

// The user chose tab i: it becomes active and the parent hears of it.
void choose(HWND h, const std::shared_ptr<Control>& c, int i) {
  // Accepts any index, including the -1 that nextNormal gives when there is nowhere to go.
  // Choosing the active tab again sends no second notification.
  if (i < 0 || i >= static_cast<int>(c->tabs.size()) || i == c->active) return;
  if (c->tabs[static_cast<size_t>(i)].state == tabctl::kStateGrey) return;
  c->active = i;
  redraw(h);
  // SendMessage returns only after the parent has handled it, so the new index is stored first and
  // an operation called from the handler already works on the new state.
  if (HWND parent = GetParent(h))
    SendMessage(parent, tabctl::kNotifyMessage, static_cast<WPARAM>(GetDlgCtrlID(h)), MAKELPARAM(i, 0));
}

// Raises the active tab as paint does, so its two extra pixels at the top can be clicked too. The
// right edge is excluded: where two tabs meet at x = 33, that pixel belongs to the right one.
int tabAt(HWND h, const Control& c, int x, int y) {
  const int rowH = rowHeight(h, c);
  for (int i = 0; i < static_cast<int>(c.tabs.size()); ++i) {
    RECT t = tabRect(h, c, i, rowH);
    if (i == c.active) t.top -= kRaise;
    const POINT p{x, y};
    if (PtInRect(&t, p)) return i;
  }
  return -1;
}

// The next normal tab from the active one in a direction, -1 for none.
int nextNormal(const Control& c, int step) {
  // The search stops at either end and does not wrap. With no active tab (-1) a step of 1 starts
  // at tab 0, while a step of -1 starts at -2 and finds nothing.
  for (int i = c.active + step; i >= 0 && i < static_cast<int>(c.tabs.size()); i += step)
    if (c.tabs[static_cast<size_t>(i)].state != tabctl::kStateGrey) return i;
  return -1;
}

LRESULT tabProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_NCCREATE) {
    std::lock_guard lk(g_mutex);
    controls()[h] = std::make_shared<Control>();
    return TRUE;
  }
  // The lock is released before the message is handled. Handlers send messages that may come back
  // here or into an exported operation, and g_mutex cannot be locked twice by one thread.
  std::shared_ptr<Control> c;
  {
    std::lock_guard lk(g_mutex);
    auto it = controls().find(h);
    if (it != controls().end()) c = it->second;
  }
  // Messages that arrive before WM_NCCREATE or after WM_NCDESTROY have no state and get the
  // default handling.
  if (!c) return DefWindowProc(h, msg, w, l);
  switch (msg) {
    case WM_PAINT: paint(h, *c); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: redraw(h); return 0;
    case WM_SETFONT:
      c->font = reinterpret_cast<HFONT>(w);
      if (l) redraw(h);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(c->font);
    // Without this a dialog would use the arrow keys to move between its controls, and Left and
    // Right would not arrive as WM_KEYDOWN.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      c->focus = msg == WM_SETFOCUS;
      redraw(h);
      return 0;
    case WM_LBUTTONDOWN: {
      const int i = tabAt(h, *c, GET_X_LPARAM(l), GET_Y_LPARAM(l));
      // A click beside the tabs or on a grey one leaves the focus where it was.
      if (i < 0 || c->tabs[static_cast<size_t>(i)].state == tabctl::kStateGrey) return 0;
      // Changing the focus runs other handlers before it returns; choose checks the index again
      // afterwards.
      if (GetFocus() != h) SetFocus(h);
      choose(h, c, i);
      return 0;
    }
    case WM_KEYDOWN:
      if (w == VK_LEFT || w == VK_RIGHT) choose(h, c, nextNormal(*c, w == VK_LEFT ? -1 : 1));
      return 0;
    case WM_NCDESTROY: {
      // The local pointer c outlives this lock, so the map entry goes here and the state itself is
      // freed no earlier than the return.
      std::lock_guard lk(g_mutex);
      controls().erase(h);
      return 0;
    }
    default: return DefWindowProc(h, msg, w, l);
  }
}

struct ClassRegistration {
  ClassRegistration() {
    WNDCLASS wc{};
    // CS_GLOBALCLASS lets other modules, and the dialog templates they use, create windows of this
    // class.
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = &tabProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = tabctl::kClassName;
    RegisterClass(&wc);
  }
  // The class holds a pointer to tabProc, so it must not stay registered once the library is
  // unloaded.
  ~ClassRegistration() { UnregisterClass(tabctl::kClassName, nullptr); }
};
const ClassRegistration g_registration;

// Shrinking drops tabs from the end and repairs both indexes: going from 5 tabs to 3 with tab 4
// active and addressed leaves active at -1 and addressed at 0. The parent is not told.
int32_t setup(HWND h, int16_t count) {
  auto c = controlOf(h);
  if (!c) return 0;
  if (count < 0) return refuse();
  c->tabs.resize(static_cast<size_t>(count));
  if (c->addressed >= count) c->addressed = 0;
  if (c->active >= count) c->active = -1;
  redraw(h);
  return 1;
}

// The addressed tab, null (refused) when there is none.
Tab* addressedTab(Control& c) {
  // A control without tabs still has addressed at 0, so the upper bound has to be tested here.
  if (c.addressed < 0 || c.addressed >= static_cast<int>(c.tabs.size())) return nullptr;
  return &c.tabs[static_cast<size_t>(c.addressed)];
}

}  // namespace

// ----- The operations ---------------------------------------------------------------

TABCTL_EXPORT int32_t ordinal1225(HWND h, int16_t count) { return setup(h, count); }
TABCTL_EXPORT int32_t ordinal1238(HWND h, int16_t count) { return setup(h, count); }

// The address stays in force for any number of caption and state calls, until it is set again or
// setup resets it.
TABCTL_EXPORT int32_t ordinal1223(HWND h, int16_t index) {
  auto c = controlOf(h);
  if (!c) return 0;
  if (index < 0 || index >= static_cast<int>(c->tabs.size())) return refuse();
  c->addressed = index;
  return 1;
}

TABCTL_EXPORT int32_t ordinal1224(HWND h, const char* caption) {
  auto c = controlOf(h);
  if (!c) return 0;
  Tab* t = addressedTab(*c);
  if (!t) return refuse();
  // A null caption empties the text; a std::string must not be built from a null pointer.
  t->caption = caption ? caption : "";
  redraw(h);
  return 1;
}

TABCTL_EXPORT int32_t ordinal1237(HWND h, int32_t state) {
  auto c = controlOf(h);
  if (!c) return 0;
  Tab* t = addressedTab(*c);
  // Only the two known states are accepted. Greying the active tab does not deactivate it.
  if (!t || (state != tabctl::kStateNormal && state != tabctl::kStateGrey)) return refuse();
  if (t->state != state) {
    t->state = state;
    redraw(h);
  }
  return 1;
}

// Unlike choose, this also activates a grey tab. An index of -1 is refused, so the active tab
// cannot be cleared this way.
TABCTL_EXPORT int32_t ordinal1138(HWND h, int16_t index) {
  auto c = controlOf(h);
  if (!c) return 0;
  if (index < 0 || index >= static_cast<int>(c->tabs.size())) return refuse();
  if (c->active != index) {
    c->active = index;
    redraw(h);
  }
  return 1;
}
