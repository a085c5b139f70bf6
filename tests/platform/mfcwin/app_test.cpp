// The application object: its loop, command line, message boxes, the
// wait cursor, pop-up menus through the modal hook.
#include <gtest/gtest.h>

#include "platform/sound/sound_output.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/registry.h"
#include "support/test_env.h"
#include "testapp.h"

namespace mfcwintest {
namespace {

// The command is posted before the quit request, so Run has to deliver it to the frame first,
// which writes "frame" to the journal, and then return the quit code. The journal is shared by the
// tests, so it is cleared after the start-up and before the messages are posted.
TEST(Application, RunEndsWithTheQuitCodeAfterHandlingWhatCameBefore) {
  TestApplication t;
  journal().clear();
  t.frame->PostMessage(WM_COMMAND, ID_ONLY_FRAME);
  ::PostQuitMessage(3);
  EXPECT_EQ(t.app.Run(), 3);
  EXPECT_EQ(journal(), std::vector<std::string>{"frame"});
  EXPECT_FALSE(t.app.IsRunning());
}

// Beeps as the program's start-up leaves them: ZEV_SOUND=record puts the
// recording sink where the sound device would be.
class BeepingApp : public CWinApp {
 public:
  BeepingApp() : CWinApp("Beeping") {}
  // Returning FALSE keeps AfxWinMain out of the message loop, so the program ends right after the
  // beep with the 7 from ExitInstance as its result.
  BOOL InitInstance() override {
    MessageBeep(MB_ICONEXCLAMATION);
    return FALSE;
  }
  int ExitInstance() override { return 7; }
};

TEST(Application, StartUpInstallsTheSoundSoBeepsAreHeard) {
  ::setenv("ZEV_SOUND", "record", 1);
  // Both records may still hold entries from earlier tests. Taking them empties them, so the
  // counts below belong to this run.
  platform::sound::recordingSink().takeCalls();
  platform::takeBeeps();
  {
    BeepingApp app;
    char name[] = "zev";
    char* argv[] = {name, nullptr};
    // The sound choice is read from the environment during this call, so the variable has to be
    // set before it and can be removed afterwards.
    EXPECT_EQ(AfxWinMain(1, argv), 7);
  }
  ::unsetenv("ZEV_SOUND");
  const std::vector<platform::sound::Call> calls = platform::sound::recordingSink().takeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, platform::sound::CallKind::Beep);
  EXPECT_EQ(calls[0].beepType, MB_ICONEXCLAMATION);
  EXPECT_TRUE(calls[0].accepted);
  EXPECT_EQ(calls[0].source.resource, "#4");
  // The beep is noted in two places, by the sound sink and in the platform's own list, and must
  // appear once in each.
  EXPECT_EQ(platform::takeBeeps(), std::vector<UINT>{MB_ICONEXCLAMATION});
  // The other tests' beeps stay silent.
  platform::sound::installOutput(platform::sound::OutputKind::None);
  platform::setBeepSink(nullptr);
}

TEST(Application, CommandLineSwitchesAndFiles) {
  CWinApp app("Command Line");
  struct Case {
    std::vector<std::string> args;
    int command;
    const char* file;
    BOOL embedded;
  };
  const Case cases[] = {
      {{"zev"}, CCommandLineInfo::FileNew, "", FALSE},
      {{"zev", "chart.cht"}, CCommandLineInfo::FileOpen, "chart.cht", FALSE},
      {{"zev", "/p", "chart.cht"}, CCommandLineInfo::FilePrint, "chart.cht", FALSE},
      {{"zev", "-Embedding"}, CCommandLineInfo::FileNew, "", TRUE},
      {{"zev", "/DEBUGOUT", "/SORTBYDATE"}, CCommandLineInfo::FileNew, "", FALSE},
  };
  // The first argument is the program's name and is not taken for a file. A bare file name means
  // open, and "/p" before it turns that into print. "-Embedding" sets its own flag and leaves the
  // command at FileNew. Switches the framework does not know change nothing here.
  for (const Case& c : cases) {
    app.SetCommandLineArguments(c.args);
    // Parsing writes into this object, so each case starts with a new one.
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_EQ(info.m_nShellCommand, c.command) << c.args.back();
    EXPECT_EQ(info.m_strFileName, c.file);
    EXPECT_EQ(info.m_bRunEmbedded, c.embedded);
  }
  app.SetCommandLineArguments({"zev", "/DEBUGOUT", "/SORTBYDATE"});
  // The command line text leaves out the program's name and joins the rest with single spaces.
  EXPECT_STREQ(app.m_lpCmdLine, "/DEBUGOUT /SORTBYDATE");
}

TEST(Application, MessageBoxesCarryTheApplicationsNameAndOwner) {
  TestApplication t;
  platform::ModalRequest seen;
  // Answers in place of a user. The request is copied because it is examined after the box has
  // returned.
  platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
    seen = r;
    return IDNO;
  });
  EXPECT_EQ(AfxMessageBox("Replace the file?", MB_YESNO), IDNO);
  EXPECT_EQ(seen.kind, platform::ModalKind::MessageBox);
  EXPECT_EQ(seen.caption, "Framework Test");
  EXPECT_EQ(seen.text, "Replace the file?");
  EXPECT_EQ(seen.owner, t.frame->m_hWnd);
  // The call passed no icon. For a yes-or-no box the question mark is added, and the mask
  // separates the icon from the button bits.
  EXPECT_EQ(seen.style & MB_ICONMASK, MB_ICONQUESTION);
  // By string id.
  AfxMessageBox(ID_HELLO);
  // The whole resource string is shown, including the part behind the line feed.
  EXPECT_EQ(seen.text, "Say hello\nHello");
  EXPECT_EQ(AfxGetMainWnd(), t.frame);
  EXPECT_EQ(AfxGetApp(), &t.app);
}

TEST(Application, TheWaitCursorNests) {
  CWinApp app("Wait");
  EXPECT_EQ(AfxWaitCursorCount(), 0);
  {
    CWaitCursor outer;
    {
      CWaitCursor inner;
      EXPECT_EQ(AfxWaitCursorCount(), 2);
      // Restore shows the wait cursor again but opens no new level, so the count stays at 2 and
      // the destructor still takes off just one.
      inner.Restore();
      EXPECT_EQ(AfxWaitCursorCount(), 2);
    }
    EXPECT_EQ(AfxWaitCursorCount(), 1);
  }
  EXPECT_EQ(AfxWaitCursorCount(), 0);
  app.EndWaitCursor();  // one too many ends nothing
  EXPECT_EQ(AfxWaitCursorCount(), 0);
}

TEST(PopupMenu, AChoiceComesBackAsACommandAfterTheUpdateHandlersSpoke) {
  TestApplication t;
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, ID_HELLO, "&Hello");
  menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING, ID_DISABLED, "&Disabled");
  // The responder reads this variable by reference, so the later parts of the test change the
  // choice by assigning to it.
  UINT answer = ID_HELLO;
  UINT disabledState = 0;
  platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
    EXPECT_EQ(r.kind, platform::ModalKind::PopupMenu);
    EXPECT_EQ(r.object, menu.m_hMenu);
    // The state is read while the menu counts as open, because the point is what the user would
    // see at that moment.
    disabledState = ::GetMenuState(menu.m_hMenu, ID_DISABLED, MF_BYCOMMAND);
    return answer;
  });
  journal().clear();
  // Without TPM_RETURNCMD the result only says that something was chosen. The command itself is
  // posted to the frame, so the journal shows it once the messages have been pumped.
  EXPECT_TRUE(menu.TrackPopupMenu(TPM_RIGHTBUTTON, 10, 10, t.frame));
  pump(t.app);
  EXPECT_TRUE(disabledState & MF_GRAYED);  // the frame's handler ran before it showed
  EXPECT_EQ(journal(), std::vector<std::string>{"frame hello"});
  // With TPM_RETURNCMD the caller gets the command and nothing is posted.
  journal().clear();
  // In this mode the BOOL holds the command id itself, hence the cast.
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, t.frame), static_cast<BOOL>(ID_HELLO));
  pump(t.app);
  EXPECT_TRUE(journal().empty());
  // A disabled item, or one the menu does not have, was not chosen.
  answer = ID_DISABLED;
  // The frame's update handler has greyed this item, so the choice is turned down although the
  // responder returned its id.
  EXPECT_FALSE(menu.TrackPopupMenu(0, 10, 10, t.frame));
  answer = 4242;
  EXPECT_FALSE(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, t.frame));
}

TEST(Menus, ItemsByCommandAndPositionThroughPopUps) {
  HMENU bar = ::LoadMenu(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(::GetMenuItemCount(bar), 3);
  HMENU edit = ::GetSubMenu(bar, 1);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(::GetMenuItemID(edit, 0), static_cast<UINT>(ID_HELLO));
  // An item that opens a pop-up has no command id and answers with all bits set.
  EXPECT_EQ(::GetMenuItemID(bar, 1), 0xFFFFFFFFu);  // a pop-up
  // By command, found inside the pop-up.
  EXPECT_EQ(::EnableMenuItem(bar, ID_HELLO, MF_GRAYED), MF_ENABLED);
  // The item was greyed through the bar, yet the change shows in the pop-up: a search by command
  // goes down into sub-menus, while a position counts in the given menu alone. The enabling and
  // checking calls return the state from before the change.
  EXPECT_TRUE(::GetMenuState(edit, 0, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_EQ(::CheckMenuItem(bar, ID_CHECKED, MF_CHECKED), MF_UNCHECKED);
  char text[64];
  // The length leaves out the terminator: six characters for "&Hello", the tab, and six for
  // "Ctrl+H" make 13.
  EXPECT_EQ(::GetMenuString(bar, ID_HELLO, text, sizeof text, MF_BYCOMMAND), 13);
  EXPECT_STREQ(text, "&Hello\tCtrl+H");
  EXPECT_EQ(::GetMenuState(bar, 9999, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_TRUE(::DeleteMenu(bar, 1, MF_BYPOSITION));
  EXPECT_FALSE(::IsMenu(edit));  // went with its item
  EXPECT_TRUE(::DestroyMenu(bar));
  EXPECT_FALSE(::IsMenu(bar));
  // The handle no longer names a menu after DestroyMenu, so adding to it fails.
  EXPECT_FALSE(::AppendMenu(bar, MF_STRING, 1, "x"));
}

// Adds nothing to the IsolatedTest fixture but the name of the suite.
class ShellTypes : public zevtest::IsolatedTest {};

TEST_F(ShellTypes, EveryTemplatesTypeIsEnteredWithItsCommands) {
  TestApplication t;
  t.app.RegisterShellFileTypes(TRUE);
  // Reads the unnamed default value of a key under HKEY_CLASSES_ROOT. A key that cannot be opened
  // gives "(none)", so a missing key differs from an empty value; the zeroed buffer ends the text.
  auto value = [](const char* key) {
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return std::string("(none)");
    char buf[512] = {};
    DWORD size = sizeof buf, type = 0;
    RegQueryValueEx(k, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size);
    RegCloseKey(k);
    return std::string(buf);
  };
  EXPECT_EQ(value("Test.Alpha"), "Alpha Document");
  EXPECT_EQ(value("Test.Beta"), "Beta Document");
  const std::string open = value("Test.Alpha\\shell\\open\\command");
  // The program's path and "%1" each stand in quotes, so a path with spaces stays one argument.
  // The print command adds "/p", the switch that the command line parser turns into FilePrint.
  EXPECT_NE(open.find("test_mfcwin\" \"%1\""), std::string::npos) << open;
  EXPECT_NE(value("Test.Beta\\shell\\print\\command").find(" /p \"%1\""), std::string::npos);
  EXPECT_NE(value("Test.Alpha\\DefaultIcon"), "(none)");
}

TEST(ModuleState, AManagedScopeLooksInItsModulesResourcesFirstAndRestores) {
  CWinApp app("Modules");
  const HINSTANCE before = AfxGetResourceHandle();
  AFX_MODULE_STATE* mine = AfxGetStaticModuleState();
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->m_hCurrentInstanceHandle, platform::res::mainModule());
  {
    // The macro holds the state for the rest of the enclosing block, which is why the block has
    // its own braces: the checks after it need the scope to have ended.
    AFX_MANAGE_STATE(mine);
    EXPECT_EQ(AfxGetModuleState(), mine);
    EXPECT_EQ(AfxGetResourceHandle(), platform::res::mainModule());
  }
  EXPECT_EQ(AfxGetResourceHandle(), before);
  EXPECT_EQ(AfxGetModuleState(), AfxGetAppModuleState());
}

// A call back into the module whose state is current (a control calling
// itself through dispatch) leaves the state and its handle alone; a scope
// of another state puts back exactly what it found.
TEST(ModuleState, AScopeOfTheCurrentStateChangesNothingAndAnotherRestoresWhatItFound) {
  CWinApp app("Modules");
  const HINSTANCE before = AfxGetResourceHandle();
  AFX_MODULE_STATE other;
  const HINSTANCE otherHandle = reinterpret_cast<HINSTANCE>(&other);  // only compared, never searched
  other.m_hCurrentInstanceHandle = otherHandle;
  other.m_hCurrentResourceHandle = otherHandle;
  {
    AFX_MANAGE_STATE(&other);
    EXPECT_EQ(AfxGetResourceHandle(), otherHandle);
    {
      // This scope enters the state that is already current. It has nothing to put back, so the
      // handle set inside it outlives it.
      AFX_MAINTAIN_STATE again(&other);
      EXPECT_EQ(AfxGetModuleState(), &other);
      AfxSetResourceHandle(platform::res::mainModule());
    }
    EXPECT_EQ(AfxGetModuleState(), &other);
    EXPECT_EQ(AfxGetResourceHandle(), platform::res::mainModule());  // the module's own change stays
    // Sets the handle back by hand, so that the next block starts from a value that differs from
    // the main module's.
    AfxSetResourceHandle(otherHandle);
    {
      AFX_MAINTAIN_STATE host(AfxGetAppModuleState());
      EXPECT_EQ(AfxGetModuleState(), AfxGetAppModuleState());
      EXPECT_EQ(AfxGetResourceHandle(), otherHandle);  // the host has no handle of its own
      AfxSetResourceHandle(platform::res::mainModule());
    }
    EXPECT_EQ(AfxGetModuleState(), &other);
    // The change made inside the host's scope is undone here, unlike the one above, because that
    // scope had switched to a different state.
    EXPECT_EQ(AfxGetResourceHandle(), otherHandle);
  }
  EXPECT_EQ(AfxGetResourceHandle(), before);
  EXPECT_EQ(AfxGetModuleState(), AfxGetAppModuleState());
}

}  // namespace
}  // namespace mfcwintest
