/*
 * Runs the common file dialog with hooks of its own, to open, delete, pick several or save charts
 * and templates. Each public entry sets the mode and calls run(), whose hook procedures pass
 * messages to the object in g_active. The dialog's own file list stays hidden but supplies the
 * names; a second list shows one description per file, at the same index, so the two must keep the
 * same order. A posted refresh message rebuilds the descriptions after the dialog has relisted its
 * files. Descriptions already read are kept for the life of the process.
 */
#include "studies/dialogs/chart_select_dlg.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "chart/chartmdi.h"
#include "platform/base/path.h"
#include "platform/vcl/vstream.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/vclwin/vwindow.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/resource.h"
#include "platform/win32/version.h"
#include "platform/wincore/controls.h"
#include "platform/wincore/dialog.h"
#include "shell/app_strings.h"
#include "shell/checked_format.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/window_access.h"
#include "shell/windows/billboard.h"
#include "studies/dialogs/chart_select_scan.h"
#include "studies/dialogs/scan_settings.h"
#include "studies/dialogs/view_period_dlg.h"

VCL_REGISTER(ChartSelectDlg, VObject);

namespace chartselect {

namespace {

// 1 for charts, 0 for templates. It outlives the dialog, so the next save starts with the kind
// last chosen.
int16_t g_saveKind = 1;
int64_t g_headerReads = 0;

// The lines read before, by folder and name, kept while size and time
// agree.
struct KeptLine {
  // Size in bytes and time in nanoseconds, compared for equality with the file's present values.
  int64_t size = 0;
  int64_t modified = 0;
  std::string line;
};
std::map<std::string, std::unordered_map<std::string, KeptLine>>& keptLines() {
  static std::map<std::string, std::unordered_map<std::string, KeptLine>> kept;
  return kept;
}

constexpr MsgBoxStyle kStop = 16, kQuestionNoDefault = 292;

std::string text(UINT id) { return app::loadString(id); }

// The name with the kind's extension in place of its own.
std::string withExtension(const std::string& name, const char* extension) {
  // The dot is looked for in the file name alone, so a dot in a folder's name is left as it is.
  // For "dir/old.tpl" the file part has 7 characters with the dot at 3, so 11 - (7 - 3) = 7
  // characters stay and "CHT" gives "dir/old.CHT".
  const std::string file = platform::path::fileName(name);
  const size_t dot = file.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, name.size() - (file.size() - dot));
  return stem + "." + extension;
}

// A new file type, drive or folder: the dialog lists its files first (0),
// the posted refresh then describes them.
UINT_PTR refreshAfterDialog(HWND dialog, int id, int code) {
  // The folder list reports a new choice by a double click, the combo boxes by a changed
  // selection; other notifications cause no refresh.
  if ((id == lst2 && code == LBN_DBLCLK) || (id != lst2 && code == CBN_SELCHANGE))
    PostMessage(dialog, kRefreshMessage, 0, 0);
  return 0;
}

// A file name, not a pattern the dialog lists.
bool isName(const std::string& text) { return !text.empty() && text.find_first_of("*?") == std::string::npos; }

// The patterns of the prepared filter's entries, in order.
std::vector<std::string> patternsOf(const std::string& prepared) {
  // Labels and patterns alternate, each closed by a zero, and an empty part ends the list.
  // "Charts", "*.cht", "Templates", "*.tpl" gives "*.cht" and "*.tpl", so the index in the result
  // is the index in the type combo box.
  std::vector<std::string> out;
  size_t at = 0;
  bool pattern = false;
  while (at < prepared.size() && prepared[at] != '\0') {
    const size_t end = prepared.find('\0', at);
    const std::string part = prepared.substr(at, end - at);
    if (pattern) out.push_back(part);
    pattern = !pattern;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

}  // namespace

// The buffer has one place more than the text for the closing zero, which the resize then drops.
std::string windowText(HWND h) {
  const int n = GetWindowTextLength(h);
  if (n <= 0) return {};
  std::string s(static_cast<size_t>(n) + 1, '\0');
  GetWindowText(h, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}
std::string itemText(HWND dialog, int id) { return windowText(GetDlgItem(dialog, id)); }

// An index outside the list makes the length query answer LB_ERR, which is negative, and the
// result is empty.
std::string listText(HWND list, int i) {
  const auto n = static_cast<int>(SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0));
  if (n < 0) return {};
  std::string s(static_cast<size_t>(n) + 1, '\0');
  SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(n));
  return s;
}

std::string comboText(HWND combo, int i) {
  const auto n = static_cast<int>(SendMessage(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0));
  if (n < 0) return {};
  std::string s(static_cast<size_t>(n) + 1, '\0');
  SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(n));
  return s;
}

// The hidden file list and the description list share their indices, so a description's line
// number can be passed here.
std::string fileAt(HWND dialog, int i) { return listText(GetDlgItem(dialog, lst1), i); }

// Acts as if the control itself had sent the notification, and returns after the dialog has dealt
// with it.
void sendCommand(HWND dialog, int id, WORD code) {
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

int16_t saveKind() { return g_saveKind; }
void setSaveKind(int16_t kind) { g_saveKind = kind ? 1 : 0; }

// The filter's last character is taken as its separator, so the text has to end with one:
// "Charts|*.cht|" becomes "Charts", zero, "*.cht", zero, and then the closing zeros. The result
// holds embedded zeros; handle it by its size, not as a C string.
std::string prepareFilter(const std::string& filter) {
  std::string out = filter;
  if (!out.empty()) {
    const char separator = out.back();
    std::replace(out.begin(), out.end(), separator, '\0');
  }
  // The list ends with two zeros whatever the caller's text ended with.
  out.push_back('\0');
  out.push_back('\0');
  return out;
}

// Takes what stands between the first "(" and the entry's last character, which is assumed to be
// the ")". "Charts (*.cht)" has 14 characters with the bracket at 7, so 14 - 7 - 2 = 5 characters
// remain: "*.cht". Without a bracket the result is empty and the caller has to find the pattern
// elsewhere.
std::string patternOfEntry(const std::string& entry) {
  const size_t open = entry.find('(');
  if (open == std::string::npos || entry.size() < open + 2) return {};
  return entry.substr(open + 1, entry.size() - open - 2);
}

// For a single file; a loop should create one reader and use the other overload.
ChartHeader readChartHeader(const std::string& path) {
  ChartMdi reader;
  return readChartHeader(reader, path);
}

// The description is copied into the header, so it stays valid when the same reader goes on to the
// next file. On failure the header comes back with read not set, which callers must test before
// they use the other fields.
ChartHeader readChartHeader(ChartMdi& reader, const std::string& path, FileStamp* stamp) {
  ChartHeader h;
  ++g_headerReads;
  int32_t count = 0;
  const char* description =
      reader.openChartFile(path.c_str(), count, stamp ? &stamp->size : nullptr, stamp ? &stamp->modified : nullptr);
  if (!description || reader.loadStatus == 1) return h;
  h.read = true;
  h.description = description;
  h.systemTest = reader.containsSystemTest;
  h.formulaMarkers = reader.containsFormulaMarkers;
  h.securityCount = count;
  return h;
}

// The result ends with a blank so that a description can follow directly. With both marks it is
// "(", the system mark, ", ", the alerts mark, ") "; with neither it is empty, without brackets.
std::string contentMarks(int32_t systemTest, int32_t formulaMarkers) {
  if (!systemTest && !formulaMarkers) return {};
  std::string out = "(";
  if (systemTest) out += text(kIdsMarkSystem);
  if (systemTest && formulaMarkers) out += ", ";
  if (formulaMarkers) out += text(kIdsMarkAlerts);
  out += ") ";
  return out;
}

std::string descriptionLine(const ChartHeader& header) {
  if (!header.read) return text(kIdsNotAChart);
  return contentMarks(header.systemTest, header.formulaMarkers) + header.description;
}

int64_t headerReads() { return g_headerReads; }
// Empties the lines of all folders, so the next refresh reads each header again.
void clearDescriptionCache() { keptLines().clear(); }

}  // namespace chartselect

using namespace chartselect;

namespace {

// The one chart dialog at a time that the hooks serve.
ChartSelectDlg* g_active = nullptr;
// True while a WM_INITDIALOG handler below sets up its controls; others can ask through
// chartselect::initialising().
bool g_initialising = false;

// The object handed in the record's custom data, on WM_INITDIALOG.
void takeActive(UINT message, LPARAM lParam) {
  // Messages that arrive before WM_INITDIALOG find g_active null, since the constructors clear it,
  // and the hooks answer them with 0.
  if (message != WM_INITDIALOG || !lParam) return;
  auto* record = reinterpret_cast<OPENFILENAME*>(lParam);
  if (record->lCustData) g_active = reinterpret_cast<ChartSelectDlg*>(record->lCustData);
  // Cleared once taken, so a further WM_INITDIALOG with the same record does not set the object
  // again.
  record->lCustData = 0;
}

}  // namespace

bool chartselect::initialising() { return g_initialising; }

// An answer of 0 leaves the message to the common dialog; a nonzero one tells it that the message
// is dealt with.
UINT_PTR ChartSelectDlgHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  takeActive(message, lParam);
  return g_active ? g_active->onSelectMessage(window, message, wParam, lParam) : 0;
}

UINT_PTR ChartSaveDlgHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  takeActive(message, lParam);
  return g_active ? g_active->onSaveMessage(window, message, wParam, lParam) : 0;
}

void writeChartContentMarks(const ChartMdi* chart, VStream& out) {
  if (!chart) return;
  const std::string marks = contentMarks(chart->containsSystemTest, chart->containsFormulaMarkers);
  if (!marks.empty()) out.write(marks);
}

// Position and size are in dialog units, so they follow the dialog's font. A null text leaves the
// control's text alone, and a control that the template lacks is skipped.
void moveDialogControl(HWND dialog, int id, const char* text, int x, int y, int width, int height) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return;
  if (text) SetWindowText(control, text);
  RECT r{x, y, x + width, y + height};
  // The mapping scales four edges, so the size in pixels has to be taken from the difference of
  // the mapped edges. The move does not repaint.
  MapDialogRect(dialog, &r);
  MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
}

// ----- The object ------------------------------------------------------------------------------

ChartSelectDlg::ChartSelectDlg() { g_active = nullptr; }

ChartSelectDlg::ChartSelectDlg(VWindow* owner, uint32_t helpContext) : owner_(owner), helpContext_(helpContext) {
  g_active = nullptr;
}

// g_active is cleared only if it is still this object, as another dialog may have taken over. The
// collected paths belong to this object and go with it.
ChartSelectDlg::~ChartSelectDlg() {
  if (g_active == this) g_active = nullptr;
  if (selectedFiles_) {
    selectedFiles_->freeContents();
    delete selectedFiles_;
  }
}

// For objects created with new only; the ones in this source that live on the stack must not be
// freed this way.
bool ChartSelectDlg::free() {
  delete this;
  return true;
}

VString* ChartSelectDlg::openChartFile(const VString* directory, VString* name, const VString* filter,
                                       const VString* title) {
  mode_ = 0;
  return run(false, directory, name, filter, title, kSelectTemplate);
}

// Mode 1 turns the OK button into Delete: selectOk() then removes the named file and lists the
// folder again.
VString* ChartSelectDlg::browseChartFiles(const VString* directory, VString* name, const VString* filter,
                                          const VString* title) {
  mode_ = 1;
  return run(false, directory, name, filter, title, kSelectTemplate);
}

// There is no name to hand back, as several files may be chosen; their full paths are gathered in
// selectedFiles_.
VString* ChartSelectDlg::selectChartFiles(const VString* directory, const VString* filter, const VString* title,
                                          const char* templateName) {
  mode_ = 0;
  return run(false, directory, nullptr, filter, title, templateName ? templateName : kSelectTemplate);
}

// The caller's description is borrowed for the length of the run: saveOk() writes to it, and the
// pointer is cleared afterwards so that no later run writes through it.
VString* ChartSelectDlg::saveChartFile(const VString* directory, VString* name, const VString* filter,
                                       const VString* title, VString* description) {
  mode_ = 0;
  descriptionOut_ = description;
  VString* chosen = run(true, directory, name, filter, title, kSaveTemplate);
  descriptionOut_ = nullptr;
  return chosen;
}

// Returns a new string that the caller must delete, or null when the dialog was cancelled or
// failed. It holds the file's title without its folder. The changed current directory supplies the
// folder, which is why the flags leave out OFN_NOCHANGEDIR.
VString* ChartSelectDlg::run(bool save, const VString* directory, VString* name, const VString* filter,
                             const VString* title, const char* templateName) {
  // Kept in a member because the record points into it while the dialog runs and selectOk() reads
  // the patterns from it.
  filter_ = prepareFilter(filter ? filter->gets() : "");
  // Room for any name the caller gives and any path the dialog answers.
  const std::string start = name ? name->gets() : "";
  std::vector<char> file(std::max<size_t>(4096, start.size() + 1), '\0');
  std::copy(start.begin(), start.end(), file.begin());
  std::vector<char> fileTitle(4096, '\0');
  std::string initial = directory ? directory->gets() : "";
  if (initial.empty()) {
    char system[4096] = {};
    GetSystemDirectory(system, sizeof system);
    initial = system;
  }
  OPENFILENAME o{};
  o.lStructSize = 76;
  o.hwndOwner = owner_ ? owner_->hwnd() : nullptr;
  o.hInstance = platform::res::findResourceHandle(RT_DIALOG, platform::res::ResName(templateName),
                                                   platform::res::HandleOwner::ClassLibrary);
  o.lpstrFilter = filter_.c_str();
  o.nFilterIndex = save ? 0 : 1;
  o.lpstrFile = file.data();
  o.nMaxFile = static_cast<DWORD>(file.size());
  o.lpstrFileTitle = fileTitle.data();
  o.nMaxFileTitle = static_cast<DWORD>(fileTitle.size());
  o.lpstrInitialDir = initial.c_str();
  o.lpstrTitle = title ? title->gets() : nullptr;
  o.Flags = save ? (OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_SHOWHELP | OFN_HIDEREADONLY)
                 : (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_SHOWHELP |
                    OFN_HIDEREADONLY);
  // The scan's files need not exist: OK ends the dialog itself.
  if (scan_) o.Flags = OFN_ALLOWMULTISELECT | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_SHOWHELP | OFN_HIDEREADONLY;
  // This is how the object reaches the hooks: takeActive() picks it up on WM_INITDIALOG.
  o.lCustData = reinterpret_cast<LPARAM>(this);
  o.lpfnHook = save ? &ChartSaveDlgHookProc : &ChartSelectDlgHookProc;
  o.lpTemplateName = templateName;
  const BOOL ok = save ? GetSaveFileName(&o) : GetOpenFileName(&o);
  // The window is gone once the call returns, whatever the answer, so its handle must not be used
  // further.
  dialogWindow_ = nullptr;
  if (!ok) return nullptr;
  auto* result = new VString(fileTitle.data());
  if (name) *name = fileTitle.data();
  return result;
}

int16_t ChartSelectDlg::fillFileList(HWND descriptions, HWND files, const VPathString& directory) {
  currentDirectory_ = directory;
  // The wait cursor once a header has to be read; kept lines are quick.
  bool waiting = false;
  const std::string folder = directory.gets();
  // Painting is held back until the list is filled and its selection set; the matching call with
  // TRUE near the end must be reached.
  SendMessage(descriptions, WM_SETREDRAW, FALSE, 0);
  SendMessage(descriptions, LB_RESETCONTENT, 0, 0);
  // The file list's names in one message: a folder of thousands of charts
  // is read whole at each refresh.
  std::vector<std::string> names;
  if (SendMessage(files, LB_GETALLTEXTS, 0, reinterpret_cast<LPARAM>(&names)) == LB_ERR) names.clear();
  const auto n = static_cast<int>(names.size());
  // The reference and the line pointers taken from it stay valid while further lines are added, as
  // these maps do not move their elements on insertion.
  auto& kept = keptLines()[folder];
  // First the files with a kept line are looked up (from the folder
  // itself, not walked from the root each time) for their size and time,
  // then the headers that must be read, then the lines: each pass keeps to
  // its own work. A header read gives its file's stamp as it read it.
  struct Entry {
    const std::string* line = nullptr;  // a kept line, else read below
    std::string read;
  };
  std::vector<Entry> entries(names.size());
  if (!kept.empty()) {
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // If the folder cannot be opened the loop does nothing, and the headers are all read afresh
    // below.
    for (size_t i = 0; i < names.size() && folderFd >= 0; ++i) {
      const auto found = kept.find(names[i]);
      if (found == kept.end()) continue;
      struct stat st {};
      if (::fstatat(folderFd, names[i].c_str(), &st, 0) != 0) continue;
      // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005. The stamp from a
      // header read has to use the same unit, or the comparison below would not find a match.
      const int64_t modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
      if (found->second.size == int64_t(st.st_size) && found->second.modified == modified)
        entries[i].line = &found->second.line;
    }
    if (folderFd >= 0) ::close(folderFd);
  }
  // One scratch chart window reads every header: a header read writes all
  // that a line shows.
  std::unique_ptr<ChartMdi> reader;
  // The folder part is built once; for each file the string is cut back to it and the name
  // appended.
  std::string filePath = platform::path::join(folder, "");
  const size_t folderPart = filePath.size();
  for (size_t i = 0; i < names.size(); ++i) {
    Entry& e = entries[i];
    if (e.line) continue;
    // The wait begins at most once, and waiting is set only if there is a notifier, so the closing
    // endWait() is paired with it and needs no test of its own.
    if (!waiting && notifier) {
      notifier->beginWait();
      waiting = true;
    }
    if (!reader) reader = std::make_unique<ChartMdi>();
    filePath.resize(folderPart);
    filePath += names[i];
    FileStamp stamp;
    ChartHeader header = readChartHeader(*reader, filePath, &stamp);
    std::string marks = header.read ? contentMarks(header.systemTest, header.formulaMarkers) : std::string();
    // The same text as descriptionLine() gives, but the strings are moved instead of copied. A
    // file that is no chart gets a line too, which keeps the indices of both lists in step.
    e.read = !header.read ? text(kIdsNotAChart) : marks.empty() ? std::move(header.description)
                                                                 : std::move(marks) + header.description;
    // With a usable stamp the line is kept, also for a file that is no chart, so it is not opened
    // again until it changes. A negative size means there is no stamp: the line then stays in the
    // entry for this one filling, and an older kept line is dropped.
    if (stamp.size >= 0) {
      KeptLine& k = kept[names[i]];
      k = KeptLine{stamp.size, stamp.modified, std::move(e.read)};
      e.line = &k.line;
    } else {
      kept.erase(names[i]);
    }
  }
  // Line i for file i, appended in one message.
  std::vector<const char*> lines;
  // These are bare pointers into the kept lines and the entries, both of which must stay untouched
  // until the message below returns.
  lines.reserve(names.size());
  for (const Entry& e : entries) lines.push_back(e.line ? e.line->c_str() : e.read.c_str());
  SendMessage(descriptions, LB_ADDSTRINGS, 0, reinterpret_cast<LPARAM>(&lines));
  // The template decides whether the list takes several lines, and the two sorts are cleared by
  // different messages.
  const bool multi = GetWindowLong(descriptions, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
  if (multi)
    SendMessage(descriptions, LB_SETSEL, FALSE, -1);
  else
    SendMessage(descriptions, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  // The scan's chart files chosen before are chosen again.
  if (multi && scan_ && scan_->settings->chartFiles) {
    // Only the file names are compared, without regard to case.
    const VOrdCollect& chosen = *scan_->settings->chartFiles;
    for (int i = 0; i < n; ++i) {
      const std::string& name = names[static_cast<size_t>(i)];
      for (uint32_t k = 0; k < chosen.count(); ++k)
        if (const auto* path = dynamic_cast<const VString*>(chosen.at(k));
            path && strcasecmp(platform::path::fileName(path->gets()).c_str(), name.c_str()) == 0) {
          SendMessage(descriptions, LB_SETSEL, TRUE, i);
          break;
        }
    }
  }
  SendMessage(descriptions, WM_SETREDRAW, TRUE, 0);
  if (waiting) notifier->endWait();
  return 1;
}

// The folder shown in the dialog is the source, so this must run after the dialog has changed it.
// An empty folder text leaves the list as it was.
void ChartSelectDlg::refresh(HWND dialog) {
  const std::string folder = itemText(dialog, stc1);
  if (folder.empty()) return;
  fillFileList(GetDlgItem(dialog, kDescriptionList), GetDlgItem(dialog, lst1), VPathString(folder.c_str()));
}

void ChartSelectDlg::openHelp() {
  if (notifier)
    notifier->executeHelp(VWindow::of(app::mainFrameWindow()), appSettingsArchive.helpFile.gets(), 1, helpContext_);
}

void ChartSelectDlg::descriptionChosen(HWND dialog, bool doubleClick) {
  HWND list = GetDlgItem(dialog, kDescriptionList);
  const auto current = static_cast<int>(SendMessage(list, LB_GETCARETINDEX, 0, 0));
  const auto count = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  const bool multi = GetWindowLong(list, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
  // In a list for several lines the caret marks the line just clicked, even if the click took it
  // out of the selection; in the other kind it is the selected line, or LB_ERR for none.
  const int chosen = multi ? current : static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
  if (chosen >= 0 && chosen < count) {
    SetDlgItemText(dialog, edt1, fileAt(dialog, chosen).c_str());
    // The OK is posted, so it runs after this notification has been dealt with and finds the name
    // already in the edit field.
    if (doubleClick) PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
  // Fills in the number selected and the number listed, for instance 3 and 12. A list for one line
  // can only give 0 or 1.
  const int selected = multi ? static_cast<int>(SendMessage(list, LB_GETSELCOUNT, 0, 0)) : (chosen >= 0 ? 1 : 0);
  SetDlgItemText(dialog, kCountText, app::fmt::formatArgs(text(kIdsSelectedCount), 0, selected, count).text.c_str());
}

// The answer 1 keeps the dialog open and 0 lets it go on with its own OK, which reads the name
// field as it stands then.
UINT_PTR ChartSelectDlg::selectOk(HWND dialog) {
  if (studies::serverProcessingEndOfDay()) {
    MsgBoxIds(kStop, nullptr, appTitleId, kIdsEndOfDay);
    return 1;
  }
  if (mode_ == 1) {
    const std::string typed = itemText(dialog, edt1);
    const std::string folder = itemText(dialog, stc1);
    // A relative name is completed with the folder the dialog shows: "a.cht" in "/charts" gives
    // "/charts/a.cht". An empty name, a missing file or a folder skips the deletion.
    const std::string path = typed.empty() ? std::string() : platform::path::isAbsolute(typed) ? typed
                                                                                          : platform::path::join(folder, typed);
    if (!path.empty() && platform::path::exists(path) && !platform::path::isDirectory(path)) {
      const MsgBoxResult answer = MsgBoxIds(kQuestionNoDefault, owner_, kIdsDeleteCaption, kIdsDeleteQuestion,
                                            platform::path::fileName(path).c_str());
      if (answer != MSGBOX_YES) return 1;
      ::unlink(path.c_str());
      clearDescriptionCache();
      OSVERSIONINFO version{};
      version.dwOSVersionInfoSize = sizeof version;
      // Platform id 1 is VER_PLATFORM_WIN32_WINDOWS, the Windows 95 line; there the dialog is also
      // sent a Cancel.
      if (GetVersionEx(&version) && version.dwPlatformId == 1) PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
      // The dialog lists the current type's pattern again instead of taking
      // a file; the posted refresh rebuilds the descriptions.
      HWND types = GetDlgItem(dialog, cmb1);
      const auto index = static_cast<int>(SendMessage(types, CB_GETCURSEL, 0, 0));
      // The pattern comes from the brackets in the entry's text, else from the filter at the same
      // index, else it is "*.*". With "Charts|*.cht|Templates|*.tpl|" and entry 1 there are no
      // brackets, so the filter's second pattern, "*.tpl", is used.
      std::string pattern = patternOfEntry(comboText(types, index));
      if (pattern.empty()) {
        const std::vector<std::string> patterns = patternsOf(filter_);
        if (index >= 0 && index < static_cast<int>(patterns.size())) pattern = patterns[static_cast<size_t>(index)];
      }
      if (pattern.empty()) pattern = "*.*";
      SetDlgItemText(dialog, edt1, pattern.c_str());
    }
  }
  if (GetWindowLong(GetDlgItem(dialog, kDescriptionList), GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))
    collectSelectedFiles(dialog);
  PostMessage(dialog, kRefreshMessage, 0, 0);
  return 0;
}

// Replaces the collected paths with those of the lines now selected. The list must still be filled
// for the folder shown, as the names are looked up by line number.
void ChartSelectDlg::collectSelectedFiles(HWND dialog) {
  HWND list = GetDlgItem(dialog, kDescriptionList);
  const auto n = static_cast<int>(SendMessage(list, LB_GETSELCOUNT, 0, 0));
  // A list that takes one line answers LB_ERR, so the negative count is raised to 0 here.
  std::vector<int> lines(static_cast<size_t>(std::max(0, n)));
  if (n > 0) SendMessage(list, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(lines.data()));
  // Beyond the limit the user is told and the selection is cut to its first kSelectionLimit lines;
  // the dialog goes on with those.
  if (n > kSelectionLimit) {
    MsgBoxCaptionId(kStop, nullptr, appTitleId, kSelectionLimitText, kSelectionLimit, kSelectionLimit);
    lines.resize(kSelectionLimit);
  }
  if (!selectedFiles_) {
    selectedFiles_ = new VOrdCollect();
    selectedFiles_->expandTo(static_cast<uint32_t>(lines.size()));
  }
  // Releases the paths of an earlier OK before new ones are added; the collection owns the strings
  // put into it.
  selectedFiles_->freeContents();
  // The folder text is taken whole: a deep folder gives the right paths.
  const std::string folder = itemText(dialog, stc1);
  for (int i : lines) selectedFiles_->add(new VPathString(platform::path::join(folder, fileAt(dialog, i)).c_str()));
}

UINT_PTR ChartSelectDlg::onSelectMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // While a scan is set its pages see each message first and may settle it; what they leave
  // unhandled goes on below. WM_INITDIALOG is excepted because the pages are not set up until it
  // is handled.
  if (scan_ && message != WM_INITDIALOG) {
    bool handled = false;
    const UINT_PTR answer = onScanMessage(dialog, message, wParam, lParam, handled);
    if (handled) return answer;
  }
  switch (message) {
    case WM_INITDIALOG:
      g_initialising = true;
      dialogWindow_ = dialog;
      // Hidden, not removed: the names for the descriptions and for the edit field are still read
      // from it.
      ShowWindow(GetDlgItem(dialog, lst1), SW_HIDE);
      if (scan_) initScanPages(dialog);
      if (mode_ == 1) {
        SetDlgItemText(dialog, IDOK, text(kIdsDeleteButton).c_str());
        SetDlgItemText(dialog, IDCANCEL, text(kIdsClose).c_str());
      }
      g_initialising = false;
      // Called directly, so the descriptions are there before the dialog is first shown, and
      // through this method, so that the scan's pages see the message as well.
      onSelectMessage(dialog, kRefreshMessage, 0, 0);
      // The board handed over by the caller stays up until the list is filled; from then on it is
      // this object's to delete, and the pointer is cleared.
      if (scan_ && scan_->handedBoard) {
        scan_->handedBoard->hide();
        delete scan_->handedBoard;
        scan_->handedBoard = nullptr;
      }
      return 1;
    case kRefreshMessage:
      refresh(dialog);
      // A list for one line answers LB_ERR here, which is below zero, so the test also leaves out
      // that kind.
      if (scan_ && SendDlgItemMessage(dialog, kDescriptionList, LB_GETSELCOUNT, 0, 0) > 0)
        SetDlgItemText(dialog, edt1, fileAt(dialog, 0).c_str());
      // Filling the list by messages raises no selection notice, so one is sent by hand to bring
      // the count text up to date.
      SendMessage(dialog, WM_COMMAND, MAKEWPARAM(kDescriptionList, LBN_SELCHANGE),
                  reinterpret_cast<LPARAM>(GetDlgItem(dialog, kDescriptionList)));
      return 1;
    case WM_HELP:
      // The help key is turned into a press of the Help button, so both take the same path.
      PostMessage(dialog, WM_COMMAND, MAKEWPARAM(pshHelp, BN_CLICKED), 0);
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      switch (id) {
        case pshHelp:
          // In the scan the topic follows the page that is open, so it is set anew at each
          // request.
          if (scan_ && scan_->currentPage >= 0) helpContext_ = chartselect::scanHelpTopic(scan_->currentPage);
          openHelp();
          return 1;
        case IDCANCEL:
          // The timer is stopped here, and 0 lets the dialog carry out the Cancel itself.
          if (scan_) KillTimer(dialog, kBlinkTimer);
          return 0;
        case cmb1:
        case cmb2:
        case lst2:
          return refreshAfterDialog(dialog, id, code);
        case kDescriptionList:
          if (code == LBN_SELCHANGE || code == LBN_DBLCLK) descriptionChosen(dialog, code == LBN_DBLCLK);
          return 1;
        case IDOK:
          if (scan_) {
            if (studies::serverProcessingEndOfDay()) {
              MsgBoxIds(kStop, nullptr, appTitleId, kIdsEndOfDay);
              return 1;
            }
            // The pages are checked first, so a refused entry leaves the dialog open with nothing
            // collected. The paths are gathered before EndDialog, while the lists can still be
            // read, and accepted_ records that the scan was confirmed.
            if (!scanOk(dialog)) return 1;
            collectSelectedFiles(dialog);
            accepted_ = true;
            EndDialog(dialog, IDOK);
            return 1;
          }
          return selectOk(dialog);
        default:
          return 0;
      }
    }
    default:
      return 0;
  }
}

// ----- Save ------------------------------------------------------------------------------------

void ChartSelectDlg::kindChosen(HWND dialog, int radio) {
  // With no name or with a pattern, the rest is skipped, and the remembered kind stays as it was.
  std::string name = itemText(dialog, edt1);
  if (!isName(name)) return;
  const bool chart = radio == kChartRadio;
  SetDlgItemText(dialog, kKindLabel, text(chart ? kIdsChartLabel : kIdsTemplateLabel).c_str());
  // Choosing the chart kind turns "old.tpl" into "old.CHT".
  name = withExtension(name, chart ? "CHT" : "TPL");
  setSaveKind(chart ? 1 : 0);
  SetDlgItemText(dialog, kDescriptionEdit, "");
  SetDlgItemText(dialog, edt1, name.c_str());
  // Relies on the filter listing charts first and templates second. Setting the selection raises
  // no notification, so CBN_SELCHANGE is sent by hand to make the dialog list the other type.
  SendDlgItemMessage(dialog, cmb1, CB_SETCURSEL, chart ? 0 : 1, 0);
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), 0);
  PostMessage(dialog, kRefreshMessage, 0, 0);
}

// Settles the name and the description and asks before a file is replaced. The answer 1 keeps the
// dialog open; 0 passes the OK on to the dialog, with the name that is in the edit field by then.
UINT_PTR ChartSelectDlg::saveOk(HWND dialog) {
  const bool templ = IsDlgButtonChecked(dialog, kTemplateRadio) == BST_CHECKED;
  std::string name = itemText(dialog, edt1);
  // A pattern lists those files.
  if (!name.empty() && !isName(name)) return 0;
  const bool typed = !name.empty();
  // An empty name becomes the bare "CHT" or "TPL", which skips the question about replacing below.
  // A typed name always gets the extension of the checked kind: "sales.old" becomes "sales.CHT"
  // for a chart.
  if (!typed) name = templ ? "TPL" : "CHT";
  else name = withExtension(name, templ ? "TPL" : "CHT");
  SetDlgItemText(dialog, edt1, name.c_str());
  if (descriptionOut_) {
    std::string description = itemText(dialog, kDescriptionEdit);
    // The edit field already limits typing, but EM_LIMITTEXT does not bind text set by the
    // program, such as a description read from a file.
    if (description.size() > kDescriptionLimit) description.resize(kDescriptionLimit);
    *descriptionOut_ = description.c_str();
    if (description.empty()) {
      SetDlgItemText(dialog, edt1, "");
      MsgBoxIds(kStop, nullptr, appTitleId, kIdsNoDescription);
      return 0;
    }
  }
  if (typed) {
    const std::string folder = itemText(dialog, stc1);
    const std::string path = platform::path::isAbsolute(name) ? name : platform::path::join(folder, name);
    // Any file of that name is replaced only after a Yes, a chart with its
    // description, any other file too.
    if (platform::path::exists(path)) {
      const ChartHeader header = readChartHeader(path);
      const std::string kind = text(templ ? kIdsKindTemplate : kIdsKindChart);
      const std::string shown = header.read ? header.description : platform::path::fileName(path);
      // The kind goes in twice, before and after the description, to match the places in the
      // question's text.
      if (MsgBoxIds(kQuestionNoDefault, owner_, appTitleId, kIdsReplaceQuestion, kind.c_str(), shown.c_str(),
                    kind.c_str()) != MSGBOX_YES)
        return 1;
    }
  }
  return 0;
}

UINT_PTR ChartSelectDlg::onSaveMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      g_initialising = true;
      dialogWindow_ = dialog;
      const int radio = saveKind() == 1 ? kChartRadio : kTemplateRadio;
      CheckRadioButton(dialog, kChartRadio, kTemplateRadio, radio);
      // CheckRadioButton sends no click, so one is posted. It runs once the set-up is over and
      // lets kindChosen() bring the label, extension and file type into line with the remembered
      // kind, ahead of the refresh posted below.
      PostMessage(dialog, WM_COMMAND, MAKEWPARAM(radio, BN_CLICKED), 0);
      ShowWindow(GetDlgItem(dialog, lst1), SW_HIDE);
      SendDlgItemMessage(dialog, kDescriptionEdit, EM_LIMITTEXT, kDescriptionLimit, 0);
      // OK waits for a name, typed or chosen.
      EnableWindow(GetDlgItem(dialog, IDOK), isName(itemText(dialog, edt1)));
      g_initialising = false;
      PostMessage(dialog, kRefreshMessage, 0, 0);
      return 1;
    }
    case kRefreshMessage:
      refresh(dialog);
      return 1;
    case WM_HELP:
      PostMessage(dialog, WM_COMMAND, MAKEWPARAM(pshHelp, BN_CLICKED), 0);
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      switch (id) {
        case kChartRadio:
        case kTemplateRadio:
          if (code == BN_CLICKED) kindChosen(dialog, id);
          return 1;
        case cmb1:
        case cmb2:
        case lst2:
          return refreshAfterDialog(dialog, id, code);
        case edt1:
          // A typed name is enough to save, also in a folder with no charts.
          if (code == EN_CHANGE && isName(itemText(dialog, edt1))) EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
          return 0;
        case kDescriptionList:
          if (code == LBN_SELCHANGE || code == LBN_DBLCLK) {
            HWND list = GetDlgItem(dialog, kDescriptionList);
            const auto i = static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
            // Taking a line copies its file name and description into the fields, and a double
            // click does no more than that, so saving still needs OK.
            if (i >= 0) {
              EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
              const std::string file = fileAt(dialog, i);
              SetDlgItemText(dialog, edt1, file.c_str());
              // The header is read again instead of taking the line's text, because that may begin
              // with content marks which are not part of the description.
              const ChartHeader header = readChartHeader(platform::path::join(itemText(dialog, stc1), file));
              SetDlgItemText(dialog, kDescriptionEdit, header.read ? header.description.c_str() : "");
            }
          }
          return 1;
        case kDefaultNameButton:
          // The emptied name makes saveOk() put in the bare kind name. The OK is sent through the
          // dialog, so the hook and the dialog's own handling both take place.
          SetDlgItemText(dialog, edt1, "");
          sendCommand(dialog, IDOK, BN_CLICKED);
          return 1;
        case pshHelp:
          openHelp();
          return 1;
        case IDOK:
          return saveOk(dialog);
        default:
          return 0;
      }
    }
    default:
      return 0;
  }
}

// ----- The frame's commands --------------------------------------------------------------------

namespace chartselect {

// Returns the full path, or an empty string when nothing was chosen.
std::string ChartSelectWindows::chooseChartFile(CWnd*, const std::string& directory, const std::string& filter,
                                                const std::string& title) {
  VWindow* frame = VWindow::of(app::mainFrameWindow());
  ChartSelectDlg dialog(frame, kHelpOpenChart);
  const VString folder(directory.c_str()), types(filter.c_str()), caption(title.c_str());
  // With no directory given, run() starts in the system directory.
  VString* chosen = dialog.openChartFile(directory.empty() ? nullptr : &folder, nullptr, &types, &caption);
  if (!chosen) return {};
  const std::string name = chosen->gets();
  delete chosen;
  char here[4096] = {};
  // Read after the dialog has closed, since it leaves the chosen folder current and its answer is
  // the name alone. Changing the directory in between would give a wrong path.
  const std::string current = getcwd(here, sizeof here) ? here : "";
  if (name.empty()) return {};
  chart::setChartDirectory(current);
  return current.empty() ? name : platform::path::join(current, name);
}

app::ChartWindows* installChartSelectWindows() {
  // Static, so the registered pointer stays valid after this function returns.
  static ChartSelectWindows windows;
  return app::setChartWindows(&windows);
}

chart::SaveChartDialog installChartSaveDialog() {
  return chart::setSaveChartDialog([](ChartMdi* owner, const std::string& filter, const std::string& title,
                                      chart::SaveChoice& choice) {
    ChartSelectDlg dialog(owner, kHelpSaveChart);
    const VString folder(choice.folder.c_str()), types(filter.c_str()), caption(title.c_str());
    // The name starts empty even if the choice already has one, so OK is disabled until a name is
    // typed or picked.
    VString name, description;
    VString* chosen =
        dialog.saveChartFile(choice.folder.empty() ? nullptr : &folder, &name, &types, &caption, &description);
    // On Cancel the caller's choice is left unchanged.
    if (!chosen) return false;
    choice.name = chosen->gets();
    delete chosen;
    choice.description = description.gets();
    // The dialog leaves the chosen folder current.
    char here[4096] = {};
    if (getcwd(here, sizeof here)) choice.folder = here;
    return true;
  });
}

// The deleting happens inside the dialog, one file for each confirmed OK, so the returned name is
// of no interest; it still has to be deleted, and null does no harm there.
void runDeleteFiles(VWindow* owner, const std::string& directory) {
  ChartSelectDlg dialog(owner, kHelpDeleteFiles);
  const VString folder(directory.c_str()), types(text(kIdsDeleteFilter).c_str()), caption(text(kIdsDeleteTitle).c_str());
  delete dialog.browseChartFiles(directory.empty() ? nullptr : &folder, nullptr, &types, &caption);
}

}  // namespace chartselect
