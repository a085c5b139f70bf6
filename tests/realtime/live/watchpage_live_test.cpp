// Quote pages logged on to a real stand-in data server through the real
// client library: streaming fields into the cells of a custom page, the
// Dow 30 in one request, ranked lists that clear and refill with the time of
// their end record, entitlements the server sends, the end-of-day state,
// and a dropped connection.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "live_server.h"
#include "platform/mfc/afx_file.h"
#include "realtime/watchpage.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "shell/printing/column_info.h"
#include "shell/printing/column_settings.h"

namespace {

using clienttest::DataServer;

using livetest::kServerTime;

// What a quote-list document does with its pages when the server speaks.
class LiveDoc : public CWatchPageOwner, public RTServer_Event {
 public:
  LiveDoc() { RTServer::addEventListener(*this); }
  ~LiveDoc() {
    RTServer::removeEventListener(*this);
    for (CWatchPage* p : pages) {
      p->m_doc = nullptr;
      p->DeleteColumns();
    }
  }
  LiveDoc(const LiveDoc&) = delete;
  LiveDoc& operator=(const LiveDoc&) = delete;

  // The two branches end in different sets. MarkRowDirty feeds the queue that QueuedCount and
  // GetNextQueuedRow show, while QueueRow puts the row in the set behind HasChangedRows, so a page
  // in the background gathers its changes apart from that queue.
  void OnRowChanged(CWatchPage* page, CWatchObj* row) override {
    if (page == current)
      page->MarkRowDirty(row);
    else
      page->QueueRow(row);
  }
  bool IsCurrentPage(const CWatchPage* page) const override { return page == current; }
  void ShowPage(int, int) override {}
  void ResetGrid() override {}
  void PaintRow(CWatchObj*) override {}
  void SetPageTitle(const char*) override {}

  void OnServerConnect(int) override {
    ++connects;
    for (CWatchPage* p : pages) p->OnServerConnect();
  }
  void OnServerDisconnect() override {
    ++disconnects;
    for (CWatchPage* p : pages) p->OnServerDisconnect();
    // The figures are taken here, right after the pages have reacted, because the client may log
    // on again by itself before the test gets to look. The states stand in the order in which the
    // pages were added.
    statesAtDisconnect.clear();
    for (CWatchPage* p : pages) statesAtDisconnect.push_back(p->m_state);
    customUnitsAtDisconnect = g_appDataServiceRights.GetCurrentUsage(SERVICE_CUSTOM_PAGES);
    rankedUnitsAtDisconnect = g_appDataServiceRights.GetCurrentUsage(SERVICE_RANKED_PAGES);
    quotesAtDisconnect = g_appDataServiceRights.GetQuoteUniverseSize();
  }
  // The flags of all pages are dropped before the first page reacts, so that none still counts as
  // a holder from the old record while units of the new one are handed out.
  void OnRightsChanged() override {
    ++rights;
    for (CWatchPage* p : pages) p->m_holdsPageUnit = 0;  // the new record counts afresh
    for (CWatchPage* p : pages) p->OnRightsChanged();
  }

  // Makes a page of the given type with the column set that belongs to it, binds it to this
  // document and fills its rows from the symbols. The caller's unique_ptr owns the page; the
  // document keeps a plain pointer for passing events on.
  CWatchPage* add(std::unique_ptr<CWatchPage>& page, int32_t type, std::vector<const char*> symbols = {}) {
    page = std::make_unique<CWatchPage>();
    page->m_pageType = type;
    page->m_doc = this;
    if (CWatchPage::IsRankedPageType(type))
      page->UseRankColumns();
    else
      page->UseSymbolColumns();
    // SetRowSymbol numbers rows from 1, whereas GetRow counts from 0: the first symbol goes to row
    // 1 and is read back with GetRow(0).
    int n = 1;
    for (const char* s : symbols) page->SetRowSymbol(n++, s, 0, 0);
    pages.push_back(page.get());
    return page.get();
  }

  std::vector<CWatchPage*> pages;
  // While this is null no page counts as current, and OnRowChanged sends the changes to QueueRow.
  CWatchPage* current = nullptr;
  int connects = 0, disconnects = 0, rights = 0;
  std::vector<int32_t> statesAtDisconnect;
  uint32_t customUnitsAtDisconnect = 0, rankedUnitsAtDisconnect = 0;
  // Starts at -1 so that an expected 0 shows that the disconnect handler really read the value.
  int quotesAtDisconnect = -1;
};

class WatchPageLive : public livetest::LiveServerTest {
 protected:
  // New entitlements from the server, waited for.
  void rights(LiveDoc& doc, const std::string& list) {
    // The count before the command is the mark to wait past, since a test may send entitlements
    // more than once. The list holds pairs of service and limit: 3 is the custom pages, 2 the
    // ranked pages and 5 the quote symbols.
    const int before = doc.rights;
    ASSERT_TRUE(server->command("rights " + list));
    ASSERT_TRUE(nettest::pumpUntil([&] { return doc.rights > before; })) << server->transcript();
  }
  static bool hasPrice(const CWatchObj* row) {
    // Field 4 is read as the price. GetField gives null for a row without cells, such as a denied
    // one, and that counts as no price.
    const CWatchField* f = row->GetField(4);
    return f && f->m_hasValue && f->m_double > 0;
  }

};

TEST_F(WatchPageLive, ACustomPageGetsStreamingFieldsIntoItsCellsAndQueuesItsChangedRows) {
  LiveDoc doc;
  std::unique_ptr<CWatchPage> page;
  CWatchPage* p = doc.add(page, CWatchPage::kCustom, {"IBM", "MSFT", "AAPL"});
  // Set before the request goes out, so that the first values already land in the queue of the
  // current page.
  doc.current = p;
  p->OnServerConnect();
  const std::string request = server->waitFor("REQUEST type=307");
  EXPECT_NE(request.find("count=3 symbols=IBM,MSFT,AAPL streaming=1"), std::string::npos) << request;
  ASSERT_TRUE(nettest::pumpUntil([&] { return hasPrice(p->GetRow(0)) && hasPrice(p->GetRow(1)) && hasPrice(p->GetRow(2)); }))
      << server->transcript();
  for (int i = 0; i < 3; ++i) {
    const CWatchField* symbol = p->GetRow(i)->GetField(1);
    ASSERT_NE(symbol, nullptr);
    ASSERT_NE(symbol->m_text, nullptr);
    EXPECT_EQ(std::string(symbol->m_text), std::string(p->GetRow(i)->GetSymbol()));
  }
  // At least a symbol and a price arrived for each row, yet a row stands in the queue once,
  // however many of its fields changed.
  EXPECT_EQ(p->QueuedCount(), 3u);
  p->ClearDirtyRows();
  ASSERT_TRUE(server->command("tick 5"));
  ASSERT_TRUE(nettest::pumpUntil([&] { return p->QueuedCount() == 3; })) << "the streaming updates queue the rows";
  std::vector<CWatchObj*> walk;
  // pos is the cursor of the walk: GetNextQueuedRow moves it on and returns null after the last
  // row. The rows are expected in page order.
  int pos = p->GetFirstQueuedRow();
  while (CWatchObj* row = p->GetNextQueuedRow(pos)) walk.push_back(row);
  EXPECT_EQ(walk, (std::vector<CWatchObj*>{p->GetRow(0), p->GetRow(1), p->GetRow(2)}));
  EXPECT_TRUE(hasPrice(p->GetRow(0)));

  // Not the current page: the rows wait in the changed-row set.
  doc.current = nullptr;
  // The queue is emptied first, so that the count of 0 below shows that the new changes went to
  // the other set.
  p->ClearDirtyRows();
  ASSERT_TRUE(server->command("tick 5"));
  ASSERT_TRUE(nettest::pumpUntil([&] { return p->HasChangedRows() != 0; }));
  EXPECT_EQ(p->QueuedCount(), 0u);
}

TEST_F(WatchPageLive, TheServersQuoteLimitDeniesTheThirdSymbolWhichIsNeverRequested) {
  LiveDoc doc;
  // Sent before the page exists, so that it meets these limits when it connects: five custom pages
  // and two quote symbols.
  rights(doc, "3=5 5=2");
  ASSERT_EQ(g_appDataServiceRights.GetEntitlementLimit(SERVICE_QUOTE_SYMBOLS), 2u);
  std::unique_ptr<CWatchPage> page;
  CWatchPage* p = doc.add(page, CWatchPage::kCustom, {"IBM", "MSFT", "AAPL"});
  p->OnServerConnect();
  EXPECT_EQ(p->GetRow(2)->m_denial, CWatchObj::kQuoteUniverse);
  EXPECT_EQ(p->GetRow(0)->m_denial, CWatchObj::kEntitled);
  const std::string request = server->waitFor("REQUEST type=307");
  // The blank after MSFT matters: it shows that the list ends there and that AAPL does not follow.
  EXPECT_NE(request.find("count=2 symbols=IBM,MSFT "), std::string::npos) << request;
  // GetCurrentUsage gives the units still free: the page has taken one of 5, so 4 are left.
  EXPECT_EQ(g_appDataServiceRights.GetCurrentUsage(SERVICE_CUSTOM_PAGES), 4u);
  ASSERT_TRUE(nettest::pumpUntil([&] { return hasPrice(p->GetRow(0)) && hasPrice(p->GetRow(1)); }));
  EXPECT_EQ(p->GetRow(2)->GetField(4), nullptr) << "the denied row has no cells";

  // New rights: the page's unit is taken from the new record.
  rights(doc, "3=1");
  // LiveDoc cleared the flag when the new rights came, and the page then took a unit again, this
  // time out of a limit of 1, which leaves 0.
  EXPECT_EQ(p->m_holdsPageUnit, 1);
  EXPECT_EQ(g_appDataServiceRights.GetCurrentUsage(SERVICE_CUSTOM_PAGES), 0u);
  // The limit is reached now: a second page is disabled.
  std::unique_ptr<CWatchPage> second;
  CWatchPage* q = doc.add(second, CWatchPage::kCustom, {"GE"});
  doc.current = q;
  q->OnServerConnect();
  // With no unit left the page as a whole is disabled, and its row carries the page's reason
  // instead of one about its own symbol.
  EXPECT_EQ(q->m_state, CWatchPage::kDisabled);
  EXPECT_EQ(q->GetRow(0)->m_denial, CWatchObj::kPageLimit);
}

TEST_F(WatchPageLive, ADow30PageAsksForItsThirtySymbolsInOneRequest) {
  LiveDoc doc;
  std::unique_ptr<CWatchPage> page;
  CWatchPage* p = doc.add(page, CWatchPage::kDow30);
  // No symbols were passed to add: RequestDow30 fills the thirty rows itself and sends their
  // request.
  p->RequestDow30();
  ASSERT_EQ(p->RowCount(), 30);
  const std::string request = server->waitFor("REQUEST type=307");
  EXPECT_NE(request.find("count=30 symbols=AA,ALD,AXP,BA,CAT,"), std::string::npos) << request;
  EXPECT_NE(request.find(",UTX,WMT,XON streaming=1"), std::string::npos) << request;
  for (int i = 0; i < 30; ++i) EXPECT_EQ(p->GetRow(i)->m_rowNumber, i + 1);
  ASSERT_TRUE(server->eventuallySaw("REQUEST type=307"));
  // One request only.
  const std::string all = server->transcript();
  size_t n = 0;
  // Each search starts one character past the last hit, so every occurrence in the transcript
  // counts. A request for each symbol would give 30 instead of 1.
  for (size_t at = all.find("REQUEST type=307"); at != std::string::npos; at = all.find("REQUEST type=307", at + 1)) ++n;
  EXPECT_EQ(n, 1u);
  ASSERT_TRUE(nettest::pumpUntil([&] { return hasPrice(p->GetRow(9)); })) << server->transcript();
}

TEST_F(WatchPageLive, ARankedPageClearsAndRefillsAndTakesItsListTimeFromTheEndRecord) {
  LiveDoc doc;
  std::unique_ptr<CWatchPage> page;
  CWatchPage* p = doc.add(page, 26);
  doc.current = p;
  p->SecRankedList('|', 2, -1, 0);
  // m_listReceived turns nonzero when the list's end record arrives, so the rows are counted once
  // the list is complete.
  ASSERT_TRUE(nettest::pumpUntil([&] { return p->m_listReceived != 0; })) << server->transcript();
  EXPECT_EQ(p->RowCount(), 10);
  int month = 0, day = 0, year = 0;
  decomposeDateValue(p->m_listTime, month, day, year);
  // Packs the date into one number for a single comparison: 2023 * 10000 + 11 * 100 + 15 =
  // 20231115.
  EXPECT_EQ(year * 10000 + month * 100 + day, 20231115);
  // The subtraction wraps in 32 bits: 1700049600 - 2082978496 is -382928896, which becomes
  // 3912038400 modulo 2^32. Without the inner cast the 64-bit kServerTime would give the negative
  // number first.
  EXPECT_EQ(p->m_listTime, dateValueFromJulian(static_cast<DateValue>(static_cast<uint32_t>(kServerTime) - 2082978496u)));
  for (int i = 0; i < p->RowCount(); ++i) {
    EXPECT_FALSE(std::string(p->GetRow(i)->GetSymbol()).empty()) << i;
    EXPECT_EQ(p->GetRow(i)->m_rowNumber, i + 1);
  }

  // The server's next list (every tenth step) replaces the rows.
  p->m_listReceived = 0;
  // Fills the changed-row set on purpose: the 0 checked below then shows that the new list emptied
  // it, not that it was empty all along.
  p->QueueAllRows();
  ASSERT_TRUE(server->command("tick 10"));
  ASSERT_TRUE(nettest::pumpUntil([&] { return p->m_listReceived != 0; })) << server->transcript();
  // Had the second list been appended to the first, there would be 20 rows.
  EXPECT_EQ(p->RowCount(), 10) << "cleared before it was filled again";
  EXPECT_EQ(p->HasChangedRows(), 0u);
  decomposeDateValue(p->m_listTime, month, day, year);
  EXPECT_EQ(year * 10000 + month * 100 + day, 20231115);
  EXPECT_GT(p->m_listTime, dateValueFromJulian(static_cast<DateValue>(static_cast<uint32_t>(kServerTime) - 2082978496u)))
      << "the later list carries a later time";
}

TEST_F(WatchPageLive, ADroppedConnectionDisablesThePagesGivesTheirUnitsBackAndTheNextConnectionRequestsAgain) {
  LiveDoc doc;
  // Two units for each kind of page and ten quote symbols. With one page of each kind connected,
  // one unit of each kind is left free; after the drop both counts are back at 2.
  rights(doc, "3=2 2=2 5=10");
  std::unique_ptr<CWatchPage> custom, ranked;
  CWatchPage* c = doc.add(custom, CWatchPage::kCustom, {"IBM", "MSFT"});
  CWatchPage* r = doc.add(ranked, 27);
  c->OnServerConnect();
  r->OnServerConnect();
  EXPECT_EQ(g_appDataServiceRights.GetCurrentUsage(SERVICE_CUSTOM_PAGES), 1u);
  EXPECT_EQ(g_appDataServiceRights.GetCurrentUsage(SERVICE_RANKED_PAGES), 1u);
  ASSERT_NE(server->waitFor("REQUEST type=307"), "");
  ASSERT_TRUE(nettest::pumpUntil([&] { return hasPrice(c->GetRow(0)); }));

  // The server drops the line; the client logs on again by itself and the
  // server sends its own plan again.
  ASSERT_TRUE(server->command("drop"));
  ASSERT_TRUE(nettest::pumpUntil([&] { return doc.disconnects == 1; })) << server->transcript();
  EXPECT_EQ(doc.statesAtDisconnect, (std::vector<int32_t>{CWatchPage::kNotConnected, CWatchPage::kNotConnected}));
  EXPECT_EQ(doc.customUnitsAtDisconnect, 2u);
  EXPECT_EQ(doc.rankedUnitsAtDisconnect, 2u);
  EXPECT_EQ(doc.quotesAtDisconnect, 0);
  // The document began to listen after the fixture's own logon, so a count of 1 is the automatic
  // reconnect. It gets a longer limit than the other waits because the client has to log on again
  // first.
  ASSERT_TRUE(nettest::pumpUntil([&] { return doc.connects == 1; }, 8000)) << server->transcript();
  const std::string again = server->waitFor("REQUEST type=307");
  EXPECT_NE(again.find("symbols=IBM,MSFT "), std::string::npos) << server->transcript();
  EXPECT_EQ(c->m_state, CWatchPage::kUsable);
  EXPECT_EQ(c->m_holdsPageUnit, 1);
  EXPECT_EQ(r->m_holdsPageUnit, 1);
}

TEST_F(WatchPageLive, APageReadWhileTheServerRunsItsNightlyJobDeniesItsRowsWithReasonThree) {
  LiveDoc doc;
  std::unique_ptr<CWatchPage> page;
  CWatchPage* p = doc.add(page, CWatchPage::kCustom, {"IBM", "MSFT"});
  p->SetRowSymbol(3, "Banks", 1, 0);
  // The page is written once and read twice from the same bytes, first while the nightly job runs
  // and then after it, so the two results differ by the server's state and not by the data.
  CMemFile mem;
  {
    CArchive ar(&mem, CArchive::store);
    p->Serialize(ar);
    // Close writes out what the archive still buffers, which has to happen before the file is
    // rewound and read.
    ar.Close();
  }
  ASSERT_TRUE(server->command("eod 1"));
  ASSERT_TRUE(nettest::pumpUntil([] { return RTServer::IsProcessingEOD() != 0; }));
  std::unique_ptr<CWatchPage> back = std::make_unique<CWatchPage>();
  mem.SeekToBegin();
  {
    CArchive ar(&mem, CArchive::load);
    back->Serialize(ar);
  }
  EXPECT_EQ(back->m_state, CWatchPage::kEndOfDay);
  EXPECT_EQ(back->m_holdsPageUnit, 0);
  ASSERT_EQ(back->RowCount(), 3);
  EXPECT_EQ(back->GetRow(0)->m_denial, CWatchObj::kEndOfDay);
  EXPECT_EQ(back->GetRow(1)->m_denial, CWatchObj::kEndOfDay);
  EXPECT_EQ(back->GetRow(2)->m_denial, CWatchObj::kEntitled) << "a label is no symbol";

  // Read once the job is over: the page takes its unit and the rows their universes.
  ASSERT_TRUE(server->command("eod 0"));
  ASSERT_TRUE(nettest::pumpUntil([] { return RTServer::IsProcessingEOD() == 0; }));
  rights(doc, "3=3 5=1");
  // Taken as a base instead of a fixed number, because the page p belongs to doc and may already
  // hold a unit of the new record.
  const uint32_t unitsBefore = g_appDataServiceRights.GetCurrentUsage(SERVICE_CUSTOM_PAGES);
  std::unique_ptr<CWatchPage> later = std::make_unique<CWatchPage>();
  mem.SeekToBegin();
  {
    CArchive ar(&mem, CArchive::load);
    later->Serialize(ar);
  }
  EXPECT_EQ(later->m_state, CWatchPage::kUsable);
  EXPECT_EQ(later->m_holdsPageUnit, 1);
  // The limit of one quote symbol is enough for IBM and leaves none for MSFT in the next row.
  EXPECT_EQ(later->GetRow(0)->m_denial, CWatchObj::kEntitled);
  EXPECT_EQ(later->GetRow(1)->m_denial, CWatchObj::kQuoteUniverse);
  // Neither page was added to doc, which looks after the columns of its own pages, so they are
  // deleted here.
  for (auto* q : {back.get(), later.get()}) q->DeleteColumns();
  // Of the two pages only later holds a unit, since back was read without one. Deleting the
  // columns does not return it; destroying the page does, as the check after the reset shows.
  EXPECT_EQ(g_appDataServiceRights.GetCurrentUsage(SERVICE_CUSTOM_PAGES), unitsBefore - 1);
  later.reset();
  EXPECT_EQ(g_appDataServiceRights.GetCurrentUsage(SERVICE_CUSTOM_PAGES), unitsBefore);
}

}  // namespace
