// The security groups editor, driven as a user: new groups, saving, the
// save question, importing members from a text file, the check buttons.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pickers_env.h"
#include "platform/wincore/commdlg.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/list/securitylist.h"
#include "secmaint/export/editsecgroups.h"
#include "secdb/derived/updateseclistmanager.h"
#include "shell/windows/treelist.h"
#include "studies/dialogs/param_dlg.h"

using platform::DialogSession;

namespace {

// The session's client pointer has no type of its own, so the kind text is checked before the cast
// to VDialog. The dynamic cast then tells the dialogs apart. A null answer means some other
// dialog, or none.
template <class T>
T* dialogOf(DialogSession& s) {
  return s.clientKind && std::string(s.clientKind) == "VDialog" ? dynamic_cast<T*>(static_cast<VDialog*>(s.client))
                                                                 : nullptr;
}

// Opens the editor on a native list of three securities. Each test puts its steps into `work`,
// which runs while the editor is open, and `typedName` is the answer to any dialog that asks for a
// name.
class Groups : public pickertest::PickerTest {
 protected:
  void SetUp() override {
    PickerTest::SetUp();
    // The group list and the last index outlive a single editor, so they are reset here. Otherwise
    // a test would start with the groups or the selection of the one before.
    clearGroupList();
    secmaint::lastGroupIndex = 0;
    list = std::make_unique<SecurityList>(dataDir.c_str(), FORMAT_OWN);
    addNative(list.get(), "A/AAPL0001.SEC", "AAPL", "Apple Inc");
    addNative(list.get(), "I/IBM_0001.SEC", "IBM", "Intl Machines");
    addNative(list.get(), "M/MSFT0001.SEC", "MSFT", "Microsoft");
    list->writeIndex(0);
    directory = VPathString(dataDir);
    // Nested parameter dialogs answer with the name the test gives.
    onDialog = [this](DialogSession& s) -> INT_PTR {
      if (auto* ask = dialogOf<ParamDlg>(s)) {
        ask->edit(0)->putText(typedName.c_str());
        ask->okButton()->click();
        return s.answer();
      }
      if (auto* editor = dialogOf<EditSecGroupsDlg>(s)) {
        if (work) work(*editor, s);
        // Closing an editor with unsaved changes asks a question, so a test that leaves changes
        // behind sets `boxAnswer` to say what happens to them.
        if (!s.ended()) s.click(IDCANCEL);
        if (!s.ended()) s.end(IDCANCEL);  // a save question refused the close
        return s.answer();
      }
      return s.answer();
    };
  }
  void TearDown() override {
    list.reset();
    clearGroupList();
    PickerTest::TearDown();
  }
  // A group file of the data folder with members by symbol.
  std::string writeGroup(const char* name, std::initializer_list<const char*> symbols, int32_t extraId = 0) {
    // `extraId` adds a member by its bare number, which allows a group to hold a security that the
    // list does not know.
    SecurityGroup g;
    g.name = name;
    g.setDirectory((dataDir + "/").c_str());
    for (const char* s : symbols) g.add(int32_t(list->securityId(list->indexOfSymbol(s, 0))));
    if (extraId) g.add(extraId);
    EXPECT_EQ(g.save(nullptr), 1);
    clearGroupList();
    return g.fileName.str();
  }
  // The constructor runs the whole dialog, so `work` and the prepared answers must be set before
  // this call, and the editor is gone once it returns.
  void run() { EditSecGroupsDlg editor(nullptr, list.get(), &directory); }
  uint32_t idOf(const char* symbol) { return list->securityId(list->indexOfSymbol(symbol, 0)); }

  std::unique_ptr<SecurityList> list;
  VPathString directory;
  std::string typedName;
  std::function<void(EditSecGroupsDlg&, DialogSession&)> work;
};

TEST_F(Groups, ANewGroupTakesAFreeFileNameAndSavingWritesItsFileAndItsMembers) {
  // Asked for before the editor runs, while the name is still free. Once the group's file exists,
  // the same question could give another name.
  const std::string expectedFile = SecurityGroup::newFileName("Tech", dataDir);
  typedName = "Tech";
  bool managed = false;
  work = [&](EditSecGroupsDlg& e, DialogSession& s) {
    EXPECT_EQ(e.tree()->count(), 0) << "no group, no rows";
    s.click(secmaint::kIdNewGroup);
    ASSERT_EQ(e.group()->fileName.str(), expectedFile);
    EXPECT_EQ(e.group()->name.str(), "Tech");
    EXPECT_EQ(s.items(secmaint::kIdGroupCombo).size(), 1u);
    ASSERT_EQ(e.tree()->count(), 3);
    managed = e.listManager() != nullptr;
    // A double click on a row toggles its check mark. IBM was not a member, so this adds it and
    // marks the group as changed.
    e.listDoubleClick(list->indexOfSymbol("IBM", 0));
    EXPECT_EQ(e.modified(), 1);
    s.click(secmaint::kIdSaveGroup);
    EXPECT_EQ(e.modified(), 0);
  };
  run();
  EXPECT_TRUE(managed);
  EXPECT_TRUE(std::filesystem::exists(data(expectedFile)));
  std::ifstream members(data("Tech.txt"));
  std::string line;
  std::getline(members, line);
  // The member file ends its lines with a carriage return and a line feed. getline removes only
  // the line feed, so the carriage return is still there.
  EXPECT_EQ(line, "IBM\r");
  SecurityGroup read;
  read.setDirectory((dataDir + "/").c_str());
  ASSERT_TRUE(read.load(expectedFile.c_str()));
  EXPECT_EQ(read.count(), 1u);
  EXPECT_EQ(read.contains(int32_t(idOf("IBM"))), 1);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Groups, ImportChecksRowsBySymbolInAnyCaseThenByName) {
  writeGroup("Empty", {});
  const std::string file = tmp.file("members.txt");
  // The lines cover a symbol in small letters, an empty line, a name with blanks around it and an
  // unknown entry. Only the first and the third find a security, hence the count of 2.
  std::ofstream(file) << "ibm\r\n\r\n   Microsoft  \r\nNOSUCH\r\n";
  onFile = [&](DialogSession& s) {
    s.setText(edt1, file);
    s.click(IDOK);
    return s.answer();
  };
  work = [&](EditSecGroupsDlg& e, DialogSession& s) {
    s.click(secmaint::kIdImportGroup);
    EXPECT_EQ(e.group()->count(), 2u);
    EXPECT_EQ(e.group()->contains(int32_t(idOf("IBM"))), 1);
    EXPECT_EQ(e.group()->contains(int32_t(idOf("MSFT"))), 1);
    EXPECT_EQ(e.selection().checkedCount, 2);
    EXPECT_EQ(e.modified(), 1);
    // The import leaves the group changed, so closing will ask whether to save, and this answers
    // No.
    boxAnswer = [](const platform::ModalRequest&) { return INT_PTR{IDNO}; };
  };
  run();
  EXPECT_EQ(secmaint::groupImportFolder.str(), VPathString(dataDir).directory());
}

TEST_F(Groups, ChangingTheGroupAfterAnEditAsksAndCancelKeepsTheOldEntry) {
  writeGroup("First", {"AAPL"});
  writeGroup("Second", {"MSFT"});
  int asked = 0;
  boxAnswer = [&](const platform::ModalRequest&) {
    ++asked;
    return INT_PTR{IDCANCEL};
  };
  work = [&](EditSecGroupsDlg& e, DialogSession& s) {
    EXPECT_EQ(e.group()->name.str(), "First");
    // Without a change there would be no question when the group is switched, so one member is
    // added first.
    e.listDoubleClick(list->indexOfSymbol("IBM", 0));
    s.select(secmaint::kIdGroupCombo, 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(s.selection(secmaint::kIdGroupCombo), 0) << "Cancel selects the old entry again";
    EXPECT_EQ(e.group()->name.str(), "First");
    EXPECT_EQ(e.modified(), 1);
    // No: the other group is loaded and the change is dropped.
    boxAnswer = [&](const platform::ModalRequest&) {
      ++asked;
      return INT_PTR{IDNO};
    };
    s.select(secmaint::kIdGroupCombo, 1);
    EXPECT_EQ(e.group()->name.str(), "Second");
    EXPECT_EQ(e.modified(), 0);
  };
  run();
  EXPECT_EQ(asked, 2);
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages[0].text.find("First"), std::string::npos) << messages[0].text;
  // The index of the group shown last stays behind after the editor closes: 1 is Second, the entry
  // chosen after the No.
  EXPECT_EQ(secmaint::lastGroupIndex, 1);
}

TEST_F(Groups, SaveAsWithAnEmptyNameSavesNothing) {
  const std::string first = writeGroup("First", {"AAPL"});
  auto groupFiles = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dataDir))
      if (e.path().extension() == ".SGP") ++n;
    return n;
  };
  // The name dialog is confirmed with nothing in it. The editor then holds a group without a name,
  // which both saveGroup and the Save button must refuse to write.
  typedName = "";
  work = [&](EditSecGroupsDlg& e, DialogSession& s) {
    s.click(secmaint::kIdSaveAsGroup);
    EXPECT_EQ(e.group()->name.str(), "");
    EXPECT_EQ(e.saveGroup(), 0);
    s.click(secmaint::kIdSaveGroup);
    boxAnswer = [](const platform::ModalRequest&) { return INT_PTR{IDNO}; };
  };
  run();
  EXPECT_EQ(groupFiles(), 1);
  // Reads the first group from its file again, to show that the nameless copy did not overwrite
  // it.
  SecurityGroup read;
  read.setDirectory((dataDir + "/").c_str());
  ASSERT_TRUE(read.load(first.c_str()));
  EXPECT_EQ(read.name.str(), "First");
}

TEST_F(Groups, UncheckAllOnAnUnfilteredListEmptiesTheGroupAltogether) {
  writeGroup("Wide", {"AAPL", "IBM"}, 987654);
  work = [&](EditSecGroupsDlg& e, DialogSession& s) {
    // Three members but only two checked rows: the id 987654 belongs to no security of the list,
    // so it has no row to check.
    EXPECT_EQ(e.group()->count(), 3u);
    EXPECT_EQ(e.selection().checkedCount, 2);
    s.click(secmaint::kIdUncheckAll);
    EXPECT_EQ(e.group()->count(), 0u) << "also the member the list does not hold";
    EXPECT_EQ(e.selection().checkedCount, 0);
    s.click(secmaint::kIdCheckAll);
    // Again 3, but not the same members as before. These are the list's three securities, and the
    // unknown id does not come back.
    EXPECT_EQ(e.group()->count(), 3u);
    boxAnswer = [](const platform::ModalRequest&) { return INT_PTR{IDNO}; };
  };
  run();
}

}  // namespace
