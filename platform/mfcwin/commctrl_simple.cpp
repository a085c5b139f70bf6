// The up-down control, the progress bar and the track bar.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/mfcwin/commctrl_impl.h"

namespace platform::commctrl {
namespace {

// Implements small common controls as window procedures that keep their state in a per-class
// registry keyed by window handle. WM_NCCREATE makes the record and WM_NCDESTROY drops it; in
// between, each message looks it up, changes it and either repaints or tells the parent. User
// input on the up-down and the track bar ends in WM_HSCROLL or WM_VSCROLL messages to the parent,
// while positions set by message send no scroll message. The up-down may also mirror its number in
// a buddy window and reads the text back before it steps. Painting derives the geometry afresh
// from the client rectangle, with nothing cached.
void arrow(HDC dc, const RECT& r, int dir, COLORREF colour) {
  // dir: 0 up, 1 down, 2 left, 3 right; a small filled triangle.
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // Four one-pixel strips build the triangle. Pointing up, their widths are 1, 3, 5 and 7 pixels
  // going down; the other directions mirror or turn that.
  for (int i = 0; i < 4; ++i) {
    RECT line{};
    switch (dir) {
      case 0: line = RECT{cx - i, cy - 2 + i, cx + i + 1, cy - 1 + i}; break;
      case 1: line = RECT{cx - 3 + i, cy - 1 + i, cx + 4 - i, cy + i}; break;
      case 2: line = RECT{cx - 2 + i, cy - i, cx - 1 + i, cy + i + 1}; break;
      default: line = RECT{cx - 1 + i, cy - 3 + i, cx + i, cy + 4 - i}; break;
    }
    fill(dc, line, colour);
  }
}

// ----- Up-down --------------------------------------------------------------------------

struct UpDown {
  // With these defaults the up arrow lowers the position, because step() moves towards upper, not
  // towards the larger number.
  int lower = 100, upper = 0;  // the desktop's default range runs backwards
  int pos = 0;
  int base = 10;
  HWND buddy = nullptr;
  // A mouse click steps by the first entry's nInc; the arrow keys step by 1 whatever this list
  // holds.
  std::vector<UDACCEL> accel{{0, 1}};
  // -1 while no button is held; WM_PAINT compares it with the half being drawn.
  int pressed = -1;  // 0 the up (or right) half, 1 the other
  // Set once the buddy has been looked up or given explicitly, so the automatic lookup runs at
  // most once.
  bool buddyResolved = false;
};

Registry<UpDown>& updowns() {
  static Registry<UpDown> r;
  return r;
}

DWORD styleOf(HWND h) { return static_cast<DWORD>(::GetWindowLong(h, GWL_STYLE)); }

// The range may run backwards, and std::clamp needs its low bound first, so the ends are sorted
// here. With lower 100 and upper 0, a value of 120 becomes 100.
int clampPos(const UpDown& u, int v) {
  const int lo = std::min(u.lower, u.upper), hi = std::max(u.lower, u.upper);
  return std::clamp(v, lo, hi);
}

void attachToBuddy(HWND h, UpDown& u);

// An automatic buddy is the control before it in z-order (the dialog's tab
// order), looked up once the parent has made all its controls.
void ensureBuddy(HWND h, UpDown& u) {
  // An explicit buddy, a missing UDS_AUTOBUDDY style or an earlier lookup each end the search
  // here.
  if (u.buddy || !(styleOf(h) & UDS_AUTOBUDDY) || u.buddyResolved) return;
  // Marked before the lookup so that a failed search isn't repeated, and so that attachToBuddy
  // narrows an automatic buddy only once.
  u.buddyResolved = true;
  u.buddy = ::GetWindow(h, GW_HWNDPREV);
  if (u.buddy) attachToBuddy(h, u);
}

void showInBuddy(HWND h, UpDown& u) {
  ensureBuddy(h, u);
  if (!u.buddy || !(styleOf(h) & UDS_SETBUDDYINT)) return;
  char buf[40];
  // Hexadecimal goes through unsigned, so a negative position shows as its 32-bit pattern: -1
  // becomes 0xFFFFFFFF.
  if (u.base == 16)
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(u.pos));
  else
    std::snprintf(buf, sizeof buf, "%d", u.pos);
  ::SetWindowText(u.buddy, buf);
}

// The position the buddy's text shows, when it shows one.
bool readBuddy(HWND h, UpDown& u) {
  ensureBuddy(h, u);
  // With no buddy text to read, the stored position is the answer, and that counts as success.
  if (!u.buddy || !(styleOf(h) & UDS_SETBUDDYINT)) return true;
  char buf[64] = {};
  ::GetWindowText(u.buddy, buf, sizeof buf);
  std::string s;
  // Digit grouping is dropped before parsing, so "1,234" reads as 1234.
  for (const char* p = buf; *p; ++p)
    if (*p != ',' && *p != ' ') s += *p;
  if (s.empty()) return false;
  char* end = nullptr;
  // Base 16 accepts the 0x prefix that showInBuddy writes.
  const long v = std::strtol(s.c_str(), &end, u.base == 16 ? 16 : 10);
  // Trailing characters reject the whole text: "12a" fails and does not become 12. On every
  // failing path u.pos keeps its last good value.
  if (*end != '\0') return false;
  const int lo = std::min(u.lower, u.upper), hi = std::max(u.lower, u.upper);
  // Compared as long, before the narrowing to int. Text outside the range is refused, not clamped.
  if (v < lo || v > hi) return false;
  u.pos = static_cast<int>(v);
  return true;
}

void step(HWND h, bool towardsUpper, int amount) {
  UpDown* u = updowns().get(h);
  if (!u) return;
  // The user may have typed into the buddy since the last step, so its number is taken up first.
  // If it can't be read, the step starts from the stored position.
  readBuddy(h, *u);
  NMUPDOWN nm{};
  // The parent sees the position before the step and the proposed change. For a range of 0 to 10
  // the up arrow proposes +1; for lower 100 and upper 0 it proposes -1.
  nm.iPos = u->pos;
  // The arrow towards the upper end of the range: plus when it is larger.
  nm.iDelta = (towardsUpper ? 1 : -1) * amount * (u->upper >= u->lower ? 1 : -1);
  if (notify(h, UDN_DELTAPOS, &nm.hdr)) return;  // the parent keeps the position
  // The parent's handler may have destroyed the control, so the record is fetched again before
  // use.
  if (!(u = updowns().get(h))) return;
  // The delta is read back from nm because the parent may have altered it in its handler.
  int next = u->pos + nm.iDelta;
  const int lo = std::min(u->lower, u->upper), hi = std::max(u->lower, u->upper);
  // Going past one end lands exactly on the other when wrapping; the excess is not carried over.
  // In a range of 0 to 10, 10 + 1 gives 0 with UDS_WRAP and 10 without.
  if (next < lo || next > hi) next = (styleOf(h) & UDS_WRAP) ? (next < lo ? hi : lo) : std::clamp(next, lo, hi);
  if (next != u->pos) {
    u->pos = next;
    showInBuddy(h, *u);
  }
  // The parent is told even when the position stayed put at a limit. The message holds only the
  // low 16 bits of the position, so a parent with a larger range must ask with UDM_GETPOS32.
  const UINT msg = (styleOf(h) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
  if (HWND parent = ::GetParent(h)) {
    ::SendMessage(parent, msg, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(u->pos)), reinterpret_cast<LPARAM>(h));
    ::SendMessage(parent, msg, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(u->pos)), reinterpret_cast<LPARAM>(h));
  }
}

void attachToBuddy(HWND h, UpDown& u) {
  const DWORD style = styleOf(h);
  // Without an alignment style both windows stay where they are.
  if (!u.buddy || !(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
  RECT b;
  ::GetWindowRect(u.buddy, &b);
  // The buddy's rectangle is in screen coordinates, while MoveWindow wants the parent's client
  // coordinates for a child.
  POINT tl{b.left, b.top};
  ::ScreenToClient(::GetParent(h), &tl);
  RECT me;
  ::GetClientRect(h, &me);
  // A control created with no width gets 16 pixels. A right-aligned buddy 100 wide then shrinks to
  // 84 and the arrows take the last 16, so the pair fills the old space.
  const int w = me.right > 0 ? me.right : 16;
  const int bw = b.right - b.left, bh = b.bottom - b.top;
  // The buddy gives up the width the arrows take beside it.
  if (style & UDS_ALIGNRIGHT) {
    ::MoveWindow(u.buddy, tl.x, tl.y, std::max(0, bw - w), bh, TRUE);
    ::MoveWindow(h, tl.x + bw - w, tl.y, w, bh, TRUE);
  } else {
    ::MoveWindow(u.buddy, tl.x + w, tl.y, std::max(0, bw - w), bh, TRUE);
    ::MoveWindow(h, tl.x, tl.y, w, bh, TRUE);
  }
}

// Half 0 is the one that steps towards upper: the right one when horizontal, the top one
// otherwise. Painting and hit testing both use this, so they agree. The halves share the mid line
// without overlapping; a height of 21 splits into 10 and 11.
RECT halfRect(HWND h, int half) {
  RECT r;
  ::GetClientRect(h, &r);
  if (styleOf(h) & UDS_HORZ) {
    const int mid = (r.left + r.right) / 2;
    return half == 0 ? RECT{mid, r.top, r.right, r.bottom} : RECT{r.left, r.top, mid, r.bottom};
  }
  const int mid = (r.top + r.bottom) / 2;
  return half == 0 ? RECT{r.left, r.top, r.right, mid} : RECT{r.left, mid, r.right, r.bottom};
}

LRESULT updownProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // Window creation fails unless this message returns TRUE.
    case WM_NCCREATE:
      updowns().make(h);
      return TRUE;
    case WM_NCDESTROY:
      updowns().drop(h);
      return 0;
    default:
      break;
  }
  UpDown* u = updowns().get(h);
  // A window without a record, before creation or after destruction, gets default handling.
  if (!u) return ::DefWindowProc(h, msg, wp, lp);
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(h, &ps);
      const bool horz = (styleOf(h) & UDS_HORZ) != 0;
      for (int half = 0; half < 2; ++half) {
        const RECT r = halfRect(h, half);
        fill(dc, r, ::GetSysColor(COLOR_BTNFACE));
        // The held half swaps its light and shadow edges, which makes it look pushed in.
        const bool down = u->pressed == half;
        frame3d(dc, r, ::GetSysColor(down ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT),
                ::GetSysColor(down ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW));
        const COLORREF ink = ::GetSysColor(::IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
        arrow(dc, r, horz ? (half == 0 ? 3 : 2) : (half == 0 ? 0 : 1), ink);
      }
      ::EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // WM_PAINT fills both halves completely, so erasing first would only cause flicker.
      return 1;
    case WM_LBUTTONDOWN: {
      const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      const RECT up = halfRect(h, 0);
      // A point outside the first half counts as the second, without a test of its own.
      u->pressed = ::PtInRect(&up, p) ? 0 : 1;
      ::InvalidateRect(h, nullptr, FALSE);
      ::SetCapture(h);
      // Capture is taken before this call so that the release reaches the control even outside its
      // window. The step comes last because the parent's handlers may destroy the control, after
      // which u must not be used.
      step(h, u->pressed == 0, u->accel.empty() ? 1 : static_cast<int>(u->accel[0].nInc));
      return 0;
    }
    case WM_LBUTTONUP:
      if (::GetCapture() == h) ::ReleaseCapture();
      u->pressed = -1;
      ::InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_KEYDOWN:
      if (wp == static_cast<WPARAM>(VK_UP) || wp == static_cast<WPARAM>(VK_RIGHT)) step(h, true, 1);
      if (wp == static_cast<WPARAM>(VK_DOWN) || wp == static_cast<WPARAM>(VK_LEFT)) step(h, false, 1);
      return 0;
    case UDM_SETRANGE:
      // The low word is upper and the high word lower. The casts through SHORT keep the sign, so
      // 0xFFFF is read as -1.
      u->upper = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lp)));
      u->lower = static_cast<SHORT>(HIWORD(static_cast<DWORD>(lp)));
      u->pos = clampPos(*u, u->pos);
      return 0;
    case UDM_SETRANGE32:
      u->lower = static_cast<int>(wp);
      u->upper = static_cast<int>(lp);
      u->pos = clampPos(*u, u->pos);
      return 0;
    case UDM_GETRANGE:
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(u->upper), static_cast<WORD>(u->lower)));
    case UDM_GETRANGE32:
      // Either pointer may be null when the caller wants only one end.
      if (wp) *reinterpret_cast<int*>(wp) = u->lower;
      if (lp) *reinterpret_cast<int*>(lp) = u->upper;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      const int old = u->pos;
      // UDM_SETPOS carries a signed 16-bit value and UDM_SETPOS32 a full int. Both are clamped
      // into the range, and both return the previous position.
      u->pos = clampPos(*u, msg == UDM_SETPOS ? static_cast<SHORT>(LOWORD(static_cast<DWORD>(lp))) : static_cast<int>(lp));
      showInBuddy(h, *u);
      return old;
    }
    case UDM_GETPOS: {
      const bool ok = readBuddy(h, *u);
      // The high word is the error flag. If the position is 5 and the buddy holds unreadable text,
      // the result is 0x00010005.
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(u->pos), ok ? 0 : 1));
    }
    case UDM_GETPOS32: {
      const bool ok = readBuddy(h, *u);
      if (lp) *reinterpret_cast<BOOL*>(lp) = ok ? FALSE : TRUE;
      return u->pos;
    }
    case UDM_SETBUDDY: {
      HWND old = u->buddy;
      // Counts as resolved even for a null handle, so UDS_AUTOBUDDY doesn't bring a buddy back
      // after the caller has removed it.
      u->buddyResolved = true;
      u->buddy = reinterpret_cast<HWND>(wp);
      attachToBuddy(h, *u);
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
      ensureBuddy(h, *u);
      return reinterpret_cast<LRESULT>(u->buddy);
    case UDM_SETBASE: {
      // Other bases are refused with 0, which can't be mistaken for a previous base.
      if (wp != 10 && wp != 16) return 0;
      const int old = u->base;
      u->base = static_cast<int>(wp);
      // Rewrites the text in the new base: position 255 changes from 255 to 0xFF.
      showInBuddy(h, *u);
      return old;
    }
    case UDM_GETBASE:
      return u->base;
    case UDM_SETACCEL: {
      const auto* a = reinterpret_cast<const UDACCEL*>(lp);
      if (!a || wp == 0) return FALSE;
      u->accel.assign(a, a + wp);
      return TRUE;
    }
    case UDM_GETACCEL: {
      auto* a = reinterpret_cast<UDACCEL*>(lp);
      // Copies no more than the caller has room for, yet returns the full count, so a caller can
      // ask for the size first.
      const size_t n = std::min(static_cast<size_t>(wp), u->accel.size());
      for (size_t i = 0; a && i < n; ++i) a[i] = u->accel[i];
      return static_cast<LRESULT>(u->accel.size());
    }
    default:
      return ::DefWindowProc(h, msg, wp, lp);
  }
}

// ----- Progress bar -------------------------------------------------------------------------

struct Progress {
  int low = 0, high = 100, pos = 0, step = 10;
  // CLR_DEFAULT is resolved to a system colour at paint time, so a later change of system colours
  // is picked up by the next paint.
  COLORREF bar = CLR_DEFAULT, back = CLR_DEFAULT;
};

Registry<Progress>& progresses() {
  static Registry<Progress> r;
  return r;
}

LRESULT progressProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE:
      progresses().make(h);
      return TRUE;
    case WM_NCDESTROY:
      progresses().drop(h);
      return 0;
    default:
      break;
  }
  Progress* p = progresses().get(h);
  if (!p) return ::DefWindowProc(h, msg, wp, lp);
  // Shared by the messages that move the bar. It returns the old position, which they pass on as
  // their result, and repaints only on a change. The inner max keeps std::clamp valid when high is
  // below low; the position then becomes low.
  auto setPos = [&](int v) {
    const int old = p->pos;
    p->pos = std::clamp(v, p->low, std::max(p->low, p->high));
    if (old != p->pos) ::InvalidateRect(h, nullptr, FALSE);
    return old;
  };
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(h, &ps);
      RECT r;
      ::GetClientRect(h, &r);
      fill(dc, r, p->back == CLR_DEFAULT ? ::GetSysColor(COLOR_BTNFACE) : p->back);
      // At least 1, so an empty range doesn't divide by zero below.
      const int span = std::max(1, p->high - p->low);
      const bool vertical = (::GetWindowLong(h, GWL_STYLE) & static_cast<LONG>(PBS_VERTICAL)) != 0;
      const COLORREF bar = p->bar == CLR_DEFAULT ? ::GetSysColor(COLOR_HIGHLIGHT) : p->bar;
      // The filled part is in proportion to the position: 200 pixels wide with range 0 to 50 and
      // position 10 gives 40 pixels. A vertical bar grows from the bottom.
      RECT done = r;
      if (vertical)
        done.top = r.bottom - MulDiv(r.bottom - r.top, p->pos - p->low, span);
      else
        done.right = r.left + MulDiv(r.right - r.left, p->pos - p->low, span);
      if (::GetWindowLong(h, GWL_STYLE) & static_cast<LONG>(PBS_SMOOTH) || vertical) {
        fill(dc, done, bar);
      } else {
        // Blocks as wide as two thirds of the height, with a gap.
        const int bw = std::max(2, (r.bottom - r.top) * 2 / 3);
        for (int x = done.left; x < done.right; x += bw + 2)
          fill(dc, RECT{x, done.top + 1, std::min<int>(x + bw, done.right), done.bottom - 1}, bar);
      }
      ::EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case PBM_SETRANGE: {
      const LRESULT old = MAKELPARAM(p->low, p->high);
      // These words are unsigned, unlike the up-down's, so this message can't set a negative
      // limit; PBM_SETRANGE32 can.
      p->low = LOWORD(static_cast<DWORD>(lp));
      p->high = HIWORD(static_cast<DWORD>(lp));
      // Pulls the position into the new range. The repaint that follows is unconditional because
      // the same position now fills a different share.
      setPos(p->pos);
      ::InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    case PBM_SETRANGE32: {
      const LRESULT old = MAKELPARAM(p->low, p->high);
      p->low = static_cast<int>(wp);
      p->high = static_cast<int>(lp);
      setPos(p->pos);
      ::InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    case PBM_GETRANGE:
      // The structure is optional; wp alone chooses which limit is returned.
      if (auto* range = reinterpret_cast<PBRANGE*>(lp)) *range = PBRANGE{p->low, p->high};
      return wp ? p->low : p->high;
    case PBM_SETPOS:
      return setPos(static_cast<int>(wp));
    case PBM_DELTAPOS:
      // Stops at the ends of the range, whereas PBM_STEPIT starts over.
      return setPos(p->pos + static_cast<int>(wp));
    case PBM_SETSTEP: {
      const int old = p->step;
      p->step = static_cast<int>(wp);
      return old;
    }
    case PBM_STEPIT: {
      // Landing exactly on high stays there; only going beyond wraps, and the excess is kept. With
      // range 0 to 100 and step 10, position 95 goes to 5.
      int next = p->pos + p->step;
      // Past the end it starts over, as a busy indicator does.
      if (next > p->high) next = p->low + (next - p->high);
      return setPos(next);
    }
    case PBM_GETPOS:
      return p->pos;
    case PBM_SETBARCOLOR: {
      const COLORREF old = p->bar;
      p->bar = static_cast<COLORREF>(lp);
      ::InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    case PBM_SETBKCOLOR: {
      const COLORREF old = p->back;
      p->back = static_cast<COLORREF>(lp);
      ::InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    default:
      return ::DefWindowProc(h, msg, wp, lp);
  }
}

// ----- Track bar ----------------------------------------------------------------------------

struct Track {
  int low = 0, high = 100, pos = 0, page = 20, line = 1, ticFreq = 1;
  bool dragging = false;
};

Registry<Track>& tracks() {
  static Registry<Track> r;
  return r;
}

// The thumb's length along the track. Half of it is left free at each end, so the thumb's centre
// runs from 5 to the client length minus 5.
constexpr int kThumb = 10;

bool verticalTrack(HWND h) { return (::GetWindowLong(h, GWL_STYLE) & static_cast<LONG>(TBS_VERT)) != 0; }

// The channel's length in pixels and where the thumb's centre is.
int thumbAt(HWND h, const Track& t) {
  RECT r;
  ::GetClientRect(h, &r);
  const int len = (verticalTrack(h) ? r.bottom - r.top : r.right - r.left) - kThumb;
  const int span = std::max(1, t.high - t.low);
  // For a client 110 long and a range of 0 to 100, position 50 puts the centre at 5 + 50 = 55.
  // posAt is the inverse.
  return kThumb / 2 + MulDiv(std::max(0, len), t.pos - t.low, span);
}

int posAt(HWND h, const Track& t, POINT p) {
  RECT r;
  ::GetClientRect(h, &r);
  // At least 1 because it is the divisor here; in thumbAt the divisor is the range instead.
  const int len = std::max(1, (verticalTrack(h) ? r.bottom - r.top : r.right - r.left) - kThumb);
  const int at = (verticalTrack(h) ? p.y : p.x) - kThumb / 2;
  // The clamp also handles a drag beyond the window, where the pointer coordinate can be negative
  // or past the end.
  return std::clamp(t.low + MulDiv(at, t.high - t.low, len), t.low, t.high);
}

// Passes the control's handle in lParam, by which the parent tells it from its own scroll bars.
// The position is cut to 16 bits, so larger values need TBM_GETPOS.
void scrollNotify(HWND h, WORD code, int pos) {
  if (HWND parent = ::GetParent(h))
    ::SendMessage(parent, verticalTrack(h) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
                  reinterpret_cast<LPARAM>(h));
}

// The path for user moves. The new position is stored before the parent hears of it, so TBM_GETPOS
// from its handler agrees. The message goes out even when the position was already at the limit.
void moveTo(HWND h, Track& t, int pos, WORD code) {
  pos = std::clamp(pos, t.low, t.high);
  if (pos != t.pos) {
    t.pos = pos;
    ::InvalidateRect(h, nullptr, FALSE);
  }
  scrollNotify(h, code, t.pos);
}

LRESULT trackProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE:
      tracks().make(h);
      return TRUE;
    case WM_NCDESTROY:
      tracks().drop(h);
      return 0;
    default:
      break;
  }
  Track* t = tracks().get(h);
  if (!t) return ::DefWindowProc(h, msg, wp, lp);
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(h, &ps);
      RECT r;
      ::GetClientRect(h, &r);
      fill(dc, r, ::GetSysColor(COLOR_BTNFACE));
      const bool v = verticalTrack(h);
      const int mid = v ? (r.left + r.right) / 2 : (r.top + r.bottom) / 2;
      const RECT channel = v ? RECT{mid - 2, r.top + kThumb / 2, mid + 2, r.bottom - kThumb / 2}
                             : RECT{r.left + kThumb / 2, mid - 2, r.right - kThumb / 2, mid + 2};
      frame3d(dc, channel, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
      // The same function serves the hit test in WM_LBUTTONDOWN, so the thumb is grabbed where it
      // is drawn.
      const int at = thumbAt(h, *t);
      const RECT thumb = v ? RECT{mid - 8, at - kThumb / 2, mid + 8, at + kThumb / 2}
                           : RECT{at - kThumb / 2, mid - 8, at + kThumb / 2, mid + 8};
      fill(dc, thumb, ::GetSysColor(COLOR_BTNFACE));
      frame3d(dc, thumb, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_3DDKSHADOW));
      ::EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_GETDLGCODE:
      // Without this a dialog would use the arrow keys to move the focus instead of passing them
      // on.
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
      ::SetFocus(h);
      const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      const int at = thumbAt(h, *t);
      const int c = verticalTrack(h) ? p.y : p.x;
      // Only the distance along the track counts, so a press beside the thumb but level with it
      // also grabs it.
      if (std::abs(c - at) <= kThumb / 2) {
        t->dragging = true;
        ::SetCapture(h);
      } else {
        // A press elsewhere moves one page towards the pointer, not to it. With page 20 and
        // position 50, a press beyond the thumb gives 70. The gesture is complete at once, so the
        // end message follows directly.
        moveTo(h, *t, t->pos + (c < at ? -t->page : t->page), c < at ? TB_PAGEUP : TB_PAGEDOWN);
        scrollNotify(h, TB_ENDTRACK, t->pos);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      // The thumb's centre goes to the pointer; where on the thumb it was grabbed isn't
      // remembered.
      if (t->dragging) moveTo(h, *t, posAt(h, *t, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}), TB_THUMBTRACK);
      return 0;
    case WM_LBUTTONUP:
      // After a page click there is nothing left to finish, so the release stays silent.
      if (t->dragging) {
        t->dragging = false;
        if (::GetCapture() == h) ::ReleaseCapture();
        scrollNotify(h, TB_THUMBPOSITION, t->pos);
        scrollNotify(h, TB_ENDTRACK, t->pos);
      }
      return 0;
    case WM_KEYDOWN: {
      const int vk = static_cast<int>(wp);
      // Marks a key the track bar doesn't handle; such a key sends nothing.
      WORD code = 0xFFFF;
      int next = t->pos;
      if (vk == VK_LEFT || vk == VK_UP) { next -= t->line; code = TB_LINEUP; }
      else if (vk == VK_RIGHT || vk == VK_DOWN) { next += t->line; code = TB_LINEDOWN; }
      else if (vk == VK_PRIOR) { next -= t->page; code = TB_PAGEUP; }
      else if (vk == VK_NEXT) { next += t->page; code = TB_PAGEDOWN; }
      else if (vk == VK_HOME) { next = t->low; code = TB_TOP; }
      else if (vk == VK_END) { next = t->high; code = TB_BOTTOM; }
      if (code != 0xFFFF) {
        moveTo(h, *t, next, code);
        scrollNotify(h, TB_ENDTRACK, t->pos);
      }
      return 0;
    }
    case TBM_GETPOS:
      return t->pos;
    case TBM_GETRANGEMIN:
      return t->low;
    case TBM_GETRANGEMAX:
      return t->high;
    case TBM_SETPOS:
      // Set by program: clamped, with no message to the parent. Here and in the range messages wp
      // says whether to repaint.
      t->pos = std::clamp(static_cast<int>(lp), t->low, t->high);
      if (wp) ::InvalidateRect(h, nullptr, FALSE);
      return 0;
    case TBM_SETRANGE:
      t->low = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lp)));
      t->high = static_cast<SHORT>(HIWORD(static_cast<DWORD>(lp)));
      // The max keeps the clamp's bounds in order if the caller passes a high below low.
      t->pos = std::clamp(t->pos, t->low, std::max(t->low, t->high));
      if (wp) ::InvalidateRect(h, nullptr, FALSE);
      return 0;
    case TBM_SETRANGEMIN:
      t->low = static_cast<int>(lp);
      t->pos = std::max(t->pos, t->low);
      if (wp) ::InvalidateRect(h, nullptr, FALSE);
      return 0;
    case TBM_SETRANGEMAX:
      t->high = static_cast<int>(lp);
      t->pos = std::min(t->pos, t->high);
      if (wp) ::InvalidateRect(h, nullptr, FALSE);
      return 0;
    case TBM_SETPAGESIZE: {
      const int old = t->page;
      t->page = static_cast<int>(lp);
      return old;
    }
    case TBM_GETPAGESIZE:
      return t->page;
    case TBM_SETLINESIZE: {
      const int old = t->line;
      t->line = static_cast<int>(lp);
      return old;
    }
    case TBM_GETLINESIZE:
      return t->line;
    case TBM_SETTICFREQ:
      t->ticFreq = static_cast<int>(wp);
      return 0;
    default:
      return ::DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace

// These functions have external linkage, unlike the rest of the code here, and tie each class name
// to its procedure.
void registerUpDown() { registerClass(UPDOWN_CLASS, &updownProc, 0, COLOR_BTNFACE); }
void registerProgress() { registerClass(PROGRESS_CLASS, &progressProc, 0, COLOR_BTNFACE); }
void registerTrackBar() { registerClass(TRACKBAR_CLASS, &trackProc, 0, COLOR_BTNFACE); }

}  // namespace platform::commctrl
