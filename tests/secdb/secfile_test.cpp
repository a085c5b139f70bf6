// The price file: the current form field by field, the column layouts, range
// reads, placeholders, the short form, older versions and refused files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/vcl/vcontainer.h"
#include "platform/vcl/vdictionary.h"
#include "pricefile_util.h"
#include "secdb_util.h"
#include "shell/msgbox.h"
#include "shell/status_monitors.h"

using namespace sectest;

namespace {

class PriceFile : public SecDbTest {};

TEST_F(PriceFile, TheCurrentFormKeepsEveryField) {
  Security s;
  fillDaily(s, 5, "-IBMAB", "IBM Jan 150 call");
  // A gap (Jan 9) becomes an empty record; open interest on two records.
  put(s, rec(jan(10), 107.0f, 108.0f, 106.0f, 106.5f, 1007, 55));
  s.setOpenIntAt(1, 44);
  s.setSecurityType(7);
  s.strikePrice = 150.0f;
  s.optionKind = 2;
  s.rootSymbol = "IBM";
  s.expirationDate = jan(19);
  s.lastChangeTime = 3999000111u;
  s.withoutCdHistory = 1;  // written whole, with its CD path
  s.cdPath = "i\\ibmc0001.SEC";
  s.isComposite = 1;
  s.compositeMethod = 2;
  SecurityComponent c;
  c.objects[0] = new VPathString("ibm0001.SEC");
  c.objects[1] = new VString("IBM");
  c.objects[2] = new VString("Intl Machines");
  c.objects[3] = new VString("0 ibm0001.SEC");
  c.weight = 1.5f;
  c.value = 77;
  s.components.push_back(c);
  SecurityComponent d;
  d.objects[1] = new VString("GE");
  d.weight = -2.0f;
  s.components.push_back(d);
  const Date q1(jan(5)), q2(jan(12));
  s.putFundamentalAt(&q1, "EPS", 1.25f, "Earnings");
  s.putFundamentalAt(&q2, "EPS", 1.5f, nullptr);
  s.putFundamentalAt(&q2, "DIVIDEND", 0.25f, "Dividend");
  s.putFundamental("PE", 21.0f, "P/E");
  s.setFundamentalsDate(jan(11));
  s.expandTo(uint32_t(s.recordCount));

  Security r;
  ASSERT_TRUE(readArchive(r, archiveOf(s)));
  EXPECT_EQ(r.symbol.str(), "-IBMAB");
  EXPECT_EQ(r.name.str(), "IBM Jan 150 call");
  EXPECT_EQ(r.cdPath.str(), "i\\ibmc0001.SEC");
  EXPECT_EQ(r.withoutCdHistory, 1);  // no CD to merge with
  EXPECT_EQ(r.securityType(), 7);
  EXPECT_EQ(r.strikePrice, 150.0f);
  EXPECT_EQ(r.optionKind, 2);
  EXPECT_EQ(r.rootSymbol.str(), "IBM");
  EXPECT_EQ(r.expirationDate, jan(19));
  EXPECT_EQ(r.lastChangeTime, 3999000111u);
  EXPECT_EQ(r.storedPeriod, MASK_WEEKDAYS);
  EXPECT_EQ(r.period, MASK_WEEKDAYS);
  ASSERT_EQ(r.recordCount, s.recordCount);
  ASSERT_EQ(r.recordCount, 7);
  sectest::expectSameRecords(r, s);
  ASSERT_EQ(r.emptyRecordCount(), 1);
  EXPECT_EQ(r.emptyRecordEntries()[0].index, 5);
  EXPECT_EQ(r.emptyRecordEntries()[0].date, jan(9));
  EXPECT_EQ(r.startDate().value, jan(2));
  EXPECT_EQ(r.endDate().value, jan(10));
  EXPECT_EQ(r.lastClose, 107.0f);
  EXPECT_EQ(r.netChange, 3.0f);
  EXPECT_EQ(r.lastEpsValue, 1.5f);
  EXPECT_EQ(r.lastDividendValue, 0.25f);
  EXPECT_EQ(r.lastEpsDate, q2.value);
  EXPECT_EQ(r.hasOpenInterest, 1);
  EXPECT_EQ(r.flatRecordCount, s.flatRecordCount);
  EXPECT_EQ(r.hasFundamentalHistoryFlag, 1);
  EXPECT_EQ(r.hasFundamentalsFlag, 1);
  float v = 0;
  DateValue at = 0;
  EXPECT_EQ(r.getFundamentalAt(0, "EPS", &v, &at), 1);
  EXPECT_EQ(v, 1.25f);
  EXPECT_EQ(r.getFundamental("PE", &v, &at), 1);
  EXPECT_EQ(v, 21.0f);
  EXPECT_EQ(at, jan(11));
  EXPECT_EQ(r.isComposite, 1);
  EXPECT_EQ(r.compositeMethod, 2);
  ASSERT_EQ(r.components.size(), 2u);
  EXPECT_EQ(static_cast<VString*>(r.components[0].objects[3])->str(), "0 ibm0001.SEC");
  EXPECT_EQ(r.components[0].weight, 1.5f);
  EXPECT_EQ(r.components[0].value, 77);
  EXPECT_EQ(r.components[1].objects[0], nullptr);
  EXPECT_EQ(static_cast<VString*>(r.components[1].objects[1])->str(), "GE");
}

TEST_F(PriceFile, ASecurityWithoutOpensHighsAndLowsStoresVolumesAndClosesOnly) {
  auto make = [](Security& s, bool own) {
    fillDaily(s, 5);
    ASSERT_TRUE(s.setColumnLayout(false, own, own, own));
    s.expandTo(5);
  };
  Security own, closesOnly;
  make(own, true);
  make(closesOnly, false);
  const std::vector<uint8_t> full = archiveOf(own), reduced = archiveOf(closesOnly);
  // Three blocks fewer, each a tag, a count and five values.
  EXPECT_EQ(full.size() - reduced.size(), 3u * (1 + 4 + 5 * 4));

  Security r;
  ASSERT_TRUE(readArchive(r, reduced));
  EXPECT_TRUE(r.opensAreCloses());
  EXPECT_TRUE(r.highsAreCloses());
  EXPECT_TRUE(r.lowsAreCloses());
  EXPECT_FALSE(r.hasOpenInterestColumn());
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(r.openAt(i), 100.0f + float(i));
    EXPECT_EQ(r.highAt(i), r.closeAt(i));
    EXPECT_EQ(r.volumeAt(i), 1000 + i);
  }
}

TEST_F(PriceFile, WrittenWithEmptyRecordsCutOutItStoresThemAndCutsThemOutAgain) {
  Security s;
  fillDaily(s, 3);
  put(s, rec(jan(9), 9.0f));  // Jan 5 and 8 become empty records
  s.expandTo(uint32_t(s.recordCount));
  s.setEmptyRecsSuppressed(1);
  ASSERT_EQ(s.recordCount, 4);
  const std::vector<uint8_t> bytes = archiveOf(s);
  EXPECT_EQ(s.recordCount, 4);
  EXPECT_EQ(s.skipEmpty, 1);
  Security r;
  ASSERT_TRUE(readArchive(r, bytes));
  EXPECT_EQ(r.recordCount, 6);
  EXPECT_EQ(r.emptyRecordCount(), 2);
}

struct RangeCase {
  const char* what;
  DateValue from, to;
  uint32_t flags;
  int32_t count;
  DateValue first, last;  // of the records read, or start and end when none
};

TEST_F(PriceFile, RangeReadsTakeOnlyTheRecordsAsked) {
  Security s;
  fillDaily(s, 10);  // Jan 2 .. Jan 15
  s.expandTo(10);
  const std::vector<uint8_t> bytes = archiveOf(s);
  const RangeCase cases[] = {
      {"inside", jan(4), jan(10), 0, 5, jan(4), jan(10)},
      {"overlapping the start", day(2023, 12, 1), jan(3), 0, 2, jan(2), jan(3)},
      {"everything", day(2023, 12, 1), day(2024, 3, 1), 0, 10, jan(2), jan(15)},
      {"after the last, with fundamentals", jan(20), jan(25), LOAD_FUNDAMENTALS, 1, jan(15), jan(15)},
      {"after the last, with EPS", jan(20), jan(25), LOAD_EPS, 1, jan(15), jan(15)},
      {"after the last, nothing wanted", jan(20), jan(25), 0, 0, jan(20), jan(20)},
      {"before the first", day(2023, 12, 1), day(2023, 12, 5), 0, 0, jan(2), jan(2)},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Security r;
    r.loadFrom = Date(c.from);
    r.loadTo = Date(c.to);
    r.loadFlags = c.flags;
    ASSERT_TRUE(readArchive(r, bytes));
    ASSERT_EQ(r.recordCount, c.count);
    EXPECT_EQ(r.startDate().value, c.first);
    EXPECT_EQ(r.endDate().value, c.last);
    if (c.count > 0) {
      EXPECT_EQ(r.dateAt(0), c.first);
      EXPECT_EQ(r.dateAt(c.count - 1), c.last);
      EXPECT_EQ(r.closeAt(c.count - 1), s.closeAt(s.indexOfDate(Date(c.last))));
      EXPECT_EQ(r.volumeAt(0), s.volumeAt(s.indexOfDate(Date(c.first))));
    }
  }
}

TEST_F(PriceFile, ARangeReadCorrectsItsSkipsWhenTheFileHasFewerRecordsThanPeriods) {
  // Without empty records the gap of Jan 4 is missing from the file: four
  // periods from the start, three records.
  Security s;
  makeDaily(s);
  put(s, rec(jan(2), 1.0f));
  put(s, rec(jan(3), 2.0f));
  ASSERT_TRUE(s.setDateAt(2, jan(5)));
  ASSERT_TRUE(s.setCloseAt(2, 3.0f));
  s.recordCount = 3;
  s.endDate().value = jan(5);
  s.expandTo(3);
  const std::vector<uint8_t> bytes = archiveOf(s);
  Security r;
  r.loadFrom = Date(jan(5));
  r.loadTo = Date(jan(5));
  ASSERT_TRUE(readArchive(r, bytes));
  ASSERT_EQ(r.recordCount, 1);
  EXPECT_EQ(r.closeAt(0), 3.0f);
  EXPECT_EQ(r.dateAt(0), jan(5));
}

TEST_F(PriceFile, PlaceholdersFollowTheLastRecordOnePeriodApart) {
  struct Case {
    PeriodCode period;
    DateValue last;
    DateValue expected[3];
  } cases[] = {
      {MASK_WEEKDAYS, jan(5), {jan(8), jan(9), jan(10)}},  // Friday, then Monday on
      {PERIOD_MONTHLY, jan(31), {day(2024, 2, 29), day(2024, 3, 29), day(2024, 4, 29)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.period));
    Security s;
    s.storedPeriod = s.period = c.period;
    put(s, rec(c.last, 5.0f));
    s.expandTo(1);
    Security r;
    r.placeholderCount = 3;
    ASSERT_TRUE(readArchive(r, archiveOf(s)));
    ASSERT_EQ(r.recordCount, 4);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(r.dateAt(k + 1), c.expected[k]) << text(r.dateAt(k + 1));
      EXPECT_EQ(r.closeAt(k + 1), MISSING_VALUE_FLOAT);
      EXPECT_EQ(r.volumeAt(k + 1), MISSING_VALUE);
    }
    EXPECT_EQ(r.endDate().value, c.expected[2]);
  }
}

TEST_F(PriceFile, TheShortFormReadsBackItsDates) {
  Security s;
  fillDaily(s, 12);
  s.expandTo(12);
  s.storeForm = 2;
  const std::vector<uint8_t> bytes = archiveOf(s);
  Security r;
  ASSERT_TRUE(readArchive(r, bytes));
  EXPECT_EQ(r.symbol.str(), "IBM");
  EXPECT_EQ(r.name.str(), "Intl Machines");
  ASSERT_EQ(r.recordCount, 12);
  for (int32_t i = 0; i < 12; ++i) {
    EXPECT_EQ(r.dateAt(i), weekday(i)) << i;  // in the current form, not shifted as old dates
    EXPECT_EQ(r.closeAt(i), MISSING_VALUE_FLOAT);
  }
  EXPECT_EQ(r.startDate().value, jan(2));
  EXPECT_EQ(r.hasClose, 1);
  EXPECT_EQ(r.flatRecordCount, s.flatRecordCount);
}

TEST_F(PriceFile, FilesThatAreNotPriceFilesOrAreNewerAreRefusedWithAMessage) {
  {
    Security s;
    s.name = "kept";
    std::vector<uint8_t> wrong;
    {
      VArchiver w;
      w.openMemoryWrite();
      Security probe;
      w.putObject(&probe);
      w.close();
      wrong = w.bytes();
    }
    // The first long of the security's record is its tag: spoil it.
    const uint8_t tag[4] = {0x21, 0x11, 0x78, 0x87};
    auto t = std::search(wrong.begin(), wrong.end(), std::begin(tag), std::end(tag));
    ASSERT_NE(t, wrong.end());
    *t = 0x22;
    EXPECT_FALSE(readArchive(s, wrong));
    EXPECT_EQ(s.name.str(), "kept");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("not a price file"), std::string::npos) << boxes[0];
  }
  {
    // A version above the current one.
    VArchiver w;
    w.openMemoryWrite();
    Security probe;
    w.putObject(&probe);
    w.close();
    std::vector<uint8_t> bytes = w.bytes();
    const uint8_t version[5] = {'L', 24, 0, 0, 0};
    auto v = std::search(bytes.begin(), bytes.end(), std::begin(version), std::end(version));
    ASSERT_NE(v, bytes.end());
    v[1] = 25;
    boxes.clear();
    Security s;
    s.name = "kept";
    EXPECT_FALSE(readArchive(s, bytes));
    EXPECT_EQ(s.name.str(), "kept");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("version 25"), std::string::npos) << boxes[0];
  }
}

TEST_F(PriceFile, AFileCutShortLeavesNoMoreRecordsThanTheColumnsHold) {
  // Cut anywhere after the stored record count, whole and range reads stop
  // part-way; the security then claims no record that it does not hold.
  Security s;
  fillDaily(s, 10);
  s.expandTo(10);
  const std::vector<uint8_t> bytes = archiveOf(s);
  for (size_t cut = bytes.size() / 4; cut < bytes.size(); cut += 7) {
    SCOPED_TRACE(cut);
    const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
    for (bool range : {false, true}) {
      Security r;
      if (range) {
        r.loadFrom = Date(jan(4));
        r.loadTo = Date(jan(10));
      }
      boxes.clear();
      if (readArchive(r, part)) continue;
      EXPECT_LE(uint32_t(r.recordCount), r.capacity());
    }
  }
}

// The damaged forms of a price file of 784 daily records with a gap (so that
// its empty-record table holds an entry): cut short, sectors of 512 zero
// bytes, a record block longer than its own bytes, an empty-record table
// whose count or element size is wrong. Each with what a reader should say
// of it.
struct DamagedForm {
  std::string what;
  std::vector<uint8_t> bytes;
};

// The first long item of a value after from, or npos.
size_t findLong(const std::vector<uint8_t>& b, int32_t value, size_t from = 0) {
  const uint8_t want[5] = {'L', uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  const auto at = std::search(b.begin() + std::ptrdiff_t(from), b.end(), want, want + 5);
  return at == b.end() ? std::string::npos : size_t(at - b.begin());
}

void setLong(std::vector<uint8_t>& b, size_t at, int32_t value) { std::memcpy(&b[at + 1], &value, 4); }

std::vector<DamagedForm> damagedForms(std::vector<uint8_t>* whole) {
  Security s;
  fillDaily(s, 782);
  put(s, rec(weekday(783), 90.0f, 91.0f, 89.0f, 90.5f, 5));  // a gap: one empty record
  s.expandTo(uint32_t(s.recordCount));
  const std::vector<uint8_t> good = archiveOf(s);
  if (whole) *whole = good;
  std::vector<DamagedForm> out;
  for (size_t cut = 40; cut < good.size(); cut += good.size() / 23)
    out.push_back({"cut short at " + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(cut))});
  for (size_t at = 0; at < good.size(); at += 512) {
    std::vector<uint8_t> b = good;
    std::fill(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(std::min(b.size(), at + 512)), 0);
    out.push_back({"sector at " + std::to_string(at) + " zeroed", b});
  }
  {
    // The block's own count (the second long of the record count) beyond its bytes.
    std::vector<uint8_t> b = good;
    const size_t stored = findLong(b, s.recordCount);
    const size_t block = findLong(b, s.recordCount, stored + 1);
    EXPECT_NE(block, std::string::npos);
    if (block != std::string::npos) {
      setLong(b, block, s.recordCount + 7);
      out.push_back({"a record block count beyond its blocks", b});
    }
  }
  const uint8_t name[] = {'V', 'C', 'o', 'n', 't', 'a', 'i', 'n', 'e', 'r'};
  const auto table = std::search(good.begin(), good.end(), name, name + 10);
  EXPECT_NE(table, good.end());
  if (table != good.end()) {
    // After the name: the record length (4 bytes), then the count and the
    // element size as longs.
    const size_t count = size_t(table - good.begin()) + 10 + 4;
    std::vector<uint8_t> b = good;
    setLong(b, count, 100000);
    out.push_back({"an empty-record table counting more than it holds", b});
    b = good;
    setLong(b, count + 5, 5);
    out.push_back({"an empty-record table of 5-byte entries", b});
  }
  return out;
}

TEST_F(PriceFile, ARefusedReadLeavesTheSecurityAsItWasOrEmpty) {
  for (const DamagedForm& form : damagedForms(nullptr)) {
    SCOPED_TRACE(form.what);
    for (bool heldRecords : {false, true}) {
      SCOPED_TRACE(heldRecords ? "into a security with records" : "into a new security");
      Security r;
      if (heldRecords) {
        fillDaily(r, 1000, "GE", "General");
        r.expandTo(1000);
      }
      const int32_t countBefore = r.recordCount;
      const uint32_t capacityBefore = r.capacity();
      const std::string symbolBefore = r.symbol.str();
      boxes.clear();
      if (readArchive(r, form.bytes)) continue;  // zeros where any value will do
      const bool asBefore =
          r.recordCount == countBefore && r.capacity() == capacityBefore && r.symbol.str() == symbolBefore;
      const bool empty = r.recordCount == 0 && r.capacity() == 0 && r.emptyRecordCount() == 0;
      EXPECT_TRUE(asBefore || empty) << r.recordCount << " records, capacity " << r.capacity();
      // Every access by the count stays inside the columns.
      PriceRecord last = r.recordAt(r.recordCount - 1).values();
      if (r.recordCount > 0) {
        EXPECT_EQ(last.date, r.dateAt(r.recordCount - 1));
      }
      for (int32_t i = 0; i < r.recordCount; ++i) ASSERT_NE(r.dateAt(i), MISSING_DATE_VALUE) << i;
      // And what it holds saves and reads back whole.
      r.filePath = data("saved.SEC");
      ASSERT_EQ(r.save(nullptr), 0);
      Security back(data("saved.SEC").c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
      ASSERT_EQ(back.isLoaded, 1);
      EXPECT_EQ(back.recordCount, r.recordCount);
    }
  }
}

TEST_F(PriceFile, ADamagedPriceFileSaysOnceWhichFileAndWhy) {
  std::vector<uint8_t> whole;
  const std::vector<DamagedForm> forms = damagedForms(&whole);
  tmp.write("data/good0001.SEC", std::string(whole.begin(), whole.end()));
  const std::string path = data("dmg0001.SEC");
  auto reasonOf = [](const std::string& what) -> std::string {
    if (what.rfind("cut short", 0) == 0) return "cut short";
    if (what == "sector at 0 zeroed") return "is not a price file";
    if (what.find("record") != std::string::npos) return "record table is damaged";
    return "";  // where the zeros fall decides
  };
  int told = 0;
  for (const DamagedForm& form : forms) {
    SCOPED_TRACE(form.what);
    tmp.write("data/dmg0001.SEC", std::string(form.bytes.begin(), form.bytes.end()));
    boxes.clear();
    Security s(path.c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
    if (s.isLoaded) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ++told;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(path), std::string::npos) << boxes[0];
    const std::string reason = reasonOf(form.what);
    if (!reason.empty()) {
      EXPECT_NE(boxes[0].find(reason), std::string::npos) << boxes[0];
    }

    // The header read of the index says it once as well, when it refuses.
    boxes.clear();
    Security header;
    SecurityListItem entry;
    const int16_t read = header.readHeader(path.c_str(), &entry, 1, 0);
    EXPECT_EQ(boxes.size(), read ? 0u : 1u);

    // And the program goes on: the next file reads without a word.
    boxes.clear();
    Security good(data("good0001.SEC").c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
    EXPECT_EQ(good.isLoaded, 1);
    EXPECT_EQ(good.recordCount, 784);
    EXPECT_TRUE(boxes.empty());
  }
  EXPECT_GT(told, 20);

  // In batch work the message goes to the event status log, not to a box.
  app::StatusMonitors monitors;
  app::StatusMonitors::setMain(&monitors);
  const int16_t wasQuiet = SetMsgBoxQuiet(1);
  tmp.write("data/dmg0001.SEC", std::string(forms[0].bytes.begin(), forms[0].bytes.end()));
  boxes.clear();
  Security quiet(path.c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
  SetMsgBoxQuiet(wasQuiet);
  app::StatusMonitors::setMain(nullptr);
  EXPECT_EQ(quiet.isLoaded, 0);
  EXPECT_TRUE(boxes.empty());
  auto* log = dynamic_cast<app::StatusLineList*>(monitors.eventMonitor());
  ASSERT_NE(log, nullptr);
  ASSERT_EQ(log->lines().size(), 1u);
  EXPECT_NE(log->lines()[0].find("cut short"), std::string::npos) << log->lines()[0];
}

// ---- older versions, written here item by item --------------------------------------

struct Fixture {
  int version;
  const char* symbol;
};

DateValue stored(DateValue v, int version) {
  return version < 20 ? v - OLD_DATE_VALUE_SHIFT : v;  // version 21 too keeps the current form
}

void writeOldFile(VArchiver& a, int v) {
  const int ev = v == 21 ? 19 : v;
  const int n = 4;
  a << int32_t(SECURITY_FILE_TAG) << int32_t(v);
  Date written(jan(1));
  a.putObject(&written, 1);
  VPathString cd;
  VString name("Old Timer"), symbol("-OLDAB");
  Date start(jan(2)), end(weekday(n - 1));
  if (ev >= 13) a.putObject(&cd);
  a.putObject(&name);
  a.putObject(&symbol);
  a.putObject(&start);
  a.putObject(&end);
  if (ev >= 19) a << int32_t(3);  // a type of its own, not the guess
  if (ev >= 17) a << 55.0 << 1.0 << 2.5 << 0.5 << stored(jan(3), v) << stored(jan(4), v);
  if (ev >= 16) a << int32_t(0) << int32_t(0);
  if (ev >= 11) {
    Date h(jan(5)), f(jan(5));
    a.putObject(&h);
    a.putObject(&f);
  }
  if (ev >= 24) a << int32_t(777);
  a << int32_t(MASK_WEEKDAYS) << int32_t(0) << int32_t(n);
  if (ev == 16) a << 55.0 << 1.0 << 2.5 << 0.5 << stored(jan(3), v) << stored(jan(4), v);
  if (ev >= 10 && ev <= 15) a << 55.0 << 1.0 << 2.5;
  VContainer empty(ev >= 23 ? 8 : 6);
  a.putObject(&empty);
  if (ev >= 20) {
    a << int32_t(0) << int32_t(1) << int32_t(1) << int32_t(1);
    a << int32_t(n) << int32_t(4);
    std::vector<uint32_t> dates, vol;
    std::vector<float> close, open, high, low;
    for (int k = 0; k < n; ++k) {
      dates.push_back(weekday(k));
      vol.push_back(uint32_t(10 * k));
      close.push_back(20.0f + float(k));
      open.push_back(19.0f + float(k));
      high.push_back(21.0f + float(k));
      low.push_back(18.0f + float(k));
    }
    for (const void* p : {static_cast<const void*>(dates.data()), static_cast<const void*>(vol.data()),
                          static_cast<const void*>(close.data()), static_cast<const void*>(open.data()),
                          static_cast<const void*>(high.data()), static_cast<const void*>(low.data())})
      a.put(p, size_t(n) * 4);
  } else {
    a << int32_t(n) << int32_t(28);
    std::vector<uint8_t> block;
    for (int k = 0; k < n; ++k) {
      PriceRecord r;
      r.date = stored(weekday(k), v);
      r.volume = 10 * k;
      r.open = 19.0f + float(k);
      r.close = 20.0f + float(k);
      r.high = 21.0f + float(k);
      r.low = 18.0f + float(k);
      r.openInterest = k == 2 ? 9 : MISSING_VALUE;
      uint8_t b[28];
      r.toBytes(b);
      block.insert(block.end(), b, b + 28);
    }
    a.put(block.data(), block.size());
  }
  if (ev >= 7) {
    a << int32_t(1) << int32_t(1) << int32_t(1) << int32_t(1) << int32_t(1) << int32_t(0);
    a << int32_t(ev <= 17 ? 0x10003 : 3);  // only the low 16 bits count up to version 17
  }
  if (ev >= 12) a << int32_t(0);
  if (ev >= 15) a << int32_t(0);
}

TEST_F(PriceFile, EveryOlderVersionReadsIntoTheCurrentFields) {
  for (int v : {24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6}) {
    SCOPED_TRACE("version " + std::to_string(v));
    const int ev = v == 21 ? 19 : v;
    VArchiver w;
    w.openMemoryWrite();
    // A security's record, under its class name, in the old layout.
    struct Writer : Security {
      int version = 0;
      void putTo(VArchiver& a) override { writeOldFile(a, version); }
    } writer;
    writer.version = v;
    w.putObject(&writer);
    ASSERT_TRUE(w.close());

    Security r;
    ASSERT_TRUE(readArchive(r, w.bytes()));
    ASSERT_EQ(r.recordCount, 4);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(r.dateAt(k), weekday(k)) << k;
      EXPECT_EQ(r.closeAt(k), 20.0f + float(k));
      EXPECT_EQ(r.openAt(k), 19.0f + float(k));
      EXPECT_EQ(r.volumeAt(k), 10 * k);
    }
    EXPECT_EQ(r.name.str(), "Old Timer");
    EXPECT_EQ(r.securityType(), ev >= 19 ? 3 : 7);  // below 19 the guess from "-OLDAB"
    EXPECT_EQ(r.lastChangeTime, ev >= 24 ? 777u : weekday(3));
    // Open interest only in the old record block (a record that carries it).
    EXPECT_EQ(r.openIntAt(2), ev < 20 ? 9 : MISSING_VALUE);
    // Summaries as stored from version 10, recomputed below.
    EXPECT_EQ(r.lastClose, ev >= 10 ? 55.0f : 23.0f);
    EXPECT_EQ(r.lastEpsValue, ev >= 10 ? 2.5f : NO_FUNDAMENTAL_VALUE);
    if (ev >= 16) {
      EXPECT_EQ(r.lastEpsDate, jan(3));
      EXPECT_EQ(r.lastDividendValue, 0.5f);
    }
    EXPECT_EQ(r.fundamentalHistoryDate.value, ev >= 11 ? jan(5) : jan(1));
    // The flags: as stored from version 8 (with the low 16 bits of the flat
    // count up to 17), counted from the records below.
    EXPECT_EQ(r.flatRecordCount, ev >= 8 ? 3 : 0);
    EXPECT_EQ(r.hasOpenInterest, ev >= 8 ? 0 : 1);
    EXPECT_EQ(r.hasHigh, 1);
  }
}

}  // namespace
