// The framework dialogs of the chart: the intraday chart settings (on a
// record and on the application's settings, kept through "Z32.CFG") and
// the user-defined vertical range; and the settings view they share.
#include <gtest/gtest.h>

#include <string>

#include "dialogs_env.h"
#include "shell/program_settings.h"
#include "studies/dialogs/chart_data_settings.h"
#include "studies/dialogs/rt_options_dlg.h"
#include "studies/dialogs/yrange_dlg.h"

namespace {

using dialogstest::DialogsTest;
using R = CRTOptionsDlg;

// Fixture for dialogs bound either to a record or, when the record is null, to the application's
// settings. Each call of run queues one handler and plays one modal dialog against it.
class IntradaySettings : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    // The settings object outlives a single test and one test below writes to it through the
    // dialog, so the defaults are set again before each test. This comes after the base SetUp
    // because it uses the fixture's temporary directory.
    appSettingsArchive.setDefaults(VPathString(tmp.path().c_str()));
  }
  // Runs the dialog; the handler answers.
  INT_PTR run(ChartDataSettings* record, int32_t daysBack, dialogstest::DialogHandler h, int32_t* daysOut = nullptr) {
    // The handler has to be queued before DoModal, which returns only once the dialog has been
    // answered.
    ui->handlers.push_back(std::move(h));
    CRTOptionsDlg dlg(nullptr, record, daysBack);
    const INT_PTR result = dlg.DoModal();
    // Read from the dialog object after it has closed, whatever the result was, so the caller sees
    // the value even if OK was not accepted.
    if (daysOut) *daysOut = dlg.daysBack;
    return result;
  }
};

TEST_F(IntradaySettings, TheDefaultsShowTheSecuritysDayAndTheExchangesZone) {
  ChartDataSettings record;
  // A days back of -1 hides the days field and its label, as checked below; TheDaysBack passes 5
  // and finds the field visible.
  EXPECT_EQ(run(&record, -1,
                [](platform::DialogSession& s) {
                  EXPECT_EQ(s.caption(), "Intra Day Chart Settings");
                  EXPECT_EQ(s.checked(R::kSecurityDay), UINT(BST_CHECKED));
                  EXPECT_EQ(s.checked(R::kCustomDay), UINT(BST_UNCHECKED));
                  const std::pair<int, const char*> times[] = {
                      {R::kStartHour, "9"}, {R::kStartMinute, "30"}, {R::kCloseHour, "16"}, {R::kCloseMinute, "0"}};
                  for (const auto& [id, text] : times) {
                    EXPECT_EQ(s.text(id), text) << id;
                    // The times are filled in although the security's day is selected; they are
                    // only locked until the custom day is chosen.
                    EXPECT_FALSE(s.enabled(id)) << id;
                  }
                  EXPECT_EQ(s.checked(R::kZoneExchange), UINT(BST_CHECKED));
                  EXPECT_EQ(s.text(R::kSpacesEdit), "1");
                  EXPECT_FALSE(s.visible(R::kTickBox)) << "the tick option is the application's";
                  EXPECT_FALSE(s.visible(R::kDaysBackEdit));
                  EXPECT_FALSE(s.visible(R::kDaysBackText));
                  // The picture is taken before any click, so it shows the dialog in its default
                  // state.
                  const zevtest::Picture p = dialogstest::savedDialog(s, "intraday_settings");
                  EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
                  // The custom day enables the times; the security's disables them.
                  s.click(R::kCustomDay);
                  EXPECT_TRUE(s.enabled(R::kStartHour));
                  s.click(R::kSecurityDay);
                  EXPECT_FALSE(s.enabled(R::kStartHour));
                  s.click(IDCANCEL);
                  return s.answer();
                }),
            IDCANCEL);
  // The radio buttons were clicked before the cancel, so this proves that clicks alone do not
  // reach the record.
  EXPECT_EQ(record, ChartDataSettings{});
}

TEST_F(IntradaySettings, WhatOkStoresInARecord) {
  // Times are stored as minutes after midnight: 8:15 is 8 * 60 + 15 = 495. The close of 1000 is
  // 16:40; no row types a close, so it must come back unchanged. With the security's day only the
  // mode changes, to 0, and the old start of 600 stays.
  const struct {
    const char* what;
    int day;  // the radio clicked
    const char* startHour;
    const char* startMinute;
    bool accepted;
    int32_t mode, start, close;
  } cases[] = {
      {"custom 8:15", R::kCustomDay, "8", "15", true, 2, 495, 1000},
      {"start hour 24", R::kCustomDay, "24", "15", false, 2, 600, 1000},
      {"the security's day keeps the old times", R::kSecurityDay, "8", "15", true, 0, 600, 1000},
  };
  for (const auto& c : cases) {
    ChartDataSettings record;
    record.tradingDayMode = 2;
    record.tradingDayStart = 600;
    record.tradingDayClose = 1000;
    // The words and the option start out nonzero so that their reset to zero by an accepted OK can
    // be told from fields that were never touched.
    record.tradingDayWords = {1, 2, 3, 4};
    record.intradayOption = 3;
    // The boxes accumulate over the loop, and the checks below count those of one case only.
    ui->boxes.clear();
    const INT_PTR result = run(&record, -1, [&](platform::DialogSession& s) {
      EXPECT_EQ(s.checked(R::kCustomDay), UINT(BST_CHECKED));
      // The seeded start of 600 minutes is shown split up: 600 / 60 gives hour 10.
      EXPECT_EQ(s.text(R::kStartHour), "10");
      s.click(c.day);
      // The time fields are enabled only for the custom day, so the times in the last row are
      // never typed.
      if (c.day == R::kCustomDay) {
        s.setText(R::kStartHour, c.startHour);
        s.setText(R::kStartMinute, c.startMinute);
      }
      // Zone and spaces are changed in the refused row too. Their new values are valid, so finding
      // the old ones afterwards shows that a bad hour keeps the whole dialog from being stored,
      // not just the time.
      s.click(R::kZoneGmt);
      s.setText(R::kSpacesEdit, "7");
      s.click(IDOK);
      // A refused OK leaves the dialog open. The cancel ends it so that DoModal can return, which
      // is why refused rows expect IDCANCEL.
      if (!s.ended()) s.click(IDCANCEL);
      return s.answer();
    });
    EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL) << c.what;
    EXPECT_EQ(record.tradingDayMode, c.mode) << c.what;
    EXPECT_EQ(record.tradingDayStart, c.start) << c.what;
    EXPECT_EQ(record.tradingDayClose, c.close) << c.what;
    if (c.accepted) {
      EXPECT_TRUE(ui->boxes.empty()) << c.what;
      EXPECT_EQ(record.displayTimeZone, studies::kZoneGmt);
      EXPECT_EQ(record.intradaySpacesPastLast, 7);
      EXPECT_EQ(record.intradayOption, 0);
      EXPECT_EQ(record.tradingDayWords, (std::array<int16_t, 4>{0, 0, 0, 0}));
    } else {
      // An ASSERT, because the next line indexes the first box. The message names 23, the highest
      // hour accepted, so 24 is the first value out of range.
      ASSERT_EQ(ui->boxes.size(), 1u) << "the framework's range message";
      EXPECT_NE(ui->boxes[0].text.find("23"), std::string::npos) << ui->boxes[0].text;
      EXPECT_EQ(record.displayTimeZone, studies::kZoneExchange) << "nothing stored";
      EXPECT_EQ(record.intradaySpacesPastLast, 1);
      EXPECT_EQ(record.intradayOption, 3);
    }
  }
}

TEST_F(IntradaySettings, TheDaysBack) {
  // A null entry leaves the field alone and gives back the 5 passed in. Empty text and text that
  // is no number both end up as 1, without the dialog refusing OK.
  const struct {
    const char* typed;
    int32_t stored;
  } cases[] = {{nullptr, 5}, {"", 1}, {"12", 12}, {"x", 1}};
  for (const auto& c : cases) {
    ChartDataSettings record;
    int32_t days = 0;
    run(
        &record, 5,
        [&](platform::DialogSession& s) {
          EXPECT_TRUE(s.visible(R::kDaysBackEdit));
          EXPECT_EQ(s.text(R::kDaysBackEdit), "5");
          if (c.typed) s.setText(R::kDaysBackEdit, c.typed);
          s.click(IDOK);
          return s.answer();
        },
        &days);
    EXPECT_EQ(days, c.stored) << (c.typed ? c.typed : "(as shown)");
  }
}

TEST_F(IntradaySettings, WithoutARecordTheApplicationsFieldsAreWrittenAndKept) {
  // With a null record the dialog edits the application's settings, and only then does it offer
  // the tick option. The start is 8 * 60 + 15 = 495 and the close 17 * 60 + 5 = 1025.
  EXPECT_EQ(run(nullptr, -1,
                [](platform::DialogSession& s) {
                  EXPECT_TRUE(s.visible(R::kTickBox));
                  EXPECT_EQ(s.checked(R::kTickBox), UINT(BST_UNCHECKED));
                  s.click(R::kCustomDay);
                  s.setText(R::kStartHour, "8");
                  s.setText(R::kStartMinute, "15");
                  s.setText(R::kCloseHour, "17");
                  s.setText(R::kCloseMinute, "5");
                  s.click(R::kZoneLocal);
                  s.setText(R::kSpacesEdit, "42");
                  s.click(R::kTickBox);
                  s.click(IDOK);
                  return s.answer();
                }),
            IDOK);
  const app::ProgramSettings& a = appSettingsArchive;
  EXPECT_EQ(a.tradingDay, 2);
  EXPECT_EQ(a.tradingStart, 495);
  EXPECT_EQ(a.tradingClose, 1025);
  EXPECT_EQ(a.intradayTimeZone, studies::kZoneLocal);
  EXPECT_EQ(a.intradaySpaces, 42);
  EXPECT_EQ(a.recalcEveryTick, 1);

  const VPathString dir(tmp.path().c_str());
  const std::string path = tmp.file("Z32.CFG");
  std::string error;
  ASSERT_TRUE(appSettingsArchive.write(path, dir, &error)) << error;
  // Reading into a fresh object means the values checked below must have come through the file and
  // not from the live settings.
  app::ProgramSettings back;
  ASSERT_EQ(back.read(path, dir), app::ProgramSettings::ReadResult::Read);
  // A view bound to null points at the application's live settings, so the reloaded day mode is
  // compared with the one still in memory.
  ChartDataSettingsView kept = ChartDataSettingsView::bind(nullptr);
  EXPECT_EQ(back.tradingDay, *kept.tradingDayMode);
  EXPECT_EQ(back.tradingStart, 495);
  EXPECT_EQ(back.tradingClose, 1025);
  EXPECT_EQ(back.intradayTimeZone, studies::kZoneLocal);
  EXPECT_EQ(back.intradaySpaces, 42);
  EXPECT_EQ(back.recalcEveryTick, 1);
}

// The defaults of a record are those of the application's settings.
TEST_F(IntradaySettings, ARecordAndTheApplicationStartAlike) {
  ChartDataSettings record;
  // The views hold pointers into the settings they are bound to, so the record has to outlive its
  // view.
  const ChartDataSettingsView r = ChartDataSettingsView::bind(&record), a = ChartDataSettingsView::bind(nullptr);
  EXPECT_TRUE(r.ofRecord());
  EXPECT_FALSE(a.ofRecord());
  // A record has no tick option, so code using a view must check this pointer before following it.
  EXPECT_EQ(r.recalcEveryTick, nullptr);
  const struct {
    const char* what;
    int32_t *fromRecord, *fromApp;
  } fields[] = {
      {"eodLoadMode", r.eodLoadMode, a.eodLoadMode},
      {"eodLoadCount", r.eodLoadCount, a.eodLoadCount},
      {"eodDisplayMode", r.eodDisplayMode, a.eodDisplayMode},
      {"eodDisplayCount", r.eodDisplayCount, a.eodDisplayCount},
      {"eodSpacesPastLast", r.eodSpacesPastLast, a.eodSpacesPastLast},
      {"dataKind", r.dataKind, a.dataKind},
      {"intradayIndex", r.intradayIndex, a.intradayIndex},
      {"intradaySpacesPastLast", r.intradaySpacesPastLast, a.intradaySpacesPastLast},
      {"tradingDayMode", r.tradingDayMode, a.tradingDayMode},
      {"tradingDayStart", r.tradingDayStart, a.tradingDayStart},
      {"tradingDayClose", r.tradingDayClose, a.tradingDayClose},
      {"displayTimeZone", r.displayTimeZone, a.displayTimeZone},
      {"rangeMode 3", r.rangeMode[2], a.rangeMode[2]},
      {"barWeight 2", r.barWeight[1], a.barWeight[1]},
      {"barWeight 3", r.barWeight[2], a.barWeight[2]},
      {"loadCount 1", r.loadCount[0], a.loadCount[0]},
      {"barsShown 2", r.barsShown[1], a.barsShown[1]},
  };
  for (const auto& f : fields) {
    // Different addresses with equal values: without this check, two views bound to the same
    // storage would pass the comparison of values trivially.
    EXPECT_NE(f.fromRecord, f.fromApp) << f.what;
    EXPECT_EQ(*f.fromRecord, *f.fromApp) << f.what;
  }
  EXPECT_EQ(*r.intradayOption, *a.intradayOption);
  // Compared outside the table because the words are an array of four 16-bit values, which the
  // table's int32_t pointers cannot hold.
  EXPECT_EQ(*r.tradingDayWords, *a.tradingDayWords);
}

// ---- the vertical range ------------------------------------------------------------------------

class VerticalRange : public DialogsTest {};

TEST_F(VerticalRange, ShowsThePanesRangeAndChecksHighAboveLow) {
  // A refusedWith of 0 means OK is accepted; the stored values of refused rows are not looked at.
  // High must be strictly above low, so 5 and 5 is refused while 5 and -2 passes. Empty text is
  // refused with its own message for each field, but "abc" is read as 0, which is above -1 and so
  // accepted.
  const struct {
    float low, high;
    const char* typedHigh;  // null: as shown
    const char* typedLow;
    UINT refusedWith;
    float storedHigh, storedLow;
  } cases[] = {
      {10.5f, 20.0f, nullptr, nullptr, 0, 20.0f, 10.5f},
      {10.5f, 20.0f, "5", "5", CYRangeDlg::kIdsHighNotAboveLow, 0, 0},
      {10.5f, 20.0f, "5", "-2", 0, 5.0f, -2.0f},
      {10.5f, 20.0f, "", "1", CYRangeDlg::kIdsNoHigh, 0, 0},
      {10.5f, 20.0f, "3", "", CYRangeDlg::kIdsNoLow, 0, 0},
      {10.5f, 20.0f, "abc", "-1", 0, 0.0f, -1.0f},
  };
  for (const auto& c : cases) {
    ui->boxes.clear();
    ui->handlers.push_back([&](platform::DialogSession& s) {
      EXPECT_EQ(s.caption(), "User Defined Vertical Range");
      // The values appear with six decimals. These texts are fixed, so every row has to start from
      // the range 10.5 to 20.
      EXPECT_EQ(s.text(CYRangeDlg::kHighEdit), "20.000000");
      EXPECT_EQ(s.text(CYRangeDlg::kLowEdit), "10.500000");
      if (c.typedHigh) s.setText(CYRangeDlg::kHighEdit, c.typedHigh);
      if (c.typedLow) s.setText(CYRangeDlg::kLowEdit, c.typedLow);
      s.click(IDOK);
      if (!s.ended()) {
        // The refusal must not reset what the user typed. A refused row needs a typed high, since
        // typedHigh is compared here without a null check.
        EXPECT_EQ(s.text(CYRangeDlg::kHighEdit), c.typedHigh) << "as typed";
        s.click(IDCANCEL);
      }
      return s.answer();
    });
    // The constructor takes low before high, while the table's typed and stored columns put high
    // first.
    CYRangeDlg dlg(nullptr, c.low, c.high);
    const INT_PTR result = dlg.DoModal();
    const std::string what = std::string(c.typedHigh ? c.typedHigh : "-") + "/" + (c.typedLow ? c.typedLow : "-");
    if (c.refusedWith) {
      EXPECT_EQ(result, IDCANCEL) << what;
      ASSERT_EQ(ui->boxes.size(), 1u) << what;
      EXPECT_EQ(ui->boxes[0].text, app::idText(c.refusedWith)) << what;
      // The mask keeps only the icon bits of the style, so the buttons of the box do not affect
      // the comparison.
      EXPECT_EQ(ui->boxes[0].style & 0xF0, UINT(MB_ICONEXCLAMATION)) << what;
    } else {
      EXPECT_EQ(result, IDOK) << what;
      EXPECT_TRUE(ui->boxes.empty()) << what;
      EXPECT_FLOAT_EQ(dlg.highValue, c.storedHigh) << what;
      EXPECT_FLOAT_EQ(dlg.lowValue, c.storedLow) << what;
    }
  }
}

}  // namespace
