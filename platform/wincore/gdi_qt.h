#pragma once
// The drawing layer's Qt side, for the platform's own code (the window core,
// controls, the clipboard, resources): DCs over images that somebody else
// owns, bitmaps to and from QImage, the QFont of a font handle.
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QSize>

#include "platform/wincore/gdi.h"

namespace platform::gdi {

// A DC that draws into `image` (Format_RGB32 or ARGB32; not owned, must
// outlive the DC) with device (0, 0) at `origin` in the image and a device
// surface of `size` (empty: to the image's edge). The window is what
// WindowFromDC answers. Free it with DeleteDC (or ReleaseDC's own path).
HDC createImageDC(QImage* image, QPoint origin = {}, QSize size = {}, HWND window = nullptr);
// The part of the surface that may be drawn, in device units (a paint's
// update region, the visible part of a window); an empty optional for all.
void setSystemClip(HDC dc, const QRegion* region);
// Points the DC at another image (a window that was resized).
void retarget(HDC dc, QImage* image, QPoint origin, QSize size);
HWND windowOfDC(HDC dc);
// An image whose pixels are not set yet and that stands for white: drawing
// into it through a DC first makes it white, unless the drawing is one
// opaque fill over the whole image. For a window's first erase: its owner
// settles it when the erase is over.
void markBlank(QImage* image);
// Makes a blank image white now; false when it was not blank.
bool settleBlank(QImage* image);
// Forgets that an image is blank, leaving its pixels unset; false when it
// was not blank.
bool dropBlank(QImage* image);

// The picture of an icon or cursor (ARGB32; null for a bad handle).
QImage iconImage(HICON icon);
// A bitmap holding a copy of image; monochrome keeps only black (< 50%
// grey) and white.
HBITMAP bitmapFromImage(const QImage& image, bool monochrome = false);
// A copy of a bitmap's pixels (null image for a bad handle).
QImage imageOfBitmap(HBITMAP bitmap);

// The font a font handle realises as, at its own height in pixels.
QFont qfontOf(HFONT font);

// Text of the drawing calls to and from Qt (UTF-8 when valid, else
// Windows-1252).
QString textFromAnsi(const char* text, int count = -1);
std::string textToAnsi(const QString& text);

}  // namespace platform::gdi
