#pragma once
// Chart files: a chart window and everything in it as one archive object
// ("ChartMdi", record version 13, with the chart's record version 5). The
// same record serves chart files (".CHT"), templates applied to other
// securities (".TPL"), group files (listed by their header only) and the
// chart blocks of workspaces.
//
// The header (kind, version, descriptive string, 200 description bytes,
// security count, three flags) can be read alone: that loads no security.
// A full read loads the securities the references name (relative ones
// against the data directory first), builds the chart and reads it; any
// failure leaves loadStatus 1, tells the user what went wrong (a header
// read stays quiet), and hands every security loaded so far back to the
// loader. Counts that the bytes left cannot hold are refused before
// anything is made.
//
// Writing goes through the archive's temporary file in the target's
// folder, renamed over the target only when the whole archive was written;
// the window's modified mark is cleared only then.
//
// OpenChartForSecurity opens a chart (from a chart file or a template, or a
// new one) for one security; it opens files by explicit paths (the file's
// folder, then the data directory) and never changes the process's current
// directory. Its status (getLastOpenStatus): 0 opened, 1 no reference, 4
// the security not loaded, 5 the file not read, 6 the file not opened.
//
// ChartFileWindows is what the shell's commands (Open Chart, workspaces)
// reach the chart windows through (app::ChartWindows); the program
// installs it at start-up with installChartWindows.
#include <cstdint>
#include <functional>
#include <string>

#include "calendar/date.h"
#include "platform/win32/types.h"
#include "shell/handover.h"

class ChartMdi;
class VArchiver;
class VString;

namespace chart {

// File kinds (the first long of the record).
constexpr int32_t kKindChart = 0x1A6E3DFB;
constexpr int32_t kKindTemplate = 0x1A6E3DFD;
constexpr int32_t kKindGroup = 0x1A6E3DFC;
constexpr int32_t kKindOther = 0x1A6E3DFA;
constexpr int32_t kChartMdiVersion = 13;
// Load flags of the securities of a chart file, and of Open Chart for a
// security.
constexpr int32_t kChartFileLoadFlags = 0x110001;
constexpr int32_t kOpenForSecurityLoadFlags = 0x10010001;

constexpr UINT kCmdSaveChart = 0xC0DE;
constexpr UINT kCmdSaveChartAs = 0xC0DF;

// Texts.
constexpr UINT kIdsNotWritten = 458;
constexpr UINT kIdsNotAChartDescription = 461;
constexpr UINT kIdsNewerDescription = 462;
constexpr UINT kIdsTemplateSecurityMissing = 463;
constexpr UINT kIdsCannotWrite = 464;
constexpr UINT kIdsTooFewSecurities = 465;
constexpr UINT kIdsTooFewCaption = 466;
constexpr UINT kIdsFrameNotCreated = 24470;
constexpr UINT kIdsNoSecurityInFile = 24471;
constexpr UINT kIdsDescriptiveString = 550;
constexpr UINT kIdsTooNew = 551;
constexpr UINT kIdsOpenCaption = 552;
constexpr UINT kIdsNotAChart = 609;
constexpr UINT kIdsDescriptivePreset = 849;
constexpr UINT kIdsSecurityMissing = 5062;
constexpr UINT kIdsSaveFilter = 533;
constexpr UINT kIdsSaveTitle = 536;
constexpr UINT kIdsDescriptionPrompt = 847;
constexpr UINT kIdsPromptChart = 848;
constexpr UINT kIdsPromptTemplate = 5187;
constexpr UINT kIdsNoReference = 5342;
constexpr UINT kIdsReferenceNotLoaded = 5344;
constexpr UINT kIdsChartFileNotOpened = 5345;

// The kind a file of that path is written with: the third character from
// the end (c chart, t template, g group, anything else, or a path under
// three characters, other).
int32_t fileKindOfPath(const char* path);

// The open statuses.
enum OpenStatus : int32_t { kOpened = 0, kNoReference = 1, kSecurityNotLoaded = 4, kFileNotRead = 5, kFileNotOpened = 6 };
int32_t lastOpenStatus();

// The place of a chart file named without a usable folder: the name as
// given, else in the data directory; empty when neither exists.
std::string findChartFile(const std::string& path);

// The chart directory: where Save As starts and what it remembers.
std::string chartDirectory();
void setChartDirectory(const std::string& directory);

// The save-chart dialog of Save As, which the chart dialogs' library
// installs at start-up: it starts in folder with the file types and the
// title; on OK folder holds the chosen folder, name the chosen name (the
// bare extension "CHT" or "TPL" when the name was left empty) and
// description the text typed in the dialog. Without one Save As takes the
// plain save dialog and asks for the description after it.
struct SaveChoice {
  std::string folder, name, description;
};
using SaveChartDialog = std::function<bool(ChartMdi* owner, const std::string& filter, const std::string& title,
                                           SaveChoice& choice)>;
SaveChartDialog setSaveChartDialog(SaveChartDialog dialog);

// The shell's access to the chart windows.
class ChartFileWindows : public app::ChartWindows {
 public:
  int setInitialShowState(int showState) override;
  Read readChartWindow(VArchiver& archive, const ReadRequest& request, ChartMdi*& window,
                       LoadReport& report) override;
  bool readCompanions(VArchiver& archive, VObject* first, VObject* second) override;
  void closeAuxiliaryWindows() override;
  std::string chooseChartFile(CWnd* frame, const std::string& directory, const std::string& filter,
                              const std::string& title) override;
};
// A workspace's chart block: the window's record in the chart-file form,
// written into the block after its head. False when it was not written.
bool writeChartBlock(VArchiver& block, ChartMdi* window);

// Installs the one ChartFileWindows; answers the previous access.
app::ChartWindows* installChartWindows();

}  // namespace chart

// A chart window for one security: from the chart file (a template applied
// to the security) or, without one, a new chart of chartKind. loadKind 1
// loads loadArgument periods, 2 from loadFrom, else the whole history.
// showState: -1 minimised, 0 normal, 1 maximised. displayZone 255: the
// security's own. Null on failure (the status says why).
ChartMdi* OpenChartForSecurity(const char* chartFile, const VString* reference, int32_t chartKind, int32_t showState,
                               int32_t loadKind, int32_t loadArgument, const Date* loadFrom, const Date* startDate,
                               const Date* endDate, int16_t recalculateFormulas, TimeZoneCode displayZone);
