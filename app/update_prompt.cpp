/*
 * Decides whether an announced update level is offered, runs the prompt and starts the external
 * update program. ShouldOfferUpdate weighs the level against the stored settings and leaves its
 * verdict in g_updateState, which OnInitDialog reads to shape the dialog, so the decision has to
 * come before the dialog opens. The buttons store their answer through writeUpdateSetting, where
 * the next decision finds it. Dates travel as text, written by settingDate and read by
 * parseSettingDate.
 */
#include "app/update_prompt.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "shell/app_dirs.h"
#include "shell/private_label.h"
#include "platform/win32/process.h"
#include "platform/win32/profile.h"

int32_t g_updateState = 0;

namespace app {

namespace {

std::mutex& todayMutex() {
  static std::mutex m;
  return m;
}
TodaySource& todaySource() {
  static TodaySource s;
  return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits from pos, at most maxDigits; false when there are none.
bool readNumber(const std::string& s, size_t& pos, int maxDigits, int& value, int& digits) {
  value = 0;
  digits = 0;
  // The digit limit also bounds the value: four digits give at most 9999, so the int cannot
  // overflow. Digits beyond the limit stay at pos for the caller to refuse, as the 3 in "123/".
  while (pos < s.size() && isDigit(s[pos]) && digits < maxDigits) {
    value = value * 10 + (s[pos] - '0');
    ++pos;
    ++digits;
  }
  return digits > 0;
}

// The month must already be 1 to 12, since it indexes the table. February has 29 days in 2000 and
// 2024, 28 in 1900.
int daysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return days[month - 1];
}

}  // namespace

TodaySource setTodaySource(TodaySource source) {
  std::lock_guard<std::mutex> lock(todayMutex());
  TodaySource old = std::move(todaySource());
  todaySource() = std::move(source);
  return old;
}

time_t today() {
  TodaySource s;
  {
    // Only the copy is made under the lock. The source runs outside it, so it may itself call
    // setTodaySource without a deadlock.
    std::lock_guard<std::mutex> lock(todayMutex());
    s = todaySource();
  }
  return s ? s() : std::time(nullptr);
}

std::string settingDate(time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%m/%d/%y", &tm);
  return text;
}

SettingDate localDateOf(time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// Writes out only on success. "2/29/24" gives 2024, 2, 29; "2/29/23" fails on the day and
// "2/1/123" on the three-digit year.
bool parseSettingDate(const std::string& text, SettingDate& out) {
  size_t pos = 0;
  int month = 0, day = 0, year = 0, digits = 0;
  if (!readNumber(text, pos, 2, month, digits) || pos >= text.size() || text[pos++] != '/') return false;
  if (!readNumber(text, pos, 2, day, digits) || pos >= text.size() || text[pos++] != '/') return false;
  if (!readNumber(text, pos, 4, year, digits) || pos != text.size()) return false;
  // Two digits split at 69: 68 becomes 2068, 69 becomes 1969.
  if (digits == 2) year += year < 69 ? 2000 : 1900;  // the C library's rule for %y
  else if (digits != 4) return false;
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return false;
  out = {year, month, day};
  return true;
}

std::string readUpdateSetting(const char* key, const char* defaultValue, size_t size) {
  std::string buf(size, '\0');
  const DWORD n = GetPrivateProfileString(applicationTitle().c_str(), key, defaultValue, buf.data(),
                                          static_cast<DWORD>(size), kMainSettingsFile);
  // The return value counts the characters copied without the terminator, so this cuts off the
  // unused zero bytes. Longer text arrives truncated to size - 1 characters.
  buf.resize(n);
  return buf;
}

bool writeUpdateSetting(const char* key, const char* value) {
  if (WritePrivateProfileString(applicationTitle().c_str(), key, value, kMainSettingsFile)) return true;
  std::clog << "\n Could not write " << key << " to " << kMainSettingsFile << ".\n";
  return false;
}

std::vector<std::string> updateProgramArguments(UINT templateId) {
  std::vector<std::string> args;
  if (templateId == kUpdateAvailableTemplate) args.push_back(kDontAskSwitch);
  args.push_back(applicationTitle());
  args.push_back(std::string(g_appDir.view()));
  return args;
}

}  // namespace app

// ----- The prompt ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CInetUpdateDialog, CZevDialog)

BEGIN_MESSAGE_MAP(CInetUpdateDialog, CZevDialog)
  ON_BN_CLICKED(3, OnButton3)
  ON_BN_CLICKED(4, OnButton4)
END_MESSAGE_MAP()

CInetUpdateDialog::CInetUpdateDialog(UINT templateId, CWnd* parent)
    : CZevDialog(templateId, parent), m_templateId(templateId) {}

BOOL CInetUpdateDialog::ShouldOfferUpdate(int32_t level) {
  if (level == app::kMandatoryUpdateLevel) {
    // Both bits, newer (1) and mandatory (2). A stored postponement is not consulted.
    g_updateState = 3;
    return TRUE;
  }
  const std::string postpone = app::readUpdateSetting(app::kPostponeUpdateKey, "", 80);
  if (!postpone.empty()) {
    if (postpone[0] == '-') return FALSE;
    // The comparison below is strict and goes by year, month, then day: with "03/15/24" stored,
    // the 14th is refused and the 15th goes on to the level check.
    app::SettingDate until;
    // A date that does not read counts as no postponement.
    if (app::parseSettingDate(postpone, until) && until > app::localDateOf(app::today())) return FALSE;
  }
  const std::string latest = app::readUpdateSetting(app::kLatestUpdateKey, "0", 80);
  // Text that is not a number reads as 0, so a positive level then counts as newer. With "120"
  // stored, level 125 is offered and 120 is not.
  const long long installed = std::strtoll(latest.c_str(), nullptr, 10);
  const bool newer = installed < level;
  g_updateState = newer ? 1 : 0;
  return newer ? TRUE : FALSE;
}

BOOL CInetUpdateDialog::StartUpdateProgram() {
  const std::string dir(g_appDir.view());
  platform::ProcessStart start;
  start.program = platform::findProgram(dir, {app::kUpdateProgramName});
  start.arguments = app::updateProgramArguments(m_templateId);
  std::string error;
  BOOL started = FALSE;
  if (start.program.empty()) {
    std::clog << "\n The update program " << app::kUpdateProgramName << " is not in " << dir << ".\n";
  } else if (platform::startProcess(start, &error)) {
    started = TRUE;
  } else {
    std::clog << "\n The update program could not be started: " << error << "\n";
  }
  // Closes the prompt whether or not the start succeeded. The window test allows a call while no
  // dialog is on screen.
  if (m_templateId == app::kUpdateAvailableTemplate && m_hWnd) EndDialog(IDOK);
  return started;
}

void CInetUpdateDialog::ReadUpdateLastRunDate(CString& out) {
  out = app::readUpdateSetting(app::kUpdateLastRunKey, "", 80).c_str();
}

void CInetUpdateDialog::WriteUpdateLastRunDate(const CString& value) {
  app::writeUpdateSetting(app::kUpdateLastRunKey, value.str().c_str());
}

void CInetUpdateDialog::WriteTodayAsUpdateLastRunDate() {
  app::writeUpdateSetting(app::kUpdateLastRunKey, app::settingDate(app::today()).c_str());
}

void CInetUpdateDialog::WritePostponeUpdateUntil(const CString& value) {
  app::writeUpdateSetting(app::kPostponeUpdateKey, value.str().c_str());
}

void CInetUpdateDialog::PostponeTenDays() {
  // 864000 seconds are ten days: pressed on 03/01/24, this stores 03/11/24, the first day on which
  // the postponement no longer holds the prompt back.
  app::writeUpdateSetting(app::kPostponeUpdateKey, app::settingDate(app::today() + 864000).c_str());
}

void CInetUpdateDialog::DoDataExchange(CDataExchange* dx) {
  // A template without one of these buttons leaves its member unattached, which is why
  // OnInitDialog tests m_hWnd before using them.
  if (::GetDlgItem(m_hWnd, 4)) DDX_Control(dx, 4, m_button4);
  if (::GetDlgItem(m_hWnd, 2)) DDX_Control(dx, 2, m_button2);
}

BOOL CInetUpdateDialog::OnInitDialog() {
  CZevDialog::OnInitDialog();
  const bool mandatory = (g_updateState & app::kUpdateStateMandatoryBit) != 0;
  if (mandatory) {
    CString text;
    if (LoadStringExpanded(text, app::kIdsMandatoryUpdate)) SetDlgItemText(5191, text);
    if (m_button2.m_hWnd) m_button2.SetWindowText("Work Offline");
    if (m_button4.m_hWnd) m_button4.ShowWindow(SW_HIDE);
  }
  if (HWND b3 = ::GetDlgItem(m_hWnd, 3)) ::ShowWindow(b3, SW_SHOW);
  if (m_button4.m_hWnd && !mandatory) m_button4.ShowWindow(SW_SHOW);
  return TRUE;
}

void CInetUpdateDialog::OnOK() {
  StartUpdateProgram();
  if (m_hWnd) EndDialog(IDOK);
}

void CInetUpdateDialog::OnButton3() {
  // ShouldOfferUpdate takes "-1" as never ask, by its leading minus sign.
  if (m_templateId == app::kUpdateAvailableTemplate) WritePostponeUpdateUntil("-1");
  else WriteUpdateLastRunDate("0");
  EndDialog(0);
}

void CInetUpdateDialog::OnButton4() {
  if (m_templateId == app::kUpdateAvailableTemplate) PostponeTenDays();
  else WriteTodayAsUpdateLastRunDate();
  EndDialog(0);
}
