// The news document with the real news controls in a host window: its
// ".RTN" file (a compound file's "Contents" stream), what it refuses to
// read, the symbol check, the terms the body highlights, the news alerts
// of its topics, and what it lets go before closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/storage/storage.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "realtime/newsdialogs.h"
#include "platform/win32/module.h"
#include "realtime/alertmanager.h"
#include "realtime/newsclasses.h"
#include "realtime/newsdoc.h"
#include "realtime/searchtopic/searchtopic_layout.h"
#include "rt/dataservicerights.h"
#include "support/test_env.h"

namespace {

// Takes the four bytes as they lie in memory, so on a little-endian machine the low byte comes
// first: 150 gives 96 00 00 00 in hexadecimal.
std::string le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// Turns each char into one 16-bit unit without decoding, which is right for ASCII paths such as
// the ones used here.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// An action that counts its alerts and says whether it is spent.
class CCountingAction : public CAlertConfig {
 public:
  CCountingAction(const char* name, int32_t spent) : CAlertConfig(0, name, 0, spent) {}
  // Records the alert as "topic: headline (type)", without the action's own name, so two actions
  // on one topic leave two equal lines. The return value tells the caller whether the action is
  // spent; a nonzero one makes the topics drop it.
  int Fire(const ALERT_INFO* info) override {
    fired.push_back(std::string(info->name) + ": " + info->description + " (" + info->alertType + ")");
    return m_disable;
  }
  // Shared by all actions, so it keeps the order in which they fired across topics. SetUp empties
  // it, since it would otherwise carry lines from one test into the next.
  static std::vector<std::string> fired;
};
std::vector<std::string> CCountingAction::fired;

class Host : public CNewsControlHost {};

// Builds a host window with the four news controls and connects them to one document, without a
// data server. The tests drive the controls and the document directly and look at the file, the
// lists or the recorded alerts.
class NewsDoc : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    g_appDataServiceRights.Reset();
    AfxEnableControlContainer();
    // Loaded here just to register its controls; the Create calls below depend on that
    // registration, so it has to come first.
    HMODULE m = LoadLibrary("ZEV News Control.OCX");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(procAddress<HRESULT (*)()>(m, "DllRegisterServer")(), S_OK);
    FreeLibrary(m);
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "News", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 760, 420,
                              nullptr, nullptr));
    ASSERT_TRUE(items.Create(&host, RECT{0, 0, 175, 150}));
    ASSERT_TRUE(headlines.Create(&host, RECT{175, 0, 725, 150}));
    ASSERT_TRUE(body.Create(&host, RECT{0, 150, 725, 400}));
    ASSERT_TRUE(manager.Create(&host));
    // The document gets its views once all four windows exist, and the host learns of the document
    // after that.
    doc.SetViews(&items, &headlines, &body, &manager);
    host.m_pNewsDoc = &doc;
    CCountingAction::fired.clear();
  }
  // The document lets go of its lists while the controls are still alive. The child windows are
  // then destroyed before their host, and the alert actions are removed last so that none reaches
  // the next test.
  void TearDown() override {
    doc.PrepareForClose();
    host.m_pNewsDoc = nullptr;
    manager.DestroyWindow();
    body.DestroyWindow();
    headlines.DestroyWindow();
    items.DestroyWindow();
    host.DestroyWindow();
    g_alertManager.RemoveAll();
    zevtest::IsolatedTest::TearDown();
  }
  // Returns the bytes of the "Contents" stream. A file that cannot be opened as a compound file
  // gives a marker text, which then shows up in the failed comparison, and a missing stream gives
  // an empty string.
  std::string contents(const std::string& path) {
    IStorage* root = nullptr;
    if (StgOpenStorage(widen(path).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root) != S_OK)
      return "<no compound file>";
    IStream* s = nullptr;
    std::string out;
    // OpenStream on a compound file requires exclusive sharing, hence the flag even for reading.
    // The stream is released before the storage that holds it.
    if (root->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s) == S_OK) {
      char buf[4096];
      ULONG got = 0;
      while (s->Read(buf, sizeof buf, &got) == S_OK && got > 0) out.append(buf, got);
      s->Release();
    }
    root->Release();
    return out;
  }
  Host host;
  CNewsItems items;
  CNewsHeadlinesCtrl headlines;
  CNewsBody body;
  CConnectionManager manager;
  // Declared last and therefore destroyed first, while the controls it was given still exist.
  CRealTimeNewsDoc doc;
};

TEST_F(NewsDoc, TheFileHoldsTheDefaultLayoutAroundTheControlsArchives) {
  ASSERT_GE(items.AddNewsItem("rates", "rates", 25, 10, 0, FALSE, TRUE, TRUE, nullptr, 0, 0, TRUE, FALSE, TRUE), 0);
  headlines.SetColumnWidth(0, 300);
  const std::string path = tmp.file("window.rtn");
  ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  const std::string bytes = contents(path);
  ASSERT_GE(bytes.size(), 24u) << bytes;
  // Six 32-bit words make up these 24 bytes: a 0 that marks a file without embedded items, the
  // magic number, version 1 and three sizes.
  EXPECT_EQ(bytes.substr(0, 24), le32(0) + le32(0xAAABBBEE) + le32(1) + le32(150) + le32(150) + le32(550))
      << "no frame: the default sizes";
  EXPECT_EQ(bytes.substr(24, 12), le32(0xAAABBBCC) + le32(2) + le32(1)) << "then the news items' own archive";
  // Counted from the end because the archives before it vary in length. The six words are the
  // column count 4, the widths 300, 100, 100 and 0, and a closing 0; 300 is the width set above.
  EXPECT_EQ(bytes.substr(bytes.size() - 24), le32(4) + le32(300) + le32(100) + le32(100) + le32(0) + le32(0))
      << "the four column widths (no Source column: 0), then the item list again";

  // Read into a second window.
  Host otherHost;
  ASSERT_TRUE(otherHost.CreateEx(0, AfxRegisterWndClass(0), "Other", WS_OVERLAPPEDWINDOW, 0, 0, 760, 420, nullptr,
                                 nullptr));
  CNewsItems otherItems;
  CNewsHeadlinesCtrl otherHeadlines;
  ASSERT_TRUE(otherItems.Create(&otherHost, RECT{0, 0, 175, 150}));
  ASSERT_TRUE(otherHeadlines.Create(&otherHost, RECT{175, 0, 725, 150}));
  CRealTimeNewsDoc other;
  // Reading needs just the two lists here; the body and the connection manager are passed as null.
  other.SetViews(&otherItems, &otherHeadlines, nullptr, nullptr);
  ASSERT_TRUE(other.OnOpenDocument(path.c_str()));
  ASSERT_NE(otherItems.GetItemData(0), nullptr);
  EXPECT_STREQ(otherItems.GetItemData(0)->m_strSearchText, "rates");
  EXPECT_EQ(otherItems.GetItemData(0)->m_nArticles, 25);
  EXPECT_EQ(otherHeadlines.GetColumnWidth(0), 300);
  other.PrepareForClose();
  otherHeadlines.DestroyWindow();
  otherItems.DestroyWindow();
  otherHost.DestroyWindow();
}

// Two ways of refusing are checked. Serialize itself throws with a cause that depends on the word
// that fails, whereas OnOpenDocument reports the failure, starts an empty document and still
// returns true. The case "embedded items" holds four bytes only, so its badSchema must come from
// the first word, before the magic number is read.
TEST_F(NewsDoc, WhatIsNoNewsDocumentIsRefusedWithItsCause) {
  struct Case {
    const char* name;
    std::string bytes;
    int cause;
  } cases[] = {
      {"another magic", le32(0) + le32(0xAAABBBEF) + le32(1), CArchiveException::badIndex},
      {"version 0", le32(0) + le32(0xAAABBBEE) + le32(0), CArchiveException::badSchema},
      {"version 2", le32(0) + le32(0xAAABBBEE) + le32(2), CArchiveException::badSchema},
      {"embedded items", le32(1), CArchiveException::badSchema},
  };
  for (const Case& c : cases) {
    CMemFile mem(c.bytes.data(), static_cast<UINT>(c.bytes.size()));
    CArchive ar(&mem, CArchive::load);
    try {
      doc.Serialize(ar);
      // Reached only when Serialize returns without throwing, which would mean that the bad header
      // was accepted.
      ADD_FAILURE() << c.name << ": read";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, c.cause) << c.name;
    }
  }
  // A file that is no news document is told, and the window starts as a
  // new one: "Open News Window" chooses its first item.
  const std::string plain = tmp.write("plain.rtn", "just text");
  std::vector<std::string> told;
  std::vector<std::string> offered;
  {
    // Plays the user for the whole opening. A dialog has its caption and list recorded, then its
    // first entry chosen and OK clicked; a plain message has its text recorded and gets IDOK. Both
    // kinds go into told, which thus keeps their order.
    platform::ScopedModalResponder answer([&](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::Dialog && platform::DialogSession::isSession(r.object)) {
        auto& s = *static_cast<platform::DialogSession*>(r.object);
        told.push_back(s.caption());
        offered = s.items(CNewNewsDlg::IDC_LIST);
        EXPECT_FALSE(s.enabled(IDOK)) << "OK waits for a choice";
        s.select(CNewNewsDlg::IDC_LIST, 0);
        s.click(IDOK);
        return s.answer();
      }
      told.push_back(r.text);
      return IDOK;
    });
    EXPECT_TRUE(doc.OnOpenDocument(plain.c_str())) << "the window opens all the same";
  }
  // Three prompts come in turn: the framework's report, the document's own message and the dialog
  // for the first item.
  ASSERT_EQ(told.size(), 3u);
  EXPECT_NE(told[0].find("plain.rtn"), std::string::npos) << "the framework's report: " << told[0];
  EXPECT_EQ(told[1], "Unable to open file " + plain + ". Creating an empty document.");
  EXPECT_EQ(told[2], "Open News Window");
  EXPECT_EQ(offered, (std::vector<std::string>{"Latest Headlines", "Keyword Search", "Symbol Search",
                                               "Symbol List Search"}));
  CSearchTopicLayout* first = items.GetItemData(0);
  ASSERT_NE(first, nullptr) << "the latest headlines were added";
  // Choosing entry 0, "Latest Headlines", creates a topic that searches for "*" and keeps 100
  // articles.
  EXPECT_STREQ(first->m_strSearchText, "*");
  EXPECT_EQ(first->m_nArticles, 100);
}

TEST_F(NewsDoc, OnlyUpperCaseLettersCanBeASymbol) {
  // 39 letters are the longest text that is accepted; the 40 below are refused although all are
  // upper case.
  const std::string longest(39, 'A');
  struct Case {
    const char* text;
    bool looks;
  } cases[] = {
      {"IBM", true}, {"Ibm", false}, {"IBM2", false}, {"BRK.A", false}, {"IBM MSFT", false},
      {"", false},   {longest.c_str(), true},
  };
  for (const Case& c : cases) EXPECT_EQ(CRealTimeNewsDoc::LooksLikeSymbol(c.text), c.looks) << c.text;
  const std::string forty(40, 'A');
  EXPECT_FALSE(CRealTimeNewsDoc::LooksLikeSymbol(forty.c_str()));
  // "IBM" passes LooksLikeSymbol, but IsStockSymbol has to ask the server, and this fixture
  // connects to none.
  EXPECT_FALSE(doc.IsStockSymbol("IBM", FALSE)) << "without the server no request is taken";
}

// A symbol search is split at blanks, put in upper case and matched as whole words with case,
// whatever the item's flags say: "ibm" becomes "IBM". A keyword search follows the flags and drops
// the operators AND and NOT, but keeps the negated word, so "market" is highlighted as well.
TEST_F(NewsDoc, TheBodyHighlightsTheSymbolsOrTheExpressionsTerms) {
  struct Case {
    const char* search;
    int byKeyword, caseSensitive, wholeWords;
    BOOL expectWhole;
    std::vector<std::pair<std::string, BOOL>> terms;
  } cases[] = {
      {"IBM MSFT", 0, 0, 0, TRUE, {{"IBM", TRUE}, {"MSFT", TRUE}}},
      {"ibm", 0, 0, 1, TRUE, {{"IBM", TRUE}}},
      {"Interest AND rates NOT market", 1, 0, 0, FALSE, {{"Interest", FALSE}, {"rates", FALSE}, {"market", FALSE}}},
      {"Fed", 1, 1, 1, TRUE, {{"Fed", TRUE}}},
  };
  for (const Case& c : cases) {
    RTNewsItem item(c.search, c.byKeyword, c.caseSensitive, c.wholeWords);
    const CRealTimeNewsDoc::Highlight h = CRealTimeNewsDoc::HighlightFor(item);
    EXPECT_EQ(h.wholeWords, c.expectWhole) << c.search;
    std::vector<std::pair<std::string, BOOL>> got;
    for (const auto& [t, cs] : h.terms) got.emplace_back(t.GetString(), cs);
    EXPECT_EQ(got, c.terms) << c.search;
  }
}

// Two topics share the search "oil" and a third one has "gold". The first topic has the action
// keep, the second has both once and keep, so one new oil headline gives 1 + 2 = 3 alerts and none
// for gold.
TEST_F(NewsDoc, ANewHeadlineFiresTheActionsOfEveryTopicThatShowsIt) {
  auto* keep = new CCountingAction("Keep", 0);
  auto* once = new CCountingAction("Once", 1);
  ASSERT_EQ(g_alertManager.AddAlertConfig(keep), 1);
  ASSERT_EQ(g_alertManager.AddAlertConfig(once), 1);
  LONG first[] = {static_cast<LONG>(keep->m_id)};
  LONG second[] = {static_cast<LONG>(once->m_id), static_cast<LONG>(keep->m_id)};
  ASSERT_GE(items.AddNewsItem("Oil one", "oil", 10, 10, 0, FALSE, TRUE, TRUE, first, 1, 0, TRUE, FALSE, FALSE), 0);
  ASSERT_GE(items.AddNewsItem("Oil two", "oil", 10, 10, 0, FALSE, TRUE, TRUE, second, 2, 0, TRUE, FALSE, FALSE), 0);
  ASSERT_GE(items.AddNewsItem("Gold", "gold", 10, 10, 0, FALSE, TRUE, TRUE, first, 1, 0, TRUE, FALSE, FALSE), 0);

  // The search text and the keyword flag tie this item to the topics; their names "Oil one" and
  // "Oil two" play no part in it.
  RTNewsItem oil("oil", 1, 0, 1);
  oil.AddHeadline(1, "Oil rises", 1, "Wire", 1'700'000'000, 1, 0);
  doc.OnNewArticleAdded(&oil, oil.GetNewsHeadline(1));
  std::vector<std::string> expected{"Oil one: Oil rises (NewsAlert)", "Oil two: Oil rises (NewsAlert)",
                                    "Oil two: Oil rises (NewsAlert)"};
  std::vector<std::string> got = CCountingAction::fired;
  // Sorted because this test is about which alerts fire; their order has a test of its own.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected) << "both topics of the search, each action once; not the gold topic";

  // The spent action left its topic; the other stays.
  const LONG two = items.FindNewsItemIndex("oil", TRUE, items.FindNewsItemIndex("oil", TRUE, -1));
  ASSERT_GE(two, 0);
  CSearchTopicLayout* t = items.GetItemData(two);
  CSearchTopicLayout* one = items.GetItemData(items.FindNewsItemIndex("oil", TRUE, -1));
  // The topics had 1 + 2 = 3 actions before the headline. A sum of 2 means that the spent one is
  // gone and keep is still on both.
  CSearchTopicLayout* withBoth = t->GetAlertActionCount() + one->GetAlertActionCount() == 2 ? t : nullptr;
  EXPECT_NE(withBoth, nullptr);
  EXPECT_FALSE(t->IsAlertActionOn(once->m_id));
  EXPECT_FALSE(one->IsAlertActionOn(once->m_id));

  // A history headline fires nothing.
  CCountingAction::fired.clear();
  // The last argument, 0 for the headline above, is 1 here and marks the headline as history.
  oil.AddHeadline(2, "Oil history", 1, "Wire", 1'699'000'000, 1, 1);
  doc.OnNewArticleAdded(&oil, oil.GetNewsHeadline(2));
  EXPECT_TRUE(CCountingAction::fired.empty());
}

// The items' alerts fire in the order the items control lists them, also
// after a click on its header sorted them again, and an item added later
// has its alerts from the next headline on.
TEST_F(NewsDoc, NewsAlertsFireInTheItemsOrderAsTheListShowsIt) {
  auto* keep = new CCountingAction("Keep", 0);
  ASSERT_EQ(g_alertManager.AddAlertConfig(keep), 1);
  LONG alerts[] = {static_cast<LONG>(keep->m_id)};
  // Added as B and then A, so that the order of adding differs from the sorted order the list
  // shows at first.
  for (const char* name : {"Oil B", "Oil A"})
    ASSERT_GE(items.AddNewsItem(name, "oil", 10, 10, 0, FALSE, TRUE, TRUE, alerts, 1, 0, TRUE, FALSE, FALSE), 0);
  ASSERT_GE(items.AddNewsItem("Gold", "gold", 10, 10, 0, FALSE, TRUE, TRUE, alerts, 1, 0, TRUE, FALSE, FALSE), 0);
  CListCtrl list;
  // The list inside the items control, reached by its child id, so that the test compares with the
  // rows on screen and not with the control's item indexes.
  list.m_hWnd = ::GetDlgItem(items.m_hWnd, 102);
  ASSERT_NE(list.m_hWnd, nullptr);
  // Reads the names from top to bottom and leaves the gold topic out, which has no part in the
  // comparisons.
  auto shown = [&] {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetItemCount(); ++i)
      if (list.GetItemText(i, 0).Left(3) == "Oil") names.push_back(list.GetItemText(i, 0).GetString());
    return names;
  };
  // Picks the lines of one headline, as fired keeps growing during the test, and cuts each at the
  // colon: "Oil A: Oil rises (NewsAlert)" gives "Oil A".
  auto alerted = [&](const char* headline) {
    std::vector<std::string> names;
    for (const std::string& f : CCountingAction::fired)
      if (f.find(headline) != std::string::npos) names.push_back(f.substr(0, f.find(':')));
    return names;
  };
  RTNewsItem oil("oil", 1, 0, 1);
  uint32_t id = 0;
  // Each headline gets its own id and a time one second later than the one before, so it counts as
  // a further article of the same item.
  auto arrive = [&](const char* text) {
    ++id;
    oil.AddHeadline(id, text, 1, "Wire", 1'700'000'000 + static_cast<int32_t>(id), 1, 0);
    doc.OnNewArticleAdded(&oil, oil.GetNewsHeadline(id));
  };

  arrive("Oil rises");
  ASSERT_EQ(shown(), (std::vector<std::string>{"Oil A", "Oil B"}));
  EXPECT_EQ(alerted("Oil rises"), shown());
  // The user clicks the Name header until the list shows B before A.
  list.UpdateWindow();
  // A click may first sort the names in the order they already have, so the loop looks at the list
  // after each click and gives up after four. SendMessage returns when the click has been handled,
  // so shown() sees its effect.
  for (int click = 0; click < 4 && shown().front() != "Oil B"; ++click) {
    ::SendMessage(list.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 4));
    ::SendMessage(list.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(20, 4));
  }
  ASSERT_EQ(shown(), (std::vector<std::string>{"Oil B", "Oil A"}));
  arrive("Oil falls");
  EXPECT_EQ(alerted("Oil falls"), shown()) << "in the order after the sort";

  ASSERT_GE(items.AddNewsItem("Oil C", "oil", 10, 10, 0, FALSE, TRUE, TRUE, alerts, 1, 0, TRUE, FALSE, FALSE), 0);
  arrive("Oil steady");
  // The count is checked apart from the order: with the new topic, one headline has to fire three
  // alerts.
  EXPECT_EQ(alerted("Oil steady").size(), 3u);
  EXPECT_EQ(alerted("Oil steady"), shown());
}

TEST_F(NewsDoc, ClosingLetsGoOfTheListsAndTheCurrentConversation) {
  ASSERT_GE(items.AddNewsItem("*", "*", 10, 10, 0, FALSE, TRUE, TRUE, nullptr, 0, 0, TRUE, FALSE, TRUE), 0);
  RTNewsItem latest("*", 1, 0, 1);
  latest.AddHeadline(7, "Markets open", 1, "Wire", 1'700'000'000, 1, 0);
  headlines.AddNewHeadline(latest.GetNewsHeadline(7));
  // TearDown calls PrepareForClose once more, so a second call on an emptied document has to be
  // harmless. It comes before latest, a local of this test, is destroyed along with its headline.
  doc.PrepareForClose();
  EXPECT_EQ(headlines.GetItemData(0), nullptr) << "the headlines list keeps no headline";
  EXPECT_EQ(items.GetCurrentSel(), -1);
  EXPECT_EQ(items.GetItemData(0), nullptr) << "nor the items list a topic";
  EXPECT_EQ(doc.GetCurrentConversation(), nullptr);
}

}  // namespace

namespace {

TEST(AddNewsItemDialog, AsksItsQuestionAndGivesTheChoice) {
  struct Case {
    const char* question;
    const char* firstLabel;
    int choose;  // the radio the user clicks
    std::string shownQuestion, shownFirst;
    int choice;
  } cases[] = {
      {"", "", CAddNewsItemDlg::IDC_SECOND,
       "Do you want to add the new search topic as a keyword or symbol search?", "&Keyword", 1},
      {"Is this information a stock symbol or other information?", "Informational", CAddNewsItemDlg::IDC_FIRST,
       "Is this information a stock symbol or other information?", "Informational", 0},
  };
  for (const Case& c : cases) {
    CAddNewsItemDlg dlg;
    dlg.m_strQuestion = c.question;
    dlg.m_strFirstLabel = c.firstLabel;
    // Starts on the opposite of the button that will be clicked, so the result can match only if
    // the click was taken over.
    dlg.m_nChoice = c.choose == CAddNewsItemDlg::IDC_FIRST ? 1 : 0;
    std::string question, first;
    platform::ScopedModalResponder answer([&](const platform::ModalRequest& r) -> INT_PTR {
      // Anything but the expected dialog is cancelled, which makes the check on DoModal fail
      // instead of leaving the test waiting.
      if (r.kind != platform::ModalKind::Dialog || !platform::DialogSession::isSession(r.object)) return IDCANCEL;
      auto& s = *static_cast<platform::DialogSession*>(r.object);
      // The texts are read before the clicks, because OK ends the dialog.
      question = s.text(CAddNewsItemDlg::IDC_QUESTION);
      first = s.text(CAddNewsItemDlg::IDC_FIRST);
      s.click(c.choose);
      s.click(IDOK);
      return s.answer();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(question, c.shownQuestion);
    EXPECT_EQ(first, c.shownFirst);
    EXPECT_EQ(dlg.m_nChoice, c.choice);
  }
}

}  // namespace
