// The directory picker on the file dialog, its listing of a folder's
// securities in every format, and the import dialog's directory list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "pickers_env.h"
#include "platform/base/path.h"
#include "secdb/list/securitylist.h"
#include "secmaint/selection/pathchange.h"
#include "shell/msgbox.h"
#include "support/pictures.h"

using pickertest::foreignFolders;
using platform::DialogSession;

namespace {

// Gives an empty string when getcwd fails, which TearDown takes as nothing to go back to.
std::string currentDirectory() {
  char buf[4096] = {};
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// A format's header line: string 7001 with the format's name.
std::string header(int16_t kind) {
  VString name;
  SecurityList::formatName(kind, name);
  return app::formatMessage(app::idText(secmaint::kIdsFormatLine), {app::fmt::arg(name.gets())});
}

// Numbers run from 0: entries("C", 80) gives C0 to C79, named "Name of C0" to "Name of C79".
std::vector<pickertest::Entry> entries(const char* prefix, int n) {
  std::vector<pickertest::Entry> out;
  for (int k = 0; k < n; ++k) {
    const std::string s = prefix + std::to_string(k);
    out.push_back({s, "Name of " + s});
  }
  return out;
}

// The picker changes the current directory of the whole process, so the fixture notes it before
// each test and goes back afterwards; later tests would otherwise start in another folder.
class Picker : public pickertest::PickerTest {
 protected:
  void SetUp() override {
    PickerTest::SetUp();
    before = currentDirectory();
  }
  void TearDown() override {
    if (!before.empty()) (void)::chdir(before.c_str());
    PickerTest::TearDown();
  }
  // Runs the picker on path; the responder sees the live dialog.
  int16_t pick(VPathString& path, const char* templateName = nullptr) {
    // Starts at a value the tests never expect, so a picker that writes no answer can't pass for a
    // cancel (0) or an OK (1). The constructor runs the dialog and stores the answer through the
    // pointer.
    int16_t result = -1;
    PathChangeDlg picker(&result, nullptr, &path, 0, templateName);
    return result;
  }
  std::string before;
};

// The native names come sorted, Apple before Intl Machines, although IBM was added first. A line
// with one space parts two sections, and TeleChart shows the symbol MSFT where CSI shows names.
TEST_F(Picker, ListsEveryFormatOfAFolderInItsOwnSectionWithoutAWindow) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  addNative(&list, "I/IBM_0001.SEC", "IBM", "Intl Machines");
  addNative(&list, "A/AAPL0001.SEC", "AAPL", "Apple");
  list.writeIndex(0);

  struct Case {
    const char* what;
    std::vector<std::pair<int16_t, std::vector<pickertest::Entry>>> foreign;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"native alone", {}, {header(FORMAT_OWN), "Apple", "Intl Machines"}},
      {"native and CSI",
       {{FORMAT_CSI, {{"GC", "Gold"}, {"SI", "Silver"}}}},
       {header(FORMAT_OWN), "Apple", "Intl Machines", " ", header(FORMAT_CSI), "Gold", "Silver"}},
      {"TeleChart lists symbols",
       {{FORMAT_TELECHART, {{"MSFT", "Microsoft"}}}},
       {header(FORMAT_OWN), "Apple", "Intl Machines", " ", header(FORMAT_TELECHART), "MSFT"}},
  };
  for (const Case& c : cases) {
    // The map is shared and outlives a case; without this, CSI's entries would also turn up in the
    // TeleChart case.
    foreignFolders().clear();
    for (const auto& [kind, names] : c.foreign) foreignFolders()[kind][dataDir] = names;
    std::unique_ptr<SecurityList> own;
    std::vector<std::string> lines;
    EXPECT_TRUE(secmaint::listDirectorySecurities(dataDir, own, lines)) << c.what;
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

TEST_F(Picker, MoreThanSeventySixOfAFormatEndWithTheMarkerAndAnEmptyFolderListsNothing) {
  const std::string csi = tmp.file("csi");
  std::filesystem::create_directories(csi);
  foreignFolders()[FORMAT_CSI][csi] = entries("C", 80);
  std::unique_ptr<SecurityList> own;
  std::vector<std::string> lines;
  ASSERT_TRUE(secmaint::listDirectorySecurities(csi, own, lines));
  // Of 80 entries 76 are listed: the header is at index 0, C0 at 1 and C75 at 76, and the marker
  // at 77 stands for C76 to C79.
  ASSERT_EQ(lines.size(), 1u + 76u + 1u);
  EXPECT_EQ(lines[76], "Name of C75");
  EXPECT_EQ(lines.back(), secmaint::kMoreSecuritiesLine);

  const std::string empty = tmp.file("empty");
  std::filesystem::create_directories(empty);
  // lines still holds the 78 of the folder before, so the check below also shows that a folder
  // without securities clears it.
  EXPECT_FALSE(secmaint::listDirectorySecurities(empty, own, lines));
  EXPECT_TRUE(lines.empty());
}

TEST_F(Picker, TheApplicationListAnswersForItsOwnFolderWithoutReadingIt) {
  // The list is in memory only: nothing of it is on disk.
  SecurityList app(dataDir.c_str(), FORMAT_OWN);
  auto* e = new SecurityListItem;
  e->setSymbol("ONLY");
  e->setName("Only In Memory");
  e->securityId = 7;
  app.addItem(e, 1, 1, 1, 1, 1, 1);
  appSecurityList = &app;
  // This list names the same folder but holds nothing, so a result with one name must come from
  // the application's list. The slash added to the path below must not keep the folders from
  // matching.
  std::unique_ptr<SecurityList> own = std::make_unique<SecurityList>(dataDir.c_str(), FORMAT_OWN);
  std::vector<std::string> lines;
  ASSERT_TRUE(secmaint::listDirectorySecurities(dataDir + "/", own, lines));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "Only In Memory");
  EXPECT_FALSE(std::filesystem::exists(data("SECURITY.IDX")));
}

TEST_F(Picker, TheBoxShowsTheFolderAndTheSameFolderInAnotherCaseLeavesItAsItIs) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  addNative(&list, "I/IBM_0001.SEC", "IBM", "Intl Machines");
  list.writeIndex(0);
  foreignFolders()[FORMAT_CSI][dataDir] = {{"GC", "Gold"}};
  std::vector<std::string> shown, again;
  bool hidden = false;
  onFile = [&](DialogSession& s) {
    shown = s.items(secmaint::kIdSecuritiesBox);
    hidden = !s.visible(1152) && !s.visible(1120) && !s.visible(1136) && !s.visible(1040) && !s.visible(1089);
    // A line of the test's own shows whether the box was filled again.
    SendDlgItemMessage(s.hwnd(), secmaint::kIdSecuritiesBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("kept"));
    // Just the case of the path changes. If the picker took it for another folder, it would fill
    // the box anew and the added line would be gone: six lines with "kept" last mean it did
    // nothing.
    std::string upper = dataDir;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    PathChangeDlg::current()->listSecurities(s.item(secmaint::kIdSecuritiesBox), upper);
    again = s.items(secmaint::kIdSecuritiesBox);
    // The picture of the picker with its securities: the two headers are
    // drawn inside the box.
    const std::string png = zevtest::artifactDir() + "/secmaint_picker.png";
    EXPECT_TRUE(s.savePng(png));
    const zevtest::Picture p = zevtest::loadPng(png);
    EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
    HWND box = s.item(secmaint::kIdSecuritiesBox);
    for (int line : {0, 3}) {
      RECT item{0, 0, 0, 0};
      SendMessage(box, LB_GETITEMRECT, WPARAM(line), reinterpret_cast<LPARAM>(&item));
      // The item's rectangle is relative to the box while the picture shows the dialog, so it is
      // converted; a RECT is passed as its two corner points.
      MapWindowPoints(box, s.hwnd(), reinterpret_cast<POINT*>(&item), 2);
      EXPECT_TRUE(zevtest::holds(p, item, RGB(0, 0, 0), 10)) << "header line " << line;
    }
    s.click(IDCANCEL);
    return s.answer();
  };
  VPathString path(dataDir);
  EXPECT_EQ(pick(path), 0);
  EXPECT_TRUE(hidden);
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[1], "Intl Machines");
  EXPECT_EQ(shown[2], " ");
  EXPECT_EQ(shown[4], "Gold");
  ASSERT_EQ(again.size(), 6u);
  EXPECT_EQ(again.back(), "kept");
}

// The first OK opens the folder because a line is highlighted; relisting takes the highlight away,
// so the second OK accepts the folder now shown and writes it to path.
TEST_F(Picker, OkOpensAHighlightedFolderAndAcceptsTheShownOne) {
  const std::string sub = dataDir + "/sub";
  std::filesystem::create_directories(sub);
  std::vector<std::string> inSub;
  onFile = [&](DialogSession& s) {
    const std::vector<std::string> folders = s.items(lst2);
    int at = -1;
    for (size_t k = 0; k < folders.size(); ++k)
      if (folders[k] == "[sub]") at = int(k);
    EXPECT_GE(at, 0);
    s.select(lst2, at);
    s.click(IDOK);
    s.pump();
    EXPECT_FALSE(s.ended()) << "OK with a folder highlighted opens it";
    EXPECT_TRUE(secmaint::sameDirectory(s.text(stc1), sub)) << s.text(stc1);
    inSub = s.items(secmaint::kIdSecuritiesBox);
    EXPECT_EQ(s.selection(lst2), -1) << "the relisting removes the highlight";
    s.click(IDOK);
    s.pump();
    EXPECT_TRUE(s.ended());
    return s.answer();
  };
  VPathString path(dataDir);
  EXPECT_EQ(pick(path), 1);
  EXPECT_TRUE(secmaint::sameDirectory(path.str(), sub)) << path.str();
  // The folder is empty; listDirectorySecurities yields no lines for such a folder, and the box
  // shows this one line in their place.
  EXPECT_EQ(inSub, std::vector<std::string>{secmaint::kNoSecuritiesLine});
  EXPECT_TRUE(secmaint::sameDirectory(currentDirectory(), dataDir)) << "the current directory is the path as given";
}

// Starting in another folder makes the last check count: the picker itself must have moved to
// dataDir, even though it was cancelled.
TEST_F(Picker, CancelLeavesThePathAndTheCurrentDirectoryIsTheGivenPath) {
  (void)::chdir(tmp.path().c_str());
  onFile = [&](DialogSession& s) {
    s.click(IDCANCEL);
    return s.answer();
  };
  VPathString path(dataDir);
  EXPECT_EQ(pick(path), 0);
  EXPECT_EQ(path.str(), dataDir);
  EXPECT_TRUE(secmaint::sameDirectory(currentDirectory(), dataDir));
}

// The button's text names what the next click does, so an open box reads hide and a folded one
// show. The height is taken after each click, since folding shrinks the window.
TEST_F(Picker, TheShowHideButtonFoldsTheBoxAwayAndBack) {
  int folded = 0, unfolded = 0;
  std::string textFolded, textUnfolded;
  std::vector<std::string> listed;
  onFile = [&](DialogSession& s) {
    // This template starts with the box hidden, and nothing listed in it.
    EXPECT_TRUE(s.items(secmaint::kIdSecuritiesBox).empty());
    RECT r{0, 0, 0, 0};
    s.click(secmaint::kIdShowHideButton);
    s.pump();
    GetWindowRect(s.hwnd(), &r);
    unfolded = r.bottom - r.top;
    textUnfolded = s.text(secmaint::kIdShowHideButton);
    listed = s.items(secmaint::kIdSecuritiesBox);
    s.click(secmaint::kIdShowHideButton);
    GetWindowRect(s.hwnd(), &r);
    folded = r.bottom - r.top;
    textFolded = s.text(secmaint::kIdShowHideButton);
    s.click(IDCANCEL);
    return s.answer();
  };
  VPathString path(dataDir);
  pick(path, "TmplPathChangeDlg");
  EXPECT_GT(unfolded, folded);
  EXPECT_EQ(textFolded, app::idText(secmaint::kIdsShowSecurities));
  EXPECT_EQ(textUnfolded, app::idText(secmaint::kIdsHideSecurities));
  EXPECT_EQ(listed, std::vector<std::string>{secmaint::kNoSecuritiesLine});
}

// box_ has view_ as its parent, so it is made after it and released before it.
class PathList : public Picker {
 protected:
  void SetUp() override {
    Picker::SetUp();
    view_ = std::make_unique<VView>(VFrame::pixels(0, 0, 300, 200), nullptr);
    box_ = std::make_unique<PathListBox>(VFrame::pixels(0, 0, 200, 180), view_.get());
  }
  void TearDown() override {
    box_.reset();
    view_.reset();
    ::unsetenv("ZEV_DRIVE_X");
    Picker::TearDown();
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (int k = 0; k < box_->count(); ++k) {
      VString s;
      box_->getString(k, s);
      out.push_back(s.str());
    }
    return out;
  }
  std::unique_ptr<VView> view_;
  std::unique_ptr<PathListBox> box_;
};

// ZEV_DRIVE_X gives the folder that stands for drive x:, so it is set before the path is tried.
// The list shows folders as "[inside]" and drives as "[-x-]", and the move also changes the
// current directory.
TEST_F(PathList, ABareDriveListsItsRootAndAFileOrNothingAnswersNought) {
  const std::string root = tmp.file("xroot");
  std::filesystem::create_directories(root + "/inside");
  ::setenv("ZEV_DRIVE_X", root.c_str(), 1);
  std::ofstream(root + "/file.txt") << "x";

  VPathString drive("x:");
  ASSERT_EQ(box_->changeToPath(&drive), 1);
  const std::vector<std::string> shown = lines();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "[inside]"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "[-x-]"), shown.end());
  EXPECT_TRUE(secmaint::sameDirectory(currentDirectory(), root));

  struct Case {
    std::string path;
  };
  // A file, an empty path and a missing folder are all refused with 0, and the list must still
  // hold the lines of the drive.
  for (const Case& c : {Case{root + "/file.txt"}, Case{""}, Case{root + "/missing"}}) {
    VPathString p(c.path);
    EXPECT_EQ(box_->changeToPath(&p), 0) << c.path;
  }
  EXPECT_EQ(lines(), shown) << "a refused path lists nothing";
}

// Undoes the notation of the list: "[-x-]" loses brackets and dashes and gains a colon, "[sub]"
// loses its brackets, and a plain name stays as it is. With no line selected the answer is null.
TEST_F(PathList, TheSelectedEntryBecomesAPath) {
  struct Case {
    const char* entry;
    const char* path;
  };
  const Case cases[] = {{"[-x-]", "x:"}, {"[sub]", "sub"}, {"[..]", ".."}, {"plain", "plain"}};
  EXPECT_EQ(box_->selectedPath(), nullptr);
  for (const Case& c : cases) {
    box_->clearList();
    box_->appendString(c.entry);
    box_->selectItem(0);
    VPathString* p = box_->selectedPath();
    ASSERT_NE(p, nullptr) << c.entry;
    EXPECT_EQ(p->str(), c.path) << c.entry;
  }
}

}  // namespace
