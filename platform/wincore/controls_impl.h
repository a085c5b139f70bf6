#pragma once
// Inside the standard controls: per-window state, the parent talk shared by
// every control, the drawing of frames and marks, and the scroll-bar model
// that the scroll-bar control and the bars inside list boxes and edits share.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32/resource.h"
#include "platform/wincore/controls.h"
#include "platform/wincore/nonclient.h"

namespace platform::ctl {

// State per control window. A procedure holds a reference while it runs,
// so a parent that destroys the control from a notification does not pull
// the state away under it.
template <class T>
class StateTable {
 public:
  // A thread's last look-up holds while no state came or went since (most
  // messages go to the control that the one before went to).
  std::shared_ptr<T> get(HWND h) {
    Seen& seen = lastSeen();
    if (seen.h == h && seen.table == this && seen.changes == changes_.load(std::memory_order_acquire))
      if (auto s = seen.state.lock()) return s;
    std::lock_guard lk(m_);
    auto it = map_.find(h);
    if (it == map_.end()) return nullptr;
    seen.table = this;
    seen.h = h;
    seen.changes = changes_.load(std::memory_order_relaxed);
    seen.state = it->second;
    return it->second;
  }
  std::shared_ptr<T> make(HWND h) {
    auto s = std::make_shared<T>();
    std::lock_guard lk(m_);
    map_[h] = s;
    changes_.fetch_add(1, std::memory_order_acq_rel);
    return s;
  }
  void drop(HWND h) {
    std::shared_ptr<T> gone;
    std::lock_guard lk(m_);
    auto it = map_.find(h);
    if (it == map_.end()) return;
    gone = std::move(it->second);
    map_.erase(it);
    changes_.fetch_add(1, std::memory_order_acq_rel);
  }

 private:
  struct Seen {
    const StateTable* table = nullptr;
    HWND h = nullptr;
    uint64_t changes = 0;
    std::weak_ptr<T> state;
  };
  // In the static TLS block: read without a __tls_get_addr call.
  static Seen& lastSeen() {
    [[gnu::tls_model("initial-exec")]] static thread_local Seen seen;
    return seen;
  }
  std::mutex m_;
  std::atomic<uint64_t> changes_{0};
  std::unordered_map<HWND, std::shared_ptr<T>> map_;
};

// Registers the classes of the controls once (every control file's
// procedure is named here).
LRESULT buttonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT staticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT editProc(HWND, UINT, WPARAM, LPARAM);
LRESULT listBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT comboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT scrollBarProc(HWND, UINT, WPARAM, LPARAM);
void registerControlClasses();

// Where a control's notifications go: its parent, or the window that made
// it part of itself (a combo box's edit and list).
HWND notifyTarget(HWND control);
void setNotifyTarget(HWND control, HWND target);
void forgetNotifyTarget(HWND control);
// WM_COMMAND with the code, the control's id and handle.
void notify(HWND control, WORD code);

// The font a control draws with: the one WM_SETFONT gave, else the GUI font.
HFONT fontOr(HFONT font);
// Asks the notification target for the colours (WM_CTLCOLOR* msg); without
// an answer the defaults of the kind: window colours for edits and lists,
// the face colour for the rest. Text and background colours go into dc.
HBRUSH controlColors(HWND control, HDC dc, UINT msg);

// The text of a window (WM_GETTEXT through the window's own procedure).
std::string textOf(HWND hwnd);
// Whether the window's stored text is t (null: empty), without a message.
bool storedTextIs(HWND hwnd, const char* t);

RECT clientRectOf(HWND hwnd);
void fillRect(HDC dc, const RECT& r, COLORREF colour);
// Adds a visible child control to a built-in dialog template (dialog units).
void addControl(platform::res::DialogTemplate& t, const char* cls, int id, const char* text, int x, int y, int cx,
                int cy, DWORD style);
void frameRect(HDC dc, const RECT& r, COLORREF colour);
// Left and top in one colour, right and bottom in the other.
void frame3d(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight);
void line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour);
COLORREF sys(int index);
// The height of one line of the DC's font.
int lineHeight(HDC dc);
// A context for drawing at once outside a paint (owner-drawn state changes).
struct WindowDc {
  explicit WindowDc(HWND h) : hwnd(h), dc(GetDC(h)) {}
  ~WindowDc() {
    if (dc) ReleaseDC(hwnd, dc);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HWND hwnd;
  HDC dc;
};

// Redraws the whole window at the next paint.
void redraw(HWND hwnd);

// The character after '&' in a text (lower case), 0 for none.
char mnemonicOf(const std::string& text);

// ----- Scroll bars -------------------------------------------------------------------

struct ScrollModel {
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
  UINT disabledArrows = 0;  // ESB_* bits
  bool vertical = true;
  bool shown = true;

  int maxPos() const;  // the highest position the page allows
  int clamp(int p) const;
  void setInfo(const SCROLLINFO& info);
  void getInfo(SCROLLINFO& info) const;
};

enum class SbPart { None, LineUp, PageUp, Thumb, PageDown, LineDown };

// The bar in `r` (arrows of the bar's breadth at both ends).
RECT thumbRectOf(const RECT& r, const ScrollModel& m);
SbPart hitBar(const RECT& r, const ScrollModel& m, POINT p);
// With `paint`, only the parts that reach it are drawn (a partial repaint).
void drawBar(HDC dc, const RECT& r, const ScrollModel& m, SbPart pressed, bool enabled, const RECT* paint = nullptr);
// Whether the arrows of the bar show as live: there is something to scroll.
bool barScrollable(const ScrollModel& m, bool enabled);

// Mouse tracking of one bar: the window that captures the mouse, the bar's
// rectangle in its client area, and where WM_xSCROLL goes.
struct ScrollTracker {
  SbPart part = SbPart::None;
  bool inside = false;
  int grab = 0;  // the pointer's offset into the thumb along the bar
  bool active() const { return part != SbPart::None; }
};

constexpr UINT_PTR kScrollRepeatTimer = 0x5C01;
constexpr UINT kScrollFirstDelay = 400;
constexpr UINT kScrollRepeatDelay = 100;

// Starts tracking at p: sends the first code (through send) and arms the
// repeat timer on `owner`. False when p hits nothing.
bool scrollMouseDown(HWND owner, const RECT& bar, ScrollModel& m, ScrollTracker& t, POINT p,
                     void (*send)(HWND owner, HWND target, bool vertical, WORD code, int pos), HWND target);
void scrollMouseMove(HWND owner, const RECT& bar, ScrollModel& m, ScrollTracker& t, POINT p,
                     void (*send)(HWND, HWND, bool, WORD, int), HWND target);
void scrollMouseUp(HWND owner, ScrollModel& m, ScrollTracker& t, void (*send)(HWND, HWND, bool, WORD, int),
                   HWND target);
// The repeat timer fired: the next line or page while the pointer stays on
// the part it pressed.
void scrollRepeat(HWND owner, const RECT& bar, ScrollModel& m, ScrollTracker& t, POINT cursorClient,
                  void (*send)(HWND, HWND, bool, WORD, int), HWND target);

// The scroll-bar API's side for windows that draw their own bars (list
// boxes, edits): they register a model per bar.
struct OwnBars {
  ScrollModel* horz = nullptr;
  ScrollModel* vert = nullptr;
  void (*changed)(HWND) = nullptr;  // redraw after a change through the API
};
void registerOwnBars(HWND hwnd, const OwnBars& bars);
void forgetOwnBars(HWND hwnd);

// The bars that the window core draws beside a plain window's client area
// (its style keeps WS_VSCROLL / WS_HSCROLL and it registered no bars of its
// own), in client coordinates; empty when the window has no such bar.
constexpr int kPlainBarBreadth = 16;
RECT plainBarRect(HWND h, bool vertical);
// The model to draw and the part held down; false when the bar is hidden.
bool plainBarState(HWND h, bool vertical, ScrollModel& model, SbPart& pressed);
// HTVSCROLL, HTHSCROLL or HTNOWHERE for a point in client coordinates.
LRESULT plainBarHitTest(HWND h, POINT client);
// A press on a bar (WM_NCLBUTTONDOWN): true when the bar took it.
bool plainBarPress(HWND h, LRESULT hit, POINT client);
// While a press is held: the bar's share of the window's messages, true
// when it took one.
bool plainBarMouse(HWND h, UINT msg, WPARAM wp, LPARAM lp);
void forgetPlainBars(HWND h);

// Where a new position lands for a SB_* code of a window's own bar (lines of
// `line`, pages of the model's page or `page`).
int scrolledPosition(const ScrollModel& m, WORD code, int thumb, int line, int page);

// ----- Shared pieces of list boxes and edits that combo boxes use -------------------

// The list window that a combo box shows (child or drop-down popup): mouse
// releases over an item end the drop-down through this.
void listBoxSetComboOwner(HWND list, HWND combo);

// Edit behaviour shared with the dialog manager: select all.
void editSelectAll(HWND edit);

// Files of a folder for LB_DIR / CB_DIR: "[name]" for folders, "[-c-]" for
// drives; sorted without regard to case.
std::vector<std::string> directoryEntries(const std::string& pathSpec, UINT fileType);

}  // namespace platform::ctl

namespace platform::wincore {
// Repaints the non-client parts of a window (its frame widget).
void nonClientChanged(HWND h);
}
