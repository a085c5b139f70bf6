// Alert ids from names, the text macros, and the alerts file "ZEV32.LRT":
// built-in actions, round trips, hand-made bytes, version 1 templates and
// unreadable files kept aside.
#include <gtest/gtest.h>

#include <cerrno>

#include <cstring>
#include <filesystem>
#include <map>

#include "alert_env.h"
#include "platform/base/atomic_file.h"
#include "platform/base/path.h"

namespace {

using alerttest::AlertTest;
using alerttest::slurp;
namespace fs = std::filesystem;

class AlertIds : public AlertTest {};

// HashName adds the bytes of the name into four slots in turn, the first slot being the lowest
// byte of the result. In "ABCDE" the fifth byte falls on the first slot again: 0x41 + 0x45 = 0x86,
// and with 0x42, 0x43 and 0x44 above it the hash is 0x44434286. AddAlertConfig gives the first
// free id after the hash.
TEST_F(AlertIds, HashAndIdsFollowTheNameAndSkipTakenIds) {
  CAlertConfig a(kAlertMessage, "ABCDE", 16, 0);
  EXPECT_EQ(a.HashName(), 0x44434286u);
  EXPECT_EQ(CAlertConfig(0, "", 0, 0).HashName(), 0u);
  // Bytes add up modulo 256 per slot: 0xFF + 0x01 wraps to 0.
  EXPECT_EQ(CAlertConfig(0, "\xff\x01\x02\x03\x01", 0, 0).HashName(), 0x03020100u);

  auto* first = new CMsgAlertConfig(kAlertMessage, "ABCDE", 16, 0);
  ASSERT_EQ(g_alertManager.AddAlertConfig(first), 1);
  EXPECT_EQ(first->m_id, 0x44434287u);
  // The same name gives the same hash, so this action finds hash + 1 taken and gets hash + 2.
  auto* second = new CMsgAlertConfig(kAlertMessage, "ABCDE", 16, 0);
  ASSERT_EQ(g_alertManager.AddAlertConfig(second), 1);
  EXPECT_EQ(second->m_id, 0x44434288u);
  // An id, once given, stays when the name changes.
  first->m_name = "Other";
  first->AssignId();
  EXPECT_EQ(first->m_id, 0x44434287u);
}

TEST_F(AlertIds, BuiltInNamesGiveOneAndTwo) {
  auto* sound = new CBeepAlertConfig(kAlertSound, realtime::builtinActionName(1), 17, 0);
  auto* message = new CMsgAlertConfig(kAlertMessage, realtime::builtinActionName(2), 16, 0);
  // An empty name hashes to 0 and ids count up from there, so two empty names could also end up
  // with ids 1 and 2. The names are therefore checked as well as the ids.
  ASSERT_FALSE(realtime::builtinActionName(1).IsEmpty());
  ASSERT_NE(realtime::builtinActionName(1), realtime::builtinActionName(2));
  g_alertManager.AddAlertConfig(sound);
  g_alertManager.AddAlertConfig(message);
  EXPECT_EQ(sound->m_id, 1u);
  EXPECT_EQ(message->m_id, 2u);
  EXPECT_FALSE(sound->IsDeletable());
  EXPECT_FALSE(message->IsDeletable());
}

TEST_F(AlertIds, NextUnusedIdCountsOnAndWrapsAround) {
  EXPECT_EQ(NextUnusedAlertId(5), 6u);
  // The map is filled directly so that exactly these ids are taken, rather than ids worked out
  // from the name "x". Key and m_id are set alike, as the round trip test expects of every entry.
  for (uint32_t id : {6u, 7u, 0xFFFFFFFFu, 0u}) {
    auto* a = new CMsgAlertConfig(kAlertMessage, "x", 16, 0);
    a->m_id = id;
    g_alertManager.m_map.entries[id] = a;
  }
  // 6 and 7 are now taken, so counting on from 5 stops at 8.
  EXPECT_EQ(NextUnusedAlertId(5), 8u);
  // Past the top it goes on at 0, then 1.
  EXPECT_EQ(NextUnusedAlertId(0xFFFFFFFEu), 1u);
  EXPECT_EQ(NextUnusedAlertId(0xFFFFFFFFu), 1u);
}

// ----- ExpandText -----

class Macros : public AlertTest {};

// ExpandText copies the text and puts a field of the info in place of each macro it knows, moving
// pos past what it has used. It returns 1 once the text is used up, so every case must end with
// pos at the text's length. Prices get three decimals (12.5 gives 12.500), a rise gets a plus
// sign, and the workspace path is cut to its file name.
TEST_F(Macros, ExpandTextCases) {
  ALERT_INFO full;
  full.action = "Buy";
  full.alertType = "Quote Alert";
  full.date = "03/15/99";
  full.description = "IBM crossed";
  full.details = "above 120";
  full.name = "Morning list";
  full.price = 12.5f;
  full.volume = 1500;
  full.symbol = "IBM";
  full.time = "09:15:00";
  full.workspace = "C:\\ZEV\\WORK\\Morning.ZWS";
  full.change = 0.25f;
  // An alert with nothing filled in: some macros then give no text at all, while name, symbol,
  // price, volume and change give a fixed phrase.
  ALERT_INFO empty;

  struct Case {
    const char* text;
    const ALERT_INFO* info;
    const char* expected;
  };
  const std::string longName = "$(" + std::string(80, 'A') + ")";
  const std::string longNear = "$(" + std::string(76, 'B') + ")";  // 79 with "$(" and ")"
  const Case cases[] = {
      {"$(ACTION)|$(ALERTTYPE)|$(DATE)|$(DESCRIPTION)|$(DETAILS)", &full, "Buy|Quote Alert|03/15/99|IBM crossed|above 120"},
      {"$(NAME)|$(SYMBOL)|$(TIME)|$(WORKSPACE)", &full, "Morning list|IBM|09:15:00|Morning.ZWS"},
      {"$(PRICE)|$(SYMB@PRICE)|$(VOLUME)|$(UP+DOWN)", &full, "12.500|IBM @ $12.500|1500|+0.250"},
      {"[$(ACTION)$(ALERTTYPE)$(DATE)$(DESCRIPTION)$(DETAILS)$(TIME)$(WORKSPACE)]", &empty, "[]"},
      {"$(NAME)|$(SYMBOL)|$(PRICE)|$(SYMB@PRICE)", &empty,
       "Name Not Available|Symbol Not Available|Price Not Available|Price Not Available"},
      {"$(VOLUME)", &empty, "Vol Not Available"},
      {"$(UP+DOWN)", &empty, "+NA"},
      // Unknown, lower case and unclosed names are copied as they stand.
      {"$(FOO) $(price) $(ACTION", &full, "$(FOO) $(price) $(ACTION"},
      {"a $ b $x $(", &full, "a $ b $x $("},
      {"cost: $$(PRICE)", &full, "cost: $12.500"},
  };
  for (const Case& c : cases) {
    CAlertConfig action;
    CString out;
    int pos = 0;
    EXPECT_EQ(action.ExpandText(out, c.text, c.info, &pos), 1) << c.text;
    EXPECT_EQ(out.str(), c.expected) << c.text;
    EXPECT_EQ(pos, static_cast<int>(std::strlen(c.text))) << c.text;
  }
  // A name over 79 characters cannot match, even when it would.
  CAlertConfig action;
  CString out;
  int pos = 0;
  // Neither long name is a known macro, so these two calls check that the text is copied whole, 83
  // characters here and 79 in the next call, and is not cut at the length limit.
  action.ExpandText(out, longName.c_str(), &full, &pos);
  EXPECT_EQ(out.str(), longName);
  out.Empty();
  pos = 0;
  action.ExpandText(out, longNear.c_str(), &full, &pos);
  EXPECT_EQ(out.str(), longNear);
}

// A change of 0 is a real value and prints as +0.00, with two decimals, while a volume of 0 counts
// as not available. -32080 means not available in both fields, but another negative volume such as
// -7 prints as it is.
TEST_F(Macros, ChangesAndVolumesByValue) {
  struct Case {
    float change;
    int32_t volume;
    const char* expected;
  };
  const Case cases[] = {
      {0.0f, 0, "+0.00 Vol Not Available"},
      {-1.5f, -32080, "-1.500 Vol Not Available"},
      {2.0f, -7, "+2.000 -7"},
      {-32080.0f, 1, "+NA 1"},
  };
  for (const Case& c : cases) {
    ALERT_INFO info;
    info.change = c.change;
    info.volume = c.volume;
    CAlertConfig action;
    CString out;
    int pos = 0;
    action.ExpandText(out, "$(UP+DOWN) $(VOLUME)", &info, &pos);
    EXPECT_EQ(out.str(), c.expected) << c.change;
  }
}

// A return of 0 means that a line ended at $(NEWLINE) and more text follows, so a caller goes on
// with the same pos until it gets 1. Here the first call leaves pos at 23, after 5 + 8 + 10
// characters, and the second call starts there.
TEST_F(Macros, NewlineEndsALineAndTheNextCallGoesOn) {
  ALERT_INFO info;
  info.price = 12.5f;
  info.volume = 300;
  const char* text = "Last $(PRICE)$(NEWLINE)Vol $(VOLUME)";
  CAlertConfig action;
  CString line;
  int pos = 0;
  EXPECT_EQ(action.ExpandText(line, text, &info, &pos), 0);
  EXPECT_EQ(line.str(), "Last 12.500");
  EXPECT_EQ(std::string(text + pos), "Vol $(VOLUME)");
  line.Empty();
  EXPECT_EQ(action.ExpandText(line, text, &info, &pos), 1);
  EXPECT_EQ(line.str(), "Vol 300");
  // Program and pager actions drop the line break.
  CExeAlertConfig exe;
  CPageAlertConfig page;
  // The macro is dropped with nothing in its place, so 12.500 and Vol stand together, and a single
  // call uses up the whole text.
  for (CAlertConfig* a : {static_cast<CAlertConfig*>(&exe), static_cast<CAlertConfig*>(&page)}) {
    CString out;
    int p = 0;
    EXPECT_EQ(a->ExpandText(out, text, &info, &p), 1);
    EXPECT_EQ(out.str(), "Last 12.500Vol 300");
  }
}

// ----- The alerts file -----

class AlertFile : public AlertTest {};

// Load returns 0 when it has read a file and 1 when it falls back to the built-in actions. The
// fallback writes nothing, so there is still no alerts file afterwards.
TEST_F(AlertFile, WithoutAFileExactlyTheBuiltInActionsExist) {
  EXPECT_EQ(g_alertManager.Load(), 1);
  ASSERT_EQ(g_alertManager.GetCount(), 2u);
  auto* sound = dynamic_cast<CBeepAlertConfig*>(g_alertManager.FindAlertConfig(1));
  auto* message = dynamic_cast<CMsgAlertConfig*>(g_alertManager.FindAlertConfig(2));
  ASSERT_TRUE(sound && message);
  EXPECT_EQ(sound->m_kind, kAlertSound);
  EXPECT_EQ(sound->m_options, 17u);
  EXPECT_EQ(sound->m_useDefault, 1);
  EXPECT_TRUE(sound->m_waveFile.IsEmpty());
  EXPECT_EQ(sound->m_name, realtime::builtinActionName(1));
  EXPECT_EQ(message->m_kind, kAlertMessage);
  EXPECT_EQ(message->m_options, 16u);
  EXPECT_EQ(message->m_message.str(), realtime::kDefaultMessageText);
  EXPECT_EQ(message->m_name, realtime::builtinActionName(2));
  EXPECT_FALSE(fs::exists(alertFile()));
}

// Every kind of action goes through the file once with its own fields filled in. The casts after
// loading check that each id comes back as its own class and not just as some CAlertConfig.
TEST_F(AlertFile, SaveAndLoadKeepEveryKindWithItsIdsAndFields) {
  g_alertManager.CreateDefaultActions();
  auto* beep = new CBeepAlertConfig(kAlertSound, "Chime", 1, 1);
  beep->m_waveFile = "sounds\\chime.wav";
  beep->m_useDefault = 0;
  auto* msg = new CMsgAlertConfig(kAlertMessage, "Note", 16, 0);
  msg->m_message = "$(NAME)$(NEWLINE)$(PRICE)";
  auto* exe = new CExeAlertConfig(kAlertProgram, "Run", 17, 0);
  exe->m_program = "C:\\tools\\notify";
  exe->m_parameters = "\"$(SYMBOL)\" -p $(PRICE)";
  exe->m_startDir = "C:\\tools";
  exe->m_runStyle = 2;
  auto* page = new CPageAlertConfig(kAlertPager, "Beeper", 16, 0);
  page->m_subscriber = "ann";
  page->m_message = "ZEV Alert:$(DESCRIPTION)";
  auto* mail = new CEmailAlertConfig(kAlertEmail, "Mail me", 16, 1);
  mail->m_message = "Body $(SYMBOL)";
  mail->m_address = "ann@example.com";
  mail->m_echo = 1;
  for (CAlertConfig* a : std::initializer_list<CAlertConfig*>{beep, msg, exe, page, mail})
    ASSERT_EQ(g_alertManager.AddAlertConfig(a), 1);
  // Names and ids are copied out here so that nothing below needs the old pointers after
  // RemoveAll.
  std::map<uint32_t, std::string> names;
  for (auto& [id, a] : g_alertManager.m_map.entries) names[id] = a->m_name.str();
  ASSERT_TRUE(g_alertManager.Save());
  const uint32_t ids[] = {beep->m_id, msg->m_id, exe->m_id, page->m_id, mail->m_id};

  g_alertManager.RemoveAll();
  EXPECT_EQ(g_alertManager.Load(), 0);
  EXPECT_FALSE(g_alertManager.ReadVersion1());
  // The two built-in actions and the five added here, all read from the file.
  ASSERT_EQ(g_alertManager.GetCount(), 7u);
  for (auto& [id, a] : g_alertManager.m_map.entries) {
    EXPECT_EQ(a->m_id, id);
    EXPECT_EQ(a->m_name.str(), names[id]);
  }
  auto* b = dynamic_cast<CBeepAlertConfig*>(g_alertManager.FindAlertConfig(ids[0]));
  auto* m = dynamic_cast<CMsgAlertConfig*>(g_alertManager.FindAlertConfig(ids[1]));
  auto* x = dynamic_cast<CExeAlertConfig*>(g_alertManager.FindAlertConfig(ids[2]));
  auto* p = dynamic_cast<CPageAlertConfig*>(g_alertManager.FindAlertConfig(ids[3]));
  auto* e = dynamic_cast<CEmailAlertConfig*>(g_alertManager.FindAlertConfig(ids[4]));
  ASSERT_TRUE(b && m && x && p && e);
  EXPECT_EQ(b->m_waveFile.str(), "sounds\\chime.wav");
  EXPECT_EQ(b->m_useDefault, 0);
  EXPECT_EQ(b->m_options, 1u);
  EXPECT_EQ(b->m_disable, 1);
  EXPECT_EQ(m->m_message.str(), "$(NAME)$(NEWLINE)$(PRICE)");
  EXPECT_EQ(x->m_program.str(), "C:\\tools\\notify");
  EXPECT_EQ(x->m_parameters.str(), "\"$(SYMBOL)\" -p $(PRICE)");
  EXPECT_EQ(x->m_startDir.str(), "C:\\tools");
  EXPECT_EQ(x->m_runStyle, 2);
  EXPECT_EQ(p->m_subscriber.str(), "ann");
  EXPECT_EQ(p->m_message.str(), "ZEV Alert:$(DESCRIPTION)");
  EXPECT_EQ(e->m_message.str(), "Body $(SYMBOL)");
  EXPECT_EQ(e->m_address.str(), "ann@example.com");
  EXPECT_EQ(e->m_echo, 1);
  EXPECT_EQ(e->m_disable, 1);
  EXPECT_EQ(e->m_kind, kAlertEmail);
}

// Bytes of an archive, written by hand.
struct Bytes {
  std::string s;
  Bytes& u8(uint8_t v) {
    s += static_cast<char>(v);
    return *this;
  }
  // Numbers go low byte first: 70 as a u32 becomes the bytes 46 00 00 00 in hex.
  Bytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  // One length byte and then the characters, without a terminator. This short form holds only for
  // texts under 255 characters, since the archive uses 0xFF to announce a longer length.
  Bytes& str(const std::string& t) {
    u8(static_cast<uint8_t>(t.size()));
    s += t;
    return *this;
  }
  // How the archive writes a class it meets for the first time: the tag 0xFFFF, schema number 0,
  // the length of the name and the name. A later object of the same class has only the flag 0x8000
  // joined with the class's index, so index 1 gives 0x8001.
  Bytes& newClass(const std::string& name) {
    u16(0xFFFF).u16(0).u16(static_cast<uint16_t>(name.size()));
    s += name;
    return *this;
  }
  // The part that every action in these files begins with. The default magic is the one that
  // loads; a test passes another value to spoil a single action.
  Bytes& base(const std::string& name, int32_t kind, uint32_t id, uint32_t options, int32_t disable,
              uint32_t magic = 0x1E93CA20u) {
    return u32(magic).u32(1).str(name).u32(kind).u32(id).u32(options).u32(disable);
  }
  // What a message action adds after base: the magic again, the value 1 and its text.
  Bytes& message(const std::string& text, uint32_t magic = 0x1E93CA20u) { return u32(magic).u32(1).str(text); }
};

// The stream closes on return, so the file is complete before the caller loads it.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

TEST_F(AlertFile, HandMadeBytesWithTheSecondActionByClassReferenceReadBack) {
  Bytes b;
  // The file starts with its magic, the version and a 16-bit count of actions. Each action is then
  // written as its id followed by the object, so the id stands twice, once as the map's key and
  // once among the object's fields.
  b.u32(0x1E93CA20u).u32(2).u16(2);
  b.u32(70).newClass("CMsgAlertConfig").base("First", 2, 70, 16, 0).message("one $(NAME)");
  // The class took index 1, the first object index 2: the second names class 1.
  b.u32(71).u16(0x8001).base("Second", 2, 71, 17, 1).message("two");
  writeFile(alertFile(), b.s);
  EXPECT_EQ(g_alertManager.Load(), 0);
  ASSERT_EQ(g_alertManager.GetCount(), 2u);
  auto* first = dynamic_cast<CMsgAlertConfig*>(g_alertManager.FindAlertConfig(70));
  auto* second = dynamic_cast<CMsgAlertConfig*>(g_alertManager.FindAlertConfig(71));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->m_name.str(), "First");
  EXPECT_EQ(first->m_message.str(), "one $(NAME)");
  EXPECT_EQ(second->m_name.str(), "Second");
  EXPECT_EQ(second->m_options, 17u);
  EXPECT_EQ(second->m_disable, 1);
  EXPECT_EQ(second->m_message.str(), "two");

  // The program writes the same bytes back.
  ASSERT_TRUE(g_alertManager.Save());
  // Equal bytes hold the writer to the whole layout: the version, the order of the actions, and a
  // class name written once and referred to afterwards.
  EXPECT_EQ(slurp(alertFile()), b.s);
}

// Load keeps the one action of the old file and adds five e-mail templates, 1 + 5 = 6. After a
// save the file no longer reads as version 1, and the count stays at 6 because the templates are
// not added again.
TEST_F(AlertFile, AVersionOneFileGainsTheFiveEmailTemplatesOnce) {
  Bytes b;
  b.u32(0x1E93CA20u).u32(1).u16(1);
  b.u32(9).newClass("CMsgAlertConfig").base("Standard E-Mail", 2, 9, 16, 0).message("mine");
  writeFile(alertFile(), b.s);
  EXPECT_EQ(g_alertManager.Load(), 0);
  EXPECT_TRUE(g_alertManager.ReadVersion1());
  EXPECT_EQ(g_alertManager.GetCount(), 6u);
  const char* names[] = {"AlertMarker E-Mail", "Headline E-Mail", "Quote List E-Mail", "Standard E-Mail",
                         "System Test E-Mail"};
  for (const char* name : names) {
    // Never added to the manager, the probe only supplies the hash of the name. A new id is the
    // first free one after that hash, so it must be greater.
    CAlertConfig probe(0, name, 0, 0);
    bool found = false;
    for (auto& [id, a] : g_alertManager.m_map.entries) {
      auto* mail = dynamic_cast<CEmailAlertConfig*>(a);
      // The cast passes over the user's own action 9, which shares a template's name but is a
      // message action.
      if (!mail || a->m_name != name) continue;
      found = true;
      EXPECT_GT(id, probe.HashName()) << name;
      EXPECT_EQ(a->m_options, 16u);
      EXPECT_TRUE(mail->m_address.IsEmpty());
      EXPECT_EQ(mail->m_echo, 0);
    }
    EXPECT_TRUE(found) << name;
  }
  // The user's own action of the same name stays beside the template.
  EXPECT_NE(dynamic_cast<CMsgAlertConfig*>(g_alertManager.FindAlertConfig(9)), nullptr);
  EXPECT_EQ(dynamic_cast<CEmailAlertConfig*>(g_alertManager.FindAlertConfig(9)), nullptr);

  ASSERT_TRUE(g_alertManager.Save());
  g_alertManager.RemoveAll();
  EXPECT_EQ(g_alertManager.Load(), 0);
  EXPECT_FALSE(g_alertManager.ReadVersion1());
  EXPECT_EQ(g_alertManager.GetCount(), 6u);
}

// The cases fail at different depths: the file's magic, its version, a class name, the magic of
// one action, or the end of the data. Load answers 1 to each of them and leaves only the built-in
// actions 1 and 2.
TEST_F(AlertFile, UnreadableFilesLeaveTheBuiltInsAndAreKeptAsideBeforeTheNextSave) {
  Bytes good;
  // The count promises two actions but only one follows; the cases below either add a second or
  // cut the first short.
  good.u32(0x1E93CA20u).u32(2).u16(2);
  good.u32(70).newClass("CMsgAlertConfig").base("First", 2, 70, 16, 0).message("one");
  const std::string head = good.s;
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  {
    Bytes b;
    b.u32(0x1E93CA20u).u32(3).u16(0);
    cases.push_back({"version 3", b.s});
  }
  {
    // The first action is readable and only the second is spoiled, so this case shows that actions
    // read before the failure are dropped too.
    Bytes b = good;
    b.u32(71).u16(0x8001).base("Second", 2, 71, 16, 0, 0x12345678u).message("two");
    cases.push_back({"bad magic in the second action", b.s});
  }
  {
    Bytes b;
    b.u32(0x1E93CA20u).u32(2).u16(1).u32(5).newClass("CNoSuchAlertConfig").base("X", 2, 5, 16, 0);
    cases.push_back({"unknown class name", b.s});
  }
  // Two bytes less end the file inside the first action's text: its length byte says 3, but only
  // the "o" of "one" is left.
  cases.push_back({"short file", head.substr(0, head.size() - 2)});
  {
    Bytes b;
    // Version and count are valid, so the magic alone must make the load fail.
    b.u32(0x0BADF00Du).u32(2).u16(0);
    cases.push_back({"bad file magic", b.s});
  }
  for (const Case& c : cases) {
    // Both files are removed first, so the ".bad" file compared below can only come from this
    // round's save.
    fs::remove(alertFile());
    fs::remove(alertFile() + ".bad");
    writeFile(alertFile(), c.bytes);
    EXPECT_EQ(g_alertManager.Load(), 1) << c.what;
    EXPECT_TRUE(g_alertManager.LastLoadUnreadable()) << c.what;
    ASSERT_EQ(g_alertManager.GetCount(), 2u) << c.what;
    EXPECT_NE(g_alertManager.FindAlertConfig(1), nullptr);
    EXPECT_NE(g_alertManager.FindAlertConfig(2), nullptr);
    // Untouched until a save, which keeps it aside first.
    EXPECT_EQ(slurp(alertFile()), c.bytes) << c.what;
    ASSERT_TRUE(g_alertManager.Save()) << c.what;
    EXPECT_EQ(slurp(alertFile() + ".bad"), c.bytes) << c.what;
    g_alertManager.RemoveAll();
    // The save wrote the two built-in actions into a new file, which now reads normally.
    EXPECT_EQ(g_alertManager.Load(), 0) << c.what;
    EXPECT_EQ(g_alertManager.GetCount(), 2u);
  }
}

TEST_F(AlertFile, AFailedSaveLeavesTheOldFileAndIsReported) {
  g_alertManager.CreateDefaultActions();
  ASSERT_TRUE(g_alertManager.Save());
  const std::string before = slurp(alertFile());
  // A third action makes the contents to be saved differ from the old file, so finding the old
  // bytes later proves that the failed save left them alone.
  g_alertManager.AddAlertConfig(new CMsgAlertConfig(kAlertMessage, "More", 16, 0));
  // With quiet on, the report of the failed save becomes a line in the event monitor, where the
  // end of this test looks for it.
  SetMsgBoxQuiet(1);
  // The disk fills while the new file is written, then at its rename.
  for (platform::AtomicStep failing : {platform::AtomicStep::Write, platform::AtomicStep::Replace}) {
    // The hook is asked at the steps of the atomic write: an error number makes that step fail,
    // and 0 lets it go on. It lasts for one round of the loop.
    platform::ScopedAtomicFileHook full([&](platform::AtomicStep step, size_t, size_t&) {
      return step == failing ? ENOSPC : 0;
    });
    EXPECT_FALSE(g_alertManager.Save());
    EXPECT_FALSE(g_alertManager.LastSaveError().empty());
    EXPECT_EQ(slurp(alertFile()), before);
  }
  // The hook is gone by now, yet the error text and the old file remain as the last failed save
  // left them.
  EXPECT_FALSE(g_alertManager.LastSaveError().empty());
  EXPECT_EQ(slurp(alertFile()), before);
  const auto lines = eventLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("The alert actions could not be saved"), std::string::npos) << lines.back();
}

TEST_F(AlertFile, RemovedActionsAreNoLongerFoundAndWalksVisitEachOnce) {
  g_alertManager.CreateDefaultActions();
  auto* a = new CMsgAlertConfig(kAlertMessage, "A", 16, 0);
  g_alertManager.AddAlertConfig(a);
  // Read before the removal, because the checks after it need the id without going through the
  // pointer.
  const uint32_t id = a->m_id;
  int seen = 0;
  for (CAlertConfig* c = g_alertManager.GetFirstAlertConfig(); c; c = g_alertManager.GetNextAlertConfig(c->m_id))
    ++seen;
  // The two built-in actions and "A".
  EXPECT_EQ(seen, 3);
  // The second argument names an action to leave out of the search, so an action does not clash
  // with its own name. Case counts: "a" is free although "A" is used.
  EXPECT_TRUE(g_alertManager.IsNameUsed("A", nullptr));
  EXPECT_FALSE(g_alertManager.IsNameUsed("A", a));
  EXPECT_FALSE(g_alertManager.IsNameUsed("a", nullptr));
  EXPECT_EQ(g_alertManager.RemoveAlertConfig(a), 1);
  EXPECT_EQ(g_alertManager.FindAlertConfig(id), nullptr);
  EXPECT_EQ(g_alertManager.GetNextAlertConfig(id), nullptr);
}

}  // namespace
