// The story dialog over the news body control: a story fetched before, one
// that arrives while the dialog is open, one cancelled by closing, a
// headline deleted under the open dialog, the remembered rectangle and the
// answers to the body control's questions.
#include "taskbar/articledlg.h"

#include <memory>

#include "bar_env.h"
#include "newsctl/module/newsctl_ids.h"
#include "platform/wincore/dialog.h"
#include "support/pictures.h"

namespace {

using namespace bartest;
using namespace taskbar;
using platform::DialogSession;

// Gives each story test a registered body control and an application object, and runs the modal
// dialog with a callback in place of a user.
class StoryTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Control hosting and the module's registration have to be in place before a dialog is opened,
    // since the story body is an OLE control.
    AfxEnableControlContainer();
    ASSERT_EQ(registerModule(newsctl::kModuleFile), S_OK);
    app_ = std::make_unique<CWinApp>("Story Test");
    // Sends the application's profile settings to the registry, which is isolated for each test.
    app_->SetRegistryKey("Brevant");
  }
  void TearDown() override {
    app_.reset();
    ScreenTest::TearDown();
  }
  // Opens the dialog for the headline; `during` runs while it is up and
  // answers with its end code.
  void run(RTNewsHandle handle, const std::function<void(DialogSession&, CArticleBodyDlg&)>& during) {
    // Requests that are not dialog sessions get IDOK. For the story dialog the callback runs
    // first, then Cancel is clicked unless the session has already ended, so DoModal cannot hang.
    platform::ScopedModalResponder answer([&](const platform::ModalRequest& q) -> INT_PTR {
      if (q.kind != platform::ModalKind::Dialog || !DialogSession::isSession(q.object)) return IDOK;
      auto& s = *static_cast<DialogSession*>(q.object);
      auto* dlg = static_cast<CArticleBodyDlg*>(static_cast<CDialog*>(s.client));
      during(s, *dlg);
      if (!s.ended()) s.click(IDCANCEL);
      return s.answer();
    });
    // The dialog is gone when run returns, so a test must copy what it wants to check inside the
    // callback.
    CArticleBodyDlg dialog(handle, nullptr);
    dialog.DoModal();
  }
  std::unique_ptr<CWinApp> app_;
};

TEST_F(StoryTest, AStoryFetchedBeforeShowsAtOnce) {
  RTNewsHeadline h(7, "IBM wins a contract", 1, "Wire", 0, 0);
  h.SetArticleBody("The body.\nSecond line.");
  bool pending = true;
  std::string text, caption;
  run(RTNewsHeadlineHandle(&h), [&](DialogSession& s, CArticleBodyDlg& d) {
    pending = d.pending();
    text = d.body().GetBodyText();
    caption = s.caption();
    const std::string png = zevtest::artifactDir() + "/taskbar-story.png";
    // A failed assertion here leaves only the callback, so the checks after run still execute.
    ASSERT_TRUE(s.savePng(png));
    zevtest::Picture p = zevtest::loadPng(png);
    EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
    // The story's white page with dark text in it, the button below it.
    const RECT win = windowRect(s.hwnd());
    // The picture starts at the window's corner, so screen rectangles are shifted by the window's
    // position before pixels are counted.
    RECT page = windowRect(::GetDlgItem(s.hwnd(), kBodyId));
    ::OffsetRect(&page, -win.left, -win.top);
    const int area = width(page) * height(page);
    // At least eight tenths of the page must be pure white, which leaves room for the text and its
    // smoothed edges.
    EXPECT_GT(p.count(RGB(255, 255, 255), &page), area * 8 / 10);
    const RECT firstLine{page.left, page.top, page.left + 200, page.top + 20};
    EXPECT_GT(p.count(RGB(0, 0, 0), &firstLine), 40) << "the headline";
    RECT button = windowRect(::GetDlgItem(s.hwnd(), IDCANCEL));
    ::OffsetRect(&button, -win.left, -win.top);
    EXPECT_GT(button.top, page.bottom);
  });
  EXPECT_FALSE(pending);
  // The headline comes first, then an empty line, then the body with each single line feed turned
  // into a carriage return and line feed.
  EXPECT_EQ(text, "IBM wins a contract\r\n\r\nThe body.\r\nSecond line.");
  EXPECT_EQ(caption, "Real Time News Story");
}

TEST_F(StoryTest, AStoryArrivingWhileOpenIsShownAndClosingEarlyCancelsIt) {
  RTNewsHeadline h(8, "GE raises its outlook", 1, "Wire", 0, 0);
  std::string waiting, arrived;
  bool pendingAfter = true;
  run(RTNewsHeadlineHandle(&h), [&](DialogSession&, CArticleBodyDlg& d) {
    EXPECT_TRUE(d.pending());
    waiting = d.body().GetBodyText();
    // Storing the body updates the open dialog within this call; the text is read next without
    // pumping messages.
    h.SetArticleBody("Story text.");
    arrived = d.body().GetBodyText();
    pendingAfter = d.pending();
  });
  EXPECT_EQ(waiting, "Retrieving article body...Please wait.");
  EXPECT_EQ(arrived, "GE raises its outlook\r\n\r\nStory text.");
  EXPECT_FALSE(pendingAfter);

  // Closed before the story came: the late story reaches no dialog.
  RTNewsHeadline late(9, "KO", 1, "Wire", 0, 0);
  run(RTNewsHeadlineHandle(&late), [&](DialogSession&, CArticleBodyDlg& d) { EXPECT_TRUE(d.pending()); });
  late.SetArticleBody("Too late.");
  // The story is still kept by its headline, although the dialog that asked for it has closed.
  EXPECT_TRUE(late.HasBodyBeenRetrieved());
}

// The dialog holds a handle, not the object. Once the headline is deleted the handle resolves to
// null, and both reading the text and the Cancel that run clicks afterwards have to manage without
// it.
TEST_F(StoryTest, AHeadlineDeletedUnderTheOpenDialogIsNeverTouched) {
  auto* h = new RTNewsHeadline(10, "MSFT", 1, "Wire", 0, 0);
  const RTNewsHandle handle = RTNewsHeadlineHandle(h);
  std::string kept;
  run(handle, [&](DialogSession&, CArticleBodyDlg& d) {
    EXPECT_TRUE(d.pending());
    delete h;  // a reconnect deletes every headline
    EXPECT_EQ(RTNewsHeadlineFromHandle(handle), nullptr);
    kept = d.body().GetBodyText();
  });
  EXPECT_EQ(kept, "Retrieving article body...Please wait.");
}

TEST_F(StoryTest, ItReopensWhereAndAsLargeAsItWasClosed) {
  RTNewsHeadline h(11, "XOM", 1, "Wire", 0, 0);
  h.SetArticleBody("Oil.");
  RECT body{};
  run(RTNewsHeadlineHandle(&h), [&](DialogSession& s, CArticleBodyDlg&) {
    ::SetWindowPos(s.hwnd(), nullptr, 120, 90, 500, 360, SWP_NOZORDER);
    // Measured after the resize, so it can be compared with the second dialog, which should open
    // at the same size.
    body = windowRect(::GetDlgItem(s.hwnd(), kBodyId));
  });
  RECT again{}, cancel{}, client{};
  run(RTNewsHeadlineHandle(&h), [&](DialogSession& s, CArticleBodyDlg&) {
    again = windowRect(s.hwnd());
    cancel = windowRect(::GetDlgItem(s.hwnd(), IDCANCEL));
    ::GetClientRect(s.hwnd(), &client);
    POINT o{0, 0};
    ::ClientToScreen(s.hwnd(), &o);
    ::OffsetRect(&client, o.x, o.y);
  });
  EXPECT_EQ(again.left, 120);
  EXPECT_EQ(again.top, 90);
  EXPECT_EQ(width(again), 500);
  EXPECT_EQ(height(again), 360);
  // The button keeps the body's margin to the corner; the body fills the rest.
  const int m = body.top - (again.top + (client.top - again.top));
  // Here m is the gap between the top of the client area and the top of the body. The button must
  // keep that gap to the right and the bottom, and the body must keep it on both sides.
  EXPECT_EQ(client.right - cancel.right, m);
  EXPECT_EQ(client.bottom - cancel.bottom, m);
  EXPECT_EQ(width(body), width(client) - 2 * m);
}

TEST_F(StoryTest, TheBodyControlsQuestions) {
  RTNewsHeadline h(12, "AA", 1, "Wire", 0, 0);
  CArticleBodyDlg d(RTNewsHeadlineHandle(&h), nullptr);
  // Nonzero values and a found flag of TRUE go in, so the test fails if the handler leaves any of
  // them unwritten.
  double v[5] = {1, 2, 3, 4, 5};
  BOOL found = TRUE;
  EXPECT_TRUE(d.OnGetSecurityVitals("IBM", &v[0], &v[1], &v[2], &v[3], &v[4], &found));
  for (double x : v) EXPECT_EQ(x, 0.0);
  EXPECT_FALSE(found);
  const struct {
    const char* text;
    bool symbol;
  } cases[] = {{"IBM", true},  {"A", true},    {"ibm", false}, {"", false},
               {"BRK.A", false}, {"IB M", false}, {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLM", true},
               {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN", false}};
  // A symbol is one to 39 capital letters: the alphabet plus A to M is 26 + 13 = 39 and passes,
  // one letter more fails. Lower case, a dot, a space and empty text fail too.
  for (const auto& c : cases) {
    // Starts at the opposite of the expected answer, so a handler that writes nothing is caught.
    BOOL is = !c.symbol;
    d.OnIsTextSymbol(c.text, &is);
    EXPECT_EQ(is != FALSE, c.symbol) << c.text;
  }
  // Static, because the lambda is installed without captures and could not reach a local string.
  static std::string shown;
  auto previous = CArticleBodyDlg::setSymbolDisplay([](HWND, const char* s) {
    shown = s;
    return 1;
  });
  BOOL handled = FALSE;
  d.OnDisplaySymbolInfo("GE", &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(shown, "GE");
  // The display function is shared by all story dialogs, so the previous one is put back for later
  // tests.
  CArticleBodyDlg::setSymbolDisplay(previous);
}

}  // namespace
