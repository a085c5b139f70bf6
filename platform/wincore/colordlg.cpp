// The colour chooser of ChooseColor: basic and custom colour grids, the
// hue and saturation field with its luminance bar, the colour fields, and
// the half that defines custom colours.
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/wincore/commdlg.h"
#include "platform/wincore/controls_impl.h"
#include "platform/wincore/gdi_qt.h"

namespace platform::commdlg {
// Runs the modal colour dialog and converts between RGB and a hue, luminance and saturation model
// in whole numbers. ChooseColor fills a ColorDlg on its stack and passes it to colorDlgProc, which
// enters it in a map by window and puts partProc in place of the window procedures of five
// statics. Clicks, typed numbers and the set-colour message all end in setColor, setHls or
// fieldChanged, which keep the RGB and HLS values in step and repaint. The colour goes back to the
// caller on OK, the custom colours whichever way the dialog closes.
extern thread_local DWORD lastError;
}

namespace platform {

namespace {

// In screen order, 8 to a row and 6 rows, so an index here is also the cell number in the grid and
// the value of basicSel.
constexpr COLORREF kBasic[48] = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),
    RGB(128, 255, 255), RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255),
    RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),
    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),
    RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
    RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),
    RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),
    RGB(0, 0, 255),     RGB(0, 0, 160),     RGB(128, 0, 128),   RGB(128, 0, 255),
    RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),
    RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128),
    RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 0, 64),     RGB(255, 255, 255),
};

// Hue, luminance and saturation share the range 0 to 240. It divides evenly by 6 and 12, so a
// sixth of the hue circle is exactly 40 and a third 80.
constexpr int kHlsMax = 240;

// Value of one colour channel at a hue, between the low level n1 and the high level n2: it rises
// over 0 to 39, stays at n2 up to 119, falls up to 159 and is n1 for the rest. Adding 20 before
// dividing by 40 rounds. With n1 = 0, n2 = 240 and hue 20 it gives (4800 + 20) / 40 = 120.
int hueToRgb(int n1, int n2, int hue) {
  // One turn is enough, because hlsToRgb passes a hue of 0 to 240 shifted by at most 80.
  if (hue < 0) hue += kHlsMax;
  if (hue > kHlsMax) hue -= kHlsMax;
  if (hue < kHlsMax / 6) return n1 + ((n2 - n1) * hue + kHlsMax / 12) / (kHlsMax / 6);
  if (hue < kHlsMax / 2) return n2;
  if (hue < kHlsMax * 2 / 3) return n1 + ((n2 - n1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6);
  return n1;
}

}  // namespace

const COLORREF* basicColors() { return kBasic; }

// Any of the three results may be null if it is not wanted. RGB(255, 128, 0) gives luminance 120,
// saturation 240 and, from gd = 20 and bd = 40, hue 20; hlsToRgb turns these back into the same
// colour.
void rgbToHls(COLORREF rgb, int* hue, int* lum, int* sat) {
  const int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const int l = ((mx + mn) * kHlsMax + 255) / (2 * 255);
  // A grey has no hue: it gets 160 with saturation 0, and skipping the block below avoids dividing
  // by mx - mn = 0.
  int h = kHlsMax * 2 / 3, s = 0;
  if (mx != mn) {
    // The divisor is the widest spread possible at this luminance, so a fully saturated colour
    // reaches 240 on both the dark and the light side.
    if (l <= kHlsMax / 2) s = ((mx - mn) * kHlsMax + (mx + mn) / 2) / (mx + mn);
    else s = ((mx - mn) * kHlsMax + (2 * 255 - mx - mn) / 2) / (2 * 255 - mx - mn);
    // How far each channel lies below the largest, scaled to 0 to 40; the difference of two of
    // them moves the hue away from the largest channel's own position at 0, 80 or 160.
    const int rd = ((mx - r) * (kHlsMax / 6) + (mx - mn) / 2) / (mx - mn);
    const int gd = ((mx - g) * (kHlsMax / 6) + (mx - mn) / 2) / (mx - mn);
    const int bd = ((mx - b) * (kHlsMax / 6) + (mx - mn) / 2) / (mx - mn);
    if (r == mx) h = bd - gd;
    else if (g == mx) h = kHlsMax / 3 + rd - bd;
    else h = kHlsMax * 2 / 3 + gd - rd;
    // Happens when red is largest and blue exceeds green: RGB(255, 0, 255) gives 0 - 40 = -40,
    // which becomes 200.
    if (h < 0) h += kHlsMax;
    if (h > kHlsMax) h -= kHlsMax;
  }
  if (hue) *hue = h;
  if (lum) *lum = l;
  if (sat) *sat = s;
}

COLORREF hlsToRgb(int hue, int lum, int sat) {
  hue = std::clamp(hue, 0, kHlsMax);
  lum = std::clamp(lum, 0, kHlsMax);
  sat = std::clamp(sat, 0, kHlsMax);
  // Without saturation the hue has no effect, and luminance alone sets the three channels: 120
  // gives 127.
  if (sat == 0) {
    const int v = (lum * 255) / kHlsMax;
    return RGB(static_cast<BYTE>(v), static_cast<BYTE>(v), static_cast<BYTE>(v));
  }
  // m2 is the high channel level and m1 its mirror image below the luminance. Luminance 120 with
  // saturation 240 gives 240 and 0, the full spread.
  const int m2 = lum <= kHlsMax / 2 ? (lum * (kHlsMax + sat) + kHlsMax / 2) / kHlsMax
                                    : lum + sat - ((lum * sat) + kHlsMax / 2) / kHlsMax;
  const int m1 = 2 * lum - m2;
  auto c = [&](int h) {
    return static_cast<BYTE>(std::clamp((hueToRgb(m1, m2, h) * 255 + kHlsMax / 2) / kHlsMax, 0, 255));
  };
  // Red reads the curve a third of the circle ahead of the hue, blue a third behind.
  return RGB(c(hue + kHlsMax / 3), c(hue), c(hue - kHlsMax / 3));
}

}  // namespace platform

namespace {

using platform::ctl::fillRect;
using platform::ctl::frameRect;

// State of one running dialog. It lives on ChooseColor's stack and the window procedures reach it
// by pointer, so it must outlast the window.
struct ColorDlg {
  CHOOSECOLOR* cc = nullptr;
  COLORREF current = 0;
  // Kept beside current rather than worked out from it when needed, because black, white and greys
  // lose their hue and saturation in RGB.
  int hue = 0, lum = 0, sat = 0;
  // -1 while no basic cell is selected.
  int basicSel = -1;
  // Also the slot that COLOR_ADD writes next.
  int customSel = 0;
  COLORREF custom[16] = {};
  // True while the code itself fills the edits, so that the EN_CHANGE this raises is ignored by
  // fieldChanged.
  bool updating = false;
  UINT okMsg = 0, setRgbMsg = 0, helpMsg = 0;
  // 0 until showHalf has measured the window for the first time.
  int fullWidth = 0;
  // The statics' original window procedures, to which partProc passes what it does not handle.
  std::map<HWND, WNDPROC> oldProcs;
};

// Guards the map, not the ColorDlg objects it points to.
std::mutex mapMutex;
std::map<HWND, ColorDlg*>& running() {
  static auto* m = new std::map<HWND, ColorDlg*>;
  return *m;
}

// Null before WM_INITDIALOG has entered the dialog and after WM_NCDESTROY has removed it; both
// window procedures must cope with that.
ColorDlg* stateOf(HWND dialog) {
  std::lock_guard lk(mapMutex);
  auto it = running().find(dialog);
  return it == running().end() ? nullptr : it->second;
}

RECT clientOf(HWND h) {
  RECT r{0, 0, 0, 0};
  GetClientRect(h, &r);
  return r;
}

// Cells of a grid control: columns and rows, and the cell rectangle.
RECT cellRect(HWND grid, int cols, int rows, int i) {
  const RECT r = clientOf(grid);
  const int cw = (r.right - r.left) / cols, ch = (r.bottom - r.top) / rows;
  const int c = i % cols, row = i / cols;
  return RECT{c * cw + 2, row * ch + 2, (c + 1) * cw - 2, (row + 1) * ch - 2};
}

// Asks for no erasing, since partProc paints the whole client area. A caller's template may lack
// some of the controls, hence the test.
void redrawAll(HWND h) {
  for (int id : {COLOR_BOX1, COLOR_CUSTOM1, COLOR_CURRENT, COLOR_RAINBOW, COLOR_LUMSCROLL})
    if (HWND c = GetDlgItem(h, id)) InvalidateRect(c, nullptr, FALSE);
}

void showFields(HWND h, ColorDlg& d) {
  // SetDlgItemInt makes the edits send EN_CHANGE; without the flag, fieldChanged would read
  // half-filled fields back into the state.
  d.updating = true;
  SetDlgItemInt(h, COLOR_RED, GetRValue(d.current), FALSE);
  SetDlgItemInt(h, COLOR_GREEN, GetGValue(d.current), FALSE);
  SetDlgItemInt(h, COLOR_BLUE, GetBValue(d.current), FALSE);
  SetDlgItemInt(h, COLOR_HUE, static_cast<UINT>(d.hue), FALSE);
  SetDlgItemInt(h, COLOR_SAT, static_cast<UINT>(d.sat), FALSE);
  SetDlgItemInt(h, COLOR_LUM, static_cast<UINT>(d.lum), FALSE);
  d.updating = false;
  redrawAll(h);
}

void setColor(HWND h, ColorDlg& d, COLORREF c) {
  // Drops the high byte, which is not part of the colour and would break the comparison with table
  // entries.
  d.current = c & 0xFFFFFF;
  platform::rgbToHls(d.current, &d.hue, &d.lum, &d.sat);
  showFields(h, d);
}

// The HLS values are kept as given and not computed back from the RGB result, so the cross in the
// field stays put even where the colour is black or white. Hue ends at 239 because 240 is the same
// red as 0.
void setHls(HWND h, ColorDlg& d, int hue, int lum, int sat) {
  d.hue = std::clamp(hue, 0, 239);
  d.lum = std::clamp(lum, 0, 240);
  d.sat = std::clamp(sat, 0, 240);
  d.current = platform::hlsToRgb(d.hue, d.lum, d.sat);
  showFields(h, d);
}

// The grids, the field, the bar and the sample are the template's statics,
// drawn and worked here.
LRESULT partProc(HWND part, UINT msg, WPARAM wp, LPARAM lp) {
  HWND dialog = GetParent(part);
  ColorDlg* d = stateOf(dialog);
  const int id = GetDlgCtrlID(part);
  WNDPROC old = nullptr;
  if (d) {
    auto it = d->oldProcs.find(part);
    if (it != d->oldProcs.end()) old = it->second;
  }
  if (!d) return old ? CallWindowProc(old, part, msg, wp, lp) : DefWindowProc(part, msg, wp, lp);
  switch (msg) {
    // Reports the background as erased to avoid flicker; WM_PAINT fills the whole area first.
    case WM_ERASEBKGND:
      return 1;
    // A plain static answers HTTRANSPARENT, which would send the mouse messages to the dialog
    // instead.
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(part, &ps);
      const RECT r = clientOf(part);
      fillRect(dc, r, GetSysColor(COLOR_3DFACE));
      if (id == COLOR_BOX1 || id == COLOR_CUSTOM1) {
        const bool basic = id == COLOR_BOX1;
        const int n = basic ? 48 : 16, rows = basic ? 6 : 2;
        for (int i = 0; i < n; ++i) {
          RECT c = cellRect(part, 8, rows, i);
          RECT e = c;
          DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
          fillRect(dc, e, basic ? platform::basicColors()[i] : d->custom[i]);
          if ((basic && i == d->basicSel) || (!basic && i == d->customSel)) {
            RECT s = c;
            // Growing by the 2 pixels of cellRect's inset puts the frame in the gutter, clear of
            // the sunken edge.
            InflateRect(&s, 2, 2);
            frameRect(dc, s, RGB(0, 0, 0));
          }
        }
      } else if (id == COLOR_CURRENT) {
        RECT e = r;
        DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        fillRect(dc, e, d->current);
      } else if (id == COLOR_RAINBOW || id == COLOR_LUMSCROLL) {
        // At least 1, so that a collapsed control still gives a valid image.
        const int w = std::max<LONG>(1, r.right - r.left), ht = std::max<LONG>(1, r.bottom - r.top);
        QImage img(w, ht, QImage::Format_RGB32);
        for (int y = 0; y < ht; ++y)
          for (int x = 0; x < w; ++x) {
            COLORREF c;
            // Hue runs from left to right and saturation from 240 at the top to 0 at the bottom,
            // at a fixed luminance of 120; the bar shows luminance the same way up, for the
            // current hue and saturation.
            if (id == COLOR_RAINBOW) c = platform::hlsToRgb(x * 239 / std::max(1, w - 1), 120, 240 - y * 240 / std::max(1, ht - 1));
            else c = platform::hlsToRgb(d->hue, 240 - y * 240 / std::max(1, ht - 1), d->sat);
            img.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
          }
        HBITMAP bmp = platform::gdi::bitmapFromImage(img);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ oldBmp = SelectObject(mem, bmp);
        BitBlt(dc, 0, 0, w, ht, mem, 0, 0, SRCCOPY);
        // The bitmap has to be selected out of the memory DC before it can be deleted.
        SelectObject(mem, oldBmp);
        DeleteDC(mem);
        DeleteObject(bmp);
        // The cross (field) or the line (bar) of the colour now shown.
        if (id == COLOR_RAINBOW) {
          // The reverse of the mapping used for painting: hue 239 lands on the last column,
          // saturation 240 on the top row.
          const int x = d->hue * (w - 1) / 239, y = (240 - d->sat) * (ht - 1) / 240;
          // Four arms that stop short of the centre, so the chosen spot itself stays visible.
          fillRect(dc, RECT{x - 5, y, x - 1, y + 1}, RGB(0, 0, 0));
          fillRect(dc, RECT{x + 2, y, x + 6, y + 1}, RGB(0, 0, 0));
          fillRect(dc, RECT{x, y - 5, x + 1, y - 1}, RGB(0, 0, 0));
          fillRect(dc, RECT{x, y + 2, x + 1, y + 6}, RGB(0, 0, 0));
        } else {
          const int y = (240 - d->lum) * (ht - 1) / 240;
          // Black on the light half of the bar and white on the dark half, to keep the line
          // visible.
          fillRect(dc, RECT{0, y, w, y + 1}, d->lum > 120 ? RGB(0, 0, 0) : RGB(255, 255, 255));
        }
      }
      EndPaint(part, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE: {
      if (msg == WM_MOUSEMOVE && !(wp & MK_LBUTTON)) return 0;
      const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      const RECT r = clientOf(part);
      if (msg == WM_LBUTTONDOWN) SetFocus(part);
      if (id == COLOR_BOX1 || id == COLOR_CUSTOM1) {
        // A grid reacts to the press alone; dragging across it selects nothing.
        if (msg != WM_LBUTTONDOWN) return 0;
        const bool basic = id == COLOR_BOX1;
        const int n = basic ? 48 : 16, rows = basic ? 6 : 2;
        for (int i = 0; i < n; ++i) {
          RECT c = cellRect(part, 8, rows, i);
          // Takes in the gutter, so neighbouring cells meet and a click between two of them still
          // hits one.
          InflateRect(&c, 2, 2);
          if (!PtInRect(&c, p)) continue;
          if (basic) d->basicSel = i;
          else d->customSel = i;
          setColor(dialog, *d, basic ? platform::basicColors()[i] : d->custom[i]);
          break;
        }
      } else if (id == COLOR_RAINBOW) {
        const int w = std::max<LONG>(1, r.right - r.left), ht = std::max<LONG>(1, r.bottom - r.top);
        // At luminance 0 or 240 every hue is black or white, so a pick in the field would not
        // show; it moves to the middle instead.
        const int lum = (d->lum == 0 || d->lum == 240) ? 120 : d->lum;
        // The position is clamped because, with the mouse captured, a drag can go on outside the
        // control and give negative or too large coordinates.
        setHls(dialog, *d, std::clamp<int>(p.x, 0, w - 1) * 239 / std::max(1, w - 1), lum,
               240 - std::clamp<int>(p.y, 0, ht - 1) * 240 / std::max(1, ht - 1));
      } else if (id == COLOR_LUMSCROLL) {
        const int ht = std::max<LONG>(1, r.bottom - r.top);
        setHls(dialog, *d, d->hue, 240 - std::clamp<int>(p.y, 0, ht - 1) * 240 / std::max(1, ht - 1), d->sat);
      }
      // Captures the mouse so a drag in the field or bar continues beyond its edge; WM_LBUTTONUP
      // lets it go.
      if (msg == WM_LBUTTONDOWN && id != COLOR_BOX1 && id != COLOR_CUSTOM1) SetCapture(part);
      return 0;
    }
    case WM_LBUTTONUP:
      if (GetCapture() == part) ReleaseCapture();
      return 0;
    case WM_NCDESTROY: {
      // The original procedure sees this last message before its entry is erased.
      const LRESULT res = old ? CallWindowProc(old, part, msg, wp, lp) : 0;
      d->oldProcs.erase(part);
      return res;
    }
    default:
      return old ? CallWindowProc(old, part, msg, wp, lp) : DefWindowProc(part, msg, wp, lp);
  }
}

// Shows or hides the right half by changing the window's width; the controls there stay where they
// are.
void showHalf(HWND h, ColorDlg& d, bool full) {
  RECT wr{0, 0, 0, 0};
  GetWindowRect(h, &wr);
  // Must be measured before the first narrowing, which holds because WM_INITDIALOG calls this on
  // the full-sized window.
  if (!d.fullWidth) d.fullWidth = wr.right - wr.left;
  int width = d.fullWidth;
  if (!full) {
    HWND rainbow = GetDlgItem(h, COLOR_RAINBOW);
    if (!rainbow) return;
    RECT rr{0, 0, 0, 0};
    GetWindowRect(rainbow, &rr);
    // Ends the window 2 pixels left of the field: with the window at 100 and the field at 330, the
    // width is 228. A template without the field keeps its size.
    width = rr.left - wr.left - 2;
  }
  SetWindowPos(h, nullptr, 0, 0, width, wr.bottom - wr.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (HWND mix = GetDlgItem(h, COLOR_MIX)) EnableWindow(mix, full ? FALSE : TRUE);
}

// True if there is a hook and it answered other than 0, which means it has dealt with the message.
// WM_INITDIALOG does not pass through here, as the hook gets a different lParam for it.
bool callHook(HWND h, ColorDlg& d, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR* answer = nullptr) {
  if (!(d.cc->Flags & CC_ENABLEHOOK) || !d.cc->lpfnHook) return false;
  const UINT_PTR r = d.cc->lpfnHook(h, msg, wp, lp);
  if (answer) *answer = r;
  return r != 0;
}

void fieldChanged(HWND h, ColorDlg& d, int id) {
  if (d.updating) return;
  BOOL ok = FALSE;
  const UINT v = GetDlgItemInt(h, id, &ok, FALSE);
  // An empty field counts as 0.
  const int n = ok ? static_cast<int>(v) : 0;
  d.updating = true;
  // The typed field decides which model leads: an RGB field recomputes HLS, an HLS field
  // recomputes RGB. The three edits of the other model are rewritten, but not the one being typed
  // in, so the caret is not disturbed.
  if (id == COLOR_RED || id == COLOR_GREEN || id == COLOR_BLUE) {
    const BYTE b = static_cast<BYTE>(std::min(n, 255));
    COLORREF c = d.current;
    if (id == COLOR_RED) c = RGB(b, GetGValue(c), GetBValue(c));
    if (id == COLOR_GREEN) c = RGB(GetRValue(c), b, GetBValue(c));
    if (id == COLOR_BLUE) c = RGB(GetRValue(c), GetGValue(c), b);
    d.current = c;
    platform::rgbToHls(c, &d.hue, &d.lum, &d.sat);
    SetDlgItemInt(h, COLOR_HUE, static_cast<UINT>(d.hue), FALSE);
    SetDlgItemInt(h, COLOR_SAT, static_cast<UINT>(d.sat), FALSE);
    SetDlgItemInt(h, COLOR_LUM, static_cast<UINT>(d.lum), FALSE);
  } else {
    if (id == COLOR_HUE) d.hue = std::min(n, 239);
    if (id == COLOR_SAT) d.sat = std::min(n, 240);
    if (id == COLOR_LUM) d.lum = std::min(n, 240);
    d.current = platform::hlsToRgb(d.hue, d.lum, d.sat);
    SetDlgItemInt(h, COLOR_RED, GetRValue(d.current), FALSE);
    SetDlgItemInt(h, COLOR_GREEN, GetGValue(d.current), FALSE);
    SetDlgItemInt(h, COLOR_BLUE, GetBValue(d.current), FALSE);
  }
  d.updating = false;
  redrawAll(h);
}

INT_PTR colorDlgProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    auto* d = reinterpret_cast<ColorDlg*>(lp);
    {
      // The entry has to exist before the statics get partProc, which looks it up. The inner block
      // releases the lock first, because stateOf takes the same non-recursive mutex.
      std::lock_guard lk(mapMutex);
      running()[h] = d;
    }
    for (int id : {COLOR_BOX1, COLOR_CUSTOM1, COLOR_CURRENT, COLOR_RAINBOW, COLOR_LUMSCROLL}) {
      if (HWND c = GetDlgItem(h, id)) {
        // Saved before it is replaced, or there would be nothing to pass messages on to.
        d->oldProcs[c] = reinterpret_cast<WNDPROC>(GetWindowLongPtr(c, GWLP_WNDPROC));
        SetWindowLongPtr(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&partProc));
        SetWindowLong(c, GWL_STYLE, GetWindowLong(c, GWL_STYLE) | WS_TABSTOP);
      }
    }
    for (int id : {COLOR_RED, COLOR_GREEN, COLOR_BLUE, COLOR_HUE, COLOR_SAT, COLOR_LUM})
      SendDlgItemMessage(h, id, EM_LIMITTEXT, 3, 0);
    const COLORREF start = (d->cc->Flags & CC_RGBINIT) ? d->cc->rgbResult : RGB(0, 0, 0);
    // Runs to the end, so the last match wins: RGB(64, 0, 64) stands at 38 and 46 and selects 46.
    // A colour not in the table leaves -1.
    for (int i = 0; i < 48; ++i)
      if (platform::basicColors()[i] == (start & 0xFFFFFF)) d->basicSel = i;
    setColor(h, *d, start);
    if (!(d->cc->Flags & CC_SHOWHELP))
      if (HWND help = GetDlgItem(h, pshHelp)) ShowWindow(help, SW_HIDE);
    if (d->cc->Flags & CC_PREVENTFULLOPEN)
      if (HWND mix = GetDlgItem(h, COLOR_MIX)) EnableWindow(mix, FALSE);
    showHalf(h, *d, (d->cc->Flags & CC_FULLOPEN) != 0);
    UINT_PTR r = 1;
    // The hook receives the caller's CHOOSECOLOR as lParam, not the ColorDlg that came with the
    // message. Its answer becomes the result of WM_INITDIALOG, so 0 tells the dialog manager not
    // to set the default focus.
    if ((d->cc->Flags & CC_ENABLEHOOK) && d->cc->lpfnHook)
      r = d->cc->lpfnHook(h, WM_INITDIALOG, wp, reinterpret_cast<LPARAM>(d->cc));
    return r ? TRUE : FALSE;
  }
  ColorDlg* d = stateOf(h);
  if (!d) return FALSE;
  if (msg == WM_NCDESTROY) {
    // The hook runs before the lock is taken, since it may send messages that lead back to
    // stateOf.
    callHook(h, *d, msg, wp, lp);
    std::lock_guard lk(mapMutex);
    running().erase(h);
    return FALSE;
  }
  UINT_PTR answer = 0;
  if (callHook(h, *d, msg, wp, lp, &answer)) {
    // A dialog procedure returns just handled or not; the hook's actual answer travels in
    // DWLP_MSGRESULT.
    SetWindowLongPtr(h, DWLP_MSGRESULT, static_cast<LONG_PTR>(answer));
    return TRUE;
  }
  // The registered SETRGBSTRING message lets a hook or another window set the colour, passed in
  // lParam.
  if (d->setRgbMsg && msg == d->setRgbMsg) {
    setColor(h, *d, static_cast<COLORREF>(lp));
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  const int id = LOWORD(wp);
  switch (id) {
    case IDOK:
      // A hook that answers other than 0 keeps the dialog open.
      if (d->okMsg && callHook(h, *d, d->okMsg, 0, reinterpret_cast<LPARAM>(d->cc))) return TRUE;
      d->cc->rgbResult = d->current;
      EndDialog(h, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(h, IDCANCEL);
      return TRUE;
    case pshHelp:
      if (d->helpMsg && IsWindow(d->cc->hwndOwner))
        SendMessage(d->cc->hwndOwner, d->helpMsg, reinterpret_cast<WPARAM>(h), reinterpret_cast<LPARAM>(d->cc));
      return TRUE;
    case COLOR_MIX:
      showHalf(h, *d, true);
      return TRUE;
    case COLOR_ADD:
      // Changes the dialog's own copy, which ChooseColor copies back at the end. The selection
      // then moves on, from slot 15 back to 0, so repeated adds fill the row in turn.
      d->custom[d->customSel] = d->current;
      d->customSel = (d->customSel + 1) % 16;
      redrawAll(h);
      return TRUE;
    case COLOR_RED:
    case COLOR_GREEN:
    case COLOR_BLUE:
    case COLOR_HUE:
    case COLOR_SAT:
    case COLOR_LUM:
      if (HIWORD(wp) == EN_CHANGE) fieldChanged(h, *d, id);
      return TRUE;
    default:
      return FALSE;
  }
}

// The dialog used when the caller brings no template, in dialog units. Controls are found by id,
// and those of the right half start at x = 152 or beyond, where the field begins and showHalf cuts
// the window.
platform::res::DialogTemplate builtInTemplate() {
  platform::res::DialogTemplate t;
  t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_3DLOOK;
  t.caption = "Color";
  t.x = 2;
  t.y = 0;
  t.cx = 298;
  t.cy = 184;
  t.pointSize = 8;
  t.face = "MS Sans Serif";
  auto add = [&](const char* cls, int id, const char* text, int x, int y, int cx, int cy, DWORD style) {
    platform::ctl::addControl(t, cls, id, text, x, y, cx, cy, style);
  };
  add("Static", -1, "&Basic colors:", 4, 4, 140, 9, SS_LEFT);
  add("Static", COLOR_BOX1, "", 4, 14, 140, 86, SS_SIMPLE | WS_TABSTOP | WS_GROUP);
  add("Static", -1, "&Custom colors:", 4, 106, 140, 9, SS_LEFT);
  add("Static", COLOR_CUSTOM1, "", 4, 116, 140, 28, SS_SIMPLE | WS_TABSTOP | WS_GROUP);
  add("Button", COLOR_MIX, "&Define Custom Colors >>", 4, 150, 138, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP);
  add("Button", IDOK, "OK", 4, 166, 44, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP);
  add("Button", IDCANCEL, "Cancel", 52, 166, 44, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP);
  add("Button", pshHelp, "&Help", 100, 166, 44, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP);
  add("Static", COLOR_RAINBOW, "", 152, 4, 118, 116, SS_SIMPLE | WS_GROUP);
  add("Static", COLOR_LUMSCROLL, "", 280, 4, 8, 116, SS_SIMPLE | WS_GROUP);
  add("Static", COLOR_CURRENT, "", 152, 124, 40, 26, SS_SIMPLE | WS_GROUP);
  add("Static", -1, "Color|Sol&id", 152, 151, 40, 9, SS_CENTER);
  const struct {
    const char* label;
    int id, x, y;
  } fields[] = {{"Hu&e:", COLOR_HUE, 194, 126},  {"&Sat:", COLOR_SAT, 194, 140},   {"&Lum:", COLOR_LUM, 194, 154},
                {"&Red:", COLOR_RED, 243, 126},  {"&Green:", COLOR_GREEN, 243, 140}, {"Bl&ue:", COLOR_BLUE, 243, 154}};
  // Positions are those of the label column; the edit sits 26 units to the right. Hue has its
  // label at 194, 128 and its edit at 220, 126.
  for (const auto& f : fields) {
    add("Static", -1, f.label, f.x, f.y + 2, 24, 9, SS_RIGHT);
    add("Edit", f.id, "", f.x + 26, f.y, 18, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP);
  }
  add("Button", COLOR_ADD, "&Add to Custom Colors", 152, 166, 142, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP);
  return t;
}

}  // namespace

BOOL ChooseColor(LPCHOOSECOLOR cc) {
  // Reset first, so that FALSE with an error of 0 means the user closed the dialog without OK.
  platform::commdlg::lastError = 0;
  if (!cc || cc->lStructSize == 0) {
    platform::commdlg::lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if ((cc->Flags & CC_ENABLEHOOK) && !cc->lpfnHook) {
    platform::commdlg::lastError = CDERR_NOHOOK;
    return FALSE;
  }
  ColorDlg d;
  d.cc = cc;
  // The caller's array must hold 16 colours, as that many are read here and written back at the
  // end.
  if (cc->lpCustColors) std::memcpy(d.custom, cc->lpCustColors, sizeof d.custom);
  else std::fill(std::begin(d.custom), std::end(d.custom), RGB(255, 255, 255));
  d.okMsg = RegisterWindowMessage(COLOROKSTRING);
  d.setRgbMsg = RegisterWindowMessage(SETRGBSTRING);
  d.helpMsg = RegisterWindowMessage(HELPMSGSTRING);
  std::optional<platform::res::DialogTemplate> tmpl;
  HINSTANCE module = cc->hInstance;
  if (cc->Flags & CC_ENABLETEMPLATE) {
    // A missing module is reported ahead of a missing template name.
    if (!cc->lpTemplateName || !module) {
      platform::commdlg::lastError = module ? CDERR_NOTEMPLATE : CDERR_NOHINSTANCE;
      return FALSE;
    }
    tmpl = platform::res::loadDialogTemplate(module, platform::res::ResName(cc->lpTemplateName));
    if (!tmpl) {
      platform::commdlg::lastError = CDERR_FINDRESFAILURE;
      return FALSE;
    }
  } else {
    tmpl = builtInTemplate();
    module = nullptr;
  }
  // The dialog is created hidden even if a caller's template asks for WS_VISIBLE, so it does not
  // appear during set-up.
  tmpl->style &= ~WS_VISIBLE;
  // A child window given as owner is replaced by its top-level window; a handle that is no longer
  // a window counts as none.
  HWND owner = cc->hwndOwner && IsWindow(cc->hwndOwner) ? GetAncestor(cc->hwndOwner, GA_ROOT) : nullptr;
  HWND h = CreateDialogIndirectParam(module, &*tmpl, owner, colorDlgProc, reinterpret_cast<LPARAM>(&d));
  if (!h) {
    platform::commdlg::lastError = CDERR_INITIALIZATION;
    return FALSE;
  }
  const INT_PTR r = platform::runDialogModal(h, owner, cc, "CHOOSECOLOR", true, platform::ModalKind::ColorChooser);
  // The custom colours come back however the dialog closed: a hook that
  // takes OK for itself leaves Cancel and the close box as the only ways out.
  if (cc->lpCustColors) std::memcpy(cc->lpCustColors, d.custom, sizeof d.custom);
  return r == IDOK ? TRUE : FALSE;
}
