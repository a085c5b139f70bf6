// Dialog windows: creation from templates, the default dialog procedure,
// the dialog keyboard, the item helpers, modal runs through the hook, the
// message box dialog and the window layer's default modal handler.
#include <QApplication>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <strings.h>

#include "platform/win32/msgbox.h"
#include "platform/wincore/controls_impl.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/help_info.h"
#include "platform/wincore/icons.h"
#include "platform/wincore/window_image.h"
#include "platform/wincore/window_impl.h"

namespace platform {

namespace {

using ctl::StateTable;

// The dialog state kept beside the window. It is made just after CreateWindowEx returns and
// dropped at WM_NCDESTROY, so messages sent during creation find none, and code that looks it up
// has to test for null.
struct Info {
  HFONT font = nullptr;
  // True when the dialog must delete the font itself. The stock font and a font handed in by
  // WM_SETFONT are not owned.
  bool ownFont = false;
  // Pixels for 4 horizontal and 8 vertical dialog units, taken from the font.
  SIZE base{8, 16};
  int defId = IDOK;
  // The control that had the focus when the dialog was deactivated. It may be gone by the time it
  // is wanted, so users check it with IsChild first.
  HWND savedFocus = nullptr;
  // Set by EndDialog, which hides the window but does not destroy it; the modal loop watches this
  // flag.
  bool ended = false;
  INT_PTR result = 0;
  // Tells EndDialog that an owner was disabled for this dialog and has to be enabled again.
  bool modal = false;
};

// The table is allocated on first use and not freed, so it can be reached during static
// initialisation and still exists while other statics are destroyed.
StateTable<Info>& dialogs() {
  static auto* t = new StateTable<Info>;
  return *t;
}

// Guards the set of addresses of the live DialogSession objects.
std::mutex sessionsMutex;
std::set<const void*>& sessions() {
  static auto* s = new std::set<const void*>;
  return *s;
}

// Compares without regard to case. If the class name can't be read the buffer stays empty, and no
// named class matches.
bool classIs(HWND h, const char* name) {
  char buf[64] = {};
  GetClassName(h, buf, sizeof buf);
  return strcasecmp(buf, name) == 0;
}

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }
DWORD exStyleOf(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_EXSTYLE)); }

// A QCoreApplication or QGuiApplication is not enough here: windows are run only on the thread of
// a full QApplication.
bool guiThread() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return app && app->thread() == QThread::currentThread();
}

// Called both at load and before each creation, so the class exists whichever comes first.
// DLGWINDOWEXTRA reserves the window slots for the dialog procedure, its message result and its
// user pointer, which the code below reads and writes.
void registerDialogClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
    wc.lpfnWndProc = DefDlgProc;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = WC_DIALOG;
    RegisterClass(&wc);
  });
}

// The controls of a dialog in z-order, going into children that hold
// controls of their own (WS_EX_CONTROLPARENT).
void collect(HWND parent, std::vector<HWND>& out) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    // An open control parent is replaced by its children and is not listed itself. A hidden or
    // disabled one is listed as a single entry, which usable() then refuses, so the keyboard can't
    // enter its children.
    if ((exStyleOf(c) & WS_EX_CONTROLPARENT) && (styleOf(c) & WS_VISIBLE) && !(styleOf(c) & WS_DISABLED)) {
      collect(c, out);
    } else {
      out.push_back(c);
    }
  }
}

// Shown and enabled by its own style (its dialog may still be hidden).
bool usable(HWND c) { return (styleOf(c) & WS_VISIBLE) && !(styleOf(c) & WS_DISABLED); }

// The control of the dialog that holds h (h, or an ancestor of h that is a
// direct item of the dialog or of a control parent).
HWND itemOf(HWND dialog, HWND h) {
  // The focus may sit deeper than the listed controls, for instance in the edit inside a combo
  // box. Walking up from there finds the listed control; a null h or a window outside the dialog
  // gives null.
  std::vector<HWND> all;
  collect(dialog, all);
  for (HWND x = h; x && x != dialog; x = GetParent(x))
    if (std::find(all.begin(), all.end(), x) != all.end()) return x;
  return nullptr;
}

// Focus to a control as the dialog does it: an edit gets its text selected.
void focusControl(HWND dialog, HWND c) {
  if (!c) return;
  // Moving the focus runs handlers that may destroy the control, so it is tested again before it
  // is asked for its dialog code.
  SetFocus(c);
  if (IsWindow(c) && (SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)) SendMessage(c, EM_SETSEL, 0, -1);
  (void)dialog;
}

// Puts a control below its siblings. In a dialog that is not shown yet
// nothing on the screen moves, so the control is restacked without the
// position messages (two full dispatches for each control of a template).
void lowerControl(HWND dialog, HWND c) {
  // A control without a wincore window takes the SetWindowPos path as well, whether or not the
  // dialog is shown.
  wincore::Window* w = wincore::windowOfQuiet(c);
  if (!w || IsWindowVisible(dialog)) {
    SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return;
  }
  wincore::placeInZOrder(w, HWND_BOTTOM);
  wincore::syncStackingOf(w);
}

// Default push button look follows the focus: a focused push button is the
// default; elsewhere the dialog's default id is.
void showDefault(HWND dialog, HWND focus) {
  // Changes only the look of the buttons, not defId. With defId 1 and the focus in an edit, button
  // 1 is drawn as default; when the focus moves to button 2, that one takes the look and button 1
  // loses it, until the focus leaves the push buttons again.
  auto info = dialogs().get(dialog);
  if (!info) return;
  std::vector<HWND> all;
  collect(dialog, all);
  const bool focusIsPush = focus && (SendMessage(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
  for (HWND c : all) {
    // Only the button class answers the push-button codes.
    if (!classIs(c, "Button")) continue;
    const LRESULT code = SendMessage(c, WM_GETDLGCODE, 0, 0);
    if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) continue;
    const bool want = focusIsPush ? c == focus : GetDlgCtrlID(c) == info->defId;
    const bool is = (code & DLGC_DEFPUSHBUTTON) != 0;
    // Sending the style only on a difference spares the other buttons a needless redraw.
    if (want != is) SendMessage(c, BM_SETSTYLE, want ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
}

// The command goes out even when the dialog has no control with this id, with a null handle then.
// That is how Esc and the close box reach a dialog without a Cancel button.
void sendCommand(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(c));
}

LRESULT defaultDialog(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Null while the window is still being created, and for a window of this class that got no Info,
  // so each case below that uses it checks first.
  auto info = dialogs().get(h);
  switch (msg) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_ERASEBKGND: {
      // The brush is asked for with a message to the dialog itself, so its procedure can choose
      // the background. If it declines, the message comes back to this function and the cases
      // below answer with the face colour.
      auto brush = reinterpret_cast<HBRUSH>(SendMessage(h, WM_CTLCOLORDLG, wp, reinterpret_cast<LPARAM>(h)));
      if (!brush) brush = GetSysColorBrush(COLOR_3DFACE);
      RECT r{0, 0, 0, 0};
      GetClientRect(h, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, brush);
      return 1;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
      // Edits and list boxes are drawn on the window colour; the dialog, labels, buttons and
      // scroll bars are drawn on the face colour.
      const bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
      HDC dc = reinterpret_cast<HDC>(wp);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_3DFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_3DFACE));
    }
    case WM_CLOSE: {
      // Closing does not destroy the window. It becomes the Cancel command, and the dialog decides
      // what follows; a disabled Cancel button therefore blocks closing too.
      HWND cancel = GetDlgItem(h, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) {
        MessageBeep(0);
        return 0;
      }
      sendCommand(h, IDCANCEL);
      return 0;
    }
    case DM_GETDEFID:
      if (!info || !info->defId) return 0;
      // The low word carries the id and the high word the DC_HASDEFID mark. A defId of 0 answers
      // 0, which has no mark, and the Return key then falls back to IDOK.
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(info->defId), DC_HASDEFID));
    case DM_SETDEFID:
      if (info) {
        info->defId = static_cast<int>(wp);
        showDefault(h, GetFocus());
      }
      return TRUE;
    case WM_NEXTDLGCTL: {
      HWND to = nullptr;
      // The low word of lp chooses the meaning of wp: nonzero makes it the handle of the control
      // to focus, zero makes it a direction, where nonzero goes backwards.
      if (LOWORD(static_cast<uintptr_t>(lp))) {
        to = reinterpret_cast<HWND>(wp);
      } else {
        HWND from = itemOf(h, GetFocus());
        to = GetNextDlgTabItem(h, from, wp != 0);
      }
      if (to) {
        focusControl(h, to);
        showDefault(h, to);
      }
      return 0;
    }
    case WM_SETFOCUS: {
      // The dialog window does not keep the focus for itself. It goes back to the control that had
      // it before deactivation, or to the first tab stop when that one is gone.
      HWND to = info && info->savedFocus && IsChild(h, info->savedFocus) ? info->savedFocus
                                                                         : GetNextDlgTabItem(h, nullptr, FALSE);
      if (to) focusControl(h, to);
      return 0;
    }
    case WM_ACTIVATE:
      // Leaving remembers the focused control and coming back restores it, unless the focus is
      // already inside. The restore uses plain SetFocus and not focusControl, so the selection of
      // an edit isn't replaced by a full one.
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND f = GetFocus();
        if (info && f && IsChild(h, f)) info->savedFocus = f;
      } else {
        HWND f = GetFocus();
        if (!f || !IsChild(h, f)) {
          HWND to = info && info->savedFocus && IsChild(h, info->savedFocus) ? info->savedFocus
                                                                             : GetNextDlgTabItem(h, nullptr, FALSE);
          if (to) SetFocus(to);
        }
      }
      return 0;
    case WM_SETFONT:
      if (info) {
        // An owned font is deleted unless the same handle is being set again. The new font belongs
        // to the sender, so ownership ends here, and the base units follow the new font.
        if (info->ownFont && info->font && info->font != reinterpret_cast<HFONT>(wp)) DeleteObject(info->font);
        info->font = reinterpret_cast<HFONT>(wp);
        info->ownFont = false;
        info->base = dialogBaseUnitsOf(info->font);
      }
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(info ? info->font : nullptr);
    case WM_NCDESTROY:
      // The last chance to free the owned font, since the Info that records the ownership is
      // dropped next.
      if (info && info->ownFont && info->font) DeleteObject(info->font);
      dialogs().drop(h);
      return DefWindowProc(h, msg, wp, lp);
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

// Places a top-level dialog: against its owner's client area, centred, or
// at screen coordinates, and always on the screen. A centred dialog opens
// over the window a person is looking at: the dialog that is up over its
// owner, else the owner; without an owner, the active window; the screen
// only when none of them is shown.
POINT placeDialog(const res::DialogTemplate& t, HWND parent, SIZE base, SIZE windowSize, DWORD style) {
  // Template units become pixels by quarters of the base width and eighths of the base height,
  // rounded: with a 6 x 13 base, x 10 gives 15 and y 7 gives 11 (91 / 8).
  POINT p{MulDiv(t.x, base.cx, 4), MulDiv(t.y, base.cy, 8)};
  // A child is placed relative to its parent's client area, so the centring and the screen limits
  // don't apply to it.
  if (style & WS_CHILD) return p;
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  if (style & (DS_CENTER | DS_CENTERMOUSE)) {
    RECT area{0, 0, sw, sh};
    // The parent may already be disabled under another dialog; then the new one is centred over
    // that dialog instead.
    const HWND over = dialogOwnerOver(parent ? parent : GetActiveWindow());
    if (over && IsWindowVisible(over) && !IsIconic(over)) GetWindowRect(over, &area);
    p.x = area.left + (area.right - area.left - windowSize.cx) / 2;
    p.y = area.top + (area.bottom - area.top - windowSize.cy) / 2;
  } else if (!(style & DS_ABSALIGN) && parent) {
    ClientToScreen(parent, &p);
  }
  // With a 1280 wide screen and a 400 wide dialog, x is held between 0 and 880. A dialog larger
  // than the screen gets the range 0 to 0, which keeps its top left corner in view.
  p.x = std::clamp<LONG>(p.x, 0, std::max<LONG>(0, sw - windowSize.cx));
  p.y = std::clamp<LONG>(p.y, 0, std::max<LONG>(0, sh - windowSize.cy));
  return p;
}

// Builds the window hidden, then its state, font and controls, and sends WM_INITDIALOG only when
// all controls exist, so the procedure can reach them. Showing comes last. Null means failure, or
// that the dialog was destroyed by code that ran during its own creation.
HWND createDialog(HINSTANCE module, const res::DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param) {
  registerDialogClass();
  HFONT font = dialogFontOf(t);
  // dialogFontOf falls back to the stock font when it can't create one. The comparison catches
  // that case, so the stock font is not taken as owned and deleted later.
  const bool ownFont = t.pointSize != 0 && font != reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  const SIZE base = dialogBaseUnitsOf(font);
  DWORD style = t.style;
  DWORD ex = t.exStyle;
  if (style & DS_MODALFRAME) ex |= WS_EX_DLGMODALFRAME;
  if (style & DS_CONTROL) {
    // A dialog used as a page inside another loses its caption and popup styles and becomes a
    // control parent, so that the outer dialog's Tab order runs through its controls.
    style = (style & ~(WS_CAPTION | WS_SYSMENU | WS_POPUP)) | WS_CHILD;
    ex |= WS_EX_CONTROLPARENT;
  }
  if (parent && !IsWindow(parent)) parent = nullptr;
  const int cx = MulDiv(t.cx, base.cx, 4);
  const int cy = MulDiv(t.cy, base.cy, 8);
  RECT r{0, 0, cx, cy};
  // The template gives the size of the client area; the frame and caption are added around it.
  // WS_VISIBLE is held back until the dialog is initialised.
  AdjustWindowRectEx(&r, style & ~WS_VISIBLE, FALSE, ex);
  const SIZE ws{r.right - r.left, r.bottom - r.top};
  const POINT at = placeDialog(t, parent, base, ws, style);
  const std::string cls = t.className.empty() ? std::string(WC_DIALOG) : t.className;
  HWND h = CreateWindowEx(ex, cls.c_str(), t.caption.c_str(), style & ~WS_VISIBLE, at.x, at.y, ws.cx, ws.cy, parent,
                          nullptr, module, nullptr);
  // Until the Info takes it over, the font has no other owner, so it has to be deleted here.
  if (!h) {
    if (ownFont) DeleteObject(font);
    return nullptr;
  }
  auto info = dialogs().make(h);
  info->font = font;
  info->ownFont = ownFont;
  info->base = base;
  // Set only after creation, so the procedure does not see the creation messages; WM_SETFONT may
  // be its first message.
  SetWindowLongPtr(h, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  if ((style & DS_SETFONT) || t.pointSize) {
    // The default handler treats a font from WM_SETFONT as the sender's and clears ownFont.
    // Without the lines after it, which put the ownership back, the font would not be deleted with
    // the dialog.
    SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The dialog keeps the font it was made with.
    if (auto i = dialogs().get(h)) {
      i->font = font;
      i->ownFont = ownFont;
      i->base = base;
    }
  }
  int defId = 0;
  std::vector<HWND> groups;
  for (const res::DialogControl& c : t.controls) {
    const int x = MulDiv(c.x, base.cx, 4), y = MulDiv(c.y, base.cy, 8);
    const int w = MulDiv(c.cx, base.cx, 4), hh = MulDiv(c.cy, base.cy, 8);
    HWND ch = CreateWindowEx(c.exStyle | WS_EX_NOPARENTNOTIFY, c.className.c_str(), c.text.c_str(), c.style, x, y,
                             w, hh, h, reinterpret_cast<HMENU>(static_cast<intptr_t>(c.id)), module, nullptr);
    // Creating a control can run code that destroys the dialog. Its WM_NCDESTROY has then already
    // released the font and the Info, so nothing is left to undo.
    if (!IsWindow(h)) return nullptr;
    if (!ch) {
      // With DS_NOFAILCREATE the dialog goes on without the control; otherwise one missing control
      // fails the whole dialog.
      if (style & DS_NOFAILCREATE) continue;
      std::fprintf(stderr, "dialog \"%s\": control %d of class \"%s\" cannot be made\n", t.caption.c_str(),
                   static_cast<int>(c.id), c.className.c_str());
      // The error is kept across DestroyWindow, which may replace it, so the caller learns why the
      // control failed. When none was recorded, an unknown window class is reported.
      const DWORD err = GetLastError();
      DestroyWindow(h);
      SetLastError(err ? err : ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // The template's order is the tab order: each control goes below the
    // ones before it.
    lowerControl(h, ch);
    SendMessage(ch, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const LRESULT code = SendMessage(ch, WM_GETDLGCODE, 0, 0);
    // The first default push button in the template gives the default id; later ones don't change
    // it.
    if ((code & DLGC_DEFPUSHBUTTON) && !defId) defId = static_cast<int>(c.id);
    if (classIs(ch, "Button") && (c.style & BS_TYPEMASK) == BS_GROUPBOX) groups.push_back(ch);
  }
  // Group boxes lie under the controls they frame.
  for (HWND g : groups) lowerControl(h, g);
  // Without a default push button in the template, Return stands for IDOK.
  if (auto i = dialogs().get(h)) i->defId = defId ? defId : IDOK;
  // The procedure receives the first tab stop in wParam. It is looked up again afterwards, because
  // the procedure may have hidden, disabled or added controls.
  HWND first = GetNextDlgTabItem(h, nullptr, FALSE);
  const LRESULT focusIt = SendMessage(h, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!IsWindow(h)) return nullptr;
  if (focusIt) {
    HWND to = GetNextDlgTabItem(h, nullptr, FALSE);
    if (to) {
      focusControl(h, to);
      showDefault(h, to);
    }
  }
  // Reads the template's style, not the local copy. DialogBoxIndirectParam removes WS_VISIBLE from
  // its template, so a modal dialog stays hidden until runDialogModal shows it.
  if (t.style & WS_VISIBLE) ShowWindow(h, SW_SHOWNORMAL);
  return h;
}

// With a module given, only that module is searched. Nothing is returned for a null name or when
// no module holds the template.
std::optional<res::DialogTemplate> findTemplate(HINSTANCE module, LPCSTR name) {
  if (!name) return std::nullopt;
  res::ResName n(name);
  if (module) return res::loadDialogTemplate(module, n);
  // No module: the current resource handle, then the program.
  HINSTANCE where = res::findResourceHandle(res::ResName(static_cast<int>(res::format::kTypeDialog)), n);
  return where ? res::loadDialogTemplate(where, n) : std::nullopt;
}

// Pumps messages until EndDialog marks the dialog. The state is fetched anew on each turn because
// any dispatched message may destroy the dialog; one destroyed without EndDialog counts as
// cancelled.
INT_PTR loopUntilEnded(HWND h) {
  for (;;) {
    auto info = dialogs().get(h);
    if (!info || !IsWindow(h)) return IDCANCEL;
    // Tested before waiting for a message, so a dialog that has already ended does not block here.
    if (info->ended) return info->result;
    MSG m;
    const BOOL got = GetMessage(&m, nullptr, 0, 0);
    if (got == 0) {
      // A quit request ends the dialog and goes on to the outer loop.
      PostQuitMessage(static_cast<int>(m.wParam));
      info = dialogs().get(h);
      return info && info->ended ? info->result : IDCANCEL;
    }
    if (got < 0) return -1;
    // IsDialogMessage dispatches what it accepts. Only messages for windows outside the dialog are
    // translated and dispatched here, which keeps the rest of the program's windows alive during
    // the run.
    if (!IsDialogMessage(h, &m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
}

// Guards both handler maps below.
std::mutex kindMutex;
std::map<ModalKind, ModalResponder>& kindHandlers() {
  static auto* m = new std::map<ModalKind, ModalResponder>;
  return *m;
}
std::map<std::string, ModalResponder>& objectHandlers() {
  static auto* m = new std::map<std::string, ModalResponder>;
  return *m;
}

// The initialisation of this constant does the work: it registers the dialog class and makes
// windowModalHandler the default, with no set-up call from the program.
const bool installed = [] {
  registerDialogClass();
  installWindowModalHandler();
  return true;
}();

std::string textOfWindow(HWND h) { return ctl::textOf(h); }

}  // namespace

// ----- Fonts and units ---------------------------------------------------------------------

namespace {
SIZE dialogBaseUnitsMeasured(HFONT font);
}

SIZE dialogBaseUnitsOn(HDC dc) {
  // The average width of the 52 letters, rounded, and the cell height.
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE sz{0, 0};
  GetTextExtentPoint32(dc, letters, 52, &sz);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  // Rounds the average to the nearest pixel in whole numbers. A total of 312 gives 12 for each
  // letter pair and (12 + 1) / 2 = 6; a total of 338 gives 13, and (13 + 1) / 2 = 7 for an average
  // of 6.5. The minimum of 1 holds even if measuring fails.
  const LONG cx = std::max<LONG>(1, (sz.cx / 26 + 1) / 2);
  return SIZE{cx, std::max<LONG>(1, tm.tmHeight)};
}

SIZE dialogBaseUnitsOf(HFONT font) {
  // Asked for by every window laid out in dialog units: a font's units are
  // measured once per description and screen resolution.
  const HFONT used = font ? font : reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  LOGFONT lf{};
  std::string key;
  // The key is the font's description, not its handle, since a deleted font's handle may be given
  // to another font. If the description can't be read, the font is measured without the cache.
  if (GetObject(used, sizeof lf, &lf) == int(sizeof lf)) {
    const int dpi = gdi::screenDpi();
    key.assign(reinterpret_cast<const char*>(&dpi), sizeof dpi);
    key.append(reinterpret_cast<const char*>(&lf), offsetof(LOGFONT, lfFaceName));
    // The face name is cut at its terminator. Bytes behind it may differ between equal fonts and
    // would split them into separate entries.
    key.append(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
    // One cache for each thread, so no lock is needed.
    thread_local std::map<std::string, SIZE> measured;
    if (auto it = measured.find(key); it != measured.end()) return it->second;
    const SIZE base = dialogBaseUnitsMeasured(used);
    // Keeps the cache from growing without limit in a program that makes many fonts; emptying it
    // only costs new measurements.
    if (measured.size() > 64) measured.clear();
    measured.emplace(std::move(key), base);
    return base;
  }
  return dialogBaseUnitsMeasured(used);
}

namespace {
SIZE dialogBaseUnitsMeasured(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  const SIZE base = dialogBaseUnitsOn(dc);
  // The old font goes back into the context first, so that the measured one is not left selected
  // while its owner may want to delete it.
  SelectObject(dc, old);
  DeleteDC(dc);
  return base;
}
}  // namespace

HFONT dialogFontOf(const res::DialogTemplate& t) {
  // A template without a point size names no font of its own and gets the stock one, which
  // createDialog then doesn't own.
  if (!t.pointSize) return reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  const int dpi = gdi::screenDpi();
  // The negative height asks for the character height without internal leading: 8 points at 96 dpi
  // give 768 / 72, rounded to 11, so -11. A weight of 0 means normal.
  HFONT f = CreateFont(-MulDiv(t.pointSize, dpi, 72), 0, 0, 0, t.weight ? t.weight : FW_NORMAL, t.italic, FALSE, FALSE,
                       t.charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, t.face.c_str());
  return f ? f : reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace platform

using namespace platform;

// ----- Creation ------------------------------------------------------------------------------

HWND CreateDialogIndirectParam(HINSTANCE module, LPCDLGTEMPLATE tmpl, HWND parent, DLGPROC proc, LPARAM param) {
  if (!tmpl) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return createDialog(module, *tmpl, parent, proc, param);
}

HWND CreateDialogParam(HINSTANCE module, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  auto t = findTemplate(module, templateName);
  if (!t) {
    SetLastError(res::kErrorResourceNameNotFound);
    return nullptr;
  }
  // Without a module, the search is repeated to learn which module holds the template, and the
  // dialog and its controls are created with that instance.
  return createDialog(module ? module : res::findResourceHandle(res::ResName(static_cast<int>(res::format::kTypeDialog)),
                                                                 res::ResName(templateName)),
                      *t, parent, proc, param);
}

INT_PTR DialogBoxIndirectParam(HINSTANCE module, LPCDLGTEMPLATE tmpl, HWND parent, DLGPROC proc, LPARAM param) {
  if (!tmpl) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // Works on a copy, because the caller's template must not change. The dialog has to stay hidden
  // until runDialogModal has disabled the owner.
  res::DialogTemplate t = *tmpl;
  t.style &= ~WS_VISIBLE;
  // A modal dialog belongs to the top-level window of its parent.
  HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
  HWND h = createDialog(module, t, owner, proc, param);
  // This also covers a dialog that was destroyed by its own procedure during WM_INITDIALOG.
  if (!h) return -1;
  return runDialogModal(h, owner);
}

INT_PTR DialogBoxParam(HINSTANCE module, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  auto t = findTemplate(module, templateName);
  if (!t) {
    SetLastError(res::kErrorResourceNameNotFound);
    return -1;
  }
  HINSTANCE where = module ? module
                           : res::findResourceHandle(res::ResName(static_cast<int>(res::format::kTypeDialog)),
                                                     res::ResName(templateName));
  return DialogBoxIndirectParam(where, &*t, parent, proc, param);
}

// Records the result and hides the dialog without destroying it. The window goes later, when the
// modal run returns; a modeless dialog is only hidden and remains for its creator to destroy.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  auto info = dialogs().get(dialog);
  if (!info) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  info->ended = true;
  info->result = result;
  // The owner comes back before the dialog goes, so the focus lands there.
  if (info->modal) {
    HWND owner = GetWindow(dialog, GW_OWNER);
    if (owner) EnableWindow(owner, TRUE);
  }
  ShowWindow(dialog, SW_HIDE);
  // Wakes the loop that runs the dialog.
  PostMessage(dialog, WM_NULL, 0, 0);
  return TRUE;
}

// For these messages the value returned by the procedure is the answer itself, such as a brush for
// WM_CTLCOLORSTATIC. For the others it only says whether the message was handled, and the answer
// lies in DWLP_MSGRESULT.
bool platform::dialogAnswersDirectly(UINT msg) {
  switch (msg) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_INITDIALOG:
      return true;
    default:
      return false;
  }
}

LRESULT DefDlgProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  const auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtr(h, DWLP_DLGPROC));
  if (proc) {
    // Cleared before each call, so that a procedure which answers TRUE without setting a result
    // doesn't return the one from an earlier message.
    SetWindowLongPtr(h, DWLP_MSGRESULT, 0);
    const INT_PTR r = proc(h, msg, wp, lp);
    // The default clean-up runs whatever the procedure answers; otherwise a TRUE here would leave
    // the Info and an owned font behind.
    if (msg == WM_NCDESTROY) {
      defaultDialog(h, msg, wp, lp);
      return 0;
    }
    // The procedure may have destroyed the window, and then its slots can no longer be read.
    if (!IsWindow(h)) return r;
    if (r) return platform::dialogAnswersDirectly(msg) ? r : GetWindowLongPtr(h, DWLP_MSGRESULT);
    // FALSE from WM_INITDIALOG: the procedure placed the focus itself.
    if (msg == WM_INITDIALOG) return FALSE;
  }
  return defaultDialog(h, msg, wp, lp);
}

// ----- The dialog keyboard -------------------------------------------------------------------

namespace {

HWND mnemonicTarget(HWND dialog, char letter) {
  std::vector<HWND> all;
  collect(dialog, all);
  HWND focus = itemOf(dialog, GetFocus());
  auto start = std::find(all.begin(), all.end(), focus);
  const size_t n = all.size();
  // The search starts behind the focused control and wraps, so pressing a shared letter again
  // moves on to its next holder. With five controls and the focus at index 3, the order is 4, 0,
  // 1, 2, 3.
  const size_t from = start == all.end() ? 0 : static_cast<size_t>(start - all.begin()) + 1;
  for (size_t k = 0; k < n; ++k) {
    HWND c = all[(from + k) % n];
    if (!usable(c)) continue;
    const LRESULT code = SendMessage(c, WM_GETDLGCODE, 0, 0);
    // Only buttons and labels carry access keys. An edit's text may contain an ampersand too, but
    // that is content.
    if (!(code & (DLGC_BUTTON | DLGC_STATIC))) continue;
    // With SS_NOPREFIX an ampersand is shown as it stands and marks no access key.
    if (classIs(c, "Static") && (styleOf(c) & SS_NOPREFIX)) continue;
    if (ctl::mnemonicOf(textOfWindow(c)) == letter) return c;
  }
  return nullptr;
}

// An access key: a button is clicked, a label passes the focus on to the
// control after it.
bool pressMnemonic(HWND dialog, char letter) {
  HWND c = mnemonicTarget(dialog, letter);
  if (!c) return false;
  const LRESULT code = SendMessage(c, WM_GETDLGCODE, 0, 0);
  if ((code & DLGC_STATIC) || (classIs(c, "Button") && (styleOf(c) & BS_TYPEMASK) == BS_GROUPBOX)) {
    std::vector<HWND> all;
    collect(dialog, all);
    auto it = std::find(all.begin(), all.end(), c);
    // Looks only at the controls after the label and does not wrap. The key counts as used even
    // when no control there can take the focus.
    for (++it; it != all.end(); ++it) {
      if (usable(*it) && !(SendMessage(*it, WM_GETDLGCODE, 0, 0) & DLGC_STATIC)) {
        focusControl(dialog, *it);
        showDefault(dialog, *it);
        break;
      }
    }
    return true;
  }
  focusControl(dialog, c);
  showDefault(dialog, c);
  // The focus change may have destroyed the button, so it is tested before the click.
  if (IsWindow(c)) SendMessage(c, BM_CLICK, 0, 0);
  return true;
}

}  // namespace

// Returns FALSE only for a null message, a dead dialog or a message to a window outside it. In all
// other cases the message has been dealt with or dispatched here, and the caller must not dispatch
// it again.
BOOL IsDialogMessage(HWND dialog, LPMSG m) {
  if (!m || !IsWindow(dialog)) return FALSE;
  if (m->hwnd != dialog && !IsChild(dialog, m->hwnd)) return FALSE;
  const bool key = m->message == WM_KEYDOWN || m->message == WM_CHAR || m->message == WM_SYSCHAR;
  if (!key) {
    DispatchMessage(m);
    return TRUE;
  }
  HWND focus = GetFocus();
  // When the focus is outside the dialog, the window the message was sent to decides how the key
  // is treated.
  if (!focus || (focus != dialog && !IsChild(dialog, focus))) focus = m->hwnd;
  // The message is passed along, so a control can claim this one key with DLGC_WANTMESSAGE and get
  // it before any dialog handling.
  const LRESULT code = SendMessage(focus, WM_GETDLGCODE, m->wParam, reinterpret_cast<LPARAM>(m));
  if (code & DLGC_WANTMESSAGE) {
    DispatchMessage(m);
    return TRUE;
  }
  const int vk = static_cast<int>(m->wParam);
  if (m->message == WM_KEYDOWN) {
    switch (vk) {
      case VK_TAB:
        if (code & DLGC_WANTTAB) break;
        // Shift reverses the direction. The move goes through a message, so the dialog procedure
        // can take it over.
        SendMessage(dialog, WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0 ? 1 : 0, 0);
        return TRUE;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN: {
        if (code & DLGC_WANTARROWS) break;
        HWND from = itemOf(dialog, focus);
        HWND to = GetNextDlgGroupItem(dialog, from, vk == VK_LEFT || vk == VK_UP);
        // In a group with one usable control the search comes back to where it began, and nothing
        // is done.
        if (to && to != from) {
          focusControl(dialog, to);
          showDefault(dialog, to);
          // An arrow key also selects the automatic radio button it lands on. Other buttons only
          // get the focus.
          if (IsWindow(to) && (SendMessage(to, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) &&
              (styleOf(to) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            SendMessage(to, BM_CLICK, 0, 0);
        }
        return TRUE;
      }
      case VK_RETURN: {
        // The dialog is offered the key first through a registered message; a nonzero answer uses
        // it up and no command is sent.
        if (!(code & DLGC_WANTALLKEYS) && SendMessage(dialog, dialogKeyMessage(), VK_RETURN, 0)) return TRUE;
        int id = 0;
        // A focused push button answers Return itself. From any other control the key goes to the
        // dialog's default id, or to IDOK when the dialog names none.
        if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
          id = GetDlgCtrlID(focus);
        } else {
          const auto def = static_cast<DWORD>(SendMessage(dialog, DM_GETDEFID, 0, 0));
          id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
        }
        HWND b = GetDlgItem(dialog, id);
        // A disabled button can't be pressed with the mouse, and its key must not get round that.
        if (b && !IsWindowEnabled(b)) {
          MessageBeep(0);
          return TRUE;
        }
        sendCommand(dialog, id);
        return TRUE;
      }
      case VK_F1: {
        // Help for the dialog, naming the control with the focus.
        HWND about = itemOf(dialog, focus);
        if (!about) about = dialog;
        HELPINFO info{};
        info.cbSize = sizeof info;
        info.iContextType = HELPINFO_WINDOW;
        info.iCtrlId = GetDlgCtrlID(about);
        info.hItemHandle = about;
        GetCursorPos(&info.MousePos);
        SendMessage(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        return TRUE;
      }
      case VK_ESCAPE: {
        if (!(code & DLGC_WANTALLKEYS) && SendMessage(dialog, dialogKeyMessage(), VK_ESCAPE, 0)) return TRUE;
        // A dialog without a Cancel button still gets the command, the same as from its close box.
        HWND b = GetDlgItem(dialog, IDCANCEL);
        if (b && !IsWindowEnabled(b)) {
          MessageBeep(0);
          return TRUE;
        }
        sendCommand(dialog, IDCANCEL);
        return TRUE;
      }
      default:
        break;
    }
  } else if (m->message == WM_CHAR) {
    // The characters of the keys handled above.
    if ((vk == '\t' && !(code & DLGC_WANTTAB)) || ((vk == '\r' || vk == 0x1B) && !(code & DLGC_WANTALLKEYS)))
      return TRUE;
    // A plain letter works as an access key only while the focused control takes no characters,
    // for example on a check box. Space is left out because it presses buttons.
    if (!(code & DLGC_WANTCHARS) && vk > ' ' && vk < 0x80) {
      if (pressMnemonic(dialog, static_cast<char>(std::tolower(vk)))) return TRUE;
    }
  } else if (m->message == WM_SYSCHAR) {
    // With Alt held the letter is an access key even while the focus is in an edit.
    if (vk < 0x80 && pressMnemonic(dialog, static_cast<char>(std::tolower(vk)))) return TRUE;
  }
  DispatchMessage(m);
  return TRUE;
}

// ----- Items -------------------------------------------------------------------------------

UINT platform::dialogKeyMessage() {
  // Registered once, on first use. The same string gives the same id throughout the session, so
  // other modules can register it and recognise the message.
  static const UINT id = RegisterWindowMessage("zev_DialogKey");
  return id;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  char buf[24];
  if (isSigned) std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
  else std::snprintf(buf, sizeof buf, "%u", value);
  return SetDlgItemText(dialog, id, buf);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL isSigned) {
  // Starts as a failure. Every early return below gives 0 with FALSE, so only ok tells a bad text
  // from a real 0.
  if (ok) *ok = FALSE;
  HWND c = GetDlgItem(dialog, id);
  if (!c) return 0;
  const std::string t = textOfWindow(c);
  size_t b = t.find_first_not_of(" \t");
  size_t e = t.find_last_not_of(" \t");
  if (b == std::string::npos) return 0;
  const std::string s = t.substr(b, e - b + 1);
  bool negative = false;
  size_t i = 0;
  if (isSigned && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    i = 1;
  }
  // A sign alone is not a number.
  if (i >= s.size()) return 0;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return 0;
    v = v * 10 + static_cast<uint64_t>(s[i] - '0');
    // Checked after each digit, so v is at most 4294967295 before it is multiplied and can't
    // overflow 64 bits, however long the text is.
    if (v > 0xFFFFFFFFull) return 0;
  }
  if (isSigned) {
    // The negative side reaches one further: "-2147483648" passes, "2147483648" does not. A
    // negative value comes back as its bit pattern, so "-5" gives 4294967291, which the caller
    // casts to int.
    if (negative ? v > 2147483648ull : v > 2147483647ull) return 0;
    if (ok) *ok = TRUE;
    return static_cast<UINT>(negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
  }
  if (ok) *ok = TRUE;
  return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessage(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  // The bounds may come in either order. Ids without a control are skipped, and a checkId outside
  // the range leaves the whole group unchecked.
  if (firstId > lastId) std::swap(firstId, lastId);
  for (int id = firstId; id <= lastId; ++id)
    if (HWND c = GetDlgItem(dialog, id)) SendMessage(c, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessage(c, msg, wp, lp) : 0;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (!rect) return FALSE;
  auto info = dialogs().get(dialog);
  SIZE base = info ? info->base : dialogBaseUnitsOf(nullptr);
  if (!info) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // With a 6 x 13 base a rectangle of 50 x 14 units at the origin becomes 75 x 23 pixels (75
  // exactly, and 22.75 rounded).
  rect->left = MulDiv(rect->left, base.cx, 4);
  rect->right = MulDiv(rect->right, base.cx, 4);
  rect->top = MulDiv(rect->top, base.cy, 8);
  rect->bottom = MulDiv(rect->bottom, base.cy, 8);
  return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> all;
  collect(dialog, all);
  if (all.empty()) return nullptr;
  HWND from = control ? itemOf(dialog, control) : nullptr;
  auto it = std::find(all.begin(), all.end(), from);
  const size_t n = all.size();
  size_t start;
  // With four controls and none given, forwards starts at 3 and first tries (3 + 1) % 4 = 0;
  // backwards starts at 0 and first tries (0 + 4 - 1) % 4 = 3.
  if (it == all.end()) start = previous ? 0 : n - 1;  // so that the first step lands on an end
  else start = static_cast<size_t>(it - all.begin());
  // The last step comes back to the starting control, so a lone tab stop is its own successor.
  for (size_t k = 1; k <= n; ++k) {
    const size_t i = previous ? (start + n - k) % n : (start + k) % n;
    HWND c = all[i];
    if ((styleOf(c) & WS_TABSTOP) && usable(c)) return c;
  }
  // With no usable tab stop the control given is returned, or null if there was none.
  return from;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> all;
  collect(dialog, all);
  HWND from = control ? itemOf(dialog, control) : nullptr;
  auto it = std::find(all.begin(), all.end(), from);
  if (it == all.end()) return GetNextDlgTabItem(dialog, nullptr, previous);
  // A group runs from a control with WS_GROUP up to the next one that has it. With WS_GROUP at 0,
  // 2 and 5, control 3 lies in the group 2 to 4: forwards gives 2 + (1 + 1) % 3 = 4, backwards 2 +
  // (1 + 3 - 1) % 3 = 2, and from 4 forwards wraps to 2.
  size_t first = static_cast<size_t>(it - all.begin());
  while (first > 0 && !(styleOf(all[first]) & WS_GROUP)) --first;
  size_t last = first + 1;
  while (last < all.size() && !(styleOf(all[last]) & WS_GROUP)) ++last;
  const size_t n = last - first;
  const size_t at = static_cast<size_t>(it - all.begin()) - first;
  for (size_t k = 1; k <= n; ++k) {
    const size_t i = first + (previous ? (at + n - k) % n : (at + k) % n);
    if (usable(all[i])) return all[i];
  }
  return from;
}

LONG GetDialogBaseUnits() {
  const SIZE s = dialogBaseUnitsOf(nullptr);
  // The width goes in the low word and the height in the high word.
  return static_cast<LONG>(MAKELONG(static_cast<WORD>(s.cx), static_cast<WORD>(s.cy)));
}

// ----- Sessions and modal runs -----------------------------------------------------------------

namespace platform {

// The address is registered for the life of the session. That lets windowModalHandler recognise a
// session behind the untyped object pointer of a request.
DialogSession::DialogSession(HWND dialog) : hwnd_(dialog) {
  std::lock_guard lk(sessionsMutex);
  sessions().insert(this);
}

DialogSession::~DialogSession() {
  std::lock_guard lk(sessionsMutex);
  sessions().erase(this);
}

bool DialogSession::isSession(const void* object) {
  std::lock_guard lk(sessionsMutex);
  // Only compares the address and does not read through it, so a pointer to an object of another
  // type can be asked about.
  return object && sessions().count(object) != 0;
}

HWND DialogSession::item(int id) const { return GetDlgItem(hwnd_, id); }

std::string DialogSession::caption() const { return textOfWindow(hwnd_); }

std::string DialogSession::text(int id) const {
  HWND c = item(id);
  return c ? textOfWindow(c) : std::string();
}

bool DialogSession::setText(int id, std::string_view text) {
  HWND c = item(id);
  if (!c) return false;
  const std::string t(text);
  HWND edit = c;
  // The text of a combo box lives in its inner edit. A drop-down list has no edit, so there the
  // text has to match one of its items.
  if (classIs(c, "ComboBox")) {
    edit = GetDlgItem(c, kComboEditId);
    if (!edit) return selectString(id, text);
  }
  if (classIs(edit, "Edit")) {
    // Refuses what a person could not type into either.
    if (!IsWindowEnabled(c) || (styleOf(edit) & ES_READONLY)) return false;
    if (GetFocus() != edit) SetFocus(edit);
    if (!IsWindow(edit)) return false;
    // Selecting everything and replacing it makes the edit announce the change as it does for
    // typing, so the dialog's handlers run.
    SendMessage(edit, EM_SETSEL, 0, -1);
    SendMessage(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(t.c_str()));
    return true;
  }
  return SetWindowText(c, t.c_str()) != FALSE;
}

bool DialogSession::setInt(int id, int value) { return setText(id, std::to_string(value)); }

bool DialogSession::click(int id) {
  HWND c = item(id);
  // The button must really be on the screen. In a dialog that is still hidden this fails, although
  // visible() may report true there.
  if (!c || !IsWindowEnabled(c) || !IsWindowVisible(c)) return false;
  if (!classIs(c, "Button")) return false;
  if (GetFocus() != c && (styleOf(c) & BS_TYPEMASK) != BS_GROUPBOX) {
    SetFocus(c);
    showDefault(hwnd_, c);
  }
  if (!IsWindow(c)) return false;
  SendMessage(c, BM_CLICK, 0, 0);
  return true;
}

bool DialogSession::check(int id, UINT state) {
  HWND c = item(id);
  if (!c) return false;
  const DWORD kind = styleOf(c) & BS_TYPEMASK;
  // A three-state button steps through its states with each click, so going from 0 to 2 takes two.
  // Other kinds get one click, and none is clicked when the state is already right.
  for (int i = 0; i < 3 && IsWindow(c) && checked(id) != state; ++i) {
    if (!click(id)) return false;
    if (kind != BS_AUTO3STATE) break;
  }
  if (IsWindow(c) && checked(id) != state) {
    // A button that its dialog checks by itself: as it would after the click.
    SendMessage(c, BM_SETCHECK, state, 0);
  }
  return IsWindow(c) && checked(id) == state;
}

UINT DialogSession::checked(int id) const { return IsDlgButtonChecked(hwnd_, id); }

bool DialogSession::select(int id, int index) {
  HWND c = item(id);
  if (!c || !IsWindowEnabled(c)) return false;
  if (GetFocus() != c && !IsChild(c, GetFocus())) SetFocus(c);
  if (!IsWindow(c)) return false;
  const int cid = GetDlgCtrlID(c);
  if (classIs(c, "ComboBox")) {
    // Only the upper end is refused; a negative index clears the selection.
    if (index >= static_cast<int>(SendMessage(c, CB_GETCOUNT, 0, 0))) return false;
    SendMessage(c, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // Setting the selection by message does not notify the dialog, so the commands a user's choice
    // would cause are sent by hand. The first may destroy the control, hence the test before the
    // second.
    SendMessage(hwnd_, WM_COMMAND, MAKEWPARAM(cid, CBN_SELCHANGE), reinterpret_cast<LPARAM>(c));
    if (IsWindow(c)) SendMessage(hwnd_, WM_COMMAND, MAKEWPARAM(cid, CBN_SELENDOK), reinterpret_cast<LPARAM>(c));
    return true;
  }
  if (classIs(c, "ListBox")) {
    if (index >= static_cast<int>(SendMessage(c, LB_GETCOUNT, 0, 0))) return false;
    const DWORD s = styleOf(c);
    // In a list with multiple selection the item is added to those already selected. An index of
    // -1 addresses all items and deselects them.
    if (s & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
      if (index < 0) SendMessage(c, LB_SETSEL, FALSE, -1);
      else SendMessage(c, LB_SETSEL, TRUE, index);
    } else {
      SendMessage(c, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    if (s & LBS_NOTIFY) SendMessage(hwnd_, WM_COMMAND, MAKEWPARAM(cid, LBN_SELCHANGE), reinterpret_cast<LPARAM>(c));
    return true;
  }
  return false;
}

bool DialogSession::selectString(int id, std::string_view text) {
  HWND c = item(id);
  if (!c) return false;
  const std::string t(text);
  const UINT msg = classIs(c, "ComboBox") ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT;
  // Starting from -1 searches the whole list for the full text. A miss gives a negative index and
  // leaves the selection as it was.
  const auto at = static_cast<int>(SendMessage(c, msg, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(t.c_str())));
  return at >= 0 && select(id, at);
}

bool DialogSession::doubleClick(int id, int index) {
  // As with the mouse, the selection changes first and its handlers run, after which the control
  // is looked up again.
  if (!select(id, index)) return false;
  HWND c = item(id);
  if (!c) return false;
  const bool combo = classIs(c, "ComboBox");
  if (!combo && !(styleOf(c) & LBS_NOTIFY)) return true;
  SendMessage(hwnd_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c), combo ? CBN_DBLCLK : LBN_DBLCLK),
              reinterpret_cast<LPARAM>(c));
  return true;
}

int DialogSession::selection(int id) const {
  HWND c = item(id);
  if (!c) return -1;
  return static_cast<int>(SendMessage(c, classIs(c, "ComboBox") ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
}

std::vector<int> DialogSession::selections(int id) const {
  std::vector<int> out;
  HWND c = item(id);
  if (!c) return out;
  if (classIs(c, "ListBox") && (styleOf(c) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))) {
    const auto n = static_cast<int>(SendMessage(c, LB_GETSELCOUNT, 0, 0));
    if (n > 0) {
      // The buffer is sized to the count and the same count is passed as its limit, so the list
      // box can't write past it.
      out.resize(static_cast<size_t>(n));
      SendMessage(c, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(out.data()));
    }
    return out;
  }
  const int s = selection(id);
  if (s >= 0) out.push_back(s);
  return out;
}

std::vector<std::string> DialogSession::items(int id) const {
  std::vector<std::string> out;
  HWND c = item(id);
  if (!c) return out;
  const bool combo = classIs(c, "ComboBox");
  const auto n = static_cast<int>(SendMessage(c, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    const auto len = static_cast<int>(SendMessage(c, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(i), 0));
    // One byte more than the length, for the terminator that the control writes; the resize after
    // the call removes it. A failed length query counts as an empty text.
    std::string s(static_cast<size_t>(std::max(0, len)) + 1, '\0');
    SendMessage(c, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(std::max(0, len)));
    out.push_back(std::move(s));
  }
  return out;
}

bool DialogSession::enabled(int id) const {
  HWND c = item(id);
  return c && IsWindowEnabled(c);
}

bool DialogSession::visible(int id) const {
  HWND c = item(id);
  // Looks at the control's own style only, so a control counts as visible while its dialog is
  // still hidden.
  return c && (styleOf(c) & WS_VISIBLE);
}

HWND DialogSession::focus() const { return GetFocus(); }

// Plays a key as press, character and release. The focus is read anew for each part, because the
// press may move it (Tab) or destroy the dialog (Return).
void DialogSession::key(int vk) {
  HWND f = GetFocus();
  if (!f || (f != hwnd_ && !IsChild(hwnd_, f))) f = hwnd_;
  MSG down{f, WM_KEYDOWN, static_cast<WPARAM>(vk), 1, 0, {0, 0}};
  IsDialogMessage(hwnd_, &down);
  int ch = 0;
  // No message is translated on this path, so the character is supplied here. Letters go in as
  // lower case; keys without an entry send no character.
  if (vk == VK_RETURN) ch = '\r';
  else if (vk == VK_ESCAPE) ch = 0x1B;
  else if (vk == VK_TAB) ch = '\t';
  else if (vk == VK_SPACE) ch = ' ';
  else if (vk == VK_BACK) ch = 0x08;
  else if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) ch = std::tolower(vk);
  if (ch && IsWindow(hwnd_)) {
    HWND f2 = GetFocus();
    MSG c{f2 && (f2 == hwnd_ || IsChild(hwnd_, f2)) ? f2 : hwnd_, WM_CHAR, static_cast<WPARAM>(ch), 1, 0, {0, 0}};
    IsDialogMessage(hwnd_, &c);
  }
  if (IsWindow(hwnd_)) {
    HWND f3 = GetFocus();
    MSG up{f3 && (f3 == hwnd_ || IsChild(hwnd_, f3)) ? f3 : hwnd_, WM_KEYUP, static_cast<WPARAM>(vk),
           static_cast<LPARAM>(0xC0000001u), 0, {0, 0}};
    IsDialogMessage(hwnd_, &up);
  }
  // Posted messages that the key caused are handled before the caller looks at the dialog.
  pump();
}

void DialogSession::pump() {
  MSG m;
  // The limit ends the loop for a dialog that keeps posting messages to itself.
  for (int guard = 0; guard < 100000 && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
    if (m.message == WM_QUIT) {
      // Put back for the loop outside, which has to see it to stop.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (!IsWindow(hwnd_) || !IsDialogMessage(hwnd_, &m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
}

bool DialogSession::savePng(const std::string& path) const {
  // Pending painting is done first, so the picture shows the current state.
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  return saveWindowPng(hwnd_, path);
}

bool DialogSession::ended() const {
  auto info = dialogs().get(hwnd_);
  // A destroyed dialog has no state any more and counts as ended; result() gives IDCANCEL for it.
  return !info || info->ended;
}

INT_PTR DialogSession::result() const {
  auto info = dialogs().get(hwnd_);
  return info ? info->result : IDCANCEL;
}

void DialogSession::end(INT_PTR code) { EndDialog(hwnd_, code); }

INT_PTR DialogSession::runLoop() { return loopUntilEnded(hwnd_); }

HWND dialogOwnerOver(HWND window) {
  if (!window || !IsWindow(window)) return nullptr;
  HWND top = GetAncestor(window, GA_ROOT);
  if (!top) return nullptr;
  // A modal dialog disables the window it is up over.
  if (IsWindowEnabled(top)) return top;
  // Goes up to the first owner and asks it for the popup used last, which is the dialog in front.
  // If that one is the window itself, hidden or disabled, the window is the answer after all.
  HWND first = top;
  while (HWND o = GetWindow(first, GW_OWNER)) first = o;
  HWND up = GetLastActivePopup(first);
  return up && up != top && IsWindowVisible(up) && IsWindowEnabled(up) ? up : top;
}

INT_PTR runDialogModal(HWND dialog, HWND owner, void* client, const char* clientKind, bool destroy, ModalKind kind) {
  auto info = dialogs().get(dialog);
  if (!info) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  info->modal = true;
  info->ended = false;
  if (owner && !IsWindow(owner)) owner = nullptr;
  // In nested runs the outer dialog may already have disabled this owner. Only a window that was
  // enabled here is enabled again, so the outer run stays modal.
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  ShowWindow(dialog, SW_SHOWNORMAL);
  HWND f = GetFocus();
  // A focus that the procedure placed during WM_INITDIALOG is kept.
  if (!f || !IsChild(dialog, f)) {
    if (HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE)) {
      focusControl(dialog, first);
      showDefault(dialog, first);
    } else {
      SetActiveWindow(dialog);
    }
  }
  UpdateWindow(dialog);
  INT_PTR result;
  {
    // The session is registered only for the time of the run, so the request can't be taken for a
    // live session after the dialog is destroyed.
    DialogSession session(dialog);
    session.client = client;
    session.clientKind = clientKind;
    ModalRequest r;
    r.kind = kind;
    r.owner = owner;
    r.caption = textOfWindow(dialog);
    r.style = styleOf(dialog);
    r.object = &session;
    const INT_PTR answer = runModal(std::move(r));
    auto after = dialogs().get(dialog);
    // A result given to EndDialog wins over the answer of the handler. The answer counts when the
    // handler returned without ending the dialog, or when the window is gone.
    result = after && after->ended ? after->result : answer;
  }
  if (ownerWasEnabled && IsWindow(owner)) {
    // The owner is enabled before the dialog is destroyed, so that the activation can return to it
    // and does not go to another window.
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
  }
  if (auto after = dialogs().get(dialog)) after->modal = false;
  // With destroy false the window stays, hidden or not, and belongs to the caller.
  if (destroy && IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

void setModalKindHandler(ModalKind kind, ModalResponder handler) {
  std::lock_guard lk(kindMutex);
  // An empty handler removes the entry, and requests of this kind go back to the default
  // treatment.
  if (handler) kindHandlers()[kind] = std::move(handler);
  else kindHandlers().erase(kind);
}

void setModalObjectHandler(const std::string& objectKind, ModalResponder handler) {
  std::lock_guard lk(kindMutex);
  if (handler) objectHandlers()[objectKind] = std::move(handler);
  else objectHandlers().erase(objectKind);
}

INT_PTR windowModalHandler(const ModalRequest& request) {
  // The handler is copied under the lock and called without it, so it may open further dialogs or
  // change the handlers without blocking itself. One for the object's kind takes precedence over
  // one for the request's kind.
  ModalResponder own;
  {
    std::lock_guard lk(kindMutex);
    if (request.objectKind) {
      auto it = objectHandlers().find(request.objectKind);
      if (it != objectHandlers().end()) own = it->second;
    }
    if (!own) {
      auto it = kindHandlers().find(request.kind);
      if (it != kindHandlers().end()) own = it->second;
    }
  }
  // Windows can't be run off the GUI thread, so there the console answers, even when a handler is
  // set.
  if (!guiThread()) return consoleModalHandler(request);
  if (own) return own(request);
  if (request.kind == ModalKind::MessageBox)
    return runMessageBoxDialog(request.owner, request.text, request.caption, request.style);
  // The cast relies on the check before it, since the request carries only an untyped pointer.
  if (DialogSession::isSession(request.object)) return static_cast<DialogSession*>(request.object)->runLoop();
  return consoleModalHandler(request);
}

void installWindowModalHandler() { setDefaultModalHandler(windowModalHandler); }

// ----- The message box dialog ------------------------------------------------------------------

namespace {

// Lives on the stack of runMessageBoxDialog while the box holds a pointer to it in DWLP_USER.
struct BoxRun {
  MessageBoxLayout layout;
};

INT_PTR messageBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* run = reinterpret_cast<BoxRun*>(GetWindowLongPtr(h, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtr(h, DWLP_USER, lp);
      return TRUE;
    case WM_COMMAND: {
      // Null until WM_INITDIALOG has stored the pointer; commands that come earlier are left
      // alone.
      if (!run) return FALSE;
      const int id = LOWORD(wp);
      const auto& b = run->layout.buttons;
      if (id == IDCANCEL && std::find(b.begin(), b.end(), IDCANCEL) == b.end()) {
        // Esc and the close box give the box's way out, when it has one.
        if (run->layout.cancelButton) EndDialog(h, run->layout.cancelButton);
        return TRUE;
      }
      // Commands with other ids are swallowed, so only a button of the box can give its answer.
      if (std::find(b.begin(), b.end(), id) != b.end()) EndDialog(h, id);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

const char* stockIconFor(UINT icon) {
  switch (icon) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    // Null means no icon, and the layout then leaves out the icon column.
    default: return nullptr;
  }
}

}  // namespace

// Runs its own loop instead of calling runDialogModal: it is itself called by the modal handler,
// and another request from here would come back to that handler. The window is built by hand, so
// the steps that createDialog takes are repeated below.
INT_PTR runMessageBoxDialog(HWND owner, const std::string& text, const std::string& caption, UINT style) {
  BoxRun run{messageBoxLayout(style)};
  if (!run.layout.valid) return 0;
  registerDialogClass();
  if (owner && !IsWindow(owner)) owner = nullptr;
  HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  HFONT font = reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // Measure the text, wrapped at a readable width.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  RECT tr{0, 0, 380, 0};
  // An empty text is measured as one space, so the box keeps the height of a line. An ampersand is
  // measured as it will be drawn.
  DrawText(dc, text.empty() ? " " : text.c_str(), -1, &tr, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteDC(dc);
  const char* iconName = stockIconFor(run.layout.icon);
  const int iconSize = iconName ? 32 : 0;
  // With an icon the text starts at 12 + 32 + 12 = 56, otherwise at 14.
  const int textX = iconName ? 12 + iconSize + 12 : 14;
  const int textH = tr.bottom - tr.top;
  // A text lower than the icon is centred beside it: at 13 pixels high it starts at 12 + 19 / 2 =
  // 21.
  const int textY = iconName && textH < iconSize ? 12 + (iconSize - textH) / 2 : 14;
  const int bw = 75, bh = 23, gap = 6;
  const int n = static_cast<int>(run.layout.buttons.size());
  const int rowW = n * bw + (n - 1) * gap;
  // The widest of text, button row and minimum counts. Two buttons take 2 * 75 + 6 = 156 and need
  // 184 with margins; one button needs only 103, so the minimum of 160 applies.
  const int clientW = std::max({textX + (tr.right - tr.left) + 14, rowW + 28, 160});
  // The buttons go under whichever ends lower. A 13 pixel text at 21 ends at 34 and the icon at
  // 44, so they start at 58 and the client area is 58 + 23 + 12 = 93 high.
  const int top0 = std::max(textY + textH, iconName ? 12 + iconSize : 0) + 14;
  const int clientH = top0 + bh + 12;
  DWORD dstyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  DWORD ex = WS_EX_DLGMODALFRAME | ((style & (MB_TOPMOST | MB_SYSTEMMODAL)) ? WS_EX_TOPMOST : 0);
  RECT wr{0, 0, clientW, clientH};
  AdjustWindowRectEx(&wr, dstyle, FALSE, ex);
  const int ww = wr.right - wr.left, wh = wr.bottom - wr.top;
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (top && IsWindowVisible(top)) GetWindowRect(top, &area);
  const int x = std::max<LONG>(0, area.left + (area.right - area.left - ww) / 2);
  const int y = std::max<LONG>(0, area.top + (area.bottom - area.top - wh) / 2);
  HWND h = CreateWindowEx(ex, WC_DIALOG, caption.c_str(), dstyle, x, y, ww, wh, top, nullptr, nullptr, nullptr);
  // When the window can't be made, the box answers as if it had been dismissed, or with its
  // default button when it has no way out.
  if (!h) return run.layout.cancelButton ? run.layout.cancelButton : run.layout.defaultButton;
  auto info = dialogs().make(h);
  // The stock font is used and ownFont stays false, so destroying the box doesn't delete it.
  info->font = font;
  info->base = dialogBaseUnitsOf(font);
  info->defId = run.layout.defaultButton;
  SetWindowLongPtr(h, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&messageBoxProc));
  auto child = [&](const char* cls, const char* t, DWORD s, int cx0, int cy0, int w, int hh, int id) {
    HWND c = CreateWindowEx(WS_EX_NOPARENTNOTIFY, cls, t, WS_CHILD | WS_VISIBLE | s, cx0, cy0, w, hh, h,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    if (c) {
      // Each control goes below the earlier ones, which makes the order of creation the tab order.
      SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      SendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    return c;
  };
  if (iconName) {
    HWND ic = child("Static", "", SS_ICON, 12, 12, iconSize, iconSize, -1);
    if (ic) SendMessage(ic, STM_SETICON, reinterpret_cast<WPARAM>(LoadIcon(nullptr, iconName)), 0);
  }
  // SS_NOPREFIX matches the way the text was measured, and the two extra pixels leave room against
  // an additional line break.
  child("Static", text.c_str(), SS_LEFT | SS_NOPREFIX, textX, textY, tr.right - tr.left + 2, textH, 0xFFFF);
  int bx = (clientW - rowW) / 2;
  for (int id : run.layout.buttons) {
    const bool def = id == run.layout.defaultButton;
    // Only the first button opens a group, so the arrow keys move among all the buttons of the
    // box.
    child("Button", messageBoxButtonText(id), (def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP | (id == run.layout.buttons.front() ? WS_GROUP : 0),
          bx, top0, bw, bh, id);
    bx += bw + gap;
  }
  // CreateWindowEx does not send this message. Sending it here hands the procedure its BoxRun
  // before any button can be pressed.
  SendMessage(h, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&run));
  info = dialogs().get(h);
  if (info) info->modal = true;
  const bool ownerWasEnabled = top && IsWindowEnabled(top);
  if (ownerWasEnabled) EnableWindow(top, FALSE);
  ShowWindow(h, SW_SHOWNORMAL);
  if (HWND def = GetDlgItem(h, run.layout.defaultButton)) {
    SetFocus(def);
    showDefault(h, def);
  }
  UpdateWindow(h);
  const INT_PTR answer = loopUntilEnded(h);
  if (ownerWasEnabled && IsWindow(top)) {
    EnableWindow(top, TRUE);
    SetActiveWindow(top);
  }
  if (IsWindow(h)) DestroyWindow(h);
  return answer;
}

}  // namespace platform
