#pragma once
// The Qt side of the window core, for the rest of platform/: the backing
// image, the widgets a window lives on, and what the screen shows.
#include <QImage>
#include <QWidget>

#include "platform/wincore/window.h"

namespace platform {

// The window's backing image (client size, Format_RGB32, 96 dpi); null for
// a bad window. Valid while the window lives; resized with the window.
QImage* windowImage(HWND hwnd);
// The widget of the client area (null without a QApplication): child
// windows and embedded Qt controls go inside it; a control may make its
// own widget the focus proxy of this one.
QWidget* clientWidget(HWND hwnd);
// The widget of the whole window (for a top-level: the Qt window).
QWidget* frameWidget(HWND hwnd);
// The window a widget belongs to (the widget or its nearest ancestor).
HWND windowFromWidget(const QWidget* widget);
// The client area as the screen shows it: the image with the visible
// children composed on top, bottom of the z-order first.
QImage composeWindow(HWND hwnd);
// The whole screen as this process shows it: the desktop colour, then every
// visible top-level window at its place, bottom of the z-order first, each
// with the border and caption that a window manager draws around it (plain,
// the active window's caption in the active colour) and its widgets as Qt
// paints them (menu strip, client area, children).
QImage composeScreen();
// Lets the screen catch up after drawing into the image by other means
// than the device contexts of BeginPaint and GetDC (those flush when they
// are released).
void imageChanged(HWND hwnd, const QRect& clientRect);
// Places a menu bar widget in the strip that a top-level window with a menu
// (SetMenu) keeps above its client area; null removes it.
void setMenuBarWidget(HWND hwnd, QWidget* bar);

}  // namespace platform
