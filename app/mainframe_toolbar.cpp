/*
 * Carries child windows on a tool bar's separators and swaps in the buttons of another control's
 * tool bar. A layout request first sizes the separators for the orientation, then puts the child
 * windows on the resulting button rectangles, and last lets the base class measure the bar. The
 * control records and their noted window handles run in parallel and are replaced together.
 * Installing a tool bar renumbers its buttons into a fixed id range and keeps a table that leads
 * back to the real commands; its picture is recoloured and drawn before the bar is touched.
 */
#include "app/mainframe_toolbar.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/resource.h"

IMPLEMENT_DYNAMIC(Zev_ToolBar, CToolBar)

BEGIN_MESSAGE_MAP(Zev_ToolBar, CToolBar)
END_MESSAGE_MAP()

namespace {

constexpr DWORD kBarStyleAdded = 0x50000034;  // child, visible, tool tips, fly-by, dynamic size
constexpr DWORD kWindowStyleAdded = 0x20;

}  // namespace

Zev_ToolBar::Zev_ToolBar() = default;

// The command table belongs to the bar; the control array stays its owner's and is not freed.
Zev_ToolBar::~Zev_ToolBar() { delete[] commandTable_; }

BOOL Zev_ToolBar::Create(CWnd* parent, DWORD style, UINT id) {
  if (!CToolBar::Create(parent, style | kBarStyleAdded, id)) return FALSE;
  ModifyStyle(0, kWindowStyleAdded);
  // A bar whose resource is missing still stands; the frame fills it later.
  LoadToolBar(id);
  return TRUE;
}

void Zev_ToolBar::setControls(int count, ZevToolBarControl* controls) {
  // The old windows are hidden first, because controlWindow needs the old handle list that is
  // overwritten below.
  for (int i = 0; i < controlCount_; ++i)
    if (HWND w = controlWindow(i)) ::ShowWindow(w, SW_HIDE);
  controls_ = controls;
  controlCount_ = controls && count > 0 ? count : 0;
  controlWindows_.assign(static_cast<size_t>(controlCount_), nullptr);
  for (int i = 0; i < controlCount_; ++i)
    if (CWnd* w = controls_[i].control) controlWindows_[static_cast<size_t>(i)] = w->m_hWnd;
}

HWND Zev_ToolBar::controlWindow(int i) const {
  // Handles outlive their windows, so each use asks again; i must be below controlCount_.
  const HWND w = controlWindows_[static_cast<size_t>(i)];
  return w && ::IsWindow(w) ? w : nullptr;
}

// For a control of width 120 and height 22, a horizontal bar gets a 120 pixel separator. A
// vertical bar that keeps the control gets a 22 pixel separator and reports 120 as extra height.
CSize Zev_ToolBar::reservePlaces(bool vertical) {
  int extra = 0;
  for (int i = 0; i < controlCount_; ++i) {
    const ZevToolBarControl& c = controls_[i];
    if (!controlWindow(i)) continue;
    const int index = CommandToIndex(static_cast<UINT>(c.commandId));
    if (index < 0) continue;
    const UINT id = static_cast<UINT>(c.commandId);
    if (!vertical) {
      // The last argument is a pixel width for a separator, but an image index for a button.
      SetButtonInfo(index, id, TBBS_SEPARATOR, c.width);
    } else if (c.verticalMode >= 0) {
      SetButtonInfo(index, id, TBBS_BUTTON, c.verticalMode);
    } else if (c.verticalMode == ZevToolBarControl::kKeepVertical) {
      SetButtonInfo(index, id, TBBS_SEPARATOR, c.height);
      extra += c.width;
    } else {
      SetButtonInfo(index, id, TBBS_SEPARATOR, 0);
    }
  }
  return CSize(0, extra);
}

void Zev_ToolBar::placeControls(bool vertical) {
  // The button places of this orientation, whatever the bar's style says.
  Layout(vertical, FALSE);
  for (int i = 0; i < controlCount_; ++i) {
    const ZevToolBarControl& c = controls_[i];
    const HWND w = controlWindow(i);
    if (!w) continue;
    const bool shown = !vertical || c.verticalMode == ZevToolBarControl::kKeepVertical;
    const int index = CommandToIndex(static_cast<UINT>(c.commandId));
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOCOPYBITS;
    if (shown && index >= 0 && static_cast<size_t>(index) < m_rects.size()) {
      const CRect r = m_rects[static_cast<size_t>(index)];
      if (!vertical) {
        // Centring uses height, not the taller drop-down window: in a place 30 high, a control of
        // height 22 starts 4 pixels down, whatever windowHeight is.
        const int h = c.windowHeight ? c.windowHeight : c.height;
        ::SetWindowPos(w, nullptr, r.left, r.top + (r.Height() - c.height) / 2, c.width, h, flags | SWP_SHOWWINDOW);
      } else {
        ::SetWindowPos(w, nullptr, r.left + (r.Width() - c.height) / 2, r.top, c.height, c.width, flags | SWP_SHOWWINDOW);
      }
    } else {
      ::SetWindowPos(w, nullptr, 0, 0, 0, 0, flags | SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW);
    }
  }
}

CSize Zev_ToolBar::CalcDynamicLayout(int length, DWORD mode) {
  const bool vertical = (mode & LM_VERTDOCK) != 0;
  // This must come first: the button places and the base class's size both depend on the separator
  // widths set here.
  const CSize extra = reservePlaces(vertical);
  if (!(mode & LM_COMMIT)) placeControls(vertical);
  CSize size = CToolBar::CalcDynamicLayout(length, mode);
  size.cx += extra.cx;
  size.cy += extra.cy;
  return size;
}

BOOL Zev_ToolBar::installToolBar(const void* toolBar, size_t toolBarSize, const void* bitmap, size_t bitmapSize) {
  if (!toolBar || !bitmap) return FALSE;
  auto res = platform::res::decodeToolBar(static_cast<const unsigned char*>(toolBar), toolBarSize);
  if (!res) return FALSE;
  // Separators take no id, so they do not count towards the limit of 57215 - 57088 + 1 = 128
  // buttons.
  const auto buttons =
      static_cast<size_t>(std::count_if(res->items.begin(), res->items.end(), [](uint16_t id) { return id != 0; }));
  // Only this many ids reach the hosting view.
  if (buttons > kLastInstalledCommand - kFirstInstalledCommand + 1) return FALSE;
  // The bitmap first: a bar that cannot show the new buttons keeps its old ones.
  HBITMAP images = loadSysColorBitmap(bitmap, bitmapSize, FALSE);
  if (!images) return FALSE;

  // Items 5, 0, 9 become ids 57088, separator, 57089, and the table holds 5, 9 without a gap for
  // the separator.
  std::vector<UINT> ids(res->items.size(), ID_SEPARATOR);
  auto* table = new uint16_t[std::max<size_t>(res->items.size(), 1)]();
  UINT n = 0;
  for (size_t i = 0; i < res->items.size(); ++i) {
    if (res->items[i] == 0) continue;
    ids[i] = kFirstInstalledCommand + n;
    table[n++] = res->items[i];
  }
  if (!SetButtons(ids.data(), static_cast<int>(ids.size()))) {
    delete[] table;
    ::DeleteObject(images);
    return FALSE;
  }
  // The old table goes only after SetButtons has succeeded, so a failure leaves the former mapping
  // usable.
  delete[] commandTable_;
  commandTable_ = table;
  commandCount_ = static_cast<int>(n);
  SetSizes(CSize(res->width + 7, res->height + 7), CSize(res->width, res->height));
  SetBitmap(images);
  return TRUE;
}

UINT Zev_ToolBar::installedCommand(UINT buttonId) const {
  // With a table of 5, 9, id 57089 gives 9 and id 57090 gives 0.
  if (buttonId < kFirstInstalledCommand || !commandTable_) return 0;
  const UINT index = buttonId - kFirstInstalledCommand;
  return index < static_cast<UINT>(commandCount_) ? commandTable_[index] : 0;
}

HBITMAP Zev_ToolBar::loadSysColorBitmap(const void* dib, size_t size, BOOL monochrome) {
  if (!dib || size < sizeof(BITMAPINFOHEADER)) return nullptr;
  const auto* bytes = static_cast<const unsigned char*>(dib);
  BITMAPINFOHEADER h;
  std::memcpy(&h, bytes, sizeof h);
  // Palette pictures only: the button colours live in the colour table.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size) return nullptr;
  if (h.biBitCount != 4 && h.biBitCount != 8) return nullptr;
  if (h.biCompression != BI_RGB || h.biPlanes != 1) return nullptr;
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 0x8000 || std::abs(h.biHeight) > 0x8000) return nullptr;
  const size_t maxColours = size_t{1} << h.biBitCount;
  if (h.biClrUsed > maxColours) return nullptr;
  // A colour count of 0 means a full table: 16 entries at 4 bits, 256 at 8.
  const size_t colours = h.biClrUsed ? h.biClrUsed : maxColours;
  const size_t tableAt = h.biSize;
  const size_t bitsAt = tableAt + colours * sizeof(RGBQUAD);
  // Rows are padded to 4 bytes: 18 pixels at 4 bits are 72 bits, which take 12 bytes.
  const size_t stride = ((static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  const size_t rows = static_cast<size_t>(std::abs(h.biHeight));
  if (bitsAt > size || stride * rows > size - bitsAt) return nullptr;

  // A header of our own with the whole table behind it, recoloured; indexes
  // past a short table are left as the picture has them (black).
  std::vector<unsigned char> info(sizeof(BITMAPINFOHEADER) + maxColours * sizeof(RGBQUAD), 0);
  // The source header may be longer than BITMAPINFOHEADER; biSize is reset because the table
  // follows directly behind this copy.
  BITMAPINFOHEADER own = h;
  own.biSize = sizeof(BITMAPINFOHEADER);
  own.biClrUsed = static_cast<DWORD>(colours);
  std::memcpy(info.data(), &own, sizeof own);
  auto* table = reinterpret_cast<RGBQUAD*>(info.data() + sizeof own);
  std::memcpy(table, bytes + tableAt, colours * sizeof(RGBQUAD));
  struct Map {
    BYTE r, g, b;
    int sysColor;
  };
  static constexpr Map kMap[] = {
      {0, 0, 0, COLOR_BTNTEXT},
      {128, 128, 128, COLOR_BTNSHADOW},
      {192, 192, 192, COLOR_BTNFACE},
      {255, 255, 255, COLOR_BTNHIGHLIGHT},
  };
  for (size_t i = 0; i < colours; ++i) {
    RGBQUAD& q = table[i];
    for (const Map& m : kMap) {
      if (q.rgbRed != m.r || q.rgbGreen != m.g || q.rgbBlue != m.b) continue;
      COLORREF c = ::GetSysColor(m.sysColor);
      if (monochrome && m.sysColor != COLOR_BTNTEXT) c = RGB(255, 255, 255);
      q.rgbRed = GetRValue(c);
      q.rgbGreen = GetGValue(c);
      q.rgbBlue = GetBValue(c);
      // Stop at the first match: if the button text colour were 128, 128, 128, the new value would
      // otherwise match the next entry and be replaced again.
      break;
    }
  }

  HDC screen = ::GetDC(nullptr);
  // Made from the screen, as a new memory DC holds a monochrome bitmap and would give a monochrome
  // result.
  HBITMAP result = screen ? ::CreateCompatibleBitmap(screen, h.biWidth, static_cast<int>(rows)) : nullptr;
  HDC mem = result ? ::CreateCompatibleDC(screen) : nullptr;
  bool drawn = false;
  if (mem) {
    auto old = ::SelectObject(mem, result);
    // The pixel indexes come straight from the source data; only the colour table is the changed
    // copy.
    drawn = ::StretchDIBits(mem, 0, 0, h.biWidth, static_cast<int>(rows), 0, 0, h.biWidth, static_cast<int>(rows),
                            bytes + bitsAt, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS,
                            SRCCOPY) != 0;
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
  }
  if (screen) ::ReleaseDC(nullptr, screen);
  // A bitmap that was not drawn is dropped, so callers see null; otherwise the caller receives the
  // handle and must release it or pass it on.
  if (!drawn && result) {
    ::DeleteObject(result);
    result = nullptr;
  }
  return result;
}
