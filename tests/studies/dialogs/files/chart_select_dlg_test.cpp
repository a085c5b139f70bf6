// The chart file dialogs: Open Chart's description list over chart files
// that the chart code wrote (marks, unreadable files, the filter's split),
// Delete Files (No keeps, Yes deletes and lists again with the dialog
// open), the end-of-day refusal, the system directory start, and Save with
// its kinds, descriptions and replace questions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "chart/chartmdi.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/modal.h"
#include "platform/wincore/commdlg.h"
#include "platform/wincore/controls.h"
#include "platform/wincore/dialog.h"
#include "shell/app_strings.h"
#include "shell/checked_format.h"
#include "studies/dialogs/chart_select_dlg.h"
#include "studies/dialogs/view_period_dlg.h"
#include "support/pictures.h"
#include "support/test_env.h"

using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;

namespace fs = std::filesystem;

namespace {

// Each entry is a shown text and its pattern, split at the string's last character, here '|'. The
// two texts fill cmb1 in this order, so index 0 is the *.cht type.
constexpr char kFilter[] = "Chart files (*.cht)|*.cht|All files (*.*)|*.*|";
// The order matters: charts are entry 0 and templates entry 1, and the save test expects cmb1 at 1
// once the template radio is clicked.
constexpr char kSaveFilter[] = "Chart files (*.cht)|*.cht|Chart templates (*.tpl)|*.tpl|All files (*.*)|*.*|";

// A chart file as the chart code writes it, with its two content flags.
void writeChart(const std::string& path, const std::string& description, int systemTest = 0, int markers = 0) {
  {
    // The window lives only in this block, so it is gone before the file is opened again below to
    // set the flags.
    ChartMdi w;
    std::strncpy(w.description, description.c_str(), sizeof w.description - 1);
    // An ASSERT in a helper returns from the helper alone: the failure is recorded, but the
    // calling test runs on.
    ASSERT_TRUE(w.writeChartFile(path.c_str())) << path;
  }
  // The file as written already holds two zero flags, so there is nothing to patch.
  if (!systemTest && !markers) return;
  // The flags follow the 200 description bytes and the security count,
  // each a tagged 32-bit value; a chart without plots writes them 0.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  // The iterators read through the stream's buffer and do not touch its state bits, so the stream
  // is still good for writing without a clear(). The seekp below also makes the switch from
  // reading to writing valid.
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  // This takes the first match, so the description must not be empty and must not also occur in
  // the bytes before it.
  const size_t at = bytes.find(description);
  ASSERT_NE(at, std::string::npos);
  // A tagged value is 5 bytes, the letter and 4 of data. With the description at 10, the count's
  // tag is at 210, the first flag's tag at 215 with its data at 216, and the second's tag at 220
  // with its data at 221.
  const size_t flags = at + 200 + 5;
  // Both tags are checked before a byte is written, so a changed file layout fails here instead of
  // giving a damaged chart that fails somewhere else.
  ASSERT_EQ(bytes[flags], 'L');
  ASSERT_EQ(bytes[flags + 5], 'L');
  const int32_t values[2] = {systemTest, markers};
  f.seekp(std::streamoff(flags + 1));
  f.write(reinterpret_cast<const char*>(&values[0]), 4);
  f.seekp(std::streamoff(flags + 6));
  f.write(reinterpret_cast<const char*>(&values[1]), 4);
}

using FileHandler = std::function<INT_PTR(DialogSession&)>;

// Answers the file dialog with the test's handler and message boxes with
// the queued answers (OK when none), keeping what each box said.
class Responder {
 public:
  // The lambda works on this object's members through the captured pointer. A message box is
  // recorded before its answer is picked, so boxes also holds those that got the default OK.
  Responder()
      : scoped_([this](const ModalRequest& r) -> INT_PTR {
          if (r.kind == ModalKind::MessageBox) {
            boxes.push_back(r.text);
            if (answers.empty()) return IDOK;
            const INT_PTR a = answers.front();
            answers.pop_front();
            return a;
          }
          // Without a handler the chooser falls through to IDCANCEL, so an unexpected file dialog
          // closes instead of waiting for input.
          if (r.kind == ModalKind::FileChooser && DialogSession::isSession(r.object) && file) {
            ++dialogs;
            return file(*static_cast<DialogSession*>(r.object));
          }
          return IDCANCEL;
        }) {}
  // Kept after use, unlike the queued answers: each file dialog opened while this responder lives
  // gets the same handler.
  FileHandler file;
  std::vector<std::string> boxes;
  // Taken from the front, one for each box. Tests set it right before the click that raises the
  // question, because an earlier box would use the answer up.
  std::deque<INT_PTR> answers;
  int dialogs = 0;

 private:
  // Declared last, so it is set up after the members its lambda uses and taken down before them.
  platform::ScopedModalResponder scoped_;
};

// Gives each test its own charts folder and puts back the process-wide state the dialogs depend
// on: the description cache, the end-of-day check, the save kind and the working directory.
class ChartSelect : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    char buf[4096];
    // The dialogs change the working directory when they take a file, so the old one is kept for
    // TearDown, with the root as a fallback.
    saved_ = getcwd(buf, sizeof buf) ? buf : "/";
    folder = tmp.file("charts");
    fs::create_directories(folder);
    // Descriptions cached by an earlier test must not stand in for reading this test's files, as
    // one test counts the header reads.
    chartselect::clearDescriptionCache();
    studies::setEndOfDayCheck([] { return false; });
    // Kind 1 is a chart and 0 a template. The dialog stores the user's choice, so a save test that
    // ends on 0 would otherwise change how the next one starts.
    chartselect::setSaveKind(1);
  }
  void TearDown() override {
    studies::setEndOfDayCheck(nullptr);
    // Done before the base class tears down, so that this does not happen with the process still
    // inside the test's folder.
    if (chdir(saved_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << saved_;
    IsolatedTest::TearDown();
  }
  // Covers the four combinations of the two flags, plus one file that matches the pattern but is
  // no chart and one that does not match. Listed by name the rows are A, B, BAD, C, D, so row 3 is
  // C.CHT although it was written third.
  void writeFolder() {
    writeChart(folder + "/A.CHT", "Alpha");
    writeChart(folder + "/B.CHT", "Beta", 1, 0);
    writeChart(folder + "/C.CHT", "Gamma", 1, 1);
    writeChart(folder + "/D.CHT", "Delta", 0, 1);
    tmp.write("charts/BAD.CHT", "not a chart at all");
    tmp.write("charts/notes.txt", "x");
  }
  std::string s(UINT id) { return app::loadString(id); }
  std::string saved_;
  std::string folder;
};

// The result ends in a space, so marks("x") + "Beta" reads "(x) Beta".
std::string marks(const std::string& inner) { return "(" + inner + ") "; }

}  // namespace

TEST(ChartSelectText, TheFilterSplitsOnItsLastCharacterAndPatternsComeFromTheEntry) {
  // The length is given because the text holds NULs and would otherwise end at the first. The four
  // parts with their separators take 8 + 4 + 2 + 4 = 18 bytes, and two more NULs end the list,
  // which makes 20.
  EXPECT_EQ(chartselect::prepareFilter("A (*.a)|*.a|B|*.b|"), std::string("A (*.a)\0*.a\0B\0*.b\0\0\0", 20));
  // Any last character separates, also one the text uses elsewhere.
  EXPECT_EQ(chartselect::prepareFilter("X;*.x;"), std::string("X\0*.x\0\0\0", 8));
  // A filter longer than the old 256-byte buffer is taken whole.
  const std::string longName(400, 'n');
  // The separator at index 400 has become a NUL, so the pattern starts at 401.
  const std::string prepared = chartselect::prepareFilter(longName + "|*.cht|");
  EXPECT_EQ(prepared.substr(0, 400), longName);
  EXPECT_EQ(prepared.substr(401, 5), "*.cht");
  EXPECT_EQ(chartselect::patternOfEntry("Chart files (*.cht)"), "*.cht");
  // Without parentheses there is no pattern in the text. The dialog then falls back on the
  // filter's own pattern, which a delete test below checks.
  EXPECT_EQ(chartselect::patternOfEntry("Charts"), "");
}

TEST_F(ChartSelect, OpenListsEachFilesDescriptionWithItsMarksAndGivesTheChosenName) {
  writeFolder();
  Responder r;
  std::vector<std::string> descriptions, files, types;
  // Runs inside openChartFile while the dialog is up. The controls can only be read here, so their
  // contents are copied out and compared after the call returns.
  r.file = [&](DialogSession& d) -> INT_PTR {
    types = d.items(cmb1);
    files = d.items(lst1);
    descriptions = d.items(chartselect::kDescriptionList);
    // The standard file list is hidden but still filled, and its rows run parallel to the
    // description list's. That is how a chosen description leads to a file name.
    EXPECT_FALSE(d.visible(lst1));
    EXPECT_TRUE(d.visible(chartselect::kDescriptionList));
    EXPECT_EQ(d.caption(), "Pick one");
    // The picture: one written row per file, nothing below the last.
    const zevtest::Picture pic = [&] {
      const std::string path = zevtest::artifactDir() + "/chart_select_open.png";
      EXPECT_TRUE(d.savePng(path));
      return zevtest::loadPng(path);
    }();
    EXPECT_TRUE(zevtest::notBlank(pic)) << pic.error;
    RECT list;
    GetWindowRect(d.item(chartselect::kDescriptionList), &list);
    // GetWindowRect gives screen coordinates. The two points of the rectangle are moved into the
    // dialog's client area, where the picture is probed.
    MapWindowPoints(nullptr, d.hwnd(), reinterpret_cast<POINT*>(&list), 2);
    const int row = static_cast<int>(SendDlgItemMessage(d.hwnd(), chartselect::kDescriptionList, LB_GETITEMHEIGHT, 0, 0));
    EXPECT_GT(row, 4);
    for (int i = 0; i <= 5; ++i) {
      // Each band is one row high and starts 2 pixels below the list's top: with rows of 16, band
      // 3 runs from top + 50 to top + 66. Band 5 is the first one under the five files and must
      // hold no text.
      const RECT band{list.left + 3, list.top + 2 + i * row, list.left + 120, list.top + 2 + (i + 1) * row};
      if (i < 5) EXPECT_TRUE(zevtest::holds(pic, band, RGB(0, 0, 0), 10)) << "row " << i;
      else EXPECT_FALSE(zevtest::holds(pic, band, RGB(0, 0, 0), 1)) << "below the rows";
    }
    // A line names the file at its index.
    EXPECT_TRUE(d.select(chartselect::kDescriptionList, 3));
    EXPECT_EQ(d.text(edt1), files.at(3));
    // The total is 5 and not 6 because notes.txt does not match the pattern.
    EXPECT_EQ(d.text(chartselect::kCountText), "1 of 5 selected");
    EXPECT_TRUE(d.doubleClick(chartselect::kDescriptionList, 3));
    d.pump();
    return d.answer();
  };
  ChartSelectDlg dialog(nullptr, chartselect::kHelpOpenChart);
  const VString dir(folder.c_str()), filter(kFilter), title("Pick one");
  VString name;
  // The name comes back twice, in the caller's VString and as a new object the caller must delete.
  // A cancelled dialog gives a null pointer.
  VString* chosen = dialog.openChartFile(&dir, &name, &filter, &title);
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(chosen->gets(), "C.CHT");
  EXPECT_STREQ(name.gets(), "C.CHT");
  delete chosen;
  // Taking a file leaves the process in the chosen folder, so the bare name above is enough to
  // open it.
  EXPECT_EQ(fs::path(fs::current_path()), fs::path(folder));
  EXPECT_EQ(types, (std::vector<std::string>{"Chart files (*.cht)", "All files (*.*)"}));
  EXPECT_EQ(files, (std::vector<std::string>{"A.CHT", "B.CHT", "BAD.CHT", "C.CHT", "D.CHT"}));
  const std::string sys = s(chartselect::kIdsMarkSystem), alerts = s(chartselect::kIdsMarkAlerts);
  // In the order of the files above, so BAD.CHT's text stands third, between Beta and Gamma.
  EXPECT_EQ(descriptions, (std::vector<std::string>{"Alpha", marks(sys) + "Beta", s(chartselect::kIdsNotAChart),
                                                    marks(sys + ", " + alerts) + "Gamma", marks(alerts) + "Delta"}));
}

TEST_F(ChartSelect, EndOfDayProcessingTakesNoFileAndNoFolderStartsInTheSystemDirectory) {
  writeFolder();
  // Replaces the check from SetUp, which answers false; TearDown removes it again.
  studies::setEndOfDayCheck([] { return true; });
  Responder r;
  std::string shown;
  r.file = [&](DialogSession& d) -> INT_PTR {
    shown = d.text(stc1);
    EXPECT_TRUE(d.setText(edt1, "A.CHT"));
    EXPECT_TRUE(d.click(IDOK));
    EXPECT_FALSE(d.ended()) << "no file is taken while the server processes its data";
    EXPECT_TRUE(d.click(IDCANCEL));
    return d.answer();
  };
  ChartSelectDlg dialog(nullptr, chartselect::kHelpOpenChart);
  const VString filter(kFilter);
  // The null result comes from the Cancel at the end of the handler. The OK before it only raised
  // the box checked next.
  EXPECT_EQ(dialog.openChartFile(nullptr, nullptr, &filter, nullptr), nullptr);
  ASSERT_EQ(r.boxes.size(), 1u);
  EXPECT_EQ(r.boxes[0], s(chartselect::kIdsEndOfDay));
  char system[4096] = {};
  GetSystemDirectory(system, sizeof system);
  // Both sides are resolved first, so a link or another spelling of the same directory does not
  // count as a difference.
  EXPECT_EQ(fs::weakly_canonical(shown), fs::weakly_canonical(system));
}

TEST_F(ChartSelect, DeleteAsksAndOnYesDeletesAndListsTheFolderAgainWithTheDialogOpen) {
  writeFolder();
  Responder r;
  std::vector<std::string> after;
  r.file = [&](DialogSession& d) -> INT_PTR {
    // The delete use keeps the standard button ids and changes their captions, so the tests still
    // click IDOK to delete.
    EXPECT_EQ(d.text(IDOK), s(chartselect::kIdsDeleteButton));
    EXPECT_EQ(d.text(IDCANCEL), s(chartselect::kIdsClose));
    EXPECT_TRUE(d.select(chartselect::kDescriptionList, 1));
    EXPECT_EQ(d.text(edt1), "B.CHT");
    r.answers = {IDNO};
    EXPECT_TRUE(d.click(IDOK));
    d.pump();
    EXPECT_FALSE(d.ended());
    EXPECT_TRUE(fs::exists(folder + "/B.CHT")) << "No keeps the file";
    r.answers = {IDYES};
    EXPECT_TRUE(d.click(IDOK));
    d.pump();
    EXPECT_FALSE(d.ended()) << "the dialog stays open on this system";
    // The name line goes back to the pattern taken from the parentheses of "Chart files (*.cht)",
    // so the deleted name does not stay behind to be deleted again.
    EXPECT_EQ(d.text(edt1), "*.cht");
    after = d.items(chartselect::kDescriptionList);
    EXPECT_EQ(d.items(lst1), (std::vector<std::string>{"A.CHT", "BAD.CHT", "C.CHT", "D.CHT"}));
    EXPECT_TRUE(d.click(IDCANCEL));
    return d.answer();
  };
  // The question names the file. It is expected twice below, once for the No and once for the Yes.
  const std::string question = app::fmt::formatArgs(s(chartselect::kIdsDeleteQuestion), 0, "B.CHT").text;
  ChartSelectDlg dialog(nullptr, chartselect::kHelpDeleteFiles);
  const VString dir(folder.c_str()), filter(kFilter);
  // Null even though a file was deleted: deleting happens inside the dialog, which is then left by
  // Cancel.
  EXPECT_EQ(dialog.browseChartFiles(&dir, nullptr, &filter, nullptr), nullptr);
  EXPECT_FALSE(fs::exists(folder + "/B.CHT"));
  EXPECT_EQ(r.boxes, (std::vector<std::string>{question, question}));
  const std::string sys = s(chartselect::kIdsMarkSystem), alerts = s(chartselect::kIdsMarkAlerts);
  EXPECT_EQ(after, (std::vector<std::string>{"Alpha", s(chartselect::kIdsNotAChart), marks(sys + ", " + alerts) + "Gamma",
                                             marks(alerts) + "Delta"}));
}

TEST_F(ChartSelect, DeleteOfAnEntryWithoutAParenthesisedPatternListsTheTypesOwnPattern) {
  writeChart(folder + "/A.CHT", "Alpha");
  writeChart(folder + "/B.CHT", "Beta");
  Responder r;
  r.file = [&](DialogSession& d) -> INT_PTR {
    EXPECT_TRUE(d.select(chartselect::kDescriptionList, 0));
    r.answers = {IDYES};
    EXPECT_TRUE(d.click(IDOK));
    d.pump();
    // patternOfEntry("Charts") is empty, so the pattern half of the filter is used, with its
    // capitals as written there.
    EXPECT_EQ(d.text(edt1), "*.CHT");
    EXPECT_EQ(d.items(lst1), std::vector<std::string>{"B.CHT"});
    EXPECT_TRUE(d.click(IDCANCEL));
    return d.answer();
  };
  ChartSelectDlg dialog(nullptr, chartselect::kHelpDeleteFiles);
  const VString dir(folder.c_str()), filter("Charts|*.CHT|");
  EXPECT_EQ(dialog.browseChartFiles(&dir, nullptr, &filter, nullptr), nullptr);
  EXPECT_FALSE(fs::exists(folder + "/A.CHT"));
}

// ----- Save ------------------------------------------------------------------------------------

namespace {

// What one save gives back. The test must delete chosen itself.
struct SaveRun {
  VString* chosen = nullptr;
  VString name, description;
};

}  // namespace

TEST_F(ChartSelect, SaveWithoutANameGivesTheKindsBareSuffix) {
  struct Case {
    const char* what;
    int16_t kind;
    bool button;  // the default-name button, else OK with the name emptied
    const char* expected;
  };
  const Case cases[] = {
      {"chart, button", 1, true, "CHT"},
      {"template, button", 0, true, "TPL"},
      {"chart, emptied name", 1, false, "CHT"},
      {"template, emptied name", 0, false, "TPL"},
  };
  writeChart(folder + "/A.CHT", "Alpha");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the dialog is made, because the dialog reads the kind to decide which radio
    // starts out checked.
    chartselect::setSaveKind(c.kind);
    Responder r;
    r.file = [&](DialogSession& d) -> INT_PTR {
      d.pump();
      EXPECT_EQ(d.checked(c.kind ? chartselect::kChartRadio : chartselect::kTemplateRadio), UINT(BST_CHECKED));
      EXPECT_FALSE(d.visible(lst1));
      // A description is needed first: an empty one is refused, as a later test shows.
      EXPECT_TRUE(d.setText(chartselect::kDescriptionEdit, "My chart"));
      if (c.button) {
        EXPECT_TRUE(d.click(chartselect::kDefaultNameButton));
      } else {
        // OK is disabled until something is chosen or typed. Typing a name enables it, and
        // emptying the line afterwards leaves it enabled, which is how OK can be clicked without a
        // name.
        EXPECT_TRUE(d.setText(edt1, "typed"));
        EXPECT_TRUE(d.enabled(IDOK));
        EXPECT_TRUE(d.setText(edt1, ""));
        EXPECT_TRUE(d.click(IDOK));
      }
      return d.answer();
    };
    SaveRun run;
    ChartSelectDlg dialog(nullptr, chartselect::kHelpSaveChart);
    const VString dir(folder.c_str()), filter(kSaveFilter);
    run.chosen = dialog.saveChartFile(&dir, &run.name, &filter, nullptr, &run.description);
    ASSERT_NE(run.chosen, nullptr);
    // The suffix comes without a dot or a stem, so a caller can tell that no name was given.
    EXPECT_STREQ(run.chosen->gets(), c.expected);
    EXPECT_STREQ(run.description.gets(), "My chart");
    EXPECT_TRUE(r.boxes.empty());
    delete run.chosen;
  }
}

TEST_F(ChartSelect, ATypedNameTakesTheKindsExtensionAndSavesInAnEmptyFolder) {
  Responder r;
  std::string label;
  r.file = [&](DialogSession& d) -> INT_PTR {
    d.pump();
    EXPECT_TRUE(d.items(chartselect::kDescriptionList).empty());
    EXPECT_FALSE(d.enabled(IDOK)) << "nothing chosen or typed yet";
    EXPECT_TRUE(d.setText(edt1, "weekly.dat"));
    EXPECT_TRUE(d.enabled(IDOK)) << "a typed name is enough";
    EXPECT_TRUE(d.click(chartselect::kTemplateRadio));
    d.pump();
    label = d.text(chartselect::kKindLabel);
    // Changing the kind replaces the extension the user typed, .dat, and moves the type box to the
    // matching entry.
    EXPECT_EQ(d.text(edt1), "weekly.TPL");
    EXPECT_EQ(d.selection(cmb1), 1);
    // The description is limited to 255 characters.
    EXPECT_TRUE(d.setText(chartselect::kDescriptionEdit, std::string(300, 'd')));
    EXPECT_EQ(d.text(chartselect::kDescriptionEdit).size(), 255u);
    EXPECT_TRUE(d.click(IDOK));
    return d.answer();
  };
  ChartSelectDlg dialog(nullptr, chartselect::kHelpSaveChart);
  const VString dir(folder.c_str()), filter(kSaveFilter);
  VString name, description;
  VString* chosen = dialog.saveChartFile(&dir, &name, &filter, nullptr, &description);
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(chosen->gets(), "weekly.TPL");
  EXPECT_STREQ(name.gets(), "weekly.TPL");
  EXPECT_EQ(std::string(description.gets()), std::string(255, 'd'));
  EXPECT_EQ(label, s(chartselect::kIdsTemplateLabel));
  // SetUp started from 1, so the 0 can only come from the click on the template radio.
  EXPECT_EQ(chartselect::saveKind(), 0) << "the kind is kept for the next time";
  EXPECT_EQ(fs::path(fs::current_path()), fs::path(folder));
  delete chosen;
}

TEST_F(ChartSelect, SavingOverAnExistingFileAsksAndNoKeepsTheDialog) {
  writeChart(folder + "/A.CHT", "Alpha");
  // Has the chart extension but no chart content, so the replace question has no description to
  // name it by.
  tmp.write("charts/PLAIN.CHT", "some other file");
  Responder r;
  r.file = [&](DialogSession& d) -> INT_PTR {
    d.pump();
    // An empty description refuses and empties the name.
    EXPECT_TRUE(d.select(chartselect::kDescriptionList, 0));
    EXPECT_EQ(d.text(edt1), "A.CHT");
    EXPECT_EQ(d.text(chartselect::kDescriptionEdit), "Alpha");
    EXPECT_TRUE(d.setText(chartselect::kDescriptionEdit, ""));
    // This is the first box. No answer is queued, so it gets OK, and the dialog stays open.
    EXPECT_TRUE(d.click(IDOK));
    EXPECT_FALSE(d.ended());
    EXPECT_EQ(d.text(edt1), "");
    // A listed chart: asked, No keeps the dialog.
    EXPECT_TRUE(d.select(chartselect::kDescriptionList, 0));
    r.answers = {IDNO};
    EXPECT_TRUE(d.click(IDOK));
    EXPECT_FALSE(d.ended());
    // A file of that name that is no chart is asked about too.
    EXPECT_TRUE(d.setText(edt1, "plain"));
    EXPECT_TRUE(d.setText(chartselect::kDescriptionEdit, "New"));
    r.answers = {IDYES};
    EXPECT_TRUE(d.click(IDOK));
    return d.answer();
  };
  ChartSelectDlg dialog(nullptr, chartselect::kHelpSaveChart);
  const VString dir(folder.c_str()), filter(kSaveFilter);
  VString name, description;
  VString* chosen = dialog.saveChartFile(&dir, &name, &filter, nullptr, &description);
  ASSERT_NE(chosen, nullptr);
  // The dialog answers the name as the folder spells it.
  EXPECT_STREQ(chosen->gets(), "PLAIN.CHT");
  delete chosen;
  const std::string chart = s(chartselect::kIdsKindChart);
  ASSERT_EQ(r.boxes.size(), 3u);
  EXPECT_EQ(r.boxes[0], s(chartselect::kIdsNoDescription));
  // A listed chart is named in the question by its description, Alpha, and not by its file name.
  EXPECT_EQ(r.boxes[1], app::fmt::formatArgs(s(chartselect::kIdsReplaceQuestion), 0, chart, "Alpha", chart).text);
  // PLAIN.CHT, found without regard to case, named by its file name.
  EXPECT_EQ(r.boxes[2], app::fmt::formatArgs(s(chartselect::kIdsReplaceQuestion), 0, chart, "plain.CHT", chart).text);
}

TEST_F(ChartSelect, ASecondRefreshOfAnUnchangedFolderReadsNoHeaderAgain) {
  writeFolder();
  Responder r;
  int64_t first = 0, second = 0, third = 0;
  r.file = [&](DialogSession& d) -> INT_PTR {
    first = chartselect::headerReads();
    // Choosing the type again, even the same one, makes the dialog list the folder again.
    d.select(cmb1, 0);
    d.pump();
    second = chartselect::headerReads();
    // A file rewritten with another description is read again.
    writeChart(folder + "/A.CHT", "Alpha, longer now");
    d.select(cmb1, 0);
    d.pump();
    third = chartselect::headerReads();
    EXPECT_EQ(d.items(chartselect::kDescriptionList).at(0), "Alpha, longer now");
    EXPECT_TRUE(d.click(IDCANCEL));
    return d.answer();
  };
  ChartSelectDlg dialog(nullptr, chartselect::kHelpOpenChart);
  const VString dir(folder.c_str()), filter(kFilter);
  // The counter is not reset between tests, so only its growth is compared.
  const int64_t before = chartselect::headerReads();
  EXPECT_EQ(dialog.openChartFile(&dir, nullptr, &filter, nullptr), nullptr);
  // One read for each matching file, including BAD.CHT, whose header cannot be used; notes.txt is
  // not opened. The second listing adds none and the third only the rewritten A.CHT.
  EXPECT_EQ(first - before, 5);
  EXPECT_EQ(second, first);
  EXPECT_EQ(third, second + 1);
}

TEST_F(ChartSelect, AThousandAndOneChosenFilesGiveTheLimitAndAThousandWholePaths) {
  // A folder deeper than 128 characters.
  std::string deep = folder;
  while (deep.size() <= 160) deep += "/a_rather_long_folder_name";
  fs::create_directories(deep);
  for (int i = 0; i < 1001; ++i) {
    char name[32];
    // The zero padding makes the order by name the order by number, so F1000.CHT comes last and is
    // the one the limit drops.
    std::snprintf(name, sizeof name, "F%04d.CHT", i);
    std::ofstream(deep + "/" + name) << 'x';
  }
  Responder r;
  r.file = [&](DialogSession& d) -> INT_PTR {
    EXPECT_EQ(d.items(chartselect::kDescriptionList).size(), 1001u);
    // An index of -1 selects every row of a multiple-selection list at once.
    SendDlgItemMessage(d.hwnd(), chartselect::kDescriptionList, LB_SETSEL, TRUE, -1);
    // The line holds a single name, yet a thousand paths come back: the list's selection decides,
    // not the text.
    EXPECT_TRUE(d.setText(edt1, "F0000.CHT"));
    EXPECT_TRUE(d.click(IDOK));
    return d.answer();
  };
  ChartSelectDlg dialog(nullptr, chartselect::kHelpOpenChart);
  const VString dir(deep.c_str()), filter(kFilter);
  VString* chosen = dialog.selectChartFiles(&dir, &filter, nullptr, "TEST_MULTI_SEL_DLG");
  ASSERT_NE(chosen, nullptr);
  delete chosen;
  EXPECT_EQ(r.boxes, std::vector<std::string>{
                         "Selection is limited to 1000 items.  Only the first 1000 items are selected."});
  // The collection belongs to the dialog, so it is read while the dialog object exists and is not
  // deleted here.
  const VOrdCollect* files = dialog.selectedFiles();
  ASSERT_NE(files, nullptr);
  ASSERT_EQ(files->count(), 1000u);
  EXPECT_EQ(std::string(static_cast<VPathString*>(files->at(0))->gets()), deep + "/F0000.CHT");
  // Index 999 holds F0999.CHT, so the first thousand were kept in list order and nothing was
  // skipped.
  EXPECT_EQ(std::string(static_cast<VPathString*>(files->at(999))->gets()), deep + "/F0999.CHT");
  EXPECT_TRUE(fs::exists(static_cast<VPathString*>(files->at(500))->gets()));
}

TEST_F(ChartSelect, HelpAndF1OpenTheTopicOfTheDialogsUse) {
  ASSERT_NE(notifier, nullptr);
  struct Case {
    uint32_t topic;
    bool remove;
  };
  for (const Case& c : {Case{chartselect::kHelpOpenChart, false}, Case{chartselect::kHelpDeleteFiles, true}}) {
    Responder r;
    size_t before = 0, afterClick = 0, afterF1 = 0;
    r.file = [&](DialogSession& d) -> INT_PTR {
      before = notifier->helpRequests().size();
      EXPECT_TRUE(d.click(pshHelp));
      afterClick = notifier->helpRequests().size();
      HELPINFO info{};
      info.cbSize = sizeof info;
      // WM_HELP is the message Windows sends for F1, so this stands for the key.
      SendMessage(d.hwnd(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
      d.pump();
      afterF1 = notifier->helpRequests().size();
      EXPECT_TRUE(d.click(IDCANCEL));
      return d.answer();
    };
    ChartSelectDlg dialog(nullptr, c.topic);
    const VString dir(folder.c_str()), filter(kFilter);
    EXPECT_EQ(c.remove ? dialog.browseChartFiles(&dir, nullptr, &filter, nullptr)
                       : dialog.openChartFile(&dir, nullptr, &filter, nullptr),
              nullptr);
    // Growth is compared and not the size, so requests from the round before do not matter.
    EXPECT_EQ(afterClick, before + 1);
    EXPECT_EQ(afterF1, before + 2);
    ASSERT_FALSE(notifier->helpRequests().empty());
    // The last request is the one from F1; the button's request is only counted.
    EXPECT_EQ(notifier->helpRequests().back().context, c.topic);
  }
}
