/*
 * Lets the user stop a running print job through one continue flag shared by the dialog, the abort
 * procedure and the page painters. The dialog sets the flag to 1, registers abortProc with the
 * printer and takes the input; its Cancel button can then clear the flag. The next call of
 * abortProc or PrintContinues sees the change.
 */
#include "shell/printing/print_cancel.h"

#include <cstring>

#include "shell/msgbox.h"
#include "shell/printing/printer_ext.h"
#include "shell/window_access.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/wincore/controls.h"

VCL_REGISTER(Printcancel, VDialog);
VCL_REGISTER(printersetup, VDialog);

namespace {

// Kept outside the dialog because abortProc receives no object pointer.
int16_t g_continue = 1;
int16_t g_questionOpen = 0;

// A place on the dialog's 162 x 65 grid.
VFrame grid(float x, float y, float w, float h) { return VFrame::fractions(x / 162, y / 65, w / 162, h / 65); }

}  // namespace

Printcancel::Printcancel(VWindow* parent, PrinterExt* printer)
    : VDialog(VFrame::dialogUnits(25, 46, 162, 65), parent,
              vcl::StyleCaption | vcl::StyleCloseBox | vcl::StyleModalFrame, static_cast<HFONT>(nullptr)) {
  cancelButton_ = new VPushButton(grid(63, 30, 39, 14), this, "Cancel", true);
  cancelButton_->uponClick(this, &Printcancel::cancelPrint);
  top_ = new VTextBox(grid(0, 3, 162, 12), this, "");
  middle_ = new VTextBox(grid(0, 14, 162, 12), this, "Initializing process...");
  // 53 + 12 = 65, so this line ends at the lower edge of the grid.
  bottom_ = new VTextBox(grid(0, 53, 162, 12), this, "");
  for (VTextBox* t : {top_, middle_, bottom_}) t->setAlignment(SS_CENTER);
  setFontForControls(dialogFont());
  alignWindow(parent, vcl::AlignCenter);
  show();
  // Set before the abort procedure is registered; a 0 left from a cancelled job would stop the new
  // one at once.
  g_continue = 1;
  abortProc_ = &abortProc;
  if (printer) {
    LPCSTR input;
    static_assert(sizeof input == sizeof abortProc_);
    // The escape takes its input as a data pointer, so the bits of the function pointer are
    // copied; the assertion ensures that they fit.
    std::memcpy(&input, &abortProc_, sizeof input);
    printer->escape(SETABORTPROC, 0, input, nullptr);
  }
  // Only this dialog and its button take input while the job runs.
  allowed_.add(this);
  allowed_.add(cancelButton_);
  if (notifier) notifier->eatMouseAndKeys(&allowed_);
  takingInput_ = true;
}

Printcancel::~Printcancel() {
  // Comes first, while the controls named in the allowed list still exist.
  releaseInput();
  delete cancelButton_;
  delete top_;
  delete middle_;
  delete bottom_;
}

bool Printcancel::free() {
  // The dialog must come from new, and nobody may touch it after this call.
  delete this;
  return true;
}

bool Printcancel::cancel(VButton*) {
  cancelPrint();
  return true;
}

bool Printcancel::close() {
  cancelPrint();
  return true;
}

void Printcancel::releaseInput() {
  // A dialog that took no input, or has already given it back, leaves the notifier alone.
  if (takingInput_ && notifier) notifier->eatMouseAndKeys(nullptr);
  allowed_.removeAll();
  takingInput_ = false;
}

void Printcancel::setTexts(const char* top, const char* middle, const char* bottom) {
  if (top && top_) top_->putText(top);
  if (middle && middle_) middle_->putText(middle);
  if (bottom && bottom_) bottom_->putText(bottom);
}

std::string Printcancel::line(int which) const {
  const VTextBox* t = which == kTopLine ? top_ : which == kMiddleLine ? middle_ : bottom_;
  return t ? t->getText().gets() : std::string();
}

int16_t Printcancel::cancelPrint() {
  // A second click while the question is open asks nothing more.
  if (g_questionOpen) return 1;
  g_questionOpen = 1;
  // The question is shown even while boxes are logged, so that an
  // unattended job can still be stopped by hand.
  const int16_t quiet = SetMsgBoxQuiet(0);
  const MsgBoxResult answer = MsgBoxIds(4, this, app::kIdsCancelCaption, app::kIdsCancelQuestion);
  // Only Yes clears the flag; any other answer lets the job go on.
  g_continue = answer == MSGBOX_YES ? 0 : 1;
  if (quiet) SetMsgBoxQuiet(quiet);
  g_questionOpen = 0;
  return 1;
}

bool printersetup::free() {
  delete this;
  return true;
}

BOOL abortProc(HDC, int errorCode) {
  // Once the job is cancelled, later calls answer at once without a further question.
  if (!g_continue) return FALSE;
  // Gives the cancel dialog a chance to handle a click, which may clear the flag returned below.
  if (notifier) notifier->yield();
  if (errorCode != 0) {
    const UINT text = errorCode == SP_OUTOFDISK     ? app::kIdsSpoolerQuestionDisk
                      : errorCode == SP_OUTOFMEMORY ? app::kIdsSpoolerQuestionMemory
                                                    : app::kIdsSpoolerQuestion;
    // Yes means go on here, the reverse of the question in cancelPrint.
    g_continue = MsgBoxIds(52, VWindow::of(app::mainFrameWindow()), app::kIdsPrintErrorCaption, text) == MSGBOX_YES ? 1 : 0;
  }
  return g_continue;
}

int16_t PrintContinues() { return g_continue; }

namespace app {
void setPrintContinues(int16_t value) { g_continue = value; }
}  // namespace app
