// The quote-list document without a server: its ".wtc" file of every
// version, the page operations and the server events.
#include "realtime/watchdoc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/mfc/afx_file.h"
#include "realtime/archive_bytes.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "rt/dataservicerights.h"
#include "shell/printing/column_info.h"
#include "shell/printing/column_settings.h"
#include "realtime/workspace.h"
#include "shell/program_settings.h"

namespace {

// Copies the four bytes as they lie in memory, so 3 becomes 03 00 00 00 on a little-endian host.
// The explicit length keeps the zero bytes in the string.
std::string le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

class WatchDocTest : public ::testing::Test {
 protected:
  // The rights and the default column lists are global. The lists must be built before a page
  // calls one of its Use...Columns methods, which copy from them.
  void SetUp() override {
    g_appDataServiceRights.Reset();
    app::BuildOptionColumnDefaults(app::columnLists().options);
    app::BuildSymbolColumnDefaults(app::columnLists().custom);
    app::BuildRankColumnDefaults(app::columnLists().ranking);
  }
  void TearDown() override { g_appDataServiceRights.Reset(); }
  // Answers every box and keeps its text (the client library cannot be
  // bound here, and says so).
  std::vector<std::string> boxes;
  // The lambda writes to boxes, so boxes has to be declared before this member: it is then built
  // first and destroyed last.
  platform::ScopedModalResponder answer{[this](const platform::ModalRequest& q) -> INT_PTR {
    boxes.push_back(q.text);
    return IDOK;
  }};
};

// A document of three pages: a custom page of two rows, an options page and
// a ranked page; the second is current.
void fill(CWatchDoc& doc) {
  // The pages are handed to m_pages as raw pointers and no test deletes them afterwards; the
  // document's list is their one holder.
  auto* custom = new CWatchPage;
  custom->m_pageType = CWatchPage::kCustom;
  custom->m_name = "Tech";
  custom->m_doc = &doc;
  custom->UseSymbolColumns();
  custom->SetRowSymbol(1, "IBM", 0, 0);
  custom->SetRowSymbol(2, "MSFT", 0, 0);
  auto* options = new CWatchPage;
  options->m_pageType = CWatchPage::kOptions;
  options->m_name = "Options - IBM";
  options->m_underlying = "IBM";
  options->m_doc = &doc;
  options->UseOptionColumns();
  auto* ranked = new CWatchPage;
  ranked->m_pageType = 36;
  ranked->m_name = "NASDAQ Most Active - Trades";
  ranked->m_doc = &doc;
  ranked->UseRankColumns();
  int tab = 1;
  // Tabs count from 1 while GetPage counts from 0, so the options page is tab 2 and GetPage(1).
  for (CWatchPage* p : {custom, options, ranked}) {
    p->m_tabIndex = tab++;
    doc.m_pages.AddTail(p);
  }
  doc.m_currentPage = options;
  doc.m_fontFace = "Arial";
  doc.m_fontSize = 8;
  doc.m_bold = 1;
}

using realtimetest::bytesOf;
using realtimetest::load;
using realtimetest::store;

// A file head of an older version and no pages.
std::string oldFile(uint32_t magic, int32_t version, int32_t rankingLength) {
  // The fields depend on the version: four extra words in version 1, the ranking length in 1 and
  // 4, two flags from 3 on. Versions 0 and 6 also get a well-formed head, so that the version
  // number alone is the reason to refuse them.
  CMemFile mem;
  {
    CArchive ar(&mem, CArchive::store);
    ar << magic << version << uint16_t{0};
    if (version == 1)
      for (uint32_t c : {1u, 2u, 3u, 4u}) ar << c;
    ar << CString("Courier") << int16_t{10};
    if (version == 1 || version == 4) ar << rankingLength;
    if (version >= 3) ar << int32_t{1} << int32_t{1};
    ar.WriteCount(0);
    // Closing flushes the archive's buffer into the memory file; bytesOf would otherwise miss the
    // end of the data.
    ar.Close();
  }
  return bytesOf(mem);
}

TEST_F(WatchDocTest, TheDocumentHoldsOneTemplatePerPageType) {
  CWatchDoc doc;
  ASSERT_EQ(doc.PageTemplates().GetCount(), CWatchPage::kPageTypeCount);
  auto* first = static_cast<CWatchPage*>(doc.PageTemplates().GetHead());
  EXPECT_EQ(std::string(first->m_name), "Custom Page");
  EXPECT_EQ(first->m_tabIndex, -1);
  EXPECT_EQ(first->m_defaultSelection, 1);
  EXPECT_EQ(static_cast<CWatchPage*>(doc.PageTemplates().GetTail())->m_pageType, 43);
  // MFC splits this string at the newlines and finds the parts by position: the fourth is the file
  // filter and the fifth its extension. A newline more or less shifts every part after it.
  EXPECT_EQ(std::string(CWatchDoc::kDocStrings), "\nWatch\nNew Watch\nWatch (*.wtc)\n.wtc\nZEV32.Watch\nZEV Watch File");
}

TEST_F(WatchDocTest, AQuoteListFileRoundTripsAtVersionThree) {
  CWatchDoc doc;
  fill(doc);
  const std::string bytes = store(doc);
  uint32_t magic = 0;
  int32_t version = 0;
  uint16_t index = 0;
  // The head is the magic at offset 0, the version at 4 and the current page's zero-based index at
  // 8. The options page is second, hence index 1.
  std::memcpy(&magic, bytes.data(), 4);
  std::memcpy(&version, bytes.data() + 4, 4);
  std::memcpy(&index, bytes.data() + 8, 2);
  EXPECT_EQ(magic, 0xEBEBEBEBu);
  EXPECT_EQ(version, 3);
  EXPECT_EQ(index, 1);

  CWatchDoc back;
  load(back, bytes);
  ASSERT_EQ(back.GetPageCount(), 3);
  EXPECT_EQ(back.GetCurrentPage(), back.GetPage(1));
  EXPECT_EQ(std::string(back.GetPage(0)->m_name), "Tech");
  ASSERT_EQ(back.GetPage(0)->RowCount(), 2);
  EXPECT_EQ(std::string(back.GetPage(0)->GetRow(1)->GetSymbol()), "MSFT");
  EXPECT_EQ(std::string(back.GetPage(1)->m_underlying), "IBM");
  EXPECT_EQ(back.GetPage(2)->m_pageType, 36);
  for (int i = 0; i < 3; ++i) {
    // A loaded page has to point at the document that read it, not at the one that stored it.
    EXPECT_EQ(back.GetPage(i)->m_doc, &back) << i;
    EXPECT_EQ(back.GetPage(i)->m_tabIndex, i + 1) << i;
  }
  EXPECT_EQ(std::string(back.m_fontFace), "Arial");
  EXPECT_EQ(back.m_fontSize, 8);
  EXPECT_EQ(back.m_bold, 1);
  EXPECT_EQ(back.m_italic, 0);
  // Version 3 carries no ranking length, so this value has to come from the program settings.
  EXPECT_EQ(back.m_rankingLength, appSettingsArchive.rankingCount);
  EXPECT_EQ(back.m_colours[0], appSettingsArchive.gainersText);
  EXPECT_EQ(std::string(back.GetTitle().GetString()), "Quote List");
  // Storing the loaded document again also covers the stored fields that are not compared one by
  // one above.
  EXPECT_EQ(store(back), bytes);
}

// Versions 1 and 2 carry no bold flag and must load it as 0. In versions 1 and 4 the 77 still has
// to be read past: left in the stream at version 4, it would land in m_bold instead of the
// expected 1.
TEST_F(WatchDocTest, OlderFilesReadWhatTheyCarry) {
  struct Case {
    int32_t version;
    int32_t bold;
  } cases[] = {{1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}};
  for (const Case& c : cases) {
    CWatchDoc doc;
    load(doc, oldFile(CWatchDoc::kMagic, c.version, 77));
    EXPECT_EQ(std::string(doc.m_fontFace), "Courier") << c.version;
    EXPECT_EQ(doc.m_fontSize, 10) << c.version;
    EXPECT_EQ(doc.m_bold, c.bold) << c.version;
    EXPECT_EQ(doc.m_rankingLength, appSettingsArchive.rankingCount) << c.version << ": the stored length is ignored";
    EXPECT_EQ(doc.GetPageCount(), 0);
  }
}

// The bad heads sit just outside what is accepted: a magic one too low, and versions 0 and 6
// around the range 1 to 5. The document is filled before each load, because a failed read must
// leave the pages it already had.
TEST_F(WatchDocTest, AWrongMagicABadVersionOrACutFileFailsAndTheDocumentKeepsItsPages) {
  struct Case {
    std::string bytes;
    int cause;
  } cases[] = {
      {oldFile(0xEBEBEBEAu, 3, 0), CArchiveException::badIndex},
      {oldFile(CWatchDoc::kMagic, 0, 0), CArchiveException::badSchema},
      {oldFile(CWatchDoc::kMagic, 6, 0), CArchiveException::badSchema},
  };
  EXPECT_EQ(CArchiveException::badIndex, 5);
  EXPECT_EQ(CArchiveException::badSchema, 7);
  for (const Case& c : cases) {
    CWatchDoc doc;
    fill(doc);
    try {
      load(doc, c.bytes);
      ADD_FAILURE() << c.cause;
    } catch (CArchiveException& e) {
      EXPECT_EQ(e.m_cause, c.cause);
    }
    EXPECT_EQ(doc.GetPageCount(), 3);
  }
  CWatchDoc full;
  fill(full);
  const std::string whole = store(full);
  // The cut at 6 ends inside the version, which takes bytes 4 to 7; the later ones end further
  // into the file, the last just two bytes short.
  for (size_t cut : {size_t{6}, size_t{30}, whole.size() / 2, whole.size() - 2}) {
    CWatchDoc doc;
    fill(doc);
    bool threw = false;
    try {
      load(doc, whole.substr(0, cut));
    } catch (...) {
      threw = true;
    }
    EXPECT_TRUE(threw) << cut;
    EXPECT_EQ(doc.GetPageCount(), 3) << cut;
    EXPECT_EQ(std::string(doc.GetPage(0)->m_name), "Tech") << cut;
  }
}

// A new page takes the given tab, pushes the page there and those after it up by one, and becomes
// current. After both insertions the order is Options - msft, Tech, Dow, Options - IBM, then the
// ranked page.
TEST_F(WatchDocTest, PagesAreInsertedBeforeTheirTabAndDeletedWithTheRestRenumbered) {
  CWatchDoc doc;
  fill(doc);
  CWatchPage* dow = doc.AddPage(2, CWatchPage::kDow30, "Dow");
  ASSERT_NE(dow, nullptr);
  EXPECT_EQ(doc.GetPage(1), dow);
  EXPECT_EQ(doc.GetCurrentPage(), dow);
  EXPECT_EQ(std::string(dow->m_description), "Dow Jones Industrial Average");
  EXPECT_EQ(dow->m_state, CWatchPage::kNotConnected);
  std::vector<int> tabs;
  for (int i = 0; i < doc.GetPageCount(); ++i) tabs.push_back(doc.GetPage(i)->m_tabIndex);
  EXPECT_EQ(tabs, (std::vector<int>{1, 2, 3, 4}));
  CWatchPage* opt = doc.AddOptionPage(1, "msft");
  ASSERT_NE(opt, nullptr);
  EXPECT_EQ(std::string(opt->m_name), "Options - msft");
  EXPECT_EQ(doc.AddPage(9, CWatchPage::kCustom, "Nowhere"), nullptr) << "no page has that tab";
  EXPECT_EQ(doc.AddPage(1, 99, "Unknown"), nullptr);
  EXPECT_TRUE(doc.HasPageOfType(CWatchPage::kDow30));
  EXPECT_FALSE(doc.HasPageOfType(40));
  // The page is named "Tech", so the search has to ignore case.
  EXPECT_TRUE(doc.FindPageByName("tech"));

  doc.DeletePage(2);  // "Tech"
  EXPECT_FALSE(doc.FindPageByName("Tech"));
  tabs.clear();
  for (int i = 0; i < doc.GetPageCount(); ++i) tabs.push_back(doc.GetPage(i)->m_tabIndex);
  EXPECT_EQ(tabs, (std::vector<int>{1, 2, 3, 4}));
  // Deleting tab 2 makes the page that inherits the number current, here Dow. Deleting tab 4 next
  // leaves three pages and no tab 4, so the choice falls back to tab 3.
  EXPECT_EQ(doc.GetCurrentPage()->m_tabIndex, 2);
  doc.DeletePage(4);
  EXPECT_EQ(doc.GetCurrentPage()->m_tabIndex, 3) << "the last page when none has the number";
}

TEST_F(WatchDocTest, AddingOverThePageLimitSaysWhyAndAddsNothing) {
  // The record lists the units left and then the limits, each as a count followed by pairs of kind
  // and amount. Here kind 3 has 0 units left of a limit of 2: the 0 refuses the page and the 2
  // appears in the message.
  const std::string none = le32(0) + le32(1) + le32(3) + le32(0) + le32(1) + le32(3) + le32(2) + le32(0) + le32(4) + "Plan";
  ASSERT_EQ(g_appDataServiceRights.SetFromServer(none.data(), none.size()), 1);
  CWatchDoc doc;
  fill(doc);
  boxes.clear();
  EXPECT_EQ(doc.AddPage(1, CWatchPage::kCustom, "More"), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("2 Custom pages"), std::string::npos) << boxes[0];
  EXPECT_EQ(doc.GetPageCount(), 3);
  const std::string negative = le32(0) + le32(1) + le32(1) + le32(0) + le32(1) + le32(1) + le32(0xFFFF) + le32(0) + le32(4) + "Plan";
  ASSERT_EQ(g_appDataServiceRights.SetFromServer(negative.data(), negative.size()), 1);
  EXPECT_EQ(doc.AddOptionPage(1, "IBM"), nullptr);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_FALSE(boxes[1].empty());
  // A percent sign left in the text would mean that a format placeholder was not filled in.
  EXPECT_EQ(boxes[1].find("%"), std::string::npos);
}

// The options page is current at first, so an update to the custom page waits in that page's
// changed-row set and its paint queue stays empty. Once the custom page is current, the next
// update goes into the queue. The expected count of 1 is the second row alone; the waiting first
// row is not moved over.
TEST_F(WatchDocTest, ChangedRowsGoToTheCurrentPagesQueueOrWaitOnTheirPage) {
  CWatchDoc doc;
  fill(doc);
  CWatchPage* custom = doc.GetPage(0);
  const double price = 10.5;
  custom->GetRow(0)->ReqSecCallback(0, 0, 4, 7, const_cast<double*>(&price));
  EXPECT_EQ(custom->QueuedCount(), 0u);
  EXPECT_NE(custom->HasChangedRows(), 0u);
  doc.SetCurrentPage(custom);
  custom->GetRow(1)->ReqSecCallback(0, 0, 4, 7, const_cast<double*>(&price));
  EXPECT_EQ(custom->QueuedCount(), 1u);
  // FindRow takes a row number, counted from 1, on the current page, while GetRow takes an index
  // from 0.
  EXPECT_EQ(doc.FindRow(2), custom->GetRow(1));
  EXPECT_EQ(doc.FindRow(3), nullptr);
}

TEST_F(WatchDocTest, ADisconnectionGivesThePageUnitsBackAndNewRightsWaitForTheServer) {
  const std::string plan = le32(0) + le32(1) + le32(3) + le32(5) + le32(1) + le32(3) + le32(5) + le32(0) + le32(4) + "Plan";
  ASSERT_EQ(g_appDataServiceRights.SetFromServer(plan.data(), plan.size()), 1);
  CWatchDoc doc;
  fill(doc);
  doc.OnServerConnect(0);
  // Connecting takes one of the five custom page units, which leaves 4; the disconnection below
  // brings the count back to 5.
  EXPECT_EQ(g_appDataServiceRights.GetCurrentUsage(SERVICE_CUSTOM_PAGES), 4u);
  doc.OnServerDisconnect();
  EXPECT_EQ(doc.m_disconnected, 1);
  EXPECT_EQ(g_appDataServiceRights.GetCurrentUsage(SERVICE_CUSTOM_PAGES), 5u);
  for (int i = 0; i < doc.GetPageCount(); ++i) EXPECT_EQ(doc.GetPage(i)->m_state, CWatchPage::kNotConnected) << i;
  doc.OnServerConnect(0);
  EXPECT_EQ(doc.m_disconnected, 0);
  doc.OnRightsChanged();
  for (int i = 0; i < doc.GetPageCount(); ++i) EXPECT_EQ(doc.GetPage(i)->m_holdsPageUnit, 0) << i;
}

class View : public CWatchViewOps {
 public:
  void ResetGrid() override { calls.push_back("reset"); }
  void ClearGrid() override { calls.push_back("clear"); }
  // Records the row count alone, so the expected calls say nothing about which page was formatted.
  void FormatRows(CWatchPage*, int rows, bool) override { calls.push_back("format " + std::to_string(rows)); }
  void GoToFirstRow() override { calls.push_back("first"); }
  void SyncPageNames() override { calls.push_back("sync"); }
  void PaintRow(CWatchObj*) override { calls.push_back("paint"); }
  std::vector<std::string> calls;
};

TEST_F(WatchDocTest, ShowingAPageSetsTheTitleAndAskForRankedListsOnlyWhenNeeded) {
  CWatchDoc doc;
  View view;
  doc.m_view = &view;
  fill(doc);
  struct Case {
    const char* what;
    int tab;
    int32_t state;
    int32_t needsRefresh;
    DateValue listTime;
    int force;
    int32_t disconnected;
    const char* title;
    std::vector<std::string> calls;
  } cases[] = {
      {"a disabled page", 3, CWatchPage::kDisabled, 1, 0, 1, 0, "Quote List - Disabled", {"clear", "first"}},
      {"a ranked page without a list", 3, 0, 1, 0, 0, 0, "Quote List - Scanning database", {"first"}},
      {"a ranked page with its list", 3, 0, 0, 3000000, 0, 0, "", {"format 1"}},
      {"forced while disconnected", 3, 0, 0, 0, 1, 1, "Quote List", {}},
      {"a custom page", 1, 0, 0, 0, 1, 0, "Quote List", {}},
  };
  // The cases share one document, so every field that ShowPage looks at is set anew. A disabled
  // page clears the grid. A ranked page marked for refresh, with no list time, shows the scanning
  // title and has its mark cleared. With a list time and no mark it is formatted at once, for 1
  // row although it holds none. The last two cases make no call on the view, even though they are
  // forced.
  for (const Case& c : cases) {
    CWatchPage* page = doc.FindPageByTab(c.tab);
    page->m_state = c.state;
    page->m_needsRefresh = c.needsRefresh;
    page->m_listTime = c.listTime;
    doc.m_disconnected = c.disconnected;
    doc.SetTitle("");
    view.calls.clear();
    doc.ShowPage(c.tab, c.force);
    EXPECT_EQ(std::string(doc.GetTitle().GetString()), c.title) << c.what;
    EXPECT_EQ(view.calls, c.calls) << c.what;
    EXPECT_EQ(doc.GetCurrentPage(), page) << c.what;
    if (c.state != CWatchPage::kDisabled) {
      EXPECT_EQ(page->m_needsRefresh, 0) << c.what;
    }
  }
  // Local connections refresh the ranked pages; the current one is shown again.
  doc.FindPageByTab(3)->m_needsRefresh = 0;
  doc.m_disconnected = 0;
  doc.OnLocalConnect();
  EXPECT_EQ(doc.FindPageByTab(3)->m_needsRefresh, 1);
  EXPECT_EQ(doc.FindPageByTab(1)->m_needsRefresh, 0) << "symbol pages need no refresh";
  // The view was declared after the document and is destroyed first, so the document must let go
  // of it here.
  doc.m_view = nullptr;
}

TEST_F(WatchDocTest, ClosingAsksWhetherTheWindowMayLeaveItsWorkspace) {
  realtime::CWorkSpaceManager manager;
  CWatchDoc::SetWorkspaceManager(&manager);
  {
    CWatchDoc doc;
    // Without a workspace holding the document, SaveModified agrees at once; the cases below put
    // it in one.
    EXPECT_TRUE(doc.SaveModified()) << "no workspace, no question";
    ASSERT_GE(manager.AddWorkSpace("Trading"), 0);
    ASSERT_TRUE(manager.SetCurrentWorkSpace(0, true));
    realtime::CWorkSpace* space = manager.GetCurrentWorkSpace();
    ASSERT_NE(space, nullptr);
    ASSERT_TRUE(space->AddMember({&doc, nullptr, false}));
    EXPECT_EQ(doc.PageWorkspaceName(), "Trading");
    struct Case {
      bool prompt;
      int answer;
      BOOL result;
      const char* text;
    } cases[] = {{true, IDNO, FALSE, CWatchDoc::kLastWindowText},
                 {true, IDYES, TRUE, CWatchDoc::kLastWindowText},
                 {false, IDNO, TRUE, nullptr}};
    // The setting is global. The checks in the loop are EXPECTs, which go on after a failure, so
    // the restoring line below is still reached.
    const char saved = appSettingsArchive.promptRemoveWindow;
    for (const Case& c : cases) {
      appSettingsArchive.promptRemoveWindow = c.prompt ? 1 : 0;
      boxes.clear();
      platform::ScopedModalResponder reply([&](const platform::ModalRequest& q) -> INT_PTR {
        boxes.push_back(q.text);
        return c.answer;
      });
      EXPECT_EQ(doc.SaveModified(), c.result);
      if (c.text) {
        EXPECT_EQ(boxes, std::vector<std::string>{c.text});
      } else {
        EXPECT_TRUE(boxes.empty());
      }
    }
    appSettingsArchive.promptRemoveWindow = saved;
    // Clears the mark left by the steps so far, so that IsModified can become true only through
    // SetModifiedFlag on the document.
    space->UpdateModified(false);
    doc.SetModifiedFlag(TRUE);
    EXPECT_TRUE(space->IsModified()) << "the workspace that holds the list is modified with it";
    // The workspace holds the document by address, so the document has to leave it before this
    // scope destroys it.
    space->RemoveMember(&doc);
  }
  CWatchDoc::SetWorkspaceManager(nullptr);
}

// A file that cannot be read: tests/realtime/quotelist/ (New Quote List runs).
TEST_F(WatchDocTest, AFileSavedByTheDocumentOpensWithItsPagesAndCurrentPage) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directory.
  const auto dir = std::filesystem::temp_directory_path() / ("watchdoc-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string good = (dir / "good.wtc").string();
  {
    CWatchDoc doc;
    fill(doc);
    ASSERT_TRUE(doc.OnSaveDocument(good.c_str()));
  }
  CWatchDoc opened;
  boxes.clear();
  EXPECT_TRUE(opened.OnOpenDocument(good.c_str()));
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(opened.GetPageCount(), 3);
  EXPECT_EQ(opened.GetCurrentPage(), opened.GetPage(1));
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// The options of every quote list after the Options sheet: the colours, and
// a changed ranking length that ranked pages fetch their next lists with.
TEST_F(WatchDocTest, ChangedOptionsBringTheColoursAndMarkThePagesThatMustFetchAgain) {
  app::ProgramSettings& settings = appSettingsArchive;
  struct Kept {
    uint32_t gainers, neutral;
    int32_t rankingCount, interval;
  } const kept{settings.gainersText, settings.neutralText, settings.rankingCount, settings.updateInterval};
  struct Case {
    int current;        // page index
    int32_t length;     // the new ranking length
    std::vector<int> refresh;  // the pages that must fetch again, by index
  } cases[] = {
      {0, kept.rankingCount + 5, {1, 2}},  // the custom page shown: options and ranked pages
      {1, kept.rankingCount + 5, {}},      // an options page shown: none
      {0, kept.rankingCount, {}},          // the same length: none
  };
  for (const Case& c : cases) {
    CWatchDoc doc;
    fill(doc);
    // ApplyOptions compares this length with the one in the settings. It is set to the kept value
    // so that kept + 5 counts as a change and kept itself does not.
    doc.m_rankingLength = kept.rankingCount;
    for (int i = 0; i < doc.GetPageCount(); ++i) {
      // Both marks are cleared first, so those found afterwards were set by ApplyOptions.
      doc.GetPage(i)->m_needsRefresh = 0;
      doc.GetPage(i)->m_relayoutPending = 0;
    }
    doc.SetCurrentPage(doc.GetPage(c.current));
    settings.gainersText = RGB(1, 2, 3);
    settings.neutralText = RGB(4, 5, 6);
    settings.rankingCount = c.length;
    settings.updateInterval = 7;
    doc.ApplyOptions();
    EXPECT_EQ(doc.m_colours[0], RGB(1, 2, 3));
    EXPECT_EQ(doc.m_colours[5], RGB(4, 5, 6));
    EXPECT_EQ(doc.m_rankingLength, c.length);
    EXPECT_EQ(doc.m_rankingInterval, 7);
    EXPECT_TRUE(doc.IsModified());
    std::vector<int> refresh;
    for (int i = 0; i < doc.GetPageCount(); ++i) {
      // The layout mark is expected on every page in all three cases, while the refresh mark
      // depends on the new length and on the page that is shown.
      EXPECT_EQ(doc.GetPage(i)->m_relayoutPending, 1) << i;
      if (doc.GetPage(i)->m_needsRefresh) refresh.push_back(i);
    }
    EXPECT_EQ(refresh, c.refresh) << c.current << " " << c.length;
    // The settings are global, so they are put back before the next case and before other tests
    // read them.
    settings.gainersText = kept.gainers;
    settings.neutralText = kept.neutral;
    settings.rankingCount = kept.rankingCount;
    settings.updateInterval = kept.interval;
  }
}

}  // namespace
