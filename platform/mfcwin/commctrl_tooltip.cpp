// The tool tip: a pop-up window of its own that the tools' windows feed
// with their mouse messages (TTM_RELAYEVENT). Its timers run on the
// message loop's clock, so a test drives the delays with a manual clock.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/mfcwin/commctrl_impl.h"
#include "platform/mfcwin/win32_tooltip.h"

namespace platform::commctrl {
namespace {

// Keeps a list of tools for each tip window and shows the text of the one under the mouse. Mouse
// messages handed to relay pick the current tool through toolAt and start the show timer; when it
// fires, tipProc calls show, which sizes and places the window and starts the pop timer, while
// hide ends the display and both timers. A Tip, made at WM_NCCREATE and dropped at WM_NCDESTROY,
// holds this state between messages. Its current is an index into tools, so code that removes a
// tool must correct it too.
constexpr UINT_PTR kTimerShow = 1;
constexpr UINT_PTR kTimerPop = 2;
constexpr int kMargin = 3;

struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  // Identifies the tool together with hwnd; with TTF_IDISHWND in flags it is also the handle of
  // the window whose client area toolAt tests.
  UINT_PTR id = 0;
  // In the client coordinates of hwnd; toolAt does not use it for a TTF_IDISHWND tool.
  RECT rect{0, 0, 0, 0};
  std::string text;
  LPARAM lParam = 0;
};

struct Tip {
  std::vector<Tool> tools;
  bool active = true;
  int current = -1;  // the tool under the mouse
  bool showing = false;
  UINT initial = 500, reshow = 100, autopop = 5000;
  // Zero or less means no limit, and the text then stays on one line.
  int maxWidth = -1;
  HFONT font = nullptr;
};

Registry<Tip>& tips() {
  static Registry<Tip> r;
  return r;
}

bool sameTool(const Tool& t, HWND hwnd, UINT_PTR id) { return t.hwnd == hwnd && t.id == id; }

int findTool(const Tip& tip, const TOOLINFO* ti) {
  // A null ti counts as not found, so callers that stop on -1 need no null check of their own.
  if (!ti) return -1;
  for (size_t i = 0; i < tip.tools.size(); ++i)
    if (sameTool(tip.tools[i], ti->hwnd, ti->uId)) return static_cast<int>(i);
  return -1;
}

// The tool whose area holds a point given in the screen's coordinates.
int toolAt(const Tip& tip, HWND from, POINT screen) {
  for (size_t i = 0; i < tip.tools.size(); ++i) {
    const Tool& t = tip.tools[i];
    if (t.flags & TTF_IDISHWND) {
      const HWND w = reinterpret_cast<HWND>(t.id);
      // The message may come from a child of the tool's window, whose client coordinates differ;
      // that is why the point arrives in screen coordinates and is mapped to w below.
      if (w != from && !::IsChild(w, from)) continue;
      RECT r{0, 0, 0, 0};
      ::GetClientRect(w, &r);
      POINT p = screen;
      ::ScreenToClient(w, &p);
      if (::PtInRect(&r, p)) return static_cast<int>(i);
    } else if (t.hwnd == from) {
      POINT p = screen;
      ::ScreenToClient(t.hwnd, &p);
      if (::PtInRect(&t.rect, p)) return static_cast<int>(i);
    }
  }
  return -1;
}

// The tip's size for its text: wrapped at the maximum width when one is set.
SIZE measure(HWND h, const Tip& tip, const std::string& text) {
  HDC dc = ::GetDC(h);
  HGDIOBJ old = ::SelectObject(dc, fontOr(tip.font));
  // One line unless that is wider than the maximum width.
  RECT r{0, 0, 32767, 0};
  ::DrawText(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
  if (tip.maxWidth > 0 && r.right - r.left > tip.maxWidth) {
    // The first call left the one-line size in r, so the width is set back to the maximum before
    // the text is broken into lines and its height worked out.
    r = RECT{0, 0, tip.maxWidth, 0};
    ::DrawText(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK);
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(h, dc);
  // WM_PAINT insets the text by the same margin, so the two must agree: text of 100 by 13 gives a
  // window of 106 by 19.
  return SIZE{r.right - r.left + 2 * kMargin, r.bottom - r.top + 2 * kMargin};
}

// Ends both timers even when no tip is up, since a show may still be pending. current is left
// alone, so relay can tell that the mouse rests on the same tool.
void hide(HWND h, Tip& tip) {
  ::KillTimer(h, kTimerShow);
  ::KillTimer(h, kTimerPop);
  if (tip.showing) ::ShowWindow(h, SW_HIDE);
  tip.showing = false;
}

// Shows the current tool's tip below the cursor, kept on the screen.
void show(HWND h, Tip& tip) {
  if (tip.current < 0 || tip.current >= static_cast<int>(tip.tools.size())) return;
  const std::string& text = tip.tools[tip.current].text;
  if (text.empty()) {
    hide(h, tip);
    return;
  }
  const SIZE size = measure(h, tip, text);
  POINT at{0, 0};
  ::GetCursorPos(&at);
  at.y += 20;
  const int screenW = ::GetSystemMetrics(SM_CXSCREEN), screenH = ::GetSystemMetrics(SM_CYSCREEN);
  // The limit at 0 is applied last, so a tip wider than the screen starts at the left edge and
  // keeps the beginning of its text in view.
  at.x = std::max<LONG>(0, std::min<LONG>(at.x, screenW - size.cx));
  // Too low for the screen, the tip goes above the cursor. With the cursor at 590, a screen height
  // of 600 and a tip height of 20, at.y is 610 and becomes 550, so the tip ends at 570, 20 above
  // the cursor.
  if (at.y + size.cy > screenH) at.y = std::max<LONG>(0, at.y - 40 - size.cy);
  ::SetWindowPos(h, HWND_TOPMOST, at.x, at.y, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  tip.showing = true;
  ::InvalidateRect(h, nullptr, TRUE);
  ::UpdateWindow(h);
  ::KillTimer(h, kTimerPop);
  ::SetTimer(h, kTimerPop, tip.autopop, nullptr);
}

void relay(HWND h, Tip& tip, const MSG* m) {
  if (!m) return;
  switch (m->message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      hide(h, tip);
      return;
    case WM_MOUSEMOVE:
      break;
    default:
      return;
  }
  if (!tip.active) return;
  POINT p{GET_X_LPARAM(m->lParam), GET_Y_LPARAM(m->lParam)};
  ::ClientToScreen(m->hwnd, &p);
  const int now = toolAt(tip, m->hwnd, p);
  if (now != tip.current) {
    // Read before hide clears it: moving on from a tool whose tip is up earns the reshow delay
    // instead of the initial one.
    const bool wasShowing = tip.showing;
    hide(h, tip);
    tip.current = now;
    if (now >= 0) ::SetTimer(h, kTimerShow, wasShowing ? tip.reshow : tip.initial, nullptr);
  } else if (now >= 0 && !tip.showing) {
    // Resting again on the same tool after a pop: wait again.
    ::SetTimer(h, kTimerShow, tip.initial, nullptr);
  }
}

void setDelay(Tip& tip, DWORD which, int ms) {
  const bool reset = ms < 0;
  switch (which) {
    case TTDT_AUTOMATIC: {
      // One value sets all three delays: 500 gives 500, 100 and 5000, the same as the single
      // resets below.
      const UINT base = reset ? 500u : static_cast<UINT>(ms);
      tip.initial = base;
      tip.reshow = base / 5;
      tip.autopop = base * 10;
      break;
    }
    case TTDT_INITIAL: tip.initial = reset ? 500u : static_cast<UINT>(ms); break;
    case TTDT_RESHOW: tip.reshow = reset ? 100u : static_cast<UINT>(ms); break;
    case TTDT_AUTOPOP: tip.autopop = reset ? 5000u : static_cast<UINT>(ms); break;
    default: break;
  }
}

Tool toolOf(const TOOLINFO& ti) {
  Tool t;
  t.flags = ti.uFlags;
  t.hwnd = ti.hwnd;
  t.id = ti.uId;
  t.rect = ti.rect;
  t.text = textOf(ti.lpszText);
  t.lParam = ti.lParam;
  return t;
}

LRESULT tipProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    tips().make(h);
    return ::DefWindowProc(h, msg, wp, lp);
  }
  Tip* tip = tips().get(h);
  if (!tip) return ::DefWindowProc(h, msg, wp, lp);
  // Meaningful only for messages that carry a TOOLINFO; for the others lp holds something else and
  // ti must not be read.
  const auto* ti = reinterpret_cast<const TOOLINFO*>(lp);
  switch (msg) {
    case WM_NCDESTROY:
      tips().drop(h);
      return ::DefWindowProc(h, msg, wp, lp);
    case WM_SETFONT:
      tip->font = reinterpret_cast<HFONT>(wp);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(tip->font);
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_ERASEBKGND: {
      RECT r{0, 0, 0, 0};
      ::GetClientRect(h, &r);
      fill(reinterpret_cast<HDC>(wp), r, ::GetSysColor(COLOR_INFOBK));
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(h, &ps);
      RECT r{0, 0, 0, 0};
      ::GetClientRect(h, &r);
      fill(dc, r, ::GetSysColor(COLOR_INFOBK));
      frame3d(dc, r, ::GetSysColor(COLOR_INFOTEXT), ::GetSysColor(COLOR_INFOTEXT));
      if (tip->current >= 0 && tip->current < static_cast<int>(tip->tools.size())) {
        HGDIOBJ old = ::SelectObject(dc, fontOr(tip->font));
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, ::GetSysColor(COLOR_INFOTEXT));
        RECT t{r.left + kMargin, r.top + kMargin, r.right - kMargin, r.bottom - kMargin};
        ::DrawText(dc, tip->tools[tip->current].text.c_str(), -1, &t,
                   DT_NOPREFIX | (tip->maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
        ::SelectObject(dc, old);
      }
      ::EndPaint(h, &ps);
      return 0;
    }
    case WM_TIMER:
      // A window timer repeats until it is killed, so the show timer is ended at its first tick.
      if (wp == kTimerShow) {
        ::KillTimer(h, kTimerShow);
        if (tip->active) show(h, *tip);
      } else if (wp == kTimerPop) {
        hide(h, *tip);
      }
      return 0;
    case TTM_ACTIVATE:
      tip->active = wp != 0;
      if (!tip->active) {
        hide(h, *tip);
        // With the tool forgotten, the first move after reactivation counts as entering it.
        tip->current = -1;
      }
      return 0;
    case TTM_SETDELAYTIME:
      // Only the low word carries the delay. 0xFFFF is taken as -1 and asks for the defaults;
      // other values are read as unsigned, so 40000 stays 40000 instead of turning negative.
      setDelay(*tip, static_cast<DWORD>(wp), static_cast<int>(static_cast<SHORT>(LOWORD(lp))) == -1
                                                  ? -1
                                                  : static_cast<int>(LOWORD(lp)));
      return 0;
    case TTM_GETDELAYTIME:
      switch (wp) {
        case TTDT_INITIAL: return tip->initial;
        case TTDT_RESHOW: return tip->reshow;
        case TTDT_AUTOPOP: return tip->autopop;
        default: return tip->initial;
      }
    case TTM_ADDTOOL: {
      if (!ti) return FALSE;
      const int at = findTool(*tip, ti);
      // A tool with the same hwnd and id is replaced in place, so the indexes, current among them,
      // stay right.
      if (at >= 0) tip->tools[at] = toolOf(*ti);
      else tip->tools.push_back(toolOf(*ti));
      return TRUE;
    }
    case TTM_DELTOOL: {
      const int at = findTool(*tip, ti);
      if (at < 0) return 0;
      if (at == tip->current) hide(h, *tip);
      tip->tools.erase(tip->tools.begin() + at);
      // Tools after the erased one move down by one: with current at 3, erasing tool 1 makes it 2.
      if (tip->current == at) tip->current = -1;
      else if (tip->current > at) --tip->current;
      return 0;
    }
    case TTM_NEWTOOLRECT: {
      const int at = findTool(*tip, ti);
      if (at >= 0) tip->tools[at].rect = ti->rect;
      return 0;
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(tip->tools.size());
    case TTM_GETTOOLINFO:
    case TTM_GETTEXT: {
      const int at = findTool(*tip, ti);
      if (at < 0) return FALSE;
      auto* out = reinterpret_cast<TOOLINFO*>(lp);
      const Tool& t = tip->tools[at];
      if (msg == TTM_GETTOOLINFO) {
        out->uFlags = t.flags;
        out->rect = t.rect;
        out->lParam = t.lParam;
      }
      // The caller's buffer takes up to 80 characters, as the desktop's does.
      if (out->lpszText && out->lpszText != LPSTR_TEXTCALLBACK) copyText(t.text, out->lpszText, 80);
      return TRUE;
    }
    case TTM_SETTOOLINFO:
    case TTM_UPDATETIPTEXT: {
      const int at = findTool(*tip, ti);
      if (at < 0) return 0;
      if (msg == TTM_SETTOOLINFO) {
        tip->tools[at] = toolOf(*ti);
      } else {
        tip->tools[at].text = textOf(ti->lpszText);
      }
      // Showing again fits the window to the new text; it also moves the tip to where the cursor
      // is now and restarts the pop timer.
      if (tip->showing && at == tip->current) show(h, *tip);
      return 0;
    }
    case TTM_RELAYEVENT:
      relay(h, *tip, reinterpret_cast<const MSG*>(lp));
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      const int old = tip->maxWidth;
      tip->maxWidth = static_cast<int>(lp);
      return old;
    }
    case TTM_GETMAXTIPWIDTH:
      return tip->maxWidth;
    case TTM_POP:
      hide(h, *tip);
      return 0;
    case TTM_UPDATE:
      if (tip->showing) show(h, *tip);
      return 0;
    default:
      return ::DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace

void registerToolTip() { registerClass(TOOLTIPS_CLASS, &tipProc, CS_SAVEBITS, COLOR_INFOBK); }

}  // namespace platform::commctrl
