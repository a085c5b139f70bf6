// The handle table, stock objects, pens, brushes, fonts and bitmaps, and
// selecting and deleting them. Every drawing call looks its handles up, so
// a thread answers what it looked up lately from its own small table,
// without the shared table's lock; the shared table answers the rest.
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/wincore/gdi_impl.h"

namespace platform::gdi {

namespace {

// Gives drawing objects numeric handles and turns those handles back into objects for the calls
// that create, select, inspect and delete them. A creating call fills in an object and passes it
// to addObject, which stores it under a fresh number. Look-ups go through peekObject, which
// borrows an entry of the thread's RecentObjects, or findObject, which copies the pointer out of
// it. removeObject flags an object before erasing it, because other threads may still hold entries
// for it. Stock objects are built on first use and stay in the table, which their uncounted
// entries depend on.
struct Table {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
  uintptr_t next = 0x10000;
};

Table& table() {
  static Table* t = new Table;  // outlives static destructors that still free objects
  return *t;
}

// A thread's recent look-ups: kSets sets of kRecentObjects handles, least
// recently used out first within a set (consecutive handles fall in
// different sets). An entry holds its object, so what a look-up answered is
// not freed under the caller when another thread deletes the handle; the
// deleted handle answers nothing (Object::removed) and its entry goes when
// it falls out. Stock objects are held without a count, so passing them
// around costs no atomic operation.
class RecentObjects {
 public:
  static constexpr int kSets = 32;

  // The entry; null with `known` set when the handle is deleted.
  const std::shared_ptr<Object>* find(uintptr_t h, bool& known) {
    Set& s = set(h);
    for (int i = 0; i < kRecentObjects; ++i) {
      if (s.handles[i] != h) continue;
      known = true;
      // Acquire pairs with the release store in removeObject. The entry has to hold an object
      // here: a cleared slot has handle 0, which peekObject turns away before calling.
      if (s.objects[i]->removed.load(std::memory_order_acquire)) return nullptr;
      s.used[i] = ++tick_;
      return &s.objects[i];
    }
    known = false;
    return nullptr;
  }
  // The pointer returned is to the slot itself, so a later add that picks the same slot changes
  // what it points to.
  const std::shared_ptr<Object>* add(uintptr_t h, std::shared_ptr<Object> o) {
    Set& s = set(h);
    // Unused slots have used 0 and real ones at least 1, so free slots are filled before anything
    // is evicted.
    int victim = 0;
    for (int i = 1; i < kRecentObjects; ++i)
      if (s.used[i] < s.used[victim]) victim = i;
    // Aliasing an empty shared_ptr gives a pointer with no control block: get() works, but copies
    // count nothing and keep nothing alive.
    if (o->stock) o = std::shared_ptr<Object>(std::shared_ptr<Object>(), o.get());  // the table keeps it
    s.handles[victim] = h;
    s.used[victim] = ++tick_;
    // Swapped in last, so the slot is complete before the evicted object's destructor can run.
    s.objects[victim].swap(o);
    return &s.objects[victim];  // o, the entry that fell out, goes now
  }
  void forget(uintptr_t h) {
    Set& s = set(h);
    for (int i = 0; i < kRecentObjects; ++i) {
      if (s.handles[i] != h) continue;
      // Must be cleared along with the object: find dereferences the object of a slot whose handle
      // matches, and the move below leaves it null.
      s.handles[i] = 0;
      s.used[i] = 0;
      std::shared_ptr<Object> doomed = std::move(s.objects[i]);
      return;
    }
  }

 private:
  struct Set {
    uintptr_t handles[kRecentObjects] = {};
    uint64_t used[kRecentObjects] = {};
    std::shared_ptr<Object> objects[kRecentObjects];
  };
  // Handles are multiples of 4, so the shift drops two bits that are always zero. 0x10000 gives
  // 0x4000 % 32 = set 0, 0x10004 set 1, and 0x10080 is back in set 0.
  Set& set(uintptr_t h) { return sets_[(h >> 2) % kSets]; }
  uint64_t tick_ = 0;
  Set sets_[kSets];
};

RecentObjects& recent() { return PerThread<RecentObjects>::get(); }

template <class T>
std::shared_ptr<T> makeStock(std::shared_ptr<T> o) {
  // Set before addObject publishes the object, since RecentObjects::add reads the flag to decide
  // whether to count.
  o->stock = true;
  addObject(o);
  return o;
}

}  // namespace

uintptr_t addObject(std::shared_ptr<Object> o) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  const uintptr_t h = t.next;
  // The counter only moves forward, so a deleted handle is not given to a new object and a stale
  // entry elsewhere cannot come to mean something else.
  t.next += 4;
  // Written under the lock before the object can be found, so whoever looks it up sees its handle.
  o->handle = h;
  t.objects.emplace(h, std::move(o));
  return h;
}

namespace {
// Apart, so that the path of a handle looked up lately stays short.
[[gnu::noinline]] const std::shared_ptr<Object>* peekInTable(RecentObjects& r, uintptr_t h) {
  std::shared_ptr<Object> o;
  {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(h);
    // Misses are not remembered: an unknown handle takes the lock each time it is asked for.
    if (it == t.objects.end()) return nullptr;
    o = it->second;
  }
  // Runs after the lock is released, because add may free the evicted object, and a destructor
  // that came back to the table would block on the mutex.
  return r.add(h, std::move(o));
}
}  // namespace

// Borrowed: the result points into this thread's recent entries and may be overwritten by a later
// look-up. Use it at once, or take findObject's copy.
const std::shared_ptr<Object>* peekObject(uintptr_t h) {
  if (!h) return nullptr;  // also what empty entries hold
  RecentObjects& r = recent();
  bool known = false;
  if (auto* o = r.find(h, known)) return o;
  // Known but deleted: the table no longer has it, so the lock is spared.
  if (known) return nullptr;
  return peekInTable(r, h);
}

std::shared_ptr<Object> findObject(uintptr_t h) {
  const auto* o = peekObject(h);
  return o ? *o : nullptr;
}

bool removeObject(uintptr_t h) {
  Table& t = table();
  std::shared_ptr<Object> doomed;  // destroyed outside the lock
  {
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(h);
    if (it == t.objects.end()) return false;
    doomed = std::move(it->second);
    // Other threads' entries keep the object alive after the erase; this flag is what makes their
    // look-ups fail.
    doomed->removed.store(true, std::memory_order_release);
    t.objects.erase(it);
  }
  // Reaches only the calling thread's entries, so this thread does not go on holding the object.
  recent().forget(h);
  return true;
}

std::shared_ptr<Pen> stockPen(int index) {
  static std::once_flag once;
  static std::shared_ptr<Pen> pens[3];
  std::call_once(once, [] {
    const COLORREF colors[3] = {0xFFFFFF, 0, 0};
    for (int i = 0; i < 3; ++i) {
      auto p = std::make_shared<Pen>();
      p->color = colors[i];
      p->style = i == 2 ? PS_NULL : PS_SOLID;
      pens[i] = makeStock(p);
    }
  });
  // WHITE_PEN is 6 and NULL_PEN 8, so NULL_PEN lands in slot 2, the one given PS_NULL above.
  if (index < WHITE_PEN || index > NULL_PEN) return nullptr;
  return pens[index - WHITE_PEN];
}

std::shared_ptr<Brush> stockBrush(int index) {
  static std::once_flag once;
  static std::shared_ptr<Brush> brushes[6];
  std::call_once(once, [] {
    const COLORREF colors[5] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0};
    for (int i = 0; i < 6; ++i) {
      auto b = std::make_shared<Brush>();
      // Slot 5 is the null brush; colors has only five entries, so it must not be indexed there.
      if (i < 5) {
        b->color = colors[i];
      } else {
        b->style = BS_NULL;
      }
      brushes[i] = makeStock(b);
    }
  });
  if (index < WHITE_BRUSH || index > NULL_BRUSH) return nullptr;
  return brushes[index];
}

std::shared_ptr<Font> stockFont(int index) {
  static std::once_flag once;
  static std::shared_ptr<Font> fonts[8];
  std::call_once(once, [] {
    struct Def {
      LONG height;
      LONG weight;
      BYTE pitch;
      const char* face;
    };
    // OEM fixed, ANSI fixed, ANSI variable, system, device default, (palette), system fixed, GUI.
    const Def defs[8] = {{12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Terminal"},
                         {12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Courier"},
                         {12, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif"},
                         {16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System"},
                         {16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System"},
                         {16, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "System"},
                         {15, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Fixedsys"},
                         {-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg"}};
    // Slot 5 is filled merely to keep the array indexable by subtraction; the check below never
    // hands it out. DEFAULT_GUI_FONT is 17, so 17 - 10 = slot 7.
    for (int i = 0; i < 8; ++i) {
      LOGFONT lf{};
      // By the LOGFONT convention a positive height is the cell height and a negative one, as in
      // -11, the character height without internal leading.
      lf.lfHeight = defs[i].height;
      lf.lfWeight = defs[i].weight;
      lf.lfPitchAndFamily = defs[i].pitch;
      std::strncpy(lf.lfFaceName, defs[i].face, LF_FACESIZE - 1);
      fonts[i] = makeStock(makeFont(lf));
    }
  });
  if (index < OEM_FIXED_FONT || index > DEFAULT_GUI_FONT || index == DEFAULT_PALETTE) return nullptr;
  return fonts[index - OEM_FIXED_FONT];
}

std::shared_ptr<Bitmap> defaultBitmap() {
  static std::once_flag once;
  static std::shared_ptr<Bitmap> bmp;
  std::call_once(once, [] {
    auto b = std::make_shared<Bitmap>();
    b->image = QImage(1, 1, QImage::Format_RGB32);
    b->image.fill(0xFF000000);
    // Reported as monochrome although the image behind it is RGB32; GetObject and
    // CreatePatternBrush go by this field, not by the image format.
    b->bitsPixel = 1;
    bmp = makeStock(b);
  });
  return bmp;
}

std::shared_ptr<Font> makeFont(const LOGFONT& lf) {
  auto f = std::make_shared<Font>();
  f->lf = lf;
  // A caller's face name may fill the whole array, so it is terminated in the copy before
  // mappedFamily reads it. The font has no handle until it is passed to addObject.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  f->family = mappedFamily(f->lf.lfFaceName, f->lf.lfPitchAndFamily);
  return f;
}

}  // namespace platform::gdi

using namespace platform::gdi;

// ----- Pens, brushes, fonts -----------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF color) {
  // Style 0x201 passes the check below and leaves s = 1 (PS_DASH); 0x10 fails on the mask, and 7
  // fails as above PS_INSIDEFRAME.
  const int s = style & PS_STYLE_MASK;
  // Only the style and the end-cap and join bits of the extended pens.
  if (s > PS_INSIDEFRAME || (style & ~0x000FFF0F) != 0 || width < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<Pen>();
  p->style = s;
  p->width = width;
  // Drops the COLORREF's top byte, which carries palette flags rather than colour: 0x020000FF
  // becomes 0x0000FF, plain red.
  p->color = color & 0xFFFFFF;
  addObject(p);
  return handleOf<HPEN>(p);
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_shared<Brush>();
  b->color = color & 0xFFFFFF;
  addObject(b);
  return handleOf<HBRUSH>(b);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = std::make_shared<Brush>();
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = color & 0xFFFFFF;
  addObject(b);
  return handleOf<HBRUSH>(b);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto bmp = lookup<Bitmap>(bitmap, OBJ_BITMAP);
  if (!bmp) return nullptr;
  auto b = std::make_shared<Brush>();
  b->style = BS_PATTERN;
  // A deep copy, so drawing into the bitmap or deleting it later leaves the brush as it was.
  b->pattern = bmp->image.copy();
  b->monoPattern = bmp->bitsPixel == 1;
  // Just the handle, for GetObject to report; it does not keep the bitmap alive.
  b->patternHandle = bitmap;
  addObject(b);
  return handleOf<HBRUSH>(b);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  switch (brush->lbStyle) {
    case BS_SOLID:
      return CreateSolidBrush(brush->lbColor);
    case BS_NULL:
      // The shared stock brush rather than a new one; callers may still pass it to DeleteObject,
      // which answers TRUE and leaves it in place.
      return reinterpret_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED:
      return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    case BS_PATTERN:
      // lbHatch changes meaning with the style: a hatch index for BS_HATCHED, a bitmap handle
      // here.
      return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  // Tested rather than cast: a cast to BYTE would turn 0x100 into 0 and lose the italic.
  lf.lfItalic = italic ? 1 : 0;
  lf.lfUnderline = underline ? 1 : 0;
  lf.lfStrikeOut = strikeOut ? 1 : 0;
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // lf starts zeroed and the last byte is never written, so a longer name is cut and still
  // terminated.
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

HFONT CreateFontIndirect(const LOGFONT* font) {
  if (!font || font->lfWeight < 0 || font->lfWeight > 1000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto f = makeFont(*font);
  addObject(f);
  return handleOf<HFONT>(f);
}

HGDIOBJ GetStockObject(int index) {
  std::shared_ptr<Object> o;
  if (index >= WHITE_BRUSH && index <= NULL_BRUSH) {
    o = stockBrush(index);
  } else if (index >= WHITE_PEN && index <= NULL_PEN) {
    o = stockPen(index);
  } else {
    // Whatever is neither brush (0 to 5) nor pen (6 to 8) goes here; stockFont answers null for 9,
    // for DEFAULT_PALETTE and for other numbers outside its range.
    o = stockFont(index);
  }
  if (!o) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return reinterpret_cast<HGDIOBJ>(o->handle);
}

GdiSelection SelectObject(HDC hdc, HGDIOBJ object) {
  // Borrowed from this thread's recent look-ups: no reference is taken but
  // the one the DC keeps of what it selects.
  DC* dc = peekDC(hdc);
  if (!dc) return {};
  const auto* found = peekObject(reinterpret_cast<uintptr_t>(object));
  if (!found) {
    SetLastError(ERROR_INVALID_HANDLE);
    return {};
  }
  const std::shared_ptr<Object>& o = *found;
  DcState& st = dc->st;
  // Returns the handle of what was selected before, reading it while old still holds the object,
  // as the DC's reference may have been the last. The cast relies on the switch having matched the
  // type to the slot.
  auto swap = [](auto& slot, const std::shared_ptr<Object>& next) {
    auto old = std::move(slot);
    slot = std::static_pointer_cast<typename std::remove_reference_t<decltype(slot)>::element_type>(next);
    return GdiSelection{handleOf<HGDIOBJ>(old)};
  };
  switch (o->type) {
    case OBJ_PEN:
      return swap(st.pen, o);
    case OBJ_BRUSH:
      return swap(st.brush, o);
    case OBJ_FONT:
      return swap(st.font, o);
    case OBJ_BITMAP: {
      auto* bmp = static_cast<Bitmap*>(o.get());
      // Selecting a bitmap again into the DC that already has it is allowed; only a different DC
      // is refused.
      if (dc->kind != DC::Kind::Memory || (bmp->selectedInto && bmp->selectedInto != dc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
      }
      // Has to come before the swap, while st.bitmap is still the outgoing one; otherwise that
      // bitmap would stay marked and DeleteObject would go on refusing it.
      if (st.bitmap && st.bitmap.get() != bmp) st.bitmap->selectedInto = nullptr;
      // Stock bitmaps stay unmarked so that many DCs can have the same one selected at once.
      if (!bmp->stock) bmp->selectedInto = dc;
      GdiSelection old = swap(st.bitmap, o);
      // Called once st.bitmap already holds the new bitmap.
      dc->rebindSurface();
      return old;
    }
    case OBJ_REGION:
      // Carries SelectClipRgn's result code in place of a previous handle, so it cannot be
      // selected back to restore the old clip.
      return {reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(SelectClipRgn(hdc, reinterpret_cast<HRGN>(object))))};
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return {};
  }
}

BOOL DeleteObject(HGDIOBJ object) {
  auto o = findObject(reinterpret_cast<uintptr_t>(object));
  if (!o || o->type == OBJ_DC || o->type == OBJ_MEMDC || o->type == OBJ_METADC || o->type == OBJ_METAFILE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Success without removal: RecentObjects and the DCs may hold stock objects uncounted, so one
  // must not leave the table.
  if (o->stock) return TRUE;
  if (o->type == OBJ_BITMAP && std::static_pointer_cast<Bitmap>(o)->selectedInto) {
    // Its DC still draws into it.
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The handle stops working now, but a pen, brush or font still selected into a DC lives on
  // through the DC's own reference until it is replaced.
  removeObject(o->handle);
  return TRUE;
}

int GetObject(HGDIOBJ object, int size, LPVOID buffer) {
  auto o = findObject(reinterpret_cast<uintptr_t>(object));
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  auto copy = [&](const void* data, int n) {
    // A null buffer asks for the size needed, whatever size says.
    if (!buffer) return n;
    if (size < n) {
      // Win32 copies a short LOGFONT up to the face name; others need room.
      if (o->type != OBJ_FONT || size <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      // A font call with size 28 copies 28 bytes and returns 28. The size <= 0 test above keeps a
      // negative count from reaching memcpy as a huge size_t.
      n = size;
    }
    std::memcpy(buffer, data, static_cast<size_t>(n));
    return n;
  };
  switch (o->type) {
    case OBJ_PEN: {
      auto p = std::static_pointer_cast<Pen>(o);
      LOGPEN lp{static_cast<UINT>(p->style), {p->width, 0}, p->color};
      return copy(&lp, sizeof lp);
    }
    case OBJ_BRUSH: {
      auto b = std::static_pointer_cast<Brush>(o);
      LOGBRUSH lb{b->style, b->color, 0};
      if (b->style == BS_HATCHED) lb.lbHatch = static_cast<ULONG_PTR>(b->hatch);
      if (b->style == BS_PATTERN) lb.lbHatch = reinterpret_cast<ULONG_PTR>(b->patternHandle);
      return copy(&lb, sizeof lb);
    }
    case OBJ_FONT:
      return copy(&std::static_pointer_cast<Font>(o)->lf, sizeof(LOGFONT));
    case OBJ_BITMAP: {
      auto b = std::static_pointer_cast<Bitmap>(o);
      BITMAP bm{};
      bm.bmWidth = b->image.width();
      bm.bmHeight = b->image.height();
      bm.bmPlanes = 1;
      bm.bmBitsPixel = static_cast<WORD>(b->bitsPixel);
      // Rows are rounded up to whole 16-bit words: 17 pixels at 1 bit give (17 + 15) / 16 = 2
      // words, 4 bytes; 3 pixels at 24 bits give 87 / 16 = 5 words, 10 bytes.
      bm.bmWidthBytes = ((bm.bmWidth * b->bitsPixel + 15) / 16) * 2;
      // Points into the bitmap's own store, so the caller must not use it after the bitmap is
      // gone.
      bm.bmBits = b->dibSection ? b->dibStore.data() : nullptr;
      return copy(&bm, sizeof bm);
    }
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
  }
}

DWORD GetObjectType(HGDIOBJ object) {
  auto o = findObject(reinterpret_cast<uintptr_t>(object));
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(o->type);
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  auto dc = lookupDC(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN:
      // The handle may belong to an object already deleted but still held by the DC; looking it up
      // then fails.
      return handleOf<HGDIOBJ>(dc->st.pen);
    case OBJ_BRUSH:
      return handleOf<HGDIOBJ>(dc->st.brush);
    case OBJ_FONT:
      return handleOf<HGDIOBJ>(dc->st.font);
    case OBJ_BITMAP:
      return handleOf<HGDIOBJ>(dc->st.bitmap);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}
