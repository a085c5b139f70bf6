// The framework's few needs of Qt: the busy cursor, a window's normal
// rectangle, and activation by mouse clicks.
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include <vector>

#include "platform/mfcwin/afxwin.h"
#include "platform/wincore/window_impl.h"
#include "platform/wincore/window_qt.h"

// Serves the window framework through Qt: it sets and clears the application's busy cursor,
// reports the rectangle a window has when neither minimised nor maximised, and puts mouse presses
// to the windows under them before Qt delivers them. The last works through an event filter on the
// application object, so that object must exist at installation; without it the cursor and
// installation calls do nothing.
void AfxShowWaitCursor(bool on) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  if (on) {
    if (!QGuiApplication::overrideCursor()) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  }
}

BOOL AfxNormalWindowRect(HWND hwnd, RECT* rect) {
  auto* w = platform::wincore::windowOfQuiet(hwnd);
  if (!w || !rect) return FALSE;
  // QRect's right() is one less than left plus width, while a RECT ends one past the last pixel:
  // left 10 and width 100 must give right 110, not 109.
  const QRect r = (w->minimized || w->maximized) && !w->restoreRect.isNull() ? w->restoreRect : w->rect;
  *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return TRUE;
}

namespace {

constexpr LRESULT MA_ACTIVATEANDEAT = 2;
constexpr LRESULT MA_NOACTIVATEANDEAT = 4;

class MouseActivation final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick) return false;
    auto* widget = qobject_cast<QWidget*>(obj);
    if (!widget) return false;
    HWND h = platform::windowFromWidget(widget);
    if (!h || !::IsWindow(h)) return false;
    // Only the client area of a window of ours: the widget is (inside) its client widget.
    if (platform::clientWidget(h) == nullptr) return false;
    UINT msg = WM_LBUTTONDOWN;
    switch (static_cast<QMouseEvent*>(e)->button()) {
      case Qt::RightButton: msg = WM_RBUTTONDOWN; break;
      case Qt::MiddleButton: msg = WM_MBUTTONDOWN; break;
      default: break;
    }
    // The outermost window decides first, as parents do on the desktop.
    std::vector<HWND> chain;
    for (HWND w = h; w; w = (::GetWindowLong(w, GWL_STYLE) & static_cast<LONG>(WS_CHILD)) ? ::GetParent(w) : nullptr)
      chain.push_back(w);
    const HWND top = chain.back();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      // A handler called for an outer window may destroy the windows inside it, so each handle is
      // tested just before its turn.
      if (!::IsWindow(*it)) return false;
      const LRESULT r = ::SendMessage(*it, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(HTCLIENT, msg));
      // Returning true makes Qt drop the press; the windows further in are then not asked.
      if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return true;
    }
    return false;
  }
};

}  // namespace

void AfxInstallMouseActivation() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  static QObject* installedOn = nullptr;
  if (installedOn == app) return;
  installedOn = app;
  app->installEventFilter(new MouseActivation(app));
}
