// Dialogs of the class library on the window core's dialogs.
#include "platform/vclwin/vdialog.h"

#include <algorithm>
#include <cstring>

#include "platform/vclwin/vnotifier.h"
#include "platform/wincore/dialog.h"

// Returning FALSE leaves a message to the dialog manager. Messages that arrive before
// WM_INITDIALOG find no object yet and take that path; WM_INITDIALOG brings the VDialog pointer
// given at creation, and the handle is bound to it before the message is handled.
INT_PTR vclDialogProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* d = dynamic_cast<VDialog*>(VWindow::of(h));
  if (!d && msg == WM_INITDIALOG) {
    d = reinterpret_cast<VDialog*>(lp);
    if (d) d->attachDialog(h);
  }
  if (!d) return FALSE;
  VWindow::DispatchScope scope(d);
  LRESULT result = 0;
  if (!d->handleDialog(msg, wp, lp, result)) return FALSE;
  // Windows reads the answer to a few messages straight from the return value; for the others it
  // must be stored in DWLP_MSGRESULT with TRUE returned. The handler may have destroyed the
  // window, hence the IsWindow test.
  if (platform::dialogAnswersDirectly(msg)) return static_cast<INT_PTR>(result);
  if (IsWindow(h)) SetWindowLongPtr(h, DWLP_MSGRESULT, result);
  return TRUE;
}

VDialog::VDialog() = default;

// The window is made inside the constructor, so virtual calls from build reach VDialog's own
// versions, not a derived class's overrides. A failed build shows only as a null hwnd_.
VDialog::VDialog(const VFrame& frame, VWindow* parent, uint32_t style, HFONT font) {
  setStyleWord(style);
  dialogFont_ = font;
  frame_ = frame;
  setParentOnly(parent);
  build();
}

VDialog::VDialog(platform::res::ResName templateName, VWindow* parent) { buildFromTemplate(templateName, parent); }

VDialog::~VDialog() {
  if (hwnd_) {
    HWND h = hwnd_;
    // Set before DestroyWindow so that handleDialog declines the messages destruction sends.
    // WM_NCDESTROY is declined too, which is why the handle is unregistered and cleared here.
    inDestructor_ = true;
    if (IsWindow(h)) DestroyWindow(h);
    if (notifier) notifier->unsetThis(h);
    hwnd_ = nullptr;
  }
}

void VDialog::attachDialog(HWND h) {
  hwnd_ = h;
  dialogDefault_ = true;
  notifier->setThis(h, this);
}

void VDialog::getInfo(VWinInfo& info) {
  info.className = WC_DIALOG;
  // The dialog is created hidden whatever the style word says. DS_SETFONT makes the template's
  // font fields count.
  info.style = (vcl::windowStyleOf(styleWord(), false) & ~WS_VISIBLE) | DS_SETFONT;
  if (styleWord() & vcl::StyleModalFrame) info.style = (info.style & ~WS_DLGFRAME) | DS_MODALFRAME;
  info.exStyle = vcl::exStyleOf(styleWord());
}

int VDialog::winType() { return vcl::TypeDialog; }

// Fills a dialog template in memory from the style word, font and frame and creates a modeless
// dialog from it; modal() runs its loop later on the same window. A second call with a live window
// does nothing and returns true.
bool VDialog::build() {
  if (hwnd_) return true;
  VWinInfo info;
  getInfo(info);
  platform::res::DialogTemplate t;
  t.style = info.style;
  t.exStyle = info.exStyle;
  t.caption = createText_;
  HFONT font = dialogFont_ ? dialogFont_ : reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  LOGFONT lf{};
  if (GetObject(font, sizeof lf, &lf)) {
    // A LOGFONT height is negative for character height and positive for cell height; only its
    // size is used. At 96 dpi a height of -12 gives 12 * 72 / 96 = 9 points.
    const int h = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    t.pointSize = static_cast<uint16_t>(std::max(1, MulDiv(h, 72, platform::gdi::screenDpi())));
    t.weight = static_cast<uint16_t>(lf.lfWeight);
    t.italic = lf.lfItalic != 0;
    t.face = lf.lfFaceName;
  }
  const SIZE base = platform::dialogBaseUnitsOf(font);
  // The template takes dialog units; other frames are converted to them.
  RECT r;
  if (frame_.kind == VFrame::DialogUnits) {
    r = RECT{static_cast<LONG>(frame_.x), static_cast<LONG>(frame_.y), static_cast<LONG>(frame_.x + frame_.w),
             static_cast<LONG>(frame_.y + frame_.h)};
  } else {
    const RECT px = frame_.resolve(SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, base);
    // Horizontally 4 dialog units make one base width, vertically 8 make one base height. With a
    // base of 6 x 13 pixels, edges at 30 and 330 become 20 and 220, so the width below is 200.
    r = RECT{MulDiv(px.left, 4, base.cx), MulDiv(px.top, 8, base.cy), MulDiv(px.right, 4, base.cx),
             MulDiv(px.bottom, 8, base.cy)};
    // The frame was resolved against the screen, so the position must be taken as screen
    // coordinates, not relative to the owner.
    t.style |= DS_ABSALIGN;
  }
  t.x = static_cast<int16_t>(r.left);
  t.y = static_cast<int16_t>(r.top);
  t.cx = static_cast<int16_t>(r.right - r.left);
  t.cy = static_cast<int16_t>(r.bottom - r.top);
  templateSize_ = SIZE{t.cx, t.cy};
  // An owner has to be a top-level window, so the parent's root is used, not the parent itself.
  HWND owner = parent_ && parent_->hwnd() ? GetAncestor(parent_->hwnd(), GA_ROOT) : nullptr;
  HWND h = CreateDialogIndirectParam(platform::res::mainModule(), &t, owner, vclDialogProc,
                                     reinterpret_cast<LPARAM>(this));
  if (!h) return false;
  // A given font is sent as its own handle, replacing the one the dialog manager made from the
  // template; without one, the dialog's font is kept for baseUnits.
  if (dialogFont_) SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont_), FALSE);
  else dialogFont_ = reinterpret_cast<HFONT>(SendMessage(h, WM_GETFONT, 0, 0));
  return true;
}

// Looks up the module that holds the template and creates the dialog from it there. On a missing
// template or failed creation it returns false and hwnd_ stays null.
bool VDialog::buildFromTemplate(platform::res::ResName name, VWindow* parent) {
  setParentOnly(parent);
  fromTemplate_ = true;
  using platform::res::HandleOwner;
  const platform::res::ResName dialogType(static_cast<int>(platform::res::format::kTypeDialog));
  HINSTANCE module = platform::res::findResourceHandle(dialogType, name, HandleOwner::ClassLibrary);
  auto t = module ? platform::res::loadDialogTemplate(module, name) : std::nullopt;
  if (!t) {
    error(("no dialog template " + name.text()).c_str());
    return false;
  }
  t->style &= ~WS_VISIBLE;
  templateSize_ = SIZE{t->cx, t->cy};
  HWND owner = parent && parent->hwnd() ? GetAncestor(parent->hwnd(), GA_ROOT) : nullptr;
  HWND h = CreateDialogIndirectParam(module, &*t, owner, vclDialogProc, reinterpret_cast<LPARAM>(this));
  if (!h) return false;
  dialogFont_ = reinterpret_cast<HFONT>(SendMessage(h, WM_GETFONT, 0, 0));
  return true;
}

// The button is not used, so null is fine; WM_CLOSE cancels that way. The modal result is 1 here
// and 0 for cancel.
bool VDialog::ok(VButton*) {
  setModalResult(1);
  return endModal();
}

bool VDialog::cancel(VButton*) {
  setModalResult(0);
  return endModal();
}

// Returns the modal result, or -1 at once when there is no window. Members are used after the loop
// ends, so the object must outlive it.
int VDialog::modal() {
  if (!hwnd_) return -1;
  modal_ = true;
  HWND owner = nullptr;
  if (parent_ && parent_->hwnd()) owner = GetAncestor(parent_->hwnd(), GA_ROOT);
  else if (notifier && notifier->appWindow() && IsWindow(notifier->appWindow())) owner = notifier->appWindow();
  VNotifier::ModalState state{this, owner};
  // The previous state is put back afterwards, so a dialog run from within another returns the
  // outer one's state.
  const VNotifier::ModalState previous = notifier->setModalState(state);
  const INT_PTR r = platform::runDialogModal(hwnd_, owner, this, "VDialog", false);
  notifier->setModalState(previous);
  modal_ = false;
  return static_cast<int>(r);
}

bool VDialog::endModal() {
  if (!hwnd_) return false;
  // Only a running modal loop is ended with the result. Otherwise the dialog is just hidden, and
  // window and object live on.
  if (modal_) return EndDialog(hwnd_, result_) != FALSE;
  ShowWindow(hwnd_, SW_HIDE);
  return true;
}

void VDialog::setFontForControls(HFONT font) {
  if (!hwnd_) return;
  for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    SendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // Controls inside a group go with it.
    for (HWND g = GetWindow(c, GW_CHILD); g; g = GetWindow(g, GW_HWNDNEXT))
      if (VWindow::of(g)) SendMessage(g, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
}

void VDialog::setDefaultButton(VButton* button) {
  if (!hwnd_ || !button || !button->hwnd()) return;
  SendMessage(hwnd_, DM_SETDEFID, static_cast<WPARAM>(button->id()), 0);
}

SIZE VDialog::baseUnits() const { return platform::dialogBaseUnitsOf(dialogFont_); }

// Sizes the window so that its client area is the template's size in the dialog's current font.
// Position, z-order and activation stay as they are.
bool VDialog::stdSize() {
  if (!hwnd_ || !templateSize_.cx) return false;
  RECT r{0, 0, templateSize_.cx, templateSize_.cy};
  MapDialogRect(hwnd_, &r);
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLong(hwnd_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLong(hwnd_, GWL_EXSTYLE)));
  return SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

SIZE VDialog::stdSize(int clientWidth, int clientHeight) const {
  RECT r{0, 0, std::max(0, clientWidth), std::max(0, clientHeight)};
  DWORD style = 0, ex = 0;
  if (hwnd_) {
    style = static_cast<DWORD>(GetWindowLong(hwnd_, GWL_STYLE));
    ex = static_cast<DWORD>(GetWindowLong(hwnd_, GWL_EXSTYLE));
  } else {
    // Not built yet: the styles it will be built with.
    VWinInfo info;
    const_cast<VDialog*>(this)->getInfo(info);
    style = info.style;
    ex = info.exStyle;
    // Windows adds this extended style itself when it creates a DS_MODALFRAME dialog, so it is
    // added here to measure the same frame.
    if (style & DS_MODALFRAME) ex |= WS_EX_DLGMODALFRAME;
  }
  AdjustWindowRectEx(&r, style, hwnd_ && GetMenu(hwnd_) ? TRUE : FALSE, ex);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

VWindow* VDialog::control(int id) const {
  if (!hwnd_) return nullptr;
  return VWindow::of(GetDlgItem(hwnd_, id));
}

// True means handled, with the answer in result; false leaves the message to the dialog manager.
// Handlers can destroy the window, which clears hwnd_, so it is compared with self before going
// on.
bool VDialog::handleDialog(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  const HWND self = hwnd_;
  if (inDestructor_) return false;
  if (notifier && notifier->isEaten(self, msg)) {
    result = 0;
    return true;
  }
  const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
  if (msg == platform::dialogKeyMessage()) {
    // Enter goes to enterHit before it becomes the default button's click.
    result = wp == VK_RETURN && enterHit() ? 1 : 0;
    return true;
  }
  switch (msg) {
    case WM_INITDIALOG:
      result = TRUE;
      return false;
    case WM_NCDESTROY:
      if (notifier) notifier->unsetThis(self);
      hwnd_ = nullptr;
      destroyed();
      return false;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      paintDc_ = BeginPaint(self, &ps);
      exposed_ = ps.rcPaint;
      prepaint();
      if (hwnd_ == self) paint();
      if (hwnd_ == self) postpaint();
      EndPaint(self, &ps);
      paintDc_ = nullptr;
      result = 0;
      return true;
    }
    case WM_ERASEBKGND: {
      HDC hold = paintDc_;
      // erased() draws through paintDc_, so the erase DC is lent to it and the earlier value
      // restored. If it declines and there is no background brush, the default erase runs.
      paintDc_ = reinterpret_cast<HDC>(wp);
      const bool done = erased();
      paintDc_ = hold;
      if (!done && !background_) return false;
      if (!done) {
        RECT r{0, 0, 0, 0};
        GetClientRect(self, &r);
        FillRect(reinterpret_cast<HDC>(wp), &r, background_);
      }
      result = 1;
      return true;
    }
    case WM_LBUTTONDOWN: return mouseDn(x, y);
    case WM_LBUTTONUP: return mouseUp(x, y);
    case WM_LBUTTONDBLCLK: return mouseDbl(x, y);
    case WM_RBUTTONDOWN: return rmouseDn(x, y);
    case WM_RBUTTONUP: return rmouseUp(x, y);
    case WM_RBUTTONDBLCLK: return rmouseDbl(x, y);
    case WM_MOUSEMOVE:
      if (notifier) notifier->mouseOver(this, (wp & MK_LBUTTON) != 0);
      return hwnd_ == self && mouseMv(x, y, (wp & MK_LBUTTON) != 0);
    case WM_KEYDOWN:
      // A key press passes a virtual key and no character; WM_CHAR passes a character and key 0.
      return key(static_cast<int>(wp), 0);
    case WM_CHAR:
      return key(0, static_cast<char>(wp));
    case WM_SETFOCUS:
      givenFocus();
      return false;
    case WM_KILLFOCUS:
      clearFocus();
      return false;
    case WM_SIZE:
      resized(LOWORD(static_cast<uintptr_t>(lp)), HIWORD(static_cast<uintptr_t>(lp)));
      return false;
    case WM_MOVE:
      // Positions are signed: a low word of 0xFFF6 means -10, as on a monitor left of the primary
      // one.
      moved(static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lp))), static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lp))));
      return false;
    case WM_CLOSE:
      result = 0;
      // quit() and then close() may each take over the closing by returning true; otherwise
      // closing counts as cancel.
      if (quit() || hwnd_ != self) return true;
      if (close() || hwnd_ != self) return true;
      cancel(nullptr);
      return true;
    case WM_COMMAND: {
      // The control hears its notification first; if it reports it handled, ok() and cancel() are
      // not reached.
      if (childNotify(msg, wp, lp, result)) return true;
      if (hwnd_ != self) return true;
      const int id = LOWORD(wp);
      const WORD code = HIWORD(wp);
      // BN_CLICKED is 0, the code menu commands carry too, so a menu item with one of these ids
      // acts like the button.
      if (code == BN_CLICKED && (id == IDOK || id == IDCANCEL)) {
        auto* button = dynamic_cast<VButton*>(VWindow::of(reinterpret_cast<HWND>(lp)));
        if (id == IDOK) ok(button);
        else cancel(button);
        result = 0;
        return true;
      }
      if (!lp && user(static_cast<unsigned>(id), code)) {
        result = 0;
        return true;
      }
      break;
    }
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
      if (childNotify(msg, wp, lp, result)) return true;
      break;
    default:
      break;
  }
  if (hwnd_ != self) return true;
  // Cleared first so that a value left by an earlier message is not returned as this one's answer.
  dispatchResult = 0;
  if (winDispatch(msg, wp, lp)) {
    result = dispatchResult;
    return true;
  }
  return false;
}
