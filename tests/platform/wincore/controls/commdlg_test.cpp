// The file dialog and the colour chooser, answered through the modal hook
// as a user would work them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/modal.h"
#include "platform/wincore/commdlg.h"
#include "support/test_env.h"

using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;
using platform::ScopedModalResponder;

namespace {

// Label and pattern pairs, each ended by a NUL; the explicit last \0 and the literal's own NUL
// form the empty string that closes the list. The "Text" entry shows that a label need not repeat
// its patterns and that a semicolon joins two of them.
constexpr char kFilter[] = "Charts (*.cht)\0*.cht\0Text\0*.txt;*.lst\0All files\0*.*\0";

// A dialog ended with OK leaves the process in the chosen folder, so the fixture remembers the
// working directory and restores it for the tests that follow.
class FileDialog : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    char buf[4096];
    saved_ = getcwd(buf, sizeof buf) ? buf : "/";
    // The extensions differ in case on purpose: "*.cht" has to find IBM.CHT and "*.lst" Names.LST.
    for (const char* name : {"IBM.CHT", "dell.cht", "notes.txt", "Names.LST"}) tmp.write("charts/" + std::string(name), "x");
    std::filesystem::create_directories(tmp.file("charts/Old"));
    folder_ = tmp.file("charts");
  }
  void TearDown() override {
    if (chdir(saved_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << saved_;
    IsolatedTest::TearDown();
  }
  // The record points into the fixture's own buffers and folder_, so it is good only while the
  // fixture lives, and two records would share one result. Fields not set here stay zero: no hook,
  // no default extension.
  OPENFILENAME record(DWORD flags) {
    OPENFILENAME o{};
    o.lStructSize = sizeof o;
    o.lpstrFilter = kFilter;
    o.nFilterIndex = 1;
    o.lpstrFile = file_;
    o.nMaxFile = sizeof file_;
    o.lpstrFileTitle = title_;
    o.nMaxFileTitle = sizeof title_;
    o.lpstrInitialDir = folder_.c_str();
    o.Flags = flags;
    return o;
  }
  std::string saved_;
  std::string folder_;
  char file_[260] = {};
  char title_[260] = {};
};

}  // namespace

TEST_F(FileDialog, OpenListsTheTypeAndTakesANameInAnyCase) {
  OPENFILENAME o = record(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
  std::vector<std::string> boxes;
  // Runs inside GetOpenFileName, once for the dialog and again, nested within click(IDOK), for the
  // message box the dialog raises. That is why the box is told apart first and boxes is captured
  // by reference.
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    if (r.kind == ModalKind::MessageBox) {
      boxes.push_back(r.text);
      return IDOK;
    }
    EXPECT_EQ(r.kind, ModalKind::FileChooser);
    auto* d = static_cast<DialogSession*>(r.object);
    EXPECT_STREQ(d->clientKind, "OPENFILENAME");
    EXPECT_EQ(d->client, &o);
    EXPECT_EQ(d->caption(), "Open");
    EXPECT_EQ(d->text(stc1), folder_);
    // Sorted without regard to case; by plain character codes "IBM.CHT" would come before
    // "dell.cht".
    EXPECT_EQ(d->items(lst1), (std::vector<std::string>{"dell.cht", "IBM.CHT"}));
    EXPECT_EQ(d->items(lst2), (std::vector<std::string>{"[..]", "[Old]"}));
    EXPECT_FALSE(d->visible(chx1));
    // Another type lists its patterns.
    EXPECT_TRUE(d->select(cmb1, 1));
    EXPECT_EQ(d->items(lst1), (std::vector<std::string>{"Names.LST", "notes.txt"}));
    EXPECT_EQ(d->text(edt1), "*.txt;*.lst");
    // A name that is not there is refused with a message; the dialog stays.
    EXPECT_TRUE(d->setText(edt1, "missing.cht"));
    EXPECT_TRUE(d->click(IDOK));
    EXPECT_FALSE(d->ended());
    EXPECT_TRUE(d->setText(edt1, "ibm.cht"));
    EXPECT_TRUE(d->click(IDOK));
    return d->answer();
  });
  ASSERT_TRUE(GetOpenFileName(&o));
  EXPECT_EQ(boxes.size(), 1u);
  // The result carries the name as it is on disk, not "ibm.cht" as typed.
  EXPECT_EQ(std::string(file_), folder_ + "/IBM.CHT");
  EXPECT_EQ(std::string(title_), "IBM.CHT");
  // For a folder "/t/charts" of 9 characters the slash is at index 9 and the name starts at 10.
  EXPECT_EQ(o.nFileOffset, folder_.size() + 1);
  EXPECT_EQ(std::string(file_ + o.nFileExtension), "CHT");
  // The combo counts from 0 and the record from 1, so entry 1, chosen above, comes back as 2.
  EXPECT_EQ(o.nFilterIndex, 2u);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::filesystem::path(cwd), std::filesystem::path(folder_));
}

TEST_F(FileDialog, FoldersAndPatternsChangeWhatIsListedAndCancelGivesFalse) {
  OPENFILENAME o = record(OFN_HIDEREADONLY);
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    auto* d = static_cast<DialogSession*>(r.object);
    EXPECT_TRUE(d->doubleClick(lst2, 1));  // [Old]
    EXPECT_EQ(d->text(stc1), folder_ + "/Old");
    EXPECT_TRUE(d->items(lst1).empty());
    EXPECT_TRUE(d->doubleClick(lst2, 0));  // [..]
    // A pattern in the name field makes OK list again instead of ending the dialog. Names.LST
    // stays out, which tells this list from that of the "Text" type.
    EXPECT_TRUE(d->setText(edt1, "*.TXT"));
    EXPECT_TRUE(d->click(IDOK));
    EXPECT_FALSE(d->ended());
    EXPECT_EQ(d->items(lst1), (std::vector<std::string>{"notes.txt"}));
    EXPECT_TRUE(d->click(IDCANCEL));
    return d->answer();
  });
  EXPECT_FALSE(GetOpenFileName(&o));
  // Cancel and failure both return FALSE; only a zero error code marks a cancel.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(FileDialog, SaveAsksBeforeReplacingAndAddsTheDefaultExtension) {
  OPENFILENAME o = record(OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY);
  o.lpstrDefExt = "cht";
  int questions = 0;
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    if (r.kind == ModalKind::MessageBox) {
      ++questions;
      // "ibm" gets the default extension and becomes "ibm.cht", which matches the existing IBM.CHT
      // in spite of case, so the question names the file on disk.
      EXPECT_NE(r.text.find("IBM.CHT"), std::string::npos);
      return IDNO;
    }
    auto* d = static_cast<DialogSession*>(r.object);
    EXPECT_EQ(d->caption(), "Save As");
    EXPECT_TRUE(d->setText(edt1, "ibm"));
    EXPECT_TRUE(d->click(IDOK));
    EXPECT_FALSE(d->ended());  // not replaced
    // No new.cht exists, so this name is taken without a second question.
    EXPECT_TRUE(d->setText(edt1, "new"));
    EXPECT_TRUE(d->click(IDOK));
    return d->answer();
  });
  ASSERT_TRUE(GetSaveFileName(&o));
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(std::string(file_), folder_ + "/new.cht");
}

TEST_F(FileDialog, AHookSeesTheRecordAndCanRefuseTheName) {
  struct Seen {
    LPARAM custom = 0;
    int refusals = 0;
  };
  // The hook must be a plain function pointer, so its lambda can capture nothing and reaches its
  // results through a static. The reset below keeps a repeated run from starting with old counts.
  static Seen seen;
  seen = Seen{};
  OPENFILENAME o = record(OFN_ENABLEHOOK | OFN_HIDEREADONLY);
  o.lCustData = 77;
  o.lpfnHook = [](HWND, UINT msg, WPARAM, LPARAM lp) -> UINT_PTR {
    if (msg == WM_INITDIALOG) seen.custom = reinterpret_cast<OPENFILENAME*>(lp)->lCustData;
    // The message number is registered at run time, so it can't be a case label. The name is
    // already in lpstrFile by then, and a non-zero answer keeps the dialog open.
    if (msg == RegisterWindowMessage(FILEOKSTRING)) {
      auto* rec = reinterpret_cast<OPENFILENAME*>(lp);
      // Only charts are taken.
      if (std::strstr(rec->lpstrFile, ".txt")) {
        ++seen.refusals;
        return 1;
      }
    }
    return 0;
  };
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    auto* d = static_cast<DialogSession*>(r.object);
    EXPECT_TRUE(d->setText(edt1, "notes.txt"));
    EXPECT_TRUE(d->click(IDOK));
    EXPECT_FALSE(d->ended());
    EXPECT_TRUE(d->setText(edt1, "dell.cht"));
    EXPECT_TRUE(d->click(IDOK));
    return d->answer();
  });
  ASSERT_TRUE(GetOpenFileName(&o));
  EXPECT_EQ(seen.custom, 77);
  EXPECT_EQ(seen.refusals, 1);
  EXPECT_EQ(std::string(title_), "dell.cht");
}

TEST(ColorChooser, TheColourFieldsGiveTheResultAndTheCustomColoursComeBack) {
  COLORREF custom[16];
  // White in every slot, so that a colour added later stands out.
  for (auto& c : custom) c = RGB(255, 255, 255);
  CHOOSECOLOR cc{};
  cc.lStructSize = sizeof cc;
  cc.rgbResult = RGB(255, 0, 0);
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    EXPECT_EQ(r.kind, ModalKind::ColorChooser);
    auto* d = static_cast<DialogSession*>(r.object);
    EXPECT_EQ(d->text(COLOR_RED), "255");
    EXPECT_EQ(d->text(COLOR_HUE), "0");
    // Luminance runs from 0 to 240; pure red lies midway between its largest part, 255, and its
    // smallest, 0, hence 120.
    EXPECT_EQ(d->text(COLOR_LUM), "120");
    // Each field changes one part and leaves the others: (255, 128, 0), then (0, 128, 0), then (0,
    // 128, 64).
    EXPECT_TRUE(d->setText(COLOR_GREEN, "128"));
    EXPECT_TRUE(d->setText(COLOR_RED, "0"));
    EXPECT_TRUE(d->setText(COLOR_BLUE, "64"));
    EXPECT_TRUE(d->click(COLOR_ADD));
    EXPECT_TRUE(d->savePng(zevtest::artifactDir() + "/colour_chooser.png"));
    EXPECT_TRUE(d->click(IDOK));
    return d->answer();
  });
  ASSERT_TRUE(ChooseColor(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(0, 128, 64));
  // The add button filled the first slot, and the caller's array has it after the dialog closes.
  EXPECT_EQ(custom[0], RGB(0, 128, 64));
}

TEST(ColorChooser, HueLuminanceAndSaturationRoundTrip) {
  // Grey and white are the edge cases: with no saturation they have no hue of their own.
  for (COLORREF c : {RGB(255, 0, 0), RGB(0, 128, 64), RGB(12, 200, 99), RGB(128, 128, 128), RGB(255, 255, 255)}) {
    int h = 0, l = 0, s = 0;
    platform::rgbToHls(c, &h, &l, &s);
    const COLORREF back = platform::hlsToRgb(h, l, s);
    // Whole steps on a 240 scale can't hold all 256 levels, so a few levels of rounding are
    // allowed: grey 128 gives a luminance of about 120.5, which must become a whole number.
    EXPECT_NEAR(GetRValue(back), GetRValue(c), 3);
    EXPECT_NEAR(GetGValue(back), GetGValue(c), 3);
    EXPECT_NEAR(GetBValue(back), GetBValue(c), 3);
  }
}
