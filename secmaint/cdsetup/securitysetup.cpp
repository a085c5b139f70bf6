// The set-up dialog itself: its controls, the drive and directory, OK and
// Cancel, the automatic first synchronisation, the two shared steps of the
// operations and the update log.
#include "secmaint/cdsetup/securitysetup.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "calendar/date.h"
#include "calendar/timeofday.h"
#include "platform/base/path.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/profile.h"
#include "secdb/secpaths.h"
#include "secmaint/cdsetup/cdsetup_common.h"
#include "secmaint/secmaint_common.h"
#include "secmaint/selection/pathchange.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

// Lets the user set the CD drive and data directory, and runs the operations that use both. A
// chosen directory waits in targetDirectory_ until OK or openTheDataDirectory() moves the
// application's list there, while a changed drive moves cdList_ at once. readTheCd() and
// openTheDataDirectory() load the two lists and show their own message when they fail, so a caller
// only has to stop. Log lines are written only between openLog() and closeLog(); outside that span
// logLine() does nothing.
VCL_REGISTER(SecuritySetupDlg, VDialog);

using namespace secmaint;
using namespace secmaint::cdsetup;

namespace secmaint {

// Tries the numbers upwards from 0 and returns the first name not in use: with NEWCDLOG.000 and
// NEWCDLOG.001 present it gives NEWCDLOG.002. A gap left by a deleted log is filled first, so a
// higher number need not mean a later log. Nothing is created here; the name stays free only until
// somebody makes the file.
std::string nextUpdateLogPath(const std::string& directory) {
  for (int n = 0;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, kUpdateLogPattern, n);
    const std::string path = platform::path::join(directory, name);
    if (!platform::path::exists(path)) return path;
  }
}

std::string cdDateText(int64_t modifyTime) {
  const time_t t = static_cast<time_t>(modifyTime);
  struct tm local {};
  localtime_r(&t, &local);
  // struct tm counts months from 0 and years from 1900, so tm_mon 2 and tm_year 99 become March
  // 1999. The day is the local one, so the same folder time can give another date in another time
  // zone.
  const DateValue noon = dateValueFromJulian(dateValueAtNoon(local.tm_mon + 1, local.tm_mday, local.tm_year + 1900));
  return Date(noon).formatDate(0, 3, 2, '/');
}

// The static lives until the program ends, so the directory outlasts any one dialog. Callers get a
// reference and change the remembered value by assigning to it.
VPathString& lastMergeDirectory() {
  static VPathString directory;
  return directory;
}

}  // namespace secmaint

namespace {

constexpr MsgBoxStyle kStop = 0x10;
constexpr MsgBoxStyle kOkCancelInformation = 0x41;
constexpr MsgBoxStyle kInformation = 0x40;
// The second button, No, is the default, so pressing Enter does not give up the synchronisation.
constexpr MsgBoxStyle kYesNoSecondDefault = 0x124;

// Strips a single kind of character per call, so the order of nested calls matters: driveChanged()
// removes spaces before colons, turning " d: " into "d:" and then "d".
std::string trimBoth(std::string s, char c) {
  while (!s.empty() && s.front() == c) s.erase(0, 1);
  while (!s.empty() && s.back() == c) s.pop_back();
  return s;
}

}  // namespace

SecuritySetupDlg::SecuritySetupDlg() { cdList_.setReadOnly(1); }

SecuritySetupDlg::SecuritySetupDlg(VWindow* parent, SecurityList* list)
    : VDialog(platform::res::ResName(kSecuritySetupTemplate), parent), callerList_(list) {
  cdList_.setReadOnly(1);
  drive_ = std::make_unique<VEditLine>(kIdCdDrive, this);
  directoryText_ = std::make_unique<VTextBox>(kIdDataDirectoryText, this);
  directoryButton_ = std::make_unique<VPushButton>(kIdDataDirectoryButton, this);
  rebuild_ = std::make_unique<VPushButton>(kIdRebuildButton, this);
  copy_ = std::make_unique<VPushButton>(kIdCopyButton, this);
  synchronize_ = std::make_unique<VPushButton>(kIdSynchronizeButton, this);
  merge_ = std::make_unique<VPushButton>(kIdMergeButton, this);
  newCd_ = std::make_unique<VPushButton>(kIdNewCdButton, this);
  ok_ = std::make_unique<VPushButton>(IDOK, this);
  cancel_ = std::make_unique<VPushButton>(IDCANCEL, this);
  help_ = std::make_unique<VPushButton>(kIdSetupHelp, this);
  ok_->setDefault();
  initDialog();
  // Control comes back only when the dialog has closed, so the controls and their handlers must be
  // complete before this call.
  modal();
}

SecuritySetupDlg::~SecuritySetupDlg() {
  closeLog();
  // The CD list is never written back into the CD's folder.
  cdList_.reset();
}

// Only for a dialog made with new; one declared as a local variable is destroyed by its scope and
// must not come through here.
bool SecuritySetupDlg::free() {
  delete this;
  return true;
}

void SecuritySetupDlg::initDialog() {
  directoryButton_->uponClick(this, &SecuritySetupDlg::chooseDataDirectory);
  rebuild_->uponClick(this, &SecuritySetupDlg::rebuildIndex);
  copy_->uponClick(this, &SecuritySetupDlg::copyFromCDClicked);
  synchronize_->uponClick(this, &SecuritySetupDlg::synchronizeClicked);
  merge_->uponClick(this, &SecuritySetupDlg::mergeFromDirectory);
  newCd_->uponClick(this, &SecuritySetupDlg::updateFromNewCDClicked);
  help_->uponClick(this, &SecuritySetupDlg::helpClicked);
  drive_->uponEvent(this, VMethod(), VMethod(), VMethod(), &SecuritySetupDlg::driveFocusLost);
  // Two characters leave room for a letter and its colon; driveChanged() strips the colon again.
  drive_->setLimit(2);
  // Zero stands for no CD read yet: any other folder time makes readTheCd() empty cdList_ before
  // reading.
  cdModifyTime_ = 0;
  cdList_.changeDirectory(appDataCdRoot.str().c_str());
  const std::string cd = cdList_.directory().str();
  if (!cd.empty()) drive_->putText(std::string(1, char(std::toupper(static_cast<unsigned char>(cd[0])))).c_str());
  targetDirectory_ = dataDirectory().c_str();
  directoryText_->putText(targetDirectory_.gets());
}

// The application's own list goes before the one handed to the constructor. It is looked up at
// each call and both may be null, so callers must test the result.
SecurityList* SecuritySetupDlg::appList() const { return appSecurityList ? appSecurityList : callerList_; }

std::string SecuritySetupDlg::dataDirectory() const {
  if (SecurityList* list = appList()) return list->directory().str();
  return appDataDirectory.str();
}

std::string SecuritySetupDlg::driveLetterText() const {
  const std::string cd = cdList_.directory().str();
  return cd.empty() ? std::string() : std::string(1, char(std::toupper(static_cast<unsigned char>(cd[0]))));
}

int64_t SecuritySetupDlg::cdFolderTime() const { return cdList_.directory().modifyTime(); }

int32_t SecuritySetupDlg::queryHelp(VString& file) {
  file = secmaint::helpFile().c_str();
  return static_cast<int32_t>(kSetupHelpContext);
}

bool SecuritySetupDlg::helpClicked(VButton*) {
  if (notifier) notifier->help(this);
  return true;
}

bool SecuritySetupDlg::driveFocusLost(VEditLine* line) { return driveChanged(line); }

// Compares the typed letter with the drive cdList_ stands on. With the CD on D, "e:" becomes "E"
// and moves the list; "d" changes nothing and keeps the index already read; an emptied field gets
// its D back.
bool SecuritySetupDlg::driveChanged(VEditLine*) {
  const std::string current = driveLetterText();
  std::string typed = trimBoth(trimBoth(drive_->getText().str(), ' '), ':');
  for (char& c : typed) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (!typed.empty() && (current.empty() || typed[0] != current[0])) {
    VPathString moved = cdList_.directory();
    moved.buildPath(typed.substr(0, 1).c_str(), nullptr, nullptr);
    cdList_.changeDirectory(moved.gets());
    // readTheCd() empties the list only when the folder time differs, and folders on two drives
    // can have equal times. The former drive's entries therefore have to go here.
    cdList_.reset();
    drive_->putText(typed.substr(0, 1).c_str());
  } else if (typed.empty() && !current.empty()) {
    drive_->putText(current.c_str());
  }
  return true;
}

bool SecuritySetupDlg::chooseDataDirectory(VButton*) {
  // The picker works on a copy, so targetDirectory_ stays as it was unless the choice is accepted.
  // The application's list does not move yet.
  VPathString chosen = targetDirectory_;
  int16_t accepted = 0;
  PathChangeDlg picker(&accepted, this, &chosen, 0, nullptr);
  if (accepted) {
    targetDirectory_ = chosen;
    directoryText_->putText(targetDirectory_.gets());
  }
  return true;
}

bool SecuritySetupDlg::ok(VButton* button) { return okClicked(button); }
bool SecuritySetupDlg::cancel(VButton* button) { return cancelClicked(button); }

bool SecuritySetupDlg::okClicked(VButton*) {
  // A drive typed and not yet left counts.
  driveChanged(drive_.get());
  SecurityList* list = appList();
  if (list && !sameDirectory(targetDirectory_.str(), list->directory().str())) {
    list->changeDirectory(targetDirectory_.gets());
    appDataDirectory = targetDirectory_;
  }
  appDataCdRoot = cdList_.directory();
  // Only the letter goes into the settings file, and an empty text when there is no CD directory;
  // the full path is kept in appDataCdRoot.
  WritePrivateProfileString("CDData", "CDDrive", driveLetterText().c_str(), app::kMainSettingsFile);
  if (list && list->isLoaded()) list->writeIndex(0);
  setModalResult(1);
  return endModal();
}

// Neither the drive nor the directory is stored here, but the operations have already changed the
// loaded list. Its index is therefore written just as on OK.
bool SecuritySetupDlg::cancelClicked(VButton*) {
  SecurityList* list = appList();
  if (list && list->isLoaded()) list->writeIndex(0);
  setModalResult(0);
  return endModal();
}

// Focus can arrive many times while the dialog is open; the flag tested in
// automaticSynchronization() lets the work start only once.
bool SecuritySetupDlg::givenFocus() {
  automaticSynchronization();
  return true;
}

// Answers 0 when nothing was synchronised, otherwise the result of synchronizeWithCD(). An
// unreadable CD brings the insert prompt back, and so does answering No to the give-up question,
// so the loop ends only with a synchronisation or a confirmed refusal.
int16_t SecuritySetupDlg::automaticSynchronization() {
  if (appSettingsArchive.cdIndexSynced != 1) return 0;
  // Cleared before the first message box: closing a box returns the focus to the dialog, and
  // givenFocus() would otherwise start a second round inside this one.
  appSettingsArchive.cdIndexSynced = 0;
  int16_t done = 0;
  for (;;) {
    if (MsgBoxIds(kOkCancelInformation, this, appTitleId, kIdsInsertCd) == MSGBOX_OK) {
      // A drive that is not ready must not bring up the system's own box.
      const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS);
      const std::string cd = cdList_.directory().str();
      const char letter = platform::path::driveLetter(cd);
      // The folder is looked up only after its drive letter proves to be mapped. A path without a
      // letter skips that test and goes straight to the folder check.
      const bool present = !cd.empty() && (!letter || platform::path::driveMapped(letter)) && platform::path::isDirectory(cd);
      // The error mode belongs to the whole process, so it is restored before any message is
      // shown.
      SetErrorMode(previous);
      if (!present) {
        MsgBoxIds(kStop, this, appTitleId, kIdsCdUnreadable, driveLetterText());
        continue;
      }
      if (notifier) {
        const std::string folder = platform::path::directory(secmaint::helpFile());
        notifier->executeHelp(this, platform::path::join(folder, kCdSetupHelpFile).c_str(), 3, 0);
      }
      done = synchronizeWithCD();
      break;
    }
    if (MsgBoxIds(kYesNoSecondDefault, this, appTitleId, kIdsGiveUpQuestion) == MSGBOX_YES) {
      MsgBoxIds(kInformation, this, appTitleId, kIdsGaveUp);
      break;
    }
  }
  // A null value deletes the key. Both ways out of the loop, synchronised or given up, come
  // through here.
  WritePrivateProfileString("CDData", "CDIndexSynced", nullptr, app::kMainSettingsFile);
  // Posting the click lets the dialog close later from its message loop instead of in the middle
  // of the focus handler. It takes the normal Cancel path, which also writes the index.
  if (done == 1 && hwnd()) PostMessage(hwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel_->hwnd()));
  return done;
}

// ---- the shared steps ----------------------------------------------------------------------

bool SecuritySetupDlg::readTheCd() {
  if (cdList_.directory().isEmpty()) {
    MsgBoxIds(kStop, this, appTitleId, kIdsNoCdPath);
    return false;
  }
  // The time is taken before reading and stored only after success. If the folder changes during
  // the read, the next call sees a different time and starts from an empty list.
  const int64_t time = cdFolderTime();
  if (time != cdModifyTime_) cdList_.reset();
  int16_t read = 0;
  {
    Wait wait;
    const char letter = platform::path::driveLetter(cdList_.directory().view());
    if ((!letter || platform::path::driveMapped(letter)) && platform::path::isDirectory(cdList_.directory().view()))
      read = cdList_.readIndex(this);
  }
  if (!read || !cdList_.isLoaded()) {
    // A partly read index must not pass for the CD's contents, so the list is emptied before the
    // message.
    cdList_.reset();
    MsgBoxIds(kStop, this, appTitleId, kIdsCdUnreadable, driveLetterText());
    return false;
  }
  cdModifyTime_ = time;
  return true;
}

bool SecuritySetupDlg::openTheDataDirectory() {
  SecurityList* list = appList();
  if (!list) {
    MsgBoxIds(kStop, this, appTitleId, kIdsDataDirUnopened, targetDirectory_.str());
    return false;
  }
  // A list already loaded from the target directory is used as it stands, so successive operations
  // share it, with changes that OK or Cancel has still to write.
  if (!sameDirectory(targetDirectory_.str(), list->directory().str()) || !list->isLoaded()) {
    list->changeDirectory(targetDirectory_.gets());
    Wait wait;
    secmaint::openSecurityList(list, list->directory().gets(), this);
    // A folder without an index gets one from its security files (none in
    // a new data directory).
    if (!list->isLoaded() && list->formatKind() == FORMAT_OWN && list->directory().isDirectory())
      list->scanSecurityFiles(this);
  }
  if (!list->isLoaded()) {
    MsgBoxIds(kStop, this, appTitleId, kIdsDataDirUnopened, dataDirectory());
    return false;
  }
  return true;
}

// Callers must test for an empty result before building a path, since it means that the entry is
// to be left out. A null item gives the same answer without any message. With inLog set the
// refusal becomes a log line, so an update does not stop at a box for each such entry.
std::string SecuritySetupDlg::safeCdName(const SecurityListItem* item, bool inLog) {
  if (!item) return {};
  const std::string name(item->fileNameText());
  if (secdb::isSafeDataCdName(name)) return name;
  const std::string symbol(item->symbolText());
  if (inLog) {
    logLine(idFormat(kIdsUnsafeCdName, symbol, name).c_str());
  } else {
    MsgBoxIds(0x30, this, appTitleId, kIdsUnsafeCdName, symbol, name);
  }
  std::clog << "Data CD: the entry of " << symbol << " names the file \"" << name
            << "\" outside the data folder and is left out\n";
  return {};
}

// ---- the update log ------------------------------------------------------------------------

void SecuritySetupDlg::openLog() {
  closeLog();
  // Each new log may warn once about a failure of its own.
  logFailed_ = false;
  logPath_ = nextUpdateLogPath(targetDirectory_.str());
  logFile_ = std::make_unique<VFile>();
  // Append writes each line as it comes: a run that stops keeps what it logged.
  if (!logFile_->open(logPath_, VFile::Append)) {
    // Without a file logLine() returns at once, so the caller can go on without a log after this
    // one warning.
    logFile_.reset();
    logFailed_ = true;
    MsgBoxIds(0x30, this, appTitleId, kIdsLogNotWritten, logPath_);
  }
}

// May be called when no log is open, as openLog() and the destructor do. logPath_ is kept, so
// logPath() still names the last log.
void SecuritySetupDlg::closeLog() {
  if (logFile_) logFile_->close();
  logFile_.reset();
}

void SecuritySetupDlg::logMessage(uint32_t textId) { logLine(app::idText(textId).c_str()); }

void SecuritySetupDlg::logLine(const char* line) {
  if (!logFile_ || !line) return;
  const std::string text = std::string(line) + "\r\n";
  // A short write, such as on a full disk, is reported once per log. Later lines are still tried,
  // but without another box.
  if (logFile_->write(text.data(), text.size()) != text.size() && !logFailed_) {
    logFailed_ = true;
    MsgBoxIds(0x30, this, appTitleId, kIdsLogNotWritten, logPath_);
  }
}
