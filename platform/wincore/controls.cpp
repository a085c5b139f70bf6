// What the standard controls share: class registration, the parent talk,
// colours and frames, the scroll-bar model with its mouse tracking and the
// scroll-bar calls, folder listings for LB_DIR.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>

#include <dirent.h>
#include <sys/stat.h>

#include "platform/base/path.h"
#include "platform/wincore/controls_impl.h"
#include "platform/wincore/window_impl.h"

namespace platform::ctl {

namespace {

// Guards the map from a control to the window that takes its notifications in place of its parent.
// notifyTarget drops the lock before it returns, so notify and controlColors send their messages
// without holding it.
std::mutex targetsMutex;
// The map is allocated once and never freed, so a control torn down during static destruction can
// still look itself up here. ownBars() and plainBars() follow the same pattern.
std::unordered_map<HWND, HWND>& targets() {
  static auto* t = new std::unordered_map<HWND, HWND>;
  return *t;
}

// Guards the models registered through registerOwnBars. Code that also needs plainMutex releases
// this one first, so the two locks never nest and cannot deadlock against each other.
std::mutex barsMutex;
std::unordered_map<HWND, OwnBars>& ownBars() {
  static auto* b = new std::unordered_map<HWND, OwnBars>;
  return *b;
}

// The bars of windows that leave drawing them to the window core.
struct PlainBars {
  // A new bar runs from 0 to 100 with no page and counts as shown. plainBarState hands out the
  // same values for a window that has no entry yet, so the two places must agree.
  ScrollModel horz{0, 100, 0, 0, 0, 0, false, true};
  ScrollModel vert{0, 100, 0, 0, 0, 0, true, true};
  ScrollTracker tracker;  // the bar the mouse pressed, while it is held
  // Which of the two bars the tracker belongs to; it has meaning only while the tracker is active.
  // One tracker serves both bars because the mouse can hold just one at a time.
  bool trackingVertical = true;
};
// Must not be held while a message goes out: a WM_VSCROLL handler that calls SetScrollInfo comes
// back through barModel and locks it again, and std::mutex is not recursive.
std::mutex plainMutex;
// Entries are made on first use by barModel or plainBarPress and dropped by forgetPlainBars or
// forgetOwnBars. Map nodes do not move, so a model pointer survives the insertion of other windows
// but not the erasure of its own.
std::map<HWND, PlainBars>& plainBars() {
  static auto* b = new std::map<HWND, PlainBars>;
  return *b;
}

}  // namespace

// Repeated calls are harmless: the once flag lets the table be registered a single time. The flag
// is local to the function, which lets the static initializer below call it while the library
// loads.
void registerControlClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct Def {
      const char* name;
      WNDPROC proc;
      UINT style;
    };
    // ListBox and ComboLBox share one window procedure and differ in style: the drop-down list
    // saves the bits beneath it instead of using the parent's DC.
    const Def defs[] = {
        {"Button", buttonProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW},
        {"Static", staticProc, CS_DBLCLKS | CS_PARENTDC},
        {"Edit", editProc, CS_DBLCLKS | CS_PARENTDC},
        {"ListBox", listBoxProc, CS_DBLCLKS | CS_PARENTDC},
        {"ComboLBox", listBoxProc, CS_DBLCLKS | CS_SAVEBITS},
        {"ComboBox", comboBoxProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW},
        {"ScrollBar", scrollBarProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW},
    };
    for (const Def& d : defs) {
      WNDCLASS wc{};
      // CS_GLOBALCLASS makes the class visible to other modules, not just to the one that
      // registers it.
      wc.style = d.style | CS_GLOBALCLASS;
      wc.lpfnWndProc = d.proc;
      wc.lpszClassName = d.name;
      RegisterClass(&wc);
    }
  });
}

namespace {
// The classes exist as soon as the library is loaded, as the system's do.
const bool registered = [] {
  registerControlClasses();
  return true;
}();
}  // namespace

// A target set with setNotifyTarget wins as long as that window still exists; a stale entry is
// passed over and the parent answers instead. The result is null when there is neither.
HWND notifyTarget(HWND control) {
  {
    std::lock_guard lk(targetsMutex);
    auto it = targets().find(control);
    if (it != targets().end() && IsWindow(it->second)) return it->second;
  }
  return GetParent(control);
}

// Setting a target again replaces the earlier one. The entry stays until forgetNotifyTarget, even
// if the target window goes away first.
void setNotifyTarget(HWND control, HWND target) {
  std::lock_guard lk(targetsMutex);
  targets()[control] = target;
}

void forgetNotifyTarget(HWND control) {
  std::lock_guard lk(targetsMutex);
  targets().erase(control);
}

// Sends WM_COMMAND with the control id in the low word and the code in the high word. This is
// synchronous, so the target's handler has run, and may have changed the control, by the time it
// returns.
void notify(HWND control, WORD code) {
  HWND target = notifyTarget(control);
  if (!target) return;
  const int id = GetDlgCtrlID(control);
  SendMessage(target, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

HFONT fontOr(HFONT font) { return font ? font : reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// Sets default colours, then lets the notify target change them and supply a brush through the
// WM_CTLCOLOR message. The brush belongs to the target or to the GetSysColorBrush cache, so the
// caller must not delete it.
HBRUSH controlColors(HWND control, HDC dc, UINT msg) {
  const bool windowLike = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
  SetTextColor(dc, sys(COLOR_WINDOWTEXT));
  SetBkColor(dc, sys(windowLike ? COLOR_WINDOW : COLOR_3DFACE));
  HWND target = notifyTarget(control);
  HBRUSH brush = nullptr;
  if (target) brush = reinterpret_cast<HBRUSH>(SendMessage(target, msg, reinterpret_cast<WPARAM>(dc),
                                                           reinterpret_cast<LPARAM>(control)));
  // A handler that does not deal with the message may return zero or a value that is no brush. It
  // may also have changed the DC's colours by then, so text and background are set back together
  // with the default brush.
  if (!brush || GetObjectType(reinterpret_cast<HGDIOBJ>(brush)) != OBJ_BRUSH) {
    SetTextColor(dc, sys(COLOR_WINDOWTEXT));
    SetBkColor(dc, sys(windowLike ? COLOR_WINDOW : COLOR_3DFACE));
    brush = GetSysColorBrush(windowLike ? COLOR_WINDOW : COLOR_3DFACE);
  }
  return brush;
}

std::string textOf(HWND hwnd) {
  const int n = GetWindowTextLength(hwnd);
  if (n <= 0) return {};
  // One extra byte leaves room for the terminator that GetWindowText writes; the resize below cuts
  // the string to the count really copied, which can be less than the length asked for earlier.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  const int got = GetWindowText(hwnd, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(0, got)));
  return s;
}

// Compares with the text kept in the window record, under the model lock, instead of copying it
// out through GetWindowText. An unknown window gives false, and a null t stands for empty text.
bool storedTextIs(HWND hwnd, const char* t) {
  using namespace platform::wincore;
  Window* w = windowOfQuiet(hwnd);
  if (!w) return false;
  std::lock_guard lk(model().m);
  return w->text == (t ? t : "");
}

RECT clientRectOf(HWND hwnd) {
  RECT r{0, 0, 0, 0};
  GetClientRect(hwnd, &r);
  return r;
}

COLORREF sys(int index) { return GetSysColor(index); }

// Appends to the template, so the order of calls is the order of its controls. WS_CHILD and
// WS_VISIBLE are added to the given style, and coordinates are narrowed to 16 bits and must fit.
void addControl(platform::res::DialogTemplate& t, const char* cls, int id, const char* text, int x, int y, int cx,
                int cy, DWORD style) {
  platform::res::DialogControl c;
  c.className = cls;
  c.id = id;
  c.text = text;
  c.x = static_cast<int16_t>(x);
  c.y = static_cast<int16_t>(y);
  c.cx = static_cast<int16_t>(cx);
  c.cy = static_cast<int16_t>(cy);
  c.style = WS_CHILD | WS_VISIBLE | style;
  t.controls.push_back(c);
}

void fillRect(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void frameRect(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FrameRect(dc, &r, b);
  DeleteObject(b);
}

// LineTo leaves out the end point, so callers pass an end one past the last pixel they want. From
// x 5 to x 6 on one row draws a single pixel.
void line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  // The pen has to leave the DC before it is deleted, as GDI does not free an object that is still
  // selected.
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The top and left strips stop one pixel short, so the top-right and bottom-left corners belong to
// the bottomRight colour. An empty rectangle draws nothing.
void frame3d(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  fillRect(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
  fillRect(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
  fillRect(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
  fillRect(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
}

int lineHeight(HDC dc) {
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  // At least 1 even if the metrics call fails and leaves the zeroed structure, so a caller can
  // divide by the result.
  return std::max<LONG>(1, tm.tmHeight);
}

// FALSE leaves the background unerased, so the control's painting has to cover its whole area
// itself.
void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

// Finds the letter after the first single '&', in lower case, or returns 0. "Save && E&xit" gives
// 'x': the doubled sign is skipped as a literal one. The loop stops before the last character, so
// a trailing '&' marks nothing.
char mnemonicOf(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
  }
  return 0;
}

// ----- The scroll-bar model ------------------------------------------------------------

int ScrollModel::maxPos() const {
  const int span = max - min;
  if (page == 0) return max;
  // The page is capped at the number of units in the range. A page kept from an earlier, wider
  // range therefore gives min and not something below it.
  return std::max(min, max - static_cast<int>(std::min<UINT>(page, static_cast<UINT>(span + 1))) + 1);
}

int ScrollModel::clamp(int p) const { return std::clamp(p, min, std::max(min, maxPos())); }

// Takes just the fields that fMask names. The order matters: the page is limited by the new range,
// and the position is clamped last against both, even when SIF_POS is absent, since a smaller
// range or a larger page can push the old position out.
void ScrollModel::setInfo(const SCROLLINFO& info) {
  if (info.fMask & SIF_RANGE) {
    min = info.nMin;
    // An inverted range collapses to the single value nMin, which keeps max at or above min;
    // std::clamp in clamp() relies on that.
    max = std::max(info.nMin, info.nMax);
  }
  if (info.fMask & SIF_PAGE) page = std::min<UINT>(info.nPage, static_cast<UINT>(max - min + 1));
  if (info.fMask & SIF_POS) pos = info.nPos;
  pos = clamp(pos);
}

void ScrollModel::getInfo(SCROLLINFO& info) const {
  if (info.fMask & SIF_RANGE) {
    info.nMin = min;
    info.nMax = max;
  }
  if (info.fMask & SIF_PAGE) info.nPage = page;
  if (info.fMask & SIF_POS) info.nPos = pos;
  if (info.fMask & SIF_TRACKPOS) info.nTrackPos = trackPos;
}

namespace {

// Along the bar: start and end of the trough between the arrows.
struct Track {
  int start;
  int end;
  int breadth;
};

// Each arrow is a square as deep as the bar is broad, unless the bar is too short for two of them.
// A bar 16 wide and 200 high has its trough from 16 to 184; one only 20 high gets two arrows of 10
// and an empty trough.
Track trackOf(const RECT& r, const ScrollModel& m) {
  const int length = m.vertical ? r.bottom - r.top : r.right - r.left;
  const int breadth = m.vertical ? r.right - r.left : r.bottom - r.top;
  int arrow = std::min(breadth, length / 2);
  const int origin = m.vertical ? r.top : r.left;
  return Track{origin + arrow, origin + length - arrow, breadth};
}

// The thumb's start and length along the trough (length 0: no thumb).
std::pair<int, int> thumbOf(const RECT& r, const ScrollModel& m) {
  const Track t = trackOf(r, m);
  const int trough = t.end - t.start;
  const int span = m.max - m.min + 1;
  // No thumb if the trough is under 8 pixels or the page covers the whole range. The latter test
  // agrees with barScrollable.
  if (trough < 8 || span <= 0 || (m.page && static_cast<int>(m.page) >= span)) return {t.start, 0};
  // The length is the page's share of the trough but at least 8 pixels. In a trough of 168 with
  // range 0 to 99 and page 25 it is 42. Without a page the thumb is as long as the bar is broad.
  // The 64-bit product keeps large ranges from overflowing.
  int len = m.page ? std::max(8, static_cast<int>(int64_t(trough) * m.page / span)) : std::min(trough, t.breadth);
  len = std::min(len, trough);
  const int range = m.maxPos() - m.min;
  // Spreads the reachable positions over the space the thumb leaves free. In the case above maxPos
  // is 75 and 126 pixels are free, so position 30 puts the thumb 126 * 30 / 75 = 50 pixels into
  // the trough.
  const int at = range > 0 ? int(int64_t(trough - len) * (m.pos - m.min) / range) : 0;
  return {t.start + at, len};
}

}  // namespace

// Turns thumbOf's start and length into a rectangle across the full breadth of the bar. No thumb
// comes back as an all-zero rectangle, which callers can test by its width.
RECT thumbRectOf(const RECT& r, const ScrollModel& m) {
  auto [s, len] = thumbOf(r, m);
  if (len == 0) return RECT{0, 0, 0, 0};
  return m.vertical ? RECT{r.left, s, r.right, s + len} : RECT{s, r.top, s + len, r.bottom};
}

// Tests from the ends inwards: arrows first, then the trough on either side of the thumb. If there
// is no thumb the trough counts as None, while the arrows are still hit.
SbPart hitBar(const RECT& r, const ScrollModel& m, POINT p) {
  if (!PtInRect(&r, p)) return SbPart::None;
  const Track t = trackOf(r, m);
  const int along = m.vertical ? p.y : p.x;
  if (along < t.start) return SbPart::LineUp;
  if (along >= t.end) return SbPart::LineDown;
  auto [s, len] = thumbOf(r, m);
  if (len == 0) return SbPart::None;
  if (along < s) return SbPart::PageUp;
  if (along >= s + len) return SbPart::PageDown;
  return SbPart::Thumb;
}

namespace {

void drawArrow(HDC dc, const RECT& box, bool vertical, bool up, bool pressed, bool enabled) {
  fillRect(dc, box, sys(COLOR_3DFACE));
  if (pressed) {
    frameRect(dc, box, sys(COLOR_3DSHADOW));
  } else {
    RECT e = box;
    DrawEdge(dc, &e, EDGE_RAISED, BF_RECT);
  }
  // A pressed arrow moves one pixel right and down, so that the button looks pushed in.
  const int cx = (box.left + box.right) / 2 + (pressed ? 1 : 0);
  const int cy = (box.top + box.bottom) / 2 + (pressed ? 1 : 0);
  const int size = std::max(1, std::min(box.right - box.left, box.bottom - box.top) / 4);
  const COLORREF c = enabled ? sys(COLOR_BTNTEXT) : sys(COLOR_GRAYTEXT);
  for (int i = 0; i < size; ++i) {
    // A triangle pointing up/down/left/right, one row per step.
    const int off = up ? -size / 2 + i : size / 2 - i;
    if (vertical)
      line(dc, cx - i, cy + off, cx + i + 1, cy + off, c);
    else
      line(dc, cx + off, cy - i, cx + off, cy + i + 1, c);
  }
}

}  // namespace

// The page test is page >= number of units, written without adding 1 to the range. With range 0 to
// 99 a page of 99 still scrolls and a page of 100 does not.
bool barScrollable(const ScrollModel& m, bool enabled) {
  return enabled && m.max > m.min && !(m.page && static_cast<int>(m.page) > m.max - m.min);
}

// Draws the trough, then the arrows, then the thumb. paint, if given, is the area to be redrawn:
// the trough is cut to it and arrows it does not touch are skipped. Null draws the whole bar.
void drawBar(HDC dc, const RECT& r, const ScrollModel& m, SbPart pressed, bool enabled, const RECT* paint) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  auto reaches = [&](const RECT& part) {
    RECT in;
    return !paint || IntersectRect(&in, &part, paint);
  };
  const Track t = trackOf(r, m);
  RECT up, down, trough;
  if (m.vertical) {
    up = RECT{r.left, r.top, r.right, t.start};
    down = RECT{r.left, t.end, r.right, r.bottom};
    trough = RECT{r.left, t.start, r.right, t.end};
  } else {
    up = RECT{r.left, r.top, t.start, r.bottom};
    down = RECT{t.end, r.top, r.right, r.bottom};
    trough = RECT{t.start, r.top, t.end, r.bottom};
  }
  RECT troughPart = trough;
  if (!paint || IntersectRect(&troughPart, &trough, paint)) fillRect(dc, troughPart, sys(COLOR_3DLIGHT));
  const bool scrollable = barScrollable(m, enabled);
  if (reaches(up))
    drawArrow(dc, up, m.vertical, true, pressed == SbPart::LineUp,
              scrollable && !(m.disabledArrows & ESB_DISABLE_LTUP));
  if (reaches(down))
    drawArrow(dc, down, m.vertical, false, pressed == SbPart::LineDown,
              scrollable && !(m.disabledArrows & ESB_DISABLE_RTDN));
  // A bar that cannot scroll ends here with grey arrows and a bare trough.
  if (!scrollable) return;
  RECT th = thumbRectOf(r, m);
  // Even a scrollable bar can lack a thumb if its trough is too short; thumbRectOf then gives zero
  // width.
  if (th.right > th.left) {
    RECT a = th;
    // While a page press is held, the trough between the arrow and the thumb on that side is
    // darkened.
    if (pressed == SbPart::PageUp) {
      RECT pr = m.vertical ? RECT{r.left, t.start, r.right, th.top} : RECT{t.start, r.top, th.left, r.bottom};
      fillRect(dc, pr, sys(COLOR_3DDKSHADOW));
    } else if (pressed == SbPart::PageDown) {
      RECT pr = m.vertical ? RECT{r.left, th.bottom, r.right, t.end} : RECT{th.right, r.top, t.end, r.bottom};
      fillRect(dc, pr, sys(COLOR_3DDKSHADOW));
    }
    fillRect(dc, a, sys(COLOR_3DFACE));
    DrawEdge(dc, &a, EDGE_RAISED, BF_RECT);
  }
}

namespace {

// Callers deal with the thumb themselves, so only arrows and page areas get here; the default
// merely completes the switch.
WORD codeOf(SbPart p) {
  switch (p) {
    case SbPart::LineUp: return SB_LINEUP;
    case SbPart::LineDown: return SB_LINEDOWN;
    case SbPart::PageUp: return SB_PAGEUP;
    case SbPart::PageDown: return SB_PAGEDOWN;
    default: return SB_ENDSCROLL;
  }
}

// The inverse of thumbOf. grab is how far into the thumb the mouse took hold, so the thumb does
// not jump on the first move.
int posFromPoint(const RECT& bar, const ScrollModel& m, int along, int grab) {
  const Track t = trackOf(bar, m);
  auto [s, len] = thumbOf(bar, m);
  (void)s;
  const int room = (t.end - t.start) - len;
  // The thumb fills the trough, so there is nowhere to drag it, and the division below would be by
  // zero.
  if (room <= 0) return m.min;
  const int at = std::clamp(along - grab - t.start, 0, room);
  const int range = m.maxPos() - m.min;
  // Adding half of room rounds to the nearest position. With 126 free pixels and a position range
  // of 75, offset 50 gives (3750 + 63) / 126 = 30, the position that thumbOf had placed there.
  return m.min + static_cast<int>((int64_t(at) * range + room / 2) / room);
}

}  // namespace

// Starts a press and returns true if the bar took it. An arrow or page area sends its code at once
// and then starts the repeat timer; the thumb only records the grab offset and sends nothing until
// it moves. On false neither the tracker nor the capture is touched.
bool scrollMouseDown(HWND owner, const RECT& bar, ScrollModel& m, ScrollTracker& t, POINT p,
                     void (*send)(HWND, HWND, bool, WORD, int), HWND target) {
  const SbPart part = hitBar(bar, m, p);
  if (part == SbPart::None) return false;
  if (m.max <= m.min) return false;
  if (part == SbPart::LineUp && (m.disabledArrows & ESB_DISABLE_LTUP)) return false;
  if (part == SbPart::LineDown && (m.disabledArrows & ESB_DISABLE_RTDN)) return false;
  t.part = part;
  t.inside = true;
  // The capture brings moves and the release to the owner even when the pointer leaves the bar.
  SetCapture(owner);
  if (part == SbPart::Thumb) {
    const RECT th = thumbRectOf(bar, m);
    t.grab = m.vertical ? p.y - th.top : p.x - th.left;
    m.trackPos = m.pos;
    return true;
  }
  send(owner, target, m.vertical, codeOf(part), 0);
  // The first wait has its own delay; scrollRepeat sets the timer to the repeat delay from its
  // first tick on.
  SetTimer(owner, kScrollRepeatTimer, kScrollFirstDelay, nullptr);
  return true;
}

// Dragging the thumb sends SB_THUMBTRACK only if the position differs from the last one, so moves
// within one step stay silent. m.pos is left alone: the owner decides whether to follow. For the
// other parts just the inside flag changes.
void scrollMouseMove(HWND owner, const RECT& bar, ScrollModel& m, ScrollTracker& t, POINT p,
                     void (*send)(HWND, HWND, bool, WORD, int), HWND target) {
  if (!t.active()) return;
  if (t.part == SbPart::Thumb) {
    const int next = posFromPoint(bar, m, m.vertical ? p.y : p.x, t.grab);
    if (next != m.trackPos) {
      m.trackPos = next;
      send(owner, target, m.vertical, SB_THUMBTRACK, next);
    }
    return;
  }
  t.inside = hitBar(bar, m, p) == t.part;
}

void scrollMouseUp(HWND owner, ScrollModel& m, ScrollTracker& t, void (*send)(HWND, HWND, bool, WORD, int),
                   HWND target) {
  if (!t.active()) return;
  const SbPart part = t.part;
  // The press is ended before anything is released or sent. ReleaseCapture can bring on a
  // WM_CAPTURECHANGED and the codes run the owner's handler, and both should find the tracker
  // inactive.
  t.part = SbPart::None;
  KillTimer(owner, kScrollRepeatTimer);
  if (GetCapture() == owner) ReleaseCapture();
  // The thumb reports its final position first; SB_ENDSCROLL closes a press on whichever part it
  // was.
  if (part == SbPart::Thumb) send(owner, target, m.vertical, SB_THUMBPOSITION, m.trackPos);
  send(owner, target, m.vertical, SB_ENDSCROLL, 0);
}

void scrollRepeat(HWND owner, const RECT& bar, ScrollModel& m, ScrollTracker& t, POINT p,
                  void (*send)(HWND, HWND, bool, WORD, int), HWND target) {
  // A tick can still arrive after the press has ended, and a thumb drag has no repeat, so the
  // timer is stopped here.
  if (!t.active() || t.part == SbPart::Thumb) {
    KillTimer(owner, kScrollRepeatTimer);
    return;
  }
  // Setting a timer with the same id replaces the running one. It keeps going while the pointer is
  // off the pressed part, so repeating resumes when the pointer comes back.
  SetTimer(owner, kScrollRepeatTimer, kScrollRepeatDelay, nullptr);
  // A page repeats until the thumb reaches the pointer.
  if (hitBar(bar, m, p) == t.part) send(owner, target, m.vertical, codeOf(t.part), 0);
}

// Works out where a scroll code leads without changing the model. The model's own page is
// preferred to pageStep, and a page moves at least 1. Codes such as SB_ENDSCROLL return the
// current position, clamped.
int scrolledPosition(const ScrollModel& m, WORD code, int thumb, int lineStep, int pageStep) {
  const int page = m.page ? static_cast<int>(m.page) : pageStep;
  int p = m.pos;
  switch (code) {
    case SB_LINEUP: p -= lineStep; break;
    case SB_LINEDOWN: p += lineStep; break;
    case SB_PAGEUP: p -= std::max(1, page); break;
    case SB_PAGEDOWN: p += std::max(1, page); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: p = thumb; break;
    case SB_TOP: p = m.min; break;
    // The clamp brings this back to maxPos: with range 0 to 99 and page 10, SB_BOTTOM ends at 90.
    case SB_BOTTOM: p = m.max; break;
    default: break;
  }
  return m.clamp(p);
}

void registerOwnBars(HWND hwnd, const OwnBars& bars) {
  std::lock_guard lk(barsMutex);
  ownBars()[hwnd] = bars;
}

// Clears both maps, since scroll calls made before registerOwnBars may have left the window a
// plain entry as well.
void forgetOwnBars(HWND hwnd) {
  {
    std::lock_guard lk(barsMutex);
    ownBars().erase(hwnd);
  }
  std::lock_guard lk(plainMutex);
  plainBars().erase(hwnd);
}

// ----- Folder listings -------------------------------------------------------------------

namespace {

// Walks both strings once and remembers only the latest '*'. On a mismatch that star takes in one
// more character and matching restarts behind it. "a*b" against "axbxb" first matches the inner b,
// finds text left over, steps on and ends at the last b.
bool wildMatch(const char* pat, const char* s) {
  // '*' any run, '?' one character; case is ignored. "*.*" matches names
  // without a dot too, as it always did.
  if (std::strcmp(pat, "*.*") == 0) return true;
  const char* star = nullptr;
  const char* back = nullptr;
  while (*s) {
    if (*pat == '*') {
      star = pat++;
      back = s;
    } else if (*pat == '?' || std::tolower(static_cast<unsigned char>(*pat)) == std::tolower(static_cast<unsigned char>(*s))) {
      ++pat;
      ++s;
    } else if (star) {
      pat = star + 1;
      s = ++back;
    } else {
      return false;
    }
  }
  while (*pat == '*') ++pat;
  // "name." asks for names without an extension.
  if (pat[0] == '.' && pat[1] == '\0') return true;
  return *pat == '\0';
}

// Names ordered ignoring case, as tolower has it; the table is taken once
// per listing instead of once per character compared.
struct LessNoCase {
  std::array<unsigned char, 256> lower{};
  LessNoCase() {
    for (int c = 0; c < 256; ++c) lower[static_cast<size_t>(c)] = static_cast<unsigned char>(std::tolower(c));
  }
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [this](char x, char y) {
      // The cast matters for bytes above 127, which would be negative indexes where char is
      // signed.
      return lower[static_cast<unsigned char>(x)] < lower[static_cast<unsigned char>(y)];
    });
  }
};

// A folder read straight from its entries: the type the folder gives, a
// stat only for links and unknown types.
class FolderReader {
 public:
  // An empty name or a folder that cannot be opened leaves dir_ null, and next() then reports the
  // end at once; the caller sees an empty folder, not an error.
  explicit FolderReader(const std::string& folder) : dir_(folder.empty() ? nullptr : ::opendir(folder.c_str())) {}
  ~FolderReader() {
    if (dir_) ::closedir(dir_);
  }
  // The object owns the directory handle, so a copy would close it twice.
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;
  // The next entry but "." and ".."; false at the end.
  bool next(std::string& name, bool& isDirectory) {
    while (dir_) {
      const dirent* e = ::readdir(dir_);
      if (!e) return false;
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      name = e->d_name;
      if (e->d_type == DT_DIR) {
        isDirectory = true;
      } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        struct stat st {};
        // Flag 0 makes fstatat follow links, so a link to a folder counts as a folder. A broken
        // link fails the call and is listed as a file.
        isDirectory = ::fstatat(::dirfd(dir_), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
      } else {
        isDirectory = false;
      }
      return true;
    }
    return false;
  }

 private:
  DIR* dir_;
};

}  // namespace

// Lists a path specification as a list box shows it: matching files, then folders as "[name]",
// then drives as "[-c-]". Patterns apply to files only. Errors are not reported; a folder that
// cannot be read simply adds no entries.
std::vector<std::string> directoryEntries(const std::string& pathSpec, UINT fileType) {
  std::string folder = platform::path::directory(pathSpec);
  std::string pattern = platform::path::fileName(pathSpec);
  if (pattern.empty()) pattern = "*.*";
  // A path without wildcards that names an existing folder means its contents, not an entry of
  // that name in the folder above.
  if (pattern.find_first_of("*?") == std::string::npos && platform::path::isDirectory(pathSpec)) {
    folder = pathSpec;
    pattern = "*.*";
  }
  std::vector<std::string> patterns;
  // Splits the pattern at semicolons and trims spaces, so "*.c; *.h" gives "*.c" and "*.h". Empty
  // pieces are dropped. After the last piece b is one past the size, which ends the loop.
  for (size_t b = 0; b <= pattern.size();) {
    size_t e = pattern.find(';', b);
    if (e == std::string::npos) e = pattern.size();
    std::string one = pattern.substr(b, e - b);
    while (!one.empty() && one.front() == ' ') one.erase(0, 1);
    while (!one.empty() && one.back() == ' ') one.pop_back();
    if (!one.empty()) patterns.push_back(one);
    b = e + 1;
  }
  const std::string native = folder.empty() ? "." : platform::path::resolve(folder);
  // A drive the table does not map holds nothing, though its paths resolve.
  const char letter = platform::path::driveLetter(pathSpec);
  const bool noDisc = letter && !platform::path::driveMapped(letter);
  std::vector<std::string> files, dirs;
  std::error_code ec;
  // An empty name makes the reader yield nothing, which is how an unmapped drive comes out empty.
  FolderReader reader(noDisc ? std::string() : native);
  std::string name;
  bool isDirectory = false;
  while (reader.next(name, isDirectory)) {
    const bool hidden = !name.empty() && name[0] == '.';
    // A leading dot is what marks an entry as hidden, and this applies to folders as well as
    // files.
    if (hidden && !(fileType & DDL_HIDDEN)) continue;
    if (isDirectory) {
      if (fileType & DDL_DIRECTORY) dirs.push_back("[" + name + "]");
      continue;
    }
    if (fileType & DDL_EXCLUSIVE) continue;
    for (const std::string& p : patterns)
      if (wildMatch(p.c_str(), name.c_str())) {
        files.push_back(name);
        // One match is enough; without the break a name that fits two patterns would be listed
        // twice.
        break;
      }
  }
  const LessNoCase lessNoCase;
  std::sort(files.begin(), files.end(), lessNoCase);
  std::sort(dirs.begin(), dirs.end(), lessNoCase);
  std::vector<std::string> out;
  if (!(fileType & DDL_EXCLUSIVE) || !(fileType & (DDL_DIRECTORY | DDL_DRIVES))) out = std::move(files);
  // "[..]" is offered unless the folder is a root. The normal form is compared so that a path such
  // as "/usr/.." is recognised as the root too.
  if ((fileType & DDL_DIRECTORY) && !noDisc && folder != "/" && native != "/") {
    std::filesystem::path abs = std::filesystem::absolute(native, ec);
    // If absolute() fails it sets ec and returns an empty path, which has no parent, so the entry
    // is left out. Inserting after the sort keeps "[..]" ahead of the other folders.
    if (abs.has_parent_path() && abs.lexically_normal() != abs.root_path()) dirs.insert(dirs.begin(), "[..]");
  }
  out.insert(out.end(), dirs.begin(), dirs.end());
  if (fileType & DDL_DRIVES) {
    // The drive table's letters; the others hold nothing.
    for (char d : platform::path::mappedDrives())
      out.push_back(std::string("[-") + static_cast<char>(std::tolower(static_cast<unsigned char>(d))) + "-]");
  }
  return out;
}

}  // namespace platform::ctl

using namespace platform::ctl;

// ----- Public helpers ----------------------------------------------------------------------

HBRUSH GetSysColorBrush(int index) {
  static std::mutex m;
  static std::array<HBRUSH, 32> brushes{};
  if (index < 0 || index > COLOR_INFOBK) return nullptr;
  std::lock_guard lk(m);
  HBRUSH& b = brushes[static_cast<size_t>(index)];
  // If a caller did delete the brush, the stored handle no longer names one, and a new brush is
  // made in its place.
  if (!b || GetObjectType(reinterpret_cast<HGDIOBJ>(b)) != OBJ_BRUSH) b = CreateSolidBrush(GetSysColor(index));
  return b;
}

// Draws up to two one-pixel rings, the outer before the inner, each taking its colours from
// whether it is raised or sunken. With EDGE_RAISED and BF_RECT, a rectangle from 0 to 10 leaves 2
// to 8 inside.
BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags) {
  if (!dc || !rect) return FALSE;
  RECT r = *rect;
  auto ring = [&](bool raised, bool outer) {
    COLORREF tl, br;
    if (outer) {
      tl = raised ? sys(COLOR_3DLIGHT) : sys(COLOR_3DSHADOW);
      br = raised ? sys(COLOR_3DDKSHADOW) : sys(COLOR_3DHILIGHT);
    } else {
      tl = raised ? sys(COLOR_3DHILIGHT) : sys(COLOR_3DDKSHADOW);
      br = raised ? sys(COLOR_3DSHADOW) : sys(COLOR_3DLIGHT);
    }
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (flags & BF_TOP) fillRect(dc, RECT{r.left, r.top, r.right, r.top + 1}, tl);
    if (flags & BF_LEFT) fillRect(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, tl);
    if (flags & BF_BOTTOM) fillRect(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
    if (flags & BF_RIGHT) fillRect(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, br);
    // Only the sides that were drawn move inwards, so the inner ring and the middle reach the
    // border wherever a side was left out.
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_RIGHT) --r.right;
    if (flags & BF_BOTTOM) --r.bottom;
  };
  if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) ring((edge & BDR_RAISEDOUTER) != 0, true);
  if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) ring((edge & BDR_RAISEDINNER) != 0, false);
  if ((flags & BF_MIDDLE) && r.right > r.left && r.bottom > r.top) fillRect(dc, r, sys(COLOR_3DFACE));
  // Hands back what is left inside the edge, so the caller can go on drawing there.
  if (flags & BF_ADJUST) *rect = r;
  return TRUE;
}

// ----- Scroll-bar calls --------------------------------------------------------------------

namespace {

bool isScrollBarControl(HWND h) {
  char name[32] = {};
  GetClassName(h, name, sizeof name);
  return strcasecmp(name, "ScrollBar") == 0;
}

// The model of a window's own bar and what to do after a change.
ScrollModel* barModel(HWND hwnd, int bar, void (**changed)(HWND)) {
  *changed = nullptr;
  {
    std::lock_guard lk(barsMutex);
    auto it = ownBars().find(hwnd);
    if (it != ownBars().end()) {
      *changed = it->second.changed;
      return bar == SB_HORZ ? it->second.horz : it->second.vert;
    }
  }
  // Checked before the lookup below, which would otherwise create an entry for a handle that is no
  // window.
  if (!IsWindow(hwnd)) return nullptr;
  std::lock_guard lk(plainMutex);
  PlainBars& p = plainBars()[hwnd];
  return bar == SB_HORZ ? &p.horz : &p.vert;
}

}  // namespace

// Returns the position after clamping, which may differ from the one asked for. SB_CTL is passed
// on to the control as a message, as its model is not kept in these maps.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!info) return 0;
  if (bar == SB_CTL)
    return static_cast<int>(SendMessage(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
  if (bar != SB_HORZ && bar != SB_VERT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  void (*changed)(HWND);
  ScrollModel* m = barModel(hwnd, bar, &changed);
  if (!m) return 0;
  m->setInfo(*info);
  const int pos = m->pos;
  if (redraw) {
    // A window with its own bars is told through its callback; for a plain one the window core is
    // told, since the bar lies outside the client area.
    if (changed) changed(hwnd);
    else platform::wincore::nonClientChanged(hwnd);
  }
  return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (!info) return FALSE;
  if (bar == SB_CTL) return static_cast<BOOL>(SendMessage(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
  if (bar != SB_HORZ && bar != SB_VERT) return FALSE;
  void (*changed)(HWND);
  ScrollModel* m = barModel(hwnd, bar, &changed);
  if (!m) return FALSE;
  m->getInfo(*info);
  return TRUE;
}

// Returns the position before the change, which is why it is read first; if that read fails, the
// zero set in old is returned.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  if (bar == SB_CTL && isScrollBarControl(hwnd)) return static_cast<int>(SendMessage(hwnd, SBM_SETPOS, pos, redraw));
  SCROLLINFO old{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(hwnd, bar, &old);
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old.nPos;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  if (bar == SB_CTL && isScrollBarControl(hwnd)) {
    SendMessage(hwnd, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(minPos), maxPos);
    return TRUE;
  }
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return TRUE;
}

// Either output may be null. If the call fails, both are left as they were.
BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hwnd, bar, &si)) return FALSE;
  if (minPos) *minPos = si.nMin;
  if (maxPos) *maxPos = si.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (bar == SB_CTL) {
    ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  // SB_BOTH goes through both bars; SB_HORZ or SB_VERT picks one. The shown flag set here is what
  // plainBarState returns and plainBarPress checks.
  for (int b : {SB_HORZ, SB_VERT}) {
    if (bar != b && bar != SB_BOTH) continue;
    void (*changed)(HWND);
    if (ScrollModel* m = barModel(hwnd, b, &changed)) {
      m->shown = show != FALSE;
      if (changed) changed(hwnd);
      else platform::wincore::nonClientChanged(hwnd);
    }
  }
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  if (bar == SB_CTL) return static_cast<BOOL>(SendMessage(hwnd, SBM_ENABLE_ARROWS, arrows, 0));
  for (int b : {SB_HORZ, SB_VERT}) {
    if (static_cast<int>(bar) != b && bar != static_cast<UINT>(SB_BOTH)) continue;
    void (*changed)(HWND);
    if (ScrollModel* m = barModel(hwnd, b, &changed)) {
      // Replaces the earlier setting instead of adding to it, so passing 0 enables both arrows
      // again. scrollMouseDown refuses a disabled arrow and drawBar greys it.
      m->disabledArrows = arrows & ESB_DISABLE_BOTH;
      if (changed) changed(hwnd);
      else platform::wincore::nonClientChanged(hwnd);
    }
  }
  return TRUE;
}

// ----- The bars the window core draws ------------------------------------------------------
// A plain window with WS_VSCROLL or WS_HSCROLL has its bars beside its client
// area: drawn from their models with the non-client parts, and pressed like
// the scroll-bar control, each code going to the window itself (lParam 0).
// While a press is held the bar takes the window's mouse moves, release,
// repeat timer and loss of capture.

namespace platform::ctl {

namespace {

// Has the signature the scroll mouse functions expect, but ignores the target. The position
// travels in a 16-bit word, so a handler with a larger range should ask GetScrollInfo for
// SIF_TRACKPOS.
void sendToSelf(HWND self, HWND, bool vertical, WORD code, int pos) {
  SendMessage(self, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), 0);
}

bool hasOwnBars(HWND h) {
  std::lock_guard lk(barsMutex);
  return ownBars().count(h) != 0;
}

}  // namespace

// The bar's place in client coordinates, just outside the client rectangle: with a client area of
// 300 by 200 the vertical bar starts at x 300 and is 200 high. The rectangle is empty if the style
// lacks the bar or the window registered its own.
RECT plainBarRect(HWND h, bool vertical) {
  const LONG style = GetWindowLong(h, GWL_STYLE);
  if (!(style & (vertical ? WS_VSCROLL : WS_HSCROLL)) || hasOwnBars(h)) return RECT{0, 0, 0, 0};
  RECT c{0, 0, 0, 0};
  GetClientRect(h, &c);
  return vertical ? RECT{c.right, 0, c.right + kPlainBarBreadth, c.bottom}
                  : RECT{0, c.bottom, c.right, c.bottom + kPlainBarBreadth};
}

// Copies out what is needed for drawing, so no lock is held while painting. The return value says
// whether the bar is shown. It creates no entry for a window that has none.
bool plainBarState(HWND h, bool vertical, ScrollModel& model, SbPart& pressed) {
  std::lock_guard lk(plainMutex);
  auto it = plainBars().find(h);
  if (it == plainBars().end()) {
    model = ScrollModel{0, 100, 0, 0, 0, 0, vertical, true};
    pressed = SbPart::None;
    return true;
  }
  const PlainBars& p = it->second;
  model = vertical ? p.vert : p.horz;
  const bool mine = p.tracker.active() && p.trackingVertical == vertical;
  // Once the pointer slides off the held part it is drawn unpressed, although the press itself
  // goes on.
  pressed = mine && p.tracker.inside ? p.tracker.part : SbPart::None;
  // During a drag the thumb is drawn at the tracked position, so it follows the mouse even if the
  // window does not answer SB_THUMBTRACK.
  if (mine && p.tracker.part == SbPart::Thumb) model.pos = model.trackPos;
  return model.shown;
}

LRESULT plainBarHitTest(HWND h, POINT client) {
  for (bool vertical : {true, false}) {
    const RECT r = plainBarRect(h, vertical);
    if (PtInRect(&r, client)) return vertical ? HTVSCROLL : HTHSCROLL;
  }
  return HTNOWHERE;
}

// Returns true if the bar took the press. The press runs on copies, so plainMutex is free while
// scrollMouseDown sends the first code to the window.
bool plainBarPress(HWND h, LRESULT hit, POINT client) {
  if (hit != HTVSCROLL && hit != HTHSCROLL) return false;
  const bool vertical = hit == HTVSCROLL;
  const RECT r = plainBarRect(h, vertical);
  if (r.right <= r.left) return false;
  ScrollModel model;
  ScrollTracker tracker;
  {
    std::lock_guard lk(plainMutex);
    PlainBars& p = plainBars()[h];
    // A press is already being held, so another one is swallowed and does not restart it.
    if (p.tracker.active()) return true;
    model = vertical ? p.vert : p.horz;
  }
  if (!model.shown || !IsWindowEnabled(h)) return false;
  // The first code goes out before the press is recorded, so the window's
  // answer (SetScrollInfo) lands in the model that the press then keeps.
  const bool pressed = scrollMouseDown(h, r, model, tracker, client, sendToSelf, h);
  if (pressed) {
    std::lock_guard lk(plainMutex);
    PlainBars& p = plainBars()[h];
    p.tracker = tracker;
    p.trackingVertical = vertical;
    (vertical ? p.vert : p.horz).trackPos = model.trackPos;
  }
  platform::wincore::nonClientChanged(h);
  return pressed;
}

// Returns true if the message belonged to a held press, and false otherwise so that the window
// handles it as usual. As in plainBarPress, it works on copies and writes back only the tracker
// and trackPos.
bool plainBarMouse(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_MOUSEMOVE && msg != WM_LBUTTONUP && msg != WM_TIMER && msg != WM_CAPTURECHANGED) return false;
  if (msg == WM_TIMER && wp != kScrollRepeatTimer) return false;
  bool vertical;
  ScrollModel model;
  ScrollTracker tracker;
  {
    std::lock_guard lk(plainMutex);
    auto it = plainBars().find(h);
    if (it == plainBars().end() || !it->second.tracker.active()) return false;
    vertical = it->second.trackingVertical;
    model = vertical ? it->second.vert : it->second.horz;
    tracker = it->second.tracker;
  }
  // Here lParam names the window that gains the capture; if that is this window, the press has not
  // lost it.
  if (msg == WM_CAPTURECHANGED && reinterpret_cast<HWND>(lp) == h) return true;
  const RECT r = plainBarRect(h, vertical);
  POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  if (msg == WM_TIMER) {
    // A timer message carries no mouse position, so the cursor is asked for and converted to
    // client coordinates.
    GetCursorPos(&at);
    ScreenToClient(h, &at);
  }
  // Keep what the window set in answer to a code; only the press moves.
  auto store = [&] {
    std::lock_guard lk(plainMutex);
    auto it = plainBars().find(h);
    // The window's handler may have destroyed the window, so a missing entry is left missing.
    if (it == plainBars().end()) return;
    it->second.tracker = tracker;
    (vertical ? it->second.vert : it->second.horz).trackPos = model.trackPos;
  };
  switch (msg) {
    case WM_MOUSEMOVE:
      if (tracker.part == SbPart::Thumb) {
        const int before = model.trackPos;
        // The move is worked out with a sender that does nothing and stored before the real code
        // goes out. A handler that asks for SIF_TRACKPOS during SB_THUMBTRACK then gets the new
        // position, not the previous one.
        scrollMouseMove(h, r, model, tracker, at, [](HWND, HWND, bool, WORD, int) {}, h);
        store();
        if (model.trackPos != before) sendToSelf(h, h, vertical, SB_THUMBTRACK, model.trackPos);
      } else {
        scrollMouseMove(h, r, model, tracker, at, sendToSelf, h);
        store();
      }
      break;
    case WM_TIMER:
      // Nothing is stored, as scrollRepeat changes neither the tracker nor trackPos. The model is
      // copied afresh at each tick, so the hit test sees where the window has moved its thumb.
      scrollRepeat(h, r, model, tracker, at, sendToSelf, h);
      break;
    case WM_LBUTTONUP: {
      // The stored press is cleared first, while this copy still tells scrollMouseUp which part to
      // finish. Handlers that run during the final codes therefore find no press in progress.
      ScrollTracker ending = tracker;
      tracker.part = SbPart::None;
      store();
      scrollMouseUp(h, model, ending, sendToSelf, h);
      break;
    }
    case WM_CAPTURECHANGED:
      // Losing the capture drops the press without a final code; a drag ends without
      // SB_THUMBPOSITION.
      tracker.part = SbPart::None;
      KillTimer(h, kScrollRepeatTimer);
      store();
      break;
    default:
      break;
  }
  platform::wincore::nonClientChanged(h);
  return true;
}

void forgetPlainBars(HWND h) {
  std::lock_guard lk(plainMutex);
  plainBars().erase(h);
}

}  // namespace platform::ctl

// ----- Folder lists in dialogs ---------------------------------------------------------------

int DlgDirList(HWND dialog, LPSTR pathSpec, int listBoxId, int staticId, UINT fileType) {
  if (!pathSpec) return FALSE;
  HWND list = listBoxId ? GetDlgItem(dialog, listBoxId) : nullptr;
  if (list) {
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    SendMessage(list, LB_DIR, fileType, reinterpret_cast<LPARAM>(pathSpec));
  }
  if (staticId) {
    std::string folder = platform::path::directory(pathSpec);
    std::error_code ec;
    const std::string abs = std::filesystem::absolute(folder.empty() ? "." : platform::path::resolve(folder), ec)
                                .lexically_normal()
                                .string();
    SetDlgItemText(dialog, staticId, abs.c_str());
  }
  return TRUE;
}

// Turns the selected entry back into a path: "[src]" becomes "src/", "[-c-]" becomes "c:/", and a
// file name stays as it is. TRUE means a folder or drive. FALSE covers both a file and no
// selection; in the latter case out is empty.
BOOL DlgDirSelectEx(HWND dialog, LPSTR out, int size, int listBoxId) {
  if (!out || size <= 0) return FALSE;
  out[0] = '\0';
  HWND list = GetDlgItem(dialog, listBoxId);
  if (!list) return FALSE;
  const auto sel = static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
  if (sel < 0) return FALSE;
  const auto len = static_cast<int>(SendMessage(list, LB_GETTEXTLEN, sel, 0));
  // Room for the terminator that LB_GETTEXT writes after the text.
  std::string s(static_cast<size_t>(std::max(0, len)) + 1, '\0');
  SendMessage(list, LB_GETTEXT, sel, reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(std::max(0, len)));
  BOOL folder = FALSE;
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') {
    folder = TRUE;
    s = s.substr(1, s.size() - 2);
    // With the brackets gone, a drive entry is a single letter between two dashes.
    if (s.size() == 3 && s[0] == '-' && s[2] == '-') s = std::string(1, s[1]) + ":";
    s += '/';
  }
  std::strncpy(out, s.c_str(), static_cast<size_t>(size - 1));
  // strncpy adds no terminator when the text fills the space, so it is set here; a longer path is
  // cut to size - 1 characters.
  out[size - 1] = '\0';
  return folder;
}
