#pragma once
// The exchange with the outside portfolio program as the user sees it.
//
// FolioDlg (template 2010) holds the outside program's path, the data
// directory whose closes are sent and the switch to exchange after every
// download, kept in "varneth.cfg" beside the program (magic 42165,
// version 1, the flag and the two paths; a file of another magic or version
// leaves the defaults). Constructing it loads the settings; without a file
// it says so and asks for the program at once. Exchange Now loads
// "varneth.pfa", starts the outside program when it is not up and gives it
// 15 seconds, asks for its portfolio symbols (again every second for at
// most 15 seconds) and sends the last valid close of each symbol the data
// directory holds. The current directory is the data directory while the
// dialog lives and the caller's again afterwards; the settings are written
// when they changed.
//
// PFSymbolsDlg (template 2011) lists the outside program's symbols, and
// makes securities of the chosen ones in the data directory: daily data on
// the days given, weekly, monthly or yearly, from a start date before
// today. A symbol the directory already holds in a like period is skipped.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "portfolio/folio_xchange.h"

class SecurityList;
class TabMultiListBox;

VCL_SLOT(FolioDlg);
VCL_SLOT(PFSymbolsDlg);

namespace portfolio {

constexpr int kFolioTemplate = 2010;
constexpr int kPFSymbolsTemplate = 2011;
constexpr int32_t kSettingsMagic = 42165;
constexpr int32_t kSettingsVersion = 1;
inline constexpr const char* kSettingsFile = "varneth.cfg";

constexpr int kIdExchangeNow = 1005;
constexpr int kIdPortfolioSymbols = 1006;
constexpr int kIdLocateProgram = 1010;
constexpr int kIdChooseDirectory = 1011;
constexpr int kIdExchangeAfterDownload = 1013;
constexpr int kIdProgramName = 1017;
constexpr int kIdDataDirectory = 1008;
constexpr int kIdProgramPath = 1007;

constexpr int kIdSymbolList = 1014;
constexpr int kIdSelectAll = 1001;
constexpr int kIdDeselectAll = 1002;
constexpr int kIdCreateSecurities = 1000;
constexpr int kIdPeriod = 1016;
constexpr int kIdStartDate = 1015;
constexpr int kIdDays = 1018;

constexpr uint32_t kIdsPeriodFirst = 901;  // to 904: daily, weekly, monthly, yearly
constexpr uint32_t kIdsDateInvalid = 1053;
constexpr uint32_t kIdsDateNotPast = 5146;
constexpr uint32_t kIdsExchangeCaption = 5598;
constexpr uint32_t kIdsProgramFilter = 6050;
constexpr uint32_t kIdsProgramTitle = 6051;
constexpr uint32_t kIdsProgramName = 6052;
constexpr uint32_t kIdsProgramFolder = 6053;
constexpr uint32_t kIdsNotStarted = 6058;
constexpr uint32_t kIdsNoSymbols = 6059;
constexpr uint32_t kIdsPricesSent = 6061;
constexpr uint32_t kIdsSettingsInvalid = 6063;
constexpr uint32_t kIdsLibraryNotLoaded = 6064;
constexpr uint32_t kIdsNoSettings = 6065;
constexpr uint32_t kIdsCreated = 6066;
constexpr uint32_t kFolioHelpContext = 74762;
constexpr uint32_t kPFSymbolsHelpContext = 74761;

// How long the outside side is given to come up and to deliver symbols.
constexpr uint32_t kOutsideWaitMs = 15000;

std::string SettingsPath();
// Starts the outside program by its full path, without a shell; false when
// it cannot be started.
bool StartOutsideProgram(const std::string& program);

}  // namespace portfolio

class FolioDlg : public VDialog {
  VCL_CLASS(FolioDlg)

 public:
  FolioDlg();  // the class registry's: builds and loads nothing
  // Builds the dialog hidden and loads the settings.
  explicit FolioDlg(VWindow* parent);
  ~FolioDlg() override;
  bool free() override;
  int32_t queryHelp(VString& helpFile) override;
  bool cancel(VButton* button) override { return closeClicked(button); }

  void putTo(VArchiver& archive) override;
  void getFrom(VArchiver& archive) override;

  // The menu command: modal; the exchange switch as the user left it.
  int16_t runModal();
  // After a download into `directory`: sends when the exchange is on and
  // the directory is the configured one (case ignored); 1 after sending.
  int16_t updateAfterDownload(const char* directory);
  // What the download and the data collection call when the program's
  // switch is on and prices came: a silent dialog that exchanges when its
  // own switch is on.
  static int16_t exchangeAfterDownload(const char* directory);

  // 1 when the outside side was ready.
  int16_t exchangeNow();
  bool exchangeNowClicked(VButton*);
  bool symbolsClicked(VButton*);
  bool locateClicked(VButton*);
  bool directoryClicked(VButton*);
  bool switchClicked(VButton*);
  bool closeClicked(VButton*);
  bool helpClicked(VButton*);

  int16_t exchangeOn() const { return exchangeOn_; }
  const VPathString& programPath() const { return programPath_; }
  const VPathString& dataDirectory() const { return dataDirectory_; }
  void setProgramPath(const char* path);
  void setDataDirectory(const char* path);
  bool changed() const { return changed_ != 0; }
  VPushButton* button(int id) const;
  VCheckBox* exchangeSwitch() const { return switch_.get(); }

 private:
  void loadSettings();
  bool writeSettings();
  bool settingsUsable();
  // Asks the outside side for a context, starting the program when needed;
  // messageOnFailure: the report of a program that cannot be started.
  bool bringUp(FolioXchange& x);

  VPathString programPath_;
  VPathString dataDirectory_;
  VPathString savedDirectory_;
  int16_t exchangeOn_ = 0;
  int16_t shownModally_ = 1;
  int16_t changed_ = 0;
  bool built_ = false;
  std::unique_ptr<VPushButton> exchange_, symbols_, help_, close_, locate_, directory_;
  std::unique_ptr<VCheckBox> switch_;
  std::unique_ptr<VComboBox> programName_;
  std::unique_ptr<VTextBox> directoryText_, programText_;
};

class PFSymbolsDlg : public VDialog {
  VCL_CLASS(PFSymbolsDlg)

 public:
  PFSymbolsDlg();  // the class registry's
  // Asks the outside program for its symbols and, unless that failed at
  // once, runs modally.
  PFSymbolsDlg(const char* libraryFile, const char* dataDirectory, const char* programPath, VWindow* owner);
  ~PFSymbolsDlg() override;
  bool free() override;
  int32_t queryHelp(VString& helpFile) override;
  bool cancel(VButton*) override;

  bool selectionChanged(VControl*);
  bool selectAllClicked(VButton*);
  bool deselectAllClicked(VButton*);
  bool periodChosen(VControl*);
  bool createClicked(VButton*);
  bool helpClicked(VButton*);

  // The symbol count the outside side gave: -2 no library, -1 not running.
  int32_t symbolCount() const { return count_; }
  int32_t createdCount() const { return created_; }
  TabMultiListBox* list() const { return list_.get(); }
  VPushButton* button(int id) const;
  VComboBox* periodBox() const { return period_.get(); }
  VEditLine* startLine() const { return start_.get(); }
  VEditLine* daysLine() const { return days_.get(); }

 protected:
  // The outside side's symbols, through the embedded exchange.
  virtual int32_t askForSymbols();

 private:
  void start();
  void createSecurities();

  std::string libraryFile_, dataDirectory_, programPath_;
  int32_t count_ = 0;
  const char* records_ = nullptr;
  int32_t created_ = 0;
  FolioXchange xchange_;
  std::unique_ptr<TabMultiListBox> list_;
  std::unique_ptr<VPushButton> all_, none_, create_, help_, close_;
  std::unique_ptr<VComboBox> period_;
  std::unique_ptr<VEditLine> start_, days_;
};
