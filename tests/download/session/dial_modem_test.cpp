// The dial status on zevmodem under a manual clock: BUSY then CONNECT 2400
// with the redial pause, one attempt without the redial switch, Cancel in
// the pause, the three beeps after connecting, and the countdown. A timer
// of the clock lets a little real time pass for every 50 ms the waits move
// it on, so that the modem's answers arrive while the clock runs ahead;
// it also gives the modem's answer to each dial while the dialog waits.
// The dialog in the redial pause is saved as a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "download/services/service.h"
#include "download/session/dial_status.h"
#include "download/terminal/terminal.h"
#include "platform/vclwin/vwindow.h"
#include "platform/win32/clock.h"
#include "platform/win32/modal.h"
#include "platform/win32/profile.h"
#include "platform/win32/timer.h"
#include "platform/wincore/dialog.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/window.h"
#include "support/modem/scripted_modem.h"
#include "support/pictures.h"
#include "support/test_env.h"

using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;
using platform::ScopedModalResponder;

namespace {

// Turns bytes into the hex form used with the modem's send command, so that line ends survive:
// "BUSY\r\n" becomes 425553590d0a. The unsigned char matters, since a negative char would index
// before the table.
std::string hexOf(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string h;
  for (unsigned char c : s) {
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h;
}

RECT placeOf(HWND child, HWND top) {
  RECT r{};
  GetClientRect(child, &r);
  // A RECT is laid out as two POINTs, hence the count of 2. The result is in the client
  // coordinates of top, where the picture is searched.
  MapWindowPoints(child, top, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

SIZE textExtent(HWND control, const std::string& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessage(control, WM_GETFONT, 0, 0));
  // A control without a font of its own answers WM_GETFONT with null, so the stock font stands in.
  // The old font is selected back before the DC is deleted.
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  SIZE size{0, 0};
  GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  DeleteDC(dc);
  return size;
}

// The width of the ink of one colour inside r.
int inkWidth(const zevtest::Picture& p, const RECT& r, COLORREF ink) {
  // The bounds start crossed over, so an area without ink leaves right at or below left and gives
  // 0. With ink in columns 10 to 14 they end as 10 and 15, a width of 5.
  int left = r.right, right = r.left;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (p.at(x, y) == ink) {
        left = std::min(left, x);
        right = std::max(right, x + 1);
      }
  return right > left ? right - left : 0;
}

// State shared by the tests, the modal responder and paceTick. It is global because a timer
// procedure gets no pointer of the caller's.
struct Pacer {
  DialStatusDlg* dialog = nullptr;
  DialogSession* session = nullptr;
  zevtest::ScriptedModem* modem = nullptr;
  std::vector<std::string> answers;  // the modem's answer to each dial
  // Also the index of the next answer. At the first dial attempts is 1 and answered 0, so answer 0
  // goes out and answered becomes 1. The next one then waits until attempts reaches 2, which keeps
  // it to one answer for each dial.
  size_t answered = 0;
  bool cancelInPause = false, cancelled = false;
  std::string leftInPause, outcomeInPause;
  zevtest::Picture inPause;
  RECT leftPlace{}, outcomePlace{};
  SIZE leftExtent{}, outcomeExtent{};
};
Pacer g_pacer;

void paceTick(HWND, UINT, UINT_PTR, DWORD) {
  // 1.5 ms of real time for 50 ms on the clock, so the waits run at most about 33 times faster
  // than real time.
  std::this_thread::sleep_for(std::chrono::microseconds(1500));
  DialStatusDlg* dlg = g_pacer.dialog;
  // Outside the dialog there is nothing to look at; run() clears the pointer before the dialog
  // goes away.
  if (!dlg) return;
  // The dialog's timer runs while it waits for the CONNECT answer.
  if (dlg->timer.isActive() && g_pacer.answered < g_pacer.answers.size() &&
      static_cast<size_t>(dlg->attempts) == g_pacer.answered + 1)
    g_pacer.modem->command("send " + hexOf(g_pacer.answers[g_pacer.answered++]));
  // Holds during the first pause, and the empty text makes it a single capture: once leftInPause
  // is filled, later ticks pass by.
  if (dlg->pauses.size() == 1 && g_pacer.leftInPause.empty()) {
    g_pacer.leftInPause = dlg->leftText->getText().str();
    g_pacer.outcomeInPause = dlg->outcomeText->getText().str();
    // What a person sees during the pause.
    const HWND top = g_pacer.session->hwnd();
    g_pacer.inPause = zevtest::saveWindowPicture(top, "session_dial_status_redialing");
    g_pacer.leftPlace = placeOf(dlg->leftText->hwnd(), top);
    g_pacer.outcomePlace = placeOf(dlg->outcomeText->hwnd(), top);
    // Measured now, while the controls and their fonts still exist; the test compares after the
    // dialog is gone.
    g_pacer.leftExtent = textExtent(dlg->leftText->hwnd(), g_pacer.leftInPause);
    g_pacer.outcomeExtent = textExtent(dlg->outcomeText->hwnd(), g_pacer.outcomeInPause);
    if (g_pacer.cancelInPause && !g_pacer.cancelled) {
      g_pacer.cancelled = true;
      g_pacer.session->click(dlg->cancelButton->id());
    }
  }
}

class ModemDial : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    appSettingsArchive.logDirectory = VPathString(tmp.path());
    const std::string folder = tmp.path() + "/modem";
    std::filesystem::create_directories(folder);
    // The modem stays silent after a dial and says OK to other commands, so the result of a call
    // comes from paceTick at a moment when the dialog is waiting.
    modem = std::make_unique<zevtest::ScriptedModem>(folder, "answer ATDT SILENT\ndefault OK\n");
    ASSERT_TRUE(modem->ready()) << modem->failure();
    // Maps the service's port 2 to the scripted modem. It has to be written before openLine below
    // opens that port.
    WritePrivateProfileString("Ports", "COM2", modem->portSetting().c_str(), "KASTELON.INI");
    service.name = "Vendor";
    service.phoneNumber = "5550100";
    service.port = 2;
    service.baudRate = 9600;
    service.connectionType = 1;
    service.connectTimeout = 45;
    service.modemReset = 0;
    service.dtrHangup = 0;
    service.beepOnConnect = 0;
    view = std::make_unique<VView>(VFrame::pixels(0, 0, 400, 240), nullptr);
    view->show();
    terminal = std::make_unique<Terminal>(VFrame::pixels(0, 0, 400, 240), view.get(), &service, 1);
    ASSERT_EQ(terminal->openLine(), 1);
    // Cleared before each test, so answers and switches must be set in the test body, after SetUp.
    g_pacer = {};
    g_pacer.modem = modem.get();
  }
  void TearDown() override {
    // The order matters: the pacer points to the modem, and the terminal was built on the view and
    // has its line open to the modem, so each goes before what it uses.
    g_pacer = {};
    terminal.reset();
    view.reset();
    modem.reset();
    appSettingsArchive.logDirectory = VPathString();
    IsolatedTest::TearDown();
  }
  // Copied out of the dialog, so the tests can check it after the dialog is destroyed. The result
  // starts at -1, which is neither of the two values that the tests expect.
  struct Outcome {
    int16_t result = -1;
    int attempts = 0, beeps = 0;
    std::vector<uint32_t> pauses;
    std::vector<std::string> countdown;
    std::string shown;
  };
  // Runs one whole dial. Constructing DialStatusDlg starts the modal dialog, which hands control
  // to the responder; that moves the clock until the dialog ends. The clock and the responder must
  // therefore exist before the dialog is constructed.
  Outcome run() {
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    Outcome o;
    ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      if (r.kind != ModalKind::Dialog) return IDOK;
      auto* d = static_cast<DialogSession*>(r.object);
      g_pacer.dialog = static_cast<DialStatusDlg*>(d->client);
      g_pacer.session = d;
      // The period equals the step of the loop below, so that paceTick can run once for each step.
      const UINT_PTR pace = SetTimer(nullptr, 0, 50, &paceTick);
      // The limit of 20000 steps is 1000 seconds on the clock. A dialog that never ends thus fails
      // its test instead of hanging the run.
      for (int i = 0; i < 20000 && !d->ended(); ++i) clock.advance(50);
      KillTimer(nullptr, pace);
      // Read while the control still exists. The pointer is cleared right after, as the session is
      // about to close.
      o.shown = g_pacer.dialog->outcomeText->getText().str();
      g_pacer.dialog = nullptr;
      return d->answer();
    });
    DialStatusDlg dlg(view.get(), &service, terminal.get());
    o.result = dlg.result();
    o.attempts = dlg.attempts;
    o.beeps = dlg.beeps;
    o.pauses = dlg.pauses;
    o.countdown = dlg.countdown;
    return o;
  }
  Service service;
  std::unique_ptr<zevtest::ScriptedModem> modem;
  std::unique_ptr<VView> view;
  std::unique_ptr<Terminal> terminal;
};

TEST_F(ModemDial, BusyThenConnect2400RedialsAfterItsPause) {
  g_pacer.answers = {"BUSY\r\n", "CONNECT 2400\r\n"};
  const Outcome o = run();
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.attempts, 2);
  // One pause of 4 seconds lies between the two dials, and none follows the successful one.
  EXPECT_EQ(o.pauses, (std::vector<uint32_t>{4000}));
  EXPECT_EQ(g_pacer.leftInPause, "Redialing...");
  EXPECT_EQ(g_pacer.outcomeInPause, app::idText(2166));
  EXPECT_EQ(o.shown, app::idText(2164) + "2400");
  EXPECT_EQ(terminal->connectSpeed(), 2400);
  // The picture in the pause: "Redialing..." and the outcome, each as wide
  // as its font draws it, where their controls lie.
  const zevtest::Picture& p = g_pacer.inPause;
  ASSERT_TRUE(zevtest::notBlank(p)) << p.error;
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  // The ink must be about as wide as the measured text, which shows that the text is neither cut
  // off nor missing. Two pixels are allowed, as the ink of a glyph can be narrower than its
  // advance.
  EXPECT_NEAR(inkWidth(p, g_pacer.leftPlace, ink), g_pacer.leftExtent.cx, 2);
  EXPECT_NEAR(inkWidth(p, g_pacer.outcomePlace, ink), g_pacer.outcomeExtent.cx, 2);
  for (const std::string& shown : o.countdown) EXPECT_GT(std::stoi(shown), 0) << shown;
}

TEST_F(ModemDial, WithoutRedialABusyLineEndsAfterOnePause) {
  service.redialOnBusy = 0;
  g_pacer.answers = {"BUSY\r\n"};
  const Outcome o = run();
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.attempts, 1);
  // The outcome stays up for 1 second here, against the 4 seconds before a redial.
  EXPECT_EQ(o.pauses, (std::vector<uint32_t>{1000}));
  EXPECT_EQ(o.shown, app::idText(2166));
}

TEST_F(ModemDial, CancelInThePauseCountsTheNextAttemptWhichFailsAtOnce) {
  g_pacer.answers = {"NO CARRIER\r\n"};
  // paceTick presses Cancel during the first pause, after it has saved the texts and the picture.
  g_pacer.cancelInPause = true;
  const Outcome o = run();
  EXPECT_TRUE(g_pacer.cancelled);
  EXPECT_EQ(o.result, 0);
  // The attempt is counted before the cancel takes effect, so the count is 2 although a single
  // answer was sent.
  EXPECT_EQ(o.attempts, 2);
  EXPECT_EQ(g_pacer.outcomeInPause, app::idText(2167));
  EXPECT_EQ(o.shown, app::idText(4186));
  EXPECT_EQ(g_pacer.answered, 1u);  // the second dial never waited for an answer
}

TEST_F(ModemDial, BeepOnConnectGivesThreePausesWithBeeps) {
  service.beepOnConnect = 1;
  g_pacer.answers = {"CONNECT\r\n"};
  const Outcome o = run();
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.attempts, 1);
  EXPECT_EQ(o.pauses, (std::vector<uint32_t>{1000, 1000, 1000}));
  EXPECT_EQ(o.beeps, 3);
  // No speed follows the answer, and the text shows 28800 rather than the service's own 9600.
  EXPECT_EQ(o.shown, app::idText(2164) + "28800");  // a plain CONNECT
}

TEST_F(ModemDial, TheCountdownRunsDownAndNeverShowsZero) {
  service.connectTimeout = 3;
  service.redialOnBusy = 0;
  g_pacer.answers = {};  // no answer: the attempt runs out of time
  const Outcome o = run();
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.shown, app::idText(2165));
  ASSERT_GE(o.countdown.size(), 2u);
  // Strictly falling: "3", "2", "1" passes, while a number shown twice fails.
  for (size_t i = 1; i < o.countdown.size(); ++i) EXPECT_LT(std::stoi(o.countdown[i]), std::stoi(o.countdown[i - 1]));
  EXPECT_EQ(o.countdown.back(), "1");
}

}  // namespace
