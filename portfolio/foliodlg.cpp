/*
 * Runs two dialogs around the exchange library. FolioDlg keeps the settings (switch, program path,
 * data directory) in an archive file and sends the latest closes of securities whose symbols the
 * outside program also holds, either from its button or after a download. PFSymbolsDlg lists the
 * outside program's symbols and creates securities from the selected ones. Both look securities up
 * through DirectoryList, which uses the program's own list or a temporary one. FolioDlg also moves
 * the process's current directory to the data directory, and its destructor puts the earlier one
 * back.
 */
#include "portfolio/foliodlg.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

#include "calendar/date.h"
#include "calendar/datevalue.h"
#include "platform/base/dirs.h"
#include "platform/vcl/varchiver.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/vclwin/vselect.h"
#include "platform/win32/clock.h"
#include "platform/win32/process.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/list/listitem.h"
#include "secdb/security.h"
#include "secmaint/export/addsecurity.h"
#include "secmaint/secmaint_common.h"
#include "secmaint/selection/pathchange.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/windows/tablistbox.h"

VCL_REGISTER(FolioDlg, VDialog);
VCL_REGISTER(PFSymbolsDlg, VDialog);

namespace portfolio {

namespace {

constexpr MsgBoxStyle kReportStyle = 0x50;
constexpr MsgBoxStyle kError = 16;
constexpr MsgBoxStyle kWarning = 48;
constexpr MsgBoxStyle kInformation = 64;
// The security loader's arguments for the closes that are sent.
constexpr int32_t kSendRange = 20;
constexpr int32_t kSendLoadFlags = 0x110001;
// Indexed by the period box's selection, so the order must match the texts added in
// PFSymbolsDlg::start(). W, M and Y are odd character codes (0x57, 0x4D, 0x59) and D is even
// (0x44), which the duplicate test in createSecurities() depends on.
const char kPeriodLetters[] = {'D', 'W', 'M', 'Y'};

// The cast matters: isspace is undefined for negative values, which a plain char above 127 can
// have. A text of blanks alone comes back empty.
std::string trimmed(std::string s) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
  return s;
}

// An empty result means the directory could not be read; the FolioDlg destructor then leaves the
// current directory as it is.
std::string currentDirectory() {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::current_path(ec);
  return ec ? std::string() : p.string();
}

bool existingPath(const VPathString& p) { return !p.isEmpty() && p.exists(); }

// Good only for comparing dates, not for counting days between them. 31 January 2024 gives 752990
// and 1 February 752991, but 29 February gives 753019 and 1 March 753022. Giving each month 31
// places keeps the order right across month and year ends.
int dayNumber(int month, int day, int year) { return (year * 12 + month) * 31 + day; }

// Lets the outside program run for a while: messages go on meanwhile.
void pause(uint32_t ms) {
  // Sleeps in slices of at most 100 ms so that messages are handled between them: 250 ms becomes
  // 100, 100 and 50.
  for (uint32_t waited = 0; waited < ms; waited += 100) {
    if (notifier) notifier->yield();
    Sleep(std::min<uint32_t>(100, ms - waited));
  }
}

// The data directory's securities: the program's own list when it is the
// program's database (read first when it is not yet), else a list of the
// caller's, read from the directory's index.
class DirectoryList {
 public:
  explicit DirectoryList(const std::string& directory) {
    // The paths are compared as text without regard to case, so another spelling of the same
    // directory gets a list of its own.
    if (appSecurityList && strcasecmp(appSecurityList->directory().gets(), directory.c_str()) == 0) {
      list_ = appSecurityList;
      if (!list_->isLoaded() && !list_->readIndex(nullptr)) list_->scanSecurityFiles(nullptr);
      return;
    }
    own_ = std::make_unique<SecurityList>(directory.c_str(), int16_t(FORMAT_OWN));
    // When the index cannot be read, the list is built by scanning the security files instead.
    if (!own_->readIndex(nullptr)) own_->scanSecurityFiles(nullptr);
    list_ = own_.get();
  }
  SecurityList* operator->() const { return list_; }
  SecurityList* get() const { return list_; }
  bool ownsList() const { return own_ != nullptr; }

 private:
  SecurityList* list_ = nullptr;
  std::unique_ptr<SecurityList> own_;
};

}  // namespace

std::string SettingsPath() { return platform::dirs::programDirectory() + "/" + kSettingsFile; }

bool StartOutsideProgram(const std::string& program) {
  platform::ProcessStart start;
  start.program = program;
  return platform::startProcess(start);
}

}  // namespace portfolio

using namespace portfolio;

// ----- FolioDlg -------------------------------------------------------------------------------

FolioDlg::FolioDlg() = default;

FolioDlg::FolioDlg(VWindow* parent) : VDialog(platform::res::ResName(kFolioTemplate), parent) {
  exchange_ = std::make_unique<VPushButton>(kIdExchangeNow, this);
  symbols_ = std::make_unique<VPushButton>(kIdPortfolioSymbols, this);
  help_ = std::make_unique<VPushButton>(9, this);
  close_ = std::make_unique<VPushButton>(IDCANCEL, this);
  locate_ = std::make_unique<VPushButton>(kIdLocateProgram, this);
  directory_ = std::make_unique<VPushButton>(kIdChooseDirectory, this);
  switch_ = std::make_unique<VCheckBox>(kIdExchangeAfterDownload, this);
  programName_ = std::make_unique<VComboBox>(kIdProgramName, this);
  directoryText_ = std::make_unique<VTextBox>(kIdDataDirectory, this);
  programText_ = std::make_unique<VTextBox>(kIdProgramPath, this);
  exchange_->setDefault();
  exchange_->uponClick(this, &FolioDlg::exchangeNowClicked);
  symbols_->uponClick(this, &FolioDlg::symbolsClicked);
  help_->uponClick(this, &FolioDlg::helpClicked);
  close_->uponClick(this, &FolioDlg::closeClicked);
  locate_->uponClick(this, &FolioDlg::locateClicked);
  directory_->uponClick(this, &FolioDlg::directoryClicked);
  switch_->uponClick(this, &FolioDlg::switchClicked);
  programName_->appendString(app::idText(kIdsProgramName).c_str());
  programName_->selectItem(0);
  // Must be set before loadSettings(): with no settings file that call can reach setProgramPath(),
  // which updates the text box only when built_ is set.
  built_ = true;
  loadSettings();
}

FolioDlg::~FolioDlg() {
  if (!built_) return;
  // The current directory belongs to the whole process, so it is restored even when no setting
  // changed.
  if (!savedDirectory_.isEmpty()) savedDirectory_.setCurrent();
  if (changed_) writeSettings();
}

bool FolioDlg::free() {
  delete this;
  return true;
}

int32_t FolioDlg::queryHelp(VString& file) {
  file = secmaint::helpFile().c_str();
  return static_cast<int32_t>(kFolioHelpContext);
}

bool FolioDlg::helpClicked(VButton*) {
  secmaint::showHelp(this, kFolioHelpContext);
  return true;
}

VPushButton* FolioDlg::button(int id) const {
  switch (id) {
    case kIdExchangeNow: return exchange_.get();
    case kIdPortfolioSymbols: return symbols_.get();
    case kIdLocateProgram: return locate_.get();
    case kIdChooseDirectory: return directory_.get();
    case IDCANCEL: return close_.get();
    case 9: return help_.get();
    default: return nullptr;
  }
}

// getFrom() reads these fields back in the same order, so a change to either needs the same change
// in the other, and a new version number keeps older files from being misread.
void FolioDlg::putTo(VArchiver& a) {
  a << kSettingsMagic << kSettingsVersion << int32_t(exchangeOn_);
  a.putObject(&programPath_);
  a.putObject(&dataDirectory_);
}

void FolioDlg::getFrom(VArchiver& a) {
  int32_t magic = 0, version = 0, on = 0;
  a >> magic;
  if (magic != kSettingsMagic) return;
  a >> version;
  if (version != kSettingsVersion) return;
  a >> on;
  VPathString program, directory;
  // Both paths are read into locals first and the members are assigned only after everything has
  // been read, so a truncated or foreign file leaves the settings as they were.
  if (!a.getObject(&program) || !a.getObject(&directory) || a.failed()) return;
  exchangeOn_ = static_cast<int16_t>(on);
  programPath_ = program;
  dataDirectory_ = directory;
}

void FolioDlg::loadSettings() {
  // Taken before the file dialog can move it: closing gives the caller's
  // current directory back, not the program's folder.
  savedDirectory_ = currentDirectory().c_str();
  VArchiver a;
  const bool opened = a.openRead(SettingsPath());
  if (opened) {
    a.getObject(this);
    a.close();
    programText_->putText(programPath_.gets());
  } else {
    MsgBoxIds(kReportStyle, nullptr, appTitleId, kIdsNoSettings);
    // Choosing a program here goes through setProgramPath(), which marks the settings as changed,
    // so the destructor writes the missing file. Cancelling leaves the path unset.
    locateClicked(nullptr);
    dataDirectory_ = appDataDirectory;
  }
  if (!dataDirectory_.isEmpty()) dataDirectory_.setCurrent();
  directoryText_->putText(dataDirectory_.gets());
  switch_->check(exchangeOn_ != 0);
}

bool FolioDlg::writeSettings() {
  VArchiver a;
  if (!a.openWrite(SettingsPath())) return false;
  a.putObject(this);
  return a.close();
}

void FolioDlg::setProgramPath(const char* path) {
  programPath_ = path ? path : "";
  if (built_) programText_->putText(programPath_.gets());
  changed_ = 1;
}

// Besides storing the path, this moves the process's current directory there. A null path counts
// as empty and leaves the current directory alone.
void FolioDlg::setDataDirectory(const char* path) {
  dataDirectory_ = path ? path : "";
  if (!dataDirectory_.isEmpty()) dataDirectory_.setCurrent();
  if (built_) directoryText_->putText(dataDirectory_.gets());
  changed_ = 1;
}

// Asks the disk each time, since either path may have gone since it was chosen. It shows the
// message itself, so callers just return on false.
bool FolioDlg::settingsUsable() {
  if (existingPath(dataDirectory_) && existingPath(programPath_)) return true;
  MsgBoxIds(kReportStyle, this, appTitleId, kIdsSettingsInvalid);
  return false;
}

int16_t FolioDlg::runModal() {
  shownModally_ = 1;
  modal();
  return exchangeOn_;
}

bool FolioDlg::closeClicked(VButton*) {
  // Acts only on a dialog shown through runModal(); on one built just for its settings the button
  // does nothing.
  if (shownModally_ && isModal()) endModal();
  return true;
}

bool FolioDlg::switchClicked(VButton*) {
  exchangeOn_ = switch_->isChecked() ? 1 : 0;
  changed_ = 1;
  return true;
}

// The button argument is not used, and loadSettings() passes null. Cancelling the file dialog
// keeps the earlier path.
bool FolioDlg::locateClicked(VButton*) {
  VPathString folder(app::idText(kIdsProgramFolder).c_str());
  const std::string start = folder.directory();
  VPathString chosen;
  if (!VFileSelect::openCommonDlg(this, chosen, start.c_str(), "QW.EXE", app::idText(kIdsProgramFilter).c_str(),
                                  app::idText(kIdsProgramTitle).c_str()))
    return true;
  setProgramPath(chosen.resolved().c_str());
  return true;
}

bool FolioDlg::directoryClicked(VButton*) {
  int16_t accepted = 0;
  // The picker works on a copy, so the stored directory changes only when the choice was accepted.
  VPathString path = dataDirectory_;
  PathChangeDlg picker(&accepted, this, &path, 0, nullptr);
  if (accepted) setDataDirectory(path.gets());
  return true;
}

bool FolioDlg::symbolsClicked(VButton*) {
  if (!settingsUsable()) return true;
  symbols_->enable(false);
  if (notifier) notifier->beginWait();
  {
    // The dialog runs inside its constructor, so the user is finished with it when this line is
    // done. The constructor copies the library path, so the temporary string may go afterwards.
    // Leaving the block frees the library before the button is enabled again.
    PFSymbolsDlg dialog(ExchangeLibraryPath().c_str(), dataDirectory_.gets(), programPath_.gets(), this);
  }
  if (notifier) notifier->endWait();
  symbols_->enable(true);
  return true;
}

bool FolioDlg::exchangeNowClicked(VButton*) {
  exchangeNow();
  return true;
}

// Tries for a context first, so a program that is already running is not started again. Otherwise
// starts it and asks every 100 ms until a context comes or kOutsideWaitMs has passed.
bool FolioDlg::bringUp(FolioXchange& x) {
  if (x.initialize()) return true;
  if (!StartOutsideProgram(programPath_.str())) {
    MsgBoxIds(kReportStyle, this, kIdsExchangeCaption, kIdsNotStarted, app::idText(kIdsProgramName));
    return false;
  }
  const uint64_t start = platform::currentClock().nowMs();
  while (platform::currentClock().nowMs() - start < kOutsideWaitMs) {
    pause(100);
    if (x.initialize()) return true;
  }
  return false;
}

int16_t FolioDlg::exchangeNow() {
  if (!settingsUsable()) return 0;
  exchange_->enable(false);
  if (notifier) notifier->beginWait();
  int16_t ready = 0;
  {
    FolioXchange x;
    const std::string library = ExchangeLibraryPath();
    if (!x.load(library.c_str())) {
      MsgBoxIds(kReportStyle, this, kIdsExchangeCaption, kIdsLibraryNotLoaded, library);
    } else if (bringUp(x)) {
      // The result says that a context was reached, not that prices were sent: it stays 1 for an
      // empty directory or when no symbols come.
      ready = 1;
      DirectoryList list(dataDirectory_.str());
      const char* records = nullptr;
      int32_t n = 0;
      // With no securities in the directory there is nothing to match, so the symbols are not
      // asked for and the wait is skipped.
      if (list->count() > 0) {
        n = x.getPFSymbols(&records);
        const uint64_t start = platform::currentClock().nowMs();
        while ((n <= 0 || !records) && platform::currentClock().nowMs() - start < kOutsideWaitMs) {
          pause(1000);
          n = x.getPFSymbols(&records);
        }
      }
      if (records && n > 0) {
        for (int32_t r = 0; r < n; ++r) {
          // Records lie end to end, so record r starts r * 108 bytes in: record 2 is at byte 216.
          const std::string symbol = RecordSymbol(records + size_t(r) * kPriceRecordSize);
          for (int32_t i = 0; i < list->count(); ++i) {
            const char* s = list->getSecSymbol(i);
            if (!s || strcasecmp(s, symbol.c_str()) != 0) continue;
            if (appSecurityLoader) {
              if (Security* security = appSecurityLoader->loadListItem(list.get(), i, kSendRange, 0, 0, kSendLoadFlags)) {
                x.addSecurity(*security);
                // Can be released at once, because addSecurity() has copied the symbol, name, date
                // and close into a record.
                appSecurityLoader->release(security);
              }
            }
            // Only the first entry with this symbol is used, so a symbol held under several
            // periods is sent at most once per record received.
            break;
          }
        }
        const int32_t result = x.sendPrices();
        MsgBoxIds(kReportStyle, this, kIdsExchangeCaption, kIdsPricesSent, result);
      }
    }
  }
  if (notifier) notifier->endWait();
  exchange_->enable(true);
  return ready;
}

// Runs the exchange only when the switch is on and the download went to the directory in the
// settings. The 1 returned means that an exchange was attempted; the result of exchangeNow() is
// not passed on.
int16_t FolioDlg::updateAfterDownload(const char* directory) {
  shownModally_ = 0;
  if (!exchangeOn_ || !directory || !*directory) return 0;
  VPathString dir(directory);
  if (!dir.isDirectory() || strcasecmp(directory, dataDirectory_.gets()) != 0) return 0;
  // Takes over the caller's spelling, which can differ in case only. changed_ is not touched, so
  // this alone does not rewrite the settings file.
  dataDirectory_ = directory;
  exchangeNow();
  return 1;
}

int16_t FolioDlg::exchangeAfterDownload(const char* directory) {
  // The dialog is built for its settings and is not shown, but its constructor still reports a
  // missing settings file and asks for the program. Its destructor restores the current directory.
  FolioDlg dialog(nullptr);
  return dialog.exchangeOn() ? dialog.updateAfterDownload(directory) : 0;
}

// ----- PFSymbolsDlg ---------------------------------------------------------------------------

PFSymbolsDlg::PFSymbolsDlg() = default;

PFSymbolsDlg::PFSymbolsDlg(const char* libraryFile, const char* dataDirectory, const char* programPath,
                           VWindow* owner)
    : VDialog(platform::res::ResName(kPFSymbolsTemplate), owner),
      libraryFile_(libraryFile ? libraryFile : ""),
      dataDirectory_(dataDirectory ? dataDirectory : ""),
      programPath_(programPath ? programPath : "") {
  list_ = std::make_unique<TabMultiListBox>(kIdSymbolList, this);
  all_ = std::make_unique<VPushButton>(kIdSelectAll, this);
  none_ = std::make_unique<VPushButton>(kIdDeselectAll, this);
  create_ = std::make_unique<VPushButton>(kIdCreateSecurities, this);
  help_ = std::make_unique<VPushButton>(9, this);
  close_ = std::make_unique<VPushButton>(IDCANCEL, this);
  period_ = std::make_unique<VComboBox>(kIdPeriod, this);
  start_ = std::make_unique<VEditLine>(kIdStartDate, this);
  days_ = std::make_unique<VEditLine>(kIdDays, this);
  all_->setDefault();
  const float stops[] = {0.3f};
  list_->setTabStops(stops, 1);
  list_->uponClick(this, &PFSymbolsDlg::selectionChanged);
  all_->uponClick(this, &PFSymbolsDlg::selectAllClicked);
  none_->uponClick(this, &PFSymbolsDlg::deselectAllClicked);
  create_->uponClick(this, &PFSymbolsDlg::createClicked);
  help_->uponClick(this, &PFSymbolsDlg::helpClicked);
  period_->uponChange(this, &PFSymbolsDlg::periodChosen);
  start();
  // Negative counts were already reported by start(), so nothing is shown for them. A count of 0
  // still opens the dialog, with one line saying there are no symbols.
  if (count_ >= 0) modal();
}

PFSymbolsDlg::~PFSymbolsDlg() = default;

bool PFSymbolsDlg::free() {
  delete this;
  return true;
}

int32_t PFSymbolsDlg::queryHelp(VString& file) {
  file = secmaint::helpFile().c_str();
  return static_cast<int32_t>(kPFSymbolsHelpContext);
}

bool PFSymbolsDlg::helpClicked(VButton*) {
  secmaint::showHelp(this, kPFSymbolsHelpContext);
  return true;
}

bool PFSymbolsDlg::cancel(VButton*) {
  if (isModal()) endModal();
  return true;
}

VPushButton* PFSymbolsDlg::button(int id) const {
  switch (id) {
    case kIdSelectAll: return all_.get();
    case kIdDeselectAll: return none_.get();
    case kIdCreateSecurities: return create_.get();
    case IDCANCEL: return close_.get();
    case 9: return help_.get();
    default: return nullptr;
  }
}

// Each request loads the library anew, and that frees the one loaded before, so the old record
// pointer is dropped first.
int32_t PFSymbolsDlg::askForSymbols() {
  records_ = nullptr;
  return xchange_.getSymbols(libraryFile_.c_str(), &records_);
}

void PFSymbolsDlg::start() {
  create_->enable(false);
  for (uint32_t k = 0; k < 4; ++k) period_->appendString(app::idText(kIdsPeriodFirst + k).c_str());
  period_->selectItem(0);
  Date yearAgo;
  yearAgo.subYears(1);
  int m = 0, d = 0, y = 0;
  yearAgo.getDate(m, d, y);
  start_->putText((std::to_string(m) + "/" + std::to_string(d) + "/" + std::to_string(y)).c_str());
  days_->putText("MTWHF");

  count_ = askForSymbols();
  // Only -1, a loaded library without a context, is worth starting the program for. The request is
  // repeated just once, and that second answer is final.
  if (count_ == -1 && StartOutsideProgram(programPath_)) count_ = askForSymbols();
  const bool any = count_ > 0 && records_;
  if (any) {
    for (int32_t r = 0; r < count_; ++r) {
      const char* record = records_ + size_t(r) * kPriceRecordSize;
      // The tab separates the two columns; createSecurities() cuts the line at it to get the
      // symbol back.
      list_->appendString((RecordSymbol(record) + "\t" + RecordName(record)).c_str());
    }
  } else if (count_ == -1) {
    MsgBoxIds(kReportStyle, this, kIdsExchangeCaption, kIdsNotStarted, app::idText(kIdsProgramName));
  } else if (count_ == -2) {
    MsgBoxIds(kReportStyle, this, kIdsExchangeCaption, kIdsLibraryNotLoaded, libraryFile_);
  } else {
    list_->appendString(app::idText(kIdsNoSymbols).c_str());
  }
  all_->enable(any);
  none_->enable(any);
}

bool PFSymbolsDlg::selectionChanged(VControl*) {
  // The "no symbols" text is also a line that can be selected, so a selection alone is not enough:
  // there must be real records behind it.
  create_->enable(list_->selectedCount() > 0 && count_ > 0 && records_);
  return true;
}

bool PFSymbolsDlg::selectAllClicked(VButton*) {
  list_->selectAll(true);
  create_->enable(count_ > 0 && records_);
  return true;
}

bool PFSymbolsDlg::deselectAllClicked(VButton*) {
  list_->selectAll(false);
  create_->enable(false);
  return true;
}

bool PFSymbolsDlg::periodChosen(VControl*) {
  const int k = period_->selectedItem();
  // Only the first period, daily, takes its byte from the day letters; for the others the field
  // has no effect.
  days_->enable(k == 0);
  return true;
}

bool PFSymbolsDlg::createClicked(VButton*) {
  createSecurities();
  return true;
}

void PFSymbolsDlg::createSecurities() {
  if (list_->selectedCount() == 0 || count_ <= 0 || !records_) return;
  // Clamping keeps the index inside the four letters; a negative selection counts as daily.
  const int k = std::clamp(period_->selectedItem(), 0, 3);
  uint8_t periodByte = static_cast<uint8_t>(kPeriodLetters[k]);
  if (k == 0) {
    unsigned error = 0;
    // Replaces the letter with a byte made from the days; the default "MTWHF" gives 0x44, the same
    // value as the letter D. On failure, error is itself the number of the message to show.
    periodByte = DailyPeriodByte(days_->getText().str().c_str(), &error);
    if (error) {
      MsgBoxIds(kWarning, this, appTitleId, error);
      return;
    }
  }
  if (appSecurityList) appSecurityList->applyGroup(nullptr);
  DirectoryList list(dataDirectory_);
  Date today;
  int tm = 0, td = 0, ty = 0;
  today.getDate(tm, td, ty);
  created_ = 0;
  for (int line : list_->selectedItems()) {
    if (line >= count_) continue;
    const char* record = records_ + size_t(line) * kPriceRecordSize;
    VString text;
    list_->getString(line, text);
    std::string shown = text.str();
    // Checks that the line and the record at the same index still name the same symbol, so that a
    // security is not made from the wrong record. A line that does not match is skipped.
    shown = trimmed(shown.substr(0, shown.find('\t')));
    const std::string symbol = trimmed(RecordSymbol(record));
    if (strcasecmp(shown.c_str(), symbol.c_str()) != 0) continue;
    if (symbol.empty()) break;
    const std::string name = trimmed(RecordName(record));
    const std::string startText = trimmed(start_->getText().str());
    // An empty start date ends the loop but not the method, so the closing message still appears
    // with the number created so far.
    if (startText.empty()) break;
    Date from;
    if (!from.setFromString(VString(startText.c_str()))) {
      MsgBoxText(kError, this, app::idText(appTitleId).c_str(), "%s (%s).", app::idText(kIdsDateInvalid),
                 std::string(dateErrorText()));
      return;
    }
    int m = 0, d = 0, y = 0;
    from.getDate(m, d, y);
    // The start must lie before today; today itself is refused.
    if (dayNumber(m, d, y) >= dayNumber(tm, td, ty)) {
      MsgBoxIds(kError, this, appTitleId, kIdsDateNotPast);
      return;
    }
    bool held = false;
    for (int32_t i = 0; i < list->count() && !held; ++i) {
      const char* s = list->getSecSymbol(i);
      if (!s || strcasecmp(s, symbol.c_str()) != 0) continue;
      const uint8_t other = list->period(i);
      // Any two daily periods count as the same security whatever their days: an existing 0x44
      // blocks "MWF", which gives 0x6C, as both have bit 0 clear. Otherwise the bytes must be
      // equal, so weekly data (0x57) can stand beside daily data of the same symbol.
      held = ((other & 1) == 0 && (periodByte & 1) == 0) || other == periodByte;
    }
    if (held) continue;
    SecurityListItem entry;
    entry.setSymbol(symbol.c_str());
    entry.setName(name.empty() ? symbol.c_str() : name.c_str());
    const DateValue first = DateValue(julianDay(m, d, y));
    entry.beginDate = first;
    // An end one day before the beginning marks an empty range, as the new security has no prices
    // yet.
    entry.endDate = first - 1;
    entry.period = periodByte;
    Security security;
    security.setFromListItem(entry);
    security.storedPeriod = security.period = periodByte;
    // The add reports its own failure with the symbol and the reason.
    if (addSecurityToDatabase(&security, list.get(), this, 0)) ++created_;
  }
  MsgBoxIds(kInformation, this, appTitleId, kIdsCreated, created_);
}
