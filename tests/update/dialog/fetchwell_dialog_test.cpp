// Fetchwell's dialog: the check from the button with its questions, the
// picture at "Update Ready", /DONTASK starting a real installer, and Abort.
#include "update/fetchwell_dialog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "platform/win32/modal.h"
#include "platform/win32/profile.h"
#include "platform/win32/wait.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/window_qt.h"
#include "support/httpd/httpd_process.h"
#include "support/pictures.h"
#include "support/test_env.h"
#include "update/trust.h"

namespace {

namespace fs = std::filesystem;
using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;

// The whole string is hashed in one add(), so the result is comparable with the FileSHA256 entry
// that publish() writes for the same bytes.
std::string sha(const std::string& data) {
  update::Sha256 s;
  s.add(data.data(), data.size());
  return s.hex();
}

// Each test gets its own folders, key pair and profile entries from here. A test then publishes an
// update, or points the profile at an address without one, and drives the modal dialog from a
// responder.
class FetchwellDialogTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    fs::create_directories(tmp.file("windows"));
    fs::create_directories(tmp.file("program"));
    fs::create_directories(tmp.file("down"));
    // The pair is new for every test. The public half goes to the program folder that settings_
    // names, while the secret half stays in the fixture so that publish() can sign with it.
    update::makeKeyPair(&pub_, &sec_);
    tmp.write("program/fetchwell.pub", pub_ + "\n");
    args_.application = "ZEV";
    args_.folder = tmp.file("down");
    settings_.programFolder = tmp.file("program");
    env_ = systemEnvironment();
    // The lambda holds the fixture pointer and reads mainOpen_ when it is called, so a test may
    // still set the flag after SetUp() has run.
    env_.openPrograms = [this](bool) {
      update::Programs p;
      p.main = mainOpen_;
      return p;
    };
  }
  // Puts a complete signed update under www/u and points the profile at it. base is the running
  // server's address and ends up inside the signed list, so the server has to be up before this is
  // called.
  void publish(const std::string& base, const std::string& installer) {
    // Size and digest are taken from the very string that is served, so they agree with the
    // download whatever a test passes in: 4000 characters give FileSize=4000.
    const std::string list = "[ZEV]\nLatestUpdate=6\nEarliestUpgradable=1\nFileURL=" + base +
                             "/u\nFileName=setup.sh\nFileSize=" + std::to_string(installer.size()) +
                             "\nFileSHA256=" + sha(installer) + "\n";
    tmp.write("www/u/updatez7.ini", list);
    // The signature covers the exact bytes of list. Editing the text between the two writes would
    // leave a signature that no longer belongs to it.
    tmp.write("www/u/updatez7.ini.sig", update::sign(list, sec_));
    tmp.write("www/u/setup.sh", installer);
    WritePrivateProfileString("ZEV", "InetUpdateURL", (base + "/u/updatez7.ini").c_str(), "KASTELON.INI");
    // The local number 3 lies below the list's LatestUpdate of 6 and not below its
    // EarliestUpgradable of 1; with these numbers the tests expect the update to be offered.
    WritePrivateProfileString("ZEV", "LatestUpdate", "3", "KASTELON.INI");
  }
  // One message box as the responder saw it. Text and caption are copied, so the tests can compare
  // them after DoModal() has returned.
  struct Box {
    std::string text, caption;
  };
  std::string pub_, sec_;
  update::Arguments args_;
  update::Settings settings_;
  FetchwellEnvironment env_;
  bool mainOpen_ = false;
  std::vector<Box> boxes_;
  // Not owned: it points at a dialog on the test's stack. It is set just before DoModal() and
  // cleared right after, because the responder runs inside that call and has no other way to reach
  // the dialog.
  CFetchwellDialog* running_ = nullptr;
  // A null running_ counts as not running, so a wait on this ends at once when no dialog has been
  // registered.
  bool d_running() const { return running_ && running_->running(); }
};

// The marker is written beside the script itself, through dirname of $0. Run from the download
// folder, it leaves down/marker, which shows whether the installer was really executed.
const std::string kInstaller = "#!/bin/sh\necho installed > \"$(dirname \"$0\")/marker\"\n";

// From the button: the question, the download, "Update Ready" while the
// main program is open (its picture), Cancel and the run-later report.
TEST_F(FetchwellDialogTest, CheckFromTheButtonUpToUpdateReady) {
  zevtest::Httpd httpd(tmp.path(), tmp.file("www"), false);
  ASSERT_TRUE(httpd.ready()) << httpd.failure();
  publish(httpd.base(), kInstaller);
  mainOpen_ = true;
  HWND dialog = nullptr;
  std::string statusAtReady;
  int progressAtReady = -1;
  bool checkedAtStart = false;
  // The responder is entered again while it is still busy: the dialog request comes first and
  // stays in runLoop(), and the message boxes raised meanwhile arrive as further calls. That is
  // why dialog is kept outside the lambda, for the later calls to use.
  platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    if (r.kind == ModalKind::Dialog && DialogSession::isSession(r.object)) {
      auto& s = *static_cast<DialogSession*>(r.object);
      dialog = s.hwnd();
      EXPECT_EQ(s.caption(), "Fetchwell");
      // Cancel and OK swap roles around the click: Cancel is disabled while idle and enabled
      // during the check, OK the other way round.
      EXPECT_FALSE(s.enabled(IDCANCEL));
      EXPECT_TRUE(s.visible(kIdCheck));
      checkedAtStart = s.click(kIdCheck);
      EXPECT_FALSE(s.enabled(IDOK));
      EXPECT_TRUE(s.enabled(IDCANCEL));
      return s.runLoop();
    }
    boxes_.push_back({r.text, r.caption});
    if (r.caption == "Update Available") return IDYES;
    if (r.caption == "Update Ready") {
      // Status and progress are read here, while the dialog's window still exists, and compared
      // only after DoModal() has returned.
      statusAtReady = DialogSession(dialog).text(kIdStatus);
      progressAtReady = static_cast<int>(SendDlgItemMessage(dialog, kIdProgress, PBM_GETPOS, 0, 0));
      char caption[64] = {};
      GetWindowText(dialog, caption, sizeof caption);
      EXPECT_STREQ(caption, "Fetchwell 100% Complete");
      const std::string png = zevtest::artifactDir() + "/fetchwell-update-ready.png";
      EXPECT_TRUE(DialogSession(dialog).savePng(png));
      zevtest::Picture p = zevtest::loadPng(png);
      EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
      // The progress bar is filled end to end: its left and right insides
      // have the same colour, which is not the dialog's.
      RECT bar{}, win{};
      GetWindowRect(GetDlgItem(dialog, kIdProgress), &bar);
      GetWindowRect(dialog, &win);
      const int y = (bar.top + bar.bottom) / 2 - win.top;
      // The samples lie four pixels inside either end. The right edge of a RECT is exclusive, so
      // the last column is right - 1 and right - 5 is four columns before it.
      const COLORREF left = p.pixels[y * p.width + (bar.left - win.left) + 4];
      const COLORREF right = p.pixels[y * p.width + (bar.right - win.left) - 5];
      // One bar height above the bar's middle is half a height above its top edge, so this pixel
      // belongs to the dialog's face: for a bar 20 high, 10 pixels clear of it.
      const COLORREF face = p.pixels[(y - (bar.bottom - bar.top)) * p.width + (bar.left - win.left) + 4];
      EXPECT_EQ(left, right);
      EXPECT_NE(left, face);
      // Declining here is what brings the third box, with the path for running the installer
      // later, and the RunLater outcome.
      return IDCANCEL;
    }
    return IDOK;
  });
  CFetchwellDialog d(args_, settings_, env_);
  d.DoModal();
  EXPECT_TRUE(checkedAtStart);
  EXPECT_EQ(statusAtReady, "Update Complete");
  EXPECT_EQ(progressAtReady, 100);
  // Fatal on a mismatch, since the lines below index boxes_ up to 2.
  ASSERT_EQ(boxes_.size(), 3u);
  EXPECT_EQ(boxes_[0].text, "An update to ZEV is available. Would you like to download it now?");
  EXPECT_EQ(boxes_[1].text, update::updateReadyText("ZEV", {true, false}));
  const std::string local = tmp.file("down/setup.sh");
  EXPECT_EQ(boxes_[2].text,
            "The update program is " + local + ".  You can update ZEV later if you wish by running " + local + ".");
  EXPECT_EQ(boxes_[2].caption, "ZEV");
  EXPECT_EQ(d.lastResult().outcome, update::Outcome::RunLater);
  EXPECT_TRUE(fs::exists(local));
  // The file is kept but was not run, so there is no marker.
  EXPECT_FALSE(fs::exists(tmp.file("down/marker")));
}

// Its look: icon 128 in both sizes (the large one also to drag it when
// minimised), the picture beside the texts in both templates, and a system
// menu without Size and Maximize.
TEST_F(FetchwellDialogTest, IconsPictureAndSystemMenu) {
  for (const bool dontAsk : {false, true}) {
    args_.dontAsk = dontAsk;
    // Without a list to fetch, /DONTASK's check ends at once and the dialog stays.
    WritePrivateProfileString("ZEV", "InetUpdateURL", "http://127.0.0.1:1/none", "KASTELON.INI");
    bool seen = false;
    platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      // Message boxes are simply answered with OK, so a report about the failed fetch cannot hold
      // up the test.
      if (r.kind != ModalKind::Dialog || !DialogSession::isSession(r.object)) return IDOK;
      auto& s = *static_cast<DialogSession*>(r.object);
      const HWND h = s.hwnd();
      seen = true;
      const auto big = reinterpret_cast<HICON>(SendMessage(h, WM_GETICON, ICON_BIG, 0));
      const auto small = reinterpret_cast<HICON>(SendMessage(h, WM_GETICON, ICON_SMALL, 0));
      EXPECT_NE(big, nullptr);
      EXPECT_NE(small, nullptr);
      EXPECT_EQ(platform::iconSize(big).cx, 32);
      EXPECT_EQ(platform::iconSize(small).cx, 16);
      EXPECT_EQ(reinterpret_cast<HICON>(SendMessage(h, WM_QUERYDRAGICON, 0, 0)), big);

      const HMENU menu = GetSystemMenu(h, FALSE);
      // GetMenuState returns -1 for a command that the menu does not have, which tells a removed
      // entry from one that is only greyed.
      EXPECT_EQ(GetMenuState(menu, SC_SIZE, MF_BYCOMMAND), UINT(-1));
      EXPECT_EQ(GetMenuState(menu, SC_MAXIMIZE, MF_BYCOMMAND), UINT(-1));
      for (UINT kept : {SC_RESTORE, SC_MOVE, SC_MINIMIZE, SC_CLOSE})
        EXPECT_NE(GetMenuState(menu, kept, MF_BYCOMMAND), UINT(-1)) << kept;
      // The standard system menu has seven entries counting its separator; without Size and
      // Maximize five remain. The count would also catch a separator lost or left over.
      EXPECT_EQ(GetMenuItemCount(menu), 5);

      // The picture: blue with a white arrow down its middle.
      const std::string png = zevtest::artifactDir() + (dontAsk ? "/fetchwell-no-questions.png" : "/fetchwell-ask.png");
      // Pending messages, painting among them, are handled before the window is saved.
      s.pump();
      EXPECT_TRUE(s.savePng(png));
      const zevtest::Picture p = zevtest::loadPng(png);
      // The picture holds the client area.
      RECT pic{};
      GetWindowRect(GetDlgItem(h, kIdPicture), &pic);
      EXPECT_EQ(pic.right - pic.left, 48);
      // GetWindowRect gives screen coordinates, so the corner is converted to client coordinates
      // before it can index the saved picture.
      POINT at{pic.left, pic.top};
      ScreenToClient(h, &at);
      const int x = at.x, y = at.y;
      // The picture is 48 wide, so x + 24 is on its middle line and hits the arrow, while x + 10
      // in the same row is still background. x - 3 lies outside and must not be blue.
      EXPECT_EQ(p.at(x + 3, y + 3), RGB(0, 96, 160));
      EXPECT_EQ(p.at(x + 24, y + 18), RGB(255, 255, 255));
      EXPECT_EQ(p.at(x + 10, y + 18), RGB(0, 96, 160));
      EXPECT_NE(p.at(x - 3, y + 18), RGB(0, 96, 160));
      // No text lies over it.
      RECT status{}, both{};
      GetWindowRect(GetDlgItem(h, kIdStatus), &status);
      EXPECT_FALSE(IntersectRect(&both, &status, &pic));
      // OK is disabled during a check, as the first test shows, so the click has to wait until the
      // check is over. The wait is bounded at ten seconds.
      platform::waitUntil([&] { return !d_running(); }, nullptr, 10000);
      s.click(IDOK);
      // This responder drives the dialog itself instead of calling runLoop(), so it hands back the
      // answer that the click on OK produced.
      return s.answer();
    });
    CFetchwellDialog d(args_, settings_, env_);
    running_ = &d;
    d.DoModal();
    running_ = nullptr;
    EXPECT_TRUE(seen);
  }
}

// /DONTASK: no question, the installer runs (it leaves a marker) and the
// dialog closes by itself.
TEST_F(FetchwellDialogTest, DontAskStartsTheInstallerAndCloses) {
  zevtest::Httpd httpd(tmp.path(), tmp.file("www"), false);
  ASSERT_TRUE(httpd.ready()) << httpd.failure();
  publish(httpd.base(), kInstaller);
  args_.dontAsk = true;
  platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    if (r.kind == ModalKind::Dialog && DialogSession::isSession(r.object)) {
      auto& s = *static_cast<DialogSession*>(r.object);
      EXPECT_FALSE(s.visible(kIdCheck));
      // Nothing is clicked here. runLoop() returns only because the dialog ends itself, so a
      // dialog that stayed open would hang the test instead of passing it.
      return s.runLoop();
    }
    boxes_.push_back({r.text, r.caption});
    return IDOK;
  });
  CFetchwellDialog d(args_, settings_, env_);
  d.DoModal();
  // The streamed boxes_[0] is evaluated only when the expectation fails, and then the vector has
  // an element, so the index is valid.
  EXPECT_TRUE(boxes_.empty()) << boxes_[0].text;
  EXPECT_EQ(d.lastResult().outcome, update::Outcome::Started);
  // The installer is a real process: a bounded wait for its marker.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(tmp.file("down/marker")) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(tmp.read("down/marker"), "installed\n");
}

// Abort during the download asks first; Yes stops it, the partial file goes
// and the dialog stays for another try.
TEST_F(FetchwellDialogTest, AbortAsksAndRemovesThePartialFile) {
  // The extra rule names setup.sh alone, so the list and its signature arrive normally and only
  // the installer's transfer is held up, leaving a download to abort.
  zevtest::Httpd httpd(tmp.path(), tmp.file("www"), false, {"/u/setup.sh stall cut=1000"});
  ASSERT_TRUE(httpd.ready()) << httpd.failure();
  publish(httpd.base(), std::string(4000, '#'));
  bool aborting = false, stayed = false;
  platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    if (r.kind == ModalKind::Dialog && DialogSession::isSession(r.object)) {
      auto& s = *static_cast<DialogSession*>(r.object);
      // The question about the available update reaches this same responder and is answered with
      // Yes below, which lets the download begin.
      s.click(kIdCheck);
      // Abort once the download has begun (the status says so).
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (s.text(kIdStatus) != "Downloading Update..." && std::chrono::steady_clock::now() < until) s.pump();
      EXPECT_TRUE(s.click(IDCANCEL));
      // Both conditions are needed: aborting tells that the question was put, the empty status
      // that the dialog has gone back to idle. The deadline is the one set before the download, so
      // both waits share the same ten seconds.
      while (!aborting || s.text(kIdStatus) != "") {
        if (std::chrono::steady_clock::now() > until) break;
        s.pump();
      }
      // Taken before the click on OK, which ends the dialog and would make ended() true.
      stayed = s.enabled(kIdCheck) && s.enabled(IDOK) && !s.enabled(IDCANCEL) && !s.ended();
      s.click(IDOK);
      return s.answer();
    }
    boxes_.push_back({r.text, r.caption});
    if (r.caption == "Update Available") return IDYES;
    if (r.caption == "Aborting Download") {
      aborting = true;
      return IDYES;
    }
    return IDOK;
  });
  CFetchwellDialog d(args_, settings_, env_);
  d.DoModal();
  EXPECT_TRUE(stayed);
  // The expected order is the offer, the abort question and the final report. The report is looked
  // up with back(), so an extra box in between would not shift it.
  ASSERT_GE(boxes_.size(), 3u);
  EXPECT_EQ(boxes_[1].text, "Are you sure you want to abort this download?");
  EXPECT_EQ(boxes_.back().text, "Download aborted by user.");
  EXPECT_EQ(boxes_.back().caption, "Download message");
  EXPECT_EQ(d.lastResult().outcome, update::Outcome::Aborted);
  EXPECT_FALSE(fs::exists(tmp.file("down/setup.sh")));
  EXPECT_FALSE(fs::exists(tmp.file("down/setup.sh.part")));
}

// The start-up check: a process that cannot open a socket says so (text
// 103) before any dialog, and goes on once it can.
TEST_F(FetchwellDialogTest, StartUpWithoutTheNetworkShowsItsText) {
  std::vector<ModalRequest> shown;
  platform::ScopedModalResponder answer([&](const ModalRequest& r) -> INT_PTR {
    shown.push_back(r);
    return IDOK;
  });
  ASSERT_TRUE(startUpNetwork());  // the transfer library set up, descriptors free
  EXPECT_TRUE(shown.empty());
  // The old limit is kept for putting back. Only the soft limit is lowered below, and a process
  // may raise that again up to its hard limit without privileges.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  int used = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) used += e.path().filename() != "." ? 1 : 0;
  rlimit low = old;
  // With 12 descriptors open the limit becomes 20, leaving just a few numbers free, so the loop
  // below uses them up quickly instead of opening files up to the normal limit.
  low.rlim_cur = static_cast<rlim_t>(used + 8);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> taken;
  // Opens until open() fails, after which no descriptor is left for a socket.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
  const bool ready = startUpNetwork();
  // Descriptors and limit are restored before anything is checked. The ASSERT below may leave the
  // test early, and the process must not go on without descriptors.
  for (int fd : taken) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_FALSE(ready);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, ModalKind::MessageBox);
  EXPECT_EQ(shown[0].text, "Windows sockets initialization failed.");
  EXPECT_EQ(shown[0].style & MB_ICONSTOP, static_cast<UINT>(MB_ICONSTOP));
  // Emptied so that the last check sees only boxes from the call that follows.
  shown.clear();
  EXPECT_TRUE(startUpNetwork());
  EXPECT_TRUE(shown.empty());
}

// Minimised, the dialog is its icon on the desktop: the Qt window of the
// dialog carries icon 128 (32 and 16 pixels), blue with the white arrow
// down its middle, and the dialog comes back whole on restore.
TEST_F(FetchwellDialogTest, MinimisedItShowsItsIcon) {
  WritePrivateProfileString("ZEV", "InetUpdateURL", "http://127.0.0.1:1/none", "KASTELON.INI");
  bool seen = false;
  platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    if (r.kind != ModalKind::Dialog || !DialogSession::isSession(r.object)) return IDOK;
    auto& s = *static_cast<DialogSession*>(r.object);
    const HWND h = s.hwnd();
    seen = true;
    ShowWindow(h, SW_MINIMIZE);
    s.pump();
    EXPECT_TRUE(IsIconic(h));
    QWidget* window = platform::frameWidget(h);
    EXPECT_NE(window, nullptr);
    EXPECT_TRUE(window && window->isMinimized());
    // EXPECT does not stop the test, so a missing window is guarded against here and gives a null
    // icon, reported by the next line.
    const QIcon icon = window ? window->windowIcon() : QIcon();
    EXPECT_FALSE(icon.isNull());
    for (const int size : {32, 16}) {
      const QImage image = icon.pixmap(size, size).toImage();
      EXPECT_EQ(image.width(), size);
      // The icon is saved and loaded again so that the same Picture helpers can examine it, and
      // the file remains as an artifact to look at.
      const std::string png = zevtest::artifactDir() + "/fetchwell-minimised-" + std::to_string(size) + ".png";
      EXPECT_TRUE(image.save(QString::fromStdString(png)));
      const zevtest::Picture p = zevtest::loadPng(png);
      EXPECT_FALSE(p.empty()) << p.error;
      const COLORREF blue = RGB(0, 96, 160), white = RGB(255, 255, 255);
      // Mostly blue, the arrow white down the middle, the corners clear.
      EXPECT_GT(p.count(blue), size * size / 3) << size;
      // For size 32 this covers columns 15 and 16 and rows 8 to 23, with 8 as the last argument;
      // for size 16, columns 7 and 8, rows 4 to 11, and 4.
      const RECT middle{size / 2 - 1, size / 4, size / 2 + 1, size * 3 / 4};
      EXPECT_TRUE(zevtest::holds(p, middle, white, size / 4)) << size;
      // The left quarter, columns 0 to 7 at size 32, must be free of white, so an arrow that is
      // too wide or off centre fails.
      const RECT left{0, 0, size / 4, size};
      EXPECT_EQ(p.count(white, &left), 0) << size;
      EXPECT_NE(p.at(0, 0), blue);
    }
    ShowWindow(h, SW_RESTORE);
    s.pump();
    EXPECT_FALSE(IsIconic(h));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(h, kIdPicture)));
    platform::waitUntil([&] { return !d_running(); }, nullptr, 10000);
    s.click(IDOK);
    return s.answer();
  });
  CFetchwellDialog d(args_, settings_, env_);
  running_ = &d;
  d.DoModal();
  running_ = nullptr;
  EXPECT_TRUE(seen);
}

}  // namespace
