// Opening and saving chart files: Save and Save As, writing, header reads,
// Open Chart for a security, and the shell's access to chart windows.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <utility>

#include "chart/chart.h"
#include "chart/chart_defaults.h"
#include "chart/chartfile.h"
#include "chart/chartmdi.h"
#include "chart/daterange.h"
#include "chart/graphwindow.h"
#include "chart/plot.h"
#include "platform/base/path.h"
#include "platform/mfcwin/afx_app.h"
#include "platform/mfcwin/afx_misc.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstring.h"
#include "platform/vclwin/vselect.h"
#include "platform/mfcwin/afx_frame.h"
#include "platform/wincore/vregion.h"
#include "secdb/list/securityid.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

namespace {

constexpr MsgBoxStyle kStop = 0x10;
constexpr MsgBoxStyle kExclamation = 0x30;

// One status serves the whole process. Each OpenChartForSecurity call resets it, so a caller reads
// it before the next chart is opened.
int32_t g_openStatus = 0;

// The program's own data directory wins when it is set; the one in the settings archive is the
// fallback, and that may be empty too.
std::string dataDirectoryText() {
  if (!appDataDirectory.isEmpty()) return appDataDirectory.str();
  return appSettingsArchive.dataDirectory.str();
}

// Null when there is no main window or it is not a VView; callers pass the result on as message
// owner and as the chart's main frame.
VView* mainFrameView() { return dynamic_cast<VView*>(AfxGetMainWnd()); }

}  // namespace

namespace chart {

// Looks at one character and at no dot: "a.CHT" has C third from the end and is a chart, "a.text"
// has e there and is other, and a bare "cat" counts as a chart. The cast keeps tolower defined for
// characters above 127.
int32_t fileKindOfPath(const char* path) {
  const size_t n = path ? std::strlen(path) : 0;
  if (n < 3) return kKindOther;
  switch (std::tolower(static_cast<unsigned char>(path[n - 3]))) {
    case 't': return kKindTemplate;
    case 'c': return kKindChart;
    case 'g': return kKindGroup;
    default: return kKindOther;
  }
}

int32_t lastOpenStatus() { return g_openStatus; }

std::string findChartFile(const std::string& path) {
  if (path.empty()) return {};
  // A directory of that name does not count as found, so the search then goes on to the data
  // directory.
  if (platform::path::exists(path) && !platform::path::isDirectory(path)) return platform::path::resolve(path);
  const std::string data = dataDirectoryText();
  if (!data.empty()) {
    // The given folder is dropped here: a missing "C:\old\a.cht" is looked for as a.cht directly
    // in the data directory.
    const std::string there = platform::path::join(data, platform::path::fileName(path));
    if (platform::path::exists(there) && !platform::path::isDirectory(there)) return platform::path::resolve(there);
  }
  return {};
}

namespace {
SaveChartDialog& saveChartDialog() {
  static SaveChartDialog dialog;
  return dialog;
}
}  // namespace

// Hands back the dialog that was installed before, so a caller can put it back later; an empty
// function makes Save As use the plain save dialog again.
SaveChartDialog setSaveChartDialog(SaveChartDialog dialog) { return std::exchange(saveChartDialog(), std::move(dialog)); }

std::string chartDirectory() { return appSettingsArchive.chartDirectory.str(); }
void setChartDirectory(const std::string& directory) { appSettingsArchive.chartDirectory = directory.c_str(); }

}  // namespace chart

// ----- Small setters ---------------------------------------------------------------------------

void ChartMdi::setFileName(const char* name) {
  // A null name leaves both fields as they are; clearing them takes clearFileNames.
  if (!name) return;
  fileName = name;
  fileDirectory = name;
}

void ChartMdi::clearFileNames() {
  fileName = "";
  fileDirectory = "";
}

void ChartMdi::getSavedFrame(const VRectangle& r) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  // Copies the rectangle into savedFrame as x, y, width, height. PreCreateWindow and
  // createFrameOnLoad use it only when width and height are above zero.
  r.get(x, y, w, h);
  savedFrame[0] = x;
  savedFrame[1] = y;
  savedFrame[2] = w;
  savedFrame[3] = h;
}

int32_t ChartMdi::getLastOpenStatus() { return chart::lastOpenStatus(); }

int16_t ChartMdi::recomputeAll() {
  if (!chart) return 0;
  Date from = chart->getCalendarStart(), to = chart->getCalendarEnd();
  // Runs over a copy of the plot list, so a change to the chart's own list during a recalculation
  // does not invalidate the loop.
  for (Plot* p : std::vector<Plot*>(chart->getAllPlots())) p->recalculate(&from, &to);
  // The panes fitted their ranges as they were read, before the plots had
  // their values: a pane of series plots (volume) had none to fit.
  for (GraphWindow* g : chart->getGraphWindows()) g->recomputeVerticalRange(0, true);
  chart->invalidateTree(1, 1, 0);
  return 1;
}

// ----- Writing ---------------------------------------------------------------------------------

bool ChartMdi::writeChartFile(const char* path) {
  if (!path) return false;
  // The kind follows the path's ending and replaces whatever the caller had set, so a .TPL path
  // writes a template even though saveChart starts from the chart kind.
  fileKind = chart::fileKindOfPath(path);
  if (!*path) return false;
  VArchiver archive;
  if (!archive.openWrite(path)) {
    MsgBoxIds(kStop, this, appTitleId, chart::kIdsCannotWrite);
    return false;
  }
  const bool put = archive.putObject(this, 0);
  // The target is replaced only when the whole archive reached the disk.
  const bool written = archive.close() && put;
  if (!written) {
    // If the object went into the archive but closing failed, the user is told the file cannot be
    // written; if the object itself failed, that it was not written.
    MsgBoxIds(kStop, this, appTitleId, put ? chart::kIdsCannotWrite : chart::kIdsNotWritten);
    return false;
  }
  setModified(0);
  return true;
}

bool ChartMdi::writeChartFileOf(Chart* held, const char* title, const char* path) {
  if (!held) return false;
  // A temporary window lends the chart the record form of a chart file. It has no frame and is not
  // counted as an open chart window.
  ChartMdi window;
  window.chart = held;
  window.displayPeriod = window.securityPeriod = held->period;
  window.setTitleText(title ? title : "");
  const bool written = window.writeChartFile(path);
  // The chart still belongs to the caller. Without this line the temporary window's destructor
  // would delete it.
  window.chart = nullptr;
  return written;
}

int16_t ChartMdi::saveChart(UINT command) {
  fileKind = chart::kKindChart;
  // A maximised pane is put back to the normal layout just before writing, so the file holds that
  // layout. This waits until the dialogs are answered: cancelling one leaves the pane maximised.
  const bool restore = chart && chart->isPaneMaximized();
  auto write = [&](const std::string& path) {
    CWaitCursor wait;
    if (restore && chart->isPaneMaximized()) chart->toggleMaximizedPane();
    return writeChartFile(path.c_str());
  };
  // Save of a named window asks for the description alone and writes to the same path. Cancelling
  // the prompt returns 0 before anything has changed but fileKind.
  if (command == chart::kCmdSaveChart && hasFileName()) {
    const std::string ext = platform::path::extension(fileName.str());
    const bool tpl = platform::path::equalNoCase(ext, "TPL") || platform::path::equalNoCase(ext, ".TPL");
    char prompt[256];
    std::snprintf(prompt, sizeof prompt, app::loadString(chart::kIdsDescriptionPrompt).c_str(),
                  app::loadString(tpl ? chart::kIdsPromptTemplate : chart::kIdsPromptChart).c_str());
    VString text(description);
    // The limit of 199 characters matches setTitleText, which keeps 199 and a terminator.
    if (!VInput::dialog(this, prompt, text, app::loadString(chart::kIdsSaveTitle).c_str(), 199)) return 0;
    setTitleText(text.gets());
    return write(fileName.str()) ? 1 : 0;
  }
  // Save As, and Save of an untitled window.
  const std::string filter = app::loadString(chart::kIdsSaveFilter), title = app::loadString(chart::kIdsSaveTitle);
  // Two ways lead on from here: the installed dialog yields folder, name and description together,
  // while the plain one yields a path that is split below and leaves the description to a later
  // prompt.
  chart::SaveChoice choice;
  choice.folder = chart::chartDirectory();
  VString text(description);
  const bool withDescription = static_cast<bool>(chart::saveChartDialog());
  if (withDescription) {
    if (!chart::saveChartDialog()(this, filter, title, choice)) return 0;
    // The window keeps what its description field holds.
    if (choice.description.size() > sizeof description - 1) choice.description.resize(sizeof description - 1);
    text = choice.description.c_str();
  } else {
    VPathString chosen;
    if (!VFileSelect::saveCommonDlg(this, chosen, choice.folder.empty() ? nullptr : choice.folder.c_str(), "",
                                    filter.c_str(), title.c_str()))
      return 0;
    choice.folder = platform::path::directory(chosen.str());
    choice.name = platform::path::fileName(chosen.str());
  }
  std::string path;
  const std::string& folder = choice.folder;
  std::string name = choice.name;
  // An empty name comes back as the bare extension: a name is made up.
  std::string bare = name;
  // Both "cht" and ".cht" are taken as an empty name. With a first security of symbol ABCDE they
  // become ABCD0001.CHT, or the next free number.
  if (!bare.empty() && bare[0] == '.') bare.erase(0, 1);
  if (platform::path::equalNoCase(bare, "CHT") || platform::path::equalNoCase(bare, "TPL")) {
    for (char& c : bare) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Security* primary = chart && !chart->getSecurities().empty() ? chart->getSecurities().front() : nullptr;
    VPathString made;
    uniqueChartFileName(made, VPathString(folder.c_str()), primary, bare.c_str());
    name = made.str();
  }
  // Also ends the save when uniqueChartFileName found no free number and answered an empty name.
  if (name.empty()) return 0;
  if (!withDescription) {
    char prompt[256];
    // The prompt speaks of a template or a chart according to the chosen name, by the same rule
    // that sets the kind when the file is written.
    const bool tpl = chart::fileKindOfPath(name.c_str()) == chart::kKindTemplate;
    std::snprintf(prompt, sizeof prompt, app::loadString(chart::kIdsDescriptionPrompt).c_str(),
                  app::loadString(tpl ? chart::kIdsPromptTemplate : chart::kIdsPromptChart).c_str());
    if (!VInput::dialog(this, prompt, text, title.c_str(), 199)) return 0;
  }
  // Save As needs a description: an empty one ends it with nothing written.
  if (text.isEmpty()) return 0;
  setTitleText(text.gets());
  path = folder.empty() ? name : platform::path::join(folder, name);
  // The remembered folder and the window's file names change only after a successful write, so
  // after a failure a later Save still goes to the earlier file.
  if (!write(path)) return 0;
  chart::setChartDirectory(folder);
  fileName = path.c_str();
  fileDirectory = path.c_str();
  return 1;
}

// ----- Header reads ----------------------------------------------------------------------------

const char* ChartMdi::openChartFile(const char* path, int32_t& count, int64_t* stampSize, int64_t* stampModified) {
  // Must be set before getObject, which then stops after the header and loads no security. Each
  // way out below sets it back to 0.
  headerOnly = 1;
  VArchiver archive;
  const bool opened = path && archive.openRead(path);
  // Callers that ask for a stamp get these values when the archive has none to give.
  int64_t size = -1, modified = 0;
  // A file that opened but is no archive still has its stamp.
  archive.fileStamp(size, modified);
  if (stampSize) *stampSize = size;
  if (stampModified) *stampModified = modified;
  if (!opened) {
    headerOnly = 0;
    return nullptr;
  }
  loadStatus = 0;
  // The header is read into this window itself, overwriting its fields.
  VObject* read = archive.getObject(this);
  archive.close();
  headerOnly = 0;
  // A refused kind still lists (as text 461); a file that does not read
  // as a chart window does not.
  if (!read) return nullptr;
  // count is written on success only. The returned text is this window's own buffer: it lasts as
  // long as the window and changes with the next read or title.
  count = securityCount;
  return description;
}

// ----- Open Chart for a security ---------------------------------------------------------------

ChartMdi* OpenChartForSecurity(const char* chartFile, const VString* reference, int32_t chartKind, int32_t showState,
                               int32_t loadKind, int32_t loadArgument, const Date* loadFrom, const Date* startDate,
                               const Date* endDate, int16_t recalculateFormulas, TimeZoneCode displayZone) {
  // Loads the security, then either reads a chart file around it or builds a new chart. A failure
  // after loading has to undo three things: the hold on the security, the window, and the initial
  // show state.
  g_openStatus = chart::kOpened;
  VView* frame = mainFrameView();
  if (!reference || reference->isEmpty()) {
    MsgBoxIds(kExclamation, frame, appTitleId, chart::kIdsNoReference);
    g_openStatus = chart::kNoReference;
    return nullptr;
  }
  CWaitCursor wait;
  SecurityLoader* loader = appSecurityLoader;
  Security* s = nullptr;
  if (loader) {
    // A loadKind of 2 without a start date falls through to the last case and loads the whole
    // history.
    if (loadKind == 1) s = loader->loadReference(reference, loadArgument, 0, chart::kOpenForSecurityLoadFlags);
    else if (loadKind == 2 && loadFrom)
      s = loader->loadReferenceRange(reference, loadFrom, nullptr, 0, chart::kOpenForSecurityLoadFlags);
    else s = loader->loadReference(reference, 0, 0, chart::kOpenForSecurityLoadFlags);
  }
  if (!s) {
    MsgBoxIds(kExclamation, frame, appTitleId, chart::kIdsReferenceNotLoaded, referenceFileName(reference->str()));
    g_openStatus = chart::kSecurityNotLoaded;
    return nullptr;
  }
  // The new chart takes this record over whole. The chart file branch takes just the securities
  // from it, and the record is then deleted on return.
  auto record = std::make_unique<DateRange>();
  record->chartKind = chartKind;
  record->securities.push_back(s);
  if (startDate && endDate) {
    record->start = *startDate;
    record->end = *endDate;
  } else {
    // Without both dates the range starts and ends on the date of record 0; a security without
    // records gets an empty Date.
    record->start = record->end = s->recordCount > 0 ? s->recordDate(0) : Date();
  }
  record->timeZone = s->barZone;
  // 255 stands for the security's own zone.
  record->displayTimeZone = displayZone == TimeZoneCode(255) ? s->barZone : displayZone;
  auto releaseSecurity = [&] {
    if (loader) loader->release(s);
  };
  // The show state is a global that the window reads while its frame is created. It is set before
  // either branch and put back on every way out, or later windows would open in this state.
  const int32_t previous = ChartMdi::setInitialShowState(showState);
  auto restoreShowState = [&] { ChartMdi::setInitialShowState(previous); };
  ChartMdi* window = nullptr;
  if (chartFile && *chartFile) {
    const std::string path = chart::findChartFile(chartFile);
    VArchiver archive;
    if (path.empty() || !archive.openRead(path)) {
      MsgBoxIds(kStop, nullptr, appTitleId, chart::kIdsChartFileNotOpened);
      releaseSecurity();
      restoreShowState();
      g_openStatus = chart::kFileNotOpened;
      return nullptr;
    }
    window = new ChartMdi();
    window->setMainFrame(frame);
    window->setSecurityLoader(loader);
    window->templatePath = path.c_str();
    // The supplied security has to be in place before getObject, since the read applies the file
    // to it.
    window->suppliedSecurities = record->securities;
    window->formulaAlerts = recalculateFormulas;
    VObject* read = archive.getObject(window);
    archive.close();
    if (!read || window->loadStatus == 1) {
      MsgBoxIds(kStop, nullptr, appTitleId, chart::kIdsChartFileNotOpened);
      // The chart, once made, took the security over.
      if (!window->getChart()) releaseSecurity();
      window->free();
      restoreShowState();
      g_openStatus = chart::kFileNotRead;
      return nullptr;
    }
  } else {
    // Copied first, because record.release() passes the record to the window on the next line.
    std::vector<Security*> supplied = record->securities;
    window = new ChartMdi(frame, loader, record.release(), nullptr, 0, recalculateFormulas);
    window->suppliedSecurities = supplied;
    window->formulaAlerts = recalculateFormulas;
    if (window->loadStatus == 1) {
      // No chart was made: the record and the security are still ours.
      delete window->loadRequest;
      window->loadRequest = nullptr;
      releaseSecurity();
      window->free();
      restoreShowState();
      g_openStatus = chart::kFileNotRead;
      return nullptr;
    }
  }
  restoreShowState();
  window->applyPrintSettings();
  return window;
}

// ----- The shell's access ----------------------------------------------------------------------

namespace chart {

int ChartFileWindows::setInitialShowState(int showState) { return ChartMdi::setInitialShowState(showState); }

// The saved frame, main frame and loader are set before getObject, because the frame is created
// and the securities are loaded during the read.
app::ChartWindows::Read ChartFileWindows::readChartWindow(VArchiver& archive, const ReadRequest& request,
                                                          ChartMdi*& window, LoadReport&) {
  window = new ChartMdi();
  if (request.frame) window->getSavedFrame(*request.frame);
  window->setMainFrame(mainFrameView());
  window->setSecurityLoader(appSecurityLoader);
  if (request.fromWorkspace) {
    window->fileKind = kKindChart;
    // The placeholder keeps the chart's archived view.
    window->setFileName("KLUDGE");
  } else if (request.path) {
    window->setFileName(request.path->gets());
  }
  VObject* read = archive.getObject(window);
  // The placeholder must not stay behind as a file name, or Save would write to it instead of
  // asking.
  if (request.fromWorkspace) window->clearFileNames();
  if (!read || window->loadStatus == 1) {
    window->free();
    // The window is gone after free(), so the caller gets null and no dangling pointer.
    window = nullptr;
    return Read::Failed;
  }
  return Read::Window;
}

bool ChartFileWindows::readCompanions(VArchiver& archive, VObject* first, VObject* second) {
  // The chart window is read into a temporary reader: its header only.
  ChartMdi reader;
  // Set before the read so that no security is loaded and no chart is built; the reader serves to
  // move the archive past the window's record.
  reader.headerOnly = 1;
  if (!archive.getObject(&reader) || reader.loadStatus == 1) return false;
  // The two objects follow the window's record in this order. Each must be read into the very
  // object supplied: another pointer or null counts as a failure.
  return archive.getObject(first) == first && archive.getObject(second) == second && !archive.failed();
}

void ChartFileWindows::closeAuxiliaryWindows() {
  CWnd* main = AfxGetMainWnd();
  auto* mdi = dynamic_cast<CMDIFrameWnd*>(main);
  CMDIChildWnd* active = mdi ? mdi->MDIGetActive() : nullptr;
  // Only the active child is looked at, and nothing happens when it is not a chart window or has
  // no chart yet.
  if (auto* w = dynamic_cast<ChartMdi*>(active))
    if (Chart* c = w->getChart()) c->closeDialogs();
}

// A cancelled dialog answers an empty string. The frame argument is not used: the dialog opens
// without an owner.
std::string ChartFileWindows::chooseChartFile(CWnd*, const std::string& directory, const std::string& filter,
                                              const std::string& title) {
  VPathString chosen;
  if (!VFileSelect::openCommonDlg(nullptr, chosen, directory.empty() ? nullptr : directory.c_str(), nullptr,
                                  filter.c_str(), title.c_str()))
    return {};
  return chosen.str();
}

bool writeChartBlock(VArchiver& block, ChartMdi* window) {
  if (!window) return false;
  // A block has no path to take the kind from, so it is set here. The block stays open for the
  // caller, and the window's modified mark is left alone.
  window->fileKind = kKindChart;
  return block.putObject(window, 0) && !block.failed();
}

app::ChartWindows* installChartWindows() {
  // Static, because the shell keeps the pointer after this function returns.
  static ChartFileWindows windows;
  return app::setChartWindows(&windows);
}

}  // namespace chart
