// The error log: emptied at each start, floating-point faults logged, the
// filter, access violations.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <iostream>
#include <string>

#include "shell/error_log.h"
#include "support/test_env.h"

namespace {

// Drives the error log through repeated starts, a real floating-point trap, hand-made exception
// records and a fatal access violation, then reads the file back. OpenErrorLog sends std::clog to
// the file, and the tests that stay in one process call CloseErrorLog before they read it. Matches
// are counted from one character past the last hit, so overlapping ones would count as well.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ErrorLog, EachStartEmptiesTheLog) {
  zevtest::TempDir tmp;
  const std::string path = tmp.file("zeverr.log");
  ASSERT_TRUE(OpenErrorLog(path.c_str()));
  std::clog << "first start";
  InitFloatingPoint();
  ASSERT_TRUE(OpenErrorLog(path.c_str()));
  EXPECT_EQ(InitFloatingPoint(), kFpMaskAll);
  CloseErrorLog();
  const std::string log = tmp.read("zeverr.log");
  EXPECT_EQ(log.find("first start"), std::string::npos);
  // A backward search from position 0 can match only at the very start, so nothing may stand
  // before this entry.
  EXPECT_EQ(log.rfind("\n\nInit SEH : from ", 0), 0u) << log;
  EXPECT_NE(log.find(" to 8001f"), std::string::npos) << log;
  EXPECT_EQ(count(log, "Init SEH"), 1u);
  // A log that cannot be opened swallows what is written.
  EXPECT_FALSE(OpenErrorLog(tmp.file("no/such/folder/zeverr.log").c_str()));
  std::clog << "lost";
  CloseErrorLog();
}

TEST(ErrorLog, FloatingPointFaultIsLoggedAndTheOperationGoesOn) {
  zevtest::TempDir tmp;
  ASSERT_TRUE(OpenErrorLog(tmp.file("zeverr.log").c_str()));
  volatile double result = 0;
  {
    ExceptionGuard guard;
    // Traps as a start-up meets them before the control word is set.
    FloatingPointControl(0, kFpMaskZeroDivide);
    // Volatile operands keep the division at run time; a folded constant would give infinity
    // without a trap.
    volatile double one = 1.0, zero = 0.0;
    result = one / zero;
  }
  CloseErrorLog();
  // After the fault is logged the division runs again with exceptions masked and yields infinity.
  EXPECT_TRUE(std::isinf(result));
  // The fault left every exception masked.
  EXPECT_EQ(FloatingPointControl(0, 0), kFpMaskAll);
  const std::string log = tmp.read("zeverr.log");
  EXPECT_EQ(count(log, "\n\nException : "), 1u) << log;
  EXPECT_NE(log.find("\n Record : c000008e 0 "), std::string::npos) << log;
  const size_t context = log.find("\n Context : ");
  ASSERT_NE(context, std::string::npos);
  // The 12 is the length of the heading just found, its line break included, so words holds the
  // rest of that line.
  const std::string words = log.substr(context + 12, log.find('\n', context + 1) - context - 12);
  EXPECT_EQ(count(words, " "), 51u) << words;
}

TEST(ErrorLog, FilterAnswersByCode) {
  zevtest::TempDir tmp;
  ASSERT_TRUE(OpenErrorLog(tmp.file("zeverr.log").c_str()));
  for (uint32_t code = 0xC000008C; code <= 0xC0000095; ++code) {
    ExceptionInfo info;
    info.code = code;
    // The start values have the masks clear and the exception flags raised, so both the masking
    // and the clearing show.
    uint16_t control = 0x0000, status = 0x00FF;
    uint32_t mxcsr = 0x003F;
    info.x87Control = &control;
    info.x87Status = &status;
    info.sseControl = &mxcsr;
    // Seven of the ten codes are floating-point faults; C000008C, C0000094 and C0000095 lie just
    // outside and must leave the control words untouched.
    const bool floating = code >= 0xC000008D && code <= 0xC0000093;
    EXPECT_EQ(ExceptionFilter(&info), floating ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH) << code;
    EXPECT_EQ(control, floating ? 0x3F : 0) << code;
    EXPECT_EQ(status, floating ? 0 : 0xFF) << code;
    EXPECT_EQ(mxcsr, floating ? 0x1F80u : 0x3Fu) << code;
  }
  EXPECT_EQ(ExceptionFilter(nullptr), EXCEPTION_CONTINUE_SEARCH);
  CloseErrorLog();
  const std::string log = tmp.read("zeverr.log");
  // Ten codes and the null call make eleven headings.
  EXPECT_EQ(count(log, "Exception : "), 11u);
  EXPECT_EQ(count(log, " Record : "), 10u);  // not for the null information
}

TEST(ErrorLogDeathTest, AccessViolationIsLoggedAndEndsTheProcess) {
  // In the fast style the child process goes on from here with the same path, so the parent can
  // read what it wrote. The threadsafe style would run the test again from its start, with a
  // temporary directory of its own.
  GTEST_FLAG_SET(death_test_style, "fast");
  zevtest::TempDir tmp;
  const std::string path = tmp.file("zeverr.log");
  EXPECT_DEATH(
      {
        OpenErrorLog(path.c_str());
        ExceptionGuard guard;
        volatile uintptr_t address = 8;
        *reinterpret_cast<volatile int*>(address) = 1;
      },
      "");
  const std::string log = tmp.read("zeverr.log");
  EXPECT_EQ(count(log, "\n\nException : "), 1u) << log;
  EXPECT_NE(log.find("\n Record : c0000005 1 "), std::string::npos) << log;
}

}  // namespace
