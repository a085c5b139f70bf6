/*
 * Runs one data sheet window: an MDI child whose grid is filled either from a security of a list
 * or from a client window's cell callbacks. Both constructors build the frame, then the grid, then
 * join the MDI menu and the workspace. Edits stay in the grid until a save copies its rows into a
 * scratch security, exchanges the records with the window's own security and writes that out. The
 * sheets share one edit control and its editor, counted by open sheets and destroyed with the last
 * one. Quick view and closing settle unsaved changes before going on.
 */
#include "secmaint/datasheet/sheetmdidoc.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "calendar/tradingmask.h"
#include "platform/mfcwin/afx_doc.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/window.h"
#include "rt/session/sessioninfo.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secmaint/datasheet/fundamentals.h"
#include "secmaint/datasheet/sheet_texts.h"
#include "secmaint/datasheet/sheeteditline.h"
#include "secmaint/secmaint_common.h"
#include "secmaint/selection/securityselect.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/handover.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

VCL_REGISTER(SheetMdiDoc, VMdiView);
IMPLEMENT_DYNCREATE(SheetMdiDoc, CMDIChildWnd)

using namespace secmaint::sheet;

namespace secmaint {
namespace {
// Null until a frame registers itself, so every use here checks it first; without a frame the
// sheets still open, but with no shared editor and no save button changes.
SheetFrameServices* g_frame = nullptr;
}
// Hands back the previous services so that a caller can put them back later. Only the pointer is
// kept; nothing here deletes it.
SheetFrameServices* setSheetFrameServices(SheetFrameServices* services) {
  SheetFrameServices* old = g_frame;
  g_frame = services;
  return old;
}
SheetFrameServices* sheetFrameServices() { return g_frame; }
}  // namespace secmaint

namespace {

// Counts the sheets that passed through createFrame and were not yet destroyed. The shared
// editor's lifetime hangs on it, so each increment is paired with counted_ in the sheet that made
// it.
int32_t g_openSheets = 0;
HWND g_editControl = nullptr;
SheetEditLine* g_editLine = nullptr;
CMultiDocTemplate* g_template = nullptr;

constexpr uint32_t kSheetStyle = 0x807;
constexpr DWORD kEditStyle = 0x40001184;

// The text is fetched again on every call but kept in a static string, so the c_str() given to a
// message box stays valid while the box is open. A later call rewrites the same string.
const std::string& title() {
  static std::string t;
  t = app::applicationTitle();
  return t;
}

void setSaveButton(int command) {
  if (secmaint::SheetFrameServices* f = secmaint::sheetFrameServices()) f->setSaveButtonCommand(command);
}

void kickIdle() {
  if (secmaint::SheetFrameServices* f = secmaint::sheetFrameServices()) f->kickIdle();
}

}  // namespace

// Clearing the pointer matters as much as the delete: createFrame makes a new template whenever it
// finds null here.
void secmaint::freeDataSheetTemplate() {
  delete g_template;
  g_template = nullptr;
}

int32_t SheetMdiDoc::openSheetCount() { return g_openSheets; }
SheetEditLine* SheetMdiDoc::sharedEditor() { return g_editLine; }
HWND SheetMdiDoc::sharedEditControl() { return g_editControl; }
CMultiDocTemplate* SheetMdiDoc::frameTemplate() { return g_template; }

// The rows that came with a CD path are the protected ones. With a path set and 500 loaded records
// the answer is 500; with an empty path, or no security, it is 0 and no row is protected.
int32_t SheetMdiDoc::protectedRecordCount(const Security* s) {
  return s && !s->cdPath.isEmpty() ? s->loadedRecordCount : 0;
}

// ----- Construction ----------------------------------------------------------------------------

SheetMdiDoc::SheetMdiDoc() = default;

// Makes the shared editor when this is the first sheet, counts the sheet and loads the MDI frame.
// If the tool bar is absent the sheet opens without an editor, and since the test asks for a count
// of zero, no later sheet tries again until all open ones are gone.
bool SheetMdiDoc::createFrame() {
  fundamentalsWindow = nullptr;
  if (g_openSheets == 0 && !g_editLine) {
    secmaint::SheetFrameServices* f = secmaint::sheetFrameServices();
    HWND bar = f ? f->standardBarWindow() : nullptr;
    if (bar) {
      // Position -120, -20 with a size of 120 by 20 puts the right and bottom edges at 0, so
      // nothing of the control shows on the bar until it is moved. activate() passes it to the
      // frame's services with the same size.
      g_editControl = ::CreateWindowEx(0x200, "Edit", "", kEditStyle, -120, -20, 120, 20, bar,
                                     reinterpret_cast<HMENU>(static_cast<intptr_t>(kEditControlId)), nullptr, nullptr);
      if (g_editControl) {
        HGDIOBJ font = ::GetStockObject(17);
        if (!font) font = GetStockObject(12);
        ::SendMessage(g_editControl, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        g_editLine = new SheetEditLine(g_editControl);
      }
    }
  }
  // Counted before LoadFrame can fail; counted_ tells the destructor to take exactly this one
  // back, so a sheet whose frame did not load leaves the count right.
  ++g_openSheets;
  counted_ = true;
  if (!g_template) g_template = new CMultiDocTemplate(kResource, nullptr, nullptr, nullptr);
  CCreateContext context;
  context.m_pNewDocTemplate = g_template;
  if (!LoadFrame(kResource, 0xCF8000, nullptr, &context)) return false;
  return true;
}

// Needs the frame window from createFrame as parent, and showTimes and zone already set, because
// the grid receives them on construction. The editor passed on may be null.
bool SheetMdiDoc::makeGrid() {
  grid = new DataSheet(VFrame::fractions(0, 0, 1, 1), this, kSheetStyle, nullptr, showTimes, zone);
  if (!grid->hwnd()) return false;
  grid->setEditLine(g_editLine);
  return true;
}

// Opens a security of the list. Each step runs only while ok holds, and the loaded security is
// kept as a reference that the destructor gives back through the loader.
SheetMdiDoc::SheetMdiDoc(VWindow* /*frame*/, SecurityList* list, int32_t index, int16_t times, char z) {
  Wait wait;
  showTimes = times;
  zone = z;
  securityList = list;
  bool ok = createFrame();
  if (ok && appSecurityLoader && list)
    security = appSecurityLoader->loadListItem(list, index, 0, 0, 0, 0x1010001);
  if (ok && !security) {
    MsgBoxFormatId(0x30, this, title().c_str(), kIdsCannotLoad);
    ok = false;
  }
  if (ok) ok = makeGrid();
  if (ok) {
    grid->options = 15;
    // Editing is shut off either by the list's file format or by the security's own status bit.
    // readOnly() reads this option back, and saving, the closing question and the save button all
    // depend on it.
    if (!list->isWritableFormat() || (security->secStatus & 2)) grid->options |= DataSheet::SheetReadOnly;
    RECT c{0, 0, 0, 0};
    ::GetClientRect(m_hWnd, &c);
    grid->resize(c.right - c.left, c.bottom - c.top);
    layoutColumns(security);
    grid->show();
    // A security without records still gets its sheet; the message only tells the user why the
    // grid is empty.
    if (security->recordCount == 0) MsgBoxFormatId(0x30, this, title().c_str(), kIdsNoRecords);
    if (!readOnly()) setSaveButton(kSaveSecurityCommand);
    setSecurityTitle(list->getSecName(index));
    showAndJoin();
  }
  if (!ok) free();
}

// Opens a table whose cells come from the feeder's callbacks. No security is set, so
// storeIntoSecurity and saveSecurity return 0 at once and settleChanges never asks. The closed
// callback is kept for the destructor, which performs it on the feeder with this window as
// argument.
SheetMdiDoc::SheetMdiDoc(VWindow* /*frame*/, VWindow* feeder, VMethod heading, VMethod value, VMethod further1,
                         VMethod further2, VMethod closed, int32_t rows, int32_t columns, int16_t times, char z) {
  Wait wait;
  showTimes = times;
  zone = z;
  client = feeder;
  clientClosed = closed;
  bool ok = createFrame() && makeGrid();
  if (ok) {
    grid->options = 31;
    RECT c{0, 0, 0, 0};
    ::GetClientRect(m_hWnd, &c);
    grid->resize(c.right - c.left, c.bottom - c.top);
    grid->setGridSize(rows, columns);
    grid->setCellSource(feeder, heading, value, further1, further2);
    if (notifier) notifier->setFocus(grid);
    // Starts on the last row. With no rows the index would be -1, hence the test.
    if (rows != 0) grid->setCurrentCell(rows - 1, 1, 1);
    grid->show();
    char own[100] = {};
    if (feeder && feeder->hwnd()) ::GetWindowTextA(feeder->hwnd(), own, sizeof own);
    const std::string text = app::formatMessage(app::idText(kIdsChartTableTitle), {app::fmt::arg(own)});
    setTitle(text.c_str());
    showAndJoin();
  }
  if (!ok) free();
}

// Both constructors set the title before calling this, so the refreshed MDI menu and the workspace
// manager meet a window that already has its caption.
void SheetMdiDoc::showAndJoin() {
  MDIActivate();
  ShowWindow(SW_SHOW);
  if (CWnd* mdi = GetParent()) ::SendMessage(mdi->m_hWnd, WM_MDIREFRESHMENU, 0, 0);
  if (app::WorkspaceManagerAccess* m = app::workspaceManager()) m->addSheetWindow(this);
  opened_ = true;
}

// Begins the notifier's wait state for as long as the object lives; the destructor ends it on
// every way out of the scope, early returns included.
SheetMdiDoc::Wait::Wait() {
  if (notifier) notifier->beginWait();
}
SheetMdiDoc::Wait::~Wait() {
  if (notifier) notifier->endWait();
}

SheetMdiDoc::~SheetMdiDoc() {
  if (counted_) {
    counted_ = false;
    // Only the last sheet takes the editor down, and the order counts: the grid drops its pointer
    // first, then the editor gives the control its own window procedure back, and only then is the
    // control destroyed.
    if (--g_openSheets == 0 && g_editLine) {
      if (grid) grid->setEditLine(nullptr);
      g_editLine->free();
      g_editLine = nullptr;
      if (g_editControl) ::DestroyWindow(g_editControl);
      g_editControl = nullptr;
    }
  }
  if (security && appSecurityLoader) appSecurityLoader->release(security);
  security = nullptr;
  if (grid) {
    // Reached with the shared editor still alive when other sheets remain open. The grid lets go
    // of it before being freed, since the editor belongs to all sheets and not to this grid.
    if (grid->editor() == g_editLine && g_editLine) grid->setEditLine(nullptr);
    grid->free();
    grid = nullptr;
  }
  setSaveButton(kSaveWorkspaceCommand);
  destroyReport();
  if (client && clientClosed) client->perform(clientClosed, this);
  client = nullptr;
  if (app::WorkspaceManagerAccess* m = app::workspaceManager()) m->removeSheetWindow(this);
}

// The member is cleared before destroy() is called, so whatever runs during the destruction finds
// no report here and cannot destroy it a second time.
void SheetMdiDoc::destroyReport() {
  if (!fundamentalsWindow) return;
  secmaint::FundamentalsReport* r = fundamentalsWindow;
  fundamentalsWindow = nullptr;
  r->destroy();
}

// A sheet without a grid counts as read-only, which keeps callers from offering a save when there
// is nothing to read the rows from.
bool SheetMdiDoc::readOnly() const { return !grid || (grid->options & DataSheet::SheetReadOnly) != 0; }

// Adds the list's format name in brackets when the format is not the program's own. A null name
// becomes an empty one.
void SheetMdiDoc::setSecurityTitle(const char* name) {
  std::string text = app::formatMessage(app::idText(kIdsTitle), {app::fmt::arg(name ? name : "")});
  if (securityList && securityList->formatKind() != FORMAT_OWN) {
    VString format;
    SecurityList::formatName(securityList->formatKind(), format);
    text += "(" + format.str() + ")";
  }
  setTitle(text.c_str());
}

int16_t SheetMdiDoc::setTableSize(int32_t rows, int32_t columns) {
  if (!grid) return 0;
  grid->setGridSize(rows, columns);
  return 1;
}

// ----- Layout ----------------------------------------------------------------------------------

int16_t SheetMdiDoc::layoutColumns(Security* s) {
  if (!s || !grid) return 0;
  // Empty records are shown while the grid is laid out, so the row count and the columns include
  // them. The former setting is put back at the end; an early return added in between would have
  // to restore it too.
  const int16_t shown = s->showEmptyRecs(1);
  const bool native = s->formatKind == FORMAT_OWN;
  // Numbering starts at 1 and skips absent columns, which get -1. With neither open nor open
  // interest and two named fundamentals: high 1, low 2, close 3, volume 4, fundamentals from 5,
  // total 7. A native security has both: open 1 through open interest 6, fundamentals from 7.
  int32_t next = 1;
  openColumn = native || s->hasOpen || s->openInterestFlag ? next++ : -1;
  highColumn = next++;
  lowColumn = next++;
  closeColumn = next++;
  volumeColumn = next++;
  openInterestColumn = native || s->hasOpenInterest || s->openInterestFlag ? next++ : -1;
  firstFundamentalColumn = next;
  // Fields without a name get no column.
  std::vector<std::string> names;
  for (int32_t i = 0; i < s->fundamentalHistoryFieldCount(); ++i) {
    VString name;
    if (s->fundamentalHistoryFieldName(i, name) && !name.isEmpty()) names.push_back(name.str());
  }
  // Counts the named fields only, so a column's offset from firstFundamentalColumn is an index
  // into names and not the security's own field index.
  fundamentalColumnCount = static_cast<int32_t>(names.size());
  totalColumns = firstFundamentalColumn + fundamentalColumnCount;
  grid->setGridSize(s->recordCount, totalColumns);
  grid->setColumn(s, 'D', dateColumn, app::idText(showTimes ? kIdsDateTimeHeading : kIdsDateHeading).c_str(), 0);
  if (openColumn >= 0) grid->setColumn(s, 'O', openColumn, app::idText(kIdsOpen).c_str(), 0);
  grid->setColumn(s, 'H', highColumn, app::idText(kIdsHigh).c_str(), 0);
  grid->setColumn(s, 'L', lowColumn, app::idText(kIdsLow).c_str(), 0);
  grid->setColumn(s, 'C', closeColumn, app::idText(kIdsClose).c_str(), 0);
  grid->setColumn(s, 'V', volumeColumn, app::idText(kIdsVolume).c_str(), 0);
  if (openInterestColumn >= 0) grid->setColumn(s, 'I', openInterestColumn, app::idText(kIdsOpenInterest).c_str(), 0);
  // The records of the history's dates are found once for every column.
  const std::vector<int32_t> places =
      fundamentalColumnCount > 0 ? DataArray::fundamentalPlaces(s) : std::vector<int32_t>();
  for (int32_t i = 0; i < fundamentalColumnCount; ++i)
    grid->setColumn(s, 'F', firstFundamentalColumn + i, names[size_t(i)].c_str(), 0, &places);
  if (notifier) notifier->setFocus(grid);
  if (grid->gridRows > 0 && s->recordCount > 0) grid->setCurrentCell(grid->gridRows - 1, 1, 1);
  const int32_t protectedCount = protectedRecordCount(s);
  grid->protectedMessage =
      app::formatMessage(app::idText(kIdsProtectedRows), {app::fmt::arg(protectedCount)}).c_str();
  // Layout starts a new record of protected edits: the flag is cleared together with the new row
  // count, and storeIntoSecurity later reads it to decide about the CD link.
  grid->protectedRowsChanged = 0;
  grid->protectedRows = protectedCount;
  s->showEmptyRecs(shown);
  return 1;
}

// ----- Storing and saving ----------------------------------------------------------------------

namespace {

// One column of the grid read straight from its values, as getCell reads
// it (a row beyond the values is missing): storing a million rows asks for
// each cell once.
struct ColumnReader {
  // Borrowed from the grid's array and not copied, so the reader is good only while the grid's
  // columns stay as they are. Without storage the count stays 0 and every row reads as missing.
  const float* values = nullptr;
  int32_t count = 0;
  explicit ColumnReader(const DataArray* a) {
    if (a && a->hasStorage()) {
      values = a->values();
      count = a->count();
    }
  }
  float at(int32_t row) const { return row < count ? values[row] : MISSING_VALUE_FLOAT; }
  // Rows [from, to) as one run: the values themselves when the column holds
  // them all, else a copy in buffer with the missing rows filled; null when
  // every row is missing.
  const float* run(int32_t from, int32_t to, float* buffer) const {
    if (!values || from >= count) return nullptr;
    // A column may be shorter than the grid. With 5000 values, rows 0 to 4096 are returned in
    // place; rows 4096 to 8192 need the buffer, which receives 904 copied values and 3192 missing
    // ones. The buffer must hold to - from floats.
    if (to <= count) return values + from;
    std::copy(values + from, values + count, buffer);
    std::fill(buffer + (count - from), buffer + (to - from), MISSING_VALUE_FLOAT);
    return buffer;
  }
};

// The grid's rows into target (emptied first, identity kept); false at the
// first row that cannot be stored, whose index goes to failedRow. The rows
// go in as whole columns, a run of rows at a time.
bool storeRows(const SheetMdiDoc& w, Security& target, int32_t& failedRow, int32_t& failure) {
  DataSheet* grid = w.grid;
  const int32_t type = target.securityType();
  const uint32_t flags = target.loadFlags;
  const int32_t loaded = target.loadedRecordCount;
  // The reset also clears the type, the load flags and the loaded count, which is why they are
  // read before it and set again after it.
  target.reset();
  target.setSecurityType(type);
  target.loadFlags = flags;
  target.loadedRecordCount = loaded;
  const int32_t rows = grid->gridRows;
  // When the grid has more rows than a security may hold, the leading ones are left out. With 1000
  // rows and a maximum of 600, first is 400 and rows 400 to 999 are stored.
  const int32_t first = rows > target.maxRecords() ? rows - target.maxRecords() : 0;
  auto column = [&](int32_t c) { return ColumnReader(c >= 0 ? grid->columnValues(c) : nullptr); };
  const ColumnReader lowHalves = column(w.dateColumn);
  const ColumnReader highHalves(grid->columnHighHalves(w.dateColumn));
  const ColumnReader opens = column(w.openColumn), highs = column(w.highColumn), lows = column(w.lowColumn),
                     closes = column(w.closeColumn), volumes = column(w.volumeColumn),
                     openInterests = column(w.openInterestColumn);
  // The fundamental columns: their index and field name.
  std::vector<std::pair<int32_t, std::string>> fundamentals;
  for (int32_t c = w.firstFundamentalColumn; c < w.totalColumns; ++c)
    if (const VString* h = grid->columnHeading(c))
      if (!h->isEmpty()) fundamentals.emplace_back(c, h->str());
  // The date column is a date column only with both halves.
  const bool dated = grid->columnHighHalves(w.dateColumn) != nullptr;
  // A float holds whole numbers exactly only up to 16,777,216, too few for a full 32-bit date, so
  // a date column keeps two halves that are joined here. Without the second half the float's bits
  // are taken as the date unchanged; a numeric conversion would give another value.
  auto rowDate = [&](int32_t row) {
    uint32_t date = 0;
    if (dated) {
      date = DataSheet::dateOfHalves(lowHalves.at(row), highHalves.at(row));
    } else {
      const float v = lowHalves.at(row);
      std::memcpy(&date, &v, sizeof date);
    }
    return static_cast<DateValue>(date);
  };
  constexpr int32_t kRun = 4096;
  std::vector<DateValue> dates(kRun);
  std::vector<int32_t> wholes(size_t(kRun) * 2);
  // Seven slots of kRun floats: 0 to 3 for open, high, low and close, 4 and 5 for the date halves,
  // 6 for whole numbers. Volume and open interest can share slot 6 because each is converted into
  // its own half of wholes before the slot is used again.
  std::vector<float> prices(size_t(kRun) * 7);
  // Whole numbers are held as floats: a run of them converted (a missing
  // cell becomes MISSING_VALUE); null when the column has no values.
  auto wholeRun = [&](const ColumnReader& c, int32_t from, int32_t to, float* buffer,
                      int32_t* out) -> const int32_t* {
    const float* v = c.run(from, to, buffer);
    if (!v) return nullptr;
    // Whole blocks of a known length run in vectors.
    constexpr int32_t kBlock = 1024;
    // A run of 2500 rows goes through two blocks of 1024, and the loop below converts the
    // remaining 452.
    int32_t j = 0;
    for (; j + kBlock <= to - from; j += kBlock)
      for (int32_t i = 0; i < kBlock; ++i) out[j + i] = static_cast<int32_t>(v[j + i]);
    for (; j < to - from; ++j) out[j] = static_cast<int32_t>(v[j]);
    return out;
  };
  target.reserveRecords(uint32_t(rows - first));
  for (int32_t from = first; from < rows; from += kRun) {
    const int32_t to = std::min(rows, from + kRun);
    const int32_t n = to - from;
    if (dated) {
      const float* low = lowHalves.run(from, to, prices.data() + 4 * kRun);
      const float* high = highHalves.run(from, to, prices.data() + 5 * kRun);
      if (low && high)
        DataSheet::datesOfHalves(low, high, n, dates.data());
      else
        std::fill(dates.begin(), dates.begin() + n, DateValue(MISSING_VALUE));
    } else {
      for (int32_t row = from; row < to; ++row) dates[size_t(row - from)] = rowDate(row);
    }
    // These pointers lead into the grid or into the buffers above, which the next pass overwrites,
    // so they hold good for this pass only. A null pointer stands for a column without values in
    // these rows.
    RecordColumns run;
    run.dates = dates.data();
    run.opens = opens.run(from, to, prices.data());
    run.highs = highs.run(from, to, prices.data() + kRun);
    run.lows = lows.run(from, to, prices.data() + 2 * kRun);
    run.closes = closes.run(from, to, prices.data() + 3 * kRun);
    run.volumes = wholeRun(volumes, from, to, prices.data() + 6 * kRun, wholes.data());
    run.openInterests = wholeRun(openInterests, from, to, prices.data() + 6 * kRun, wholes.data() + kRun);
    int32_t result = 0;
    const int32_t stored = target.appendRecords(run, n, &result);
    if (result < 0) {
      // The records stored before the failure give the offset within the run: a run from 4096 that
      // stops after 10 records failed at row index 4106, which the user is shown as row 4107.
      failedRow = from + stored;
      failure = result;
      return false;
    }
  }
  // The fundamentals go in row by row, each row's columns in order, once
  // every record is stored (filing a value needs only its date), all in
  // one filing. The grid keeps only the cells of each column that hold a
  // value; they are merged by row.
  std::vector<std::vector<RecordValue>> held(fundamentals.size());
  for (size_t k = 0; k < fundamentals.size(); ++k) {
    grid->valuesHeld(fundamentals[k].first, held[k]);
    // Drops cells of rows that were not stored as records, those before first included, so that no
    // fundamental is filed for a left-out row.
    std::erase_if(held[k], [&](const RecordValue& v) { return v.record < first || v.record >= rows; });
  }
  // One cursor per column into its held cells. Each pass takes the smallest row at any cursor:
  // with rows 2 and 5 in one column and 5 in another, the first pass takes row 2, the second takes
  // row 5 from both, and the third finds nothing and ends. Entries come out by row only if each
  // list ascends.
  std::vector<size_t> next(fundamentals.size(), 0);
  // Each field looked up once, when it gets its first value.
  std::vector<FundamentalContainer*> fields(fundamentals.size(), nullptr);
  std::vector<Security::FundamentalEntry> entries;
  size_t values = 0;
  for (const auto& h : held) values += h.size();
  entries.reserve(values);
  for (;;) {
    int32_t row = INT32_MAX;
    for (size_t k = 0; k < held.size(); ++k)
      if (next[k] < held[k].size()) row = std::min(row, held[k][next[k]].record);
    if (row == INT32_MAX) break;
    const Date at(rowDate(row));
    for (size_t k = 0; k < held.size(); ++k) {
      if (next[k] >= held[k].size() || held[k][next[k]].record != row) continue;
      FundamentalContainer*& field = fields[k];
      if (!field) {
        field = target.fundamentalHistoryField(fundamentals[k].second.c_str());
        // The history lists its fields as they were made: filing one value
        // at a time makes the date field just after the first field.
        if (field) target.fundamentalDateField();
      }
      // The cursor moves on even when the field could not be made and the value is dropped;
      // otherwise the same row would be found again and the loop would not end.
      const float value = held[k][next[k]++].value;
      if (field) entries.push_back({field, at, value});
    }
  }
  target.putFundamentalsAt(entries);
  return true;
}

}  // namespace

// Returns 1 once the window's security has the grid's rows, and 0 with that security untouched
// when a row fails. It changes memory only; writing the file is left to saveSecurity.
int16_t SheetMdiDoc::storeIntoSecurity() {
  if (!security || !grid) return 0;
  // The rows go into a scratch security first: the window's security is
  // shared through the loader, and a row that fails must not leave it cut.
  Security scratch;
  // The scratch needs the same identity, period and bar settings as the real security, because
  // records are appended under its own rules and then change places with the real ones.
  scratch.symbol = security->symbol;
  scratch.name = security->name;
  scratch.filePath = security->filePath;
  scratch.storedPeriod = security->storedPeriod;
  scratch.period = security->period;
  scratch.dailyPeriod = security->dailyPeriod;
  scratch.barLength = security->barLength;
  scratch.storedBarLength = security->storedBarLength;
  scratch.barZone = security->barZone;
  scratch.formatKind = security->formatKind;
  scratch.cdPath = security->cdPath;
  scratch.loadedRecordCount = security->loadedRecordCount;
  scratch.setSecurityType(security->securityType());
  scratch.skipEmpty = security->skipEmpty;
  // Emptying keeps the start date, which a store of no rows leaves in the file.
  scratch.startDate() = security->startDate();
  // Minute bars fill their gaps by the session rules: the scratch shares them.
  if (CSessionInfo* session = security->sessionRulesAre())
    scratch.setSessHolInfo(session, security->holidayRulesAre(), session->owner);
  int32_t failedRow = -1, failure = 0;
  if (!storeRows(*this, scratch, failedRow, failure)) {
    // This failure is the one that can be pinned to a row for the user. Others return 0 without a
    // message of their own, and saveSecurity reports them in general terms.
    if (failure == -2) {
      std::string text = app::formatMessage(app::idText(kIdsRowWithoutDate), {app::fmt::arg(security->name.gets())});
      text += app::formatMessage(app::idText(kIdsRowNumber), {app::fmt::arg(failedRow + 1)});
      MsgBoxText(16, this, title().c_str(), "%s", text.c_str());
    }
    return 0;
  }
  // Every row stored: the window's security takes the scratch's records in
  // one step, its current fundamentals kept.
  security->exchangeRecords(scratch);
  // Touching the protected rows breaks the tie to the CD data, so the link goes once the changed
  // rows are in the security.
  if (grid->protectedRowsChanged) security->clearCdLink();
  return 1;
}

// Returns 1 when the caller may go on: after a good save, and also for a read-only sheet, which
// has nothing to write. It returns 0 when the user declines, when a row cannot be stored or when
// the file cannot be written. Callers that have already asked pass 0 for ask.
int16_t SheetMdiDoc::saveSecurity(int16_t ask) {
  if (!security || !grid) return 0;
  if (readOnly()) return 1;
  if (ask && MsgBoxFormatId(36, this, title().c_str(), kIdsSaveQuestion, security->name.gets()) != MSGBOX_YES)
    return 0;
  // Stays -1 when the rows could not be stored, so none of the file reasons below matches and the
  // message carries a blank one.
  int16_t saved = -1;
  bool stored = false;
  {
    // The inner block ends the wait state before a failure message is shown.
    Wait wait;
    stored = storeIntoSecurity() != 0;
    if (stored) saved = security->save(securityList);
  }
  if (!stored || saved != 0) {
    std::string reason = " ";
    if (saved == 2) reason = app::idText(kIdsTempFileFailed);
    else if (saved == 3) reason = app::idText(kIdsWriteFailed);
    else if (saved == 4) reason = app::idText(kIdsNotWritable);
    MsgBoxFormatId(0x30, this, title().c_str(), kIdsSaveFailed, reason.c_str());
    return 0;
  }
  // Reached only after a good save. On a failed one the flag stays set, so closing the window asks
  // again.
  grid->modified = 0;
  return 1;
}

void SheetMdiDoc::OnSaveSecurity() { saveSecurity(1); }

// ----- Closing, focus, activation --------------------------------------------------------------

bool SheetMdiDoc::settleChanges(bool dropOnNo) {
  if (!grid || !grid->modified || !security || readOnly()) return true;
  const std::string text = security->name.str() + " - " + app::idText(kIdsModified) + app::idText(kIdsLoseChanges);
  const MsgBoxResult answer = MsgBoxText(35, this, title().c_str(), "%s", text.c_str());
  if (answer == MSGBOX_YES) return saveSecurity(0) != 0;
  if (answer != MSGBOX_NO) return false;
  if (dropOnNo) {
    grid->modified = 0;
    grid->undoKind = DataSheet::UndoNothing;
  }
  return true;
}

// True keeps the window open and false lets it close. The changes are settled first; then, if the
// setting asks for it and this is the workspace's only window, the user must confirm with Yes.
bool SheetMdiDoc::quit() {
  if (!settleChanges(false)) return true;
  app::WorkspaceManagerAccess* m = app::workspaceManager();
  app::WorkspaceManagerAccess::Workspace* ws = m ? m->currentWorkspace() : nullptr;
  if (ws && !ws->suppressesQuestions() && appSettingsArchive.promptRemoveWindow && ws->windowCount() == 1 &&
      MsgBoxFormatId(36, this, title().c_str(), kIdsLastWorkspaceWindow) != MSGBOX_YES)
    return true;
  return false;
}

bool SheetMdiDoc::givenFocus() {
  // The frame passes the focus straight on, as typing and the cell keys are handled by the grid.
  if (grid && notifier) notifier->setFocus(grid);
  return true;
}

int32_t SheetMdiDoc::queryHelp(VString& helpFile) {
  helpFile = secmaint::helpFile().c_str();
  return static_cast<int32_t>(kResource);
}

bool SheetMdiDoc::resized(int width, int height) {
  if (grid) grid->resize(width, height);
  return true;
}

bool SheetMdiDoc::erased() {
  // A shown grid over the whole client area paints every pixel of it: an
  // erase beneath would only be painted over.
  if (!grid || !grid->hwnd() || !::IsWindowVisible(grid->hwnd())) return VMdiView::erased();
  RECT client{0, 0, 0, 0}, cells{0, 0, 0, 0};
  ::GetClientRect(m_hWnd, &client);
  ::GetWindowRect(grid->hwnd(), &cells);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&cells), 2);
  // All four edges must reach the client area's edges. With a client area of 400 by 300 and a grid
  // ending at 399, one column of pixels would stay unpainted, so the base class erases as usual.
  const bool covered = cells.left <= client.left && cells.top <= client.top && cells.right >= client.right &&
                       cells.bottom >= client.bottom;
  return covered || VMdiView::erased();
}

bool SheetMdiDoc::activate(VMdiView* previous) {
  const bool result = VMdiView::activate(previous);
  // Run at every activation, since the frame and its tool bar are shared by all windows. The
  // control may be null here when no editor could be made.
  if (secmaint::SheetFrameServices* f = secmaint::sheetFrameServices())
    f->showSheetToolBar(kResource, g_editControl, kEditControlId, 120, 20);
  if (editable()) setSaveButton(kSaveSecurityCommand);
  if (app::WorkspaceManagerAccess* m = app::workspaceManager()) m->updateWindowMenu();
  kickIdle();
  return result;
}

bool SheetMdiDoc::deactivate(VMdiView* next) {
  const bool result = VMdiView::deactivate(next);
  // The save button is shared too, so it goes back to saving the workspace as soon as this sheet
  // is no longer the active one.
  setSaveButton(kSaveWorkspaceCommand);
  kickIdle();
  return result;
}

void SheetMdiDoc::OnUpdateQuickView(CCmdUI* ui) { ui->Enable(editable() && !secmaint::processingEndOfDay()); }

void SheetMdiDoc::OnUpdateDisplayFundamentals(CCmdUI* ui) {
  ui->Enable(security && secmaint::fundamentalsReportMaker() && !secmaint::processingEndOfDay());
}

// ----- Quick view ------------------------------------------------------------------------------

void SheetMdiDoc::showSecurity(Security* replacement) {
  if (appSecurityLoader && security) appSecurityLoader->release(security);
  security = replacement;
  grid->hide();
  grid->setCurrentCell(0, 1, 1);
  layoutColumns(security);
  std::string name = security->name.str();
  std::string text = app::formatMessage(app::idText(kIdsTitle), {app::fmt::arg(name.c_str())});
  if (appSecurityList && appSecurityList->formatKind() != FORMAT_OWN) {
    VString format;
    SecurityList::formatName(appSecurityList->formatKind(), format);
    text += "(" + format.str() + ")";
  }
  setTitle(text.c_str());
  if (fundamentalsWindow)
    secmaint::showCurrentFundamentals(this, &fundamentalsWindow, security, &SheetMdiDoc::fundamentalsClosed);
  grid->show();
}

// Serves three commands: 53325 steps to the next security of the list, 53327 lets the user choose
// one, and the remaining one steps back. The current sheet stays as it is until a valid security
// has been loaded.
void SheetMdiDoc::OnQuickView(UINT command) {
  if (!security || !grid || !appSecurityLoader || !appSecurityList) return;
  if (!settleChanges(true)) return;
  VString reference;
  security->writeReference(reference, nullptr);
  Security* loaded = nullptr;
  if (command == 53327) {
    std::string periodText;
    const PeriodCode p = static_cast<PeriodCode>(security->period);
    if (p == PERIOD_WEEKLY) periodText = app::idText(kIdsWeekly);
    else if (p == PERIOD_MONTHLY) periodText = app::idText(kIdsMonthly);
    else if (p == PERIOD_YEARLY) periodText = app::idText(kIdsYearly);
    else if ((p & 1) == 0) {
      // Sunday to Saturday.
      static constexpr int kDays[7] = {7, 1, 2, 3, 4, 5, 6};
      static constexpr char kLetters[] = "SMTWHFD";
      for (int i = 0; i < 7; ++i)
        if (maskTrades(static_cast<TradingDayMask>(p), kDays[i])) periodText += kLetters[i];
    }
    SecurityGroup group;
    const std::string emptyText = app::formatMessage(app::idText(kIdsSelectEmpty), {app::fmt::arg(periodText.c_str())});
    const std::string heading = app::idText(kIdsSelectTitle);
    SecuritySelectDlg dialog(this, appSecurityList, &group, kHelpQuickSelect, heading.c_str(), nullptr, 1, this,
                             nullptr, 0, emptyText.c_str(), 0, 1, nullptr, 0, 1);
    if (!dialog.accepted) return;
    int32_t chosen = -1;
    // The group answers only whether it contains an id, so the list is searched in order and the
    // first entry found in the group is taken.
    for (int32_t i = 0; i < appSecurityList->count() && chosen < 0; ++i)
      if (group.contains(int32_t(appSecurityList->securityId(i)))) chosen = i;
    if (chosen < 0) return;
    VString ref;
    appSecurityList->referenceOf(chosen, ref, nullptr);
    Wait wait;
    loaded = appSecurityLoader->loadReference(&ref, 0, 0, 0x1010001);
  } else {
    Wait wait;
    // Securities that do not load or are not valid are stepped over, up to kQuickViewTries of
    // them. Each failed one is released and becomes the new reference, so the following pass moves
    // on from it; the end of the list stops the search.
    for (int tries = 0; tries < kQuickViewTries; ++tries) {
      VString next;
      const int16_t found = command == 53325 ? appSecurityList->nextReference(reference.gets(), next, nullptr)
                                             : appSecurityList->previousReference(reference.gets(), next, nullptr);
      if (!found || next.isEmpty()) return;
      loaded = appSecurityLoader->loadReference(&next, 0, 0, 0x1010001);
      if (loaded && loaded->isValid()) break;
      if (loaded) appSecurityLoader->release(loaded);
      loaded = nullptr;
      reference = next;
    }
  }
  if (!loaded) return;
  if (!loaded->isValid()) {
    appSecurityLoader->release(loaded);
    return;
  }
  showSecurity(loaded);
}

// ----- Current fundamentals --------------------------------------------------------------------

void SheetMdiDoc::OnDisplayFundamentals() {
  secmaint::showCurrentFundamentals(this, &fundamentalsWindow, security, &SheetMdiDoc::fundamentalsClosed);
}

// Called by the report when it closes. It only forgets the pointer, so that neither showSecurity
// nor destroyReport touches a report that is gone.
int16_t SheetMdiDoc::fundamentalsClosed(secmaint::FundamentalsReport*) {
  fundamentalsWindow = nullptr;
  return 1;
}

// ----- The message map -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(SheetMdiDoc, CMDIChildWnd)
  ON_COMMAND(50298, OnSaveSecurity)
  ON_COMMAND(54652, OnSaveAsAscii)
  ON_COMMAND(57643, OnEditUndo)
  ON_COMMAND(50336, OnClearCell)
  ON_COMMAND(50329, OnDeleteRows)
  ON_COMMAND(54565, OnDeleteColumn)
  ON_COMMAND(50330, OnMergeSecurity)
  ON_COMMAND(50328, OnInsertRows)
  ON_COMMAND(54564, OnInsertColumn)
  ON_COMMAND(54665, OnDisplayFundamentals)
  ON_COMMAND_RANGE(53325, 53327, OnQuickView)
  ON_UPDATE_COMMAND_UI_RANGE(53325, 53327, OnUpdateQuickView)
  ON_UPDATE_COMMAND_UI(54665, OnUpdateDisplayFundamentals)
END_MESSAGE_MAP()
