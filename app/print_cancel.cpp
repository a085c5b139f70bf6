/*
 * Shows a Cancel dialog during a print job and tells the printing code whether to go on. The
 * constructor creates the dialog, registers abortProc with the printer and disables the thread's
 * other windows; the destructor undoes the disabling. While printing, abortProc pumps messages, a
 * click reaches cancelPrint through the dialog procedure, and the answer lands in g_continue,
 * which abortProc and PrintContinues return.
 */
#include "app/print_cancel.h"

#include <cstring>

#include "app/msgbox.h"
#include "app/printer_ext.h"
#include "app/window_access.h"
#include "platform/win32/message.h"
#include "platform/win32/resource.h"
#include "platform/wincore/controls.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/window.h"

namespace {

// The flag is global because an abort procedure receives only a device context and an error code,
// with no pointer to the dialog object.
int16_t g_continue = 1;
int16_t g_questionOpen = 0;

// The object's pointer arrives with WM_INITDIALOG and is kept in DWLP_USER; it is null before that
// and after the destructor clears it, hence the test on the click.
INT_PTR cancelDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(dlg, DWLP_USER, lp);
    return FALSE;  // the focus stays where the job left it
  }
  if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) {
    if (auto* self = reinterpret_cast<Printcancel*>(GetWindowLongPtr(dlg, DWLP_USER))) self->cancelPrint();
    return TRUE;
  }
  return FALSE;
}

platform::res::DialogControl control(const char* cls, int id, const char* text, int x, int y, int cx, int cy,
                                     uint32_t style) {
  platform::res::DialogControl c;
  c.className = cls;
  c.id = id;
  c.text = text;
  c.x = static_cast<int16_t>(x);
  c.y = static_cast<int16_t>(y);
  c.cx = static_cast<int16_t>(cx);
  c.cy = static_cast<int16_t>(cy);
  c.style = WS_CHILD | WS_VISIBLE | style;
  return c;
}

// The dialog's frame and controls, in dialog units on a 162 x 65 grid.
platform::res::DialogTemplate cancelTemplate() {
  platform::res::DialogTemplate t;
  // WS_VISIBLE is left out so that the dialog appears only after the constructor has centred it.
  t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION;
  t.x = 25;
  t.y = 46;
  t.cx = 162;
  t.cy = 65;
  t.controls.push_back(control("Button", IDCANCEL, "Cancel", 63, 30, 39, 14, BS_DEFPUSHBUTTON | WS_TABSTOP));
  t.controls.push_back(control("Static", Printcancel::kTopLine, "", 0, 3, 162, 12, SS_CENTER));
  t.controls.push_back(control("Static", Printcancel::kMiddleLine, "Initializing process...", 0, 14, 162, 12, SS_CENTER));
  t.controls.push_back(control("Static", Printcancel::kBottomLine, "", 0, 53, 162, 12, SS_CENTER));
  return t;
}

struct TopLevels {
  HWND except;
  std::vector<HWND> found;
};

BOOL collectTopLevel(HWND h, LPARAM lp) {
  auto* t = reinterpret_cast<TopLevels*>(lp);
  // Windows that are already disabled are not collected, so releaseInput cannot enable something
  // that another part had switched off.
  if (h != t->except && IsWindowEnabled(h)) t->found.push_back(h);
  return TRUE;
}

}  // namespace

Printcancel::Printcancel(VWindow* parent, PrinterExt* printer) {
  HWND owner = app::windowHandleOf(parent);
  if (!owner) owner = app::mainFrameWindow();
  const platform::res::DialogTemplate t = cancelTemplate();
  dlg_ = CreateDialogIndirectParam(platform::res::mainModule(), &t, owner, &cancelDialogProc,
                                   reinterpret_cast<LPARAM>(this));
  if (dlg_) {
    // Centred on the parent (the screen without one).
    RECT mine{}, over{};
    GetWindowRect(dlg_, &mine);
    if (!owner || !GetWindowRect(owner, &over)) over = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const int w = mine.right - mine.left, h = mine.bottom - mine.top;
    // Half the spare room goes on each side: an owner from 100 to 900 and a dialog 300 wide give a
    // left edge of 100 + (800 - 300) / 2 = 350.
    SetWindowPos(dlg_, nullptr, over.left + (over.right - over.left - w) / 2, over.top + (over.bottom - over.top - h) / 2, 0,
                 0, SWP_NOZORDER | SWP_NOSIZE);
    ShowWindow(dlg_, SW_SHOWNORMAL);
  }
  // The flag still holds the last job's answer, so it is reset before the new job can call
  // abortProc.
  g_continue = 1;
  abortProc_ = &abortProc;
  if (printer) {
    LPCSTR input;
    static_assert(sizeof input == sizeof abortProc_);
    // The escape takes a data pointer, to which a function pointer does not convert implicitly;
    // the bytes are copied instead, and the assertion guards the size.
    std::memcpy(&input, &abortProc_, sizeof input);
    printer->escape(SETABORTPROC, 0, input, nullptr);
  }
  // Only this dialog takes input while the job runs.
  TopLevels others{dlg_, {}};
  EnumThreadWindows(GetCurrentThreadId(), &collectTopLevel, reinterpret_cast<LPARAM>(&others));
  for (HWND h : others.found) {
    EnableWindow(h, FALSE);
    disabled_.push_back(h);
  }
  takingInput_ = true;
}

Printcancel::~Printcancel() {
  // The other windows are enabled before the dialog goes. Otherwise Windows would find no enabled
  // window of this thread to activate and could bring another program to the front.
  releaseInput();
  // The dialog may already have been destroyed along with its owner.
  if (dlg_ && IsWindow(dlg_)) {
    SetWindowLongPtr(dlg_, DWLP_USER, 0);
    DestroyWindow(dlg_);
  }
  dlg_ = nullptr;
}

// The object must come from new and must not be used after this call.
bool Printcancel::free() {
  delete this;
  return true;
}

void Printcancel::releaseInput() {
  // Windows can close during the job, so each handle is tested first. Clearing the list makes a
  // second call harmless, as when the destructor follows an earlier release.
  for (HWND h : disabled_)
    if (IsWindow(h)) EnableWindow(h, TRUE);
  disabled_.clear();
  takingInput_ = false;
}

void Printcancel::setTexts(const char* top, const char* middle, const char* bottom) {
  if (!dlg_) return;
  if (top) SetDlgItemText(dlg_, kTopLine, top);
  if (middle) SetDlgItemText(dlg_, kMiddleLine, middle);
  if (bottom) SetDlgItemText(dlg_, kBottomLine, bottom);
}

void Printcancel::setTitle(const char* title) {
  if (dlg_) SetWindowText(dlg_, title ? title : "");
}

std::string Printcancel::title() const {
  // Longer text is cut to 255 characters plus the terminator; without a dialog the result is
  // empty.
  char buf[256] = {};
  if (dlg_) GetWindowText(dlg_, buf, sizeof buf);
  return buf;
}

std::string Printcancel::line(int id) const {
  char buf[256] = {};
  if (dlg_) GetDlgItemText(dlg_, id, buf, sizeof buf);
  return buf;
}

// The question box handles messages while it is open, so another click can arrive inside this
// call; g_questionOpen catches it.
int16_t Printcancel::cancelPrint() {
  // A second click while the question is open asks nothing more.
  if (g_questionOpen) return 1;
  g_questionOpen = 1;
  // The question is shown even while boxes are logged, so that an
  // unattended job can still be stopped by hand.
  const int16_t quiet = SetMsgBoxQuiet(0);
  const MsgBoxResult answer = MsgBoxIds(4, nullptr, app::kIdsCancelCaption, app::kIdsCancelQuestion);
  g_continue = answer == MSGBOX_YES ? 0 : 1;
  if (quiet) SetMsgBoxQuiet(quiet);
  g_questionOpen = 0;
  return 1;
}

bool printersetup::free() {
  delete this;
  return true;
}

// GDI calls this during the job and cancels it on FALSE. Pumping messages is what lets the Cancel
// button work while the thread is busy printing, and a spooler error asks the user whether to
// continue.
BOOL abortProc(HDC, int errorCode) {
  if (!g_continue) return FALSE;
  platform::pumpMessages();
  if (errorCode != 0) {
    const UINT text = errorCode == SP_OUTOFDISK     ? app::kIdsSpoolerQuestionDisk
                      : errorCode == SP_OUTOFMEMORY ? app::kIdsSpoolerQuestionMemory
                                                    : app::kIdsSpoolerQuestion;
    g_continue = MsgBoxIds(52, nullptr, app::kIdsPrintErrorCaption, text) == MSGBOX_YES ? 1 : 0;
  }
  return g_continue;
}

int16_t PrintContinues() { return g_continue; }

namespace app {
void setPrintContinues(int16_t value) { g_continue = value; }
}  // namespace app
