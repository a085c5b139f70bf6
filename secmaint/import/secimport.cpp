/*
 * Lets the user choose a source format, a folder and securities, reads each chosen entry into a
 * scratch Security and passes it to one ImportDestDlg for storing. formatChosen() sets the format
 * code and file pattern, and fillSecurityList() lists what they select. okClicked() either applies
 * a typed path or calls runImport(), where readEntry() turns a list row into data, through
 * readText() for text files or a filter for the other formats. Relative folders are resolved
 * against the process's current directory, which is why many methods first set it to
 * importSourceFolder.
 */
#include "secmaint/import/secimport.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "filters/ct_filter.h"
#include "platform/win32/fileapi.h"
#include "platform/vclwin/vnotifier.h"
#include "secdb/derived/priceformats.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secmaint/import/importdest.h"
#include "secmaint/secmaint_common.h"
#include "secmaint/selection/pathchange.h"
#include "secmaint/textimport/csvtosec.h"
#include "secmaint/textimport/loadrange.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/windows/progress.h"

VCL_REGISTER(SecImportDlg, VDialog);

namespace fs = std::filesystem;

namespace secmaint {

// These outlive the dialog, so the next one opens in the folder and with the prices or
// fundamentals choice used last. The folder gets its first value in initDialog(), and
// importSourceFolderSet records that this has happened.
VPathString importSourceFolder;
int32_t importFundamentalsOption = 0;
bool importSourceFolderSet = false;

namespace {

constexpr MsgBoxStyle kOkStop = 16;
constexpr MsgBoxStyle kOkExclamation = 48;

std::string trimmed(const std::string& text) {
  // Blank text comes back empty, which the callers take as nothing typed.
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string lower(std::string s) {
  // The cast matters: std::tolower() is undefined for the negative values a plain char may hold.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A directory that cannot be read gives an empty string instead of an exception, and makeCurrent()
// ignores an empty string.
std::string currentDirectory() {
  std::error_code ec;
  const fs::path p = fs::current_path(ec);
  return ec ? std::string() : p.string();
}

void makeCurrent(const std::string& dir) {
  if (!dir.empty()) SetCurrentDirectory(dir.c_str());
}

// A "*.ext" pattern matched without regard to case (other patterns: the
// name itself, case ignored).
bool matches(const std::string& name, const std::string& pattern) {
  // The star is dropped and the rest compared with the end of the name: "*.txt" leaves ".txt", and
  // "A.TXT" matches from position 1. The name must be longer than the tail, so a file called just
  // ".txt" does not match. A lone "*" is compared as a plain name.
  if (pattern.size() > 1 && pattern[0] == '*') {
    const std::string tail = pattern.substr(1);
    return name.size() > tail.size() && strcasecmp(name.c_str() + name.size() - tail.size(), tail.c_str()) == 0;
  }
  return strcasecmp(name.c_str(), pattern.c_str()) == 0;
}

std::string joined(const std::string& folder, const std::string& name) {
  // An empty folder must not add a slash, which would turn a relative name into one at the root.
  // "data" and "data/" both give "data/a.csv" for "a.csv".
  if (folder.empty()) return name;
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

void showBox(VWindow* owner, MsgBoxStyle style, const std::string& text) {
  // The text goes in as an argument, not as the format, so a percent sign in a file name or
  // message is shown as it is.
  MsgBoxText(style, owner, app::idText(appTitleId).c_str(), "%s", text);
}

}  // namespace

}  // namespace secmaint

using namespace secmaint;

SecImportDlg::SecImportDlg() = default;

// The constructor also runs the dialog: modal() is its last step, so the object is complete for
// its creator only after the window has closed.
SecImportDlg::SecImportDlg(VWindow* parent) : VDialog(platform::res::ResName(kSecImportTemplate), parent) {
  path_ = std::make_unique<VEditLine>(kIdPathField, this);
  factor_ = std::make_unique<VEditLine>(kIdFactor, this);
  formats_ = std::make_unique<VListBox>(kIdFormatList, this);
  folders_ = std::make_unique<PathListBox>(kIdFolderList, this);
  securities_ = std::make_unique<VMultiListBox>(kIdSecurityList, this);
  ok_ = std::make_unique<VPushButton>(kIdImportOk, this);
  cancel_ = std::make_unique<VPushButton>(IDCANCEL, this);
  help_ = std::make_unique<VPushButton>(9, this);
  selectAll_ = std::make_unique<VPushButton>(kIdSelectAll, this);
  sourceText_ = std::make_unique<VTextBox>(kIdSourceFolderText, this);
  countText_ = std::make_unique<VTextBox>(kIdSelectedCount, this);
  adjust_ = std::make_unique<VCheckBox>(kIdAdjustVolume, this);
  divide_ = std::make_unique<VRadioButton>(kIdDivide, this);
  multiply_ = std::make_unique<VRadioButton>(kIdMultiply, this);
  prices_ = std::make_unique<VRadioButton>(kIdPrices, this);
  fundamentals_ = std::make_unique<VRadioButton>(kIdFundamentals, this);
  selectAll_->putText(app::idText(kIdsSelectAll).c_str());
  // The filters must exist before initDialog(), which already fills the list. Without a registered
  // factory they stay null, and the formats that need them list no securities.
  const secdb::ImportFilterFactory& factory = secdb::importFilterFactory();
  if (factory.make) {
    ct_.reset(factory.make(FORMAT_METASTOCK));
    tc_.reset(factory.make(FORMAT_TELECHART));
    csi_.reset(factory.make(FORMAT_CSI));
    aiq_.reset(factory.make(FORMAT_AIQ));
  }
  initDialog();
  modal();
}

SecImportDlg::~SecImportDlg() = default;

bool SecImportDlg::free() {
  delete this;
  return true;
}

int32_t SecImportDlg::queryHelp(VString& file) {
  file = secmaint::helpFile().c_str();
  return static_cast<int32_t>(kSecImportHelpContext);
}

bool SecImportDlg::helpClicked(VButton*) {
  showHelp(this, kSecImportHelpContext);
  return true;
}

void SecImportDlg::initDialog() {
  selectAllNext_ = 1;
  ok_->uponClick(this, &SecImportDlg::okClicked);
  formats_->uponClick(this, &SecImportDlg::formatChosen);
  folders_->uponClick(this, &SecImportDlg::folderClicked);
  folders_->uponDblClick(this, &SecImportDlg::folderDoubleClicked);
  securities_->uponClick(this, &SecImportDlg::securitySelected);
  securities_->uponDblClick(this, &SecImportDlg::securityDoubleClicked);
  path_->uponChange(this, &SecImportDlg::pathTextChanged);
  selectAll_->uponClick(this, &SecImportDlg::selectAllClicked);
  adjust_->uponClick(this, &SecImportDlg::volumeAdjustClicked);
  help_->uponClick(this, &SecImportDlg::helpClicked);

  if (!importSourceFolderSet) {
    importSourceFolder = appSecurityList ? appSecurityList->directory().str() : currentDirectory();
    importSourceFolderSet = true;
  }
  // Taken before the source folder becomes current, so that cancel() can return the process to
  // where it was.
  savedDirectory_ = currentDirectory();
  makeCurrent(importSourceFolder.str());
  sourceText_->putText(importSourceFolder.gets());
  VPathString here(importSourceFolder);
  folders_->changeToPath(&here);
  selectedFolder_.clear();

  formats_->clearList();
  for (const char* f : kImportFormats) formats_->appendString(f);
  formats_->selectItem(0);
  // Called directly so that the format code, the pattern and the list are set before the user
  // chooses anything.
  formatChosen(formats_.get());

  ok_->enable(false);
  factor_->putText("100");
  divide_->check(true);
  multiply_->check(false);
  divide_->enable(false);
  multiply_->enable(false);
  factor_->enable(false);
  adjust_->check(false);
  // The radio buttons start from the choice kept from the last import.
  prices_->check(importFundamentalsOption == 0);
  fundamentals_->check(importFundamentalsOption != 0);
  enableAsciiOptions();
}

void SecImportDlg::enableAsciiOptions() {
  // Code 2 stands for the text formats, and only they offer a choice between prices and
  // fundamentals.
  prices_->enable(formatCode_ == 2);
  fundamentals_->enable(formatCode_ == 2);
}

bool SecImportDlg::formatChosen(VListBox*) {
  makeCurrent(importSourceFolder.str());
  VString text;
  formats_->getString(formats_->selectedItem() < 0 ? 0 : formats_->selectedItem(), text);
  // The first three letters decide. Four keys name formats with a reader of their own; any other
  // key doubles as the file extension, so an entry starting with "CSV" gives the pattern "*.csv".
  const std::string key = lower(text.str().substr(0, 3));
  asciiFormat_ = 0;
  filePattern_.clear();
  if (key == "com") {
    formatCode_ = 1;
  } else if (key == "tel") {
    formatCode_ = 3;
  } else if (key == "csi") {
    formatCode_ = 4;
  } else if (key == "aiq") {
    formatCode_ = 5;
  } else {
    formatCode_ = 2;
    asciiFormat_ = 1;
    filePattern_ = "*." + key;
  }
  fillSecurityList();
  showPathText();
  enableAsciiOptions();
  // Refilling the list leaves nothing selected, so there is nothing to import yet.
  ok_->enable(false);
  return true;
}

// The dialog keeps ownership of the returned filter. Callers must handle nullptr, which comes back
// for the text formats and also when no factory supplied the filters.
ImportFilter* SecImportDlg::filterOf(int16_t code) const {
  switch (code) {
    case 1: return ct_.get();
    case 3: return tc_.get();
    case 4: return csi_.get();
    case 5: return aiq_.get();
    default: return nullptr;
  }
}

void SecImportDlg::fillSecurityList() {
  // Redraw stays off until the list is complete, so every path has to reach the setRedraw(true)
  // near the end.
  securities_->setRedraw(false);
  securities_->clearList();
  stopListing_ = 0;
  makeCurrent(importSourceFolder.str());
  auto add = [&](const char* text) {
    // A negative result means the row was not added. The message comes once, because stopListing_
    // then ends the loops below.
    if (securities_->appendString(text) < 0) {
      MsgBoxIds(kOkStop, this, appTitleId, kIdsListFull);
      stopListing_ = 1;
    }
  };
  if (asciiFormat_) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code given, a folder that cannot be opened yields an empty iteration and ends
    // in the message row.
    for (const auto& e : fs::directory_iterator(importSourceFolder.str(), ec)) {
      std::error_code fe;
      if (!e.is_regular_file(fe)) continue;
      const std::string name = e.path().filename().string();
      if (matches(name, filePattern_)) names.push_back(name);
    }
    // Directory iteration has no defined order, so the names are sorted for display.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
      if (stopListing_) break;
      add(n.c_str());
    }
    if (names.empty()) {
      // The message takes up a row that can be selected like a file; listHasSecurities_ at 0 keeps
      // OK disabled for it.
      add(app::formatMessage(kNoFilesFound, {app::fmt::arg(filePattern_)}).c_str());
      listHasSecurities_ = 0;
    } else {
      listHasSecurities_ = 1;
    }
  } else if (ImportFilter* f = filterOf(formatCode_)) {
    VPathString folder(importSourceFolder);
    const int32_t n = f->readIdx(&folder);
    for (int32_t i = 0; i < n && !stopListing_; ++i) {
      // Code 3 is listed by symbol, the others by name. readEntry() finds the entry again by the
      // same text, so the two places must agree.
      const char* t = formatCode_ == 3 ? f->getSecSymbol(int16_t(i)) : f->getSecName(int16_t(i));
      add(t ? t : "");
    }
    if (n == 0) add(kNoSecuritiesFound);
    listHasSecurities_ = n != 0 ? 1 : 0;
  } else {
    // The program runs without the foreign readers.
    add(kNoSecuritiesFound);
    listHasSecurities_ = 0;
  }
  securities_->setRedraw(true);
  countText_->putText("0");
}

void SecImportDlg::showPathText() {
  std::string text = selectedFolder_;
  if (asciiFormat_) {
    // A folder "sub" with "*.csv" reads "sub\*.csv". After a bare drive such as "D:" no backslash
    // is added, because that would mean the root of the drive.
    if (!text.empty() && text.back() != ':') text += "\\";
    text += filePattern_;
  }
  path_->putText(text.c_str());
}

bool SecImportDlg::folderClicked(VListBox*) {
  VPathString* p = folders_->selectedPath();
  if (!p) return true;
  if (asciiFormat_ && filePattern_.empty()) formatChosen(formats_.get());
  // A single click only proposes the folder; the source changes in enterSelectedFolder().
  selectedFolder_ = p->str();
  showPathText();
  ok_->enable(true);
  return true;
}

// The chosen folder becomes the source: its securities are listed; a folder
// that does not open says so and leaves the source as it was.
void SecImportDlg::enterSelectedFolder() {
  VPathString target(selectedFolder_);
  if (folders_->changeToPath(&target)) {
    // The new source is read back from the current directory, so a relative choice such as ".." is
    // kept as a full path.
    importSourceFolder = currentDirectory();
    sourceText_->putText(importSourceFolder.gets());
    selectedFolder_.clear();
    showPathText();
    fillSecurityList();
  } else {
    MsgBoxIds(kOkStop, this, appTitleId, kIdsFolderNotOpened);
  }
}

bool SecImportDlg::folderDoubleClicked(VListBox*) {
  // The chosen folder may be relative to the source, and storing a security may have moved the
  // current directory elsewhere.
  makeCurrent(importSourceFolder.str());
  enterSelectedFolder();
  return true;
}

bool SecImportDlg::pathTextChanged(VEditLine*) {
  pathText_ = trimmed(path_->getText().str());
  if (pathText_.empty()) {
    ok_->enable(false);
    return true;
  }
  if (asciiFormat_) {
    // The text is split at its last separator: "sub\*.csv" has cut 3 and gives the folder "sub"
    // and the pattern "*.csv". Without a separator the folder is empty and the whole text is the
    // name.
    const size_t cut = pathText_.find_last_of("/\\");
    selectedFolder_ = cut == std::string::npos ? std::string() : pathText_.substr(0, cut);
    std::string name = cut == std::string::npos ? pathText_ : pathText_.substr(cut + 1);
    std::error_code ec;
    // A last part that is itself a folder is no pattern: "sub" moves into selectedFolder_ and the
    // pattern becomes empty.
    if (!name.empty() && fs::is_directory(joined(importSourceFolder.str(), joined(selectedFolder_, name)), ec)) {
      selectedFolder_ = joined(selectedFolder_, name);
      name.clear();
    }
    filePattern_ = name;
    ok_->enable(true);
  } else {
    selectedFolder_ = pathText_;
  }
  return true;
}

void SecImportDlg::showSelectedCount() { countText_->putText(std::to_string(securities_->selectedCount()).c_str()); }

bool SecImportDlg::securitySelected(VListBox*) {
  // okClicked() applies any text in the path field instead of importing, so selecting a security
  // has to clear it.
  path_->putText("");
  pathText_.clear();
  showSelectedCount();
  ok_->enable(securities_->selectedCount() > 0 && listHasSecurities_ == 1);
  return true;
}

// okClicked() tests the OK button itself, so a double click on a message row does nothing.
bool SecImportDlg::securityDoubleClicked(VListBox*) { return okClicked(nullptr); }

bool SecImportDlg::selectAllClicked(VButton*) {
  // selectAllNext_ holds what the next click does, and the button's caption must change with it.
  // As in securitySelected(), the path is cleared so that OK imports.
  if (selectAllNext_ == 1) {
    securities_->selectAll(true);
    selectAllNext_ = 0;
    selectAll_->putText(kDeselectAll);
    path_->putText("");
    pathText_.clear();
    ok_->enable(listHasSecurities_ == 1);
  } else {
    securities_->selectAll(false);
    selectAll_->putText(app::idText(kIdsSelectAll).c_str());
    selectAllNext_ = 1;
    ok_->enable(false);
  }
  showSelectedCount();
  return true;
}

bool SecImportDlg::volumeAdjustClicked(VButton*) {
  const bool on = adjust_->isChecked();
  divide_->enable(on);
  multiply_->enable(on);
  factor_->enable(on);
  return true;
}

bool SecImportDlg::cancel(VButton*) {
  // Leaving the dialog puts back the current directory found when it opened.
  makeCurrent(savedDirectory_.str());
  endModal();
  return true;
}

bool SecImportDlg::ok(VButton* button) { return okClicked(button); }

// Neither applying a path nor an import ends the modal loop, so the dialog stays open for more
// until cancel() closes it.
bool SecImportDlg::okClicked(VButton*) {
  if (!ok_->isEnabled()) return true;
  // A disabled button may still be checked from an earlier text format, so both states are tested;
  // otherwise the other formats could run as fundamentals. The global is what readText() and the
  // destination dialog's mode go by.
  importFundamentalsOption = fundamentals_->isChecked() && fundamentals_->isEnabled() ? 1 : 0;
  if (appSecurityList && !appSecurityList->isLoaded())
    secmaint::openSecurityList(appSecurityList, appSecurityList->directory().gets(), this);
  if (appSecurityList) appSecurityList->setGroupFilter(nullptr, nullptr);
  if (asciiFormat_ && filePattern_.empty()) formatChosen(formats_.get());
  makeCurrent(importSourceFolder.str());

  const std::string typed = trimmed(path_->getText().str());
  if (!typed.empty()) {
    // A typed path is applied, not imported.
    std::error_code ec;
    const std::string target = joined(importSourceFolder.str(), typed);
    if (fs::is_directory(target, ec)) {
      enterSelectedFolder();
    } else if (!fs::is_regular_file(target, ec)) {
      // Text that names neither a folder nor a file, such as the pattern "*.csv", lists the source
      // again.
      fillSecurityList();
    }
    return true;
  }
  runImport();
  return true;
}

void SecImportDlg::runImport() {
  // One destination dialog serves the whole run and works on these flags by address, so they live
  // outside the loop.
  ImportDestDlg dest(this);
  int16_t cancelFlag = 0, importAll = 0, indexChanged = 0, progressCancel = 0;
  RankSystemsStatus* progress = nullptr;
  // The selection is taken once, so the total and the order stay fixed for the run.
  const std::vector<int> chosen = securities_->selectedItems();
  const int total = int(chosen.size());
  for (int k = 0; k < total && !progressCancel; ++k) {
    const int index = chosen[size_t(k)];
    VString text;
    securities_->getString(index, text);
    if (progress) {
      const std::string first =
          app::formatMessage(app::idText(kIdsEntryOfEntries), {app::fmt::arg(k + 1), app::fmt::arg(total)});
      const std::string second = app::formatMessage(app::idText(kIdsImportingEntry), {app::fmt::arg(text.str())});
      progress->setText(first.c_str(), second.c_str());
    }
    // A new object for each entry keeps data from the previous one out. It must live until
    // dest.run() returns, because the dialog works on its address.
    Security scratch;
    if (notifier) notifier->beginWait();
    bool endRun = false;
    const bool read = readEntry(text.str(), index, scratch, endRun);
    // The wait state ends before either exit below, so each beginWait() keeps its partner.
    if (notifier) notifier->endWait();
    if (endRun) break;
    if (!read) continue;
    int32_t factor = 0;
    const std::string f = trimmed(factor_->getText().str());
    // The whole text must be a positive whole number: "100" is accepted, while "1.5" or "100%"
    // stops the parse early and leaves the volumes unchanged without a message.
    const auto parsed = std::from_chars(f.data(), f.data() + f.size(), factor);
    if (adjust_->isChecked() && parsed.ec == std::errc() && parsed.ptr == f.data() + f.size() && factor > 0 &&
        scratch.recordCount > 0)
      scratch.adjustVolumes(0, scratch.recordCount - 1, factor, divide_->isChecked() ? 1 : 0);
    dest.run(&scratch, &cancelFlag, &importAll, &indexChanged, appSecurityList, int16_t(importFundamentalsOption));
    // The progress window appears once import all is on, since from then on securities are stored
    // without a window. Its cancel flag is checked before each entry.
    if (importAll && !progress) progress = new RankSystemsStatus(this, kImportingTitle, &progressCancel);
    if (cancelFlag) {
      showBox(this, kOkExclamation, kImportCanceled);
      break;
    }
    if (notifier) notifier->yield();
  }
  if (progress) progress->free();
  // The index is written once for the run. The break statements above lead here too, so a
  // cancelled run still records what it stored.
  if (indexChanged && appSecurityList) appSecurityList->writeIndex(0);
}

bool SecImportDlg::readText(const std::string& file, Security& scratch, bool& endRun) {
  // The full path is needed, since storing the previous entry may have made the destination the
  // current directory.
  const std::string path = joined(importSourceFolder.str(), file);
  CsvToSecFilter filter(path.c_str());
  if (importFundamentalsOption == 1) {
    // Tagged records go directly into the application's list, so on success scratch holds nothing
    // to store and the run ends before the destination dialog is used.
    if (filter.importTaggedRecords(appSecurityList, nullptr)) {
      endRun = true;
      return true;
    }
    if (filter.aborted) {
      // A tagged file whose save failed is no plain text to read again.
      showBox(this, kOkExclamation,
              filter.errorText.isEmpty() ? app::formatMessage(app::idText(kIdsNotImported), {app::fmt::arg(file)})
                                         : filter.errorText.str());
      endRun = true;
      return false;
    }
  }
  int16_t result = filter.importFile(&scratch, int16_t(importFundamentalsOption));
  // In fundamentals mode a file that yields no field at all counts as not imported, even if the
  // filter reported success.
  if (result && importFundamentalsOption == 1 && scratch.fundamentalHistoryFieldCount() == 0 &&
      scratch.fundamentalFieldCount() == 0)
    result = 0;
  // The filter's own message takes precedence over the general one. It does not change the result,
  // so an entry that was read is still offered for storing.
  if (!filter.errorText.isEmpty()) {
    showBox(this, kOkExclamation, filter.errorText.str());
    filter.errorText = "";
  } else if (!result) {
    MsgBoxIds(kOkExclamation, this, appTitleId, kIdsNotImported, file);
  }
  // Symbol and name both start as the file name without its last extension, "ABC" for "ABC.csv";
  // the destination dialog lets the user correct them.
  const std::string stem = fs::path(file).stem().string();
  scratch.symbol = stem.c_str();
  scratch.name = stem.c_str();
  return result != 0;
}

bool SecImportDlg::readEntry(const std::string& text, int index, Security& scratch, bool& endRun) {
  VString format;
  formats_->getString(formats_->selectedItem() < 0 ? 0 : formats_->selectedItem(), format);
  std::string key = format.str().substr(0, 3);
  for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
  // A key that names no foreign format is a text file, and the row's text is its file name.
  if (key != "COM" && key != "TEL" && key != "CSI" && key != "AIQ") return readText(text, scratch, endRun);

  ImportFilter* f = filterOf(key == "COM" ? 1 : key == "TEL" ? 3 : key == "CSI" ? 4 : 5);
  if (!f) return false;
  if (key == "COM") {
    // The row number serves directly as the filter's index here, so the rows must stand in the
    // filter's order. The other formats are searched by text below.
    const int16_t i = int16_t(index);
    // Each date is copied at once: the filter returns one shared buffer.
    Date* b = f->beginDate(i);
    if (!b) return false;
    Date first = *b;
    Date* e = f->endDate(i);
    if (!e) return false;
    Date last = *e;
    const PeriodCode period = PeriodCode(f->period(i));
    // The start date may be moved to limit the import. The count passed is the record limit less
    // 199: a limit of 1000 would pass 801.
    first = textimport::loadRangeStart(last, first, period, scratch.maxRecords() - 200 + 1);
    // The filter's own messages are off during the import, so a failure shows only the box below.
    // They are turned on again before the result is tested, which covers both outcomes.
    CtToZevFilter::displayErrMsgs(0);
    const int16_t ok = f->importTo(&scratch, i, &first, &last, 0);
    CtToZevFilter::displayErrMsgs(1);
    if (!ok) {
      const char* name = f->getSecName(i);
      MsgBoxIds(kOkExclamation, this, appTitleId, kIdsNotImported, std::string(name ? name : ""));
      return false;
    }
    // The cut to eight characters comes before the trim, so a blank left at the end goes too:
    // "ABCDEFG HI" becomes "ABCDEFG " and then "ABCDEFG".
    scratch.symbol = trimmed(scratch.symbol.str().substr(0, 8)).c_str();
    return true;
  }
  // The search has no count and relies on the filter returning null past its last entry.
  for (int16_t i = 0;; ++i) {
    const char* t = key == "TEL" ? f->getSecSymbol(i) : f->getSecName(i);
    if (!t) break;
    if (strcasecmp(t, text.c_str()) != 0) continue;
    if (!f->importTo(&scratch, i, nullptr, nullptr, 0)) {
      const char* name = f->getSecName(i);
      MsgBoxIds(kOkExclamation, this, appTitleId, kIdsNotImported, std::string(name ? name : ""));
      return false;
    }
    return true;
  }
  // The row's text was not found in the filter, so the entry is skipped and the run goes on.
  path_->putText("");
  return false;
}
