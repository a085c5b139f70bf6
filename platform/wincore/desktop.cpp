/*
 * Picks the desktop once per process and either ties the shell model to an X server or leaves it
 * on a screen held in memory. With Qt's xcb connection at hand, the screen and free area are set
 * first, then an observer carries strip changes out to the bars' windows and a timer brings the
 * full-screen state in. Without one, the screen comes from the environment or from the primary
 * screen. The observer and the timer share ownership of one X11Desktop, which keeps it alive after
 * the start.
 */
#include "platform/wincore/desktop.h"

#include <QGuiApplication>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win32/appbar.h"
#include "platform/win32/debug.h"
#include "platform/wincore/sysparams.h"
#include "platform/wincore/window_impl.h"
#include "platform/wincore/x11_desktop.h"

namespace platform::shell {

namespace {

// "WxH" with both positive, else nothing.
bool parseSize(const char* text, SIZE& out) {
  if (!text) return false;
  int w = 0, h = 0;
  char tail = 0;
  // The trailing %c catches leftovers: "1280x1024" converts two fields and passes, "1280x1024px"
  // converts three and is refused, and "1280" converts only one.
  if (std::sscanf(text, "%dx%d%c", &w, &h, &tail) != 2 || w <= 0 || h <= 0) return false;
  out = SIZE{w, h};
  return true;
}

xcb_connection_t* qtConnection() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

Desktop startX11(xcb_connection_t* connection) {
  const uint32_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  auto desktop = std::make_shared<X11Desktop>(connection, root);
  setScreen(desktop->screen());
  if (auto area = desktop->workArea()) setFreeArea(*area);
  setStripObserver([desktop](HWND hwnd, UINT edge, const RECT& strip) {
    wincore::Window* w = wincore::windowOfQuiet(hwnd);
    if (!w) return;
    wincore::ensureWidgets(w);
    if (!w->frame) return;
    const auto id = static_cast<uint32_t>(w->frame->winId());
    // A strip without area means that the bar reserves nothing, so its dock state is taken back
    // instead of set.
    if (strip.right <= strip.left || strip.bottom <= strip.top)
      desktop->undock(id);
    else
      desktop->dock(id, edge, strip);
  });
  auto* poll = new QTimer(QCoreApplication::instance());
  QObject::connect(poll, &QTimer::timeout, [desktop] { setFullScreenApp(desktop->fullScreenActive()); });
  poll->start(500);
  OutputDebugString("desktop shell: X11 (bars' strips as struts for the window manager)");
  return Desktop::X11;
}

Desktop startModel() {
  SIZE size{};
  const bool set = parseSize(std::getenv("ZEV_SHELL_SCREEN"), size);
  if (set) {
    setScreen(RECT{0, 0, size.cx, size.cy});
  } else {
    followPrimaryScreen();
  }
  const RECT s = screen();
  const std::string line = "desktop shell: the shell model alone, on a virtual " + std::to_string(s.right - s.left) +
                           " x " + std::to_string(s.bottom - s.top) + " screen" +
                           (set ? " (ZEV_SHELL_SCREEN)" : "");
  OutputDebugString(line.c_str());
  return Desktop::Model;
}

}  // namespace

Desktop startDesktop() {
  static std::once_flag once;
  static Desktop chosen = Desktop::Model;
  // Callers that arrive during the first choice wait for it, so each of them reads the finished
  // value.
  std::call_once(once, [] {
    xcb_connection_t* connection = qtConnection();
    chosen = connection ? startX11(connection) : startModel();
  });
  return chosen;
}

}  // namespace platform::shell
