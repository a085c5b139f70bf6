// Image lists: pictures of one size kept as pixels with their clear parts.
#include <map>
#include <mutex>
#include <vector>

#include "platform/mfcwin/commctrl_impl.h"

namespace {

// An image's pixels as last drawn: a list draws the same image row after
// row in the same way. An image replaced comes with none.
struct Prepared {
  // False until ImageList_Draw first fills this in; the fields below then say which way of drawing
  // the pixels were made for.
  bool valid = false;
  bool transparent = false, selected = false;
  COLORREF background = CLR_NONE;
  std::vector<uint32_t> ink, mask;  // mask empty: nothing clear shows through
};

struct Image {
  // Both vectors hold cx * cy entries of the owning list, row by row from the top.
  std::vector<COLORREF> pixels;
  std::vector<bool> clear;
  Prepared drawn;
};

struct List {
  int cx = 16, cy = 16;
  UINT flags = 0;
  COLORREF background = CLR_NONE;
  std::vector<Image> images;
};

std::mutex listsMutex;
// Made at first use and never destroyed, so it still exists while other static objects are torn
// down. Use it only with listsMutex held.
std::map<uintptr_t, List>& lists() {
  static auto* m = new std::map<uintptr_t, List>;
  return *m;
}
// Handles are counted up and not reused after ImageList_Destroy, so an old handle finds no list
// instead of a newer one. Changed only under listsMutex.
uintptr_t nextList = 0x1A00;

// The pointer holds only while listsMutex does, since another thread may then destroy the list.
List* listOf(HIMAGELIST h) {
  auto it = lists().find(reinterpret_cast<uintptr_t>(h));
  return it == lists().end() ? nullptr : &it->second;
}

// The pixels of a bitmap as images of the list's size, left to right.
int addFromBitmap(List& l, HBITMAP image, HBITMAP mask, COLORREF maskColour) {
  BITMAP bm{};
  // A bitmap smaller than one image is turned down before any DC is made.
  if (!image || !::GetObject(image, sizeof bm, &bm) || bm.bmWidth < l.cx || bm.bmHeight < l.cy) return -1;
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, image);
  HDC mdc = mask ? ::CreateCompatibleDC(nullptr) : nullptr;
  HGDIOBJ oldMask = mdc ? static_cast<HGDIOBJ>(::SelectObject(mdc, mask)) : nullptr;
  // The result is the index of the first image added, whatever number follows it.
  const int first = static_cast<int>(l.images.size());
  // Only whole images are taken: with cx 16 a bitmap 40 wide gives two, at 0 and 16, and its last
  // 8 columns are dropped. Rows below cy are ignored too.
  for (int x0 = 0; x0 + l.cx <= bm.bmWidth; x0 += l.cx) {
    Image img;
    img.pixels.resize(static_cast<size_t>(l.cx * l.cy));
    img.clear.resize(img.pixels.size());
    for (int y = 0; y < l.cy; ++y)
      for (int x = 0; x < l.cx; ++x) {
        const size_t i = static_cast<size_t>(y * l.cx + x);
        img.pixels[i] = ::GetPixel(dc, x0 + x, y);
        bool clear = false;
        // Anything but black in the mask is clear. A mask bitmap takes precedence over the mask
        // colour.
        if (mdc) clear = ::GetPixel(mdc, x0 + x, y) != RGB(0, 0, 0);
        else if (maskColour != CLR_NONE) clear = img.pixels[i] == maskColour;
        img.clear[i] = clear;
      }
    l.images.push_back(std::move(img));
  }
  if (mdc) {
    ::SelectObject(mdc, oldMask);
    ::DeleteDC(mdc);
  }
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return first;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
  // The upper limit also keeps cx * cy well inside an int.
  if (cx <= 0 || cy <= 0 || cx > 1024 || cy > 1024) return nullptr;
  std::lock_guard lk(listsMutex);
  const uintptr_t id = nextList++;
  List& l = lists()[id];
  l.cx = cx;
  l.cy = cy;
  l.flags = flags;
  return reinterpret_cast<HIMAGELIST>(id);
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  std::lock_guard lk(listsMutex);
  return lists().erase(reinterpret_cast<uintptr_t>(list)) ? TRUE : FALSE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  std::lock_guard lk(listsMutex);
  List* l = listOf(list);
  return l ? static_cast<int>(l->images.size()) : 0;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  std::lock_guard lk(listsMutex);
  List* l = listOf(list);
  // A mask is ignored unless the list was created with ILC_MASK; all pixels are then opaque.
  return l ? addFromBitmap(*l, image, (l->flags & ILC_MASK) ? mask : nullptr, CLR_NONE) : -1;
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
  std::lock_guard lk(listsMutex);
  List* l = listOf(list);
  return l ? addFromBitmap(*l, image, nullptr, mask) : -1;
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  int cx, cy;
  {
    // The lock is held only to read the size, so the icon is drawn without it.
    std::lock_guard lk(listsMutex);
    List* l = listOf(list);
    if (!l || !icon) return -1;
    cx = l->cx;
    cy = l->cy;
  }
  // The icon over a colour it does not use marks its clear pixels.
  constexpr COLORREF key = RGB(255, 0, 255);
  HDC dc = ::CreateCompatibleDC(nullptr);
  HBITMAP bm = ::CreateBitmap(cx, cy, 1, 32, nullptr);
  HGDIOBJ old = ::SelectObject(dc, bm);
  platform::commctrl::fill(dc, RECT{0, 0, cx, cy}, key);
  ::DrawIconEx(dc, 0, 0, icon, cx, cy, 0, nullptr, DI_NORMAL);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  std::lock_guard lk(listsMutex);
  // The list may have been destroyed while the lock was open, so it is looked up again.
  List* l = listOf(list);
  if (!l) {
    ::DeleteObject(bm);
    return -1;
  }
  // A private list of the same size lets addFromBitmap turn the picture into one Image.
  List one;
  one.cx = cx;
  one.cy = cy;
  addFromBitmap(one, bm, nullptr, key);
  ::DeleteObject(bm);
  if (one.images.empty()) return -1;
  if (index >= 0 && index < static_cast<int>(l->images.size())) {
    // The new Image arrives with drawn.valid false, so the next draw prepares its pixels afresh.
    l->images[static_cast<size_t>(index)] = std::move(one.images[0]);
    return index;
  }
  // An index outside the list, such as -1, appends.
  l->images.push_back(std::move(one.images[0]));
  return static_cast<int>(l->images.size()) - 1;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
  std::lock_guard lk(listsMutex);
  List* l = listOf(list);
  if (!l) return FALSE;
  // A negative index removes all images.
  if (index < 0) {
    l->images.clear();
    return TRUE;
  }
  if (index >= static_cast<int>(l->images.size())) return FALSE;
  // Later images move down by one: after removing 1 from 0, 1, 2 the old image 2 is image 1.
  l->images.erase(l->images.begin() + index);
  return TRUE;
}

// A top-down 32-bit picture of cx by cy pixels for the DIB transfers.
BITMAPINFO dibOf(int cx, int cy) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = cx;
  // The negative height makes row 0 the top one, matching the order of Image::pixels.
  info.bmiHeader.biHeight = -cy;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// COLORREF keeps red in its low byte, the DIB keeps blue there. RGB(255, 128, 0) is 0x0080FF as a
// COLORREF and 0xFF8000 here.
uint32_t dibPixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
  // Kept between calls: a list draws an image a row.
  thread_local std::vector<uint32_t> ink, mask;
  ink.clear();
  mask.clear();
  int cx, cy;
  {
    std::lock_guard lk(listsMutex);
    List* l = listOf(list);
    if (!l || index < 0 || index >= static_cast<int>(l->images.size())) return FALSE;
    Image& img = l->images[static_cast<size_t>(index)];
    cx = l->cx;
    cy = l->cy;
    // A list without a background colour has nothing to fill clear pixels with, so it draws as
    // transparent whatever the style says.
    const bool transparent = (style & ILD_TRANSPARENT) || l->background == CLR_NONE;
    const bool selected = (style & ILD_SELECTED) != 0;
    Prepared& p = img.drawn;
    // The background counts only when clear pixels are filled with it; a transparent picture
    // outlives a change of colour.
    if (!p.valid || p.transparent != transparent || p.selected != selected ||
        (!transparent && p.background != l->background)) {
      // The image's pixels, its clear ones black over a mask that keeps
      // what is under them: two transfers instead of a call a pixel.
      p.valid = true;
      p.transparent = transparent;
      p.selected = selected;
      p.background = l->background;
      p.ink.resize(img.pixels.size());
      p.mask.clear();
      bool anyClear = false;
      for (size_t i = 0; i < img.pixels.size(); ++i) {
        COLORREF c = img.pixels[i];
        if (img.clear[i]) {
          if (transparent) {
            anyClear = true;
            p.ink[i] = 0;
            continue;
          }
          c = l->background;
        }
        // Halfway to pure blue: white becomes RGB(127, 127, 255). Clear pixels of a transparent
        // draw were skipped above and stay untinted.
        if (selected) c = RGB((GetRValue(c) + 0) / 2, (GetGValue(c) + 0) / 2, (GetBValue(c) + 255) / 2);
        p.ink[i] = dibPixel(c);
      }
      if (anyClear) {
        p.mask.resize(img.pixels.size());
        for (size_t i = 0; i < img.pixels.size(); ++i) p.mask[i] = img.clear[i] ? 0xFFFFFFu : 0;
      }
    }
    // Copied under the lock, because another thread may replace or remove the image while this one
    // draws.
    ink = p.ink;
    mask = p.mask;
  }
  if (::GetMapMode(dc) != MM_TEXT || ::GetDeviceCaps(dc, TECHNOLOGY) != DT_RASDISPLAY) {
    // Pages and scaled contexts take the pixels one by one, as drawn there.
    for (int yy = 0; yy < cy; ++yy)
      for (int xx = 0; xx < cx; ++xx) {
        const size_t i = static_cast<size_t>(yy * cx + xx);
        // A pixel set in the mask is left as the target has it.
        if (!mask.empty() && mask[i]) continue;
        ::SetPixelV(dc, x + xx, y + yy, RGB(ink[i] >> 16, (ink[i] >> 8) & 0xFF, ink[i] & 0xFF));
      }
    return TRUE;
  }
  const BITMAPINFO info = dibOf(cx, cy);
  if (mask.empty()) return ::StretchDIBits(dc, x, y, cx, cy, 0, 0, cx, cy, ink.data(), &info, DIB_RGB_COLORS, SRCCOPY) > 0;
  ::StretchDIBits(dc, x, y, cx, cy, 0, 0, cx, cy, mask.data(), &info, DIB_RGB_COLORS, SRCAND);
  // Order matters: SRCAND has blackened the opaque places and kept the clear ones. SRCPAINT now
  // ORs in the ink, whose clear pixels are 0 and change nothing.
  return ::StretchDIBits(dc, x, y, cx, cy, 0, 0, cx, cy, ink.data(), &info, DIB_RGB_COLORS, SRCPAINT) > 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  std::lock_guard lk(listsMutex);
  List* l = listOf(list);
  if (!l) return FALSE;
  if (cx) *cx = l->cx;
  if (cy) *cy = l->cy;
  return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy) {
  std::lock_guard lk(listsMutex);
  List* l = listOf(list);
  if (!l || cx <= 0 || cy <= 0) return FALSE;
  l->cx = cx;
  l->cy = cy;
  // The stored pixels fit only the old cx by cy, so the images go, even when the size stays the
  // same.
  l->images.clear();
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour) {
  std::lock_guard lk(listsMutex);
  List* l = listOf(list);
  if (!l) return CLR_NONE;
  const COLORREF old = l->background;
  // The prepared pixels need no reset here: ImageList_Draw compares the colour they were made
  // with.
  l->background = colour;
  return old;
}
