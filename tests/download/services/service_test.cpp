// Data services: the Service archive of every version with its gates, the
// protected password in "zev32.dir", the old list moved to its backup, and
// module discovery with fake modules (one service per network, a second
// module refreshing a service, a refused interface, a missing entry point,
// no module at all).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "download/services/service.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstring.h"
#include "platform/win32/modal.h"
#include "shell/msgbox.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as stored, which the comparisons of whole files need. A file that
// cannot be opened gives an empty string, so a test that looks for missing text must first make
// sure that something was read.
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ServicesTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    dir = tmp.path() + "/prog";
    fs::create_directories(dir);
    // The folder is a static setting of Service and outlives the fixture, so TearDown sets it back
    // to the empty string.
    Service::setSpeedKeyFolder(dir);
  }
  void TearDown() override {
    Service::setSpeedKeyFolder("");
    // Cleared here rather than in the password test, so that a failed assertion there cannot leave
    // the other key set for the next test.
    unsetenv("ZEV_SECRET_KEY_FILE");
    IsolatedTest::TearDown();
  }
  // Copies one of the built modules into the program directory. It has to run before the
  // ServiceList that should discover it is constructed, because the tests make no separate
  // discovery call.
  void addModule(int form) {
    fs::copy_file(std::string(FAKE_DSM_DIR) + "/fake" + std::to_string(form) + ".dsm",
                  dir + "/fake" + std::to_string(form) + ".dsm", fs::copy_options::overwrite_existing);
  }
  // Builds the expected message from the same text table and formatter as the program, so the
  // tests depend on ids and arguments and not on the wording.
  std::string text(UINT id, std::initializer_list<app::fmt::Arg> args) {
    return app::formatMessage(app::idText(id), args);
  }
  std::string dir;
  std::vector<std::string> boxes;
  // Answers each modal request with 1, so no test waits for a person, and keeps the text of
  // message boxes alone. It is declared after boxes and is therefore destroyed before the vector
  // it writes to.
  platform::ScopedModalResponder responder{[this](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind == platform::ModalKind::MessageBox) boxes.push_back(r.text);
    return 1;
  }};
};

// The values of the version-gated fields differ from the defaults that the archive test expects. A
// field that was not stored can so be told from one that was: serviceId is 33 here and 1 by
// default.
Service sample() {
  Service s;
  s.name = "Vendor";
  s.netName = "Net";
  s.userId = "user7";
  s.password = "pa55-word";
  s.selectOption = 1;
  s.scaleCode = 4;
  s.moduleFlag = 1;
  s.downloadMode = 2;
  s.connectionType = 2;
  s.serviceId = 33;
  s.modemDefaultMode = 0;
  s.modemAutoReliable = 1;
  s.modemReset = 0;
  s.modemCarrierTime = 1;
  s.legacyWord = 77;
  s.baudRate = 14400;
  s.emulation = 2;
  s.speedKey(3)->label = "Quotes";
  s.speedKey(3)->text = "GO QUOTES";
  s.speedKey(3)->secondKey = 1;
  return s;
}

TEST_F(ServicesTest, EachArchiveVersionReadsItsFieldsAndTheDefaultsOfWhatItLacks) {
  struct Case {
    int32_t v, s;
    int16_t fromModule;
    bool keysInArchive, legacy, keysFromIni;
  };
  // Version 2.1 holds the speed keys and the legacy word, 2.3 the keys without the word. From 2.4
  // on the archive holds neither, and a service with fromModule 1 has its keys nowhere, so they
  // read back empty.
  const Case cases[] = {
      {2, 1, 1, true, true, false},  {2, 3, 1, true, false, false}, {2, 4, 0, false, false, true},
      {2, 4, 1, false, false, false}, {3, 0, 0, false, false, true}, {4, 0, 0, false, false, true},
      {5, 5, 0, false, false, true},  {5, 5, 1, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.v) + "." + std::to_string(c.s) + " fromModule " + std::to_string(c.fromModule));
    // Without this the keys written by an earlier case would still be in the ini and could make a
    // later case pass.
    fs::remove(dir + "/speedkey.ini");
    Service out = sample();
    out.fromModule = c.fromModule;
    VArchiver w;
    ASSERT_TRUE(w.openMemoryWrite());
    out.putToVersion(w, c.v, c.s);
    ASSERT_TRUE(w.close());
    // What the ini holds after the write: only a service of its own keeps
    // its keys there, and only from 2.4 on.
    const bool iniWritten = fs::exists(dir + "/speedkey.ini");
    EXPECT_EQ(iniWritten, c.keysFromIni);

    VArchiver r;
    ASSERT_TRUE(r.openMemoryRead(w.bytes()));
    Service in;
    in.getFrom(r);
    EXPECT_FALSE(r.failed()) << r.errorMessage();
    // Reaching the end shows that the reader took exactly as many bytes as the writer made for
    // this version; a gate that differs between the two would leave a rest or fail.
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(in.name, "Vendor");
    EXPECT_EQ(in.userId, "user7");
    EXPECT_EQ(in.password, "pa55-word");
    EXPECT_EQ(in.baudRate, 14400);
    EXPECT_EQ(in.emulation, 2);
    EXPECT_EQ(in.legacyWord, c.legacy ? 77 : 0);
    // For 5.5 with fromModule 1 both sources are false, so label and text must be empty and
    // secondKey 0.
    const bool keys = c.keysInArchive || c.keysFromIni;
    EXPECT_EQ(in.speedKey(3)->label, keys ? "Quotes" : "");
    EXPECT_EQ(in.speedKey(3)->text, keys ? "GO QUOTES" : "");
    EXPECT_EQ(in.speedKey(3)->secondKey, keys ? 1 : 0);
    // The gated fields: present from their version on, else the defaults.
    EXPECT_EQ(in.selectOption, c.v >= 4 ? 1 : 0);
    // The gate lies at 2.3 and needs both numbers: 2.1 gives the default 1, 2.3 gives 4, and 3.0
    // gives 4 although its second number is 0.
    EXPECT_EQ(in.scaleCode, (c.v > 2 || c.s > 2) ? 4 : 1);
    EXPECT_EQ(in.moduleFlag, c.v > 4 ? 1 : 0);
    EXPECT_EQ(in.downloadMode, c.v > 4 ? 2 : 1);
    EXPECT_EQ(in.connectionType, c.v > 4 ? 2 : 1);
    EXPECT_EQ(in.serviceId, c.v > 4 ? 33 : 1);
    EXPECT_EQ(in.modemDefaultMode, c.v >= 3 ? 0 : 1);
    EXPECT_EQ(in.modemAutoReliable, c.v >= 3 ? 1 : 0);
    EXPECT_EQ(in.modemReset, c.v >= 3 ? 0 : 1);
    EXPECT_EQ(in.modemCarrierTime, c.v >= 3 ? 1 : 0);
  }
}

TEST_F(ServicesTest, ASpeedKeyWithBothTextKeysEmptyReadsBackEmptyWithTheThirdKey) {
  Service s;
  s.name = "Plain";
  s.speedKey(1)->label = "L";
  s.writeSpeedKeys();
  Service t;
  t.name = "Plain";
  // Set to 1 beforehand, so that the 0 expected below can only come from the read and not from a
  // fresh object.
  t.speedKey(1)->secondKey = 1;
  t.readSpeedKeys();
  EXPECT_EQ(t.speedKey(1)->label, "L");
  EXPECT_EQ(t.speedKey(1)->text, "");
  EXPECT_EQ(t.speedKey(1)->secondKey, 0);
}

TEST_F(ServicesTest, ThePasswordIsNeverInTheFileAndAnotherUsersValueIsReportedNotDecoded) {
  {
    ServiceList list(dir);
    auto* s = new Service;
    s->name = "Vendor";
    s->password = "pa55-word-123";
    list.services.add(s);
    ASSERT_TRUE(list.save());
  }
  const std::string bytes = readBytes(dir + "/zev32.dir");
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find("pa55-word-123"), std::string::npos);
  // The marker shows that a protected value was stored. Without this check a save that simply
  // dropped the password would pass the search above.
  EXPECT_NE(bytes.find("ZS1:"), std::string::npos);
  {
    // A new list under the same key gets the password back, and no message appears.
    ServiceList list(dir);
    ASSERT_EQ(list.count(), 1u);
    EXPECT_EQ(list.at(0)->password, "pa55-word-123");
  }
  EXPECT_TRUE(boxes.empty());
  // Another user's key: the value is refused, the password stays empty.
  setenv("ZEV_SECRET_KEY_FILE", (tmp.path() + "/other.key").c_str(), 1);
  // The key file must be changed before this list is constructed, since the constructor reads the
  // stored passwords.
  ServiceList list(dir);
  ASSERT_EQ(list.count(), 1u);
  EXPECT_EQ(list.at(0)->password, "");
  // The flag separates a password that could not be read from one that was empty all along.
  EXPECT_TRUE(list.at(0)->passwordLost);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Vendor"), std::string::npos) << boxes[0];
  // Only the first 30 characters are compared, because the second argument is left empty here.
  // Searching backwards from position 0 can match at the start alone, so the result 0 means that
  // the box begins with this text.
  EXPECT_EQ(boxes[0].rfind(text(2116, {app::fmt::arg("Vendor"), app::fmt::arg("")}).substr(0, 30), 0), 0u)
      << boxes[0];
}

TEST_F(ServicesTest, AListOfVersionOneShowsTheMessageAndMovesToTheBackupReplacingAnOlderOne) {
  {
    VArchiver a;
    ASSERT_TRUE(a.openWrite(dir + "/zev32.dir"));
    a << ServiceList::kTag;
    VString h("BREVANT");
    a.putObject(&h);
    // Version 1.0, which the list does not read. The scope ends after the archive is closed, so
    // the file is complete before the list opens it.
    a << int32_t{1} << int32_t{0};
    ASSERT_TRUE(a.close());
  }
  // Kept to prove that the backup is the old file byte for byte and not a newly written one.
  const std::string old = readBytes(dir + "/zev32.dir");
  // The temporary stream closes at the end of the statement, so the older backup is on disk before
  // the list has to replace it.
  std::ofstream(dir + "/zev32bak.dir") << "an older backup";
  ServiceList list(dir);
  EXPECT_EQ(list.count(), 0u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], text(2118, {app::fmt::arg(1), app::fmt::arg(0), app::fmt::arg(2), app::fmt::arg(1)}));
  EXPECT_FALSE(fs::exists(dir + "/zev32.dir"));
  EXPECT_EQ(readBytes(dir + "/zev32bak.dir"), old);
}

TEST_F(ServicesTest, DiscoveryMakesOneServicePerNetworkAndASecondModuleRefreshesButKeepsTheBaudRate) {
  addModule(1);
  {
    ServiceList list(dir);
    // One module file gives two services here, since form 1 reports two networks.
    ASSERT_EQ(list.count(), 2u);
    EXPECT_EQ(list.at(0)->netName, "East");  // sorted by name and network
    EXPECT_EQ(list.at(1)->netName, "West");
    const Service* east = list.at(0);
    EXPECT_EQ(east->name, "Alpha");
    EXPECT_EQ(east->fromModule, 1);
    EXPECT_EQ(east->moduleFile, "fake1.dsm");
    EXPECT_EQ(east->baudRate, 9600);
    EXPECT_EQ(east->serviceId, 10);
    EXPECT_EQ(list.at(1)->serviceId, 11);
    // The module's numbers are translated: parity 1 becomes 'E' and, with the second module, 2
    // becomes 'O'. Flow control 5 is stored as 1.
    EXPECT_EQ(east->parity, 'E');
    EXPECT_EQ(east->dataBits, 7);
    EXPECT_EQ(east->flowControl, 1);
    EXPECT_EQ(east->moduleFlag, 1);
    EXPECT_EQ(east->downloadMode, 1);
    EXPECT_EQ(east->connectionType, 1);
    EXPECT_EQ(east->terminalFontMode, 1);
    EXPECT_EQ(list.currentName, "Alpha");
    EXPECT_EQ(list.currentNetName, "East");
  }
  addModule(2);
  ServiceList list(dir);
  // Still two: the second module reports East alone and updates that entry instead of adding one,
  // while West stays in the list.
  ASSERT_EQ(list.count(), 2u);
  const Service* east = list.find("Alpha", "East");
  ASSERT_NE(east, nullptr);
  // The second module reports 19200, so 9600 shows that a refresh leaves the baud rate alone.
  EXPECT_EQ(east->baudRate, 9600);  // kept
  EXPECT_EQ(east->parity, 'O');     // refreshed
  EXPECT_EQ(east->dataBits, 8);
  EXPECT_EQ(east->flowControl, 0);
  EXPECT_EQ(east->serviceId, 20);
  EXPECT_EQ(east->downloadMode, 2);
  EXPECT_EQ(east->connectionType, 2);
  EXPECT_EQ(east->moduleFlag, 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ServicesTest, ARefusedInterfaceShowsItsMessageAndAMissingEntryPointClearsTheTable) {
  addModule(3);
  addModule(4);
  ServiceList list(dir);
  // One box for two modules: the refusal of form 3 is reported, while form 4 passes discovery
  // although it lacks an entry point.
  ASSERT_EQ(boxes.size(), 1u);
  // The arguments are the file name, the version 3.1 that the module reported, and the version
  // 4.0.
  EXPECT_EQ(boxes[0], text(2119, {app::fmt::arg("fake3.dsm"), app::fmt::arg(3), app::fmt::arg(1), app::fmt::arg(4),
                                  app::fmt::arg(0)}));
  // The module without GetInformation is discovered, but not opened.
  Service* gamma = list.find("Gamma", "Main");
  ASSERT_NE(gamma, nullptr);
  ServiceModuleTable table;
  // The entry points are checked when a module is opened, so the gap that discovery let pass is
  // reported here.
  EXPECT_EQ(openServiceModule(dir, gamma, &table), 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], text(2120, {app::fmt::arg("Gamma")}));
  EXPECT_EQ(table.library, nullptr);
  // ServiceEntry does exist in this module, so a null pointer shows that the whole attempt was
  // undone and no half-filled table is left to call through.
  EXPECT_EQ(table.ServiceEntry, nullptr);

  // A complete module opens and closes; a refused one reports and clears.
  addModule(1);
  Service alpha;
  alpha.name = "Alpha";
  alpha.moduleFile = "fake1.dsm";
  ASSERT_EQ(openServiceModule(dir, &alpha, &table), 1);
  EXPECT_NE(table.GetInformation, nullptr);
  closeServiceModule(&table);
  EXPECT_EQ(table.library, nullptr);
  alpha.moduleFile = "fake3.dsm";
  EXPECT_EQ(openServiceModule(dir, &alpha, &table), 0);
  ASSERT_EQ(boxes.size(), 3u);
  // Opening names the service where discovery named the module file, hence "Alpha" in place of
  // "fake3.dsm".
  EXPECT_EQ(boxes[2], text(2119, {app::fmt::arg("Alpha"), app::fmt::arg(3), app::fmt::arg(1), app::fmt::arg(4),
                                  app::fmt::arg(0)}));
  alpha.moduleFile = "missing.dsm";
  EXPECT_EQ(openServiceModule(dir, &alpha, &table), 0);
  EXPECT_EQ(boxes.size(), 3u);  // no message for a module that does not load
  // A name from the list file that leaves the program directory is not loaded.
  fs::create_directories(dir + "/sub");
  // A real module is placed in the subfolder, so the failure below cannot come from a file that is
  // not there.
  fs::copy_file(dir + "/fake1.dsm", dir + "/sub/fake1.dsm");
  // The second name leads back to the very file that opened above and is still refused, so a name
  // with directory parts fails even if it ends in the program directory.
  const std::vector<std::string> outside = {"sub/fake1.dsm", "../prog/fake1.dsm", std::string(FAKE_DSM_DIR) + "/fake1.dsm"};
  for (const std::string& name : outside) {
    alpha.moduleFile = name;
    EXPECT_EQ(openServiceModule(dir, &alpha, &table), 0) << name;
    EXPECT_EQ(table.library, nullptr);
  }
  EXPECT_EQ(boxes.size(), 3u);
}

TEST_F(ServicesTest, WithoutModulesTheListFileStaysByteIdentical) {
  {
    ServiceList list(dir);
    auto* s = new Service;
    s->name = "Own";
    list.services.add(s);
    ASSERT_TRUE(list.save());
  }
  const auto before = readBytes(dir + "/zev32.dir");
  // Equal bytes alone would not show a rewrite with the same content; the time stamp does.
  const auto stamp = fs::last_write_time(dir + "/zev32.dir");
  ServiceList list(dir);
  EXPECT_EQ(list.count(), 1u);
  EXPECT_EQ(readBytes(dir + "/zev32.dir"), before);
  EXPECT_EQ(fs::last_write_time(dir + "/zev32.dir"), stamp);
}

TEST_F(ServicesTest, CompareKeyJoinsNameAndNetworkWithABlank) {
  Service a, b;
  a.name = "AB";
  a.netName = "Z";
  b.name = "AB-C";
  b.netName = "A";
  // The keys are "AB Z" and "AB-C A". They first differ at the third character, where blank (32)
  // is less than '-' (45), so the networks do not decide.
  EXPECT_EQ(a.compareKey(&b), -1);  // ' ' sorts below '-'
  EXPECT_EQ(b.compareKey(&a), 1);
  EXPECT_EQ(a.compareKey(&a), 0);
  // A null argument compares as equal instead of being followed.
  EXPECT_EQ(a.compareKey(nullptr), 0);
  a.phoneNumber = "  555-1234 ";
  // The blanks at both ends are not counted but the hyphen is: "555-1234" has 8 characters.
  EXPECT_EQ(a.phoneDigitsLength(), 8);
}

}  // namespace

namespace {

// A record of the current version as an older program wrote it: the
// password in clear.
void putClearRecord(VArchiver& a, const std::string& name, const std::string& password) {
  // Strings go into the archive as VString objects, not as plain characters, because the record is
  // read back object by object.
  auto text = [&](const std::string& s) {
    VString v(s);
    a.putObject(&v);
  };
  // Nothing in the record names its fields, so the order and the number of values from here on
  // must match what getFrom reads for version 5.5. One value too many or too few shifts those
  // after it.
  a << Service::kTag << int32_t{5} << int32_t{5} << int32_t{0};
  for (const std::string& s : {name, std::string("Net"), std::string(), std::string(), std::string(),
                               std::string("user7"), password})
    text(s);
  VPathString module("");
  a.putObject(&module);
  a << int32_t{1} << int32_t{1} << int32_t{1} << int32_t{45} << int32_t{3};  // fromModule 1: no speedkey.ini
  a << int32_t{0} << int32_t{1} << int32_t{1} << int32_t{1};
  a << 'N' << int32_t{1} << int32_t{2400} << int32_t{8} << int32_t{0} << int32_t{0} << int32_t{0} << int32_t{0};
  for (const char* s : {"ATZ", "ATDT", "", "ATH0"}) text(s);
  a << int32_t{1};
  text("MS Sans Serif");
  for (int i = 0; i < 6; ++i) a << int32_t{1};
  for (int i = 0; i < 7; ++i) a << int32_t{0};
}

TEST_F(ServicesTest, AClearPasswordOfAnOlderFileIsReadAndProtectedAtTheNextSave) {
  // What the list reads back of a clear value, and what it writes.
  VArchiver r;
  // This archive is the writing side despite its name; back reads its bytes.
  ASSERT_TRUE(r.openMemoryWrite());
  putClearRecord(r, "Old", "clear-pw-77");
  ASSERT_TRUE(r.close());
  VArchiver back;
  ASSERT_TRUE(back.openMemoryRead(r.bytes()));
  ServiceList list(dir);
  auto* s = new Service;
  s->getFrom(back);
  EXPECT_EQ(s->password, "clear-pw-77");
  // A value without protection counts as a password and not as a lost one, so no message appears.
  EXPECT_FALSE(s->passwordLost);
  list.services.add(s);
  ASSERT_TRUE(list.save());
  const std::string bytes = readBytes(dir + "/zev32.dir");
  EXPECT_EQ(bytes.find("clear-pw-77"), std::string::npos);
  // Reading the saved file again proves that the password was protected and not dropped.
  ServiceList again(dir);
  ASSERT_EQ(again.count(), 1u);
  EXPECT_EQ(again.at(0)->password, "clear-pw-77");
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
