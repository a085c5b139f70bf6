// The notifier and the timers of the class library.
#include "platform/vclwin/vnotifier.h"

#include <algorithm>

#include "platform/vclwin/vdialog.h"
#include "platform/vclwin/vtimer.h"
#include "platform/win32/resource.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/icons.h"

// Holds the state shared by the library's windows: the map from window handles to objects, menus
// by window, cursor and hover state, the input filter and the timer slots. Windows enter the map
// with setThis and leave it through unsetThis or forget. Queued messages taken by yield pass
// through preTranslate, which drops eaten input and gives modeless dialogs their keyboard
// handling. A VTimer takes a slot here, and its WM_TIMER comes back through timerTick to
// VTimer::tick.
VNotifier* notifier = new VNotifier;

namespace {

LPCSTR stockCursor(int shape) {
  switch (shape) {
    case vcl::CursorIBeam: return IDC_IBEAM;
    case vcl::CursorWait: return IDC_WAIT;
    case vcl::CursorCross: return IDC_CROSS;
    case vcl::CursorUpArrow: return IDC_UPARROW;
    case vcl::CursorSizeNWSE: return IDC_SIZENWSE;
    case vcl::CursorSizeNESW: return IDC_SIZENESW;
    case vcl::CursorIcon: return IDC_ICON;
    case vcl::CursorSizeWE: return IDC_SIZEWE;
    case vcl::CursorSizeNS: return IDC_SIZENS;
    case vcl::CursorSizeAll: return IDC_SIZEALL;
    case vcl::CursorNo: return IDC_NO;
    case vcl::CursorHand: return IDC_HAND;
    case vcl::CursorAppStarting: return IDC_APPSTARTING;
    case vcl::CursorHelp: return IDC_HELP;
    default: return IDC_ARROW;
  }
}

// The key range also covers the system keys (those with Alt), and the non-client range covers
// clicks on captions and borders.
bool isInput(UINT msg) {
  return (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || (msg >= WM_NCMOUSEFIRST && msg <= WM_NCMOUSELAST) ||
         (msg >= WM_KEYFIRST && msg <= WM_KEYLAST);
}

}  // namespace

VNotifier::VNotifier() = default;

VNotifier::~VNotifier() = default;

void VNotifier::setThis(HWND hwnd, VWindow* window) {
  // A second call for the same handle replaces the object.
  if (hwnd) objects_[hwnd] = window;
}

void VNotifier::unsetThis(HWND hwnd) {
  // The menu entry goes even when no object is mapped to the handle.
  menus_.erase(hwnd);
  auto it = objects_.find(hwnd);
  if (it == objects_.end()) return;
  if (hover_ == it->second) hover_ = nullptr;
  objects_.erase(it);
}

VWindow* VNotifier::getThis(HWND hwnd) const {
  auto it = objects_.find(hwnd);
  return it == objects_.end() ? nullptr : it->second;
}

// Clears by object where unsetThis clears by handle. The whole map is scanned because one object
// can be registered under several handles.
void VNotifier::forget(VWindow* window) {
  if (hover_ == window) hover_ = nullptr;
  if (current_ == window) current_ = nullptr;
  if (mdiClient_ == window) mdiClient_ = nullptr;
  if (modal_.window == window) modal_.window = nullptr;
  for (auto it = objects_.begin(); it != objects_.end();) {
    if (it->second == window) it = objects_.erase(it);
    else ++it;
  }
}

void VNotifier::bindApp(HINSTANCE instance, HINSTANCE, const char* className) {
  instance_ = instance;
  className_ = className ? className : "";
}

void VNotifier::setMenu(HWND hwnd, VMenu* menu) {
  if (menu) menus_[hwnd] = menu;
  else menus_.erase(hwnd);
}

VMenu* VNotifier::menuOf(HWND hwnd) const {
  auto it = menus_.find(hwnd);
  return it == menus_.end() ? nullptr : it->second;
}

// ----- Cursors ---------------------------------------------------------------------------------

void VNotifier::beginWait() {
  // Waits nest: only the first one changes the cursor, and only the matching last endWait restores
  // it.
  if (++waits_ == 1) SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

void VNotifier::endWait() {
  // A surplus endWait is ignored, so the count cannot go below zero.
  if (waits_ == 0) return;
  if (--waits_ == 0) setCursor(cursor_);
}

void VNotifier::setCursor(int shape) {
  cursor_ = shape;
  // During a wait the shape is only remembered; endWait shows it when the count returns to zero.
  if (waits_ > 0) return;
  // Stock shapes are negative numbers; zero and above show the arrow.
  SetCursor(LoadCursor(nullptr, shape < 0 ? stockCursor(shape) : IDC_ARROW));
}

// ----- Focus, capture, state -----------------------------------------------------------------------

bool VNotifier::setFocus(VWindow* window) {
  if (!window || !window->hwnd()) return false;
  SetFocus(window->hwnd());
  // Checked afterwards, because SetFocus can fail and a focus handler can move the focus on.
  return GetFocus() == window->hwnd();
}

VWindow* VNotifier::getFocus() const { return getThis(GetFocus()); }

bool VNotifier::captureMouse(VWindow* window) {
  if (!window || !window->hwnd()) return false;
  SetCapture(window->hwnd());
  return true;
}

bool VNotifier::releaseCapture() { return ReleaseCapture() != FALSE; }

VWindow* VNotifier::getCapture() const { return getThis(GetCapture()); }

// The high bit of the state means pressed, which makes the signed SHORT negative.
bool VNotifier::keyStatus(int virtualKey) const { return GetKeyState(virtualKey) < 0; }

bool VNotifier::mouseStatus(int button) const {
  // Button 2 is the right one and 3 the middle one; any other number means the left.
  const int vk = button == 2 ? VK_RBUTTON : button == 3 ? VK_MBUTTON : VK_LBUTTON;
  return GetKeyState(vk) < 0;
}

POINT VNotifier::mousePosition() const {
  POINT p{0, 0};
  GetCursorPos(&p);
  return p;
}

void VNotifier::mouseOver(VWindow* window, bool buttonDown) {
  if (hover_ == window) return;
  VWindow* old = hover_;
  // Set before the calls, so that a nested mouseOver sees the new state. If mouseExit leads to the
  // new window being forgotten or another one hovered, the test below skips mouseEnter.
  hover_ = window;
  if (old) old->mouseExit(buttonDown);
  if (window && hover_ == window) window->mouseEnter(buttonDown);
}

// ----- Help --------------------------------------------------------------------------------------

bool VNotifier::help(VWindow* window) {
  if (!window) return false;
  VString file;
  const int32_t context = window->queryHelp(file);
  // A window that names neither a file nor a context has no help to show.
  if (file.isEmpty() && context == 0) return false;
  return executeHelp(window, file.gets(), context ? 1u : 3u, static_cast<uint32_t>(context));
}

bool VNotifier::executeHelp(VWindow* window, const char* helpFile, unsigned command, uint32_t context) {
  HelpRequest r;
  r.owner = window ? window->hwnd() : appWindow_;
  r.file = helpFile ? helpFile : "";
  r.command = command;
  r.context = context;
  // Recorded before the handler runs, so the request is kept whatever the handler answers. Without
  // a handler the request counts as done.
  helpRequests_.push_back(r);
  return helpHandler_ ? helpHandler_(r) : true;
}

// ----- Screen, modal state ---------------------------------------------------------------------------

void VNotifier::getScreenSize(int& width, int& height) const {
  width = GetSystemMetrics(SM_CXSCREEN);
  height = GetSystemMetrics(SM_CYSCREEN);
}

int VNotifier::screenWidth() const { return GetSystemMetrics(SM_CXSCREEN); }
int VNotifier::screenHeight() const { return GetSystemMetrics(SM_CYSCREEN); }

// Answers the previous state, so a nested modal run can put it back when it ends.
VNotifier::ModalState VNotifier::setModalState(const ModalState& state) {
  const ModalState old = modal_;
  modal_ = state;
  return old;
}

// ----- Messages --------------------------------------------------------------------------------------

void VNotifier::yield() {
  MSG m;
  // A window that never validates itself cannot keep the loop here.
  for (int guard = 0; guard < 10000 && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
    if (m.message == WM_QUIT) {
      // Posted again so that the outer message loop also sees the quit and ends.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (preTranslate(&m)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

void VNotifier::eatMouseAndKeys(VCollection* allowed) {
  // Only the pointer is kept, so the collection must live until the next call. Null ends the
  // filter, while an empty collection blocks all mouse and key input.
  allowed_ = allowed;
  eating_ = allowed != nullptr;
}

bool VNotifier::isEaten(HWND hwnd, UINT msg) const {
  // Messages other than input, such as painting and timers, always get through.
  if (!eating_ || !isInput(msg)) return false;
  if (allowed_) {
    for (uint32_t i = 0; i < allowed_->count(); ++i) {
      auto* w = dynamic_cast<VWindow*>(allowed_->at(i));
      if (!w || !w->hwnd()) continue;
      // Children count as allowed with their parent: listing a dialog also frees the controls
      // inside it.
      if (w->hwnd() == hwnd || IsChild(w->hwnd(), hwnd)) return false;
    }
  }
  return true;
}

bool VNotifier::preTranslate(MSG* msg) {
  if (!msg) return false;
  // True tells the caller to drop the message, so eaten input is never dispatched.
  if (isEaten(msg->hwnd, msg->message)) return true;
  if (!msg->hwnd || !(msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST)) return false;
  // The message is addressed to the focused control, while the dialog object is mapped to the
  // top-level window.
  HWND root = GetAncestor(msg->hwnd, GA_ROOT);
  auto* d = dynamic_cast<VDialog*>(getThis(root));
  // Modal dialogs have their loop; a modeless one gets its keyboard here.
  if (!d || d->isModal()) return false;
  return IsDialogMessage(root, msg) != FALSE;
}

// ----- Timers ----------------------------------------------------------------------------------------

UINT_PTR VNotifier::addTimer(VTimer* timer) {
  // Ids are slot numbers plus one, so 0 can mean no timer. Freed slots are used again: with ids 1
  // to 3 and 2 removed, the next timer gets 2.
  for (size_t i = 0; i < timers_.size(); ++i)
    if (!timers_[i]) {
      timers_[i] = timer;
      return i + 1;
    }
  timers_.push_back(timer);
  return timers_.size();
}

void VNotifier::removeTimer(UINT_PTR id) {
  // The slot is emptied, not erased, because erasing would shift the ids of the timers after it.
  if (id >= 1 && id <= timers_.size()) timers_[id - 1] = nullptr;
}

VTimer* VNotifier::timerAt(UINT_PTR id) const { return id >= 1 && id <= timers_.size() ? timers_[id - 1] : nullptr; }

bool VNotifier::timerTick(UINT_PTR id) {
  VTimer* t = timerAt(id);
  if (!t) {
    // KillTimer does not remove a WM_TIMER already in the queue, so a tick can arrive for an
    // emptied slot; the native timer is killed in case it still runs.
    KillTimer(timerWindow(), id);
    return false;
  }
  try {
    t->tick();
  } catch (...) {
    // A timer's method that throws does not stop the others.
  }
  return true;
}

HWND VNotifier::timerWindow() {
  // A window given by setTimerWindow is preferred while it exists, and its procedure must pass
  // WM_TIMER on to timerTick. Otherwise a message window is made on first use, and again if it has
  // been destroyed.
  if (timerWindow_ && IsWindow(timerWindow_)) return timerWindow_;
  if (!ownTimerWindow_ || !IsWindow(ownTimerWindow_)) {
    ownTimerWindow_ = platform::createMessageWindow([this](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      if (msg == WM_TIMER) {
        timerTick(wp);
        return 0;
      }
      return DefWindowProc(h, msg, wp, lp);
    });
  }
  return ownTimerWindow_;
}

// Native timers belong to a window, and VTimer::stop kills them on the current one, so set this
// before any timer starts.
void VNotifier::setTimerWindow(HWND hwnd) { timerWindow_ = hwnd; }

// ----- Resources ---------------------------------------------------------------------------------------

HINSTANCE VNotifier::resourceModule() const {
  return platform::res::resourceHandle(platform::res::HandleOwner::ClassLibrary);
}

HINSTANCE VNotifier::setResourceModule(HINSTANCE module) {
  return platform::res::setResourceHandle(module, platform::res::HandleOwner::ClassLibrary);
}

// ----- VTimer ----------------------------------------------------------------------------------------

VTimer::VTimer() = default;

// Frees the slot, so the notifier keeps no pointer to a deleted timer.
VTimer::~VTimer() { stop(); }

bool VTimer::start(uint32_t milliseconds, bool repeat) {
  // A timer started again keeps its id, and SetTimer with the same window and id replaces the
  // running period.
  if (!id_) id_ = notifier->addTimer(this);
  period_ = milliseconds;
  repeat_ = repeat;
  active_ = SetTimer(notifier->timerWindow(), id_, milliseconds, nullptr) != 0;
  return active_;
}

bool VTimer::stop() {
  // Tests the id, not active_, so a slot taken by a start whose SetTimer failed is freed as well;
  // the answer is then false.
  if (!id_) return false;
  KillTimer(notifier->timerWindow(), id_);
  notifier->removeTimer(id_);
  id_ = 0;
  const bool was = active_;
  active_ = false;
  return was;
}

bool VTimer::tick() {
  ++ticks_;
  // A one-shot timer stops before its call-back, which may therefore call start() again; stopping
  // afterwards would cancel that new run.
  if (!repeat_) stop();
  if (timeout_) timeout_(this);
  return true;
}
