// The quote list's pages of the Options sheet and the Symbol Mapping dialog,
// run through the modal hook as a user works them.
#include "realtime/quoteoptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/mfcwin/afxwin.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "shell/app_dirs.h"
#include "shell/program_settings.h"
#include "shell/windows/small_dialogs.h"
#include "support/test_env.h"

namespace {

using platform::DialogSession;

class DataFeedPage : public zevtest::IsolatedTest {
 protected:
  // Runs the sheet with the page; `work` acts on the page's controls.
  void run(const std::function<void(DialogSession&, HWND spin)>& work, bool ok = true) {
    // DoModal hands its request to this responder instead of waiting for a user, so the responder
    // must exist before the sheet is run. It works the controls, ends the sheet and returns the
    // answer.
    platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
      // The object is cast only after this check; a request that isn't a dialog session is
      // cancelled.
      if (!DialogSession::isSession(r.object)) return IDCANCEL;
      auto& s = *static_cast<DialogSession*>(r.object);
      auto* sheet = static_cast<CPropertySheet*>(s.client);
      // The controls belong to the page's window, while OK and Cancel belong to the sheet, so the
      // page gets a session of its own.
      DialogSession page(sheet->GetActivePage()->m_hWnd);
      work(page, ::GetDlgItem(page.hwnd(), realtime::kIdcMultiplierSpin));
      s.click(ok ? IDOK : IDCANCEL);
      return s.answer();
    });
    CPropertySheet sheet("Options", nullptr);
    CDataFeedPage feed;
    sheet.AddPage(&feed);
    sheet.DoModal();
  }
  // Sends the arrow key to the spin control itself, so the step runs through the control's own key
  // handling.
  static void spin(HWND h, bool up) { ::SendMessage(h, WM_KEYDOWN, up ? VK_UP : VK_DOWN, 0); }
};

TEST_F(DataFeedPage, TheSpinWalksThePowersOfTenAndStepsByOneBetween) {
  // 0 stands for a multiplier not set; the page shows it as 1, and the spin starts from there.
  appSettingsArchive.volumeMultiplier = 0;
  run([](DialogSession& page, HWND h) {
    EXPECT_EQ(page.text(realtime::kIdcMultiplier), "1") << "0 is shown as 1";
    std::vector<std::string> up, down;
    for (int i = 0; i < 5; ++i) {
      spin(h, true);
      up.push_back(page.text(realtime::kIdcMultiplier));
    }
    // Up multiplies by ten and wraps from 10000 to 1; down takes the same way back, so its first
    // step from 1 lands on 10000.
    EXPECT_EQ(up, (std::vector<std::string>{"10", "100", "1000", "10000", "1"}));
    for (int i = 0; i < 5; ++i) {
      spin(h, false);
      down.push_back(page.text(realtime::kIdcMultiplier));
    }
    EXPECT_EQ(down, (std::vector<std::string>{"10000", "1000", "100", "10", "1"}));
    // 50 is no power of ten, so one step up adds 1 and gives 51 rather than jumping to 100.
    page.setText(realtime::kIdcMultiplier, "50");
    spin(h, true);
    EXPECT_EQ(page.text(realtime::kIdcMultiplier), "51");
  });
  // OK stores the number left in the edit, here 51.
  EXPECT_EQ(appSettingsArchive.volumeMultiplier, 51);
}

TEST_F(DataFeedPage, CancelKeepsTheMultiplier) {
  appSettingsArchive.volumeMultiplier = 100;
  run([](DialogSession& page, HWND h) {
    EXPECT_EQ(page.text(realtime::kIdcMultiplier), "100");
    spin(h, true);
    EXPECT_EQ(page.text(realtime::kIdcMultiplier), "1000");
  }, false);
  // The page showed 1000 when Cancel was pressed, so the edit reaches the settings only through
  // OK.
  EXPECT_EQ(appSettingsArchive.volumeMultiplier, 100);
}

// ---- Quote List page ---------------------------------------------------------

class QuoteListPage : public zevtest::IsolatedTest {
 protected:
  // Runs the sheet with the page; `work` acts on the page and answers
  // whether to press OK (false: Cancel). Message boxes are kept in `told`.
  void run(const std::function<void(DialogSession& sheet, DialogSession& page)>& work) {
    platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
      // Message boxes come through the same hook as the sheet and are sorted out first. Their text
      // is kept for the test, and IDOK lets the sheet's code go on.
      if (r.kind == platform::ModalKind::MessageBox) {
        told.push_back(r.text);
        return IDOK;
      }
      if (!DialogSession::isSession(r.object)) return IDCANCEL;
      auto& s = *static_cast<DialogSession*>(r.object);
      auto* sheet = static_cast<CPropertySheet*>(s.client);
      DialogSession page(sheet->GetActivePage()->m_hWnd);
      // work clicks the sheet's button itself, since a refused OK may need a correction and a
      // second click; answer() then gives the result of the last one.
      work(s, page);
      return s.answer();
    });
    CPropertySheet sheet("Options", nullptr);
    CQuoteWatchPage quotes;
    sheet.AddPage(&quotes);
    sheet.DoModal();
  }
  std::vector<std::string> told;
};

TEST_F(QuoteListPage, TheDropDownsShowTheColoursAndOkStoresTheChosenOnes) {
  // A reference to the program's settings, so the checks after run() read what OK stored.
  auto& s = appSettingsArchive;
  s.gainersText = CComboColor::ColorAt(2);
  s.losersText = CComboColor::ColorAt(4);
  s.neutralText = CComboColor::ColorAt(0);
  // The three back colours share index 15, which none of the text colours uses, so a mix-up of the
  // two sets would show.
  s.gainersBack = s.losersBack = s.neutralBack = CComboColor::ColorAt(15);
  run([](DialogSession& sheet, DialogSession& page) {
    struct Shown {
      int id;
      int index;
      bool visible;
    };
    // The second set of lists is hidden but still filled and selected. OK can therefore write its
    // colours back unchanged.
    const Shown shown[] = {{realtime::kIdcGainers, 2, true},        {realtime::kIdcLosers, 4, true},
                           {realtime::kIdcNeutral, 0, true},        {realtime::kIdcSecondGainers, 15, false},
                           {realtime::kIdcSecondLosers, 15, false}, {realtime::kIdcSecondNeutral, 15, false}};
    for (const Shown& c : shown) {
      EXPECT_EQ(page.selection(c.id), c.index) << c.id;
      EXPECT_EQ(page.visible(c.id), c.visible) << c.id;
      EXPECT_EQ(::SendMessage(page.item(c.id), CB_GETCOUNT, 0, 0), CComboColor::ColorCount()) << c.id;
    }
    EXPECT_FALSE(page.visible(realtime::kIdcRankingInterval));
    // Losers is left alone on purpose: after OK it must still have the colour of index 4, while
    // the other two change.
    page.select(realtime::kIdcGainers, 9);
    page.select(realtime::kIdcNeutral, 7);
    sheet.click(IDOK);
  });
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(s.gainersText, CComboColor::ColorAt(9));
  EXPECT_EQ(s.losersText, CComboColor::ColorAt(4));
  EXPECT_EQ(s.neutralText, CComboColor::ColorAt(7));
  EXPECT_EQ(s.gainersBack, CComboColor::ColorAt(15)) << "the hidden set keeps its colours";
}

TEST_F(QuoteListPage, ARankingLengthOutsideOneToAHundredKeepsTheSheetOpen) {
  const std::string refused = "Ranking List length must be between 1 security and 100 securities.";
  struct Case {
    const char* typed;
    bool accepted;
  };
  // The values sit on both sides of each limit: 0 and 101 just outside, 1 and 100 just inside.
  for (const Case c : {Case{"0", false}, Case{"101", false}, Case{"1", true}, Case{"100", true}}) {
    // The settings are global and the case before has changed them, so each case starts again from
    // 20 and 30.
    appSettingsArchive.rankingCount = 20;
    appSettingsArchive.updateInterval = 30;
    told.clear();
    bool stayed = false;
    run([&](DialogSession& sheet, DialogSession& page) {
      EXPECT_EQ(page.text(realtime::kIdcRankingLength), "20");
      page.setText(realtime::kIdcRankingLength, c.typed);
      sheet.click(IDOK);
      // An accepted OK hides the sheet. A refused one shows its message, which the responder
      // answers, and leaves the sheet open for the second try.
      stayed = ::IsWindowVisible(sheet.hwnd()) != FALSE;
      if (stayed) {
        // The sheet needs a valid length to end, so a refused case goes on with 40, the number
        // expected in the settings below.
        page.setText(realtime::kIdcRankingLength, "40");
        sheet.click(IDOK);
      }
    });
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(stayed, !c.accepted);
    EXPECT_EQ(told, c.accepted ? std::vector<std::string>{} : std::vector<std::string>{refused});
    EXPECT_EQ(appSettingsArchive.rankingCount, c.accepted ? std::stoi(c.typed) : 40);
    EXPECT_EQ(appSettingsArchive.updateInterval, 30);
  }
}

// ---- Symbol Mapping ------------------------------------------------------------

class SymbolMapping : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    // The program's folder is pointed at the test's own, so map files are read and written there;
    // TearDown puts the old one back.
    previousDir_ = g_appDir;
    g_appDir = VPathString(tmp.path().c_str());
    // These two services choose the map at the start: the download service gives the file name,
    // ZEV_CompuServe.smd, and both names stand on its second line.
    appSettingsArchive.realtimeService = "ZEV Ormivex";
    appSettingsArchive.eodService = "CompuServe";
    // A map file has a version line, a line with the two services, then one pair a line, the
    // server's symbol before the download symbol.
    tmp.write("ZEV_CompuServe.smd", "1.0\nZEV Ormivex,CompuServe\nIBM,IBM.N\nMSFT,MSFT.O\n");
    tmp.write("ZEV_Dial.smd", "1.0\nZEV Ormivex,Dial Data\nAAPL,AAPL-D\n");
  }
  void TearDown() override {
    // The map is global and may hold pairs read from this test's folder, so it is emptied for the
    // tests that follow.
    appSymbolMap.Clear();
    g_appDir = previousDir_;
    IsolatedTest::TearDown();
  }
  // Opens Symbol Mapping from the Data Feed page; `work` acts on it and ends it.
  void run(const std::function<void(DialogSession& dialog)>& work) {
    platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) {
        asked.push_back(r.caption + ": " + r.text);
        // answer is read anew for each box, so a test can change it between two clicks.
        return answer;
      }
      if (!DialogSession::isSession(r.object)) return IDCANCEL;
      auto& s = *static_cast<DialogSession*>(r.object);
      // Depth 1 is the Options sheet. Clicking Symbol Mapping there opens a second modal dialog
      // inside the click, which calls this same responder one level deeper, where work runs. Only
      // when that dialog has ended does the click return and OK close the sheet.
      if (r.depth == 1) {
        auto* sheet = static_cast<CPropertySheet*>(s.client);
        DialogSession page(sheet->GetActivePage()->m_hWnd);
        EXPECT_TRUE(page.click(realtime::kIdcSymbolMapping));
        s.click(IDOK);
      } else {
        work(s);
      }
      return s.answer();
    });
    CPropertySheet sheet("Options", nullptr);
    CDataFeedPage feed;
    sheet.AddPage(&feed);
    sheet.DoModal();
  }
  // For comparing lists whose order the tests don't rely on.
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  std::vector<std::string> asked;
  INT_PTR answer = IDYES;

 private:
  VPathString previousDir_;
};

TEST_F(SymbolMapping, ShowsTheSavedPairAndAnotherServiceReloadsTheList) {
  run([&](DialogSession& d) {
    using namespace realtime;
    EXPECT_EQ(d.caption(), "Symbol Mapping");
    EXPECT_FALSE(d.visible(kIdcProvider)) << "one provider only";
    EXPECT_EQ(sorted(d.items(kIdcPairs)), (std::vector<std::string>{"IBM\tIBM.N", "MSFT\tMSFT.O"}));
    // Dow Jones is offered although no map file was written for it, so the list of services
    // doesn't depend on the files found.
    EXPECT_EQ(d.items(kIdcService), (std::vector<std::string>{"CompuServe", "Dial Data", "Dow Jones"}));
    // With no line chosen and both edits empty, all four buttons are off, even Remove All with two
    // pairs in the list.
    for (int id : {kIdcAddPair, kIdcChangePair, kIdcRemovePair, kIdcRemoveAllPairs}) EXPECT_FALSE(d.enabled(id)) << id;
    d.select(kIdcPairs, 0);
    // Either pair may come first, so the expected text is taken from the line itself.
    const std::string first = d.items(kIdcPairs)[0];
    EXPECT_EQ(d.text(kIdcServerSymbol) + "\t" + d.text(kIdcDownloadSymbol), first) << "the line split into the edits";
    EXPECT_TRUE(d.enabled(kIdcRemovePair));
    // Choosing a service loads its file at once: the pairs are replaced and the edits, which still
    // held a pair of the old service, are cleared.
    d.selectString(kIdcService, "Dial Data");
    EXPECT_EQ(d.items(kIdcPairs), (std::vector<std::string>{"AAPL\tAAPL-D"}));
    EXPECT_EQ(d.text(kIdcServerSymbol), "");
    EXPECT_EQ(d.text(kIdcDownloadSymbol), "");
    d.click(IDCANCEL);
  });
  EXPECT_EQ(appSettingsArchive.eodService.gets(), std::string("Dial Data")) << "the choice is taken at once";
  // Cancel writes no pairs; only the choice of service outlives the dialog.
  EXPECT_EQ(tmp.read("ZEV_CompuServe.smd"), "1.0\nZEV Ormivex,CompuServe\nIBM,IBM.N\nMSFT,MSFT.O\n");
}

TEST_F(SymbolMapping, OkWritesTrimmedPairsAndReloadsTheProgramsMap) {
  run([&](DialogSession& d) {
    using namespace realtime;
    d.setText(kIdcServerSymbol, "  dell ");
    EXPECT_FALSE(d.enabled(kIdcAddPair)) << "both symbols are needed";
    d.setText(kIdcDownloadSymbol, " DELL.X  ");
    EXPECT_TRUE(d.click(kIdcAddPair));
    EXPECT_EQ(d.items(kIdcPairs).size(), 3u);
    // The new line is chosen after the add and keeps the typed spaces. They are trimmed only on
    // the way to the file, as the check for "dell,DELL.X" shows.
    EXPECT_EQ(d.items(kIdcPairs)[d.selection(kIdcPairs)], "  dell \t DELL.X  ");
    // Remove the IBM line: the line now at its place is chosen and shown.
    const auto lines = d.items(kIdcPairs);
    // The place of the IBM line isn't fixed, so it is looked up rather than assumed.
    const int ibm = static_cast<int>(std::find(lines.begin(), lines.end(), "IBM\tIBM.N") - lines.begin());
    d.select(kIdcPairs, ibm);
    answer = IDNO;
    d.click(kIdcRemovePair);
    EXPECT_EQ(d.items(kIdcPairs).size(), 3u) << "No keeps the line";
    answer = IDYES;
    d.click(kIdcRemovePair);
    EXPECT_EQ(d.items(kIdcPairs).size(), 2u);
    // Two lines are left, so 1 is the last index. If IBM was at 0 or 1, the line after it moves up
    // to that index; if it was at 2, the choice falls back to 1.
    const int next = std::min(ibm, 1);
    EXPECT_EQ(d.selection(kIdcPairs), next);
    EXPECT_EQ(d.text(kIdcServerSymbol) + "\t" + d.text(kIdcDownloadSymbol), d.items(kIdcPairs)[next]);
    d.click(IDOK);
  });
  // Two questions, one for the click answered No and one for the click answered Yes.
  EXPECT_EQ(asked, std::vector<std::string>(2, "Symbol Mapping: Are you sure you want to delete the selected item(s)?"));
  const std::string written = tmp.read("ZEV_CompuServe.smd");
  EXPECT_EQ(written.rfind("1.0\nZEV Ormivex,CompuServe\n", 0), 0u) << written;
  // The line breaks on both sides make this match a whole line, wherever the pair stands in the
  // file.
  EXPECT_NE(written.find("\ndell,DELL.X\n"), std::string::npos) << written;
  EXPECT_EQ(written.find("IBM"), std::string::npos) << written;
  int found = 0;
  // The file has "dell" in small letters, yet "DELL" finds it, so the lookup doesn't depend on the
  // case typed.
  EXPECT_STREQ(appSymbolMap.RT2DL("DELL", &found), "DELL.X");
  EXPECT_EQ(found, 1) << "the program's map was loaded again";
  EXPECT_STREQ(appSymbolMap.RT2DL("MSFT", &found), "MSFT.O");
  // found still holds 1 from MSFT, so the 0 checked next must have been written by this call.
  appSymbolMap.RT2DL("IBM", &found);
  EXPECT_EQ(found, 0);
}

TEST_F(SymbolMapping, RemoveAllEmptiesTheListAndOkWritesAnEmptyMap) {
  run([&](DialogSession& d) {
    using namespace realtime;
    // Remove All is off until a line is chosen, so one is selected first.
    d.select(kIdcPairs, 1);
    d.click(kIdcRemoveAllPairs);
    EXPECT_TRUE(d.items(kIdcPairs).empty());
    EXPECT_EQ(d.text(kIdcServerSymbol), "");
    EXPECT_FALSE(d.enabled(kIdcRemoveAllPairs));
    d.click(IDOK);
  });
  // The file is written again with its two heading lines and no pairs, so the emptied list
  // replaces the old pairs instead of leaving them on disk.
  EXPECT_EQ(tmp.read("ZEV_CompuServe.smd"), "1.0\nZEV Ormivex,CompuServe\n");
}

}  // namespace
