// The module's dialogs through the modal hook, as a user works them: the
// client library's dialog refuses a path outside the program directory.
#include "newsctl/searchdialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "newsctl/searchtopic.h"
#include "platform/base/dirs.h"
#include "platform/win32/modal.h"
#include "platform/wincore/commdlg.h"
#include "platform/wincore/dialog.h"
#include "rt/dataservicerights.h"
#include "support/pictures.h"
#include "support/test_env.h"

namespace {

using namespace newsctl;
using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;

// Calls ClientLibraryName directly, with no dialog, so it needs no fixture. A bare file name
// passes, and so does a path straight into the program directory; what is handed back is the file
// name alone, without its directory.
TEST(ClientLibraryNames, OnlyTheProgramDirectory) {
  const std::string program = platform::dirs::programDirectory();
  struct Case {
    std::string typed;
    bool accepted;
    const char* stored;
  };
  // Blanks around the name are trimmed, and an empty entry is accepted and comes back empty. The
  // refused rows include two that begin with the program directory: one climbs out again through
  // "..", the other goes down into a subfolder. A match on the leading text of the path would let
  // both through. The last row is refused because no file name follows the slash.
  for (const Case& c : {Case{"Client.DLL", true, "Client.DLL"}, Case{"  MyClient.DLL ", true, "MyClient.DLL"},
                        Case{program + "/Client.DLL", true, "Client.DLL"}, Case{"", true, ""},
                        Case{"/tmp/Client.DLL", false, ""}, Case{"..\\Client.DLL", false, ""},
                        Case{program + "/../Client.DLL", false, ""}, Case{program + "/sub/Client.DLL", false, ""},
                        Case{program + "/", false, ""}}) {
    // Starts as a word that no row expects, so the accepted empty name passes if "" was really
    // written, not if the string was left alone.
    CString stored = "unchanged";
    EXPECT_EQ(ClientLibraryName(c.typed.c_str(), stored), c.accepted) << c.typed;
    // After a refusal the contents of stored are not looked at, so the "" in the refused rows is
    // filler and promises nothing.
    if (c.accepted) {
      EXPECT_STREQ(stored, c.stored) << c.typed;
    }
  }
}

class ModuleDialogs : public zevtest::IsolatedTest {};

TEST_F(ModuleDialogs, TheClientLibraryDialogRefusesAPathOutsideTheProgramDirectory) {
  CRegistry reg(kCompanyKey, HKEY_CURRENT_USER);
  // SetString gives 0 on success. Without the old name in the registry, the check of what the
  // dialog shows at first would mean nothing, so a failure here ends the test.
  ASSERT_EQ(reg.SetString(kRealTimeSection, kRealTimeDllValue, "Old.DLL"), 0);
  std::vector<std::string> messages;
  std::string shownPath;
  bool stayedOpen = false;
  // Serves the dialog and its message box alike. The refusal's box is raised while s.click(IDOK)
  // is still running, so this lambda is entered a second time, inside itself, and has filled
  // messages before that click returns.
  platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    if (r.kind == ModalKind::MessageBox) {
      messages.push_back(r.text);
      return IDOK;
    }
    // r.object is cast to a session after this check has accepted it; another kind of request is
    // answered as cancelled.
    if (!DialogSession::isSession(r.object)) return IDCANCEL;
    auto& s = *static_cast<DialogSession*>(r.object);
    EXPECT_EQ(s.caption(), "Set Real-time DLL path");
    shownPath = s.text(kCtlDllPath);
    s.setText(kCtlDllPath, "/tmp/elsewhere/Client.DLL");
    s.click(IDOK);
    // Has to be read between the two clicks, because the second OK does end the dialog. It is kept
    // in a variable and checked after DoModal.
    stayedOpen = !s.ended();
    // The same dialog goes on after the refusal. A full path is typed here, yet the registry is
    // expected to hold just "Client.DLL" at the end.
    s.setText(kCtlDllPath, platform::dirs::programDirectory() + "/Client.DLL");
    s.click(IDOK);
    // The session's answer becomes the result of DoModal, here IDOK from the second click.
    return s.answer();
  });
  CSetDLLDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(shownPath, "Old.DLL") << "the stored name is shown";
  EXPECT_TRUE(stayedOpen);
  // One message for two presses of OK: the refused path raised it and the accepted path raised
  // none.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "The client library must be a file in the program folder.");
  CString stored;
  reg.GetString(kRealTimeSection, kRealTimeDllValue, "", stored);
  EXPECT_STREQ(stored, "Client.DLL") << "the file name is stored";
}

TEST_F(ModuleDialogs, CancelChangesNothing) {
  CRegistry reg(kCompanyKey, HKEY_CURRENT_USER);
  ASSERT_EQ(reg.SetString(kRealTimeSection, kRealTimeDllValue, "Old.DLL"), 0);
  platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    if (!DialogSession::isSession(r.object)) return IDCANCEL;
    auto& s = *static_cast<DialogSession*>(r.object);
    // A name that OK would accept, so the unchanged registry value is due to Cancel and not to a
    // refusal.
    s.setText(kCtlDllPath, "New.DLL");
    s.click(IDCANCEL);
    return s.answer();
  });
  CSetDLLDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  CString stored;
  reg.GetString(kRealTimeSection, kRealTimeDllValue, "", stored);
  EXPECT_STREQ(stored, "Old.DLL");
}

// The keyword search with the server's properties and source names of the
// test's choosing.
class KeywordSearch : public zevtest::IsolatedTest {
 protected:
  // Replaces the two hooks of the search server the dialogs ask. It must run before the dialog
  // opens, and a later call in the same test replaces the earlier answers.
  void serve(bool dateRanges, bool sources) {
    // Captures by copy, since the hook is called long after serve has returned and its parameters
    // are gone. The flags come out as 1 or 0, and a property id other than these two gives 0.
    searchServer().property = [=](int32_t id) -> int32_t {
      return id == kPropDateRanges ? dateRanges : id == kPropNewsSources ? sources : 0;
    };
    // Ids 2 and 7 have names and other ids give an empty one. The gaps are there on purpose: the
    // dialogs are expected to leave unnamed sources out of their list.
    searchServer().sourceName = [](int id) -> CString {
      return id == 2 ? "Market Wire" : id == 7 ? "Business Daily" : "";
    };
  }
  // The hooks are held by the shared search server, not by the fixture, so they are put back here,
  // or a later test would meet this test's answers.
  void TearDown() override {
    resetSearchServer();
    zevtest::IsolatedTest::TearDown();
  }
  // Runs the dialog with work done on it; its result.
  INT_PTR run(CDialog& dlg, std::function<void(DialogSession&)> work) {
    // The responder lasts for one call of run, so dialogs run one after another do not see each
    // other's work. Message boxes raised by a click inside work come back through this same
    // lambda; they are noted and answered with OK, and work then carries on after its click.
    platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      if (r.kind == ModalKind::MessageBox) {
        messages.push_back(r.text);
        titles.push_back(r.caption);
        return IDOK;
      }
      if (!DialogSession::isSession(r.object)) return IDCANCEL;
      auto& s = *static_cast<DialogSession*>(r.object);
      work(s);
      // Asked once work has returned, so work has to end the dialog itself, by clicking OK or
      // Cancel, for the result to mean something.
      return s.answer();
    });
    return dlg.DoModal();
  }
  // Filled side by side with titles, so the same index in both belongs to the same box. run does
  // not empty them: counts and indexes go from the start of the test.
  std::vector<std::string> messages;
  std::vector<std::string> titles;
};

// How far below the OK button the dialog ends, in pixels; negative when
// the button is cut off.
int belowOk(DialogSession& s) {
  RECT ok{}, client{};
  ::GetWindowRect(s.item(IDOK), &ok);
  ::GetClientRect(s.hwnd(), &client);
  // The client rectangle is relative to the dialog and the button's rectangle to the screen, so
  // the dialog's corner is converted before the two are subtracted. With the corner at y 400 and
  // the button ending at 388, the result is 12.
  POINT corner{client.right, client.bottom};
  ::ClientToScreen(s.hwnd(), &corner);
  return corner.y - ok.bottom;
}

// The symbol search: the block that shows follows the choice and the
// server's properties, and OK gives the period and source that showed.
class SymbolSearch : public KeywordSearch {};

TEST_F(SymbolSearch, TheBlockFollowsTheChoiceAndTheProperties) {
  // The first three fields set the scene and the rest are what is expected: the rows that show,
  // then the period and the source id that OK leaves in the dialog object.
  struct Case {
    bool dateRanges, sources;
    const char* symbol;
    bool datesShown, sourceShown;
    int32_t begin;
    BYTE source;
  };
  // The dates hide in the rows that join "*" with a server without ranges. There the period stays
  // at the 10 it was given; elsewhere the typed 5 replaces it. Where no sources are shown the
  // source comes out as 0. A named symbol on a server without ranges is not among the cases.
  const Case cases[] = {
      {true, true, "IBM", true, true, 5, 2},
      {false, true, "*", false, true, 10, 2},   // the latest headlines without ranges: no dates
      {true, true, "*", true, true, 5, 2},      // with ranges the dates stay
      {true, false, "IBM", true, false, 5, 0},
      {false, false, "*", false, false, 10, 0},
  };
  for (const Case& c : cases) {
    serve(c.dateRanges, c.sources);
    CSymbolSearchDlg dlg;
    dlg.m_strSymbol = c.symbol;
    dlg.m_nBegin = 10;
    int okTop = 0;
    ASSERT_EQ(run(dlg, [&](DialogSession& s) {
                EXPECT_EQ(s.caption(), "News Symbol Search");
                EXPECT_EQ(s.visible(232), c.datesShown) << c.symbol << c.dateRanges << c.sources;
                EXPECT_EQ(s.visible(230), c.datesShown);
                EXPECT_EQ(s.visible(235), c.sourceShown);
                // 5018 is the symbol edit and 241 the latest-headlines choice. A stored "*" opens
                // with that choice checked and the edit disabled; a real symbol does the opposite.
                EXPECT_EQ(s.enabled(5018), std::string(c.symbol) != "*");
                EXPECT_EQ(s.checked(241) == BST_CHECKED, std::string(c.symbol) == "*");
                RECT ok{};
                ::GetWindowRect(s.item(IDOK), &ok);
                RECT client{};
                ::GetClientRect(s.hwnd(), &client);
                POINT corner{client.right, client.bottom};
                ::ClientToScreen(s.hwnd(), &corner);
                // Despite its name this holds the distance from the bottom of the OK button to the
                // bottom of the client area, the same measure as belowOk.
                okTop = corner.y - ok.bottom;
                // Controls are written to just when they show. The results then tell which rows
                // took part: 5 days and source 2 if they did, 10 and 0 if they did not.
                if (c.datesShown) s.setText(230, "5");
                if (c.sourceShown) s.selectString(235, "Market Wire");
                // One picture is kept, of the case in which both blocks show; saving in each case
                // would overwrite it under the same name.
                if (c.dateRanges && c.sources && std::string(c.symbol) == "IBM") {
                  EXPECT_TRUE(s.savePng(zevtest::artifactDir() + "/newsctl_symbol_search.png"));
                }
                s.click(IDOK);
              }),
              IDOK);
    // The two bounds catch different mistakes. Zero or less means the button touches or crosses
    // the edge; 30 or more means the space of the hidden rows was not taken back.
    EXPECT_GT(okTop, 0) << "the buttons stay inside the dialog";
    EXPECT_LT(okTop, 30) << "the dialog ends below its buttons";
    EXPECT_STREQ(dlg.m_strSymbol, c.symbol);
    EXPECT_EQ(dlg.m_nBegin, c.begin);
    // An end of 0 marks a period counted in days, with m_nBegin as the number of days.
    EXPECT_EQ(dlg.m_nEnd, 0);
    EXPECT_EQ(dlg.m_nNewsSource, c.source);
  }
}

TEST_F(SymbolSearch, ASymbolIsNeededAndItIsOneWord) {
  serve(true, true);
  CSymbolSearchDlg dlg;
  ASSERT_EQ(run(dlg, [](DialogSession& s) {
              // 242 is the choice that turns the symbol edit on, as the second dialog below shows
              // when it starts from "*".
              s.click(242);
              s.click(IDOK);
              EXPECT_FALSE(s.ended()) << "an empty symbol keeps the dialog";
              s.setText(5018, "IB M");
              s.click(IDOK);
              EXPECT_FALSE(s.ended()) << "a blank in the symbol";
              s.setText(5018, "MSFT");
              s.click(IDOK);
            }),
            IDOK);
  // Both refusals raised a box and "MSFT" raised none. Just the wording of the first, for the
  // empty symbol, is compared.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "You must enter a symbol name to create a news item.");
  EXPECT_EQ(titles[0], "Symbol News Search");
  EXPECT_STREQ(dlg.m_strSymbol, "MSFT");
  // The latest headlines and back: the symbol is emptied for typing.
  CSymbolSearchDlg back;
  // Opens in the latest-headlines state. After the switch the edit must not still hold "*", or
  // typing would have to start by deleting it.
  back.m_strSymbol = "*";
  ASSERT_EQ(run(back, [](DialogSession& s) {
              s.click(242);
              EXPECT_TRUE(s.enabled(5018));
              EXPECT_EQ(s.text(5018), "");
              s.setText(5018, "AAPL");
              s.click(IDOK);
            }),
            IDOK);
  // 1 stands for a typed symbol. The keyword dialog uses the same field, with 0 for the latest
  // headlines.
  EXPECT_EQ(back.m_nHeadlineChoice, 1);
  EXPECT_STREQ(back.m_strSymbol, "AAPL");
}

TEST_F(SymbolSearch, TwoTimesOpenInRangeModeAndTheRadioSwitchesTheRows) {
  serve(true, true);
  CSymbolSearchDlg dlg;
  dlg.m_strSymbol = "IBM";
  // An end other than 0 makes the dialog open on the range instead of the days. The fields hold
  // seconds in 32 bits, hence the casts; dates in 2026 still fit.
  dlg.m_nBegin = static_cast<int32_t>(CTime(2026, 3, 2, 0, 0, 0).GetTime());
  dlg.m_nEnd = static_cast<int32_t>(CTime(2026, 3, 5, 23, 59, 0).GetTime());
  ASSERT_EQ(run(dlg, [](DialogSession& s) {
              EXPECT_EQ(s.checked(221), static_cast<UINT>(BST_CHECKED));
              EXPECT_EQ(s.text(222), "03/02/2026");
              EXPECT_EQ(s.text(224), "03/05/2026");
              // 222 to 225 are the two date edits with their drop buttons, and 230 is the number
              // of days. The two rows take turns, so one being visible means the other is not.
              for (int id : {222, 223, 224, 225}) EXPECT_TRUE(s.visible(id)) << id;
              EXPECT_FALSE(s.visible(230));
              // Goes to days and back before typing. The dates entered afterwards must still come
              // out as a range, so the mode in force at OK is what counts.
              s.click(220);
              EXPECT_TRUE(s.visible(230));
              EXPECT_FALSE(s.visible(222));
              s.click(221);
              s.setText(222, "01/10/2026");
              s.setText(224, "01/12/2026");
              s.click(IDOK);
            }),
            IDOK);
  EXPECT_EQ(dlg.m_nBegin, CTime(2026, 1, 10, 0, 0, 0).GetTime());
  // No time of day can be typed in the edits. The end gets 23:59, so that news of January 12
  // itself falls inside the period.
  EXPECT_EQ(dlg.m_nEnd, CTime(2026, 1, 12, 23, 59, 0).GetTime());
}

TEST_F(SymbolSearch, TheListsEditOpensTheShortFormOnTheCaretsSymbol) {
  serve(true, true);
  CSymbolListDlg list;
  list.m_strListName = "Mine";
  list.m_strSymbols = "DELL IBM";
  std::vector<std::string> listed;
  bool editWasOff = false;
  // run cannot be used here, because two dialogs are open at once. Clicking 208 in the list opens
  // the symbol search and enters this lambda again before the click returns; the caption tells
  // which of the two is being served.
  platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    if (!DialogSession::isSession(r.object)) return IDCANCEL;
    auto& s = *static_cast<DialogSession*>(r.object);
    if (s.caption() == "News Symbol Search") {
      EXPECT_EQ(s.text(5018), "IBM");
      // In the short form the choice, the dates and the sources are gone, since a symbol in a list
      // has no period or source of its own.
      for (int id : {241, 231, 232, 230, 235}) EXPECT_FALSE(s.visible(id)) << id;
      s.setText(5018, "HPQ");
      s.click(IDOK);
      return s.answer();
    }
    // Has to be read before the selection below, which turns the button on.
    editWasOff = !s.enabled(208);
    // Rows count from 0, so in "DELL IBM" row 1 is IBM, the symbol the inner dialog is expected to
    // show.
    s.select(5125, 1);
    EXPECT_TRUE(s.enabled(208)) << "one symbol selected";
    s.click(208);
    // The inner dialog has ended by now, so the list already holds its new symbol in place of IBM.
    listed = s.items(5125);
    s.click(IDOK);
    return s.answer();
  });
  ASSERT_EQ(list.DoModal(), IDOK);
  EXPECT_TRUE(editWasOff) << "nothing selected";
  EXPECT_EQ(listed, (std::vector<std::string>{"DELL", "HPQ"}));
  // On OK the rows are joined again into one string with a blank between symbols, the same form in
  // which the list was given.
  EXPECT_STREQ(list.m_strSymbols, "DELL HPQ");
}

TEST_F(KeywordSearch, DaysAndRangesGiveThePeriod) {
  serve(true, true);
  CKeywordSearchDlg days;
  // An end of 0 with a small begin is a count of days, so the dialog opens on the days row with
  // "7" in it.
  days.m_nBegin = 7;
  days.m_nEnd = 0;
  ASSERT_EQ(run(days, [](DialogSession& s) {
              EXPECT_EQ(s.caption(), "News Keyword Search");
              EXPECT_EQ(s.checked(220), static_cast<UINT>(BST_CHECKED)) << "days mode";
              EXPECT_EQ(s.text(230), "7");
              EXPECT_TRUE(s.visible(230));
              EXPECT_FALSE(s.visible(222));
              // OK is refused while the keyword is empty, so the tests of this dialog that end
              // with OK type one even where the keyword is not their subject.
              s.setText(5126, "rates");
              s.setText(230, "12");
              s.click(IDOK);
            }),
            IDOK);
  EXPECT_EQ(days.m_nBegin, 12);
  EXPECT_EQ(days.m_nEnd, 0);

  CKeywordSearchDlg range;
  // The same two fields now hold times in seconds. It is the end being other than 0 that tells
  // them from a count of days.
  range.m_nBegin = static_cast<int32_t>(CTime(2026, 3, 2, 0, 0, 0).GetTime());
  range.m_nEnd = static_cast<int32_t>(CTime(2026, 3, 5, 23, 59, 0).GetTime());
  ASSERT_EQ(run(range, [](DialogSession& s) {
              EXPECT_EQ(s.checked(221), static_cast<UINT>(BST_CHECKED)) << "range mode";
              EXPECT_EQ(s.text(222), "03/02/2026");
              EXPECT_EQ(s.text(224), "03/05/2026");
              EXPECT_TRUE(s.visible(222));
              s.setText(5126, "bonds");
              s.setText(222, "01/10/2026");
              s.setText(224, "01/12/2026");
              s.click(IDOK);
            }),
            IDOK);
  EXPECT_EQ(range.m_nBegin, CTime(2026, 1, 10, 0, 0, 0).GetTime()) << "local midnight";
  EXPECT_EQ(range.m_nEnd, CTime(2026, 1, 12, 23, 59, 0).GetTime()) << "23:59:00 of the last day";
}

TEST_F(KeywordSearch, WithoutDateRangesTheSearchIsTodaysOnly) {
  serve(false, true);
  CKeywordSearchDlg dlg;
  // Given as 30 so that the 1 expected at the end can be told from a value left alone. The symbol
  // search differs here: for "*" without ranges it keeps the period it was given.
  dlg.m_nBegin = 30;
  ASSERT_EQ(run(dlg, [](DialogSession& s) {
              EXPECT_FALSE(s.visible(232)) << "no dates group";
              EXPECT_FALSE(s.visible(230));
              EXPECT_TRUE(s.visible(235));
              EXPECT_EQ(s.checked(250), static_cast<UINT>(BST_CHECKED)) << "whole words by default";
              EXPECT_TRUE(s.savePng(zevtest::artifactDir() + "/newsctl_keyword_search_no_dates.png"));
              s.setText(5126, "rates");
              s.click(IDOK);
            }),
            IDOK);
  EXPECT_EQ(dlg.m_nBegin, 1);
  EXPECT_EQ(dlg.m_nEnd, 0);
}

TEST_F(KeywordSearch, OnlyNamedSourcesAreOfferedAndNoneWithoutTheProperty) {
  serve(true, true);
  CKeywordSearchDlg dlg;
  // 7 is the id that serve names "Business Daily", so this checks the way from id to name, and the
  // choice below checks the way back.
  dlg.m_nNewsSource = 7;
  std::vector<std::string> offered;
  ASSERT_EQ(run(dlg, [&](DialogSession& s) {
              offered = s.items(235);
              EXPECT_EQ(s.text(235), "Business Daily") << "the topic's source is selected";
              s.setText(5126, "rates");
              s.selectString(235, "Market Wire");
              s.click(IDOK);
            }),
            IDOK);
  // The entry for no particular source comes first and the names follow in alphabetical order, not
  // by id: "Business Daily" is 7 and "Market Wire" is 2.
  EXPECT_EQ(offered, (std::vector<std::string>{"[Any news source]", "Business Daily", "Market Wire"}));
  EXPECT_EQ(dlg.m_nNewsSource, 2);

  // The second half switches the sources off. A source stored earlier must not survive unseen:
  // with the list hidden, 7 comes back as 0.
  serve(true, false);
  CKeywordSearchDlg none;
  none.m_nNewsSource = 7;
  ASSERT_EQ(run(none, [](DialogSession& s) {
              EXPECT_FALSE(s.visible(235));
              s.setText(5126, "rates");
              s.click(IDOK);
            }),
            IDOK);
  EXPECT_EQ(none.m_nNewsSource, 0);
}

TEST_F(KeywordSearch, TheNameFollowsTheKeywordUntilTheUserTypesOne) {
  serve(true, true);
  CKeywordSearchDlg dlg;
  ASSERT_EQ(run(dlg, [&](DialogSession& s) {
              s.setText(5126, "rates");
              EXPECT_EQ(s.text(249), "rates");
              s.setText(5126, "interest rates");
              EXPECT_EQ(s.text(249), "interest rates");
              // Up to here 249, the name, was copied from the keyword at each change. Typing into
              // it breaks that link for the rest of the dialog, and emptying the keyword further
              // down does not restore it.
              s.setText(249, "My rates");
              s.setText(5126, "bonds");
              EXPECT_EQ(s.text(249), "My rates") << "a typed name stays";
              s.setText(5126, "");
              s.click(IDOK);
              EXPECT_FALSE(s.ended()) << "an empty keyword is refused";
              s.setText(5126, "bonds");
              s.click(IDOK);
            }),
            IDOK);
  // The single box is from the empty keyword; the final OK with "bonds" raised none.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "You must enter a keyword to create a news item.");
  EXPECT_EQ(titles[0], "Keyword News Search");
  EXPECT_STREQ(dlg.m_strName, "My rates");
  EXPECT_STREQ(dlg.m_strSearchText, "bonds");
}

TEST_F(KeywordSearch, TheDialogEndsBelowItsButtonsWhateverRowsGo) {
  struct Case {
    bool dateRanges, sources;
  };
  // Set by the first case, which shows both rows, and used as the measure for the others. The case
  // with both flags true therefore has to stay first in the list.
  int fullHeight = 0, fullBelow = 0;
  for (const Case& c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    serve(c.dateRanges, c.sources);
    CKeywordSearchDlg dlg;
    run(dlg, [&](DialogSession& s) {
      EXPECT_EQ(s.visible(232), c.dateRanges);
      EXPECT_EQ(s.visible(235), c.sources);
      RECT client{};
      ::GetClientRect(s.hwnd(), &client);
      if (c.dateRanges && c.sources) {
        // Taken before the comparison below, so in the full dialog that comparison is with itself;
        // it has meaning for the three smaller ones.
        fullBelow = belowOk(s);
        EXPECT_GT(fullBelow, 0) << "the buttons inside the full dialog";
      }
      EXPECT_EQ(belowOk(s), fullBelow) << c.dateRanges << c.sources << " the same margin below the buttons";
      // The client rectangle starts at 0, so its bottom is the height. Hiding a row must move the
      // buttons up and shrink the dialog by the same amount: less height, equal margin.
      if (c.dateRanges && c.sources) fullHeight = client.bottom;
      else EXPECT_LT(client.bottom, fullHeight) << c.dateRanges << c.sources << " smaller without a row";
      if (c.dateRanges && !c.sources) {
        EXPECT_TRUE(s.savePng(zevtest::artifactDir() + "/newsctl_keyword_search_no_sources.png"));
      }
      s.click(IDCANCEL);
    });
  }
}

// The buttons beside the date edits show the date edit's drop picture, and
// a press opens the calendar under its edit; a day picked there is the
// edit's date and so the period's.
TEST_F(KeywordSearch, TheDropButtonsOpenTheCalendarUnderTheirEdit) {
  serve(true, true);
  CKeywordSearchDlg dlg;
  dlg.m_nBegin = static_cast<int32_t>(CTime(2026, 3, 2, 0, 0, 0).GetTime());
  dlg.m_nEnd = static_cast<int32_t>(CTime(2026, 3, 5, 23, 59, 0).GetTime());
  ASSERT_EQ(run(dlg, [&](DialogSession& s) {
              s.setText(5126, "rates");
              for (int id : {223, 225}) {
                ::UpdateWindow(s.item(id));
                // The line above has the button painted first, so that the picture does not show a
                // window still waiting for its paint.
                zevtest::Picture p = zevtest::saveWindowPicture(s.item(id), "newsctl_drop_button_" + std::to_string(id));
                // A failed ASSERT leaves this lambda and not the whole test. run then still asks
                // for the answer, and the outer ASSERT_EQ reports that OK was not reached.
                ASSERT_FALSE(p.empty()) << p.error;
                EXPECT_TRUE(zevtest::holds(p, RECT{0, 0, p.width, p.height}, RGB(0, 0, 0), 3)) << id << " its arrow";
                // Asks for as many white pixels as the picture has, which just a wholly white one
                // could hold.
                EXPECT_FALSE(zevtest::holds(p, RECT{0, 0, p.width, p.height}, RGB(255, 255, 255), p.width * p.height))
                    << id << " not a blank square";
              }
              s.click(223);
              // The calendar is a window of its own without an id known here, so it is found
              // through the focus it takes on opening. If the focus were still on the button, the
              // checks below would measure the wrong window.
              HWND calendar = ::GetFocus();
              ASSERT_NE(calendar, nullptr);
              ASSERT_NE(calendar, s.item(223)) << "the calendar takes the focus";
              ASSERT_TRUE(::IsWindowVisible(calendar));
              RECT edit{}, popup{};
              ::GetWindowRect(s.item(222), &edit);
              ::GetWindowRect(calendar, &popup);
              EXPECT_EQ(popup.left, edit.left) << "under the from date";
              EXPECT_EQ(popup.top, edit.bottom + 1);
              ::SendMessage(calendar, WM_KEYDOWN, VK_RIGHT, 1);  // a day on
              // The right arrow moves the calendar from March 2 to March 3. The edit is read
              // before Enter is sent, so the date is passed on with each move and not just on
              // closing.
              EXPECT_EQ(s.text(222), "03/03/2026") << "the edit follows at once";
              ::SendMessage(calendar, WM_KEYDOWN, VK_RETURN, 1);
              s.pump();
              // Closing may destroy the window or merely hide it, and both pass. IsWindow is asked
              // first because the handle may no longer name a window.
              EXPECT_FALSE(::IsWindow(calendar) && ::IsWindowVisible(calendar)) << "Enter closes it";
              s.click(IDOK);
            }),
            IDOK);
  // One day later than it was given, while the end, whose calendar was not opened, is unchanged.
  EXPECT_EQ(dlg.m_nBegin, CTime(2026, 3, 3, 0, 0, 0).GetTime());
  EXPECT_EQ(dlg.m_nEnd, CTime(2026, 3, 5, 23, 59, 0).GetTime());
}

TEST_F(KeywordSearch, TheLatestHeadlinesAndBack) {
  serve(true, true);
  // A stored "*" opens in the latest-headlines state.
  CKeywordSearchDlg stored;
  stored.m_strSearchText = "*";
  stored.m_strName = "Latest Headlines";
  ASSERT_EQ(run(stored, [](DialogSession& s) {
              EXPECT_EQ(s.checked(241), static_cast<UINT>(BST_CHECKED));
              EXPECT_EQ(s.checked(1007), static_cast<UINT>(BST_UNCHECKED));
              EXPECT_EQ(s.text(5126), "*");
              // 5126 is the keyword, 250 the whole-words box, and 218 is disabled and enabled
              // along with them: none applies while the latest headlines are chosen.
              for (int id : {5126, 218, 250}) EXPECT_FALSE(s.enabled(id)) << id;
              // "Search for:": the keyword is typed over, and the name follows it.
              s.click(1007);
              for (int id : {5126, 218, 250}) EXPECT_TRUE(s.enabled(id)) << id;
              EXPECT_EQ(s.focus(), s.item(5126));
              s.setText(5126, "rates");
              // The stored name was "Latest Headlines". It does not count as typed by the user, so
              // after the switch it follows the keyword again.
              EXPECT_EQ(s.text(249), "rates");
              s.click(IDOK);
            }),
            IDOK);
  EXPECT_EQ(stored.m_nHeadlineChoice, 1);
  EXPECT_STREQ(stored.m_strSearchText, "rates");
  EXPECT_STREQ(stored.m_strName, "rates");

  // A typed keyword, then the latest headlines: "*" under its own name.
  CKeywordSearchDlg typed;
  ASSERT_EQ(run(typed, [](DialogSession& s) {
              EXPECT_EQ(s.checked(1007), static_cast<UINT>(BST_CHECKED));
              s.setText(5126, "bonds");
              s.click(241);
              // The choice overwrites both texts, so "bonds" is gone from the keyword and from the
              // name that had followed it.
              EXPECT_EQ(s.text(5126), "*");
              EXPECT_EQ(s.text(249), "Latest Headlines");
              EXPECT_FALSE(s.enabled(218));
              s.click(IDOK);
            }),
            IDOK);
  EXPECT_EQ(typed.m_nHeadlineChoice, 0);
  EXPECT_STREQ(typed.m_strSearchText, "*");
  EXPECT_STREQ(typed.m_strName, "Latest Headlines");
}

TEST_F(KeywordSearch, TheHintFollowsTheOperatorEntitlement) {
  serve(true, true);
  // Copies the four bytes as they lie in memory, which on a little-endian machine gives the order
  // the name promises: 14 becomes 0E 00 00 00.
  auto le32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  const std::string quotes = "Put a phrase in double quotes to search for it as a whole.";
  const std::string operators = "Join keywords with AND, OR or NOT; put a phrase in double quotes to keep it whole.";
  struct Case {
    bool limited;
    uint32_t limit;
    std::string hint;
  };
  // Without a plan the operators are offered, and so they are with a limit of 5. A limit of 0 is
  // what takes them away and leaves the hint about quotes.
  for (const Case& c : {Case{false, 0, operators}, Case{true, 0, quotes}, Case{true, 5, operators}}) {
    // The rights are one global object, so without this the plan of the case before would still be
    // in force.
    g_appDataServiceRights.Reset();
    if (c.limited) {
      // No counts left, one limit (entitlement 14), no switches, a name.
      const std::string plan = le32(0) + le32(0) + le32(1) + le32(14) + le32(c.limit) + le32(0) + le32(4) + "Plan";
      ASSERT_EQ(g_appDataServiceRights.SetFromServer(plan.data(), plan.size()), 1);
    }
    CKeywordSearchDlg dlg;
    std::string shown;
    run(dlg, [&](DialogSession& s) {
      shown = s.text(251);
      s.click(IDCANCEL);
    });
    EXPECT_EQ(shown, c.hint) << c.limited << " " << c.limit;
  }
  // The object outlives the test, and the last case has left a plan in it.
  g_appDataServiceRights.Reset();
}

class SymbolList : public KeywordSearch {
 protected:
  std::string writeList(const std::string& text) {
    // Each call writes to the same name in the test's own folder, and "w" drops what was there, so
    // a test can have one list file at a time.
    const std::string path = tmp.file("symbols.txt");
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return path;
  }
  // Runs the list dialog: fills it from symbols, imports path answering the
  // question with answer, and ends with OK.
  std::vector<std::string> importInto(const char* symbols, const std::string& path, INT_PTR answer,
                                      CSymbolListDlg& dlg) {
    dlg.m_strListName = "Mine";
    dlg.m_strSymbols = symbols;
    std::vector<std::string> listed;
    // Three kinds of request arrive here, nested in one another: clicking 212 in the list brings
    // up the file chooser, and the import may then ask its question, all before that click
    // returns. run would not do, since it answers a message box with OK.
    platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      if (r.kind == ModalKind::MessageBox) {
        messages.push_back(r.text);
        titles.push_back(r.caption);
        return answer;
      }
      if (!DialogSession::isSession(r.object)) return IDCANCEL;
      auto& s = *static_cast<DialogSession*>(r.object);
      // The file chooser is a session too, so its kind has to be checked before the rest, which is
      // written for the list dialog.
      if (r.kind == ModalKind::FileChooser) {
        s.setText(edt1, path);
        s.click(IDOK);
        return s.answer();
      }
      EXPECT_EQ(s.caption(), "News Symbol List Search");
      s.click(212);
      // Read once the import is over and before OK, so it shows the rows of the list and not the
      // string made from them.
      listed = s.items(5125);
      s.click(IDOK);
      return s.answer();
    });
    // Holds for each answer to the question: even Cancel there gives up the import alone and
    // leaves the list dialog open for its OK.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    return listed;
  }
};

TEST_F(SymbolList, ItsPeriodIsDaysOrARangeWhenTheServerAllowsOne) {
  const int32_t from = static_cast<int32_t>(CTime(2026, 3, 2, 0, 0, 0).GetTime());
  const int32_t to = static_cast<int32_t>(CTime(2026, 3, 5, 23, 59, 0).GetTime());
  struct Case {
    bool dateRanges, sources;
    int32_t begin, end;  // the topic's
    bool rangeShown;
    int32_t wantBegin, wantEnd;
  };
  // In the last row the topic holds two times but the server allows no ranges. The times must not
  // be taken for a number of days, so the dialog falls back to 10 and clears the end.
  const Case cases[] = {
      {true, true, from, to, true, from, to},
      {true, false, 7, 0, false, 7, 0},
      {false, true, from, to, false, 10, 0},  // no ranges: the days, at their default
  };
  for (const Case& c : cases) {
    serve(c.dateRanges, c.sources);
    CSymbolListDlg dlg;
    dlg.m_strListName = "Mine";
    dlg.m_strSymbols = "IBM";
    dlg.m_nBegin = c.begin;
    dlg.m_nEnd = c.end;
    ASSERT_EQ(run(dlg, [&](DialogSession& s) {
                EXPECT_TRUE(s.visible(232)) << "the dates always show";
                // Here the server's property decides just whether the range can be chosen. The
                // symbol and keyword searches can hide their dates altogether; a list keeps its
                // days.
                EXPECT_EQ(s.enabled(221), c.dateRanges);
                EXPECT_EQ(s.visible(222), c.rangeShown);
                EXPECT_EQ(s.visible(230), !c.rangeShown);
                EXPECT_EQ(s.visible(235), c.sources);
                EXPECT_GT(belowOk(s), 0);
                EXPECT_LT(belowOk(s), 30);
                if (c.rangeShown) {
                  EXPECT_EQ(s.text(222), "03/02/2026");
                  EXPECT_EQ(s.text(224), "03/05/2026");
                  EXPECT_TRUE(s.savePng(zevtest::artifactDir() + "/newsctl_symbol_list_range.png"));
                } else {
                  // A stored count of days is shown as it is, here "7". Times that cannot be used
                  // as a range give the default "10".
                  EXPECT_EQ(s.text(230), c.end == 0 ? std::to_string(c.begin) : "10");
                }
                s.click(IDOK);
              }),
              IDOK);
    EXPECT_EQ(dlg.m_nBegin, c.wantBegin) << c.dateRanges << c.sources;
    EXPECT_EQ(dlg.m_nEnd, c.wantEnd);
  }
}

// Enter in the symbol edit adds what was typed (none twice, ignoring
// case; a blank refused); Remove takes the selected; Enter elsewhere is OK.
TEST_F(SymbolList, EnterAddsTypedSymbolsAndRemoveTakesTheSelected) {
  serve(true, false);
  CSymbolListDlg dlg;
  struct Typed {
    const char* text;
    std::vector<std::string> listed;
    const char* left;  // in the edit afterwards
  };
  // The rows build on each other in one dialog, so listed is the whole list after that entry.
  // "ibm" goes in as "IBM", the later "Ibm" and the empty entry add nothing, and "dell" lands in
  // front because the list is kept sorted.
  const Typed typed[] = {
      {"ibm", {"IBM"}, ""},
      {" msft ", {"IBM", "MSFT"}, ""},
      {"Ibm", {"IBM", "MSFT"}, ""},
      {"", {"IBM", "MSFT"}, ""},
      {"IB M", {"IBM", "MSFT"}, "IB M"},  // refused: left to be mended
      {"dell", {"DELL", "IBM", "MSFT"}, ""},
  };
  ASSERT_EQ(run(dlg, [&](DialogSession& s) {
              for (const Typed& t : typed) {
                s.setText(234, t.text);
                s.key(VK_RETURN);
                // Enter in this edit must not reach the dialog's OK, even when there is nothing to
                // add.
                EXPECT_FALSE(s.ended()) << t.text;
                EXPECT_EQ(s.items(5125), t.listed) << t.text;
                EXPECT_EQ(s.text(234), t.left) << t.text;
              }
              s.select(5125, 0);
              // Adds to the selection instead of moving it: rows 0 and 2, DELL and MSFT, go
              // together and IBM is left.
              s.select(5125, 2);
              s.click(210);
              EXPECT_EQ(s.items(5125), (std::vector<std::string>{"IBM"}));
              EXPECT_FALSE(s.enabled(210)) << "nothing selected";
              s.setText(214, "Mine");
              s.key(VK_RETURN);
            }),
            IDOK);
  // One box for six entries: the blank inside "IB M" is refused aloud, while a symbol already
  // listed or an empty entry passes without a word.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Spaces are not allowed in this field. Please change your entry to contain only one word.");
  EXPECT_STREQ(dlg.m_strSymbols, "IBM");
  EXPECT_STREQ(dlg.m_strListName, "Mine");
}

TEST_F(SymbolList, ImportTrimsUpperCasesAndSkipsBlankLines) {
  serve(true, false);
  // Holds an empty line, one with just a tab, a symbol with blanks around it that repeats the
  // first, and one ending in a carriage return. Two symbols remain after trimming and dropping the
  // repeat.
  const std::string path = writeList("ibm\n\n   IBM  \nmsft\r\n\t\n");
  CSymbolListDlg dlg;
  // IDYES is there because the helper wants an answer. It is not used, as the next check shows
  // that no question came.
  EXPECT_EQ(importInto("", path, IDYES, dlg), (std::vector<std::string>{"IBM", "MSFT"}));
  EXPECT_TRUE(messages.empty()) << "an empty list asks nothing";
  EXPECT_STREQ(dlg.m_strSymbols, "IBM MSFT");
}

TEST_F(SymbolList, TheReplaceQuestionDecides) {
  serve(true, false);
  const std::string path = writeList("msft\naapl\n");
  struct Case {
    INT_PTR answer;
    std::vector<std::string> listed;
  };
  // Yes drops DELL, No keeps it and sorts the new symbols around it, and Cancel leaves the list as
  // it was. The file has msft before aapl, so the order seen comes from the list and not from the
  // file.
  for (const Case& c : {Case{IDYES, {"AAPL", "MSFT"}}, Case{IDNO, {"AAPL", "DELL", "MSFT"}}, Case{IDCANCEL, {"DELL"}}}) {
    // The three rounds share the fixture's vectors, and each expects to find exactly one question.
    messages.clear();
    titles.clear();
    CSymbolListDlg dlg;
    EXPECT_EQ(importInto("DELL", path, c.answer, dlg), c.listed) << c.answer;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("replace them with the ones that are being imported"), std::string::npos);
    EXPECT_EQ(titles[0], "Symbol List News Search");
  }
}

}  // namespace
