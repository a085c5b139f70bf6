// The update region, WM_PAINT and WM_ERASEBKGND, device contexts on the
// backing images, scrolling, and reading the images back.
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/wincore/controls_impl.h"
#include "platform/wincore/gdi_qt.h"
#include "platform/wincore/window_image.h"
#include "platform/wincore/window_impl.h"
#include "platform/wincore/window_qt.h"

namespace platform::wincore {

namespace {

QRect toQ(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
RECT toRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

QImage& screenImage() {
  static QImage* img = [] {
    auto* i = new QImage(1, 1, QImage::Format_RGB32);
    i->setDotsPerMeterX(kDotsPerMeter);
    i->setDotsPerMeterY(kDotsPerMeter);
    i->fill(Qt::white);
    return i;
  }();
  return *img;
}

// A white image of size s, shared until something draws into it (QImage
// copies on the first write): a window that is made and never drawn, such as
// a control of a dialog that is built and not shown, allocates and fills
// nothing of its own. The recent sizes are kept, within a budget.
struct White {
  QSize size;
  const uchar* bits;  // tells the shared image apart without calling into Qt
  QImage image;
  // Kept in use order: moving one to the front swaps, never copies.
  friend void swap(White& a, White& b) noexcept {
    std::swap(a.size, b.size);
    std::swap(a.bits, b.bits);
    a.image.swap(b.image);
  }
};

std::vector<White>& recentWhites() {
  [[gnu::tls_model("initial-exec")]] thread_local std::vector<White> recent;
  return recent;
}

// Whether the image is one of the shared white ones, never drawn into.
bool untouchedWhite(const QImage& image) {
  if (image.isNull()) return false;
  const uchar* bits = image.constBits();
  for (const White& w : recentWhites())
    if (w.bits == bits) return true;
  return false;
}

// Images of windows that went or were resized, kept for new windows of the
// same size (within a budget): opening and closing windows reuses pages the
// process already has instead of asking the kernel for new ones and
// touching each for the first time.
struct Retired {
  std::vector<QImage> images;  // newest last
  qsizetype bytes = 0;
};
Retired& retiredImages() {
  [[gnu::tls_model("initial-exec")]] thread_local Retired retired;
  return retired;
}

// Drops the whites past the first ones that fit the budget (newest first).
void keepWithin(std::vector<White>& whites, qsizetype budget) {
  qsizetype total = 0;
  for (auto it = whites.begin(); it != whites.end(); ++it) {
    total += it->image.sizeInBytes();
    if (total > budget) {
      whites.erase(it, whites.end());
      return;
    }
  }
}

constexpr qsizetype kRetiredBudget = qsizetype(32) << 20;

// Newest last: a window made after others went finds their images near the
// end, and taking one moves only the few retired after it.
void retire(QImage&& image) {
  // Only an image no one else holds: a shared white stays shared.
  if (image.isNull() || !image.isDetached() || image.sizeInBytes() > kRetiredBudget / 4) return;
  Retired& retired = retiredImages();
  retired.bytes += image.sizeInBytes();
  retired.images.push_back(std::move(image));
  // The oldest go first.
  auto keep = retired.images.begin();
  while (retired.bytes > kRetiredBudget) retired.bytes -= (keep++)->sizeInBytes();
  retired.images.erase(retired.images.begin(), keep);
}

// An image of size s that no one else holds, its pixels not yet set.
QImage ownImage(const QSize& s) {
  Retired& retired = retiredImages();
  for (auto it = retired.images.end(); it != retired.images.begin();) {
    if ((--it)->size() != s) continue;
    QImage reused = std::move(*it);
    retired.images.erase(it);
    retired.bytes -= reused.sizeInBytes();
    return reused;
  }
  QImage made(s, QImage::Format_RGB32);
  made.setDotsPerMeterX(kDotsPerMeter);
  made.setDotsPerMeterY(kDotsPerMeter);
  return made;
}

// A white image of size s of its own.
QImage ownWhite(const QSize& s) {
  QImage white = ownImage(s);
  white.fill(0xFFFFFFFFu);
  return white;
}

QImage whiteImage(const QSize& s) {
  constexpr qsizetype kBudget = qsizetype(24) << 20;
  std::vector<White>& recent = recentWhites();
  for (auto it = recent.begin(); it != recent.end(); ++it) {
    if (it->size != s) continue;
    QImage hit = it->image;
    std::rotate(recent.begin(), it, it + 1);
    return hit;
  }
  QImage made = ownWhite(s);
  if (made.sizeInBytes() > kBudget / 4) return made;
  recent.insert(recent.begin(), White{s, made.constBits(), made});
  keepWithin(recent, kBudget);
  return made;
}

// Points a context at the window's image, or at nowhere (an empty client
// area, a destroyed window), clipped to the paint's region when it has one.
void target(HDC dc, Window* w, const std::optional<QRegion>& paint) {
  static const QRegion nothing;
  if (!w || w->image.isNull()) {
    platform::gdi::retarget(dc, &screenImage(), QPoint(), QSize());
    platform::gdi::setSystemClip(dc, &nothing);
    return;
  }
  platform::gdi::retarget(dc, &w->image, QPoint(), QSize());
  if (paint) {
    const QRegion clip = *paint & clientRect(w);
    platform::gdi::setSystemClip(dc, &clip);
  } else {
    platform::gdi::setSystemClip(dc, nullptr);
  }
}

// A context on the client area: for a paint, clipped to its region.
HDC windowDc(Window* w, const std::optional<QRegion>& paint) {
  HDC dc = platform::gdi::createImageDC(&screenImage(), QPoint(), QSize(), w->hwnd);
  if (!dc) return nullptr;
  target(dc, w, paint);
  std::lock_guard lk(model().m);
  w->dcs[dc] = paint;
  return dc;
}

// Frees a context of the window's (or a screen context); false when it is
// neither.
bool releaseDc(Window* w, HDC dc) {
  {
    std::lock_guard lk(model().m);
    if (w) {
      if (!w->dcs.erase(dc)) return false;
    } else if (!model().screenDcs.erase(dc)) {
      return false;
    }
  }
  DeleteDC(dc);
  return true;
}

}  // namespace

QRect clientRect(const Window* w) { return QRect(QPoint(0, 0), w->clientSize()); }

void settleImage(Window* w) {
  if (w) platform::gdi::settleBlank(&w->image);
}

void resizeImage(Window* w) {
  settleImage(w);
  const QSize s = w->clientSize();
  if (w->image.size() == s) return;
  QImage next;
  if (!s.isEmpty() && (w->image.isNull() || untouchedWhite(w->image))) {
    next = whiteImage(s);
  } else if (!s.isEmpty()) {
    next = ownImage(s);
    // The old pixels where they still fit, white in the rest (only there:
    // a window sized down fills nothing).
    const int rows = w->image.isNull() ? 0 : std::min(next.height(), w->image.height());
    const int kept = w->image.isNull() ? 0 : std::min(next.width(), w->image.width());
    const size_t bytes = static_cast<size_t>(kept) * 4;
    for (int y = 0; y < rows; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(next.scanLine(y));
      std::memcpy(row, w->image.constScanLine(y), bytes);
      std::fill(row + kept, row + next.width(), 0xFFFFFFFFu);
    }
    for (int y = rows; y < next.height(); ++y) {
      auto* row = reinterpret_cast<uint32_t*>(next.scanLine(y));
      std::fill(row, row + next.width(), 0xFFFFFFFFu);
    }
  }
  QImage old;
  {
    std::lock_guard lk(model().m);
    old = std::exchange(w->image, std::move(next));
    w->update &= clientRect(w);
    // Open contexts follow the image.
    for (auto& [dc, paint] : w->dcs) target(dc, w, paint);
  }
  retire(std::move(old));
}

void retireImage(Window* w) {
  settleImage(w);
  QImage old;
  {
    std::lock_guard lk(model().m);
    old = std::exchange(w->image, QImage());
  }
  retire(std::move(old));
}

void refreshPaintDue(Window* w) {
  bool due;
  {
    std::lock_guard lk(model().m);
    due = !w->update.isEmpty() && visibleChain(w) && !w->destroying && !w->desktop;
  }
  setPaintPending(w->hwnd, due);
  for (Window* c : w->children) refreshPaintDue(c);
}

void invalidate(Window* w, const QRegion& region, bool erase) {
  bool due;
  {
    std::lock_guard lk(model().m);
    const QRect client = clientRect(w);
    // A control redrawn again and again before it is painted is already
    // invalid whole: only whether the new part is empty matters then.
    const bool whole = w->update.rectCount() == 1 && w->update.boundingRect().contains(client);
    if (whole) {
      if (!region.intersects(client)) return;
    } else {
      const QRegion r = region & client;
      if (r.isEmpty()) return;
      w->update |= r;
    }
    if (erase) w->erasePending = true;
    due = visibleChain(w) && !w->destroying;
  }
  if (due) setPaintPending(w->hwnd, true);
}

void validate(Window* w, const QRegion& region) {
  {
    std::lock_guard lk(model().m);
    w->update -= region;
    if (!w->update.isEmpty()) return;
    w->erasePending = false;
  }
  setPaintPending(w->hwnd, false);
}

void detachDcs(Window* w) {
  // A context that outlives its window draws nowhere until it is freed.
  for (auto& [dc, paint] : w->dcs) target(dc, nullptr, paint);
  w->dcs.clear();
}

void flushToScreen(Window* w, const QRect& rect) {
  if (w->client) w->client->update(rect);
}

void flushToScreen(Window* w) {
  if (w->client) w->client->update();
}

bool eraseWithBrush(HDC hdc, const RECT& rect, HBRUSH brush) {
  const auto v = reinterpret_cast<uintptr_t>(brush);
  if (v >= 1 && v <= static_cast<uintptr_t>(COLOR_INFOBK) + 1) {
    // A system colour named as a class brush.
    HBRUSH solid = CreateSolidBrush(GetSysColor(static_cast<int>(v - 1)));
    const bool ok = FillRect(hdc, &rect, solid) != 0;
    DeleteObject(solid);
    return ok;
  }
  return FillRect(hdc, &rect, brush) != 0;
}

// Shifts the pixels and the update region; returns the uncovered part.
QRegion scrollImage(Window* w, int dx, int dy, const RECT* scroll, const RECT* clip) {
  const QRect client = clientRect(w);
  const QRect area = scroll ? toQ(*scroll) & client : client;
  const QRect limit = clip ? toQ(*clip) & client : client;
  const QRect dest = area.translated(dx, dy) & area & limit;
  const QRegion uncovered = QRegion(area & limit) - QRegion(dest);
  settleImage(w);
  if (!dest.isEmpty() && !w->image.isNull()) {
    // In place, row by row, in the order that reads each row before it is
    // written over: one pass over the pixels, no copy of the image.
    const QRect from = dest.translated(-dx, -dy);
    uchar* bits = w->image.bits();
    const size_t stride = static_cast<size_t>(w->image.bytesPerLine());
    const size_t bytes = static_cast<size_t>(dest.width()) * 4;
    auto move = [&](int y) {
      std::memmove(bits + static_cast<size_t>(dest.top() + y) * stride + static_cast<size_t>(dest.left()) * 4,
                   bits + static_cast<size_t>(from.top() + y) * stride + static_cast<size_t>(from.left()) * 4, bytes);
    };
    if (dy > 0)
      for (int y = dest.height() - 1; y >= 0; --y) move(y);
    else
      for (int y = 0; y < dest.height(); ++y) move(y);
  }
  std::lock_guard lk(model().m);
  const QRegion moving = w->update & area;
  w->update = (w->update - area) | (moving.translated(dx, dy) & area);
  return uncovered;
}

}  // namespace platform::wincore

using namespace platform::wincore;

namespace platform {

void imageChanged(HWND hwnd, const QRect& rect) {
  if (Window* w = windowOfQuiet(hwnd)) flushToScreen(w, rect);
}

QImage* windowImage(HWND hwnd) {
  Window* w = windowOf(hwnd);
  settleImage(w);
  return w ? &w->image : nullptr;
}

bool fillClient(HWND hwnd, const RECT& rect, COLORREF colour) {
  Window* w = windowOf(hwnd);
  settleImage(w);
  if (!w) return false;
  const QRect r = toQ(rect) & w->image.rect();
  if (r.isEmpty()) return true;
  {
    QPainter p(&w->image);
    p.fillRect(r, QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
  }
  flushToScreen(w, r);
  return true;
}

COLORREF readPixel(HWND hwnd, int x, int y) {
  Window* w = windowOf(hwnd);
  settleImage(w);
  if (!w || !w->image.valid(x, y)) return CLR_INVALID;
  const QRgb c = w->image.pixel(x, y);
  return RGB(static_cast<BYTE>(qRed(c)), static_cast<BYTE>(qGreen(c)), static_cast<BYTE>(qBlue(c)));
}

bool copyImage(HWND hwnd, std::vector<COLORREF>& pixels, SIZE& size) {
  Window* w = windowOf(hwnd);
  settleImage(w);
  if (!w) return false;
  size = SIZE{w->image.width(), w->image.height()};
  pixels.clear();
  pixels.reserve(static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy));
  for (int y = 0; y < size.cy; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(w->image.constScanLine(y));
    for (int x = 0; x < size.cx; ++x)
      pixels.push_back(RGB(static_cast<BYTE>(qRed(line[x])), static_cast<BYTE>(qGreen(line[x])),
                           static_cast<BYTE>(qBlue(line[x]))));
  }
  return true;
}

int countPixels(HWND hwnd, const RECT* rect, COLORREF colour) {
  Window* w = windowOf(hwnd);
  settleImage(w);
  if (!w || w->image.isNull()) return 0;
  const QRect r = (rect ? toQ(*rect) : w->image.rect()) & w->image.rect();
  const QRgb want = qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(w->image.constScanLine(y));
    for (int x = r.left(); x <= r.right(); ++x)
      if ((line[x] & 0xFFFFFF) == (want & 0xFFFFFF)) ++n;
  }
  return n;
}

QImage composeWindow(HWND hwnd) {
  Window* w = windowOf(hwnd);
  settleImage(w);
  if (!w) return QImage();
  QImage out = w->image.copy();
  if (out.isNull()) return out;
  QPainter p(&out);
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Window* c = *it;
    if (!(c->style & WS_VISIBLE)) continue;
    QImage frame(c->rect.size(), QImage::Format_RGB32);
    if (frame.isNull()) continue;
    frame.fill(Qt::white);
    {
      QPainter fp(&frame);
      paintNonClient(fp, c, frame.rect());
      const QMargins m = c->ncMargins();
      const QImage inner = composeWindow(c->hwnd);
      if (!inner.isNull()) fp.drawImage(QPoint(m.left(), m.top()), inner);
    }
    p.drawImage(c->rect.topLeft(), frame);
  }
  return out;
}

QImage composeScreen() {
  auto colour = [](int index) {
    const COLORREF c = GetSysColor(index);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
  };
  QImage out(screenSize(), QImage::Format_RGB32);
  if (out.isNull()) return out;
  out.fill(colour(COLOR_DESKTOP));
  std::vector<HWND> order;  // bottom first
  {
    std::lock_guard lk(model().m);
    for (auto it = model().topLevels.rbegin(); it != model().topLevels.rend(); ++it)
      if (!(*it)->desktop && ((*it)->style & WS_VISIBLE) && !(*it)->minimized) order.push_back((*it)->hwnd);
  }
  QPainter p(&out);
  for (HWND h : order) {
    Window* w = windowOfQuiet(h);
    if (!w || !w->frame) continue;
    const QMargins all = w->ncMargins(), drawn = w->drawnMargins();
    const QRect outer = w->rect;
    const QRect inner = outer.marginsRemoved(all - drawn);
    // What the window manager would draw: the border and the caption.
    if (outer != inner) {
      p.fillRect(outer, colour(COLOR_3DFACE));
      p.setPen(colour(COLOR_3DSHADOW));
      p.drawRect(outer.adjusted(0, 0, -1, -1));
      const QMargins wm = all - drawn;
      const int border = wm.left();
      const int caption = wm.top() - border;
      if (caption > 0) {
        const bool active = model().active == w;
        const QRect bar(outer.left() + border, outer.top() + border, outer.width() - 2 * border, caption - 1);
        p.fillRect(bar, colour(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        p.setPen(colour(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(std::max(8, caption - 7));
        p.setFont(f);
        p.drawText(bar.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(w->text));
      }
    }
    const QImage shown = w->frame->grab().toImage();
    if (!shown.isNull()) p.drawImage(inner.topLeft(), shown);
  }
  return out;
}

bool saveScreenPng(const std::string& path) {
  const QImage img = composeScreen();
  return !img.isNull() && img.save(QString::fromStdString(path), "PNG");
}

bool saveWindowPng(HWND hwnd, const std::string& path) {
  const QImage img = composeWindow(hwnd);
  return !img.isNull() && img.save(QString::fromStdString(path), "PNG");
}

COLORREF readScreenPixel(HWND hwnd, int x, int y) {
  const QImage img = composeWindow(hwnd);
  if (!img.valid(x, y)) return CLR_INVALID;
  const QRgb c = img.pixel(x, y);
  return RGB(static_cast<BYTE>(qRed(c)), static_cast<BYTE>(qGreen(c)), static_cast<BYTE>(qBlue(c)));
}

// The non-client parts we draw ourselves: frames, captions, edges and the
// scroll-bar and menu strips of child windows (and the strips of top-level
// windows that the window manager does not draw).
void wincore::paintNonClient(QPainter& p, const Window* w, const QRect& frame) {
  const QMargins all = w->drawnMargins();
  if (all.isNull()) return;
  auto colour = [](int index) {
    const COLORREF c = GetSysColor(index);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
  };
  const QRect client = frame.marginsRemoved(all);
  QRegion nc = QRegion(frame) - QRegion(client);
  p.save();
  p.setClipRegion(nc);
  p.fillRect(frame, colour(COLOR_3DFACE));
  if (w->isChild()) {
    const QMargins full = w->ncMargins();
    int border = 0;
    if (w->style & WS_THICKFRAME) border = 4;
    else if ((w->style & WS_CAPTION) == WS_CAPTION || (w->style & WS_DLGFRAME)) border = 3;
    else if (w->style & WS_BORDER) border = 1;
    if (border) {
      p.setPen(colour(COLOR_WINDOWFRAME));
      p.drawRect(frame.adjusted(0, 0, -1, -1));
    }
    if ((w->style & WS_CAPTION) == WS_CAPTION) {
      const int h = (w->exStyle & WS_EX_TOOLWINDOW) ? 15 : 19;
      const QRect bar(frame.left() + border, frame.top() + border, frame.width() - 2 * border, h - 1);
      const bool active = model().active && model().active == topLevelOf(const_cast<Window*>(w));
      p.fillRect(bar, colour(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
      p.setPen(colour(COLOR_CAPTIONTEXT));
      p.drawText(bar.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(w->text));
    }
    (void)full;
  }
  if (w->exStyle & WS_EX_CLIENTEDGE) {
    const QRect e = client.marginsAdded(QMargins(2, 2, 2, 2) +
                                        QMargins(0, 0, (w->style & WS_VSCROLL) ? 16 : 0,
                                                 (w->style & WS_HSCROLL) ? 16 : 0));
    p.setPen(colour(COLOR_3DSHADOW));
    p.drawLine(e.topLeft(), e.topRight());
    p.drawLine(e.topLeft(), e.bottomLeft());
    p.setPen(colour(COLOR_3DHILIGHT));
    p.drawLine(e.bottomLeft(), e.bottomRight());
    p.drawLine(e.topRight(), e.bottomRight());
  }
  // The bars from their models (a hidden one leaves its strip empty).
  auto drawBarStrip = [&](bool vertical, const QRect& strip) {
    p.fillRect(strip, colour(COLOR_SCROLLBAR));
    ctl::ScrollModel m;
    ctl::SbPart pressed = ctl::SbPart::None;
    if (strip.isEmpty() || !ctl::plainBarState(w->hwnd, vertical, m, pressed)) return;
    QImage img(strip.size(), QImage::Format_RGB32);
    img.fill(colour(COLOR_SCROLLBAR));
    if (HDC dc = gdi::createImageDC(&img)) {
      ctl::drawBar(dc, RECT{0, 0, strip.width(), strip.height()}, m, pressed, !(w->style & WS_DISABLED));
      DeleteDC(dc);
    }
    p.drawImage(strip.topLeft(), img);
  };
  if (w->style & WS_VSCROLL) drawBarStrip(true, QRect(client.right() + 1, client.top(), 16, client.height()));
  if (w->style & WS_HSCROLL) drawBarStrip(false, QRect(client.left(), client.bottom() + 1, client.width(), 16));
  p.restore();
}

}  // namespace platform

BOOL InvalidateRect(HWND hwnd, LPCRECT rect, BOOL erase) {
  if (!hwnd) {
    // Every window of ours.
    std::vector<Window*> all;
    {
      std::lock_guard lk(model().m);
      for (auto& [h, w] : model().windows)
        if (!w->desktop) all.push_back(w.get());
    }
    for (Window* w : all) invalidate(w, clientRect(w), erase != FALSE);
    return TRUE;
  }
  Window* w = windowOf(hwnd);
  if (!w) return FALSE;
  if (w->desktop) return TRUE;
  invalidate(w, rect ? toQ(*rect) : clientRect(w), erase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, LPCRECT rect) {
  Window* w = windowOf(hwnd);
  if (!w) return FALSE;
  validate(w, rect ? QRegion(toQ(*rect)) : QRegion(clientRect(w)));
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  Window* w = windowOf(hwnd);
  if (!w) return FALSE;
  bool due;
  {
    std::lock_guard lk(model().m);
    due = !w->update.isEmpty() && visibleChain(w);
  }
  if (due) SendMessage(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, LPCRECT rect, HRGN region, UINT flags) {
  if (region) {
    // Regions belong to the drawing layer; a rectangle says the same here.
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  Window* w = windowOf(hwnd);
  if (!w) return FALSE;
  const QRect r = rect ? toQ(*rect) : clientRect(w);
  if (flags & RDW_INVALIDATE) invalidate(w, r, (flags & RDW_ERASE) != 0);
  if (flags & RDW_VALIDATE) validate(w, r);
  // Only invalidating or validating has anything to do in the children
  // before the update; a paint pass alone walks them once, below.
  if ((flags & RDW_ALLCHILDREN) && (flags & (RDW_INVALIDATE | RDW_VALIDATE))) {
    std::vector<HWND> kids;
    for (Window* c : w->children) kids.push_back(c->hwnd);
    for (HWND k : kids) {
      Window* c = windowOfQuiet(k);
      if (!c) continue;
      RECT inChild = toRect(r.translated(-c->rect.topLeft() - QPoint(c->ncMargins().left(), c->ncMargins().top())));
      RedrawWindow(k, &inChild, nullptr, flags & ~RDW_UPDATENOW);
    }
  }
  if (flags & RDW_UPDATENOW) {
    UpdateWindow(hwnd);
    if (flags & RDW_ALLCHILDREN) {
      std::vector<HWND> kids;
      if (Window* self = windowOfQuiet(hwnd))
        for (Window* c : self->children) kids.push_back(c->hwnd);
      for (HWND k : kids) RedrawWindow(k, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
  Window* w = windowOf(hwnd);
  if (!w) return FALSE;
  QRegion update;
  bool pending;
  {
    std::lock_guard lk(model().m);
    update = w->update;
    pending = w->erasePending;
  }
  if (rect) *rect = update.isEmpty() ? RECT{0, 0, 0, 0} : toRect(update.boundingRect());
  if (erase && pending && !update.isEmpty()) {
    HDC dc = windowDc(w, update);
    const LRESULT done = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    releaseDc(windowOfQuiet(hwnd), dc);
    if (Window* again = windowOfQuiet(hwnd); again && done) {
      std::lock_guard lk(model().m);
      again->erasePending = false;
    }
  }
  return update.isEmpty() ? FALSE : TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  Window* w = windowOf(hwnd);
  if (!w || !ps) {
    if (w) SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  QRegion update;
  bool erase;
  {
    std::lock_guard lk(model().m);
    update = w->update & clientRect(w);
    erase = w->erasePending;
    w->update = QRegion();
    w->erasePending = false;
  }
  platform::setPaintPending(hwnd, false);
  // A paint draws: a window still showing a shared white gets an image of
  // its own now rather than a copy of the shared one made by its first
  // pixel. Before an erase it stays blank (white to every reader), so that
  // an erase that fills it whole is its only fill.
  bool blank = false;
  QImage shared;
  if (untouchedWhite(w->image)) {
    QImage own = erase ? ownImage(w->image.size()) : ownWhite(w->image.size());
    std::lock_guard lk(model().m);
    if (erase) shared = w->image;
    w->image = std::move(own);
    for (auto& [open, paint] : w->dcs) target(open, w, paint);
    if (erase) platform::gdi::markBlank(&w->image);
    blank = erase;
  }
  HDC dc = windowDc(w, update);
  std::memset(ps, 0, sizeof *ps);
  ps->hdc = dc;
  ps->rcPaint = update.isEmpty() ? RECT{0, 0, 0, 0} : toRect(update.boundingRect());
  ps->fErase = FALSE;
  if (erase) ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  // A window that went during its erase settled its image as it went. One
  // whose erase drew nothing (its children cover it) goes back to the shared
  // white: the paint's first pixel, if it draws one, makes the copy, and a
  // paint that draws none fills nothing.
  if (blank && windowOfQuiet(hwnd) == w) {
    if (platform::gdi::dropBlank(&w->image)) {
      std::lock_guard lk(model().m);
      QImage own = std::move(w->image);
      w->image = std::move(shared);
      for (auto& [open, paint] : w->dcs) target(open, w, paint);
      retire(std::move(own));
    }
  }
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  Window* w = windowOfQuiet(hwnd);
  if (w) flushToScreen(w, toQ(ps->rcPaint));
  if (!w) {
    // The window went during its paint: its contexts were let go already.
    DeleteDC(ps->hdc);
    return TRUE;
  }
  return releaseDc(w, ps->hdc) ? TRUE : FALSE;
}

HDC GetDC(HWND hwnd) {
  Window* w = hwnd ? windowOf(hwnd) : nullptr;
  if (hwnd && !w) return nullptr;
  if (!w || w->desktop) {
    // The screen: measures at 96 dpi, draws nowhere.
    static const QRegion nothing;
    HDC dc = platform::gdi::createImageDC(&screenImage(), QPoint(), QSize(), nullptr);
    if (!dc) return nullptr;
    platform::gdi::setSystemClip(dc, &nothing);
    std::lock_guard lk(model().m);
    model().screenDcs.insert(dc);
    return dc;
  }
  return windowDc(w, std::nullopt);
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  Window* w = hwnd ? windowOfQuiet(hwnd) : nullptr;
  if (w && w->desktop) w = nullptr;
  if (!w) {
    // A window gone since GetDC: its context was let go with it.
    if (hwnd && hdc && !windowOfQuiet(hwnd)) return DeleteDC(hdc) ? 1 : 0;
    return releaseDc(nullptr, hdc) ? 1 : 0;
  }
  if (!releaseDc(w, hdc)) return 0;
  flushToScreen(w);
  return 1;
}

HWND WindowFromDC(HDC hdc) { return platform::gdi::windowOfDC(hdc); }

int ScrollWindowEx(HWND hwnd, int dx, int dy, LPCRECT scroll, LPCRECT clip, HRGN updateRegion, LPRECT update,
                   UINT flags) {
  Window* w = windowOf(hwnd);
  if (!w || w->desktop) return RGN_ERROR;
  const QRegion uncovered = scrollImage(w, dx, dy, scroll, clip);
  if (flags & SW_INVALIDATE) invalidate(w, uncovered, (flags & SW_ERASE) != 0);
  refreshPaintDue(w);
  if (update) *update = uncovered.isEmpty() ? RECT{0, 0, 0, 0} : toRect(uncovered.boundingRect());
  if (updateRegion) {
    SetRectRgn(updateRegion, 0, 0, 0, 0);
    for (const QRect& r : uncovered) {
      HRGN part = CreateRectRgn(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
      CombineRgn(updateRegion, updateRegion, part, RGN_OR);
      DeleteObject(part);
    }
  }
  if (flags & SW_SCROLLCHILDREN) {
    const QRect area = scroll ? toQ(*scroll) : clientRect(w);
    std::vector<HWND> kids;
    for (Window* c : w->children)
      if (!scroll || c->rect.intersects(area)) kids.push_back(c->hwnd);
    for (HWND k : kids) {
      Window* c = windowOfQuiet(k);
      if (!c) continue;
      SetWindowPos(k, nullptr, c->rect.x() + dx, c->rect.y() + dy, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if ((w = windowOfQuiet(hwnd))) flushToScreen(w);
  if (uncovered.isEmpty()) return NULLREGION;
  return uncovered.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, LPCRECT scroll, LPCRECT clip) {
  const int r = ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr,
                               SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN));
  return r == RGN_ERROR ? FALSE : TRUE;
}
