#pragma once
// Security check lists: a security list shown in a tree-list control, one
// row per security of the list's current view, optional columns, and, when
// a selection group is given, a check box per row kept in step with the
// group. The rows are added in blocks without text; the control asks for a
// row's picture and text when it draws it (rowText).
//
//   CheckListSelection sel;
//   sel.group = &chosen;
//   sel.showSymbol = 1;
//   secdb::fillCheckList(list, control, &sel);
//   secdb::setItemChecked(list, row, control, &sel, 2);  // toggles
//
// The control is reached through CheckListControl, the operations the list
// needs of a tree list; the shell's TreeList answers them through an adapter
// (the overloads taking a TreeList).
#include <cstdint>
#include <functional>
#include <string>

#include "calendar/datevalue.h"
#include "platform/vcl/vobject.h"

class SecurityGroup;
class SecurityList;
class TreeList;
class VString;

// Owned by the calling dialog and passed to every operation.
struct CheckListSelection {
  SecurityGroup* group = nullptr;  // the chosen securities by id; null: no check boxes
  int16_t showSymbol = 0;
  int16_t showBeginDate = 0;
  int16_t showEndDate = 0;
  int16_t showLastClose = 0;
  int16_t showLastEps = 0;
  int16_t showNetChange = 0;
  // Asked (list, position) whether a row may be chosen: 1 refuses it.
  VObject* validator = nullptr;
  VMethod validate;
  int32_t checkedCount = 0;  // kept by the operations below
};

// What a check list asks of its tree-list control. Rows are numbered from 0
// in the order they were added; pictures are the numbers addPicture gave.
class CheckListControl {
 public:
  virtual ~CheckListControl();
  virtual void removeAll() = 0;
  virtual void setRedraw(int16_t on) = 0;
  // The control's own row settings before a fill, passed through as given
  // (3, 50, and the third setting, which takes no value).
  virtual void setRowSettings(int32_t first, int32_t second) = 0;
  // The control calls back for a row's picture and text when it draws it.
  virtual void setItemCallback(std::function<int16_t(int32_t row)> callback) = 0;
  virtual void setPictureSize(int32_t slot, int32_t width, int32_t height, int16_t flag) = 0;
  // A bitmap of the program's resources by name; null when there is none.
  virtual void* loadBitmap(const char* name) = 0;
  // kind 1 checked, 2 unchecked; the bitmaps of the raised and pressed states.
  virtual int32_t addPicture(int32_t kind, void* up, void* down) = 0;
  // A block of new rows, added at the end and then released.
  virtual void* allocItems(int32_t count) = 0;
  virtual void setBlockItemPicture(void* block, int32_t index, int32_t picture) = 0;
  virtual void addItems(int32_t count, void* block) = 0;
  virtual void freeItems(void* block) = 0;
  virtual void setRowPicture(int32_t row, int32_t picture) = 0;
  virtual void setItemText(int32_t row, const char* text) = 0;
  // The row's mark that the validator refused it.
  virtual void setItemFlag(int32_t row, int16_t flag) = 0;
  virtual int16_t itemFlag(int32_t row) = 0;
  virtual int32_t count() = 0;
  virtual int32_t selectedCount() = 0;
  virtual int32_t firstSelected() = 0;
  virtual int32_t nextSelected(int32_t after) = 0;
};

// The program switch "/FUNDDATES": the last-close column shows the
// fundamental-history date instead (set by the shell at start-up).
extern int16_t appFundDates;

namespace secdb {

// The resource names of the check-box bitmaps, in the order of
// SecurityList::checkBitmaps, and the picture slots of checkPictures.
inline constexpr const char* kCheckBitmapNames[4] = {"ListCheckedUpBmp", "ListCheckedDownBmp",
                                                     "ListUnCheckedUpBmp", "ListUnCheckedDownBmp"};
enum : int { CHECKED_PICTURE = 0, UNCHECKED_PICTURE = 1 };
// Rows are added in blocks of at most this many.
inline constexpr int32_t kCheckListBlock = 512;
// The row of an AIQ or TeleChart 2000 security without a name.
constexpr uint32_t kIdsUnnamedRow = 5346;

// One row's values as the list's accessors give them.
struct CheckListRow {
  std::string name;
  std::string symbol;
  DateValue beginDate = 0;
  DateValue endDate = 0;
  DateValue fundamentalHistoryDate = 0;
  float lastClose = 0.0f;
  float netChange = 0.0f;
  float lastEps = 0.0f;
  PeriodCode period = 'D';
};

struct CheckListColumns {
  int16_t symbol = 0, beginDate = 0, endDate = 0, lastClose = 0, netChange = 0, lastEps = 0;
};

// The period column: an odd code as its letter; a day mask as "M-F",
// "M-D", "ALL", the first and last day of its one run of trading days
// ("T-H"), "OTH" for several runs, "S-S" for none.
std::string periodText(PeriodCode period);
// "n/a", or the value with "+" before a gain and a blank before 0.
std::string netChangeText(float change);
// A list entry's date as month/day/two-digit year.
std::string checkListDate(DateValue value);
// The text of one row of a list of the format kind, columns joined by tabs.
std::string formatCheckListRow(const CheckListRow& row, int16_t formatKind, const CheckListColumns& columns);

// ---- the list's operations ----
// Fills the control with the list's rows (a foreign list not yet read
// reads its index first; nothing is filled when that fails).
void fillCheckList(SecurityList& list, CheckListControl* control, CheckListSelection* selection);
// The control's call-back for one row: its picture, refused mark and text; 1.
int16_t rowText(SecurityList& list, int32_t row, CheckListControl* control, CheckListSelection* selection);
// The text of the row at a position of the current view; 1.
int16_t formatRow(SecurityList& list, VString& text, int32_t position, int16_t showSymbol, int16_t showBeginDate,
                  int16_t showEndDate, int16_t showLastClose, int16_t showNetChange, int16_t showLastEps);
// mode 0 checks, 1 unchecks, anything else toggles; 1.
int16_t setItemChecked(SecurityList& list, int32_t position, CheckListControl* control, CheckListSelection* selection,
                       int16_t mode);
// setItemChecked for every row (allRows) or for the selected rows; 1.
int16_t setAllChecked(SecurityList& list, CheckListControl* control, CheckListSelection* selection, int16_t allRows,
                      int16_t mode);
// Whether the entry's id is a member; 0 for a null group.
int16_t isInGroup(const SecurityList& list, int32_t position, const SecurityGroup* group);

// ---- the shell's tree list ----
// The adapter of a TreeList, made on its first use and kept until it is
// forgotten: a dialog forgets its control while the control still exists,
// before it closes (a kept adapter of a control that is gone is never
// called, since the control no longer calls back).
CheckListControl* treeListControl(TreeList* control);
void forgetTreeListControl(TreeList* control);
inline void fillCheckList(SecurityList& list, TreeList* control, CheckListSelection* selection) {
  fillCheckList(list, treeListControl(control), selection);
}
inline int16_t setItemChecked(SecurityList& list, int32_t position, TreeList* control, CheckListSelection* selection,
                              int16_t mode) {
  return setItemChecked(list, position, treeListControl(control), selection, mode);
}
inline int16_t setAllChecked(SecurityList& list, TreeList* control, CheckListSelection* selection, int16_t allRows,
                             int16_t mode) {
  return setAllChecked(list, treeListControl(control), selection, allRows, mode);
}

}  // namespace secdb
