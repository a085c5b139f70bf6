// The "PCTREE32" list control, loaded by name and bound by ordinal as the
// program binds it: items in blocks, stale handles, selection, the mouse and
// keys with their notifications, pictures, columns, scrolling and drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/pctree.h"
#include "platform/win32/module.h"
#include "platform/win32/resource.h"
#include "platform/wincore/controls.h"
#include "platform/wincore/window_image.h"
#include "support/test_env.h"

namespace {

using namespace pctree;

// Looks up one export by its ordinal. MAKEINTRESOURCE puts the number where GetProcAddress takes a
// name, and a value that fits in the low word is read as an ordinal. An ordinal the library lacks
// gives null. The cast is unchecked, so F must match the export's real signature and calling
// convention.
template <class F>
F bind(HMODULE m, Ordinal n) {
  return reinterpret_cast<F>(GetProcAddress(m, MAKEINTRESOURCE(n)));
}

// The library's operations as typed pointers, each filled from its own ordinal by the constructor.
// When the library does not load, the constructor returns early and leaves them unbound, so module
// has to be checked before any of them is called.
struct Ops {
  HMODULE module = nullptr;
  CountFn count, removeAll, selectedCount, firstSelected, topIndex;
  IndexFn nextSelected, isSelected, showItem, setTopIndex;
  SelectFn select;
  FlagFn setMultiSelect;
  ItemAtFn itemAt;
  SetItemTextFn setItemText;
  SetItemPictureFn setItemPicture;
  SetItemFlagFn setItemFlag;
  DefinePictureFn definePicture;
  SetPictureLayoutFn setPictureLayout;
  ValueFn setRowGap;
  AllocItemsFn allocItems;
  SetBlockTextFn setBlockText;
  SetBlockPictureFn setBlockPicture;
  AppendItemsFn appendItems;
  InsertItemsFn insertItems;
  FreeBlockFn freeBlock;
  SetTabStopsRawFn setTabStops;
  SetTabStopKindFn setTabStopKind;
  CountFn notifiedItem;
  HitOnPictureFn hitOnPicture;
  SetNotifyCallbackFn setNotify;
  SetItemCallbackFn setItemCallback;
  SetTextCallbackFn setTextCallback;
  ItemTextFn itemText;
  ItemPictureFn itemPicture;
  // Shares the picture query's type because both take the control and an item and return a number,
  // with -1 for an item the control does not hold.
  ItemPictureFn indexOf;
  RectFn itemRect, pictureRect;

  Ops() {
    module = LoadLibrary(kLibraryName);
    if (!module) return;
    count = bind<CountFn>(module, kCount);
    removeAll = bind<CountFn>(module, kRemoveAll);
    selectedCount = bind<CountFn>(module, kSelectedCount);
    firstSelected = bind<CountFn>(module, kFirstSelected);
    topIndex = bind<CountFn>(module, kTopIndex);
    nextSelected = bind<IndexFn>(module, kNextSelected);
    isSelected = bind<IndexFn>(module, kIsSelected);
    showItem = bind<IndexFn>(module, kShowItem);
    setTopIndex = bind<IndexFn>(module, kSetTopIndex);
    select = bind<SelectFn>(module, kSelect);
    setMultiSelect = bind<FlagFn>(module, kSetMultiSelect);
    itemAt = bind<ItemAtFn>(module, kItemAt);
    setItemText = bind<SetItemTextFn>(module, kSetItemText);
    setItemPicture = bind<SetItemPictureFn>(module, kSetItemPicture);
    setItemFlag = bind<SetItemFlagFn>(module, kSetItemFlag);
    definePicture = bind<DefinePictureFn>(module, kDefinePicture);
    setPictureLayout = bind<SetPictureLayoutFn>(module, kSetPictureLayout);
    setRowGap = bind<ValueFn>(module, kSetRowGap);
    allocItems = bind<AllocItemsFn>(module, kAllocItems);
    setBlockText = bind<SetBlockTextFn>(module, kSetBlockText);
    setBlockPicture = bind<SetBlockPictureFn>(module, kSetBlockPicture);
    appendItems = bind<AppendItemsFn>(module, kAppendItems);
    insertItems = bind<InsertItemsFn>(module, kInsertItems);
    freeBlock = bind<FreeBlockFn>(module, kFreeBlock);
    setTabStops = bind<SetTabStopsRawFn>(module, kSetTabStopsRaw);
    setTabStopKind = bind<SetTabStopKindFn>(module, kSetTabStopKind);
    notifiedItem = bind<CountFn>(module, kNotifiedItem);
    hitOnPicture = bind<HitOnPictureFn>(module, kHitOnPicture);
    setNotify = bind<SetNotifyCallbackFn>(module, kSetNotifyCallback);
    setItemCallback = bind<SetItemCallbackFn>(module, kSetItemCallback);
    setTextCallback = bind<SetTextCallbackFn>(module, kSetTextCallback);
    itemText = bind<ItemTextFn>(module, kItemText);
    itemPicture = bind<ItemPictureFn>(module, kItemPicture);
    indexOf = bind<ItemPictureFn>(module, kIndexOf);
    itemRect = bind<RectFn>(module, kItemRect);
    pictureRect = bind<RectFn>(module, kPictureRect);
  }
};

// Loads and binds on the first call, then hands the same table to the tests and callbacks. Being
// static, its storage starts zeroed, so after a failed load the pointers are null.
Ops& ops() {
  static Ops o;
  return o;
}

// One notification, with the item and picture hit as the control reported them while the callback
// was running.
struct Note {
  int32_t code;
  int32_t item;
  int16_t onPicture;
};
std::vector<Note> notes;

// Asks the control for the item and the picture hit here, inside the callback, because
// notifiedItem answers -1 once the notification is over. The 77 is the user value given to
// setNotify, so the check shows that it comes back unchanged.
int32_t onNotify(HWND h, uintptr_t user, int32_t code) {
  EXPECT_EQ(user, 77u);
  notes.push_back({code, ops().notifiedItem(h), ops().hitOnPicture(h)});
  return 0;
}

// A solid picture of one colour.
HBITMAP solid(COLORREF c, int w = 18, int h = 13) {
  // A COLORREF keeps red in its lowest byte, while a 32-bit bitmap pixel keeps blue there, so the
  // channels are put in reverse order. RGB(0, 128, 255) becomes 0x0080FF.
  std::vector<uint32_t> px(static_cast<size_t>(w * h), (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
  return CreateBitmap(w, h, 1, 32, px.data());
}

// Gives each test a new, empty 200 x 120 control and an empty notes list, so that items, selection
// and callbacks do not carry over. The library and the parent window are shared by the tests.
class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test calls through unbound
    // pointers.
    ASSERT_NE(ops().module, nullptr) << platform::win32::lastLoadError();
    notes.clear();
    tree_ = CreateWindowEx(0, kClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 120, parent(), nullptr, nullptr,
                           nullptr);
    ASSERT_NE(tree_, nullptr);
  }
  void TearDown() override { DestroyWindow(tree_); }
  // Created once and shared by the tests as a visible parent for their controls. It is a plain
  // Static window, which also makes it the "not a control" case for the handle checks.
  static HWND parent() {
    static HWND p = CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                                   nullptr);
    return p;
  }
  // Adds the texts at the end (at < 0) or before `at`, in one block.
  void add(const std::vector<std::string>& texts, int at = -1, int picture = -1) {
    Block* b = ops().allocItems(tree_, static_cast<int32_t>(texts.size()));
    // A fatal assertion leaves only this helper, not the calling test, which goes on without the
    // items.
    ASSERT_NE(b, nullptr);
    for (size_t i = 0; i < texts.size(); ++i) {
      ops().setBlockText(tree_, b, static_cast<int32_t>(i), static_cast<int32_t>(texts[i].size()), texts[i].c_str(), 0);
      if (picture >= 0) ops().setBlockPicture(tree_, b, static_cast<int32_t>(i), 0, picture, 0);
    }
    const int32_t n = static_cast<int32_t>(texts.size());
    EXPECT_EQ(at < 0 ? ops().appendItems(tree_, n, b) : ops().insertItems(tree_, at, n, b), n);
    // Freeing the block gives up only the caller's hold on it; the items already added stay in the
    // tree and keep their text.
    EXPECT_EQ(ops().freeBlock(tree_, b), 1);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (int i = 0; i < ops().count(tree_); ++i) {
      char buf[64] = {};
      ops().itemText(tree_, ops().itemAt(tree_, i), buf, sizeof buf);
      out.emplace_back(buf);
    }
    return out;
  }
  // A point 20 pixels in from the row's right edge, at mid height, to hit the row away from its
  // picture. The row must be in view, since itemRect returns 0 for one that is scrolled out.
  POINT textPoint(int i) const {
    RECT r{};
    EXPECT_EQ(ops().itemRect(tree_, i, &r), 1);
    return POINT{r.right - 20, (r.top + r.bottom) / 2};
  }
  POINT picturePoint(int i) const {
    RECT r{};
    EXPECT_EQ(ops().pictureRect(tree_, i, &r), 1);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // SendMessage returns only after the control has handled the message, so a test can read the
  // notes straight after the call.
  void down(POINT p, WPARAM keys = MK_LBUTTON) { SendMessage(tree_, WM_LBUTTONDOWN, keys, MAKELPARAM(p.x, p.y)); }
  void up(POINT p) { SendMessage(tree_, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y)); }
  HWND tree_ = nullptr;
};

TEST_F(Tree, OperationsAreBoundByOrdinalOnly) {
  EXPECT_EQ(GetProcAddress(ops().module, "ordinal"), nullptr);
  EXPECT_EQ(GetProcAddress(ops().module, "count"), nullptr);
  EXPECT_NE(GetProcAddress(ops().module, MAKEINTRESOURCE(kPictureRect)), nullptr);
  char cls[32] = {};
  GetClassName(tree_, cls, sizeof cls);
  EXPECT_STREQ(cls, kClassName);
}

// Inserting goes before the given index: "first" at 0 gives first, alpha, beta, gamma, and
// "middle" at 2 then lands between alpha and beta.
TEST_F(Tree, BlocksAppendAndInsertInOrder) {
  add({"alpha", "beta"});
  add({"gamma"});
  add({"first"}, 0);
  add({"middle"}, 2);
  EXPECT_EQ(texts(), (std::vector<std::string>{"first", "alpha", "middle", "beta", "gamma"}));
  // A length shorter than the text cuts it; a longer one stops at its end.
  Block* b = ops().allocItems(tree_, 2);
  ops().setBlockText(tree_, b, 0, 3, "abcdef", 0);
  ops().setBlockText(tree_, b, 1, 99, "xy", 0);
  EXPECT_EQ(ops().appendItems(tree_, 2, b), 2);
  ops().freeBlock(tree_, b);
  // Five items were there before, so the new pair sits at 5 and 6: three characters of "abcdef"
  // give "abc", and a length of 99 still gives just "xy".
  EXPECT_EQ(texts().back(), "xy");
  EXPECT_EQ(texts()[5], "abc");
}

TEST_F(Tree, StaleAndForeignHandlesChangeNothing) {
  add({"one", "two"});
  Item* item = ops().itemAt(tree_, 0);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(ops().itemAt(tree_, 2), nullptr);
  EXPECT_EQ(ops().itemAt(tree_, -1), nullptr);

  Block* b = ops().allocItems(tree_, 1);
  EXPECT_EQ(ops().freeBlock(tree_, b), 1);
  // A freed block is no longer known to the control, so a second free, an append and a text change
  // each return 0.
  EXPECT_EQ(ops().freeBlock(tree_, b), 0);
  EXPECT_EQ(ops().appendItems(tree_, 1, b), 0);
  EXPECT_EQ(ops().setBlockText(tree_, b, 0, 1, "x", 0), 0);
  EXPECT_EQ(ops().allocItems(tree_, 0), nullptr);

  // A block belongs to the control that made it.
  HWND other = CreateWindowEx(0, kClassName, "", WS_CHILD, 0, 0, 50, 50, parent(), nullptr, nullptr, nullptr);
  Block* mine = ops().allocItems(tree_, 1);
  EXPECT_EQ(ops().appendItems(other, 1, mine), 0);
  // The item is live, but in tree_; a control answers only for items it holds itself.
  EXPECT_EQ(ops().setItemText(other, item, 0, "no", 0), 0);
  ops().freeBlock(tree_, mine);
  DestroyWindow(other);

  EXPECT_EQ(ops().removeAll(tree_), 1);
  EXPECT_EQ(ops().count(tree_), 0);
  // The item pointer is now stale. The control must refuse it by return value, 0 for a change and
  // -1 for a query.
  EXPECT_EQ(ops().setItemText(tree_, item, 0, "gone", 0), 0);
  EXPECT_EQ(ops().itemPicture(tree_, item), -1);
  // Not a control at all.
  EXPECT_EQ(ops().count(parent()), 0);
  EXPECT_EQ(ops().allocItems(parent(), 1), nullptr);
}

// Items of one block added in parts share its storage; only what the tree
// holds now answers, even while the block still keeps the storage alive.
TEST_F(Tree, HandlesFromABlockAddedInPartsAreCheckedByTheTree) {
  Block* b = ops().allocItems(tree_, 3);
  for (int i = 0; i < 3; ++i) ops().setBlockText(tree_, b, i, 1, std::string(1, static_cast<char>('a' + i)).c_str(), 0);
  // Takes only the first of the three items; the other two stay in the block for a later call.
  EXPECT_EQ(ops().appendItems(tree_, 1, b), 1);
  Item* first = ops().itemAt(tree_, 0);
  EXPECT_EQ(ops().setItemText(tree_, first, 0, "A", 0), 1);
  // Inside an item but not at its start, and just past the block's storage.
  auto* inside = reinterpret_cast<Item*>(reinterpret_cast<char*>(first) + 1);
  // The address lies within a live item's storage, so a range check would let it through. A handle
  // has to equal the start of an item in the tree.
  EXPECT_EQ(ops().setItemText(tree_, inside, 0, "no", 0), 0);
  EXPECT_EQ(ops().indexOf(tree_, inside), -1);

  EXPECT_EQ(ops().removeAll(tree_), 1);
  // The block is not freed yet, so the storage behind this handle still exists. It is refused
  // because the tree no longer holds the item.
  EXPECT_EQ(ops().setItemText(tree_, first, 0, "gone", 0), 0);
  EXPECT_EQ(ops().indexOf(tree_, first), -1);

  // The rest of the block is still there to add, and its items answer.
  EXPECT_EQ(ops().insertItems(tree_, 0, 5, b), 2);
  EXPECT_EQ(texts(), (std::vector<std::string>{"b", "c"}));
  Item* last = ops().itemAt(tree_, 1);
  EXPECT_EQ(ops().indexOf(tree_, last), 1);
  // Its siblings from the same block are back in the tree, but this item is not, so its handle
  // stays refused.
  EXPECT_EQ(ops().setItemText(tree_, first, 0, "gone", 0), 0);
  EXPECT_EQ(ops().appendItems(tree_, 1, b), 0);
  EXPECT_EQ(ops().freeBlock(tree_, b), 1);
  // With the block freed, the tree's own hold keeps the storage alive and the item can still be
  // changed.
  EXPECT_EQ(ops().setItemText(tree_, last, 0, "C", 0), 1);
  EXPECT_EQ(texts(), (std::vector<std::string>{"b", "C"}));
}

TEST_F(Tree, SelectionSingleAndMultiple) {
  add({"a", "b", "c", "d"});
  ops().select(tree_, 1, 1);
  ops().select(tree_, 2, 1);
  EXPECT_EQ(ops().selectedCount(tree_), 1) << "one at a time without multiple selection";
  EXPECT_EQ(ops().firstSelected(tree_), 2);

  // Turning multiple selection on keeps row 2 selected, so adding 0 and 3 makes three.
  ops().setMultiSelect(tree_, 1);
  ops().select(tree_, 0, 1);
  ops().select(tree_, 3, 1);
  EXPECT_EQ(ops().selectedCount(tree_), 3);
  std::vector<int> walked;
  // nextSelected continues after the given row, and a negative result ends the walk. The same
  // holds for firstSelected when nothing is selected.
  for (int i = ops().firstSelected(tree_); i >= 0; i = ops().nextSelected(tree_, i)) walked.push_back(i);
  EXPECT_EQ(walked, (std::vector<int>{0, 2, 3}));
  ops().select(tree_, 2, 0);
  EXPECT_EQ(ops().isSelected(tree_, 2), 0);
  // Index -1 stands for all rows, both here and when clearing below. An index past the end, such
  // as 9 of 4, is refused with 0.
  ops().select(tree_, -1, 1);
  EXPECT_EQ(ops().selectedCount(tree_), 4);
  ops().select(tree_, -1, 0);
  EXPECT_EQ(ops().selectedCount(tree_), 0);
  EXPECT_EQ(ops().firstSelected(tree_), -1);
  EXPECT_EQ(ops().select(tree_, 9, 1), 0);
}

TEST_F(Tree, ClicksAndKeysNotify) {
  HBITMAP raised = solid(RGB(0, 160, 0)), pressed = solid(RGB(160, 0, 0));
  const int32_t pic = ops().definePicture(tree_, -1, 0, raised, pressed, 0, 0);
  DeleteObject(raised);
  DeleteObject(pressed);
  ASSERT_GE(pic, 0);
  // The 18 x 13 layout matches the size of the bitmaps made by solid().
  ops().setPictureLayout(tree_, 0, 18, 13, 1);
  add({"one", "two", "three"}, -1, pic);
  ops().setNotify(tree_, &onNotify, 77);
  ops().setMultiSelect(tree_, 1);

  // One press and release on an unselected row gives two notes in a fixed order: the selection
  // change first, then the click.
  down(picturePoint(1));
  up(picturePoint(1));
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].code, kNotifySelChange);
  EXPECT_EQ(notes[1].code, kNotifyClick);
  EXPECT_EQ(notes[1].item, 1);
  EXPECT_EQ(notes[1].onPicture, 1);
  // Outside a notification there is no item.
  EXPECT_EQ(ops().notifiedItem(tree_), -1);

  notes.clear();
  down(textPoint(2), MK_LBUTTON | MK_CONTROL);
  up(textPoint(2));
  EXPECT_EQ(ops().selectedCount(tree_), 2) << "Ctrl adds to the selection";
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[1].item, 2);
  EXPECT_EQ(notes[1].onPicture, 0);

  notes.clear();
  const POINT p = textPoint(0);
  // The double-click message is sent alone, without the usual press and release, so one activation
  // is the only note expected.
  SendMessage(tree_, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].code, kNotifyActivate);
  EXPECT_EQ(notes[0].item, 0);

  notes.clear();
  // Selecting by call sends no notification: the three notes counted below are those of the three
  // keys.
  ops().select(tree_, 1, 1);  // the caret
  SendMessage(tree_, WM_KEYDOWN, VK_SPACE, 0);
  SendMessage(tree_, WM_KEYDOWN, VK_RETURN, 0);
  SendMessage(tree_, WM_KEYDOWN, VK_DOWN, 0);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].code, kNotifyActivate);
  EXPECT_EQ(notes[0].item, 1);
  EXPECT_EQ(notes[1].code, kNotifyEnter);
  EXPECT_EQ(notes[2].code, kNotifySelChange);
  EXPECT_EQ(notes[2].item, 2);
  EXPECT_EQ(ops().selectedCount(tree_), 1) << "a key moves the selection to the caret";
}

TEST_F(Tree, PressedPictureShowsWhileTheButtonIsDown) {
  HBITMAP raised = solid(RGB(0, 160, 0)), pressed = solid(RGB(160, 0, 0));
  const int32_t pic = ops().definePicture(tree_, -1, 0, raised, pressed, 0, 0);
  // The bitmaps are deleted before anything is painted, so the control must draw from a copy of
  // its own.
  DeleteObject(raised);
  DeleteObject(pressed);
  ops().setPictureLayout(tree_, 0, 18, 13, 1);
  add({"row"}, -1, pic);
  UpdateWindow(tree_);
  RECT r{};
  ASSERT_EQ(ops().pictureRect(tree_, 0, &r), 1);
  // An exact count of 18 * 13 = 234 pixels means that the whole picture is drawn, neither scaled
  // nor clipped.
  EXPECT_EQ(platform::countPixels(tree_, &r, RGB(0, 160, 0)), 18 * 13);
  down(picturePoint(0));
  UpdateWindow(tree_);
  EXPECT_EQ(platform::countPixels(tree_, &r, RGB(160, 0, 0)), 18 * 13);
  up(picturePoint(0));
  UpdateWindow(tree_);
  EXPECT_EQ(platform::countPixels(tree_, &r, RGB(0, 160, 0)), 18 * 13);
  // A different picture and none.
  ops().setItemPicture(tree_, ops().itemAt(tree_, 0), 0, -1, 0);
  UpdateWindow(tree_);
  EXPECT_EQ(platform::countPixels(tree_, &r, RGB(0, 160, 0)), 0);
}

int asked = 0;
// Supplies an item's text while the control asks for it. The text carries the running count, so it
// records the order of the requests as well as their number.
void supplyText(HWND h, uintptr_t, Item* item) {
  ++asked;
  ops().setItemText(h, item, 0, ("item " + std::to_string(asked)).c_str(), 0);
}

TEST_F(Tree, TextOnDemandIsAskedOncePerDrawnItem) {
  asked = 0;
  Block* b = ops().allocItems(tree_, 40);
  // The items go in without text, which leaves the control to ask the callback for it when a row
  // is drawn.
  ops().appendItems(tree_, 40, b);
  ops().freeBlock(tree_, b);
  ops().setTextCallback(tree_, &supplyText, 0, 1);
  UpdateWindow(tree_);
  const int firstPass = asked;
  EXPECT_GT(firstPass, 0);
  EXPECT_LT(firstPass, 40) << "only the visible rows are asked for";
  InvalidateRect(tree_, nullptr, TRUE);
  UpdateWindow(tree_);
  // The whole window was drawn again, yet the count has not moved: text supplied once is kept.
  EXPECT_EQ(asked, firstPass);
  char buf[32] = {};
  ops().itemText(tree_, ops().itemAt(tree_, 0), buf, sizeof buf);
  // The top row was asked for first, so it holds the text made from count 1.
  EXPECT_STREQ(buf, "item 1");
}

TEST_F(Tree, ScrollsToShowAnItem) {
  std::vector<std::string> many;
  for (int i = 0; i < 50; ++i) many.push_back("row " + std::to_string(i));
  add(many);
  RECT r{};
  // A row out of view has no rectangle, which the control reports by returning 0.
  EXPECT_EQ(ops().itemRect(tree_, 49, &r), 0);
  ops().showItem(tree_, 49);
  EXPECT_GT(ops().topIndex(tree_), 0);
  EXPECT_EQ(ops().itemRect(tree_, 49, &r), 1);
  // The control is 120 pixels high, so the last row has to be shown whole, not just in part.
  EXPECT_LE(r.bottom, 120);
  HWND bar = FindWindowEx(tree_, nullptr, "ScrollBar", nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(IsWindowVisible(bar));
  // Scroll bar controls notify their parent with their own handle in lParam, and the message is
  // built the same way here.
  SendMessage(tree_, WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), reinterpret_cast<LPARAM>(bar));
  EXPECT_EQ(ops().topIndex(tree_), 0);
  ops().removeAll(tree_);
  // An empty list hides the bar but keeps the child window, so the handle found above is still
  // valid.
  EXPECT_FALSE(IsWindowVisible(bar));
}

TEST_F(Tree, ColumnsStartAtTheTabStops) {
  const int32_t stops[] = {100, 150};
  // The 4 is the size in bytes of one position. The call with 2 is refused, and the stops set here
  // stay in force for the drawing below.
  ASSERT_EQ(ops().setTabStops(tree_, -1, 2, kTabStopPixels, stops, 4, 0), 1);
  EXPECT_EQ(ops().setTabStops(tree_, -1, 2, kTabStopPixels, stops, 2, 0), 0) << "only 32-bit positions";
  add({"A\tWWWWWWWWWWWWWW\tB"});
  UpdateWindow(tree_);
  RECT r{};
  ops().itemRect(tree_, 0, &r);
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  // The strip between the end of "A" and the stop at 100 must be empty. Ink there would mean that
  // the second column began too early.
  const RECT gap{40, r.top, 98, r.bottom};
  const RECT second{100, r.top, 112, r.bottom};
  EXPECT_EQ(platform::countPixels(tree_, &gap, ink), 0);
  EXPECT_GT(platform::countPixels(tree_, &second, ink), 0);
  // Without the cut the long column runs on under the third stop.
  const RECT under{150, r.top, 200, r.bottom};
  // Counts "B" together with the part of the W column that runs past 150. With kind 0 the column
  // is cut at the next stop, so the count must fall.
  const int uncut = platform::countPixels(tree_, &under, ink);
  ops().setTabStopKind(tree_, -1, 0);
  UpdateWindow(tree_);
  EXPECT_LT(platform::countPixels(tree_, &under, ink), uncut);
}

TEST_F(Tree, DrawsRowsAndSelection) {
  HBITMAP face = solid(RGB(0, 128, 255));
  const int32_t pic = ops().definePicture(tree_, -1, 0, face, face, 0, 0);
  DeleteObject(face);
  ops().setPictureLayout(tree_, 0, 18, 13, 1);
  ops().setRowGap(tree_, 3);
  add({"Alpha", "Beta", "Gamma"}, -1, pic);
  // Flag 1 makes the row draw its text in the grey colour checked below.
  ops().setItemFlag(tree_, ops().itemAt(tree_, 2), 1);
  ops().select(tree_, 1, 1);
  UpdateWindow(tree_);
  RECT sel{};
  ops().itemRect(tree_, 1, &sel);
  EXPECT_GT(platform::countPixels(tree_, &sel, GetSysColor(COLOR_HIGHLIGHT)), 50);
  RECT grey{};
  ops().itemRect(tree_, 2, &grey);
  EXPECT_GT(platform::countPixels(tree_, &grey, GetSysColor(COLOR_GRAYTEXT)), 0);
  const std::string png = zevtest::artifactDir() + "/pctree_rows.png";
  ASSERT_TRUE(platform::saveWindowPng(tree_, png));
  std::vector<COLORREF> px;
  SIZE size{};
  ASSERT_TRUE(platform::copyImage(tree_, px, size));
  int notBackground = 0;
  for (COLORREF c : px) notBackground += c != GetSysColor(COLOR_WINDOW) ? 1 : 0;
  // The three pictures alone make 3 * 234 = 702 pixels, so passing this needs text or the
  // selection bar to be drawn as well.
  EXPECT_GT(notBackground, 3 * 18 * 13);
}

}  // namespace
