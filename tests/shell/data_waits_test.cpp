// The unattended runs' data-wait settings: defaults, stored values, and
// values that must not stand.
#include <gtest/gtest.h>

#include "platform/win32/registry.h"
#include "shell/data_waits.h"
#include "support/test_env.h"

namespace {

// Checks the data-wait settings with nothing stored, with values saved by their own writer, and
// with unusable numbers put straight into the registry so that reading has to correct them.
class DataWaits : public zevtest::IsolatedTest {};

// ASSERT_EQ leaves only this helper on a failure, and the calling test goes on.
void storeDword(const char* name, uint32_t value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Brevant\\Data Waits", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(DataWaits, WithoutSettingsASecurityWaitsAMinuteAndTheServerTenMinutes) {
  const app::DataWaitSettings s = app::dataWaitSettings();
  EXPECT_EQ(s.securityTimeoutMs(), 60000u);
  EXPECT_EQ(s.serverTimeoutMs(), 600000u);
}

TEST_F(DataWaits, WrittenValuesAreReadBackAndZeroOrHugeOnesDoNotStand) {
  ASSERT_TRUE(app::writeDataWaitSettings({5, 30}));
  EXPECT_EQ(app::dataWaitSettings().securitySeconds, 5u);
  EXPECT_EQ(app::dataWaitSettings().serverSeconds, 30u);
  // The two bad values end differently: zero gives way to the default of 60 seconds, while
  // 0xFFFFFFFF is cut to 86400 seconds, which is one day.
  storeDword("Security Seconds", 0);
  storeDword("Server Seconds", 0xFFFFFFFFu);
  EXPECT_EQ(app::dataWaitSettings().securitySeconds, 60u);
  EXPECT_EQ(app::dataWaitSettings().serverSeconds, 86400u);
}

}  // namespace
