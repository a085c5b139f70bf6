// The "Static" class: texts, filled and framed rectangles, etched lines,
// icons and bitmaps, owner-drawn statics.
#include "platform/wincore/controls_impl.h"
#include "platform/wincore/icons.h"

namespace platform::ctl {

namespace {

// What one static window keeps. The font and image are handles that this code uses but does not
// delete; imageType says whether image is to be read as an icon or a bitmap.
struct Static {
  HFONT font = nullptr;
  HANDLE image = nullptr;
  UINT imageType = IMAGE_ICON;
};

StateTable<Static>& table() {
  static auto* t = new StateTable<Static>;
  return *t;
}

// The background goes down first, so a static with no picture, or with a bitmap handle GetObject
// cannot read, still shows a plain area.
void paintImage(HWND h, HDC dc, const Static& s, DWORD style) {
  RECT r = clientRectOf(h);
  HBRUSH bg = controlColors(h, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &r, bg);
  if (!s.image) return;
  int w = 0, ht = 0;
  if (s.imageType == IMAGE_BITMAP) {
    BITMAP bm{};
    if (!GetObject(reinterpret_cast<HGDIOBJ>(s.image), sizeof bm, &bm)) return;
    w = bm.bmWidth;
    ht = bm.bmHeight;
  } else {
    const SIZE sz = platform::iconSize(reinterpret_cast<HICON>(s.image));
    w = sz.cx;
    ht = sz.cy;
  }
  int x = r.left, y = r.top;
  // Centred, a 32 pixel picture in a 100 pixel wide client area starts at x = 34. A larger picture
  // gets a negative start and loses about the same on both sides.
  if (style & SS_CENTERIMAGE) {
    x = (r.right - r.left - w) / 2;
    y = (r.bottom - r.top - ht) / 2;
  }
  if (s.imageType == IMAGE_BITMAP) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, reinterpret_cast<HGDIOBJ>(s.image));
    BitBlt(dc, x, y, w, ht, mem, 0, 0, SRCCOPY);
    // The bitmap must leave the memory DC before that is deleted; a bitmap can be selected into
    // only one DC at a time.
    SelectObject(mem, old);
    DeleteDC(mem);
  } else {
    DrawIcon(dc, x, y, reinterpret_cast<HICON>(s.image));
  }
}

// The style's type field picks one drawing branch, and SS_SUNKEN may then add an edge over the
// result, whatever the type.
void paint(HWND h, HDC dc, const Static& s) {
  const DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  // The type is a number in the low style bits, not a set of flags, so it is masked out and
  // compared whole.
  const DWORD kind = style & SS_TYPEMASK;
  RECT r = clientRectOf(h);
  // Selected before any branch runs, so the text and an owner that draws both find the control's
  // font in the DC; the old font goes back at the end.
  HGDIOBJ oldFont = SelectObject(dc, fontOr(s.font));
  switch (kind) {
    case SS_ICON:
    case SS_BITMAP:
      paintImage(h, dc, s, style);
      break;
    case SS_BLACKRECT: fillRect(dc, r, sys(COLOR_WINDOWFRAME)); break;
    case SS_GRAYRECT: fillRect(dc, r, sys(COLOR_3DSHADOW)); break;
    case SS_WHITERECT: fillRect(dc, r, sys(COLOR_3DHILIGHT)); break;
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME: {
      FillRect(dc, &r, controlColors(h, dc, WM_CTLCOLORSTATIC));
      const int c = kind == SS_BLACKFRAME ? COLOR_WINDOWFRAME : kind == SS_GRAYFRAME ? COLOR_3DSHADOW : COLOR_3DHILIGHT;
      frameRect(dc, r, sys(c));
      break;
    }
    case SS_ETCHEDHORZ:
    case SS_ETCHEDVERT:
    case SS_ETCHEDFRAME: {
      FillRect(dc, &r, controlColors(h, dc, WM_CTLCOLORSTATIC));
      if (kind == SS_ETCHEDHORZ) {
        // The etched look is a shadow line with a highlight line right beside it, one pixel
        // further down or, for the vertical kind, to the right.
        line(dc, r.left, r.top, r.right, r.top, sys(COLOR_3DSHADOW));
        line(dc, r.left, r.top + 1, r.right, r.top + 1, sys(COLOR_3DHILIGHT));
      } else if (kind == SS_ETCHEDVERT) {
        line(dc, r.left, r.top, r.left, r.bottom, sys(COLOR_3DSHADOW));
        line(dc, r.left + 1, r.top, r.left + 1, r.bottom, sys(COLOR_3DHILIGHT));
      } else {
        RECT e = r;
        DrawEdge(dc, &e, EDGE_ETCHED, BF_RECT);
      }
      break;
    }
    case SS_OWNERDRAW: {
      // No background is painted here: the whole area is left to the window that gets WM_DRAWITEM.
      // The struct is on the stack and valid only during the SendMessage.
      DRAWITEMSTRUCT d{};
      d.CtlType = ODT_STATIC;
      d.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
      d.itemAction = ODA_DRAWENTIRE;
      d.itemState = IsWindowEnabled(h) ? 0 : ODS_DISABLED;
      d.hwndItem = h;
      d.hDC = dc;
      d.rcItem = r;
      if (HWND t = notifyTarget(h)) SendMessage(t, WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
      break;
    }
    case SS_USERITEM:
      break;
    default: {
      // Asked before the text mode and the grey colour are set, so that those settings have the
      // last word over what was chosen with the brush.
      HBRUSH bg = controlColors(h, dc, WM_CTLCOLORSTATIC);
      FillRect(dc, &r, bg);
      UINT fmt = DT_EXPANDTABS;
      if (kind == SS_CENTER) fmt |= DT_CENTER | DT_WORDBREAK;
      else if (kind == SS_RIGHT) fmt |= DT_RIGHT | DT_WORDBREAK;
      else if (kind == SS_LEFT) fmt |= DT_LEFT | DT_WORDBREAK;
      else fmt |= DT_LEFT | DT_SINGLELINE;
      if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
      if (style & SS_ENDELLIPSIS) fmt |= DT_END_ELLIPSIS | DT_SINGLELINE;
      // DrawText applies DT_VCENTER only together with DT_SINGLELINE, so vertical centring gives
      // up word wrap. The comparison covers SS_LEFT, SS_CENTER and SS_RIGHT, which are 0, 1 and 2.
      if ((style & SS_CENTERIMAGE) && kind <= SS_RIGHT) fmt = (fmt & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
      SetBkMode(dc, TRANSPARENT);
      if (!IsWindowEnabled(h)) SetTextColor(dc, sys(COLOR_GRAYTEXT));
      const std::string text = textOf(h);
      DrawText(dc, text.c_str(), -1, &r, fmt);
      break;
    }
  }
  if (style & SS_SUNKEN) {
    RECT e = clientRectOf(h);
    DrawEdge(dc, &e, BDR_SUNKENOUTER, BF_RECT);
  }
  SelectObject(dc, oldFont);
}

// A picture named by the text of an icon or bitmap static ("#8131"): from
// the module that made the control.
void loadNamedImage(HWND h, Static& s, const CREATESTRUCT* cs) {
  // Runs once, from WM_CREATE. Other kinds of static and an empty name leave the state untouched.
  const DWORD kind = static_cast<DWORD>(cs->style) & SS_TYPEMASK;
  if ((kind != SS_ICON && kind != SS_BITMAP) || !cs->lpszName || !*cs->lpszName) return;
  const HINSTANCE module = cs->hInstance;
  if (kind == SS_ICON) {
    s.imageType = IMAGE_ICON;
    s.image = LoadIcon(module, cs->lpszName);
    if (!s.image && !module) s.image = LoadIcon(nullptr, cs->lpszName);
    // An icon static takes the icon's size.
    if (s.image && !(cs->style & SS_REALSIZEIMAGE) && !(cs->style & SS_CENTERIMAGE)) {
      const SIZE sz = platform::iconSize(reinterpret_cast<HICON>(s.image));
      SetWindowPos(h, nullptr, 0, 0, sz.cx, sz.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  } else {
    s.imageType = IMAGE_BITMAP;
    s.image = LoadBitmap(module, cs->lpszName);
    // The control shrinks or grows to the bitmap, keeping its corner, unless the picture is to be
    // centred in the size given.
    if (s.image && !(cs->style & SS_CENTERIMAGE)) {
      BITMAP bm{};
      GetObject(reinterpret_cast<HGDIOBJ>(s.image), sizeof bm, &bm);
      SetWindowPos(h, nullptr, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
}

}  // namespace

// Keeps the state from WM_NCCREATE to WM_NCDESTROY and repaints when the font, text, image or
// enabled state changes. Only a static with SS_NOTIFY reports clicks and enabling.
LRESULT staticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    table().make(h);
    return DefWindowProc(h, msg, wp, lp);
  }
  auto s = table().get(h);
  if (!s) return DefWindowProc(h, msg, wp, lp);
  const DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  switch (msg) {
    case WM_NCDESTROY:
      table().drop(h);
      forgetNotifyTarget(h);
      return DefWindowProc(h, msg, wp, lp);
    case WM_CREATE:
      loadNamedImage(h, *s, reinterpret_cast<const CREATESTRUCT*>(lp));
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) paint(h, dc, *s);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      // The low word of lParam is the caller's redraw flag.
      if (LOWORD(static_cast<uintptr_t>(lp))) redraw(h);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT: {
      const DWORD kind = style & SS_TYPEMASK;
      if (kind == SS_ICON || kind == SS_BITMAP) {
        // The text of a picture static names its picture.
        return TRUE;
      }
      // The same text again leaves the picture as it is: no repaint.
      if (storedTextIs(h, reinterpret_cast<const char*>(lp))) return TRUE;
      // The default handler stores the new text first; the repaint then reads it back through
      // textOf.
      const LRESULT r = DefWindowProc(h, msg, wp, lp);
      redraw(h);
      return r;
    }
    case WM_ENABLE:
      redraw(h);
      if (style & SS_NOTIFY) notify(h, wp ? STN_ENABLE : STN_DISABLE);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_NCHITTEST:
      // Without SS_NOTIFY the mouse passes through to the window beneath, so a label does not
      // block what it lies on.
      return (style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
      if (style & SS_NOTIFY) notify(h, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (style & SS_NOTIFY) notify(h, STN_DBLCLK);
      return 0;
    case STM_SETICON:
    case STM_SETIMAGE: {
      // The previous handle goes back to the caller, who can then free it; it is not deleted here.
      HANDLE old = s->image;
      s->imageType = msg == STM_SETICON ? IMAGE_ICON : static_cast<UINT>(wp);
      // STM_SETICON brings the handle in wParam, while STM_SETIMAGE has the type there and the
      // handle in lParam.
      s->image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? static_cast<LPARAM>(wp) : lp);
      redraw(h);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
      return s->imageType == IMAGE_ICON ? reinterpret_cast<LRESULT>(s->image) : 0;
    case STM_GETIMAGE:
      // Asking for the other type of image answers 0, so an icon handle is not taken for a bitmap.
      return s->imageType == static_cast<UINT>(wp) ? reinterpret_cast<LRESULT>(s->image) : 0;
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace platform::ctl
