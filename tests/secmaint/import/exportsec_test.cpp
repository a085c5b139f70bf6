// The export through its dialog over a native folder written by the price
// database: delimited text and its file question, the start-date checks,
// the source folder, native, version-9 and MetaStock folders, symbol lists,
// round trips back through the importer, and the picture of the dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <strings.h>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../pickers/pickers_env.h"
#include "platform/base/atomic_file.h"
#include "filters/ct_filter.h"
#include "secdb/access/security_access_functions.h"
#include "secdb/derived/priceformats.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "app/secmaint_services.h"
#include "secmaint/export/addsecurity.h"
#include "secmaint/export/exportsec.h"
#include "secmaint/checklist_dialog.h"
#include "secmaint/selection/securityselect.h"
#include "secmaint/import/filetypes.h"
#include "secmaint/import/importdest.h"
#include "secmaint/import/secimport.h"
#include "secmaint/textimport/csvtosec.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "studies/dialogs/param_dlg.h"
#include "status_window.h"
#include "support/pictures.h"
#include "support/test_env.h"
#include "tests/filters/vendor_files.h"

using platform::DialogSession;

namespace fs = std::filesystem;

namespace {

// Builds an expected text from the application's own string for the id, filled with the arguments,
// so the tests compare with the wording in use instead of spelling it out.
template <class... A>
std::string msg(uint32_t id, const A&... args) {
  return app::formatMessage(app::idText(id), {app::fmt::arg(args)...});
}

// Fixture in which constructing a dialog already runs it: the onDialog handler receives each
// session, plays the user and returns the answer. Tests steer it through onExport and onFileName,
// and read afterwards what it recorded in asked and warningLines.
class Export : public pickertest::PickerTest {
 protected:
  void SetUp() override {
    PickerTest::SetUp();
    initSecurityAccessTable(nullptr);
    appSecurityLoader = &loader;
    // Each security has four daily records. They are saved before the list scans the folder, since
    // the scan is what makes them selectable.
    for (const char* s : {"IBM", "AAA"}) ASSERT_EQ(saveDaily(std::string(s) + ".SEC", 4, s, nullptr, s), 0);
    list = std::make_unique<SecurityList>(dataDir.c_str(), int16_t(FORMAT_OWN));
    list->scanSecurityFiles(nullptr);
    appSecurityList = list.get();
    out = tmp.file("Out");
    fs::create_directories(out);
    // The export settings are globals that outlive a dialog, so every test starts from the same
    // folder, form and empty start date and not from what the test before it left.
    secmaint::exportFolder = out;
    secmaint::exportFolderSet = 1;
    secmaint::exportForm = 0;
    secmaint::exportFromDate = 0;
    secmaint::exportStartDate = Date(DateValue(0));
    onDialog = [this](DialogSession& s) -> INT_PTR {
      // The client pointer is cast to VDialog only when the session says it is one; the dynamic
      // casts below then find out which dialog came up.
      auto* d = s.clientKind && std::string(s.clientKind) == "VDialog" ? static_cast<VDialog*>(s.client) : nullptr;
      if (auto* e = dynamic_cast<ExportSecDlg*>(d)) {
        if (onExport) onExport(*e, s);
        s.pump();
      } else if (auto* p = dynamic_cast<ParamDlg*>(d)) {
        // Recorded before onFileName runs, so asked holds the name the export proposed, even if a
        // test's callback acts on the dialog afterwards.
        asked.push_back(p->edit(0)->getText().str());
        if (onFileName) onFileName(*p, s);
        s.pump();
      } else if (auto* w = dynamic_cast<Imprtdirsel*>(d)) {
        std::vector<std::string> lines;
        for (int k = 0; k < w->list()->count(); ++k) {
          VString t;
          w->list()->getString(k, t);
          lines.push_back(t.str());
        }
        warningLines.push_back(lines);
        w->okButton()->click();
        s.pump();
      }
      // A dialog that nobody answered is cancelled here, so a refused OK or an idle callback
      // cannot leave a test waiting in a modal dialog. Several tests use this as the user's
      // Cancel: their callback just does not click.
      if (!s.ended()) s.end(IDCANCEL);
      return s.answer();
    };
  }
  void TearDown() override {
    // The global pointer is cleared before the list it points to is destroyed, and the loader
    // pointer before the base class tears down.
    appSecurityList = nullptr;
    list.reset();
    appSecurityLoader = nullptr;
    PickerTest::TearDown();
  }
  // Replaces the group by the securities with exactly these symbols, case included, and a symbol
  // not in the list adds nothing. The group holds ids from the list, so call it again after a
  // rescan. The order given here does not set the export order: selecting IBM, AAA still exports
  // AAA first.
  void select(std::initializer_list<const char*> symbols) {
    group.clearMembers();
    for (const char* s : symbols)
      for (int32_t i = 0; i < list->count(); ++i)
        if (std::string(list->getSecSymbol(i)) == s) group.add(int32_t(list->securityId(i)));
  }
  // Opens the dialog, chooses a form and presses OK; true when it closed.
  bool run(int form, std::function<void(ExportSecDlg&)> before = nullptr) {
    bool closed = false;
    onExport = [&](ExportSecDlg& e, DialogSession& s) {
      // Every radio is set explicitly, on or off, so exactly one form is chosen whatever the
      // dialog started with.
      for (int k = 0; k < 5; ++k) e.formRadio(k)->check(k == form);
      if (before) before(e);
      e.okButton()->click();
      s.pump();
      // Taken before the fixture's fallback Cancel ends the session. Otherwise a dialog that
      // refused OK and stayed open would count as closed too.
      closed = s.ended();
    };
    // The constructor runs the whole dialog, so closed is already set on the next line.
    ExportSecDlg dialog(&group, list.get(), nullptr);
    return closed;
  }
  // The message boxes shown so far, in order, without the notice about the real-time client
  // library, which has nothing to do with the export and would upset the counts.
  std::vector<std::string> texts() const {
    std::vector<std::string> outTexts;
    for (const auto& b : messages)
      if (b.text.rfind("The real-time client library", 0) != 0) outTexts.push_back(b.text);
    return outTexts;
  }
  static std::string bytes(const std::string& path) { return sectest::fileBytes(path); }

  SecurityLoader loader;
  std::unique_ptr<SecurityList> list;
  SecurityGroup group;
  std::string out;
  std::function<void(ExportSecDlg&, DialogSession&)> onExport;
  std::function<void(ParamDlg&, DialogSession&)> onFileName;
  std::vector<std::string> asked;
  std::vector<std::vector<std::string>> warningLines;
};

// Takes the proposed file name unchanged.
void accept(ParamDlg& p, DialogSession&) { p.okButton()->click(); }

TEST_F(Export, TextProposesTheLowerCaseSymbolInTheFolderAsSpelledAndReadsBackTheSame) {
  select({"IBM"});
  onFileName = accept;
  EXPECT_TRUE(run(0));
  EXPECT_EQ(asked, std::vector<std::string>{out + "/ibm.csv"});
  ASSERT_TRUE(fs::exists(out + "/ibm.csv"));
  // Back through the importer: the same dates and closes.
  Security back;
  CsvToSecFilter reader((out + "/ibm.csv").c_str());
  ASSERT_EQ(reader.importFile(&back, 0), 1);
  // Loaded through the fixture's loader, and handed back with release at the end of the test.
  Security* stored = loader.loadListItem(list.get(), list->indexOfSymbol("IBM", 0), 0, 0, 1, 0x110001);
  ASSERT_NE(stored, nullptr);
  // Must stop the test when it fails, because the loop reads the same index from both securities.
  ASSERT_EQ(back.recordCount, stored->recordCount);
  for (int32_t k = 0; k < back.recordCount; ++k) {
    EXPECT_EQ(Date(back.dateAt(k)).formatDate(3, 3, 2, '/'), Date(stored->dateAt(k)).formatDate(3, 3, 2, '/'));
    // Prices pass through decimal text on the way, so they are compared within float rounding;
    // volumes must match exactly.
    EXPECT_FLOAT_EQ(back.closeAt(k), stored->closeAt(k));
    EXPECT_EQ(back.volumeAt(k), stored->volumeAt(k));
  }
  loader.release(stored);
}

TEST_F(Export, AnInstalledFileQuestionAnswersInsteadOfTheDialogsAndItsCancelEndsTheExport) {
  select({"IBM", "AAA"});
  std::vector<std::string> proposed;
  {
    // While this object lives, the callback answers for the file-name dialog: it gets the proposed
    // path and returns 1 with the path to write, or -1 for Cancel. The braces end its life, after
    // which the dialogs ask again.
    secmaint::ScopedExportFileQuestion question(
        [&](ExportSecDlg&, const Security& s, const std::string& name, std::string* path) {
          proposed.push_back(name);
          *path = out + "/mine-" + s.symbol.str() + ".txt";
          return 1;
        });
    EXPECT_TRUE(run(0));
  }
  EXPECT_TRUE(asked.empty());  // no file-name dialog came up
  EXPECT_EQ(proposed, (std::vector<std::string>{out + "/aaa.csv", out + "/ibm.csv"}));
  EXPECT_TRUE(fs::exists(out + "/mine-AAA.txt"));
  EXPECT_TRUE(fs::exists(out + "/mine-IBM.txt"));

  // Cancel at the first security writes nothing; afterwards the dialogs ask again.
  fs::remove(out + "/mine-AAA.txt");
  {
    secmaint::ScopedExportFileQuestion question([](ExportSecDlg&, const Security&, const std::string&, std::string*) { return -1; });
    // Cancelling the file question still closes the export dialog, so run returns true although no
    // file is written.
    EXPECT_TRUE(run(0));
  }
  EXPECT_FALSE(fs::exists(out + "/mine-AAA.txt"));
  EXPECT_FALSE(fs::exists(out + "/aaa.csv"));
  onFileName = accept;
  EXPECT_TRUE(run(0));
  EXPECT_EQ(asked, (std::vector<std::string>{out + "/aaa.csv", out + "/ibm.csv"}));
}

TEST_F(Export, FileNamesStayInsideTheExportFolder) {
  struct Case {
    // Separators and the colon become underscores, and the symbol is put in lower case. Dots
    // depend on their place: in "../x" both leading dots and the slash are replaced, giving
    // "___x.csv", while the inner dot of "BRK.A" stays.
    const char *symbol, *name;
  } cases[] = {{"IBM", "ibm.csv"}, {"../x", "___x.csv"}, {"A:B", "a_b.csv"}, {"a/b\\c", "a_b_c.csv"}, {"BRK.A", "brk.a.csv"}};
  for (const Case& c : cases) EXPECT_EQ(secmaint::exportFileName(c.symbol), c.name) << c.symbol;
}

TEST_F(Export, NoToTheOverwriteAsksAgainAndCancelEndsWithTheOldBytesKept) {
  select({"IBM", "AAA"});
  std::ofstream(out + "/ibm.csv", std::ios::binary) << "old bytes";
  // Every message box is answered No, which here means the overwrite question for ibm.csv; aaa.csv
  // does not exist yet and raises none.
  boxAnswer = [](const platform::ModalRequest&) { return INT_PTR{IDNO}; };
  int calls = 0;
  onFileName = [&](ParamDlg& p, DialogSession&) {
    // Call 1 accepts aaa.csv, call 2 accepts ibm.csv and meets the No, and call 3 clicks nothing,
    // so the fixture cancels it.
    if (++calls < 3) p.okButton()->click();
  };
  EXPECT_TRUE(run(0));
  // AAA first in list order: written; IBM: No, asked again, then cancelled.
  EXPECT_EQ(asked, (std::vector<std::string>{out + "/aaa.csv", out + "/ibm.csv", out + "/ibm.csv"}));
  EXPECT_EQ(bytes(out + "/ibm.csv"), "old bytes");
  EXPECT_TRUE(fs::exists(out + "/aaa.csv"));
}

TEST_F(Export, AFailedWriteLeavesTheOldFileAndAsksAgain) {
  select({"IBM"});
  std::ofstream(out + "/ibm.csv", std::ios::binary) << "old bytes";
  // The low four bits of the style tell which buttons a box has. Yes/No questions get Yes, so the
  // overwrite goes ahead, and plain notices get OK.
  boxAnswer = [](const platform::ModalRequest& r) { return INT_PTR{(r.style & 0xF) == MB_YESNO ? IDYES : IDOK}; };
  int calls = 0;
  onFileName = [&](ParamDlg& p, DialogSession&) {
    // Only the first question is accepted. The second, which follows the failed write, is left to
    // the fixture's Cancel; without that the export would fail and ask again endlessly.
    if (++calls < 2) p.okButton()->click();
  };
  {
    // An error number returned from the hook makes that step of the file write fail. Here each
    // Write step reports a full disk, and the other steps go on with 0.
    platform::ScopedAtomicFileHook hook([](platform::AtomicStep step, size_t, size_t&) {
      return step == platform::AtomicStep::Write ? ENOSPC : 0;
    });
    EXPECT_TRUE(run(0));
  }
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(bytes(out + "/ibm.csv"), "old bytes");
  const std::vector<std::string> t = texts();
  // Two boxes in order: the overwrite question first, then the notice that the file was not
  // created.
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1], msg(secmaint::kIdsFileNotCreated, out + "/ibm.csv"));
  // The failed write must not leave a temporary file, recognised by a tilde in its name, beside
  // the old one.
  for (const auto& e : fs::directory_iterator(out)) EXPECT_EQ(e.path().filename().string().find('~'), std::string::npos);
}

TEST_F(Export, StartDateChecksAndTheSourceFolderKeepTheDialogOpen) {
  select({"IBM"});
  Date today;
  struct Case {
    int form;
    const char* date;  // null: the switch off
    bool toSource;
    std::string message;
  } cases[] = {
      {2, today.formatDate(3, 3, 2, '/'), false, msg(secmaint::kIdsStartDateNotPast)},
      {2, "  ", false, msg(secmaint::kIdsStartDateMissing)},
      {2, "13/45/2020", false, ""},
      {1, nullptr, true, msg(secmaint::kIdsSourceFolder)},
      {2, nullptr, true, msg(secmaint::kIdsSourceFolder)},
      {3, nullptr, true, msg(secmaint::kIdsSourceFolder)},
  };
  for (const Case& c : cases) {
    messages.clear();
    // The folder the securities were read from serves as the target, which forms 1, 2 and 3 must
    // refuse.
    secmaint::exportFolder = c.toSource ? dataDir : out;
    // A std::string cannot be built from a null pointer, so the cases without a date use an empty
    // one; it also labels the failures.
    const std::string date = c.date ? c.date : "";
    const bool closed = run(c.form, [&](ExportSecDlg& e) {
      e.fromDateSwitch()->check(c.date != nullptr);
      // The switch is set, its handler run and only then the date typed, in the order a user would
      // work.
      e.fromDateClicked(nullptr);
      if (c.date) e.fromDateLine()->putText(date.c_str());
    });
    EXPECT_FALSE(closed) << date;
    ASSERT_EQ(texts().size(), 1u) << date;
    if (!c.message.empty()) {
      EXPECT_EQ(texts()[0], c.message) << date;
    } else {
      EXPECT_EQ(texts()[0].rfind(app::idText(secmaint::kIdsStartDateMissing) + " (", 0), 0u) << texts()[0];
    }
  }
  // None of the refused exports may have written anything before the check stopped it.
  EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(Export, NativeFormsWriteIntoTheFolderAndVersionNineKeepsItAll) {
  select({"IBM", "AAA"});
  EXPECT_TRUE(run(2));
  SecurityList native(out.c_str(), int16_t(FORMAT_OWN));
  // Reads only the folder's index, without scanning for files, so a count of 2 proves that the
  // native form entered both securities there.
  native.readIndex(nullptr);
  EXPECT_EQ(native.count(), 2);

  const std::string v9 = tmp.file("v9");
  fs::create_directories(v9);
  secmaint::exportFolder = v9;
  EXPECT_TRUE(run(3));
  int files = 0;
  bool index = false;
  // Searches subfolders as well, so the count of two files and the absence of an index hold for
  // the whole tree.
  for (const auto& e : fs::recursive_directory_iterator(v9)) {
    if (!e.is_regular_file()) continue;
    ++files;
    index |= strcasecmp(e.path().filename().c_str(), "SECURITY.IDX") == 0;
  }
  EXPECT_TRUE(fs::is_directory(v9));
  EXPECT_EQ(files, 2);
  EXPECT_FALSE(index);
}

// The native forms choose each new file's name past the files of the
// folder whose names differ only in case, and past the files the export
// itself has written: version 9 makes no entries, so only the files tell.
TEST_F(Export, NativeFormsNameTheirFilesPastCaseBlindCollisions) {
  // A third security whose symbol differs from IBM only in case, so both compete for the same file
  // names. The list was scanned before this file existed and must be rescanned before select takes
  // its ids.
  ASSERT_EQ(saveDaily("ibm2.SEC", 4, "ibm", nullptr, "ibm"), 0);
  list->reset();
  list->scanSecurityFiles(nullptr);
  select({"IBM", "AAA", "ibm"});
  for (int form : {2, 3}) {
    const std::string folder = tmp.file("collide" + std::to_string(form));
    fs::create_directories(folder + "/I");
    // Names already taken in mixed case, one of them inside the letter folder I. IBM0001 and
    // iBm0002 push the two ibm securities on to 0003 and 0004, and Aaa0001 pushes AAA to aaa0002.
    // The plain file A stands where a letter folder could be.
    for (const char* f : {"IBM0001.SEC", "I/iBm0002.Sec", "Aaa0001.sec", "A"})
      std::ofstream(folder + "/" + f, std::ios::binary) << "not a price file";
    secmaint::exportFolder = folder;
    EXPECT_TRUE(run(form)) << form;
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.is_regular_file() && e.file_size() > 16 && strcasecmp(e.path().filename().c_str(), "SECURITY.IDX") != 0)
        made.push_back(e.path().filename().string());
    // Directory order is not defined, so the names are sorted before the comparison.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"aaa0002.SEC", "ibm0003.SEC", "ibm0004.SEC"})) << form;
    EXPECT_EQ(sectest::fileBytes(folder + "/IBM0001.SEC"), "not a price file");
  }
}

// Form 1 writes entries that the MetaStock reader reads back with the same
// closes.
TEST_F(Export, MetaStockEntriesReadBack) {
  for (const char* s : {"BBB", "CCC"}) ASSERT_EQ(saveDaily(std::string(s) + ".SEC", 4, s, nullptr, s), 0);
  list->reset();
  list->scanSecurityFiles(nullptr);
  select({"AAA", "BBB", "CCC", "IBM"});
  EXPECT_TRUE(run(1));
  CtToZevFilter reader;
  VPathString folder(out);
  // readIdx returns the number of entries found, one for each of the four exported securities.
  ASSERT_EQ(reader.readIdx(&folder), 4);
  Security back;
  ASSERT_NE(reader.importTo(&back, 0, nullptr, nullptr, 0), 0);
  EXPECT_EQ(back.recordCount, 4);
  // Index 3 is the last of the four records; its close of 103 is the price the symbol lists print
  // as well.
  EXPECT_FLOAT_EQ(back.closeAt(3), 103.0f);
}

TEST_F(Export, AFolderWithOnlyTeleChartDataIsRefusedWithOneLine) {
  select({"IBM"});
  pickertest::foreignFolders()[FORMAT_TELECHART][out] = {{"TC", "TeleChart one"}};
  // The stand-in finds the data; a probe of the folder asks it.
  std::ofstream(out + "/tc2000.dat", std::ios::binary) << "x";
  // The dialog stays open after the warning, so run returns false.
  EXPECT_FALSE(run(2));
  ASSERT_EQ(warningLines.size(), 1u);
  VString name;
  SecurityList::formatName(FORMAT_TELECHART, name);
  EXPECT_EQ(warningLines[0], std::vector<std::string>{msg(secmaint::kIdsFormatLine, name.str())});
}

TEST_F(Export, SymbolListsInTheirFourForms) {
  select({"IBM", "AAA"});
  const std::string file = out + "/symbols.txt";
  // The same file is written in every pass, so from the second on an overwrite question can come
  // and must be answered Yes.
  boxAnswer = [](const platform::ModalRequest& r) { return INT_PTR{(r.style & 0xF) == MB_YESNO ? IDYES : IDOK}; };
  for (int form = 0; form < 4; ++form) {
    // The question that is neither a dialog of the program nor a file dialog picks the list form,
    // and its answer is the form's number, 0 to 3.
    onOther = [form](const platform::ModalRequest&) -> INT_PTR { return form; };
    onFile = [&](DialogSession& s) -> INT_PTR {
      s.setText(1152, file);
      s.click(IDOK);
      return s.answer();
    };
    EXPECT_TRUE(run(4));
    // Form 0 gives symbol, name and last price, form 1 symbol and name, and forms 2 and 3 give the
    // same bare symbols for this data. Lines end in CR LF and follow the list order.
    const std::string want[] = {"AAA\tAAA\t$103.000\r\nIBM\tIBM\t$103.000\r\n", "AAA\tAAA\r\nIBM\tIBM\r\n",
                                "AAA\r\nIBM\r\n", "AAA\r\nIBM\r\n"};
    EXPECT_EQ(bytes(file), want[form]) << form;
  }
  // A missing price is printed as zero instead of the marker value, and an entry without a symbol
  // gives no line at all in form 2.
  EXPECT_EQ(secmaint::symbolListLine(0, "X", "Y", MISSING_VALUE_FLOAT), "X\tY\t$0.000");
  EXPECT_EQ(secmaint::symbolListLine(2, "", "Y", 1.0f), "");
}

// The main frame's Export: the selection dialog over the application's
// list, then the export of what was checked; nothing checked, no export.
TEST_F(Export, TheFrameCommandSelectsThenExports) {
  std::vector<std::string> captions;
  // The fixture's handler is kept so that the export dialog is still served by it; only the
  // selection dialog is handled here.
  auto previous = onDialog;
  int checkRows = 0;
  onDialog = [&](DialogSession& s) -> INT_PTR {
    captions.push_back(s.caption());
    auto* d = s.clientKind && std::string(s.clientKind) == "VDialog" ? static_cast<VDialog*>(s.client) : nullptr;
    if (auto* sel = dynamic_cast<SecuritySelectDlg*>(d)) {
      // Zero on the first run: nothing is checked and the selection is cancelled, so its caption
      // must be the only one. Any other value checks all rows and presses OK.
      if (checkRows) {
        s.click(secmaint::kIdCheckAll);
        sel->okButton()->click();
      }
      s.pump();
      if (!s.ended()) s.end(IDCANCEL);
      return s.answer();
    }
    return previous(s);
  };
  app::runSecurityExport(nullptr);
  EXPECT_EQ(captions, std::vector<std::string>{app::idText(secmaint::kIdsExportSelectTitle)});
  captions.clear();
  checkRows = 2;
  onExport = [](ExportSecDlg& e, DialogSession&) { EXPECT_EQ(e.countText(), msg(secmaint::kIdsExportCount, 2)); };
  app::runSecurityExport(nullptr);
  ASSERT_EQ(captions.size(), 2u);
  EXPECT_EQ(captions[1], "Export Securities");
}

TEST_F(Export, ThePictureShowsTheFiveForms) {
  select({"IBM", "AAA"});
  zevtest::Picture pic;
  std::string count;
  RECT radios{0, 0, 0, 0};
  onExport = [&](ExportSecDlg& e, DialogSession& s) {
    count = e.countText();
    HWND first = s.item(secmaint::kIdFormText), last = s.item(secmaint::kIdFormSymbols);
    RECT a, b;
    GetWindowRect(first, &a);
    GetWindowRect(last, &b);
    // Spans from the top left of the first radio to the bottom right of the last.
    radios = {a.left, a.top, b.right, b.bottom};
    // Window rectangles are in screen coordinates, while the picture is measured from the dialog's
    // client area. A RECT is laid out as two POINTs, hence the count of 2.
    MapWindowPoints(nullptr, s.hwnd(), reinterpret_cast<POINT*>(&radios), 2);
    const std::string png = zevtest::artifactDir() + "/secmaint_export.png";
    EXPECT_TRUE(s.savePng(png));
    pic = zevtest::loadPng(png);
  };
  {
    // Nothing presses OK here: onExport takes the picture and the fixture then cancels, so no
    // export runs.
    ExportSecDlg dialog(&group, list.get(), nullptr);
  }
  EXPECT_EQ(count, msg(secmaint::kIdsExportCount, 2));
  ASSERT_FALSE(pic.empty()) << pic.error;
  EXPECT_TRUE(zevtest::notBlank(pic));
  // Five radio rows with their labels in black, one below the other.
  const int rowHeight = (radios.bottom - radios.top) / 5;
  ASSERT_GT(rowHeight, 8);
  for (int k = 0; k < 5; ++k) {
    const RECT row{radios.left, radios.top + k * rowHeight, radios.right, radios.top + (k + 1) * rowHeight};
    // More than 30 pure black pixels in a row show that its label was drawn.
    EXPECT_GT(pic.count(RGB(0, 0, 0), &row), 30) << k;
  }
}

// Cancel in the status window, pressed while the second security is being
// written, ends the export with two securities written.
TEST_F(Export, CancelInTheStatusWindowAfterTheSecondLeavesTwoExported) {
  for (const char* s : {"BBB", "CCC"}) ASSERT_EQ(saveDaily(std::string(s) + ".SEC", 4, s, nullptr, s), 0);
  list->reset();
  list->scanSecurityFiles(nullptr);
  select({"AAA", "BBB", "CCC", "IBM"});
  const std::string title = app::idText(secmaint::kIdsNativeTitle);
  std::vector<std::string> lines;
  bool pressed = false;
  // The hook serves as a clock inside the export: it runs at every step of a file write, and at
  // Replaced it can look at the status window while the export is still busy. Returning 0 lets the
  // write go on.
  platform::ScopedAtomicFileHook hook([&](platform::AtomicStep step, size_t, size_t&) {
    if (step != platform::AtomicStep::Replaced) return 0;
    RankSystemsStatus* status = importtest::statusWindow(title);
    // Other rewrites (the window listing, once the status window shows)
    // come before the first security's.
    if (status && !status->secondLine()->getText().str().empty()) {
      lines.push_back(status->secondLine()->getText().str());
      // Pressed once, when the line says 2 of 4. The second security is still completed and the
      // third is not begun, which is why AAA and BBB are expected below.
      if (!pressed && lines.back() == msg(secmaint::kIdsExportProgress, 2, 4)) {
        pressed = true;
        status->cancelButton()->click();
      }
    }
    return 0;
  });
  EXPECT_TRUE(run(2));
  EXPECT_TRUE(pressed);
  ASSERT_FALSE(lines.empty());
  // The first progress line seen must be 1 of 4, so the count starts with the first security and
  // not after it.
  EXPECT_EQ(lines.front(), msg(secmaint::kIdsExportProgress, 1, 4));
  SecurityList native(out.c_str(), int16_t(FORMAT_OWN));
  native.readIndex(nullptr);
  ASSERT_EQ(native.count(), 2);
  std::vector<std::string> symbols{native.getSecSymbol(0), native.getSecSymbol(1)};
  std::sort(symbols.begin(), symbols.end());
  EXPECT_EQ(symbols, (std::vector<std::string>{"AAA", "BBB"}));
  // A cancelled export must also take its status window down.
  EXPECT_EQ(importtest::statusWindow(title), nullptr);
}

// A MetaStock record file that cannot be written is reported with 1057 and
// its new entry is taken out of the "master" again.
TEST_F(Export, AMetaStockRecordWriteFailureSays1057AndRemovesTheEntry) {
  select({"IBM"});
  // The records file of four records with its header record.
  const size_t recordsFile = 28 * 5;
  {
    platform::ScopedAtomicFileHook hook([&](platform::AtomicStep step, size_t at, size_t& n) {
      // Fails just the write that starts at 0 and is exactly 140 bytes long. The writes of other
      // sizes, such as those for the entry, succeed, so there is an entry to take back.
      return step == platform::AtomicStep::Write && at == 0 && n == recordsFile ? ENOSPC : 0;
    });
    EXPECT_TRUE(run(1));
  }
  EXPECT_EQ(texts(), std::vector<std::string>{msg(secmaint::kIdsNotWritten)});
  CtToZevFilter reader;
  VPathString folder(out);
  EXPECT_EQ(reader.readIdx(&folder), 0) << "no entry is left";
  for (const auto& e : fs::directory_iterator(out)) {
    const std::string name = e.path().filename().string();
    // Names are compared without case, so the records file cannot slip through in another
    // spelling.
    EXPECT_FALSE(strcasecmp(name.c_str(), "F1.DAT") == 0) << name;
    EXPECT_EQ(name.find('~'), std::string::npos) << name;
  }
}

// What a user exports is what comes back: the text form imported through
// the import dialog into another directory, and the MetaStock form imported
// from its folder, give the stored records (MetaStock within its singles).
TEST_F(Export, ExportedSecuritiesComeBackThroughTheImportDialog) {
  for (int form : {0, 1}) {
    const std::string folder = tmp.file("roundtrip" + std::to_string(form));
    const std::string into = tmp.file("into" + std::to_string(form));
    fs::create_directories(folder);
    fs::create_directories(into);
    secmaint::exportFolder = folder;
    select({"IBM"});
    onFileName = accept;
    // The export has to run before the handler is replaced below, since run relies on the
    // fixture's handler.
    ASSERT_TRUE(run(form)) << form;

    SecurityList destination(into.c_str(), int16_t(FORMAT_OWN));
    destination.scanSecurityFiles(nullptr);
    // The import works on the application's list, so the empty destination takes its place for the
    // time of the import.
    appSecurityList = &destination;
    secmaint::importSourceFolder = folder;
    secmaint::importSourceFolderSet = true;
    ImportDestDlg::importUpdateChoice = 0;
    // Puts the real import filters in place for this pass, so the files just exported are truly
    // parsed; the previous factory returns when the object goes out of scope.
    secdb::ScopedImportFilterFactory real{{&secdb::detail::makeImportFilter, &secdb::detail::wrapImportFilter}};
    auto previous = onDialog;
    std::vector<std::string> listed;
    onDialog = [&](DialogSession& s) -> INT_PTR {
      auto* d = s.clientKind && std::string(s.clientKind) == "VDialog" ? static_cast<VDialog*>(s.client) : nullptr;
      if (auto* imp = dynamic_cast<SecImportDlg*>(d)) {
        // Row 0 of the format list is the text form and row 2 MetaStock.
        imp->formatList()->selectItem(form == 0 ? 0 : 2);
        // The handlers are called directly after each selection, so the list of securities is
        // filled before it is read and the choice is known before OK.
        imp->formatChosen(imp->formatList());
        for (int k = 0; k < imp->securityList()->count(); ++k) {
          VString t;
          imp->securityList()->getString(k, t);
          listed.push_back(t.str());
        }
        imp->securityList()->selectItem(0, true);
        imp->securitySelected(imp->securityList());
        imp->okButton()->click();
        s.pump();
      } else if (auto* dest = dynamic_cast<ImportDestDlg*>(d)) {
        dest->okButton()->click();
        s.pump();
      } else {
        return previous(s);
      }
      if (!s.ended()) s.end(IDCANCEL);
      return s.answer();
    };
    { SecImportDlg importing(nullptr); }
    onDialog = previous;
    // Put back before destination is destroyed at the end of the pass; otherwise the global would
    // point to a dead list.
    appSecurityList = list.get();
    // The text form lists file names, the MetaStock form the symbols of its entries.
    EXPECT_EQ(listed, std::vector<std::string>{form == 0 ? "ibm.csv" : "IBM"}) << form;
    ASSERT_EQ(destination.count(), 1) << form;
    Security* back = loader.loadListItem(&destination, 0, 0, 0, 1, 0x110001);
    Security* stored = loader.loadListItem(list.get(), list->indexOfSymbol("IBM", 0), 0, 0, 1, 0x110001);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(back->recordCount, stored->recordCount) << form;
    for (int32_t k = 0; k < back->recordCount; ++k) {
      EXPECT_EQ(Date(back->dateAt(k)).formatDate(3, 3, 2, '/'), Date(stored->dateAt(k)).formatDate(3, 3, 2, '/')) << form << " " << k;
      EXPECT_FLOAT_EQ(back->openAt(k), stored->openAt(k)) << form << " " << k;
      EXPECT_FLOAT_EQ(back->highAt(k), stored->highAt(k)) << form << " " << k;
      EXPECT_FLOAT_EQ(back->lowAt(k), stored->lowAt(k)) << form << " " << k;
      EXPECT_FLOAT_EQ(back->closeAt(k), stored->closeAt(k)) << form << " " << k;
      EXPECT_EQ(back->volumeAt(k), stored->volumeAt(k)) << form << " " << k;
    }
    // Both securities go back to the loader while the lists they were loaded from still exist.
    loader.release(back);
    loader.release(stored);
  }
}

}  // namespace
