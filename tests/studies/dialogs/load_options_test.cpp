// The load options, chart properties and load range dialogs: what their
// OK handlers refuse and store, on the application's settings and on a
// batch event's record, and the load range through the loader.
#include <gtest/gtest.h>

#include <string>

#include "dialogs_env.h"
#include "secdb/pricefile_util.h"
#include "shell/app_strings.h"
#include "shell/program_settings.h"
#include "studies/dialogs/load_options_dlg.h"

namespace {

using dialogstest::DialogsTest;
using dialogstest::message;
using namespace studies;

// The dialogs write straight into the program-wide settings, so each test begins with the
// defaults, based on the test's temporary directory. The later fixtures differ: the date tests
// pass their values by pointer, and the loader tests start from a security database.
class LoadOptions : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    appSettingsArchive.setDefaults(VPathString(tmp.path().c_str()));
  }
};

TEST_F(LoadOptions, TheSpacesAndCountsOkAcceptsOrRefuses) {
  // Spaces below zero are stored as 0 and not refused, so "-3" gives 0. The upper limit includes
  // its end: 400 is kept, 401 refused. With both counts at "0" the message is about the load
  // count, which shows the order of the checks. "12abc" is read as 12.
  const struct {
    const char* loadCount;
    const char* displayCount;
    const char* spaces;
    UINT refusedWith;  // 0 accepted
    int32_t storedSpaces;
  } cases[] = {
      {"250", "100", "-3", 0, 0},
      {"250", "100", "400", 0, 400},
      {"250", "100", "401", kIdsTooManySpaces, 0},
      {"0", "0", "5", kIdsLoadCountBelowOne, 0},  // before the display count is looked at
      {"250", "0", "5", kIdsDisplayCountBelowOne, 0},
      {"12abc", "7", "3", 0, 3},  // the leading digits
  };
  for (const auto& c : cases) {
    // Accepted rows change the settings, so the defaults are set again or the opening values
    // checked in the handler would be those of the row before.
    appSettingsArchive.setDefaults(VPathString(tmp.path().c_str()));
    ui->boxes.clear();
    bool open = false;
    ui->handlers.push_back([&](platform::DialogSession& s) {
      EXPECT_EQ(s.text(LoadOptionsDlg::kLoadCountEdit), "300");
      EXPECT_EQ(s.text(LoadOptionsDlg::kDisplayCountEdit), "425");
      EXPECT_EQ(s.text(LoadOptionsDlg::kSpacesEdit), "1");
      EXPECT_EQ(s.checked(LoadOptionsDlg::kLoadAll), UINT(BST_CHECKED));
      EXPECT_EQ(s.checked(LoadOptionsDlg::kDisplayLast), UINT(BST_CHECKED));
      EXPECT_TRUE(s.visible(LoadOptionsDlg::kTickBox));
      // Both radio groups are switched away from their opening state: loading goes from all to
      // last (mode 0 to 1), display from last to all (mode 1 to 0). The tick box is turned on, so
      // each stored value differs from its default.
      s.click(LoadOptionsDlg::kLoadLast);
      s.click(LoadOptionsDlg::kDisplayAll);
      s.click(LoadOptionsDlg::kTickBox);
      s.setText(LoadOptionsDlg::kLoadCountEdit, c.loadCount);
      s.setText(LoadOptionsDlg::kDisplayCountEdit, c.displayCount);
      s.setText(LoadOptionsDlg::kSpacesEdit, c.spaces);
      s.click(IDOK);
      open = !s.ended();
      if (open) s.click(IDCANCEL);
      return s.answer();
    });
    // A null second argument makes the dialog work on the application's settings; a batch record
    // is passed there in the next test.
    LoadOptionsDlg dlg(nullptr, nullptr);
    const app::ProgramSettings& a = appSettingsArchive;
    EXPECT_EQ(open, c.refusedWith != 0) << c.spaces;
    if (c.refusedWith) {
      ASSERT_EQ(ui->boxes.size(), 1u);
      // The message about the spaces has the limit of 400 filled in, the other two have no
      // argument.
      EXPECT_EQ(ui->boxes[0].text, c.refusedWith == kIdsTooManySpaces ? message(c.refusedWith, 400)
                                                                       : message(c.refusedWith));
      EXPECT_EQ(ui->boxes[0].style & 0xF0, UINT(MB_ICONSTOP));
      EXPECT_EQ(ui->boxes[0].caption, app::idText(appTitleId));
      EXPECT_EQ(a.loadFirstRangeMode, 0) << "nothing stored";
      // Despite its name loadCount holds the spaces, with 1 as the default. The number of records
      // to load is in loadFirstRangeCount.
      EXPECT_EQ(a.loadCount, 1);
      EXPECT_EQ(a.recalcEveryTick, 0);
    } else {
      EXPECT_TRUE(ui->boxes.empty());
      EXPECT_EQ(a.loadFirstRangeMode, 1);
      EXPECT_EQ(a.loadFirstRangeCount, std::atoi(c.loadCount));
      EXPECT_EQ(a.loadSecondRangeMode, 0);
      EXPECT_EQ(a.loadSecondRangeCount, std::atoi(c.displayCount));
      EXPECT_EQ(a.loadCount, c.storedSpaces);
      EXPECT_EQ(a.recalcEveryTick, 1);
    }
  }
}

TEST_F(LoadOptions, ABatchRecordCannotAskAndHasNoTickOption) {
  ChartDataSettings record;
  record.eodLoadMode = 1;
  record.eodLoadCount = 50;
  ui->handlers.push_back([&](platform::DialogSession& s) {
    EXPECT_EQ(s.checked(LoadOptionsDlg::kLoadLast), UINT(BST_CHECKED));
    EXPECT_EQ(s.text(LoadOptionsDlg::kLoadCountEdit), "50");
    EXPECT_FALSE(s.enabled(LoadOptionsDlg::kLoadAsk));
    // A click on a disabled control reports false, so a batch event, which has nobody to ask,
    // cannot get the "ask" mode.
    EXPECT_FALSE(s.click(LoadOptionsDlg::kLoadAsk)) << "mode 2 cannot be chosen";
    EXPECT_FALSE(s.visible(LoadOptionsDlg::kTickBox));
    const zevtest::Picture p = dialogstest::savedDialog(s, "load_options_batch");
    EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
    s.setText(LoadOptionsDlg::kSpacesEdit, "12");
    s.click(IDOK);
    return s.answer();
  });
  LoadOptionsDlg dlg(nullptr, &record);
  EXPECT_EQ(record.eodLoadMode, 1);
  // The record has fields of its own for the mode, count and spaces. The 12 goes there, while the
  // application's loadCount keeps its 1.
  EXPECT_EQ(record.eodSpacesPastLast, 12);
  EXPECT_EQ(appSettingsArchive.loadCount, 1) << "the application's spaces stay";
  EXPECT_EQ(appSettingsArchive.recalcEveryTick, 0);
  VString help;
  EXPECT_EQ(dlg.queryHelp(help), int32_t(kLoadOptionsHelp));
}

TEST_F(LoadOptions, ChartPropertiesStoreCountSpacesAndTick) {
  appSettingsArchive.loadFirstRangeCount = 77;
  ui->handlers.push_back([&](platform::DialogSession& s) {
    EXPECT_EQ(s.text(LoadOptionsDlg::kLoadCountEdit), "77");
    // The first OK is refused and leaves the dialog open, so the second one is made in the same
    // dialog with corrected values. That is why exactly one message is expected at the end.
    s.setText(LoadOptionsDlg::kLoadCountEdit, "0");
    s.click(IDOK);
    EXPECT_FALSE(s.ended());
    s.setText(LoadOptionsDlg::kLoadCountEdit, "120");
    s.setText(LoadOptionsDlg::kSpacesEdit, "-9");
    s.click(LoadOptionsDlg::kTickBox);
    s.click(IDOK);
    return s.answer();
  });
  PropOptionsDlg dlg(nullptr);
  EXPECT_EQ(dlg.accepted, 1);
  EXPECT_EQ(ui->takeTexts(), std::vector<std::string>{message(kIdsLoadCountBelowOne)});
  EXPECT_EQ(appSettingsArchive.loadFirstRangeCount, 120);
  // The "-9" typed for the spaces is raised to 0, as in the load options.
  EXPECT_EQ(appSettingsArchive.loadCount, 0);
  EXPECT_EQ(appSettingsArchive.recalcEveryTick, 1);
}

// ---- the load range ----------------------------------------------------------------------------

Date dayOf(int year, int month, int day) {
  // Starts from an empty date and then fills it in. The parameters run year, month, day, but
  // setDate takes day, month, year, so the order is turned round here.
  Date d(DateValue(0));
  d.setDate(day, month, year);
  return d;
}

class LoadRange : public DialogsTest {};

TEST_F(LoadRange, DatesAndRecordNumbers) {
  const Date first = dayOf(1998, 12, 1), last = dayOf(1999, 2, 1);
  // The security has 10 records, so numbers from 1 to 10 are valid. An empty text is refused like
  // a number outside the range, and blanks around a number are ignored. A text with slashes is a
  // date and must lie between the two dates the dialog opened on; the message for it names both.
  const struct {
    const char* from;
    const char* to;
    std::string refused;  // the message, empty when accepted
    int32_t fromNumber, toNumber;
    bool fromIsDate;
  } cases[] = {
      {"12", "10", message(kIdsRecordOutside, 10), 0, 0, false},
      {"15", "10", message(kIdsRecordOutside, 10), 0, 0, false},
      {"", "10", message(kIdsRecordOutside, 10), 0, 0, false},
      {" 1 ", "10", "", 1, 10, false},
      {"1/5/99", "4", "", -1, 4, true},
      {"1/5/97", "4", message(kIdsDateOutside, "12/1/98", "2/1/99"), 0, 0, false},
      {"2", "0", message(kIdsRecordOutside, 10), 0, 0, false},
  };
  for (const auto& c : cases) {
    ui->boxes.clear();
    // The 7 and the 99s are values no row produces. After a refusal and Cancel the result must be
    // 0 and the record number still 99.
    int16_t result = 7;
    Date from = first, to = last;
    int32_t fromNumber = 99, toNumber = 99;
    ui->handlers.push_back([&](platform::DialogSession& s) {
      EXPECT_EQ(s.caption(), "Load Range for (IBM)");
      EXPECT_EQ(s.text(LoadRangeDlg::kCountValue), "10");
      EXPECT_EQ(s.text(LoadRangeDlg::kFromEdit), "12/1/98");
      EXPECT_EQ(s.text(LoadRangeDlg::kToEdit), "2/1/99");
      s.setText(LoadRangeDlg::kFromEdit, c.from);
      s.setText(LoadRangeDlg::kToEdit, c.to);
      s.click(IDOK);
      if (!s.ended()) s.click(IDCANCEL);
      return s.answer();
    });
    LoadRangeDlg dlg(&result, &from, &to, &fromNumber, &toNumber, 10, nullptr, "Load Range for (IBM)");
    if (!c.refused.empty()) {
      EXPECT_EQ(result, 0) << c.from;
      EXPECT_EQ(ui->takeTexts(), std::vector<std::string>{c.refused}) << c.from;
      EXPECT_EQ(fromNumber, 99) << "nothing written";
      continue;
    }
    EXPECT_TRUE(ui->boxes.empty()) << c.from;
    EXPECT_EQ(result, 1) << c.from;
    // A field holds either a number or a date. For "1/5/99" the number is -1 and the date is
    // filled in; for " 1 " the number is 1 and the date is emptied.
    EXPECT_EQ(fromNumber, c.fromNumber) << c.from;
    EXPECT_EQ(toNumber, c.toNumber) << c.from;
    if (c.fromIsDate) {
      EXPECT_EQ(std::string(from.formatDate(3, 3, 3, '/')), "1/5/99");
    } else {
      EXPECT_EQ(from.value, DateValue(0)) << "an empty date where a number was entered";
    }
    // Each accepted row enters a number for the end, so the end date comes back empty in all of
    // them.
    EXPECT_EQ(to.value, DateValue(0));
  }
  // A text that is no date: the parser's error, the dialog stays.
  int16_t result = 0;
  Date from = first, to = last;
  ui->handlers.push_back([&](platform::DialogSession& s) {
    s.setText(LoadRangeDlg::kFromEdit, "13/45/99");
    s.click(IDOK);
    EXPECT_FALSE(s.ended());
    s.click(IDCANCEL);
    return s.answer();
  });
  // The two pointers for record numbers are null here; the handler cancels, so none are written.
  LoadRangeDlg bad(&result, &from, &to, nullptr, nullptr, 10, nullptr, "");
  EXPECT_EQ(result, 0);
  ASSERT_EQ(ui->boxes.size(), 1u);
  EXPECT_EQ(ui->boxes[0].style & 0xF0, UINT(MB_ICONSTOP));
  EXPECT_FALSE(ui->boxes[0].text.empty());
}

// The real dialog as the loader's: record numbers 3 and 7 of a native
// security of ten records load those five records.
class LoadRangeThroughTheLoader : public sectest::SecDbTest {
 protected:
  // This fixture builds on the database tests and not on DialogsTest, so it makes its own
  // responder. It has to exist before a dialog can open.
  void SetUp() override {
    SecDbTest::SetUp();
    ui = std::make_unique<dialogstest::DialogResponder>();
    installLoadRangeDialog();
  }
  void TearDown() override {
    // The runner is global, so it is taken out first; otherwise later tests that load through the
    // loader would open this dialog.
    setLoadRangeRunner(nullptr);
    ui.reset();
    SecDbTest::TearDown();
  }
  std::unique_ptr<dialogstest::DialogResponder> ui;
};

TEST_F(LoadRangeThroughTheLoader, TheDialogsRecordNumbersLoadThoseRecords) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(saveDaily("ibm0001.SEC", 10, "IBM", &list), 0);
  SecurityLoader loader;
  std::string caption;
  ui->handlers.push_back([&](platform::DialogSession& s) {
    caption = s.caption();
    const zevtest::Picture p = dialogstest::savedDialog(s, "load_range");
    EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
    s.setText(LoadRangeDlg::kFromEdit, "3");
    s.setText(LoadRangeDlg::kToEdit, "7");
    s.click(IDOK);
    return s.answer();
  });
  LoadRangeStatus status = LoadRangeStatus::Failed;
  // The loader opens the dialog through the installed runner, so the handler queued above runs
  // inside this call.
  Security* s = loader.chooseLoadRange(nullptr, &list, 0, 0, &status);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(status, LoadRangeStatus::Loaded);
  EXPECT_NE(caption.find("IBM"), std::string::npos) << caption;
  // Both ends count: records 3 to 7 are five records.
  EXPECT_EQ(s->recordCount, 5);
  // weekday() counts from 0, so record 3 is weekday(2) and record 7 is weekday(6). Dividing by
  // 86400, the seconds of a day, leaves the time of day out of the comparison.
  EXPECT_EQ(s->startDate().value / 86400, sectest::weekday(2) / 86400);
  EXPECT_EQ(s->endDate().value / 86400, sectest::weekday(6) / 86400);

  // A date for the end: from record 2 up to the fifth weekday.
  ui->handlers.push_back([&](platform::DialogSession& d) {
    d.setText(LoadRangeDlg::kFromEdit, "2");
    // A number and a date may be mixed. weekday(4) is the fifth day, so records 2 to 5 are loaded,
    // four in all.
    d.setText(LoadRangeDlg::kToEdit, Date(sectest::weekday(4)).formatDate(3, 3, 3, '/'));
    d.click(IDOK);
    return d.answer();
  });
  Security* t = loader.chooseLoadRange(nullptr, &list, 0, 0, &status);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->recordCount, 4);
  // Both handlers were used up, so the dialog really opened for each of the two loads.
  EXPECT_EQ(ui->handlers.size(), 0u);
}

}  // namespace
