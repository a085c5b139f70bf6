// The data-CD prompt: the dialog's texts and buttons, the check box that
// appears from the third showing on and switches the prompt off, and the
// prompt coming back more than 30 days after it was last shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/private_label.h"
#include "shell/program_settings.h"
#include "calendar/date.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "secdb/cdprompt.h"
#include "support/test_env.h"

namespace {

using platform::DialogSession;

// The control id is kept as an int under a short name, since the session's calls for text,
// visibility and checking all take it.
constexpr int kStop = CCDAdvert::IDC_STOP_SHOWING;

// The expected texts follow the label in force: its company name if one is set, else the default,
// so the comparisons hold under either.
std::string company() { return g_labelComp.IsEmpty() ? kDefaultCompany : std::string(g_labelComp); }

// Each test starts from a due prompt that was never shown, with the real dialog installed as
// runner. The settings and the runner are global, so both are set here anew and the runner is put
// back afterwards.
class CdPrompt : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    app::ProgramSettings& s = appSettingsArchive;
    s.cdAdvertDue = 1;
    s.cdAdvertShowCount = 0;
    s.cdAdvertLastShown = 0;
    // Installing the dialog returns the runner that was there before, which TearDown needs to
    // restore.
    previous = secdb::installCdAdvertDialog();
  }
  void TearDown() override {
    secdb::setCdAdvertRunner(previous);
    IsolatedTest::TearDown();
  }
  // Shows the prompt once; work answers it.
  int16_t show(const std::function<INT_PTR(DialogSession&)>& work) {
    // The responder answers modal requests only while show runs. It counts them, so a test can
    // tell one dialog from two, and hands the live session to work, whose return value becomes the
    // dialog's result.
    platform::ScopedModalResponder r([&](const platform::ModalRequest& q) -> INT_PTR {
      ++requests;
      EXPECT_EQ(q.kind, platform::ModalKind::Dialog);
      EXPECT_TRUE(DialogSession::isSession(q.object));
      return work(*static_cast<DialogSession*>(q.object));
    });
    return secdb::runCdAdvert();
  }
  int requests = 0;
  secdb::CdAdvertRunner previous = nullptr;
};

TEST_F(CdPrompt, TheDialogTellsAboutTheCdsAndItsButtonsAnswerTheCaller) {
  // Taken before the dialog runs, so the recorded time of showing can be the same or later, but
  // not earlier.
  const Date before;
  std::vector<std::string> texts;
  const int16_t inserted = show([&](DialogSession& s) {
    EXPECT_EQ(s.caption(), company() + " Data CD-ROM");
    EXPECT_EQ(s.text(IDOK), "CD Inserted");
    EXPECT_EQ(s.text(IDCANCEL), "Continue without CD");
    EXPECT_EQ(s.text(kStop), "Stop displaying this message");
    // The check box exists from the first showing, as its text could be read, but stays hidden
    // until the third.
    EXPECT_FALSE(s.visible(kStop));
    EXPECT_TRUE(s.savePng(zevtest::artifactDir() + "/cdprompt.png"));
    for (HWND c = GetWindow(s.hwnd(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      char buf[1024];
      GetWindowText(c, buf, sizeof buf);
      texts.push_back(buf);
    }
    s.click(IDOK);
    return s.answer();
  });
  EXPECT_EQ(inserted, 1);
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(appSettingsArchive.cdAdvertShowCount, 1);
  EXPECT_GE(appSettingsArchive.cdAdvertLastShown, before.value);
  EXPECT_EQ(appSettingsArchive.cdAdvertDue, 1);
  const std::string provides = company() + " provides data CD-ROMs that contain over 500 megabytes";
  bool named = false, plain = false;
  for (const std::string& t : texts) {
    // Searching backwards from position 0 makes this a test for the start of the text. The flags
    // gather over all child windows, so the order of the controls does not matter.
    named |= t.rfind(provides, 0) == 0;
    plain |= t.rfind("By using the data CD in conjunction with Internet data from Ormivex", 0) == 0;
    // The marks '~' and "%COMP" must have been replaced in every text before it is shown.
    EXPECT_EQ(t.find('~'), std::string::npos) << t;
    EXPECT_EQ(t.find("%COMP"), std::string::npos) << t;
  }
  EXPECT_TRUE(named);
  EXPECT_TRUE(plain);
  EXPECT_TRUE(std::filesystem::file_size(zevtest::artifactDir() + "/cdprompt.png") > 1000);

  // Cancel and Escape both answer 0, and both showings count: one before and two here make 3.
  EXPECT_EQ(show([](DialogSession& s) {
              s.click(IDCANCEL);
              return s.answer();
            }),
            0);
  EXPECT_EQ(show([](DialogSession& s) {
              s.key(VK_ESCAPE);
              return s.answer();
            }),
            0);
  EXPECT_EQ(appSettingsArchive.cdAdvertShowCount, 3);
}

TEST_F(CdPrompt, TheWayOutIsOfferedFromTheThirdShowingOnAndSwitchesThePromptOff) {
  std::vector<bool> offered;
  for (int showing = 1; showing <= 4; ++showing) {
    show([&](DialogSession& s) {
      offered.push_back(s.visible(kStop));
      if (showing == 3) {
        // Ticking the box changes the setting at once, while the dialog is still open, and
        // clearing it takes that back. The last tick leaves the prompt off.
        EXPECT_TRUE(s.check(kStop));
        EXPECT_EQ(appSettingsArchive.cdAdvertDue, 0);
        EXPECT_TRUE(s.check(kStop, BST_UNCHECKED));  // thought better of it
        EXPECT_EQ(appSettingsArchive.cdAdvertDue, 1);
        EXPECT_TRUE(s.check(kStop));
      }
      s.click(IDCANCEL);
      return s.answer();
    });
  }
  EXPECT_EQ(offered, (std::vector<bool>{false, false, true, true}));
  // The fourth showing still ran with the setting at 0: runCdAdvert shows the prompt without
  // asking whether it is due.
  EXPECT_EQ(appSettingsArchive.cdAdvertDue, 0);
  EXPECT_EQ(appSettingsArchive.cdAdvertShowCount, 4);
}

TEST_F(CdPrompt, ASwitchedOffPromptIsDueAgainAfterThirtyDays) {
  app::ProgramSettings& s = appSettingsArchive;
  struct Case {
    const char* what;
    int32_t ageSeconds;  // since the last showing; -1: never shown
    int16_t due;
  };
  // The limit is more than 30 days, so an age of exactly 30 leaves the prompt off and 31 brings it
  // back. A last showing of 0 means never, which is due at once.
  const Case cases[] = {
      {"never shown", -1, 1},
      {"shown just now", 0, 0},
      {"30 days ago", 30 * SECONDS_PER_DAY, 0},
      {"31 days ago", 31 * SECONDS_PER_DAY, 1},
  };
  for (const Case& c : cases) {
    s.cdAdvertDue = 0;
    s.cdAdvertLastShown = c.ageSeconds < 0 ? 0 : Date().value - DateValue(c.ageSeconds);
    EXPECT_EQ(secdb::isCdAdvertDue(), c.due) << c.what;
    // The answer is also written back to the setting, which was 0 before the call.
    EXPECT_EQ(s.cdAdvertDue, c.due) << c.what;
  }
  // A due prompt stays due whenever it was shown.
  s.cdAdvertDue = 1;
  s.cdAdvertLastShown = Date().value;
  EXPECT_EQ(secdb::isCdAdvertDue(), 1);
}

TEST_F(CdPrompt, WithoutTheDialogThePromptIsARequestOfTheModalHook) {
  // Without a runner the hook gets a plain CdAdvertRequest instead of a session, so the object
  // must be cast to that type.
  secdb::setCdAdvertRunner(nullptr);
  const Date before;
  std::vector<int32_t> ids;
  {
    platform::ScopedModalResponder r([&](const platform::ModalRequest& q) -> INT_PTR {
      EXPECT_EQ(q.kind, platform::ModalKind::Dialog);
      EXPECT_FALSE(DialogSession::isSession(q.object));
      ids.push_back(static_cast<const secdb::CdAdvertRequest*>(q.object)->dialogId);
      // The first request is answered with OK and the second with Cancel, which the caller sees as
      // 1 and 0.
      return ids.size() == 1 ? IDOK : IDCANCEL;
    });
    EXPECT_EQ(secdb::runCdAdvert(), 1);
    EXPECT_EQ(secdb::runCdAdvert(), 0);
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{CCDAdvert::IDD, CCDAdvert::IDD}));
  EXPECT_EQ(appSettingsArchive.cdAdvertShowCount, 2);
  EXPECT_GE(appSettingsArchive.cdAdvertLastShown, before.value);
}

}  // namespace
