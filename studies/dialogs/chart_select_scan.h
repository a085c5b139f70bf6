#pragma once
// What the chart selection dialog's two source files share: the texts of
// its controls, and the state of the scan set-up while it runs.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vclwin/vcontrols.h"
#include "secdb/derived/checklist.h"
#include "studies/dialogs/chart_select_dlg.h"
#include "studies/dialogs/scan_settings.h"

class BillBoard;
class SecurityList;
class TreeList;

namespace chartselect {

// Texts of a control, of a list line and of a combo entry, read whole.
std::string windowText(HWND h);
std::string itemText(HWND dialog, int id);
std::string listText(HWND list, int i);
std::string comboText(HWND combo, int i);
// The file name without folder of entry i of the dialog's own file list.
std::string fileAt(HWND dialog, int i);
void sendCommand(HWND dialog, int id, WORD code);
// While WM_INITDIALOG runs.
bool initialising();
// The help topic of a scan page.
uint32_t scanHelpTopic(int page);

// The scan pages, by their tab index.
enum ScanPage : int { kSignalsPage, kSecuritiesPage, kChartsPage, kPercentPage, kFundamentalPage, kResultsPage };
constexpr int kScanPages = 6;
constexpr int kTabControl = 215, kBlinkIcon = 123, kPageFrame = 211;
constexpr UINT_PTR kBlinkTimer = 1012;
constexpr uint32_t kBlinkClosedIcon = 5244, kBlinkOpenIcon = 5245;

// A combo box of a dialog the class library did not make.
class DialogCombo : public VComboBox {
 public:
  explicit DialogCombo(HWND control) { attach(control); }
};

}  // namespace chartselect

struct ChartSelectDlg::Scan {
  ~Scan();

  studies::ScanSettings* settings = nullptr;
  BillBoard* handedBoard = nullptr;  // the caller's, freed once the dialog is up
  std::unique_ptr<BillBoard> waitBoard;
  SecurityList* list = nullptr;  // the application's or ownList
  std::unique_ptr<SecurityList> ownList;
  std::string savedGroupName;  // the application list's group filter at the start
  VPathString templateDirectory;
  int32_t templateIndex = 0;

  std::array<std::vector<int>, chartselect::kScanPages> pageControls;
  std::array<int, chartselect::kScanPages> pageTab{};
  int currentPage = -1;
  int blinkCountdown = 5;
  HICON blinkIcon = nullptr;

  std::unique_ptr<TreeList> tree;
  CheckListSelection checkState;
  bool doubleClick = false;
  std::unique_ptr<chartselect::DialogCombo> sortCombo, groupFilterCombo, resultGroupCombo;
  // Per template number its has-trading-system and has-alerts flags; entry
  // 0 the none entry's.
  std::vector<std::array<int32_t, 2>> templateMarks;
  bool haveMarks = false;
  std::vector<studies::ScanFilterFields> filterCopy;
};

namespace chartselect {
// Whether the chosen template's trading systems or alerts are scanned for.
bool templateSignalsWanted(HWND dialog, const ChartSelectDlg::Scan& s);
}  // namespace chartselect
