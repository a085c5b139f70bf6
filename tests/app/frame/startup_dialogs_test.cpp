// The dialogs of a new user's first start as a person sees them: the main
// frame of 1600 × 1000 on a larger screen, the data server's logon, the
// welcome dialog and, over it, the question of a newer version. Each opens
// centred on the window it belongs to (the dialog that is up, else the main
// frame) and every button of each is on the screen, not covered, and drawn;
// the pictures go to the artifacts folder.
//
// The offscreen platform's screen is small unless a configuration file
// gives it another size, and a test program makes its application object
// once: the test runs this program again on a screen of 1920 × 1200.
#include <QImage>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Client/DialogModel.h"
#include "Client/client_harness.h"
#include "frame_env.h"
#include "platform/wincore/controls.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/window_qt.h"
#include "platform/win32/profile.h"
#include "platform/win32/registry.h"
#include "rt/clientdialogs.h"

extern char** environ;

namespace frametest {
namespace {

constexpr const char* kScreenVariable = "ZEV_TEST_START_UP_SCREEN";
constexpr int kScreenWidth = 1920, kScreenHeight = 1200;
// The frame's saved place: 1600 × 1000, away from the screen's centre.
constexpr RECT kFrameRect{60, 40, 1660, 1040};

// The logon dialog's ids.
constexpr int kOk = 1, kUserId = 1004, kPassword = 1005, kSavePassword = 1006, kNetworkRadio = 1012,
              kLocalRadio = 1013;

QRect toQ(const RECT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

RECT windowRect(HWND h) {
  RECT r{};
  ::GetWindowRect(h, &r);
  return r;
}

// The dialog's buttons (push buttons, check boxes, icon buttons) that are
// shown, in screen coordinates, with their texts.
std::vector<std::pair<std::string, RECT>> buttonsOf(HWND dialog) {
  std::vector<std::pair<std::string, RECT>> out;
  for (HWND c = ::GetWindow(dialog, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    char cls[32] = {};
    ::GetClassName(c, cls, sizeof cls);
    if (strcasecmp(cls, "Button") != 0 || !::IsWindowVisible(c)) continue;
    if ((static_cast<DWORD>(::GetWindowLong(c, GWL_STYLE)) & BS_TYPEMASK) == BS_GROUPBOX) continue;
    char text[128] = {};
    ::GetWindowText(c, text, sizeof text);
    out.emplace_back(text, windowRect(c));
  }
  return out;
}

class StartUpDialogs : public FrameTest {
 protected:
  void SetUp() override {
    if (!std::getenv(kScreenVariable)) GTEST_SKIP() << "runs in the program started by StartUpDialogsTest";
    FrameTest::SetUp();
    winsock::WSADATA data;
    ASSERT_EQ(winsock::WSAStartup(0x0101, &data), 0);
    port = nettest::serverPort();
    const std::string p = std::to_string(port);
    WritePrivateProfileString("Local ZevServer", "Port", p.c_str(), "ZevServer.INI");
    WritePrivateProfileString("ClientProperties", "LocalPort", p.c_str(), "ZevClient.ini");
    WritePrivateProfileString("ClientProperties", "LocalAddrMethod", "2", "ZevClient.ini");
    WritePrivateProfileString("ClientProperties", "LoadWaitSeconds", "300", "ZevClient.ini");
    // The frame's place, as a user's earlier session left it.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Brevant\\ZEV\\Main", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::vector<BYTE> rect;
    for (LONG v : {kFrameRect.left, kFrameRect.top, kFrameRect.right, kFrameRect.bottom})
      for (int k = 0; k < 4; ++k) rect.push_back(static_cast<BYTE>(static_cast<uint32_t>(v) >> (8 * k)));
    RegSetValueEx(key, "Rect", 0, REG_BINARY, rect.data(), static_cast<DWORD>(rect.size()));
    const DWORD normal = 0;
    RegSetValueEx(key, "Max", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&normal), sizeof normal);
    RegCloseKey(key);
  }
  void TearDown() override {
    if (!std::getenv(kScreenVariable)) return;
    FrameTest::TearDown();
    winsock::WSACleanup();
  }

  // What the screen shows while `dialog` is up: saved, and checked against
  // the window it should be centred on.
  void look(const std::string& name, HWND dialog, HWND expectedOwner) {
    SCOPED_TRACE(name);
    seen.push_back(name);
    for (HWND h = ::GetTopWindow(nullptr); h; h = ::GetWindow(h, GW_HWNDNEXT))
      if (::IsWindowVisible(h)) ::RedrawWindow(h, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    const QImage screen = platform::composeScreen();
    ASSERT_EQ(screen.size(), QSize(kScreenWidth, kScreenHeight));
    const std::string png = zevtest::artifactDir() + "/startup_" + name + ".png";
    EXPECT_TRUE(screen.save(QString::fromStdString(png), "PNG")) << png;

    // Centred on its owner, within the pixel that halving loses.
    ASSERT_TRUE(::IsWindowVisible(expectedOwner));
    const QRect mine = toQ(windowRect(dialog)), owner = toQ(windowRect(expectedOwner));
    EXPECT_LE(std::abs(mine.center().x() - owner.center().x()), 2)
        << "dialog at " << mine.x() << "," << mine.y() << ", owner at " << owner.x() << "," << owner.y();
    EXPECT_LE(std::abs(mine.center().y() - owner.center().y()), 2)
        << "dialog at " << mine.x() << "," << mine.y() << ", owner at " << owner.x() << "," << owner.y();

    // Every button is on the screen, under no other window, and the screen
    // shows the dialog's own pixels there: a drawn face with its text or
    // picture.
    const QImage own = platform::frameWidget(dialog)->grab().toImage();
    POINT origin{0, 0};
    ::ClientToScreen(dialog, &origin);
    const auto buttons = buttonsOf(dialog);
    EXPECT_FALSE(buttons.empty());
    const COLORREF faceRef = ::GetSysColor(COLOR_BTNFACE);
    const QRgb face = qRgb(GetRValue(faceRef), GetGValue(faceRef), GetBValue(faceRef));
    for (const auto& [text, rect] : buttons) {
      SCOPED_TRACE("button \"" + text + "\"");
      const QRect r = toQ(rect);
      EXPECT_TRUE(QRect(0, 0, kScreenWidth, kScreenHeight).contains(r)) << r.x() << "," << r.y();
      for (HWND above = ::GetWindow(dialog, GW_HWNDPREV); above; above = ::GetWindow(above, GW_HWNDPREV)) {
        if (!::IsWindowVisible(above)) continue;
        EXPECT_FALSE(toQ(windowRect(above)).intersects(r)) << "covered";
      }
      int differing = 0, drawn = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
          const QRgb shown = screen.pixel(x, y);
          differing += shown != own.pixel(x - origin.x, y - origin.y);
          drawn += (shown & 0xFFFFFF) != (face & 0xFFFFFF);
        }
      EXPECT_EQ(differing, 0) << "the screen shows something else over it";
      EXPECT_GT(drawn, 20) << "nothing drawn on it";
    }
  }

  uint16_t port = 0;
  std::vector<std::string> seen;
};

TEST_F(StartUpDialogs, EachOpensCentredOnItsOwnerWithEveryButtonInSight) {
  ASSERT_EQ(::GetSystemMetrics(SM_CXSCREEN), kScreenWidth);
  ASSERT_EQ(::GetSystemMetrics(SM_CYSCREEN), kScreenHeight);
  clienttest::DataServer market({"--market-only"});
  ASSERT_NE(market.waitFor("READY"), "");
  // The server announces a newer version, so that the question comes.
  clienttest::DataServer local({"--port", std::to_string(port), "--latest-version", "1"});
  ASSERT_NE(local.waitFor("READY"), "");

  HWND welcome = nullptr;
  bool asked = false;
  responder.reset();
  responder = std::make_unique<platform::ScopedModalResponder>([&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind == platform::ModalKind::MessageBox) {
      boxes.push_back(r.text);
      return IDOK;
    }
    if (r.kind != platform::ModalKind::Dialog) return IDCANCEL;
    if (!platform::DialogSession::isSession(r.object)) {
      // The client's logon as its window, which comes back here as a session.
      const bool model = r.objectKind && std::strcmp(r.objectKind, kDialogModelObjectKind) == 0;
      return model ? zevrt::runClientDialogWindow(*static_cast<DialogModel*>(r.object), r.owner) : IDCANCEL;
    }
    auto* s = static_cast<platform::DialogSession*>(r.object);
    if (s->clientKind && std::strcmp(s->clientKind, kDialogModelObjectKind) == 0) {
      look("logon", s->hwnd(), frame()->m_hWnd);
      auto* d = static_cast<DialogModel*>(s->client);
      d->press(kNetworkRadio);
      d->type(kUserId, "alice");
      d->type(kPassword, "secret1");
      if (!d->checked(kSavePassword)) d->press(kSavePassword);
      d->press(kLocalRadio);
      d->press(kOk);
      d->runUntilEnded(10000);
      return d->endCode();
    }
    if (s->caption() == "Welcome !") {
      welcome = s->hwnd();
      // The question of a newer version comes while the welcome dialog is up.
      for (int i = 0; i < 5000 && !asked; ++i) {
        s->pump();
        if (!asked) ::usleep(1000);
      }
      EXPECT_TRUE(asked) << local.transcript();
      look("welcome", welcome, frame()->m_hWnd);
      s->click(IDCANCEL);
      if (!s->ended()) s->end(IDCANCEL);
      return s->answer();
    }
    // The question of a newer version, over the welcome dialog.
    asked = true;
    EXPECT_NE(welcome, nullptr);
    if (welcome) look("update_question", s->hwnd(), welcome);
    s->click(IDCANCEL);
    if (!s->ended()) s->end(IDCANCEL);
    return s->answer();
  });
  ASSERT_TRUE(start());
  EXPECT_EQ(seen, (std::vector<std::string>{"logon", "update_question", "welcome"}));
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  stop();
}

// Runs the test above in this program again, on the larger screen.
TEST(StartUpDialogsTest, OnALargeScreen) {
  zevtest::TempDir tmp;
  const std::string config =
      tmp.write("screen.json", "{\"screens\": [{\"name\": \"large\", \"x\": 0, \"y\": 0, \"width\": " +
                                   std::to_string(kScreenWidth) + ", \"height\": " + std::to_string(kScreenHeight) +
                                   ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
  char exe[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  std::string filter = "--gtest_filter=StartUpDialogs.*";
  std::vector<char*> argv = {exe, filter.data(), nullptr};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0) env.emplace_back(*e);
  env.push_back("QT_QPA_PLATFORM=offscreen:configfile=" + config);
  env.push_back(std::string(kScreenVariable) + "=1");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execve(exe, argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "see the run of StartUpDialogs above";
}

}  // namespace
}  // namespace frametest
