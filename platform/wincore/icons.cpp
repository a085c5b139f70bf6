// Icons and cursors behind small-id handles, the stock ones drawn here, and
// the application cursor on Qt's override cursor.
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QThread>

#include <map>
#include <mutex>
#include <string>

#include "platform/base/path.h"
#include "platform/wincore/gdi_qt.h"
#include "platform/wincore/icons.h"

namespace {

// Keeps icons and cursors as images in one mutex-guarded table and hands out their integer keys as
// handles. The load functions register shared entries and find them again by a text key, while
// copies, resized icons and pictures from files get entries of their own that DestroyIcon can
// remove. Drawing and queries copy an entry out with lookup and work on the copy without the lock.
// SetCursor and ShowCursor record their change in the table, then call applyCursor to carry it
// over to Qt. The mutex is not recursive, so add, lookup and applyCursor must be called without
// holding it.
struct IconObject {
  QImage image;       // ARGB32
  int stockId = 0;    // 32512 ... for the stock icons and cursors
  bool cursor = false;
  bool shared = false;  // LoadIcon/LoadCursor handles stay
  QPoint hotspot;
};

struct Table {
  std::mutex m;
  std::map<uintptr_t, IconObject> objects;
  // Stock entries use keys such as "icon:32513" or "cursor:32513"; resources use the module's
  // number, a colon and the name.
  std::map<std::string, uintptr_t> loaded;  // shared handles by module and name
  uintptr_t next = 0x7100;
  HCURSOR current = nullptr;
  // Starts at 0, which shows the cursor; the first hide takes it to -1.
  int showCount = 0;
  // True while one override cursor of ours is on Qt's stack; read and written only by applyCursor
  // on the GUI thread.
  bool overrideOn = false;
};

Table& table() {
  static auto* t = new Table;
  return *t;
}

// Takes the mutex itself. Handles go 0x7100, 0x7101 and so on and are not reused, so a stale
// handle cannot come to name a newer object.
HICON add(IconObject o) {
  std::lock_guard lk(table().m);
  const uintptr_t h = table().next++;
  table().objects[h] = std::move(o);
  return reinterpret_cast<HICON>(h);
}

// Copies the entry out so the caller can work without the lock; QImage shares its pixels until one
// side writes, which keeps the copy cheap. A null handle is key 0, which is below the first id and
// so is not found.
bool lookup(HICON icon, IconObject* out) {
  std::lock_guard lk(table().m);
  auto it = table().objects.find(reinterpret_cast<uintptr_t>(icon));
  if (it == table().objects.end()) return false;
  if (out) *out = it->second;
  return true;
}

// Paints on a transparent 32 x 32 ground. Ids without a case, such as 32512 and 32517, get the
// small window.
QImage stockIconImage(int id) {
  QImage img(32, 32, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setBold(true);
  f.setPixelSize(22);
  p.setFont(f);
  auto sign = [&](const QString& s, QColor c) {
    p.setPen(c);
    p.drawText(QRect(0, 1, 32, 30), Qt::AlignCenter, s);
  };
  switch (id) {
    case 32513:  // stop
      p.setBrush(QColor(220, 0, 0));
      p.setPen(QColor(128, 0, 0));
      p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
      p.setPen(QPen(Qt::white, 4));
      p.drawLine(QPointF(10, 10), QPointF(22, 22));
      p.drawLine(QPointF(22, 10), QPointF(10, 22));
      break;
    case 32514:  // question
      p.setBrush(Qt::white);
      p.setPen(QColor(0, 0, 128));
      p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
      sign(QStringLiteral("?"), QColor(0, 0, 192));
      break;
    case 32515: {  // exclamation
      QPainterPath tri;
      tri.moveTo(16, 1.5);
      tri.lineTo(30.5, 29.5);
      tri.lineTo(1.5, 29.5);
      tri.closeSubpath();
      p.setBrush(QColor(255, 220, 0));
      p.setPen(QColor(96, 80, 0));
      p.drawPath(tri);
      f.setPixelSize(18);
      // The painter holds its own copy of the font, so a changed size or family takes effect only
      // when it is set again.
      p.setFont(f);
      p.setPen(Qt::black);
      p.drawText(QRect(0, 8, 32, 22), Qt::AlignCenter, QStringLiteral("!"));
      break;
    }
    case 32516:  // information
      p.setBrush(Qt::white);
      p.setPen(QColor(0, 0, 128));
      p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
      f.setFamily(QStringLiteral("DejaVu Serif"));
      p.setFont(f);
      sign(QStringLiteral("i"), QColor(0, 0, 192));
      break;
    default:  // the application: a small window
      p.setBrush(Qt::white);
      p.setPen(Qt::black);
      p.drawRect(QRectF(3.5, 5.5, 25, 21));
      p.fillRect(QRectF(4, 6, 24, 5), QColor(0, 0, 128));
      break;
  }
  return img;
}

HICON stockHandle(int id, bool cursor) {
  // The kind is part of the key because the numbers overlap: 32513 is the stop sign as an icon and
  // the I-beam as a cursor.
  const std::string key = std::string(cursor ? "cursor:" : "icon:") + std::to_string(id);
  {
    // This lock has to end before add below, which takes the same mutex.
    std::lock_guard lk(table().m);
    auto it = table().loaded.find(key);
    if (it != table().loaded.end()) return reinterpret_cast<HICON>(it->second);
  }
  IconObject o;
  o.stockId = id;
  o.cursor = cursor;
  o.shared = true;
  // A stock cursor keeps only a blank picture, since applyCursor takes its look from stockId
  // through shapeOf.
  if (!cursor) o.image = stockIconImage(id);
  else o.image = QImage(32, 32, QImage::Format_ARGB32), o.image.fill(Qt::transparent);
  HICON h = add(std::move(o));
  std::lock_guard lk(table().m);
  auto [it, fresh] = table().loaded.emplace(key, reinterpret_cast<uintptr_t>(h));
  // Another thread may have registered the same key while this one was drawing. The first entry
  // wins and ours is removed again, so callers of one stock id end up with one handle.
  if (!fresh) {
    table().objects.erase(reinterpret_cast<uintptr_t>(h));
    return reinterpret_cast<HICON>(it->second);
  }
  return h;
}

// The module number keeps equal names in two modules apart, and as it starts with a digit the key
// cannot meet the "icon:" and "cursor:" ones.
std::string nameKey(HINSTANCE module, LPCSTR name) {
  return std::to_string(reinterpret_cast<uintptr_t>(module)) + ":" + platform::res::ResName(name).text();
}

QImage imageOfDib(const platform::res::ResourceBytes& dib) {
  platform::res::DecodedImage d;
  if (!platform::res::decodeDib(dib.data, dib.size, &d)) return QImage();
  // Pixels lie row by row without padding: at width 32, x 5 of row 2 is element 2 * 32 + 5 = 69. A
  // failed decode has already returned a null image, which LoadIcon reports as a missing resource.
  QImage img(d.width, d.height, QImage::Format_ARGB32);
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) img.setPixel(x, y, d.pixels[static_cast<size_t>(y) * d.width + x]);
  return img;
}

Qt::CursorShape shapeOf(int id) {
  switch (id) {
    case 32513: return Qt::IBeamCursor;
    case 32514: return Qt::WaitCursor;
    case 32515: return Qt::CrossCursor;
    case 32516: return Qt::UpArrowCursor;
    case 32640:
    case 32646: return Qt::SizeAllCursor;
    case 32642: return Qt::SizeFDiagCursor;
    case 32643: return Qt::SizeBDiagCursor;
    case 32644: return Qt::SizeHorCursor;
    case 32645: return Qt::SizeVerCursor;
    case 32648: return Qt::ForbiddenCursor;
    case 32649: return Qt::PointingHandCursor;
    case 32650: return Qt::BusyCursor;
    case 32651: return Qt::WhatsThisCursor;
    // Covers 32512 and ids without a shape of their own, such as 32641.
    default: return Qt::ArrowCursor;
  }
}

// The cast gives null when there is no application object or it is not a GUI one, so both cases
// answer false.
bool guiThread() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  return app && app->thread() == QThread::currentThread();
}

// Brings Qt's override cursor in line with the table, keeping at most one override of ours. Away
// from the GUI thread it does nothing; the state stays recorded and the next call on the GUI
// thread applies it.
void applyCursor() {
  if (!guiThread()) return;
  Table& t = table();
  IconObject o;
  bool known;
  bool hidden;
  {
    std::lock_guard lk(t.m);
    hidden = t.showCount < 0;
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(t.current));
    known = it != t.objects.end();
    if (known) o = it->second;
  }
  QCursor c;
  bool plainArrow = false;
  // Hiding comes first: a negative count blanks the cursor whatever handle is current.
  if (hidden) {
    c = QCursor(Qt::BlankCursor);
  } else if (!t.current || !known) {
    plainArrow = true;
  } else if (o.stockId) {
    plainArrow = o.stockId == 32512;
    c = QCursor(shapeOf(o.stockId));
  } else {
    c = QCursor(QPixmap::fromImage(o.image), o.hotspot.x(), o.hotspot.y());
  }
  // The arrow is shown by taking our override away, which lets the widgets' own shapes appear. A
  // null or no longer known handle counts as the arrow too.
  if (plainArrow) {
    if (t.overrideOn) {
      QGuiApplication::restoreOverrideCursor();
      t.overrideOn = false;
    }
    return;
  }
  // setOverrideCursor pushes onto a stack, so a second call would need a second restore. Changing
  // the top entry keeps the single restore above enough.
  if (t.overrideOn) {
    QGuiApplication::changeOverrideCursor(c);
  } else {
    QGuiApplication::setOverrideCursor(c);
    t.overrideOn = true;
  }
}

}  // namespace

HICON LoadIcon(HINSTANCE module, LPCSTR name) {
  if (!module && IS_INTRESOURCE(name)) {
    const auto id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
    // Ids outside this range go on to the resource lookup, with the null module as part of their
    // key.
    if (id >= 32512 && id <= 32517) return stockHandle(id, false);
  }
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string key = nameKey(module, name);
  {
    std::lock_guard lk(table().m);
    auto it = table().loaded.find(key);
    if (it != table().loaded.end()) return reinterpret_cast<HICON>(it->second);
  }
  auto res = platform::res::loadIconResource(module, platform::res::ResName(name));
  const platform::res::IconImage* best = res ? res->best(32) : nullptr;
  QImage img = best ? imageOfDib(best->dib) : QImage();
  if (img.isNull()) {
    SetLastError(platform::res::kErrorResourceNameNotFound);
    return nullptr;
  }
  IconObject o;
  o.image = img;
  // Later loads of the same name return this handle, so DestroyIcon must leave the entry in place.
  o.shared = true;
  HICON h = add(std::move(o));
  std::lock_guard lk(table().m);
  table().loaded[key] = reinterpret_cast<uintptr_t>(h);
  return h;
}

HCURSOR LoadCursor(HINSTANCE module, LPCSTR name) {
  // Stays the arrow when a module is given or the name is a string, so such calls get the stock
  // arrow.
  int id = 32512;
  if (!module && IS_INTRESOURCE(name)) {
    id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
    if (id < 32512 || id > 32651) {
      SetLastError(platform::res::kErrorResourceNameNotFound);
      return nullptr;
    }
  }
  return stockHandle(id, true);
}

HBITMAP LoadBitmap(HINSTANCE module, LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = platform::res::loadBitmapResource(module, platform::res::ResName(name));
  if (!b) {
    SetLastError(platform::res::kErrorResourceNameNotFound);
    return nullptr;
  }
  return platform::gdi::bitmapFromDib(b->dib.data, b->dib.size);
}

HANDLE LoadImage(HINSTANCE module, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
  if (flags & LR_LOADFROMFILE) {
    // With LR_LOADFROMFILE the name is a path, so a null or an integer id cannot be used.
    if (!name || IS_INTRESOURCE(name)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    QImage img(QString::fromStdString(platform::path::resolve(name)));
    if (img.isNull()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    // Scales only when both sides are given, and to exactly that size, without keeping the
    // proportions.
    if (cx > 0 && cy > 0) img = img.scaled(cx, cy);
    if (type == IMAGE_BITMAP) return platform::gdi::bitmapFromImage(img.convertToFormat(QImage::Format_RGB32));
    IconObject o;
    o.image = img.convertToFormat(QImage::Format_ARGB32);
    o.cursor = type == IMAGE_CURSOR;
    return add(std::move(o));
  }
  switch (type) {
    case IMAGE_BITMAP: return LoadBitmap(module, name);
    case IMAGE_ICON: {
      HICON shared = LoadIcon(module, name);
      // The shared handle will do when no size is asked for or LR_SHARED is set. Otherwise the
      // caller gets a separate entry, sized below, that DestroyIcon removes.
      if (!shared || (cx <= 0 && cy <= 0) || (flags & LR_SHARED)) return shared;
      IconObject o;
      lookup(shared, &o);
      if (module) {
        // The size nearest to the one asked for, then scaled to it.
        if (auto res = platform::res::loadIconResource(module, platform::res::ResName(name)))
          if (const auto* best = res->best(std::max(cx, cy))) o.image = imageOfDib(best->dib);
      }
      // A side that is not given keeps the picture's own: cx 16 and cy 0 on a 32 x 32 icon give 16
      // x 32.
      o.image = o.image.scaled(cx > 0 ? cx : o.image.width(), cy > 0 ? cy : o.image.height());
      o.shared = false;
      return add(std::move(o));
    }
    case IMAGE_CURSOR: return LoadCursor(module, name);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HICON CopyIcon(HICON icon) {
  IconObject o;
  if (!lookup(icon, &o)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The copy keeps the picture and stock id but belongs to the caller, so DestroyIcon really
  // removes it even when the source was shared.
  o.shared = false;
  return add(std::move(o));
}

BOOL DestroyIcon(HICON icon) {
  std::lock_guard lk(table().m);
  auto it = table().objects.find(reinterpret_cast<uintptr_t>(icon));
  if (it == table().objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A destroyed handle may still be the current cursor; applyCursor then finds it unknown and
  // falls back to the arrow.
  if (!it->second.shared) table().objects.erase(it);
  return TRUE;
}

BOOL DestroyCursor(HCURSOR cursor) { return DestroyIcon(cursor); }

// Composes background and icon in a memory image, where QPainter can blend the alpha, and then
// copies the finished rectangle to the DC with a plain SRCCOPY.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH flicker, UINT flags) {
  IconObject o;
  if (!dc || !lookup(icon, &o) || o.image.isNull()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  QImage src = o.image;
  const int w = cx > 0 ? cx : src.width();
  const int h = cy > 0 ? cy : src.height();
  if (w != src.width() || h != src.height()) src = src.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // What lies under the icon, then the icon over it, then back.
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP under = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old = SelectObject(mem, under);
  // With a brush the icon is laid over that brush instead of the DC's content; when the content
  // cannot be copied, white stands in for it.
  if (flicker) {
    RECT all{0, 0, w, h};
    FillRect(mem, &all, flicker);
  } else if (!BitBlt(mem, 0, 0, w, h, dc, x, y, SRCCOPY)) {
    PatBlt(mem, 0, 0, w, h, WHITENESS);
  }
  // Takes the bitmap out of the memory DC before its pixels are read; it is also deleted further
  // down, which needs it deselected.
  SelectObject(mem, old);
  QImage base = platform::gdi::imageOfBitmap(under).convertToFormat(QImage::Format_RGB32);
  if (base.isNull()) base = QImage(w, h, QImage::Format_RGB32), base.fill(Qt::white);
  {
    QPainter p(&base);
    // Only DI_MASK on its own draws the mask; DI_IMAGE, DI_NORMAL or neither bit draws the
    // picture.
    if ((flags & DI_NORMAL) == DI_MASK) {
      // The mask alone: black where the icon is opaque.
      QImage mask(src.size(), QImage::Format_ARGB32);
      for (int yy = 0; yy < src.height(); ++yy)
        for (int xx = 0; xx < src.width(); ++xx)
          mask.setPixel(xx, yy, qAlpha(src.pixel(xx, yy)) >= 128 ? 0xFF000000u : 0x00000000u);
      p.drawImage(0, 0, mask);
    } else {
      p.drawImage(0, 0, src);
    }
  }
  HBITMAP done = platform::gdi::bitmapFromImage(base);
  SelectObject(mem, done);
  BitBlt(dc, x, y, w, h, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(under);
  DeleteObject(done);
  return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
  IconObject o;
  if (!info || !lookup(icon, &o)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Splits the alpha image into the classic pair. A pixel of alpha 200 gives mask black and its
  // own colour; one of alpha 100 gives mask white and colour black, so AND with the mask, then XOR
  // with the colour, leaves the background there.
  QImage mask(o.image.size(), QImage::Format_RGB32);
  QImage colour(o.image.size(), QImage::Format_RGB32);
  for (int y = 0; y < o.image.height(); ++y)
    for (int x = 0; x < o.image.width(); ++x) {
      const QRgb c = o.image.pixel(x, y);
      const bool opaque = qAlpha(c) >= 128;
      mask.setPixel(x, y, opaque ? 0xFF000000u : 0xFFFFFFFFu);
      colour.setPixel(x, y, opaque ? (c | 0xFF000000u) : 0xFF000000u);
    }
  info->fIcon = o.cursor ? FALSE : TRUE;
  // An icon reports its centre as the hotspot, 16, 16 for a 32 x 32 picture; a cursor reports the
  // stored one.
  info->xHotspot = static_cast<DWORD>(o.cursor ? o.hotspot.x() : o.image.width() / 2);
  info->yHotspot = static_cast<DWORD>(o.cursor ? o.hotspot.y() : o.image.height() / 2);
  info->hbmMask = platform::gdi::bitmapFromImage(mask, true);
  info->hbmColor = platform::gdi::bitmapFromImage(colour);
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous;
  {
    std::lock_guard lk(table().m);
    previous = table().current;
    // An unknown handle changes nothing, while null is accepted and leads to the arrow.
    if (cursor && !table().objects.count(reinterpret_cast<uintptr_t>(cursor))) return previous;
    table().current = cursor;
  }
  applyCursor();
  return previous;
}

HCURSOR GetCursor() {
  std::lock_guard lk(table().m);
  return table().current;
}

int ShowCursor(BOOL show) {
  int n;
  {
    std::lock_guard lk(table().m);
    // Calls nest: after two hides the count is -2, and two shows are needed before it is back at 0
    // and the cursor appears.
    n = table().showCount += show ? 1 : -1;
  }
  applyCursor();
  return n;
}

namespace platform::gdi {

QImage iconImage(HICON icon) {
  IconObject o;
  return lookup(icon, &o) ? o.image : QImage();
}

}  // namespace platform::gdi

namespace platform {

SIZE iconSize(HICON icon) {
  IconObject o;
  if (!lookup(icon, &o)) return SIZE{0, 0};
  return SIZE{o.image.width(), o.image.height()};
}

int cursorId(HCURSOR cursor) {
  IconObject o;
  if (!lookup(cursor, &o)) return 0;
  // Copies made by CopyIcon keep the stock id, so they answer the same number as their source.
  return o.stockId;
}

}  // namespace platform
