/*
 * Answers appbar requests and shell queries from one mutex-guarded model that lives as long as the
 * process. A request locks the model, forgets bars whose windows are gone, looks up the sender and
 * changes the state, while the notices and strip changes it causes collect in local vectors. These
 * go out once the lock is released, the strip observer first and the posted messages after it, so
 * an observer may call back into the model. The setters that notify bars follow the same pattern.
 * The work area is computed from the strips on each call, not stored.
 */
#include "platform/win32/appbar.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>

namespace {

constexpr RECT kDefaultScreen{0, 0, 800, 600};

struct Notice {
  HWND hwnd;
  UINT message;
  UINT code;
  LPARAM flag;
};

// A strip that changed, for the desktop backend (empty: none any more).
struct StripChange {
  HWND hwnd;
  UINT edge;
  RECT strip;
};

// All fields are read and written under `lock`. Between calls the bars' stackOrder values are 0 to
// n-1, each used once; ABM_NEW, raise and restack keep it so.
struct Model {
  std::mutex lock;
  std::optional<RECT> screenSet;  // by a backend or a test
  std::optional<RECT> freeSet;
  std::function<RECT()> screenSource;
  std::function<void(HWND, UINT, const RECT&)> observer;
  UINT taskbar = 0;
  bool fullScreen = false;
  std::vector<platform::shell::Bar> bars;  // registration order
  // Indexed by the ABE_ edge, so check an edge against ABE_BOTTOM before using it here. A holder
  // need not be in `bars`.
  HWND autoHide[4] = {};
};

Model& model() {
  static Model* m = new Model;  // outlives static destructors that unregister
  return *m;
}

// The caller holds the lock, which is not recursive: a source that asked this model for anything
// would deadlock.
RECT screenOf(const Model& m) {
  if (m.screenSet) return *m.screenSet;
  return m.screenSource ? m.screenSource() : kDefaultScreen;
}

RECT freeOf(const Model& m) { return m.freeSet ? *m.freeSet : screenOf(m); }

// Inverted rectangles count as empty too. Cutting can push one side past its opposite, and this is
// how that outcome is recognised.
bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Moves the side of `r` that faces the strip's edge past the strip.
void cutBy(RECT& r, UINT edge, const RECT& strip) {
  // A side moves inward or stays: with a left strip ending at 50, a left side of 0 becomes 50 and
  // one of 70 stays 70.
  switch (edge) {
    case ABE_LEFT: r.left = std::max(r.left, strip.right); break;
    case ABE_TOP: r.top = std::max(r.top, strip.bottom); break;
    case ABE_RIGHT: r.right = std::min(r.right, strip.left); break;
    case ABE_BOTTOM: r.bottom = std::min(r.bottom, strip.top); break;
  }
}

void cutToFree(RECT& r, const RECT& free) {
  r.left = std::max(r.left, free.left);
  r.top = std::max(r.top, free.top);
  r.right = std::min(r.right, free.right);
  r.bottom = std::min(r.bottom, free.bottom);
}

// Numbers the stacking 0.. again after bars left, keeping its order.
void restack(Model& m) {
  // Sorts pointers, because the bars themselves must stay in registration order for adjust.
  std::vector<platform::shell::Bar*> order;
  for (auto& b : m.bars) order.push_back(&b);
  std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->stackOrder < b->stackOrder; });
  // Closes the gaps: orders 0, 2, 3 become 0, 1, 2.
  for (size_t i = 0; i < order.size(); ++i) order[i]->stackOrder = static_cast<int>(i);
}

// Forgets bars whose windows were destroyed without ABM_REMOVE; true when
// one of them held a strip.
bool dropDead(Model& m, std::vector<StripChange>* changes = nullptr) {
  bool stripGone = false;
  for (auto it = m.bars.begin(); it != m.bars.end();) {
    if (IsWindow(it->hwnd)) {
      ++it;
      continue;
    }
    // A bar without a strip frees no space when it goes, so the other bars need no position notice
    // for it.
    if (!isEmpty(it->strip)) {
      stripGone = true;
      if (changes) changes->push_back({it->hwnd, it->edge, RECT{}});
    }
    for (HWND& h : m.autoHide)
      if (h == it->hwnd) h = nullptr;
    it = m.bars.erase(it);
  }
  restack(m);
  return stripGone;
}

std::vector<platform::shell::Bar>::iterator find(Model& m, HWND hwnd) {
  return std::find_if(m.bars.begin(), m.bars.end(), [hwnd](const auto& b) { return b.hwnd == hwnd; });
}

// Copies the window and message out of each bar, so that the notices can be posted after the lock
// is gone.
void noticeAll(const Model& m, std::vector<Notice>& out, UINT code, LPARAM flag, HWND except = nullptr) {
  for (const auto& b : m.bars)
    if (b.hwnd != except) out.push_back({b.hwnd, b.callbackMessage, code, flag});
}

void post(const std::vector<Notice>& notices) {
  for (const Notice& n : notices) PostMessage(n.hwnd, n.message, n.code, n.flag);
}

void tell(Model& m, const std::vector<StripChange>& changes) {
  if (changes.empty()) return;
  std::function<void(HWND, UINT, const RECT&)> observer;
  {
    // The observer is copied under the lock and called without it, so it may query the model or
    // even replace itself.
    std::lock_guard guard(m.lock);
    observer = m.observer;
  }
  if (observer)
    for (const StripChange& c : changes) observer(c.hwnd, c.edge, c.strip);
}

// The proposal moved out of the free area's margins and of the strips of the
// bars registered before `upTo` (all bars when it is not registered).
void adjust(const Model& m, HWND upTo, RECT& r) {
  cutToFree(r, freeOf(m));
  for (const auto& b : m.bars) {
    // Stopping at the bar itself leaves out its own old strip and those of later bars. Behind an
    // earlier top strip 30 high, a proposal from 0 to 50 becomes 30 to 50, while one from 0 to 20
    // gets top 30 and bottom 20 and so counts as empty.
    if (b.hwnd == upTo) break;
    if (!isEmpty(b.strip)) cutBy(r, b.edge, b.strip);
  }
}

void raise(Model& m, HWND hwnd) {
  auto it = find(m, hwnd);
  if (it == m.bars.end() || it->stackOrder == 0) return;
  int was = it->stackOrder;
  // Only bars in front of it step back: raising the bar at 2 turns orders 0, 1, 2, 3 into 1, 2, 0,
  // 3.
  for (auto& b : m.bars)
    if (b.stackOrder < was) ++b.stackOrder;
  it->stackOrder = 0;
}

bool holdsAutoHide(const Model& m, HWND hwnd) {
  return std::find(std::begin(m.autoHide), std::end(m.autoHide), hwnd) != std::end(m.autoHide);
}

}  // namespace

UINT_PTR SHAppBarMessage(DWORD message, PAPPBARDATA data) {
  if (!data || data->cbSize != sizeof(APPBARDATA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Model& m = model();
  std::vector<Notice> notices;
  std::vector<StripChange> changes;
  UINT_PTR result = FALSE;
  {
    std::lock_guard guard(m.lock);
    // Comes before the lookup, since erasing bars would invalidate the iterator. The bar that sent
    // this request is told as well.
    if (dropDead(m, &changes)) noticeAll(m, notices, ABN_POSCHANGED, 0);
    auto bar = find(m, data->hWnd);
    bool known = bar != m.bars.end();
    switch (message) {
      case ABM_NEW:
        if (!known && IsWindow(data->hWnd)) {
          // A new bar starts at the front of the stacking, though at the end of the registration
          // order.
          for (auto& b : m.bars) ++b.stackOrder;
          m.bars.push_back({data->hWnd, data->uCallbackMessage, ABE_TOP, RECT{}, 0});
          result = TRUE;
        }
        break;
      case ABM_REMOVE:
        if (known) {
          // Read before the erase, which invalidates `bar`.
          bool hadStrip = !isEmpty(bar->strip);
          changes.push_back({data->hWnd, bar->edge, RECT{}});
          for (HWND& h : m.autoHide)
            if (h == data->hWnd) h = nullptr;
          m.bars.erase(bar);
          restack(m);
          if (hadStrip) noticeAll(m, notices, ABN_POSCHANGED, 0);
          result = TRUE;
        }
        break;
      case ABM_QUERYPOS:
      case ABM_SETPOS: {
        if (!known || data->uEdge > ABE_BOTTOM) break;
        RECT r = data->rc;
        // An empty proposal is handed back unchanged, with no cutting.
        if (!isEmpty(r)) adjust(m, data->hWnd, r);
        data->rc = r;
        if (message == ABM_SETPOS) {
          // Every empty or inverted result is stored as the same zero rectangle, so going from one
          // empty proposal to another is no change and sends nothing.
          RECT strip = isEmpty(r) ? RECT{} : r;
          // The edge counts only while there is a strip: moving the same rectangle to another edge
          // is a change, naming another edge while floating is not.
          bool changed = !sameRect(strip, bar->strip) || (!isEmpty(strip) && bar->edge != data->uEdge);
          bar->strip = strip;
          bar->edge = data->uEdge;
          if (changed) {
            noticeAll(m, notices, ABN_POSCHANGED, 0, data->hWnd);
            changes.push_back({data->hWnd, data->uEdge, strip});
          }
        }
        result = TRUE;
        break;
      }
      case ABM_GETSTATE:
        result = m.taskbar;
        break;
      case ABM_GETAUTOHIDEBAR:
        if (data->uEdge <= ABE_BOTTOM) result = reinterpret_cast<UINT_PTR>(m.autoHide[data->uEdge]);
        break;
      case ABM_SETAUTOHIDEBAR: {
        if (data->uEdge > ABE_BOTTOM) break;
        HWND& holder = m.autoHide[data->uEdge];
        if (data->lParam) {
          // The present holder may claim its edge again and gets TRUE.
          if (holder == nullptr || holder == data->hWnd) {
            if (IsWindow(data->hWnd)) {
              holder = data->hWnd;
              result = TRUE;
            }
          }
        } else if (holder == data->hWnd && holder) {
          holder = nullptr;
          result = TRUE;
        }
        break;
      }
      case ABM_ACTIVATE:
      case ABM_WINDOWPOSCHANGED:
        if (known) {
          // Other registered bars keep their place in the stacking but still get TRUE.
          if (holdsAutoHide(m, data->hWnd)) raise(m, data->hWnd);
          result = TRUE;
        }
        break;
      default:
        // ABM_GETTASKBARPOS ends up here too, so it sets the last error besides returning FALSE.
        SetLastError(ERROR_INVALID_PARAMETER);
        break;
    }
  }
  tell(m, changes);
  post(notices);
  return result;
}

namespace platform::shell {

void setStripObserver(std::function<void(HWND, UINT, const RECT&)> observer) {
  Model& m = model();
  std::lock_guard guard(m.lock);
  m.observer = std::move(observer);
}

}  // namespace platform::shell

namespace platform::shell {

RECT screen() {
  Model& m = model();
  std::lock_guard guard(m.lock);
  return screenOf(m);
}

void setScreenSource(std::function<RECT()> source) {
  Model& m = model();
  std::lock_guard guard(m.lock);
  m.screenSource = std::move(source);
}

void setScreen(const RECT& r) {
  Model& m = model();
  std::vector<Notice> notices;
  {
    std::lock_guard guard(m.lock);
    // With a separate free area set, even the same screen must go on, because this call also
    // resets that area.
    if (m.screenSet && sameRect(r, *m.screenSet) && !m.freeSet) return;
    m.screenSet = r;
    m.freeSet.reset();
    noticeAll(m, notices, ABN_POSCHANGED, 0);
  }
  post(notices);
}

void setFreeArea(const RECT& r) {
  Model& m = model();
  std::vector<Notice> notices;
  {
    std::lock_guard guard(m.lock);
    if (m.freeSet && sameRect(r, *m.freeSet)) return;
    m.freeSet = r;
    noticeAll(m, notices, ABN_POSCHANGED, 0);
  }
  post(notices);
}

RECT freeArea() {
  Model& m = model();
  std::lock_guard guard(m.lock);
  return freeOf(m);
}

RECT workArea() {
  Model& m = model();
  std::lock_guard guard(m.lock);
  dropDead(m);
  RECT r = screenOf(m);
  cutToFree(r, freeOf(m));
  // On an 800 x 600 screen that is wholly free, a top strip 30 high and a left strip 50 wide leave
  // 50, 30, 800, 600. The order of the bars does not matter here.
  for (const auto& b : m.bars)
    if (!isEmpty(b.strip)) cutBy(r, b.edge, b.strip);
  return r;
}

UINT taskbarState() {
  Model& m = model();
  std::lock_guard guard(m.lock);
  return m.taskbar;
}

void setTaskbarState(UINT bits) {
  Model& m = model();
  std::vector<Notice> notices;
  {
    std::lock_guard guard(m.lock);
    // Masked before the comparison, so bits outside these two cannot cause a notice.
    bits &= ABS_AUTOHIDE | ABS_ALWAYSONTOP;
    if (bits == m.taskbar) return;
    m.taskbar = bits;
    dropDead(m);
    noticeAll(m, notices, ABN_STATECHANGE, 0);
  }
  post(notices);
}

bool fullScreenApp() {
  Model& m = model();
  std::lock_guard guard(m.lock);
  return m.fullScreen;
}

void setFullScreenApp(bool open) {
  Model& m = model();
  std::vector<Notice> notices;
  {
    std::lock_guard guard(m.lock);
    if (open == m.fullScreen) return;
    m.fullScreen = open;
    dropDead(m);
    noticeAll(m, notices, ABN_FULLSCREENAPP, open ? TRUE : FALSE);
  }
  post(notices);
}

void windowsArranged(bool beginning) {
  Model& m = model();
  std::vector<Notice> notices;
  {
    std::lock_guard guard(m.lock);
    dropDead(m);
    noticeAll(m, notices, ABN_WINDOWARRANGE, beginning ? TRUE : FALSE);
  }
  post(notices);
}

std::vector<Bar> bars() {
  Model& m = model();
  std::lock_guard guard(m.lock);
  dropDead(m);
  return m.bars;
}

HWND autoHideBar(UINT edge) {
  Model& m = model();
  std::lock_guard guard(m.lock);
  return edge <= ABE_BOTTOM ? m.autoHide[edge] : nullptr;
}

void reset() {
  Model& m = model();
  std::lock_guard guard(m.lock);
  // The screen source and the strip observer stay installed, and no bar is told.
  m.screenSet.reset();
  m.freeSet.reset();
  m.taskbar = 0;
  m.fullScreen = false;
  m.bars.clear();
  for (HWND& h : m.autoHide) h = nullptr;
}

}  // namespace platform::shell
