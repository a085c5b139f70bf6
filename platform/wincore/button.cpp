// The "Button" class: push buttons, check boxes, radio buttons, three-state
// boxes, group boxes and owner-drawn buttons.
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/wincore/controls_impl.h"

namespace platform::ctl {

namespace {

// Implements the window procedure of a button control, with one Button record per window kept in a
// table from WM_NCCREATE to WM_NCDESTROY. Mouse, keyboard and BM_ messages reach buttonProc, which
// changes the record mostly through setPushed and setCheck; these redraw the control when
// something really changed. A completed press, by mouse, space bar or BM_CLICK, ends in click,
// which updates the check state and then tells the parent. Painting goes the other way: paint
// reads the window style and the record and picks the routine for that kind. The kind is not
// stored in the record but read from the style.
struct Button {
  UINT check = BST_UNCHECKED;
  bool pushed = false;    // drawn pressed
  bool focus = false;
  bool tracking = false;  // the mouse went down on it and is captured
  bool spaceDown = false;
  HFONT font = nullptr;
  HANDLE image = nullptr;  // BM_SETIMAGE
  UINT imageType = IMAGE_BITMAP;
};

// Created on first use and never destroyed, so a window torn down late in the program's exit can
// still look up its record.
StateTable<Button>& table() {
  static auto* t = new StateTable<Button>;
  return *t;
}

// Read afresh from the window style because BM_SETSTYLE can change the kind while the button
// lives.
DWORD kindOf(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)) & BS_TYPEMASK; }

bool isCheckKind(DWORD k) {
  return k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_3STATE || k == BS_AUTO3STATE;
}
bool isRadioKind(DWORD k) { return k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON; }
bool isPushKind(DWORD k) { return k == BS_PUSHBUTTON || k == BS_DEFPUSHBUTTON || k == BS_PUSHBOX; }

// The radio buttons of h's group: siblings from the WS_GROUP control at or
// before h to the next WS_GROUP control.
std::vector<HWND> groupOf(HWND h) {
  // Siblings in z-order, whatever their class. For A (WS_GROUP), B, C (WS_GROUP), D and h = B, the
  // walk back stops at A and the result is A and B. Callers must pick out the radio buttons
  // themselves.
  std::vector<HWND> all;
  HWND parent = GetParent(h);
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) all.push_back(c);
  auto it = std::find(all.begin(), all.end(), h);
  // Not among the parent's children: the button forms a group of its own.
  if (it == all.end()) return {h};
  size_t first = static_cast<size_t>(it - all.begin());
  while (first > 0 && !(GetWindowLong(all[first], GWL_STYLE) & WS_GROUP)) --first;
  std::vector<HWND> out;
  for (size_t i = first; i < all.size(); ++i) {
    // The first entry may carry WS_GROUP itself, so only a later one ends the group.
    if (i > first && (GetWindowLong(all[i], GWL_STYLE) & WS_GROUP)) break;
    out.push_back(all[i]);
  }
  return out;
}

// The indeterminate state sets no flag here; only BST_CHECKED maps to ODS_CHECKED.
UINT drawState(HWND h, const Button& b) {
  UINT s = 0;
  if (b.pushed) s |= ODS_SELECTED;
  if (b.focus) s |= ODS_FOCUS;
  if (!IsWindowEnabled(h)) s |= ODS_DISABLED;
  if (b.check == BST_CHECKED) s |= ODS_CHECKED;
  return s;
}

// Nothing is drawn without a target window. The structure lives on the stack, which is enough
// because SendMessage returns only after the handler has finished with it.
void ownerDraw(HWND h, HDC dc, const Button& b, UINT action) {
  HWND target = notifyTarget(h);
  if (!target) return;
  DRAWITEMSTRUCT d{};
  d.CtlType = ODT_BUTTON;
  d.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
  d.itemID = 0;
  d.itemAction = action;
  d.itemState = drawState(h, b);
  d.hwndItem = h;
  d.hDC = dc;
  d.rcItem = clientRectOf(h);
  SendMessage(target, WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
}

// Owner-drawn state changes are drawn at once, as they happen.
void ownerDrawNow(HWND h, const Button& b, UINT action) {
  WindowDc w(h);
  if (w.dc) ownerDraw(h, w.dc, b, action);
}

void drawText(HWND h, HDC dc, RECT r, DWORD style, const std::string& text, bool enabled, UINT extra) {
  UINT fmt = DT_SINGLELINE | extra;
  if (style & BS_MULTILINE) fmt = DT_WORDBREAK | extra;
  // BS_CENTER is BS_LEFT and BS_RIGHT together, so it serves as the mask for the horizontal bits;
  // BS_VCENTER does the same for the vertical ones.
  const DWORD halign = style & BS_CENTER;
  if (halign == BS_LEFT) fmt |= DT_LEFT;
  else if (halign == BS_RIGHT) fmt |= DT_RIGHT;
  else if (halign == BS_CENTER) fmt |= DT_CENTER;
  const DWORD valign = style & BS_VCENTER;
  // DrawText honours vertical placement only for single lines. With no vertical bits set the text
  // is centred.
  if (!(style & BS_MULTILINE)) {
    if (valign == BS_TOP) fmt |= DT_TOP;
    else if (valign == BS_BOTTOM) fmt |= DT_BOTTOM;
    else fmt |= DT_VCENTER;
  }
  SetBkMode(dc, TRANSPARENT);
  // Disabled text looks engraved: a highlight copy one pixel right and down, then the grey text
  // over it. The order matters, as the highlight would otherwise cover the grey.
  if (!enabled) {
    SetTextColor(dc, sys(COLOR_3DHILIGHT));
    RECT s = r;
    OffsetRect(&s, 1, 1);
    DrawText(dc, text.c_str(), -1, &s, fmt);
    SetTextColor(dc, sys(COLOR_GRAYTEXT));
  }
  DrawText(dc, text.c_str(), -1, &r, fmt);
  (void)h;
}

// A disabled picture: its shape embossed in the button's colours, a
// highlight one pixel right and down under the shadow. White and the button
// face are the picture's paper and stay face.
void drawEmbossed(HDC dc, int x, int y, int w, int h, const std::function<void(HDC)>& draw) {
  if (w <= 0 || h <= 0) return;
  HDC mem = CreateCompatibleDC(dc);
  if (!mem) return;
  // Made from dc rather than mem: a memory DC holding a one-bit bitmap would give a monochrome
  // canvas and lose the colours compared below.
  HBITMAP canvas = CreateCompatibleBitmap(dc, w, h);
  if (!canvas) {
    DeleteDC(mem);
    return;
  }
  HGDIOBJ old = SelectObject(mem, reinterpret_cast<HGDIOBJ>(canvas));
  const COLORREF face = sys(COLOR_3DFACE);
  fillRect(mem, RECT{0, 0, w, h}, face);
  draw(mem);
  // One flag per pixel, row by row, taken from the canvas before it is deleted. Anything that is
  // neither face nor white counts as part of the shape.
  std::vector<bool> ink(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const COLORREF c = GetPixel(mem, i, j);
      ink[static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)] =
          c != CLR_INVALID && c != face && c != RGB(255, 255, 255);
    }
  // The canvas has to be deselected before it can be deleted.
  SelectObject(mem, old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(canvas));
  DeleteDC(mem);
  const COLORREF light = sys(COLOR_3DHILIGHT), shadow = sys(COLOR_3DSHADOW);
  // Highlight first, shadow second. For ink at (3,3) and (4,4), the highlight of the first lands
  // on (4,4) and is then overwritten by the shadow of the second.
  for (int pass = 0; pass < 2; ++pass)
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        if (ink[static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)]) {
          if (pass == 0)
            SetPixelV(dc, x + i + 1, y + j + 1, light);
          else
            SetPixelV(dc, x + i, y + j, shadow);
        }
}

// Answers false when there is no picture to draw.
bool drawImage(HDC dc, const RECT& r, const Button& b, bool pressed, bool enabled) {
  if (!b.image) return false;
  if (b.imageType == IMAGE_ICON) {
    HICON icon = reinterpret_cast<HICON>(b.image);
    const SIZE size = platform::iconSize(icon);
    if (size.cx <= 0 || size.cy <= 0) return false;
    // Centred, and moved one pixel when pressed: a 32-pixel icon in a 75-pixel button starts at
    // 21, or at 22 while down.
    const int x = r.left + (r.right - r.left - size.cx) / 2 + (pressed ? 1 : 0);
    const int y = r.top + (r.bottom - r.top - size.cy) / 2 + (pressed ? 1 : 0);
    if (enabled)
      DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
    else
      drawEmbossed(dc, x, y, size.cx, size.cy, [&](HDC mem) { DrawIconEx(mem, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL); });
    return true;
  }
  if (b.imageType != IMAGE_BITMAP) return false;
  BITMAP bm{};
  // A handle that does not describe a bitmap counts as no picture, so paintPush falls back to the
  // text.
  if (!GetObject(reinterpret_cast<HGDIOBJ>(b.image), sizeof bm, &bm)) return false;
  const int x = r.left + (r.right - r.left - bm.bmWidth) / 2 + (pressed ? 1 : 0);
  const int y = r.top + (r.bottom - r.top - bm.bmHeight) / 2 + (pressed ? 1 : 0);
  // Shared by both branches: straight to the screen when enabled, or into drawEmbossed's canvas at
  // 0,0 when disabled.
  auto copy = [&](HDC to, int tx, int ty) {
    HDC mem = CreateCompatibleDC(to);
    HGDIOBJ old = SelectObject(mem, reinterpret_cast<HGDIOBJ>(b.image));
    BitBlt(to, tx, ty, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
  };
  if (enabled)
    copy(dc, x, y);
  else
    drawEmbossed(dc, x, y, bm.bmWidth, bm.bmHeight, [&](HDC mem) { copy(mem, 0, 0); });
  return true;
}

void paintPush(HWND h, HDC dc, const Button& b, DWORD style, bool asDefault) {
  RECT r = clientRectOf(h);
  const bool enabled = IsWindowEnabled(h);
  fillRect(dc, r, sys(COLOR_3DFACE));
  // The default button's extra frame takes one pixel on each side, and everything after is laid
  // out inside it.
  if (asDefault) {
    frameRect(dc, r, sys(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  // A push-like check box or radio button stays down while checked, even with no press going on.
  const bool down = b.pushed || ((style & BS_PUSHLIKE) && b.check == BST_CHECKED);
  if (down) {
    frameRect(dc, r, sys(COLOR_3DSHADOW));
  } else if (!(style & BS_FLAT)) {
    RECT e = r;
    DrawEdge(dc, &e, EDGE_RAISED, BF_RECT);
  } else {
    frameRect(dc, r, sys(COLOR_WINDOWFRAME));
  }
  RECT text = r;
  InflateRect(&text, -3, -2);
  // The label moves with the pressed face, matching the shift drawImage gives a picture.
  if (down) OffsetRect(&text, 1, 1);
  SetTextColor(dc, sys(COLOR_BTNTEXT));
  // A picture button without its picture shows its text.
  if (!(style & (BS_BITMAP | BS_ICON)) || !drawImage(dc, r, b, down, enabled))
    drawText(h, dc, text, (style & BS_CENTER) ? style : style | BS_CENTER, textOf(h), enabled, 0);
  if (b.focus) {
    RECT f = r;
    InflateRect(&f, -3, -3);
    DrawFocusRect(dc, &f);
  }
}

void paintBox(HWND h, HDC dc, const Button& b, DWORD style, DWORD kind) {
  RECT r = clientRectOf(h);
  const bool enabled = IsWindowEnabled(h);
  HBRUSH bg = controlColors(h, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &r, bg);
  // Push-like boxes keep their check state but are drawn as push buttons, without a box or mark.
  if (style & BS_PUSHLIKE) {
    Button copy = b;
    paintPush(h, dc, copy, style, false);
    return;
  }
  const int box = 13;
  const bool leftText = (style & BS_LEFTTEXT) != 0;
  // Centres the box vertically: a height of 20 gives 3. In a control lower than the box the offset
  // stays 0 rather than going negative.
  const int top = r.top + std::max<LONG>(0, (r.bottom - r.top - box) / 2);
  const int left = leftText ? r.right - box : r.left;
  RECT boxRect{left, top, left + box, top + box};
  const bool radio = isRadioKind(kind);
  const COLORREF fill = (b.pushed || !enabled) ? sys(COLOR_3DFACE) : sys(COLOR_WINDOW);
  const COLORREF mark = enabled ? sys(COLOR_WINDOWTEXT) : sys(COLOR_GRAYTEXT);
  if (radio) {
    // A round box: the shadow ring, the white inside, the dot.
    HBRUSH inside = CreateSolidBrush(fill);
    HPEN ring = CreatePen(PS_SOLID, 1, sys(COLOR_3DSHADOW));
    HGDIOBJ ob = SelectObject(dc, inside);
    HGDIOBJ op = SelectObject(dc, ring);
    Ellipse(dc, boxRect.left, boxRect.top, boxRect.right - 1, boxRect.bottom - 1);
    // The old brush and pen go back first, since a GDI object should not be deleted while
    // selected.
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(inside);
    DeleteObject(ring);
    if (b.check == BST_CHECKED) {
      HBRUSH dot = CreateSolidBrush(mark);
      HPEN none = reinterpret_cast<HPEN>(GetStockObject(NULL_PEN));
      HGDIOBJ ob2 = SelectObject(dc, dot);
      HGDIOBJ op2 = SelectObject(dc, none);
      Ellipse(dc, boxRect.left + 3, boxRect.top + 3, boxRect.left + 9, boxRect.top + 9);
      SelectObject(dc, ob2);
      SelectObject(dc, op2);
      DeleteObject(dot);
    }
  } else {
    RECT e = boxRect;
    // BF_ADJUST shrinks e to the area inside the edge, and both the fill and the tick are placed
    // relative to that.
    DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    fillRect(dc, e, b.check == BST_INDETERMINATE ? sys(COLOR_3DLIGHT) : fill);
    if (b.check != BST_UNCHECKED) {
      const COLORREF c = b.check == BST_INDETERMINATE ? sys(COLOR_3DSHADOW) : mark;
      // A tick of three pixels' weight.
      for (int i = 0; i < 3; ++i) {
        line(dc, e.left + 1, e.top + 3 + i, e.left + 3, e.top + 5 + i, c);
        line(dc, e.left + 3, e.top + 5 + i, e.left + 8, e.top + i, c);
      }
    }
  }
  RECT text = r;
  if (leftText) {
    text.right = boxRect.left - 3;
  } else {
    text.left = boxRect.right + 4;
  }
  SetTextColor(dc, GetTextColor(dc));
  const std::string t = textOf(h);
  DWORD align = style & BS_CENTER;
  // With no alignment given, the text sits against the box: right-aligned when the box is on the
  // right, else left-aligned.
  if (!align) align = leftText ? BS_RIGHT : BS_LEFT;
  drawText(h, dc, text, (style & ~BS_CENTER) | align, t, enabled, 0);
  // The focus rectangle surrounds the label, not the box, so an empty label shows none.
  // DT_CALCRECT overwrites its rectangle, hence the copy.
  if (b.focus && !t.empty()) {
    RECT m = text;
    DrawText(dc, t.c_str(), -1, &m, DT_CALCRECT | DT_SINGLELINE);
    const int hgt = m.bottom - m.top;
    RECT f{text.left - 1, text.top + (text.bottom - text.top - hgt) / 2 - 1, 0, 0};
    if (align == BS_RIGHT) f.left = text.right - (m.right - m.left) - 1;
    f.right = f.left + (m.right - m.left) + 2;
    f.bottom = f.top + hgt + 2;
    DrawFocusRect(dc, &f);
  }
}

void paintGroup(HWND h, HDC dc, DWORD style) {
  RECT r = clientRectOf(h);
  HBRUSH bg = controlColors(h, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &r, bg);
  const std::string t = textOf(h);
  const int lh = lineHeight(dc);
  RECT frame = r;
  // Lowers the top line to the middle of the caption: a line height of 16 moves it down by 8.
  frame.top += lh / 2;
  // The etched frame: a shadow ring with a highlight ring inside it.
  frame3d(dc, RECT{frame.left, frame.top, frame.right - 1, frame.bottom - 1}, sys(COLOR_3DSHADOW),
          sys(COLOR_3DSHADOW));
  frame3d(dc, RECT{frame.left + 1, frame.top + 1, frame.right, frame.bottom}, sys(COLOR_3DHILIGHT),
          sys(COLOR_3DHILIGHT));
  if (t.empty()) return;
  RECT m{0, 0, 0, 0};
  DrawText(dc, t.c_str(), -1, &m, DT_CALCRECT | DT_SINGLELINE);
  const int w = m.right - m.left;
  int x = r.left + 8;
  // The full mask must be compared, as BS_CENTER shares a bit with BS_LEFT and with BS_RIGHT. For
  // a 50-pixel caption in a 200-pixel box, x is 75 centred and 142 on the right.
  if ((style & BS_CENTER) == BS_CENTER) x = r.left + (r.right - r.left - w) / 2;
  else if ((style & BS_CENTER) == BS_RIGHT) x = r.right - 8 - w;
  // Painting the background two pixels beyond the caption on each side cuts the gap in the frame,
  // so it must come after the frame and before the text.
  RECT label{x - 2, r.top, x + w + 2, r.top + lh};
  FillRect(dc, &label, bg);
  RECT tr{x, r.top, x + w, r.top + lh};
  SetBkMode(dc, TRANSPARENT);
  if (!IsWindowEnabled(h)) SetTextColor(dc, sys(COLOR_GRAYTEXT));
  DrawText(dc, t.c_str(), -1, &tr, DT_SINGLELINE | DT_LEFT | DT_TOP);
}

void paint(HWND h, HDC dc, Button& b) {
  const DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  const DWORD kind = style & BS_TYPEMASK;
  // Selected before any drawing because text measuring depends on it; the old font is put back at
  // the end.
  HGDIOBJ oldFont = SelectObject(dc, fontOr(b.font));
  if (kind == BS_OWNERDRAW) {
    ownerDraw(h, dc, b, ODA_DRAWENTIRE);
  } else if (kind == BS_GROUPBOX) {
    paintGroup(h, dc, style);
  } else if (isCheckKind(kind) || isRadioKind(kind)) {
    paintBox(h, dc, b, style, kind);
  } else {
    // The returned brush is not used, as paintPush fills the face itself.
    controlColors(h, dc, WM_CTLCOLORBTN);
    paintPush(h, dc, b, style, kind == BS_DEFPUSHBUTTON);
  }
  SelectObject(dc, oldFont);
}

// Leaving early when nothing changes avoids repeated redraws and notifications, for instance on
// each mouse move of a drag or each repeat of a held space bar.
void setPushed(HWND h, Button& b, bool pushed) {
  if (b.pushed == pushed) return;
  b.pushed = pushed;
  if (kindOf(h) == BS_OWNERDRAW) {
    ownerDrawNow(h, b, ODA_SELECT);
  } else {
    redraw(h);
  }
  if (GetWindowLong(h, GWL_STYLE) & BS_NOTIFY) notify(h, pushed ? BN_HILITE : BN_UNHILITE);
}

// Kinds that hold no check state ignore the call. Values above BST_INDETERMINATE become checked,
// and so does BST_INDETERMINATE on a kind that is not three-state.
void setCheck(HWND h, Button& b, UINT state) {
  const DWORD kind = kindOf(h);
  if (!isCheckKind(kind) && !isRadioKind(kind) && kind != BS_OWNERDRAW && kind != BS_USERBUTTON) return;
  if (state > BST_INDETERMINATE) state = BST_CHECKED;
  if (state == BST_INDETERMINATE && kind != BS_3STATE && kind != BS_AUTO3STATE) state = BST_CHECKED;
  if (b.check == state) return;
  b.check = state;
  redraw(h);
}

// A click: an automatic kind changes its state, then the parent hears of it.
void click(HWND h) {
  auto b = table().get(h);
  if (!b || !IsWindowEnabled(h)) return;
  const DWORD kind = kindOf(h);
  if (kind == BS_AUTOCHECKBOX) {
    setCheck(h, *b, b->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  } else if (kind == BS_AUTO3STATE) {
    // Cycles unchecked (0), checked (1), indeterminate (2) and back: (2 + 1) % 3 = 0.
    setCheck(h, *b, (b->check + 1) % 3);
  } else if (kind == BS_AUTORADIOBUTTON) {
    for (HWND other : groupOf(h)) {
      // Only automatic radio buttons are cleared; plain ones in the same group are left to the
      // program. The message lets each button update its own record.
      if (other == h || kindOf(other) != BS_AUTORADIOBUTTON) continue;
      SendMessage(other, BM_SETCHECK, BST_UNCHECKED, 0);
    }
    setCheck(h, *b, BST_CHECKED);
  }
  // Sent last, so a parent that asks for the check state in its handler gets the new one, and
  // nothing here touches the button afterwards.
  notify(h, BN_CLICKED);
}

// The signed macros matter: with the mouse captured, coordinates left of or above the button are
// negative.
bool inside(HWND h, LPARAM lp) {
  RECT r = clientRectOf(h);
  POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  return PtInRect(&r, p) != FALSE;
}

}  // namespace

LRESULT buttonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    table().make(h);
    return DefWindowProc(h, msg, wp, lp);
  }
  auto b = table().get(h);
  // Messages that arrive before WM_NCCREATE or after WM_NCDESTROY find no record and get default
  // handling.
  if (!b) return DefWindowProc(h, msg, wp, lp);
  const DWORD kind = kindOf(h);
  switch (msg) {
    case WM_NCDESTROY:
      table().drop(h);
      forgetNotifyTarget(h);
      return DefWindowProc(h, msg, wp, lp);
    case WM_CREATE:
      // A group box sits under the controls it frames.
      if (kind == BS_GROUPBOX) SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return 0;
    // Reports the background as erased; the paint routines fill it themselves, while an
    // owner-drawn button leaves it to its owner.
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) paint(h, dc, *b);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_SETFONT:
      b->font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(static_cast<uintptr_t>(lp))) redraw(h);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(b->font);
    case WM_SETTEXT: {
      // The new text must be stored before the redraw, since painting reads it back from the
      // window.
      const LRESULT r = DefWindowProc(h, msg, wp, lp);
      redraw(h);
      return r;
    }
    case WM_ENABLE:
      redraw(h);
      return 0;
    case WM_GETDLGCODE:
      if (kind == BS_GROUPBOX) return DLGC_STATIC;
      if (isRadioKind(kind)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      // Must precede the isPushKind test, which accepts the default button too.
      if (kind == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (isPushKind(kind)) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      return DLGC_BUTTON;
    case WM_NCHITTEST:
      // Lets the mouse through to the controls that the group box frames.
      if (kind == BS_GROUPBOX) return HTTRANSPARENT;
      return DefWindowProc(h, msg, wp, lp);
    case WM_SETFOCUS:
      b->focus = true;
      if (kind == BS_OWNERDRAW) ownerDrawNow(h, *b, ODA_FOCUS);
      else redraw(h);
      if (GetWindowLong(h, GWL_STYLE) & BS_NOTIFY) notify(h, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      b->focus = false;
      // Losing the focus cancels a press without a click. The flags are cleared before
      // ReleaseCapture, because that call sends WM_CAPTURECHANGED back into this procedure, which
      // then finds nothing to cancel.
      if (b->spaceDown || b->tracking) {
        b->spaceDown = false;
        b->tracking = false;
        if (GetCapture() == h) ReleaseCapture();
        setPushed(h, *b, false);
      }
      if (kind == BS_OWNERDRAW) ownerDrawNow(h, *b, ODA_FOCUS);
      else redraw(h);
      if (GetWindowLong(h, GWL_STYLE) & BS_NOTIFY) notify(h, BN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDBLCLK:
      // Radio, owner-drawn and BS_NOTIFY buttons report the double click, and of these only push
      // kinds go on to a second press. A check box without BS_NOTIFY falls straight through, so
      // two quick clicks toggle it twice.
      if (isRadioKind(kind) || kind == BS_OWNERDRAW || (GetWindowLong(h, GWL_STYLE) & BS_NOTIFY)) {
        notify(h, BN_DOUBLECLICKED);
        if (!IsWindow(h)) return 0;
        if (!isPushKind(kind)) return 0;
      }
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (kind == BS_GROUPBOX) return 0;
      if (GetFocus() != h) SetFocus(h);
      // Moving the focus runs other handlers, which may have destroyed the window.
      if (!IsWindow(h)) return 0;
      b->tracking = true;
      SetCapture(h);
      setPushed(h, *b, true);
      return 0;
    case WM_MOUSEMOVE:
      // Dragging off the button raises it and dragging back presses it again, while tracking stays
      // on.
      if (b->tracking) setPushed(h, *b, inside(h, lp));
      return 0;
    case WM_LBUTTONUP: {
      if (!b->tracking) return 0;
      b->tracking = false;
      // Taken before setPushed clears the flag. Releasing outside the button ends the press
      // without a click.
      const bool was = b->pushed && inside(h, lp);
      if (GetCapture() == h) ReleaseCapture();
      setPushed(h, *b, false);
      if (was) click(h);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Another window took the mouse, so the press is dropped without a click.
      if (b->tracking && reinterpret_cast<HWND>(lp) != h) {
        b->tracking = false;
        setPushed(h, *b, false);
      }
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_SPACE && kind != BS_GROUPBOX) {
        b->spaceDown = true;
        setPushed(h, *b, true);
      }
      return 0;
    case WM_KEYUP:
      // Needs a key-down seen by this button, so a space pressed elsewhere and released here does
      // not click.
      if (wp == VK_SPACE && b->spaceDown) {
        b->spaceDown = false;
        setPushed(h, *b, false);
        click(h);
      }
      return 0;
    case WM_CHAR:
      return 0;
    case BM_GETCHECK:
      return (isCheckKind(kind) || isRadioKind(kind) || kind == BS_OWNERDRAW || kind == BS_USERBUTTON) ? b->check : 0;
    case BM_SETCHECK:
      setCheck(h, *b, static_cast<UINT>(wp));
      return 0;
    case BM_GETSTATE:
      return b->check | (b->pushed ? BST_PUSHED : 0) | (b->focus ? BST_FOCUS : 0);
    // Changes only the pressed look; no click follows, though a BS_NOTIFY button still reports the
    // change.
    case BM_SETSTATE:
      setPushed(h, *b, wp != 0);
      return 0;
    case BM_SETSTYLE: {
      const DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
      // Only the kind changes (the dialog manager moves the default this
      // way); the look bits (icon, bitmap, alignment) stay.
      SetWindowLong(h, GWL_STYLE, static_cast<LONG>((style & ~BS_TYPEMASK) | (static_cast<DWORD>(wp) & BS_TYPEMASK)));
      if (LOWORD(static_cast<uintptr_t>(lp))) redraw(h);
      return 0;
    }
    // Clicks at once, without the pressed look or a change of focus.
    case BM_CLICK:
      if (!IsWindowEnabled(h) || kind == BS_GROUPBOX) return 0;
      click(h);
      return 0;
    case BM_GETIMAGE:
      return reinterpret_cast<LRESULT>(b->image);
    // The previous handle goes back to the caller, and the button does not delete it. The picture
    // shows only if the style also has BS_BITMAP or BS_ICON.
    case BM_SETIMAGE: {
      HANDLE old = b->image;
      b->imageType = static_cast<UINT>(wp);
      b->image = reinterpret_cast<HANDLE>(lp);
      redraw(h);
      return reinterpret_cast<LRESULT>(old);
    }
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace platform::ctl
