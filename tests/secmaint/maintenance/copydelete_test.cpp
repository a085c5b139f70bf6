// Copy and delete driven as a user: the target chosen in the directory
// picker, the confirmation word, Cancel in the progress window and after a
// failed deletion.
#include <gtest/gtest.h>


#include <filesystem>
#include <string>
#include <vector>

#include "maint_env.h"
#include "platform/wincore/commdlg.h"
#include "shell/app_strings.h"
#include "shell/windows/progress.h"

using namespace mainttest;
using namespace secmaint;
namespace fs = std::filesystem;

namespace {

// Drives the Copy and Delete buttons of the maintenance dialog against a list of three securities
// and a target folder below its directory. pickFolder prepares the answer to the directory picker
// and must be called before copyRows, which selects the rows and runs the dialog. Results are
// checked by counting .SEC files on disk and by the messages shown. CtDelete reuses the fixture
// with a MetaStock list whose entries live in memory, so there the remaining entries are checked
// instead of files.
class CopyDelete : public MaintTest {
 protected:
  void SetUp() override {
    MaintTest::SetUp();
    target = data("target");
    fs::create_directories(target);
  }
  // The picker goes into the folder of that name below the list's, or
  // stays where it is for an empty name.
  void pickFolder(const std::string& name) {
    // The name is captured by value because the picker opens only later, after pickFolder has
    // returned.
    onFile = [name](DialogSession& s) {
      if (!name.empty()) {
        const std::vector<std::string> folders = s.items(lst2);
        // The picker shows folders in brackets, so "target" is looked for as "[target]".
        for (size_t k = 0; k < folders.size(); ++k)
          if (folders[k] == "[" + name + "]") s.select(lst2, int(k));
        // This first OK enters the selected folder; the one below accepts the folder the picker is
        // then in. The pump between them lets the picker finish the move.
        s.click(IDOK);
        s.pump();
      }
      s.click(IDOK);
      s.pump();
      return s.answer();
    };
  }
  // Counts through all subfolders, since securities lie in folders by letter, and leaves out files
  // with another extension.
  int filesIn(const std::string& dir) {
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file() && e.path().extension() == ".SEC") ++n;
    return n;
  }
  void copyRows(std::initializer_list<const char*> symbols) {
    work = [&, symbols](SecurityMaintDlg& d, DialogSession& s) {
      d.tree()->deselectItem(-1);
      int32_t last = -1;
      for (const char* sym : symbols) d.tree()->selectItem(last = rowOf(sym));
      d.listSelect(last);
      s.click(kIdCopyButton);
    };
    run();
  }
  std::string target;
};

TEST_F(CopyDelete, TheOwnDirectoryIsRefused) {
  pickFolder("");
  copyRows({"IBM"});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], app::idText(kIdsCopySameDirectory));
  EXPECT_EQ(filesIn(dataDir), 3);
}

TEST_F(CopyDelete, CopyingTwiceMakesTwoSecuritiesAndOverwritesNothing) {
  pickFolder("target");
  const std::string source = sectest::fileBytes(data("I/IBM_0001.SEC"));
  copyRows({"IBM"});
  copyRows({"IBM"});
  EXPECT_EQ(filesIn(target), 2);
  // Opening the target as a list of its own shows that both copies are indexed there, under
  // different file names but with the same symbol.
  SecurityList there(target.c_str(), FORMAT_OWN);
  ASSERT_TRUE(there.readIndex(nullptr));
  ASSERT_EQ(there.count(), 2);
  const std::string first = there.filename(0), second = there.filename(1);
  EXPECT_NE(first, second);
  for (int k = 0; k < 2; ++k) EXPECT_STREQ(there.getSecSymbol(k), "IBM");
  EXPECT_EQ(sectest::fileBytes(data("I/IBM_0001.SEC")), source) << "the source stays";
  EXPECT_EQ(list->count(), 3);
  EXPECT_TRUE(sameDirectory(list->directory().str(), dataDir)) << "the list stays on its directory";
}

TEST_F(CopyDelete, TheSharedSecurityKeepsItsOwnFile) {
  pickFolder("target");
  // A window holds the security while it is copied.
  Security* held = loader.loadListItem(list.get(), rowOf("MSFT"), 0, 0, 0, 1);
  ASSERT_NE(held, nullptr);
  const std::string path = held->filePath.str();
  copyRows({"MSFT"});
  // The copy must leave the held object's path and format alone; otherwise the save below would
  // write to the copy in the target.
  EXPECT_EQ(held->filePath.str(), path);
  EXPECT_EQ(held->formatKind, FORMAT_OWN);
  held->name = "Microsoft Corp";
  EXPECT_EQ(held->save(list.get()), 0);
  EXPECT_EQ(reload("M/MSFT0001.SEC")->name.str(), "Microsoft Corp") << "a later save goes to the source";
  loader.release(held);
  EXPECT_EQ(filesIn(target), 1);
}

TEST_F(CopyDelete, AFailedCopyStopsAndLeavesTheSourceAsItWas) {
  pickFolder("target");
  // The target's temporary file cannot be made where a folder has its name.
  fs::create_directories(target + "/~SecFile.tmp");
  const std::string apple = sectest::fileBytes(data("A/AAPL0001.SEC"));
  Security* held = loader.loadListItem(list.get(), rowOf("AAPL"), 0, 0, 0, 1);
  ASSERT_NE(held, nullptr);
  const std::string path = held->filePath.str();
  // AAPL comes first and fails, so no file in the target also shows that IBM was never started.
  copyRows({"AAPL", "IBM"});
  ASSERT_EQ(messages.size(), 3u) << "the question, the add's own message, then the copy's";
  EXPECT_EQ(messages[2], app::idText(kIdsCopyFailed));
  EXPECT_EQ(filesIn(target), 0) << "the second is not tried";
  EXPECT_EQ(sectest::fileBytes(data("A/AAPL0001.SEC")), apple);
  EXPECT_EQ(held->filePath.str(), path);
  loader.release(held);
}

// Presses Cancel of the copy's status window while the first security is
// written. A message of a window of the test's own posts itself again
// until the status window shows the writing line: the copy's yields empty
// the queue, so the message is there at every one of them, whatever the
// speed of the run.
constexpr UINT kWatchCopy = WM_USER + 77;
// The window procedure is a plain function without access to the fixture, so it reports through
// this global; the test resets it before the run.
bool g_cancelled = false;
LRESULT watchCopyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != kWatchCopy) return DefWindowProc(hwnd, msg, wp, lp);
  HWND w = FindWindow(nullptr, app::idText(kIdsCopyProgressTitle).c_str());
  // The cast gives null for a window of another class with the same title, and the watch then goes
  // on.
  auto* status = w ? dynamic_cast<RankSystemsStatus*>(VWindow::of(w)) : nullptr;
  if (status && status->firstLine()->getText().str() == app::idText(kIdsCopyWriting)) {
    // After Cancel the message is not posted again, which ends the watch.
    status->cancelPressed(nullptr);
    g_cancelled = true;
  } else {
    PostMessage(hwnd, kWatchCopy, 0, 0);
  }
  return 0;
}

TEST_F(CopyDelete, CancelStopsBeforeTheNextSecurity) {
  WNDCLASS wc{};
  wc.lpfnWndProc = watchCopyProc;
  wc.lpszClassName = "ZevCopyWatch";
  RegisterClass(&wc);
  HWND watcher = CreateWindow("ZevCopyWatch", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(watcher);
  g_cancelled = false;
  pickFolder("target");
  // The watch starts when the copy's question is answered, so its first message is already queued
  // before the copying begins.
  boxAnswer = [watcher](const platform::ModalRequest&) -> INT_PTR {
    PostMessage(watcher, kWatchCopy, 0, 0);
    return IDOK;
  };
  copyRows({"AAPL", "IBM", "MSFT"});
  DestroyWindow(watcher);
  EXPECT_TRUE(g_cancelled) << "Cancel was pressed while the first was written";
  EXPECT_EQ(filesIn(target), 1) << "the first is copied, the rest not";
}

TEST_F(CopyDelete, TheWordInLowerCaseWithBlanksDeletesThreeNeighbours) {
  add("B/BBB_0001.SEC", "BBB", "Beta");
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  inputText = "  " + [] {
    std::string w = app::idText(kIdsDeleteWord);
    for (char& c : w) c = char(std::tolower(static_cast<unsigned char>(c)));
    return w;
  }() + " ";
  // The current security is one of those deleted, so the run has to reset it to 0.
  currentSecurity = int(list->securityId(rowOf("IBM")));
  work = [&](SecurityMaintDlg& d, DialogSession& s) {
    // By name: Apple, Beta, Intl Machines, Microsoft; the middle three.
    d.tree()->deselectItem(-1);
    // Neighbouring rows matter because each deletion moves the later ones up: once BBB leaves row
    // 1, IBM is at row 1 and no longer at 2.
    for (const char* sym : {"BBB", "IBM", "MSFT"}) d.tree()->selectItem(rowOf(sym));
    d.listSelect(rowOf("MSFT"));
    s.click(kIdDeleteButton);
  };
  run();
  EXPECT_EQ(list->count(), 1);
  EXPECT_STREQ(list->getSecSymbol(0), "AAPL");
  EXPECT_EQ(filesIn(dataDir), 1);
  EXPECT_EQ(currentSecurity, 0);
}

TEST_F(CopyDelete, AWrongWordDeletesNothing) {
  // The three words share one list: a pass that deleted something would also fail the count of the
  // passes after it.
  for (const char* word : {"", "DELET", "yes"}) {
    inputText = word;
    work = [&](SecurityMaintDlg& d, DialogSession& s) {
      choose(d, {rowOf("IBM")});
      s.click(kIdDeleteButton);
    };
    run();
    EXPECT_EQ(list->count(), 3) << word;
    EXPECT_TRUE(messages.empty());
  }
}

// A CompuTrac/MetaStock list: its index through the stand-in filter, its
// deletions through the filter's hook, which fails for one file.
class CtDelete : public CopyDelete {
 protected:
  void SetUp() override {
    CopyDelete::SetUp();
    ct = tmp.file("ct");
    fs::create_directories(ct);
    pickertest::foreignFolders()[FORMAT_METASTOCK][ct] = {
        {"AA", "Alpha"}, {"BB", "Beta"}, {"CC", "Gamma"}, {"DD", "Delta"}, {"EE", "Epsilon"}};
    ctList = std::make_unique<SecurityList>(ct.c_str(), FORMAT_METASTOCK);
    ASSERT_TRUE(ctList->readIndex(nullptr));
    appSecurityList = ctList.get();
    inputText = app::idText(kIdsDeleteWord);
    // The name is static and outlives a test, so a refusal set by an earlier one is cleared here.
    refused().clear();
  }
  // Static because deleteEntry is handed over as a plain function pointer and has no fixture
  // object to ask.
  static std::string& refused() {
    static std::string file;
    return file;
  }
  // Removes the entry of the file (the list is read again after each).
  static int16_t deleteEntry(const char* path) {
    // Only the file name counts: "BB.DAT" removes the entry with symbol BB. 0 reports a failed
    // deletion, 1 success.
    const std::string name = fs::path(path).filename().string();
    if (name == refused()) return 0;
    for (auto& [dir, entries] : pickertest::foreignFolders()[FORMAT_METASTOCK])
      std::erase_if(entries, [&](const pickertest::Entry& e) { return e.symbol + ".DAT" == name; });
    return 1;
  }
  std::vector<std::string> left() {
    std::vector<std::string> out;
    for (const auto& e : pickertest::foreignFolders()[FORMAT_METASTOCK][ct]) out.push_back(e.symbol);
    return out;
  }
  void deleteRows(std::initializer_list<int32_t> rows) {
    work = [rows](SecurityMaintDlg& d, DialogSession& s) {
      choose(d, rows);
      s.click(kIdDeleteButton);
    };
    run();
  }
  std::string ct;
  std::unique_ptr<SecurityList> ctList;
  secdb::ScopedImportFilterFactory factory{{&pickertest::makeStandIn, nullptr}};
  ScopedForeignFormats formats{{nullptr, &CtDelete::deleteEntry}};
};

TEST_F(CtDelete, ThreeNeighboursAreAllDeleted) {
  // Rows 1 to 3 are BB, CC and DD. After BB is gone the list reads AA, CC, DD, EE, and deleting by
  // the old row 2 would hit DD instead of CC.
  deleteRows({1, 2, 3});
  EXPECT_EQ(left(), (std::vector<std::string>{"AA", "EE"}));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(ctList->count(), 2);
}

TEST_F(CtDelete, CancelAfterAFailedDeletionKeepsTheRest) {
  refused() = "BB.DAT";
  boxAnswer = [](const platform::ModalRequest&) -> INT_PTR { return IDCANCEL; };
  deleteRows({0, 1, 2, 3});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], app::formatMessage(app::idText(kIdsNotDeleted),
                                            {app::fmt::arg(std::string("Beta")), app::fmt::arg(std::string("BB.DAT"))}));
  // AA was deleted before BB failed; Cancel then spares CC and DD, and EE was not selected.
  EXPECT_EQ(left(), (std::vector<std::string>{"BB", "CC", "DD", "EE"}));
}

TEST_F(CtDelete, OkAfterAFailedDeletionGoesOn) {
  refused() = "BB.DAT";
  deleteRows({0, 1, 2, 3});
  EXPECT_EQ(messages.size(), 1u);
  // Going on past BB still removes CC and DD, so only the refused entry and the unselected EE
  // remain.
  EXPECT_EQ(left(), (std::vector<std::string>{"BB", "EE"}));
  EXPECT_EQ(currentSecurity, 0);
}

}  // namespace
