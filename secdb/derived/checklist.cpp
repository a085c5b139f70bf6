// Security check lists: filling a tree-list control from a security list,
// the rows' texts, and the check boxes kept in step with a security group.
#include "secdb/derived/checklist.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "shell/msgbox.h"
#include "shell/windows/treelist.h"
#include "calendar/date.h"
#include "calendar/pricerecord.h"
#include "calendar/tradingmask.h"
#include "platform/vcl/vstring.h"
#include "platform/win32/module.h"
#include "platform/wincore/icons.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/list/listui.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"

// Fills a tree-list control with one row per security and supplies the text of a row when the
// control asks for it. fillCheckList adds the rows in blocks that carry at most a picture and
// installs a callback; the callback runs rowText, which goes through formatRow to
// formatCheckListRow for the tab-separated text. The check boxes mirror a SecurityGroup:
// setItemChecked changes the group, the row's picture and the selection's count together, and
// setAllChecked repeats it over many rows. All drawing goes through CheckListControl, which
// TreeListCheckControl answers for the shell's TreeList; one static map owns these adapters. A
// fill with a group must come first, because it defines the pictures the other operations use.
int16_t appFundDates = 0;

CheckListControl::~CheckListControl() = default;

namespace secdb {

namespace {

// The largest float has 39 digits before the point, so with sign, point, two decimals and
// terminator it needs 44 bytes and fits the buffer.
std::string fixed2(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", double(v));
  return buf;
}

// A null text counts as empty, so a list without a symbol or name for the entry still gives a row.
std::string cut(const char* s, size_t n) { return std::string(s ? s : "").substr(0, n); }

DateValue valueOf(const Date* d) { return d ? d->value : 0; }

}  // namespace

// The lowest bit separates letter codes from day masks: 'W' (87) is odd and comes back as "W",
// while 'D' (68) is even and is read as a mask.
std::string periodText(PeriodCode period) {
  if (period & 1) return std::string(1, char(period));
  if (period == MASK_WEEKDAYS) return "M-F";
  if (period == 'F') return "M-D";
  if (period == MASK_EVERY_DAY) return "ALL";
  // Sunday first, walked round: weekday w (1 Monday .. 7 Sunday) is day w % 7.
  static constexpr char kLetters[7] = {'S', 'M', 'T', 'W', 'H', 'F', 'D'};
  bool trades[7];
  for (int d = 0; d < 7; ++d) trades[d] = maskTrades(period, d == 0 ? 7 : d);
  int runs = 0, first = -1;
  // A run starts at a trading day whose day before is closed, with Saturday as the day before
  // Sunday. A mask for Friday to Monday therefore has one run, starting at Friday (5), and becomes
  // "F-M" instead of two runs cut at the week's end.
  for (int d = 0; d < 7; ++d)
    if (trades[d] && !trades[(d + 6) % 7]) {
      ++runs;
      first = d;
    }
  // Leaving here also keeps the walk below finite: past this line at least one day is closed, so
  // the search for the last day must stop.
  if (first < 0) return "S-S";  // no trading day (every day would be 0xC6)
  if (runs > 1) return "OTH";
  int last = first;
  while (trades[(last + 1) % 7]) last = (last + 1) % 7;
  char buf[4];
  std::snprintf(buf, sizeof buf, "%c-%c", kLetters[first], kLetters[last]);
  return buf;
}

std::string netChangeText(float change) {
  if (change == MISSING_VALUE_FLOAT) return "n/a";
  return (change > 0.0f ? "+" : change == 0.0f ? " " : "") + fixed2(change);
}

std::string checkListDate(DateValue value) {
  if (value <= DATE_INVALID) return {};
  return Date(dateValueFromJulian(value)).formatDate(2, 2, 3, '/');
}

// A shown column ends in a tab even when its text is blank, so later columns keep their places; a
// hidden one adds neither text nor tab. With symbol and last close shown, a row reads Abc, ABC,
// 12.50, M-F with tabs between. The period comes last, without a tab.
std::string formatCheckListRow(const CheckListRow& row, int16_t kind, const CheckListColumns& c) {
  const bool telechart = kind == FORMAT_TELECHART, aiq = kind == FORMAT_AIQ;
  const std::string name = (telechart ? row.symbol : row.name).substr(0, 36);
  // An unnamed row consists of this text alone, without tabs or further columns.
  if ((telechart || aiq) && name.empty()) return app::idText(kIdsUnnamedRow);
  std::string out = name + '\t';
  if (c.symbol) out += row.symbol.substr(0, 16) + '\t';
  if (c.beginDate) out += (telechart ? std::string() : checkListDate(row.beginDate)) + '\t';
  if (c.endDate) out += (aiq ? std::string() : checkListDate(row.endDate)) + '\t';
  if (c.lastClose) {
    // The switch replaces the content of the last-close column, so it has no effect while that
    // column is hidden.
    if (appFundDates)
      out += checkListDate(row.fundamentalHistoryDate);
    else
      out += telechart || aiq || row.lastClose == MISSING_VALUE_FLOAT ? std::string("n/a") : fixed2(row.lastClose);
    out += '\t';
  }
  if (c.netChange) out += netChangeText(row.netChange) + '\t';
  if (c.lastEps) out += (row.lastEps == NO_FUNDAMENTAL_VALUE ? std::string("n/a") : fixed2(row.lastEps)) + '\t';
  out += periodText(row.period);
  return out;
}

// Collects the values through the list's accessors into a CheckListRow, so that the formatting
// itself needs no list. For TeleChart the first column is the symbol already cut to 16 characters
// here, so the limit of 36 does not come into play.
int16_t formatRow(SecurityList& list, VString& text, int32_t i, int16_t showSymbol, int16_t showBeginDate,
                  int16_t showEndDate, int16_t showLastClose, int16_t showNetChange, int16_t showLastEps) {
  CheckListRow row;
  row.name = cut(list.getSecName(i), 36);
  row.symbol = cut(list.getSecSymbol(i), 16);
  row.beginDate = valueOf(list.beginDate(i));
  row.endDate = valueOf(list.endDate(i));
  row.fundamentalHistoryDate = valueOf(list.fundamentalHistoryDate(i));
  row.lastClose = list.lastPrice(i);
  row.netChange = list.netChangeAt(i);
  row.lastEps = list.lastEpsAt(i);
  row.period = list.period(i);
  CheckListColumns columns;
  columns.symbol = showSymbol;
  columns.beginDate = showBeginDate;
  columns.endDate = showEndDate;
  columns.lastClose = showLastClose;
  columns.netChange = showNetChange;
  columns.lastEps = showLastEps;
  text = formatCheckListRow(row, list.formatKind(), columns).c_str();
  return 1;
}

// Membership goes by security id, not by position, so it holds when the view is sorted or filtered
// differently.
int16_t isInGroup(const SecurityList& list, int32_t position, const SecurityGroup* group) {
  if (!group) return 0;
  return group->contains(int32_t(list.securityId(position))) ? 1 : 0;
}

namespace {

// The picture numbers are those fillCheckList stored in the list when it last ran with a group.
int32_t pictureFor(const SecurityList& list, bool checked) {
  return list.checkPictures[checked ? CHECKED_PICTURE : UNCHECKED_PICTURE];
}

bool validatedFormat(const SecurityList& list) {
  return list.formatKind() == FORMAT_OWN || list.formatKind() == FORMAT_METASTOCK;
}

// The tests run from left to right, so the validator is called only when both object and method
// are set and the format is one that is validated. An answer of exactly 1 refuses; any other
// answer lets the row be chosen.
bool refusedByValidator(SecurityList& list, int32_t row, const CheckListSelection& s) {
  return s.validator && s.validate && validatedFormat(list) && s.validate.call(s.validator, vcl_detail::toWord(&list),
                                                                               vcl_detail::toWord(row)) == 1;
}

}  // namespace

void fillCheckList(SecurityList& list, CheckListControl* control, CheckListSelection* selection) {
  if (!control || !selection) return;
  WaitCursor wait;
  // A foreign list reads its index on first need. The return comes before removeAll, so a failed
  // read leaves the control's present rows alone.
  if (list.formatKind() != FORMAT_OWN && !list.isLoaded()) {
    list.readIndex(nullptr);
    if (!list.isLoaded()) return;
  }
  control->removeAll();
  // Drawing stays off while the blocks are added and is turned on again after the loop, also when
  // the loop ends early.
  control->setRedraw(0);
  control->setRowSettings(3, 50);
  SecurityList* l = &list;
  // The callback keeps plain pointers to the list, the control and the selection, so all three
  // must outlive the control's last request for a row.
  control->setItemCallback([l, control, selection](int32_t row) { return rowText(*l, row, control, selection); });

  SecurityGroup* group = selection->group;
  if (group) {
    // The bitmaps are loaded once per list and reused by later fills; the first handle stands for
    // all four.
    if (!list.checkBitmaps[0])
      for (int k = 0; k < 4; ++k) list.checkBitmaps[k] = control->loadBitmap(kCheckBitmapNames[k]);
    control->setPictureSize(0, 18, 13, 1);
    // The names are ordered checked up, checked down, unchecked up, unchecked down, hence 2 and 3
    // for the clear box and 0 and 1 for the checked one.
    list.checkPictures[UNCHECKED_PICTURE] = control->addPicture(2, list.checkBitmaps[2], list.checkBitmaps[3]);
    list.checkPictures[CHECKED_PICTURE] = control->addPicture(1, list.checkBitmaps[0], list.checkBitmaps[1]);
  }

  const bool telechart = list.formatKind() == FORMAT_TELECHART;
  selection->checkedCount = 0;
  const int32_t n = list.count();
  for (int32_t first = 0; first < n; first += kCheckListBlock) {
    // 1200 rows go in as blocks of 512, 512 and 176.
    const int32_t k = std::min(kCheckListBlock, n - first);
    void* block = control->allocItems(k);
    // When a block cannot be allocated, the rows added so far stay and the fill ends.
    if (!block) break;
    if (group)
      for (int32_t j = 0; j < k; ++j) {
        // TeleChart rows start with a clear box without a lookup in the group; rowText sets the
        // right picture when the row is drawn.
        const bool member = !telechart && isInGroup(list, first + j, group);
        if (member) ++selection->checkedCount;
        control->setBlockItemPicture(block, j, pictureFor(list, member));
      }
    control->addItems(k, block);
    control->freeItems(block);
  }
  control->setRedraw(1);
  // With no rows counted above, the count is the size of the whole group, whether or not its
  // members have rows here.
  if (telechart && group) selection->checkedCount = int32_t(group->count());
}

int16_t rowText(SecurityList& list, int32_t row, CheckListControl* control, CheckListSelection* selection) {
  if (!control || !selection) return 1;
  const bool withGroup = selection->group != nullptr;
  if (withGroup) control->setRowPicture(row, pictureFor(list, isInGroup(list, row, selection->group)));
  if (refusedByValidator(list, row, *selection)) {
    // setItemChecked reads this flag instead of asking the validator again. The box of a refused
    // row is drawn clear even if its id is in the group.
    control->setItemFlag(row, 1);
    if (withGroup) control->setRowPicture(row, pictureFor(list, false));
  }
  VString text;
  formatRow(list, text, row, selection->showSymbol, selection->showBeginDate, selection->showEndDate,
            selection->showLastClose, selection->showNetChange, selection->showLastEps);
  control->setItemText(row, text.gets());
  return 1;
}

int16_t setItemChecked(SecurityList& list, int32_t position, CheckListControl* control, CheckListSelection* selection,
                       int16_t mode) {
  if (!control || !selection || !selection->group) return 1;
  // A row the list no longer holds (changed since the fill) has no id to keep.
  if (position < 0 || position >= list.count()) return 1;
  SecurityGroup* group = selection->group;
  // Taken before any change, since it decides both the direction of a toggle and whether the count
  // moves. With mode 2 a member is unchecked and a non-member is checked.
  const bool member = isInGroup(list, position, group);
  const bool check = mode == 0 ? true : mode == 1 ? false : !member;
  const int32_t id = int32_t(list.securityId(position));
  if (check) {
    // A refused row is never chosen, so its box stays clear.
    if (selection->validator && control->itemFlag(position)) {
      control->setRowPicture(position, pictureFor(list, member));
      return 1;
    }
    control->setRowPicture(position, pictureFor(list, true));
    // Checking a member again, or an add that fails, leaves the count as it is, so the count
    // follows real changes of the group.
    if (!member && group->add(id)) ++selection->checkedCount;
  } else {
    control->setRowPicture(position, pictureFor(list, false));
    group->remove(id);
    if (member) --selection->checkedCount;
  }
  return 1;
}

int16_t setAllChecked(SecurityList& list, CheckListControl* control, CheckListSelection* selection, int16_t allRows,
                      int16_t mode) {
  if (!control || !selection) return 1;
  if (allRows) {
    const int32_t n = control->count();
    for (int32_t row = 0; row < n; ++row) setItemChecked(list, row, control, selection, mode);
  } else {
    const int32_t n = control->selectedCount();
    int32_t row = control->firstSelected();
    // The walk ends after the number of selected rows or at a negative row, whichever comes first.
    for (int32_t k = 0; k < n && row >= 0; ++k, row = control->nextSelected(row))
      setItemChecked(list, row, control, selection, mode);
  }
  // Every row shown was every member only when the list is not filtered.
  if (allRows && mode == 1 && selection->group && !list.groupFilter()) {
    // This also drops members that have no row here, which the loop above could not reach; the
    // count is set to match.
    selection->group->clearMembers();
    selection->checkedCount = 0;
  }
  return 1;
}

// ---- the shell's tree list ---------------------------------------------------------------

namespace {

// Derives from VObject to be the target of the TreeList's text callback. Most calls are passed on
// with their types converted; the callback and the set of refused rows are the state kept here.
class TreeListCheckControl final : public VObject, public CheckListControl {
 public:
  explicit TreeListCheckControl(TreeList* t) : t_(t) {}

  void removeAll() override {
    // The marks are kept by row number, so they must go with the rows or they would fall on the
    // rows of the next fill.
    flagged_.clear();
    t_->removeAll();
  }
  void setRedraw(int16_t on) override { t_->setRedraw(on != 0); }
  void setRowSettings(int32_t first, int32_t second) override {
    t_->setRowGap(first);
    t_->setPageStep(second);
    t_->setFullRowSelect();
  }
  void setItemCallback(std::function<int16_t(int32_t)> callback) override {
    callback_ = std::move(callback);
    t_->setTextCallback(this, &TreeListCheckControl::textNeeded, 0);
  }
  void setPictureSize(int32_t, int32_t width, int32_t height, int16_t flag) override {
    t_->setPictureLayout(width, height, flag != 0);
  }
  void* loadBitmap(const char* name) override { return LoadBitmap(GetModuleHandle(nullptr), name); }
  int32_t addPicture(int32_t kind, void* up, void* down) override {
    return t_->definePicture(kind, static_cast<HBITMAP>(up), static_cast<HBITMAP>(down));
  }
  void* allocItems(int32_t count) override { return t_->allocItems(count); }
  void setBlockItemPicture(void* block, int32_t index, int32_t picture) override {
    t_->setBlockPicture(static_cast<TreeList::Block*>(block), index, picture);
  }
  void addItems(int32_t count, void* block) override { t_->appendItems(count, static_cast<TreeList::Block*>(block)); }
  void freeItems(void* block) override { t_->freeBlock(static_cast<TreeList::Block*>(block)); }
  void setRowPicture(int32_t row, int32_t picture) override { t_->setItemPicture(t_->itemAt(row), picture); }
  void setItemText(int32_t row, const char* text) override { t_->setItemText(t_->itemAt(row), text); }
  // The control only draws the mark; the rows that carry it are kept here.
  void setItemFlag(int32_t row, int16_t flag) override {
    if (flag)
      flagged_.insert(row);
    else
      flagged_.erase(row);
    t_->setItemFlag(t_->itemAt(row), flag);
  }
  int16_t itemFlag(int32_t row) override { return flagged_.count(row) ? 1 : 0; }
  int32_t count() override { return t_->count(); }
  int32_t selectedCount() override { return t_->selectedCount(); }
  int32_t firstSelected() override { return t_->firstSelected(); }
  int32_t nextSelected(int32_t after) override { return t_->nextSelected(after); }

  void textNeeded(TreeList::Item* item, TreeList* list, VWord) {
    // The control hands over an item, while the callback expects a row number.
    if (callback_ && list) callback_(list->indexOf(item));
  }

 private:
  // Not owned; the adapter has to be forgotten while this control still exists.
  TreeList* t_;
  std::function<int16_t(int32_t)> callback_;
  std::set<int32_t> flagged_;
};

std::map<TreeList*, std::unique_ptr<TreeListCheckControl>>& adapters() {
  static std::map<TreeList*, std::unique_ptr<TreeListCheckControl>> m;
  return m;
}

}  // namespace

CheckListControl* treeListControl(TreeList* control) {
  if (!control) return nullptr;
  // The lookup makes an empty entry for a new control, and the reference lets the next line fill
  // it in place. The adapter lives on the heap, so the returned pointer stays good as the map
  // grows.
  std::unique_ptr<TreeListCheckControl>& a = adapters()[control];
  if (!a) a = std::make_unique<TreeListCheckControl>(control);
  return a.get();
}

void forgetTreeListControl(TreeList* control) {
  auto it = adapters().find(control);
  if (it == adapters().end()) return;
  // Must come before the erase, which destroys the object the control's callback points to.
  control->setTextCallback(nullptr, VMethod(), 0);  // never again to the adapter
  adapters().erase(it);
}

}  // namespace secdb
