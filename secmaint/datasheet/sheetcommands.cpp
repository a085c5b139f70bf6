// The data sheet's editing commands: undo, clear a cell, insert and delete
// rows and fundamental columns, merge another security, save as text.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "analysis/formula/indicator_macros.h"
#include "calendar/date.h"
#include "platform/base/atomic_file.h"
#include "platform/vclwin/vselect.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secmaint/datasheet/sheet_texts.h"
#include "secmaint/datasheet/sheetmdidoc.h"
#include "secmaint/selection/securityselect.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/format_string.h"
#include "shell/msgbox.h"
#include "studies/dialogs/param_dlg.h"
#include "platform/vclwin/vnotifier.h"

using namespace secmaint::sheet;

namespace {

const char* caption() {
  // The static string keeps the returned pointer valid after the return. The next call rewrites
  // it, so callers must not hold on to the pointer.
  static std::string t;
  t = app::applicationTitle();
  return t.c_str();
}

// Strips spaces only; tabs stay. A text of nothing but spaces gives an empty string, which the
// column name checks then refuse.
std::string trimmed(const VString& v) {
  const std::string& s = v.str();
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

bool equalsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter: tolower is undefined for the negative values that a signed char has
           // above 127.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Compares whole names without regard to case: "Volume" is a price keyword, "volumes" is not. Both
// column validators use it, so that price columns can be neither added nor deleted by name.
bool isPriceKeyword(const std::string& name) {
  static const char* const kWords[] = {"volume", "high", "low", "close", "open", "oi", "interest"};
  return std::any_of(std::begin(kWords), std::end(kWords), [&](const char* w) { return equalsNoCase(name, w); });
}

}  // namespace

// ----- Shared steps ----------------------------------------------------------------------------

bool SheetMdiDoc::confirmProtected(uint32_t textId) {
  // One yes covers the whole grid: the flag set below lets later edits pass without asking again.
  // Without a grid there is nothing to confirm. Setting protectedRows to 0 lifts the grid's own
  // limit along with it, so the two must change together.
  if (!grid || grid->protectedRowsChanged) return true;
  const int32_t count = protectedRecordCount(security);
  if (MsgBoxFormatId(36, this, caption(), textId, count) != MSGBOX_YES) return false;
  grid->protectedRowsChanged = 1;
  grid->protectedRows = 0;
  return true;
}

int16_t SheetMdiDoc::askValue(uint32_t titleId, const VString& header, uint32_t prompt, const char* initial,
                              uint32_t help, VMethod validator, int32_t context, VString& value) {
  ParamDlgStrings strings;
  strings.title = app::idText(titleId).c_str();
  strings.header = header;
  strings.prompts[0] = app::idText(prompt).c_str();
  strings.values[0] = initial;
  strings.helpContext = help;
  strings.context = context;
  // The dialog has finished by the time its constructor returns, which is why accepted and the
  // value are read straight from strings. The validator is a method of this window and receives
  // context as its second argument. On cancel, value keeps what it had.
  ParamDlg dialog(grid, &strings, this, validator, 1, 0);
  if (!strings.accepted) return 0;
  value = strings.values[0];
  return 1;
}

bool SheetMdiDoc::choosePlace(const char* templ, Place& place) {
  // OK stands for the end of the table and the template's extra button for the start. With any
  // other answer place stays unset, so callers must return on false before they read it.
  const int16_t answer = MsgDlgBox(this, templ);
  if (answer == IDOK) {
    place = Place::End;
    return true;
  }
  if (answer == kStartButton) {
    place = Place::Start;
    return true;
  }
  return false;
}

void SheetMdiDoc::stepDate(Date& d, int32_t direction) const {
  // The weekly, monthly and yearly codes are tested first, so that none of them can be taken for a
  // trading day mask. Of the rest, an even code is itself the mask of days to step over.
  const PeriodCode p = static_cast<PeriodCode>(security->period);
  if (p == PERIOD_MONTHLY) d.addMonths(direction);
  else if (p == PERIOD_WEEKLY) d.addWeeks(direction);
  else if (p == PERIOD_YEARLY) d.addYears(direction);
  else if ((p & 1) == 0) d.addTradingDays(direction, static_cast<TradingDayMask>(p));
  // Any other period (intraday) does not step: the rows share one date.
}

Date SheetMdiDoc::startOnTradingDay() const {
  Date d = security->startDate();
  const PeriodCode p = static_cast<PeriodCode>(security->period);
  // An odd period code is no day mask, so weekdays are used for it. The step forward and back that
  // follows is there to bring a start date outside the mask onto a trading day.
  const TradingDayMask mask = (p & 1) == 0 ? static_cast<TradingDayMask>(p) : MASK_WEEKDAYS;
  d.addTradingDays(1, mask);
  d.subTradingDays(1, mask);
  return d;
}

void SheetMdiDoc::fillInsertedRows(Place place, int32_t oldRows, int32_t n) {
  // This date counts only for a sheet that had no rows; otherwise the neighbouring row's date
  // replaces it. The rows must already have been added, with oldRows the count from before. Each
  // new row gets a date, and missing values in its other columns.
  Date d = startOnTradingDay();
  auto write = [&](int32_t row) {
    grid->setCellDate(static_cast<int32_t>(d.value), row, dateColumn, 0);
    for (int32_t c = 1; c < totalColumns; ++c) grid->setCellValue(MISSING_VALUE_FLOAT, row, c, 0);
  };
  if (place == Place::End) {
    if (oldRows > 0) {
      uint32_t v = 0;
      grid->getCell(&v, oldRows - 1, dateColumn, nullptr);
      d = Date(static_cast<DateValue>(v));
    }
    // Dates run forward from the last old row. With 10 old rows and n = 3, rows 10, 11 and 12 lie
    // one, two and three steps after row 9. In an empty sheet the first new row takes the start
    // date unstepped.
    for (int32_t i = 0; i < n; ++i) {
      if (!(oldRows == 0 && i == 0)) stepDate(d, 1);
      write(oldRows + i);
    }
    grid->setCurrentCell(oldRows, 1, 1);
  } else {
    if (oldRows > 0) {
      uint32_t v = 0;
      // The old first row now stands at index n, because the new rows were put in front of it.
      grid->getCell(&v, n, dateColumn, nullptr);
      d = Date(static_cast<DateValue>(v));
    }
    // Filled from the bottom up, so that dates go back from the old first row. With n = 3, row 2
    // is one step before it, row 1 two and row 0 three. In an empty sheet row n - 1 takes the
    // start date itself.
    for (int32_t i = n - 1; i >= 0; --i) {
      if (!(oldRows == 0 && i == n - 1)) stepDate(d, -1);
      write(i);
    }
    grid->setCurrentCell(0, 1, 1);
  }
}

// ----- Undo and Clear Cell ---------------------------------------------------------------------

void SheetMdiDoc::OnEditUndo() {
  if (grid) grid->undo();
}

void SheetMdiDoc::OnClearCell() {
  // Column 0 cannot be cleared; filling inserted rows leaves it out of the blanking as well.
  if (!grid || grid->currentColumn == 0 || readOnly()) return;
  // Protected rows are the leading ones: with a count of 50, rows 0 to 49 need the confirmation
  // and row 50 does not.
  if (grid->currentRow < protectedRecordCount(security) && !confirmProtected(kIdsProtectedRows)) return;
  grid->setCellValue(MISSING_VALUE_FLOAT, grid->currentRow, grid->currentColumn, 1);
  grid->redrawCell(grid->currentRow, grid->currentColumn);
}

// ----- Rows ------------------------------------------------------------------------------------

void SheetMdiDoc::OnInsertRows() {
  if (!security || !grid) return;
  Place place;
  if (!choosePlace(kAddRowsTemplate, place)) return;
  if (place == Place::Start) {
    // A full sheet is refused before the count is asked for, since no count could pass the
    // validator. At the end there is no such test, because the validator leaves room there.
    if (grid->gridRows >= security->maxRecords()) {
      MsgBoxFormatId(16, this, caption(), kIdsSheetFull);
      return;
    }
    // Rows put in at the start push the protected ones down, so this needs consent. Appending
    // leaves them where they are and does not ask.
    if (protectedRecordCount(security) != 0 && !confirmProtected(kIdsChangeProtected)) return;
  }
  const VString header = app::formatMessage(app::idText(kIdsInsertHeader), {app::fmt::arg(security->name.gets())}).c_str();
  VString value;
  if (!askValue(kIdsInsertTitle, header, kIdsRowCountPrompt, "1", kHelpInsertRows, &SheetMdiDoc::checkInsertCount,
                place == Place::End ? 1 : 0, value))
    return;
  const int32_t n = static_cast<int32_t>(std::atol(value.gets()));
  if (n <= 0) return;
  // Taken before the grid grows: fillInsertedRows needs the old count to find the neighbouring
  // date and the first new row.
  const int32_t r = grid->gridRows;
  if (place == Place::End) grid->appendRows(n);
  else grid->insertLeadingRows(n);
  fillInsertedRows(place, r, n);
}

int16_t SheetMdiDoc::checkInsertCount(VString* values, int32_t atEnd) {
  // Appending is allowed at least 100 rows even when the security's limit is nearly reached. With
  // a limit of 5000 and 4950 rows, the room is 50 at the start but 100 at the end. Text that is
  // not a number counts as 0 and is refused.
  int32_t room = (security ? security->maxRecords() : 0) - (grid ? grid->gridRows : 0);
  if (atEnd && room < 100) room = 100;
  const long n = std::atol(values[0].gets());
  if (n >= 1 && n <= room) return 1;
  MsgBoxFormatId(0x30, this, caption(), kIdsCountRange, room);
  return 0;
}

void SheetMdiDoc::OnDeleteRows() {
  if (!security || !grid) return;
  Place place;
  if (!choosePlace(kDeleteRowsTemplate, place)) return;
  const VString header = app::formatMessage(app::idText(kIdsDeleteHeader), {app::fmt::arg(security->name.gets())}).c_str();
  VString value;
  if (!askValue(kIdsDeleteTitle, header, kIdsRowCountPrompt, "1", kHelpDeleteRows, &SheetMdiDoc::checkDeleteCount, 0,
                value))
    return;
  const int32_t n = static_cast<int32_t>(std::atol(value.gets()));
  if (n <= 0) return;
  const int32_t protectedCount = protectedRecordCount(security);
  // Deleting at the start touches protected rows whenever there are some; at the end it does so
  // only when fewer rows than the protected count would remain. With 100 rows and 90 protected,
  // deleting 10 passes without a question and deleting 11 asks. The question stands last in the
  // condition, so it appears only when needed.
  if (protectedCount != 0 && (place == Place::Start || grid->gridRows - n < protectedCount) &&
      !confirmProtected(kIdsChangeProtected))
    return;
  if (place == Place::End) grid->removeLastRows(n);
  else grid->removeLeadingRows(n);
  grid->modified = 1;
  // The last remaining row or the first becomes current. With no rows left there is no cell to
  // select.
  if (grid->gridRows > 0) grid->setCurrentCell(place == Place::End ? grid->gridRows - 1 : 0, 1, 1);
}

int16_t SheetMdiDoc::checkDeleteCount(VString* values, int32_t) {
  const int32_t rows = grid ? grid->gridRows : 0;
  const long n = std::atol(values[0].gets());
  if (n >= 1 && n <= rows) return 1;
  MsgBoxFormatId(0x30, this, caption(), kIdsCountRange, rows);
  return 0;
}

// ----- Columns ---------------------------------------------------------------------------------

void SheetMdiDoc::OnInsertColumn() {
  if (!security || !grid) return;
  VString value;
  if (!askValue(kIdsInsertColumnTitle, app::idText(kIdsInsertColumnHeader).c_str(), kIdsColumnPrompt, "",
                kHelpInsertColumn, &SheetMdiDoc::checkNewColumnName, 0, value))
    return;
  const std::string name = trimmed(value);
  // The old column count is the index of the new column, so it is read before the grid is widened.
  // The grid must have the column before setColumn can fill it.
  const int32_t column = grid->gridColumns;
  grid->setGridSize(grid->gridRows, column + 1);
  security->defineFundamentalField(name.c_str(), nullptr);
  grid->setColumn(security, 'F', column, name.c_str(), 0);
  grid->update();
  grid->invalidate();
  grid->modified = 1;
  // Both counts must follow the grid: the loops that blank inserted rows and search headings run
  // up to totalColumns and would miss the new column.
  ++fundamentalColumnCount;
  ++totalColumns;
  // The formula variable is registered in upper case, while the field and its heading keep the
  // name as typed.
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  IndicatorMacros::addCustomVariable(upper.c_str());
}

int16_t SheetMdiDoc::checkNewColumnName(VString* values, int32_t) {
  const std::string name = trimmed(values[0]);
  // A field the security already has gets the same message as a price keyword, so one name cannot
  // be defined twice.
  if (isPriceKeyword(name) || (security && security->hasFundamentalHistory(name.c_str()))) {
    MsgBoxFormatId(0x30, this, caption(), kIdsReservedName);
    return 0;
  }
  // A name needs at least one letter and no space inside: "EPS2" passes, "12" and "EPS 2" do not.
  // Spaces around it are already trimmed.
  const bool letter = std::any_of(name.begin(), name.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
  if (letter && name.find(' ') == std::string::npos) return 1;
  MsgBoxFormatId(0x30, this, caption(), kIdsBadColumnName);
  return 0;
}

void SheetMdiDoc::OnDeleteColumn() {
  if (!security || !grid) return;
  VString value;
  if (!askValue(kIdsDeleteColumnTitle, app::idText(kIdsDeleteColumnHeader).c_str(), kIdsColumnPrompt, "",
                kHelpDeleteColumn, &SheetMdiDoc::checkDeleteColumnName, 0, value))
    return;
  const std::string name = trimmed(value);
  if (!security->hasFundamentalHistory(name.c_str())) {
    MsgBoxFormatId(16, this, caption(), kIdsNoSuchColumn);
    return;
  }
  if (protectedRecordCount(security) != 0 && !confirmProtected(kIdsChangeProtected)) return;
  int32_t column = -1;
  // The search starts at the first fundamental column, so a price column cannot be hit. It stops
  // at the first heading that matches without regard to case.
  for (int32_t c = firstFundamentalColumn; c < totalColumns && column < 0; ++c)
    if (const VString* h = grid->columnHeading(c))
      if (equalsNoCase(h->str(), name)) column = c;
  if (column < 0) {
    MsgBoxFormatId(16, this, caption(), kIdsNoSuchColumn);
    return;
  }
  Wait wait;
  for (int32_t row = 0; row < grid->gridRows; ++row) grid->setCellValue(MISSING_VALUE_FLOAT, row, column, 0);
  // A field left without values leaves the security's history.
  if (!storeIntoSecurity()) return;
  // The columns are laid out again from the security, which by now has lost the emptied field.
  layoutColumns(security);
  grid->modified = 1;
}

int16_t SheetMdiDoc::checkDeleteColumnName(VString* values, int32_t) {
  const std::string name = trimmed(values[0]);
  if (isPriceKeyword(name)) {
    MsgBoxFormatId(0x30, this, caption(), kIdsPriceColumn);
    return 0;
  }
  if (!security || !security->hasFundamentalHistory(name.c_str())) {
    MsgBoxFormatId(0x30, this, caption(), kIdsNoSuchColumn);
    return 0;
  }
  return 1;
}

// ----- Merge -----------------------------------------------------------------------------------

int16_t SheetMdiDoc::isMergeCandidate(SecurityList* list, int index) {
  if (!security || !list) return 0;
  // Merging needs records, the same period as this window's security and a source code of 0. The
  // dialog calls this for its list entries and reports kIdsNotMergeable for those refused.
  return list->numberRecs(index) > 0 && list->period(index) == static_cast<uint8_t>(security->period) &&
                 list->sourceCode(index) == 0
             ? 1
             : 0;
}

void SheetMdiDoc::OnMergeSecurity() {
  if (!security || !grid || !appSecurityLoader) return;
  // The list is on the heap and must live as long as its index is in use, so every way out below
  // frees it.
  SecurityList* list = new SecurityList();
  SecurityGroup group;
  {
    const std::string heading = app::idText(kIdsMergeTitle), ok = app::idText(kIdsMergeOk),
                      empty = app::idText(kIdsMergeEmpty);
    SecuritySelectDlg dialog(this, list, &group, kHelpMerge, heading.c_str(), ok.c_str(), 1, this,
                             &SheetMdiDoc::isMergeCandidate, kIdsNotMergeable, empty.c_str(), 0, 1, nullptr, 0, 1);
    if (!dialog.accepted) {
      list->free();
      return;
    }
  }
  int32_t chosen = -1;
  // The group holds security ids while the loader wants a list index; the first entry whose id is
  // in the group is taken.
  for (int32_t i = 0; i < list->count() && chosen < 0; ++i)
    if (group.contains(int32_t(list->securityId(i)))) chosen = i;
  if (chosen < 0 ||
      MsgBoxFormatId(36, this, caption(), kIdsMergeQuestion, list->getSecName(chosen), security->name.gets()) !=
          MSGBOX_YES) {
    list->free();
    return;
  }
  Wait wait;
  // Edits so far exist in the grid only. They must reach the security first, or the merge would
  // work on old data and the new layout would drop them.
  if (!storeIntoSecurity()) {
    list->free();
    return;
  }
  Security* other = appSecurityLoader->loadListItem(list, chosen, 0, 0, 0, 0x1010001);
  if (!other) {
    list->free();
    return;
  }
  Security* absorber = nullptr;
  Security* copy = nullptr;
  int16_t result = -1;
  // The security that starts earlier, or on the same date, absorbs the other. If this window
  // starts in 1995 and the chosen one in 1990, a copy of the chosen one takes in this window's
  // data.
  if (!(security->startDate() > other->startDate())) {
    absorber = security;
    result = security->merge(*other);
    if (result == 0 || result == 4) security->copyFundamentalHistory(other);
  } else {
    // The chosen security's shared object stays as it is: charts hold it,
    // and its next save would write the merge into its file.
    copy = appSecurityLoader->newSecurityOfItem(list, chosen);
    if (copy) {
      absorber = copy;
      result = copy->merge(*security);
      if (result == 0 || result == 4) copy->copyFundamentalHistory(security);
    }
  }
  // Results 0 and 4 both count as merged; 4 also brings the kIdsMergeFull message. If no copy
  // could be made, result is still -1 and the refusal is shown.
  if (result == 0 || result == 4) {
    if (result == 4) MsgBoxFormatId(0x30, this, caption(), kIdsMergeFull, security->name.gets());
    layoutColumns(absorber);
    grid->modified = 1;
    // An undo step recorded before the merge refers to the old layout and must not be applied to
    // the new one.
    grid->undoKind = DataSheet::UndoNothing;
  } else {
    MsgBoxFormatId(0x30, this, caption(), kIdsMergeRefused);
  }
  // Freed only now, because the copy may be the absorber that layoutColumns has just read.
  if (copy) copy->free();
  appSecurityLoader->release(other);
  list->free();
}

// ----- Save As ASCII ---------------------------------------------------------------------------

void SheetMdiDoc::OnSaveAsAscii() {
  if (!grid) return;
  const std::string filter = app::idText(kIdsAsciiFilter), heading = app::idText(kIdsAsciiTitle);
  // After a failed write the message appears and the file dialog opens again; the loop ends with a
  // written file or a cancel.
  for (;;) {
    VPathString chosen;
    if (!VFileSelect::saveCommonDlg(this, chosen, g_appDir.gets(), "*.CSV", filter.c_str(), heading.c_str())) return;
    bool written = false;
    {
      Wait wait;
      VString text;
      grid->writeText(text);
      // The whole text or nothing: an existing file stays as it was.
      platform::AtomicFile file(chosen.str());
      written = file.ok() && file.write(text.view()) && file.commit();
    }
    if (written) return;
    MsgBoxFormatId(16, this, caption(), kIdsCannotCreate, chosen.gets());
  }
}
