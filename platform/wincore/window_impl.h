#pragma once
// Inside the window core: the window and class objects and the tables.
// All of it is touched on the windows' own thread, except the tables and the
// fields that other threads read (geometry, text, styles), which the one
// model lock guards; window procedures are never called with it held.
//
// The window calls are split by topic:
//   window.cpp            the model, handles to windows, shared helpers and
//                         the default window procedure
//   window_class.cpp      window classes and the class longs
//   window_create.cpp     creation and destruction
//   window_relations.cpp  parents, owners, z-order, the desktop, dialog items
//   window_style.cpp      window longs (styles, procedure, id ...), the menu
//   window_show.cpp       showing, enabling, and the repaints they cause
//   window_geometry.cpp   margins, SetWindowPos, coordinates, rectangles
//   window_text.cpp       window and dialog item texts
//   window_focus.cpp      focus, activation, capture, key and cursor state
//   window_lookup.cpp     enumeration, FindWindow, the window at a point
//   window_metrics.cpp    system metrics and colours
// Painting is in paint.cpp, the Qt widgets in widgets.cpp.
#include <QImage>
#include <QPainter>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/wincore/gdi.h"
#include "platform/wincore/window.h"

namespace platform::wincore {

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::string menuName;
  uintptr_t menuId = 0;
  std::vector<uint8_t> extra;
  int windows = 0;
};

class Window final : public MessageTarget {
 public:
  LRESULT windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void targetDestroyed(HWND hwnd) override;
  bool defaultProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  bool isChild() const { return (style & WS_CHILD) != 0; }
  // Non-client margins: all of them, and the part drawn inside our frame
  // widget (for a top-level window the window manager draws the rest).
  QMargins ncMargins() const;
  QMargins drawnMargins() const;
  QSize clientSize() const;
  // The client area's top-left in screen coordinates.
  QPoint clientOrigin() const;

  HWND hwnd = nullptr;
  DWORD thread = 0;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  uintptr_t id = 0;
  HMENU menu = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  std::vector<uint8_t> extra;
  std::string text;
  HICON bigIcon = nullptr, smallIcon = nullptr;  // WM_SETICON's
  Window* parent = nullptr;  // of a child
  Window* owner = nullptr;   // of a top-level window
  HWND lastActivePopup = nullptr;  // of a window that owns others, on its first owner
  std::vector<Window*> children;  // topmost first
  QRect rect;  // child: in the parent's client coordinates; else screen
  bool minimized = false;
  bool maximized = false;
  QRect restoreRect;
  bool desktop = false;

  QImage image;
  QRegion update;
  bool erasePending = false;
  // The contexts of BeginPaint (with their paint's region) and GetDC (none).
  std::map<HDC, std::optional<QRegion>> dcs;

  QPointer<QWidget> frame;   // widgets.cpp's FrameWidget
  QPointer<QWidget> client;  // widgets.cpp's ClientWidget
  QPointer<QWidget> menuBar;
  bool destroying = false;
  bool created = false;  // WM_CREATE answered
};

struct Model {
  std::recursive_mutex m;
  std::map<uintptr_t, std::unique_ptr<Window>> windows;
  // Counts the window objects taken out of `windows`: a thread's recent
  // look-ups hold while it stays the same.
  std::atomic<uint64_t> removals{0};
  std::vector<Window*> topLevels;  // topmost first
  std::map<std::string, std::shared_ptr<WindowClass>> classes;  // by lower-case name
  ATOM nextAtom = 0xC000;
  std::set<HDC> screenDcs;
  Window* focus = nullptr;
  Window* active = nullptr;
  Window* capture = nullptr;
  Window* desktopWindow = nullptr;
  int defaultPlacements = 0;
};

// The model and the helpers that several window files use (window.cpp).
Model& model();
// The window object of a handle of this process, else null (last error set).
Window* windowOf(HWND hwnd);
Window* windowOfQuiet(HWND hwnd);
std::string lower(const std::string& s);
// The window of a handle that the calling thread owns, else null (last
// error set).
Window* ownWindow(HWND hwnd);
// A top-level window goes into this process's presence list (an owned
// one once it has shown); called again when its title or visibility changes.
void announceIfTopLevel(Window* w);
// A window of another process asked to act (restore, raise, come forward,
// name its last pop-up): false with the last error when its owner cannot
// be reached or did not act.
bool askOwner(HWND foreign, int request, uint32_t arg, int64_t* result);
// WM_SIZE's kind and WM_MOVE's client position.
WPARAM sizeKind(const Window* w);
LPARAM clientPosParam(const Window* w);
// Copies a text into a buffer of `max` bytes, cut to fit and ended.
int copyOut(const std::string& s, LPSTR buffer, int max);
// Extra window or class bytes: the range checked (last error set), then read
// or written as a value of T.
bool extraRange(const std::vector<uint8_t>& bytes, int index, size_t size);

template <typename T>
T readExtra(const std::vector<uint8_t>& bytes, int index) {
  T v{};
  std::memcpy(&v, bytes.data() + index, sizeof v);
  return v;
}

template <typename T>
void writeExtra(std::vector<uint8_t>& bytes, int index, T v) {
  std::memcpy(bytes.data() + index, &v, sizeof v);
}

// Classes (window_class.cpp): by name or atom, else null.
std::shared_ptr<WindowClass> findClass(LPCSTR name);

// Relations (window_relations.cpp).
Window* topLevelOf(Window* w);
// The parent's children, or the top-level windows.
std::vector<Window*>& siblingsOf(Window* w);
void unlink(Window* w);
void placeInZOrder(Window* w, HWND after);
bool isDesktop(HWND h);

// Visibility (window_show.cpp).
bool visibleChain(const Window* w);
// Marks a window that came into view, and its visible children, for paint.
void invalidateSubtree(Window* w);
void exposeParent(Window* child, const QRegion& area);

// Geometry (window_geometry.cpp).
BOOL setPos(Window* w, HWND after, int x, int y, int cx, int cy, UINT flags, bool fromWidget);
// The image and the update region after the client area changed size.
void followClientSize(Window* w, const QSize& oldClient);
// The window manager moved or resized a top-level window.
BOOL applyWidgetGeometry(Window* w, const QRect& rect);

// Painting (paint.cpp).
void invalidate(Window* w, const QRegion& region, bool erase);
void validate(Window* w, const QRegion& region);
// WM_PAINT is due exactly while the update region is not empty and the
// window can be seen; called after visibility changes, for the subtree.
void refreshPaintDue(Window* w);
void detachDcs(Window* w);
// The client area as a rectangle at (0, 0).
QRect clientRect(const Window* w);
// Resizes the image to the client size, keeping its content.
void resizeImage(Window* w);
// The window's image let go (it went), kept for a later window of its size.
void retireImage(Window* w);
// A blank image (a first erase under way) made white, for a reader.
void settleImage(Window* w);
void flushToScreen(Window* w, const QRect& clientRect);
void flushToScreen(Window* w);
// Draws the non-client parts that our frame widget shows.
void paintNonClient(QPainter& p, const Window* w, const QRect& frame);
// WM_ERASEBKGND's fill with a class brush (also COLOR_x + 1).
bool eraseWithBrush(HDC hdc, const RECT& rect, HBRUSH brush);
// 96 dots per inch, as the images carry it.
constexpr int kDotsPerMeter = 3780;

// Widgets (widgets.cpp): made when a QApplication runs on this thread.
bool widgetsAvailable();
void makeWidgets(Window* w);
// Windows get their widgets when they are first seen (shown with all their
// ancestors) or asked for: the widgets of a window that has none, after its
// parent's (or owner's), shown, stacked and focused as the window is.
void ensureWidgets(Window* w);
void syncGeometry(Window* w);
void syncVisibility(Window* w);
void syncStacking(Window* parentOrNull);
// Only w moved among its siblings: its widget alone is restacked.
void syncStackingOf(Window* w);
void syncTitle(Window* w);
// The top-level window's icons (WM_SETICON) become its Qt window's, which
// the desktop shows for it, minimised ones included.
void syncIcon(Window* w);
void syncEnabled(Window* w);
void syncParent(Window* w);
void syncFocus(Window* w);
void syncCapture(Window* w);
void dropWidgets(Window* w);
// Raises and activates a top-level window's Qt window.
void askActivation(Window* w);
QSize screenSize();

// Input state (widgets.cpp), kept from the Qt events we translate.
void setKeyDown(int vk, bool down);
bool keyDown(int vk);
bool keyToggled(int vk);
QPoint lastCursorPos();

// Focus and activation (window_focus.cpp).
// The focus is on `w` or one of its descendants.
bool focusWithin(Window* w);
void changeFocus(Window* to);
void changeActive(Window* to, bool byClick);

}  // namespace platform::wincore
