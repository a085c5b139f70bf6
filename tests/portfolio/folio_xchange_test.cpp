// The exchange with the outside portfolio program: the price record's
// bytes, the period byte of daily data, the library's entry points through
// a stand-in library, the retry of the symbol request on the test clock,
// and what is sent for a security.
#include "portfolio/folio_xchange.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar/datevalue.h"
#include "calendar/pricerecord.h"
#include "platform/win32/clock.h"
#include "secdb/security.h"
#include "support/test_env.h"

namespace {

// The waits of the symbol request, counted; cancels at a chosen attempt.
class CountingXchange : public FolioXchange {
 public:
  // The tests see attempts numbered from 1, so the default 0 matches none of them and the request
  // runs until symbols come or the time is up.
  int cancelAt = 0;
  int attempts = 0;
  std::vector<uint64_t> times;

 protected:
  // Takes the place of the real wait and notes the clock's time at each attempt. It does not move
  // the clock itself, so the times show what the caller's waiting does. Returning false cancels
  // the request.
  bool waitStep(int attempt) override {
    attempts = attempt;
    times.push_back(platform::currentClock().nowMs());
    return attempt != cancelAt;
  }
};

// The environment belongs to the whole process, so each test starts by clearing what an earlier
// one set. The clock is declared before the object that installs it, so it outlives that use.
class Exchange : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("FAKE_PFA_READY_FILE");
    ::unsetenv("FAKE_PFA_EMPTY_CALLS");
    ::setenv("FAKE_PFA_SENT", tmp.file("sent.bin").c_str(), 1);
  }
  zevtest::TempDir tmp;
  platform::ManualClock clock{1000};
  platform::ScopedClock useClock{clock};
};

TEST(PriceRecord, HoldsTheSymbolNameDateAndCloseTwice) {
  const portfolio::PriceRecord r =
      portfolio::MakePriceRecord("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "International Business Machines", 3, 5, 2005, 12.5f);
  // The symbol given has 36 characters. The field is 32 bytes wide, which leaves 31 of them and a
  // closing NUL.
  EXPECT_EQ(std::string(r.data()), std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"));  // 31 and the NUL
  EXPECT_EQ(r[31], '\0');
  EXPECT_EQ(std::string(r.data() + 32), "International Busin");
  EXPECT_EQ(r[51], '\0');
  EXPECT_EQ(std::string(r.data() + 52), "3/5/2005");
  float a = 0, b = 0;
  // The floats are copied out byte by byte, because a char array gives no promise of float
  // alignment.
  std::memcpy(&a, r.data() + 92, 4);
  std::memcpy(&b, r.data() + 96, 4);
  EXPECT_EQ(a, 12.5f);
  EXPECT_EQ(b, 12.5f);
  for (size_t i = 100; i < 108; ++i) EXPECT_EQ(r[i], '\0') << i;
  // "3/5/2005" takes 8 bytes from offset 52, so everything from 60 up to the first price at 92 has
  // to be zero.
  for (size_t i = 52 + 8; i < 92; ++i) EXPECT_EQ(r[i], '\0') << i;
  EXPECT_EQ(portfolio::RecordSymbol(r.data()), "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
}

TEST(PeriodByte, FollowsTheDaysOfTheWeek) {
  const struct {
    const char* days;
    uint8_t byte;
    unsigned error;
  } cases[] = {
      {"MTWHF", 0x44, 0}, {"SMTWHF", 0xC4, 0}, {" MTWHF ", 0x44, 0}, {"", 0, 7377}, {"   ", 0, 7377},
      {"X", 0, 7378},     {"MTwHF", 0, 7378},  {"D", 0x3A, 0},       {"S", 0xB8, 0},
  };
  for (const auto& c : cases) {
    // Starts at a value no case expects, so a call that succeeds without writing 0 is noticed.
    unsigned error = 99;
    EXPECT_EQ(portfolio::DailyPeriodByte(c.days, &error), c.byte) << '"' << c.days << '"';
    EXPECT_EQ(error, c.error) << '"' << c.days << '"';
  }
  EXPECT_EQ(portfolio::DailyPeriodByte("MTWHF", nullptr), 'D');
}

TEST_F(Exchange, WithoutTheLibraryOrTheProgramTheCountSaysWhich) {
  CountingXchange x;
  // Not null at the start, so the check below proves that a failed request resets the pointer.
  const char* records = "x";
  EXPECT_EQ(x.getSymbols(tmp.file("varneth.pfa").c_str(), &records), -2);
  EXPECT_EQ(records, nullptr);
  ::setenv("FAKE_PFA_READY_FILE", tmp.file("running").c_str(), 1);
  EXPECT_EQ(x.getSymbols(ZEV_FAKE_PFA, &records), -1);
  EXPECT_FALSE(x.isLoaded());
  EXPECT_EQ(x.getPFSymbols(&records), -2);
  EXPECT_EQ(x.attempts, 0);
}

TEST_F(Exchange, TheSymbolRequestIsRepeatedEverySecondUntilSymbolsCome) {
  ::setenv("FAKE_PFA_EMPTY_CALLS", "3", 1);
  CountingXchange x;
  const char* records = nullptr;
  ASSERT_EQ(x.getSymbols(ZEV_FAKE_PFA, &records), 2);
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(portfolio::RecordSymbol(records), "IBM");
  EXPECT_EQ(portfolio::RecordName(records), "Intl Business Machi");
  EXPECT_EQ(portfolio::RecordSymbol(records + 108), "MSFT");
  EXPECT_EQ(x.attempts, 3);
  EXPECT_EQ(x.times, (std::vector<uint64_t>{1000, 2000, 3000}));
}

TEST_F(Exchange, TheSymbolRequestGivesUpAfterFifteenSecondsOrOnCancel) {
  ::setenv("FAKE_PFA_EMPTY_CALLS", "1000", 1);
  {
    CountingXchange x;
    const char* records = nullptr;
    EXPECT_EQ(x.getSymbols(ZEV_FAKE_PFA, &records), 0);
    EXPECT_EQ(records, nullptr);
    // Fifteen waits one second apart starting at 1000 ms put the last one at 15000 ms.
    EXPECT_EQ(x.attempts, 15);
    EXPECT_EQ(x.times.back(), 1000u + 14000u);
  }
  CountingXchange y;
  y.cancelAt = 4;
  const char* records = nullptr;
  // A cancel ends with the same 0 as running out of time; only the number of attempts tells them
  // apart.
  EXPECT_EQ(y.getSymbols(ZEV_FAKE_PFA, &records), 0);
  EXPECT_EQ(y.attempts, 4);
}

TEST_F(Exchange, ASecuritySendsItsLastValidCloseAndOneWithoutNoneIsLeftOut) {
  Security ibm;
  ibm.symbol = "IBM";
  ibm.name = "Intl Business";
  const float closes[] = {10.0f, 11.5f, MISSING_VALUE_FLOAT};
  for (int i = 0; i < 3; ++i) {
    // The days are March 3, 4 and 5. The last close is missing, so the record must carry 11.5 with
    // the date of March 4.
    ASSERT_TRUE(ibm.setDateAt(i, julianDay(3, 3 + i, 2005)));
    ASSERT_TRUE(ibm.setCloseAt(i, closes[i]));
  }
  ibm.recordCount = 3;
  Security empty;
  empty.symbol = "NONE";
  ASSERT_TRUE(empty.setDateAt(0, julianDay(3, 3, 2005)));
  ASSERT_TRUE(empty.setCloseAt(0, MISSING_VALUE_FLOAT));
  empty.recordCount = 1;

  CountingXchange x;
  EXPECT_EQ(x.sendPrices(), -1);  // nothing loaded
  ASSERT_TRUE(x.load(ZEV_FAKE_PFA));
  ASSERT_TRUE(x.initialize());
  EXPECT_EQ(x.sendPrices(), -1);  // nothing to send
  EXPECT_EQ(x.addSecurity(empty), 0);
  EXPECT_EQ(x.addSecurity(ibm), 1);
  ASSERT_EQ(x.sendPrices(), 10);
  const std::string sent = tmp.read("sent.bin");
  ASSERT_EQ(sent.size(), 108u);
  EXPECT_EQ(std::string(sent.data()), "IBM");
  EXPECT_EQ(std::string(sent.data() + 52), "3/4/2005");
  float close = 0;
  std::memcpy(&close, sent.data() + 92, 4);
  EXPECT_EQ(close, 11.5f);
}

}  // namespace
