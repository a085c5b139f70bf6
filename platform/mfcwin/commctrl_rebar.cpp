// The rebar: bands in rows with grippers, each child moved into its band.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/mfcwin/commctrl_impl.h"

namespace platform::commctrl {

namespace {

constexpr int kGripper = 10;    // the gripper's width with its margins
constexpr int kEdge = 2;        // the child edge's margin
constexpr int kRowBorder = 2;   // between rows

// One band's settings and its place. `info` gathers what the masks of successive calls have set,
// while `rect` is written by layout in client coordinates and stays empty until then.
struct Band {
  REBARBANDINFO info{};  // lpText unused; the text is kept in `text`
  std::string text;
  RECT rect{};
};

// State of one rebar window, living from WM_NCCREATE to WM_NCDESTROY. Messages change `bands` and
// then call layout, which computes the rects that painting, hit testing and RB_GETRECT read.
struct Rebar {
  std::vector<Band> bands;
  // Null sends the notifications to the window's parent.
  HWND notifyWindow = nullptr;
  HIMAGELIST images = nullptr;
  // Height of the rows at the last layout, kept so that RBN_HEIGHTCHANGE goes out only on a
  // change.
  int height = 0;
  // Set while layout resizes its own window, so that the nested layout does not resize it again.
  bool laying = false;
};

Registry<Rebar>& rebars() {
  static Registry<Rebar> r;
  return r;
}

// RBBS_NOGRIPPER wins over RBBS_GRIPPERALWAYS. Without either, the answer depends on the number of
// bands, so adding a second band also moves the child of the first.
bool hasGripper(const Rebar& r, const Band& b) {
  if (b.info.fStyle & RBBS_NOGRIPPER) return false;
  return (b.info.fStyle & RBBS_GRIPPERALWAYS) || r.bands.size() > 1;
}

int headerOf(const Rebar& r, const Band& b) { return hasGripper(r, b) ? kGripper : 0; }

// The upper limit is applied last and 0 means no limit: with RBBS_VARIABLEHEIGHT, a minimum of 20,
// a height of 30 and a maximum of 25 give 25.
int childHeight(const Band& b) {
  int h = static_cast<int>(b.info.cyMinChild);
  if (b.info.fStyle & RBBS_VARIABLEHEIGHT) h = std::max(h, static_cast<int>(b.info.cyChild));
  if (b.info.cyMaxChild && (b.info.fStyle & RBBS_VARIABLEHEIGHT)) h = std::min(h, static_cast<int>(b.info.cyMaxChild));
  return h;
}

int bandHeight(const Band& b) { return childHeight(b) + ((b.info.fStyle & RBBS_CHILDEDGE) ? 2 * kEdge : 0); }

// The requested `cx` gives way to the minimum: `cx` 50 with a gripper and a smallest child of 60
// gives 70.
int bandWidth(const Rebar& r, const Band& b) {
  return std::max(static_cast<int>(b.info.cx), headerOf(r, b) + static_cast<int>(b.info.cxMinChild));
}

// Rows from left to right; a band that does not fit (or asks for a break)
// starts a row, the last band of a row takes what the row leaves.
void layout(HWND h, Rebar& r) {
  RECT client;
  ::GetClientRect(h, &client);
  const int width = std::max<int>(1, client.right - client.left);
  size_t i = 0;
  int top = 0;
  while (i < r.bands.size()) {
    size_t end = i;
    int x = 0, rowHeight = 0;
    while (end < r.bands.size()) {
      const Band& b = r.bands[end];
      const int w = bandWidth(r, b);
      // The test `end > i` lets each row take at least one band, however wide; without it `i`
      // would not advance and the outer loop would hang. In a width of 200, bands of 120, 60 and
      // 50 split after the second, since 180 + 50 does not fit.
      if (end > i && (x + w > width || (b.info.fStyle & RBBS_BREAK))) break;
      x += w;
      rowHeight = std::max(rowHeight, bandHeight(b));
      ++end;
    }
    x = 0;
    for (size_t k = i; k < end; ++k) {
      Band& b = r.bands[k];
      // In that example the second band grows from 60 to 80. A band wider than the client keeps
      // its width and runs past the right edge.
      const int w = k + 1 == end ? std::max(bandWidth(r, b), width - x) : bandWidth(r, b);
      b.rect = RECT{x, top, x + w, top + rowHeight};
      x += w;
    }
    top += rowHeight + (end < r.bands.size() ? kRowBorder : 0);
    i = end;
  }
  for (const Band& b : r.bands) {
    // A child may have been destroyed while its band still holds the handle.
    if (!b.info.hwndChild || !::IsWindow(b.info.hwndChild)) continue;
    const int edge = (b.info.fStyle & RBBS_CHILDEDGE) ? kEdge : 0;
    const int left = b.rect.left + headerOf(r, b) + edge;
    const int ch = childHeight(b);
    // Centres the child in the row: a child of 20 in a row of 30 starts 5 below the top.
    const int y = b.rect.top + ((b.rect.bottom - b.rect.top) - ch) / 2;
    ::MoveWindow(b.info.hwndChild, left, y, std::max(0, static_cast<int>(b.rect.right) - edge - left), ch, TRUE);
  }
  ::InvalidateRect(h, nullptr, TRUE);
  // Like the other bars, the rebar is as high as its rows.
  if (!r.laying && client.bottom - client.top != top && top > 0) {
    // SetWindowPos sends WM_SIZE before it returns, so layout runs again inside this call. That
    // nested run may already store and announce the new height, and then the comparison below
    // finds nothing to do.
    r.laying = true;
    // `top` is a client height, so the window's frame is added: window 54, client 50 and rows of
    // 74 give 78.
    RECT w;
    ::GetWindowRect(h, &w);
    ::SetWindowPos(h, nullptr, 0, 0, w.right - w.left, top + (w.bottom - w.top) - (client.bottom - client.top),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    r.laying = false;
  }
  if (top != r.height) {
    // Stored before sending, so a handler that asks for the bar height or causes another layout
    // sees the new value and sets off no second notification.
    r.height = top;
    NMHDR n{};
    n.hwndFrom = h;
    n.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(h));
    n.code = RBN_HEIGHTCHANGE;
    HWND to = r.notifyWindow ? r.notifyWindow : ::GetParent(h);
    if (to) ::SendMessage(to, WM_NOTIFY, n.idFrom, reinterpret_cast<LPARAM>(&n));
  }
}

// Copies the fields of the mask; false for a record too small for them.
bool apply(Band& b, const REBARBANDINFO& in) {
  // The fields up to `wID` lie before `cyChild`, so this one test covers them. On failure the band
  // is unchanged.
  if (in.cbSize < offsetof(REBARBANDINFO, cyChild)) return false;
  const UINT m = in.fMask;
  if (m & RBBIM_STYLE) b.info.fStyle = in.fStyle;
  if (m & RBBIM_COLORS) {
    b.info.clrFore = in.clrFore;
    b.info.clrBack = in.clrBack;
  }
  if (m & RBBIM_TEXT) b.text = textOf(in.lpText);
  if (m & RBBIM_IMAGE) b.info.iImage = in.iImage;
  if (m & RBBIM_CHILD) b.info.hwndChild = in.hwndChild;
  if (m & RBBIM_CHILDSIZE) {
    b.info.cxMinChild = in.cxMinChild;
    b.info.cyMinChild = in.cyMinChild;
    // These three fields lie beyond the smallest accepted record and are read only if the caller's
    // record reaches past them.
    if (in.cbSize >= offsetof(REBARBANDINFO, cxIdeal)) {
      b.info.cyChild = in.cyChild;
      b.info.cyMaxChild = in.cyMaxChild;
      b.info.cyIntegral = in.cyIntegral;
    }
  }
  if (m & RBBIM_SIZE) b.info.cx = in.cx;
  if (m & RBBIM_BACKGROUND) b.info.hbmBack = in.hbmBack;
  if (m & RBBIM_ID) b.info.wID = in.wID;
  return true;
}

// Counterpart of apply, steered by the caller's own mask. It does not check the smallest size
// itself; RB_GETBANDINFO must do so first.
void report(const Band& b, REBARBANDINFO& out) {
  const UINT m = out.fMask;
  if (m & RBBIM_STYLE) out.fStyle = b.info.fStyle;
  if (m & RBBIM_COLORS) {
    out.clrFore = b.info.clrFore;
    out.clrBack = b.info.clrBack;
  }
  if (m & RBBIM_TEXT) copyText(b.text, out.lpText, static_cast<int>(out.cch));
  if (m & RBBIM_IMAGE) out.iImage = b.info.iImage;
  if (m & RBBIM_CHILD) out.hwndChild = b.info.hwndChild;
  if (m & RBBIM_CHILDSIZE) {
    out.cxMinChild = b.info.cxMinChild;
    out.cyMinChild = b.info.cyMinChild;
    // Writing these into a shorter record would overwrite the caller's memory behind it.
    if (out.cbSize >= offsetof(REBARBANDINFO, cxIdeal)) {
      out.cyChild = b.info.cyChild;
      out.cyMaxChild = b.info.cyMaxChild;
      out.cyIntegral = b.info.cyIntegral;
    }
  }
  // Reports the width after layout, not the requested one: a band asked for at 60 and stretched to
  // 80 gives 80. `cx` is used only while the rect has no width.
  if (m & RBBIM_SIZE) out.cx = static_cast<UINT>(b.rect.right > b.rect.left ? b.rect.right - b.rect.left : b.info.cx);
  if (m & RBBIM_BACKGROUND) out.hbmBack = b.info.hbmBack;
  if (m & RBBIM_ID) out.wID = b.info.wID;
}

void paint(HWND h, Rebar& r) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(h, &ps);
  RECT client;
  ::GetClientRect(h, &client);
  // Covers the whole client area, because WM_ERASEBKGND is answered without erasing.
  fill(dc, client, ::GetSysColor(COLOR_BTNFACE));
  const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT), dark = ::GetSysColor(COLOR_BTNSHADOW);
  for (const Band& b : r.bands) {
    if (b.rect.bottom < client.bottom) fill(dc, RECT{b.rect.left, b.rect.bottom, b.rect.right, b.rect.bottom + 1}, dark);
    if (b.rect.left > 0) frame3d(dc, RECT{b.rect.left - 1, b.rect.top, b.rect.left + 1, b.rect.bottom}, dark, light);
    if (!hasGripper(r, b)) continue;
    // Two raised bars from top to bottom of the band.
    for (int k = 0; k < 2; ++k) {
      // The bars span 2 to 5 and 5 to 8 from the band's left edge, inside the kGripper width.
      const LONG x = b.rect.left + 2 + 3 * k;
      frame3d(dc, RECT{x, b.rect.top + 2, x + 3, b.rect.bottom - 2}, light, dark);
    }
  }
  ::EndPaint(h, &ps);
}

LRESULT rebarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE:
      rebars().make(h);
      return TRUE;
    case WM_NCDESTROY:
      rebars().drop(h);
      return 0;
    default:
      break;
  }
  Rebar* r = rebars().get(h);
  // Messages can arrive before WM_NCCREATE, when there is no state yet.
  if (!r) return ::DefWindowProc(h, msg, wp, lp);
  switch (msg) {
    case WM_PAINT:
      paint(h, *r);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
      layout(h, *r);
      return 0;
    case RB_INSERTBAND: {
      const auto* in = reinterpret_cast<const REBARBANDINFO*>(lp);
      if (!in) return FALSE;
      Band b;
      if (!apply(b, *in)) return FALSE;
      const int at = static_cast<int>(wp);
      // An index of -1 or past the end appends: 7 with three bands becomes 3.
      const size_t pos = at < 0 || static_cast<size_t>(at) > r->bands.size() ? r->bands.size() : static_cast<size_t>(at);
      r->bands.insert(r->bands.begin() + static_cast<std::ptrdiff_t>(pos), std::move(b));
      layout(h, *r);
      return TRUE;
    }
    case RB_DELETEBAND:
      if (wp >= r->bands.size()) return FALSE;
      // The child is only hidden, not destroyed, and the handle must be read before the erase.
      if (HWND child = r->bands[wp].info.hwndChild; child && ::IsWindow(child)) ::ShowWindow(child, SW_HIDE);
      r->bands.erase(r->bands.begin() + static_cast<std::ptrdiff_t>(wp));
      layout(h, *r);
      return TRUE;
    case RB_SETBANDINFO: {
      const auto* in = reinterpret_cast<const REBARBANDINFO*>(lp);
      if (!in || wp >= r->bands.size() || !apply(r->bands[wp], *in)) return FALSE;
      layout(h, *r);
      return TRUE;
    }
    case RB_GETBANDINFO: {
      auto* out = reinterpret_cast<REBARBANDINFO*>(lp);
      if (!out || wp >= r->bands.size() || out->cbSize < offsetof(REBARBANDINFO, cyChild)) return FALSE;
      report(r->bands[wp], *out);
      return TRUE;
    }
    case RB_GETRECT: {
      auto* out = reinterpret_cast<RECT*>(lp);
      if (!out || wp >= r->bands.size()) return FALSE;
      *out = r->bands[wp].rect;
      return TRUE;
    }
    case RB_HITTEST: {
      auto* hit = reinterpret_cast<RBHITTESTINFO*>(lp);
      if (!hit) return -1;
      // Set before the search, so a point in the gap between rows or outside the bands returns -1.
      hit->iBand = -1;
      hit->flags = RBHT_NOWHERE;
      for (size_t i = 0; i < r->bands.size(); ++i) {
        const Band& b = r->bands[i];
        if (!::PtInRect(&b.rect, hit->pt)) continue;
        hit->iBand = static_cast<int>(i);
        // For a band at left 100 with a gripper, x 109 is the grabber and 110 the client part;
        // without a gripper it is all client.
        hit->flags = hit->pt.x < b.rect.left + headerOf(*r, b) ? RBHT_GRABBER : RBHT_CLIENT;
        break;
      }
      return hit->iBand;
    }
    case RB_GETBANDCOUNT:
      return static_cast<LRESULT>(r->bands.size());
    case RB_GETBARHEIGHT:
      return r->height;
    case RB_SETPARENT: {
      // Returns the window that received notifications until now, which is the parent if none was
      // set.
      HWND old = r->notifyWindow ? r->notifyWindow : ::GetParent(h);
      r->notifyWindow = reinterpret_cast<HWND>(wp);
      return reinterpret_cast<LRESULT>(old);
    }
    case RB_SETBARINFO: {
      const auto* in = reinterpret_cast<const REBARINFO*>(lp);
      if (!in || in->cbSize < sizeof(REBARINFO)) return FALSE;
      if (in->fMask & RBIM_IMAGELIST) r->images = in->himl;
      return TRUE;
    }
    case RB_GETBARINFO: {
      auto* out = reinterpret_cast<REBARINFO*>(lp);
      if (!out || out->cbSize < sizeof(REBARINFO)) return FALSE;
      if (out->fMask & RBIM_IMAGELIST) out->himl = r->images;
      return TRUE;
    }
    default:
      return ::DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace

void registerRebar() { registerClass(REBARCLASSNAME, &rebarProc, 0, COLOR_BTNFACE); }

}  // namespace platform::commctrl

// Packs the record into 20 values of 32 bits, hence the size 80. Pointers and handles keep only
// their low 32 bits and cannot be restored from it in a 64-bit process.
REBARBANDINFO_FILE rebarBandToFile(const REBARBANDINFO& b) {
  auto ptr = [](const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
  return REBARBANDINFO_FILE{{80, b.fMask, b.fStyle, b.clrFore, b.clrBack, ptr(b.lpText), b.cch,
                             static_cast<uint32_t>(b.iImage), ptr(b.hwndChild), b.cxMinChild, b.cyMinChild, b.cx,
                             ptr(b.hbmBack), b.wID, b.cyChild, b.cyMaxChild, b.cyIntegral, b.cxIdeal,
                             static_cast<uint32_t>(b.lParam), b.cxHeader}};
}

// Leaves `lpText`, `hwndChild` and `hbmBack` null while `fMask` is taken over as stored, so the
// caller must supply those the mask names before using the record. `cbSize` is the size in this
// build, not the stored one.
REBARBANDINFO rebarBandFromFile(const REBARBANDINFO_FILE& s) {
  const uint32_t* f = s.f;
  REBARBANDINFO b{};
  b.cbSize = sizeof(REBARBANDINFO);
  b.fMask = f[1];
  b.fStyle = f[2];
  b.clrFore = f[3];
  b.clrBack = f[4];
  b.cch = f[6];
  b.iImage = static_cast<int>(f[7]);
  b.cxMinChild = f[9];
  b.cyMinChild = f[10];
  b.cx = f[11];
  b.wID = f[13];
  b.cyChild = f[14];
  b.cyMaxChild = f[15];
  b.cyIntegral = f[16];
  b.cxIdeal = f[17];
  // Going through int32_t keeps the sign: 0xFFFFFFFF becomes -1 also where LPARAM has 64 bits.
  b.lParam = static_cast<LPARAM>(static_cast<int32_t>(f[18]));
  b.cxHeader = f[19];
  return b;
}
