#pragma once
// What surrounds a running print job: the print-cancel dialog (a small
// modeless dialog with a Cancel button and three lines of progress), the
// abort procedure that the printer device calls between pages, and the
// continue flag that page painters ask.
//
// While a cancel dialog lives it takes all mouse and keyboard input: the
// other top-level windows of the thread are disabled and enabled again
// when it goes.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/wincore/printer.h"

class PrinterExt;
class VWindow;

VCL_SLOT(Printcancel);
VCL_SLOT(printersetup);

// The cancel dialog. Its record's base is VDialog; the C++ base becomes
// VDialog with the window library.
class Printcancel : public VObject {
  VCL_CLASS(Printcancel)

 public:
  // Control ids of the dialog.
  static constexpr int kTopLine = 101;
  static constexpr int kMiddleLine = 102;
  static constexpr int kBottomLine = 103;

  Printcancel() = default;  // the class registry's
  // Makes, shows and arms the dialog for the printer's job: continue flag
  // 1, abortProc on the printer's device context, input only here.
  Printcancel(VWindow* parent, PrinterExt* printer);
  ~Printcancel() override;
  Printcancel(const Printcancel&) = delete;
  Printcancel& operator=(const Printcancel&) = delete;

  bool free() override;

  // Replaces each line given; null leaves a line as it is.
  void setTexts(const char* top, const char* middle, const char* bottom);
  void setTitle(const char* title);
  // The Cancel button: asks whether to stop the job; answers 1.
  int16_t cancelPrint();
  // Gives mouse and keyboard input back to the other windows.
  void releaseInput();

  HWND hwnd() const { return dlg_; }
  std::string title() const;
  std::string line(int id) const;
  ABORTPROC abortProcedure() const { return abortProc_; }
  bool takesInput() const { return takingInput_; }

 private:
  HWND dlg_ = nullptr;
  ABORTPROC abortProc_ = nullptr;
  std::vector<HWND> disabled_;
  bool takingInput_ = false;
};

// The dialog of the printer set-up; nothing in the program runs it.
class printersetup : public VObject {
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
