// Bitmaps: device bitmaps, DIB sections and device-independent bits.
#include <cstring>

#include "platform/wincore/gdi_impl.h"
#include "platform/wincore/gdi_qt.h"

namespace platform::gdi {

namespace {

// Turns raw pixel data in several Windows layouts into bitmap objects that hold a 32-bit QImage,
// and hands them out as HBITMAP handles. Packed DIBs and the bits given to CreateDIBitmap go
// through decodeDib, which yields an image and a depth, and then through bitmapFromImage, which
// wraps them. CreateBitmap and CreateCompatibleBitmap start from a black canvas instead. A one-bit
// bitmap is stored in the same 32-bit form, with pure black or white pixels and bitsPixel set to
// 1. A DIB section differs: its image lies over a buffer the caller can write to directly.
constexpr int kMaxSide = 32767;
constexpr int64_t kMaxPixels = int64_t(1) << 27;  // 512 MB of pixels

// Both limits apply: 32767 x 4096 passes, while 32767 x 4097 keeps within the side limit but
// exceeds the pixel count. The product is taken in 64 bits so it cannot overflow.
bool sizeOk(int w, int h) {
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || int64_t(w) * h > kMaxPixels) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// Makes an opaque black canvas that is not yet registered; the caller must still add it. The depth
// is only recorded, since the pixels are 32-bit either way.
std::shared_ptr<Bitmap> newBitmap(int w, int h, int bpp) {
  auto b = std::make_shared<Bitmap>();
  b->image = QImage(w, h, QImage::Format_RGB32);
  if (b->image.isNull()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  b->image.fill(0xFF000000);
  b->bitsPixel = bpp;
  return b;
}

// The weights add up to 100, so white gives 25500. The result is only good for comparing two
// colours.
int luminance(const RGBQUAD& q) { return q.rgbRed * 30 + q.rgbGreen * 59 + q.rgbBlue * 11; }

}  // namespace

// Checks the header, builds the masks and palette, then converts row by row. With keepColors a
// one-bit image keeps its two palette colours; otherwise it becomes black and white with depth 1.
// Failure is an empty result without a last error, which the callers set themselves.
std::optional<DibImage> decodeDib(const BITMAPINFO* info, const void* bits, size_t bitsSize, bool keepColors) {
  if (!info || !bits) return std::nullopt;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // A negative height means the rows run top-down. INT32_MIN is refused because it has no positive
  // counterpart for the negation below.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN ||
      h.biPlanes != 1)
    return std::nullopt;
  const int w = h.biWidth;
  const int ht = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (w > kMaxSide || ht > kMaxSide || int64_t(w) * ht > kMaxPixels) return std::nullopt;
  const int bpp = h.biBitCount;
  const bool fields = h.biCompression == BI_BITFIELDS;
  if (h.biCompression != BI_RGB && !(fields && (bpp == 16 || bpp == 32))) return std::nullopt;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return std::nullopt;
  // DIB rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, which gives a stride of
  // 16.
  const size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
  // SIZE_MAX means the caller does not know the length, so the check is skipped and the bits must
  // really cover all rows.
  if (bitsSize != SIZE_MAX && bitsSize < stride * size_t(ht)) return std::nullopt;

  const auto* header = reinterpret_cast<const uint8_t*>(info);
  const RGBQUAD* colors = reinterpret_cast<const RGBQUAD*>(header + h.biSize);
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (bpp == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
  if (fields) std::memcpy(masks, colors, sizeof masks);
  const int paletteSize = bpp <= 8 ? (h.biClrUsed ? int(std::min<DWORD>(h.biClrUsed, 1u << bpp)) : 1 << bpp) : 0;
  // Has room for any 8-bit index, so a pixel beyond a short colour table reads 0 instead of
  // running past the array.
  uint32_t palette[256] = {};
  for (int i = 0; i < paletteSize; ++i)
    palette[i] = 0xFF000000u | (uint32_t(colors[i].rgbRed) << 16) | (uint32_t(colors[i].rgbGreen) << 8) |
                 colors[i].rgbBlue;

  DibImage out;
  const bool mono = bpp == 1 && !keepColors;
  out.bitsPixel = mono ? 1 : 32;
  // With white as entry 0 and black as entry 1, invert is true and a 0 bit becomes white, so the
  // picture keeps its look.
  bool invert = false;
  if (bpp == 1) {
    // A monochrome bitmap: the darker entry is the 0 bit.
    invert = paletteSize == 2 && luminance(colors[0]) > luminance(colors[1]);
  }
  out.image = QImage(w, ht, QImage::Format_RGB32);
  if (out.image.isNull()) return std::nullopt;

  // Scales a masked field to 0..255. With mask 0x7C00 the shift is 10 and m is 31, so a field of
  // 16 gives 16 * 255 / 31 = 131. The zero test also keeps the shift loop from running forever.
  auto channel = [](uint32_t v, uint32_t mask) -> uint32_t {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const uint32_t m = mask >> shift;
    return m ? ((v & mask) >> shift) * 255 / m : 0;
  };
  const auto* src = static_cast<const uint8_t*>(bits);
  if (bpp == 32 && !fields) {
    // The common case, as image lists draw: a loop the compiler can widen.
    for (int y = 0; y < ht; ++y) {
      // A positive height stores the bottom row first: with 3 rows, output row 0 comes from source
      // row 2.
      const uint8_t* row = src + stride * size_t(h.biHeight > 0 ? ht - 1 - y : y);
      auto* dst = reinterpret_cast<uint32_t*>(out.image.scanLine(y));
      for (int x = 0; x < w; ++x) {
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        dst[x] = 0xFF000000u | (v & 0xFFFFFF);
      }
    }
    return out;
  }
  for (int y = 0; y < ht; ++y) {
    const uint8_t* row = src + stride * size_t(h.biHeight > 0 ? ht - 1 - y : y);
    auto* dst = reinterpret_cast<uint32_t*>(out.image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      uint32_t p = 0;
      switch (bpp) {
        case 1: {
          // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
          const bool bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
          if (mono) {
            p = (bit != invert) ? 0xFFFFFFFF : 0xFF000000;
          } else {
            p = palette[bit ? 1 : 0];
          }
          break;
        }
        case 4:
          p = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
          break;
        case 8:
          p = palette[row[x]];
          break;
        case 16: {
          const uint32_t v = row[2 * x] | (uint32_t(row[2 * x + 1]) << 8);
          p = 0xFF000000u | (channel(v, masks[0]) << 16) | (channel(v, masks[1]) << 8) | channel(v, masks[2]);
          break;
        }
        case 24:
          p = 0xFF000000u | (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
          break;
        case 32: {
          uint32_t v;
          std::memcpy(&v, row + 4 * x, 4);
          p = fields ? 0xFF000000u | (channel(v, masks[0]) << 16) | (channel(v, masks[1]) << 8) |
                           channel(v, masks[2])
                     : 0xFF000000u | (v & 0xFFFFFF);
          break;
        }
      }
      dst[x] = p;
    }
  }
  return out;
}

// Reads a packed DIB: header, then colour table or masks, then pixels. The header is copied out
// before its fields are read, and biSize is checked against size before it is used as an offset.
HBITMAP bitmapFromDib(const void* dib, size_t size) {
  if (!dib || size < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof h);
  if (h.biSize < sizeof h || h.biSize > size) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // Bytes between header and pixels. A 4-bit image with biClrUsed 0 has 16 entries, so 64 bytes;
  // three colour masks after a plain header take 12.
  size_t table = 0;
  if (h.biBitCount <= 8 && h.biBitCount > 0) table = (h.biClrUsed ? std::min<DWORD>(h.biClrUsed, 256) : 1u << h.biBitCount) * 4;
  if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof h) table = 12;
  if (h.biSize + table > size) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const auto* bytes = static_cast<const uint8_t*>(dib);
  // The header may be unaligned inside a resource: decode from a copy.
  std::vector<uint8_t> head(bytes, bytes + h.biSize + table);
  auto img = decodeDib(reinterpret_cast<const BITMAPINFO*>(head.data()), bytes + h.biSize + table,
                       size - h.biSize - table, false);
  if (!img) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return bitmapFromImage(img->image, img->bitsPixel == 1);
}

// Works on its own image: writing through scanLine detaches from any data shared with the
// caller's. For monochrome, a grey value of 128 or more turns white and the rest black.
HBITMAP bitmapFromImage(const QImage& image, bool monochrome) {
  if (image.isNull() || !sizeOk(image.width(), image.height())) return nullptr;
  auto b = std::make_shared<Bitmap>();
  b->image = image.convertToFormat(QImage::Format_RGB32);
  if (b->image.isNull()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (monochrome) {
    b->bitsPixel = 1;
    for (int y = 0; y < b->image.height(); ++y) {
      auto* row = reinterpret_cast<uint32_t*>(b->image.scanLine(y));
      for (int x = 0; x < b->image.width(); ++x) row[x] = qGray(row[x]) >= 128 ? 0xFFFFFFFF : 0xFF000000;
    }
  }
  addObject(b);
  return handleOf<HBITMAP>(b);
}

// The deep copy matters for DIB sections, whose image borrows the bitmap's buffer: the result
// stays valid and unchanged whatever happens to the bitmap later. An unknown handle gives a null
// image.
QImage imageOfBitmap(HBITMAP bitmap) {
  auto b = lookup<Bitmap>(bitmap, OBJ_BITMAP);
  return b ? b->image.copy() : QImage();
}

}  // namespace platform::gdi

using namespace platform::gdi;

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  // A zero side yields the shared default bitmap, and must be tested before sizeOk, which would
  // refuse it.
  if (width == 0 || height == 0) return handleOf<HBITMAP>(defaultBitmap());
  if (planes != 1 || !sizeOk(width, height)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = newBitmap(width, height, bitsPerPixel == 1 ? 1 : 32);
  if (!b) return nullptr;
  if (bits) {
    // Rows here are padded to two bytes, not four as in a DIB, and run top-down: 17 one-bit pixels
    // take 4 bytes.
    const size_t stride = ((size_t(width) * bitsPerPixel + 15) / 16) * 2;
    const auto* src = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = src + stride * size_t(y);
      auto* dst = reinterpret_cast<uint32_t*>(b->image.scanLine(y));
      for (int x = 0; x < width; ++x) {
        if (bitsPerPixel == 1) {
          dst[x] = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 0xFFFFFFFF : 0xFF000000;
        } else if (bitsPerPixel == 24) {
          dst[x] = 0xFF000000u | (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
        } else {
          uint32_t v;
          std::memcpy(&v, row + 4 * x, 4);
          dst[x] = 0xFF000000u | (v & 0xFFFFFF);
        }
      }
    }
  }
  addObject(b);
  return handleOf<HBITMAP>(b);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  auto dc = lookupDC(hdc);
  if (!dc) return nullptr;
  if (width == 0 || height == 0) return handleOf<HBITMAP>(defaultBitmap());
  if (!sizeOk(width, height)) return nullptr;
  // The result is monochrome only when a memory DC currently has a one-bit bitmap selected.
  const bool mono = dc->kind == DC::Kind::Memory && dc->st.bitmap && dc->st.bitmap->bitsPixel == 1;
  auto b = newBitmap(width, height, mono ? 1 : 32);
  if (!b) return nullptr;
  addObject(b);
  return handleOf<HBITMAP>(b);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  // Cleared first, so that a call that fails leaves the caller with a null pointer.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const bool fields = h.biCompression == BI_BITFIELDS;
  if (h.biBitCount != 32 || h.biHeight >= 0 || h.biPlanes != 1 || (h.biCompression != BI_RGB && !fields)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (fields) {
    uint32_t masks[3];
    std::memcpy(masks, info->bmiColors, sizeof masks);
    if (masks[0] != 0xFF0000 || masks[1] != 0xFF00 || masks[2] != 0xFF) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  const int w = h.biWidth, ht = -h.biHeight;
  if (!sizeOk(w, ht)) return nullptr;
  auto b = std::make_shared<Bitmap>();
  try {
    b->dibStore.assign(size_t(w) * size_t(ht), 0);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  b->dibSection = true;
  // The image wraps dibStore without copying, so what the caller writes through the returned
  // pointer shows in the bitmap. The vector must therefore not be resized while the image exists.
  b->image = QImage(reinterpret_cast<uchar*>(b->dibStore.data()), w, ht, w * 4, QImage::Format_RGB32);
  addObject(b);
  if (bits) *bits = b->dibStore.data();
  return handleOf<HBITMAP>(b);
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
  if (!header || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const int w = header->biWidth;
  const int h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  // Without CBM_INIT only the header's size counts, and the bits are not read.
  if (!(init & CBM_INIT)) return hdc ? CreateCompatibleBitmap(hdc, w, h) : CreateBitmap(w, h, 1, 32, nullptr);
  // Here info describes the bits and decides the picture's size. No length is passed in, hence
  // SIZE_MAX; keepColors preserves the two colours of a one-bit source.
  auto img = decodeDib(info, bits, SIZE_MAX, true);
  if (!img) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return bitmapFromImage(img->image, false);
}
