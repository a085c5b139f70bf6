// The update prompt: when an announcement is offered, what its buttons
// write, and how the update program is started.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands_env.h"

namespace {

using cmdtest::CommandsTest;
using cmdtest::localNoon;

class UpdatePromptTest : public CommandsTest {
 protected:
  // The update program in the program directory, as subsystem 18 installs it.
  std::string installUpdateProgram(const char* name = "FETCHWEL") {
    const std::string path = programDir + "/" + name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // permissions change.
    std::ofstream(path) << "#!/bin/sh\n";
    // A file written by a stream gets no execute right; owner_all adds it.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
};

TEST_F(UpdatePromptTest, OffersWhatIsNewerUnlessPostponedAndAlwaysTheMandatoryLevel) {
  struct Case {
    const char* postpone;  // null: missing
    const char* latest;    // null: missing
    int32_t level;
    BOOL offered;
    int32_t state;  // -1: unchanged
  };
  // Today is 12/25/99. A missing latest update counts as 0, so level 1 is offered and level 0 is
  // not; against "7", level 7 is not offered and level 8 is. "-1" or a later date holds the offer
  // back, except for 0x7FFFFFFF, which is offered with state 3. The entry 01/04/00 needs a
  // comparison of real dates, since as text it would sort before 12/25/99.
  const Case cases[] = {
      {nullptr, nullptr, 1, TRUE, 1},
      {nullptr, nullptr, 0, FALSE, 0},
      {nullptr, "7", 7, FALSE, 0},
      {nullptr, "7", 8, TRUE, 1},
      {"", "7", 8, TRUE, 1},
      {"-1", nullptr, 1, FALSE, -1},
      {"-1", nullptr, 0x7FFFFFFE, FALSE, -1},
      {"-1", "99", 0x7FFFFFFF, TRUE, 3},
      {"12/26/99", nullptr, 1, FALSE, -1},   // tomorrow
      {"01/04/00", nullptr, 1, FALSE, -1},   // after the turn of the century
      {"12/25/99", nullptr, 1, TRUE, 1},     // today: no longer postponed
      {"12/24/99", nullptr, 1, TRUE, 1},
      {"02/30/00", nullptr, 1, TRUE, 1},     // no such day: no postponement
      {"soon", nullptr, 1, TRUE, 1},
      {"12/26/99", nullptr, 0x7FFFFFFF, TRUE, 3},
  };
  for (const Case& c : cases) {
    // A null pointer removes the value, so nothing of the previous case is left.
    setSetting(app::kPostponeUpdateKey, c.postpone);
    setSetting(app::kLatestUpdateKey, c.latest);
    // No offer or refusal by level produces -1, so finding it afterwards shows that a postponed
    // call left the state alone.
    g_updateState = -1;
    CInetUpdateDialog prompt(app::kUpdateAvailableTemplate, nullptr);
    EXPECT_EQ(prompt.ShouldOfferUpdate(c.level), c.offered) << (c.postpone ? c.postpone : "-") << " " << c.level;
    EXPECT_EQ(g_updateState, c.state) << (c.postpone ? c.postpone : "-") << " " << c.level;
  }
}

TEST_F(UpdatePromptTest, SettingDatesReadAndWriteMonthDayTwoDigitYear) {
  EXPECT_EQ(app::settingDate(localNoon(1999, 12, 25)), "12/25/99");
  EXPECT_EQ(app::settingDate(localNoon(2000, 1, 4)), "01/04/00");
  struct Case {
    const char* text;
    bool valid;
    app::SettingDate date;
  };
  // Two-digit years turn at 69: 68 is read as 2068 and 69 as 1969. Four digits are taken as they
  // stand, while one or three are refused. The day is checked against its month and year, so 29
  // February passes for 2000 and 2004 but not for 2001.
  const Case cases[] = {
      {"01/04/00", true, {2000, 1, 4}},  {"1/4/00", true, {2000, 1, 4}},  {"12/31/68", true, {2068, 12, 31}},
      {"01/01/69", true, {1969, 1, 1}},  {"02/29/00", true, {2000, 2, 29}}, {"02/29/2004", true, {2004, 2, 29}},
      {"02/29/01", false, {}},           {"13/01/00", false, {}},         {"00/10/00", false, {}},
      {"10/00/00", false, {}},           {"10/10/0", false, {}},          {"10/10/100", false, {}},
      {"10-10-00", false, {}},           {"", false, {}},                 {"-1", false, {}},
  };
  for (const Case& c : cases) {
    app::SettingDate d;
    EXPECT_EQ(app::parseSettingDate(c.text, d), c.valid) << c.text;
    // Only a valid text fixes the date; what a refused one leaves in d is not laid down here.
    if (c.valid) {
      EXPECT_EQ(d, c.date) << c.text;
    }
  }
}

TEST_F(UpdatePromptTest, TheButtonsOfBothPromptsWriteTheirSettings) {
  struct Case {
    UINT templ;
    int button;
    const char* key;
    const char* written;
  };
  // Button 4 of the first prompt postpones by ten days: six from 12/25/99 to the end of December
  // and four more to 01/04/00. In the offer, button 4 records today as the last run, and button 3
  // writes the "0" with which the Options sheet opens its monthly check switched off.
  const Case cases[] = {
      {app::kUpdateAvailableTemplate, 4, app::kPostponeUpdateKey, "01/04/00"},
      {app::kUpdateOfferTemplate, 4, app::kUpdateLastRunKey, "12/25/99"},
      {app::kUpdateOfferTemplate, 3, app::kUpdateLastRunKey, "0"},
  };
  for (const Case& c : cases) {
    // Both values are removed first, so what is found after the prompt was written by this case's
    // click.
    setSetting(app::kPostponeUpdateKey, nullptr);
    setSetting(app::kUpdateLastRunKey, nullptr);
    CInetUpdateDialog prompt(c.templ, nullptr);
    onDialog = [&](platform::DialogSession& s) {
      EXPECT_TRUE(s.visible(c.button));  // both hidden buttons of the offer are shown
      EXPECT_TRUE(s.click(c.button));
      return s.answer();
    };
    // Both buttons end the prompt with 0, which a caller can tell from IDOK, the update, and from
    // IDCANCEL.
    EXPECT_EQ(prompt.DoModal(), 0) << c.templ << " " << c.button;
    EXPECT_EQ(setting(c.key), c.written) << c.templ << " " << c.button;
    EXPECT_TRUE(started.empty());
  }
  // The prompt of a newer version has no button 3; the other one nothing
  // to write on "Ask Again Next Session".
  CInetUpdateDialog prompt(app::kUpdateAvailableTemplate, nullptr);
  onDialog = [&](platform::DialogSession& s) {
    EXPECT_EQ(s.item(3), nullptr);
    EXPECT_EQ(s.text(2), "Ask Again Next Session");
    // Control 2 is IDCANCEL, so the prompt ends with that result.
    s.click(2);
    return s.answer();
  };
  EXPECT_EQ(prompt.DoModal(), IDCANCEL);
  EXPECT_EQ(setting(app::kPostponeUpdateKey), "<missing>");
}

TEST_F(UpdatePromptTest, TheMandatoryPromptOffersOnlyTheUpdateOrWorkingOffline) {
  CInetUpdateDialog prompt(app::kUpdateAvailableTemplate, nullptr);
  // This call has to come before DoModal. Its answer for the mandatory level changes the prompt:
  // the same template otherwise shows button 4 and "Ask Again Next Session".
  ASSERT_TRUE(prompt.ShouldOfferUpdate(app::kMandatoryUpdateLevel));
  onDialog = [&](platform::DialogSession& s) {
    EXPECT_EQ(s.caption(), "ZEV");
    EXPECT_EQ(s.text(2), "Work Offline");
    EXPECT_FALSE(s.visible(4));
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning and leaves the rest of the text open.
    EXPECT_EQ(s.text(5191).rfind("A required update of ZEV is available.", 0), 0u) << s.text(5191);
    EXPECT_TRUE(s.savePng(artifact("update_prompt_mandatory.png")));
    s.click(2);
    return s.answer();
  };
  EXPECT_EQ(prompt.DoModal(), IDCANCEL);
  EXPECT_TRUE(cmdtest::notBlank(artifact("update_prompt_mandatory.png")));
}

TEST_F(UpdatePromptTest, StartsTheUpdateProgramByItsFullPathWithItsArguments) {
  const std::string program = installUpdateProgram();
  EXPECT_EQ(app::updateProgramArguments(app::kUpdateAvailableTemplate),
            (std::vector<std::string>{"/DONTASK", "ZEV", programDir}));
  EXPECT_EQ(app::updateProgramArguments(app::kUpdateOfferTemplate), (std::vector<std::string>{"ZEV", programDir}));

  // "Yes, Update Now !" starts it and closes the prompt with OK.
  CInetUpdateDialog prompt(app::kUpdateAvailableTemplate, nullptr);
  onDialog = [&](platform::DialogSession& s) {
    s.click(IDOK);
    EXPECT_TRUE(s.ended());
    return s.answer();
  };
  EXPECT_EQ(prompt.DoModal(), IDOK);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].program, program);
  EXPECT_EQ(started[0].arguments, (std::vector<std::string>{"/DONTASK", "ZEV", programDir}));
  EXPECT_EQ(started[0].directory, "");  // the current directory stays

  // The Help menu's command starts it without the prompt and without "/DONTASK".
  CInetUpdateDialog direct(app::kUpdateOfferTemplate, nullptr);
  // No DoModal comes before this start, which is why the dialog count below stays at the one
  // prompt shown above.
  EXPECT_TRUE(direct.StartUpdateProgram());
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1].arguments, (std::vector<std::string>{"ZEV", programDir}));
  EXPECT_EQ(dialogs, 1);
}

TEST_F(UpdatePromptTest, AMissingUpdateProgramClosesThePromptQuietly) {
  // Nothing is installed at this point, so "Yes" has no program to start, and the prompt still has
  // to end with IDOK.
  CInetUpdateDialog prompt(app::kUpdateAvailableTemplate, nullptr);
  onDialog = [&](platform::DialogSession& s) {
    s.click(IDOK);
    return s.answer();
  };
  EXPECT_EQ(prompt.DoModal(), IDOK);
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(boxes.empty());
  // A program that is there but does not start is not reported either.
  installUpdateProgram("fetchwel.exe");
  startSucceeds = false;
  EXPECT_FALSE(prompt.StartUpdateProgram());
  // The failed attempt is recorded too. The one entry therefore shows that the program was found
  // under its name with ".exe", and that the earlier click had started nothing.
  EXPECT_EQ(started.size(), 1u);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
