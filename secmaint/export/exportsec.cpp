/*
 * Exports the securities of a selection group from a source list through a modal dialog. okClicked
 * checks the settings, then walks the list and loads, writes and releases one security at a time.
 * Form 0 writes text files through exportText, form 1 adds to a MetaStock folder, and forms 2 and
 * 3 write native files. Form 4 turns off early to exportSymbolList, which needs only the list's
 * own entries. Folder, form and start date are kept in namespace variables, so a later dialog of
 * the same run begins with them.
 */
#include "secmaint/export/exportsec.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "calendar/datevalue.h"
#include "filters/ct_filter.h"
#include "platform/base/atomic_file.h"
#include "platform/win32/clock.h"
#include "platform/vcl/vcollection.h"
#include "platform/vcl/vfile.h"
#include "platform/vcl/vstream.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/vclwin/vselect.h"
#include "rt/rtserver.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secmaint/export/addsecurity.h"
#include "secmaint/import/filetypes.h"
#include "secmaint/secmaint_common.h"
#include "secmaint/selection/pathchange.h"
#include "secmaint/textimport/csvtosec.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/windows/progress.h"
#include "studies/dialogs/param_dlg.h"

VCL_REGISTER(ExportSecDlg, VDialog);

namespace fs = std::filesystem;

namespace secmaint {

VPathString exportFolder;
int16_t exportFolderSet = 0;
// The value 0 means that no date has been set yet; initDialog then puts in the default.
Date exportStartDate{DateValue(0)};
int exportForm = 0;
int16_t exportFromDate = 0;

namespace {

constexpr MsgBoxStyle kError = 16;
constexpr MsgBoxStyle kInformation = 64;
constexpr MsgBoxStyle kYesNo = 36;
// The place in this array is the form number that exportForm, chosenForm and the tests in
// okClicked use, so the order must not change on its own.
constexpr int kFormIds[5] = {kIdFormText, kIdFormMetaStock, kIdFormNative, kIdFormVersion9, kIdFormSymbols};

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The error code form of current_path does not throw; a failure gives an empty string.
std::string currentDirectory() {
  std::error_code ec;
  const fs::path p = fs::current_path(ec);
  return ec ? std::string() : p.string();
}

// Adds a slash only where one is needed: out and abc.csv give out/abc.csv, and so do out/ and
// abc.csv. An empty folder leaves the bare name.
std::string inFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

// An ordering key for comparing dates, not a count of days, since short months leave gaps. 31
// January 2000 gives (24000 + 1) * 31 + 31 = 744062 and 1 February gives 24002 * 31 + 1 = 744063,
// so later dates are always larger.
int dayNumber(const Date& d) {
  int m = 0, day = 0, y = 0;
  d.getDate(m, day, y);
  return (y * 12 + m) * 31 + day;
}

// Holds the one replaceable question. While it is empty, exportText uses askExportFile.
ExportFileQuestion& fileQuestion() {
  static ExportFileQuestion question;
  return question;
}

// Ends the wait cursor for a question and takes it up again.
class WaitPause {
 public:
  WaitPause() {
    if (notifier) notifier->endWait();
  }
  ~WaitPause() {
    if (notifier) notifier->beginWait();
  }
};

}  // namespace

// Makes a lower-case file name from a symbol. Pairs of dots are taken from the left and become two
// underscores, while a single dot stays: A..B gives a__b.csv, A...B gives a__.b.csv and A/B gives
// a_b.csv. Symbols that differ only in case share a name, and the overwrite question then decides.
std::string exportFileName(const std::string& symbol) {
  std::string name;
  for (size_t k = 0; k < symbol.size(); ++k) {
    const char c = symbol[k];
    if (c == '.' && k + 1 < symbol.size() && symbol[k + 1] == '.') {
      name += "__";
      ++k;
    } else if (c == '/' || c == '\\' || c == ':') {
      name += '_';
    } else {
      // tolower is undefined for negative values, so a character above 127 has to pass through
      // unsigned char first.
      name += char(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return name + ".csv";
}

std::string symbolListLine(int form, const std::string& name, const std::string& symbol, float lastPrice) {
  char buf[512];
  switch (form) {
    case 0: {
      // A missing price is written as $0.000 instead of the marker value; 12.5 becomes $12.500.
      // snprintf cuts a longer line at 511 characters.
      const double price = lastPrice == MISSING_VALUE_FLOAT ? 0.0 : double(lastPrice);
      std::snprintf(buf, sizeof buf, "%s\t%s\t$%.3f", name.c_str(), symbol.c_str(), price);
      return buf;
    }
    case 1: return name + "\t" + symbol;
    case 2: return name;
    case 3: return symbol;
    // An unknown form gives an empty line, which exportSymbolList leaves out of the file.
    default: return {};
  }
}

// The answers are those of exportText: 1 to write, 2 to ask again, -1 to stop. path is set only
// after the dialog was accepted.
int askExportFile(ExportSecDlg& owner, const Security& s, const std::string& proposed, std::string* path) {
  // okClicked has the wait cursor on during its loop. It must be off while the user answers, and
  // it comes back on every way out.
  WaitPause pause;
  ParamDlgStrings strings;
  strings.title = app::idText(kIdsExportFileTitle).c_str();
  strings.header = app::formatMessage(app::idText(kIdsExportFileHeader), {app::fmt::arg(s.name.str())}).c_str();
  strings.prompts[0] = app::idText(kIdsExportFilePrompt).c_str();
  strings.values[0] = proposed.c_str();
  ParamDlg ask(&owner, &strings, nullptr, nullptr, 1, 0);
  // Cancel ends the whole export, not just this security.
  if (!strings.accepted) return -1;
  *path = trimmed(strings.values[0].str());
  std::error_code ec;
  // The form of exists with an error code does not throw, and a path it cannot examine counts as
  // free. No to overwriting returns 2, so the same security is asked about again.
  if (fs::exists(*path, ec) && MsgBoxIds(kYesNo, &owner, appTitleId, kIdsAskOverwrite, *path) != MSGBOX_YES) return 2;
  return 1;
}

ExportFileQuestion setExportFileQuestion(ExportFileQuestion question) {
  // The swap hands back the earlier question, so a caller can restore it later. Passing an empty
  // one brings back the built-in dialog.
  std::swap(fileQuestion(), question);
  return question;
}

}  // namespace secmaint

using namespace secmaint;

ExportSecDlg::ExportSecDlg() = default;

// The group and the list are borrowed and must outlive the dialog, which runs to its end inside
// this constructor.
ExportSecDlg::ExportSecDlg(SecurityGroup* selection, SecurityList* source, VWindow* parent)
    : VDialog(platform::res::ResName(kExportTemplate), parent), selection_(selection), source_(source) {
  ok_ = std::make_unique<VPushButton>(IDOK, this);
  cancel_ = std::make_unique<VPushButton>(IDCANCEL, this);
  directory_ = std::make_unique<VPushButton>(kIdExportDirectory, this);
  help_ = std::make_unique<VPushButton>(9, this);
  folder_ = std::make_unique<VTextBox>(kIdExportFolderText, this);
  count_ = std::make_unique<VTextBox>(kIdExportCount, this);
  for (int k = 0; k < 5; ++k) forms_[k] = std::make_unique<VRadioButton>(kFormIds[k], this);
  fromSwitch_ = std::make_unique<VCheckBox>(kIdFromDateSwitch, this);
  fromLine_ = std::make_unique<VEditLine>(kIdFromDateLine, this);
  ok_->setDefault();
  directory_->uponClick(this, &ExportSecDlg::directoryClicked);
  help_->uponClick(this, &ExportSecDlg::helpClicked);
  fromSwitch_->uponClick(this, &ExportSecDlg::fromDateClicked);
  initDialog();
  modal();
}

ExportSecDlg::~ExportSecDlg() = default;

bool ExportSecDlg::free() {
  // Only for an object made with new, and nothing may use it after this call.
  delete this;
  return true;
}

int32_t ExportSecDlg::queryHelp(VString& file) {
  file = secmaint::helpFile().c_str();
  return static_cast<int32_t>(kExportHelpContext);
}

bool ExportSecDlg::helpClicked(VButton*) {
  showHelp(this, kExportHelpContext);
  return true;
}

std::string ExportSecDlg::folderText() const { return folder_->getText().str(); }
std::string ExportSecDlg::countText() const { return count_->getText().str(); }

void ExportSecDlg::initDialog() {
  for (int k = 0; k < 5; ++k) forms_[k]->check(k == exportForm);
  if (!exportFolderSet) {
    exportFolder = appSecurityList ? appSecurityList->directory().str() : currentDirectory();
    exportFolderSet = 1;
  }
  // Kept so that cancelClicked and the end of an export run can set the current directory back.
  savedDirectory_ = currentDirectory();
  const uint32_t n = selection_ ? selection_->count() : 0;
  count_->putText(app::formatMessage(app::idText(kIdsExportCount), {app::fmt::arg(int32_t(n))}).c_str());
  folder_->putText(exportFolder.gets());
  // The default is eight years before today: a first opening on 15 March 2024 offers 15 March
  // 2016. A date accepted earlier in the run is kept instead.
  if (exportStartDate.value == 0) {
    Date today;
    today.subYears(8);
    exportStartDate = today;
  }
  fromLine_->putText(exportStartDate.formatDate(3, 3, 2, '/'));
  fromSwitch_->check(exportFromDate != 0);
  // Called without a button just to match the date line's enabled state to the switch.
  fromDateClicked(nullptr);
}

bool ExportSecDlg::fromDateClicked(VButton*) {
  fromLine_->enable(fromSwitch_->isChecked());
  return true;
}

bool ExportSecDlg::directoryClicked(VButton*) {
  int16_t accepted = 0;
  // An accepted folder goes straight into exportFolder, so it stays chosen even when the export
  // dialog is then cancelled.
  PathChangeDlg picker(&accepted, this, &exportFolder, kIdsExportFolderTitle, nullptr);
  if (accepted) folder_->putText(exportFolder.gets());
  return true;
}

bool ExportSecDlg::cancelClicked(VButton*) {
  savedDirectory_.setCurrent();
  endModal();
  return true;
}

int ExportSecDlg::chosenForm() const {
  for (int k = 0; k < 5; ++k)
    if (forms_[k]->isChecked()) return k;
  return 0;
}

// A failed check shows its message and returns with the dialog still open, before any file is
// written.
bool ExportSecDlg::okClicked(VButton*) {
  const int form = chosenForm();
  // The symbol list goes to a file chosen separately, so the date and folder checks below do not
  // apply. The dialog stays open when no list was saved.
  if (form == 4) {
    exportForm = 4;
    if (exportSymbolList()) endModal();
    return true;
  }
  exportFromDate = fromSwitch_->isChecked() ? 1 : 0;
  if (exportFromDate) {
    const std::string text = trimmed(fromLine_->getText().str());
    if (text.empty()) {
      MsgBoxIds(kError, this, appTitleId, kIdsStartDateMissing);
      return true;
    }
    Date parsed;
    if (!parsed.setFromString(VString(text.c_str()))) {
      MsgBoxText(kError, this, app::idText(appTitleId).c_str(), kDateErrorFormat, app::idText(kIdsStartDateMissing),
                 std::string(dateErrorText()));
      return true;
    }
    // The start date must lie before today; today itself is refused as well.
    if (dayNumber(parsed) >= dayNumber(Date())) {
      MsgBoxIds(kError, this, appTitleId, kIdsStartDateNotPast);
      return true;
    }
    exportStartDate = parsed;
  }
  // Forms 1 to 3 would add database files beside the ones being read. Text files may go into the
  // source folder.
  if (form != 0 && source_ && sameDirectory(exportFolder.str(), source_->directory().str())) {
    MsgBoxIds(kError, this, appTitleId, kIdsSourceFolder);
    return true;
  }
  if (form >= 1 && form <= 3) {
    SecurityList probe;
    // The result is a set of bits, one for each format found. 0 means that no known format is
    // there, and the folder is accepted without further tests.
    const int16_t present = probe.formatsInDirectory(exportFolder.gets(), this);
    if (present) {
      const int16_t* kinds = nullptr;
      int32_t count = 0;
      SecurityList::formatKinds(&kinds, &count);
      std::vector<VString> lines(5);
      bool compatible = false;
      for (int32_t k = 0; k < count && !compatible; ++k) {
        if (!(present & kinds[k])) continue;
        // One matching format is enough, even when others are present: MetaStock for form 1,
        // native for forms 2 and 3.
        if ((kinds[k] == FORMAT_METASTOCK && form == 1) || (kinds[k] == FORMAT_OWN && (form == 2 || form == 3))) {
          compatible = true;
          break;
        }
        VString name;
        SecurityList::formatName(kinds[k], name);
        if (k < 5)
          lines[size_t(k)] = app::formatMessage(app::idText(kIdsFormatLine), {app::fmt::arg(name.gets())}).c_str();
      }
      if (!compatible) {
        ImportWarningInfo info;
        info.detail = 1;
        info.count = 5;
        info.names = lines.data();
        Imprtdirsel warning(this, &info);
        return true;
      }
    }
  }

  // From here to the matching endWait there must be no early return, or the wait cursor would stay
  // on.
  if (notifier) notifier->beginWait();
  // The list starts as a native one for every form. For form 1 addCtSecurityToDatabase switches it
  // to MetaStock when the first security is added.
  auto destList = std::make_unique<SecurityList>(exportFolder.gets(), int16_t(FORMAT_OWN));
  SecurityList& dest = *destList;
  exportForm = form;
  int16_t cancelFlag = 0;
  RankSystemsStatus* status = nullptr;
  if (form >= 1) {
    const uint32_t title = form == 1 ? kIdsMetaStockTitle : kIdsNativeTitle;
    const uint32_t first = form == 1 ? kIdsMetaStockFirst : form == 2 ? kIdsNativeFirst : kIdsVersion9First;
    status = new RankSystemsStatus(this, app::idText(title).c_str(), &cancelFlag);
    status->setText(app::idText(first).c_str(), nullptr);
  }
  // The names of the folder are read once for the whole run, not for every
  // new file's name.
  std::unique_ptr<SecurityList::ScopedFolderNames> names;
  if (form == 2 || form == 3) names = std::make_unique<SecurityList::ScopedFolderNames>(dest);
  int32_t loadFlags = int32_t(LOAD_RT_HISTORY);
  CsvToSecFilter writer;
  const int32_t total = selection_ ? int32_t(selection_->count()) : 0;
  int32_t done = 0;
  bool stop = false;
  // Once a security, before its work: the status line, then, at most every
  // 50 ms of the loop's clock, the messages waiting (the repaints, a press of
  // Cancel). A repaint of the status window costs about as much as saving a
  // security: twenty a second show the count as well as a hundred would,
  // and a run that waits for a slow disk does not repaint more for it.
  constexpr uint64_t kYieldEveryMs = 50;
  bool yielded = false;
  uint64_t lastYieldMs = 0;
  auto progress = [&] {
    ++done;
    if (status) {
      const std::string line =
          app::formatMessage(app::idText(kIdsExportProgress), {app::fmt::arg(done), app::fmt::arg(total)});
      status->setText(nullptr, line.c_str());
    }
    const uint64_t now = platform::currentClock().nowMs();
    // The first call always yields. After a yield at 1000 ms, calls at 1020 and 1049 return here
    // and one at 1050 yields again. Cancel can take effect only when messages are handled, so the
    // calls must not be dropped.
    if (yielded && now - lastYieldMs < kYieldEveryMs) return;
    yielded = true;
    lastYieldMs = now;
    if (notifier) notifier->yield();
  };
  // Cancel and stop are looked at between securities, so one already begun is finished, restored
  // and released first.
  for (int32_t i = 0; source_ && i < source_->count() && !stop && !cancelFlag; ++i) {
    if (!selection_ || !selection_->contains(int32_t(source_->securityId(i)))) continue;
    Security* s = nullptr;
    if (appSecurityLoader) {
      s = exportFromDate ? appSecurityLoader->loadItemRange(source_, i, &exportStartDate, source_->endDate(i), 0, 0,
                                                            loadFlags)
                         : appSecurityLoader->loadListItem(source_, i, 0, 0, 0, loadFlags);
      // Live history needs the client library; the loader looks for it at
      // every load of a price file that asks. Once a load has found it
      // missing, the run's other loads go without the request, as the
      // loader would take them.
      if (s && loadFlags && source_->formatKind() == FORMAT_OWN && !RTServer::IsLoaded()) loadFlags = 0;
    }
    // A security that does not load is skipped, and the run goes on with the next.
    if (!s) continue;
    if (form == 0) {
      int r = 0;
      // 2 means ask again, after a refused overwrite or a failed write; the security stays loaded
      // meanwhile.
      while ((r = exportText(s, writer)) == 2) {
      }
      if (r < 0) stop = true;
    } else if (form == 1) {
      progress();
      VPathString newData;
      VPathString folder(exportFolder);
      // This step makes only the directory entry and an empty data file, whose path comes back in
      // newData, and it shows its own message on failure. The records follow in updateCtFile.
      bool ok = addCtSecurityToDatabase(s, &dest, this, &folder, &newData) != 0;
      if (ok) {
        CtToZevFilter filter;
        if (!filter.updateCtFile(s, &newData)) {
          MsgBoxIds(kError, this, appTitleId, kIdsNotWritten);
          // Takes the new file away again, so that a failed write does not leave a security
          // without its records.
          filter.deleteCtFile(&newData);
          ok = false;
        }
      }
      if (!ok) stop = true;
    } else {
      // The loaded object can be shared with others through the loader, and the native save
      // replaces its file path. The original path is put back below, before the release, so that
      // they do not take the exported file for the source.
      const VPathString path = s->filePath;
      progress();
      // Done once, at the first security that gets this far. When reading the index does not load
      // the list, the folder's files are scanned instead.
      if (form == 2 && !dest.isLoaded()) {
        dest.readIndex(this);
        if (!dest.isLoaded()) dest.scanSecurityFiles(this);
      }
      if (form == 2) {
        if (!addSecurityToDatabase(s, &dest, this, 0)) stop = true;
      } else {
        // Version 9 straight into the folder: no index is made or written.
        s->filePath = dest.makeFileName(s);
        s->formatKind = FORMAT_OWN;
        const int16_t saved = s->saveToListDirectory(&dest);
        if (saved == 0) dest.noteFileWritten(s->filePath.view());
        if (saved != 0) {
          // Form 3 does not pass through addSecurityToDatabase, so it has to put the same message
          // together itself.
          std::string text = app::formatMessage(app::idText(kIdsSecurityNotAdded), {app::fmt::arg(s->symbol.str())});
          if (const uint32_t reason = saveFailureText(saved)) text += " " + app::idText(reason);
          MsgBoxCaptionId(48, this, appTitleId, "%s", text);
          stop = true;
        }
      }
      s->filePath = path;
    }
    // Balances the load for every outcome above, including a failed or stopped write. The loader
    // cannot be null here, because s came from it.
    appSecurityLoader->release(s);
  }
  // The version-9 files stay where they were written: the folder holds the
  // export itself, nothing of it is removed.
  if (status) status->free();
  // names was made on dest, so it must go before the list is destroyed.
  names.reset();
  destList.reset();  // writes a pending index of forms 1 and 2
  if (notifier) notifier->endWait();
  // The dialog closes after a run that was stopped or cancelled too; files already written remain.
  endModal();
  savedDirectory_.setCurrent();
  return true;
}

// 1 written, 0 skipped, 2 ask again, -1 stop.
int ExportSecDlg::exportText(Security* s, CsvToSecFilter& writer) {
  if (s->recordCount == 0) {
    WaitPause pause;
    MsgBoxIds(kInformation, this, appTitleId, kIdsNoRecordsToExport, s->name.str());
    return 0;
  }
  std::string base = s->symbol.str();
  // A security without a symbol takes its name from its file: data/abcd1.dat gives abcd1.
  if (base.empty()) base = fs::path(s->filePath.str()).stem().string();
  const std::string proposed = inFolder(exportFolder.str(), exportFileName(base));
  std::string path;
  const int answer = fileQuestion() ? fileQuestion()(*this, *s, proposed, &path) : askExportFile(*this, *s, proposed, &path);
  if (answer != 1) return answer;
  text_.clear();
  writer.writeSecurity(s, &text_);
  std::string why;
  // An empty path is caught before the write and reported like a file that could not be created.
  // The 2 brings the question back with the proposed name.
  if (path.empty() || !platform::writeFileAtomically(path, text_, &why)) {
    WaitPause pause;
    MsgBoxIds(kError, this, appTitleId, kIdsFileNotCreated, path);
    return 2;
  }
  return 1;
}

int16_t ExportSecDlg::exportSymbolList() {
  VOrdCollect forms;
  // The entries are added in the order of symbolListLine's form numbers, so the row chosen can be
  // passed on as the form.
  for (uint32_t k = 0; k < 4; ++k) forms.add(new VString(app::idText(kIdsSymbolFormFirst + k).c_str()));
  const int32_t choice = MsgListBox(this, kSymbolFormatTemplate, &forms);
  // The strings were made with new for this list and are freed here, before any of the returns.
  forms.freeContents();
  if (choice < 0 || choice > 3) return 0;
  // A failed write comes round to the file dialog again; the loop ends with a written file or with
  // a cancelled choice.
  for (;;) {
    VPathString chosen;
    if (!VFileSelect::saveCommonDlg(this, chosen, exportFolder.gets(), "*.TXT",
                                    app::idText(kIdsSymbolFileFilter).c_str(), app::idText(kIdsExportFileTitle).c_str()))
      return 0;
    std::string text;
    if (notifier) notifier->beginWait();
    for (int32_t i = 0; source_ && i < source_->count(); ++i) {
      if (!selection_ || !selection_->contains(int32_t(source_->securityId(i)))) continue;
      const char* name = source_->getSecName(i);
      const char* symbol = source_->getSecSymbol(i);
      // Null names and symbols are replaced first, because a std::string must not be built from a
      // null pointer.
      const std::string line = symbolListLine(choice, name ? name : "", symbol ? symbol : "", source_->lastPrice(i));
      if (!line.empty()) text += line + "\r\n";
    }
    std::string why;
    const bool written = platform::writeFileAtomically(chosen.str(), text, &why);
    if (notifier) notifier->endWait();
    if (written) return 1;
    MsgBoxIds(kError, this, appTitleId, kIdsFileNotCreated, chosen.str());
  }
}
