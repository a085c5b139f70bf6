// GetVersionEx: the NT family in both forms of the record; a record whose
// size field names neither form is refused.
#include <gtest/gtest.h>

#include "platform/win32/version.h"

TEST(GetVersionEx, ReportsTheNtFamilyInBothFormsOfTheRecord) {
  OSVERSIONINFO plain{};
  plain.dwOSVersionInfoSize = sizeof plain;
  // A marker other than VER_PLATFORM_WIN32_NT, so the check below passes only if the call really
  // writes the field.
  plain.dwPlatformId = 99;
  ASSERT_TRUE(GetVersionEx(&plain));
  EXPECT_EQ(plain.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_GE(plain.dwMajorVersion, 4u);
  EXPECT_STREQ(plain.szCSDVersion, "");

  OSVERSIONINFOEX ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  ASSERT_TRUE(GetVersionEx(&ex));
  EXPECT_EQ(ex.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(ex.dwMajorVersion, plain.dwMajorVersion);
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
}

TEST(GetVersionEx, ARecordOfAnotherSizeIsRefusedAndLeftAlone) {
  // Zero, then one byte short of the plain form and one byte past it. The longer form is bigger by
  // more than one byte, so the last size matches neither.
  for (DWORD size : {DWORD{0}, DWORD{sizeof(OSVERSIONINFO) - 1}, DWORD{sizeof(OSVERSIONINFO) + 1}}) {
    OSVERSIONINFO info{};
    info.dwOSVersionInfoSize = size;
    info.dwPlatformId = 7;
    // Cleared in each round, so that the code left by the round before cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(GetVersionEx(&info)) << size;
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER) << size;
    EXPECT_EQ(info.dwPlatformId, 7u) << size;
  }
  SetLastError(0);
  EXPECT_FALSE(GetVersionEx(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
