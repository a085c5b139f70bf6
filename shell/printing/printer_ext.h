#pragma once
// PrinterExt: the program's printer. A display of the class library on
// which a drawing port opens, keeping what printing needs between jobs: a
// printer set-up for single prints (kind 0) and one for batch prints (kind
// 1), the chart-print options, and while a job runs the printer's device
// context and the print-cancel dialog. It runs the print dialog, opens and
// closes the device context and drives a job page by page through a page
// painter of its caller.
//
// Archive record (every number a long; 16-bit options sign-extended; every
// block a long length, then that many bytes as one block item, length 0
// for none):
//   version 5; six flags (single system-test pages, single chart, single
//   third, batch system-test pages, batch chart, batch third) [5];
//   charts per page [4+]; batch A, single A, batch B, single B, batch
//   black-and-white, single black-and-white, batch entry, extra value [3+];
//   batch device mode; batch device names [2+]; single device mode; single
//   device names [2+].
// A device block that cannot be allocated is skipped: that set-up is left
// absent and the rest of the record is read from its right place.
//
// A job draws on the window core's printer device contexts
// (platform/wincore/printer.h), so each page becomes a page of a PDF file or
// of a job for a CUPS queue.
#include <cstdint>
#include <string>

#include "shell/printing/print_dialog.h"
#include "shell/printing/printer_setup.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/vcl/vstring.h"
#include "platform/wincore/printer.h"
#include "platform/wincore/vdisplay.h"

class Printcancel;
class VPort;
class VRectangle;
class VWindow;

VCL_SLOT(PrinterExt);

// The archive's version.
constexpr int32_t kPrinterExtVersion = 5;

// Job flags of printPages.
constexpr int16_t PRINT_START_JOB = 1;
constexpr int16_t PRINT_END_JOB = 2;
// A failure after the document started ends the document, so that the
// pages printed stay printed, instead of dropping it.
constexpr int16_t PRINT_END_ON_FAILURE = 4;
// The painter reports its pages itself: no page line is logged.
constexpr int16_t PRINT_PAGES_REPORTED = 8;

// The set-up kinds.
constexpr int16_t PRINT_SINGLE = 0;
constexpr int16_t PRINT_BATCH = 1;

class PrinterExt : public VDisplay {
  VCL_CLASS(PrinterExt)

 public:
  PrinterExt();
  ~PrinterExt() override;
  PrinterExt(const PrinterExt&) = delete;
  PrinterExt& operator=(const PrinterExt&) = delete;

  void getFrom(VArchiver& a) override;
  void putTo(VArchiver& a) override;
  bool free() override;
  HDC getHndl() override { return dc_; }
  void ungetHndl() override {}
  // Page width and height of the open context (HORZRES, VERTRES); 0 without.
  void sizeOfImage(int32_t* w, int32_t* h) override;

  // Takes the other printer's options, default printer and set-ups (fresh
  // blocks); nothing when it is this printer or this one has a context open.
  void copySettings(const PrinterExt* other);

  // ----- Print dialog and device context
  // 1 when a usable printer was chosen (it becomes the kind's set-up). The
  // owner is the view that owns the dialog (may be null).
  int16_t printDialog(VWindow* owner, int16_t setup, int16_t kind, const char* title, const char* templ);
  // Open: the device context of the kind's set-up (of the default printer
  // without one); the caller checks getHndl() afterwards. Close: deletes it.
  int16_t openDC(int16_t open, int16_t kind);
  int16_t startDoc(const char* jobName);
  // Each 1 when done; 0 after the printing-error message.
  int16_t startPage();
  int16_t endPage();
  int16_t endDoc();
  int16_t escape(int code, int inputSize, LPCSTR input, LPVOID output);
  // The printing-error message for a Windows error or spooler code.
  void reportError(int code);
  Printcancel* openCancelDialog(const char* title);
  void closeCancelDialog();
  void setCancelText(const char* pageText);
  Printcancel* cancelDialog() const { return cancel_; }

  // ----- Jobs
  // The painter is called as method(VPort*, VRectangle* page, int32 page
  // number) and answers -1 to fail, 1 when more pages follow, anything else
  // after the last page. Job flags: PRINT_START_JOB, PRINT_END_JOB or both,
  // with PRINT_END_ON_FAILURE and PRINT_PAGES_REPORTED.
  // 1 when the pages were printed (and the job ended, with PRINT_END_JOB).
  int16_t printPages(const char* docName, VObject* painter, VMethod method, int16_t kind, int16_t showDialog,
                     const char* title, const char* templ, int16_t jobFlags);

  // ----- Options
  const app::PrintOptions& options() const { return options_; }
  void setOptions(const app::PrintOptions& o) { options_ = o; }
  int32_t chartsPerPage() const { return options_.chartsPerPage; }
  int16_t printChart(int16_t kind) const { return kind ? options_.batchChart : options_.singleChart; }
  int16_t printSystemTestPages(int16_t kind) const {
    return kind ? options_.batchSystemTestPages : options_.singleSystemTestPages;
  }
  int16_t batchOptionA() const { return options_.batchOptionA; }
  int16_t singleOptionA() const { return options_.singleOptionA; }
  int16_t batchOptionB() const { return options_.batchOptionB; }
  int16_t singleOptionB() const { return options_.singleOptionB; }
  int16_t batchBlackWhite() const { return options_.batchBlackWhite; }
  int16_t singleBlackWhite() const { return options_.singleBlackWhite; }

  // ----- Set-ups (the printer owns the blocks)
  HGLOBAL devMode(int16_t kind) const { return kind ? batchDevMode_ : singleDevMode_; }
  HGLOBAL devNames(int16_t kind) const { return kind ? batchDevNames_ : singleDevNames_; }
  // Replaces the kind's set-up with blocks the printer then owns (either
  // may be null); the old blocks are freed unless they are the new ones.
  void setSetup(int16_t kind, HGLOBAL devMode, HGLOBAL devNames);
  void freeSetup(int16_t kind);

  const std::string& defaultPrinter() const { return defaultPrinter_; }
  // The device and port names that the cancel dialog shows.
  const std::string& deviceName() const { return deviceName_; }
  const std::string& portName() const { return portName_; }
  const VString& jobName() const { return jobName_; }

  // Where device blocks of an archive are allocated (a test can make it
  // fail); null restores GlobalAlloc.
  using BlockAllocator = HGLOBAL (*)(UINT flags, SIZE_T bytes);
  static BlockAllocator setBlockAllocator(BlockAllocator allocator);

 private:
  HGLOBAL& devModeRef(int16_t kind) { return kind ? batchDevMode_ : singleDevMode_; }
  HGLOBAL& devNamesRef(int16_t kind) { return kind ? batchDevNames_ : singleDevNames_; }
  void readDefaultPrinter(bool warn);
  void putBlock(VArchiver& a, HGLOBAL block, size_t n);
  HGLOBAL getBlock(VArchiver& a);
  void closeJob();

  HDC dc_ = nullptr;
  HGLOBAL singleDevMode_ = nullptr;
  HGLOBAL singleDevNames_ = nullptr;
  HGLOBAL batchDevMode_ = nullptr;
  HGLOBAL batchDevNames_ = nullptr;
  PRINTDLGA pd_{};
  std::string defaultPrinter_;  // "device,driver,port", at most 80 characters
  std::string deviceName_;      // at most 31
  std::string portName_;        // at most 7
  // While a context is open: the set-up's device mode, as locked.
  HGLOBAL lockedDevModeHandle_ = nullptr;
  void* lockedDevMode_ = nullptr;
  std::string outputFile_;  // the file that the open set-up prints into
  DOCINFO docInfo_{};
  VString jobName_;
  Printcancel* cancel_ = nullptr;
  app::PrintOptions options_;
};

namespace app {
// String ids of printing.
constexpr UINT kIdsPrintCaption = 826;         // caption of the printer messages
constexpr UINT kIdsNoDefaultPrinter = 827;
constexpr UINT kIdsPrinterUnusable = 837;
constexpr UINT kIdsCancelTop = 846;
constexpr UINT kIdsPrintErrorCaption = 621;
constexpr UINT kIdsStartDocCaption = 471;
constexpr UINT kIdsNoPrinterPort = 865;
constexpr UINT kIdsPageText = 4131;
constexpr UINT kIdsNoPrinter = 4135;
constexpr UINT kIdsPrintError = 861;
constexpr UINT kIdsPrintDialogTrouble1 = 4171;
constexpr UINT kIdsPrintDialogTrouble2 = 4172;
// The job name when the caller gives none.
constexpr const char* kDefaultJobName = "ZEV print job.";

// The text id of the printing-error message for a code; 0 for the codes
// that show nothing (0 and 120).
UINT printErrorTextId(int code);
// The text id of a print dialog's extended error.
UINT printDialogErrorTextId(DWORD error);
}  // namespace app
