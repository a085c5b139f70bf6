// The module's dialogs through the modal hook, as a user works them: the
// client library's dialog refuses a path outside the program directory.
#include "newsctl/searchdialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "newsctl/searchtopic.h"
#include "platform/base/dirs.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "support/test_env.h"

namespace {

using namespace newsctl;
using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;

TEST(ClientLibraryNames, OnlyTheProgramDirectory) {
  const std::string program = platform::dirs::programDirectory();
  struct Case {
    std::string typed;
    bool accepted;
    const char* stored;
  };
  for (const Case& c : {Case{"Client.DLL", true, "Client.DLL"}, Case{"  MyClient.DLL ", true, "MyClient.DLL"},
                        Case{program + "/Client.DLL", true, "Client.DLL"}, Case{"", true, ""},
                        Case{"/tmp/Client.DLL", false, ""}, Case{"..\\Client.DLL", false, ""},
                        Case{program + "/../Client.DLL", false, ""}, Case{program + "/sub/Client.DLL", false, ""},
                        Case{program + "/", false, ""}}) {
    CString stored = "unchanged";
    EXPECT_EQ(ClientLibraryName(c.typed.c_str(), stored), c.accepted) << c.typed;
    if (c.accepted) {
      EXPECT_STREQ(stored, c.stored) << c.typed;
    }
  }
}

class ModuleDialogs : public zevtest::IsolatedTest {};

TEST_F(ModuleDialogs, TheClientLibraryDialogRefusesAPathOutsideTheProgramDirectory) {
  CRegistry reg(kCompanyKey, HKEY_CURRENT_USER);
  ASSERT_EQ(reg.SetString(kRealTimeSection, kRealTimeDllValue, "Old.DLL"), 0);
  std::vector<std::string> messages;
  std::string shownPath;
  bool stayedOpen = false;
  platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    if (r.kind == ModalKind::MessageBox) {
      messages.push_back(r.text);
      return IDOK;
    }
    if (!DialogSession::isSession(r.object)) return IDCANCEL;
    auto& s = *static_cast<DialogSession*>(r.object);
    EXPECT_EQ(s.caption(), "Set Real-time DLL path");
    shownPath = s.text(kCtlDllPath);
    s.setText(kCtlDllPath, "/tmp/elsewhere/Client.DLL");
    s.click(IDOK);
    stayedOpen = !s.ended();
    s.setText(kCtlDllPath, platform::dirs::programDirectory() + "/Client.DLL");
    s.click(IDOK);
    return s.answer();
  });
  CSetDLLDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(shownPath, "Old.DLL") << "the stored name is shown";
  EXPECT_TRUE(stayedOpen);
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

}  // namespace
