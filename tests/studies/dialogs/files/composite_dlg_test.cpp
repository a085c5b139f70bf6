// The composite dialogs on a price database of the program's own format in
// the test's folder: the trading-days texts, the symbol-position check, a
// new composite (the two-member methods, Add's offer, save) reopened with
// its members and records, the loading state of an existing one, weights,
// a composite that does not load, and Cancel during a build.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rt/cache/seccache.h"
#include "rt/cache/secchange.h"
#include "rt/rtserver.h"
#include "secdb/derived/composite.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/listui.h"
#include "secdb/list/securitylist.h"
#include "secdb/pricefile_util.h"
#include "shell/app_strings.h"
#include "studies/dialogs/composite_dlg.h"
#include "studies/dialogs/dialogs_env.h"

namespace fs = std::filesystem;
using dialogstest::DialogResponder;
using platform::DialogSession;

namespace {

TEST(CompositeText, TheTradingDaysOfAPeriodByte) {
  struct Case {
    uint8_t period;
    const char* text;
  };
  // Tuesday to Thursday (0x20, 0x10, 0x08) count inverted.
  const uint8_t none = 0x38;
  // From the high bit down the days are Sunday 0x80, Monday 0x40 and so on to Saturday 0x02. 0xC0
  // has Sunday and Monday set, the three inverted middle days clear and so present, and Friday and
  // Saturday clear and so absent: "S-H", where H is Thursday and D would be Saturday. The letters
  // W and M have bit 0 set, which the day masks leave clear.
  const Case cases[] = {
      {0xC6, "ALL"},
      {0x44, "M-F"},
      {0x46, "M-D"},
      {uint8_t(none | 0x40 | 0x04) & ~0x10, "OTH"},  // Monday, Wednesday, Friday
      {uint8_t(none | 0x02 | 0x80), "D-S"},          // Saturday and Sunday
      {uint8_t(none | 0x40), "M-M"},                 // Monday alone
      {none, "S-S"},
      {uint8_t(0x80 | 0x40), "S-H"},                 // Sunday to Thursday
      {uint8_t(none | 0x02 | 0x80 | 0x40), "D-M"},   // Saturday to Monday
      {'W', "W"},
      {'M', "M"},
  };
  // The byte is printed as an int because a uint8_t would be streamed as a character.
  for (const Case& c : cases) EXPECT_EQ(composites::tradingDaysText(c.period), c.text) << int(c.period);
}

// Sets up a small price database with three daily securities and a weekly one, and points the
// program's global list and loader at it. The picker replaces the dialog in which a user would
// choose members, so the tests decide what Add brings in.
class Composites : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    programDir = tmp.file("prog");
    dataDir = tmp.file("data");
    fs::create_directories(programDir);
    fs::create_directories(dataDir);
    ::setenv("ZEV_PROGRAM_DIR", programDir.c_str(), 1);
    RTServer::InitCache(false, nullptr, 0, 0);
    RTServer::CloseServer();
    RTServer::SetDLLName("");
    // The build and its Cancel work through these globals, so a value left by another test could
    // stop a build here.
    appAbortRequest = appCompositeBuilding = 0;
    save("AAA", "Alpha Corp");
    save("BBB", "Beta Corp");
    save("CCC", "Gamma Corp");
    // The one security a daily composite must not be offered.
    save("WWW", "Weekly Corp", PERIOD_WEEKLY);
    list = std::make_unique<SecurityList>(dataDir.c_str(), FORMAT_OWN);
    // The list learns its entries from the files, so the scan has to follow the saves; a test that
    // adds files scans again.
    list->scanSecurityFiles(nullptr);
    appSecurityList = list.get();
    appSecurityLoader = &loader;
    composites::setConnectedSource([] { return false; });
  }
  void TearDown() override {
    // The picker holds a pointer to this fixture and must not outlive it.
    composites::setMemberPicker(nullptr);
    composites::setConnectedSource(nullptr);
    // The globals are cleared before the list is destroyed, so nothing can reach it through them
    // afterwards.
    appSecurityList = nullptr;
    appSecurityLoader = nullptr;
    list.reset();
    RTSecCache::SecCache::shutdown();
    RTSecCache::RTSecChangeDB::instance().close();
    ::unsetenv("ZEV_PROGRAM_DIR");
    IsolatedTest::TearDown();
  }
  void save(const std::string& symbol, const char* name, PeriodCode period = MASK_WEEKDAYS) {
    Security s;
    sectest::fillDaily(s, 12, symbol.c_str(), name);
    // Both periods are set after fillDaily, so the weekly security holds the same 12 records as
    // the others and differs only in its period.
    s.storedPeriod = s.period = period;
    s.filePath = (dataDir + "/" + symbol + "0001.SEC").c_str();
    ASSERT_EQ(s.save(nullptr), 0);
  }
  // A picker that chooses the offered securities whose symbols are given,
  // keeping which rows it was offered.
  void pickSymbols(std::vector<std::string> symbols) {
    // The symbols are copied into the picker because it runs later, when Add is clicked, after
    // this call has returned.
    composites::setMemberPicker([this, symbols](composites::MemberRequest& r) {
      // Holds only the latest offer, so a test that clicks Add twice copies the set in between;
      // prompts keeps them all.
      offered.clear();
      for (int32_t i = 0; i < r.list->count(); ++i) {
        // A symbol that is not offered is passed over silently, so asking for it adds no member
        // and raises no error here.
        if (!r.offered(r.list, i)) continue;
        const std::string symbol = r.list->getSecSymbol(i);
        offered.insert(symbol);
        for (const std::string& s : symbols)
          if (s == symbol) r.group->add(int32_t(r.list->securityId(i)));
      }
      prompts.push_back(r.prompt);
      return true;
    });
  }
  // A new daily composite of the given members and method, saved.
  void makeComposite(DialogSession& s, const char* name, int method, std::vector<std::string> members) {
    pickSymbols(members);
    EXPECT_TRUE(s.setText(composites::kNameLine, name));
    EXPECT_TRUE(s.select(composites::kPeriodBox, 0));
    EXPECT_TRUE(s.click(composites::kAddButton));
    EXPECT_TRUE(s.select(composites::kMethodBox, method));
  }
  std::string programDir, dataDir;
  std::unique_ptr<SecurityList> list;
  SecurityLoader loader;
  std::set<std::string> offered;
  std::vector<std::string> prompts;
};

std::string t(uint32_t id) { return app::loadString(id); }

}  // namespace

TEST_F(Composites, ANewCompositeSavesWithTwoMembersForRatioAndReopensWithItsMembersAndRecords) {
  DialogResponder r;
  std::vector<std::string> before, after, loadingItems, loadedItems;
  std::string loadingTitle, loadedTitle, periodShown;
  bool addWhileLoading = true, periodBoxAfterAdd = true;
  // The responder removes a handler from the queue before running it. A handler can therefore
  // queue the next one right before the click that opens the nested dialog.
  r.handlers.push_back([&](DialogSession& list) -> INT_PTR {
    before = list.items(composites::kCompositeList);
    EXPECT_FALSE(list.enabled(composites::kEditButton));
    // The only row says there are none: a double click opens nothing.
    EXPECT_TRUE(list.doubleClick(composites::kCompositeList, 0));
    // New: three members and the ratio method are refused, two are saved.
    r.handlers.push_back([&](DialogSession& e) -> INT_PTR {
      EXPECT_EQ(e.caption(), t(composites::kIdsNewTitle));
      EXPECT_FALSE(e.enabled(IDOK));
      EXPECT_EQ(e.items(composites::kMemberList), std::vector<std::string>{t(composites::kIdsNoMembers)});
      // Entry 4 is the ratio method, as the saved file shows at the end. It takes exactly two
      // members, so OK is refused with three.
      makeComposite(e, "Alpha Beta Gamma", 4, {"AAA", "BBB", "CCC"});
      periodBoxAfterAdd = e.visible(composites::kPeriodBox);
      EXPECT_EQ(e.items(composites::kMemberList).size(), 3u);
      EXPECT_TRUE(e.click(IDOK));
      EXPECT_FALSE(e.ended());
      // Taking the texts also clears them, so a later box would not be mixed up with this one.
      EXPECT_EQ(r.takeTexts(), std::vector<std::string>{t(composites::kIdsTwoMembers)});
      // Row 2 is Gamma Corp, which leaves Alpha over Beta for the ratio.
      EXPECT_TRUE(e.select(composites::kMemberList, 2));
      EXPECT_TRUE(e.click(composites::kRemoveButton));
      EXPECT_TRUE(e.click(IDOK));
      EXPECT_TRUE(e.ended());
      return e.answer();
    });
    EXPECT_TRUE(list.click(composites::kNewButton));
    after = list.items(composites::kCompositeList);
    // Edit the saved one: loading first, then its members.
    r.handlers.push_back([&](DialogSession& e) -> INT_PTR {
      // Read before the first pump: the composite is loaded from the message loop, so until then
      // the editor shows its loading state.
      loadingTitle = e.caption();
      loadingItems = e.items(composites::kMemberList);
      addWhileLoading = e.enabled(composites::kAddButton);
      EXPECT_FALSE(e.enabled(composites::kNameLine));
      e.pump();
      loadedTitle = e.caption();
      loadedItems = e.items(composites::kMemberList);
      periodShown = e.text(composites::kPeriodText);
      EXPECT_EQ(e.text(composites::kNameLine), "Alpha Beta Gamma");
      EXPECT_FALSE(e.visible(composites::kPeriodBox));
      EXPECT_TRUE(e.visible(composites::kPeriodText));
      const zevtest::Picture pic = dialogstest::savedDialog(e, "composite_edit");
      EXPECT_TRUE(zevtest::notBlank(pic)) << pic.error;
      RECT rows;
      GetWindowRect(e.item(composites::kMemberList), &rows);
      MapWindowPoints(nullptr, e.hwnd(), reinterpret_cast<POINT*>(&rows), 2);
      EXPECT_TRUE(zevtest::holds(pic, rows, RGB(0, 0, 0), 20)) << "the member rows are written";
      // The same weight again changes nothing; another one is taken.
      EXPECT_TRUE(e.select(composites::kMemberList, 0));
      // The weight is taken when its line loses the focus, so the test moves the focus to the name
      // line after each entry. "1.0" equals the stored 1.00, and OK stays disabled.
      EXPECT_EQ(e.text(composites::kWeightLine), "1.00");
      EXPECT_TRUE(e.setText(composites::kWeightLine, "1.0"));
      SetFocus(e.item(composites::kNameLine));
      EXPECT_FALSE(e.enabled(IDOK));
      SetFocus(e.item(composites::kWeightLine));
      // Only the leading number counts: the text after 2.5 is dropped and the row shows 2.50.
      EXPECT_TRUE(e.setText(composites::kWeightLine, "2.5 shares"));
      SetFocus(e.item(composites::kNameLine));
      EXPECT_TRUE(e.enabled(IDOK));
      EXPECT_EQ(e.items(composites::kMemberList).at(0), "Alpha Corp\tAAA\t2.50");
      EXPECT_TRUE(e.click(IDCANCEL));
      return e.answer();
    });
    EXPECT_TRUE(list.doubleClick(composites::kCompositeList, 0));
    EXPECT_TRUE(list.click(composites::kCloseButton));
    return list.answer();
  });
  { CompositeDlg dialog(nullptr); }
  // The dialog runs inside its constructor, so all handlers are finished here. The double click on
  // the empty row came while no handler was queued, so an editor opened by it would have been
  // counted.
  EXPECT_EQ(r.unanswered, 0);
  EXPECT_EQ(before, std::vector<std::string>{t(composites::kIdsNoComposites)});
  ASSERT_EQ(after.size(), 1u);
  // The name has 16 characters and the tab is the 17th.
  EXPECT_EQ(after[0].substr(0, 17), "Alpha Beta Gamma\t");
  EXPECT_EQ(after[0].substr(after[0].size() - 4), "\tM-F");
  EXPECT_FALSE(periodBoxAfterAdd) << "the period is fixed once a member is in";
  // Only daily ordinary securities were offered.
  EXPECT_EQ(offered, (std::set<std::string>{"AAA", "BBB", "CCC"}));
  EXPECT_EQ(prompts.at(0), app::fmt::formatArgs(t(composites::kIdsAddPrompt), 0, t(composites::kIdsDaily)).text);
  EXPECT_EQ(loadingTitle, composites::kLoadingText);
  EXPECT_EQ(loadingItems, std::vector<std::string>{composites::kLoadingText});
  EXPECT_FALSE(addWhileLoading);
  EXPECT_EQ(loadedTitle, t(composites::kIdsEditTitle));
  EXPECT_EQ(loadedItems, (std::vector<std::string>{"Alpha Corp\tAAA\t1.00", "Beta Corp\tBBB\t1.00"}));
  EXPECT_EQ(periodShown, t(composites::kIdsDaily));
  // The file: a composite of two members by ratio, its records built.
  const int32_t at = list->indexOfName("Alpha Beta Gamma");
  ASSERT_GE(at, 0);
  std::unique_ptr<Security> saved(loader.newSecurityOfItem(list.get(), at));
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->componentCount(), 2);
  EXPECT_EQ(saved->compositeMethod, COMPOSITE_RATIO);
  ASSERT_EQ(saved->recordCount, 12);
  // Both members were filled with the same prices, so each ratio is 1; for record 3 it is 103 over
  // 103.
  EXPECT_FLOAT_EQ(saved->closeAt(3), 103.0f / 103.0f);
}

TEST_F(Composites, AddDoesNotOfferAMemberAgainWhateverTheCaseOfItsSymbol) {
  // Begins like the member's symbol but is another one, so it must still be offered: the
  // comparison ignores case but takes the whole symbol.
  save("aaa2", "Lower Corp");
  Security lower;
  sectest::fillDaily(lower, 12, "aaa", "Lower Case Corp");
  // Saved under a name of its own, as aaa0001.SEC would differ from AAA0001.SEC only in case.
  lower.filePath = (dataDir + "/LOW0001.SEC").c_str();
  ASSERT_EQ(lower.save(nullptr), 0);
  list->scanSecurityFiles(nullptr);
  DialogResponder r;
  std::set<std::string> second;
  r.handlers.push_back([&](DialogSession& e) -> INT_PTR {
    makeComposite(e, "Case", 0, {"AAA"});
    // Chooses nothing, so the second Add only records what is offered.
    pickSymbols({});
    EXPECT_TRUE(e.click(composites::kAddButton));
    second = offered;
    EXPECT_TRUE(e.click(IDCANCEL));
    return e.answer();
  });
  int16_t saved = 0;
  { CompositeEditDlg editor(&saved, nullptr, list.get(), -1); }
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(second, (std::set<std::string>{"BBB", "CCC", "aaa2"}));
}

TEST_F(Composites, TheSymbolPositionCheck) {
  Security c;
  c.isComposite = 1;
  for (const char* s : {"AAA", "BBB", "CCC"}) ASSERT_EQ(c.addComponent(list.get(), list->indexOfSymbol(s, 0), 1.0f, nullptr), 1);
  // The set is copied into the returned function, which can then be used after this call has
  // ended.
  auto in = [](std::set<std::string> universe) {
    return [universe](const char* s) { return universe.count(s) > 0; };
  };
  struct Case {
    const char* what;
    composites::PositionRights rights;
    bool passes;
  };
  // The rights are the limit, the positions used and the test for today's universe. Members
  // already in the universe need no new position: with 10 and 9 one is free, so of three members
  // two must be in it. With 5 and 9 the difference counts as none free, not as a negative or
  // wrapped number.
  const Case cases[] = {
      {"unlimited", {0xFFFFFFFFu, 500, in({})}, true},
      {"free covers the members", {10, 7, in({})}, true},
      {"free short, but two are in today's universe", {10, 9, in({"AAA", "CCC"})}, true},
      {"free short, one in today's universe", {10, 9, in({"AAA"})}, false},
      {"used past the limit: none free", {5, 9, in({"AAA", "BBB", "CCC"})}, true},
      {"none free, one outside", {5, 9, in({"AAA", "BBB"})}, false},
  };
  for (const Case& k : cases) EXPECT_EQ(composites::symbolPositionsSuffice(k.rights, c), k.passes) << k.what;
}

TEST_F(Composites, ACompositeWhoseFileDoesNotLoadSaysSoAndClosesTheEditor) {
  DialogResponder r;
  std::vector<std::string> rows;
  r.handlers.push_back([&](DialogSession& e) -> INT_PTR {
    makeComposite(e, "Gone", 0, {"AAA", "BBB"});
    EXPECT_TRUE(e.click(IDOK));
    return e.answer();
  });
  int16_t saved = 0;
  { CompositeEditDlg editor(&saved, nullptr, list.get(), -1); }
  ASSERT_EQ(saved, 1);
  const int32_t at = list->indexOfName("Gone");
  ASSERT_GE(at, 0);
  const std::string file = list->filename(at);
  // The file goes behind the list's back, so the entry still leads to the editor but there is
  // nothing to load.
  ASSERT_TRUE(fs::remove(file));
  // Drops what the first editor said, so that the check below sees only the failed load.
  r.takeTexts();
  r.handlers.push_back([&](DialogSession& e) -> INT_PTR {
    e.pump();
    // The handler clicks nothing: the failed load itself ends the dialog during the pump.
    EXPECT_TRUE(e.ended());
    return e.answer();
  });
  // Still 1 from the first editor, so it is cleared to show that the second one saves nothing.
  saved = 0;
  { CompositeEditDlg editor(&saved, nullptr, list.get(), 0); }
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(r.takeTexts(), std::vector<std::string>{app::fmt::formatArgs(t(composites::kIdsNotLoaded), 0, file.c_str()).text});
  EXPECT_GE(list->indexOfName("Gone"), 0) << "the list keeps its entry";
}

namespace {

// The build's yield presses the editor's Cancel, as a user would meanwhile.
class CancelDuringBuild : public secdb::ListUi {
 public:
  void yield() override {
    // Yields outside a build, or before the test has set the session, are ignored.
    if (session && appCompositeBuilding && !pressed) {
      // Set before the click, so a yield that happens while the click is handled does not press
      // Cancel a second time.
      pressed = true;
      session->click(IDCANCEL);
      // Read at once, because the request is cleared again when the build ends.
      abortSeen = appAbortRequest;
    }
  }
  DialogSession* session = nullptr;
  bool pressed = false;
  int32_t abortSeen = 0;
};

}  // namespace

TEST_F(Composites, CancelWhileBuildingSetsTheAbortRequest) {
  CancelDuringBuild ui;
  secdb::ListUi* old = secdb::setListUi(&ui);
  DialogResponder r;
  r.handlers.push_back([&](DialogSession& e) -> INT_PTR {
    makeComposite(e, "Stopped", 0, {"AAA", "BBB", "CCC"});
    // Set only when the fields are filled in, right before the OK whose click runs the build.
    ui.session = &e;
    EXPECT_TRUE(e.click(IDOK));
    return e.answer();
  });
  int16_t saved = 0;
  { CompositeEditDlg editor(&saved, nullptr, list.get(), -1); }
  // Put back while ui still exists, since the program holds only a pointer to it.
  secdb::setListUi(old);
  EXPECT_TRUE(ui.pressed) << "the build yields";
  EXPECT_EQ(ui.abortSeen, 1);
  EXPECT_EQ(appAbortRequest, 0) << "cleared after the build";
  EXPECT_EQ(appCompositeBuilding, 0);
}

TEST_F(Composites, ASaveThatCannotBeWrittenSaysWhyAndLeavesTheOldFile) {
  DialogResponder r;
  r.handlers.push_back([&](DialogSession& e) -> INT_PTR {
    makeComposite(e, "Kept", 0, {"AAA", "BBB"});
    EXPECT_TRUE(e.click(IDOK));
    return e.answer();
  });
  int16_t saved = 0;
  { CompositeEditDlg editor(&saved, nullptr, list.get(), -1); }
  ASSERT_EQ(saved, 1);
  const std::string file = list->filename(list->indexOfName("Kept"));
  const std::string before = sectest::fileBytes(file);
  // The old file must be longer than the limit used below, or a new one of about the same size
  // could still be written and nothing would fail.
  ASSERT_GT(before.size(), 64u);
  r.takeTexts();
  // The disk refuses what is written now: files may not grow past 64 bytes.
  r.handlers.push_back([&](DialogSession& e) -> INT_PTR {
    e.pump();
    EXPECT_TRUE(e.select(composites::kMemberList, 0));
    // OK is enabled only by a change, so a weight is altered to make the editor save at all.
    EXPECT_TRUE(e.setText(composites::kWeightLine, "3"));
    SetFocus(e.item(composites::kNameLine));
    EXPECT_TRUE(e.enabled(IDOK));
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // By default this signal ends the process. When it is ignored, the write past the limit fails
    // with an error that the program can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be set
    // again afterwards.
    struct rlimit small = old;
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_TRUE(e.click(IDOK));
    // Restored straight after the click, so the limit does not hit other files the test process
    // writes.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    return e.answer();
  });
  saved = 0;
  { CompositeEditDlg editor(&saved, nullptr, list.get(), 0); }
  EXPECT_EQ(saved, 0);
  // One box holds both texts, that the composite was not saved and the reason.
  EXPECT_EQ(r.takeTexts(), std::vector<std::string>{t(composites::kIdsNotSaved) + t(composites::kIdsNotWritten)});
  EXPECT_EQ(sectest::fileBytes(file), before);
  // No temporary file may be left in the data folder after the failed write.
  for (const auto& e : fs::directory_iterator(dataDir))
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}
