// Quote rows: cells by value type, the three alerts through the alert
// manager, and the row archive of every version.
#include "realtime/watchobj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/mfc/afx_file.h"
#include "realtime/alertconfig.h"
#include "realtime/alertmanager.h"

namespace {

// An action that notes what it was given; disables itself after the first
// alert when asked to.
struct Fired {
  uint32_t id;
  // Owned copies: the alert record holds its texts as pointers, and the tests read these entries
  // after Fire has returned.
  std::string label, name;
  float price, change;
  int32_t volume;
};
std::vector<Fired> g_fired;

class NotingAction : public CAlertConfig {
 public:
  explicit NotingAction(const char* name, int disable) : CAlertConfig(1, name, 0, disable), disable_(disable) {}
  // The result tells the row what to do with the action: 1 takes it off the row's list, 0 leaves
  // it there.
  int Fire(const ALERT_INFO* info) override {
    g_fired.push_back({m_id, info->description, info->name, info->price, info->change, info->volume});
    return disable_;
  }

 private:
  int disable_;
};

class Host : public CWatchRowHost {
 public:
  void RowChanged(CWatchObj* row) override { changed.push_back(row); }
  std::vector<CWatchObj*> changed;
};

class WatchRowTest : public ::testing::Test {
 protected:
  // The manager is global, so leftovers go first. The actions are handed over as raw pointers and
  // are not deleted here; their ids are read after they were added.
  void SetUp() override {
    g_fired.clear();
    g_alertManager.RemoveAll();
    auto* first = new NotingAction("First", 1);
    auto* second = new NotingAction("Second", 0);
    ASSERT_EQ(g_alertManager.AddAlertConfig(first), 1);
    ASSERT_EQ(g_alertManager.AddAlertConfig(second), 1);
    a = first->m_id;
    b = second->m_id;
    row.m_denial = CWatchObj::kPageLimit;  // never counted in the quote universe
  }
  void TearDown() override { g_alertManager.RemoveAll(); }
  // Feeds the row as the server would: field 4 with value type 7, a double. The volume below is
  // field 15 with type 1, an unsigned 32-bit number.
  void price(double p) { row.ReqSecCallback(0, 0, 4, 7, &p); }
  void volume(uint32_t v) { row.ReqSecCallback(0, 0, 15, 1, &v); }

  Host host;
  // The row keeps the address of host, so host has to stay declared above it.
  CWatchObj row{"IBM", 1, &host};
  uint32_t a = 0, b = 0;
};

// The value type decides how many bytes are read: types 3 and 11 take 16 bits, 5 takes 8, and 1
// and 9 take 32. Types 6, 12 and 0 store nothing. The values have their top bit set, so a signed
// read would show as a wrong number.
TEST(WatchField, SetStoresByValueType) {
  const uint16_t u16 = 65535;
  const uint8_t u8 = 200;
  const uint32_t u32 = 0xFFFFFFF0u;
  const double d = 123.25;
  const float f = 1.5f;
  const char* text = "Hello";
  struct Case {
    int32_t type;
    const void* data;
    bool has;
    uint32_t value;
  } cases[] = {{3, &u16, true, 65535}, {11, &u16, true, 65535}, {5, &u8, true, 200}, {1, &u32, true, 0xFFFFFFF0u},
               {9, &u32, true, 0xFFFFFFF0u}, {6, &u32, false, 0}, {12, &u32, false, 0}, {0, &u32, false, 0}};
  for (const Case& c : cases) {
    CWatchField cell;
    cell.Set(c.type, c.data);
    EXPECT_EQ(cell.m_hasValue, c.has) << c.type;
    if (c.has) {
      EXPECT_EQ(cell.m_value, c.value) << c.type;
    }
  }
  CWatchField cell;
  cell.Set(7, &d);
  EXPECT_EQ(cell.m_double, 123.25);
  cell.Set(8, &f);
  EXPECT_EQ(cell.AsFloat(), 1.5f);
  cell.Set(2, text);
  ASSERT_TRUE(cell.m_text);
  EXPECT_STREQ(cell.m_text, "Hello");
  // A type that stores nothing also empties the cell, so the text from the call before must not
  // stay behind.
  cell.Set(6, text);
  EXPECT_FALSE(cell.m_hasValue);
  EXPECT_EQ(cell.m_text, nullptr);
}

TEST_F(WatchRowTest, RepliesFillCellsAndTellThePage) {
  price(101.5);
  ASSERT_EQ(host.changed.size(), 1u);
  EXPECT_EQ(row.GetField(4)->m_double, 101.5);
  EXPECT_EQ(row.m_repaint, CWatchObj::kRepaintValues | CWatchObj::kRepaintReformat);
  uint32_t v = 7;
  row.ReqSecCallback(0, 0, 60, 1, &v);  // outside the cells: only the page hears
  EXPECT_EQ(row.GetField(60), nullptr);
  // GetNextField returns the cell at n and moves n on. Cell 59 is the last, so n becomes 60; the
  // next call finds nothing and sets n back to 0, ready for another walk.
  int n = 59;
  EXPECT_NE(row.GetNextField(n), nullptr);
  EXPECT_EQ(n, 60);
  EXPECT_EQ(row.GetNextField(n), nullptr);
  EXPECT_EQ(n, 0);
}

TEST_F(WatchRowTest, APriceEqualToTheLevelDoesNotFireAndReArms) {
  row.AddAlertAction(b);
  row.m_highAlertOn = 1;
  row.m_highAlertOnce = 0;
  row.m_highAlertPrice = 100.0;
  struct Step {
    double price;
    size_t firedSoFar;
    int fired;
  } steps[] = {{100.0, 0, 0}, {100.5, 1, 1}, {101.0, 1, 1}, {100.0, 1, 0}, {100.25, 2, 1}};
  for (const Step& s : steps) {
    price(s.price);
    row.CheckAlerts();
    EXPECT_EQ(g_fired.size(), s.firedSoFar) << s.price;
    EXPECT_EQ(row.m_highAlertFired, s.fired) << s.price;
  }
  EXPECT_EQ(g_fired.back().label, "High Price Alert");
}

// The once flags are left at their defaults here. 49 is below 50, so the low alert fires and goes
// off, but the action stays while the volume alert is on. When the high alert goes off as the last
// of the three, the action list is emptied.
TEST_F(WatchRowTest, OnceSwitchesTheAlertOffAndTheLastOneEmptiesTheActions) {
  row.AddAlertAction(b);
  row.m_lowAlertOn = 1;
  row.m_lowAlertPrice = 50.0;
  row.m_volumeAlertOn = 1;
  row.m_volumeAlertLevel = 1000;
  price(49.0);
  row.CheckAlerts();
  EXPECT_EQ(row.m_lowAlertOn, 0);
  EXPECT_EQ(row.GetAlertActionCount(), 1);  // the volume alert is still on
  volume(1001);
  row.CheckAlerts();
  ASSERT_EQ(g_fired.size(), 2u);
  EXPECT_EQ(g_fired[1].label, "Volume Alert");
  EXPECT_EQ(row.m_volumeAlertFired, 1);
  row.m_volumeAlertOn = 0;
  row.m_highAlertOn = 1;
  row.m_highAlertPrice = 10.0;
  row.CheckAlerts();  // 49 > 10, once: now all three are off
  EXPECT_EQ(row.m_highAlertOn, 0);
  EXPECT_EQ(row.GetAlertActionCount(), 0);
}

// The first action asks to be removed while the list is being worked through. The second must not
// be skipped by that, and it moves up to index 0 afterwards.
TEST_F(WatchRowTest, ADisablingFirstActionStillLetsTheSecondFireAndOnlyItLeaves) {
  row.AddAlertAction(a);
  row.AddAlertAction(b);
  row.m_highAlertOn = 1;
  row.m_highAlertOnce = 0;
  row.m_highAlertPrice = 10.0;
  price(11.0);
  row.CheckAlerts();
  ASSERT_EQ(g_fired.size(), 2u);
  EXPECT_EQ(g_fired[0].id, a);
  EXPECT_EQ(g_fired[1].id, b);
  EXPECT_EQ(row.FindAlertAction(a), -1);
  EXPECT_EQ(row.FindAlertAction(b), 0);
}

TEST_F(WatchRowTest, ARowWithoutActionsChecksNothing) {
  row.m_highAlertOn = 1;
  row.m_highAlertPrice = 10.0;
  price(11.0);
  row.CheckAlerts();
  EXPECT_TRUE(g_fired.empty());
  // With an action present, a fired alert would have been switched off by its default once flag;
  // still being on shows that the check was not made.
  EXPECT_EQ(row.m_highAlertOn, 1);
}

TEST_F(WatchRowTest, TheAlertRecordOfARowWithoutValuesSaysMissing) {
  CWatchObj::AlertTexts texts;
  const ALERT_INFO info = row.MakeAlertInfo("High Price Alert", texts);
  // -32080 is the marker for a missing value, used alike for the price, the change and the volume.
  EXPECT_EQ(info.price, -32080.0f);
  EXPECT_EQ(info.change, -32080.0f);
  EXPECT_EQ(info.volume, -32080);
  EXPECT_STREQ(info.name, "IBM");
  EXPECT_STREQ(info.alertType, "Quote Alert");
  EXPECT_EQ(info.workspace, nullptr);
  price(20.0);
  const float change = 1.5f;
  row.ReqSecCallback(0, 0, 5, 8, const_cast<float*>(&change));
  const ALERT_INFO full = row.MakeAlertInfo("x", texts);
  EXPECT_EQ(full.price, 20.0f);
  // The change is worked out from the two cells: price 20.0 minus 1.5 in field 5 gives 18.5.
  EXPECT_EQ(full.change, 18.5f);
}

// ----- The row archive ------------------------------------------------------------------

std::string store(CWatchObj& row) {
  CMemFile mem;
  {
    CArchive ar(&mem, CArchive::store);
    row.Serialize(ar);
    ar.Close();
  }
  const auto size = static_cast<size_t>(mem.GetLength());
  std::string out(size, '\0');
  // Storing leaves the position at the end of the file, so it has to go back before reading.
  mem.SeekToBegin();
  mem.Read(out.data(), static_cast<UINT>(size));
  return out;
}

void load(CWatchObj& row, const std::string& bytes) {
  CMemFile mem;
  mem.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  mem.SeekToBegin();
  CArchive ar(&mem, CArchive::load);
  // A failing Serialize throws out of this helper, which is how the tests for bad versions see the
  // error.
  row.Serialize(ar);
}

// Hand-made rows of older versions.
std::string oldRow(int32_t version, const char* symbol) {
  CMemFile mem;
  {
    CArchive ar(&mem, CArchive::store);
    ar << version << CString(symbol);
    // The entered text was added in version 4 but stands right after the symbol, not at the end,
    // so a reader must check the version in the middle of the row.
    if (version >= 4) ar << CString("entered");
    ar << int32_t{3} << 1.0 << 2.0 << DWORD{500} << int32_t{1} << int32_t{1} << int32_t{0} << int32_t{0} << int32_t{1}
       << int32_t{0};
    // One alert action with id 7, written as a count and then the ids.
    ar.WriteCount(1);
    ar << DWORD{7};
    if (version >= 2) ar << 0.5f;
    if (version >= 3) ar << BYTE{'C'};
    if (version >= 5) ar << int32_t{1};
    ar.Close();
  }
  std::string out(static_cast<size_t>(mem.GetLength()), '\0');
  mem.SeekToBegin();
  mem.Read(out.data(), static_cast<UINT>(out.size()));
  return out;
}

TEST(WatchRowArchive, RoundTripAtVersionFive) {
  CWatchObj row("MSFT", 4, nullptr);
  row.m_denial = CWatchObj::kPageLimit;
  row.m_enteredText = "msft";
  row.m_highAlertPrice = 30.5;
  row.m_volumeAlertLevel = 12345;
  row.m_highAlertOn = 1;
  row.m_lowAlertOnce = 0;
  row.AddAlertAction(9);
  row.AddAlertAction(3);
  row.m_callPut = 'P';
  const std::string bytes = store(row);
  int32_t version;
  std::memcpy(&version, bytes.data(), 4);
  EXPECT_EQ(version, 5);
  CWatchObj back;
  back.m_denial = CWatchObj::kPageLimit;
  load(back, bytes);
  EXPECT_EQ(std::string(back.GetSymbol()), "MSFT");
  EXPECT_EQ(std::string(back.m_enteredText), "msft");
  EXPECT_EQ(back.m_rowNumber, 4);
  EXPECT_EQ(back.m_highAlertPrice, 30.5);
  EXPECT_EQ(back.m_volumeAlertLevel, 12345u);
  EXPECT_EQ(back.m_highAlertOn, 1);
  EXPECT_EQ(back.m_lowAlertOnce, 0);
  EXPECT_EQ(back.GetAlertActionCount(), 2);
  // The ids 9 and 3 come back in the order they were added, not sorted.
  EXPECT_EQ(back.GetAlertAction(1), 3);
  EXPECT_EQ(back.m_callPut, 'P');
  EXPECT_EQ(back.m_disableOnClose, 0);
  EXPECT_EQ(store(back), bytes);
}

// Without stored text the entered text takes the symbol, and without a stored letter the call/put
// mark is '?'. Before version 5 the disabled state is unknown: the row loads enabled with
// m_disableOnClose set. Version 5 brings the state itself.
TEST(WatchRowArchive, OlderVersionsFillWhatTheyLack) {
  struct Case {
    int32_t version;
    const char* entered;
    float reserved;
    char callPut;
    int32_t disabled, disableOnClose;
  } cases[] = {{1, "IBM", 0.0f, '?', 0, 1}, {2, "IBM", 0.5f, '?', 0, 1}, {3, "IBM", 0.5f, 'C', 0, 1},
               {4, "entered", 0.5f, 'C', 0, 1}, {5, "entered", 0.5f, 'C', 1, 0}};
  for (const Case& c : cases) {
    CWatchObj row;
    row.m_denial = CWatchObj::kPageLimit;
    load(row, oldRow(c.version, "IBM"));
    EXPECT_EQ(std::string(row.m_enteredText), c.entered) << c.version;
    EXPECT_EQ(row.m_reserved, c.reserved) << c.version;
    EXPECT_EQ(row.m_callPut, c.callPut) << c.version;
    EXPECT_EQ(row.m_disabled, c.disabled) << c.version;
    EXPECT_EQ(row.m_disableOnClose, c.disableOnClose) << c.version;
    // The flag bit 0x02 has to follow m_disabled after loading, not just when the row is disabled
    // later.
    EXPECT_EQ((row.GetFlags() & 0x02) != 0, c.disabled != 0) << c.version;
    EXPECT_EQ(row.GetAlertAction(0), 7) << c.version;
  }
}

TEST(WatchRowArchive, VersionZeroAndSixAreBadSchema) {
  for (int32_t version : {0, 6}) {
    CWatchObj row;
    row.m_denial = CWatchObj::kPageLimit;
    try {
      load(row, oldRow(version, "IBM"));
      ADD_FAILURE() << version;
    } catch (CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::badSchema) << version;
    }
  }
}

// The first close settles the state that the old file could not tell. It disables the row, sets
// its flag bit, asks for a format repaint and clears m_disableOnClose, so this happens once.
TEST(WatchRowArchive, AVersionThreeRowIsDisabledByItsFirstClose) {
  CWatchObj row;
  row.m_denial = CWatchObj::kPageLimit;
  load(row, oldRow(3, "IBM"));
  row.OnSecClosed();
  EXPECT_EQ(row.m_disabled, 1);
  EXPECT_EQ(row.m_disableOnClose, 0);
  EXPECT_NE(row.GetFlags() & 0x02, 0);
  EXPECT_NE(row.m_repaint & CWatchObj::kRepaintFormat, 0);
}

}  // namespace
