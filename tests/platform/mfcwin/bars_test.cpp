// Control bars: a control carried on a tool bar, docking at the frame's
// edges, showing and hiding bars, and the bar state kept in the profile.
#include <gtest/gtest.h>

#include "platform/win32/registry.h"
#include "support/test_env.h"
#include "testapp.h"

namespace mfcwintest {
namespace {

class BarsTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    t = std::make_unique<TestApplication>();
    t->app.SetRegistryKey("Test Company");
    doc = t->alpha->OpenDocumentFile(nullptr);
    ASSERT_NE(doc, nullptr);
    pump(t->app);
  }
  void TearDown() override {
    t.reset();
    zevtest::IsolatedTest::TearDown();
  }
  CRect clientOfMdi() {
    CRect r;
    ::GetWindowRect(t->frame->m_hWndMDIClient, &r);
    t->frame->ScreenToClient(&r);
    return r;
  }
  std::unique_ptr<TestApplication> t;
  CDocument* doc = nullptr;
};

TEST_F(BarsTest, AComboBoxRidesOnASeparatorAndAnswersToTheRouting) {
  CToolBar& bar = t->frame->m_wndToolBar;
  const int sep = bar.CommandToIndex(ID_SEPARATOR);
  ASSERT_GE(sep, 0);
  bar.SetButtonInfo(sep, ID_COMBO_ON_BAR, TBBS_SEPARATOR, 120);
  CRect place;
  bar.GetItemRect(sep, &place);
  EXPECT_EQ(place.Width(), 120);
  auto* combo = new CComboBox;
  t->frame->m_combo = combo;
  ASSERT_TRUE(combo->Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(place.left, place.top, place.right, place.top + 200),
                            &bar, ID_COMBO_ON_BAR));
  combo->AddString("Daily");
  combo->AddString("Weekly");
  t->frame->RecalcLayout();
  // The buttons after it moved right to make room.
  CRect after;
  bar.GetItemRect(sep + 1, &after);
  EXPECT_EQ(after.left, place.right);

  // Its notification travels through the bar to the frame's routing.
  journal().clear();
  combo->SetCurSel(1);
  bar.SendMessage(WM_COMMAND, MAKEWPARAM(ID_COMBO_ON_BAR, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->m_hWnd));
  EXPECT_EQ(journal(), std::vector<std::string>{"combo 1"});
  // Its update handler disables it during idle time.
  t->frame->m_comboEnabled = FALSE;
  t->frame->PostMessage(WM_KICKIDLE);
  pump(t->app);
  EXPECT_FALSE(combo->IsWindowEnabled());
  t->frame->m_comboEnabled = TRUE;
  t->frame->PostMessage(WM_KICKIDLE);
  pump(t->app);
  EXPECT_TRUE(combo->IsWindowEnabled());
}

TEST_F(BarsTest, BarsDockAtEveryEdgeAndTheViewKeepsTheRest) {
  CToolBar& bar = t->frame->m_wndToolBar;
  CStatusBar& status = t->frame->m_wndStatusBar;
  CRect frameClient;
  t->frame->GetClientRect(&frameClient);
  CRect b, s;
  bar.GetWindowRect(&b);
  t->frame->ScreenToClient(&b);
  status.GetWindowRect(&s);
  t->frame->ScreenToClient(&s);
  // Top: across, above the MDI client; the status bar along the bottom.
  EXPECT_EQ(b.top, 0);
  EXPECT_EQ(clientOfMdi().top, b.bottom);
  EXPECT_EQ(s.bottom, frameClient.bottom);
  EXPECT_EQ(s.Width(), frameClient.Width());
  EXPECT_EQ(clientOfMdi().bottom, s.top);
  EXPECT_TRUE(bar.IsHorizontal());

  // Left: standing, the client beside it.
  t->frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_LEFT);
  bar.GetWindowRect(&b);
  t->frame->ScreenToClient(&b);
  EXPECT_FALSE(bar.IsHorizontal());
  EXPECT_EQ(b.left, 0);
  EXPECT_GT(b.Height(), b.Width());
  EXPECT_EQ(clientOfMdi().left, b.right);
  EXPECT_EQ(clientOfMdi().top, 0);
  // Every button is one below the other.
  CRect first, second;
  bar.GetItemRect(0, &first);
  bar.GetItemRect(1, &second);
  EXPECT_EQ(second.left, first.left);
  EXPECT_EQ(second.top, first.bottom);

  // Hiding it through its command gives the room back; the menu shows it.
  t->frame->SendMessage(WM_COMMAND, ID_VIEW_TOOLBAR);
  EXPECT_FALSE(bar.IsVisible());
  EXPECT_EQ(clientOfMdi().left, 0);
  t->frame->SendMessage(WM_COMMAND, ID_VIEW_TOOLBAR);
  EXPECT_TRUE(bar.IsVisible());
}

TEST_F(BarsTest, TheBarStateGoesIntoTheProfileAndComesBack) {
  CToolBar& bar = t->frame->m_wndToolBar;
  t->frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_RIGHT);
  t->frame->ShowControlBar(&bar, FALSE, FALSE);
  t->frame->SaveBarState("Toolbar\\");
  EXPECT_EQ(t->app.GetProfileInt("Toolbar\\-Bar0", "BarID", 0), AFX_IDW_TOOLBAR);

  // Somewhere else, shown; loading puts it back hidden on the right.
  t->frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_TOP);
  t->frame->ShowControlBar(&bar, TRUE, FALSE);
  t->frame->LoadBarState("Toolbar\\");
  EXPECT_FALSE(bar.IsVisible());
  EXPECT_EQ(bar.GetBarStyle() & CBRS_ALIGN_ANY, CBRS_ALIGN_RIGHT);

  // A damaged entry is left alone: the bar stays where it is.
  t->frame->ShowControlBar(&bar, TRUE, FALSE);
  t->frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_TOP);
  for (int i = 0; i < 2; ++i) {
    CString section;
    section.Format("Toolbar\\-Bar%d", i);
    t->app.WriteProfileInt(section, "Side", 9);
  }
  t->frame->LoadBarState("Toolbar\\");
  EXPECT_TRUE(bar.IsVisible());
  EXPECT_EQ(bar.GetBarStyle() & CBRS_ALIGN_ANY, CBRS_ALIGN_TOP);
  // Nothing saved under another name: nothing happens.
  t->frame->LoadBarState("Nothing\\");
  EXPECT_EQ(bar.GetBarStyle() & CBRS_ALIGN_ANY, CBRS_ALIGN_TOP);
}

TEST_F(BarsTest, ProfileValuesKeepTheirKindsUnderTheRegistryKey) {
  CWinApp& app = t->app;
  EXPECT_TRUE(app.WriteProfileInt("Main", "Max", 1));
  EXPECT_TRUE(app.WriteProfileString("Main", "Name", "frame"));
  const BYTE rect[16] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
  EXPECT_TRUE(app.WriteProfileBinary("Main", "Rect", const_cast<LPBYTE>(rect), 16));
  EXPECT_EQ(app.GetProfileInt("Main", "Max", 0), 1u);
  EXPECT_EQ(app.GetProfileString("Main", "Name"), "frame");
  LPBYTE data = nullptr;
  UINT bytes = 0;
  ASSERT_TRUE(app.GetProfileBinary("Main", "Rect", &data, &bytes));
  EXPECT_EQ(bytes, 16u);
  EXPECT_EQ(std::memcmp(data, rect, 16), 0);
  delete[] data;
  // A value of another kind is no integer: the default.
  EXPECT_EQ(app.GetProfileInt("Main", "Name", 7), 7u);
  // The key is the company's, then the application's.
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Test Company\\Framework Test\\Main", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace
}  // namespace mfcwintest
