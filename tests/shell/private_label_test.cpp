// Private-label texts and the branding module's names, and OLE dates both ways.
#include <gtest/gtest.h>

#include <cmath>

#include "shell/app_strings.h"
#include "shell/ole_date.h"
#include "shell/private_label.h"
#include "app_test_env.h"

namespace {

using apptest::AppTest;

// Tests either assign the global label strings by hand or have LoadPrivateLabelStrings fill them,
// and then compare the expanded text.
class PrivateLabel : public AppTest {};

// A single leading tilde marks a text for expansion and is dropped; a doubled one stands for a
// literal tilde and switches expansion off. Longer placeholders win over shorter ones, so %COMPINC
// is not taken for %COMP plus "INC". No word end is needed: in "~%COMPANY" the %COMP is replaced
// and "ANY" stays.
TEST_F(PrivateLabel, ExpandsMarkedTextsWithTheBuiltInCompany) {
  g_labelApp = "ZEV";
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"~~word", "~word"},
      {"~~%APP", "~%APP"},
      {"~", ""},
      {"~~", "~"},
      {"~%APP", "ZEV"},
      {"~About %APP...", "About ZEV..."},
      {"~Copyright %COMPINC", "Copyright Brevant, Inc."},
      {"~%COMPS and %COMP", "Brevant's and Brevant"},
      {"~%COMP, %COMPS, %COMPINC", "Brevant, Brevant's, Brevant, Inc."},
      {"~%COMPANY", "BrevantANY"},
      {"~100% sure, %APP%APP", "100% sure, ZEVZEV"},
      {"~%ap", "%ap"},
      {"plain %APP", "plain %APP"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::shownText(c.text), c.shown) << c.text;
    CString s(c.text);
    // shownText takes marked and unmarked texts alike, while ExpandPrivateLabelText is tried with
    // marked ones only. For the empty text, index 0 is the terminator, so the test is valid there
    // too.
    if (c.text[0] == '~') {
      ExpandPrivateLabelText(s);
      EXPECT_STREQ(s, c.shown) << c.text;
    }
  }
}

TEST_F(PrivateLabel, BrandedNamesAndNamesHoldingPlaceholders) {
  // Two of the values contain their own placeholder, so an expansion that searched its own output
  // would make them grow.
  g_labelApp = "%APP Pro";
  g_labelComp = "Acme %COMP";
  g_labelComps = "Acme's";
  g_labelCompInc = "Acme, Ltd.";
  // Values are inserted once and never searched again.
  EXPECT_EQ(app::shownText("~%APP by %COMPINC (%COMPS) %COMP"), "%APP Pro by Acme, Ltd. (Acme's) Acme %COMP");
}

TEST_F(PrivateLabel, LoadStringExpandedLeavesTheTargetForAMissingId) {
  CString text("unchanged");
  // The result tells whether the id exists, and on 0 the target keeps its text, so a caller can
  // put a fallback there first.
  EXPECT_EQ(LoadStringExpanded(text, 4711), 0);
  EXPECT_STREQ(text, "unchanged");
  EXPECT_EQ(LoadStringExpanded(text, appTitleId), 1);
  EXPECT_STREQ(text, "ZEV");
}

TEST_F(PrivateLabel, WithoutABrandingModuleTheTitleNamesTheApplication) {
  LoadPrivateLabelStrings();
  EXPECT_EQ(g_brandingModule, nullptr);
  EXPECT_STREQ(g_labelApp, "ZEV");
  // The company label stays empty after loading, yet the next line shows a company: that fallback
  // is applied when a text is expanded.
  EXPECT_TRUE(g_labelComp.IsEmpty());
  EXPECT_EQ(app::shownText("~%APP of %COMPINC"), "ZEV of Brevant, Inc.");
  // Without a module a code reads as 0.
  EXPECT_EQ(BrandingCode(5), 0u);
}

TEST_F(PrivateLabel, TheBrandingModuleNamesProductAndCompany) {
  // The module has to be installed before the load, which is what looks for it.
  install(ZEV_TEST_BRANDING, "libTolvenar.so");
  LoadPrivateLabelStrings();
  ASSERT_NE(g_brandingModule, nullptr);
  EXPECT_STREQ(g_labelApp, "Charter Pro");
  EXPECT_STREQ(g_labelComp, "Acme");
  EXPECT_STREQ(g_labelComps, "Brevant's");  // the module has no possessive
  EXPECT_STREQ(g_labelCompInc, "Acme Holdings, Ltd.");
  EXPECT_EQ(app::shownText("~%APP by %COMPS %COMP"), "Charter Pro by Brevant's Acme");
  EXPECT_EQ(BrandingCode(5), 12u);
  EXPECT_EQ(BrandingCode(6), 34u);
  // Ends the use of the module; the handle must be null afterwards.
  FreePrivateLabelStrings();
  EXPECT_EQ(g_brandingModule, nullptr);
}

// An empty optional means the caption stays as it is. Children are expanded only under a caption
// with a single tilde: "~~Tilde" changes the caption itself but leaves them alone.
TEST_F(PrivateLabel, DialogCaptionsEnableTheirChildren) {
  g_labelApp = "ZEV";
  struct Case {
    const char* caption;
    std::optional<std::string> shown;
    bool children;
  };
  const Case cases[] = {
      {"~Learning %APP", "Learning ZEV", true},
      {"~~Tilde", "~Tilde", false},
      {"About %APP", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const app::CaptionExpansion e = app::expandDialogCaption(c.caption);
    EXPECT_EQ(e.caption, c.shown) << c.caption;
    EXPECT_EQ(e.expandChildren, c.children) << c.caption;
  }
  EXPECT_EQ(app::expandChildText("~%APP help"), std::optional<std::string>("ZEV help"));
  EXPECT_EQ(app::expandChildText("~~x"), std::optional<std::string>("~x"));
  // The tilde counts only as the first character.
  EXPECT_EQ(app::expandChildText("x ~%APP"), std::nullopt);
}

TEST(OleDates, ConvertBothWays) {
  // Second 3000000 is day 2.0, and each further 86400 seconds add one day. So 2.5 converts to
  // 3000000 + 43200 = 3043200.
  EXPECT_DOUBLE_EQ(DateSecondsToOleDate(3000000), 2.0);
  EXPECT_DOUBLE_EQ(DateSecondsToOleDate(3000000 + 86400), 3.0);
  EXPECT_EQ(OleDateToDateSeconds(2.0), 3000000);
  EXPECT_EQ(OleDateToDateSeconds(2.5), 3000000 + 43200);
  EXPECT_EQ(OleDateToDateSeconds(2.75 + 1.0 / 86400 / 2), 3000000 + 64800);  // half a second is cut
  // Values that are no number of days give 0, which lies below the first date second.
  EXPECT_EQ(OleDateToDateSeconds(NAN), 0);
  EXPECT_EQ(OleDateToDateSeconds(INFINITY), 0);
  // Exact inverses over the whole range of date values.
  for (uint64_t s = 3000000; s <= 0xFFFFFFFFull; s += 999983) {
    // s has 64 bits so that adding the step near the top passes the limit and ends the loop; 32
    // bits would wrap round and go on.
    EXPECT_EQ(OleDateToDateSeconds(DateSecondsToOleDate(static_cast<uint32_t>(s))), static_cast<int64_t>(s)) << s;
  }
  // A dense pass over a little more than two days. Most seconds are no exact fraction of a day in
  // a double, and since the way back cuts fractions off, a tiny error could cost a whole second.
  for (uint32_t s = 3000000; s < 3000000 + 200000; s += 7) {
    ASSERT_EQ(OleDateToDateSeconds(DateSecondsToOleDate(s)), static_cast<int64_t>(s)) << s;
  }
  // A date field's Julian day is noon of that day; "no date" stays.
  EXPECT_EQ(app::dateFieldSeconds(0), 0u);
  EXPECT_EQ(app::dateFieldSeconds(1), 1u);
  EXPECT_EQ(app::dateFieldSeconds(static_cast<DateValue>(JULIAN_DAY_1900)), 3000000u + 43200u);
}

// A year of two digits is completed, outer blanks are skipped, and 12:05 am is five past midnight.
// A time alone falls on day zero of OLE dates, 12/30/1899. Impossible days, hours and suffixes
// make the whole text fail.
TEST(OleDates, DateTexts) {
  struct Case {
    const char* text;
    bool ok;
    const char* formatted;  // "%m/%d/%Y %H:%M:%S"
  };
  const Case cases[] = {
      {"3/15/1999", true, "03/15/1999 00:00:00"},
      {" 03/15/99 ", true, "03/15/1999 00:00:00"},
      {"March 15, 1999 9:30 PM", true, "03/15/1999 21:30:00"},
      {"3/15/1999 12:05 am", true, "03/15/1999 00:05:00"},
      {"1/1/1900 10:00:05", true, "01/01/1900 10:00:05"},
      {"21:30", true, "12/30/1899 21:30:00"},
      {"", false, ""},
      {"tomorrow", false, ""},
      {"3/15/1999 25:00", false, ""},
      {"3/15/1999 9:30 XM", false, ""},
      {"2/30/1999", false, ""},
  };
  for (const Case& c : cases) {
    double days = -1;
    EXPECT_EQ(app::parseOleDateText(c.text, days), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(app::formatOleDate(days, "%m/%d/%Y %H:%M:%S"), c.formatted) << c.text;
    }
  }
  EXPECT_EQ(app::formatOleDate(2.0, "%m/%d/%Y"), "01/01/1900");
  EXPECT_EQ(app::formatOleDate(NAN, "%m/%d/%Y"), "");
  // A day number far beyond the calendar gives an empty text, as NAN does.
  EXPECT_EQ(app::formatOleDate(1e12, "%m/%d/%Y"), "");
}

}  // namespace
