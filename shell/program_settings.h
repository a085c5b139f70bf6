#pragma once
// The program settings file "Z32.CFG" in the program directory: most
// program-wide settings, read when the main frame is created and written
// whole when it closes, with the data directories, the help file, the data
// CD location and the data-service names that the same step fixes.
//
// The file is an object archive (docs/archive-encoding.md): tag 0x12124444,
// version (42 written, 35 to 42 read), the program directory it was written
// in, then the fields in their fixed order. A missing, foreign or damaged
// file, another version range or another program directory give the
// defaults. The mail password is kept only in protected form
// (platform/crypto/secret.h). The file is replaced whole through a temporary
// file; a failed write leaves the old file and is reported.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/base/scoped_hook.h"
#include "calendar/datevalue.h"
#include "shell/system_test_records.h"
#include "platform/vcl/vordcollect.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstring.h"

namespace app {

constexpr int32_t kSettingsTag = 0x12124444;
constexpr int32_t kSettingsVersion = 42;
constexpr int32_t kOldestSettingsVersion = 35;

// A window rectangle of the settings (the class library's VRectangle).
struct SettingsRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool isEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const SettingsRect&) const = default;
};

// One chart preset of the new-chart dialog.
struct ChartPreset {
  int32_t period = 5818;  // a string id of the period list
  int32_t barInterval = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  bool operator==(const ChartPreset&) const = default;
};

// Colours are 32-bit values with red in the low byte.
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

// The default chart colours are stored as fields 17 to 25; the colour
// palette lists them as background, foreground, line, grid, then the five
// new-plot colours, that is fields 17, 19, 18, 20, 21 ... 25. The index into
// chartColors of each palette cell:
inline constexpr size_t kChartColorOfCell[9] = {0, 2, 1, 3, 4, 5, 6, 7, 8};
// The five new-plot colours (palette entries 914 to 918) colour, in turn,
// price and volume plots added to a chart, new studies, the price plot of a
// new chart, new moving averages and new indicators.
enum ChartColorCell : size_t {
  kCellBackground = 0,
  kCellForeground = 1,
  kCellLine = 2,
  kCellGrid = 3,
  kCellNewPriceVolume = 4,
  kCellNewStudy = 5,
  kCellNewChartPrice = 6,
  kCellNewMovingAverage = 7,
  kCellNewIndicator = 8,
};
inline uint32_t chartColorCell(const std::array<uint32_t, 9>& colours, size_t cell) {
  return colours[kChartColorOfCell[cell]];
}

class ProgramSettings {
 public:
  ProgramSettings();
  ~ProgramSettings();
  ProgramSettings(const ProgramSettings&) = delete;
  ProgramSettings& operator=(const ProgramSettings&) = delete;

  // Every field to its default; the directories below programDir (each that
  // is not an existing directory becomes programDir itself).
  void setDefaults(const VPathString& programDir);

  // How a read ended.
  enum class ReadResult { Read, Version35, Missing, NotSettings, OtherVersion, OtherDirectory, Damaged };
  // Reads the file written in programDir; on anything but Read and
  // Version35 every field takes its default. Fields only: the data-service
  // names, the help file and the data CD come from ReadProgramSettings.
  ReadResult read(const std::string& path, const VPathString& programDir);
  // Writes the file with the current version; false with the reason when
  // it was not written (the old file is then unchanged). With afterOptions,
  // that is called right after fields 106-107 are written.
  bool write(const std::string& path, const VPathString& programDir, std::string* error,
             const std::function<void()>& afterOptions = {}) const;

  // The fields, in file order (numbers of the file's field list).
  VPathString writtenIn;                      // 3
  VPathString dataDirectory;                  // 4
  VPathString chartTemplateDirectory;         // 5
  VPathString chartDirectory;                 // 6
  VPathString workspaceDirectory;             // 7
  VPathString logDirectory;                   // 8
  VPathString scriptDirectory;                // 9
  int16_t toolsHidden = 0;                    // 14
  std::array<uint32_t, 9> chartColors{};      // 17-25 (see kChartColorOfCell)
  int32_t learningModeOff = 0;                // 26
  int32_t loadFirstRangeMode = 0;             // 27
  int32_t loadFirstRangeCount = 300;          // 28
  int32_t loadSecondRangeMode = 1;            // 29
  int32_t loadSecondRangeCount = 425;         // 30
  int32_t loadCount = 1;                      // 31
  std::array<int32_t, 2> gridKind{1, 1};      // 32-33
  std::array<int16_t, 3> gridFlags{1, 1, 1};  // 34-36
  int32_t startCounter = 1;                   // 37
  int16_t frameMaximized = 0;                 // 38
  SettingsRect savedRect;                     // 39
  SettingsRect eventMonitorRect;              // 40
  SettingsRect alertMonitorRect;              // 41
  SettingsRect testReportRect;                // 42
  int32_t testReportSetting = 0;              // 43
  int16_t serviceNetworkOption = 1;           // 44
  int16_t unused45 = 1;                       // 45
  int16_t serviceNetworkOption2 = 0;          // 46
  int32_t newChartChoice = 0;                 // 47
  VString lastTemplateName;                   // 48
  int16_t showChartCaptions = 1;              // 49
  int16_t collectionService = 0;              // 50
  std::unique_ptr<VObject> scanSettings;      // 51 (a BatchAnalyzeEvent)
  int32_t displayChoice = 0;                  // 52
  SystemTestOptions systemTestOptions;        // 53
  SystemStops systemStops;                    // 54
  std::array<uint32_t, 16> customColors{};    // 55
  int16_t portfolioExchange = 0;              // 56
  std::array<char, 2> secMaintOptions{1, 1};  // 57-58
  std::array<int16_t, 3> clipboardOptions{0, 1, 1};  // 59-61
  int32_t clipboardCopies = 0;                // 62
  VPathString defaultGroupFile;               // 63
  std::optional<int32_t> securitySortOrder;   // 64 (none: the list's own)
  int16_t gridFlag4 = 1;                      // 65
  int32_t intradaySpaces = 1;                 // 66
  char intradayFlag = 0;                      // 67
  int32_t tradingDay = 0;                     // 68
  int32_t tradingStart = 570;                 // 69
  int32_t tradingClose = 960;                 // 70
  std::array<int16_t, 4> intradayValues{};    // 71-74
  int32_t intradayTimeZone = 5008;            // 75
  int32_t unused76 = 0;                       // 76
  int32_t unused77 = 15;                      // 77
  int32_t volumeMultiplier = 100;             // 78
  int16_t recalcEveryTick = 0;                // 79
  int32_t newChartOption = 0;                 // 81
  int32_t presetIndex = 0;                    // 82
  std::array<ChartPreset, 3> presets{};       // 83-94
  uint32_t gainersText = rgb(0, 127, 0);      // 95
  uint32_t losersText = rgb(255, 0, 0);       // 96
  uint32_t gainersBack = rgb(255, 255, 255);  // 97
  uint32_t losersBack = rgb(255, 255, 255);   // 98
  uint32_t neutralBack = rgb(255, 255, 255);  // 99
  uint32_t neutralText = rgb(0, 0, 0);        // 100
  int32_t updateInterval = 30;                // 101
  int32_t rankingCount = 20;                  // 102
  VPathString pagerProgram;                   // 103
  VString pagerSubscriber;                    // 104
  VString pagerTemplate;                      // 105
  char showSplash = 1;                        // 106
  char promptRemoveWindow = 1;                // 107
  VString realtimeService;                    // 108
  VString eodService;                         // 109
  int32_t startupAction = 0;                  // 110
  VString lastWorkspace;                      // 111
  VOrdCollect openWorkspaces;                 // 112 (owns its objects)
  VString mailAddress;                        // 113
  VString mailProfile;                        // 114
  std::string mailPassword;                   // 115, in clear in memory only
  int16_t cdAdvertDue = 1;                    // 116
  int32_t cdAdvertShowCount = 0;              // 117
  DateValue cdAdvertLastShown = 0;            // 118
  int16_t cdFileSeen = 0;                     // 119

  // Set by ReadProgramSettings from KASTELON.INI and the resources.
  VPathString helpFile;
  VPathString dataCdRoot;
  int32_t cdIndexSynced = 0;

  // Why the password of the last read could not be recovered ("" when it
  // could, or there was none).
  std::string passwordError;
};

// The default of field 114, the name of the default mail profile: the mail
// stand-in is to install it (nothing does yet); without it the default is
// empty.
using DefaultMailProfileHook = std::function<std::string()>;
// The default of field 51, a new scan settings object (a BatchAnalyzeEvent):
// the schedule is to install it (nothing does yet); without it the default
// is none.
using MakeScanSettingsHook = std::function<std::unique_ptr<VObject>()>;
// Each installs a hook (empty: none) and returns the one it replaces.
DefaultMailProfileHook setDefaultMailProfileHook(DefaultMailProfileHook hook);
MakeScanSettingsHook setMakeScanSettingsHook(MakeScanSettingsHook hook);

using ScopedDefaultMailProfileHook = platform::ScopedHook<&setDefaultMailProfileHook, DefaultMailProfileHook>;

using ScopedMakeScanSettingsHook = platform::ScopedHook<&setMakeScanSettingsHook, MakeScanSettingsHook>;

constexpr const char* kDefaultPagerTemplate = "ZEV Alert:$(DESCRIPTION) - $(SYMB@PRICE)";

}  // namespace app

// The program's settings.
extern app::ProgramSettings appSettingsArchive;
// The current system test options and stops: fields 53 and 54.
inline app::SystemTestOptions& g_systemTestOptions = appSettingsArchive.systemTestOptions;
inline app::SystemStops& g_systemStops = appSettingsArchive.systemStops;
// The data CD's root ("D:\data"), for the price database.
extern VPathString& appDataCdRoot;

// Main frame creation: reads "Z32.CFG" of the program directory and fixes
// the data-service names, the help file and the data CD. Returns 1.
int ReadProgramSettings();
// Main frame closing: writes the file; FALSE (and a message) when it could
// not be written.
int WriteProgramSettings();
