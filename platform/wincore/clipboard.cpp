// The clipboard: our formats kept as handles, published to QClipboard as
// text, image, SVG and bytes of registered types.
#include "platform/wincore/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QThread>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>
#include <thread>
#include <vector>

#include "platform/wincore/gdi_impl.h"
#include "platform/wincore/gdi_qt.h"

using namespace platform::gdi;

namespace {

// Keeps placed handles in a single Board, one Entry for each format, and mirrors them to
// QClipboard as one QMimeData that is rebuilt on every SetClipboardData. The pointer to that
// QMimeData marks the contents as ours: when QClipboard answers a different one, dropIfForeign
// frees the entries and forgets the owner. Data from another program is converted on request and
// kept as a derived entry. Placing, reading and emptying need OpenClipboard first on the same
// thread; the Board's mutex guards the state.
constexpr const char* kSvgMime = "image/svg+xml";

struct Entry {
  HANDLE handle = nullptr;
  // Derived entries are owned and freed like the others, but publish leaves them out.
  bool derived = false;  // made from what another program placed
};

struct Board {
  std::mutex mutex;
  bool open = false;
  // Meaningful while open is true; the thread that opened is the one that may use and close.
  std::thread::id opener;
  HWND openWindow = nullptr;
  HWND owner = nullptr;
  std::map<UINT, Entry> entries;
  // Kept for comparing addresses in dropIfForeign; null means the contents are not ours.
  const QMimeData* published = nullptr;
  // The index in this list plus 0xC000 is the format id, so names must not be removed or
  // reordered.
  std::vector<std::string> registered;
};

// Allocated once and not deleted, so it stays usable while static objects are being destroyed at
// exit.
Board& board() {
  static Board* b = new Board;
  return *b;
}

// Without an application object there is no GUI thread to compare with, so any thread passes.
bool guiThread() { return !qGuiApp || QThread::currentThread() == qGuiApp->thread(); }

QClipboard* system() { return qGuiApp ? QGuiApplication::clipboard() : nullptr; }

// How a handle is released depends on its format: a bitmap is a GDI object, while a METAFILEPICT
// block refers to a metafile that has to be deleted before the block holding its handle goes.
void freeHandle(UINT format, HANDLE h) {
  if (!h) return;
  switch (format) {
    case CF_BITMAP:
      DeleteObject(reinterpret_cast<HBITMAP>(h));
      break;
    case CF_METAFILEPICT: {
      if (auto* p = static_cast<METAFILEPICT*>(GlobalLock(h))) {
        DeleteMetaFile(p->hMF);
        GlobalUnlock(h);
      }
      GlobalFree(h);
      break;
    }
    default:
      GlobalFree(h);
      break;
  }
}

void clearEntries(Board& b) {
  for (auto& [format, e] : b.entries) freeHandle(format, e.handle);
  b.entries.clear();
}

// Our entries are stale once another program has replaced the clipboard.
void dropIfForeign(Board& b) {
  QClipboard* cb = system();
  if (!cb || !b.published) return;
  if (cb->mimeData() != b.published) {
    clearEntries(b);
    b.published = nullptr;
    b.owner = nullptr;
  }
}

// Maps an id to a MIME type through its registered name: with "Rich Text" as the second name,
// 0xC001 gives the prefix followed by Rich_Text. An empty result means the id is not registered;
// testing against 0xC000 first keeps the unsigned subtraction from wrapping.
std::string registeredMime(const Board& b, UINT format) {
  if (format < 0xC000 || format - 0xC000 >= b.registered.size()) return {};
  std::string mime = "application/x-zev-clip-";
  for (unsigned char c : b.registered[format - 0xC000])
    mime.push_back((std::isalnum(c) || c == '-' || c == '.') ? char(c) : '_');
  return mime;
}

bool isGlobal(HANDLE h) {
  // Clears any earlier error, which would otherwise be mistaken for GlobalSize's. The size itself
  // can't decide, since 0 may also be an empty block.
  SetLastError(0);
  GlobalSize(h);
  return GetLastError() != ERROR_INVALID_HANDLE;
}

QByteArray bytesOf(HANDLE h) {
  const SIZE_T n = GlobalSize(h);
  const auto* p = static_cast<const char*>(GlobalLock(h));
  if (!p) return {};
  QByteArray out(p, qsizetype(n));
  GlobalUnlock(h);
  return out;
}

HGLOBAL globalOf(const void* data, size_t n, bool terminate) {
  // The extra byte is the terminator, already zero through GMEM_ZEROINIT: "abc" with terminate
  // takes 4 bytes.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n + (terminate ? 1 : 0));
  if (!h) return nullptr;
  if (void* p = GlobalLock(h)) {
    if (n) std::memcpy(p, data, n);
    GlobalUnlock(h);
  }
  return h;
}

QString textOf(HANDLE h) {
  const QByteArray bytes = bytesOf(h);
  // Text ends at the first NUL even if the block is longer; without a NUL the whole block is
  // taken.
  const qsizetype end = bytes.indexOf('\0');
  return fromAnsi(bytes.constData(), int(end < 0 ? bytes.size() : end));
}

// A packed DIB of an image: 32 bits, bottom-up.
QByteArray dibOf(const QImage& src) {
  const QImage img = src.convertToFormat(QImage::Format_RGB32);
  // A positive height means bottom-up, which is why the rows are appended from the last to the
  // first. At 4 bytes a pixel they need no padding: a 2 by 3 image gives 40 + 24 = 64 bytes.
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), img.width(), img.height(), 1, 32, BI_RGB,
                     DWORD(img.width() * img.height() * 4), 3780, 3780, 0, 0};
  QByteArray out(reinterpret_cast<const char*>(&h), sizeof h);
  for (int y = img.height() - 1; y >= 0; --y)
    out.append(reinterpret_cast<const char*>(img.constScanLine(y)), qsizetype(img.width()) * 4);
  return out;
}

// Everything placed so far, as Qt mime data.
void publish(Board& b) {
  QClipboard* cb = system();
  if (!cb) return;
  // A new object each time, because setMimeData takes ownership of the one it is given.
  auto* md = new QMimeData;
  for (const auto& [format, e] : b.entries) {
    if (e.derived) continue;
    switch (format) {
      case CF_TEXT:
        md->setText(textOf(e.handle));
        break;
      case CF_BITMAP:
        md->setImageData(imageOfBitmap(reinterpret_cast<HBITMAP>(e.handle)));
        break;
      case CF_DIB:
        // Both formats would fill the same image slot, so a CF_BITMAP entry takes precedence over
        // the DIB.
        if (!b.entries.count(CF_BITMAP)) {
          const QByteArray dib = bytesOf(e.handle);
          if (HBITMAP bmp = bitmapFromDib(dib.constData(), size_t(dib.size()))) {
            md->setImageData(imageOfBitmap(bmp));
            DeleteObject(bmp);
          }
        }
        break;
      case CF_METAFILEPICT:
        // The block stays locked until metafileSvg is done, as p points into it.
        if (auto* p = static_cast<METAFILEPICT*>(GlobalLock(e.handle))) {
          const std::string svg = metafileSvg(p->hMF, p->xExt, p->yExt);
          GlobalUnlock(e.handle);
          md->setData(kSvgMime, QByteArray::fromStdString(svg));
        }
        break;
      default: {
        const std::string mime = registeredMime(b, format);
        if (!mime.empty()) md->setData(QString::fromStdString(mime), bytesOf(e.handle));
        break;
      }
    }
  }
  b.published = md;
  cb->setMimeData(md);
}

// Checks that a handle is of the kind its format needs before the clipboard takes it over, since
// freeHandle will later release it by format alone.
bool validFor(UINT format, HANDLE h) {
  switch (format) {
    case CF_BITMAP:
      return lookup<Bitmap>(h, OBJ_BITMAP) != nullptr;
    case CF_METAFILEPICT: {
      if (GlobalSize(h) < sizeof(METAFILEPICT)) return false;
      auto* p = static_cast<METAFILEPICT*>(GlobalLock(h));
      const bool ok = p && lookup<MetaFile>(p->hMF, OBJ_METAFILE) != nullptr;
      GlobalUnlock(h);
      return ok;
    }
    case CF_UNICODETEXT:
      return false;  // the suite's texts are 8-bit
    default:
      return isGlobal(h);
  }
}

// Call with the mutex held, as it reads open and opener. On refusal the error is already set.
bool mayUse(Board& b) {
  if (!guiThread()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (!b.open || b.opener != std::this_thread::get_id()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
  Board& b = board();
  if (!guiThread()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::lock_guard lock(b.mutex);
  if (b.open && b.opener != std::this_thread::get_id()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A flag, not a count: the same thread may open again, which replaces openWindow, and one
  // CloseClipboard ends it.
  b.open = true;
  b.opener = std::this_thread::get_id();
  b.openWindow = owner;
  dropIfForeign(b);
  return TRUE;
}

BOOL CloseClipboard() {
  Board& b = board();
  std::lock_guard lock(b.mutex);
  if (!b.open || b.opener != std::this_thread::get_id()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Nothing is published here; SetClipboardData has already done so.
  b.open = false;
  b.openWindow = nullptr;
  return TRUE;
}

BOOL EmptyClipboard() {
  Board& b = board();
  std::lock_guard lock(b.mutex);
  if (!mayUse(b)) return FALSE;
  clearEntries(b);
  b.owner = b.openWindow;
  if (QClipboard* cb = system()) {
    auto* md = new QMimeData;
    // Publishing an empty object makes the clipboard ours, so GetClipboardData no longer looks at
    // what another program had placed.
    b.published = md;
    cb->setMimeData(md);
  }
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  Board& b = board();
  std::lock_guard lock(b.mutex);
  if (!mayUse(b)) return nullptr;
  if (!data || !validFor(format, data)) {
    // Delayed rendering is not offered.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  dropIfForeign(b);
  auto it = b.entries.find(format);
  // Setting the same handle again must not free it, as it is about to be stored.
  if (it != b.entries.end() && it->second.handle != data) freeHandle(format, it->second.handle);
  b.entries[format] = Entry{data, false};
  publish(b);
  return data;
}

HANDLE GetClipboardData(UINT format) {
  Board& b = board();
  std::lock_guard lock(b.mutex);
  if (!mayUse(b)) return nullptr;
  dropIfForeign(b);
  auto it = b.entries.find(format);
  if (it != b.entries.end()) return it->second.handle;
  // What another program placed, made into our handles once.
  QClipboard* cb = system();
  const QMimeData* md = cb ? cb->mimeData() : nullptr;
  // If the contents are ours, a format without an entry has not been placed, and there is nothing
  // foreign to convert.
  if (!md || b.published) return nullptr;
  HANDLE made = nullptr;
  if (format == CF_TEXT && md->hasText()) {
    const std::string t = toAnsi(md->text());
    made = globalOf(t.data(), t.size(), true);
  } else if (format == CF_BITMAP && md->hasImage()) {
    made = bitmapFromImage(qvariant_cast<QImage>(md->imageData()));
  } else if (format == CF_DIB && md->hasImage()) {
    const QByteArray dib = dibOf(qvariant_cast<QImage>(md->imageData()));
    made = globalOf(dib.constData(), size_t(dib.size()), false);
  } else {
    const std::string mime = registeredMime(b, format);
    if (!mime.empty() && md->hasFormat(QString::fromStdString(mime))) {
      const QByteArray bytes = md->data(QString::fromStdString(mime));
      made = globalOf(bytes.constData(), size_t(bytes.size()), false);
    }
  }
  // Storing the new handle gives the clipboard ownership, so the caller must not free it.
  if (made) b.entries[format] = Entry{made, true};
  return made;
}

// Works without opening the clipboard and looks at foreign data without converting it.
BOOL IsClipboardFormatAvailable(UINT format) {
  Board& b = board();
  if (!guiThread()) return FALSE;
  std::lock_guard lock(b.mutex);
  dropIfForeign(b);
  if (b.entries.count(format)) return TRUE;
  if (b.published) return format == CF_DIB ? b.entries.count(CF_BITMAP) > 0 : FALSE;
  QClipboard* cb = system();
  const QMimeData* md = cb ? cb->mimeData() : nullptr;
  if (!md) return FALSE;
  switch (format) {
    case CF_TEXT:
      return md->hasText();
    case CF_BITMAP:
    case CF_DIB:
      return md->hasImage();
    default: {
      const std::string mime = registeredMime(b, format);
      return !mime.empty() && md->hasFormat(QString::fromStdString(mime));
    }
  }
}

int CountClipboardFormats() {
  int n = 0;
  for (UINT f : {CF_TEXT, CF_BITMAP, CF_METAFILEPICT, CF_DIB}) n += IsClipboardFormatAvailable(f) ? 1 : 0;
  // The lock is taken after the loop because IsClipboardFormatAvailable locks the same
  // non-recursive mutex.
  Board& b = board();
  std::lock_guard lock(b.mutex);
  for (const auto& [format, e] : b.entries) n += format >= 0xC000;
  return n;
}

UINT RegisterClipboardFormat(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Board& b = board();
  std::lock_guard lock(b.mutex);
  for (size_t i = 0; i < b.registered.size(); ++i)
    if (strcasecmp(b.registered[i].c_str(), name) == 0) return UINT(0xC000 + i);
  // With 0x3FFF names the last id is 0xFFFE, so ids stay within 16 bits.
  if (b.registered.size() >= 0x3FFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  b.registered.push_back(name);
  return UINT(0xC000 + b.registered.size() - 1);
}

HWND GetClipboardOwner() {
  Board& b = board();
  std::lock_guard lock(b.mutex);
  // Clears the owner first if another program has since replaced our contents.
  dropIfForeign(b);
  return b.owner;
}
