/*
 * Runs a print dialog over a private working set-up and hands the result to the caller only when
 * everything has succeeded. PrintDlgA checks the request, finds the template and the starting
 * printer, and passes a PrintRun to the dialog procedure. The procedure fills the controls from
 * it, offers messages to the caller's hook, and on OK reads the controls back. Then new blocks
 * and, if asked for, a device context are made before the caller's structure is changed.
 */
#include "shell/printing/print_dialog.h"

#include <strings.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "shell/msgbox.h"
#include "platform/win32/message.h"
#include "platform/win32/resource.h"
#include "platform/wincore/controls.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/window.h"

namespace app {
namespace {

// True only while the modal loop runs; a second PrintDlgA called from within it is refused.
bool g_running = false;

// The position in this array is also the row in the resolution combo box.
constexpr int kResolutions[] = {150, 300, 600, 1200};
constexpr UINT kIdsPrintCaption = 826;

// What one dialog works on.
struct PrintRun {
  // Belongs to the caller; written here only at the very end, after OK.
  PRINTDLGA* pd = nullptr;
  std::vector<PrinterChoice> printers;
  DevMode mode;
  std::string port;
};

// A name not found in the given module is looked for in the program's own, so a caller may name a
// standard template with its own instance.
std::optional<platform::res::DialogTemplate> findTemplate(HINSTANCE module, const char* name) {
  if (!name || !*name) return std::nullopt;
  if (module) {
    if (auto t = platform::res::loadDialogTemplate(module, name)) return t;
  }
  return platform::res::loadDialogTemplate(platform::res::mainModule(), name);
}

// Compares without regard to case; -1 when no printer has that name.
int findPrinter(const PrintRun& run, const std::string& device) {
  for (size_t i = 0; i < run.printers.size(); ++i)
    if (strcasecmp(run.printers[i].device.c_str(), device.c_str()) == 0) return static_cast<int>(i);
  return -1;
}

// A printer chosen anew starts from its own defaults; paper and orientation stay.
void takePrinter(PrintRun& run, int index) {
  // The index is not checked here, so callers must pass one within the list.
  const PrinterChoice& p = run.printers[static_cast<size_t>(index)];
  // Choosing the same printer again keeps its settings. A different one drops the rest of the old
  // mode, such as resolution, copies and output file, for the values of a new DevMode.
  if (strcasecmp(p.device.c_str(), run.mode.deviceName.c_str()) != 0) {
    DevMode fresh;
    fresh.paper = run.mode.paper;
    fresh.paperWidth = run.mode.paperWidth;
    fresh.paperHeight = run.mode.paperHeight;
    fresh.orientation = run.mode.orientation;
    run.mode = fresh;
  }
  run.mode.deviceName = p.device;
  run.port = p.port;
}

std::string itemText(HWND dlg, int id) {
  // One character more than the limit plus the terminating null fits, so an overlong name arrives
  // longer than kMaxOutputPath and is refused instead of being silently cut to a valid length.
  char buf[kMaxOutputPath + 2] = {};
  GetDlgItemText(dlg, id, buf, sizeof buf);
  return buf;
}

int comboSelection(HWND dlg, int id) { return static_cast<int>(SendDlgItemMessage(dlg, id, CB_GETCURSEL, 0, 0)); }

void showPrinter(HWND dlg, const PrintRun& run) {
  SetDlgItemText(dlg, kCtlWhere, run.port.c_str());
  EnableWindow(GetDlgItem(dlg, kCtlOutputFile), IsDlgButtonChecked(dlg, kCtlPrintToFile) == BST_CHECKED);
}

void fillControls(HWND dlg, const PrintRun& run) {
  SendDlgItemMessage(dlg, kCtlPrinter, CB_RESETCONTENT, 0, 0);
  for (const PrinterChoice& p : run.printers)
    SendDlgItemMessage(dlg, kCtlPrinter, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.device.c_str()));
  // An unknown printer gives -1, which max turns into the first row.
  SendDlgItemMessage(dlg, kCtlPrinter, CB_SETCURSEL, static_cast<WPARAM>(std::max(0, findPrinter(run, run.mode.deviceName))), 0);
  SendDlgItemMessage(dlg, kCtlPaper, CB_RESETCONTENT, 0, 0);
  for (const PaperSize& p : paperSizes())
    SendDlgItemMessage(dlg, kCtlPaper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name));
  // The paper number is itself the row in paperSizes; one beyond the table shows the first size.
  SendDlgItemMessage(dlg, kCtlPaper, CB_SETCURSEL, run.mode.paper < paperSizes().size() ? run.mode.paper : 0, 0);
  SendDlgItemMessage(dlg, kCtlResolution, CB_RESETCONTENT, 0, 0);
  // A resolution not in the list falls to the first row: 450 shows as 150 dpi, and OK then stores
  // 150.
  int at = 0;
  for (size_t i = 0; i < std::size(kResolutions); ++i) {
    const std::string t = std::to_string(kResolutions[i]) + " dpi";
    SendDlgItemMessage(dlg, kCtlResolution, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    if (kResolutions[i] == run.mode.dpi) at = static_cast<int>(i);
  }
  SendDlgItemMessage(dlg, kCtlResolution, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  CheckRadioButton(dlg, kCtlPortrait, kCtlLandscape, run.mode.landscape() ? kCtlLandscape : kCtlPortrait);
  CheckDlgButton(dlg, kCtlPrintToFile, run.mode.toFile ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemText(dlg, kCtlOutputFile, run.mode.outputFile.c_str());
  showPrinter(dlg, run);
}

// The controls into the set-up; false (after a message) when they do not
// make one. A template without some of the controls leaves those values.
bool takeControls(HWND dlg, PrintRun& run) {
  // Asked first because a message to a missing control returns 0, which would look like a choice
  // of the first row.
  if (GetDlgItem(dlg, kCtlPrinter)) {
    const int printer = comboSelection(dlg, kCtlPrinter);
    if (printer >= 0 && printer < static_cast<int>(run.printers.size())) takePrinter(run, printer);
  }
  if (GetDlgItem(dlg, kCtlPaper)) {
    const int paper = comboSelection(dlg, kCtlPaper);
    // Without a selection the combo box answers -1, and the old paper stays.
    if (paper >= 0 && paper < static_cast<int>(paperSizes().size())) {
      run.mode.paper = static_cast<uint16_t>(paper);
      run.mode.paperWidth = paperSizes()[static_cast<size_t>(paper)].width;
      run.mode.paperHeight = paperSizes()[static_cast<size_t>(paper)].height;
    }
  }
  if (GetDlgItem(dlg, kCtlResolution)) {
    const int res = comboSelection(dlg, kCtlResolution);
    if (res >= 0 && res < static_cast<int>(std::size(kResolutions)))
      run.mode.dpi = static_cast<uint16_t>(kResolutions[res]);
  }
  // Orientation is 2 for landscape and 1 for portrait.
  if (GetDlgItem(dlg, kCtlLandscape)) run.mode.orientation = IsDlgButtonChecked(dlg, kCtlLandscape) == BST_CHECKED ? 2 : 1;
  if (!GetDlgItem(dlg, kCtlPrintToFile)) return true;
  const bool toFile = IsDlgButtonChecked(dlg, kCtlPrintToFile) == BST_CHECKED;
  std::string file = GetDlgItem(dlg, kCtlOutputFile) ? itemText(dlg, kCtlOutputFile) : run.mode.outputFile;
  while (!file.empty() && file.back() == ' ') file.pop_back();
  while (!file.empty() && file.front() == ' ') file.erase(file.begin());
  // The choices above are already stored when this refuses. That does no harm: the next OK reads
  // them again, and Cancel discards the whole PrintRun.
  if (toFile && (file.empty() || file.size() > kMaxOutputPath)) {
    MsgBoxCaptionId(48, nullptr, kIdsPrintCaption,
                    file.empty() ? "Enter the name of the file to print into."
                                 : "The name of the file to print into is too long.");
    SetFocus(GetDlgItem(dlg, kCtlOutputFile));
    return false;
  }
  run.mode.toFile = toFile;
  // A name typed while the box is unchecked is dropped.
  run.mode.outputFile = toFile ? file : std::string();
  return true;
}

INT_PTR printDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* run = reinterpret_cast<PrintRun*>(GetWindowLongPtr(dlg, DWLP_USER));
  if (msg == WM_INITDIALOG) {
    run = reinterpret_cast<PrintRun*>(lp);
    // Later messages find the PrintRun through this slot.
    SetWindowLongPtr(dlg, DWLP_USER, lp);
    fillControls(dlg, *run);
    // The hook is given the PRINTDLGA in lParam, not the private PrintRun that this procedure
    // received. Its answer is not looked at here.
    if ((run->pd->Flags & PD_ENABLEPRINTHOOK) && run->pd->lpfnPrintHook)
      run->pd->lpfnPrintHook(dlg, WM_INITDIALOG, wp, reinterpret_cast<LPARAM>(run->pd));
    return TRUE;
  }
  // Messages sent before WM_INITDIALOG find no PrintRun yet.
  if (!run) return FALSE;
  if ((run->pd->Flags & PD_ENABLEPRINTHOOK) && run->pd->lpfnPrintHook && run->pd->lpfnPrintHook(dlg, msg, wp, lp) != 0)
    return TRUE;
  if (msg != WM_COMMAND) return FALSE;
  const int id = LOWORD(wp);
  const int code = HIWORD(wp);
  switch (id) {
    case kCtlPrinter:
      if (code == CBN_SELCHANGE) {
        const int at = comboSelection(dlg, kCtlPrinter);
        if (at >= 0 && at < static_cast<int>(run->printers.size())) {
          // Taken over at once so that the port shown matches the new printer; the paper and
          // resolution boxes are not refilled, and OK reads what they show.
          takePrinter(*run, at);
          showPrinter(dlg, *run);
        }
      }
      return TRUE;
    case kCtlPrintToFile:
      EnableWindow(GetDlgItem(dlg, kCtlOutputFile), IsDlgButtonChecked(dlg, kCtlPrintToFile) == BST_CHECKED);
      return TRUE;
    case IDOK:
      // When the controls are refused the dialog stays open for correction.
      if (takeControls(dlg, *run)) EndDialog(dlg, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(dlg, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

PrintHookState& printHookState() {
  static PrintHookState* state = new PrintHookState;
  return *state;
}

}  // namespace app

BOOL PrintDlgA(PRINTDLGA* pd) {
  using namespace app;
  // Cleared first, so Cancel, which returns FALSE without calling fail, leaves 0 as the error.
  platform::commdlg::setLastError(0);
  auto fail = [](DWORD code) {
    platform::commdlg::setLastError(code);
    return FALSE;
  };
  if (!pd || pd->lStructSize != sizeof(PRINTDLGA)) return fail(CDERR_STRUCTSIZE);
  if (g_running) return fail(CDERR_DIALOGFAILURE);  // one print dialog at a time

  const std::optional<platform::res::DialogTemplate> templ =
      (pd->Flags & PD_ENABLEPRINTTEMPLATE) ? findTemplate(pd->hInstance, pd->lpPrintTemplateName)
                                           : findTemplate(nullptr, kStandardPrintTemplate);
  if (!templ) return fail(CDERR_FINDRESFAILURE);

  PrintRun run;
  run.pd = pd;
  run.printers = availablePrinters();
  if (run.printers.empty()) return fail(PDERR_NODEVICES);

  // Start from the set-up given, else from the default printer.
  std::optional<DevNames> names;
  std::optional<DevMode> mode;
  if (pd->hDevNames) {
    names = readDevNames(pd->hDevNames);
    if (!names) return fail(PDERR_INITFAILURE);
  }
  if (pd->hDevMode) {
    mode = readDevMode(pd->hDevMode);
    if (!mode) return fail(PDERR_GETDEVMODEFAIL);
    // When both blocks are given they must name the same printer, compared without regard to case.
    if (names && strcasecmp(mode->deviceName.c_str(), names->device.c_str()) != 0) return fail(PDERR_DNDMMISMATCH);
  }
  const std::string device = names ? names->device : mode ? mode->deviceName : std::string();
  const std::string defText = defaultPrinterText();
  // The default text begins with the device name: "Office,drv,port" gives "Office". Without a
  // comma the whole text is taken.
  const std::string defDevice = defText.substr(0, defText.find(','));
  int at = findPrinter(run, device.empty() ? defDevice : device);
  if (at < 0) {
    // A printer asked for by name is not replaced by another; only a missing default falls back to
    // the first in the list.
    if (!device.empty()) return fail(PDERR_PRINTERNOTFOUND);
    at = 0;  // no usable default: the first printer
  }
  // Must precede takePrinter, which compares the new device with the mode's and keeps the mode
  // when they agree.
  if (mode) run.mode = *mode;
  takePrinter(run, at);

  // The dialog holds the address of the local run, so run must outlive the modal loop below.
  HWND dlg = CreateDialogIndirectParam(pd->hInstance ? pd->hInstance : platform::res::mainModule(), &*templ,
                                       pd->hwndOwner, &printDialogProc, reinterpret_cast<LPARAM>(&run));
  if (!dlg) return fail(CDERR_DIALOGFAILURE);
  g_running = true;
  const INT_PTR answer =
      platform::runDialogModal(dlg, pd->hwndOwner, pd, kPrintDialogClientKind, true, platform::ModalKind::PrintDialog);
  g_running = false;
  if (answer == -1) return fail(CDERR_DIALOGFAILURE);
  if (answer != IDOK) return FALSE;

  // The chosen set-up as new blocks.
  DevNames chosen{kPrinterDriver, run.mode.deviceName, run.port,
                  strcasecmp(defDevice.c_str(), run.mode.deviceName.c_str()) == 0};
  HGLOBAL dm = newBlock(run.mode.encode());
  HGLOBAL dn = newBlock(chosen.encode());
  // Either block may be the one that failed, so each is freed on its own.
  if (!dm || !dn) {
    if (dm) GlobalFree(dm);
    if (dn) GlobalFree(dn);
    return fail(CDERR_MEMALLOCFAILURE);
  }
  HDC dc = nullptr;
  if (pd->Flags & (PD_RETURNDC | PD_RETURNIC)) {
    // With both flags set, PD_RETURNDC wins.
    dc = (pd->Flags & PD_RETURNDC)
             ? platform::gdi::createPrinterDC(chosen.device, run.mode.printerSetup())
             : CreateIC(kPrinterDriver, chosen.device.c_str(), chosen.port.c_str(), nullptr);
    if (!dc) {
      GlobalFree(dm);
      GlobalFree(dn);
      return fail(PDERR_CREATEICFAILURE);
    }
  }
  // From here nothing can fail. The old handles are overwritten, not freed, so a caller that must
  // free them needs its own copies.
  pd->hDevMode = dm;
  pd->hDevNames = dn;
  pd->hDC = dc;
  // No control here edits the copies; the number comes from the starting mode or a new DevMode.
  pd->nCopies = run.mode.copies;
  return TRUE;
}
