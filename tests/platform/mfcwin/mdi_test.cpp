// The multiple-document application: command routing through the active
// child, update handlers of menus, tool bars and status panes, MDI
// arrangement, idle processing and its filter.
#include <QAction>
#include <QMenuBar>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/win32/modal.h"
#include "platform/wincore/window_image.h"
#include "platform/wincore/window_qt.h"
#include "support/test_env.h"
#include "testapp.h"

namespace mfcwintest {
namespace {

CView* firstView(CDocument* doc) {
  POSITION pos = doc->GetFirstViewPosition();
  return pos ? doc->GetNextView(pos) : nullptr;
}

CMDIChildWnd* childOf(CDocument* doc) {
  CView* v = firstView(doc);
  return v ? dynamic_cast<CMDIChildWnd*>(v->GetParentFrame()) : nullptr;
}

std::string lastEntry() { return journal().empty() ? std::string() : journal().back(); }

// A frame with one document of each kind; Beta was opened last.
class MdiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    alphaDoc = t.alpha->OpenDocumentFile(nullptr);
    betaDoc = t.beta->OpenDocumentFile(nullptr);
    ASSERT_NE(alphaDoc, nullptr);
    ASSERT_NE(betaDoc, nullptr);
    alphaChild = childOf(alphaDoc);
    betaChild = childOf(betaDoc);
    ASSERT_NE(alphaChild, nullptr);
    ASSERT_NE(betaChild, nullptr);
    pump(t.app);
  }
  void command(UINT id) { t.frame->SendMessage(WM_COMMAND, id); }

  TestApplication t;
  CDocument* alphaDoc = nullptr;
  CDocument* betaDoc = nullptr;
  CMDIChildWnd* alphaChild = nullptr;
  CMDIChildWnd* betaChild = nullptr;
};

TEST_F(MdiTest, CommandsGoToTheActiveChildFirstThenTheFrameAndTheApplication) {
  EXPECT_EQ(t.frame->MDIGetActive(), betaChild);
  EXPECT_EQ(betaDoc->GetTitle(), "Beta1");
  struct Case {
    UINT id;
    const char* withBeta;
    const char* withAlpha;
  };
  // The view answers before its frames; the Beta child frame answers what
  // its view does not; what no child answers reaches the main frame, then
  // the application.
  const Case cases[] = {
      {ID_HELLO, "beta view", "alpha view"},
      {ID_ONLY_FRAME, "beta child", "frame"},
      {ID_ONLY_APP, "app", "app"},
  };
  for (const Case& c : cases) {
    journal().clear();
    command(c.id);
    EXPECT_EQ(lastEntry(), c.withBeta) << c.id;
  }
  t.frame->MDIActivate(alphaChild);
  EXPECT_EQ(t.frame->MDIGetActive(), alphaChild);
  EXPECT_EQ(t.frame->GetActiveFrame()->GetActiveDocument(), alphaDoc);
  for (const Case& c : cases) {
    journal().clear();
    command(c.id);
    EXPECT_EQ(lastEntry(), c.withAlpha) << c.id;
  }
  // A command that its update handler disables is not carried out, even
  // when it arrives as a menu command.
  journal().clear();
  command(ID_DISABLED);
  EXPECT_TRUE(journal().empty());
}

TEST_F(MdiTest, AcceleratorsRouteLikeMenusAndSkipDisabledCommands) {
  t.frame->MDIActivate(alphaChild);
  QWidget* w = platform::clientWidget(firstView(alphaDoc)->m_hWnd);
  ASSERT_NE(w, nullptr);
  journal().clear();
  // The modifier stays down while the queue is handled, as a person holds it.
  QTest::keyPress(w, Qt::Key_Control);
  QTest::keyPress(w, Qt::Key_H, Qt::ControlModifier);
  pump(t.app);
  QTest::keyPress(w, Qt::Key_D, Qt::ControlModifier);
  pump(t.app);
  QTest::keyRelease(w, Qt::Key_D, Qt::ControlModifier);
  QTest::keyRelease(w, Qt::Key_H, Qt::ControlModifier);
  QTest::keyRelease(w, Qt::Key_Control);
  pump(t.app);
  // Ctrl+H reached the active view; Ctrl+D's command is disabled; neither
  // key was typed into the view.
  EXPECT_NE(std::find(journal().begin(), journal().end(), "alpha view"), journal().end());
  EXPECT_EQ(std::find(journal().begin(), journal().end(), "disabled ran"), journal().end());
  for (const auto& e : journal()) EXPECT_EQ(e.find("char"), std::string::npos) << e;
}

TEST_F(MdiTest, UpdateHandlersDisableMenuItemsAndToolBarButtons) {
  // The Alpha child shows its template's menu in the frame.
  t.frame->MDIActivate(alphaChild);
  EXPECT_EQ(::GetMenu(t.frame->m_hWnd), t.alpha->m_hMenuShared);
  HMENU pop = platform::openMenuPopup(t.frame->m_hWnd, 1);
  ASSERT_NE(pop, nullptr);
  EXPECT_FALSE(::GetMenuState(pop, ID_HELLO, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(::GetMenuState(pop, ID_DISABLED, MF_BYCOMMAND) & MF_GRAYED);

  // Beta has no menu of its own: the frame's menu, where a command that
  // nobody handles is disabled too.
  t.frame->MDIActivate(betaChild);
  EXPECT_EQ(::GetMenu(t.frame->m_hWnd), t.frame->m_hMenuDefault);
  pop = platform::openMenuPopup(t.frame->m_hWnd, 1);
  ASSERT_NE(pop, nullptr);
  struct Item {
    UINT id;
    bool grayed;
  };
  for (const Item& i : {Item{ID_HELLO, false}, Item{ID_ONLY_FRAME, false}, Item{ID_DISABLED, true},
                        Item{ID_NO_HANDLER, true}, Item{ID_ONLY_APP, false}})
    EXPECT_EQ((::GetMenuState(pop, i.id, MF_BYCOMMAND) & MF_GRAYED) != 0, i.grayed) << i.id;

  // The tool bar follows the same handlers during idle time.
  CToolBar& bar = t.frame->m_wndToolBar;
  pump(t.app);
  EXPECT_TRUE(bar.GetButtonStyle(bar.CommandToIndex(ID_DISABLED)) & TBBS_DISABLED);
  EXPECT_FALSE(bar.GetButtonStyle(bar.CommandToIndex(ID_HELLO)) & TBBS_DISABLED);
  // A disabled button is drawn without its colours.
  bar.UpdateWindow();
  CRect hello, disabled;
  bar.GetItemRect(bar.CommandToIndex(ID_HELLO), &hello);
  bar.GetItemRect(bar.CommandToIndex(ID_DISABLED), &disabled);
  EXPECT_GT(platform::countPixels(bar.m_hWnd, &hello, RGB(255, 0, 0)), 20);
  EXPECT_EQ(platform::countPixels(bar.m_hWnd, &disabled, RGB(0, 0, 255)), 0);
  // Clicking a disabled button does nothing; an enabled one sends its command.
  journal().clear();
  QWidget* w = platform::clientWidget(bar.m_hWnd);
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(disabled.CenterPoint().x, disabled.CenterPoint().y));
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(hello.CenterPoint().x, hello.CenterPoint().y));
  pump(t.app);
  EXPECT_EQ(journal(), std::vector<std::string>{"beta view"});
}

// The titles of the menu bar on the screen, and its actions.
QMenuBar* screenBar(HWND frame) {
  QWidget* w = platform::frameWidget(frame);
  return w ? w->findChild<QMenuBar*>() : nullptr;
}

std::vector<std::string> titles(QMenuBar* bar) {
  std::vector<std::string> out;
  if (bar)
    for (QAction* a : bar->actions()) out.push_back(a->text().toStdString());
  return out;
}

TEST_F(MdiTest, TheMenuBarOnTheScreenIsBuiltOnceWhenIdleAndOnlyWhenItsMenuChanged) {
  const std::vector<std::string> alpha{"&File", "&Alpha", "&Window"}, frame{"&File", "&Edit", "&Window"};
  t.frame->MDIActivate(alphaChild);
  pump(t.app);
  QMenuBar* bar = screenBar(t.frame->m_hWnd);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(titles(bar), alpha);
  const QList<QAction*> built = bar->actions();
  // Redrawn unchanged, however often: the same actions stay.
  for (int i = 0; i < 3; ++i) ::DrawMenuBar(t.frame->m_hWnd);
  pump(t.app);
  EXPECT_EQ(bar->actions(), built);
  // Another menu: shown once the event loop has run, not before.
  t.frame->MDIActivate(betaChild);
  EXPECT_EQ(titles(screenBar(t.frame->m_hWnd)), alpha);
  pump(t.app);
  EXPECT_EQ(titles(screenBar(t.frame->m_hWnd)), frame);
  // A changed title on the same menu is built again.
  HMENU menu = ::GetMenu(t.frame->m_hWnd);
  ASSERT_TRUE(::ModifyMenu(menu, 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(::GetSubMenu(menu, 1)),
                           "&Changed"));
  ::DrawMenuBar(t.frame->m_hWnd);
  pump(t.app);
  EXPECT_EQ(titles(screenBar(t.frame->m_hWnd)), (std::vector<std::string>{"&File", "&Changed", "&Window"}));
}

TEST_F(MdiTest, StatusPanesAndButtonStatesFollowUpdateHandlersWhenIdle) {
  CStatusBar& status = t.frame->m_wndStatusBar;
  CToolBar& bar = t.frame->m_wndToolBar;
  const int clock = status.CommandToIndex(ID_INDICATOR_CLOCK);
  ASSERT_EQ(clock, 1);
  EXPECT_EQ(status.GetPaneText(clock), "00:00:00");
  t.frame->m_clock = "12:34:56";
  t.frame->m_checked = TRUE;
  // Nothing changes until the program is idle again.
  EXPECT_EQ(status.GetPaneText(clock), "00:00:00");
  t.frame->PostMessage(WM_KICKIDLE);
  pump(t.app);
  EXPECT_EQ(status.GetPaneText(clock), "12:34:56");
  EXPECT_TRUE(bar.GetButtonStyle(bar.CommandToIndex(ID_CHECKED)) & TBBS_CHECKED);
  // Pressing the button runs the command, whose handler turns the check off.
  t.frame->SendMessage(WM_COMMAND, ID_CHECKED, reinterpret_cast<LPARAM>(bar.m_hWnd));
  t.frame->PostMessage(WM_KICKIDLE);
  pump(t.app);
  EXPECT_FALSE(bar.GetButtonStyle(bar.CommandToIndex(ID_CHECKED)) & TBBS_CHECKED);

  // A menu item's prompt shows in the first pane while it is selected.
  HMENU menu = ::GetMenu(t.frame->m_hWnd);
  t.frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(ID_HELLO, 0), reinterpret_cast<LPARAM>(menu));
  EXPECT_EQ(status.GetPaneText(0), "Say hello");
  t.frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_EQ(status.GetPaneText(0), "Ready");

  // What the screen shows: the frame with its bars and both children.
  t.frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  pump(t.app);
  const std::string png = zevtest::artifactDir() + "/mfcwin_mdi_frame.png";
  ASSERT_TRUE(platform::saveWindowPng(t.frame->m_hWnd, png));
  std::vector<COLORREF> pixels;
  SIZE size{};
  ASSERT_TRUE(platform::copyImage(t.frame->m_hWnd, pixels, size));
  const QImage shown(QString::fromStdString(png));
  ASSERT_FALSE(shown.isNull());
  std::set<QRgb> colours;
  for (int y = 0; y < shown.height(); y += 3)
    for (int x = 0; x < shown.width(); x += 3) colours.insert(shown.pixel(x, y));
  EXPECT_GT(colours.size(), 5u);
  // The status bar's clock pane has text drawn into it.
  status.UpdateWindow();
  CRect pane;
  status.GetItemRect(clock, &pane);
  EXPECT_GT(platform::countPixels(status.m_hWnd, &pane, ::GetSysColor(COLOR_BTNTEXT)), 10);
}

TEST_F(MdiTest, IdleProcessingSkipsWhatTheFilterKeepsOut) {
  HWND view = firstView(betaDoc)->m_hWnd;
  const int before = t.app.m_idlePasses;
  ::PostMessage(view, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  ::PostMessage(view, WM_MOUSEMOVE, 0, MAKELPARAM(6, 5));
  ::PostMessage(view, WM_TIMER, 7, 0);
  pump(t.app);
  EXPECT_EQ(t.app.m_idlePasses, before);
  ::PostMessage(view, WM_KEYDOWN, 'A', 1);
  pump(t.app);
  EXPECT_EQ(t.app.m_idlePasses, before + 1);

  // The framework's own filter: a mouse that did not move, and paints.
  MSG m{view, WM_MOUSEMOVE, 0, 0, 0, POINT{40, 30}};
  EXPECT_TRUE(t.app.CWinApp::IsIdleMessage(&m));
  EXPECT_FALSE(t.app.CWinApp::IsIdleMessage(&m));
  m.pt.x = 41;
  EXPECT_TRUE(t.app.CWinApp::IsIdleMessage(&m));
  m.message = WM_PAINT;
  EXPECT_FALSE(t.app.CWinApp::IsIdleMessage(&m));
}

TEST_F(MdiTest, ChildrenTileCascadeMaximiseAndMinimise) {
  RECT client;
  ::GetClientRect(t.frame->m_hWndMDIClient, &client);
  t.frame->MDITile(MDITILE_VERTICAL);
  CRect a, b;
  alphaChild->GetWindowRect(&a);
  betaChild->GetWindowRect(&b);
  EXPECT_EQ(a.Width(), client.right / 2);
  EXPECT_EQ(a.Height(), client.bottom);
  CRect overlap;
  EXPECT_FALSE(overlap.IntersectRect(&a, &b));

  t.frame->MDITile(MDITILE_HORIZONTAL);
  alphaChild->GetWindowRect(&a);
  betaChild->GetWindowRect(&b);
  EXPECT_EQ(a.Width(), client.right);
  EXPECT_EQ(a.Height(), client.bottom / 2);

  t.frame->MDICascade();
  alphaChild->GetWindowRect(&a);
  betaChild->GetWindowRect(&b);
  EXPECT_NE(a.TopLeft(), b.TopLeft());
  EXPECT_EQ(a.Size(), b.Size());
  // The active child lies on top.
  EXPECT_EQ(::GetTopWindow(t.frame->m_hWndMDIClient), betaChild->m_hWnd);

  // Maximised stays maximised from child to child.
  t.frame->MDIMaximize(alphaChild);
  BOOL maximized = FALSE;
  EXPECT_EQ(t.frame->MDIGetActive(&maximized), alphaChild);
  EXPECT_TRUE(maximized);
  t.frame->MDIActivate(betaChild);
  EXPECT_TRUE(betaChild->IsZoomed());
  EXPECT_FALSE(alphaChild->IsZoomed());
  t.frame->MDIRestore(betaChild);
  EXPECT_FALSE(betaChild->IsZoomed());

  alphaChild->ShowWindow(SW_MINIMIZE);
  EXPECT_TRUE(alphaChild->IsIconic());
  t.frame->SendMessage(WM_COMMAND, ID_WINDOW_CASCADE);
  EXPECT_TRUE(alphaChild->IsIconic());  // arranging leaves icons alone

  // The Window menu lists the children; choosing one activates it.
  t.frame->MDIActivate(betaChild);
  HMENU windowMenu = t.frame->GetWindowMenuPopup(::GetMenu(t.frame->m_hWnd));
  ASSERT_NE(windowMenu, nullptr);
  CString first;
  CMenu::FromHandle(windowMenu)->GetMenuString(AFX_IDM_FIRST_MDICHILD, first, MF_BYCOMMAND);
  EXPECT_EQ(first, "&1 Alpha1");
  t.frame->SendMessage(WM_COMMAND, AFX_IDM_FIRST_MDICHILD);
  EXPECT_EQ(t.frame->MDIGetActive(), alphaChild);
}

TEST_F(MdiTest, ViewsDrawIntoTheirImagesAndClicksActivateTheirChild) {
  t.frame->MDITile(MDITILE_VERTICAL);
  CView* alphaView = firstView(alphaDoc);
  CView* betaView = firstView(betaDoc);
  alphaView->UpdateWindow();
  betaView->UpdateWindow();
  EXPECT_EQ(platform::readPixel(alphaView->m_hWnd, 3, 3), RGB(200, 40, 40));
  EXPECT_EQ(platform::readPixel(betaView->m_hWnd, 3, 3), RGB(40, 40, 200));
  ASSERT_EQ(t.frame->MDIGetActive(), betaChild);
  journal().clear();
  QTest::mouseClick(platform::clientWidget(alphaView->m_hWnd), Qt::LeftButton, {}, QPoint(10, 12));
  pump(t.app);
  EXPECT_EQ(t.frame->MDIGetActive(), alphaChild);
  EXPECT_EQ(alphaChild->GetActiveView(), alphaView);
  EXPECT_EQ(::GetFocus(), alphaView->m_hWnd);
  QTest::keyClick(platform::clientWidget(alphaView->m_hWnd), Qt::Key_Q);
  pump(t.app);
  EXPECT_EQ(journal(), (std::vector<std::string>{"alpha view click 10,12", "alpha view key 81", "alpha view char q"}));
}

TEST_F(MdiTest, AUserExceptionEndsTheHandlerQuietly) {
  int boxes = 0;
  platform::ScopedModalResponder responder([&](const platform::ModalRequest&) -> INT_PTR {
    ++boxes;
    return IDOK;
  });
  journal().clear();
  command(ID_THROWS);
  EXPECT_EQ(journal(), std::vector<std::string>{"throwing"});
  EXPECT_EQ(boxes, 0);
  EXPECT_TRUE(::IsWindow(t.frame->m_hWnd));
}

TEST_F(MdiTest, ClosingAChildClosesItsDocumentAndActivatesTheNext) {
  t.frame->MDIActivate(alphaChild);
  alphaChild->SendMessage(WM_CLOSE);
  pump(t.app);
  EXPECT_EQ(t.alpha->GetFirstDocPosition(), nullptr);
  EXPECT_EQ(t.frame->MDIGetActive(), betaChild);
  // A modified document asks first; Cancel keeps it open.
  betaDoc->SetModifiedFlag(TRUE);
  std::string asked;
  {
    platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
      asked = r.text;
      return IDCANCEL;
    });
    betaChild->SendMessage(WM_CLOSE);
  }
  EXPECT_EQ(asked, "Save changes to Beta1?");
  EXPECT_EQ(t.frame->MDIGetActive(), betaChild);
  betaDoc->SetModifiedFlag(FALSE);
}

}  // namespace
}  // namespace mfcwintest
