// The data sheet window in the real main frame: its columns, saving and
// what a failed store leaves, closing and the shared editor, quick view,
// the row and column commands through their dialogs, Save As ASCII, and
// the picture of a window on the frame.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "analysis/formula/indicator_macros.h"
#include "frame_env.h"
#include "platform/base/atomic_file.h"
#include "platform/win32/clock.h"
#include "platform/vclwin/vdialog.h"
#include "platform/wincore/commdlg.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/window_image.h"
#include "rt/session/sessioninfo.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secmaint/datasheet/fundamentals.h"
#include "secmaint/datasheet/sheet_texts.h"
#include "secmaint/datasheet/sheeteditline.h"
#include "secmaint/datasheet/sheetmdidoc.h"
#include "secmaint/selection/securityselect.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/windows/treelist.h"
#include "studies/dialogs/param_dlg.h"
#include "support/pictures.h"
#include "tests/secdb/secdb_util.h"

namespace {

namespace fs = std::filesystem;
using namespace secmaint::sheet;

// Formats a date value as year-month-day in the ZONE_OWN zone and drops the time of day, so that
// tests can compare grid dates with literal strings; jan(8) gives "2024-01-08".
std::string dayText(DateValue v) {
  int mo = 0, dy = 0, y = 0, h = 0, mi = 0, s = 0;
  Date(v).getDateTime(mo, dy, y, h, mi, s, ZONE_OWN);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, dy);
  return buf;
}

// The fixture drives the window without a user. A test fills the answer queues, sends a command,
// and the responder installed in SetUp replies to each modal box or dialog that comes up. Queues
// are consumed front to back and are not emptied between commands, so an unused answer stays for
// the next box unless the test clears or overwrites it.
class SheetWindowTest : public frametest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_TRUE(start());
    folder = tmp.file("sheets");
    fs::create_directories(folder);
    // The list reads and writes a folder of its own under the test's temporary directory, so the
    // securities of one test are not seen by another.
    list = new SecurityList(folder.c_str(), FORMAT_OWN);
    answers = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) {
        // The text is recorded before the reply is chosen, so said() finds a box whichever way it
        // is answered. With no queued answer the box gets IDOK, which suits plain messages; a
        // question needs its answer queued beforehand.
        shown.push_back(r.text);
        if (boxAnswers.empty()) return IDOK;
        const INT_PTR a = boxAnswers.front();
        boxAnswers.pop_front();
        return a;
      }
      if (platform::DialogSession::isSession(r.object)) {
        auto& s = *static_cast<platform::DialogSession*>(r.object);

        // A file chooser goes to the test's own handler first. Without a handler it falls through
        // to the branches below like other dialogs.
        if (r.kind == platform::ModalKind::FileChooser && onFile) return onFile(s);
        // The client is an untyped pointer, so it is cast to VDialog once clientKind confirms that
        // it is one; the dynamic_cast then tells a security selection dialog from the other
        // dialogs.
        if (auto* d = s.clientKind && std::string(s.clientKind) == "VDialog"
                          ? dynamic_cast<SecuritySelectDlg*>(static_cast<VDialog*>(s.client))
                          : nullptr) {
          if (selectDialogs) selectDialogs(*d, s);
          // If the hook is unset, or leaves the dialog open, Cancel ends it, so that the modal
          // call returns and the test cannot hang.
          if (!s.ended()) s.click(IDCANCEL);
          return s.answer();
        }
        if (auto* p = dynamic_cast<ParamDlg*>(static_cast<VDialog*>(s.client))) {
          // An empty queue means the user cancels the value dialog; tests clear values to get
          // this.
          if (values.empty()) {
            s.click(p->cancelButton()->id());
            return s.answer();
          }
          // Each value typed and OK; a refused one leaves the dialog open for the next.
          while (!values.empty() && !s.ended()) {
            s.setText(p->edit(0)->id(), values.front());
            values.pop_front();
            s.click(p->okButton()->id());
          }
          // When the queued values run out while the dialog is still open, the last one was
          // refused, and Cancel ends it. With {"4", "3"} and three rows to delete, "4" is refused,
          // "3" is accepted and this line does nothing.
          if (!s.ended()) s.click(p->cancelButton()->id());
          return s.answer();
        }
        // The queued id is returned as the dialog's result without clicking anything. The same
        // queue serves dialogs that arrive as a session and, further down, those that arrive as a
        // plain Dialog request.
        if (!places.empty()) {
          const int id = places.front();
          places.pop_front();
          return id;
        }
        return s.answer();
      }
      if (r.kind == platform::ModalKind::Dialog && !places.empty()) {
        const int id = places.front();
        places.pop_front();
        return id;
      }
      return INT_PTR{IDCANCEL};
    });
  }
  // The responder goes first because it captures this fixture and its queues. The list is freed
  // and nulled before the frame environment is taken down.
  void TearDown() override {
    answers.reset();
    if (list) list->free();
    list = nullptr;
    FrameTest::TearDown();
  }

  // A native Monday-to-Friday security of n records from first (a trading
  // day): close 100 + k, high +1, low -1, no opens, volume 1000 + k.
  void addSecurity(const std::string& file, const char* symbol, DateValue first, int n, bool opens = false,
                   PeriodCode period = MASK_WEEKDAYS) {
    // The security is scratch data for writing the file; the window later loads its own object
    // from the list, so nothing here is shared with it.
    Security s;
    s.symbol = symbol;
    s.name = symbol;
    s.storedPeriod = s.period = period;
    Date d(first);
    for (int k = 0; k < n; ++k) {
      const float c = 100.0f + float(k);
      sectest::put(s, sectest::rec(d.value, c, c + 1, c - 1, opens ? c - 0.5f : MISSING_VALUE_FLOAT, 1000 + k));
      // Every period but the weekly one steps by weekdays, the intraday one too. Two
      // PERIOD_INTRADAY records from Monday the 8th are therefore dated the 8th and the 9th.
      if (period == PERIOD_WEEKLY) d.addWeeks(1);
      else d.addTradingDays(1, MASK_WEEKDAYS);
    }
    s.filePath = (folder + "/" + file).c_str();
    // Saving through the list is what makes the symbol findable by indexOf. A failed ASSERT leaves
    // this helper but not the calling test, which then fails at its own lookup or open.
    ASSERT_EQ(s.save(list), 0);
  }
  // Looks the symbol up each time, so tests need not assume the order in which the list keeps its
  // items. A symbol not found records a failure and gives -1, and the test goes on.
  int indexOf(const char* symbol) {
    for (int32_t i = 0; i < list->count(); ++i)
      if (std::string(list->getSecSymbol(i)) == symbol) return i;
    ADD_FAILURE() << symbol << " is not listed";
    return -1;
  }
  // Creates the window on the item and pumps messages so that its set-up has run before the test
  // looks at it. Loading may fail, so callers check opened() before using the grid. Tests do not
  // delete the pointer; they end the window through closeWindow.
  SheetMdiDoc* open(const char* symbol) {
    auto* w = new SheetMdiDoc(frame(), list, indexOf(symbol));
    pump();
    return w;
  }
  void command(SheetMdiDoc* w, UINT id) {
    ::SendMessage(w->m_hWnd, WM_COMMAND, id, 0);
    pump();
  }
  // Tells whether some recorded box contains the given program text. Arguments are filled in at
  // run time, so the comparison stops at the first percent sign; a text without one is compared
  // whole, because min() turns npos into the length.
  bool said(uint32_t id) const {
    // The text up to its first argument.
    std::string t = app::idText(id);
    t = t.substr(0, std::min(t.find('%'), t.size()));
    // An empty text would be found in every string, so it counts as not said.
    if (t.empty()) return false;
    for (const std::string& s : shown)
      if (s.find(t) != std::string::npos) return true;
    return false;
  }
  // A column without a heading gives an empty string, so a comparison fails cleanly instead of
  // following a null pointer.
  std::string heading(SheetMdiDoc* w, int c) {
    const VString* h = w->grid->columnHeading(c);
    return h ? h->str() : "";
  }
  // Column 0 holds dates as 32-bit values. getCell writes the raw four bytes of the cell, so the
  // variable passed must have the column's type: unsigned for dates here, float in valueAt.
  DateValue dateAt(SheetMdiDoc* w, int row) {
    uint32_t v = 0;
    w->grid->getCell(&v, row, 0, nullptr);
    return DateValue(v);
  }
  // For columns other than the date. An empty cell comes back as MISSING_VALUE_FLOAT, not as zero,
  // and tests compare with that marker.
  float valueAt(SheetMdiDoc* w, int row, int column) {
    float v = 0;
    w->grid->getCell(&v, row, column, nullptr);
    return v;
  }
  // Sends the close as the user would, so all the questions of closing run. The window may refuse
  // and stay open; its pointer remains usable then, and openSheetCount tells which happened.
  void closeWindow(SheetMdiDoc* w) {
    ::SendMessage(w->m_hWnd, WM_CLOSE, 0, 0);
    pump();
  }

  std::string folder;
  SecurityList* list = nullptr;
  std::vector<std::string> shown;
  std::deque<INT_PTR> boxAnswers;
  std::deque<std::string> values;
  std::deque<int> places;
  std::function<INT_PTR(platform::DialogSession&)> onFile;
  std::function<void(SecuritySelectDlg&, platform::DialogSession&)> selectDialogs;
  // Declared last, so it is destroyed before the queues and hooks its lambda uses, even if
  // TearDown did not reset it.
  std::unique_ptr<platform::ScopedModalResponder> answers;
};

const DateValue kMonday = sectest::jan(8);  // Monday, January 8th 2024
// The last trading day before kMonday, which makes a step over the weekend visible.
const DateValue kFriday = sectest::jan(5);

TEST_F(SheetWindowTest, ANativeSecurityShowsOpenAndOpenInterestColumnsAndAForeignOneOnlyItsOwn) {
  addSecurity("AAA.SEC", "AAA", kMonday, 5);
  SheetMdiDoc* w = open("AAA");
  ASSERT_TRUE(w->opened());
  EXPECT_EQ(frame()->activeView(), w);
  // The security has neither opens nor open interest in its records, yet both columns appear: the
  // native format decides the layout, not the data.
  ASSERT_EQ(w->totalColumns, 7);
  const uint32_t expected[] = {kIdsDateHeading, kIdsOpen, kIdsHigh, kIdsLow, kIdsClose, kIdsVolume, kIdsOpenInterest};
  for (int c = 0; c < 7; ++c) EXPECT_EQ(heading(w, c), app::idText(expected[c])) << c;
  EXPECT_EQ(w->grid->gridRows, 5);
  EXPECT_FLOAT_EQ(valueAt(w, 4, w->closeColumn), 104.0f);
  // The cursor starts on the newest record, row 4 of 5, and in the first column after the date.
  EXPECT_EQ(w->grid->currentRow, 4);
  EXPECT_EQ(w->grid->currentColumn, 1);

  // One combination of format flags and the layout expected from it. "first" is where fundamental
  // columns begin, which is also the number of date and price columns before them.
  struct Case {
    int16_t kind, hasOpen, openInterestFlag, hasOpenInterest;
    std::vector<std::string> fields;
    int columns, first;
  };
  const Case cases[] = {
      {2, 0, 0, 0, {}, 5, 5},                 // D H L C V
      {2, 1, 0, 0, {}, 6, 6},                 // with opens
      {2, 0, 1, 0, {}, 7, 7},                 // the open-interest flag brings both
      {2, 0, 0, 1, {}, 6, 6},                 // open interest alone
      {1, 0, 0, 0, {"EPS", "", "DIV"}, 9, 7},  // a field without a name gets no column
  };
  // Each case lays the columns out for a scratch security, so one open window serves for all of
  // them. In the last case kind 1 gives seven columns with every flag zero, EPS and DIV add two
  // and the unnamed field none: nine in total, the fundamentals from column 7.
  for (const Case& k : cases) {
    Security s;
    s.formatKind = k.kind;
    s.hasOpen = k.hasOpen;
    s.openInterestFlag = k.openInterestFlag;
    s.hasOpenInterest = k.hasOpenInterest;
    for (const std::string& f : k.fields) s.defineFundamentalField(f.c_str(), nullptr);
    ASSERT_EQ(w->layoutColumns(&s), 1);
    EXPECT_EQ(w->totalColumns, k.columns) << k.kind << k.hasOpen << k.openInterestFlag;
    EXPECT_EQ(w->firstFundamentalColumn, k.first);
    if (k.columns == 5) {
      // A column that is not shown has index -1, and users of the index test for that before
      // reading a cell. Without opens, High moves up to column 1 and Volume to column 4.
      EXPECT_EQ(w->openColumn, -1);
      EXPECT_EQ(heading(w, 1), app::idText(kIdsHigh));
      EXPECT_EQ(heading(w, 4), app::idText(kIdsVolume));
    }
  }
  closeWindow(w);
  EXPECT_EQ(SheetMdiDoc::openSheetCount(), 0);
}

TEST_F(SheetWindowTest, AnEditedCellIsInTheFileAfterSaveSecurity) {
  addSecurity("AAA.SEC", "AAA", kMonday, 5);
  SheetMdiDoc* w = open("AAA");
  ASSERT_TRUE(w->opened());
  ASSERT_EQ(w->grid->setCellValue(123.5f, 2, w->closeColumn, 1), 1);
  EXPECT_EQ(w->grid->modified, 1);
  // The command asks before it saves, so the answer must be queued first.
  boxAnswers = {IDYES};
  command(w, SheetMdiDoc::kSaveSecurityCommand);
  EXPECT_TRUE(said(kIdsSaveQuestion));
  EXPECT_EQ(w->grid->modified, 0);
  // Reads the file itself into a new object rather than asking the loader, so a value changed only
  // in memory would not pass. Row 3 still at 103 shows that the edit of row 2 did not spill over.
  Security reread((folder + "/AAA.SEC").c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
  ASSERT_EQ(reread.recordCount, 5);
  EXPECT_FLOAT_EQ(reread.closeAt(2), 123.5f);
  EXPECT_FLOAT_EQ(reread.closeAt(3), 103.0f);
  closeWindow(w);
}

// Fundamental columns are saved with the records: each value at its row's
// date, an emptied cell gone, a new value kept.
TEST_F(SheetWindowTest, FundamentalCellsAreSavedAtTheirRowsDates) {
  {
    Security s;
    s.symbol = s.name = "FND";
    s.storedPeriod = s.period = MASK_WEEKDAYS;
    Date d(kMonday);
    for (int k = 0; k < 5; ++k) {
      sectest::put(s, sectest::rec(d.value, 10.0f + float(k)));
      d.addTradingDays(1, MASK_WEEKDAYS);
    }
    // Fundamentals are filed by date, not by record number. Starting on Monday the 8th, record 2
    // is Wednesday the 10th; EPS gets values at both dates and DIV at the later one only.
    const Date first(kMonday), third(s.dateAt(2));
    s.putFundamentalAt(&first, "EPS", 1.5f, nullptr);
    s.putFundamentalAt(&third, "EPS", 2.5f, nullptr);
    s.putFundamentalAt(&third, "DIV", 0.25f, nullptr);
    s.filePath = (folder + "/FND.SEC").c_str();
    ASSERT_EQ(s.save(list), 0);
  }
  SheetMdiDoc* w = open("FND");
  ASSERT_TRUE(w->opened());
  // The columns are found by heading, so the test does not depend on the order in which the fields
  // were defined.
  int eps = -1, div = -1;
  for (int c = w->firstFundamentalColumn; c < w->totalColumns; ++c) {
    if (heading(w, c) == "EPS") eps = c;
    if (heading(w, c) == "DIV") div = c;
  }
  ASSERT_GE(eps, 0);
  ASSERT_GE(div, 0);
  EXPECT_FLOAT_EQ(valueAt(w, 2, eps), 2.5f);
  // Storing the missing-value marker is how a cell is emptied; the save must then drop EPS at the
  // first date. Row 4 had no value before and gets one, which covers the opposite case.
  ASSERT_EQ(w->grid->setCellValue(MISSING_VALUE_FLOAT, 0, eps, 0), 1);
  ASSERT_EQ(w->grid->setCellValue(4.75f, 4, eps, 0), 1);
  boxAnswers = {IDYES};
  command(w, SheetMdiDoc::kSaveSecurityCommand);
  EXPECT_EQ(w->grid->modified, 0);
  closeWindow(w);
  // An unshared copy read through the loader, which the test must free itself at the end.
  Security* again = appSecurityLoader->newSecurityOfItem(list, indexOf("FND"));
  ASSERT_NE(again, nullptr);
  // The history has dates of its own, and its index is not a record index. Values are therefore
  // collected by date and later looked up through a record's date.
  std::map<DateValue, std::map<std::string, float>> stored;
  for (int32_t k = 0; k < again->fundamentalHistoryDateCount(); ++k)
    for (const char* name : {"EPS", "DIV"}) {
      float v = 0;
      DateValue when = 0;
      if (again->getFundamentalAt(k, name, &v, &when) && v != NO_FUNDAMENTAL_VALUE) stored[when][name] = v;
    }
  auto at = [&](int record, const char* name) {
    const auto d = stored.find(again->dateAt(record));
    // Minus one stands for "nothing stored"; it cannot be confused with a result because all
    // values used in this test are positive.
    if (d == stored.end() || !d->second.count(name)) return -1.0f;
    return d->second.at(name);
  };
  EXPECT_EQ(at(0, "EPS"), -1.0f) << "the emptied cell";
  EXPECT_FLOAT_EQ(at(2, "EPS"), 2.5f);
  EXPECT_FLOAT_EQ(at(2, "DIV"), 0.25f);
  EXPECT_FLOAT_EQ(at(4, "EPS"), 4.75f);
  again->free();
}

// Saving stores the grid as whole columns and takes the records in one
// exchange; the file it writes is the one that putting each row into the
// security and filing each fundamental cell writes.
TEST_F(SheetWindowTest, SavingWritesTheFileThatStoringTheRowsOneByOneWrites) {
  using sectest::jan;
  using sectest::rec;
  // The record number counts the empty days that were filled in. In the first case the dates 8, 9,
  // 12, 15 and 16 become seven records with the 10th and 11th in between, so record 5 is the 15th
  // and record 6 the 16th.
  struct Fundamental {
    int record;
    const char* name;
    float value;
  };
  // One table of records and fundamentals, with an optional edit of the grid made after the window
  // has opened and before it saves.
  struct Case {
    const char* what;
    std::vector<PriceRecord> records;
    std::vector<Fundamental> fundamentals;
    std::function<void(SheetMdiDoc*)> edit;
  };
  constexpr float none = MISSING_VALUE_FLOAT;
  // The arguments of rec after the date are close, high, low, open and volume, in that order, so
  // "none" in fourth place is an empty open and not an empty close.
  const std::vector<Case> cases = {
      {"gaps, empty records and an emptied close, fundamentals on some rows",
       {rec(jan(8), 10, 11, 9, 9.5f, 100, 7), rec(jan(9), 11, 12, 10, none, 110), rec(jan(12), 12, 13, 11),
        rec(jan(15), 13, none, none, none, 130), rec(jan(16), 14, 15, 13, 13.5f, 140, 9)},
       {{0, "EPS", 1.5f}, {5, "EPS", 2.5f}, {5, "DIV", 0.25f}},
       [](SheetMdiDoc* w) {
         // Row 1 is the 9th, whose close was 11. Its high, low and volume stay, so the record
         // keeps data while its close is empty.
         w->grid->setCellValue(none, 1, w->closeColumn, 0);
         // The last row moved three days on: the store fills the days between.
         w->grid->setCellDate(int32_t(jan(19)), w->grid->gridRows - 1, w->dateColumn, 0);
         for (int c = w->firstFundamentalColumn; c < w->totalColumns; ++c)
           if (w->grid->columnHeading(c)->str() == "EPS") w->grid->setCellValue(3.5f, 6, c, 0);
       }},
      {"fundamentals only on the later rows",
       {rec(jan(8), 1), rec(jan(9), 2), rec(jan(10), 3), rec(jan(11), 4), rec(jan(12), 5), rec(jan(15), 6)},
       {{4, "EPS", 4.5f}, {5, "EPS", 5.5f}, {5, "SALES", 900.0f}},
       nullptr},
      {"one row", {rec(jan(8), 5, 6, 4, 4.5f, 50)}, {{0, "EPS", 0.5f}}, nullptr},
      {"zero rows", {}, {}, nullptr},
  };
  platform::ManualClock clock;
  clock.setWallSeconds(1704700800);  // the file's time stamp, the same for both files
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.what);
    // Each case has its own symbol and file, so a later case does not find the security of an
    // earlier one in the list.
    const std::string symbol = "TBL" + std::to_string(k);
    {
      Security s;
      s.symbol = s.name = symbol.c_str();
      s.storedPeriod = s.period = MASK_WEEKDAYS;
      for (const PriceRecord& r : c.records) ASSERT_GE(sectest::put(s, r), 0);
      for (const Fundamental& f : c.fundamentals) {
        const Date at(s.dateAt(f.record));
        s.putFundamentalAt(&at, f.name, f.value, nullptr);
      }
      s.filePath = (folder + "/" + symbol + ".SEC").c_str();
      ASSERT_EQ(s.save(list), 0);
    }
    SheetMdiDoc* w = open(symbol.c_str());
    ASSERT_TRUE(w->opened());
    // The edit goes into the grid alone. The expected copy below is read from the file as it was
    // before the edit and then refilled from the grid, so both paths start from the same cells.
    if (c.edit) c.edit(w);
    // The record path on an unshared copy of the same security: emptied,
    // each row put at the end, each fundamental cell filed at its row's date.
    Security* expected = appSecurityLoader->newSecurityOfItem(list, indexOf(symbol.c_str()));
    ASSERT_NE(expected, nullptr);
    {
      // reset() clears more than the records. The type, load flags and loaded count are carried
      // across it so that the copy still matches the window's security in everything but its rows.
      const int32_t type = expected->securityType();
      const uint32_t flags = expected->loadFlags;
      const int32_t loaded = expected->loadedRecordCount;
      expected->reset();
      expected->setSecurityType(type);
      expected->loadFlags = flags;
      expected->loadedRecordCount = loaded;
      for (int32_t row = 0; row < w->grid->gridRows; ++row) {
        PriceRecord r;
        r.date = dateAt(w, row);
        // A column that the layout leaves out has a negative index and no cells to read, so the
        // record gets the missing marker instead.
        r.open = w->openColumn >= 0 ? valueAt(w, row, w->openColumn) : none;
        r.high = valueAt(w, row, w->highColumn);
        r.low = valueAt(w, row, w->lowColumn);
        r.close = valueAt(w, row, w->closeColumn);
        r.volume = int32_t(valueAt(w, row, w->volumeColumn));
        r.openInterest = w->openInterestColumn >= 0 ? int32_t(valueAt(w, row, w->openInterestColumn)) : MISSING_VALUE;
        // recordCount is read afresh for each row because one put can add several records. In the
        // first case the row of the 19th follows the 15th and brings the 16th, 17th and 18th with
        // it, which makes ten records from seven rows.
        ASSERT_GE(expected->putRec(expected->recordCount, r), 0) << row;
      }
      for (int32_t row = 0; row < w->grid->gridRows; ++row)
        for (int col = w->firstFundamentalColumn; col < w->totalColumns; ++col) {
          const float v = valueAt(w, row, col);
          // Two markers mean that a cell holds no number: the empty cell and the one without a
          // result. Neither is filed as a fundamental.
          if (v == MISSING_VALUE_FLOAT || v == NO_RESULT_VALUE_FLOAT) continue;
          const Date at(dateAt(w, row));
          expected->putFundamentalAt(&at, heading(w, col).c_str(), v, nullptr);
        }
    }
    {
      // Both saves run under the fixed clock. With the real clock the two time stamps could differ
      // and the byte comparison would fail for no reason in the data.
      platform::ScopedClock fixed(clock);
      ASSERT_EQ(w->saveSecurity(0), 1);
      expected->filePath = (folder + "/EXPECTED.SEC").c_str();
      // Saved without a list, so the comparison file does not become an item beside the test's
      // securities.
      ASSERT_EQ(expected->save(nullptr), 0);
    }
    EXPECT_EQ(w->security->recordCount, expected->recordCount);
    EXPECT_EQ(w->security->emptyRecordCount(), expected->emptyRecordCount());
    EXPECT_EQ(w->security->fundamentalHistoryDateCount(), expected->fundamentalHistoryDateCount());
    auto bytes = [&](const std::string& file) {
      std::ifstream in(folder + "/" + file, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string saved = bytes(symbol + ".SEC");
    // Two files that could not be read would both give an empty string and compare equal; the size
    // check rules that out.
    EXPECT_GT(saved.size(), 100u);
    // Compared inside EXPECT_TRUE, so that a failure prints the message and not the binary
    // contents of both files.
    EXPECT_TRUE(saved == bytes("EXPECTED.SEC")) << "the saved file differs from the record path's";
    expected->free();
    closeWindow(w);
  }
}

// Minute bars fill a gap by their session's rules: the scratch security the
// rows are stored into shares the window's security's rules.
TEST_F(SheetWindowTest, MinuteBarsWithAGapAreSavedByTheirSessionRules) {
  const SESSION_INFO info = sectest::regularSession();
  auto bar = [](int h, int mi) { return dateValueFromFields(1, 8, 2024, h, mi, 0, ZONE_EASTERN); };
  auto withSession = [&](Security& s) {
    auto* session = new CSessionInfo(&info);
    s.setSessHolInfo(session, nullptr, 0);
    // The security has taken the session by now, so the creator gives up its own hold on it and
    // the security keeps the rules alive.
    releaseSessionInfo(session);
  };
  {
    Security s;
    s.symbol = s.name = "FIVE";
    s.setIntraday(-5, 0);
    s.clearData();
    withSession(s);
    // Three bars at 9:35, 9:40 and 9:45 with closes 10, 11 and 12.
    for (int k = 0; k < 3; ++k) ASSERT_GE(sectest::put(s, sectest::rec(bar(9, 35 + 5 * k), 10.0f + float(k))), 0);
    s.filePath = (folder + "/FIVE.SEC").c_str();
    ASSERT_EQ(s.save(list), 0);
  }
  SheetMdiDoc* w = open("FIVE");
  ASSERT_TRUE(w->opened());
  // Read from its file the security holds its bars as single records; held
  // as five-minute bars (as a chart holds it), with the rules a live
  // security gets from the data server, a gap between bars is filled.
  w->security->barLength = w->security->storedBarLength = -5;
  // Rules are attached only if the loaded security has none, so rules that came with it are not
  // replaced.
  if (!w->security->sessionRulesAre()) withSession(*w->security);
  ASSERT_EQ(w->grid->gridRows, 3);
  // The last bar moved on by one: the bar between is filled empty.
  ASSERT_EQ(w->grid->setCellDate(int32_t(bar(9, 50)), 2, w->dateColumn, 0), 1);
  shown.clear();
  EXPECT_EQ(w->saveSecurity(0), 1);
  // The streamed text is evaluated only when the check fails, that is when there is a box, so
  // front() is not called on an empty vector.
  EXPECT_TRUE(shown.empty()) << shown.front();
  // The rows are now 9:35, 9:40 and 9:50. Storing them adds one empty bar as record 2, and the
  // moved bar with close 12 becomes record 3.
  ASSERT_EQ(w->security->recordCount, 4);
  EXPECT_EQ(w->security->closeAt(2), MISSING_VALUE_FLOAT);
  EXPECT_EQ(w->security->dateAt(2), bar(9, 50) - 1);  // stamped at its last second
  EXPECT_FLOAT_EQ(w->security->closeAt(3), 12.0f);
  EXPECT_EQ(w->security->emptyRecordCount(), 1);
  closeWindow(w);
}

TEST_F(SheetWindowTest, ARowWithoutADateStopsTheSaveAndLeavesTheFileAndTheSharedSecurityAsTheyWere) {
  addSecurity("AAA.SEC", "AAA", kMonday, 5);
  const std::string before = [&] {
    std::ifstream in(folder + "/AAA.SEC", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  SheetMdiDoc* w = open("AAA");
  ASSERT_TRUE(w->opened());
  // Another client of the loader holds the same security.
  Security* shared = appSecurityLoader->loadListItem(list, indexOf("AAA"), 0, 0, 0, 0x1010001);
  // The loader hands out the window's own object. A save that worked directly on it would change
  // what the other client sees, which the checks after the failed save look for.
  ASSERT_EQ(shared, w->security);
  w->grid->setCellValue(77.0f, 1, w->closeColumn, 1);
  // The appended row has no date. A close is put into it so that the row has content and the save
  // meets it as a real row, after the valid edit in row 1.
  w->grid->appendRows(1);
  w->grid->setCellValue(50.0f, 5, w->closeColumn, 0);
  shown.clear();
  EXPECT_EQ(w->saveSecurity(0), 0);
  // Two boxes in a fixed order: the reason with the row, then the general failure. The row number
  // is shown counting from one, so grid row 5 is named as 6.
  ASSERT_EQ(shown.size(), 2u);
  const std::string rowText =
      app::formatMessage(app::idText(kIdsRowWithoutDate), {app::fmt::arg("AAA")}) +
      app::formatMessage(app::idText(kIdsRowNumber), {app::fmt::arg(6)});
  EXPECT_EQ(shown[0], rowText);
  EXPECT_EQ(shown[1], app::formatMessage(app::idText(kIdsSaveFailed), {app::fmt::arg(" ")}));
  // Although row 1 of the grid holds 77, the shared security still has 101: nothing is carried
  // over when any row is refused. The grid keeps the edits and stays marked as modified, so the
  // user can correct the row and save again.
  EXPECT_EQ(shared->recordCount, 5);
  EXPECT_FLOAT_EQ(shared->closeAt(1), 101.0f);
  EXPECT_FLOAT_EQ(shared->closeAt(4), 104.0f);
  EXPECT_EQ(w->grid->modified, 1);
  const std::string after = [&] {
    std::ifstream in(folder + "/AAA.SEC", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  EXPECT_EQ(after, before);
  // Pairs with the loadListItem above; the window keeps its own hold until it closes.
  appSecurityLoader->release(shared);
  boxAnswers = {IDNO};
  closeWindow(w);
}

TEST_F(SheetWindowTest, ClosingAModifiedWindowAsksAndAFailedSaveKeepsItOpen) {
  addSecurity("AAA.SEC", "AAA", kMonday, 5);
  SheetMdiDoc* w = open("AAA");
  ASSERT_TRUE(w->opened());
  w->grid->setCellValue(1.0f, 0, w->closeColumn, 1);
  // Yes, and the save is refused: the security became one not to be written.
  w->security->secStatus |= 2;
  // The one queued answer goes to the question about saving; the failure messages that follow find
  // the queue empty and get OK.
  boxAnswers = {IDYES};
  closeWindow(w);
  EXPECT_TRUE(said(kIdsSaveFailed));
  EXPECT_TRUE(said(kIdsNotWritable));
  // Clearing the bit makes the security writable again, so the closes below are decided by their
  // answers alone.
  w->security->secStatus &= ~2;
  EXPECT_EQ(SheetMdiDoc::openSheetCount(), 1);
  // Cancel keeps it too; No closes it without saving.
  boxAnswers = {IDCANCEL};
  closeWindow(w);
  EXPECT_EQ(SheetMdiDoc::openSheetCount(), 1);
  boxAnswers = {IDNO};
  closeWindow(w);
  EXPECT_EQ(SheetMdiDoc::openSheetCount(), 0);
  Security reread((folder + "/AAA.SEC").c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
  EXPECT_FLOAT_EQ(reread.closeAt(0), 100.0f);
}

// Closing the only window of the workspace asks first when the option is
// on; No keeps the window. With the option off, or another window in the
// workspace, it closes without the question.
TEST_F(SheetWindowTest, ClosingTheWorkspacesOnlyWindowAsksWhenTheOptionIsOn) {
  addSecurity("AAA.SEC", "AAA", kMonday, 5);
  addSecurity("BBB.SEC", "BBB", kMonday, 3);
  // The option belongs to the whole program, so it is kept here and put back at the end for the
  // tests that follow.
  const char saved = appSettingsArchive.promptRemoveWindow;
  struct Case {
    bool option, second, asked;
  };
  for (const Case& c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
    appSettingsArchive.promptRemoveWindow = c.option ? 1 : 0;
    SheetMdiDoc* w = open("AAA");
    SheetMdiDoc* other = c.second ? open("BBB") : nullptr;
    ASSERT_EQ(SheetMdiDoc::openSheetCount(), c.second ? 2 : 1);
    shown.clear();
    // Queued even when no question is expected. An unexpected question would then keep the window
    // open and show up in the window count as well as in said().
    boxAnswers = {IDNO};
    closeWindow(w);
    EXPECT_EQ(said(kIdsLastWorkspaceWindow), c.asked) << c.option << c.second;
    // One window is left either because the question was answered No or because the second window
    // remains; otherwise none is left.
    EXPECT_EQ(SheetMdiDoc::openSheetCount(), c.asked ? 1 : (c.second ? 1 : 0));
    if (c.asked) {
      boxAnswers = {IDYES};
      closeWindow(w);
    }
    if (other) {
      // With the first window gone this one is the last of the workspace, and the option is on in
      // that case, so its own close needs a Yes.
      boxAnswers = {IDYES};
      closeWindow(other);
    }
    EXPECT_EQ(SheetMdiDoc::openSheetCount(), 0);
    // Drops an answer that no box used, so it cannot reply to a question of the next case.
    boxAnswers.clear();
  }
  appSettingsArchive.promptRemoveWindow = saved;
}

TEST_F(SheetWindowTest, TheSecondWindowSharesTheEditorAndClosingTheLastDestroysIt) {
  addSecurity("AAA.SEC", "AAA", kMonday, 5);
  addSecurity("BBB.SEC", "BBB", kMonday, 3);
  SheetMdiDoc* a = open("AAA");
  SheetEditLine* editor = SheetMdiDoc::sharedEditor();
  ASSERT_NE(editor, nullptr);
  // The edit control is a child of the frame's tool bar 1, not of a sheet, which is why it can
  // outlive the window that first caused it to be made.
  EXPECT_EQ(::GetParent(SheetMdiDoc::sharedEditControl()), frame()->toolBar(1).m_hWnd);
  EXPECT_EQ(::GetDlgCtrlID(SheetMdiDoc::sharedEditControl()), int(SheetMdiDoc::kEditControlId));
  SheetMdiDoc* b = open("BBB");
  EXPECT_EQ(SheetMdiDoc::sharedEditor(), editor);
  EXPECT_EQ(SheetMdiDoc::openSheetCount(), 2);
  closeWindow(a);
  // Closing one of two windows must leave the editor, since the other still types through it. It
  // goes with the last window, when the count reaches zero; the frame template stays.
  EXPECT_EQ(SheetMdiDoc::sharedEditor(), editor);
  EXPECT_EQ(SheetMdiDoc::openSheetCount(), 1);
  closeWindow(b);
  EXPECT_EQ(SheetMdiDoc::sharedEditor(), nullptr);
  EXPECT_EQ(SheetMdiDoc::openSheetCount(), 0);
  EXPECT_NE(SheetMdiDoc::frameTemplate(), nullptr);
}

TEST_F(SheetWindowTest, AnItemThatCannotBeLoadedLeavesNoWindow) {
  addSecurity("AAA.SEC", "AAA", kMonday, 5);
  // The item stays in the list while its file is gone, so the lookup succeeds and the failure
  // comes during loading.
  fs::remove(folder + "/AAA.SEC");
  // The pointer is not kept: a window that cannot load its security closes itself, and nothing
  // remains to be closed by the test.
  new SheetMdiDoc(frame(), list, indexOf("AAA"));
  pump();
  EXPECT_TRUE(said(kIdsCannotLoad));
  EXPECT_EQ(SheetMdiDoc::openSheetCount(), 0);
  EXPECT_EQ(frame()->activeView(), nullptr);
}

TEST_F(SheetWindowTest, QuickViewNextWrapsAndSkipsItemsThatCannotBeLoaded) {
  addSecurity("AAA.SEC", "AAA", kMonday, 5);
  addSecurity("BBB.SEC", "BBB", kMonday, 3);
  addSecurity("CCC.SEC", "CCC", kMonday, 4);
  SecurityList* appList = appSecurityList;
  // Quick view moves through the program's current list, so the test's list takes its place for
  // the duration and the former one is restored at the end.
  appSecurityList = list;
  SheetMdiDoc* w = open("CCC");
  ASSERT_TRUE(w->opened());
  const std::string first = list->getSecSymbol(0);
  // The item after CCC in list order, wrapping to the first.
  command(w, 53325);
  EXPECT_EQ(w->security->symbol.str(), first);
  // An item that cannot be loaded is passed over.
  const int bbb = indexOf("BBB");
  // The window now shows the first item. The file of another item is removed while its list entry
  // remains, so the next step can meet an entry that fails to load and must go on past it.
  fs::remove(folder + "/BBB.SEC");
  VString ref;
  w->security->writeReference(ref, nullptr);
  command(w, 53325);
  EXPECT_NE(w->security->symbol.str(), "BBB");
  // The grid has to be refilled for the new security; its row count would differ if it still
  // showed the previous one.
  EXPECT_EQ(w->grid->gridRows, w->security->recordCount);
  (void)bbb;
  closeWindow(w);
  appSecurityList = appList;
}

TEST_F(SheetWindowTest, InsertRowsStepsTradingDaysWeeksOrNothing) {
  // Three calendar days before Friday the 5th is Tuesday the 2nd, so the four records end on a
  // Friday and the next trading day lies beyond the weekend.
  addSecurity("FRI.SEC", "FRI", kFriday - 3 * 86400, 4);  // Tuesday to Friday
  addSecurity("MON.SEC", "MON", kMonday, 3);
  addSecurity("WKL.SEC", "WKL", kMonday, 2, false, PERIOD_WEEKLY);
  // "place" is the button pressed in the place dialog, IDOK for the end and kStartButton for the
  // start. "firstNew" is the grid row of the first inserted row: the old row count at the end, 0
  // at the start.
  struct Case {
    const char* symbol;
    int place;
    std::vector<std::string> dates;  // the new rows, top to bottom
    int firstNew;
  };
  const Case cases[] = {
      {"FRI", IDOK, {"2024-01-08", "2024-01-09", "2024-01-10"}, 4},
      {"MON", kStartButton, {"2024-01-03", "2024-01-04", "2024-01-05"}, 0},
      {"WKL", IDOK, {"2024-01-22", "2024-01-29", "2024-02-05"}, 2},
  };
  for (const Case& c : cases) {
    SheetMdiDoc* w = open(c.symbol);
    ASSERT_TRUE(w->opened());
    const int before = w->grid->gridRows;
    // Two dialogs follow each other, first the place and then the count, and each takes its answer
    // from its own queue.
    places = {c.place};
    values = {"3"};
    command(w, 50328);
    ASSERT_EQ(w->grid->gridRows, before + 3) << c.symbol;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(dayText(dateAt(w, c.firstNew + i)), c.dates[size_t(i)]) << c.symbol << " row " << i;
      // Inserted rows get a date and nothing else; their prices stay empty until typed.
      EXPECT_FLOAT_EQ(valueAt(w, c.firstNew + i, w->closeColumn), MISSING_VALUE_FLOAT);
    }
    EXPECT_EQ(w->grid->modified, 1);
    // The insertion marked the sheet as modified, so closing asks about saving; No leaves the file
    // as it was for the next case.
    boxAnswers = {IDNO};
    closeWindow(w);
  }
}

// Rows inserted into an empty sheet start at the security's start date, a
// day off moved to the trading day before it; intraday rows do not step.
TEST_F(SheetWindowTest, InsertRowsIntoAnEmptySheetStartAtTheStartDateAndIntradayRowsShareADate) {
  addSecurity("EMP.SEC", "EMP", kMonday, 2);
  addSecurity("MIN.SEC", "MIN", kMonday, 2, false, PERIOD_INTRADAY);
  struct Case {
    const char* symbol;
    bool emptied;
    std::vector<std::string> dates;
  };
  const Case cases[] = {
      {"EMP", true, {"2024-01-05", "2024-01-08", "2024-01-09"}},
      {"MIN", false, {"2024-01-09", "2024-01-09", "2024-01-09"}},
  };
  for (const Case& c : cases) {
    SheetMdiDoc* w = open(c.symbol);
    ASSERT_TRUE(w->opened()) << c.symbol;
    int first = w->grid->gridRows;
    if (c.emptied) {
      places = {IDOK};
      // A count equal to the number of rows empties the sheet, leaving no row to step from.
      values = {std::to_string(w->grid->gridRows)};
      command(w, 50329);
      ASSERT_EQ(w->grid->gridRows, 0);
      first = 0;
      // Two days before Monday the 8th is Saturday the 6th. The first new row moves back to Friday
      // the 5th, and the next ones step to the 8th and 9th.
      Date saturday(kMonday - 2 * 86400);
      w->security->startDate() = saturday;
    }
    places = {IDOK};
    values = {"3"};
    command(w, 50328);
    ASSERT_EQ(w->grid->gridRows, first + 3) << c.symbol;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(dayText(dateAt(w, first + i)), c.dates[size_t(i)]) << c.symbol << " row " << i;
    boxAnswers = {IDNO};
    closeWindow(w);
  }
}

TEST_F(SheetWindowTest, CancelInThePlaceOrCountDialogInsertsAndRemovesNothing) {
  addSecurity("AAA.SEC", "AAA", kMonday, 5);
  SheetMdiDoc* w = open("AAA");
  ASSERT_TRUE(w->opened());
  // Both commands, insert and delete, are cancelled at each of their two dialogs, and no row may
  // change in any of the four runs.
  for (UINT id : {50328u, 50329u}) {
    places = {IDCANCEL};
    values = {"2"};
    command(w, id);
    EXPECT_EQ(w->grid->gridRows, 5);
    EXPECT_EQ(dayText(dateAt(w, 0)), "2024-01-08");
    places = {IDOK};
    // The place dialog is accepted now, and the empty value queue makes the responder cancel the
    // count dialog after it.
    values.clear();  // the count dialog cancelled
    command(w, id);
    EXPECT_EQ(w->grid->gridRows, 5);
  }
  // Cancelled commands must not mark the sheet either; if they did, closing would ask about
  // saving.
  EXPECT_EQ(w->grid->modified, 0);
  closeWindow(w);
}

TEST_F(SheetWindowTest, DeleteRowsAtTheStartAndEveryRowAtTheEnd) {
  addSecurity("AAA.SEC", "AAA", kMonday, 5);
  SheetMdiDoc* w = open("AAA");
  ASSERT_TRUE(w->opened());
  places = {kStartButton};
  values = {"2"};
  command(w, 50329);
  ASSERT_EQ(w->grid->gridRows, 3);
  // The rows of the 8th and 9th went from the top, so the first remaining one is the 10th.
  EXPECT_EQ(dayText(dateAt(w, 0)), "2024-01-10");
  // More than the rows: refused with 1071, then all of them.
  places = {IDOK};
  // Three rows are left, so "4" is out of range and the dialog stays open for "3", which removes
  // them all. An empty sheet is allowed.
  values = {"4", "3"};
  shown.clear();
  command(w, 50329);
  EXPECT_TRUE(said(kIdsCountRange));
  EXPECT_EQ(w->grid->gridRows, 0);
  boxAnswers = {IDNO};
  closeWindow(w);
}

TEST_F(SheetWindowTest, TheInsertCountHasRoomUpToTheRecordLimitAndAHundredAtTheEnd) {
  addSecurity("AAA.SEC", "AAA", kMonday, 5);
  SheetMdiDoc* w = open("AAA");
  ASSERT_TRUE(w->opened());
  const int32_t limit = w->security->maxRecords();
  // The cases fix the accepted range. It begins at 1. In front of the rows it ends at the distance
  // to the limit; at the end it is at least a hundred. Ten below the limit, 10 is accepted at the
  // start and 11 refused, while 100 is accepted at the end.
  struct Case {
    int32_t rows;
    int atEnd;
    const char* value;
    int16_t accepted;
  };
  const Case cases[] = {
      {limit - 100, 1, "100", 1}, {limit - 100, 1, "101", 0}, {limit - 100, 0, "100", 1},
      {limit - 10, 1, "100", 1},  {limit - 10, 0, "10", 1},   {limit - 10, 0, "11", 0},
      {5, 1, "0", 0},
  };
  for (const Case& c : cases) {
    // The row count is set directly instead of creating that many rows, because the check reads
    // only the number. It is put back before the window closes, since the grid still has its five
    // real rows.
    w->grid->gridRows = c.rows;
    VString v[8];
    v[0] = c.value;
    shown.clear();
    EXPECT_EQ(w->checkInsertCount(v, c.atEnd), c.accepted) << c.rows << " " << c.value;
    // A refusal must come with a message, and an accepted count must pass silently.
    EXPECT_EQ(shown.empty(), c.accepted == 1);
  }
  w->grid->gridRows = 5;
  closeWindow(w);
}

TEST_F(SheetWindowTest, ColumnNamesAreCheckedAndANewColumnBecomesAFieldAndACustomVariable) {
  addSecurity("AAA.SEC", "AAA", kMonday, 5);
  SheetMdiDoc* w = open("AAA");
  ASSERT_TRUE(w->opened());
  // Gives the name check an existing field to collide with; "div" in lower case is refused too, so
  // the comparison ignores case.
  w->security->defineFundamentalField("DIV", nullptr);
  struct Case {
    const char* name;
    int16_t accepted;
    uint32_t message;
  };
  const Case cases[] = {{" eps ", 1, 0},   {"Close", 0, kIdsReservedName}, {"OI", 0, kIdsReservedName},
                        {"div", 0, kIdsReservedName}, {"a b", 0, kIdsBadColumnName}, {"123", 0, kIdsBadColumnName}};
  // The check itself adds nothing, which is why " eps " can be accepted here and then be used for
  // the real column below.
  for (const Case& c : cases) {
    VString v[8];
    v[0] = c.name;
    shown.clear();
    EXPECT_EQ(w->checkNewColumnName(v, 0), c.accepted) << c.name;
    if (c.message) {
      EXPECT_TRUE(said(c.message)) << c.name;
    }
  }
  values = {" eps "};
  command(w, 54564);
  ASSERT_EQ(w->totalColumns, 8);
  // The heading keeps the letters as typed, without the blanks around them, while the field and
  // the custom variable are found under EPS in capitals.
  EXPECT_EQ(heading(w, 7), "eps");
  EXPECT_EQ(w->security->hasFundamentalHistory("EPS"), 1);
  bool offered = false;
  for (int32_t i = 0; i < IndicatorMacros::customVariableCount(); ++i)
    if (std::string(IndicatorMacros::customVariableAt(i)) == "EPS") offered = true;
  EXPECT_TRUE(offered);
  // A value in the new column is saved under EPS; Delete Columns drops it.
  w->grid->setCellValue(2.5f, 4, 7, 1);
  // The value is saved before the column is deleted, so the deletion has to remove a field that
  // holds data and not just an unused definition.
  ASSERT_EQ(w->saveSecurity(0), 1);
  EXPECT_EQ(w->security->hasFundamentalHistory("EPS"), 1);
  values = {"EPS"};
  command(w, 54565);
  EXPECT_EQ(w->security->hasFundamentalHistory("EPS"), 0);
  EXPECT_EQ(w->totalColumns, 7);
  boxAnswers = {IDNO};
  closeWindow(w);
}

TEST_F(SheetWindowTest, SaveAsAsciiWritesTheGridAndAFileThatCannotBeWrittenAsksAgain) {
  addSecurity("AAA.SEC", "AAA", kMonday, 2);
  SheetMdiDoc* w = open("AAA");
  ASSERT_TRUE(w->opened());
  const std::string target = tmp.file("out.csv");
  // The first write finds the disk full: the file there stays as it was.
  std::ofstream(target) << "kept";
  int asked = 0;
  bool failed = false;
  // Only the table's write after the first choice: the program rewrites
  // other files meanwhile.
  VString expected;
  // The grid's own text is taken in advance because its length tells the hook which write is the
  // export.
  w->grid->writeText(expected);
  platform::ScopedAtomicFileHook full([&](platform::AtomicStep step, size_t at, size_t& n) {
    // Returning 0 lets a step go on. The failure is raised once, at offset 0 of a write of the
    // table's length after the first file choice; the second attempt passes because asked is then
    // 2 and failed is set.
    if (step != platform::AtomicStep::Write || asked != 1 || failed || at != 0 || n != expected.str().size())
      return 0;
    failed = true;
    return ENOSPC;
  });
  // The same name is given both times, so the second attempt replaces the very file that the first
  // one failed to write.
  std::deque<std::string> files = {target, target};
  std::string between;
  onFile = [&](platform::DialogSession& s) {
    ++asked;
    if (files.empty()) {
      s.click(IDCANCEL);
      return s.answer();
    }
    // When the chooser comes up again, the failed write is over. Reading the file at this moment
    // shows whether the old content survived it.
    if (asked == 2) {
      std::ifstream kept(target);
      std::getline(kept, between);
    }
    s.setText(edt1, files.front());
    files.pop_front();
    s.click(IDOK);
    return s.answer();
  };
  command(w, 54652);
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(said(kIdsCannotCreate));
  EXPECT_EQ(between, "kept");
  std::ifstream in(target, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("01/08/2024"), std::string::npos) << text;
  EXPECT_NE(text.find("01/09/2024"), std::string::npos) << text;
  // The export starts with the heading row, and its first column is the date, so the heading text
  // must be at offset 0.
  EXPECT_EQ(text.find(app::idText(kIdsDateHeading)), 0u) << text;
  closeWindow(w);
}

TEST_F(SheetWindowTest, TheWindowOnTheFrameShowsTheGridTheSharedEditAndSaveSecurity) {
  addSecurity("AAA.SEC", "AAA", kMonday, 5);
  SheetMdiDoc* w = open("AAA");
  ASSERT_TRUE(w->opened());
  ::MoveWindow(w->m_hWnd, 0, 0, 640, 360, TRUE);
  pump();
  // The Standard bar's Save button now carries Save Security.
  Zev_ToolBar& bar = frame()->toolBar(1);
  // The bar has one Save button, whose command follows the active window: finding the sheet's
  // command also means that Save Workspace is not there. Closing the sheet at the end of the test
  // brings it back.
  EXPECT_GE(bar.CommandToIndex(SheetMdiDoc::kSaveSecurityCommand), 0);
  EXPECT_LT(bar.CommandToIndex(SheetMdiDoc::kSaveWorkspaceCommand), 0);
  // The shared edit holds the current cell's text.
  char text[64] = {};
  ::GetWindowText(SheetMdiDoc::sharedEditControl(), text, sizeof text);
  VString current;
  // The shared edit must show what the grid gives as the text of the current cell, so both are
  // read for the same row and column.
  w->grid->cellText(current, w->grid->currentRow, w->grid->currentColumn, 1);
  EXPECT_EQ(std::string(text), current.str());
  const zevtest::Picture p = zevtest::saveWindowPicture(frame()->m_hWnd, "secmaint_datasheet_window");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  // Text (black) in the first record's close cell, in the close column's
  // heading above the rows, and in the shared edit on the Standard bar.
  auto inFrame = [&](HWND from, RECT r) {
    ::MapWindowPoints(from, frame()->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    // MapWindowPoints treats the rectangle as two points, so both corners move into the frame's
    // client coordinates, where the pictures are examined.
    return r;
  };
  // Moves the cursor to the first record's close, so the cell and the shared edit are both
  // expected to show 100. The messages are pumped before the second picture so that it has the new
  // state.
  ASSERT_TRUE(w->grid->setCurrentCell(0, w->closeColumn, 1));
  pump();
  RECT cell{};
  ASSERT_TRUE(w->grid->cellRect(0, w->closeColumn, &cell));
  const zevtest::Picture q = zevtest::saveWindowPicture(frame()->m_hWnd, "secmaint_datasheet_window_first");
  ASSERT_FALSE(q.empty()) << q.error;
  // cellRect gives grid coordinates. The rectangle is drawn in by three pixels on each side to
  // keep the cell's border lines out of the search for text pixels.
  const RECT closeCell = inFrame(w->grid->hwnd(), {cell.left + 3, cell.top + 3, cell.right - 3, cell.bottom - 3});
  EXPECT_TRUE(zevtest::holds(q, closeCell, RGB(0, 0, 0), 5));
  // Uses the left and right edges of the close cell but the height of the heading band, so the
  // text has to stand above its own column.
  const RECT headingCell =
      inFrame(w->grid->hwnd(), {cell.left + 3, 3, cell.right - 3, w->grid->headingHeight - 3});
  EXPECT_TRUE(zevtest::holds(q, headingCell, RGB(0, 0, 0), 5));
  RECT edit{};
  ::GetClientRect(SheetMdiDoc::sharedEditControl(), &edit);
  EXPECT_TRUE(zevtest::holds(q, inFrame(SheetMdiDoc::sharedEditControl(), edit), RGB(0, 0, 0), 5));
  ::GetWindowText(SheetMdiDoc::sharedEditControl(), text, sizeof text);
  EXPECT_STREQ(text, "100");
  closeWindow(w);
  EXPECT_GE(bar.CommandToIndex(SheetMdiDoc::kSaveWorkspaceCommand), 0);
}

TEST_F(SheetWindowTest, MergeCandidatesHaveRecordsTheSamePeriodAndSourceCodeZero) {
  addSecurity("AAA.SEC", "AAA", kMonday, 5);
  addSecurity("BBB.SEC", "BBB", kMonday, 3);
  addSecurity("WKL.SEC", "WKL", kMonday, 2, false, PERIOD_WEEKLY);
  addSecurity("CDS.SEC", "CDS", kMonday, 2);
  SheetMdiDoc* w = open("AAA");
  ASSERT_TRUE(w->opened());
  // CDS has records and the same period as AAA, so the source code alone can exclude it. In the
  // same way WKL differs from the window's security by its period.
  list->itemAt(indexOf("CDS"))->onDataCd = 1;
  EXPECT_EQ(list->sourceCode(indexOf("CDS")), 1);
  EXPECT_EQ(list->sourceCode(indexOf("BBB")), 0);
  // An index outside the list gives code zero instead of reading an item.
  EXPECT_EQ(list->sourceCode(-1), 0);
  EXPECT_EQ(w->isMergeCandidate(list, indexOf("BBB")), 1);
  EXPECT_EQ(w->isMergeCandidate(list, indexOf("WKL")), 0);
  EXPECT_EQ(w->isMergeCandidate(list, indexOf("CDS")), 0);
  closeWindow(w);
}

// Merge: a chosen security that starts earlier takes the window's records
// into an unshared copy, so its shared object and its file stay as they
// were while the grid shows the merge and Save writes it for the window's
// security.
TEST_F(SheetWindowTest, AMergeIntoAnEarlierSecurityLeavesItsSharedObjectAndFileAlone) {
  addSecurity("WIN.SEC", "WIN", kMonday, 5);
  addSecurity("EAR.SEC", "EAR", sectest::jan(1), 3);
  // Taken before the window opens, so that the file can be compared byte for byte after the merge
  // and again after the save.
  const std::string earBytes = tmp.read("sheets/EAR.SEC");
  // Another client of the chosen security, as a chart would hold it.
  Security* shared = appSecurityLoader->loadListItem(list, indexOf("EAR"), 0, 0, 0, 0x1010001);
  ASSERT_NE(shared, nullptr);
  const int32_t sharedRecords = shared->recordCount;
  // The merge dialog reads the folder's index from the disk.
  ASSERT_EQ(list->writeIndex(0), 1);
  // The dialog and the command work with the program's list, so the test's list stands in until
  // the end.
  SecurityList* appList = appSecurityList;
  appSecurityList = list;
  selectDialogs = [](SecuritySelectDlg& d, platform::DialogSession& s) {
    const int32_t row = d.securityList()->indexOfSymbol("EAR", 0);
    ASSERT_GE(row, 0);
    // The row is selected in the tree first, and the dialog is then told of the selection, as a
    // click would do. OK is pressed only if it is enabled; otherwise the responder cancels the
    // dialog.
    d.tree()->selectItem(row);
    d.listSelect(row);
    if (!s.ended() && s.enabled(IDOK)) s.click(IDOK);
  };
  SheetMdiDoc* w = open("WIN");
  ASSERT_TRUE(w->opened());
  boxAnswers = {IDYES};
  command(w, 50330);
  // Monday the first to Wednesday the third, the empty days up to Friday,
  // then the window's five days from the eighth.
  ASSERT_EQ(w->grid->gridRows, 10);
  EXPECT_EQ(dayText(dateAt(w, 0)), "2024-01-01");
  EXPECT_EQ(dayText(dateAt(w, 9)), "2024-01-12");
  EXPECT_FLOAT_EQ(valueAt(w, 0, w->closeColumn), 100.0f);
  // Row 5 is Monday the 8th, the window's first record, so its close is 100 again; rows 3 and 4
  // are the empty Thursday and Friday between the two securities.
  EXPECT_FLOAT_EQ(valueAt(w, 5, w->closeColumn), 100.0f);
  EXPECT_EQ(w->grid->modified, 1);
  EXPECT_EQ(shared->recordCount, sharedRecords);
  EXPECT_EQ(shared->startDate().value, sectest::jan(1));
  EXPECT_EQ(tmp.read("sheets/EAR.SEC"), earBytes);
  // Saved, the window's security holds the merge; the chosen one's file is
  // still as it was.
  boxAnswers = {IDYES};
  command(w, SheetMdiDoc::kSaveSecurityCommand);
  EXPECT_EQ(w->grid->modified, 0);
  // Reads the window's security anew, since its object in memory would show the merge even if the
  // file had not been written.
  Security* again = appSecurityLoader->newSecurityOfItem(list, indexOf("WIN"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->recordCount, 10);
  again->free();
  EXPECT_EQ(tmp.read("sheets/EAR.SEC"), earBytes);
  // A chosen security whose file is gone ends the merge with the table as
  // it was.
  fs::remove(folder + "/EAR.SEC");
  // Released after the file is gone, so the second merge has to load the security from disk and
  // fail there.
  appSecurityLoader->release(shared);
  shared = nullptr;
  boxAnswers = {IDYES};
  command(w, 50330);
  EXPECT_EQ(w->grid->gridRows, 10);
  // The save above cleared the mark, and a merge that ends early must not set it again.
  EXPECT_EQ(w->grid->modified, 0);
  closeWindow(w);
  appSecurityList = appList;
}

// A table that another object feeds cell by cell, as a chart's data sheet.
class TableFeeder : public VWindow {
 public:
  int32_t heading(int32_t column, VString* out) {
    *out = column == 0 ? "When" : ("Plot " + std::to_string(column)).c_str();
    return 1;
  }
  // Writes four raw bytes through the untyped pointer and returns the kind, which tells the grid
  // how to read them. Column 0 gives a date one day later per row; other cells hold row * 10 +
  // column + 0.5, so row 1, column 2 is 12.5.
  int32_t value(int32_t row, int32_t column, void* four) {
    if (column == 0) {
      const uint32_t d = uint32_t(kMonday) + uint32_t(row) * 86400u;
      std::memcpy(four, &d, sizeof d);
      return DataSheet::KindDate;
    }
    const float v = float(row * 10 + column) + 0.5f;
    std::memcpy(four, &v, sizeof v);
    return DataSheet::KindDecimal;
  }
  int32_t closed(SheetMdiDoc* window) {
    // The address is kept only to be compared after the window has gone; it is not used to reach
    // the window.
    closedWith = window;
    return 1;
  }
  const void* closedWith = nullptr;
};

// In cell-source mode the feeder heads and fills the cells, the grid takes
// no typing, a new size shows more rows, and the feeder hears when the
// window goes.
TEST_F(SheetWindowTest, AFedTableShowsTheFeedersCellsTakesNoTypingAndTellsItsFeederWhenItCloses) {
  // The feeder is declared before the window and must live longer, since the window calls it for
  // cells and once more on closing.
  TableFeeder feeder;
  auto* w = new SheetMdiDoc(frame(), &feeder, VMethod(&TableFeeder::heading), VMethod(&TableFeeder::value), nullptr,
                            nullptr, VMethod(&TableFeeder::closed), 3, 3, 0, char(255));
  pump();
  ASSERT_TRUE(w->opened());
  // A fed table has no security behind it, so code that works on such a window must allow for a
  // null pointer.
  EXPECT_EQ(w->security, nullptr);
  EXPECT_NE(w->grid->options & DataSheet::SheetReadOnly, 0);
  VString text;
  ASSERT_EQ(w->grid->cellText(text, 1, 2, 0), 1);
  EXPECT_EQ(text.str(), "12.5");
  EXPECT_EQ(dayText(dateAt(w, 2)), "2024-01-10");
  // The current cell starts on the last row.
  EXPECT_EQ(w->grid->currentRow, 2);
  // Typing changes nothing (the grid's own tests cover its boxes).
  const int32_t learning = appSettingsArchive.learningModeOff;
  // Set for this one key press and restored right after, because the setting belongs to the whole
  // program. Row 2, column 1 must still read 21.5 afterwards.
  appSettingsArchive.learningModeOff = 1;
  w->grid->key('5', '5');
  pump();
  appSettingsArchive.learningModeOff = learning;
  ASSERT_EQ(w->grid->cellText(text, 2, 1, 0), 1);
  EXPECT_EQ(text.str(), "21.5");
  EXPECT_EQ(w->grid->modified, 0);
  EXPECT_TRUE(shown.empty());
  // Three rows become five. The new cells come from the feeder as well: row 4, column 1 gives
  // 41.5.
  ASSERT_EQ(w->setTableSize(5, 3), 1);
  EXPECT_EQ(w->grid->gridRows, 5);
  ASSERT_EQ(w->grid->cellText(text, 4, 1, 0), 1);
  EXPECT_EQ(text.str(), "41.5");
  // The address is copied beforehand, because the window no longer exists when the comparison is
  // made.
  const void* window = w;
  closeWindow(w);
  EXPECT_EQ(feeder.closedWith, window);
  EXPECT_EQ(SheetMdiDoc::openSheetCount(), 0);
}

TEST_F(SheetWindowTest, AReadOnlyGridDoesNotSaveOffersNoQuickViewAndKeepsSaveWorkspace) {
  addSecurity("AAA.SEC", "AAA", kMonday, 5);
  addSecurity("BBB.SEC", "BBB", kMonday, 3);
  SheetMdiDoc* w = open("AAA");
  ASSERT_TRUE(w->opened());
  w->grid->options |= DataSheet::SheetReadOnly;
  // The sheet is marked as modified so that there would be something to save. saveSecurity still
  // reports success and shows no box: the read-only option is looked at before any question.
  w->grid->modified = 1;
  shown.clear();
  EXPECT_EQ(w->saveSecurity(1), 1);
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(commandState(53325).enabled);
  EXPECT_FALSE(commandState(53327).enabled);
  // Activated again, the Save button stays Save Workspace.
  SheetMdiDoc* other = open("BBB");
  ::SendMessage(frame()->mdiClient().m_hWnd, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(w->m_hWnd), 0);
  pump();
  Zev_ToolBar& bar = frame()->toolBar(1);
  // Activation swaps the Save button for sheets that can be saved. For this one the button must
  // remain, although the window activated before it was an ordinary sheet.
  EXPECT_GE(bar.CommandToIndex(SheetMdiDoc::kSaveWorkspaceCommand), 0);
  closeWindow(other);
  closeWindow(w);
  EXPECT_EQ(SheetMdiDoc::openSheetCount(), 0);
}

// A report that counts what its window asked of it.
class CountingReport : public secmaint::FundamentalsReport {
 public:
  void setSecurity(Security* s, VDictionary*) override {
    security = s;
    ++switches;
  }
  void focus() override { ++focuses; }
  void destroy() override {
    if (destroyed) ++*destroyed;
    delete this;
  }
  Security* security = nullptr;
  int switches = 0, focuses = 0;
  int* destroyed = nullptr;
};

TEST_F(SheetWindowTest, DisplayCurrentFundamentalsKeepsOneReportThatQuickViewFollows) {
  addSecurity("AAA.SEC", "AAA", kMonday, 5);
  addSecurity("BBB.SEC", "BBB", kMonday, 3);
  SecurityList* appList = appSecurityList;
  appSecurityList = list;
  SheetMdiDoc* w = open("AAA");
  ASSERT_TRUE(w->opened());
  EXPECT_TRUE(commandState(54665).enabled);  // the program's real-time fundamentals report
  int made = 0, destroyed = 0;
  CountingReport* last = nullptr;
  VMethod closedWith;
  VObject* clientOf = nullptr;
  // While this object lives, the command gets its report from the lambda, which also keeps the
  // client and the callback that a real report would use to announce its closing.
  secmaint::ScopedFundamentalsReportMaker maker(
      [&](Security* s, VDictionary*, VObject* client, VMethod closed) -> secmaint::FundamentalsReport* {
        ++made;
        clientOf = client;
        closedWith = closed;
        last = new CountingReport;
        last->security = s;
        last->destroyed = &destroyed;
        return last;
      });
  EXPECT_TRUE(commandState(54665).enabled);
  command(w, 54665);
  command(w, 54665);
  // The first command makes the report. The second finds it open and gives it the focus instead,
  // so one report is made and one focus counted.
  EXPECT_EQ(made, 1);
  EXPECT_EQ(clientOf, static_cast<VObject*>(w));
  EXPECT_EQ(last->focuses, 1);
  // Quick view: the open report follows the window's new security.
  command(w, 53325);
  EXPECT_EQ(last->security, w->security);
  EXPECT_NE(w->security->symbol.str(), "AAA");
  // The user closes the report; the command opens a new one.
  CountingReport* first = last;
  // Plays the user's close in two steps: the window is told through the callback and forgets its
  // pointer, then the report destroys itself. The window must not free this report again, which
  // the final count shows.
  EXPECT_EQ(w->perform(closedWith, static_cast<secmaint::FundamentalsReport*>(first)), 1);
  first->destroy();
  EXPECT_EQ(w->fundamentalsWindow, nullptr);
  command(w, 54665);
  EXPECT_EQ(made, 2);
  // A window that closes frees its open report.
  closeWindow(w);
  // One destruction from the report closed by hand and one from the report still open when the
  // window closed.
  EXPECT_EQ(destroyed, 2);
  appSecurityList = appList;
}

}  // namespace
