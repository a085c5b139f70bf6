/*
 * SetUp starts the framework application and installs scoped hooks for message boxes and dialogs,
 * for process starts and for URL opening. Their lambdas capture the fixture, note what arrives in
 * its public members and answer from its flags and callbacks. A test therefore sets callbacks such
 * as onDialog first, runs a command, then reads boxes, started or opened. Dates come from now,
 * which the installed source reads at call time, so a test can change it midway.
 */
#pragma once
// The fixture of the command tests: a program directory and settings of the
// test's own, a framework application, and a responder that notes every
// message box and hands dialogs to the test. Programs started and addresses
// opened are noted instead of run.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_test_env.h"
#include "app/update_prompt.h"
#include "platform/mfcwin/afxwin.h"
#include "platform/win32/modal.h"
#include "platform/win32/process.h"
#include "platform/win32/profile.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/url.h"
#include "support/test_env.h"

namespace cmdtest {

struct Box {
  std::string caption;
  std::string text;
  UINT style = 0;
};

// A local time of a day at noon.
inline time_t localNoon(int year, int month, int day) {
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so 1999 and 12 become 99 and 11.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  // A negative flag lets mktime decide on summer time, so the result stays noon all year.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Whether a picture holds more than one colour.
bool notBlank(const std::string& png);

class CommandsTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    winApp = std::make_unique<CWinApp>("Commands Test");
    LoadPrivateLabelStrings();
    g_updateState = 0;
    app::setTodaySource([this] { return now; });
    responder_ = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) {
      return respond(r);
    });
    starter_ = std::make_unique<platform::ScopedProcessStarter>([this](const platform::ProcessStart& p, std::string*) {
      started.push_back(p);
      return startSucceeds;
    });
    opener_ = std::make_unique<platform::ScopedUrlOpener>([this](const std::string& u) {
      opened.push_back(u);
      return true;
    });
  }
  void TearDown() override {
    // The hooks hold the fixture's address, so they go first, in reverse order, while the
    // application and base environment still stand.
    opener_.reset();
    starter_.reset();
    responder_.reset();
    app::setTodaySource({});
    g_updateState = 0;
    winApp.reset();
    AppTest::TearDown();
  }

  INT_PTR respond(const platform::ModalRequest& r) {
    if (r.kind == platform::ModalKind::MessageBox) {
      boxes.push_back({r.caption, r.text, r.style});
      // The box is already noted when the callback runs. The reference points into boxes, so it is
      // lost once the vector grows or is cleared.
      if (onBox) return onBox(boxes.back());
      // The low four bits hold the button set: MB_YESNO with a question icon is 0x24, leaves 4 and
      // gets IDYES. Other sets get IDOK.
      return (r.style & 0x0F) == MB_YESNO ? IDYES : IDOK;
    }
    // Only an object known to be a session may be cast; the rest goes to onOther or counts as
    // cancelled.
    if (platform::DialogSession::isSession(r.object)) {
      auto& s = *static_cast<platform::DialogSession*>(r.object);
      ++dialogs;
      if (onDialog) return onDialog(s);
      return s.answer();
    }
    if (onOther) return onOther(r);
    return IDCANCEL;
  }

  std::vector<std::string> boxTexts() const {
    std::vector<std::string> t;
    for (const Box& b : boxes) t.push_back(b.text);
    return t;
  }

  // KASTELON.INI of the program's section.
  std::string setting(const char* key, const char* def = "<missing>") const {
    char buf[256];
    GetPrivateProfileString(app::applicationTitle().c_str(), key, def, buf, sizeof buf, "KASTELON.INI");
    return buf;
  }
  void setSetting(const char* key, const char* value) const {
    WritePrivateProfileString(app::applicationTitle().c_str(), key, value, "KASTELON.INI");
  }

  static std::string artifact(const std::string& name) { return zevtest::artifactDir() + "/" + name; }

  std::unique_ptr<CWinApp> winApp;
  time_t now = localNoon(1999, 12, 25);
  std::vector<Box> boxes;
  std::function<INT_PTR(const Box&)> onBox;
  std::function<INT_PTR(platform::DialogSession&)> onDialog;
  std::function<INT_PTR(const platform::ModalRequest&)> onOther;
  int dialogs = 0;
  std::vector<platform::ProcessStart> started;
  bool startSucceeds = true;
  std::vector<std::string> opened;

 private:
  std::unique_ptr<platform::ScopedModalResponder> responder_;
  std::unique_ptr<platform::ScopedProcessStarter> starter_;
  std::unique_ptr<platform::ScopedUrlOpener> opener_;
};

}  // namespace cmdtest
