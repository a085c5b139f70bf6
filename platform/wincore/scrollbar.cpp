// The "ScrollBar" class: a bar of its own that tells its parent what the
// user did (WM_HSCROLL / WM_VSCROLL with SB_* codes, its handle in lParam)
// and moves only when told to (SBM_SETPOS, SetScrollInfo ...).
#include "platform/wincore/controls_impl.h"

namespace platform::ctl {

namespace {

// What one bar window keeps between messages: model holds the values, tracker holds the mouse
// press in progress, and focus decides whether WM_PAINT adds the focus frame.
struct Bar {
  ScrollModel model;
  ScrollTracker tracker;
  bool focus = false;
};

// The table is made at the first use and never deleted, so it outlives every static object.
StateTable<Bar>& table() {
  static auto* t = new StateTable<Bar>;
  return *t;
}

// Also handed to the scrollMouse functions and scrollRepeat as their callback, so mouse, timer and
// keyboard all report through here. MAKEWPARAM keeps only the low 16 bits of pos.
void sendToParent(HWND self, HWND target, bool vertical, WORD code, int pos) {
  if (!target) return;
  SendMessage(target, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(self));
}

POINT pointOf(LPARAM lp) { return POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}; }

// After the bar's position, range or page changed: while no mouse tracks
// it and its arrows stay as they were, only the thumb's old and new places
// can look different (a live chart moves the thumb on every new bar).
void changed(HWND h, const Bar& b, const ScrollModel& before, BOOL redrawNow) {
  // The caller has already stored the new values; without redrawNow only the repaint is left out.
  if (!redrawNow) return;
  const ScrollModel& after = b.model;
  const bool enabled = IsWindowEnabled(h);
  // A press in progress, an arrow switched on or off, or a bar that starts or stops being
  // scrollable can change more than the thumb, so the whole bar is redrawn.
  if (b.tracker.active() || before.disabledArrows != after.disabledArrows ||
      barScrollable(before, enabled) != barScrollable(after, enabled))
    return redraw(h);
  const RECT r = clientRectOf(h);
  const RECT was = thumbRectOf(r, before), now = thumbRectOf(r, after);
  // A small step in a long range can leave the thumb on the same pixels, and then nothing is
  // invalidated.
  if (EqualRect(&was, &now)) return;
  RECT parts{0, 0, 0, 0};
  UnionRect(&parts, &was, &now);
  // The focus frame is drawn inside the thumb.
  InvalidateRect(h, &parts, FALSE);
}

}  // namespace

// The state lives from WM_NCCREATE to WM_NCDESTROY; a message outside that span finds no entry and
// gets the default handling. Input only informs the parent, and the stored position changes
// through the SBM_ messages.
LRESULT scrollBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto b = table().make(h);
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
    b->model.vertical = (cs->style & SBS_VERT) != 0;
    b->model.max = 100;
    return DefWindowProc(h, msg, wp, lp);
  }
  auto b = table().get(h);
  if (!b) return DefWindowProc(h, msg, wp, lp);
  ScrollModel& m = b->model;
  switch (msg) {
    case WM_NCDESTROY:
      table().drop(h);
      forgetNotifyTarget(h);
      return DefWindowProc(h, msg, wp, lp);
    // Claims the erase as done, so the background does not flash before WM_PAINT draws the bar.
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) {
        const RECT r = clientRectOf(h);
        controlColors(h, dc, WM_CTLCOLORSCROLLBAR);
        // An arrow or page area looks pressed only while the mouse is still over it; sliding off
        // shows it released though tracking goes on.
        SbPart pressed = b->tracker.active() && b->tracker.inside ? b->tracker.part : SbPart::None;
        // A dragged thumb is drawn at trackPos from a copy, because m.pos must stay as it is until
        // the parent sets it.
        ScrollModel shown = m;
        if (b->tracker.part == SbPart::Thumb) shown.pos = m.trackPos;
        drawBar(dc, r, shown, pressed, IsWindowEnabled(h), &ps.rcPaint);
        if (b->focus) {
          RECT th = thumbRectOf(r, shown);
          InflateRect(&th, -2, -2);
          // A thumb of 4 pixels or less in either direction has nothing left after the inset of 2
          // on each side, so it gets no frame.
          if (th.right > th.left && th.bottom > th.top) DrawFocusRect(dc, &th);
        }
      }
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ENABLE:
      redraw(h);
      return 0;
    // Without this a dialog would use the arrow keys to move between its controls.
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      b->focus = msg == WM_SETFOCUS;
      redraw(h);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (GetWindowLong(h, GWL_STYLE) & WS_TABSTOP) SetFocus(h);
      // SetFocus sends messages whose handlers may destroy this window, so it is checked again
      // before tracking starts.
      if (!IsWindow(h)) return 0;
      scrollMouseDown(h, clientRectOf(h), m, b->tracker, pointOf(lp), sendToParent, notifyTarget(h));
      redraw(h);
      return 0;
    case WM_MOUSEMOVE:
      if (b->tracker.active()) {
        scrollMouseMove(h, clientRectOf(h), m, b->tracker, pointOf(lp), sendToParent, notifyTarget(h));
        redraw(h);
      }
      return 0;
    case WM_LBUTTONUP:
      scrollMouseUp(h, m, b->tracker, sendToParent, notifyTarget(h));
      redraw(h);
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the mouse: tracking ends here and the repeat timer stops, or the bar
      // would go on scrolling with no button-up to end it.
      if (b->tracker.active() && reinterpret_cast<HWND>(lp) != h) {
        b->tracker.part = SbPart::None;
        KillTimer(h, kScrollRepeatTimer);
        redraw(h);
      }
      return 0;
    case WM_TIMER:
      if (wp == kScrollRepeatTimer) {
        // WM_TIMER carries no mouse position, so the cursor is asked and converted to client
        // coordinates.
        POINT p{0, 0};
        GetCursorPos(&p);
        ScreenToClient(h, &p);
        scrollRepeat(h, clientRectOf(h), m, b->tracker, p, sendToParent, notifyTarget(h));
      }
      return 0;
    case WM_KEYDOWN: {
      // 0xFFFF stands for a key that does not scroll; such keys send nothing.
      WORD code = 0xFFFF;
      switch (wp) {
        case VK_UP:
        case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN:
        case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: break;
      }
      if (code != 0xFFFF) {
        // A key sends its code and then SB_ENDSCROLL, the way a finished mouse action ends. The
        // bar itself does not move.
        sendToParent(h, notifyTarget(h), m.vertical, code, 0);
        sendToParent(h, notifyTarget(h), m.vertical, SB_ENDSCROLL, 0);
      }
      return 0;
    }
    case SBM_SETPOS: {
      const int old = m.pos;
      const ScrollModel before = m;
      // The cast through intptr_t keeps the sign of a negative position packed into wParam.
      m.pos = m.clamp(static_cast<int>(static_cast<intptr_t>(wp)));
      changed(h, *b, before, static_cast<BOOL>(lp));
      return old;
    }
    case SBM_GETPOS:
      return m.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      const int old = m.pos;
      const ScrollModel before = m;
      m.min = static_cast<int>(static_cast<intptr_t>(wp));
      // The range cannot be inverted: a minimum of 50 with a maximum of 20 becomes 50 to 50, and
      // the position is then clamped into it.
      m.max = std::max(m.min, static_cast<int>(lp));
      m.pos = m.clamp(m.pos);
      changed(h, *b, before, msg == SBM_SETRANGEREDRAW);
      return old;
    }
    case SBM_GETRANGE:
      // Either pointer may be null when the caller wants only one end.
      if (auto* lo = reinterpret_cast<int*>(wp)) *lo = m.min;
      if (auto* hi = reinterpret_cast<int*>(lp)) *hi = m.max;
      return 0;
    case SBM_ENABLE_ARROWS:
      m.disabledArrows = static_cast<UINT>(wp) & ESB_DISABLE_BOTH;
      redraw(h);
      return TRUE;
    case SBM_SETSCROLLINFO: {
      const auto* si = reinterpret_cast<const SCROLLINFO*>(lp);
      if (!si) return m.pos;
      const ScrollModel before = m;
      // The copy taken before setInfo lets changed() compare the old and new thumb places. The
      // answer is the position after the update, unlike SBM_SETPOS, which answers the old one.
      m.setInfo(*si);
      changed(h, *b, before, static_cast<BOOL>(wp));
      return m.pos;
    }
    case SBM_GETSCROLLINFO: {
      auto* si = reinterpret_cast<SCROLLINFO*>(lp);
      if (!si) return FALSE;
      m.getInfo(*si);
      return TRUE;
    }
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace platform::ctl
