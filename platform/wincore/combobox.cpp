// The "ComboBox" class: an edit (simple and drop-down kinds) or a drawn
// selection field (drop-down list), with a list that is a child (simple)
// or a popup shown below the field.
#include <algorithm>
#include <cstring>

#include "platform/wincore/controls_impl.h"

namespace platform::ctl {

namespace {

// High word of a WM_COMMAND from the list that makes comboBoxProc close it and keep the selection;
// kDismissed closes it and puts the earlier selection back.
constexpr WORD kPicked = 0x7F01;
constexpr WORD kDismissed = 0x7F02;

// State kept for one combo box window, made at WM_NCCREATE and dropped at WM_NCDESTROY. Either
// handle may be null: edit for a drop-down list, and both until WM_CREATE has made the parts.
struct Combo {
  HWND edit = nullptr;
  HWND list = nullptr;
  // The procedure the edit had before editSubclass replaced it; everything the subclass does not
  // take goes there.
  WNDPROC editProc = nullptr;
  bool dropped = false;
  // Text line or item height plus 8 pixels of frame and padding. CB_GETITEMHEIGHT takes the 8 off
  // again, so every place that sets this must add it.
  int fieldHeight = 20;
  // Height of the field and the open list together, taken from the creation height. dropDown
  // subtracts fieldHeight to get the list's share.
  int droppedHeight = 100;
  // A lower bound only: the list is never narrower than the field, so 0 means the field's own
  // width.
  int droppedWidth = 0;
  HFONT font = nullptr;
  // Stays true while the focus is in the list, so coming back from there sends no second
  // CBN_SETFOCUS.
  bool focus = false;
  bool extendedUi = false;
  // True only while a mouse press is being handled; paint needs both this and dropped to show the
  // button pressed.
  bool buttonDown = false;
  // Selection when the list opened, which a cancelled closeUp restores; -1 means nothing was
  // selected.
  int selAtDrop = -1;
  DWORD built = 0;  // the kind and sort style the parts were made for
};

// The table is allocated once and never freed, so windows that go away during program exit can
// still look up their state.
StateTable<Combo>& table() {
  static auto* t = new StateTable<Combo>;
  return *t;
}

// The low two bits hold the kind as a number, not as flags: CBS_SIMPLE is 1, CBS_DROPDOWN 2 and
// CBS_DROPDOWNLIST 3. Compare the result with ==, since testing for the bit of CBS_SIMPLE would
// match a drop-down list too.
DWORD kindOf(DWORD style) { return style & 3; }
DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }

int buttonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

// Measures with the font selected into a window DC and puts the old font back before the DC goes.
// Without a DC it answers 16.
int fontLine(HWND h, HFONT font) {
  WindowDc w(h);
  if (!w.dc) return 16;
  HGDIOBJ old = SelectObject(w.dc, fontOr(font));
  const int lh = lineHeight(w.dc);
  SelectObject(w.dc, old);
  return lh;
}

// The button sits 2 pixels inside the client area. In a client 100 wide with a 17-pixel scroll bar
// it runs from 81 to 98; in a very narrow box the left edge stops at the client's own.
RECT buttonRect(HWND h) {
  RECT r = clientRectOf(h);
  return RECT{std::max<LONG>(r.left, r.right - 2 - buttonWidth()), r.top + 2, r.right - 2, r.bottom - 2};
}

int curSel(const Combo& c) { return static_cast<int>(SendMessage(c.list, LB_GETCURSEL, 0, 0)); }

// LB_GETTEXT also writes a closing zero, so the buffer gets one byte more than the length and is
// cut back afterwards. A bad index makes the length negative and gives an empty string.
std::string itemText(const Combo& c, int i) {
  const auto n = static_cast<int>(SendMessage(c.list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0));
  if (n < 0) return {};
  std::string s(static_cast<size_t>(n) + 1, '\0');
  SendMessage(c.list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(n));
  return s;
}

// An owner-drawn list without CBS_HASSTRINGS holds only data values, so its items must not be read
// or searched as text.
bool hasStrings(HWND h) {
  const DWORD s = styleOf(h);
  return !(s & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (s & CBS_HASSTRINGS);
}

// The edit (or the drawn field) shows the list's current item.
void showSelection(HWND h, Combo& c) {
  const int i = curSel(c);
  if (c.edit) {
    // With no selection, or items without text, the edit is emptied instead of keeping what it
    // showed before.
    const std::string t = i >= 0 && hasStrings(h) ? itemText(c, i) : std::string();
    SendMessage(c.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
    SendMessage(c.edit, EM_SETSEL, 0, -1);
  }
  redraw(h);
}

// Places only what lies inside the window: a simple combo's edit above its list, or a drop-down's
// edit 3 pixels in and clear of the button. At 120 wide with a 17-pixel button that edit is 97
// wide. The popup list is placed by dropDown each time it opens.
void layoutChildren(HWND h, Combo& c) {
  const RECT r = clientRectOf(h);
  const DWORD kind = kindOf(styleOf(h));
  if (kind == CBS_SIMPLE) {
    if (c.edit) MoveWindow(c.edit, 0, 0, r.right, c.fieldHeight, TRUE);
    if (c.list) MoveWindow(c.list, 0, c.fieldHeight, r.right, std::max<LONG>(0, r.bottom - c.fieldHeight), TRUE);
  } else if (c.edit) {
    MoveWindow(c.edit, 3, 3, std::max<LONG>(0, r.right - 6 - buttonWidth()), std::max<LONG>(0, r.bottom - 6), TRUE);
  }
}

// Hides the popup and tells the owner, CBN_CLOSEUP first and then whether the choice stands.
// Calling it with the list closed does nothing, so callers need not check.
void closeUp(HWND h, Combo& c, bool ok) {
  if (!c.dropped) return;
  // Cleared before the capture and the window change, because both can send messages that lead
  // back here; a nested call then returns at once.
  c.dropped = false;
  if (GetCapture() == c.list) ReleaseCapture();
  ShowWindow(c.list, SW_HIDE);
  redraw(h);
  if (!ok) {
    // The selection goes back to what it was.
    if (curSel(c) != c.selAtDrop) {
      // This puts the old item back without a CBN_SELCHANGE. A selAtDrop of -1 clears the
      // selection, and showSelection then empties the edit.
      SendMessage(c.list, LB_SETCURSEL, static_cast<WPARAM>(c.selAtDrop), 0);
      showSelection(h, c);
    }
  }
  notify(h, CBN_CLOSEUP);
  // The owner may destroy the combo box while it handles CBN_CLOSEUP, hence the check before the
  // second notification.
  if (IsWindow(h)) notify(h, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
}

// Opens the popup under the field. Simple, disabled and already open boxes are left alone.
void dropDown(HWND h, Combo& c) {
  if (c.dropped || kindOf(styleOf(h)) == CBS_SIMPLE || !IsWindowEnabled(h)) return;
  // Sent before the list is read, since owners often fill it in this handler: the selection, item
  // count and height below must see the new items. The handler may also destroy the box.
  notify(h, CBN_DROPDOWN);
  if (!IsWindow(h)) return;
  if (c.edit && hasStrings(h)) {
    // The list starts at the item that the typed text names.
    const std::string t = textOf(c.edit);
    // Starting at -1 searches the whole list. Text that matches no item gives -1, which the next
    // line uses to clear the selection.
    const auto at = SendMessage(c.list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(t.c_str()));
    SendMessage(c.list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
  // Taken after the match above, so a cancel returns to the item named by the typed text, not to
  // an older selection.
  c.selAtDrop = curSel(c);
  RECT wr{0, 0, 0, 0};
  GetWindowRect(h, &wr);
  const int width = std::max<int>(c.droppedWidth, wr.right - wr.left);
  const auto count = static_cast<int>(SendMessage(c.list, LB_GETCOUNT, 0, 0));
  const auto ih = static_cast<int>(SendMessage(c.list, LB_GETITEMHEIGHT, 0, 0));
  // The 2 pixels are the list's border. At least one item fits, even when droppedHeight leaves
  // less room than that.
  int height = std::max(ih + 2, c.droppedHeight - c.fieldHeight);
  // This only shrinks a list with few items. With droppedHeight 100, fieldHeight 24 and items of
  // 16, the room is 76: three items need 3 * 16 + 2 = 50 and get 50, while ten would need 162 and
  // get 76. An empty list keeps the height of one item.
  if (!(styleOf(h) & CBS_NOINTEGRALHEIGHT) && ih > 0)
    height = std::min(height, std::max(1, count) * ih + 2);
  // Without activation the owner's window stays the active one while the list is open.
  SetWindowPos(c.list, HWND_TOP, wr.left, wr.bottom, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  c.dropped = true;
  // The capture brings the list the mouse input from outside its own area too, for as long as it
  // is open. closeUp gives it back.
  SetCapture(c.list);
  redraw(h);
}

// The path for keys, typed letters and the wheel. The index is clamped, so callers may pass one
// outside the list, and the owner hears only of a real change: Up on the first item does nothing.
void selectAndNotify(HWND h, Combo& c, int i) {
  const auto count = static_cast<int>(SendMessage(c.list, LB_GETCOUNT, 0, 0));
  if (count == 0) return;
  i = std::clamp(i, 0, count - 1);
  if (i == curSel(c)) return;
  SendMessage(c.list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
  showSelection(h, c);
  notify(h, CBN_SELCHANGE);
}

// Keys that a combo box takes for itself, from its own window or its edit.
bool comboKey(HWND h, Combo& c, int vk, bool alt) {
  const DWORD kind = kindOf(styleOf(h));
  // VK_F1 + 3 is F4. A simple combo has nothing to open, so the key goes back to the caller.
  if (vk == VK_F1 + 3 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
    if (kind == CBS_SIMPLE) return false;
    if (c.dropped) closeUp(h, c, true);
    else dropDown(h, c);
    return true;
  }
  // Return keeps the selection and Escape undoes it, but only while the list is open; otherwise
  // both stay free for the caller.
  if (c.dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
    closeUp(h, c, vk == VK_RETURN);
    return true;
  }
  const int cur = curSel(c);
  switch (vk) {
    case VK_UP: selectAndNotify(h, c, cur < 0 ? 0 : cur - 1); return true;
    case VK_DOWN:
      if (c.extendedUi && !c.dropped && kind != CBS_SIMPLE) {
        dropDown(h, c);
        return true;
      }
      selectAndNotify(h, c, cur < 0 ? 0 : cur + 1);
      return true;
    // A page is a fixed 8 items, whatever the list's height. From item 3, Page Up asks for -5 and
    // the clamp makes it 0.
    case VK_PRIOR: selectAndNotify(h, c, cur - 8); return true;
    case VK_NEXT: selectAndNotify(h, c, cur + 8); return true;
    case VK_HOME:
      // In a box with an edit, Home and End belong to the caret.
      if (c.edit) return false;
      selectAndNotify(h, c, 0);
      return true;
    case VK_END:
      if (c.edit) return false;
      selectAndNotify(h, c, static_cast<int>(SendMessage(c.list, LB_GETCOUNT, 0, 0)) - 1);
      return true;
    default: return false;
  }
}

// Sits in front of the edit's own procedure. It offers keys to comboKey first and turns focus
// changes of the edit into those of the combo box, whose state it finds through the parent window.
LRESULT editSubclass(HWND e, UINT msg, WPARAM wp, LPARAM lp) {
  HWND combo = GetParent(e);
  auto c = table().get(combo);
  // The edit can still get messages when the combo's state is gone or restyle has cleared
  // editProc, so the standard edit procedure stands in.
  WNDPROC base = c && c->editProc ? c->editProc : editProc;
  if (!c) return CallWindowProc(base, e, msg, wp, lp);
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (comboKey(combo, *c, static_cast<int>(wp), msg == WM_SYSKEYDOWN)) return 0;
      break;
    case WM_CHAR:
      if (c->dropped && (wp == '\r' || wp == 0x1B)) return 0;
      break;
    case WM_GETDLGCODE: {
      LRESULT code = CallWindowProc(base, e, msg, wp, lp);
      // While the list is open, a dialog must not take Return or Escape for its default or Cancel
      // button.
      if (c->dropped) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_KILLFOCUS: {
      const LRESULT r = CallWindowProc(base, e, msg, wp, lp);
      HWND to = reinterpret_cast<HWND>(wp);
      // Moving into the box's own list does not count as leaving. The combo box may also be gone
      // after the base procedure has run.
      if (to != c->list && IsWindow(combo)) {
        closeUp(combo, *c, true);
        c->focus = false;
        notify(combo, CBN_KILLFOCUS);
      }
      return r;
    }
    case WM_SETFOCUS: {
      const LRESULT r = CallWindowProc(base, e, msg, wp, lp);
      if (!c->focus) {
        c->focus = true;
        notify(combo, CBN_SETFOCUS);
      }
      return r;
    }
    default:
      break;
  }
  return CallWindowProc(base, e, msg, wp, lp);
}

// Draws the frame, the button and, for a drop-down list, the selected item. A simple combo gets
// only a background, as its child windows draw themselves.
void paint(HWND h, HDC dc, Combo& c) {
  const DWORD s = styleOf(h);
  const DWORD kind = kindOf(s);
  RECT r = clientRectOf(h);
  HGDIOBJ oldFont = SelectObject(dc, fontOr(c.font));
  if (kind == CBS_SIMPLE) {
    fillRect(dc, r, sys(COLOR_3DFACE));
    SelectObject(dc, oldFont);
    return;
  }
  const bool enabled = IsWindowEnabled(h);
  HBRUSH bg = controlColors(h, dc, kind == CBS_DROPDOWNLIST ? WM_CTLCOLORLISTBOX : WM_CTLCOLOREDIT);
  // Has to be read right after controlColors, as it is the text colour which that call left in the
  // DC.
  const COLORREF text = GetTextColor(dc);
  FillRect(dc, &r, enabled ? bg : GetSysColorBrush(COLOR_3DFACE));
  RECT e = r;
  DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  const RECT br = buttonRect(h);
  fillRect(dc, br, sys(COLOR_3DFACE));
  RECT be = br;
  if (c.buttonDown && c.dropped) frameRect(dc, be, sys(COLOR_3DSHADOW));
  else DrawEdge(dc, &be, EDGE_RAISED, BF_RECT);
  // The arrow.
  const int cx = (br.left + br.right) / 2 + (c.buttonDown && c.dropped ? 1 : 0);
  const int cy = (br.top + br.bottom) / 2 + (c.buttonDown && c.dropped ? 1 : 0);
  const COLORREF arrow = enabled ? sys(COLOR_BTNTEXT) : sys(COLOR_GRAYTEXT);
  // Four rows, each a pixel shorter at both ends, make the triangle: spans of 7, 5, 3 and 1.
  for (int i = 0; i < 4; ++i) line(dc, cx - 3 + i, cy - 1 + i, cx + 4 - i, cy - 1 + i, arrow);
  if (kind == CBS_DROPDOWNLIST) {
    RECT field{e.left + 1, e.top + 1, br.left - 1, e.bottom - 1};
    const int i = curSel(c);
    // With the list open the highlight belongs there, so the field is drawn plain.
    const bool hilite = c.focus && !c.dropped;
    if (s & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
      DRAWITEMSTRUCT d{};
      d.CtlType = ODT_COMBOBOX;
      d.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
      // With no selection the owner is still asked to draw; itemID is then -1 as an unsigned value
      // and itemData is 0.
      d.itemID = static_cast<UINT>(i);
      d.itemAction = ODA_DRAWENTIRE;
      d.itemState = ODS_COMBOBOXEDIT | (hilite ? ODS_SELECTED | ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
      d.hwndItem = h;
      d.hDC = dc;
      d.rcItem = field;
      d.itemData = i >= 0 ? static_cast<ULONG_PTR>(SendMessage(c.list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)) : 0;
      if (HWND t = notifyTarget(h)) SendMessage(t, WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
    } else {
      if (hilite) fillRect(dc, field, sys(COLOR_HIGHLIGHT));
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, hilite ? sys(COLOR_HIGHLIGHTTEXT) : enabled ? text : sys(COLOR_GRAYTEXT));
      if (i >= 0) {
        const std::string t = itemText(c, i);
        RECT tr = field;
        tr.left += 2;
        DrawText(dc, t.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
      }
      if (hilite) DrawFocusRect(dc, &field);
    }
  }
  SelectObject(dc, oldFont);
}

// Hands a CB_ message to the list under its LB_ name. Answers go back unchanged, which works
// because LB_ERR and CB_ERR are both -1.
LRESULT forward(const Combo& c, UINT msg, WPARAM wp, LPARAM lp) {
  return c.list ? SendMessage(c.list, msg, wp, lp) : CB_ERR;
}

// Creates the edit and puts editSubclass in front of it. Used at creation, and by restyle when a
// drop-down list becomes a kind with an edit.
bool makeEdit(HWND h, Combo& c, DWORD s, const char* text) {
  DWORD editStyle = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
  if (s & CBS_UPPERCASE) editStyle |= ES_UPPERCASE;
  if (s & CBS_LOWERCASE) editStyle |= ES_LOWERCASE;
  if (kindOf(s) == CBS_SIMPLE) editStyle |= WS_BORDER;
  // c.edit is set only once the call returns, so notifications the edit sends while it is being
  // made match no part in WM_COMMAND and do not reach the owner.
  c.edit = CreateWindowEx(0, "Edit", text ? text : "", editStyle, 0, 0, 10, 10, h,
                          reinterpret_cast<HMENU>(static_cast<intptr_t>(kComboEditId)),
                          reinterpret_cast<HINSTANCE>(GetWindowLongPtr(h, GWLP_HINSTANCE)), nullptr);
  if (!c.edit) return false;
  if (c.font) SendMessage(c.edit, WM_SETFONT, reinterpret_cast<WPARAM>(c.font), FALSE);
  // Saved before the replacement, because editSubclass needs it from its first message on.
  c.editProc = reinterpret_cast<WNDPROC>(GetWindowLongPtr(c.edit, GWLP_WNDPROC));
  SetWindowLongPtr(c.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&editSubclass));
  return true;
}

// A style changed after WM_CREATE (a subclass's ModifyStyle): a drop-down
// list loses its edit part, a drop-down gains one, and the list's sort
// style follows CBS_SORT (entries already in keep their places). A simple
// combo's list stays where it is.
void restyle(HWND h, Combo& c, DWORD s) {
  const DWORD was = c.built;
  // Recorded before any change is made: the calls below send messages back to comboBoxProc, which
  // would otherwise see the same difference and start restyle again.
  c.built = s & (3 | CBS_SORT);
  if ((was ^ s) & CBS_SORT) {
    const DWORD ls = static_cast<DWORD>(GetWindowLong(c.list, GWL_STYLE));
    SetWindowLong(c.list, GWL_STYLE, static_cast<LONG>((ls & ~LBS_SORT) | ((s & CBS_SORT) ? LBS_SORT : 0)));
  }
  const bool wantsEdit = kindOf(s) != CBS_DROPDOWNLIST;
  if (c.edit && !wantsEdit) {
    HWND edit = c.edit;
    // Both fields are cleared before DestroyWindow, so messages sent while the edit goes away no
    // longer find it as a part of this box.
    c.edit = nullptr;
    c.editProc = nullptr;
    DestroyWindow(edit);
  } else if (!c.edit && wantsEdit) {
    const LRESULT sel = SendMessage(c.list, LB_GETCURSEL, 0, 0);
    makeEdit(h, c, s, "");
    if (sel >= 0) showSelection(h, c);
  }
  layoutChildren(h, c);
  InvalidateRect(h, nullptr, TRUE);
}

}  // namespace

LRESULT comboBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto c = table().make(h);
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
    // Must be noted here, as WM_CREATE shrinks a drop-down's window to the field and the height
    // asked for would be lost.
    c->droppedHeight = cs->cy;
    // WS_VSCROLL is for its list; the box itself has no bars.
    if (cs->style & (WS_VSCROLL | WS_HSCROLL))
      SetWindowLong(h, GWL_STYLE, static_cast<LONG>(static_cast<DWORD>(cs->style) & ~(WS_VSCROLL | WS_HSCROLL)));
    return DefWindowProc(h, msg, wp, lp);
  }
  // Messages that come before WM_NCCREATE or after WM_NCDESTROY have no state and get the default
  // handling.
  auto cref = table().get(h);
  if (!cref) return DefWindowProc(h, msg, wp, lp);
  Combo& c = *cref;
  const DWORD s = styleOf(h);
  const DWORD kind = kindOf(s);
  // Compared on every message except creation and teardown, so a changed kind or sort style takes
  // effect before the message is handled.
  if (c.list && msg != WM_CREATE && msg != WM_DESTROY && msg != WM_NCDESTROY && (s & (3 | CBS_SORT)) != c.built)
    restyle(h, c, s);
  switch (msg) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
      c.built = s & (3 | CBS_SORT);  // before the parts, whose creation reports here
      c.fieldHeight = fontLine(h, c.font) + 8;
      // LBS_NOINTEGRALHEIGHT stops the list from rounding its own height, which dropDown and
      // layoutChildren work out.
      DWORD listStyle = LBS_NOTIFY | WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT;
      if (s & CBS_SORT) listStyle |= LBS_SORT;
      if (s & CBS_OWNERDRAWFIXED) listStyle |= LBS_OWNERDRAWFIXED;
      if (s & CBS_OWNERDRAWVARIABLE) listStyle |= LBS_OWNERDRAWVARIABLE;
      if (s & CBS_HASSTRINGS) listStyle |= LBS_HASSTRINGS;
      if (s & CBS_DISABLENOSCROLL) listStyle |= LBS_DISABLENOSCROLL;
      if (kind == CBS_SIMPLE) {
        c.list = CreateWindowEx(0, "ComboLBox", "", WS_CHILD | WS_VISIBLE | listStyle, 0, c.fieldHeight,
                                cs->cx, std::max(0, cs->cy - c.fieldHeight), h,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(kComboListId)), cs->hInstance, h);
      } else {
        // Created without WS_VISIBLE, so it stays hidden until dropDown. As a popup it can reach
        // beyond the combo's own window, which a child could not.
        c.list = CreateWindowEx(WS_EX_TOOLWINDOW, "ComboLBox", "", WS_POPUP | listStyle, 0, 0, cs->cx,
                                std::max(20, cs->cy - c.fieldHeight), h, nullptr, cs->hInstance, h);
        // Only the field stays visible: a box created 100 high with a field of 24 becomes 24 high
        // and leaves 76 to the list.
        SetWindowPos(h, nullptr, 0, 0, cs->cx, c.fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      if (!c.list) return -1;
      if (kind != CBS_DROPDOWNLIST && !makeEdit(h, c, s, cs->lpszName)) return -1;
      if (s & CBS_OWNERDRAWFIXED) {
        // The selection field and the items: one question each.
        for (int item : {-1, 0}) {
          // The 16 is the height that holds if the owner does not answer. Item -1 asks about the
          // selection field, item 0 about the rows of the list.
          MEASUREITEMSTRUCT mi{ODT_COMBOBOX, static_cast<UINT>(GetDlgCtrlID(h)), static_cast<UINT>(item), 0, 16, 0};
          if (HWND t = notifyTarget(h)) SendMessage(t, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
          if (item == -1) {
            c.fieldHeight = static_cast<int>(mi.itemHeight) + 8;
            if (kind != CBS_SIMPLE)
              SetWindowPos(h, nullptr, 0, 0, cs->cx, c.fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
          } else {
            SendMessage(c.list, LB_SETITEMHEIGHT, 0, static_cast<LPARAM>(mi.itemHeight));
          }
        }
      }
      layoutChildren(h, c);
      return 0;
    }
    case WM_DESTROY:
      // The popup is not a child and is destroyed here; a simple combo's list goes with its
      // parent.
      if (c.list && (GetWindowLong(c.list, GWL_STYLE) & WS_POPUP)) DestroyWindow(c.list);
      return 0;
    case WM_NCDESTROY:
      table().drop(h);
      forgetNotifyTarget(h);
      return DefWindowProc(h, msg, wp, lp);
    case WM_ERASEBKGND:
      // paint fills the whole client area, so a separate erase would only add flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) paint(h, dc, c);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_SIZE:
      layoutChildren(h, c);
      redraw(h);
      return 0;
    case WM_SETFONT: {
      c.font = reinterpret_cast<HFONT>(wp);
      if (c.edit) SendMessage(c.edit, WM_SETFONT, wp, lp);
      if (c.list) SendMessage(c.list, WM_SETFONT, wp, lp);
      // Owner-drawn boxes keep the height their owner gave, whatever the font.
      if (!(s & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))) {
        c.fieldHeight = fontLine(h, c.font) + 8;
        if (kind != CBS_SIMPLE) {
          RECT wr{0, 0, 0, 0};
          GetWindowRect(h, &wr);
          SetWindowPos(h, nullptr, 0, 0, wr.right - wr.left, c.fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
      }
      layoutChildren(h, c);
      redraw(h);
      return 0;
    }
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(c.font);
    case WM_ENABLE:
      if (c.edit) EnableWindow(c.edit, static_cast<BOOL>(wp));
      if (c.list) EnableWindow(c.list, static_cast<BOOL>(wp));
      // A box disabled while open closes as if cancelled, so the earlier selection returns.
      if (!wp) closeUp(h, c, false);
      redraw(h);
      return 0;
    case WM_SETTEXT: {
      DefWindowProc(h, msg, wp, lp);
      if (c.edit) return SendMessage(c.edit, WM_SETTEXT, wp, lp);
      // Without an edit, setting the text means selecting the item with exactly that text; if
      // there is none, the selection stays as it was.
      const auto at = SendMessage(c.list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lp);
      if (at < 0) return CB_ERR;
      SendMessage(c.list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
      redraw(h);
      return TRUE;
    }
    case WM_GETTEXT: {
      if (c.edit) return SendMessage(c.edit, WM_GETTEXT, wp, lp);
      char* buf = reinterpret_cast<char*>(lp);
      if (!buf || wp == 0) return 0;
      const int i = curSel(c);
      const std::string t = i >= 0 && hasStrings(h) ? itemText(c, i) : std::string();
      // The size in wp counts the closing zero: with 5, "Helvetica" comes back as "Helv" and the
      // answer is 4. A size of 0 was turned away above, since the subtraction would wrap around.
      const size_t n = std::min(t.size(), static_cast<size_t>(wp) - 1);
      std::memcpy(buf, t.data(), n);
      buf[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      if (c.edit) return SendMessage(c.edit, WM_GETTEXTLENGTH, 0, 0);
      const int i = curSel(c);
      return i >= 0 && hasStrings(h) ? static_cast<LRESULT>(itemText(c, i).size()) : 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (c.dropped ? DLGC_WANTALLKEYS : 0);
    case WM_SETFOCUS:
      // The edit takes the focus in place of the box, and editSubclass then sends CBN_SETFOCUS.
      // The handle is tested again because focus handlers can remove the edit.
      if (c.edit) {
        SetFocus(c.edit);
        if (c.edit && IsWindow(c.edit)) SendMessage(c.edit, EM_SETSEL, 0, -1);
        return 0;
      }
      c.focus = true;
      redraw(h);
      notify(h, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // With an edit, this is only the focus passing on to it; the real leaving is seen in
      // editSubclass.
      if (c.edit) return 0;
      if (reinterpret_cast<HWND>(wp) == c.list) return 0;
      closeUp(h, c, true);
      c.focus = false;
      redraw(h);
      notify(h, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (kind == CBS_SIMPLE) return 0;
      SetFocus(c.edit ? c.edit : h);
      if (!IsWindow(h)) return 0;
      const RECT br = buttonRect(h);
      // A drop-down list opens from anywhere in the field, a drop-down only from its button, as a
      // click elsewhere belongs to the edit.
      if (kind == CBS_DROPDOWNLIST || PtInRect(&br, p)) {
        c.buttonDown = true;
        if (c.dropped) closeUp(h, c, true);
        else dropDown(h, c);
        c.buttonDown = false;
      }
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (comboKey(h, c, static_cast<int>(wp), msg == WM_SYSKEYDOWN)) return 0;
      return msg == WM_SYSKEYDOWN ? DefWindowProc(h, msg, wp, lp) : 0;
    case WM_CHAR:
      if (!c.edit && wp >= 0x20 && hasStrings(h)) {
        const std::string prefix(1, static_cast<char>(wp));
        // The search begins after the current item and wraps round, so pressing the same letter
        // again steps through the items that start with it.
        const auto at = SendMessage(c.list, LB_FINDSTRING, static_cast<WPARAM>(curSel(c)),
                                    reinterpret_cast<LPARAM>(prefix.c_str()));
        if (at >= 0) selectAndNotify(h, c, static_cast<int>(at));
      }
      return 0;
    case WM_MOUSEWHEEL:
      if (!c.dropped) {
        const int delta = static_cast<SHORT>(HIWORD(wp));
        // One item per message, however large the delta.
        selectAndNotify(h, c, curSel(c) + (delta > 0 ? -1 : 1));
      } else {
        SendMessage(c.list, msg, wp, lp);
      }
      return 0;
    // Turns the notifications of the parts into CBN_ codes for the owner, who never has to know
    // the child windows.
    case WM_COMMAND: {
      HWND from = reinterpret_cast<HWND>(lp);
      const WORD code = HIWORD(wp);
      if (from == c.list) {
        switch (code) {
          case LBN_SELCHANGE:
            showSelection(h, c);
            notify(h, CBN_SELCHANGE);
            break;
          case LBN_DBLCLK:
            notify(h, CBN_DBLCLK);
            break;
          case kPicked:
            closeUp(h, c, true);
            break;
          case kDismissed:
            closeUp(h, c, false);
            break;
          default:
            break;
        }
      } else if (from && from == c.edit) {
        if (code == EN_CHANGE) notify(h, CBN_EDITCHANGE);
        else if (code == EN_UPDATE) notify(h, CBN_EDITUPDATE);
      }
      return 0;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
      // The parent colours the parts of the combo box.
      if (HWND t = notifyTarget(h)) return SendMessage(t, msg, wp, reinterpret_cast<LPARAM>(h));
      return 0;
    // ----- CB_* -----
    case CB_ADDSTRING: return forward(c, LB_ADDSTRING, wp, lp);
    case CB_INSERTSTRING: return forward(c, LB_INSERTSTRING, wp, lp);
    case CB_DELETESTRING: {
      const LRESULT r = forward(c, LB_DELETESTRING, wp, lp);
      // The deleted item may be the one shown in the drawn field. The text of an edit is left
      // alone.
      redraw(h);
      return r;
    }
    case CB_GETCOUNT: return forward(c, LB_GETCOUNT, wp, lp);
    case CB_GETCURSEL: return forward(c, LB_GETCURSEL, wp, lp);
    case CB_SETCURSEL: {
      const LRESULT r = forward(c, LB_SETCURSEL, wp, lp);
      // Index -1 clears the selection and the list answers with an error, so a negative result
      // empties the edit.
      if (c.edit && r < 0) SendMessage(c.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
      else showSelection(h, c);
      return r;
    }
    case CB_GETLBTEXT: return forward(c, LB_GETTEXT, wp, lp);
    case CB_GETLBTEXTLEN: return forward(c, LB_GETTEXTLEN, wp, lp);
    case CB_RESETCONTENT:
      forward(c, LB_RESETCONTENT, 0, 0);
      if (c.edit) SendMessage(c.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
      redraw(h);
      return CB_OKAY;
    case CB_FINDSTRING: return forward(c, LB_FINDSTRING, wp, lp);
    case CB_FINDSTRINGEXACT: return forward(c, LB_FINDSTRINGEXACT, wp, lp);
    case CB_SELECTSTRING: {
      const LRESULT at = forward(c, LB_FINDSTRING, wp, lp);
      if (at < 0) return CB_ERR;
      SendMessage(c.list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
      showSelection(h, c);
      return at;
    }
    case CB_GETITEMDATA: return forward(c, LB_GETITEMDATA, wp, lp);
    case CB_SETITEMDATA: return forward(c, LB_SETITEMDATA, wp, lp);
    case CB_DIR: return forward(c, LB_DIR, wp, lp);
    case CB_GETTOPINDEX: return forward(c, LB_GETTOPINDEX, wp, lp);
    case CB_SETTOPINDEX: return forward(c, LB_SETTOPINDEX, wp, lp);
    case CB_INITSTORAGE: return forward(c, LB_INITSTORAGE, wp, lp);
    case CB_SETITEMHEIGHT:
      // Index -1 stands for the selection field: a height of 16 gives a fieldHeight of 24, and
      // CB_GETITEMHEIGHT answers 16 again.
      if (static_cast<intptr_t>(wp) == -1) {
        c.fieldHeight = static_cast<int>(lp) + 8;
        if (kind != CBS_SIMPLE) {
          RECT wr{0, 0, 0, 0};
          GetWindowRect(h, &wr);
          SetWindowPos(h, nullptr, 0, 0, wr.right - wr.left, c.fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        layoutChildren(h, c);
        return CB_OKAY;
      }
      return forward(c, LB_SETITEMHEIGHT, wp, lp);
    case CB_GETITEMHEIGHT:
      if (static_cast<intptr_t>(wp) == -1) return c.fieldHeight - 8;
      return forward(c, LB_GETITEMHEIGHT, wp, lp);
    case CB_LIMITTEXT:
      if (!c.edit) return CB_ERR;
      SendMessage(c.edit, EM_LIMITTEXT, wp, 0);
      return TRUE;
    case CB_GETEDITSEL:
      if (!c.edit) return CB_ERR;
      return SendMessage(c.edit, EM_GETSEL, wp, lp);
    case CB_SETEDITSEL:
      if (!c.edit) return CB_ERR;
      // Start and end come packed as two 16-bit halves. The casts keep the sign, so 0xFFFF arrives
      // as -1, and a start of 0 with an end of -1 selects everything.
      SendMessage(c.edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lp)))),
                  static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lp))));
      return TRUE;
    case CB_SHOWDROPDOWN:
      if (wp) dropDown(h, c);
      else closeUp(h, c, true);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return c.dropped;
    case CB_GETDROPPEDCONTROLRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r) return CB_ERR;
      GetWindowRect(h, r);
      // Reports the full room for field and list. The open list can be shorter, since dropDown
      // trims it to its items.
      if (kind != CBS_SIMPLE) r->bottom = r->top + std::max(c.droppedHeight, c.fieldHeight);
      return TRUE;
    }
    case CB_SETEXTENDEDUI:
      c.extendedUi = wp != 0;
      return CB_OKAY;
    case CB_GETEXTENDEDUI:
      return c.extendedUi;
    case CB_GETDROPPEDWIDTH: {
      RECT wr{0, 0, 0, 0};
      GetWindowRect(h, &wr);
      return std::max<LRESULT>(c.droppedWidth, wr.right - wr.left);
    }
    case CB_SETDROPPEDWIDTH:
      // Takes effect the next time the list opens; one already open keeps its width.
      c.droppedWidth = static_cast<int>(static_cast<intptr_t>(wp));
      return c.droppedWidth;
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace platform::ctl
