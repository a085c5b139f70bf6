// Pictures into DIBs. Classic 16- and 256-colour BMPs are copied with their
// palette (the tool bars recolour their grey palette entries); anything else
// is decoded by Qt and written as the nearest plain DIB.
#include <QtGui/QImage>

#include <cstring>

#include "platform/rescomp/rescomp.h"
#include "platform/win32/resource_format.h"

namespace platform::rescomp {
namespace {

namespace fmt = platform::res::format;

// Turns picture bytes into a packed DIB: a 40-byte header, a colour table for 1, 4 and 8 bits,
// then rows padded to 4 bytes, bottom row first. pictureToDib tries a direct copy of the BMP
// first, which keeps the file's pixel bits and palette order, and otherwise lets Qt decode and
// picks one of three encoders by alpha and pixel format. Each path clears the output, writes the
// header through putHeader and appends the rest in file order, so the vector is only ever grown at
// its end. The numbers go out low byte first, whatever the host's byte order.
void put16(std::vector<unsigned char>& b, uint32_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(std::vector<unsigned char>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// Appends exactly 40 bytes. The height is written as positive, which in a DIB means the bottom row
// comes first; callers must supply the rows in that order.
void putHeader(std::vector<unsigned char>& b, int w, int h, int bits, uint32_t imageSize) {
  put32(b, 40);
  put32(b, static_cast<uint32_t>(w));
  put32(b, static_cast<uint32_t>(h));
  put16(b, 1);
  put16(b, static_cast<uint32_t>(bits));
  put32(b, 0);  // no compression
  put32(b, imageSize);
  put32(b, 2835);  // 72 dots per inch, as pixels per metre
  put32(b, 2835);
  put32(b, 0);  // colours used: the full table
  put32(b, 0);
}

// Bytes per row, rounded up to a multiple of 4 as DIB rows require. For w = 3 at 24 bits: (72 +
// 31) / 32 = 3, times 4 = 12 bytes, of which 9 hold pixels.
size_t strideOf(int w, int bits) { return ((static_cast<size_t>(w) * bits + 31) / 32) * 4; }

// A BMP file whose DIB is already of the canonical kind: copied with its
// colour table made full-length. False when it is of another kind.
bool copyPlainBmp(const std::string& bytes, std::vector<unsigned char>* dib) {
  auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  // 54 is the 14-byte file header plus the 40-byte info header, so the fixed-offset reads below
  // stay inside the data.
  if (n < 54 || p[0] != 'B' || p[1] != 'M') return false;
  uint32_t bitsOffset = fmt::get32(p + 10);
  const unsigned char* h = p + 14;
  if (fmt::get32(h) != 40) return false;
  int32_t w = static_cast<int32_t>(fmt::get32(h + 4));
  int32_t ht = static_cast<int32_t>(fmt::get32(h + 8));
  uint16_t planes = fmt::get16(h + 12), bits = fmt::get16(h + 14);
  uint32_t compression = fmt::get32(h + 16), used = fmt::get32(h + 32);
  // A negative height marks a top-down BMP, whose rows would need reversing; it is refused here
  // and left to the Qt path.
  if (planes != 1 || compression != 0 || w <= 0 || ht <= 0 || w > 32768 || ht > 32768) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  size_t full = bits <= 8 ? (size_t{1} << bits) : 0;
  // Zero colours used means a full table, and a count above the maximum is cut to it. A 4-bit file
  // that declares 10 gives colours = 10 and full = 16, so 6 zero entries are added below.
  size_t colours = bits <= 8 ? (used == 0 || used > full ? full : used) : 0;
  size_t stride = strideOf(w, bits), pixels = stride * static_cast<size_t>(ht);
  // bitsOffset is compared with n before the subtraction, since n - bitsOffset is unsigned and
  // would wrap. The output is touched only after this last test, so a refusal leaves it as it was.
  if (54 + colours * 4 > n || bitsOffset > n || pixels > n - bitsOffset || bitsOffset < 54 + colours * 4) return false;
  dib->clear();
  putHeader(*dib, w, ht, bits, static_cast<uint32_t>(pixels));
  dib->insert(dib->end(), p + 54, p + 54 + colours * 4);
  dib->resize(dib->size() + (full - colours) * 4, 0);
  // Taken from bitsOffset, not from the end of the table, so any gap the file has between the two
  // is dropped.
  dib->insert(dib->end(), p + bitsOffset, p + bitsOffset + pixels);
  return true;
}

// Rows need no padding here, as 4 bytes a pixel already end on a 4-byte boundary. ARGB32 holds
// colours that are not premultiplied by alpha, and they are written that way.
void encode32(const QImage& src, std::vector<unsigned char>* dib) {
  QImage img = src.convertToFormat(QImage::Format_ARGB32);
  int w = img.width(), h = img.height();
  dib->clear();
  putHeader(*dib, w, h, 32, static_cast<uint32_t>(strideOf(w, 32) * h));
  for (int y = h - 1; y >= 0; --y) {
    auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      QRgb c = line[x];
      dib->push_back(static_cast<unsigned char>(qBlue(c)));
      dib->push_back(static_cast<unsigned char>(qGreen(c)));
      dib->push_back(static_cast<unsigned char>(qRed(c)));
      dib->push_back(static_cast<unsigned char>(qAlpha(c)));
    }
  }
}

void encode24(const QImage& src, std::vector<unsigned char>* dib) {
  QImage img = src.convertToFormat(QImage::Format_RGB32);
  int w = img.width(), h = img.height();
  size_t stride = strideOf(w, 24);
  dib->clear();
  putHeader(*dib, w, h, 24, static_cast<uint32_t>(stride * h));
  for (int y = h - 1; y >= 0; --y) {
    auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    size_t start = dib->size();
    for (int x = 0; x < w; ++x) {
      dib->push_back(static_cast<unsigned char>(qBlue(line[x])));
      dib->push_back(static_cast<unsigned char>(qGreen(line[x])));
      dib->push_back(static_cast<unsigned char>(qRed(line[x])));
    }
    // Fills the row up to the stride with zeros; without it, the next row would start too early
    // whenever w * 3 is not a multiple of 4.
    dib->resize(start + stride, 0);
  }
}

void encodeIndexed(const QImage& src, std::vector<unsigned char>* dib) {
  QImage img = src.convertToFormat(QImage::Format_Indexed8);
  int w = img.width(), h = img.height();
  int n = static_cast<int>(img.colorCount());
  // The smallest depth that holds the colour count: 5 colours give 4 bits, and the table below
  // then has 16 entries, the last 11 of them zero.
  int bits = n <= 2 ? 1 : (n <= 16 ? 4 : 8);
  size_t stride = strideOf(w, bits);
  dib->clear();
  putHeader(*dib, w, h, bits, static_cast<uint32_t>(stride * h));
  QList<QRgb> table = img.colorTable();
  for (int i = 0; i < (1 << bits); ++i) {
    QRgb c = i < table.size() ? table[i] : 0;
    dib->push_back(static_cast<unsigned char>(qBlue(c)));
    dib->push_back(static_cast<unsigned char>(qGreen(c)));
    dib->push_back(static_cast<unsigned char>(qRed(c)));
    dib->push_back(0);
  }
  for (int y = h - 1; y >= 0; --y) {
    std::vector<unsigned char> row(stride, 0);
    const uchar* line = img.constScanLine(y);
    for (int x = 0; x < w; ++x) {
      size_t bit = static_cast<size_t>(x) * bits;
      // The leftmost pixel goes into the highest bits of a byte. At 4 bits, x = 2 gives bit = 8
      // and a shift of 4, the high half of row[1]; x = 3 gives bit = 12 and a shift of 0, the low
      // half.
      row[bit / 8] |= static_cast<unsigned char>(line[x] << (8 - bits - bit % 8));
    }
    dib->insert(dib->end(), row.begin(), row.end());
  }
}

}  // namespace

bool pictureToDib(const std::string& bytes, bool icon, std::vector<unsigned char>* dib, std::string* error) {
  // Icons skip the copy even when the BMP is plain, because they must come out as 32-bit with
  // alpha.
  if (!icon && copyPlainBmp(bytes, dib)) return true;
  QImage img;
  if (!img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()))) {
    *error = "not a picture that can be read (PNG or BMP)";
    return false;
  }
  if (img.width() > 32768 || img.height() > 32768) {
    *error = "the picture is larger than 32768 pixels";
    return false;
  }
  // Alpha is tested before the format, so an indexed picture with transparent palette entries
  // becomes 32-bit and doesn't lose its transparency in a colour table.
  if (icon || img.hasAlphaChannel()) {
    encode32(img, dib);
  } else if (img.format() == QImage::Format_Indexed8 || img.format() == QImage::Format_Mono ||
             img.format() == QImage::Format_MonoLSB) {
    encodeIndexed(img, dib);
  } else {
    encode24(img, dib);
  }
  return true;
}

}  // namespace platform::rescomp
