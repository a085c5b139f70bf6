// Quote pages without a server: the page-type table, field lists, rows and
// their numbers, the repaint queue, entitlements as a connection, new rights
// and destruction meet them, ranked lists, and the page archive of every
// version.
#include "realtime/watchpage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/afx_file.h"
#include "realtime/archive_bytes.h"
#include "rt/dataservicerights.h"
#include "shell/printing/column_info.h"
#include "shell/printing/column_settings.h"

namespace {

// Takes the bytes in the host's own order, which gives the record's little-endian form on a
// little-endian host.
std::string le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// An entitlement record: every kind with its limit and as many units left.
void grant(const std::vector<std::pair<uint32_t, uint32_t>>& limits) {
  // The same pairs are written twice, first as the units left and then as the limits. {3, 5} alone
  // gives nine words, 0 1 3 5 1 3 5 0 4, and then "Plan": 40 bytes in all.
  std::string pairs;
  for (auto& [kind, limit] : limits) pairs += le32(kind) + le32(limit);
  const std::string n = le32(static_cast<uint32_t>(limits.size()));
  const std::string record = le32(0) + n + pairs + n + pairs + le32(0) + le32(4) + "Plan";
  // Dropping the rights first keeps units taken under an earlier grant from carrying over into
  // this one.
  g_appDataServiceRights.Reset();
  ASSERT_EQ(g_appDataServiceRights.SetFromServer(record.data(), record.size()), 1);
}

class Owner : public CWatchPageOwner {
 public:
  // Does the routing a document would do: the row is noted in any case, but goes into the page's
  // paint queue only while that page is current. With current left null, no row is queued from
  // here.
  void OnRowChanged(CWatchPage* page, CWatchObj* row) override {
    changed.push_back(row);
    if (page == current) page->MarkRowDirty(row);
  }
  bool IsCurrentPage(const CWatchPage* page) const override { return page == current; }
  void ShowPage(int tabIndex, int force) override { shown.push_back({tabIndex, force}); }
  void ResetGrid() override { ++resets; }
  void PaintRow(CWatchObj* row) override { painted.push_back(row->m_rowNumber); }
  void SetPageTitle(const char* title) override { this->title = title; }

  CWatchPage* current = nullptr;
  std::vector<CWatchObj*> changed;
  std::vector<std::pair<int, int>> shown;
  std::vector<int> painted;
  int resets = 0;
  std::string title;
};

class WatchPageTest : public ::testing::Test {
 protected:
  // Pages copy their columns from these global lists, so the lists have to exist before page() is
  // called.
  void SetUp() override {
    g_appDataServiceRights.Reset();
    app::BuildOptionColumnDefaults(app::columnLists().options);
    app::BuildSymbolColumnDefaults(app::columnLists().custom);
    app::BuildRankColumnDefaults(app::columnLists().ranking);
  }
  void TearDown() override { g_appDataServiceRights.Reset(); }

  // A page of the type with rows of the symbols, numbered 1, 2, 3...
  std::unique_ptr<CWatchPage> page(int32_t type, std::vector<const char*> symbols = {}) {
    auto p = std::make_unique<CWatchPage>();
    p->m_pageType = type;
    // Dow 30, type 25, is not a ranked type and so gets the symbol columns, like a custom page.
    if (type == CWatchPage::kOptions)
      p->UseOptionColumns();
    else if (CWatchPage::IsRankedPageType(type))
      p->UseRankColumns();
    else
      p->UseSymbolColumns();
    int n = 1;
    for (const char* s : symbols) p->SetRowSymbol(n++, s, 0, 0);
    return p;
  }
};

std::vector<int> numbers(const CWatchPage& p) {
  std::vector<int> out;
  for (int i = 0; i < p.RowCount(); ++i) out.push_back(p.GetRow(i)->m_rowNumber);
  return out;
}

std::vector<int> queued(CWatchPage& p) {
  std::vector<int> out;
  // Position 0 means an empty queue, so the walk must not be started with it. Otherwise
  // GetNextQueuedRow moves the position on and returns null at the end.
  int pos = p.GetFirstQueuedRow();
  if (pos == 0) return out;
  while (CWatchObj* row = p.GetNextQueuedRow(pos)) out.push_back(row->m_rowNumber);
  return out;
}

TEST(WatchPageTypes, TwentyOneTypesWithTheirPageLimits) {
  const WatchPageType* t = CWatchPage::PageTypes();
  ASSERT_EQ(CWatchPage::kPageTypeCount, 21);
  for (int i = 0; i < CWatchPage::kPageTypeCount; ++i) {
    // The types run without a gap from 23 to 43, so an entry's place in the table is its type
    // minus 23. The first, the custom page, is the one with default selection 1.
    EXPECT_EQ(t[i].type, 23 + i);
    EXPECT_EQ(t[i].defaultSelection, i == 0 ? 1 : 0);
    EXPECT_LE(std::strlen(t[i].name), 50u);
    EXPECT_LE(std::strlen(t[i].description), 100u);
  }
  struct {
    int32_t type;
    const char* name;
    const char* description;
    ServiceLimit limit;
  } cases[] = {
      {23, "Custom Page", "A blank quote page for you to enter your securities", SERVICE_CUSTOM_PAGES},
      {24, "Options Page", "A quote page listing all options for a security", SERVICE_OPTION_PAGES},
      {25, "Dow 30", "Dow Jones Industrial Average", SERVICE_DOW30_PAGES},
      {26, "NYSE % Gainers", "NYSE securities with the most positive percentage gain per share", SERVICE_RANKED_PAGES},
      {32, "NASDAQ % Gainers", "NASDAQ securities with the most positive percentage gain per share",
       SERVICE_RANKED_PAGES},
      {43, "AMEX Most Active - Volume", "AMEX securities with the largest volume of shares traded",
       SERVICE_RANKED_PAGES},
  };
  for (auto& c : cases) {
    const WatchPageType* e = CWatchPage::FindPageType(c.type);
    ASSERT_NE(e, nullptr) << c.type;
    EXPECT_STREQ(e->name, c.name);
    EXPECT_STREQ(e->description, c.description);
    EXPECT_EQ(CDataServiceRights::GetServiceLimitFromPageType(c.type), c.limit);
  }
  // 22 and 44 lie just outside the table and must give null rather than a neighbouring entry.
  EXPECT_EQ(CWatchPage::FindPageType(22), nullptr);
  EXPECT_EQ(CWatchPage::FindPageType(44), nullptr);
}

// Rebuilds the expected list by the rule: a fixed head, then the primary and secondary field of
// every shown column in list order. Fields that are not positive or already listed are left out,
// so a field from the head is not asked for twice.
TEST_F(WatchPageTest, FieldListsStartFixedAndAddEachShownColumnOnce) {
  for (int32_t type : {23, 25, 24, 30}) {
    auto p = page(type);
    // Each byte is one field number. The length is passed so that the copy does not depend on a
    // terminating zero.
    const std::string fields(p->GetFields().GetString(), static_cast<size_t>(p->GetFields().GetLength()));
    std::string head = "\x01\x3a\x03\x08";
    if (type == 23 || type == 25) head += "\x02\x04\x05\x0f";
    ASSERT_GE(fields.size(), head.size()) << type;
    EXPECT_EQ(fields.substr(0, head.size()), head) << type;
    std::string expected = head;
    for (POSITION pos = p->m_columns.GetHeadPosition(); pos;) {
      auto* col = static_cast<CColumnInfo*>(p->m_columns.GetNext(pos));
      if (!col->m_shown) continue;
      for (int32_t f : {col->m_primaryField, col->m_secondaryField})
        if (f > 0 && expected.find(static_cast<char>(f)) == std::string::npos) expected += static_cast<char>(f);
    }
    EXPECT_EQ(fields, expected) << type;
    // At least one shown column must add a field beyond the head, otherwise the comparison above
    // would prove little.
    EXPECT_GT(fields.size(), head.size()) << type;
  }
}

TEST_F(WatchPageTest, PagesCopyTheDefaultColumnsWithTheirWidths) {
  auto alarmOf = [](CWatchPage& p) -> CColumnInfo* {
    for (POSITION pos = p.m_columns.GetHeadPosition(); pos;) {
      auto* c = static_cast<CColumnInfo*>(p.m_columns.GetNext(pos));
      if (c->m_id == CWatchPage::kAlarmColumn) return c;
    }
    return nullptr;
  };
  auto widthOf = [](const CObList& list, uint16_t id) -> int {
    for (POSITION pos = list.GetHeadPosition(); pos;) {
      auto* c = static_cast<CColumnInfo*>(list.GetNext(pos));
      if (c->m_id == id) return c->m_width;
    }
    // A width no column has, so a missing column cannot pass for a real one.
    return -999;
  };
  auto custom = page(23), options = page(24);
  ASSERT_NE(alarmOf(*options), nullptr) << "option pages get the Alarm column, hidden";
  EXPECT_EQ(alarmOf(*options)->m_shown, 0);
  // The hidden Alarm column brings the options list to the same number of columns as the symbol
  // list.
  EXPECT_EQ(options->m_columns.GetCount(), custom->m_columns.GetCount());
  EXPECT_EQ(widthOf(custom->m_columns, app::kTimeColumnId), 4024);
  // The result tells whether the width changed, so setting 777 a second time returns false.
  EXPECT_TRUE(custom->SetColumnWidth(1, 777));
  EXPECT_FALSE(custom->SetColumnWidth(1, 777));
}

// A known number replaces the symbol of that row and ignores the flags passed along, while an
// unknown one appends a row that takes them. Numbers may have gaps: after the call with 7 the page
// holds 1, 2 and 7.
TEST_F(WatchPageTest, RowSymbolsAreSetOnTheirNumberOrAppended) {
  auto p = page(23, {"IBM", "MSFT"});
  CWatchObj* first = p->GetRow(0);
  EXPECT_EQ(p->SetRowSymbol(1, "AAPL", 1, 1), first) << "the row of that number takes the symbol";
  EXPECT_EQ(std::string(first->GetSymbol()), "AAPL");
  EXPECT_EQ(first->m_disabled, 0) << "the row keeps its own disabled flag";
  CWatchObj* label = p->SetRowSymbol(7, "Banks", 1, 1);
  EXPECT_EQ(p->RowCount(), 3);
  EXPECT_EQ(label->m_rowNumber, 7);
  EXPECT_EQ(label->m_disabled, 1);
  EXPECT_EQ(label->m_disableOnClose, 0);
  EXPECT_TRUE(label->GetFlags() & RTSec_Base::kExcluded) << "a label is never requested";
  EXPECT_TRUE(p->ContainsRow(label));
  CWatchObj stranger("X", 1, nullptr);
  EXPECT_FALSE(p->ContainsRow(&stranger));
  RTSec_Base* made = p->OnSecCreateNew();
  // The new row is numbered by the count, 3 + 1 = 4, not by the highest number, 7.
  EXPECT_EQ(static_cast<CWatchObj*>(made)->m_rowNumber, 4);
  EXPECT_EQ(static_cast<CWatchObj*>(made)->m_page, p.get());
  // OnSecCreateNew does not add the row to the page, so the caller has to free it.
  delete made;
}

// The queue is kept by row index: indexes 3, 1 and 4 are marked in that order and come out as 1,
// 3, 4, which are the row numbers 2, 4 and 5.
TEST_F(WatchPageTest, MarkingARowTwiceKeepsOneEntryAndTheWalkGoesInGridOrder) {
  Owner owner;
  auto p = page(23, {"A", "B", "C", "D", "E"});
  p->m_doc = &owner;
  p->MarkRowDirty(p->GetRow(3));
  p->MarkRowDirty(p->GetRow(3));
  EXPECT_EQ(p->QueuedCount(), 1u);
  p->MarkRowDirty(p->GetRow(1));
  p->MarkRowDirty(p->GetRow(4));
  EXPECT_EQ(p->LowestQueuedIndex(), 1u);
  EXPECT_EQ(queued(*p), (std::vector<int>{2, 4, 5}));
  p->PaintQueuedRows();
  EXPECT_EQ(owner.painted, (std::vector<int>{2, 4, 5}));
  // Painting does not empty the queue: rows 2 and 5 are still there after row 4 is taken out.
  // Whoever paints has to clear it.
  p->UnmarkRow(p->GetRow(3));
  EXPECT_EQ(queued(*p), (std::vector<int>{2, 5}));
  p->ClearDirtyRows();
  EXPECT_EQ(p->GetFirstQueuedRow(), 0);
  // The page is cut off from its owner before it is taken down, so that nothing done from here on
  // calls back into it.
  p->m_doc = nullptr;
  p->DeleteColumns();
}

TEST_F(WatchPageTest, DeletingRowTwoOfThreeRenumbersAndRepaintsAll) {
  auto p = page(23, {"A", "B", "C"});
  // The row is put into both the changed-row set and the paint queue before it goes. Both hold
  // rows by reference, and an entry left behind would lead to a deleted row.
  p->QueueRow(p->GetRow(1));
  p->MarkRowDirty(p->GetRow(1));
  p->DeleteRowNumber(2);
  ASSERT_EQ(p->RowCount(), 2);
  EXPECT_EQ(std::string(p->GetRow(1)->GetSymbol()), "C");
  EXPECT_EQ(numbers(*p), (std::vector<int>{1, 2}));
  EXPECT_EQ(queued(*p), (std::vector<int>{1, 2}));
  EXPECT_EQ(p->HasChangedRows(), 0u) << "the deleted row left the changed-row set";
  // 7 sets the three lowest repaint bits: a row whose number moved is drawn completely anew.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(p->GetRow(i)->m_repaint, 7) << i;

  p->ClearDirtyRows();
  // Inserting a number makes room but creates no row: C moves from 2 to 3 and number 2 stays free.
  // With 9 there is no row at or after the number, so no row is renumbered or queued.
  p->InsertRowNumber(2);
  EXPECT_EQ(numbers(*p), (std::vector<int>{1, 3}));
  EXPECT_EQ(queued(*p), (std::vector<int>{1, 3}));
  p->ClearDirtyRows();
  p->InsertRowNumber(9);
  EXPECT_EQ(queued(*p), std::vector<int>{}) << "nothing moved, nothing repainted";
}

// No page is current here, so the owner merely notes the change and the test fills the changed-row
// set itself. A row queued twice is held once.
TEST_F(WatchPageTest, RowsChangedElsewhereWaitInTheChangedRowSet) {
  Owner owner;
  auto p = page(23, {"A", "B"});
  p->m_doc = &owner;
  const double price = 12.5;
  p->GetRow(1)->ReqSecCallback(0, 0, 4, 7, const_cast<double*>(&price));
  EXPECT_EQ(owner.changed, (std::vector<CWatchObj*>{p->GetRow(1)}));
  p->QueueRow(p->GetRow(1));
  p->QueueRow(p->GetRow(1));
  // The answer is a mask of all ones or 0, not the number of waiting rows.
  EXPECT_EQ(p->HasChangedRows(), 0xFFFFFFFFu);
  POSITION pos = p->GetFirstChangedRow();
  EXPECT_EQ(p->GetNextChangedRow(pos), p->GetRow(1));
  // The position turns null together with the return of the last row, so a caller tests it before
  // asking for the next one.
  EXPECT_EQ(pos, nullptr);
  p->QueueAllRows();
  // Takes one row out of the set and leaves the others, so the walk finds row 0 alone.
  p->RemoveMapping(p->GetRow(1));
  pos = p->GetFirstChangedRow();
  EXPECT_EQ(p->GetNextChangedRow(pos), p->GetRow(0));
  EXPECT_EQ(pos, nullptr);
  p->m_doc = nullptr;
  p->DeleteColumns();
}

TEST_F(WatchPageTest, AQueuedRowHoldingItsOwnersFlagsIsNotAnnouncedAgainUntilItLeavesTheQueue) {
  Owner owner;
  auto p = page(23, {"A", "B"});
  p->m_doc = &owner;
  owner.current = p.get();
  CWatchObj* row = p->GetRow(1);
  auto update = [&](double price) { row->ReqSecCallback(0, 0, 4, 7, &price); };
  struct Case {
    uint8_t promised;  // the owner's queued-row flags
    int announced;     // notices of three updates, the row queued after the first
  };
  // An update is kept quiet while the row is queued and already holds every flag in
  // m_queuedRowFlags. With no flags promised all three updates are announced. With the values and
  // reformat flags the first update sets them and the next two stay quiet.
  for (const Case c : {Case{0, 3}, Case{CWatchObj::kRepaintValues | CWatchObj::kRepaintReformat, 1},
                       Case{CWatchObj::kRepaintFormat | CWatchObj::kRepaintValues | CWatchObj::kRepaintReformat, 3}}) {
    SCOPED_TRACE(static_cast<int>(c.promised));
    owner.m_queuedRowFlags = c.promised;
    owner.changed.clear();
    p->ClearDirtyRows();
    row->m_repaint = 0;
    for (double price : {10.0, 10.5, 11.0}) update(price);
    // The owner here never sets the format flag: a promise of it is never
    // kept, so every update is announced.
    EXPECT_EQ(static_cast<int>(owner.changed.size()), c.announced);
    EXPECT_EQ(queued(*p), std::vector<int>{2});
    EXPECT_EQ(row->GetField(4)->m_double, 11.0) << "every update reaches its cell";
  }
  // Out of the queue (painted), the next update is announced again.
  owner.m_queuedRowFlags = CWatchObj::kRepaintValues | CWatchObj::kRepaintReformat;
  // Taken out of the queue, the row must be announced once more, or it would not be painted again.
  // 12.0 is announced and queues the row; 12.5 is then held back.
  p->UnmarkRow(row);
  owner.changed.clear();
  update(12.0);
  update(12.5);
  EXPECT_EQ(owner.changed, std::vector<CWatchObj*>{row});
  EXPECT_EQ(queued(*p), std::vector<int>{2});
  p->m_doc = nullptr;
  p->DeleteColumns();
}

// ----- Entitlements -------------------------------------------------------------

TEST_F(WatchPageTest, ConnectionChecksEveryRowAgainstTheUniverses) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> limits;
    std::vector<int32_t> denials;
    int32_t state;
  } cases[] = {
      {"no universe limits", {{3, 5}}, {0, 0, 0}, 0},
      {"two open quotes", {{3, 5}, {5, 2}}, {0, 0, 5}, 0},
      {"two symbols a day", {{3, 5}, {0x80000000u, 2}}, {0, 0, 4}, 0},
      {"no custom page left", {{3, 0}, {5, 2}}, {1, 1, 1}, 1},
  };
  for (const Case& c : cases) {
    grant(c.limits);
    Owner owner;
    auto p = page(23, {"IBM", "MSFT", "AAPL"});
    p->m_doc = &owner;
    owner.current = p.get();
    p->OnServerConnect();
    std::vector<int32_t> got;
    for (int i = 0; i < 3; ++i) got.push_back(p->GetRow(i)->m_denial);
    EXPECT_EQ(got, c.denials) << c.what;
    EXPECT_EQ(p->m_state, c.state) << c.what;
    for (int i = 0; i < 3; ++i) {
      // For a disabled page only the denial of its rows is checked, not their excluded flag.
      if (c.state == 1) continue;
      EXPECT_EQ((p->GetRow(i)->GetFlags() & RTSec_Base::kExcluded) != 0, c.denials[static_cast<size_t>(i)] != 0)
          << c.what << " row " << i;
    }
    if (c.state == 1) {
      EXPECT_EQ(owner.title, "Quote List - Disabled") << c.what;
      EXPECT_EQ(owner.resets, 1) << c.what;
      EXPECT_EQ(p->m_holdsPageUnit, 0);
    } else {
      EXPECT_EQ(p->m_holdsPageUnit, 1) << c.what;
      // The page takes one unit of the five, which leaves 4.
      EXPECT_EQ(g_appDataServiceRights.GetCurrentUsage(SERVICE_CUSTOM_PAGES), 4u) << c.what;
      const bool denied = c.denials[2] != 0;
      // Admitted rows raise no notice at connection, so the single entry is the denied third row,
      // marked for a full repaint.
      EXPECT_EQ(owner.changed.size(), denied ? 1u : 0u) << c.what << ": denied rows are told";
      if (denied) {
        EXPECT_EQ(owner.changed[0]->m_repaint, 7) << c.what;
      }
    }
    if (c.limits.size() > 1 && c.limits[1].first == 5 && c.state == 0) {
      // Just the two admitted rows count as open quotes; the denied one takes no place.
      EXPECT_EQ(g_appDataServiceRights.GetQuoteUniverseSize(), 2) << c.what;
    }
    p->m_doc = nullptr;
    p->DeleteColumns();
    // Destroying the page must return what it took and no more. Where the limit was 0 the page
    // held no unit, so the count has to stay at 0 instead of rising to 1.
    p.reset();
    EXPECT_EQ(g_appDataServiceRights.GetCurrentUsage(SERVICE_CUSTOM_PAGES), c.limits[0].second)
        << c.what << ": the unit came back";
    EXPECT_EQ(g_appDataServiceRights.GetQuoteUniverseSize(), 0) << c.what << ": the quotes came back";
  }
}

// Follows the counts through the page's life. Connecting takes custom pages from 3 to 2, ranked
// pages from 2 to 1, and two open quotes for the custom rows. Disconnecting returns everything, so
// the counts are 3, 2 and 0 again.
TEST_F(WatchPageTest, PageUnitsComeBackOnDisconnectionNewRightsAndDestructionToWhereTheyStarted) {
  grant({{3, 3}, {2, 2}, {5, 10}});
  Owner owner;
  auto custom = page(23, {"IBM", "MSFT"});
  auto ranked = page(26);
  for (CWatchPage* p : {custom.get(), ranked.get()}) p->m_doc = &owner;
  owner.current = ranked.get();
  ranked->m_tabIndex = 2;
  custom->OnServerConnect();
  ranked->OnServerConnect();
  EXPECT_EQ(g_appDataServiceRights.GetCurrentUsage(SERVICE_CUSTOM_PAGES), 2u);
  EXPECT_EQ(g_appDataServiceRights.GetCurrentUsage(SERVICE_RANKED_PAGES), 1u);
  EXPECT_EQ(g_appDataServiceRights.GetQuoteUniverseSize(), 2);
  EXPECT_EQ(owner.shown, (std::vector<std::pair<int, int>>{{2, 1}})) << "the current ranked page is shown again";
  EXPECT_EQ(ranked->m_needsRefresh, 1);

  for (CWatchPage* p : {custom.get(), ranked.get()}) p->OnServerDisconnect();
  EXPECT_EQ(custom->m_state, CWatchPage::kNotConnected);
  EXPECT_EQ(ranked->m_state, CWatchPage::kNotConnected);
  EXPECT_EQ(g_appDataServiceRights.GetCurrentUsage(SERVICE_CUSTOM_PAGES), 3u);
  EXPECT_EQ(g_appDataServiceRights.GetCurrentUsage(SERVICE_RANKED_PAGES), 2u);
  EXPECT_EQ(g_appDataServiceRights.GetQuoteUniverseSize(), 0);

  // New rights while not connected: the pages wait.
  for (CWatchPage* p : {custom.get(), ranked.get()}) {
    // The hold is cleared by hand before the page hears of new rights. Since it is not connected,
    // it must not take a unit yet; that is left to the next OnServerConnect.
    p->m_holdsPageUnit = 0;
    p->OnRightsChanged();
    EXPECT_EQ(p->m_state, CWatchPage::kNotConnected);
    EXPECT_EQ(p->m_holdsPageUnit, 0);
  }
  custom->OnServerConnect();
  EXPECT_EQ(g_appDataServiceRights.GetCurrentUsage(SERVICE_CUSTOM_PAGES), 2u);
  for (CWatchPage* p : {custom.get(), ranked.get()}) {
    p->m_doc = nullptr;
    p->DeleteColumns();
  }
  custom.reset();
  ranked.reset();
  // The custom page was connected again and gives its unit back, 2 to 3. The ranked page held
  // none, so its count must stay at 2: returning a unit twice would show here as 3.
  EXPECT_EQ(g_appDataServiceRights.GetCurrentUsage(SERVICE_CUSTOM_PAGES), 3u);
  EXPECT_EQ(g_appDataServiceRights.GetCurrentUsage(SERVICE_RANKED_PAGES), 2u);
  EXPECT_EQ(g_appDataServiceRights.GetQuoteUniverseSize(), 0);
}

// A disconnection turns other pages to kNotConnected, but a page refused for its limit keeps
// kDisabled.
TEST_F(WatchPageTest, ARankedPageOverItsLimitIsDisabledForGood) {
  grant({{2, 0}});
  Owner owner;
  auto p = page(30);
  p->m_doc = &owner;
  p->OnServerConnect();
  EXPECT_EQ(p->m_state, CWatchPage::kDisabled);
  EXPECT_EQ(p->m_holdsPageUnit, 0);
  EXPECT_EQ(owner.resets, 1);
  p->OnServerDisconnect();
  EXPECT_EQ(p->m_state, CWatchPage::kDisabled);
  p->m_doc = nullptr;
  p->DeleteColumns();
}

// ----- Ranked lists -----------------------------------------------------------

TEST_F(WatchPageTest, ARankedListClearsTheRowsAndTakesItsTimeFromTheEndRecord) {
  auto p = page(32, {"OLD1", "OLD2"});
  // The old rows are placed in both the changed-row set and the paint queue, because clearing the
  // rows must empty these too.
  p->QueueAllRows();
  p->MarkRowDirty(p->GetRow(0));
  p->OnSecListStart(10);
  EXPECT_EQ(p->RowCount(), 0);
  EXPECT_EQ(p->HasChangedRows(), 0u);
  EXPECT_EQ(p->QueuedCount(), 0u);
  const uint32_t t = 1700049600u;  // the server's seconds
  uint32_t end = t;
  p->OnSecListStop(&end);
  // The subtraction is made in unsigned 32-bit numbers and wraps: 1700049600 - 2082978496 gives
  // 3912038400. A wider or signed type would change the value that is converted. The date is also
  // checked by its parts below, apart from this formula.
  EXPECT_EQ(p->m_listTime, dateValueFromJulian(static_cast<DateValue>(t - 2082978496u)));
  EXPECT_EQ(p->m_listReceived, 1);
  int month = 0, day = 0, year = 0;
  decomposeDateValue(p->m_listTime, month, day, year);
  EXPECT_EQ(year, 2023);
  EXPECT_EQ(month, 11);
  EXPECT_EQ(day, 15);
  // A list without an end record has no time: not the server's day 0.
  p->OnSecListStop(nullptr);
  EXPECT_EQ(p->m_listTime, 0u);
  // An end record of 0 counts as no time, just like a missing record.
  end = 0;
  p->OnSecListStop(&end);
  EXPECT_EQ(p->m_listTime, 0u);

  auto custom = page(23, {"KEEP"});
  custom->OnSecListStart(3);
  custom->OnSecListStop(&end);
  EXPECT_EQ(custom->RowCount(), 1) << "symbol pages keep their rows";
  EXPECT_EQ(custom->m_listReceived, 0);
}

// ----- The archive ------------------------------------------------------------

using realtimetest::bytesOf;
using realtimetest::load;
using realtimetest::store;

// A page as older versions wrote it, with rows of the given numbers.
std::string oldPage(int32_t version, int32_t type, std::vector<int32_t> rowNumbers, bool alarmShown = false,
                    bool symbolPage = true, bool optionsPage = false) {
  CMemFile mem;
  {
    CArchive ar(&mem, CArchive::store);
    ar << version << CString("Old") << int32_t{0} << type << int32_t{1};
    CObList cols;
    // The symbol-page list carries the Alarm column.
    if (alarmShown)
      app::BuildSymbolColumnDefaults(cols);
    else
      app::BuildOptionColumnDefaults(cols);
    if (alarmShown) {
      CColumnInfo* alarm = nullptr;
      for (POSITION pos = cols.GetHeadPosition(); pos;) {
        auto* c = static_cast<CColumnInfo*>(cols.GetNext(pos));
        if (c->m_id == CWatchPage::kAlarmColumn) alarm = c;
      }
      EXPECT_NE(alarm, nullptr);
      if (!alarm) return {};
      // Moves the Alarm column to position 2 while the shown positions stay 1, 2, 3 and so on. If
      // it is already shown, the gap it leaves is closed first; then the others from 2 on move up.
      // With Alarm hidden, positions 1, 2, 3 become 1, 3, 4.
      if (alarm->m_shown)
        for (POSITION pos = cols.GetHeadPosition(); pos;) {
          auto* c = static_cast<CColumnInfo*>(cols.GetNext(pos));
          if (c->m_shown && c->m_position > alarm->m_position) --c->m_position;
        }
      alarm->m_shown = 1;
      alarm->m_position = 2;
      for (POSITION pos = cols.GetHeadPosition(); pos;) {
        auto* c = static_cast<CColumnInfo*>(cols.GetNext(pos));
        if (c != alarm && c->m_shown && c->m_position >= 2) ++c->m_position;
      }
    }
    cols.Serialize(ar);
    // Everything stays alive until the archive closes: it knows objects by address.
    CObList rows;
    // Symbol and options pages store rows and ranked pages do not, so a page written with the
    // wrong choice would be misread from here on.
    if (symbolPage) {
      const char* symbols[] = {"AAA", "BBB", "CCC", "DDD"};
      for (size_t i = 0; i < rowNumbers.size(); ++i) {
        auto* r = new CWatchObj(symbols[i], rowNumbers[i], nullptr);
        // Gives every row one action, so a later test can see whether loading keeps or drops it.
        r->AddAlertAction(42);
        rows.AddTail(r);
      }
      rows.Serialize(ar);
    }
    // The underlying symbol exists from version 2 on; a version 1 options page loads with none.
    if (optionsPage && version >= 2) ar << CString("ibm");
    ar.Close();
    app::DeleteColumnList(cols);
    for (POSITION pos = rows.GetHeadPosition(); pos;) {
      auto* r = static_cast<CWatchObj*>(rows.GetNext(pos));
      // Marks the row as denied, which keeps it out of the quote universe when it is destroyed.
      r->m_denial = CWatchObj::kPageLimit;
      delete r;
    }
  }
  return bytesOf(mem);
}

TEST_F(WatchPageTest, ARoundTripAtVersionFiveKeepsNameTypeColumnsRowsAndUnderlying) {
  auto p = page(23, {"IBM", "MSFT"});
  p->m_name = "Tech";
  p->m_defaultSelection = 1;
  p->m_relayoutPending = 1;
  p->GetRow(1)->m_highAlertPrice = 99.5;
  const std::string bytes = store(*p);
  int32_t version = 0;
  std::memcpy(&version, bytes.data(), 4);
  EXPECT_EQ(version, 5);
  CWatchPage back;
  load(back, bytes);
  EXPECT_EQ(std::string(back.m_name), "Tech");
  EXPECT_EQ(back.m_pageType, 23);
  EXPECT_EQ(back.m_defaultSelection, 1);
  EXPECT_EQ(back.m_relayoutPending, 1);
  // The connection state and the page unit belong to a running session, so a loaded page starts
  // without them.
  EXPECT_EQ(back.m_state, CWatchPage::kNotConnected);
  EXPECT_EQ(back.m_holdsPageUnit, 0);
  ASSERT_EQ(back.RowCount(), 2);
  EXPECT_EQ(std::string(back.GetRow(1)->GetSymbol()), "MSFT");
  EXPECT_EQ(back.GetRow(1)->m_highAlertPrice, 99.5);
  // The rows have to point at the page that loaded them, not at the one they were stored from.
  EXPECT_EQ(back.GetRow(1)->m_page, &back);
  EXPECT_EQ(back.SubscribeFlag(), 1);
  EXPECT_EQ(back.m_columns.GetCount(), p->m_columns.GetCount());
  EXPECT_EQ(store(back), bytes);

  auto opt = page(24);
  opt->m_underlying = "IBM";
  opt->m_name = "Options - IBM";
  CWatchPage optBack;
  load(optBack, store(*opt));
  EXPECT_EQ(std::string(optBack.m_underlying), "IBM");
  // This text differs from the description in the page-type table, so an options page does not
  // take it from there when it is loaded.
  EXPECT_EQ(std::string(optBack.m_description), "Options listing");
  EXPECT_EQ(optBack.RowCount(), 0);

  auto ranked = page(33);
  CWatchPage rankedBack;
  load(rankedBack, store(*ranked));
  EXPECT_EQ(rankedBack.m_pageType, 33);
  EXPECT_EQ(std::string(rankedBack.m_description), "NASDAQ securities with the most negative percentage loss per share");
  for (CWatchPage* q : {&back, &optBack, &rankedBack}) q->DeleteColumns();
}

// Before version 4 the type was numbered differently: 0 becomes 23, 19 becomes 24, and 7 and 18
// gain 25 to become 32 and 43. From version 4 on the stored number is taken as it is, so 7 stays 7
// even though it is not in the table.
TEST_F(WatchPageTest, OlderPagesFillWhatTheyLack) {
  struct Case {
    int32_t version, storedType, type;
    bool symbolPage, optionsPage;
  } cases[] = {
      {3, 19, 24, true, true}, {3, 7, 32, false, false}, {3, 0, 23, true, false}, {3, 18, 43, false, false},
      {4, 7, 7, false, false}, {4, 25, 25, true, false}, {1, 19, 24, true, true},
  };
  for (const Case& c : cases) {
    CWatchPage p;
    load(p, oldPage(c.version, c.storedType, {1, 2}, false, c.symbolPage, c.optionsPage));
    EXPECT_EQ(p.m_pageType, c.type) << c.version << "/" << c.storedType;
    if (c.type == 24) {
      EXPECT_EQ(std::string(p.m_underlying), c.version >= 2 ? "ibm" : "") << c.version;
    }
    p.DeleteColumns();
  }
}

// One shared number is enough to renumber the whole page: 3, 3, 9 becomes 1, 2, 3, and the 9
// changes too. Gaps alone are no reason for it.
TEST_F(WatchPageTest, RowsThatShareANumberAreRenumberedInStoredOrder) {
  CWatchPage p;
  load(p, oldPage(5, 23, {3, 3, 9}));
  EXPECT_EQ(numbers(p), (std::vector<int>{1, 2, 3}));
  CWatchPage q;
  load(q, oldPage(5, 23, {3, 7, 9}));
  EXPECT_EQ(numbers(q), (std::vector<int>{3, 7, 9})) << "distinct numbers stay";
  p.DeleteColumns();
  q.DeleteColumns();
}

TEST_F(WatchPageTest, AnOptionsPageLosesItsAlarmColumnAndItsRowsActions) {
  CWatchPage p;
  load(p, oldPage(5, 24, {1, 2}, true, true, true));
  std::vector<int32_t> positions;
  CColumnInfo* alarm = nullptr;
  for (POSITION pos = p.m_columns.GetHeadPosition(); pos;) {
    auto* c = static_cast<CColumnInfo*>(p.m_columns.GetNext(pos));
    if (c->m_id == CWatchPage::kAlarmColumn) alarm = c;
    if (c->m_shown) positions.push_back(c->m_position);
  }
  ASSERT_NE(alarm, nullptr) << "the normalisation adds it back";
  EXPECT_EQ(alarm->m_shown, 0);
  // The columns are listed in their own order, not by position, so the positions are sorted before
  // checking that they run 1, 2, 3 with no gap where Alarm stood.
  std::sort(positions.begin(), positions.end());
  for (size_t i = 0; i < positions.size(); ++i) EXPECT_EQ(positions[i], static_cast<int32_t>(i + 1));
  for (int i = 0; i < p.RowCount(); ++i) EXPECT_EQ(p.GetRow(i)->GetAlertActionCount(), 0);

  // The same rows on a custom page are the counter-check: their action has to survive loading.
  CWatchPage custom;
  load(custom, oldPage(5, 23, {1}));
  EXPECT_EQ(custom.GetRow(0)->GetAlertActionCount(), 1) << "custom rows keep theirs";
  p.DeleteColumns();
  custom.DeleteColumns();
}

TEST_F(WatchPageTest, VersionZeroSixAndTruncatedPagesFailCleanly) {
  for (int32_t version : {0, 6}) {
    CWatchPage p;
    try {
      load(p, oldPage(version, 23, {1}));
      ADD_FAILURE() << version;
    } catch (CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::badSchema) << version;
    }
    // A failed read may already have brought in columns, so they are released in this case as
    // well.
    p.DeleteColumns();
  }
  const std::string whole = oldPage(5, 23, {1, 2, 3});
  // The first cut ends inside the four bytes of the version, the last one three bytes before the
  // end of the page.
  for (size_t cut : {size_t{3}, size_t{20}, whole.size() / 2, whole.size() - 3}) {
    CWatchPage p;
    bool threw = false;
    try {
      load(p, whole.substr(0, cut));
    } catch (...) {
      threw = true;
    }
    EXPECT_TRUE(threw) << cut;
    p.DeleteColumns();
  }
}

// Storing the columns first makes the archive know their addresses, so the column added to the row
// list is written as a mere reference. On loading, that reference gives a column object the page
// already has in its column list. The row list must refuse it as the wrong class: kept as a row,
// it would be freed once with the rows and again with the columns.
TEST_F(WatchPageTest, ARowListThatNamesAColumnIsRefusedAndNothingIsFreedTwice) {
  CMemFile mem;
  {
    CArchive ar(&mem, CArchive::store);
    ar << int32_t{5} << CString("Bad") << int32_t{0} << int32_t{23} << int32_t{0};
    CObList cols;
    app::BuildSymbolColumnDefaults(cols);
    cols.Serialize(ar);
    CObList rows;
    CWatchObj row("IBM", 1, nullptr);
    row.m_denial = CWatchObj::kPageLimit;
    rows.AddTail(&row);
    rows.AddTail(cols.GetHead());  // a reference back to a column
    rows.Serialize(ar);
    ar.Close();
    app::DeleteColumnList(cols);
  }
  CWatchPage p;
  try {
    load(p, bytesOf(mem));
    ADD_FAILURE() << "read";
  } catch (CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::badClass);
  }
  // The valid first row must not stay on the page either: the row list is taken over whole or not
  // at all.
  EXPECT_EQ(p.RowCount(), 0);
  p.DeleteColumns();
}

}  // namespace
