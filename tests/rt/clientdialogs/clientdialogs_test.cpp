// The client library's dialogs as real windows: ZevRT's handler makes each
// from the library's own template and binds it to the model, and a driver
// works the window as a user would (typing, clicking, the keyboard) while
// the model does the work: logging on to a real data server, choosing the
// local server, editing the server list, and the modeless broadcast window
// with its chime.
#include <QImage>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "Client/DialogModel.h"
#include "Client/client_harness.h"
#include "platform/mfcwin/win32_commctrl.h"
#include "platform/sound/sound_output.h"
#include "platform/win32/timer.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/window.h"
#include "rt/clientdialogs.h"

namespace {

using clienttest::ClientTest;
using clienttest::networkCallback;
using platform::DialogSession;

constexpr int kStatus = 1001, kUserId = 1004, kPassword = 1005, kSavePassword = 1006, kAnimation = 1007,
              kNetworkRadio = 1012, kLocalRadio = 1013, kOptionsGroup = 1014, kWorkLocally = 3;
// These belong to the server list window. Ids 1004 and 1005 are also the user id and password
// fields of the logon window, so a constant is meaningful only in its own dialog.
constexpr int kServerName = 1004, kServerAddress = 1005, kMoveUp = 1015, kMoveDown = 1016, kAddEdit = 1017,
              kServerList = 1018, kRemove = 1019;

// A picture that shows something: many colours and dark text.
::testing::AssertionResult showsSomething(const std::string& png) {
  // An image that cannot be loaded is null, so a picture that was never saved fails here too.
  QImage image(QString::fromStdString(png));
  if (image.isNull() || image.width() < 100 || image.height() < 60)
    return ::testing::AssertionFailure() << png << " is missing or small";
  // A window painted in one flat colour would pass a size check, so the picture needs at least
  // four colours and 50 pixels with a grey value below 80, as text gives.
  std::set<QRgb> colours;
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      colours.insert(image.pixel(x, y));
      dark += qGray(image.pixel(x, y)) < 80 ? 1 : 0;
    }
  if (colours.size() < 4 || dark < 50)
    return ::testing::AssertionFailure() << png << ": " << colours.size() << " colours, " << dark << " dark pixels";
  return ::testing::AssertionSuccess();
}

class DialogWindows : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    zevrt::installClientDialogWindows();
    // The model's request goes on to the window layer's default, as in a
    // program; the dialog window it makes comes back as a session, which
    // the driver works.
    responder = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& q) -> INT_PTR {
      if (q.kind == platform::ModalKind::MessageBox) {
        boxes.push_back(q.text);
        return IDOK;
      }
      if (q.kind != platform::ModalKind::Dialog) return IDCANCEL;
      if (q.objectKind && std::strcmp(q.objectKind, kDialogModelObjectKind) == 0) {
        ++modelRequests;
        return platform::windowModalHandler(q);
      }
      // The object pointer is untyped, so it must be recognised as a session before the cast
      // below.
      if (!DialogSession::isSession(q.object)) return IDCANCEL;
      auto& s = *static_cast<DialogSession*>(q.object);
      ++windows;
      EXPECT_STREQ(s.clientKind, kDialogModelObjectKind);
      // Without a driver the session's answer is returned straight away.
      if (drive) drive(s);
      return s.answer();
    });
  }
  void TearDown() override {
    // The responder's function refers to this fixture, so it is removed before the rest is taken
    // down.
    responder.reset();
    ClientTest::TearDown();
  }
  // Runs the thread's messages (socket events, timers, the dialog's own)
  // until the dialog ended.
  static bool untilEnded(DialogSession& s, int limitMs = 5000) {
    // Returns false if the dialog is still open when the time runs out, so callers must check the
    // result.
    return nettest::pumpUntil([&] { return s.ended(); }, limitMs);
  }
  std::string png(const char* name) { return zevtest::artifactDir() + "/" + name; }

  // The test's script for the window. It runs inside the call that opens the dialog, so the test
  // sets it first and may capture its own locals by reference.
  std::function<void(DialogSession&)> drive;
  std::unique_ptr<platform::ScopedModalResponder> responder;
  std::vector<std::string> boxes;
  // Counted apart from the windows, because a request from a model need not lead to a window.
  int modelRequests = 0;
  int windows = 0;
};

TEST_F(DialogWindows, TheLogonWindowLogsOnToARealServerAsTheUserTypes) {
  auto server = networkServer(2);
  servers({{"Primary", "127.0.0.2"}});
  std::vector<std::string> statuses;
  drive = [&](DialogSession& s) {
    EXPECT_EQ(s.caption(), "Brevant Logon");
    EXPECT_EQ(s.text(IDOK), "Logon");
    EXPECT_EQ(s.text(IDCANCEL), "Work Offline");
    EXPECT_EQ(s.text(kSavePassword), "Save Password");
    // Network servers only: no connection options.
    for (int id : {kLocalRadio, kNetworkRadio, kOptionsGroup, kWorkLocally}) EXPECT_FALSE(s.visible(id)) << id;
    EXPECT_TRUE(s.visible(kAnimation));
    // The user can start typing at once: the focus is in the user id field.
    EXPECT_EQ(s.focus(), s.item(kUserId));
    // Logon waits for both fields.
    EXPECT_FALSE(s.enabled(IDOK));
    EXPECT_TRUE(s.setText(kUserId, "alice"));
    EXPECT_FALSE(s.enabled(IDOK));
    EXPECT_TRUE(s.setText(kPassword, "secret1"));
    EXPECT_TRUE(s.enabled(IDOK));
    EXPECT_TRUE(s.click(kSavePassword));
    EXPECT_EQ(s.checked(kSavePassword), static_cast<UINT>(BST_CHECKED));
    EXPECT_TRUE(s.savePng(png("client_logon.png")));
    // The checks that follow come before any further messages are pumped, to see the window while
    // the attempt is running. Only then does the driver wait for the end.
    EXPECT_TRUE(s.click(IDOK));
    // While the attempt runs the window shows what the model does.
    EXPECT_EQ(s.text(IDCANCEL), "Abort");
    EXPECT_FALSE(s.enabled(IDOK));
    EXPECT_FALSE(s.enabled(kUserId));
    EXPECT_FALSE(s.enabled(kPassword));
    // Kept and compared after the dialog has closed, since more than one text is right at this
    // moment.
    statuses.push_back(s.text(kStatus));
    EXPECT_TRUE(untilEnded(s)) << server->transcript();
  };
  // The call returns after the driver has finished. An accepted logon gives 1; the test that
  // presses Esc gets 3 for working offline.
  EXPECT_EQ(lib.open("openuser", "openpass", networkCallback, 0x10000, 1, 0, 0, 1), 1);
  EXPECT_EQ(modelRequests, 1);
  EXPECT_EQ(windows, 1);
  // The connection may have come up while the click was handled.
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_TRUE(statuses[0] == "Connecting to Primary..." || statuses[0] == "Receiving initial data...")
      << statuses[0];
  EXPECT_NE(server->waitFor("LOGON user=alice"), "") << server->transcript();
  EXPECT_TRUE(showsSomething(png("client_logon.png")));
  EXPECT_TRUE(boxes.empty());
  // The accepted logon reached the run time, and the choices were saved.
  EXPECT_TRUE(nettest::pumpUntil([] {
    for (int k : clienttest::kinds())
      if (k == 6) return true;
    return false;
  }));
  // The default of -1 tells a missing key from a saved value.
  EXPECT_EQ(GetPrivateProfileInt("USERINFO", "SAVSTATE", -1, (program + "/zevclient.ini").c_str()), 1u);
}

TEST_F(DialogWindows, TheLocalOrInternetChoiceEnablesTheFieldsAndEscWorksOffline) {
  drive = [&](DialogSession& s) {
    EXPECT_EQ(s.text(IDOK), "OK");
    EXPECT_EQ(s.text(kLocalRadio), "Connect to Local Server");
    EXPECT_EQ(s.text(kNetworkRadio), "Connect to Internet Server");
    EXPECT_EQ(s.text(kOptionsGroup), "Connection Options");
    EXPECT_TRUE(s.visible(kLocalRadio));
    EXPECT_FALSE(s.visible(kWorkLocally));
    // Nothing saved: the local server is chosen, the fields are not needed
    // and OK works without them.
    EXPECT_EQ(s.checked(kLocalRadio), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(s.checked(kNetworkRadio), 0u);
    EXPECT_FALSE(s.enabled(kUserId));
    EXPECT_TRUE(s.enabled(IDOK));
    // With the user id field disabled, the focus starts on the OK button.
    EXPECT_EQ(s.focus(), s.item(IDOK));
    // The internet server needs them.
    EXPECT_TRUE(s.click(kNetworkRadio));
    EXPECT_EQ(s.checked(kLocalRadio), 0u);
    EXPECT_EQ(s.checked(kNetworkRadio), static_cast<UINT>(BST_CHECKED));
    EXPECT_TRUE(s.enabled(kUserId));
    EXPECT_TRUE(s.enabled(kPassword));
    // Choosing the internet server enables the fields, but they are still empty, so OK is disabled
    // until they are filled.
    EXPECT_FALSE(s.enabled(IDOK));
    EXPECT_TRUE(s.savePng(png("client_logon_choice.png")));
    // Esc has to work even though OK is disabled at this point.
    s.key(VK_ESCAPE);
    EXPECT_TRUE(untilEnded(s));
  };
  EXPECT_EQ(lib.open("openuser", "openpass", networkCallback, 0x10000, 1, 0, 0, -1), 3);
  EXPECT_EQ(windows, 1);
  EXPECT_TRUE(showsSomething(png("client_logon_choice.png")));
}

// A row of a list view, clicked with the mouse.
void clickRow(HWND list, int row) {
  // LVM_GETITEMRECT reads the wanted kind of rectangle from the left member and then overwrites it
  // with the answer, so LVIR_BOUNDS goes in there.
  RECT r{LVIR_BOUNDS, 0, 0, 0};
  ASSERT_TRUE(SendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)));
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // The press and the release go to the same point, the middle of the row, so the list sees a
  // click and not a drag.
  SendMessage(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessage(list, WM_LBUTTONUP, 0, at);
}

// Reads the rows back from the control itself, not from the model, as "name=address". A cell of
// 300 characters or more would be cut to fit the buffer.
std::vector<std::string> rowsOf(HWND list) {
  std::vector<std::string> out;
  const int n = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    std::string row;
    for (int col = 0; col < 2; ++col) {
      char buf[300] = {};
      LVITEM it{};
      it.iSubItem = col;
      it.pszText = buf;
      it.cchTextMax = sizeof buf;
      SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
      row += (col ? "=" : "") + std::string(buf);
    }
    out.push_back(row);
  }
  return out;
}

TEST_F(DialogWindows, TheServerListIsEditedInItsWindow) {
  servers({{"Primary", "10.0.0.1"}, {"Backup", "10.0.0.2"}});
  drive = [&](DialogSession& s) {
    EXPECT_EQ(s.caption(), "Ormivex Network Servers");
    HWND list = s.item(kServerList);
    ASSERT_NE(list, nullptr);
    // The extra parentheses keep the commas of the list from splitting the macro's arguments.
    EXPECT_EQ(rowsOf(list), (std::vector<std::string>{"Primary=10.0.0.1", "Backup=10.0.0.2"}));
    char head[40] = {};
    LVCOLUMN col{};
    col.mask = LVCF_TEXT;
    col.pszText = head;
    col.cchTextMax = sizeof head;
    SendMessage(list, LVM_GETCOLUMN, 1, reinterpret_cast<LPARAM>(&col));
    EXPECT_STREQ(head, "IP Address");
    // With no row selected and both fields empty, none of these buttons has anything to work on.
    EXPECT_FALSE(s.enabled(kRemove));
    EXPECT_FALSE(s.enabled(kMoveUp));
    EXPECT_FALSE(s.enabled(kAddEdit));

    // Choosing a row fills the fields; the second one can go up.
    clickRow(list, 1);
    EXPECT_EQ(s.text(kServerName), "Backup");
    EXPECT_EQ(s.text(kServerAddress), "10.0.0.2");
    EXPECT_TRUE(s.enabled(kRemove));
    EXPECT_TRUE(s.enabled(kMoveUp));
    // The second of two rows is the last, so it can only go up.
    EXPECT_FALSE(s.enabled(kMoveDown));
    EXPECT_TRUE(s.click(kMoveUp));
    EXPECT_EQ(rowsOf(list), (std::vector<std::string>{"Backup=10.0.0.2", "Primary=10.0.0.1"}));
    // The selection follows the moved row from index 1 to 0. That is why the two move buttons swap
    // their states.
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
    EXPECT_FALSE(s.enabled(kMoveUp));
    EXPECT_TRUE(s.enabled(kMoveDown));

    // A new server is typed in and added; a bad address is refused.
    EXPECT_TRUE(s.setText(kServerName, "Third"));
    EXPECT_TRUE(s.setText(kServerAddress, "10.0.0"));
    EXPECT_TRUE(s.click(kAddEdit));
    // The address "10.0.0" has only three parts. It brings up one message box and the list keeps
    // its two rows; the same name with a full address is then added.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(rowsOf(list).size(), 2u);
    EXPECT_TRUE(s.setText(kServerAddress, "10.0.0.3"));
    EXPECT_TRUE(s.click(kAddEdit));
    EXPECT_EQ(rowsOf(list).back(), "Third=10.0.0.3");
    // The added row becomes the selected one, at index 2 after the two old rows.
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
    EXPECT_TRUE(s.savePng(png("client_server_list.png")));
    // Cancel only closes the window: the edits made before it are kept, as the file shows below.
    EXPECT_TRUE(s.click(IDCANCEL));
    EXPECT_TRUE(s.ended());
  };
  lib.preferences(nullptr);
  EXPECT_EQ(windows, 1);
  EXPECT_TRUE(showsSomething(png("client_server_list.png")));
  const std::string file = program + "/zevservers.ini";
  // The file holds each server's zero-based position after the edits: Backup was moved above
  // Primary, and Third was added last. A missing name would give -1.
  EXPECT_EQ(GetPrivateProfileInt("Login Order", "Backup", -1, file.c_str()), 0u);
  EXPECT_EQ(GetPrivateProfileInt("Login Order", "Primary", -1, file.c_str()), 1u);
  EXPECT_EQ(GetPrivateProfileInt("Login Order", "Third", -1, file.c_str()), 2u);
}

// A model of the test's own, over one of the library's templates: it ends by
// itself, later, as a logon does when the server answers.
class LateModel final : public DialogModel {
 public:
  LateModel(HINSTANCE module, int templateId) : module_(module), templateId_(templateId) {}
  int templateId() const override { return templateId_; }
  HINSTANCE resourceModule() const override { return module_; }
  std::string caption() const override { return caption_; }
  // False for an id without a text of its own. The window then keeps the template's text, as it
  // does for the Reply button.
  bool has(int id) const override { return texts_.count(id) != 0; }
  // Looking up an unknown id adds an empty text for it, after which has() is true for that id.
  // has() therefore has to be asked first.
  std::string text(int id) override { return texts_[id]; }
  bool isEnabled(int) override { return true; }
  bool isVisible(int) override { return true; }
  int checked(int) override { return 0; }
  int focused() const override { return 0; }
  void type(int id, const std::string& t) override { texts_[id] = t; }
  // Notes each press, but only OK starts the wait. It returns at once with the dialog still open,
  // and the answer comes from the message loop.
  void press(int id) override {
    pressed.push_back(id);
    if (id != IDOK) return;
    // Answers a moment later, from a timer of the thread.
    later_ = this;
    // A timer callback is a plain function and can capture nothing, so it finds its model through
    // the static pointer.
    timer_ = SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR, DWORD) { later_->answer(); });
  }
  void selectRow(int, int) override {}
  int rowCount(int) override { return 0; }
  std::string cell(int, int, int) override { return {}; }
  int selectedRow(int) override { return -1; }
  bool ended() const override { return ended_; }
  int endCode() const override { return 42; }
  bool runUntilEnded(int) override { return ended_; }
  // Keeps one listener at a time, and null takes it away.
  void setChangeListener(ChangeListener l, void* user) override {
    listener_ = l;
    user_ = user;
  }
  // Runs twice. The first call changes the text and caption, tells the listener and starts another
  // timer. The second makes the count 2, sets the ended flag and starts no timer. The last notice
  // comes after the flag is set, so the listener can see that the dialog is over.
  void answer() {
    // Such a timer repeats until it is killed, so it is stopped before anything else and set again
    // only if another round is due.
    KillTimer(nullptr, timer_);
    texts_[1002] = "Answered.";
    caption_ = "Answered";
    if (listener_) listener_(user_);
    if (++answers == 2) ended_ = true;
    if (listener_) listener_(user_);
    if (!ended_) timer_ = SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR, DWORD) { later_->answer(); });
  }

  std::vector<int> pressed;
  int answers = 0;
  bool listening() const { return listener_ != nullptr; }

 private:
  // One pointer for the whole class, so only one model can be waiting for its timer at a time.
  static inline LateModel* later_ = nullptr;
  HINSTANCE module_;
  int templateId_;
  std::string caption_ = "Waiting";
  // Id 1002 is the only one with a text at the start.
  std::map<int, std::string> texts_{{1002, "Waiting for the answer."}};
  ChangeListener listener_ = nullptr;
  void* user_ = nullptr;
  UINT_PTR timer_ = 0;
  bool ended_ = false;
};

TEST_F(DialogWindows, AWindowFollowsItsModelAndEndsWhenTheModelEnds) {
  LateModel model(lib.module, 203);
  std::vector<std::string> seen;
  drive = [&](DialogSession& s) {
    EXPECT_EQ(s.caption(), "Waiting");
    EXPECT_EQ(s.text(1002), "Waiting for the answer.");
    EXPECT_EQ(s.text(IDOK), "Reply");  // the template's: the model keeps no text for it
    EXPECT_TRUE(s.click(IDOK));
    // The click has only started the timer, so the window must still be open. The change of text
    // arrives once messages are pumped.
    EXPECT_FALSE(s.ended());
    EXPECT_TRUE(nettest::pumpUntil([&] { return s.text(1002) == "Answered."; }));
    seen.push_back(s.caption());
    EXPECT_TRUE(untilEnded(s));
    // The window ends with the model's own end code, which is also what the outer call returns.
    EXPECT_EQ(s.result(), 42);
  };
  EXPECT_EQ(zevrt::runClientDialogWindow(model, nullptr), 42);
  EXPECT_EQ(seen, std::vector<std::string>{"Answered"});
  EXPECT_EQ(model.pressed, std::vector<int>{IDOK});
  EXPECT_EQ(model.answers, 2);
  // The closed window has taken its listener away, so the model, which lives longer, cannot call
  // into a window that is gone.
  EXPECT_FALSE(model.listening());

  // Without its template there is no window: the console's answer.
  LateModel lost(lib.module, 9999);
  platform::ModalRequest q;
  q.kind = platform::ModalKind::Dialog;
  // The pointer travels untyped, so it is converted to the base class first: that is the type the
  // object kind stands for and the one it will be read back as.
  q.object = static_cast<DialogModel*>(&lost);
  q.objectKind = kDialogModelObjectKind;
  EXPECT_EQ(zevrt::clientDialogWindowHandler(q), IDCANCEL);
  // Still the one window from the first model: the second request ended without reaching the
  // driver.
  EXPECT_EQ(windows, 1);
  EXPECT_FALSE(lost.listening());
}

}  // namespace

namespace {

// Uses the same grey limit as the check above. A picture that cannot be loaded has no rows and
// counts 0.
int darkPixels(const std::string& png) {
  QImage image(QString::fromStdString(png));
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 80 ? 1 : 0;
  return dark;
}

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(DialogWindows, ABroadcastOpensAWindowThatChimesAndRepliesOnce) {
  platform::sound::RecordingSink sink;
  // The sink is a local object, so the previous output is put back at the end of the test, before
  // the sink goes.
  platform::sound::Output* previous = platform::sound::setOutput(&sink);
  auto server = loggedOn();
  // Throws away sounds made during the logon, so the single call counted below is the chime.
  sink.takeCalls();
  // The numbers are the message id, whether it is private and whether a reply is allowed; the rest
  // is the text. The id comes back in the reply.
  ASSERT_TRUE(server->command("broadcast 41 0 1 Markets close early today"));
  void* dialogs[4] = {};
  // This window is modeless and does not pass through the modal responder, so the test asks the
  // library for its open dialogs until there is one.
  ASSERT_TRUE(nettest::pumpUntil([&] { return lib.openDialogs(dialogs, 4) == 1; }));
  auto* model = static_cast<DialogModel*>(dialogs[0]);
  HWND window = zevrt::clientDialogWindow(*model);
  ASSERT_TRUE(window && IsWindow(window));
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(GetParent(window), nullptr) << "owned by the desktop";
  EXPECT_TRUE(GetWindowLong(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  {
    // A session can also be placed over a window that already exists. It drives this one just as
    // it does the modal dialogs.
    DialogSession s(window);
    s.pump();
    EXPECT_EQ(s.caption(), "ZevServer Broadcast Message");
    EXPECT_EQ(s.text(1002), "Markets close early today");
    EXPECT_TRUE(s.visible(1));
    EXPECT_EQ(s.text(1), "Reply");
    EXPECT_EQ(s.text(2), "Close");
    ASSERT_TRUE(s.savePng(png("client_broadcast.png")));
    EXPECT_TRUE(showsSomething(png("client_broadcast.png")));
    // The chime: the client library's resource 204, without a default.
    const std::vector<platform::sound::Call> calls = sink.takeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].source.module, lib.module);
    EXPECT_EQ(calls[0].source.resource, "#204");
    EXPECT_EQ(calls[0].flags, SND_RESOURCE | SND_ASYNC | SND_NODEFAULT);
    EXPECT_TRUE(calls[0].accepted);
    // Reply empties the text for an answer: the message's text was what
    // the picture showed.
    EXPECT_TRUE(s.click(1));
    s.pump();
    EXPECT_EQ(s.caption(), "Reply to ZevServer");
    EXPECT_EQ(s.text(1), "Send");
    EXPECT_EQ(s.text(1002), "");
    ASSERT_TRUE(s.savePng(png("client_broadcast_reply.png")));
    // Both pictures show the same window, so the message's text accounts for most of the
    // difference. The margin of 40 pixels allows for the changed caption and button label.
    EXPECT_GT(darkPixels(png("client_broadcast.png")), darkPixels(png("client_broadcast_reply.png")) + 40);
    EXPECT_TRUE(s.setText(1002, "Thanks, noted"));
    EXPECT_EQ(model->text(1002), "Thanks, noted");
    // The same button now sends: its first click only switched the window over to writing the
    // reply.
    EXPECT_TRUE(s.click(1));
  }
  EXPECT_EQ(server->waitFor("REPLY"), "REPLY id=41 text=Thanks, noted");
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(lib.openDialogs(dialogs, 4), 0);
  // The condition is never true, so this pumps messages for the full 100 ms and gives a second
  // reply time to turn up before the count.
  nettest::pumpUntil([] { return false; }, 100);
  EXPECT_EQ(countOf(server->transcript(), "REPLY id="), 1) << server->transcript();

  // A private message has its own caption, and no Reply without the right.
  ASSERT_TRUE(server->command("broadcast 42 1 0 For your eyes only"));
  ASSERT_TRUE(nettest::pumpUntil([&] { return lib.openDialogs(dialogs, 4) == 1; }));
  window = zevrt::clientDialogWindow(*static_cast<DialogModel*>(dialogs[0]));
  ASSERT_TRUE(window);
  {
    DialogSession s(window);
    s.pump();
    EXPECT_EQ(s.caption(), "ZevSever Private Message");
    // The last flag of this broadcast is 0, which hides the Reply button; Close is still there.
    EXPECT_FALSE(s.visible(1));
    ASSERT_TRUE(s.savePng(png("client_broadcast_private.png")));
    EXPECT_TRUE(showsSomething(png("client_broadcast_private.png")));
    EXPECT_TRUE(s.click(2));
  }
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(lib.openDialogs(dialogs, 4), 0);

  // The window goes with the library.
  ASSERT_TRUE(server->command("broadcast 43 0 1 Goodbye"));
  ASSERT_TRUE(nettest::pumpUntil([&] { return lib.openDialogs(dialogs, 4) == 1; }));
  window = zevrt::clientDialogWindow(*static_cast<DialogModel*>(dialogs[0]));
  ASSERT_TRUE(window && IsWindow(window));
  lib.close();
  // The library is closed here by hand, and the pointer is cleared because the function it leads
  // to goes with the unload.
  lib.close = nullptr;
  lib.unload();
  // Only the window handle can still be asked about: the model belonged to the library that is now
  // unloaded.
  EXPECT_FALSE(IsWindow(window));
  platform::sound::setOutput(previous);
}

}  // namespace
