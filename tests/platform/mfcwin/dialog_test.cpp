// Framework dialogs from templates, run by a responder through the modal
// hook: data exchange, validation that keeps the dialog open, and property
// sheets with their pages.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ids.h"
#include "platform/mfcwin/afxwin.h"
#include "platform/vclwin/vwindow.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/window_image.h"
#include "support/test_env.h"

// After the framework: Qt's keywords would clash with its names.
#include <QImage>

namespace {

using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;

// Runs dialogs, property sheets and wizards without a user. Where a modal dialog is answered, the
// test puts a callback in a Responder before calling DoModal; the callback gets a DialogSession on
// the live dialog, types and clicks, and returns the session's answer, which DoModal hands back.
// The dialog and page classes move values between members and controls in DoDataExchange, and the
// pages also count or log the calls the sheet makes on them. The tests then compare members,
// counters and window handles once the dialog is gone. The wizard pages write to one shared
// journal, which the fixture clears before each test.
class COrderDlg : public CDialog {
 public:
  COrderDlg() : CDialog(IDD_ORDER) {}
  CString m_name = "Acme";
  int m_count = 5;
  double m_price = 2.5;
  int m_rush = 1;
  CEdit m_nameEdit;

 protected:
  // Serves both directions: it fills the controls when the dialog opens and reads them back on OK.
  // Fields are handled in the order listed and the first failure stops the pass, so a bad count is
  // reported before a bad price. Keep each DDV line directly after the DDX line of its field,
  // since a failed check puts the focus on the field exchanged last.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, IDC_NAME, m_nameEdit);
    DDX_Text(dx, IDC_NAME, m_name);
    DDV_MaxChars(dx, m_name, 10);
    DDX_Text(dx, IDC_COUNT, m_count);
    DDV_MinMaxInt(dx, m_count, 1, 100);
    DDX_Text(dx, IDC_PRICE, m_price);
    DDX_Check(dx, IDC_RUSH, m_rush);
  }
};

// Answers message boxes with OK, noting their texts; hands dialogs to `work`.
struct Responder {
  std::vector<std::string> messages;
  // Must be set before DoModal runs: calling an empty std::function throws.
  std::function<INT_PTR(DialogSession&)> work;
  // The lambda holds `this`, so a Responder must stay where it was built; a copy would still
  // report to the first object. Being the last member, the hook is set up after the list and the
  // callback it uses, and goes before them.
  platform::ScopedModalResponder scope{[this](const ModalRequest& r) -> INT_PTR {
    if (r.kind == ModalKind::MessageBox) {
      messages.push_back(r.text);
      return IDOK;
    }
    // Whatever is not a message box is taken for a dialog, and the cast below rests on that.
    EXPECT_TRUE(DialogSession::isSession(r.object));
    return work(*static_cast<DialogSession*>(r.object));
  }};
};

TEST(FrameworkDialog, PassesValuesThroughDataExchangeAndStaysOpenOnAFailingField) {
  CWinApp app("Dialog Test");
  COrderDlg dlg;
  Responder responder;
  responder.work = [&](DialogSession& s) -> INT_PTR {
    EXPECT_STREQ(s.clientKind, "CDialog");
    EXPECT_EQ(s.client, &dlg);
    EXPECT_EQ(s.caption(), "Order");
    // The members came in before the dialog showed.
    EXPECT_EQ(s.text(IDC_NAME), "Acme");
    EXPECT_EQ(s.text(IDC_COUNT), "5");
    EXPECT_EQ(s.text(IDC_PRICE), "2.5");
    EXPECT_EQ(s.checked(IDC_RUSH), BST_CHECKED);
    // DDX_Control has tied the member to the live control, so both name the same window.
    EXPECT_EQ(dlg.m_nameEdit.m_hWnd, s.item(IDC_NAME));
    s.setText(IDC_NAME, "Globex");
    s.check(IDC_RUSH, BST_UNCHECKED);
    struct Try {
      int field;
      const char* text;
      const char* message;
    };
    // "500" is a number but outside 1 to 100, so it gets the range message. The other three never
    // become an int: trailing letters, no digits at all, and a value above 2147483647, which is
    // refused instead of wrapping round.
    const Try failing[] = {
        {IDC_COUNT, "500", "Please enter an integer between 1 and 100."},
        {IDC_COUNT, "12abc", "Please enter an integer."},
        {IDC_COUNT, "", "Please enter an integer."},
        {IDC_COUNT, "99999999999", "Please enter an integer."},
    };
    for (const Try& t : failing) {
      s.setText(t.field, t.text);
      // A failing OK raises its message box inside this click. The same responder answers it while
      // `work` is still running, so the text is already in `messages` on the next lines.
      s.click(IDOK);
      EXPECT_FALSE(s.ended()) << t.text;
      EXPECT_EQ(responder.messages.back(), t.message);
      EXPECT_EQ(s.focus(), s.item(t.field)) << t.text;
    }
    // Blanks around the number are accepted; the member ends as 42. The count has to be valid
    // here, or its own message would come before the one for the price.
    s.setText(IDC_COUNT, " 42 ");
    // Beyond the range of a double, which ends near 1.8e308, so it is refused as no number.
    s.setText(IDC_PRICE, "1e400");
    s.click(IDOK);
    EXPECT_FALSE(s.ended());
    EXPECT_EQ(responder.messages.back(), "Please enter a number.");
    EXPECT_EQ(s.focus(), s.item(IDC_PRICE));
    // The limit of the name came with the data: typing stops at 10.
    s.setText(IDC_NAME, "A name far too long");
    EXPECT_EQ(s.text(IDC_NAME), "A name far");
    s.setText(IDC_PRICE, "3.75");
    s.setText(IDC_NAME, "Globex");
    s.click(IDOK);
    EXPECT_TRUE(s.ended());
    return s.answer();
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // Four from the table and one for the price. Cutting the long name raised none.
  EXPECT_EQ(responder.messages.size(), 5u);
  EXPECT_EQ(dlg.m_name, "Globex");
  EXPECT_EQ(dlg.m_count, 42);
  EXPECT_DOUBLE_EQ(dlg.m_price, 3.75);
  EXPECT_EQ(dlg.m_rush, 0);
  // The dialog object outlives its window: both the dialog and the edit member have let go of
  // their handles.
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_EQ(dlg.m_nameEdit.m_hWnd, nullptr);
}

// A sized character array and a float, as older dialogs keep them.
class CSizedDlg : public CDialog {
 public:
  CSizedDlg() : CDialog(IDD_ORDER) {}
  char m_name[6] = "Acme";
  float m_price = 2.5f;

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    // The size counts the closing zero, so six bytes hold five characters: "Longer name" comes
    // back as "Longe".
    DDX_Text(dx, IDC_NAME, m_name, static_cast<int>(sizeof m_name));
    DDX_Text(dx, IDC_PRICE, m_price);
  }
};

TEST(FrameworkDialog, SizedCharArraysAreCutToTheirRoomAndFloatsRoundTrip) {
  CWinApp app("Dialog Test");
  CSizedDlg dlg;
  Responder responder;
  responder.work = [&](DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.text(IDC_NAME), "Acme");
    EXPECT_EQ(s.text(IDC_PRICE), "2.5");
    s.setText(IDC_NAME, "Longer name");
    s.setText(IDC_PRICE, "10.25");
    s.click(IDOK);
    return s.answer();
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_STREQ(dlg.m_name, "Longe");
  // An exact comparison is fine here, as 10.25 has an exact binary form.
  EXPECT_EQ(dlg.m_price, 10.25f);
  // Unlike a failed DDV check, cutting to the array's size is silent and does not hold the dialog
  // open.
  EXPECT_TRUE(responder.messages.empty());
}

TEST(FrameworkDialog, AClassLibraryWindowAttachedToACWndOwnsTheDialog) {
  CWinApp app("Dialog Test");
  VView library(VFrame::pixels(0, 0, 300, 200), nullptr);
  CWnd owner;
  ASSERT_TRUE(owner.Attach(library.hwnd()));
  // Attaching enters the handle in the permanent map, so a lookup finds this very object and not a
  // temporary wrapper.
  EXPECT_EQ(CWnd::FromHandlePermanent(library.hwnd()), &owner);
  COrderDlg dlg;
  dlg.m_pParentWnd = &owner;
  // Filled in while the dialog is up, because its window no longer exists once DoModal returns.
  HWND ownedBy = nullptr;
  Responder responder;
  responder.work = [&](DialogSession& s) -> INT_PTR {
    ownedBy = ::GetWindow(dlg.m_hWnd, GW_OWNER);
    s.click(IDCANCEL);
    return s.answer();
  };
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(ownedBy, library.hwnd());
  // Detaching gives the handle back; the library's window lives on.
  EXPECT_EQ(owner.Detach(), library.hwnd());
  EXPECT_EQ(owner.m_hWnd, nullptr);
  EXPECT_TRUE(::IsWindow(library.hwnd()));
  EXPECT_EQ(CWnd::FromHandlePermanent(library.hwnd()), nullptr);
}

TEST(FrameworkDialog, CancelLeavesTheMembersAsTheyWere) {
  CWinApp app("Dialog Test");
  COrderDlg dlg;
  Responder responder;
  responder.work = [&](DialogSession& s) -> INT_PTR {
    s.setText(IDC_COUNT, "not a number");
    // Escape counts as Cancel, which skips the data exchange. The bad text is therefore never
    // parsed: no message appears and the count stays 5.
    s.key(VK_ESCAPE);
    return s.answer();
  };
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(responder.messages.empty());
  EXPECT_EQ(dlg.m_count, 5);
}

TEST(FrameworkDialog, AMissingTemplateIsAnErrorNotACrash) {
  CWinApp app("Dialog Test");
  CDialog dlg(9999);
  // -1 differs from both IDOK and IDCANCEL, so a caller can tell a dialog that never opened from
  // one that was dismissed. No responder is needed, as nothing is shown.
  EXPECT_EQ(dlg.DoModal(), -1);
  EXPECT_FALSE(dlg.Create(9999));
}

TEST(FrameworkDialog, AModelessDialogLivesUntilItIsDestroyed) {
  CWinApp app("Dialog Test");
  COrderDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_ORDER));
  ASSERT_NE(dlg.m_hWnd, nullptr);
  EXPECT_FALSE(dlg.IsModal());
  CString text;
  // Create runs the same exchange as DoModal, so the control already shows the member's 5.
  dlg.GetDlgItemText(IDC_COUNT, text);
  EXPECT_EQ(text, "5");
  dlg.SetDlgItemText(IDC_COUNT, "17");
  // TRUE means from the controls to the members, with validation; 17 lies within 1 to 100, so the
  // call succeeds.
  EXPECT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(dlg.m_count, 17);
  // OK ends nothing modal: the dialog is hidden and kept.
  dlg.SendMessage(WM_COMMAND, IDOK);
  EXPECT_TRUE(::IsWindow(dlg.m_hWnd));
  EXPECT_FALSE(dlg.IsWindowVisible());
  // Since OK only hid the window, it has to be destroyed explicitly.
  dlg.DestroyWindow();
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

// ----- Property sheets --------------------------------------------------------------------

class CLimitPage : public CPropertyPage {
 public:
  CLimitPage() : CPropertyPage(IDD_PAGE_ONE) {}
  int m_limit = 10;
  // What was last applied, kept apart from m_limit so that a test can tell a value that was only
  // typed from one that was committed.
  int m_applied = 10;
  int m_applies = 0;
  int m_resets = 0;
  // The sheet has already read the fields into the members when it calls this, so m_limit is the
  // validated value.
  BOOL OnApply() override {
    ++m_applies;
    m_applied = m_limit;
    return CPropertyPage::OnApply();
  }
  void OnReset() override { ++m_resets; }

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, IDC_LIMIT, m_limit);
    DDV_MinMaxInt(dx, m_limit, 1, 1000);
  }
  // An edit marks the page as changed, and that is what enables the sheet's Apply button.
  afx_msg void OnChange() { SetModified(); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLimitPage, CPropertyPage)
  ON_EN_CHANGE(IDC_LIMIT, OnChange)
END_MESSAGE_MAP()

class CTitlePage : public CPropertyPage {
 public:
  CTitlePage() : CPropertyPage(IDD_PAGE_TWO) {}
  CString m_title = "Old";
  CString m_applied = "Old";
  int m_resets = 0;
  BOOL OnApply() override {
    m_applied = m_title;
    return CPropertyPage::OnApply();
  }
  void OnReset() override { ++m_resets; }

 protected:
  void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, IDC_TITLE, m_title); }
  afx_msg void OnChange() { SetModified(); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTitlePage, CPropertyPage)
  ON_EN_CHANGE(IDC_TITLE, OnChange)
END_MESSAGE_MAP()

// Clicks a tab as the user does.
void clickTab(CPropertySheet& sheet, int index) {
  CTabCtrl* tab = sheet.GetTabControl();
  CRect r;
  // ASSERT_TRUE returns from this helper only, not from the calling test, and it needs a function
  // that returns void.
  ASSERT_TRUE(tab->GetItemRect(index, &r));
  // The point is the middle of the tab in the control's own coordinates, x in the low word and y
  // in the high word.
  tab->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
  tab->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
}

TEST(PropertySheet, ApplyOnTheSecondPageCancelOnTheFirst) {
  CWinApp app("Sheet Test");
  CLimitPage one;
  CTitlePage two;
  CPropertySheet sheet("Settings");
  sheet.AddPage(&one);
  sheet.AddPage(&two);
  Responder responder;
  responder.work = [&](DialogSession& s) -> INT_PTR {
    EXPECT_STREQ(s.clientKind, "CPropertySheet");
    EXPECT_EQ(s.client, &sheet);
    EXPECT_EQ(s.caption(), "Settings");
    CTabCtrl* tab = sheet.GetTabControl();
    EXPECT_EQ(tab->GetItemCount(), 2);
    EXPECT_EQ(tab->GetItemText(0), "Limits");
    EXPECT_EQ(tab->GetItemText(1), "Title");
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_FALSE(s.enabled(ID_APPLY_NOW));
    // The second page comes up with its member.
    clickTab(sheet, 1);
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    {
      // The fields belong to the page's own dialog window, not to the sheet, so they need a
      // session on the page.
      DialogSession page(sheet.GetActivePage()->m_hWnd);
      EXPECT_EQ(page.text(IDC_TITLE), "Old");
      page.setText(IDC_TITLE, "New");
    }
    EXPECT_TRUE(s.enabled(ID_APPLY_NOW));
    EXPECT_TRUE(s.click(ID_APPLY_NOW));
    EXPECT_FALSE(s.ended());
    EXPECT_EQ(two.m_applied, "New");
    EXPECT_FALSE(s.enabled(ID_APPLY_NOW));
    // Back on the first page a bad value keeps the user there.
    clickTab(sheet, 0);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    {
      DialogSession page(sheet.GetActivePage()->m_hWnd);
      page.setText(IDC_LIMIT, "0");
    }
    // Leaving a page validates it first. With 0 outside 1 to 1000 the switch is refused.
    clickTab(sheet, 1);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    // Checked apart from the active index, because the tab control keeps a selection of its own
    // that must go back along with the page.
    EXPECT_EQ(tab->GetCurSel(), 0);
    EXPECT_EQ(responder.messages.back(), "Please enter an integer between 1 and 1000.");
    {
      DialogSession page(sheet.GetActivePage()->m_hWnd);
      page.setText(IDC_LIMIT, "77");
    }
    EXPECT_TRUE(s.enabled(ID_APPLY_NOW));
    // Cancel: nothing of the first page is applied; every page is reset.
    EXPECT_TRUE(s.click(IDCANCEL));
    EXPECT_TRUE(s.ended());
    return s.answer();
  };
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  // The 77 was typed but never applied, so the value from the earlier Apply stands.
  EXPECT_EQ(one.m_applied, 10);
  EXPECT_EQ(one.m_applies, 1);  // the Apply of the second page applied every page made
  EXPECT_EQ(one.m_resets, 1);
  EXPECT_EQ(two.m_resets, 1);
  // Cancel does not undo what an earlier Apply committed.
  EXPECT_EQ(two.m_applied, "New");
  EXPECT_EQ(sheet.m_hWnd, nullptr);
  EXPECT_EQ(one.m_hWnd, nullptr);
}

TEST(PropertySheet, OkAppliesThePagesAndCanStartOnAnyPage) {
  CWinApp app("Sheet Test");
  CLimitPage one;
  CTitlePage two;
  // The last argument is the index of the starting page, given before any page has been added.
  CPropertySheet sheet("Settings", nullptr, 1);
  sheet.AddPage(&one);
  sheet.AddPage(&two);
  Responder responder;
  responder.work = [&](DialogSession& s) -> INT_PTR {
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_EQ(one.m_hWnd, nullptr);  // pages are made when first shown
    {
      DialogSession page(sheet.GetActivePage()->m_hWnd);
      page.setText(IDC_TITLE, "Final");
    }
    s.click(IDOK);
    return s.answer();
  };
  EXPECT_EQ(sheet.DoModal(), IDOK);
  EXPECT_EQ(two.m_applied, "Final");
  // The first page was never shown, so it has no window and OK passes it by.
  EXPECT_EQ(one.m_applies, 0);
}

// A sheet whose pages are its members, as derived sheets hold them. `watch`
// is declared before the pages, so it goes after them and sees what the
// sheet holds once its member pages are gone.
class CMemberSheet : public CPropertySheet {
 public:
  struct Watch {
    CPropertySheet* sheet;
    int* pagesLeft;
    int* tabsLeft;
    // Members are destroyed before the base class, so the CPropertySheet part is still whole and
    // may be asked for its pages and tabs. A result of -1 means there was no tab window left.
    ~Watch() {
      *pagesLeft = sheet->GetPageCount();
      CTabCtrl* tab = sheet->GetTabControl();
      *tabsLeft = tab && ::IsWindow(tab->m_hWnd) ? tab->GetItemCount() : -1;
    }
  };
  // The pages are added in the body, when the members have been built; `watch` merely stores the
  // pointer to the sheet.
  CMemberSheet(int* pagesLeft, int* tabsLeft) : CPropertySheet("Members"), watch{this, pagesLeft, tabsLeft} {
    AddPage(&one);
    AddPage(&two);
    AddPage(more.get());
  }
  Watch watch;
  CLimitPage one;
  CTitlePage two;
  std::unique_ptr<CTitlePage> more = std::make_unique<CTitlePage>();  // a page of its own allocation
};

TEST(PropertySheet, MemberPagesLeaveTheSheetBeforeTheyAreDestroyed) {
  CWinApp app("Sheet Test");
  struct Case {
    const char* name;
    bool modeless;
  };
  for (const Case& k : {Case{"modal, ended", false}, Case{"modeless, destroyed while shown", true}}) {
    SCOPED_TRACE(k.name);
    // -2 is a value the watcher cannot write, so an untouched result would show.
    int pagesLeft = -2, tabsLeft = -2;
    HWND sheetWnd = nullptr, pageOne = nullptr, pageTwo = nullptr;
    {
      auto sheet = std::make_unique<CMemberSheet>(&pagesLeft, &tabsLeft);
      if (k.modeless) {
        ASSERT_TRUE(sheet->Create());
        // Showing the second page creates its window, which gives the test a second handle to
        // follow.
        ASSERT_TRUE(sheet->SetActivePage(1));
        EXPECT_EQ(sheet->GetTabControl()->GetItemCount(), 3);
        sheetWnd = sheet->m_hWnd;
        pageOne = sheet->one.m_hWnd;
        pageTwo = sheet->two.m_hWnd;
        ASSERT_TRUE(pageOne && pageTwo);
      } else {
        Responder responder;
        responder.work = [&](DialogSession& s) -> INT_PTR {
          sheetWnd = sheet->m_hWnd;
          pageOne = sheet->one.m_hWnd;
          s.click(IDOK);
          return s.answer();
        };
        EXPECT_EQ(sheet->DoModal(), IDOK);
        EXPECT_EQ(sheet->one.m_applies, 1);
      }
      // Ending or showing the sheet does not detach its pages; they leave on destruction.
      EXPECT_EQ(sheet->one.GetSheet(), sheet.get());
    }
    // The pages went first and took themselves out of the list and the tabs.
    EXPECT_EQ(pagesLeft, 0);
    // In the modal case the window went when DoModal ended, so there are no tabs to count.
    if (k.modeless) {
      EXPECT_EQ(tabsLeft, 0);
    }
    for (HWND h : {sheetWnd, pageOne, pageTwo}) {
      // The modal case never shows the second page, so its handle stays null and is skipped.
      if (h) {
        EXPECT_FALSE(::IsWindow(h));
      }
    }
  }
}

TEST(PropertySheet, PagesThatOutliveTheirSheetAreLetGoAndServeAnotherSheet) {
  CWinApp app("Sheet Test");
  CLimitPage one;
  CTitlePage two;
  {
    CPropertySheet first("First");
    first.AddPage(&one);
    first.AddPage(&two);
    ASSERT_TRUE(first.Create());
    EXPECT_EQ(one.GetSheet(), &first);
  }
  // The sheet died first this time, so it had to clear the pages' pointers to it and destroy their
  // windows. Otherwise they could not join another sheet.
  EXPECT_EQ(one.GetSheet(), nullptr);
  EXPECT_EQ(two.GetSheet(), nullptr);
  EXPECT_EQ(one.m_hWnd, nullptr);
  CPropertySheet second("Second");
  second.AddPage(&one);
  second.AddPage(&two);
  Responder responder;
  responder.work = [&](DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.caption(), "Second");
    EXPECT_EQ(second.GetTabControl()->GetItemCount(), 2);
    s.click(IDOK);
    return s.answer();
  };
  EXPECT_EQ(second.DoModal(), IDOK);
  // Only the second sheet's OK counts; destroying the first applied nothing.
  EXPECT_EQ(one.m_applies, 1);
  // A page destroyed while its sheet lives leaves it too.
  {
    CTitlePage third;
    second.AddPage(&third);
    EXPECT_EQ(second.GetPageCount(), 3);
  }
  EXPECT_EQ(second.GetPageCount(), 2);
  EXPECT_EQ(second.GetPage(1), &two);
}

}  // namespace

// ----- Wizards ------------------------------------------------------------------------

namespace wizard {

// Shared by all step pages: "+" for shown, "-" for left, and "finish".
std::vector<std::string> journal;

// A page that notes when it is shown and left, sets the buttons it wants and
// answers Next as told.
class CStepPage : public CPropertyPage {
 public:
  CStepPage(UINT id, const char* name, DWORD buttons) : CPropertyPage(id), m_name(name), m_buttons(buttons) {}
  // Needs a page already added to a sheet, as GetSheet is used unchecked. The buttons belong to
  // the sheet, so each page sets its own whenever it comes up.
  BOOL OnSetActive() override {
    journal.push_back(m_name + "+");
    GetSheet()->SetWizardButtons(m_buttons);
    return CPropertyPage::OnSetActive();
  }
  BOOL OnKillActive() override {
    journal.push_back(m_name + "-");
    return CPropertyPage::OnKillActive();
  }
  // 0 goes to the following page, -1 stays, and a template id jumps to the page made from it.
  LRESULT OnWizardNext() override { return m_next; }
  BOOL OnWizardFinish() override {
    journal.push_back(m_name + " finish");
    return TRUE;
  }
  std::string m_name;
  DWORD m_buttons;
  LRESULT m_next = 0;
};

// A wizard sheet of the given pages, with the application it runs in.
class Wizard : public ::testing::Test {
 protected:
  void SetUp() override { journal.clear(); }
  void make(std::initializer_list<CPropertyPage*> pages) {
    // The sheet keeps pointers to pages that are locals of the test. They are destroyed before the
    // fixture's sheet and take themselves off its list.
    for (CPropertyPage* p : pages) sheet.AddPage(p);
    sheet.SetWizardMode();
  }
  CWinApp app{"Wizard Test"};
  CPropertySheet sheet{"Add Security"};
};

}  // namespace wizard

using wizard::CStepPage;
using wizard::Wizard;

TEST_F(Wizard, BackNextFinishFollowTheButtonsTheJumpsAndTheRemovedPage) {
  CStepPage a(IDD_PAGE_ONE, "A", PSWIZB_NEXT);
  CStepPage b(IDD_PAGE_TWO, "B", PSWIZB_BACK | PSWIZB_NEXT);
  CStepPage c(IDD_PAGE_THREE, "C", PSWIZB_BACK | PSWIZB_FINISH);
  // Shares its template with C. The two are never in the sheet together, so a jump by that id has
  // one target.
  CStepPage d(IDD_PAGE_THREE, "D", PSWIZB_BACK | PSWIZB_DISABLEDFINISH);
  make({&a, &b, &c});
  Responder responder;
  responder.work = [&](DialogSession& s) -> INT_PTR {
    // No tabs, no OK or Apply.
    EXPECT_FALSE(::IsWindowVisible(sheet.GetTabControl()->m_hWnd));
    EXPECT_EQ(::GetDlgItem(sheet.m_hWnd, IDOK), nullptr);
    EXPECT_EQ(::GetDlgItem(sheet.m_hWnd, static_cast<int>(ID_APPLY_NOW)), nullptr);
    struct Buttons {
      bool back, next, finishShown, finish;
    };
    auto buttons = [&] {
      // Next and Finish count as usable only when they are visible as well as enabled.
      return Buttons{s.enabled(ID_WIZBACK), s.visible(ID_WIZNEXT) && s.enabled(ID_WIZNEXT), s.visible(ID_WIZFINISH),
                     s.visible(ID_WIZFINISH) && s.enabled(ID_WIZFINISH)};
    };
    auto expect = [&](int index, Buttons want) {
      EXPECT_EQ(sheet.GetActiveIndex(), index);
      Buttons b = buttons();
      EXPECT_EQ(b.back, want.back) << index;
      EXPECT_EQ(b.next, want.next) << index;
      EXPECT_EQ(b.finishShown, want.finishShown) << index;
      EXPECT_EQ(b.finish, want.finish) << index;
    };
    expect(0, {false, true, false, false});
    EXPECT_FALSE(s.click(ID_WIZBACK));  // disabled on the first page
    a.m_next = -1;                      // stays
    s.click(ID_WIZNEXT);
    expect(0, {false, true, false, false});
    a.m_next = IDD_PAGE_THREE;  // jumps to the page of that template
    s.click(ID_WIZNEXT);
    expect(2, {true, false, true, true});
    s.click(ID_WIZBACK);
    // Back follows the order of the pages, not the path taken: after the jump from A to C it leads
    // to B.
    expect(1, {true, true, false, false});

    // The second page as the user sees it.
    sheet.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const std::string png = zevtest::artifactDir() + "/mfcwin_wizard_second_page.png";
    EXPECT_TRUE(platform::saveWindowPng(sheet.m_hWnd, png));
    const QImage shown(QString::fromStdString(png));
    EXPECT_FALSE(shown.isNull());
    // Every second pixel in both directions is sampled; more than three colours shows that the
    // page was really drawn and is not a blank area.
    std::set<QRgb> colours;
    for (int y = 0; y < shown.height(); y += 2)
      for (int x = 0; x < shown.width(); x += 2) colours.insert(shown.pixel(x, y));
    EXPECT_GT(colours.size(), 3u);
    char text[64] = {};
    ::GetDlgItemText(sheet.m_hWnd, static_cast<int>(ID_WIZBACK), text, sizeof text);
    EXPECT_STREQ(text, "< &Back");
    ::GetDlgItemText(sheet.m_hWnd, static_cast<int>(ID_WIZNEXT), text, sizeof text);
    EXPECT_STREQ(text, "&Next >");

    // Pages change while it runs: the third leaves, a fourth comes.
    sheet.RemovePage(&c);
    sheet.AddPage(&d);
    s.click(ID_WIZNEXT);
    expect(2, {true, false, true, false});
    EXPECT_EQ(sheet.GetActivePage(), &d);
    EXPECT_FALSE(s.click(ID_WIZFINISH));  // shown disabled
    d.m_buttons = PSWIZB_BACK | PSWIZB_FINISH;
    // Changing m_buttons alone has no effect now, since it is read only when the page comes up.
    sheet.SetWizardButtons(d.m_buttons);
    EXPECT_TRUE(s.click(ID_WIZFINISH));
    EXPECT_TRUE(s.ended());
    return s.answer();
  };
  EXPECT_EQ(sheet.DoModal(), static_cast<INT_PTR>(ID_WIZFINISH));
  // The refused Next left no "A-": OnWizardNext is asked before the page is left. Finish leaves D
  // first and then calls its OnWizardFinish.
  EXPECT_EQ(wizard::journal,
            (std::vector<std::string>{"A+", "A-", "C+", "C-", "B+", "B-", "D+", "D-", "D finish"}));
}

TEST_F(Wizard, CancelAnswersCancel) {
  CStepPage a(IDD_PAGE_ONE, "A", PSWIZB_NEXT);
  CStepPage b(IDD_PAGE_TWO, "B", PSWIZB_BACK | PSWIZB_FINISH);
  make({&a, &b});
  Responder responder;
  responder.work = [&](DialogSession& s) -> INT_PTR {
    EXPECT_TRUE(sheet.PressButton(PSBTN_NEXT));
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_TRUE(s.click(IDCANCEL));
    return s.answer();
  };
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  // There is no "B-": Cancel ends the wizard without asking the current page to validate or give
  // way.
  EXPECT_EQ(wizard::journal, (std::vector<std::string>{"A+", "A-", "B+"}));
}
