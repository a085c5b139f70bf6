// Windows and views of the class library: building, the library's window
// procedure, geometry and alignment, painting with the paint's context.
#include "platform/vclwin/vwindow.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "platform/vclwin/vmenu.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/wincore/vfont.h"
#include "platform/win32/resource.h"
#include "platform/wincore/controls.h"
#include "platform/wincore/dialog.h"

namespace vcl {

HFONT fontHandle(VFont* font) { return font ? font->getHndl(platform::gdi::screenDpi()) : nullptr; }

// A close box brings WS_CAPTION with it, since the system menu lives in the title bar. The
// minimize and maximize boxes add only WS_SYSMENU, so their caller has to ask for the caption. For
// example, StyleCaption with StyleMinimize and no child gives WS_POPUP, WS_CAPTION,
// WS_MINIMIZEBOX, WS_SYSMENU and, as StyleHidden is absent, WS_VISIBLE.
DWORD windowStyleOf(uint32_t style, bool child) {
  DWORD s = child ? WS_CHILD : WS_POPUP;
  if (style & StyleCaption) s |= WS_CAPTION;
  if (style & StyleCloseBox) s |= WS_SYSMENU | WS_CAPTION;
  if (style & StyleSizable) s |= WS_THICKFRAME;
  if (style & StyleBorder) s |= WS_BORDER;
  if (style & StyleMinimize) s |= WS_MINIMIZEBOX | WS_SYSMENU;
  if (style & StyleMaximize) s |= WS_MAXIMIZEBOX | WS_SYSMENU;
  if (style & StyleModalFrame) s |= WS_DLGFRAME;
  if (style & StyleVScroll) s |= WS_VSCROLL;
  if (style & StyleHScroll) s |= WS_HSCROLL;
  if (!(style & StyleHidden)) s |= WS_VISIBLE;
  if (child) s |= WS_CLIPSIBLINGS;
  return s;
}

DWORD exStyleOf(uint32_t style) {
  DWORD e = 0;
  if (style & StyleModalFrame) e |= WS_EX_DLGMODALFRAME;
  if (style & StyleTopMost) e |= WS_EX_TOPMOST;
  if (style & StyleNoActivate) e |= WS_EX_TOOLWINDOW;
  return e;
}

}  // namespace vcl

RECT VFrame::resolve(SIZE client, SIZE base) const {
  // Rounds halves away from zero, 2.5 to 3 and -2.5 to -3; the cast alone would cut towards zero.
  auto round = [](float v) { return static_cast<LONG>(v >= 0 ? v + 0.5f : v - 0.5f); };
  switch (kind) {
    case Fractions:
      // The right and bottom edges are rounded from the sum, not from a rounded width, so
      // neighbours meet without a gap. In a client area 101 wide, x 0 with w 0.5 ends at 51 (50.5
      // rounded), and a neighbour at x 0.5 starts at 51.
      return RECT{round(x * client.cx), round(y * client.cy), round((x + w) * client.cx), round((y + h) * client.cy)};
    case DialogUnits: {
      // A horizontal unit is a quarter of the base width, a vertical one an eighth of the base
      // height. With a base of 6 by 16, x 10 gives 15 and y 10 gives 20. Width and height are
      // converted apart from the position, so equal sizes stay equal wherever they stand.
      const LONG l = MulDiv(round(x), base.cx, 4), t = MulDiv(round(y), base.cy, 8);
      return RECT{l, t, l + MulDiv(round(w), base.cx, 4), t + MulDiv(round(h), base.cy, 8)};
    }
    case Pixels:
    default:
      return RECT{round(x), round(y), round(x + w), round(y + h)};
  }
}

// ----- The window class and procedure ------------------------------------------------------------

namespace {

void registerLibraryClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASS wc{};
    // Without CS_DBLCLKS the double-click messages that dispatch() handles would never come.
    // CS_GLOBALCLASS lets build() create windows of this class with the main module's handle,
    // though no module is named here.
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = vclWindowProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kVclWindowClass;
    RegisterClass(&wc);
  });
}

// Each child window takes the next number as its control id, so that childNotify can find a
// control by its id. Atomic, because windows may be built on several threads.
std::atomic<int> nextControlId{20000};

// Keys that also give a character (their WM_CHAR carries the key).
bool givesCharacter(int vk) {
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return true;
  if (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE) return true;
  if (vk >= 0xBA && vk <= 0xDE) return true;
  switch (vk) {
    case VK_BACK:
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_SPACE:
      return true;
    default:
      return false;
  }
}

// WM_CHAR brings a character but no virtual key, so WM_KEYDOWN leaves the key here for the WM_CHAR
// that follows it. Per thread, as each thread has its own message queue.
thread_local int lastKey = 0;

// The key code that key() gets: the virtual key with the modifiers held
// when its message is handled.
int modifiedKey(int vk) {
  int code = vk;
  if (GetKeyState(VK_MENU) < 0) code |= VWindow::kAltKey;
  if (GetKeyState(VK_CONTROL) < 0) code |= VWindow::kCtrlKey;
  if (GetKeyState(VK_SHIFT) < 0) code |= VWindow::kShiftKey;
  return code;
}

}  // namespace

LRESULT vclWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  VWindow* w = notifier ? notifier->getThis(h) : nullptr;
  // The handle has no entry in the notifier's table yet. The pointer that build() gave to
  // CreateWindowEx arrives here, so messages sent while that call is still running already reach
  // the object. Messages before this one get the default treatment.
  if (!w && msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
    w = static_cast<VWindow*>(cs->lpCreateParams);
    if (w) {
      w->hwnd_ = h;
      notifier->setThis(h, w);
    }
  }
  if (!w) return DefWindowProc(h, msg, wp, lp);
  // Must surround the whole dispatch: while it stands, free() on this window or a parent is put
  // off. The window may be deleted as the scope ends, so nothing may use w after it.
  VWindow::DispatchScope scope(w);
  return w->dispatch(msg, wp, lp);
}

namespace {

struct Busy {
  int depth = 0;  // handlers of the window or of its children on the stack
  bool freeAsked = false;
};

// Per thread, never destroyed: windows closed from static destructors at
// exit still look here.
std::unordered_map<const VWindow*, Busy>& busyWindows() {
  thread_local auto* table = new std::unordered_map<const VWindow*, Busy>;
  return *table;
}

}  // namespace

// ----- VWindow -----------------------------------------------------------------------------------

VWindow::VWindow() { registerLibraryClass(); }

VWindow::VWindow(const VFrame& frame, VWindow* parent, uint32_t style) : style_(style) {
  registerLibraryClass();
  // Virtual calls made from this constructor stop at VWindow, so build() uses VWindow::getInfo
  // even for a derived class. A class with its own getInfo has to build from its own constructor,
  // as VView does.
  build(frame, parent);
}

// A subclassed window is only let go: detach() gives back its procedure and the handle lives on. A
// window of the library's class is destroyed with the object. Messages sent during that
// DestroyWindow reach VWindow's own handlers, since the derived part is already gone.
VWindow::~VWindow() {
  inDestructor_ = true;
  busyWindows().erase(this);
  while (!handedOut_.empty()) ungetHndl();
  // Children that outlive us let go of their parent.
  for (VWindow* c : std::vector<VWindow*>(children_)) c->parent_ = nullptr;
  children_.clear();
  if (parent_) parent_->removeChild(this);
  if (hwnd_) {
    // Kept in a local because WM_NCDESTROY clears hwnd_ while DestroyWindow runs, and unsetThis
    // still needs the handle afterwards.
    HWND h = hwnd_;
    if (oldProc_) {
      detach();
    } else {
      DestroyWindow(h);
      if (notifier) notifier->unsetThis(h);
      hwnd_ = nullptr;
    }
  }
  if (notifier) notifier->forget(this);
}

// ----- Lifetime under nested loops ---------------------------------------------------------------


// A window's entry stays while it lives (its destructor takes it out), so
// that a message does not make and drop one for each window of its chain.
VWindow::DispatchScope::DispatchScope(VWindow* window) {
  auto& table = busyWindows();
  // The parents are counted too, so that freeing a dialog from its button's handler is put off as
  // well. The chain is stored as it was on entry, so a change of parent inside a handler cannot
  // unbalance the counts. Example: a click brings button and dialog to 1, a nested message for the
  // dialog brings it to 2, and a free() asked there takes effect when the outer click returns it
  // to 0.
  for (VWindow* w = window; w && count_ < kMaxChain; w = w->parent_) {
    ++table[w].depth;
    chain_[count_++] = w;
  }
}

VWindow::DispatchScope::~DispatchScope() {
  auto& table = busyWindows();
  // Deletions wait until all counts are lowered. A destructor changes this same table and can
  // dispatch further messages, which must not happen halfway through the walk.
  std::vector<VWindow*> due;
  for (size_t i = 0; i < count_; ++i) {
    VWindow* w = chain_[i];
    auto it = table.find(w);
    if (it == table.end()) continue;  // deleted outright meanwhile
    if (--it->second.depth > 0 || !it->second.freeAsked) continue;
    // An idle window keeps its entry (the destructor takes it out), so
    // that dispatching a message allocates nothing.
    due.push_back(w);
    table.erase(it);
  }
  // Innermost first: a parent's destructor lets its children go, never
  // deletes them.
  for (VWindow* w : due) delete w;
}

bool VWindow::isBusy() const {
  auto& table = busyWindows();
  auto it = table.find(this);
  return it != table.end() && it->second.depth > 0;
}

bool VWindow::free() {
  auto& table = busyWindows();
  auto it = table.find(this);
  if (it != table.end() && it->second.depth > 0) {
    // A handler of this window (or of a child) is still running, perhaps
    // inside a nested loop: the window goes when the outermost returns.
    it->second.freeAsked = true;
    // Hidden at once, so that the user sees it go although the object and its handle last until
    // the outermost handler returns.
    if (hwnd_ && IsWindow(hwnd_)) ShowWindow(hwnd_, SW_HIDE);
    return true;
  }
  // No handler is running, so the object is gone when this returns and the caller must not touch
  // it again. The window must therefore have been made with new.
  delete this;
  return true;
}

VWindow* VWindow::of(HWND hwnd) { return notifier ? notifier->getThis(hwnd) : nullptr; }

HINSTANCE VWindow::resourceModule() {
  return notifier ? notifier->resourceModule()
                  : platform::res::resourceHandle(platform::res::HandleOwner::ClassLibrary);
}

HDC VWindow::getHndl() {
  // The paint's context is recorded too, so that its ungetHndl pairs with
  // it and not with a context handed out before the paint.
  if (paintDc_) {
    handedOut_.push_back(HandedOut{paintDc_, false});
    return paintDc_;
  }
  // A null context is not recorded, so only a successful getHndl() may be paired with ungetHndl().
  // The pairs work as a stack: the latest context goes back first.
  HDC dc = hwnd_ ? GetDC(hwnd_) : nullptr;
  if (dc) handedOut_.push_back(HandedOut{dc, true});
  return dc;
}

void VWindow::ungetHndl() {
  if (handedOut_.empty()) return;
  const HandedOut last = handedOut_.back();
  handedOut_.pop_back();
  // Only contexts from GetDC are released. The paint's context belongs to BeginPaint and goes back
  // through EndPaint in dispatch().
  if (last.owned) ReleaseDC(hwnd_, last.dc);
}

void VWindow::sizeOfImage(int32_t* width, int32_t* height) {
  RECT r{0, 0, 0, 0};
  if (hwnd_) GetClientRect(hwnd_, &r);
  if (width) *width = r.right - r.left;
  if (height) *height = r.bottom - r.top;
}

int32_t VWindow::depthOfImage() { return 32; }

bool VWindow::showBool(bool show) {
  if (!hwnd_) return false;
  // ShowWindow answers the former state, so true means that the window was visible before the
  // call, not that the call succeeded.
  return ShowWindow(hwnd_, show ? SW_SHOW : SW_HIDE) != FALSE;
}

bool VWindow::enableBool(bool enable) {
  if (!hwnd_) return false;
  // EnableWindow answers whether it was disabled.
  return !EnableWindow(hwnd_, enable ? TRUE : FALSE);
}

void VWindow::getInfo(VWinInfo& info) {
  info.className = kVclWindowClass;
  info.style = vcl::windowStyleOf(style_, parent_ != nullptr);
  info.exStyle = vcl::exStyleOf(style_);
}

bool VWindow::getMinSize(short& width, short& height) {
  width = 0;
  height = 0;
  return false;
}

// Changes only the list; the child's parent_ is not touched. setParentOnly() keeps both sides in
// step. Null and a child already listed are refused.
bool VWindow::addChild(VWindow* child) {
  if (!child || std::find(children_.begin(), children_.end(), child) != children_.end()) return false;
  children_.push_back(child);
  return true;
}

int VWindow::winType() { return vcl::TypeWindow; }

bool VWindow::build() {
  if (hwnd_) return true;
  VWinInfo info;
  getInfo(info);
  HWND parentH = parent_ ? parent_->hwnd() : nullptr;
  // Without a parent that has a handle the window is made top-level, and its frame is then
  // resolved against the screen instead of the parent's client area.
  const bool child = (info.style & WS_CHILD) && parentH;
  SIZE area{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  HFONT parentFont = nullptr;
  if (child) {
    RECT c{0, 0, 0, 0};
    GetClientRect(parentH, &c);
    area = SIZE{c.right - c.left, c.bottom - c.top};
    parentFont = parent_->getFont();
  }
  const SIZE base = platform::dialogBaseUnitsOf(parentFont);
  RECT r = frame_.resolve(area, base);
  HMENU id = nullptr;
  if (child) id = reinterpret_cast<HMENU>(static_cast<intptr_t>(nextControlId.fetch_add(1)));
  // Window class names ignore case, hence strcasecmp. Windows of other classes, such as the
  // system's controls, get no creation pointer, since their procedure would not know it; attach()
  // subclasses them once they exist.
  const bool library = strcasecmp(info.className.c_str(), kVclWindowClass) == 0;
  // A top-level window's frame is its whole window; a child's is its window
  // in the parent's client area.
  hwnd_ = nullptr;
  // Created without WS_VISIBLE and shown only at the end, when the object is linked and the font
  // set, so that the user never sees a half-prepared window. A top-level window with a parent is
  // owned by the parent's root window.
  HWND h = CreateWindowEx(info.exStyle, info.className.c_str(), createText_.c_str(), info.style & ~WS_VISIBLE, r.left,
                          r.top, std::max<LONG>(0, r.right - r.left), std::max<LONG>(0, r.bottom - r.top),
                          child ? parentH : (parentH ? GetAncestor(parentH, GA_ROOT) : nullptr), id,
                          platform::res::mainModule(), library ? this : nullptr);
  if (!h) return false;
  if (library) {
    hwnd_ = h;
    notifier->setThis(h, this);
  } else {
    attach(h);
  }
  if (parentFont && child) SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(parentFont), FALSE);
  // SW_SHOWNA shows the window without activating it, so building one does not take the focus from
  // the user's current window.
  if (info.style & WS_VISIBLE) ShowWindow(h, SW_SHOWNA);
  return true;
}

bool VWindow::build(const VFrame& frame, VWindow* parent) {
  frame_ = frame;
  setParentOnly(parent);
  return build();
}

void VWindow::setParentOnly(VWindow* parent) {
  // Moves the object between the lists of children and leaves the window handles alone. To have an
  // effect on the real parent it must come before build(), which passes the parent's handle to
  // CreateWindowEx.
  if (parent_ == parent) return;
  if (parent_) parent_->removeChild(this);
  parent_ = parent;
  if (parent_) parent_->addChild(this);
}

bool VWindow::attach(HWND existing) {
  if (!existing || !IsWindow(existing)) return false;
  hwnd_ = existing;
  notifier->setThis(existing, this);
  // A window of the library's class already runs vclWindowProc. Storing that as oldProc_ would
  // make callDefault() call back into it without end, so oldProc_ stays null, which is also how
  // dispatch() knows the library's own windows.
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtr(existing, GWLP_WNDPROC)) != vclWindowProc) {
    oldProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(existing, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&vclWindowProc)));
  }
  return true;
}

void VWindow::detach() {
  if (!hwnd_) return;
  HWND h = hwnd_;
  // The old procedure is put back before the table entry goes, so that no message finds
  // vclWindowProc without its object. A window of the library's class keeps vclWindowProc and from
  // then on gets only DefWindowProc.
  if (oldProc_ && IsWindow(h)) SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc_));
  oldProc_ = nullptr;
  if (notifier) notifier->unsetThis(h);
  hwnd_ = nullptr;
}

void VWindow::destroyed() {}

bool VWindow::removeChild(VWindow* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return false;
  children_.erase(it);
  if (child->parent_ == this) child->parent_ = nullptr;
  return true;
}

int VWindow::id() const { return hwnd_ ? GetDlgCtrlID(hwnd_) : 0; }

bool VWindow::mouseDbl(int, int) { return false; }
bool VWindow::mouseDn(int, int) { return false; }
bool VWindow::mouseEnter(bool) { return false; }
bool VWindow::mouseExit(bool) { return false; }
bool VWindow::mouseMv(int, int, bool) { return false; }
bool VWindow::mouseUp(int, int) { return false; }
bool VWindow::rmouseDbl(int, int) { return false; }
bool VWindow::rmouseDn(int, int) { return false; }
bool VWindow::rmouseUp(int, int) { return false; }
bool VWindow::key(int, char) { return false; }
bool VWindow::enterHit() { return false; }

bool VWindow::refresh(bool fresh) {
  if (!hwnd_) return false;
  InvalidateRect(hwnd_, nullptr, fresh ? TRUE : FALSE);
  // UpdateWindow paints before it returns, so paint() may run inside refresh().
  UpdateWindow(hwnd_);
  return true;
}

bool VWindow::moved(int, int) { return false; }
bool VWindow::update() { return hwnd_ && UpdateWindow(hwnd_); }
bool VWindow::update(const RECT& area) { return hwnd_ && InvalidateRect(hwnd_, &area, TRUE) && UpdateWindow(hwnd_); }
bool VWindow::paint() { return false; }
bool VWindow::prepaint() { return false; }
bool VWindow::postpaint() { return false; }
bool VWindow::close() { return false; }
bool VWindow::quit() { return false; }

// Lays out the children anew by their fractions. An override that still wants this has to call
// frameChildren() or this method.
bool VWindow::resized(int, int) { return frameChildren(); }

bool VWindow::erased() { return false; }

bool VWindow::nextFocus() { return parent_ ? parent_->nextChildFocus(this) : false; }
bool VWindow::prevFocus() { return parent_ ? parent_->prevChildFocus(this) : false; }
bool VWindow::givenFocus() { return false; }
bool VWindow::clearFocus() { return false; }

bool VWindow::takeFocus() {
  // Library windows take the focus when clicked; a window with children
  // hands it on to them.
  return hwnd_ && IsWindowEnabled(hwnd_);
}

namespace {

bool focusable(VWindow* w) { return w && w->hwnd() && IsWindowVisible(w->hwnd()) && IsWindowEnabled(w->hwnd()) && w->takeFocus(); }

}  // namespace

bool VWindow::nextChildFocus(VWindow* from) {
  if (children_.empty()) return false;
  auto it = std::find(children_.begin(), children_.end(), from);
  const size_t n = children_.size();
  // When from is not a child the search starts at the last index, so child 0 is tried first. Of
  // three children, from index 1 the order is 2, 0, 1: from itself comes last and keeps the focus
  // if no other can take it.
  const size_t start = it == children_.end() ? n - 1 : static_cast<size_t>(it - children_.begin());
  for (size_t k = 1; k <= n; ++k) {
    VWindow* c = children_[(start + k) % n];
    if (focusable(c)) return setChildFocus(c);
  }
  return false;
}

bool VWindow::prevChildFocus(VWindow* from) {
  if (children_.empty()) return false;
  auto it = std::find(children_.begin(), children_.end(), from);
  const size_t n = children_.size();
  const size_t start = it == children_.end() ? 0 : static_cast<size_t>(it - children_.begin());
  for (size_t k = 1; k <= n; ++k) {
    // n is added before k is taken off so that the unsigned index cannot wrap below zero: from
    // index 0 of 3, k 1 gives 2. An unknown from also starts at 0, so the last child is tried
    // first.
    VWindow* c = children_[(start + n - k) % n];
    if (focusable(c)) return setChildFocus(c);
  }
  return false;
}

bool VWindow::setChildFocus(VWindow* child) {
  if (!child || !child->hwnd()) return false;
  SetFocus(child->hwnd());
  // Asked again because a handler run by SetFocus may have moved the focus elsewhere.
  return GetFocus() == child->hwnd();
}

// Looks at the window's own style bit only. A child that is shown inside a hidden parent is not
// hidden here, while isVisible() answers false for it.
bool VWindow::isHidden() { return !hwnd_ || !(GetWindowLong(hwnd_, GWL_STYLE) & WS_VISIBLE); }

bool VWindow::frameChildren() {
  if (!hwnd_) return false;
  RECT c{0, 0, 0, 0};
  GetClientRect(hwnd_, &c);
  const SIZE area{c.right - c.left, c.bottom - c.top};
  const SIZE base = platform::dialogBaseUnitsOf(getFont());
  for (VWindow* child : children_) {
    if (!child->hwnd() || !(GetWindowLong(child->hwnd(), GWL_STYLE) & WS_CHILD)) continue;
    // Only fractions depend on the parent's size; frames in pixels or dialog units keep their
    // place when the parent is resized.
    if (child->frame_.kind != VFrame::Fractions) continue;
    const RECT r = child->frame_.resolve(area, base);
    MoveWindow(child->hwnd(), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
  return true;
}

bool VWindow::user(unsigned, intptr_t) { return false; }
bool VWindow::winDispatch(UINT, WPARAM, LPARAM) { return false; }
bool VWindow::paintFrame() { return false; }

int32_t VWindow::queryHelp(VString& helpFile) {
  helpFile = "";
  return 0;
}

// ----- State ---------------------------------------------------------------------------------

bool VWindow::isEnabled() const { return hwnd_ && IsWindowEnabled(hwnd_); }
bool VWindow::isVisible() const { return hwnd_ && IsWindowVisible(hwnd_); }

void VWindow::putText(const char* text) {
  // Before the window exists the text waits in createText_, which build() hands to CreateWindowEx.
  if (hwnd_) SetWindowText(hwnd_, text ? text : "");
  else createText_ = text ? text : "";
}

bool VWindow::getText(VString& out) const {
  if (!hwnd_) {
    out = createText_;
    // False means only that there is no window yet; out still holds the text set for its creation.
    return false;
  }
  const int n = GetWindowTextLength(hwnd_);
  // One more than the length, as GetWindowText also writes the closing zero. The string is then
  // cut to the count really copied, which drops that zero.
  std::string s(static_cast<size_t>(std::max(0, n)) + 1, '\0');
  const int got = GetWindowText(hwnd_, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(0, got)));
  out = s;
  return true;
}

VString VWindow::getText() const {
  VString s;
  getText(s);
  return s;
}

void VWindow::setFont(HFONT font, bool redraw) {
  font_ = font;
  if (hwnd_) SendMessage(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw ? TRUE : FALSE);
}

HFONT VWindow::getFont() const {
  if (font_) return font_;
  return hwnd_ ? reinterpret_cast<HFONT>(SendMessage(hwnd_, WM_GETFONT, 0, 0)) : nullptr;
}

void VWindow::setBackground(HBRUSH brush) {
  background_ = brush;
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

// ----- Geometry ------------------------------------------------------------------------------

void VWindow::setFrame(const VFrame& frame) {
  frame_ = frame;
  if (!hwnd_) return;
  SIZE area{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const bool child = (GetWindowLong(hwnd_, GWL_STYLE) & WS_CHILD) != 0;
  if (child) {
    RECT c{0, 0, 0, 0};
    GetClientRect(GetParent(hwnd_), &c);
    area = SIZE{c.right - c.left, c.bottom - c.top};
  }
  // The font of the parent sets the dialog units, as in build(), so a frame gives the same size
  // before and after creation.
  const RECT r = frame.resolve(area, platform::dialogBaseUnitsOf(parent_ ? parent_->getFont() : nullptr));
  MoveWindow(hwnd_, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

bool VWindow::getAbs(RECT& out) const {
  out = RECT{0, 0, 0, 0};
  return hwnd_ && GetWindowRect(hwnd_, &out);
}

bool VWindow::getRel(RECT& out) const {
  if (!getAbs(out)) return false;
  HWND p = GetParent(hwnd_);
  // The rectangle is passed as two points, its top left and bottom right corners, hence the count
  // of 2. A window that is not a child keeps its screen coordinates.
  if (p && (GetWindowLong(hwnd_, GWL_STYLE) & WS_CHILD)) MapWindowPoints(nullptr, p, reinterpret_cast<POINT*>(&out), 2);
  return true;
}

bool VWindow::getClientRel(RECT& out) const {
  out = RECT{0, 0, 0, 0};
  return hwnd_ && GetClientRect(hwnd_, &out);
}

bool VWindow::move(int x, int y, int width, int height, bool repaint) {
  return hwnd_ && MoveWindow(hwnd_, x, y, width, height, repaint ? TRUE : FALSE);
}

bool VWindow::resize(int width, int height) {
  return hwnd_ && SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool VWindow::mapToWin(VWindow* other, int& x, int& y) const {
  if (!hwnd_) return false;
  POINT p{x, y};
  // Without another window, or with one not yet built, the null handle makes the result screen
  // coordinates.
  MapWindowPoints(hwnd_, other ? other->hwnd() : nullptr, &p, 1);
  x = p.x;
  y = p.y;
  return true;
}

bool VWindow::alignWindow(VWindow* reference, int code) { return alignWindow(this, reference, code); }

bool VWindow::alignWindow(VWindow* window, VWindow* reference, int code) {
  if (!window || !window->hwnd()) return false;
  HWND h = window->hwnd();
  RECT me{0, 0, 0, 0};
  GetWindowRect(h, &me);
  const int w = me.right - me.left, ht = me.bottom - me.top;
  RECT ref{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // All rectangles here are in screen coordinates. Without a built reference the whole screen
  // serves as one, so centring then centres on the screen.
  if (reference && reference->hwnd()) GetWindowRect(reference->hwnd(), &ref);
  int x = me.left, y = me.top;
  if (code & vcl::AlignLeft) x = ref.left;
  // Within one axis the later test wins if several bits are set; an axis without a bit keeps its
  // position. With a reference from 100 to 500 and a width of 100, centring gives 100 + (400 -
  // 100) / 2 = 250.
  if (code & vcl::AlignHCenter) x = ref.left + ((ref.right - ref.left) - w) / 2;
  if (code & vcl::AlignRight) x = ref.right - w;
  if (code & vcl::AlignLeftOf) x = ref.left - w;
  if (code & vcl::AlignRightOf) x = ref.right;
  if (code & vcl::AlignTop) y = ref.top;
  if (code & vcl::AlignVCenter) y = ref.top + ((ref.bottom - ref.top) - ht) / 2;
  if (code & vcl::AlignBottom) y = ref.bottom - ht;
  if (code & vcl::AlignAbove) y = ref.top - ht;
  if (code & vcl::AlignBelow) y = ref.bottom;
  const bool child = (GetWindowLong(h, GWL_STYLE) & WS_CHILD) != 0;
  if (!child) {
    // A window of its own stays on the screen.
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // On a screen 1024 wide, a window 200 wide at 900 moves back to 824. The inner max keeps the
    // upper limit from going below 0, which std::clamp does not allow, so a window wider than the
    // screen starts at 0.
    x = std::clamp(x, 0, std::max(0, sw - w));
    y = std::clamp(y, 0, std::max(0, sh - ht));
  } else {
    // SetWindowPos takes a child's position in its parent's client area, so the screen position
    // found above is converted.
    POINT p{x, y};
    ScreenToClient(GetParent(h), &p);
    x = p.x;
    y = p.y;
  }
  return SetWindowPos(h, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

bool VWindow::scroll(int dx, int dy, const RECT* area) { return hwnd_ && ScrollWindow(hwnd_, dx, dy, area, area); }

bool VWindow::invalidate(const RECT* area, bool erase) { return hwnd_ && InvalidateRect(hwnd_, area, erase ? TRUE : FALSE); }

// ----- The window procedure --------------------------------------------------------------------

LRESULT VWindow::callDefault(UINT msg, WPARAM wp, LPARAM lp) {
  // A subclassed window has to go on to the procedure it had before; DefWindowProc would skip all
  // its own behaviour.
  if (oldProc_) return CallWindowProc(oldProc_, hwnd_, msg, wp, lp);
  return DefWindowProc(hwnd_, msg, wp, lp);
}

// Windows sends a control's notifications to its parent; this hands them back to the control's
// object. True means that result is the answer to the message. On false the caller ignores result,
// even where it was set already.
bool VWindow::childNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_COMMAND: {
      auto* c = dynamic_cast<VControl*>(VWindow::of(reinterpret_cast<HWND>(lp)));
      // lp is zero for menu and accelerator commands, which dispatch() handles itself, and for a
      // window's own scroll bars in the scroll case below.
      if (!c || !lp) return false;
      result = 0;
      return c->notified(HIWORD(wp));
    }
    case WM_DRAWITEM: {
      auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      auto* c = d ? dynamic_cast<VControl*>(VWindow::of(d->hwndItem)) : nullptr;
      if (!c) return false;
      result = TRUE;
      return c->drawItem(d);
    }
    case WM_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      // MEASUREITEMSTRUCT holds no window handle, only the control's id, so the control is looked
      // up among this window's children.
      auto* c = m ? dynamic_cast<VControl*>(VWindow::of(GetDlgItem(hwnd_, static_cast<int>(m->CtlID)))) : nullptr;
      if (!c) return false;
      result = TRUE;
      return c->measureItem(m);
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
      auto* c = dynamic_cast<VControl*>(VWindow::of(reinterpret_cast<HWND>(lp)));
      if (!c || !lp) return false;
      result = 0;
      return c->scrolled(LOWORD(wp), static_cast<SHORT>(HIWORD(wp)));
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR: {
      auto* c = dynamic_cast<VControl*>(VWindow::of(reinterpret_cast<HWND>(lp)));
      if (!c) return false;
      HBRUSH b = c->colors(reinterpret_cast<HDC>(wp), msg);
      // Without a brush the control leaves its colours to the default procedure.
      if (!b) return false;
      result = reinterpret_cast<LRESULT>(b);
      return true;
    }
    default:
      return false;
  }
}

LRESULT VWindow::dispatch(UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  if (dialogDefault_) {
    // Dialogs go through their dialog procedure (vdialog.cpp).
    return callDefault(msg, wp, lp);
  }
  // Handlers can close the window. After them hwnd_ is compared with this copy, and on a
  // difference the work stops, since the handle is gone. The members can still be read then
  // because the dispatch scope puts off a free().
  const HWND self = hwnd_;
  const bool own = oldProc_ == nullptr;  // a window of the library's class
  if (notifier && notifier->isEaten(self, msg)) return 0;
  const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
  switch (msg) {
    case WM_NCDESTROY: {
      // The default procedure runs first, while hwnd_ and oldProc_ are still set, because
      // callDefault() uses both. destroyed() comes last, so an override finds the object already
      // without its window.
      const LRESULT r = callDefault(msg, wp, lp);
      if (notifier) notifier->unsetThis(self);
      if (hwnd_ == self) hwnd_ = nullptr;
      oldProc_ = nullptr;
      destroyed();
      return r;
    }
    case WM_PAINT:
      if (!own) break;
      {
        PAINTSTRUCT ps;
        // While this is set, getHndl() gives the paint's context to the three paint handlers.
        // EndPaint runs even if one of them closed the window, to match BeginPaint. A subclassed
        // control paints itself through its old procedure instead.
        paintDc_ = BeginPaint(self, &ps);
        exposed_ = ps.rcPaint;
        prepaint();
        if (hwnd_ == self) paint();
        if (hwnd_ == self) postpaint();
        EndPaint(self, &ps);
        paintDc_ = nullptr;
        return 0;
      }
    case WM_ERASEBKGND:
      if (!own) break;
      {
        // erased() draws through getHndl() too, so the erase context takes the paint context's
        // place for the call, and whatever was set before is put back.
        HDC hold = paintDc_;
        paintDc_ = reinterpret_cast<HDC>(wp);
        const bool done = erased();
        paintDc_ = hold;
        if (done) return 1;
        if (background_) {
          RECT r{0, 0, 0, 0};
          GetClientRect(self, &r);
          FillRect(reinterpret_cast<HDC>(wp), &r, background_);
          return 1;
        }
        break;
      }
    case WM_LBUTTONDOWN:
      leftDown_ = true;
      if (own && takeFocus() && GetFocus() != self) SetFocus(self);
      // Only windows of the library's class stop here. A subclassed control must still see the
      // click, or it would neither press nor select, so its handler's answer is ignored; the other
      // button cases work the same way.
      if (mouseDn(x, y) && own) return 0;
      break;
    case WM_LBUTTONUP: {
      leftDown_ = false;
      if (mouseUp(x, y) && own) return 0;
      break;
    }
    case WM_LBUTTONDBLCLK:
      if (mouseDbl(x, y) && own) return 0;
      break;
    case WM_RBUTTONDOWN:
      if (rmouseDn(x, y) && own) return 0;
      break;
    case WM_RBUTTONUP:
      if (rmouseUp(x, y) && own) return 0;
      break;
    case WM_RBUTTONDBLCLK:
      if (rmouseDbl(x, y) && own) return 0;
      break;
    case WM_MOUSEMOVE: {
      const bool held = (wp & MK_LBUTTON) != 0;
      if (notifier) notifier->mouseOver(this, held);
      if (hwnd_ != self) return 0;
      // Moves without the left button reach mouseMv() only while the notifier tracks the mouse;
      // drags always do.
      if (!held && notifier && !notifier->isMouseTracking()) break;
      if (mouseMv(x, y, held) && own) return 0;
      break;
    }
    case WM_KEYDOWN:
      // A key that the window takes is not passed on, not even to a control.
      lastKey = modifiedKey(static_cast<int>(wp));
      // A key that gives a character waits for its WM_CHAR, so key() gets key and character in one
      // call. Shift+A only fills lastKey here and comes later with 'A'; F1 calls key() at once
      // with character 0.
      if (!givesCharacter(static_cast<int>(wp))) {
        if (key(lastKey, 0)) return 0;
      }
      break;
    case WM_SYSKEYDOWN:
      // Alt held: the key comes alone (its character is the menu's
      // mnemonic); one that the window does not take goes on to the menu.
      if (wp != VK_MENU && key(modifiedKey(static_cast<int>(wp)), 0)) return 0;
      break;
    case WM_CHAR: {
      const char c = static_cast<char>(wp);
      if (c == '\r') {
        if (enterHit()) return 0;
        if (hwnd_ != self) return 0;
      }
      // A carriage return can come from another key: Ctrl+M leaves 'M' with kCtrlKey in lastKey.
      // The key part is replaced by VK_RETURN and the modifiers stay, so handlers see Ctrl+Return.
      if (key(c == '\r' ? (lastKey & ~kModifierKeys) | VK_RETURN : lastKey, c)) return 0;
      break;
    }
    case WM_SETFOCUS:
      givenFocus();
      if (hwnd_ != self) return 0;
      break;
    case WM_KILLFOCUS:
      clearFocus();
      if (hwnd_ != self) return 0;
      break;
    case WM_SIZE:
      // Minimizing reports a size of 0 by 0, which would shrink the children laid out by fractions
      // to nothing.
      if (wp != SIZE_MINIMIZED) resized(LOWORD(static_cast<uintptr_t>(lp)), HIWORD(static_cast<uintptr_t>(lp)));
      if (hwnd_ != self) return 0;
      break;
    case WM_MOVE:
      // Positions are signed, as a window can lie left of or above its origin: the word 0xFFF6
      // means -10. Sizes in WM_SIZE are not.
      moved(static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lp))), static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lp))));
      if (hwnd_ != self) return 0;
      break;
    case WM_CLOSE:
      // quit() is asked before close(), and true from either keeps the window open. If neither
      // takes it, a window of the library's class is destroyed here, while a subclassed one goes
      // on to its own procedure.
      if (quit()) return 0;
      if (hwnd_ != self) return 0;
      if (close()) return 0;
      if (hwnd_ != self) return 0;
      if (!own) break;
      // Nobody took it: the window goes.
      DestroyWindow(self);
      return 0;
    case WM_COMMAND:
      if (childNotify(msg, wp, lp, result)) return result;
      if (hwnd_ != self) return 0;
      if (!lp) {
        // A menu command: the library menu's item first, then user.
        VMenu* menu = notifier ? notifier->menuOf(self) : nullptr;
        if (menu && menu->command(LOWORD(wp))) return 0;
        if (hwnd_ == self && user(LOWORD(wp), HIWORD(wp))) return 0;
      }
      break;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
      if (childNotify(msg, wp, lp, result)) return result;
      break;
    default:
      break;
  }
  if (hwnd_ != self) return 0;
  // Cleared for each message, so a winDispatch() that takes the message without setting a result
  // answers 0.
  dispatchResult = 0;
  if (winDispatch(msg, wp, lp)) return dispatchResult;
  if (hwnd_ != self) return 0;
  return callDefault(msg, wp, lp);
}

// ----- VView, VPopupWindow ---------------------------------------------------------------------

VView::VView() = default;

VView::VView(const VFrame& frame, VWindow* parent, uint32_t style) {
  // The style is set and the window built here rather than through VWindow's constructor, so that
  // the virtual getInfo() called by build() is already VView's.
  setStyleWord(style);
  build(frame, parent);
}

void VView::getInfo(VWinInfo& info) {
  VWindow::getInfo(info);
  if (!parent_) {
    uint32_t s = styleWord();
    // A view without a parent that asks for no kind of frame gets the full one: caption, sizing
    // border and all boxes. Taking WS_POPUP off makes it an overlapped window. With a parent, the
    // style from VWindow::getInfo stands.
    if (!(s & (vcl::StyleCaption | vcl::StyleBorder | vcl::StyleModalFrame)))
      s |= vcl::StyleCaption | vcl::StyleSizable | vcl::StyleCloseBox | vcl::StyleMinimize | vcl::StyleMaximize;
    info.style = vcl::windowStyleOf(s, false) & ~WS_POPUP;
  }
}

int VView::winType() { return vcl::TypeView; }

bool VView::close() { return false; }

void VView::setSizable(bool on) {
  // Before the window exists the choice is kept in style_ for getInfo() to use; afterwards only
  // the window's live style changes and style_ keeps its old value.
  if (!hwnd_) {
    style_ = on ? (style_ | vcl::StyleSizable) : (style_ & ~vcl::StyleSizable);
    return;
  }
  const DWORD s = static_cast<DWORD>(GetWindowLong(hwnd_, GWL_STYLE));
  SetWindowLong(hwnd_, GWL_STYLE, static_cast<LONG>(on ? (s | WS_THICKFRAME) : (s & ~WS_THICKFRAME)));
}

VPopupWindow::VPopupWindow() = default;

VPopupWindow::VPopupWindow(const VFrame& frame, VWindow* owner, uint32_t style) {
  setStyleWord(style);
  frame_ = frame;
  // The owner is set as parent_, but getInfo() below never asks for WS_CHILD, so build() makes a
  // top-level window owned by the owner's root and resolves the frame against the screen.
  setParentOnly(owner);
  build();
}

void VPopupWindow::getInfo(VWinInfo& info) {
  info.className = kVclWindowClass;
  // The false is what sets this apart from VWindow::getInfo, which would make a child window as
  // soon as there is a parent.
  info.style = vcl::windowStyleOf(styleWord(), false);
  info.exStyle = vcl::exStyleOf(styleWord());
}

int VPopupWindow::winType() { return vcl::TypePopup; }
