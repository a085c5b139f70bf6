// Formula and trading-system lists: round trips, older versions, refused files
// and merges.
#include <array>
#include <filesystem>
#include <functional>

#include "shell/app_strings.h"
#include "calendar/date.h"
#include "formula_test_env.h"
#include "platform/vcl/varchiver.h"
#include "platform/win32/profile.h"

namespace fmltest {
namespace {

namespace fs = std::filesystem;

// An object archived under another class's name with a record the test
// writes itself: the hand-made files of older versions.
class Handmade : public VObject {
 public:
  // The class pointer is borrowed; the writer function is moved in and runs later, when the object
  // is archived. Anything it captures by reference must still exist then.
  Handmade(VClass* cls, std::function<void(VArchiver&)> write) : cls_(cls), write_(std::move(write)) {}
  // The archive records the class named here, so on loading the real class has to read whatever
  // write_ produced.
  VClass* iam() const override { return cls_; }
  void putTo(VArchiver& a) override { write_(a); }

 private:
  VClass* cls_;
  std::function<void(VArchiver&)> write_;
};

// Archives the text as a VString object, the form in which the list expects names and
// descriptions. The local string is needed just until putObject has written it.
void putString(VArchiver& a, const char* s) {
  VString v(s);
  a.putObject(&v);
}

// Everything in the entry is allocated with new. Putting the entry into a list hands those objects
// over; an entry kept outside a list has to be released with FormulaList::freeEntry.
FormulaEntry entry(const char* name, const char* description, std::vector<const char*> lines,
                   std::vector<std::array<const char*, 3>> variables = {}) {
  FormulaEntry e;
  e.name = new VString(name);
  e.description = new VString(description);
  e.lines = new VOrdCollect;
  for (const char* l : lines) e.lines->add(new FormulaItem(l));
  e.variables = new VOrdCollect;
  // The three texts go in the constructor's order; the second is the prompt.
  for (const auto& v : variables) e.variables->add(new ParameterItem(v[0], v[1], v[2]));
  return e;
}

std::vector<std::string> namesOf(const FormulaList& l) {
  std::vector<std::string> n;
  for (int32_t i = 0; i < l.count(); ++i) n.push_back(l.nameAt(i)->str());
  return n;
}

std::string lineOf(const FormulaList& l, int32_t i, uint32_t k) {
  // The cast is unchecked, so this holds for entries whose lines are FormulaItem objects, as in a
  // list that has been loaded or built by entry().
  return static_cast<FormulaItem*>(l.formulasAt(i)->at(k))->text.str();
}

// Files go into the program directory below the test's temporary folder, where a FormulaList finds
// them by bare name.
class Lists : public FormulaTest {
 protected:
  // Writes a file of the program directory holding one archived object.
  void writeArchive(const std::string& name, VObject& object) {
    VArchiver a;
    // A failed assertion in a helper leaves just the helper. The test would go on, and its next
    // load would then report the failure again.
    ASSERT_TRUE(a.openWrite(tmp.file("program/" + name)));
    a.putObject(&object);
    ASSERT_TRUE(a.close());
  }
  std::string listFile(const std::string& name) { return tmp.file("program/" + name); }
};

// Saves a list, reads it into a second object and compares the two, then covers repeated loading,
// a failed save and removal.
TEST_F(Lists, CurrentVersionRoundTrip) {
  FormulaList list;
  list.putAt(0, entry("Cross", "Crossing averages", {"mov(c, 10, s)", "mov(c, 30, s)"},
                      {{"Fast", "Fast periods", "10"}, {"Slow", "", "30"}}));
  // Changes the second line in place. The values 2, 1 and 0 all differ from the defaults of -1, -1
  // and 1, so a field lost on the way to the file would show.
  auto* item = static_cast<FormulaItem*>(list.formulasAt(0)->at(1));
  item->lineStyle = 2;
  item->plotKind = 1;
  item->display = 0;
  FormulaEntry noVariables = entry("Plain", "", {"close"});
  // Leaves the entry with a null collection instead of an empty one. Saving must cope with that,
  // and loading gives back an empty collection, as checked below.
  noVariables.variables->free();
  noVariables.variables = nullptr;
  list.putAt(1, noVariables);
  // The list holds entries 0 and 1; asking for the name one past the end gives null.
  EXPECT_EQ(list.nameAt(2), nullptr);
  ASSERT_TRUE(list.save());

  FormulaList back;
  ASSERT_TRUE(back.load()) << back.loadError();
  EXPECT_TRUE(back.isLoaded());
  EXPECT_EQ(back.versionRead(), 6);
  EXPECT_EQ(namesOf(back), (std::vector<std::string>{"Cross", "Plain"}));
  EXPECT_EQ(*back.descriptionAt(0), "Crossing averages");
  ASSERT_EQ(back.formulasAt(0)->count(), 2u);
  const auto* read = static_cast<FormulaItem*>(back.formulasAt(0)->at(1));
  EXPECT_EQ(read->text, "mov(c, 30, s)");
  EXPECT_EQ(read->lineStyle, 2);
  EXPECT_EQ(read->plotKind, 1);
  EXPECT_EQ(read->display, 0);
  ASSERT_EQ(back.variablesAt(0)->count(), 2u);
  EXPECT_TRUE(back.variablesAt(0)->at(0)->isEqual(list.variablesAt(0)->at(0)));
  ASSERT_NE(back.variablesAt(1), nullptr);
  EXPECT_EQ(back.variablesAt(1)->count(), 0u);
  // Loaded once: a second load does not read again.
  fs::remove(listFile("FORMULA.LST"));
  // The file is already gone, so success here can only come from the loaded state. After reset()
  // the same call has to go to the disk and fails, without a message box.
  EXPECT_TRUE(back.load());
  back.reset();
  EXPECT_FALSE(back.load()) << "a missing file";
  EXPECT_TRUE(boxTexts().empty());

  // A file that cannot be written is reported.
  list.putAt(2, entry("Late", "", {"low"}));
  FormulaList elsewhere(tmp.file("no such folder").c_str());
  // The list needs no existing folder to be filled in memory; it is the save that fails.
  elsewhere.putAt(0, entry("X", "", {"close"}));
  EXPECT_FALSE(elsewhere.save());

  // Removing hands the entry's objects back.
  FormulaEntry mine = *list.entryAt(0);
  // The entry was copied before the removal, and that copy holds the pointers to its objects. The
  // list does not free them, so freeEntry does so at the end.
  ASSERT_TRUE(list.removeAt(0));
  EXPECT_EQ(namesOf(list), (std::vector<std::string>{"Plain", "Late"}));
  FormulaList::freeEntry(mine);
}

TEST_F(Lists, OlderVersionsReadWithTheirDefaults) {
  // Version 3: the lines are plain texts, there are no variables.
  Handmade v3(FormulaListCls, [](VArchiver& a) {
    // The header is the tag 979, the version and the number of entries. It announces two, though
    // the second will be dropped.
    a << int32_t(979) << int32_t(3) << int32_t(2);
    putString(a, "Old");
    putString(a, "From version 3");
    VOrdCollect lines;
    VString l1("close"), l2("mov(c, 10, e)");
    lines.add(&l1);
    lines.add(&l2);
    a.putObject(&lines);
    // An entry without its lines is passed over.
    putString(a, "Broken");
    putString(a, "");
    a.putObject(nullptr);
  });
  writeArchive("FORMULA.LST", v3);
  FormulaList list;
  ASSERT_TRUE(list.load()) << list.loadError();
  EXPECT_EQ(list.versionRead(), 3);
  // Dropping the broken entry must not fail the whole load, nor leave an empty place in the list.
  ASSERT_EQ(namesOf(list), (std::vector<std::string>{"Old"}));
  ASSERT_EQ(list.formulasAt(0)->count(), 2u);
  const auto* item = static_cast<FormulaItem*>(list.formulasAt(0)->at(1));
  EXPECT_EQ(item->text, "mov(c, 10, e)");
  EXPECT_EQ(item->lineStyle, -1);
  EXPECT_EQ(item->plotKind, -1);
  EXPECT_EQ(item->display, 1);
  // An entry from a version without variables gets an empty collection, not null, so callers can
  // count it without a test.
  EXPECT_EQ(list.variablesAt(0)->count(), 0u);
  // Saving writes the current version.
  ASSERT_TRUE(list.save());
  FormulaList again;
  ASSERT_TRUE(again.load());
  EXPECT_EQ(again.versionRead(), 6);
  EXPECT_EQ(lineOf(again, 0, 0), "close");

  // Version 4: items (here of item version 1, without the display flag),
  // no variables.
  Handmade itemV1(FormulaItemCls, [](VArchiver& a) {
    // An item has its own tag and version, separate from those of the list around it.
    a << int32_t(79115) << int32_t(1);
    putString(a, "high - low");
    // By the checks below, these are the line style 3 and the plot kind 0. Nothing follows them,
    // so the display flag must take its default of 1.
    a << int32_t(3) << int32_t(0);
  });
  // Captures itemV1 by reference, which works because the archive is written while both objects
  // are still in scope.
  Handmade v4(FormulaListCls, [&](VArchiver& a) {
    a << int32_t(979) << int32_t(4) << int32_t(1);
    putString(a, "Range");
    putString(a, "");
    VOrdCollect lines;
    lines.add(&itemV1);
    a.putObject(&lines);
  });
  writeArchive("FORMULA.LST", v4);
  FormulaList four;
  ASSERT_TRUE(four.load()) << four.loadError();
  item = static_cast<FormulaItem*>(four.formulasAt(0)->at(0));
  EXPECT_EQ(item->text, "high - low");
  EXPECT_EQ(item->lineStyle, 3);
  EXPECT_EQ(item->plotKind, 0);
  EXPECT_EQ(item->display, 1);
  EXPECT_EQ(four.variablesAt(0)->count(), 0u);

  // Version 5: variables after the lines, a missing collection reads empty.
  Handmade v5(FormulaListCls, [](VArchiver& a) {
    a << int32_t(979) << int32_t(5) << int32_t(2);
    for (const char* name : {"WithVars", "NoVars"}) {
      putString(a, name);
      putString(a, "");
      VOrdCollect lines;
      // This line is written by FormulaItem itself, so the version 5 list contains items in their
      // current form: the two versions are read independently.
      FormulaItem l("close * k");
      lines.add(&l);
      a.putObject(&lines);
      // Compared as std::string because == on two char pointers would compare addresses, not text.
      if (std::string(name) == "WithVars") {
        VOrdCollect vars;
        ParameterItem k("k", "Factor", "2");
        vars.add(&k);
        a.putObject(&vars);
      } else {
        // The null still has to be written. The reader expects an object at this position and
        // would otherwise take the next entry's name for the variables.
        a.putObject(nullptr);
      }
    }
  });
  writeArchive("FORMULA.LST", v5);
  FormulaList five;
  ASSERT_TRUE(five.load()) << five.loadError();
  EXPECT_EQ(namesOf(five), (std::vector<std::string>{"WithVars", "NoVars"}));
  ASSERT_EQ(five.variablesAt(0)->count(), 1u);
  EXPECT_EQ(static_cast<ParameterItem*>(five.variablesAt(0)->at(0))->prompt, "Factor");
  ASSERT_NE(five.variablesAt(1), nullptr);
  EXPECT_EQ(five.variablesAt(1)->count(), 0u);
  // Reading an older version is ordinary work and must not bother the user with a message.
  EXPECT_TRUE(boxTexts().empty());
}

// Each case writes FORMULA.LST anew and must leave the list unloaded and empty. What differs is
// whether the user is told.
TEST_F(Lists, FilesThatAreNotListsOfTheKind) {
  const std::string notAList = formula::text(formula::kIdsNotAList, listFile("FORMULA.LST"),
                                             app::idText(formula::kIdsKindFormulas));
  struct Case {
    const char* what;
    std::function<void()> write;
    bool box;
  };
  Handmade wrongTag(FormulaListCls, [](VArchiver& a) { a << int32_t(978) << int32_t(6) << int32_t(0) << int32_t(0); });
  // In version 6 the kind stands between the version and the number of entries. This record says
  // kind 1 with no entries; the tag and version are valid, so the kind alone causes the refusal.
  Handmade systems(FormulaListCls, [](VArchiver& a) { a << int32_t(979) << int32_t(6) << int32_t(1) << int32_t(0); });
  Handmade version2(FormulaListCls, [](VArchiver& a) { a << int32_t(979) << int32_t(2) << int32_t(0); });
  VString otherObject("not a list");
  const Case cases[] = {
      {"wrong tag", [&] { writeArchive("FORMULA.LST", wrongTag); }, true},
      {"a list of trading systems", [&] { writeArchive("FORMULA.LST", systems); }, true},
      {"another object", [&] { writeArchive("FORMULA.LST", otherObject); }, true},
      {"not an archive", [&] { tmp.write("program/FORMULA.LST", "plain text, no archive"); }, true},
      {"version 2", [&] { writeArchive("FORMULA.LST", version2); }, false},
  };
  for (const Case& c : cases) {
    // The boxes of the previous case are cleared, so exactly one box must come from this load.
    boxes.clear();
    c.write();
    FormulaList list;
    EXPECT_FALSE(list.load()) << c.what;
    EXPECT_FALSE(list.isLoaded()) << c.what;
    EXPECT_EQ(list.count(), 0) << c.what;
    if (c.box) {
      ASSERT_EQ(boxTexts().size(), 1u) << c.what;
      EXPECT_EQ(boxes[0].caption, app::idText(formula::kIdsListCaption));
      // For these two the wording is left open, and just the box and its caption are checked. The
      // other cases must name the file and the expected kind.
      if (std::string(c.what) != "not an archive" && std::string(c.what) != "another object") {
        EXPECT_EQ(boxTexts()[0], notAList) << c.what;
      }
    } else {
      EXPECT_TRUE(boxTexts().empty()) << c.what;
    }
  }
  // The same file read as a list of trading systems is fine.
  writeArchive("TRADING.STM", systems);
  FormulaList stm;
  stm.useSystemFile();
  // The bytes are those refused above. Only the expected kind has changed, so the refusal did not
  // lie in the file itself.
  EXPECT_TRUE(stm.load());
}

// The cuts run from a file short by its last byte down to 9 bytes. Even when whole entries precede
// the cut, none of them may stay in the list, and loadError() must say something.
TEST_F(Lists, ATruncatedFileIsRefusedCleanly) {
  FormulaList list;
  for (int i = 0; i < 5; ++i)
    list.putAt(i, entry(("F" + std::to_string(i)).c_str(), "d", {"close", "open"}, {{"k", "p", "1"}}));
  ASSERT_TRUE(list.save());
  const std::string whole = tmp.read("program/FORMULA.LST");
  for (size_t cut : {whole.size() - 1, whole.size() / 2, size_t(20), size_t(9)}) {
    tmp.write("program/FORMULA.LST", whole.substr(0, cut));
    FormulaList back;
    EXPECT_FALSE(back.load()) << cut;
    EXPECT_EQ(back.count(), 0) << cut;
    EXPECT_FALSE(back.loadError().empty()) << cut;
  }
}

// Going through a real file matters: mergeFrom looks at the kind and the version that was read,
// which a list built in memory would not have from a load.
class Merge : public Lists {
 protected:
  // A list read from a file, as merges get them.
  void loadFrom(FormulaList& target, const char* file, std::vector<FormulaEntry> entries, int32_t kind = 0) {
    FormulaList source;
    source.useFile(file, kind);
    // The list takes over the objects of each entry, so the entries passed in must not be freed or
    // used again by the caller.
    for (auto& e : entries) source.putAt(source.count(), e);
    ASSERT_TRUE(source.save());
    target.useFile(file, kind);
    ASSERT_TRUE(target.load()) << target.loadError();
  }
  // Builds the name a displaced entry should get: the dated text, then a counter from 2 on, then a
  // space and the old name. For counter 2 and "Clash" the dated text is followed by ":2 Clash".
  std::string renamed(const std::string& old, int counter = 1) {
    std::string n = formula::text(formula::kIdsRenamedEntry, Date().formatDate(3, 3, 3, '-'));
    if (counter > 1) n += ":" + std::to_string(counter);
    return n + " " + old;
  }
};

// The four merges build on each other: every step starts from the list the previous one left, so
// the indexes below depend on their order.
TEST_F(Merge, EqualEntriesAndNameClashes) {
  FormulaList mine;
  mine.putAt(0, entry("Same", "old text", {"close"}, {{"k", "K", "1"}}));
  mine.putAt(1, entry("Clash", "", {"close"}));

  // Equal but for the description: the description is taken, nothing added.
  FormulaList in1;
  loadFrom(in1, "NEW1.LST", {entry("Same", "new text", {"close"}, {{"k", "K", "1"}})});
  ASSERT_TRUE(mine.mergeFrom(in1));
  EXPECT_EQ(namesOf(mine), (std::vector<std::string>{"Same", "Clash"}));
  EXPECT_EQ(*mine.descriptionAt(0), "new text");
  EXPECT_TRUE(dialogs.empty());

  // A clash answered No keeps both: the old one under the date name.
  dialogAnswer = 0;
  FormulaList in2;
  // Two of the three names clash, with different lines, and one is new. The single question must
  // settle both clashes.
  loadFrom(in2, "NEW2.LST", {entry("Clash", "", {"open"}), entry("Same", "", {"high"}), entry("New", "", {"low"})});
  ASSERT_TRUE(mine.mergeFrom(in2));
  EXPECT_EQ(dialogs, (std::vector<std::string>{"#2041"})) << "asked once";
  // The old entries are renamed where they stand, at 0 and 1, and the incoming ones follow in the
  // order of their file.
  EXPECT_EQ(namesOf(mine), (std::vector<std::string>{renamed("Same"), renamed("Clash"), "Clash", "Same", "New"}));
  EXPECT_EQ(lineOf(mine, 1, 0), "close");
  EXPECT_EQ(lineOf(mine, 2, 0), "open");

  // The date name taken: ":2".
  FormulaList in3;
  loadFrom(in3, "NEW3.LST", {entry("Clash", "", {"volume"})});
  ASSERT_TRUE(mine.mergeFrom(in3));
  // Index 1 already bears the plain dated name, so the "Clash" at index 2 gets the counter. The
  // new one goes to the end, after the five entries present.
  EXPECT_EQ(mine.nameAt(2)->str(), renamed("Clash", 2));
  EXPECT_EQ(mine.nameAt(5)->str(), "Clash");

  // Answered Yes: the clashing entries go, the new one comes.
  dialogAnswer = 1;
  FormulaList in4;
  loadFrom(in4, "NEW4.LST", {entry("Clash", "", {"oi"})});
  ASSERT_TRUE(mine.mergeFrom(in4));
  // The "Clash" at index 5 is removed and the incoming one appended, which brings it to the same
  // place. The renamed entries stay, since their full names are different.
  EXPECT_EQ(namesOf(mine), (std::vector<std::string>{renamed("Same"), renamed("Clash"), renamed("Clash", 2), "Same",
                                                     "New", "Clash"}));
  EXPECT_EQ(lineOf(mine, 5, 0), "oi");
}

TEST_F(Merge, RefusedMerges) {
  FormulaList mine;
  mine.putAt(0, entry("A", "", {"close"}));
  FormulaList systems;
  // The entry name "A" is used on both sides, but the differing kinds must stop the merge before
  // any entry is taken over.
  loadFrom(systems, "SYS.STM", {entry("A", "", {"open"})}, FormulaList::SYSTEMS);
  EXPECT_FALSE(mine.mergeFrom(systems));
  ASSERT_EQ(boxTexts().size(), 1u);
  EXPECT_EQ(boxTexts()[0], formula::text(formula::kIdsKindMismatch, app::idText(formula::kIdsKindSystems),
                                         app::idText(formula::kIdsKindFormulas)));

  Handmade v5(FormulaListCls, [](VArchiver& a) { a << int32_t(979) << int32_t(5) << int32_t(0); });
  writeArchive("OLD.LST", v5);
  FormulaList old;
  old.useFile("OLD.LST", 0);
  // A version 5 list can be loaded, but not merged: the refusal comes from mergeFrom, not from
  // reading.
  ASSERT_TRUE(old.load());
  EXPECT_FALSE(mine.mergeFrom(old));
  // The boxes add up within the test, so the second refusal is the box at index 1.
  ASSERT_EQ(boxTexts().size(), 2u);
  EXPECT_EQ(boxTexts()[1], formula::text(formula::kIdsListTooOld, "OLD.LST", "OLD.LST"));
  EXPECT_EQ(namesOf(mine), (std::vector<std::string>{"A"}));
}

// The names of lists to merge stand in the main settings file, in the section named after the
// application title. These helpers write and read those keys as the start-up code would find them.
class StartUpMerge : public Merge {
 protected:
  void setKey(const char* key, const char* value) {
    // A null value deletes the key, which one test uses to take a list out of the next run.
    WritePrivateProfileString(app::applicationTitle().c_str(), key, value, app::kMainSettingsFile);
  }
  std::string key(const char* key) {
    char buf[128] = {};
    GetPrivateProfileString(app::applicationTitle().c_str(), key, "<none>", buf, sizeof buf, app::kMainSettingsFile);
    return buf;
  }
};

// "Both" exists on each side with different lines, so the merge has to ask. That question is the
// moment at which the backup can be observed.
TEST_F(StartUpMerge, NewListsAreMergedWithABackupFirst) {
  FormulaList mine;
  mine.putAt(0, entry("Mine", "", {"close"}));
  mine.putAt(1, entry("Both", "", {"close"}));
  ASSERT_TRUE(mine.save());
  const std::string before = tmp.read("program/FORMULA.LST");
  {
    FormulaList incoming;
    incoming.useFile("SHIPPED.LST", 0);
    incoming.putAt(0, entry("Shipped", "", {"high"}));
    incoming.putAt(1, entry("Both", "", {"low"}));
    ASSERT_TRUE(incoming.save());
  }
  setKey("NewFormulas", "SHIPPED.LST");
  setKey("NewSystems", "MISSING.STM");
  bool backupSeen = false;
  // Runs while the question is open. The flag stays false if the backup is absent or differs by
  // then, and also if no question is asked.
  onDialog = [&] { backupSeen = tmp.read("program/FORMULA.BK1") == before; };
  dialogAnswer = 1;
  FormulaList::mergeNewLists();
  EXPECT_TRUE(backupSeen) << "the backup is written before the merge asks";
  EXPECT_EQ(tmp.read("program/FORMULA.BK1"), before);
  FormulaList merged;
  ASSERT_TRUE(merged.load());
  // Answered Yes, the user's "Both" is removed, leaving "Mine"; then "Shipped" and the new "Both"
  // are appended.
  EXPECT_EQ(namesOf(merged), (std::vector<std::string>{"Mine", "Shipped", "Both"}));
  // Both keys are gone, the one naming a missing file as well.
  EXPECT_EQ(key("NewFormulas"), "<none>");
  EXPECT_EQ(key("NewSystems"), "<none>");
  // A key naming a file that does not exist must not create an empty list of trading systems.
  EXPECT_FALSE(fs::exists(listFile("TRADING.STM")));
}

TEST_F(StartUpMerge, AnUnreadableListOfTheUserIsLeftAlone) {
  FormulaList mine;
  mine.putAt(0, entry("Mine", "", {"close"}));
  ASSERT_TRUE(mine.save());
  const std::string whole = tmp.read("program/FORMULA.LST");
  // Three bytes off the end are enough to make the load fail. The damaged bytes are kept to
  // compare with the file after the merge attempt.
  tmp.write("program/FORMULA.LST", whole.substr(0, whole.size() - 3));
  const std::string damaged = tmp.read("program/FORMULA.LST");
  {
    FormulaList incoming;
    incoming.useFile("SHIPPED.LST", 0);
    incoming.putAt(0, entry("Shipped", "", {"high"}));
    ASSERT_TRUE(incoming.save());
  }
  setKey("NewFormulas", "SHIPPED.LST");
  FormulaList::mergeNewLists();
  EXPECT_EQ(tmp.read("program/FORMULA.LST"), damaged) << "not saved over";
  ASSERT_EQ(boxTexts().size(), 1u) << boxTexts()[0];
  // The message is formatted with an empty reason, so it ends with the full stop directly.
  // Dropping that leaves the part that comes before any reason.
  std::string start = formula::text(formula::kIdsMergeRefused, "SHIPPED.LST", "FORMULA.LST", "");
  start.pop_back();  // the reason and the full stop follow
  // rfind with position 0 matches at the very start or not at all, so this tests for a prefix.
  EXPECT_EQ(boxTexts()[0].rfind(start, 0), 0u) << boxTexts()[0];
  EXPECT_EQ(key("NewFormulas"), "SHIPPED.LST") << "kept for a later start";

  // Systems: an absent list of the user counts as empty.
  {
    FormulaList incoming;
    incoming.useFile("SHIPPED.STM", FormulaList::SYSTEMS);
    incoming.putAt(0, entry("System", "", {"close > open"}));
    ASSERT_TRUE(incoming.save());
  }
  // Removes the key that the refusal kept. Otherwise the second run would try the damaged formula
  // list again before or after the systems.
  setKey("NewFormulas", nullptr);
  setKey("NewSystems", "SHIPPED.STM");
  FormulaList::mergeNewLists();
  FormulaList stm;
  stm.useSystemFile();
  ASSERT_TRUE(stm.load());
  EXPECT_EQ(namesOf(stm), (std::vector<std::string>{"System"}));
  // There was no earlier file to save, so no backup may appear either.
  EXPECT_FALSE(fs::exists(listFile("TRADING.BK1")));
}

}  // namespace
}  // namespace fmltest
