// The access table over the real Security: the functions one by one, then
// the real import filter library filling a Security through the table that
// the shell hands over.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "calendar/dateconv.h"
#include "calendar/pricerecord.h"
#include "filters/ct_filter.h"
#include "platform/vcl/vpathstring.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "secdb/access/security_access_functions.h"
#include "secdb/security.h"
#include "support/test_env.h"

namespace {

// Takes year, month, day, while dateValueAtNoon wants month, day, year; the swap happens here so
// that the tests can write dates in one order.
DateValue noon(int y, int mo, int d) { return dateValueAtNoon(mo, d, y); }

// Without the last argument the record has no open interest: the field then holds MISSING_VALUE,
// not 0, which would count as a value.
PriceRecord record(DateValue date, float open, float high, float low, float close, int32_t volume,
                   int32_t oi = MISSING_VALUE) {
  PriceRecord r;
  r.date = date;
  r.open = open;
  r.high = high;
  r.low = low;
  r.close = close;
  r.volume = volume;
  r.openInterest = oi;
  return r;
}

// The bare function table, whose window slot stays null. The import tests further down work
// through g_securityAccessTable instead, which initSecurityAccessTable fills with these functions
// and a window.
const SecurityAccessTable& T = securityAccessFunctions();

// ---- the functions alone ----------------------------------------------------------------

TEST(SecurityAccessFunctionsTest, SlotsHoldTheFunctionsInOrder) {
  EXPECT_EQ(T.mainWindow, nullptr);
  EXPECT_EQ(T.setSymbol, &setSymbol);
  EXPECT_EQ(T.putRec, &putRec);
  EXPECT_EQ(T.Name, &Name);
  EXPECT_EQ(T.recJulDt, &recJulDt);
  EXPECT_EQ(T.Symbol, &Symbol);
  EXPECT_EQ(T.getMaxRecs, &getMaxRecs);
  EXPECT_EQ(T.hasOpenInterest, &hasOpenInterest);
  EXPECT_EQ(T.setPath, &setPath);
  // Two member names for the same function; both must go on giving one address.
  EXPECT_EQ(T.setString, T.setPath);
  // The table is read as a plain array of pointers. The loop starts at 1 because slot 0 is the
  // main window, which is null here.
  const void* const* slots = reinterpret_cast<const void* const*>(&T);
  for (size_t k = 1; k < kSecurityAccessSlots; ++k) EXPECT_NE(slots[k], nullptr) << "slot " << k;
}

TEST(SecurityAccessFunctionsTest, ExportedByTheirNames) {
  // A null file name opens the running program itself, so dlsym finds a function only if it is
  // exported under its plain, unmangled name.
  void* self = dlopen(nullptr, RTLD_NOW);
  ASSERT_NE(self, nullptr);
  const struct {
    const char* name;
    const void* slot;
  } names[] = {
      {"setSymbol", reinterpret_cast<const void*>(T.setSymbol)},
      {"setName", reinterpret_cast<const void*>(T.setName)},
      {"setPeriod", reinterpret_cast<const void*>(T.setPeriod)},
      {"expandTo", reinterpret_cast<const void*>(T.expandTo)},
      {"putRec", reinterpret_cast<const void*>(T.putRec)},
      {"numRecords", reinterpret_cast<const void*>(T.numRecords)},
      {"Name", reinterpret_cast<const void*>(T.Name)},
      {"getSecStatus", reinterpret_cast<const void*>(T.getSecStatus)},
      {"setSecStatus", reinterpret_cast<const void*>(T.setSecStatus)},
      {"putstartDate", reinterpret_cast<const void*>(T.putstartDate)},
      {"putendDate", reinterpret_cast<const void*>(T.putendDate)},
      {"recJulDt", reinterpret_cast<const void*>(T.recJulDt)},
      {"fileName", reinterpret_cast<const void*>(T.fileName)},
      {"openInterest", reinterpret_cast<const void*>(T.openInterest)},
      {"showEmptyRecs", reinterpret_cast<const void*>(T.showEmptyRecs)},
      {"getstartDate", reinterpret_cast<const void*>(T.getstartDate)},
      {"getendDate", reinterpret_cast<const void*>(T.getendDate)},
      {"Symbol", reinterpret_cast<const void*>(T.Symbol)},
      {"getRec", reinterpret_cast<const void*>(T.getRec)},
      {"getOpenInterest", reinterpret_cast<const void*>(T.getOpenInterest)},
      {"periodIs", reinterpret_cast<const void*>(T.periodIs)},
      {"getMaxRecs", reinterpret_cast<const void*>(T.getMaxRecs)},
      {"hasOpen", reinterpret_cast<const void*>(T.hasOpen)},
      {"hasOpenInterest", reinterpret_cast<const void*>(T.hasOpenInterest)},
      {"setPath", reinterpret_cast<const void*>(T.setPath)},
      {"setString", reinterpret_cast<const void*>(T.setPath)},
  };
  // Comparing addresses, not just presence, shows that the exported name and the table slot lead
  // to the same function. setString is expected at the address of setPath.
  for (const auto& n : names) EXPECT_EQ(dlsym(self, n.name), n.slot) << n.name;
  dlclose(self);
}

TEST(SecurityAccessFunctionsTest, IdentityAndFlags) {
  Security s;
  T.setSymbol(&s, "IBM");
  T.setName(&s, "International Business Machines");
  T.fileName(&s, "C:\\DATA\\F1.DAT");
  EXPECT_EQ(s.symbol, "IBM");
  EXPECT_EQ(s.name, "International Business Machines");
  EXPECT_EQ(s.filePath, "C:\\DATA\\F1.DAT");
  // A null name is taken as an empty one and replaces the name held before.
  T.setName(&s, nullptr);
  EXPECT_EQ(s.name, "");

  // Both period fields take the letter's low byte.
  T.setPeriod(&s, 'W');
  EXPECT_EQ(s.storedPeriod, 'W');
  EXPECT_EQ(s.period, 'W');
  EXPECT_EQ(T.periodIs(&s), 'W');
  // 0x1C6 does not fit in a byte: the 0x100 is dropped and 0xC6 remains.
  T.setPeriod(&s, 0x1C6);
  EXPECT_EQ(s.period, 0xC6);
  // The cast makes the comparison independent of the sign of char: as a signed char 0xC6 would be
  // -58 and never equal 0xC6.
  EXPECT_EQ(static_cast<uint8_t>(T.periodIs(&s)), 0xC6);

  // 16-bit fields: the low half is stored and read back sign-extended.
  T.setSecStatus(&s, 0x18002);
  EXPECT_EQ(s.secStatus, static_cast<int16_t>(0x8002));
  EXPECT_EQ(T.getSecStatus(&s), static_cast<int16_t>(0x8002));
  T.openInterest(&s, 0x10001);
  EXPECT_EQ(s.openInterestFlag, 1);
  EXPECT_EQ(T.getOpenInterest(&s), 1);
  // All sixteen bits set read back as -1, not 65535.
  T.openInterest(&s, 0xFFFF);
  EXPECT_EQ(T.getOpenInterest(&s), -1);

  EXPECT_EQ(T.getMaxRecs(), MAX_RECORDS);

  T.putstartDate(&s, noon(2024, 1, 8));
  T.putendDate(&s, 2460330);  // a Julian day becomes noon of that day
  EXPECT_EQ(T.getstartDate(&s), noon(2024, 1, 8));
  EXPECT_EQ(T.getendDate(&s), dateValueFromJulian(2460330));
  // A Date has a sequence number beside its value, which tells records of the same second apart.
  // Setting the start by value alone leaves it at 0.
  EXPECT_EQ(s.startDate().sequence, 0);
}

// The size counts the terminator, so at most size - 1 characters are copied, and the result is the
// number copied, not the full length. The name has 15 characters: size 16 holds it whole, size 15
// cuts it to 14 and returns 14, size 1 leaves room for the terminator only.
TEST(SecurityAccessFunctionsTest, NameAndSymbolHonourTheBufferSize) {
  Security s;
  s.name = "ACME INDUSTRIES";
  s.symbol = "ACME";
  const struct {
    int32_t size;
    const char* name;
    const char* symbol;
  } cases[] = {
      {64, "ACME INDUSTRIES", "ACME"}, {16, "ACME INDUSTRIES", "ACME"}, {15, "ACME INDUSTRIE", "ACME"},
      {5, "ACME", "ACME"},             {4, "ACM", "ACM"},               {1, "", ""},
  };
  for (const auto& c : cases) {
    char buffer[80];
    // The fill makes a write past the given size visible at buffer[c.size]. The sizes in the table
    // must stay below 80 for that index to lie inside the array.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(T.Name(&s, buffer, c.size), static_cast<int32_t>(std::strlen(c.name))) << c.size;
    EXPECT_STREQ(buffer, c.name);
    EXPECT_EQ(buffer[c.size], 'x') << "wrote past the buffer of " << c.size;
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(T.Symbol(&s, buffer, c.size), static_cast<int32_t>(std::strlen(c.symbol))) << c.size;
    EXPECT_STREQ(buffer, c.symbol);
    EXPECT_EQ(buffer[c.size], 'x');
  }
  // With size 0 there is no room even for a terminator, so the buffer must stay untouched; a null
  // buffer gives 0 whatever the size.
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(T.Name(&s, buffer, 0), 0);
  EXPECT_EQ(T.Symbol(&s, nullptr, 10), 0);
  EXPECT_EQ(buffer[0], 'x');
}

TEST(SecurityAccessFunctionsTest, RecordsThroughTheTable) {
  Security s;
  // The period comes first because it decides which days are expected between two records, and so
  // which empty records putRec inserts.
  T.setPeriod(&s, MASK_WEEKDAYS);
  // Room is made without adding records. Three slots are fewer than the four records that follow,
  // so putRec has to grow the columns itself.
  T.expandTo(&s, 3);
  EXPECT_EQ(s.capacity(), 3u);
  EXPECT_EQ(T.numRecords(&s), 0);

  // Mon 8, Tue 9, Thu 11 January 2024: the Wednesday is filled with an
  // empty record and the Thursday lands behind it.
  const PriceRecord mon = record(noon(2024, 1, 8), 10, 11, 9, 10.5f, 1000, 500);
  const PriceRecord tue = record(noon(2024, 1, 9), 11, 12, 10, 11.5f, 2000, 501);
  const PriceRecord thu = record(noon(2024, 1, 11), 12, MISSING_VALUE_FLOAT, MISSING_VALUE_FLOAT, 12.5f, 3000);
  EXPECT_EQ(T.putRec(&s, 0, &mon), 0);
  EXPECT_EQ(T.putRec(&s, 1, &tue), 1);
  // A separate copy, so that a high filled in by putRec would show up if it were written back to
  // the caller.
  PriceRecord given = thu;
  // The index asked for is 2, the current count, but the result is 3: putRec returns the slot
  // where the record really landed, after the inserted Wednesday took slot 2.
  EXPECT_EQ(T.putRec(&s, T.numRecords(&s), &given), 3);
  EXPECT_EQ(given.high, MISSING_VALUE_FLOAT) << "the caller's record is left as it was";
  EXPECT_EQ(T.numRecords(&s), 4);
  EXPECT_EQ(T.hasOpen(&s), 1);
  // One record with open interest is enough for the flag; Thursday has none.
  EXPECT_EQ(T.hasOpenInterest(&s), 1);

  PriceRecord r;
  T.getRec(&s, 0, &r);
  EXPECT_EQ(r.date, mon.date);
  EXPECT_EQ(r.volume, 1000);
  EXPECT_EQ(r.open, 10.0f);
  EXPECT_EQ(r.close, 10.5f);
  EXPECT_EQ(r.high, 11.0f);
  EXPECT_EQ(r.low, 9.0f);
  EXPECT_EQ(r.openInterest, 500);
  // The inserted record has the date of the skipped day, but its prices and volume are missing.
  T.getRec(&s, 2, &r);
  EXPECT_EQ(r.date, noon(2024, 1, 10));
  EXPECT_EQ(r.close, MISSING_VALUE_FLOAT);
  EXPECT_EQ(r.volume, MISSING_VALUE);
  T.getRec(&s, 3, &r);
  EXPECT_EQ(r.high, 12.5f) << "a missing high of a record with a close is the close";
  EXPECT_EQ(r.low, 12.5f);
  EXPECT_EQ(r.openInterest, MISSING_VALUE);

  // At the record count the date is missing, the other fields are the
  // slots beyond it.
  EXPECT_EQ(T.recJulDt(&s, 3), thu.date);
  EXPECT_EQ(T.recJulDt(&s, 4), MISSING_DATE_VALUE);
  EXPECT_EQ(T.recJulDt(&s, -1), MISSING_DATE_VALUE);
  EXPECT_EQ(T.recJulDt(&s, MAX_RECORDS), MISSING_DATE_VALUE);
  // The next read goes one slot past the last record, so the growth in putRec must have left a
  // spare slot; otherwise the test stops here.
  ASSERT_GT(s.capacity(), 4u);
  T.getRec(&s, 4, &r);
  EXPECT_EQ(r.date, MISSING_DATE_VALUE);
  EXPECT_EQ(r.close, MISSING_VALUE_FLOAT);
  EXPECT_EQ(r.volume, MISSING_VALUE);
  T.getRec(&s, -5, &r);
  EXPECT_EQ(r.date, MISSING_DATE_VALUE);
  EXPECT_EQ(r.open, MISSING_VALUE_FLOAT);

  // Refused: a date before the last, no date, no record; the limit.
  const PriceRecord early = record(noon(2024, 1, 9), 1, 1, 1, 1, 1);
  PriceRecord undated = early;
  undated.date = 0;
  // The last record held is of the 11th, so the 9th comes too late. -2 stands for a refused
  // record.
  EXPECT_EQ(T.putRec(&s, 4, &early), -2);
  EXPECT_EQ(T.putRec(&s, 4, &undated), -2);
  EXPECT_EQ(T.putRec(&s, 4, nullptr), -2);
  // This record would also be refused for its date, so getting -1 instead of -2 shows that the
  // limit is checked before the date.
  EXPECT_EQ(T.putRec(&s, MAX_RECORDS, &early), -1);
  EXPECT_EQ(T.numRecords(&s), 4);

  // Hiding the empty record: the previous setting comes back.
  EXPECT_EQ(T.showEmptyRecs(&s, 0), 1);
  // With the empty Wednesday hidden, Thursday moves from index 3 to index 2. Indexes taken before
  // such a switch no longer fit after it.
  EXPECT_EQ(T.numRecords(&s), 3);
  EXPECT_EQ(T.recJulDt(&s, 2), thu.date);
  EXPECT_EQ(T.showEmptyRecs(&s, 0), 0);
  // The result is the setting before the call, 0, although the call itself turns the empty records
  // on again.
  EXPECT_EQ(T.showEmptyRecs(&s, 1), 0);
  EXPECT_EQ(T.numRecords(&s), 4);
  EXPECT_EQ(T.recJulDt(&s, 2), noon(2024, 1, 10));
}

TEST(SecurityAccessFunctionsTest, ExpandToRefusesANegativeCount) {
  Security s;
  T.expandTo(&s, 40);
  EXPECT_EQ(s.capacity(), 40u);
  T.expandTo(&s, -1);
  EXPECT_EQ(s.capacity(), 40u);
  // Zero is a real request and takes the capacity down to none; only the negative count is
  // ignored.
  T.expandTo(&s, 0);
  EXPECT_EQ(s.capacity(), 0u);
}

TEST(SecurityAccessFunctionsTest, SetPathAssignsTheCallersString) {
  VPathString path("old");
  T.setPath(&path, "C:\\MS\\F3.DAT");
  EXPECT_EQ(path, "C:\\MS\\F3.DAT");
  setString(&path, "F4.DAT");
  EXPECT_EQ(path, "F4.DAT");
  T.setPath(&path, nullptr);
  EXPECT_EQ(path, "");
  // Nothing can be compared afterwards; the call only has to return without touching a null
  // string.
  T.setPath(nullptr, "ignored");
}

// Without a security the setters do nothing, and each getter has a fixed answer: status 4, period
// 'U', no records, a missing date. putRec gives -1 here, not the -2 of a refused record.
TEST(SecurityAccessFunctionsTest, NullSecurityGivesTheEmptySlotAnswers) {
  const PriceRecord r = record(noon(2024, 1, 8), 1, 1, 1, 1, 1);
  PriceRecord out = r;
  char buffer[8] = "x";
  T.setSymbol(nullptr, "X");
  T.setPeriod(nullptr, 'W');
  T.expandTo(nullptr, 10);
  T.getRec(nullptr, 0, &out);
  EXPECT_EQ(T.putRec(nullptr, 0, &r), -1);
  EXPECT_EQ(T.numRecords(nullptr), 0);
  EXPECT_EQ(T.getSecStatus(nullptr), 4);
  EXPECT_EQ(T.periodIs(nullptr), 'U');
  EXPECT_EQ(T.recJulDt(nullptr, 0), MISSING_DATE_VALUE);
  // Unlike the call with size 0, this one does write: the "x" in the buffer is replaced by an
  // empty string.
  EXPECT_EQ(T.Name(nullptr, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  // getRec left the caller's record alone instead of filling it with missing values.
  EXPECT_EQ(out.date, r.date);
}

// ---- the real filter library -------------------------------------------------------------

// Bytes of a CompuTrac/MetaStock folder, written from the layout.
std::string u8(uint8_t v) { return std::string(1, static_cast<char>(v)); }
// Low byte first: 0x0102 becomes the bytes 02 01.
std::string u16(uint16_t v) { return u8(static_cast<uint8_t>(v)) + u8(static_cast<uint8_t>(v >> 8)); }
// The result is exactly n bytes, cut or filled, so the fields behind it keep their offsets: "ACME"
// in 16 gets twelve fill characters.
std::string padded(const std::string& text, size_t n, char fill) {
  std::string s = text.substr(0, n);
  s.resize(n, fill);
  return s;
}
// A Microsoft binary single: exponent byte (bias 128, mantissa 0.1fff…),
// then sign and the top seven mantissa bits, then the lower sixteen.
std::string mbf(double v) {
  // Zero has no leading one bit to leave out. Sent through the steps below, it would get the
  // exponent byte 128 and read back as 0.5.
  if (v == 0) return std::string(4, '\0');
  int e = 0;
  // frexp gives a fraction from 0.5 up to 1, and 2f - 1 takes off the leading one bit that the
  // format implies. For 10 = 0.625 * 2^4 the mantissa is 0.25 * 2^23 = 0x200000 and the exponent
  // byte 132, so the bytes are 00 00 20 84.
  const double f = std::frexp(std::fabs(v), &e);
  const uint32_t m = static_cast<uint32_t>(std::lround((2 * f - 1) * 8388608.0)) & 0x7FFFFF;
  return u8(static_cast<uint8_t>(m)) + u8(static_cast<uint8_t>(m >> 8)) +
         u8(static_cast<uint8_t>((m >> 16) | (v < 0 ? 0x80 : 0))) + u8(static_cast<uint8_t>(e + 128));
}

struct Bar {
  int y, mo, d;
  double open, high, low, close, volume, oi;
};
// The seven-digit date number other programs write: (year - 1900), month, day.
double dateNumber(int y, int mo, int d) { return (y - 1900) * 10000.0 + mo * 100 + d; }

// One security of seven fields, file F1.
void writeCtFolder(const zevtest::TempDir& tmp, const std::vector<Bar>& bars) {
  // The header takes 53 bytes, the same length as the one entry behind it, so the offsets noted
  // below count from byte 53 of the file.
  std::string master = u16(1) + u8(2) + std::string(50, '\0');
  // 28 is seven fields of four bytes each; it has to change together with the columns written into
  // F1.DAT below.
  master += u8(1) + u16(0) + u8(28) + u8(7) + u16(0);        // 0: file, record length, fields
  master += padded("ACME INDUSTRIES", 16, ' ') + u8(0) + u8(1);  // 7: name
  // 8 January 2024 becomes 1240108, which is below 2^24, so a single holds the date number
  // exactly.
  master += mbf(dateNumber(bars.front().y, bars.front().mo, bars.front().d));  // 25
  master += mbf(dateNumber(bars.back().y, bars.back().mo, bars.back().d));     // 29
  master += "D" + u16(0) + padded("ACME", 16, ' ') + u8(0);   // 33: period, 36: symbol
  tmp.write("ms/MASTER", master);

  std::string dop;
  // The names stand in the order in which each record of F1.DAT holds its values.
  for (const char* f : {"DATE", "OPEN", "HIGH", "LOW", "CLOSE", "VOL", "OI"})
    dop += std::string("\"") + f + "\",0,0\r\n";
  tmp.write("ms/F1.DOP", dop);

  // The header fills 28 bytes, the room of one record, and its second word is one more than the
  // number of bars: 10 for nine bars.
  std::string dat = u16(0) + u16(static_cast<uint16_t>(bars.size() + 1)) + std::string(24, ' ');
  for (const Bar& b : bars)
    dat += mbf(dateNumber(b.y, b.mo, b.d)) + mbf(b.open) + mbf(b.high) + mbf(b.low) + mbf(b.close) +
           mbf(b.volume) + mbf(b.oi);
  tmp.write("ms/F1.DAT", dat);
}

// Two weeks of January 2024; Wednesday the 17th has no record.
std::vector<Bar> twoWeeks() {
  std::vector<Bar> bars;
  int k = 0;
  // The 13th and 14th are a weekend and leave no gap. Each bar is one higher than the last, so a
  // close tells which bar it is: 10.5 on the 8th, 16.5 on the 16th, 18.5 on the 19th. Wholes and
  // halves survive the conversion to singles, so the tests can compare exactly.
  for (int d : {8, 9, 10, 11, 12, 15, 16, 18, 19}) {
    bars.push_back({2024, 1, d, 10.0 + k, 11.0 + k, 9.0 + k, 10.5 + k, 1000.0 * (k + 1), 500.0 + k});
    ++k;
  }
  return bars;
}

class SecurityImportTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    // The main window only has to be a live handle: the owner of the boxes.
    window_ = platform::createMessageWindow(DefWindowProc);
    initSecurityAccessTable(window_);
    // The switch belongs to the class, not to one filter, so a test that turns it off would affect
    // the next; it is set here and again in TearDown.
    CtToZevFilter::displayErrMsgs(1);
    // The call returns the responder installed before, which is kept so that TearDown can put it
    // back.
    responder_ = platform::installModalResponder([this](const platform::ModalRequest& r) -> INT_PTR {
      boxes.push_back(r);
      // The low four bits of the style name the buttons. 0 is a box with OK alone; any other box
      // is answered with Yes, which lets an import go on.
      return (r.style & 0x0F) == 0 ? 1 /* IDOK */ : 6 /* IDYES */;
    });
  }
  void TearDown() override {
    // The responder refers to this fixture and its boxes, so it must be gone before the fixture
    // is. The table is cleared before the window is destroyed, so that it never holds a dead
    // handle.
    platform::installModalResponder(std::move(responder_));
    clearSecurityAccessTable();
    CtToZevFilter::displayErrMsgs(1);
    DestroyWindow(window_);
    zevtest::IsolatedTest::TearDown();
  }

  // Reads the folder and imports its only security into s.
  int16_t importInto(Security& s, Date* from = nullptr, Date* to = nullptr) {
    VPathString folder(tmp.file("ms").c_str());
    // The folder must list exactly one security, since index 0 is imported next. -1 keeps a failed
    // reading of the folder apart from the 0 of a failed import.
    if (filter.readIdx(&folder) != 1) return -1;
    return filter.importTo(&s, 0, from, to, 0);
  }

  HWND mainWindow() const { return window_; }

  CtToZevFilter filter;
  std::vector<platform::ModalRequest> boxes;

 private:
  HWND window_ = nullptr;
  platform::ModalResponder responder_;
};

TEST_F(SecurityImportTest, TheShellHandsOverTheWindowAndTheFunctions) {
  EXPECT_EQ(g_securityAccessTable.mainWindow, mainWindow());
  const void* const* ours = reinterpret_cast<const void* const*>(&g_securityAccessTable);
  const void* const* functions = reinterpret_cast<const void* const*>(&securityAccessFunctions());
  for (size_t k = 1; k < kSecurityAccessSlots; ++k) EXPECT_EQ(ours[k], functions[k]) << "slot " << k;
}

TEST_F(SecurityImportTest, FillsARealSecurity) {
  const std::vector<Bar> bars = twoWeeks();
  writeCtFolder(tmp, bars);
  Security s;
  ASSERT_EQ(importInto(s), 1);
  EXPECT_TRUE(boxes.empty());

  EXPECT_EQ(s.symbol, "ACME");
  EXPECT_EQ(s.name, "ACME INDUSTRIES");
  // The "D" in MASTER arrives as the weekday mask, which is why the 17th is filled in below but
  // the weekend is not.
  EXPECT_EQ(s.period, MASK_WEEKDAYS);
  EXPECT_EQ(s.storedPeriod, MASK_WEEKDAYS);
  EXPECT_EQ(s.secStatus, 0);
  EXPECT_EQ(s.openInterestFlag, 1);
  EXPECT_EQ(s.hasOpen, 1);
  EXPECT_EQ(s.hasOpenInterest, 1);
  // Only the file name is compared, because the folder is a temporary one.
  EXPECT_EQ(s.filePath.name(), "F1.DAT");

  // Nine records and the empty Wednesday the security fills in.
  ASSERT_EQ(s.recordCount, 10);
  ASSERT_EQ(s.emptyRecordCount(), 1);
  // The seven bars from the 8th to the 16th take indexes 0 to 6, so the 17th comes at 7.
  EXPECT_EQ(s.emptyRecordEntries()[0].index, 7);
  EXPECT_EQ(s.dateAt(7), noon(2024, 1, 17));
  EXPECT_EQ(s.closeAt(7), MISSING_VALUE_FLOAT);
  EXPECT_EQ(s.volumeAt(7), MISSING_VALUE);
  for (size_t k = 0; k < bars.size(); ++k) {
    const Bar& b = bars[k];
    // Bars behind the empty record sit one index higher: bar 6, the 16th, is record 6, while bar
    // 7, the 18th, is record 8.
    const int32_t i = static_cast<int32_t>(k < 7 ? k : k + 1);
    SCOPED_TRACE(i);
    EXPECT_EQ(s.dateAt(i), noon(b.y, b.mo, b.d));
    EXPECT_EQ(s.openAt(i), static_cast<float>(b.open));
    EXPECT_EQ(s.highAt(i), static_cast<float>(b.high));
    EXPECT_EQ(s.lowAt(i), static_cast<float>(b.low));
    EXPECT_EQ(s.closeAt(i), static_cast<float>(b.close));
    EXPECT_EQ(s.volumeAt(i), static_cast<int32_t>(b.volume));
    EXPECT_EQ(s.openIntAt(i), static_cast<int32_t>(b.oi));
  }
  EXPECT_EQ(s.startDate().value, noon(2024, 1, 8));
  EXPECT_EQ(s.endDate().value, noon(2024, 1, 19));
}

TEST_F(SecurityImportTest, ImportsBetweenTwoDates) {
  writeCtFolder(tmp, twoWeeks());
  Security s;
  Date from(noon(2024, 1, 10)), to(noon(2024, 1, 16));
  ASSERT_EQ(importInto(s, &from, &to), 1);
  // Both end dates are included: the 10th, 11th, 12th, 15th and 16th.
  ASSERT_EQ(s.recordCount, 5);
  EXPECT_EQ(s.dateAt(0), noon(2024, 1, 10));
  EXPECT_EQ(s.dateAt(4), noon(2024, 1, 16));
  EXPECT_EQ(s.closeAt(4), 16.5f);
  EXPECT_EQ(from.value, noon(2024, 1, 10)) << "the caller's dates stay";
  EXPECT_EQ(s.startDate().value, noon(2024, 1, 10));
}

TEST_F(SecurityImportTest, WritesTheSecurityBackByteForByte) {
  writeCtFolder(tmp, twoWeeks());
  // Both files are read before anything is written, as the reference for the comparison.
  const std::string dat = tmp.read("ms/F1.DAT");
  const std::string master = tmp.read("ms/MASTER");
  Security s;
  ASSERT_EQ(importInto(s), 1);

  // The writer reads the security through the table with its empty record
  // hidden, then shows it again.
  VPathString path(tmp.file("ms/F1.DAT").c_str());
  ASSERT_NE(filter.updateCtFile(&s, &path), 0);
  // The security holds ten records and the file nine, so equal bytes also show that the empty
  // record was left out.
  EXPECT_EQ(tmp.read("ms/F1.DAT"), dat);
  EXPECT_EQ(tmp.read("ms/MASTER"), master);
  EXPECT_EQ(s.recordCount, 10);
  EXPECT_EQ(s.showEmpty, 1);

  // A changed name and close go into the files and come back.
  T.setName(&s, "ACME HOLDINGS");
  s.setCloseAt(9, 99.25f);
  ASSERT_NE(filter.updateCtFile(&s, &path), 0);
  Security back;
  // importInto reads the folder again, so the new name can only come from the file.
  ASSERT_EQ(importInto(back), 1);
  EXPECT_EQ(back.name, "ACME HOLDINGS");
  EXPECT_EQ(back.recordCount, 10);
  EXPECT_EQ(back.closeAt(9), 99.25f);
  // The record before the changed one, the 18th, keeps its close of 10.5 + 7.
  EXPECT_EQ(back.closeAt(8), 17.5f);
}

TEST_F(SecurityImportTest, ARefusedRecordWithMessagesOffSetsTheStatusBit) {
  std::vector<Bar> bars = twoWeeks();
  // Thursday the 11th is replaced, so its day has no bar any more and becomes a gap before Friday.
  bars[3] = bars[1];  // Tuesday again after Wednesday: out of sequence
  writeCtFolder(tmp, bars);
  CtToZevFilter::displayErrMsgs(0);
  Security s;
  ASSERT_EQ(importInto(s), 1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(s.secStatus & SEC_STATUS_RECORD_REFUSED, SEC_STATUS_RECORD_REFUSED);
  EXPECT_EQ(s.secStatus & SEC_STATUS_RECORD_LIMIT, 0);
  // The rest is loaded; Thursday the 11th became an empty record.
  EXPECT_EQ(s.recordCount, 10);
  EXPECT_EQ(s.dateAt(9), noon(2024, 1, 19));
  EXPECT_EQ(s.closeAt(3), MISSING_VALUE_FLOAT);
}

TEST_F(SecurityImportTest, ARefusedRecordAsksTheMainWindow) {
  std::vector<Bar> bars = twoWeeks();
  bars[3] = bars[1];
  writeCtFolder(tmp, bars);
  Security s;
  ASSERT_EQ(importInto(s), 1);
  // One refused record asks once, and the answer from the fixture lets the import finish with 1.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, mainWindow());
  EXPECT_NE(boxes[0].text.find("ACME INDUSTRIES"), std::string::npos) << boxes[0].text;
  // The status bit is set with the box shown as well, not only in its place.
  EXPECT_EQ(s.secStatus & SEC_STATUS_RECORD_REFUSED, SEC_STATUS_RECORD_REFUSED);
}

TEST_F(SecurityImportTest, WithTheTableClearedTheImportFailsAndLeavesTheSecurityEmpty) {
  writeCtFolder(tmp, twoWeeks());
  clearSecurityAccessTable();
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&g_securityAccessTable);
  // Every byte is checked, so the window slot must be cleared along with the functions.
  for (size_t i = 0; i < sizeof g_securityAccessTable; ++i) ASSERT_EQ(bytes[i], 0) << i;

  Security s;
  // 0 and not -1: the folder was still read, and it was the import itself that failed.
  EXPECT_EQ(importInto(s), 0);
  EXPECT_EQ(s.recordCount, 0);
  // Not even room for records was made, so the import gave up before its first change to the
  // security.
  EXPECT_EQ(s.capacity(), 0u);
  EXPECT_EQ(s.symbol, "");
  EXPECT_EQ(s.name, "");
  EXPECT_EQ(s.filePath, "");
  EXPECT_EQ(s.period, PERIOD_UNKNOWN);
  EXPECT_EQ(s.secStatus, 0);
  VPathString path(tmp.file("ms/F1.DAT").c_str());
  const std::string dat = tmp.read("ms/F1.DAT");
  // Writing fails without the table too, and the price file keeps its bytes.
  EXPECT_EQ(filter.updateCtFile(&s, &path), 0);
  EXPECT_EQ(tmp.read("ms/F1.DAT"), dat);

  // Handed over again, the same filter imports.
  initSecurityAccessTable(mainWindow());
  // The failed attempts left nothing behind in the filter or in the security that would hinder
  // this import.
  EXPECT_EQ(importInto(s), 1);
  EXPECT_EQ(s.recordCount, 10);
}

}  // namespace
