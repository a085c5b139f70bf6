#pragma once
// The program-update prompt and the update settings of KASTELON.INI.
//
// The update program (FETCHWEL, subsystem 18) fetches and installs updates;
// this program only decides when to offer one and starts it. The settings
// live in the application-title section of KASTELON.INI:
//   "LatestUpdate"        the installed update level, decimal ("0" missing)
//   "PostponeUpdateUntil" "" ask; "-..." never ask; "%m/%d/%y" not before then
//   "UpdateLastRunDate"   "0" monthly checks off; "%m/%d/%y" the last check
//
// The update program is started by its full path in the program directory,
// with its arguments as a list and nothing of this process inherited
// (platform/win32/process.h).
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "shell/zev_dialog.h"

// The program-wide update state: 1 when the last announcement was newer than
// the installed level, 0 when not, 3 when the update is mandatory (the bit
// of value 2).
extern int32_t g_updateState;

namespace app {

constexpr UINT kUpdateAvailableTemplate = 12602;  // a newer version is there
constexpr UINT kUpdateOfferTemplate = 5217;       // the offer of automatic updates
constexpr UINT kIdsMandatoryUpdate = 61483;
constexpr int32_t kMandatoryUpdateLevel = 0x7FFFFFFF;
constexpr int32_t kUpdateStateNewer = 1;
constexpr int32_t kUpdateStateMandatoryBit = 2;

constexpr const char* kLatestUpdateKey = "LatestUpdate";
constexpr const char* kPostponeUpdateKey = "PostponeUpdateUntil";
constexpr const char* kUpdateLastRunKey = "UpdateLastRunDate";
constexpr const char* kUpdateProgramName = "FETCHWEL.EXE";
constexpr const char* kDontAskSwitch = "/DONTASK";

// The clock of "today" (tests set their own); empty: the system's.
using TodaySource = std::function<time_t()>;
TodaySource setTodaySource(TodaySource source);
time_t today();

// A local date as the settings write it ("%m/%d/%y").
std::string settingDate(time_t when);
// A "%m/%d/%y" text (also with a four-digit year) as year, month and day;
// false for anything that is not a valid date.
struct SettingDate {
  int year = 0, month = 0, day = 0;
  auto operator<=>(const SettingDate&) const = default;
};
bool parseSettingDate(const std::string& text, SettingDate& out);
SettingDate localDateOf(time_t when);

// A value of the application-title section of KASTELON.INI.
std::string readUpdateSetting(const char* key, const char* defaultValue, size_t size);
// False (and a line in the error log) when it could not be written.
bool writeUpdateSetting(const char* key, const char* value);

// The update program's arguments: "/DONTASK" only for the prompt of a newer
// version, then the application title and the program directory.
std::vector<std::string> updateProgramArguments(UINT templateId);

}  // namespace app

class CInetUpdateDialog : public CZevDialog {
  DECLARE_DYNAMIC(CInetUpdateDialog)
 public:
  CInetUpdateDialog(UINT templateId, CWnd* parent);

  // Whether to offer the announced update level; sets g_updateState. The
  // mandatory level is always offered.
  BOOL ShouldOfferUpdate(int32_t level);
  // Starts the update program; the prompt of a newer version then closes
  // with OK. A failed start is written to the error log only, as the update
  // program is optional; FALSE then.
  BOOL StartUpdateProgram();

  static void ReadUpdateLastRunDate(CString& out);
  static void WriteUpdateLastRunDate(const CString& value);
  static void WriteTodayAsUpdateLastRunDate();
  static void WritePostponeUpdateUntil(const CString& value);
  static void PostponeTenDays();

  BOOL OnInitDialog() override;
  UINT templateId() const { return m_templateId; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  afx_msg void OnButton3();
  afx_msg void OnButton4();

  CButton m_button4;
  CButton m_button2;
  UINT m_templateId;
  DECLARE_MESSAGE_MAP()
};
