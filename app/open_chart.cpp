/*
 * Opens charts and security lists, imports formulas and runs a last start-up step for the main
 * frame. OnOpenChart picks a file and hands it to OpenChartFile, which finds the archive on disk
 * and lets ChartWindows build the window; RestoreChartFromArchive goes the same way with an
 * archive its caller supplies. Both change the current directory, which the whole process shares,
 * under a CurrentDirectory guard, and the show state under InitialShowState. OpenChartFile reports
 * a failed open or read in a message box, while RestoreChartFromArchive just returns null.
 */
#include "app/open_chart.h"

#include <filesystem>
#include <memory>
#include <string>

#include "analysis/formula/formula_list.h"
#include "app/app_commands.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "platform/base/path.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vordcollect.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstring.h"
#include "platform/vclwin/vselect.h"
#include "secdb/list/securitylist.h"

namespace app {

namespace {


constexpr MsgBoxStyle kStop = 16;
constexpr MsgBoxStyle kInformation = 80;

// Passing an error code keeps current_path from throwing for a missing or unreachable directory;
// the caller gets false and can try elsewhere.
bool changeDirectory(const std::string& dir) {
  std::error_code ec;
  std::filesystem::current_path(platform::path::resolve(dir), ec);
  return !ec;
}

// The show state of new chart windows, put back when the scope ends.
class InitialShowState {
 public:
  // The setter hands back the value it replaced, so one call both applies the new state and saves
  // the old one.
  InitialShowState(ChartWindows& charts, int showState)
      : charts_(charts), previous_(charts.setInitialShowState(showState)) {}
  ~InitialShowState() { charts_.setInitialShowState(previous_); }
  // A copy would put the old state back a second time, possibly over a newer one.
  InitialShowState(const InitialShowState&) = delete;
  InitialShowState& operator=(const InitialShowState&) = delete;

 private:
  ChartWindows& charts_;
  int previous_;
};

void stop(UINT id, const std::string& argument) { MsgBoxIds(kStop, nullptr, appTitleId, id, argument); }

// The two texts in one message.
void notice(UINT first, UINT second) {
  const std::string text = idText(first) + idText(second);
  MsgBoxCaptionId(kStop, nullptr, appTitleId, "%s", text);
}

}  // namespace


BOOL CanOpenChart() { return chartWindows() && !serverProcessingEndOfDay(); }

}  // namespace app

ChartMdi* OpenChartFile(VPathString* path, int showState, const VRectangle* frame) {
  if (!path) return nullptr;
  // Ownership is taken before any other return, so the empty-name exit below deletes the path as
  // well.
  std::unique_ptr<VPathString> owned(path);
  if (path->isEmpty()) return nullptr;
  const std::string full = path->str();
  app::CurrentDirectory keep;
  VArchiver archive;
  const std::string dir = platform::path::directory(full);
  // The first try enters the file's own directory and opens the bare name: "sub/a" becomes
  // directory "sub" and file "a". A name without a directory is looked up where the process
  // already stands.
  bool opened = (dir.empty() || app::changeDirectory(dir)) && archive.openRead(platform::path::fileName(full));
  if (!opened) {
    // A name relative to the program directory.
    app::changeDirectory(std::string(g_appDir.view()));
    opened = archive.openRead(full);
  }
  if (!opened) {
    app::stop(app::kIdsChartNotOpened, full);
    return nullptr;
  }
  // The engine is asked for only after the file has opened, so a bad name is reported as such even
  // when no chart windows can be made.
  app::ChartWindows* charts = app::chartWindows();
  if (!charts) {
    app::stop(app::kIdsNoChartWindows, full);
    return nullptr;
  }
  app::InitialShowState state(*charts, showState);
  app::ChartWindows::ReadRequest request;
  request.path = path;
  request.frame = frame;
  ChartMdi* window = nullptr;
  app::ChartWindows::LoadReport report;
  const auto read = charts->readChartWindow(archive, request, window, report);
  if (read == app::ChartWindows::Read::Failed) {
    app::stop(app::kIdsChartNotOpened, full);
    return nullptr;
  }
  // A window that closed itself during loading is not an error, so this exit shows no message.
  if (read == app::ChartWindows::Read::ClosedItself || !window) return nullptr;
  // Both notices can appear for one chart; they come only once a window exists.
  if (report.minuteBarsLimited) app::notice(app::kIdsMinuteBarsLimited, app::kIdsPurchase);
  if (report.intradayStudiesRemoved) app::notice(app::kIdsIntradayStudiesRemoved, app::kIdsPurchase);
  archive.close();
  return window;
}

ChartMdi* RestoreChartFromArchive(VArchiver& archive, int showState, const VRectangle* frame) {
  app::CurrentDirectory keep;
  app::changeDirectory(std::string(g_appDir.view()));
  app::ChartWindows* charts = app::chartWindows();
  if (!charts) return nullptr;
  app::InitialShowState state(*charts, showState);
  app::ChartWindows::ReadRequest request;
  request.frame = frame;
  // The request carries no path here, and this flag tells the engine that the chart comes from a
  // workspace. The archive stays open for the caller, who may have more to read from it.
  request.fromWorkspace = true;
  ChartMdi* window = nullptr;
  app::ChartWindows::LoadReport report;
  const auto read = charts->readChartWindow(archive, request, window, report);
  return read == app::ChartWindows::Read::Window ? window : nullptr;
}

int ReadChartArchive(const VPathString* path, VObject* first, VObject* second) {
  const std::string full = path ? path->str() : std::string();
  VArchiver archive;
  app::ChartWindows* charts = app::chartWindows();
  // The order of the tests matters: a null path has become an empty name and stops here, and
  // readCompanions runs only on an opened archive with an engine present. Whichever test fails,
  // the same message follows.
  if (full.empty() || !archive.openRead(full) || !charts || !charts->readCompanions(archive, first, second)) {
    app::stop(app::kIdsChartArchiveNotRead, full);
    return 0;
  }
  archive.close();
  return 1;
}

int OpenSecurityList(SecurityList* list, VString* directory, VWindow* parent) {
  if (!list) return 1;
  // A list that showed a group goes on showing the default group.
  const bool showedGroup = list->groupFilter() != nullptr;
  // The filter must be read before this line clears it; showedGroup is all that remains of it for
  // the choice further down.
  list->setGroupFilter(nullptr, nullptr);
  const std::string dir = directory ? directory->str() : std::string();
  const int16_t formats = list->formatsInDirectory(dir.c_str(), parent);
  if (!formats) return 1;
  const int16_t chosen = SecurityList::chooseFormat(parent, formats, dir.c_str());
  if (chosen == FORMAT_OWN) {
    // Only the file name of the default group setting counts. With the setting "x/g1" and the
    // directory "data", the file looked for is "data/g1".
    const std::string group = platform::path::fileName(appSettingsArchive.defaultGroupFile.view());
    if (showedGroup && !group.empty() && platform::path::exists(platform::path::join(dir, group)))
      list->setGroupFilter(group.c_str(), dir.c_str());
    else
      list->setGroupFilter(nullptr, nullptr);
  } else if (chosen > FORMAT_OWN) {
    // The list is closed with the new format first, so that the index is then read afresh.
    list->close(chosen);
    list->readIndex(parent);
  }
  return 1;
}

void OnOpenChart(CWnd* frame) {
  app::ChartWindows* charts = app::chartWindows();
  if (!charts) return;
  const std::string path = charts->chooseChartFile(frame, std::string(appSettingsArchive.chartDirectory.view()),
                                                   app::loadString(app::kIdsChartFilter),
                                                   app::loadString(app::kIdsChartTitle));
  if (path.empty()) return;
  // The server may have begun its end-of-day work while the file dialog was open, so the state is
  // tested after the choice too.
  if (app::serverProcessingEndOfDay()) {
    MsgBoxIds(app::kStop, nullptr, appTitleId, app::kIdsEndOfDay);
    return;
  }
  if (frame) frame->BeginWaitCursor();
  // OpenChartFile deletes the new path and reports its own failures, so the result needs no check
  // here.
  OpenChartFile(new VPathString(path.c_str()), 0, nullptr);
  if (frame) frame->EndWaitCursor();
}

void OnImportFormulas(UINT id, CWnd*) {
  // Any id other than kCmdImportSystems is handled as an indicator import.
  const bool systems = id == app::kCmdImportSystems;
  const std::string filter = app::loadString(systems ? app::kIdsSystemFilter : app::kIdsIndicatorFilter);
  const std::string title = app::loadString(systems ? app::kIdsSystemTitle : app::kIdsIndicatorTitle);
  if (app::ChartWindows* charts = app::chartWindows()) charts->closeAuxiliaryWindows();
  VPathString chosen;
  {
    // The file dialog moves the current directory to the file's folder.
    app::CurrentDirectory keep;
    if (!VFileSelect::openCommonDlg(nullptr, chosen, std::string(g_appDir.view()).c_str(), nullptr, filter.c_str(),
                                    title.c_str()))
      return;
  }
  const std::string file = chosen.str();
  if (!platform::path::exists(file) || platform::path::isDirectory(file)) {
    app::stop(app::kIdsImportMissing, file);
    return;
  }
  const int32_t kind = systems ? FormulaList::SYSTEMS : FormulaList::FORMULAS;
  FormulaList incoming(platform::path::directory(file).c_str());
  incoming.useFile(platform::path::fileName(file).c_str(), kind);
  // The foreign file is checked in full before the own list is touched, so a wrong file costs the
  // user nothing.
  if (!incoming.load()) {
    MsgBoxIds(app::kInformation, nullptr, appTitleId, app::kIdsImportNotAList, file);
    return;
  }
  VOrdCollect names;
  for (int32_t i = 0; i < incoming.count(); ++i)
    if (VString* n = incoming.nameAt(i)) names.add(new VString(n->gets()));
  const int16_t confirmed = MsgDlgBoxList(nullptr, platform::res::ResName(app::kImportListTemplate), &names);
  // The collection holds copies made for the dialog alone; they are freed before the answer is
  // tested, so a refusal frees them too.
  names.freeContents();
  if (confirmed != 1) return;
  FormulaList own(std::string(g_appDir.view()).c_str());
  if (systems) own.useSystemFile();
  else own.useFormulaFile();
  // An own list that is there but does not read is never replaced by the
  // import: the user's entries would be lost.
  if (!own.load() && platform::path::exists(own.path())) {
    const std::string why = own.loadError().empty() ? std::string("not a list of this kind") : own.loadError();
    MsgBoxIds(app::kStop, nullptr, appTitleId, app::kIdsOwnListUnreadable, own.path(), why);
    return;
  }
  // The merge tells the user itself why it refused.
  if (!own.mergeFrom(incoming)) return;
  // Until this call the merge exists only in memory; the file on disk is written last.
  if (!own.save()) {
    app::stop(app::kIdsOwnListNotSaved, own.path());
    return;
  }
  MsgBoxIds(app::kInformation, nullptr, appTitleId, app::kIdsImported);
}

namespace {
bool setupChecked = false;
}  // namespace

void resetFinishStartup() { setupChecked = false; }

int FinishStartup(CWnd* frame) {
  if (!setupChecked) {
    if (appSettingsArchive.cdIndexSynced == 1) {
      // The flag is set before the message goes out because SendMessage returns only when the
      // command has finished; a nested call meanwhile would otherwise send it again.
      setupChecked = true;
      if (frame && frame->m_hWnd) frame->SendMessage(WM_COMMAND, app::kCmdSecuritySetup);
    } else if (appSettingsArchive.cdIndexSynced == 2) {
      setupChecked = true;
    }
  }
  // This step does not depend on setupChecked and changes only a counter of exactly 1, so repeated
  // calls do not count further.
  if (appSettingsArchive.startCounter == 1) appSettingsArchive.startCounter = 2;
  return 1;
}
