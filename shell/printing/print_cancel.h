#pragma once
// What surrounds a running print job: the print-cancel dialog (a small
// modeless dialog with a Cancel button and three lines of progress), the
// abort procedure that the printer device calls between pages, and the
// continue flag that page painters ask.
//
// While a cancel dialog lives it takes all mouse and keyboard input (the
// notifier eats the other windows' input until the dialog goes).
#include <cstdint>
#include <string>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vordcollect.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "platform/wincore/printer.h"

class PrinterExt;

VCL_SLOT(Printcancel);
VCL_SLOT(printersetup);

// The cancel dialog.
class Printcancel : public VDialog {
  VCL_CLASS(Printcancel)

 public:
  // The three lines.
  static constexpr int kTopLine = 0;
  static constexpr int kMiddleLine = 1;
  static constexpr int kBottomLine = 2;

  Printcancel() = default;  // the class registry's
  // Makes, shows and arms the dialog for the printer's job: continue flag
  // 1, abortProc on the printer's device context, input only here.
  Printcancel(VWindow* parent, PrinterExt* printer);
  ~Printcancel() override;

  bool free() override;
  // Esc and the close box ask as the Cancel button does.
  bool cancel(VButton* button) override;
  bool close() override;

  // Replaces each line given; null leaves a line as it is.
  void setTexts(const char* top, const char* middle, const char* bottom);
  // The Cancel button: asks whether to stop the job; answers 1.
  int16_t cancelPrint();
  // Gives mouse and keyboard input back to the other windows.
  void releaseInput();

  VPushButton* cancelButton() const { return cancelButton_; }
  std::string title() const { return getText().gets(); }
  std::string line(int which) const;
  ABORTPROC abortProcedure() const { return abortProc_; }
  bool takesInput() const { return takingInput_; }

 private:
  VPushButton* cancelButton_ = nullptr;
  VTextBox* top_ = nullptr;
  VTextBox* middle_ = nullptr;
  VTextBox* bottom_ = nullptr;
  ABORTPROC abortProc_ = nullptr;
  VOrdCollect allowed_;
  bool takingInput_ = false;
};

// The dialog of the printer set-up; nothing in the program runs it.
class printersetup : public VDialog {
  VCL_CLASS(printersetup)

 public:
  printersetup() = default;
  bool free() override;
};

// The abort procedure of every print job.
BOOL abortProc(HDC dc, int errorCode);
// 1 while the running job may go on; page painters ask it while they draw.
int16_t PrintContinues();

namespace app {
// Sets the continue flag (a new cancel dialog sets it to 1).
void setPrintContinues(int16_t value);
constexpr UINT kIdsCancelCaption = 832;
constexpr UINT kIdsCancelQuestion = 839;
constexpr UINT kIdsSpoolerQuestionDisk = 863;
constexpr UINT kIdsSpoolerQuestionMemory = 864;
constexpr UINT kIdsSpoolerQuestion = 861;
}  // namespace app
