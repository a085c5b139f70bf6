// The story body control hosted by class id as the program hosts it: its
// dispatch ids, the events it turns the story window's notices into,
// copying with and without a selection, text ignored while the server is
// away, and the story drawn in the face and size of its stock font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "newsctl/module/newsctl_ids.h"
#include "newsctl/textwindow.h"
#include "platform/ole/olectl.h"
#include "platform/win32/modal.h"
#include "platform/win32/module.h"
#include "platform/wincore/clipboard.h"
#include "platform/wincore/globalmem.h"
#include "support/pictures.h"
#include "support/test_env.h"

namespace {

using namespace newsctl;

constexpr UINT kBodyId = 20;

// Reaches the control through dispatch ids alone. The VTS_ string of each call must match the
// arguments after it in number and type, because InvokeHelper reads them as varargs and the
// compiler cannot check them.
class CBodyWrapper : public CWnd {
 public:
  BOOL Create(CWnd* parent) {
    return CreateControl(kNewsBodyClass, "", WS_VISIBLE | WS_CHILD, RECT{0, 0, 380, 160}, parent, kBodyId);
  }
  void call(int32_t id, const BYTE* params = reinterpret_cast<const BYTE*>(VTS_NONE)) {
    InvokeHelper(id, DISPATCH_METHOD, VT_EMPTY, nullptr, params);
  }
  void SetBodyText(const char* text) {
    InvokeHelper(1, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_BSTR), text);
  }
  // The returned BSTR belongs to the caller, so it is copied and then freed; a null one reads as
  // an empty string.
  std::string GetBodyText() {
    BSTR s = nullptr;
    InvokeHelper(3, DISPATCH_METHOD, VT_BSTR, &s, reinterpret_cast<const BYTE*>(VTS_NONE));
    std::string out(s ? s : "");
    SysFreeString(s);
    return out;
  }
  // r starts as TRUE so that a call which stores no result cannot pass for the FALSE that several
  // checks expect.
  BOOL boolCall(int32_t id, BOOL arg) {
    BOOL r = TRUE;
    InvokeHelper(id, DISPATCH_METHOD, VT_BOOL, &r, reinterpret_cast<const BYTE*>(VTS_BOOL), arg);
    return r;
  }
  // The two VTS_ literals join into one string that describes two arguments.
  void SetKeyword(const char* k, BOOL cs) {
    InvokeHelper(7, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_BSTR VTS_BOOL), k, cs);
  }
  void AddRightClickCommand(short id, const char* text, BOOL symbols) {
    InvokeHelper(12, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_I2 VTS_BSTR VTS_BOOL), id,
                 text, symbols);
  }
  HWND story() const { return ::GetDlgItem(m_hWnd, 100); }
  // The stock font's name and size, read and changed through its own
  // dispatch interface as a host does.
  std::string fontName() {
    COleDispatchDriver font(stockFont());
    BSTR name = nullptr;
    font.GetProperty(0, VT_BSTR, &name);
    std::string out(name ? name : "");
    SysFreeString(name);
    return out;
  }
  double fontSize() {
    COleDispatchDriver font(stockFont());
    double size = 0;
    font.GetProperty(2, VT_R8, &size);
    return size;
  }
  // Changes the font object in place, then assigns it back as the stock font. The driver holds the
  // reference until the function returns, so d is still valid in the last call.
  void setFont(const char* face, double points) {
    LPDISPATCH d = stockFont();
    COleDispatchDriver font(d);
    font.SetProperty(0, VT_BSTR, face);
    font.SetProperty(2, VT_R8, points);
    SetProperty(DISPID_FONT, VT_DISPATCH, d);
  }

 private:
  // The caller owns the reference that comes back. Each caller wraps it in a COleDispatchDriver,
  // whose destructor releases it.
  LPDISPATCH stockFont() {
    LPDISPATCH font = nullptr;
    GetProperty(DISPID_FONT, VT_DISPATCH, &font);
    return font;
  }
};

// Logs the control's events as text in the order they arrive, so a test can compare the whole
// sequence at once.
class CBodyHost : public CWnd {
 public:
  BOOL OnRightClick(short id, LPCTSTR text) {
    events.push_back("RightClick " + std::to_string(id) + " " + text);
    return TRUE;
  }
  // The answer goes back through the pointer, and only the exact text "IBM" counts as a symbol.
  BOOL OnIsSymbol(LPCTSTR text, BOOL* result) {
    events.push_back(std::string("IsSymbol ") + text);
    *result = std::string(text) == "IBM";
    return TRUE;
  }
  // Leaves *result alone and logs the value it arrives with.
  BOOL OnDisplay(LPCTSTR text, BOOL* result) {
    events.push_back(std::string("Display ") + text + (*result ? " (true)" : " (false)"));
    return TRUE;
  }
  BOOL OnStop() {
    events.push_back("Stop");
    return TRUE;
  }
  std::vector<std::string> events;
  DECLARE_EVENTSINK_MAP()
};

// Ties event ids of the child kBodyId to the handlers, so that id must be the one passed to
// CreateControl. The VTS_ lists must match the handler signatures; VTS_PBOOL passes a pointer
// through which the handler can answer.
BEGIN_EVENTSINK_MAP(CBodyHost, CWnd)
  ON_EVENT(CBodyHost, kBodyId, 1, OnRightClick, VTS_I2 VTS_BSTR)
  ON_EVENT(CBodyHost, kBodyId, 2, OnIsSymbol, VTS_BSTR VTS_PBOOL)
  ON_EVENT(CBodyHost, kBodyId, 3, OnDisplay, VTS_BSTR VTS_PBOOL)
  ON_EVENT(CBodyHost, kBodyId, 5, OnStop, VTS_NONE)
END_EVENTSINK_MAP()

std::string clipboardText() {
  // A marker that differs from the empty string, so a clipboard that will not open is not mistaken
  // for one without text.
  if (!::OpenClipboard(nullptr)) return "<closed>";
  std::string out;
  if (HANDLE h = ::GetClipboardData(CF_TEXT)) {
    // Copied while the block is locked and the clipboard open, since the handle stays the
    // clipboard's property.
    out = static_cast<const char*>(::GlobalLock(h));
    ::GlobalUnlock(h);
  }
  ::CloseClipboard();
  return out;
}

class NewsBody : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    AfxEnableControlContainer();
    // The module is loaded here only to register its classes, which must happen before
    // CreateControl looks up kNewsBodyClass; the handle is then given back.
    HMODULE m = LoadLibrary(kModuleFile);
    ASSERT_NE(m, nullptr);
    auto reg = procAddress<HRESULT (*)()>(m, "DllRegisterServer");
    ASSERT_EQ(reg(), S_OK);
    FreeLibrary(m);
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 200,
                              nullptr, nullptr));
    ASSERT_TRUE(body.Create(&host));
    ASSERT_NE(body.story(), nullptr) << "the story window is child 100";
  }
  // The control goes before the host window that is its parent, and both before the base class
  // cleans up.
  void TearDown() override {
    body.DestroyWindow();
    host.DestroyWindow();
    zevtest::IsolatedTest::TearDown();
  }
  // Empties the queue without waiting, then has the story window paint what is still invalid, so a
  // picture taken next shows the current state.
  void pump() {
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
    ::UpdateWindow(body.story());
  }
  CBodyHost host;
  CBodyWrapper body;
};

TEST_F(NewsBody, TextIsIgnoredWhileTheServerIsAway) {
  body.SetBodyText("Rates rose");
  EXPECT_EQ(body.GetBodyText(), "Rates rose");
  body.call(19);  // DisconnectedFromServer
  EXPECT_EQ(body.GetBodyText(), "");
  body.SetBodyText("while away");
  body.call(18);  // ConnectedToServer
  EXPECT_EQ(body.GetBodyText(), "") << "nothing set while away, nothing restored";
  body.SetBodyText("back");
  EXPECT_EQ(body.GetBodyText(), "back");
  // A null text clears the story just as an empty one would.
  body.SetBodyText(nullptr);
  EXPECT_EQ(body.GetBodyText(), "");
  body.call(5);  // EODProcessingStarted
  // The body is already empty here, so the check after this shows that "night" was not taken in.
  body.SetBodyText("night");
  EXPECT_EQ(body.GetBodyText(), "");
  body.call(6);
  EXPECT_FALSE(body.boolCall(11, TRUE)) << "MakeKeywordsCaseSensitive";
  // The answer is not the previous setting: TRUE was passed just before, yet FALSE is expected
  // again.
  EXPECT_FALSE(body.boolCall(11, FALSE));
  // Id 8 answers with the setting it replaces: on before this call, off before the next.
  EXPECT_TRUE(body.boolCall(8, FALSE)) << "highlighting was on";
  EXPECT_FALSE(body.boolCall(8, TRUE));
}

// Id 4 copies both times; only the selection differs. The double click lands at x = 12 + 10 * 8 =
// 92, which is column 10 when the text starts at 12 and a character is 8 wide. In "Interest rates
// rose" the word "rates" fills columns 9 to 13, so column 10 is its "a".
TEST_F(NewsBody, CopiesTheSelectionOrTheWholeStory) {
  body.SetBodyText("Interest rates rose");
  body.call(4);
  EXPECT_EQ(clipboardText(), "Interest rates rose") << "no selection: the whole story";
  pump();
  zevtest::Picture p = zevtest::saveWindowPicture(body.story(), "newsctl_body_after_copy");
  ASSERT_FALSE(p.empty()) << p.error;
  // Counts pixels in the highlight colour, so a selection made for the copy and left behind would
  // show up.
  EXPECT_EQ(p.count(::GetSysColor(COLOR_HIGHLIGHT)), 0) << "and no selection is left";

  // A double click selects the word under it.
  ::SendMessage(body.story(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(12 + 10 * 8, 5));
  body.call(4);
  const std::string word = clipboardText();
  EXPECT_EQ(word, "rates");
  body.call(4);
  EXPECT_EQ(clipboardText(), word) << "the selection stays";
}

// The mouse is aimed at x = 12 + 5 * 8 = 52, column 5 of "Buy IBM now", which is the "B" of "IBM"
// in columns 4 to 6.
TEST_F(NewsBody, TheStoryWindowsNoticesBecomeEvents) {
  body.SetBodyText("Buy IBM now");
  body.SetKeyword("IBM", TRUE);
  body.AddRightClickCommand(301, "Chart %s", FALSE);
  ::SendMessage(body.story(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(12 + 5 * 8, 5));
  {
    // A popup menu waits for a choice, so the responder picks command 301, the id added above, and
    // answers 0 to any other modal request. It must be in place before the right click is sent.
    platform::ScopedModalResponder responder([](const platform::ModalRequest& r) -> INT_PTR {
      return r.kind == platform::ModalKind::PopupMenu ? 301 : 0;
    });
    ::SendMessage(body.story(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(12 + 5 * 8, 5));
    pump();
  }
  // The hover over "IBM" asks the host, which says it is a symbol.
  CPoint over(12 + 5 * 8, 5);
  ::ClientToScreen(body.story(), &over);
  ::SetCursorPos(over.x, over.y);
  ::SendMessage(body.story(), WM_TIMER, kTimerHover, 0);
  ::SendMessage(body.story(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12 + 5 * 8, 5));
  ::SendMessage(body.story(), WM_LBUTTONUP, 0, MAKELPARAM(12 + 5 * 8, 5));
  ::SendMessage(body.story(), WM_MOUSEMOVE, 0, MAKELPARAM(300, 100));
  // Comparing the full list also fails on an extra event or a changed order; the double click is
  // expected to add none.
  EXPECT_EQ(host.events, (std::vector<std::string>{"RightClick 301 IBM", "IsSymbol IBM", "Display IBM (true)",
                                                   "Stop"}));
}

// Each line's right end in the picture, after a "#" closing the line: in a
// fixed-pitch face "iiii#" and "MMMM#" end at the same place, in a
// proportional one the thin letters end far sooner. A face the platform does
// not have is matched by its pitch (fc-list: DejaVu Sans Mono stands in for
// Courier and Courier New).
TEST_F(NewsBody, TheStoryIsDrawnInTheFaceAndSizeOfItsStockFont) {
  EXPECT_EQ(body.fontName(), "Courier") << "the story window's own font";
  EXPECT_EQ(body.fontSize(), 10);
  body.SetBodyText("iiii#\r\nMMMM#");
  struct Case {
    const char* face;
    double points;
    bool fixedPitch;
  };
  int pitchAt10 = 0, widthAt10 = 0;
  // The order matters: the 10-point fixed-pitch cases fill pitchAt10 and widthAt10 before the
  // 20-point case reads them. "Courier New" at 10 overwrites the values of "Courier", so the last
  // case is measured against its own face.
  for (const Case& c : {Case{"Courier", 10, true}, Case{"Arial", 10, false}, Case{"Courier New", 10, true},
                        Case{"Courier New", 20, true}}) {
    SCOPED_TRACE(std::string(c.face) + " " + std::to_string(int(c.points)));
    body.setFont(c.face, c.points);
    EXPECT_EQ(body.fontName(), c.face);
    EXPECT_EQ(body.GetBodyText(), "iiii#\r\nMMMM#") << "the story stays";
    pump();
    std::string name = "newsctl_body_font_" + std::string(c.face) + "_" + std::to_string(int(c.points));
    // Keeps spaces out of the picture's name: "Courier New" at 20 gives
    // newsctl_body_font_Courier_New_20.
    std::replace(name.begin(), name.end(), ' ', '_');
    const zevtest::Picture p = zevtest::saveWindowPicture(body.story(), name);
    ASSERT_FALSE(p.empty()) << p.error;
    RECT client{};
    ::GetClientRect(body.story(), &client);
    const std::vector<RECT> lines = p.inkLines(::GetSysColor(COLOR_WINDOW), &client);
    // Stops here on any other count, because the checks below index both lines.
    ASSERT_EQ(lines.size(), 2u);
    if (c.fixedPitch)
      EXPECT_LE(std::abs(lines[0].right - lines[1].right), 1) << lines[0].right << " and " << lines[1].right;
    else
      EXPECT_GT(lines[1].right - lines[0].right, 10) << lines[0].right << " and " << lines[1].right;
    // The distance from top to top includes the gap between the lines, so it follows the line
    // height and not just the ink.
    const int pitch = lines[1].top - lines[0].top;
    const int width = lines[1].right - lines[1].left;
    if (c.points == 10 && c.fixedPitch) {
      pitchAt10 = pitch;
      widthAt10 = width;
    }
    if (c.points == 20) {
      // The factor 1.7 leaves room for rounding to whole pixels: a pitch of 16 at 10 points gives
      // 16 * 17 / 10 = 27, so at 20 points it must be at least 28.
      EXPECT_GT(pitch, pitchAt10 * 17 / 10) << "twice the size, about twice the line";
      EXPECT_GT(width, widthAt10 * 17 / 10) << "and about twice as wide";
    }
  }
}

}  // namespace
