// The small dialogs and controls: the clipboard options, the symbol
// dialog, the colour combo box, the web link, the MDI client and the
// window font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/app_strings.h"
#include "shell/windows/small_dialogs.h"
#include "controls_env.h"
#include "platform/win32/message.h"
#include "platform/wincore/url.h"

namespace {

using controlstest::ControlsTest;

// Tests small dialogs and controls by acting as their user and reading back what they show. For a
// modal dialog a test first stores a handler in onDialog; the handler works the controls through
// the session while the modal call runs, and its answer ends that call. The framework controls are
// created inside a plain parent window instead, then driven with messages and checked by pixels,
// handles and item data. Outside effects such as message boxes, beeps and opened addresses are
// recorded, so the tests can count them.
class SmallDialogs : public ControlsTest {};

TEST_F(SmallDialogs, ClipboardOptionsShowAndTakeTheChoices) {
  VView* chart = view();
  // A child of the chart, so that the dialog's owner can be told apart from the window it is
  // given.
  VView* pane = new VView(VFrame::pixels(0, 0, 100, 100), chart);
  app::ClipboardOptions options;  // 0, 1, 1
  std::vector<UINT> shown;
  onDialog = [&](platform::DialogSession& s) {
    // The states are copied out before any click, because the dialog is gone when they are
    // compared.
    shown = {s.checked(app::kClipMetafileBox), s.checked(app::kClipBitmapBox), s.checked(app::kClipFirstChoice),
             s.checked(app::kClipSecondChoice)};
    EXPECT_EQ(GetParent(s.hwnd()), chart->hwnd()) << "owned by the parent of the window";
    EXPECT_TRUE(s.click(app::kClipSecondChoice));
    // The two choices exclude each other: clicking the second must clear the first.
    EXPECT_EQ(s.checked(app::kClipFirstChoice), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_TRUE(s.click(app::kClipMetafileBox));
    EXPECT_TRUE(s.click(app::kClipBitmapBox));
    EXPECT_TRUE(s.savePng(zevtest::artifactDir() + "/clipboard_options.png"));
    EXPECT_TRUE(s.click(IDOK));
    return s.answer();
  };
  {
    // The dialog is destroyed at the end of this block, before the options are compared, so the
    // result has to be in the caller's object.
    ClipboardDlg dlg(pane, options);
    EXPECT_EQ(dlg.modal(), 1);
  }
  EXPECT_EQ(shown, (std::vector<UINT>{BST_UNCHECKED, BST_CHECKED, BST_CHECKED, BST_UNCHECKED}));
  // The fields are the metafile box, the bitmap box and the choice, where 1 is the first and 0 the
  // second. From 0, 1, 1 each of the three clicks turned one value over.
  EXPECT_EQ(options, (app::ClipboardOptions{1, 0, 0}));
  EXPECT_EQ(options.kept(), (std::array<int16_t, 3>{1, 0, 0}));

  // Cancel keeps them; the first choice comes back.
  onDialog = [&](platform::DialogSession& s) {
    // The second dialog opens with what the first one stored.
    EXPECT_EQ(s.checked(app::kClipSecondChoice), static_cast<UINT>(BST_CHECKED));
    s.click(app::kClipFirstChoice);
    s.click(app::kClipMetafileBox);
    s.click(IDCANCEL);
    return s.answer();
  };
  {
    ClipboardDlg dlg(pane, options);
    // The modal call gives 0 for Cancel and 1 for OK, and the clicks made before Cancel must not
    // reach the options.
    EXPECT_EQ(dlg.modal(), 0);
  }
  EXPECT_EQ(options, (app::ClipboardOptions{1, 0, 0}));
  // Freed only now, since both dialogs were given this window.
  delete pane;
}

TEST_F(SmallDialogs, ClipboardFormatsInformation) {
  VView* pane = view();
  app::ClipboardOptions options = app::ClipboardOptions::from({0, 1, 1});
  onDialog = [&](platform::DialogSession& s) {
    s.click(app::kClipInfoButton);
    s.click(IDOK);
    return s.answer();
  };
  ClipboardDlg dlg(pane, options);
  dlg.modal();
  ASSERT_EQ(boxes.size(), 1u);
  // The information is one box whose text is two string resources joined. The next check makes
  // sure the first is not empty, or a missing resource would pass as equal.
  EXPECT_EQ(boxes[0].text, app::loadString(app::kIdsClipboardInfo1) + app::loadString(app::kIdsClipboardInfo2));
  EXPECT_FALSE(app::loadString(app::kIdsClipboardInfo1).empty());
  // The mask 0xF0 keeps only the icon part of the style, so the buttons are left open.
  EXPECT_EQ(boxes[0].style & 0xF0, static_cast<UINT>(MB_ICONINFORMATION));
  EXPECT_EQ(options, (app::ClipboardOptions{0, 1, 1}));
  VString helpFile;
  EXPECT_EQ(dlg.queryHelp(helpFile), 2032);
}

TEST_F(SmallDialogs, EnterSymbol) {
  onDialog = [](platform::DialogSession& s) {
    EXPECT_EQ(s.caption(), "Enter Symbol");
    s.setText(app::kEnterSymbolEdit, "IBM");
    s.click(IDOK);
    return s.answer();
  };
  EnterSymbolDlg ok;
  EXPECT_EQ(ok.DoModal(), IDOK);
  // Read after DoModal has returned, when the edit control no longer exists; the text must have
  // been copied into the member.
  EXPECT_EQ(std::string(static_cast<const char*>(ok.symbol)), "IBM");

  onDialog = [](platform::DialogSession& s) {
    s.setText(app::kEnterSymbolEdit, "MSFT");
    s.click(IDCANCEL);
    return s.answer();
  };
  EnterSymbolDlg cancelled;
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  // The text was typed before Cancel, so an empty symbol shows that only OK takes it over.
  EXPECT_TRUE(cancelled.symbol.IsEmpty());
}

// Gives each test a visible top-level parent for its controls. The parent is destroyed before the
// base fixture is torn down.
class FrameworkWindows : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, "controls", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  }
  void TearDown() override {
    parent_.DestroyWindow();
    ControlsTest::TearDown();
  }
  CWnd parent_;
};

TEST_F(FrameworkWindows, ColourTable) {
  EXPECT_EQ(CComboColor::ColorCount(), 16);
  EXPECT_EQ(CComboColor::IdAt(0), 107);
  EXPECT_EQ(CComboColor::IdAt(15), 122);
  // An index past the last of the 16 entries gives -1 instead of reading beyond the table.
  EXPECT_EQ(CComboColor::IdAt(16), -1);
  EXPECT_EQ(CComboColor::ColorAt(4), RGB(255, 0, 0));
  // RGB leaves the top byte zero, so 0xFFFFFFFF can never be a real colour and serves as the
  // answer for none.
  EXPECT_EQ(CComboColor::ColorAt(-1), 0xFFFFFFFFu);
  EXPECT_EQ(CComboColor::ColorOfId(121), RGB(0, 127, 127));
  EXPECT_EQ(CComboColor::ColorOfId(123), 0xFFFFFFFFu);
  EXPECT_EQ(CComboColor::IndexOfColor(RGB(127, 0, 127)), 15);
  EXPECT_EQ(CComboColor::IndexOfColor(RGB(1, 2, 3)), -1);
}

TEST_F(FrameworkWindows, ColourComboSelectsAndDrawsColours) {
  CComboColor combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, CRect(10, 10, 110, 200),
                           &parent_, 300));
  // The items can be added only once the window exists.
  combo.AddColors();
  ASSERT_EQ(combo.GetCount(), 16);
  EXPECT_EQ(combo.GetItemData(0), 107u);
  // Item data holds the colour's id, and ids do not simply follow the position: item 8 carries
  // 111, not 115.
  EXPECT_EQ(combo.GetItemData(8), 111u);
  combo.SetSelectedColor(RGB(255, 0, 0));
  EXPECT_EQ(combo.GetCurSel(), 4);
  EXPECT_EQ(combo.GetSelectedColor(), RGB(255, 0, 0));
  combo.UpdateWindow();
  EXPECT_GT(platform::countPixels(combo.m_hWnd, nullptr, RGB(255, 0, 0)), 100) << "the chosen colour shows";
  EXPECT_TRUE(controlstest::savedNotBlank(combo.m_hWnd, "colour_combo"));
  // A colour that is not in the table clears the selection instead of keeping the old one or
  // taking a near one.
  combo.SetSelectedColor(RGB(1, 2, 3));
  EXPECT_EQ(combo.GetCurSel(), -1);
  EXPECT_EQ(combo.GetSelectedColor(), 0xFFFFFFFFu);

  // The item's parts: the colour inside, the frames for selection and focus.
  HDC dc = ::GetDC(combo.m_hWnd);
  // One structure is reused for four direct calls of DrawItem. Only the action and the state
  // change between them, so each pixel read shows what that change did.
  DRAWITEMSTRUCT d{};
  d.CtlType = ODT_COMBOBOX;
  d.hwndItem = combo.m_hWnd;
  d.hDC = dc;
  d.rcItem = RECT{0, 0, 40, 16};
  d.itemData = 110;
  d.itemAction = ODA_DRAWENTIRE;
  combo.DrawItem(&d);
  // The point 20, 8 is the middle of the 40 x 16 item, well inside any frame; id 110 is green.
  EXPECT_EQ(platform::readPixel(combo.m_hWnd, 20, 8), RGB(0, 255, 0));
  d.itemAction = ODA_SELECT;
  d.itemState = ODS_SELECTED;
  combo.DrawItem(&d);
  // The corner pixel belongs to the frame: black when selected, grey with the focus, and the
  // window colour when the state is 0, so an old frame is wiped out.
  EXPECT_EQ(platform::readPixel(combo.m_hWnd, 0, 0), RGB(0, 0, 0));
  d.itemAction = ODA_FOCUS;
  d.itemState = ODS_FOCUS;
  combo.DrawItem(&d);
  EXPECT_EQ(platform::readPixel(combo.m_hWnd, 0, 0), RGB(128, 128, 128));
  d.itemState = 0;
  combo.DrawItem(&d);
  EXPECT_EQ(platform::readPixel(combo.m_hWnd, 0, 0), GetSysColor(COLOR_WINDOW));
  ::ReleaseDC(combo.m_hWnd, dc);
}

TEST_F(FrameworkWindows, LinkOpensWebAddressesAndTurnsPurple) {
  std::vector<std::string> opened;
  bool opens = true;
  // Stands in for the desktop while it is in scope. The lambda holds opens by reference, so
  // changing that variable later makes the same opener fail.
  platform::ScopedUrlOpener opener([&](const std::string& url) {
    opened.push_back(url);
    return opens;
  });
  CStaticLink link;
  // SS_NOTIFY is left out on purpose here: a static control without it sends no clicks to its
  // parent, so the link has to add it itself.
  ASSERT_TRUE(link.Create("https://example.com/zev", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(10, 10, 250, 30), &parent_,
                          400));
  link.UpdateWindow();
  EXPECT_TRUE(link.GetStyle() & SS_NOTIFY) << "it reports clicks";
  EXPECT_GT(platform::countPixels(link.m_hWnd, nullptr, RGB(0, 0, 255)), 20);
  EXPECT_EQ(platform::countPixels(link.m_hWnd, nullptr, RGB(128, 0, 128)), 0);
  // Empties the record, so that the later check sees only beeps caused by the click.
  platform::takeBeeps();
  link.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  link.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  ASSERT_EQ(opened, std::vector<std::string>{"https://example.com/zev"});
  EXPECT_EQ(link.visited, 1);
  link.UpdateWindow();
  EXPECT_GT(platform::countPixels(link.m_hWnd, nullptr, RGB(128, 0, 128)), 20);
  EXPECT_TRUE(controlstest::savedNotBlank(link.m_hWnd, "static_link_visited"));
  EXPECT_TRUE(platform::takeBeeps().empty());

  // A link that cannot be opened beeps and stays unvisited; a text that is
  // no web address never reaches the desktop.
  CStaticLink broken;
  ASSERT_TRUE(broken.Create("Visit us", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOTIFY, CRect(10, 40, 250, 60), &parent_,
                            401));
  // The address in link is used instead of the window text, which is only what the user reads.
  broken.link = "/bin/sh -c reboot";
  broken.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  broken.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  // Still the one address from the first link: the text was refused before the opener was called.
  EXPECT_EQ(opened.size(), 1u);
  opens = false;
  broken.link = "http://unreachable.example";
  broken.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  broken.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(broken.visited, 0);
  // One beep for the text that is no address and one for the address that failed to open.
  EXPECT_EQ(platform::takeBeeps(), (std::vector<UINT>{0, 0}));
  broken.UpdateWindow();
  EXPECT_GT(platform::countPixels(broken.m_hWnd, nullptr, RGB(0, 0, 255)), 10);
}

// An MDI child that notes whether it was still shown when it went.
bool shownAtDestroy = true;
// Notes the visibility at WM_DESTROY, when the window still exists and can be asked, and passes
// every message on to the default MDI procedure.
LRESULT childProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_DESTROY) shownAtDestroy = IsWindowVisible(h) != FALSE;
  return DefMDIChildProc(h, msg, w, l);
}

TEST_F(FrameworkWindows, MdiClientHidesAChildBeforeItGoes) {
  // A static initialiser registers the class once per process; a second registration under the
  // same name would fail if the test is repeated.
  static const bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = childProc;
    wc.lpszClassName = "ControlsTestMdiChild";
    return RegisterClass(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  AfxRegisterMDIClientClass();
  CLIENTCREATESTRUCT ccs{nullptr, 0xFF00};
  HWND client = CreateWindowEx(0, kMdiClientClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, parent_.m_hWnd, nullptr,
                               nullptr, &ccs);
  ASSERT_NE(client, nullptr);
  CMDIClientWnd subclass;
  // The subclass must be in place before the child is destroyed, because it is what hides the
  // child on WM_MDIDESTROY.
  ASSERT_TRUE(subclass.SubclassWindow(client));
  MDICREATESTRUCT mcs{"ControlsTestMdiChild", "child", nullptr, 0, 0, 100, 80, WS_VISIBLE, 0};
  HWND child = reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  ASSERT_NE(child, nullptr);
  // The child has to be visible first, or finding it hidden later would prove nothing.
  ASSERT_TRUE(IsWindowVisible(child));
  shownAtDestroy = true;
  SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
  EXPECT_FALSE(IsWindow(child)) << "the client still destroys it";
  EXPECT_FALSE(shownAtDestroy);
  // Detached before the window is destroyed, so the local object no longer has a handle when it
  // goes out of scope.
  subclass.UnsubclassWindow();
  DestroyWindow(client);
}

TEST_F(FrameworkWindows, WindowFont) {
  CStatic text;
  ASSERT_TRUE(text.Create("text", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 20), &parent_, 500));
  EXPECT_EQ(app::windowFont(&text), nullptr) << "a control without a font of its own";
  CFont font;
  ASSERT_TRUE(font.CreatePointFont(100, "Arial"));
  text.SetFont(&font);
  CFont* got = app::windowFont(&text);
  ASSERT_NE(got, nullptr);
  // Compares the font handles, not the CFont addresses, since the returned object may be a
  // different wrapper of the same font.
  EXPECT_EQ(got->m_hObject, font.m_hObject);
  EXPECT_EQ(app::windowFont(nullptr), nullptr);
}

}  // namespace
