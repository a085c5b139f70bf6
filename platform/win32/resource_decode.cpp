// The typed resources: dialog templates, menus, accelerators, tool bars,
// bitmaps and icons, read from their records with every length checked, so
// that a damaged module gives "not found" rather than a crash.
#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform/win32/resource.h"
#include "platform/win32/resource_images.h"

namespace platform::res {
namespace {

namespace fmt = format;

// Takes fields off a byte range in order. The first read that does not fit turns ok_ off for good;
// from then on each read gives zero, an empty string or null and leaves pos_ alone. A decoder can
// therefore read a whole record and ask ok() once at the end, but a zero by itself does not tell
// failure from data.
class Reader {
 public:
  Reader(const unsigned char* p, size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  bool atEnd() const { return pos_ == n_; }
  size_t left() const { return n_ - pos_; }

  uint8_t u8() { return need(1) ? p_[pos_++] : 0; }
  uint16_t u16() {
    if (!need(2)) return 0;
    uint16_t v = fmt::get16(p_ + pos_);
    pos_ += 2;
    return v;
  }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  uint32_t u32() {
    if (!need(4)) return 0;
    uint32_t v = fmt::get32(p_ + pos_);
    pos_ += 4;
    return v;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  std::string str() {
    uint16_t len = u16();
    if (!need(len)) return {};
    std::string s(reinterpret_cast<const char*>(p_ + pos_), len);
    pos_ += len;
    return s;
  }
  const unsigned char* bytes(size_t len) {
    if (!need(len)) return nullptr;
    const unsigned char* b = p_ + pos_;
    pos_ += len;
    return b;
  }

 private:
  // Compares k with what is left instead of adding it to pos_, which a huge k could wrap. With n_
  // 10 and pos_ 8 a u32() fails, and a u8() after it fails too although two bytes remain.
  bool need(size_t k) {
    if (!ok_ || k > n_ - pos_) ok_ = false;
    return ok_;
  }
  const unsigned char* p_;
  size_t n_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Popups nest; a template deeper than this is damaged, not a menu.
constexpr int kMaxMenuDepth = 16;

// Reads a count and then the items. A popup's own list follows its text directly, so the recursion
// shares one reader and the parent resumes where the child list ended. On false, items may hold a
// partial list, which the caller has to drop.
bool readMenuItems(Reader& r, std::vector<MenuItem>* items, int depth) {
  if (depth > kMaxMenuDepth) return false;
  uint16_t count = r.u16();
  for (uint16_t i = 0; i < count && r.ok(); ++i) {
    MenuItem item;
    item.flags = r.u16();
    item.id = r.u32();
    item.text = r.str();
    if (item.isPopup() && !readMenuItems(r, &item.items, depth + 1)) return false;
    items->push_back(std::move(item));
  }
  return r.ok();
}

// For types that are plain ids. A missing resource and one that decode refuses both come out as
// nullopt, so callers cannot tell them apart.
template <typename T, typename F>
std::optional<T> loadTyped(HINSTANCE module, uint16_t type, const ResName& name, F decode) {
  auto found = findResource(module, ResName(static_cast<UINT>(type)), name);
  if (!found) return std::nullopt;
  return decode(found->data, found->size);
}

struct DibHeader {
  uint32_t headerSize;
  int32_t width;
  int32_t height;  // negative: top row first
  uint16_t bitCount;
  uint32_t compression;
  uint32_t colorsUsed;
};

// h is filled for use only on true; error may be null. Masks, colour table and pixels are not
// looked at here: decodeDib checks those against size.
bool readDibHeader(const unsigned char* data, size_t size, DibHeader* h, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (!data || size < 40) return fail("the bitmap is shorter than its header");
  h->headerSize = fmt::get32(data);
  if (h->headerSize < 40 || h->headerSize > size) return fail("the bitmap header has a bad size");
  h->width = static_cast<int32_t>(fmt::get32(data + 4));
  h->height = static_cast<int32_t>(fmt::get32(data + 8));
  uint16_t planes = fmt::get16(data + 12);
  h->bitCount = fmt::get16(data + 14);
  h->compression = fmt::get32(data + 16);
  h->colorsUsed = fmt::get32(data + 32);
  if (planes != 1) return fail("the bitmap has more than one plane");
  // 32768 keeps width * height * 4 far from overflow.
  if (h->width <= 0 || h->height == 0 || h->width > 32768 || h->height > 32768 || h->height < -32768)
    return fail("the bitmap has a bad size");
  switch (h->bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return fail("the bitmap has an unknown bit count");
  }
  if (h->compression != 0 && !(h->compression == 3 && (h->bitCount == 16 || h->bitCount == 32)))
    return fail("the bitmap is compressed");
  return true;
}

// The position of the lowest set bit, and 0 for an empty mask: 0x03E0 gives 5.
int lowestBit(uint32_t m) {
  int s = 0;
  while (m && !(m & 1u)) {
    m >>= 1;
    ++s;
  }
  return s;
}

// A channel under a mask scaled to 8 bits.
uint32_t channel(uint32_t px, uint32_t mask) {
  if (!mask) return 0;
  // With mask 0x03E0 the shift is 5 and max is 31, so a field value of 16 becomes 16 * 255 / 31 =
  // 131 and a full field of 31 becomes 255.
  int shift = lowestBit(mask);
  uint32_t max = mask >> shift;
  return ((px & mask) >> shift) * 255u / max;
}

}  // namespace

// The first control wins when several share an id. The pointer goes into controls, so changing
// that vector or ending the template invalidates it.
const DialogControl* DialogTemplate::control(int32_t id) const {
  for (const auto& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

// Takes the width nearest to size, or the widest when size is not positive; null without images. A
// tie in distance goes to the wider one: for 24, with 16 and 32 at hand, both are 8 off and 32 is
// taken. The result points into images.
const IconImage* IconResource::best(int size) const {
  const IconImage* pick = nullptr;
  for (const auto& i : images) {
    if (!pick) {
      pick = &i;
      continue;
    }
    if (size <= 0) {
      if (i.width > pick->width) pick = &i;
      continue;
    }
    int d = std::abs(i.width - size), pd = std::abs(pick->width - size);
    if (d < pd || (d == pd && i.width > pick->width)) pick = &i;
  }
  return pick;
}

// The statements follow the record's field order, so none can be moved without changing what it
// reads. Bytes left over at the end are refused just as a short record is.
std::optional<DialogTemplate> decodeDialogTemplate(const unsigned char* data, size_t size) {
  Reader r(data, size);
  DialogTemplate t;
  t.style = r.u32();
  t.exStyle = r.u32();
  t.x = r.i16();
  t.y = r.i16();
  t.cx = r.i16();
  t.cy = r.i16();
  t.pointSize = r.u16();
  t.weight = r.u16();
  t.italic = r.u8() != 0;
  t.charset = r.u8();
  t.face = r.str();
  t.caption = r.str();
  t.menu = r.str();
  t.className = r.str();
  uint16_t count = r.u16();
  for (uint16_t i = 0; i < count && r.ok(); ++i) {
    DialogControl c;
    c.style = r.u32();
    c.exStyle = r.u32();
    c.x = r.i16();
    c.y = r.i16();
    c.cx = r.i16();
    c.cy = r.i16();
    c.id = r.i32();
    c.className = r.str();
    c.text = r.str();
    t.controls.push_back(std::move(c));
  }
  if (!r.ok() || !r.atEnd()) return std::nullopt;
  return t;
}

std::optional<MenuTemplate> decodeMenuTemplate(const unsigned char* data, size_t size) {
  Reader r(data, size);
  MenuTemplate m;
  if (!readMenuItems(r, &m.items, 0) || !r.atEnd()) return std::nullopt;
  return m;
}

// A count, then six bytes for each entry: a count of 2 needs exactly 2 + 2 * 6 = 14 bytes, and a
// longer or shorter resource is refused.
std::optional<std::vector<Accelerator>> decodeAccelerators(const unsigned char* data, size_t size) {
  Reader r(data, size);
  uint16_t count = r.u16();
  std::vector<Accelerator> out;
  for (uint16_t i = 0; i < count && r.ok(); ++i) {
    Accelerator a;
    a.flags = r.u16();
    a.key = r.u16();
    a.command = r.u16();
    out.push_back(a);
  }
  if (!r.ok() || !r.atEnd()) return std::nullopt;
  return out;
}

std::optional<ToolBarResource> decodeToolBar(const unsigned char* data, size_t size) {
  Reader r(data, size);
  ToolBarResource t;
  t.version = r.u16();
  t.width = r.u16();
  t.height = r.u16();
  uint16_t count = r.u16();
  for (uint16_t i = 0; i < count && r.ok(); ++i) t.items.push_back(r.u16());
  if (!r.ok() || !r.atEnd() || t.version != 1) return std::nullopt;
  return t;
}

// Callers get their own copy, so they may change the template without touching the cache. A failed
// decode is not kept and is tried again on the next call.
std::optional<DialogTemplate> loadDialogTemplate(HINSTANCE module, ResName name) {
  auto found = findResource(module, ResName(static_cast<UINT>(fmt::kTypeDialog)), name);
  if (!found) return std::nullopt;
  // A dialog opened again decodes the same bytes again: the last few are
  // kept, by where their bytes are, while no resource image comes or goes.
  struct Kept {
    const unsigned char* data;
    size_t size;
    // The imageChanges() value at the look-up. Once a library is unloaded, another image could put
    // different bytes of the same size at the same address; this keeps them from matching.
    uint64_t images;
    DialogTemplate decoded;
  };
  struct Cache {
    std::mutex m;
    std::deque<Kept> kept;
  };
  static Cache* cache = new Cache;  // never destroyed: dialogs may open while the process exits
  constexpr size_t kKept = 16;
  const uint64_t images = imageChanges();
  {
    std::lock_guard lk(cache->m);
    for (const Kept& k : cache->kept)
      if (k.data == found->data && k.size == found->size && k.images == images) return k.decoded;
  }
  // Decoding runs outside the lock, so two threads that miss together both decode and both add an
  // entry. The duplicate takes up a slot, and a look-up uses whichever comes first.
  auto decoded = decodeDialogTemplate(found->data, found->size);
  if (!decoded) return decoded;
  std::lock_guard lk(cache->m);
  cache->kept.push_front(Kept{found->data, found->size, images, *decoded});
  if (cache->kept.size() > kKept) cache->kept.pop_back();
  return decoded;
}

std::optional<MenuTemplate> loadMenuTemplate(HINSTANCE module, ResName name) {
  return loadTyped<MenuTemplate>(module, fmt::kTypeMenu, name, decodeMenuTemplate);
}

std::optional<std::vector<Accelerator>> loadAccelerators(HINSTANCE module, ResName name) {
  return loadTyped<std::vector<Accelerator>>(module, fmt::kTypeAccelerator, name, decodeAccelerators);
}

std::optional<ToolBarResource> loadToolBar(HINSTANCE module, ResName name) {
  return loadTyped<ToolBarResource>(module, fmt::kTypeToolBar, name, decodeToolBar);
}

// Only the header is checked; pixels that are cut short come to light in decodeDib. The height is
// returned positive, so the row order has to be read from the header again.
std::optional<BitmapResource> loadBitmapResource(HINSTANCE module, ResName name) {
  auto found = findResource(module, ResName(static_cast<UINT>(fmt::kTypeBitmap)), name);
  DibHeader h;
  if (!found || !readDibHeader(found->data, found->size, &h, nullptr)) return std::nullopt;
  return BitmapResource{*found, h.width, std::abs(h.height), h.bitCount};
}

// Each record is a width, a height, a byte count and a whole DIB, and one bad image refuses the
// group. The dib members point into the resource's bytes, so they are good only while the image
// holding them stays loaded.
std::optional<IconResource> loadIconResource(HINSTANCE module, ResName name) {
  auto found = findResource(module, ResName(static_cast<UINT>(fmt::kTypeGroupIcon)), name);
  if (!found) return std::nullopt;
  Reader r(found->data, found->size);
  IconResource icon;
  uint16_t count = r.u16();
  for (uint16_t i = 0; i < count && r.ok(); ++i) {
    IconImage img;
    img.width = r.u16();
    img.height = r.u16();
    uint32_t size = r.u32();
    const unsigned char* dib = r.bytes(size);
    DibHeader h;
    if (!dib || !readDibHeader(dib, size, &h, nullptr)) return std::nullopt;
    img.dib = ResourceBytes{dib, size, found->module};
    icon.images.push_back(img);
  }
  if (!r.ok() || !r.atEnd() || icon.images.empty()) return std::nullopt;
  return icon;
}

// Gives 32-bit pixels, top row first, with alpha in the highest byte. out is written only after
// the length checks have passed, so a refused bitmap leaves it as it was.
bool decodeDib(const unsigned char* data, size_t size, DecodedImage* out, std::string* error) {
  DibHeader h;
  if (!readDibHeader(data, size, &h, error)) return false;
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  size_t pos = h.headerSize;
  uint32_t masks[4] = {0, 0, 0, 0};
  if (h.bitCount == 16) {
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  } else if (h.bitCount == 32) {
    masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF, masks[3] = 0xFF000000;
  }
  if (h.compression == 3) {
    // The masks follow a 40-byte header; longer headers hold them inside.
    const unsigned char* m = data + 40;
    if (h.headerSize > 40 && h.headerSize < 52) return fail("the bitmap header has a bad size");
    // After a 40-byte header the three masks take 12 bytes, so what follows starts at 52. A header
    // of 52 bytes or more already contains them, and one of 56 or more has an alpha mask as well.
    if (h.headerSize == 40) {
      if (size < 52) return fail("the bitmap's colour masks are missing");
      pos += 12;
    }
    masks[0] = fmt::get32(m), masks[1] = fmt::get32(m + 4), masks[2] = fmt::get32(m + 8);
    masks[3] = h.headerSize >= 56 ? fmt::get32(m + 12) : 0;
  }
  std::vector<uint32_t> palette;
  size_t colours = h.colorsUsed;
  if (h.bitCount <= 8) {
    // Zero means a full table, and a larger count is cut to what a pixel can index, 16 entries at
    // 4 bits. Above 8 bits the count stands as given, and the table only has to be stepped over.
    size_t full = size_t{1} << h.bitCount;
    if (colours == 0 || colours > full) colours = full;
  }
  if (colours > (size - pos) / 4) return fail("the bitmap's colour table is cut short");
  for (size_t i = 0; i < colours; ++i) {
    const unsigned char* q = data + pos + i * 4;
    palette.push_back(0xFF000000u | (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0]);
  }
  pos += colours * 4;

  const int32_t w = h.width, rows = std::abs(h.height);
  // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 words,
  // so 32 bytes of which 30 hold pixels.
  const size_t stride = ((static_cast<size_t>(w) * h.bitCount + 31) / 32) * 4;
  if (stride * static_cast<size_t>(rows) > size - pos) return fail("the bitmap's pixels are cut short");

  out->width = w;
  out->height = rows;
  out->pixels.assign(static_cast<size_t>(w) * rows, 0xFF000000u);
  bool anyAlpha = false;
  for (int32_t y = 0; y < rows; ++y) {
    // A positive height means the bottom row is stored first: with 3 rows, y 0 reads stored row 2.
    const unsigned char* row = data + pos + stride * static_cast<size_t>(h.height > 0 ? rows - 1 - y : y);
    uint32_t* dst = out->pixels.data() + static_cast<size_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) {
      uint32_t argb = 0xFF000000u;
      switch (h.bitCount) {
        case 1: case 4: case 8: {
          size_t bit = static_cast<size_t>(x) * h.bitCount;
          // The leftmost pixel sits in the high bits: at 4 bits, x 1 gives bit 4 and a shift of 8
          // - 4 - 4 = 0, the low half of byte 0. An index past a short palette gives opaque black.
          unsigned v = (row[bit / 8] >> (8 - h.bitCount - bit % 8)) & ((1u << h.bitCount) - 1);
          argb = v < palette.size() ? palette[v] : 0xFF000000u;
          break;
        }
        case 16: {
          uint32_t px = fmt::get16(row + x * 2);
          argb = 0xFF000000u | (channel(px, masks[0]) << 16) | (channel(px, masks[1]) << 8) | channel(px, masks[2]);
          break;
        }
        case 24: {
          const unsigned char* q = row + x * 3;
          argb = 0xFF000000u | (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0];
          break;
        }
        case 32: {
          uint32_t px = fmt::get32(row + x * 4);
          uint32_t a = masks[3] ? channel(px, masks[3]) : 0;
          if (a) anyAlpha = true;
          argb = (a << 24) | (channel(px, masks[0]) << 16) | (channel(px, masks[1]) << 8) | channel(px, masks[2]);
          break;
        }
      }
      dst[x] = argb;
    }
  }
  // A 32-bit bitmap whose fourth byte is always zero is opaque, not invisible.
  if (h.bitCount == 32 && !anyAlpha)
    for (auto& p : out->pixels) p |= 0xFF000000u;
  return true;
}

}  // namespace platform::res
