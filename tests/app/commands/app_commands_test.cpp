// The frame's commands of the shell: workspaces through the manager's
// interface, the Help menu's programs and help files, the update program,
// the ticker, Quick Quote, the Options command and the status-bar prompts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_commands.h"
#include "shell/msgbox.h"
#include "commands_env.h"
#include "platform/vclwin/vnotifier.h"

namespace {

using cmdtest::CommandsTest;
using platform::DialogSession;

// A frame that notes the commands it is sent.
class CCommandFrame : public CFrameWnd {
 public:
  // Ids in the order they arrived, so a test can compare the whole sequence and also see that
  // nothing was sent.
  std::vector<UINT> commands;
  // Optional reaction, run after the id is noted. Tests use it to act as if the command had opened
  // a window.
  std::function<void(UINT)> onCommand;

 protected:
  // Takes every command in the mapped range 32000 to 55000, which includes all the new-window ids
  // the tests expect, from 32875 to 50295.
  afx_msg void OnAny(UINT id) {
    commands.push_back(id);
    if (onCommand) onCommand(id);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCommandFrame, CFrameWnd)
  ON_COMMAND_RANGE(32000, 55000, OnAny)
END_MESSAGE_MAP()

// A workspace manager that keeps its workspaces in a list and notes what
// it was asked.
class FakeWorkspaces : public app::WorkspaceManagerAccess {
 public:
  struct Workspace {
    std::string name;
    bool windows = false;
  };
  std::vector<Workspace> spaces;
  // Index into spaces, or -1 when there is no current workspace.
  int current = -1;
  bool busy = false;
  // The busy flag as it stood while the dialog was running. It is kept apart because busy itself
  // may be back at its old value when the command returns.
  bool busyDuringDialog = false;
  std::vector<std::string> calls;
  // Cancel is the default, so a test that wants a window must set IDOK itself.
  INT_PTR dialogAnswer = IDCANCEL;
  int dialogKind = 2;
  bool canCreate = true;

  int currentIndex() const override { return current; }
  // Appends an unnamed workspace without windows and returns its index, the old size of the list.
  // A refusal returns -1 and leaves no entry in calls.
  int createEmptyWorkspace() override {
    if (!canCreate) return -1;
    spaces.push_back({"", false});
    calls.push_back("create");
    return static_cast<int>(spaces.size()) - 1;
  }
  void prepareWorkspace(int i) override { calls.push_back("prepare " + std::to_string(i)); }
  void setCurrentWorkspace(int i) override {
    current = i;
    calls.push_back("current " + std::to_string(i));
  }
  // Returns the former state, so that a caller can put it back afterwards instead of simply
  // clearing it.
  bool setBusy(bool b) override {
    const bool old = busy;
    busy = b;
    return old;
  }
  // A negative index counts as holding no windows. The upper end is not checked, so the index must
  // be below the size of the list.
  bool holdsWindows(int i) const override { return i >= 0 && spaces[static_cast<size_t>(i)].windows; }
  // Removes the current workspace and takes returnTo as it is, without adjusting it for the
  // removal. That works for a new workspace, which is last in the list: erasing index 2 does not
  // shift index 1.
  void closeCurrentWorkspace(int returnTo) override {
    spaces.erase(spaces.begin() + current);
    current = returnTo;
    calls.push_back("close, back to " + std::to_string(returnTo));
  }
  void updateWindowMenu() override { calls.push_back("window menu"); }
  // Notes the busy flag as the dialog would see it, then hands back the prepared kind and answer.
  // The kind is filled in even when the answer is Cancel.
  INT_PTR runNewWorkspaceDialog(CWnd*, int& kind) override {
    busyDuringDialog = busy;
    kind = dialogKind;
    return dialogAnswer;
  }
  void openWorkspace(HWND) override { calls.push_back("open"); }
  void saveCurrentWorkspace(HWND, bool saveAs) override { calls.push_back(saveAs ? "save as" : "save"); }
  void activateNext(bool forward) override { calls.push_back(forward ? "next" : "previous"); }
  std::string promptName(int i) const override {
    return i >= 0 && i < static_cast<int>(spaces.size()) ? spaces[static_cast<size_t>(i)].name : "";
  }
};

// Gives each test a frame, two workspaces with windows of which the second is current, and an
// empty folder that acts as drive D. The workspace manager is prepared but not installed: a test
// that needs it calls setWorkspaceManager, so the behaviour without one can be tested too.
class AppCommandsTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    // Created with new and not deleted here: as usual in MFC, a frame window deletes itself when
    // it is destroyed, which TearDown does.
    frame = new CCommandFrame;
    ASSERT_TRUE(frame->Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW));
    workspaces.spaces = {{"Stocks", true}, {"Bonds", true}};
    workspaces.current = 1;
    cd = tmp.file("cd");
    std::filesystem::create_directories(cd);
    ::setenv("ZEV_DRIVE_D", cd.c_str(), 1);
    // The source reads the member at each call, so a test switches the end of day on or off by
    // assigning endOfDay.
    app::setEndOfDaySource([this] { return endOfDay; });
  }
  // The hooks set here outlive a single test and refer to this fixture, its workspaces or a test's
  // locals, so they are taken out before those are gone. The base class is torn down last, after
  // the frame.
  void TearDown() override {
    app::setEndOfDaySource({});
    app::setWorkspaceManager(nullptr);
    app::setQuoteDialog({});
    app::resetDelayedQuotesNotice();
    ::unsetenv("ZEV_DRIVE_D");
    frame->DestroyWindow();
    CommandsTest::TearDown();
  }

  // Puts a small shell script at a path relative to the temporary folder, marks it executable and
  // returns its full path. Tests use it wherever a command looks for an installed program; starts
  // are checked through the started list.
  std::string program(const std::string& relative) const {
    const std::string path = tmp.write(relative, "#!/bin/sh\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }

  CCommandFrame* frame = nullptr;
  FakeWorkspaces workspaces;
  bool endOfDay = false;
  std::string cd;
};

TEST_F(AppCommandsTest, WithoutAWorkspaceManagerItsCommandsAreDisabledAndDoNothing) {
  EXPECT_FALSE(app::CanCreateOrOpenWorkspace());
  EXPECT_FALSE(app::HasCurrentWorkspace());
  EXPECT_FALSE(app::CanSwitchWorkspace());
  app::OnNewWorkspace(frame);
  app::OnOpenWorkspace(frame);
  app::OnSaveWorkspace(frame, false);
  app::OnNextWorkspace(true);
  // The commands return nothing, so doing nothing is seen from the outside: no dialog was opened
  // and the frame was sent no command.
  EXPECT_EQ(dialogs, 0);
  EXPECT_TRUE(frame->commands.empty());
}

TEST_F(AppCommandsTest, WorkspaceCommandsFollowTheManagerAndTheEndOfDay) {
  app::setWorkspaceManager(&workspaces);
  EXPECT_TRUE(app::CanCreateOrOpenWorkspace());
  EXPECT_TRUE(app::HasCurrentWorkspace());
  EXPECT_TRUE(app::CanSwitchWorkspace());
  // The end of day blocks creating and opening workspaces, but the current workspace still counts
  // as present.
  endOfDay = true;
  EXPECT_FALSE(app::CanCreateOrOpenWorkspace());
  EXPECT_TRUE(app::HasCurrentWorkspace());
  workspaces.current = -1;
  EXPECT_FALSE(app::HasCurrentWorkspace());
  workspaces.current = 1;
  app::OnOpenWorkspace(frame);
  app::OnSaveWorkspace(frame, false);
  app::OnSaveWorkspace(frame, true);
  app::OnNextWorkspace(true);
  app::OnNextWorkspace(false);
  // The whole list is compared, so an additional call to the manager would fail as well as a
  // missing one.
  EXPECT_EQ(workspaces.calls, (std::vector<std::string>{"open", "save", "save as", "next", "previous"}));
}

TEST_F(AppCommandsTest, ACancelledNewWorkspaceLeavesNoEmptyWorkspaceBehind) {
  app::setWorkspaceManager(&workspaces);
  // Busy is set beforehand to tell restoring from clearing: a command that ended with
  // setBusy(false) would fail the check below.
  workspaces.busy = true;
  app::OnNewWorkspace(frame);
  EXPECT_TRUE(workspaces.busyDuringDialog);
  EXPECT_TRUE(workspaces.busy);  // as it was
  EXPECT_EQ(workspaces.spaces.size(), 2u);
  EXPECT_EQ(workspaces.current, 1);
  // With two workspaces the new one gets index 2, is prepared and becomes current before the
  // dialog is shown. The fake answers Cancel, so the workspace is closed again and index 1,
  // current at the start, returns.
  EXPECT_EQ(workspaces.calls,
            (std::vector<std::string>{"create", "prepare 2", "current 2", "close, back to 1"}));
  EXPECT_TRUE(frame->commands.empty());
}

TEST_F(AppCommandsTest, TheNewWorkspacesFirstWindowComesFromItsNewWindowCommand) {
  app::setWorkspaceManager(&workspaces);
  workspaces.dialogAnswer = IDOK;
  // The new window lands in the current (new) workspace.
  frame->onCommand = [&](UINT) { workspaces.spaces[static_cast<size_t>(workspaces.current)].windows = true; };
  // The kind chosen in the dialog is the index here: kind 0 must send 32882 and kind 2 must send
  // 50295.
  const UINT expected[5] = {32882, 32875, 50295, 32966, 32877};
  for (int kind = 0; kind < 5; ++kind) {
    workspaces.dialogKind = kind;
    workspaces.calls.clear();
    frame->commands.clear();
    app::OnNewWorkspace(frame);
    EXPECT_EQ(frame->commands, std::vector<UINT>{expected[kind]}) << kind;
    // Only the last call is checked: the window menu must be updated after everything else, when
    // the new workspace is in place.
    EXPECT_EQ(workspaces.calls.back(), "window menu") << kind;
    // Each round keeps its workspace because the command gave it a window, so the list grows: kind
    // 0 ends at index 2 and kind 4 at index 6.
    EXPECT_EQ(workspaces.current, 2 + kind) << kind;
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(AppCommandsTest, NoWindowIsMadeDuringTheEndOfDayOrWithoutRights) {
  app::setWorkspaceManager(&workspaces);
  workspaces.dialogAnswer = IDOK;
  endOfDay = true;
  app::OnNewWorkspace(frame);
  endOfDay = false;
  // Kind 9 lies outside the kinds 0 to 4 that have a window command, and the answer to it is the
  // message about rights.
  workspaces.dialogKind = 9;
  app::OnNewWorkspace(frame);
  EXPECT_TRUE(frame->commands.empty());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, app::idText(875));
  EXPECT_EQ(boxes[1].text, app::kNoWindowRights);
  for (const cmdtest::Box& b : boxes) {
    EXPECT_EQ(b.caption, "ZEV");
    // The style also holds the button bits, so the mask picks out the icon before comparing.
    EXPECT_EQ(b.style & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
  }
  // Both refusals came after the dialog was accepted, yet neither may leave its empty workspace in
  // the list or change the current one.
  EXPECT_EQ(workspaces.spaces.size(), 2u);
  EXPECT_EQ(workspaces.current, 1);
  // A manager that makes no workspace: nothing at all.
  workspaces.canCreate = false;
  workspaces.calls.clear();
  app::OnNewWorkspace(frame);
  // The fake notes nothing when it returns -1, so an empty list means that no prepare, switch or
  // close was tried with that index.
  EXPECT_TRUE(workspaces.calls.empty());
}

TEST_F(AppCommandsTest, StatusBarPrompts) {
  app::setWorkspaceManager(&workspaces);
  std::string text;
  // False means that the command has no prompt of its own here. The idle prompt gives false too
  // until the delayed quotes notice is turned on.
  EXPECT_FALSE(app::commandPrompt(32873, text));
  EXPECT_FALSE(app::commandPrompt(app::kIdIdlePrompt, text));
  ASSERT_TRUE(app::commandPrompt(32904, text));
  // The name comes from the manager: Bonds is at index 1 of the fixture's list, which is also the
  // current workspace.
  EXPECT_EQ(text, "Change to workspace Bonds");
  app::turnOnDelayedQuotesNotice();
  ASSERT_TRUE(app::commandPrompt(app::kIdIdlePrompt, text));
  EXPECT_EQ(text, "Symbols marked with (d) are delayed at least 20 minutes.");
  EXPECT_TRUE(app::delayedQuotesNoticeOn());
  endOfDay = true;
  // During the end of day one text replaces the others, also for 32873, which had no prompt above,
  // and for 32904, which had a workspace name.
  for (UINT id : {32873u, 32904u, 57345u, 1400u}) {
    ASSERT_TRUE(app::commandPrompt(id, text)) << id;
    EXPECT_EQ(text, "Updating Real-Time Database") << id;
  }
}

TEST_F(AppCommandsTest, TheAdvisorOffersTheLessonsThatHaveADescription) {
  program("cd/advisor/lesson1.exe");
  // The description's name differs from the program's in case, so the two must be matched without
  // regard to it. Only the first line, up to the line break, becomes the entry in the list.
  tmp.write("cd/advisor/LESSON1.LSN", "Reading a bar chart\r\nThe first lesson: bars, candles and volume.");
  program("cd/advisor/lesson2.exe");  // no description: not offered
  program("cd/advisor/lesson3.EXE");
  // A title of 200 characters is offered cut to 149, as the expected list below shows.
  tmp.write("cd/advisor/lesson3.lsn", std::string(200, 'x'));
  // A description without a program of the same name must not appear in the list either.
  tmp.write("cd/advisor/notes.lsn", "Not a lesson");
  std::vector<std::string> offered;
  // Takes the place of the pick list: it notes the lines offered and returns the index of the
  // chosen one. Here 0 picks the first lesson, and further down -1 stands for Cancel.
  onOther = [&](const platform::ModalRequest& r) -> INT_PTR {
    const auto* t = static_cast<const app::TemplateDialogRequest*>(r.object);
    EXPECT_EQ(t->templ, "ADVISOR_LESSON_LIST");
    EXPECT_EQ(t->kind, app::TemplateDialogRequest::Kind::PickList);
    offered = t->lines;
    return 0;
  };
  // The lesson is started in the advisor folder, but the program's own working directory must be
  // the same afterwards.
  const std::string before = std::filesystem::current_path().string();
  app::OnMultiMediaAdvisor(frame);
  EXPECT_EQ(offered, (std::vector<std::string>{"Reading a bar chart", std::string(149, 'x')}));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].program, cd + "/advisor/lesson1.exe");
  EXPECT_TRUE(started[0].arguments.empty());
  EXPECT_EQ(started[0].directory, cd + "/advisor");
  EXPECT_EQ(std::filesystem::current_path().string(), before);
  EXPECT_TRUE(boxes.empty());

  // Cancelled: nothing runs. A lesson that does not start is reported.
  onOther = [](const platform::ModalRequest&) -> INT_PTR { return -1; };
  app::OnMultiMediaAdvisor(frame);
  EXPECT_EQ(started.size(), 1u);
  onOther = [](const platform::ModalRequest&) -> INT_PTR { return 1; };
  startSucceeds = false;
  app::OnMultiMediaAdvisor(frame);
  // A start is noted even when it fails, so the count goes up to 2 along with the message.
  EXPECT_EQ(started.size(), 2u);
  // Index 1 counts in the offered list, not among the programs: lesson2 was left out, so the
  // second entry is lesson3.
  EXPECT_EQ(started[1].program, cd + "/advisor/lesson3.EXE");
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"The lesson could not be started."});
}

TEST_F(AppCommandsTest, TheAdvisorAsksForTheCdAndFallsBackToItsDefaultFolder) {
  setSetting("Advisor", "D:\\lessons");
  // Cancel at the request for the disc: nothing more.
  onBox = [](const cmdtest::Box&) -> INT_PTR { return IDCANCEL; };
  app::OnMultiMediaAdvisor(frame);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"The ZEV CD is not in its drive.  Insert the CD and choose OK, or choose Cancel to stop."});
  // The style is masked to its button bits: this box must offer Cancel, as the user needs a way to
  // stop without the disc.
  EXPECT_EQ(boxes[0].style & MB_TYPEMASK, static_cast<UINT>(MB_OKCANCEL));
  // OK, but neither the folder nor the default is there.
  boxes.clear();
  onBox = nullptr;
  app::OnMultiMediaAdvisor(frame);
  // The first box is again the request for the disc, and the second reports that there are no
  // lessons.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "No lessons of the ZEV Multi Media Advisor were found in \"D\".");
  // The default folder is there, without lessons.
  std::filesystem::create_directories(cd + "/advisor");
  boxes.clear();
  app::OnMultiMediaAdvisor(frame);
  ASSERT_EQ(boxes.size(), 2u);
  // Now that the default folder exists, the message names it instead of the folder from the
  // setting, which shows that the search moved on to it.
  EXPECT_EQ(boxes[1].text, "No lessons of the ZEV Multi Media Advisor were found in \"" + cd + "/advisor\".");
  EXPECT_TRUE(started.empty());
}

TEST_F(AppCommandsTest, TheFinancialPlannerNeedsItsProgramAndItsContent) {
  app::OnFinancialPlanner(frame);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"The Financial Planner is not installed.  Install it from the ZEV CD."});
  // The planner is looked for in the finplan folder below the program directory. Its content
  // folder on the CD is made as well, since both are needed for a start.
  const std::string planner = program("program/finplan/TARQEL");
  std::filesystem::create_directories(cd + "/finplan");
  boxes.clear();
  app::OnFinancialPlanner(frame);
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].program, planner);
  EXPECT_TRUE(started[0].arguments.empty());
  // The planner's settings point at the CD and at its folder here.
  char buf[300];
  GetPrivateProfileString("TARQEL", "ContentPath", "", buf, sizeof buf, "VELDORIX.INI");
  // ContentPath is stored in its drive form, D:\finplan, not as the real folder that stands for
  // the drive in this test.
  EXPECT_STREQ(buf, "D:\\finplan");
  GetPrivateProfileString("TARQEL", "WorkPath", "", buf, sizeof buf, "VELDORIX.INI");
  EXPECT_EQ(std::string(buf), programDir + "/finplan");
  // Content elsewhere that is not there: the CD is asked for.
  WritePrivateProfileString("TARQEL", "ContentPath", "D:\\other", "VELDORIX.INI");
  onBox = [](const cmdtest::Box&) -> INT_PTR { return IDCANCEL; };
  app::OnFinancialPlanner(frame);
  // The count is still 1 from the first start: cancelling the request for the CD must keep the
  // planner from running.
  EXPECT_EQ(started.size(), 1u);
  ASSERT_EQ(boxes.size(), 1u);
  // A planner that does not start is reported.
  WritePrivateProfileString("TARQEL", "ContentPath", "D:\\finplan", "VELDORIX.INI");
  onBox = nullptr;
  boxes.clear();
  // The content path was put back first, so that the failure comes from the start itself and not
  // from another request for the CD.
  startSucceeds = false;
  app::OnFinancialPlanner(frame);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"The Financial Planner could not be started."});
}

TEST_F(AppCommandsTest, HelpFilesOpenAtTheirContents) {
  // The count is taken first and the new requests are read from there on, so earlier requests in
  // the notifier do not matter.
  const size_t before = notifier->helpRequests().size();
  app::OnHelpFile(app::kCmdGlossary, nullptr);
  app::OnHelpFile(app::kCmdPrimer, nullptr);
  app::OnHelpFile(app::kCmdIntroduction, nullptr);
  const auto& r = notifier->helpRequests();
  ASSERT_EQ(r.size(), before + 3);
  EXPECT_EQ(r[before].file, programDir + "/help/GLOSSARY.HLP");
  EXPECT_EQ(r[before + 1].file, programDir + "/help/PRIMER.HLP");
  EXPECT_EQ(r[before + 2].file, programDir + "/help/INTRO1.HLP");
  for (size_t i = before; i < r.size(); ++i) EXPECT_EQ(r[i].command, 3u);
}

TEST_F(AppCommandsTest, TheTickerStartsFromTheProgramDirectoryWithoutArguments) {
  app::OnLaunchTicker();
  // A ticker that is not installed is passed over without a message, unlike the planner.
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(boxes.empty());
  const std::string ticker = program("program/ZEVTicker");
  app::OnLaunchTicker();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].program, ticker);
  EXPECT_TRUE(started[0].arguments.empty());
  EXPECT_EQ(started[0].directory, programDir);
  startSucceeds = false;
  app::OnLaunchTicker();
  // A failed start is silent as well, so no box may appear in either case.
  EXPECT_TRUE(boxes.empty());
}

TEST_F(AppCommandsTest, TheUpdateCommandPromptsOnlyAfterANewerAnnouncement) {
  program("program/FETCHWEL");
  app::OnProgramUpdate(frame);
  EXPECT_EQ(dialogs, 0);
  ASSERT_EQ(started.size(), 1u);
  // The update program is told the product and the directory to update, in that order.
  EXPECT_EQ(started[0].arguments, (std::vector<std::string>{"ZEV", programDir}));
  // With this state the command shows its dialog before it starts anything. The first call above,
  // made without it, started the program at once.
  g_updateState = 1;
  onDialog = [](DialogSession& s) {
    EXPECT_EQ(s.text(4), "Ask Again In 10 Days");
    s.click(IDCANCEL);
    return s.answer();
  };
  app::OnProgramUpdate(frame);
  EXPECT_EQ(dialogs, 1);
  // Cancel in the dialog means no second start, so only the one from the first call remains.
  EXPECT_EQ(started.size(), 1u);
}

TEST_F(AppCommandsTest, QuickQuoteAsksForASymbolAndShowsItsQuote) {
  // Quick Quote is available only once a quote dialog is installed, and the end of day takes it
  // away again, as the last check shows.
  EXPECT_FALSE(app::CanQuickQuote());
  app::OnQuickQuote(frame);
  EXPECT_EQ(dialogs, 0);
  std::vector<std::string> shown;
  app::setQuoteDialog([&](HWND parent, const std::string& symbol) {
    EXPECT_EQ(parent, frame->m_hWnd);
    shown.push_back(symbol);
  });
  EXPECT_TRUE(app::CanQuickQuote());
  struct Case {
    const char* typed;
    int button;
  };
  // Trace of the four rounds: " IBM " is trimmed to IBM and shown, MSFT is dropped by Cancel, the
  // blanks leave no symbol to ask for, and GE is shown.
  const Case cases[] = {{" IBM ", IDOK}, {"MSFT", IDCANCEL}, {"   ", IDOK}, {"GE", IDOK}};
  for (const Case& c : cases) {
    // Set anew in each round because the handler refers to the loop's current case.
    onDialog = [&](DialogSession& s) {
      EXPECT_EQ(s.caption(), "Enter Symbol");
      s.setText(8020, c.typed);
      s.click(c.button);
      return s.answer();
    };
    app::OnQuickQuote(frame);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"IBM", "GE"}));
  endOfDay = true;
  EXPECT_FALSE(app::CanQuickQuote());
}

TEST_F(AppCommandsTest, OptionsAppliedToTheOpenDocumentsOnlyOnOk) {
  int applied = 0;
  // The hook is bound to this object's scope, so it cannot be called after the counter it refers
  // to is gone.
  app::ScopedOptionsAppliedHook hook([&] { ++applied; });
  // Cancel comes first and must not count. The total of 1 after both rounds therefore belongs to
  // OK. The command also returns the button that closed the dialog.
  for (int button : {IDCANCEL, IDOK}) {
    onDialog = [&](DialogSession& s) {
      EXPECT_EQ(s.caption(), "Options");
      s.click(button);
      return s.answer();
    };
    EXPECT_EQ(app::OnOptions(frame), button);
  }
  EXPECT_EQ(applied, 1);
}

TEST_F(AppCommandsTest, EveryAddedOptionsHookRunsInOrderUntilRemoved) {
  std::vector<std::string> ran;
  // Hooks of both sorts share one order, that of their adding. The scoped one goes by itself at
  // the end of the test, while the others are removed by the number they were given.
  app::ScopedOptionsAppliedHook first([&] { ran.push_back("set"); });
  const int quotes = app::addOptionsAppliedHook([&] { ran.push_back("quotes"); });
  const int portfolio = app::addOptionsAppliedHook([&] { ran.push_back("portfolio"); });
  onDialog = [](DialogSession& s) {
    s.click(IDOK);
    return s.answer();
  };
  app::OnOptions(frame);
  EXPECT_EQ(ran, (std::vector<std::string>{"set", "quotes", "portfolio"}));
  // Removing the hook in the middle must leave the others in place and in order, and the number
  // kept for portfolio must still be valid afterwards.
  app::removeOptionsAppliedHook(quotes);
  ran.clear();
  app::OnOptions(frame);
  EXPECT_EQ(ran, (std::vector<std::string>{"set", "portfolio"}));
  app::removeOptionsAppliedHook(portfolio);
  ran.clear();
  app::OnOptions(frame);
  EXPECT_EQ(ran, (std::vector<std::string>{"set"}));
}

TEST_F(AppCommandsTest, ServerPropertiesNeedTheClientLibrary) {
  // Nothing beyond the fixture is set up here, and in that state the command must be unavailable.
  EXPECT_FALSE(app::CanShowServerProperties());
}

}  // namespace
