#pragma once
// The print dialog of this system: the choice of the system's printers
// (the PDF printer and the CUPS queues) with paper, orientation, resolution
// and printing into a file, and around it the chart-print options of the
// program's template with its hook procedure.
//
// PrintDlgA makes the dialog from its template (PD_ENABLEPRINTTEMPLATE:
// lpPrintTemplateName of hInstance, else of the program; without: the
// program's standard one, which holds only the printer choice) and runs it
// through the modal hook as a request of kind ModalKind::PrintDialog whose
// object is the live platform::DialogSession (client: the PRINTDLGA,
// clientKind "PRINTDLG"). A template must hold the printer controls below
// (kCtlPrinter ...). The hook (PD_ENABLEPRINTHOOK) sees every message of
// the dialog first, WM_INITDIALOG after the printer controls are filled,
// with lParam the PRINTDLGA; a non-zero answer skips the dialog's own
// handling of the message, so a hook that answers 1 to IDOK keeps the
// dialog open.
//
// The chart-print options (PrintOptions) travel through a program-wide
// working copy: PrinterExt::printDialog copies them in before a dialog with
// the default template and back after OK. One print dialog at a time.
#include <cstdint>
#include <string>

#include "shell/printing/printer_setup.h"
#include "platform/win32/types.h"
#include "platform/win32/windef.h"
#include "platform/wincore/commdlg.h"
#include "platform/wincore/globalmem.h"

namespace app {

// The options of the chart-print dialog, in the printer's order.
struct PrintOptions {
  int16_t batchOptionA = 0;
  int16_t singleOptionA = 0;
  int16_t batchOptionB = 1;
  int16_t singleOptionB = 1;
  int16_t batchBlackWhite = 1;
  int16_t singleBlackWhite = 1;
  int32_t batchEntry = 500;
  int32_t extraValue = 500;
  int32_t chartsPerPage = 1;
  int16_t singleSystemTestPages = 1;
  int16_t singleChart = 1;
  int16_t singleThird = 0;
  int16_t batchSystemTestPages = 1;
  int16_t batchChart = 1;
  int16_t batchThird = 0;
  bool operator==(const PrintOptions&) const = default;
};

// Controls of the chart-print template.
constexpr int kCtlOptionA = 857;
constexpr int kCtlOptionB = 858;
constexpr int kCtlBlackWhite = 859;
constexpr int kCtlBatchEntry = 866;
constexpr int kCtlChartsPerPage = 4133;
constexpr int kCtlChartsPerPageLabel = 4142;
constexpr int kCtlPrintChart = 4140;
constexpr int kCtlSystemTestPages = 4141;
// The printer choice of every print template.
constexpr int kCtlPrinter = 1139;
constexpr int kCtlPaper = 1137;
constexpr int kCtlPortrait = 1056;
constexpr int kCtlLandscape = 1057;
constexpr int kCtlResolution = 1138;
constexpr int kCtlPrintToFile = 1040;
constexpr int kCtlOutputFile = 1152;
constexpr int kCtlWhere = 1099;

// The program's templates.
constexpr const char* kPrintChartTemplate = "PRINTCHARTDLG";
constexpr const char* kStandardPrintTemplate = "ZEVPRINTDLG";

// Message ids of the chart-print dialog.
constexpr UINT kIdsNoChartNoPages = 4144;
constexpr UINT kIdsBatchEntryTooSmall = 867;
constexpr UINT kIdsChartsPerPageRange = 4137;
constexpr UINT kIdsChartsPerPageOdd = 4138;

}  // namespace app

// ----- The dialog's structure and flags

using LPPRINTHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct PRINTDLGA {
  DWORD lStructSize = 0;
  HWND hwndOwner = nullptr;
  HGLOBAL hDevMode = nullptr;   // in: the set-up to start from; out: the chosen one
  HGLOBAL hDevNames = nullptr;
  HDC hDC = nullptr;            // out, with PD_RETURNDC or PD_RETURNIC
  DWORD Flags = 0;
  WORD nFromPage = 0, nToPage = 0, nMinPage = 0, nMaxPage = 0;
  WORD nCopies = 1;
  HINSTANCE hInstance = nullptr;  // the module of the template
  LPARAM lCustData = 0;
  LPPRINTHOOKPROC lpfnPrintHook = nullptr;
  LPCSTR lpPrintTemplateName = nullptr;
};
using PRINTDLG = PRINTDLGA;

constexpr DWORD PD_ALLPAGES = 0x00000000;
constexpr DWORD PD_SELECTION = 0x00000001;
constexpr DWORD PD_PAGENUMS = 0x00000002;
constexpr DWORD PD_NOSELECTION = 0x00000004;
constexpr DWORD PD_NOPAGENUMS = 0x00000008;
constexpr DWORD PD_PRINTTOFILE = 0x00000020;
constexpr DWORD PD_PRINTSETUP = 0x00000040;
constexpr DWORD PD_RETURNDC = 0x00000100;
constexpr DWORD PD_RETURNIC = 0x00000200;
constexpr DWORD PD_RETURNDEFAULT = 0x00000400;
constexpr DWORD PD_ENABLEPRINTHOOK = 0x00001000;
constexpr DWORD PD_ENABLEPRINTTEMPLATE = 0x00004000;
constexpr DWORD PD_USEDEVMODECOPIES = 0x00040000;

// Extended errors (CommDlgExtendedError, commdlg.h).
constexpr DWORD PDERR_SETUPFAILURE = 0x1001;
constexpr DWORD PDERR_PARSEFAILURE = 0x1002;
constexpr DWORD PDERR_RETDEFFAILURE = 0x1003;
constexpr DWORD PDERR_LOADDRVFAILURE = 0x1004;
constexpr DWORD PDERR_GETDEVMODEFAIL = 0x1005;
constexpr DWORD PDERR_INITFAILURE = 0x1006;
constexpr DWORD PDERR_NODEVICES = 0x1007;
constexpr DWORD PDERR_NODEFAULTPRN = 0x1008;
constexpr DWORD PDERR_DNDMMISMATCH = 0x1009;
constexpr DWORD PDERR_CREATEICFAILURE = 0x100A;
constexpr DWORD PDERR_PRINTERNOTFOUND = 0x100B;
constexpr DWORD PDERR_DEFAULTDIFFERENT = 0x100C;

// TRUE when the user chose OK: hDevMode and hDevNames are new blocks that
// the caller owns (the ones passed in are left alone; the caller frees
// them when they are no longer wanted). FALSE on Cancel (nothing changes)
// or an error (CommDlgExtendedError says which).
BOOL PrintDlgA(PRINTDLGA* pd);
inline BOOL PrintDlg(PRINTDLGA* pd) { return PrintDlgA(pd); }
// CommDlgExtendedError (commdlg.h) gives the error of the last PrintDlgA,
// 0 after success or Cancel.

// The hook of every dialog that PrinterExt::printDialog runs.
UINT_PTR PrintDlgHookProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

namespace app {

// The hook's program-wide state for one dialog (PrinterExt::printDialog
// fills it before the dialog runs).
struct PrintHookState {
  std::string title;
  int16_t kind = 0;             // 0 single prints, 1 batch prints
  bool callerTemplate = false;  // the hook then only sets the title
  PrintOptions work;            // the working copy of the options
};
PrintHookState& printHookState();

// The client kind of the dialog session of a print dialog (its client is
// the PRINTDLGA).
constexpr const char* kPrintDialogClientKind = "PRINTDLG";

}  // namespace app
