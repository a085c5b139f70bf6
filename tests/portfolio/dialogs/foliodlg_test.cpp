// The exchange with the outside portfolio program through its two dialogs,
// driven like a user: the settings file beside the program, Exchange Now
// with the outside program started as a real process, the exchange after a
// download, and securities made of the outside program's symbols. The
// outside side is the tests' stand-in library and program.
#include "portfolio/foliodlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/varchiver.h"
#include "platform/win32/modal.h"
#include "platform/wincore/commdlg.h"
#include "platform/wincore/dialog.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "shell/msgbox.h"
#include "tests/secdb/pricefile_util.h"

namespace fs = std::filesystem;
using platform::DialogSession;

namespace {

std::string text(UINT id) { return app::idText(id); }

class Exchange : public sectest::SecDbTest {
 protected:
  void SetUp() override {
    SecDbTest::SetUp();
    fs::copy_file(ZEV_FAKE_PFA, programDir + "/varneth.pfa");
    ::setenv("FAKE_PFA_READY_FILE", tmp.file("running").c_str(), 1);
    ::setenv("FAKE_PFA_SENT", tmp.file("sent.bin").c_str(), 1);
    ::unsetenv("FAKE_PFA_EMPTY_CALLS");
    ASSERT_EQ(saveDaily("IBM.SEC", 5, "IBM", nullptr, "Intl Business"), 0);
    ASSERT_EQ(saveDaily("AAA.SEC", 5, "AAA", nullptr, "Triple A"), 0);
    list = std::make_unique<SecurityList>(dataDir.c_str(), int16_t(FORMAT_OWN));
    list->scanSecurityFiles(nullptr);
    appSecurityList = list.get();
    appDataDirectory = dataDir.c_str();
    appSecurityLoader = &loader;
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    answers = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) {
        shown.push_back(r.text);
        return IDOK;
      }
      if (!DialogSession::isSession(r.object)) return IDCANCEL;
      auto& s = *static_cast<DialogSession*>(r.object);
      if (r.kind == platform::ModalKind::FileChooser) {
        ++fileChoosers;
        if (chooseProgram.empty()) return IDCANCEL;
        s.setText(edt1, chooseProgram);
        s.click(IDOK);
        return s.answer();
      }
      if (onDialog) onDialog(s);
      if (!s.ended()) s.end(IDCANCEL);
      return s.answer();
    });
  }
  void TearDown() override {
    answers.reset();
    appSecurityList = nullptr;
    appSecurityLoader = nullptr;
    list.reset();
    ASSERT_EQ(chdir(saved), 0);
    SecDbTest::TearDown();
  }
  // Settings as the dialog writes them: the fake program and the data folder.
  void configure(bool exchangeOn) {
    FolioDlg d(nullptr);
    d.setProgramPath(ZEV_FAKE_PFA_PROGRAM);
    d.setDataDirectory(dataDir.c_str());
    d.exchangeSwitch()->check(exchangeOn);
    d.switchClicked(nullptr);
    shown.clear();
  }
  // The symbols and closes the outside side was sent.
  std::vector<std::pair<std::string, float>> sent() const {
    std::vector<std::pair<std::string, float>> out;
    const std::string bytes = sectest::fileBytes(tmp.file("sent.bin"));
    for (size_t at = 0; at + portfolio::kPriceRecordSize <= bytes.size(); at += portfolio::kPriceRecordSize) {
      float close = 0;
      std::memcpy(&close, bytes.data() + at + 92, 4);
      out.emplace_back(std::string(bytes.data() + at), close);
    }
    return out;
  }

  SecurityLoader loader;
  std::unique_ptr<SecurityList> list;
  std::unique_ptr<platform::ScopedModalResponder> answers;
  std::vector<std::string> shown;
  std::string chooseProgram;
  int fileChoosers = 0;
  std::function<void(DialogSession&)> onDialog;
  char saved[4096];
};

TEST_F(Exchange, WithoutSettingsTheDialogAsksForTheProgramAndKeepsWhatTheUserChose) {
  ASSERT_FALSE(fs::exists(programDir + "/varneth.cfg"));
  chooseProgram = ZEV_FAKE_PFA_PROGRAM;
  {
    FolioDlg d(nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{text(portfolio::kIdsNoSettings)});
    EXPECT_EQ(fileChoosers, 1);
    EXPECT_EQ(d.programPath().str(), ZEV_FAKE_PFA_PROGRAM);
    // The program's own database is proposed, and is current meanwhile.
    EXPECT_EQ(d.dataDirectory().str(), dataDir);
    EXPECT_EQ(fs::current_path().string(), dataDir);
    EXPECT_FALSE(d.exchangeSwitch()->isChecked());
    d.exchangeSwitch()->check(true);
    d.switchClicked(nullptr);
  }
  // Closing gave the current directory back and wrote the settings.
  EXPECT_EQ(fs::current_path().string(), std::string(saved));
  ASSERT_TRUE(fs::exists(programDir + "/varneth.cfg"));
  shown.clear();
  fileChoosers = 0;
  FolioDlg again(nullptr);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(fileChoosers, 0);
  EXPECT_EQ(again.programPath().str(), ZEV_FAKE_PFA_PROGRAM);
  EXPECT_EQ(again.dataDirectory().str(), dataDir);
  EXPECT_EQ(again.exchangeOn(), 1);
  EXPECT_TRUE(again.exchangeSwitch()->isChecked());
}

TEST_F(Exchange, SettingsOfAnotherMagicOrVersionLeaveTheDefaults) {
  for (const auto& [magic, version] : {std::pair{42166, 1}, std::pair{42165, 2}}) {
    SCOPED_TRACE(magic * 10 + version);
    {
      // What a settings file of another kind holds after the class record.
      VArchiver a;
      ASSERT_TRUE(a.openWrite(programDir + "/varneth.cfg"));
      struct Other : FolioDlg {
        int32_t m, v;
        Other(int32_t m, int32_t v) : m(m), v(v) {}
        void putTo(VArchiver& out) override {
          VPathString p("/usr/bin/other"), d("/tmp");
          out << m << v << int32_t(1);
          out.putObject(&p);
          out.putObject(&d);
        }
      } other(magic, version);
      a.putObject(&other);
      ASSERT_TRUE(a.close());
    }
    shown.clear();
    FolioDlg d(nullptr);
    EXPECT_TRUE(shown.empty());  // the file opened: nothing is asked
    EXPECT_EQ(d.exchangeOn(), 0);
    EXPECT_TRUE(d.programPath().isEmpty());
    EXPECT_FALSE(d.changed());
  }
}

TEST_F(Exchange, ExchangeNowStartsTheOutsideProgramAndSendsTheLastClosesOfItsSymbols) {
  configure(false);
  ASSERT_FALSE(fs::exists(tmp.file("running")));
  FolioDlg d(nullptr);
  EXPECT_EQ(d.exchangeNow(), 1);
  // The outside program was started and came up.
  EXPECT_TRUE(fs::exists(tmp.file("running")));
  // It holds IBM and MSFT: only IBM is in the database.
  const auto got = sent();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, "IBM");
  EXPECT_EQ(got[0].second, 104.0f);  // the fifth day's close
  // (Loading the security may first say that this test has no real-time
  // client library beside it.)
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.back().find("sent: 10"), std::string::npos) << shown.back();
  EXPECT_TRUE(d.button(portfolio::kIdExchangeNow)->isEnabled());
}

TEST_F(Exchange, ExchangeNowReportsWhatStopsIt) {
  configure(false);
  {
    // The program is there but cannot be run.
    FolioDlg d(nullptr);
    const std::string notRunnable = tmp.file("notes.txt");
    tmp.write("notes.txt", "not a program");
    d.setProgramPath(notRunnable.c_str());
    EXPECT_EQ(d.exchangeNow(), 0);
    EXPECT_EQ(shown, std::vector<std::string>{app::formatMessage(text(portfolio::kIdsNotStarted),
                                                                 {app::fmt::arg(text(portfolio::kIdsProgramName))})});
    EXPECT_FALSE(fs::exists(tmp.file("sent.bin")));
  }
  configure(false);
  {
    // No exchange library beside the program.
    fs::remove(programDir + "/varneth.pfa");
    FolioDlg d(nullptr);
    EXPECT_EQ(d.exchangeNow(), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("varneth.pfa"), std::string::npos) << shown[0];
  }
  {
    // A program that is gone fails the settings test.
    shown.clear();
    FolioDlg d(nullptr);
    d.setProgramPath(tmp.file("gone").c_str());
    EXPECT_EQ(d.exchangeNow(), 0);
    EXPECT_EQ(shown, std::vector<std::string>{text(portfolio::kIdsSettingsInvalid)});
  }
}

TEST_F(Exchange, OnlyADownloadIntoTheConfiguredDirectorySends) {
  configure(true);
  fs::create_directories(tmp.file("other"));
  EXPECT_EQ(FolioDlg::exchangeAfterDownload(tmp.file("other").c_str()), 0);
  EXPECT_EQ(FolioDlg::exchangeAfterDownload(""), 0);
  EXPECT_FALSE(fs::exists(tmp.file("sent.bin")));
  EXPECT_EQ(FolioDlg::exchangeAfterDownload(dataDir.c_str()), 1);
  EXPECT_EQ(sent().size(), 1u);

  // With the dialog's own switch off nothing is sent.
  fs::remove(tmp.file("sent.bin"));
  configure(false);
  EXPECT_EQ(FolioDlg::exchangeAfterDownload(dataDir.c_str()), 0);
  EXPECT_FALSE(fs::exists(tmp.file("sent.bin")));
}

TEST_F(Exchange, PortfolioSymbolsBecomeDailySecuritiesFromAStartDateBeforeToday) {
  ::setenv("FAKE_PFA_READY_FILE", tmp.file("running").c_str(), 1);
  tmp.write("running", "");
  std::vector<std::string> lines;
  bool createEnabledBefore = true;
  onDialog = [&](DialogSession& s) {
    lines = s.items(portfolio::kIdSymbolList);
    createEnabledBefore = s.enabled(portfolio::kIdCreateSecurities);
    EXPECT_EQ(s.text(portfolio::kIdDays), "MTWHF");
    // A start date of today is refused and nothing is made.
    Date today;
    s.setText(portfolio::kIdStartDate, today.formatDate(3, 3, 2, '/'));
    s.click(portfolio::kIdSelectAll);
    EXPECT_TRUE(s.enabled(portfolio::kIdCreateSecurities));
    s.click(portfolio::kIdCreateSecurities);
    EXPECT_EQ(shown.back(), text(portfolio::kIdsDateNotPast));
    // Days outside the week's letters are refused too.
    s.setText(portfolio::kIdStartDate, "1/3/2005");
    s.setText(portfolio::kIdDays, "MTX");
    s.click(portfolio::kIdCreateSecurities);
    EXPECT_EQ(shown.back(), text(7378));
    // Both symbols from a past date: IBM is held as daily data already.
    s.setText(portfolio::kIdDays, "MTWHF");
    s.click(portfolio::kIdCreateSecurities);
    s.click(IDCANCEL);
  };
  PFSymbolsDlg d(portfolio::ExchangeLibraryPath().c_str(), dataDir.c_str(), ZEV_FAKE_PFA_PROGRAM, nullptr);
  EXPECT_EQ(d.symbolCount(), 2);
  EXPECT_EQ(lines, (std::vector<std::string>{"IBM\tIntl Business Machi", "MSFT\tMicrosoft"}));
  EXPECT_FALSE(createEnabledBefore);
  EXPECT_EQ(d.createdCount(), 1);
  EXPECT_EQ(shown.back(), app::formatMessage(text(portfolio::kIdsCreated), {app::fmt::arg(int32_t(1))}));

  SecurityList after(dataDir.c_str(), int16_t(FORMAT_OWN));
  ASSERT_TRUE(after.readIndex(nullptr));
  int msft = -1, ibm = 0;
  for (int32_t i = 0; i < after.count(); ++i) {
    const std::string s = after.getSecSymbol(i);
    if (s == "MSFT") msft = i;
    if (s == "IBM") ++ibm;
  }
  ASSERT_GE(msft, 0);
  EXPECT_EQ(ibm, 1);
  EXPECT_EQ(after.period(msft), 0x44);
  EXPECT_STREQ(after.getSecName(msft), "Microsoft");
}

TEST_F(Exchange, WithoutTheLibraryTheSymbolsDialogSaysSoAndDoesNotOpen) {
  bool opened = false;
  onDialog = [&](DialogSession&) { opened = true; };
  PFSymbolsDlg d(tmp.file("varneth.pfa").c_str(), dataDir.c_str(), ZEV_FAKE_PFA_PROGRAM, nullptr);
  EXPECT_EQ(d.symbolCount(), -2);
  EXPECT_FALSE(opened);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(tmp.file("varneth.pfa")), std::string::npos) << shown[0];
}

}  // namespace
