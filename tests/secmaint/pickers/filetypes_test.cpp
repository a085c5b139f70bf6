// The file-type selection and the import warning: what they list, what a
// choice answers, and that only OK (or a double click) ends them; the
// program's own list opening runs the real selection.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/open_chart.h"
#include "app/secmaint_services.h"
#include "pickers_env.h"
#include "secdb/derived/addsymbols.h"
#include "secdb/derived/priceformats.h"
#include "secdb/list/listui.h"
#include "secdb/list/securitylist.h"
#include "secdb/shellhooks.h"
#include "secmaint/import/filetypes.h"
#include "shell/msgbox.h"

using platform::DialogSession;

namespace {

// A null box gives an empty vector, so a dialog without its list shows up as a failed comparison
// and not as a crash.
std::vector<std::string> linesOf(VListBox* box) {
  std::vector<std::string> out;
  for (int k = 0; box && k < box->count(); ++k) {
    VString s;
    box->getString(k, s);
    out.push_back(s.str());
  }
  return out;
}

// Builds the expected heading from the program's own format string and name lookup, so the tests
// follow a change of the resource text.
std::string header(int16_t kind) {
  VString name;
  SecurityList::formatName(kind, name);
  return app::formatMessage(app::idText(secdb::kIdsFormatLine), {app::fmt::arg(name.gets())});
}

class FileTypes : public pickertest::PickerTest {
 protected:
  void SetUp() override {
    PickerTest::SetUp();
    // This index is static and outlives the dialog; without the reset, the position left by an
    // earlier test would decide which line starts selected.
    Sectypesel::lastFileTypeIndex = 0;
  }
  // Runs the chooser of the price database over a set of kinds.
  int16_t choose(int16_t kinds) { return SecurityList::chooseFormat(nullptr, kinds, dataDir.c_str()); }

  std::function<void(Sectypesel&, DialogSession&)> onTypes;
  std::function<void(Imprtdirsel&, DialogSession&)> onWarning;
  secdb::ScopedFormatChooser chooser_{&secmaint::chooseFileType};

  // Call this before a dialog opens. onTypes and onWarning are looked up when the dialog runs, so
  // a test may set or replace them afterwards.
  void answerDialogs() {
    onDialog = [this](DialogSession& s) -> INT_PTR {
      // The session's client is cast only when its kind says VDialog; the dynamic casts below then
      // pick the dialog class, and a null d matches neither.
      auto* d = s.clientKind && std::string(s.clientKind) == "VDialog" ? static_cast<VDialog*>(s.client) : nullptr;
      if (auto* t = dynamic_cast<Sectypesel*>(d); t && onTypes) onTypes(*t, s);
      if (auto* w = dynamic_cast<Imprtdirsel*>(d); w && onWarning) onWarning(*w, s);
      // A dialog the callback left open is cancelled here, so a callback that just looks needs no
      // closing step.
      if (!s.ended()) s.end(IDCANCEL);
      return s.answer();
    };
  }
};

TEST_F(FileTypes, CsiAndTeleChartListThoseTwoAndEachChoiceAnswersItsKind) {
  answerDialogs();
  for (int line : {0, 1}) {
    std::vector<std::string> shown;
    std::string caption;
    onTypes = [&](Sectypesel& t, DialogSession& s) {
      shown = linesOf(t.list());
      caption = s.caption();
      t.list()->selectItem(line);
      t.okButton()->click();
    };
    const int16_t kind = choose(FORMAT_TELECHART | FORMAT_CSI);
    EXPECT_EQ(shown, (std::vector<std::string>{header(FORMAT_TELECHART), header(FORMAT_CSI)}));
    EXPECT_EQ(caption, secmaint::kFileTypeCaption);
    EXPECT_EQ(kind, line == 0 ? FORMAT_TELECHART : FORMAT_CSI);
  }
}

// The first run starts at 0 and picks the last of three lines, so 2 is remembered; the second also
// has three lines and starts at 2; the third has two, where 2 is out of range, and starts at 0.
// The double click ends each run without the OK button.
TEST_F(FileTypes, TheLastPositionIsPreselectedOrTheFirstWhenTheListIsShorter) {
  answerDialogs();
  std::vector<int> preselected;
  onTypes = [&](Sectypesel& t, DialogSession&) {
    preselected.push_back(t.list()->selectedItem());
    t.list()->selectItem(t.list()->count() - 1);
    t.listDoubleClicked(t.list());
  };
  EXPECT_EQ(choose(FORMAT_OWN | FORMAT_METASTOCK | FORMAT_CSI), FORMAT_CSI);
  EXPECT_EQ(Sectypesel::lastFileTypeIndex, 2);
  EXPECT_EQ(choose(FORMAT_OWN | FORMAT_METASTOCK | FORMAT_AIQ), FORMAT_AIQ);
  EXPECT_EQ(choose(FORMAT_OWN | FORMAT_CSI), FORMAT_CSI);
  EXPECT_EQ(preselected, (std::vector<int>{0, 2, 0}));
}

TEST_F(FileTypes, OnlyOkWithAChoiceEndsTheSelection) {
  answerDialogs();
  struct Step {
    const char* what;
    std::function<void(Sectypesel&, DialogSession&)> act;
  };
  bool okEnabledWithout = true;
  const std::vector<Step> steps = {
      {"OK without a choice",
       [&](Sectypesel& t, DialogSession&) {
         t.list()->selectItem(-1);
         t.listClicked(t.list());
         okEnabledWithout = t.okButton()->isEnabled();
         // The handler is called directly, so its own check for a missing choice is tested apart
         // from the button's disabled state.
         t.okClicked(nullptr);
       }},
      {"Esc", [](Sectypesel&, DialogSession& s) { s.key(VK_ESCAPE); }},
      {"the close box", [](Sectypesel&, DialogSession& s) { SendMessage(s.hwnd(), WM_CLOSE, 0, 0); }},
  };
  std::vector<std::string> endedBy;
  // The steps share one dialog. Once ended it stays ended, so each later step would be recorded
  // too and the first entry names the culprit.
  onTypes = [&](Sectypesel& t, DialogSession& s) {
    for (const Step& step : steps) {
      step.act(t, s);
      s.pump();
      if (s.ended()) endedBy.push_back(step.what);
    }
    t.list()->selectItem(1);
    t.listClicked(t.list());
    t.okButton()->click();
  };
  EXPECT_EQ(choose(FORMAT_OWN | FORMAT_CSI), FORMAT_CSI);
  // The streamed text is evaluated only when the check fails, so front() isn't called on an empty
  // vector.
  EXPECT_TRUE(endedBy.empty()) << endedBy.front();
  EXPECT_FALSE(okEnabledWithout);
}

TEST_F(FileTypes, AWarningOfOnlyEmptyEntriesListsNothingAndClosesWithOk) {
  answerDialogs();
  struct Case {
    int16_t detail;
    std::vector<std::string> names;
    std::vector<std::string> shown;
    uint32_t lower;
  };
  const std::vector<Case> cases = {
      {0, {"", "", ""}, {}, secmaint::kIdsImportWarning},
      {1, {"", "CSI", "", "AIQ Trading Expert"}, {"CSI", "AIQ Trading Expert"}, secmaint::kIdsExportWarning},
  };
  for (const Case& c : cases) {
    std::vector<VString> names;
    for (const std::string& n : c.names) names.emplace_back(n.c_str());
    // The record holds a pointer into names, so names is filled before this and must live until
    // the warning has run.
    ImportWarningInfo info{c.detail, uint32_t(names.size()), names.data()};
    std::vector<std::string> shown;
    bool ended = false;
    onWarning = [&](Imprtdirsel& w, DialogSession& s) {
      shown = linesOf(w.list());
      s.key(VK_ESCAPE);
      s.pump();
      EXPECT_FALSE(s.ended()) << "Esc does not end it";
      w.okButton()->click();
      ended = s.ended();
    };
    // The constructor runs the whole dialog, which is why shown and ended can be checked right
    // after it.
    Imprtdirsel warning(nullptr, &info);
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(ended);
  }
  // Without a record it ends at once, unseen.
  onWarning = [](Imprtdirsel&, DialogSession&) { ADD_FAILURE() << "shown without a record"; };
  Imprtdirsel none(nullptr, nullptr);
}

// The program's hooks for one test, and the defaults again afterwards.
struct ProgramHooks {
  ProgramHooks() { app::installSecurityMaintenance(); }
  ~ProgramHooks() {
    secdb::setFormatChooser(nullptr);
    secdb::setAddSecurityHooks({});
    secdb::setOpenSecurityListHook(nullptr);
    app::endShellListUi();
    secmaint::setProgramServices({});
  }
};

TEST_F(FileTypes, TheProgramsListOpeningAsksWithTheRealDialog) {
  ProgramHooks program;
  SecurityList own(dataDir.c_str(), FORMAT_OWN);
  addNative(&own, "I/IBM_0001.SEC", "IBM", "Intl Machines");
  own.writeIndex(0);
  pickertest::foreignFolders()[FORMAT_CSI][dataDir] = {{"GC", "Gold"}};
  answerDialogs();
  int asked = 0;
  onTypes = [&](Sectypesel& t, DialogSession&) {
    ++asked;
    t.list()->selectItem(1);
    t.okButton()->click();
  };
  SecurityList list;
  VString dir(dataDir.c_str());
  OpenSecurityList(&list, &dir, nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(list.formatKind(), FORMAT_CSI);
  ASSERT_EQ(list.count(), 1);
  EXPECT_STREQ(list.getSecName(0), "Gold");
}

}  // namespace
