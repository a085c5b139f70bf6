// The Qt side: one frame widget per window (its whole area as far as we
// draw it) holding one client widget (the client area, showing the backing
// image). Child windows' frames live in their parent's client widget. Qt
// input on a client widget becomes posted WM_* messages.
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWheelEvent>

#include <array>
#include <atomic>
#include <mutex>

#include "platform/wincore/gdi_qt.h"
#include "platform/wincore/nonclient.h"
#include "platform/wincore/screen.h"
#include "platform/wincore/window_impl.h"
#include "platform/wincore/window_qt.h"

namespace platform::wincore {

namespace {

bool syncing = false;  // our own changes to widgets come back as Qt events
// While this is set askActivation returns at once, so handling an activation that Qt reported
// cannot send a request back to Qt.
bool activatedByQt = false;
// The window we last asked Qt to activate: Qt's activation events that
// echo our own requests (or older ones) are not news.
Window* lastActivationAsked = nullptr;

// Puts back the previous value instead of false, so that guards nest: makeWidgets holds one while
// syncGeometry opens and closes its own, and the rest of makeWidgets must still count as our
// doing.
struct SyncGuard {
  bool previous;
  SyncGuard() : previous(syncing) { syncing = true; }
  ~SyncGuard() { syncing = previous; }
};

// Guards keys, toggles and cursorPos. It is not recursive: setKeyDown, keyDown and keyToggled take
// it themselves, so none of them may be called with it held.
std::mutex inputMutex;
std::array<bool, 256> keys{};
std::array<bool, 256> toggles{};
QPoint cursorPos;

// Qt's buttons are those still down after the event, so a WM_LBUTTONUP arrives without MK_LBUTTON,
// as Windows programs expect. The wheel message carries the same flags in its low word.
WPARAM keyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  WPARAM mk = 0;
  if (buttons & Qt::LeftButton) mk |= MK_LBUTTON;
  if (buttons & Qt::RightButton) mk |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) mk |= MK_MBUTTON;
  if (mods & Qt::ShiftModifier) mk |= MK_SHIFT;
  if (mods & Qt::ControlModifier) mk |= MK_CONTROL;
  return mk;
}

// Mouse and key events both overwrite the modifier state from the event's own flags, so a Shift
// released while another program had the keyboard is put right by the next event here.
void noteModifiers(Qt::KeyboardModifiers mods) {
  setKeyDown(VK_SHIFT, (mods & Qt::ShiftModifier) != 0);
  setKeyDown(VK_CONTROL, (mods & Qt::ControlModifier) != 0);
  setKeyDown(VK_MENU, (mods & Qt::AltModifier) != 0);
}

void noteButtons(Qt::MouseButtons buttons) {
  setKeyDown(VK_LBUTTON, (buttons & Qt::LeftButton) != 0);
  setKeyDown(VK_RBUTTON, (buttons & Qt::RightButton) != 0);
  setKeyDown(VK_MBUTTON, (buttons & Qt::MiddleButton) != 0);
}

// Qt names the character, Windows the key, so both characters of a key lead to one code as on a US
// keyboard: semicolon and colon give 0xBA. 0 means no code; key() then posts no key message but
// still posts the typed text.
int virtualKey(int key, Qt::KeyboardModifiers mods) {
  const bool pad = (mods & Qt::KeypadModifier) != 0;
  // A 7 on the keypad gives VK_NUMPAD0 + 7, one in the top row gives '7'.
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return pad ? VK_NUMPAD0 + (key - Qt::Key_0) : '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Clear: return VK_CLEAR;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    // Off the keypad an asterisk is Shift+8, so the key reported is the 8.
    case Qt::Key_Asterisk: return pad ? VK_MULTIPLY : '8';
    case Qt::Key_Plus: return pad ? VK_ADD : 0xBB;
    case Qt::Key_Minus: return pad ? VK_SUBTRACT : 0xBD;
    case Qt::Key_Period: return pad ? VK_DECIMAL : 0xBE;
    case Qt::Key_Slash: return pad ? VK_DIVIDE : 0xBF;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 0xBA;
    case Qt::Key_Equal: return 0xBB;
    case Qt::Key_Comma:
    case Qt::Key_Less: return 0xBC;
    case Qt::Key_Underscore: return 0xBD;
    case Qt::Key_Greater: return 0xBE;
    case Qt::Key_Question: return 0xBF;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 0xDE;
    default: return 0;
  }
}

bool extendedKey(int vk) {
  // VK_PRIOR to VK_DOWN is one unbroken run: page up, page down, end, home and the four arrows.
  return (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE || vk == VK_DIVIDE ||
         vk == VK_NUMLOCK;
}

// Where input for a window goes: the capture takes the mouse.
Window* mouseTarget(Window* w) {
  // The capture counts only while its handle is still in the window table; otherwise the window
  // under the mouse gets the event.
  Window* c = model().capture;
  return c && windowOfQuiet(c->hwnd) ? c : w;
}

// Qt may deliver a key to a widget other than the model's focus window, and the model decides. A
// focus window of another thread is passed over, and the widget's own window gets the message.
Window* keyTarget(Window* w) {
  Window* f = model().focus;
  return f && windowOfQuiet(f->hwnd) && f->thread == w->thread ? f : w;
}

void forgetWidgets() {
  // The application is going: its widgets go with it, ours let go of them.
  std::lock_guard lk(model().m);
  // The sync functions test frame or client before they touch a widget, so clearing the pointers
  // turns later calls into no-ops instead of uses of deleted widgets.
  for (auto& [h, w] : model().windows) {
    w->frame = nullptr;
    w->client = nullptr;
    w->menuBar = nullptr;
  }
  lastActivationAsked = nullptr;
}

// Headless platforms neither stack windows nor grab the mouse, and say so
// on every call.
bool windowSystemStacks() {
  const QString name = QGuiApplication::platformName();
  return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

void watchApplication() {
  static QCoreApplication* watched = nullptr;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // Connects once for each application object. Qt runs its post routines when the application is
  // destroyed, so a later application needs its own registration.
  if (!app || watched == app) return;
  watched = app;
  qAddPostRoutine(forgetWidgets);
  QObject::connect(app, &QApplication::focusChanged, app, [](QWidget*, QWidget* now) {
    // A null widget means the focus left our program; the model keeps its focus window then.
    // Changes made under a SyncGuard came from the model and must not go back into it.
    if (syncing || !now) return;
    Window* w = windowOfQuiet(windowFromWidget(now));
    if (w && model().focus != w && !(w->style & WS_DISABLED)) changeFocus(w);
  });
}

}  // namespace

// Keeps the handle and looks the window up on each event, because deleteLater lets the widget
// outlive its window. After forget() the look-up has only a null handle and the handlers do
// nothing.
class FrameWidget final : public QWidget {
 public:
  FrameWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), hwnd_(hwnd) {
    // Qt lays no background under the widget, so paintEvent answers for every pixel of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }
  HWND hwnd() const { return hwnd_; }
  void forget() { hwnd_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override {
    Window* w = windowOfQuiet(hwnd_);
    if (!w) return;
    QPainter p(this);
    const QMargins hidden = w->ncMargins() - w->drawnMargins();
    (void)hidden;
    paintNonClient(p, w, rect());
  }
  // The frame's own parts that take the mouse: the scroll bars the window
  // core draws. A press goes to the window as WM_NCLBUTTONDOWN; while it is
  // held, moves and the release follow in client coordinates.
  void mousePressEvent(QMouseEvent* e) override { frameMouse(e, 0); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { frameMouse(e, 0); }
  void mouseMoveEvent(QMouseEvent* e) override { frameMouse(e, 3); }
  void mouseReleaseEvent(QMouseEvent* e) override { frameMouse(e, 1); }
  void closeEvent(QCloseEvent* e) override {
    // The program decides: WM_CLOSE, whose default destroys the window.
    e->ignore();
    // The window may be destroyed before this returns. The widget survives its own handler because
    // dropWidgets uses deleteLater.
    if (hwnd_ && IsWindow(hwnd_)) SendMessage(hwnd_, WM_CLOSE, 0, 0);
  }
  void moveEvent(QMoveEvent*) override { fromWindowManager(); }
  void resizeEvent(QResizeEvent*) override { fromWindowManager(); }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::WindowActivate && !syncing) {
      Window* w = windowOfQuiet(hwnd_);
      if (w && !w->isChild()) {
        // With no request pending, the activation is the user's and goes to the model. If this
        // window was asked for, it is our own echo and uses up the request. If another window was
        // asked for, the event is out of date and is ignored, with the request still pending.
        if (lastActivationAsked == nullptr) {
          activatedByQt = true;
          changeActive(w, false);
          activatedByQt = false;
        } else if (lastActivationAsked == w) {
          lastActivationAsked = nullptr;
        }
      }
    }
    return QWidget::event(e);
  }

 private:
  // The reverse of syncGeometry: adds the margins that the window system draws to the widget's
  // geometry. With 4 such pixels at the left, a widget at x 104 means a window at x 100.
  void fromWindowManager() {
    if (syncing) return;
    Window* w = windowOfQuiet(hwnd_);
    if (!w || w->isChild() || !isWindow()) return;
    const QMargins wm = w->ncMargins() - w->drawnMargins();
    const QRect r = geometry().marginsAdded(wm);
    // Qt can report our own change after the SyncGuard is gone; the rectangle then equals the
    // model's and nothing more happens.
    if (r != w->rect) applyWidgetGeometry(w, r);
  }
  // Kind is 0 for a press or double click, 1 for a release and 3 for a move. A move has no button
  // of its own, hence its exception from the left-button test.
  void frameMouse(QMouseEvent* e, int kind) {
    Window* w = windowOfQuiet(hwnd_);
    if (!w || (e->button() != Qt::LeftButton && kind != 3)) return;
    noteButtons(e->buttons());
    noteModifiers(e->modifiers());
    const QPoint global = e->globalPosition().toPoint();
    {
      std::lock_guard lk(inputMutex);
      cursorPos = global;
    }
    const LPARAM screen = MAKELPARAM(global.x(), global.y());
    if (kind == 0) {
      // Sent, not posted, because the answer decides whether a message follows. A press on any
      // other part of the frame posts nothing.
      const LRESULT hit = SendMessage(hwnd_, WM_NCHITTEST, 0, screen);
      if (hit == HTVSCROLL || hit == HTHSCROLL) PostMessage(hwnd_, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), screen);
      e->accept();
      return;
    }
    // Only the capture makes a drag: without it, moves over the frame and the release are dropped.
    if (model().capture != w) return;
    POINT p{global.x(), global.y()};
    // The point can lie left of or above the client area. MAKELPARAM keeps 16 bits of each
    // coordinate, so -5 travels as 0xFFFB and the receiver must read it as signed.
    ScreenToClient(hwnd_, &p);
    PostMessage(hwnd_, kind == 1 ? WM_LBUTTONUP : WM_MOUSEMOVE, keyFlags(e->buttons(), e->modifiers()),
                MAKELPARAM(p.x, p.y));
    e->accept();
  }
  HWND hwnd_;
};

class ClientWidget final : public QWidget {
 public:
  ClientWidget(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking Qt reports moves only while a button is down, and the program would get no
    // WM_MOUSEMOVE from a hovering mouse.
    setMouseTracking(true);
    // Clicks do not move Qt's focus by themselves; syncFocus calls setFocus, which works whatever
    // the policy.
    setFocusPolicy(Qt::NoFocus);
  }
  HWND hwnd() const { return hwnd_; }
  void forget() { hwnd_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent* e) override {
    Window* w = windowOfQuiet(hwnd_);
    if (!w || w->image.isNull()) return;
    settleImage(w);
    QPainter p(this);
    // The image is in client coordinates, so each damaged rectangle is both source and target and
    // nothing is scaled.
    for (const QRect& r : e->region()) p.drawImage(r, w->image, r);
  }
  void mousePressEvent(QMouseEvent* e) override { mouse(e, 0); }
  void mouseReleaseEvent(QMouseEvent* e) override { mouse(e, 1); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { mouse(e, 2); }
  void mouseMoveEvent(QMouseEvent* e) override { mouse(e, 3); }
  void wheelEvent(QWheelEvent* e) override {
    Window* w = windowOfQuiet(hwnd_);
    if (!w) return;
    // The wheel follows the keyboard focus, not the window under the mouse, and its point stays in
    // screen coordinates. One notch is 120 in Qt and in Windows alike; a notch towards the user
    // puts -120, or 0xFF88, in the high word.
    Window* t = keyTarget(w);
    const QPoint g = e->globalPosition().toPoint();
    const int delta = e->angleDelta().y();
    PostMessage(t->hwnd, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(keyFlags(e->buttons(), e->modifiers())), delta),
                MAKELPARAM(g.x(), g.y()));
    e->accept();
  }
  void keyPressEvent(QKeyEvent* e) override { key(e, true); }
  void keyReleaseEvent(QKeyEvent* e) override { key(e, false); }
  // Tab is a key like any other: dialogs do their own navigation.
  bool focusNextPrevChild(bool) override { return false; }

 private:
  // Kind is 0 for a press, 1 for a release, 2 for a double click and 3 for a move. The mouse
  // message itself is posted, but activation and the notes to parents happen first, inside this
  // call.
  void mouse(QMouseEvent* e, int kind) {
    Window* w = windowOfQuiet(hwnd_);
    if (!w) return;
    noteButtons(e->buttons());
    noteModifiers(e->modifiers());
    const QPoint global = e->globalPosition().toPoint();
    {
      std::lock_guard lk(inputMutex);
      cursorPos = global;
    }
    if (kind == 0 || kind == 2) {
      // A click is newer than any activation we asked for, so Qt's next activation event must
      // count as news.
      lastActivationAsked = nullptr;
      Window* top = topLevelOf(w);
      if (model().active != top && !(top->style & WS_DISABLED)) changeActive(top, true);
      // Activation can run program code that destroys this window, so the old pointer is not used
      // again before a fresh look-up.
      if (!(w = windowOfQuiet(hwnd_))) return;
    }
    Window* t = mouseTarget(w);
    QPoint p = e->position().toPoint();
    // The event's position belongs to this widget and has to be converted when the capture is
    // another window. Without a client widget it is plain subtraction: global (250, 130) with the
    // client origin at (200, 100) gives (50, 30).
    if (t != w) p = t->client ? t->client->mapFromGlobal(global) : global - t->clientOrigin();
    UINT msg = WM_MOUSEMOVE;
    // Qt replaces the second press with a double click. A class without CS_DBLCLKS must get that
    // as an ordinary button down, or fast clicking would lose every other press.
    const bool dbl = kind == 2 && t->cls && (t->cls->style & CS_DBLCLKS);
    switch (e->button()) {
      case Qt::LeftButton: msg = kind == 1 ? WM_LBUTTONUP : dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN; break;
      case Qt::RightButton: msg = kind == 1 ? WM_RBUTTONUP : dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN; break;
      case Qt::MiddleButton: msg = kind == 1 ? WM_MBUTTONUP : dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN; break;
      default:
        // Moves have no button and go on as WM_MOUSEMOVE; presses and releases of further buttons
        // are dropped.
        if (kind != 3) return;
    }
    if (kind == 0 && msg != WM_MOUSEMOVE) notifyParentsOfPress(t, msg, global);
    if (!windowOfQuiet(t->hwnd)) return;
    PostMessage(t->hwnd, msg, keyFlags(e->buttons(), e->modifiers()), MAKELPARAM(p.x(), p.y()));
    e->accept();
  }

  // A press in a child tells its parents first, each with the point in its
  // own client area, up to the top level or a child that asks for no notes.
  static void notifyParentsOfPress(Window* w, UINT msg, const QPoint& global) {
    // The no-notify style is tested on the child, not on the parent that would be told. For a
    // button on a page in a dialog, the page hears first, then the dialog.
    for (Window* c = w; c && c->isChild() && !(c->exStyle & WS_EX_NOPARENTNOTIFY);) {
      Window* parent = c->parent;
      if (!parent) break;
      const HWND ph = parent->hwnd;
      POINT at{global.x(), global.y()};
      ScreenToClient(ph, &at);
      SendMessage(ph, WM_PARENTNOTIFY, MAKEWPARAM(msg, 0), MAKELPARAM(at.x, at.y));
      // The parent's procedure may have destroyed the parent, so the climb goes on from a fresh
      // look-up and ends if the handle is gone.
      c = windowOfQuiet(ph);
    }
  }

  void key(QKeyEvent* e, bool down) {
    Window* w = windowOfQuiet(hwnd_);
    if (!w) return;
    // Qt can report a held key as pairs of release and press, while Windows programs expect
    // repeated key downs and one key up at the end.
    if (!down && e->isAutoRepeat()) return;
    noteModifiers(e->modifiers());
    const int vk = virtualKey(e->key(), e->modifiers());
    const bool alt = (e->modifiers() & Qt::AltModifier) != 0;
    Window* t = keyTarget(w);
    // Bits 0 to 15 hold the repeat count, 16 to 23 the scan code, 24 extended, 29 Alt, 30 down
    // before, 31 release. Letting go of Delete without Alt gives 0xC1000001 plus the scan code
    // bits.
    LPARAM lp = 1 | (static_cast<LPARAM>(e->nativeScanCode() & 0xFF) << 16);
    if (extendedKey(vk)) lp |= LPARAM{1} << 24;
    if (alt) lp |= LPARAM{1} << 29;
    if (!down || e->isAutoRepeat()) lp |= LPARAM{1} << 30;
    if (!down) lp |= LPARAM{1} << 31;
    if (vk) {
      // Comes after noteModifiers so that, for Shift, Control or Alt itself, the event's own
      // direction wins over the modifier flags.
      setKeyDown(vk, down);
      // Only the first press flips the toggle; the repeats of a held key would flip it back and
      // forth.
      if (down && !e->isAutoRepeat() && (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL)) {
        std::lock_guard lk(inputMutex);
        toggles[static_cast<size_t>(vk)] = !toggles[static_cast<size_t>(vk)];
      }
      const UINT msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
      PostMessage(t->hwnd, msg, static_cast<WPARAM>(vk), lp);
    }
    if (down) {
      // Characters follow their key down. Reading the text as UCS-4 gives one message per code
      // point, where UTF-16 would split some into two halves.
      for (char32_t c : e->text().toUcs4())
        PostMessage(t->hwnd, alt ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(c), lp);
    }
    e->accept();
  }

  HWND hwnd_;
};

// Qt allows widgets only on the application's thread and with a QApplication. Otherwise windows
// live in the model alone, and callers must expect frame and client to be null.
bool widgetsAvailable() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return app && app->thread() == QThread::currentThread();
}

void makeWidgets(Window* w) {
  if (!widgetsAvailable() || w->desktop) return;
  watchApplication();
  SyncGuard guard;
  QWidget* parentWidget = nullptr;
  Qt::WindowFlags flags = Qt::Widget;
  if (w->isChild()) {
    // A child's frame needs the parent's client widget to live in; ensureWidgets makes the
    // parent's widgets first for this reason.
    if (!w->parent || !w->parent->client) return;
    parentWidget = w->parent->client;
  } else {
    parentWidget = w->owner ? w->owner->frame.data() : nullptr;
    flags = w->owner ? Qt::Dialog : Qt::Window;
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared: a
    // popup with just a border has no caption and becomes frameless.
    if ((w->style & WS_POPUP) && (w->style & WS_CAPTION) != WS_CAPTION) flags = Qt::Window | Qt::FramelessWindowHint;
    if (w->exStyle & WS_EX_TOOLWINDOW) flags |= Qt::Tool;
    if (w->exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  }
  auto* frame = new FrameWidget(w->hwnd, parentWidget, flags);
  // The client is a Qt child of the frame and is deleted with it, so dropWidgets deletes the frame
  // alone.
  auto* client = new ClientWidget(w->hwnd, frame);
  w->frame = frame;
  w->client = client;
  // An explicit hide keeps Qt from showing a child's frame together with its parent; showFrame
  // decides by WS_VISIBLE.
  frame->hide();
  syncGeometry(w);
  syncEnabled(w);
  syncTitle(w);
  syncIcon(w);
}

namespace {

void showFrame(Window* w) {
  SyncGuard guard;
  if (!(w->style & WS_VISIBLE)) {
    w->frame->hide();
    return;
  }
  if (w->minimized && !w->isChild()) {
    w->frame->showMinimized();
  } else {
    if (!w->isChild() && w->frame->isMinimized()) w->frame->showNormal();
    w->frame->show();
  }
}

}  // namespace

// Works upwards first, through parent or owner, since the new frame needs theirs. Stacking,
// visibility and focus may have been set while the window had no widgets, so they are applied here
// afterwards.
void ensureWidgets(Window* w) {
  if (w->frame || w->desktop || !widgetsAvailable()) return;
  if (w->isChild()) {
    if (!w->parent) return;
    ensureWidgets(w->parent);
    if (!w->parent->client) return;
  } else if (w->owner) {
    ensureWidgets(w->owner);
  }
  makeWidgets(w);
  if (!w->frame) return;
  syncStackingOf(w);
  showFrame(w);
  if (model().focus == w && w->client) {
    SyncGuard guard;
    w->client->setFocus(Qt::OtherFocusReason);
  }
}

namespace {

// A window that came into view, with its visible children: each gets the
// widgets it was made without.
void ensureShownWidgets(Window* w) {
  ensureWidgets(w);
  if (!w->client) return;
  // Works on a copy, so that the lock is not held while widgets are made. Each child is looked up
  // again before use.
  std::vector<Window*> kids;
  {
    std::lock_guard lk(model().m);
    kids = w->children;
  }
  // Bottom first, so that each new widget lands above the ones below it.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (((*it)->style & WS_VISIBLE) && windowOfQuiet((*it)->hwnd)) ensureShownWidgets(*it);
}

}  // namespace

void syncGeometry(Window* w) {
  if (!w->frame) return;
  SyncGuard guard;
  const QMargins all = w->ncMargins();
  const QMargins drawn = w->drawnMargins();
  // Takes off only the margins the window system draws. A window at x 100, 200 wide, with 4 such
  // pixels on each side gets a widget at x 104, 192 wide. The client's place within the frame
  // comes from the margins we draw.
  const QRect frameRect = w->rect.marginsRemoved(all - drawn);
  w->frame->setGeometry(frameRect);
  const QSize client = w->clientSize();
  if (w->client) w->client->setGeometry(QRect(QPoint(drawn.left(), drawn.top()), client));
  if (w->menuBar) w->menuBar->setGeometry(QRect(0, 0, frameRect.width(), w->menu ? 19 : 0));
  w->frame->update();
}

void nonClientChanged(HWND h) {
  Window* w = windowOfQuiet(h);
  if (w && w->frame) w->frame->update();
}

void syncVisibility(Window* w) {
  const bool visible = (w->style & WS_VISIBLE) != 0;
  if (visible) announceIfTopLevel(w);
  // Widgets are made when a window is first seen: hidden windows (a
  // dialog being built, its pages' controls) go without.
  if (visible && visibleChain(w)) ensureShownWidgets(w);
  if (!w->frame) return;
  showFrame(w);
}

void syncStacking(Window* parent) {
  SyncGuard guard;
  std::vector<Window*> list;
  {
    std::lock_guard lk(model().m);
    list = parent ? parent->children : model().topLevels;
  }
  if (!parent && !windowSystemStacks()) return;
  // The lists run from top to bottom and raise() puts a widget on top, so going backwards leaves
  // the first entry highest: for A, B, C the calls are C, B, A.
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if ((*it)->frame) (*it)->frame->raise();
}

void syncStackingOf(Window* w) {
  if (!w->parent) {
    syncStacking(nullptr);
    return;
  }
  // Moves one widget instead of raising all siblings. The nearest window above that has a frame
  // serves as the mark; those without one are skipped. With none above, the widget goes to the
  // top.
  QWidget* own = nullptr;
  QWidget* above = nullptr;
  {
    std::lock_guard lk(model().m);
    own = w->frame.data();
    if (!own) return;
    const auto& list = w->parent->children;
    auto it = std::find(list.begin(), list.end(), w);
    if (it == list.end()) return;
    while (it != list.begin() && !above) above = (*--it)->frame.data();
  }
  SyncGuard guard;
  if (!above) {
    own->raise();
  } else if (above->parentWidget() == own->parentWidget()) {
    // stackUnder works only between widgets of the same Qt parent; otherwise all the siblings are
    // raised in order.
    own->stackUnder(above);
  } else {
    syncStacking(w->parent);
  }
}

void syncTitle(Window* w) {
  if (!w->frame) return;
  if (!w->isChild()) w->frame->setWindowTitle(QString::fromStdString(w->text));
  // A child shows its text in its caption bar only; a text drawn in its
  // client area reaches the screen through its own invalidation and paint.
  else if ((w->style & WS_CAPTION) == WS_CAPTION) w->frame->update();
}

void syncIcon(Window* w) {
  if (!w->frame || w->isChild()) return;
  HICON big = nullptr, small = nullptr;
  {
    std::lock_guard lk(model().m);
    big = w->bigIcon;
    small = w->smallIcon;
  }
  QIcon icon;
  for (HICON h : {big, small}) {
    const QImage image = gdi::iconImage(h);
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  SyncGuard guard;
  w->frame->setWindowIcon(icon);
}

void syncEnabled(Window* w) {
  if (w->frame) w->frame->setEnabled(!(w->style & WS_DISABLED));
}

void syncParent(Window* w) {
  if (!w->frame) {
    if ((w->style & WS_VISIBLE) && visibleChain(w)) ensureShownWidgets(w);
    return;
  }
  // Qt's setParent hides the widget and moves it to the new parent's origin, so geometry and
  // visibility are both applied again at the end.
  SyncGuard guard;
  if (w->parent && w->parent->client) {
    w->frame->setParent(w->parent->client, Qt::Widget);
  } else if (!w->parent) {
    w->frame->setParent(nullptr, Qt::Window);
  } else {
    // The new parent shows nothing, so neither does the child.
    dropWidgets(w);
    return;
  }
  syncGeometry(w);
  syncVisibility(w);
}

void syncFocus(Window* w) {
  // A window without widgets takes Qt's focus when they are made.
  if (!w || !w->client || syncing) return;
  SyncGuard guard;
  w->client->setFocus(Qt::OtherFocusReason);
}

void syncCapture(Window* w) {
  SyncGuard guard;
  if (QWidget* g = QWidget::mouseGrabber()) {
    // Releases a grab only if one of our widgets holds it; a grab by some other Qt widget stays.
    if (windowFromWidget(g)) g->releaseMouse();
  }
  // Our own widgets send the capture its mouse messages anyway; the grab
  // adds the mouse outside them.
  if (w && w->client && w->client->isVisible() && windowSystemStacks()) w->client->grabMouse();
}

void dropWidgets(Window* w) {
  SyncGuard guard;
  if (w->client) static_cast<ClientWidget*>(w->client.data())->forget();
  if (w->frame) {
    auto* f = static_cast<FrameWidget*>(w->frame.data());
    // Forgetting comes before hiding, so that events caused by the hide no longer reach the
    // window.
    f->forget();
    f->hide();
    f->deleteLater();
  }
  if (model().capture == w) syncCapture(nullptr);
  if (lastActivationAsked == w) lastActivationAsked = nullptr;
  w->frame = nullptr;
  w->client = nullptr;
  w->menuBar = nullptr;
}

}  // namespace platform::wincore

// Deletes the frames that dropWidgets left to deleteLater, without waiting for Qt's event loop to
// do it.
void platform::freeClosedWidgets() {
  if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace platform::wincore {

QSize screenSize() {
  const SIZE s = platform::screenSize();
  return QSize(s.cx, s.cy);
}

void setKeyDown(int vk, bool down) {
  if (vk < 0 || vk > 255) return;
  std::lock_guard lk(inputMutex);
  keys[static_cast<size_t>(vk)] = down;
}

bool keyDown(int vk) {
  if (vk < 0 || vk > 255) return false;
  std::lock_guard lk(inputMutex);
  return keys[static_cast<size_t>(vk)];
}

bool keyToggled(int vk) {
  if (vk < 0 || vk > 255) return false;
  std::lock_guard lk(inputMutex);
  return toggles[static_cast<size_t>(vk)];
}

QPoint lastCursorPos() {
  // Qt also knows the pointer outside our windows. Without a GUI application the last recorded
  // position has to do.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QCursor::pos();
  std::lock_guard lk(inputMutex);
  return cursorPos;
}

void askActivation(Window* w) {
  if (activatedByQt || !w || !w->frame || w->isChild() || !(w->style & WS_VISIBLE)) return;
  SyncGuard guard;
  // Recorded before the request, so that an activation event arriving after the guard is gone is
  // known as an echo.
  lastActivationAsked = w;
  if (windowSystemStacks()) w->frame->raise();
  w->frame->activateWindow();
}

}  // namespace platform::wincore

using namespace platform::wincore;

BOOL SetCursorPos(int x, int y) {
  {
    std::lock_guard lk(inputMutex);
    cursorPos = QPoint(x, y);
  }
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QCursor::setPos(x, y);
  return TRUE;
}

namespace platform {

namespace {
// Packed width and height of the override; 0 for none.
std::atomic<uint64_t> screenOverride{0};
}  // namespace

SIZE screenSize() {
  // Width is in the high 32 bits and height in the low ones: 1024 x 768 is 0x0000040000000300. One
  // atomic value keeps a reader from pairing an old width with a new height.
  if (const uint64_t o = screenOverride.load()) return SIZE{static_cast<LONG>(o >> 32), static_cast<LONG>(o & 0xFFFFFFFFu)};
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* s = app->primaryScreen()) return SIZE{s->geometry().width(), s->geometry().height()};
  // What the offscreen platform reports, so that headless runs agree.
  return SIZE{800, 600};
}

// Returns the override it replaces, 0 x 0 for none, so a caller can hand it back later to restore
// it. A size with either side zero or negative removes the override.
SIZE setScreenSizeOverride(SIZE size) {
  const uint64_t packed = size.cx > 0 && size.cy > 0
                              ? (static_cast<uint64_t>(static_cast<uint32_t>(size.cx)) << 32) | static_cast<uint32_t>(size.cy)
                              : 0;
  const uint64_t was = screenOverride.exchange(packed);
  return SIZE{static_cast<LONG>(was >> 32), static_cast<LONG>(was & 0xFFFFFFFFu)};
}

QWidget* clientWidget(HWND hwnd) {
  Window* w = windowOf(hwnd);
  // Asking for the widget makes it, even for a window not yet shown. The result is still null when
  // widgets are not available here.
  if (w) ensureWidgets(w);
  return w ? w->client.data() : nullptr;
}

QWidget* frameWidget(HWND hwnd) {
  Window* w = windowOf(hwnd);
  if (w) ensureWidgets(w);
  return w ? w->frame.data() : nullptr;
}

// The nearest of our widgets wins, so a child's frame inside its parent's client gives the child.
// A forgotten widget gives null and the search does not go on to the parent.
HWND windowFromWidget(const QWidget* widget) {
  for (const QWidget* q = widget; q; q = q->parentWidget()) {
    if (auto* c = dynamic_cast<const ClientWidget*>(q)) return c->hwnd();
    if (auto* f = dynamic_cast<const FrameWidget*>(q)) return f->hwnd();
  }
  return nullptr;
}

void setMenuBarWidget(HWND hwnd, QWidget* bar) {
  Window* w = windowOf(hwnd);
  if (!w || !w->frame || w->isChild()) return;
  // The old bar is only hidden, not deleted. The new one becomes a Qt child of the frame and is
  // deleted with it unless it is moved elsewhere first.
  if (w->menuBar && w->menuBar != bar) w->menuBar->hide();
  w->menuBar = bar;
  if (bar) {
    bar->setParent(w->frame);
    bar->show();
  }
  syncGeometry(w);
}

}  // namespace platform
