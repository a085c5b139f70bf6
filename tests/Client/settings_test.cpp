// The server list and its dialog, the saved logon values, and dialog 215.
#include <cstring>

#include "Client/client_harness.h"

namespace {

using clienttest::ClientTest;
using clienttest::DataServer;
using clienttest::networkCallback;

// Runs the library's dialogs without a user: a ScopedModalResponder receives each modal request,
// types and presses through the DialogModel, and returns the end code. It has to be in place
// before the call that opens the dialog, and what a test needs later is copied out while the
// dialog is open. Ini files in the test's folder give the starting state and are read back to
// check what was saved. The ids here belong to the server list; in the logon dialogs 1004 and 1005
// are the user id and the password.
constexpr int kName = 1004, kAddress = 1005, kUp = 1015, kDown = 1016, kAddEdit = 1017, kList = 1018,
              kRemove = 1019, kClose = 2;

// Gives the list as "name=address" in the order shown, so one comparison covers both content and
// order.
std::vector<std::string> rows(DialogModel* d) {
  std::vector<std::string> out;
  for (int i = 0; i < d->rowCount(kList); ++i) out.push_back(d->cell(kList, i, 0) + "=" + d->cell(kList, i, 1));
  return out;
}

TEST_F(ClientTest, TheServerListLoadsInLoginOrder) {
  tmp.write("program/zevservers.ini",
            "[Server Addresses]\r\nAlpha = 10.0.0.1\r\nBeta = 10.0.0.2\r\nGamma = 10.0.0.3\r\nDelta = 10.0.0.4\r\n"
            "Empty = \r\n\r\n[Login Order]\r\nBeta = 0\r\nAlpha = 1\r\nDelta = 1\r\nGhost = 2\r\n");
  std::vector<std::string> seen;
  platform::ScopedModalResponder r([&](const platform::ModalRequest& q) -> INT_PTR {
    auto* d = static_cast<DialogModel*>(q.object);
    EXPECT_EQ(d->templateId(), 213);
    EXPECT_EQ(d->caption(), "Ormivex Network Servers");
    seen = rows(d);
    d->press(kClose);
    return d->endCode();
  });
  lib.preferences(nullptr);
  // Beta first; position 1 twice: the one read last (Delta) holds; the
  // others without a position follow; Ghost has no address, Empty no value.
  EXPECT_EQ(seen, (std::vector<std::string>{"Beta=10.0.0.2", "Delta=10.0.0.4", "Alpha=10.0.0.1", "Gamma=10.0.0.3"}));
}

TEST_F(ClientTest, TheServerDialogEditsAndReordersTheList) {
  tmp.write("program/zevservers.ini", "[Server Addresses]\r\nAlpha = 10.0.0.1\r\nBeta = 10.0.0.2\r\n\r\n[Login Order]\r\nAlpha = 0\r\nBeta = 1\r\n");
  int boxes = 0;
  platform::ScopedModalResponder r([&](const platform::ModalRequest& q) -> INT_PTR {
    // Message boxes reach the same responder, in the middle of the press that causes them, so the
    // kind must be tested before the object is taken for a dialog.
    if (q.kind == platform::ModalKind::MessageBox) {
      ++boxes;
      return IDOK;
    }
    auto* d = static_cast<DialogModel*>(q.object);
    EXPECT_FALSE(d->isEnabled(kRemove));
    EXPECT_FALSE(d->isEnabled(kUp));
    EXPECT_FALSE(d->isEnabled(kDown));
    EXPECT_FALSE(d->isEnabled(kAddEdit));
    // A name that differs only in case updates the server.
    d->type(kName, "beta");
    d->type(kAddress, "10.0.0.22");
    d->press(kAddEdit);
    // The row keeps its place and the spelling "Beta", though "beta" was typed; only the address
    // changes.
    EXPECT_EQ(rows(d), (std::vector<std::string>{"Alpha=10.0.0.1", "Beta=10.0.0.22"}));
    EXPECT_EQ(d->selectedRow(kList), 1);
    // A new one goes to the end; a bad address is refused with a message.
    d->type(kName, "Gamma");
    d->type(kAddress, "10.0.0.999");
    d->press(kAddEdit);
    // 999 is above 255, the limit for one part of an address. The list stays at two rows, and the
    // name typed stays for the next try.
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(d->rowCount(kList), 2);
    d->type(kAddress, "10.0.0.3");
    d->press(kAddEdit);
    EXPECT_EQ(d->rowCount(kList), 3);
    // The last one cannot move down, the first not up.
    d->selectRow(kList, 2);
    EXPECT_EQ(d->text(kName), "Gamma");
    EXPECT_FALSE(d->isEnabled(kDown));
    EXPECT_TRUE(d->isEnabled(kUp));
    d->press(kUp);
    d->press(kUp);
    // Two moves take Gamma from row 2 to row 0, and the selection moves with it.
    EXPECT_EQ(d->selectedRow(kList), 0);
    EXPECT_FALSE(d->isEnabled(kUp));
    EXPECT_EQ(rows(d), (std::vector<std::string>{"Gamma=10.0.0.3", "Alpha=10.0.0.1", "Beta=10.0.0.22"}));
    // After the moves row 1 is Alpha, so that is the server removed.
    d->selectRow(kList, 1);
    d->press(kRemove);
    EXPECT_EQ(d->text(kName), "");
    EXPECT_EQ(d->selectedRow(kList), -1);
    EXPECT_FALSE(d->isEnabled(kRemove));
    d->press(kClose);
    return d->endCode();
  });
  lib.preferences(nullptr);
  std::string ini = tmp.read("program/zevservers.ini");
  EXPECT_NE(ini.find("Gamma = 10.0.0.3"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Beta = 10.0.0.22"), std::string::npos);
  EXPECT_EQ(ini.find("Alpha"), std::string::npos);
  size_t order = ini.find("[Login Order]");
  ASSERT_NE(order, std::string::npos);
  EXPECT_NE(ini.find("Gamma = 0", order), std::string::npos);
  EXPECT_NE(ini.find("Beta = 1", order), std::string::npos);
}

// The older scrambled form of the saved logon key, as earlier installs wrote.
std::string scrambled(const std::string& clear) {
  std::string out;
  for (unsigned char c : clear) {
    // Each byte gets 0x17 added, wrapping at 256, and becomes two characters, low half first. 'b'
    // is 0x62, giving 0x79 and the text "97".
    uint8_t v = static_cast<uint8_t>(c + 0x17);
    out += static_cast<char>(0x30 | (v & 0x0F));
    // The high half is shifted as a signed number, so it runs from -8 to 7. 'u' is 0x75, giving
    // 0x8C: the high half counts as -8 and becomes 0x28, an opening parenthesis, not '8'.
    out += static_cast<char>(0x30 + (static_cast<int8_t>(v) >> 4));
  }
  return out;
}

TEST_F(ClientTest, AnOlderScrambledLogonKeyIsReadAndRewrittenProtected) {
  auto server = networkServer(2);
  servers({{"Primary", "127.0.0.2"}});
  // User id and password are joined by a comma before scrambling. The byte 0xE9 plus 0x17 wraps to
  // 0 and so becomes "00".
  std::string key = scrambled("bob,hunt\xe9r2");  // a byte with its top bit set too
  tmp.write("program/zevclient.ini", "[USERINFO]\r\nLOGONKEY=" + key + "\r\nSAVSTATE=1\r\nCONNECT=1\r\n");
  std::string user, password;
  platform::ScopedModalResponder r([&](const platform::ModalRequest& q) -> INT_PTR {
    auto* d = static_cast<DialogModel*>(q.object);
    user = d->text(1004);
    password = d->text(1005);
    EXPECT_EQ(d->checked(1006), 1);
    // OK is pressed without typing, so the logon runs on the values read from the old key.
    d->press(1);
    d->runUntilEnded(5000);
    return d->endCode();
  });
  ASSERT_EQ(lib.open("", "", networkCallback, 0x10000, 0, 0, 0, 1), 1);
  EXPECT_EQ(user, "bob");
  EXPECT_EQ(password, "hunt\xe9r2");
  // Read after the logon: the old text must be gone from the file, and the new value must start
  // with the ZS1: mark.
  std::string ini = tmp.read("program/zevclient.ini");
  EXPECT_EQ(ini.find(key), std::string::npos) << ini;
  EXPECT_NE(ini.find("LOGONKEY=ZS1:"), std::string::npos) << ini;
}

TEST_F(ClientTest, WithoutSavingThePasswordOnlyTheUserIdIsKept) {
  auto server = networkServer(2);
  servers({{"Primary", "127.0.0.2"}});
  platform::ScopedModalResponder r([&](const platform::ModalRequest& q) -> INT_PTR {
    auto* d = static_cast<DialogModel*>(q.object);
    d->type(1004, "carol");
    d->type(1005, "pw123");
    d->press(1);
    d->runUntilEnded(5000);
    return d->endCode();
  });
  ASSERT_EQ(lib.open("", "", networkCallback, 0x10000, 0, 0, 0, 1), 1);
  // Closed first, so that the second open has to ask again.
  lib.close();
  // The next dialog starts with the user id and an empty password.
  std::string user = "?", password = "?";
  platform::ScopedModalResponder again([&](const platform::ModalRequest& q) -> INT_PTR {
    auto* d = static_cast<DialogModel*>(q.object);
    user = d->text(1004);
    password = d->text(1005);
    EXPECT_FALSE(d->isEnabled(1));  // no password: OK waits
    d->press(2);
    return d->endCode();
  });
  // Cancelling the dialog makes open return 3; a network logon returns 1 and a local one 2.
  EXPECT_EQ(lib.open("", "", networkCallback, 0x10000, 0, 0, 0, 1), 3);
  EXPECT_EQ(user, "carol");
  EXPECT_EQ(password, "");
}

TEST_F(ClientTest, Dialog215LogsOnLocallyWithoutAUserId) {
  uint16_t local = nettest::serverPort();
  // The port and the address method must be stored before open is called. The server listens on
  // the same port and is started without the network switch.
  setting("LocalPort", std::to_string(local));
  setting("LocalAddrMethod", "2");
  DataServer server({"--port", std::to_string(local), "--time", "1700049600"});
  std::string status;
  ASSERT_NE(server.waitFor("READY"), "");
  platform::ScopedModalResponder r([&](const platform::ModalRequest& q) -> INT_PTR {
    auto* d = static_cast<DialogModel*>(q.object);
    EXPECT_EQ(d->templateId(), 215);
    EXPECT_TRUE(d->isVisible(1013));
    d->press(1013);  // Connect to Local Server
    // Choosing the local server turns the user id off and OK on, though nothing has been typed.
    EXPECT_FALSE(d->isEnabled(1004));
    EXPECT_TRUE(d->isEnabled(1));
    d->press(1);
    d->runUntilEnded(5000);
    status = d->text(1001);
    return d->endCode();
  });
  // The last argument, -1, brings up template 215 here.
  EXPECT_EQ(lib.open("", "", networkCallback, 0x10000, 0, 0, 0, -1), 2);
  std::string logon = server.waitFor("LOGON");
  EXPECT_NE(logon.find("local=1"), std::string::npos) << logon << server.transcript() << status;
}

}  // namespace
