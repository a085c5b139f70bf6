/*
 * Drives a tree and list control that lives in a library loaded at run time. Methods forward to
 * entry points that entry() binds by ordinal on first use, and call() turns an unbound one into a
 * zero answer. In the other direction, the control calls three plain functions that recover the
 * TreeList from the user value and pass on to notification, itemHook or textNeeded; the first and
 * last of these reach client methods stored earlier. Rows are added through blocks, which are
 * allocated, filled, handed over and freed in that order.
 */
#include "shell/windows/treelist.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

#include "shell/msgbox.h"
#include "platform/vcl/vstring.h"
#include "platform/win32/module.h"
#include "platform/win32/resource.h"
#include "platform/wincore/icons.h"

// Registered here rather than by the program's table.
VCL_REGISTER(TreeList, VControl);

namespace {

using namespace pctree;

// The control's entry points, bound by ordinal once.
struct Entry {
  // The pointers start null and stay so when the library fails to load, which is what call() and
  // the methods answering -1 test for.
  CountFn count = nullptr, removeAll = nullptr, selectedCount = nullptr, firstSelected = nullptr;
  IndexFn nextSelected = nullptr, isSelected = nullptr, showItem = nullptr, setTopIndex = nullptr;
  SelectFn select = nullptr;
  FlagFn setMultiSelect = nullptr;
  ItemAtFn itemAt = nullptr;
  SetItemTextFn setItemText = nullptr;
  SetItemPictureFn setItemPicture = nullptr;
  SetItemFlagFn setItemFlag = nullptr;
  DefinePictureFn definePicture = nullptr;
  SetPictureLayoutFn setPictureLayout = nullptr;
  ValueFn setRowGap = nullptr, setPageStep = nullptr;
  CountFn setFullRowSelect = nullptr;
  AllocItemsFn allocItems = nullptr;
  SetBlockTextFn setBlockText = nullptr;
  SetBlockPictureFn setBlockPicture = nullptr;
  AppendItemsFn appendItems = nullptr;
  InsertItemsFn insertItems = nullptr;
  FreeBlockFn freeBlock = nullptr;
  SetTabStopsRawFn setTabStopsRaw = nullptr;
  SetTabStopKindFn setTabStopKind = nullptr;
  CountFn notifiedItem = nullptr;
  HitOnPictureFn hitOnPicture = nullptr;
  SetNotifyCallbackFn setNotifyCallback = nullptr;
  SetItemCallbackFn setItemCallback = nullptr;
  SetTextCallbackFn setTextCallback = nullptr;
  ThreeFn setItemLevel = nullptr;
  TwoFn setColors = nullptr;
  ItemTextFn itemText = nullptr;
  ItemPictureFn itemPicture = nullptr;
  ItemPictureFn indexOf = nullptr;
  // Tells that the library was loaded, not that each ordinal was found in it.
  bool loaded = false;
};

// MAKEINTRESOURCE makes GetProcAddress look up a number instead of a name. An ordinal that is not
// exported leaves the slot null. The cast is unchecked, so the function type of the slot must
// match the export exactly.
template <class F>
void bindTo(F& slot, HMODULE m, Ordinal n) {
  slot = reinterpret_cast<F>(GetProcAddress(m, MAKEINTRESOURCE(n)));
}

const Entry& entry() {
  // The static is initialised once, and a failure is kept too: later calls get the same empty
  // table without a new attempt or a second message. The module is not released, so the bound
  // pointers stay valid.
  static const Entry e = [] {
    Entry x;
    HMODULE m = LoadLibrary(kLibraryName);
    if (!m) {
      std::clog << "The list control " << kLibraryName << " cannot be loaded: " << platform::win32::lastLoadError()
                << std::endl;
      return x;
    }
    bindTo(x.count, m, kCount);
    bindTo(x.removeAll, m, kRemoveAll);
    bindTo(x.selectedCount, m, kSelectedCount);
    bindTo(x.firstSelected, m, kFirstSelected);
    bindTo(x.nextSelected, m, kNextSelected);
    bindTo(x.isSelected, m, kIsSelected);
    bindTo(x.showItem, m, kShowItem);
    bindTo(x.setTopIndex, m, kSetTopIndex);
    bindTo(x.select, m, kSelect);
    bindTo(x.setMultiSelect, m, kSetMultiSelect);
    bindTo(x.itemAt, m, kItemAt);
    bindTo(x.setItemText, m, kSetItemText);
    bindTo(x.setItemPicture, m, kSetItemPicture);
    bindTo(x.setItemFlag, m, kSetItemFlag);
    bindTo(x.definePicture, m, kDefinePicture);
    bindTo(x.setPictureLayout, m, kSetPictureLayout);
    bindTo(x.setRowGap, m, kSetRowGap);
    bindTo(x.setPageStep, m, kSetPageStep);
    bindTo(x.setFullRowSelect, m, kSetFullRowSelect);
    bindTo(x.allocItems, m, kAllocItems);
    bindTo(x.setBlockText, m, kSetBlockText);
    bindTo(x.setBlockPicture, m, kSetBlockPicture);
    bindTo(x.appendItems, m, kAppendItems);
    bindTo(x.insertItems, m, kInsertItems);
    bindTo(x.freeBlock, m, kFreeBlock);
    bindTo(x.setTabStopsRaw, m, kSetTabStopsRaw);
    bindTo(x.setTabStopKind, m, kSetTabStopKind);
    bindTo(x.notifiedItem, m, kNotifiedItem);
    bindTo(x.hitOnPicture, m, kHitOnPicture);
    bindTo(x.setNotifyCallback, m, kSetNotifyCallback);
    bindTo(x.setItemCallback, m, kSetItemCallback);
    bindTo(x.setTextCallback, m, kSetTextCallback);
    bindTo(x.setItemLevel, m, kSetItemLevel);
    bindTo(x.setColors, m, kSetColors);
    bindTo(x.itemText, m, kItemText);
    bindTo(x.itemPicture, m, kItemPicture);
    bindTo(x.indexOf, m, kIndexOf);
    x.loaded = true;
    return x;
  }();
  return e;
}

// Calls an entry point when it is bound; 0 (of the result type) otherwise.
template <class F, class... A>
auto call(F fn, A... args) -> decltype(fn(args...)) {
  using R = decltype(fn(args...));
  // This guards against an unbound function, not against a null window; the window handle is
  // passed on as it is.
  if (!fn) return R{};
  return fn(args...);
}

// The user value is the address given by self() when the callback was connected, so the list must
// stay at that address until its destructor disconnects it.
int32_t onNotify(HWND, uintptr_t user, int32_t code) { return reinterpret_cast<TreeList*>(user)->notification(code); }
void onItemGone(HWND, uintptr_t user, Item* item) { reinterpret_cast<TreeList*>(user)->itemHook(item); }
void onTextNeeded(HWND, uintptr_t user, Item* item) { reinterpret_cast<TreeList*>(user)->textNeeded(item); }

uintptr_t self(TreeList* t) { return reinterpret_cast<uintptr_t>(t); }

}  // namespace

bool TreeList::loadControl() { return entry().loaded; }

// The other constructors delegate here, so tabStops_ exists and the library load has been tried
// before they bind, attach or make a window.
TreeList::TreeList() : tabStops_(new VContainer(sizeof(int32_t))) { loadControl(); }

TreeList::TreeList(int id, VWindow* parent) : TreeList() { bind(id, parent); }

TreeList::TreeList(int id, HWND dialog) : TreeList() {
  // A null dialog takes the same path as a missing control: the notice is shown and the object
  // stays without a window.
  HWND control = dialog ? GetDlgItem(dialog, id) : nullptr;
  if (!control) {
    ErrorNoticeF("can't find resource ctrl %d", id);
    return;
  }
  if (VWindow* owner = VWindow::of(dialog)) setParentOnly(owner);
  attach(control);
}

TreeList::TreeList(const VFrame& frame, VWindow* parent) : TreeList() { make(frame, parent, ""); }

TreeList::~TreeList() {
  // The control must never call back into a list that is gone.
  if (hwnd_) {
    const Entry& e = entry();
    // Just the callbacks that were really connected are taken back, while hwnd_ still names the
    // control.
    if (notifyHooked_) call(e.setNotifyCallback, hwnd_, NotifyCallback{nullptr}, uintptr_t{0});
    if (itemHooked_) call(e.setItemCallback, hwnd_, ItemCallback{nullptr}, uintptr_t{0});
    if (textHooked_) call(e.setTextCallback, hwnd_, TextCallback{nullptr}, uintptr_t{0}, int32_t{1});
  }
  delete tabStops_;
}

bool TreeList::free() {
  delete this;
  return true;
}

void TreeList::getInfo(VWinInfo& info) {
  // The base fills the structure first; the class name then replaces its choice, while the styles
  // are added to those it set.
  VWindow::getInfo(info);
  info.className = kClassName;
  info.style |= WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER;
}

bool TreeList::hookNotifications() {
  const Entry& e = entry();
  if (!hwnd_) return false;
  // A callback is marked as connected when the control answers non-zero, so a later call retries
  // just what failed. The result reports the notification callback alone; a failed item callback
  // does not change it.
  if (!notifyHooked_ && call(e.setNotifyCallback, hwnd_, &onNotify, self(this))) notifyHooked_ = &onNotify;
  if (!itemHooked_ && call(e.setItemCallback, hwnd_, &onItemGone, self(this))) itemHooked_ = true;
  return notifyHooked_ != nullptr;
}

int32_t TreeList::indentItem(int32_t index, int32_t level) { return call(entry().setItemLevel, hwnd_, 0, index, level); }

int32_t TreeList::insertItems(int32_t position, int32_t number, Block* block) {
  return call(entry().insertItems, hwnd_, position, number, block);
}

int32_t TreeList::setTopIndex(int32_t index) { return call(entry().setTopIndex, hwnd_, index); }

int32_t TreeList::setListColors(int32_t text, int32_t background) {
  return call(entry().setColors, hwnd_, text, background);
}

void TreeList::itemHook(Item*) {}

void TreeList::uponNotify(VObject* client, VMethod on1184, VMethod on1194, VMethod on1224, VMethod on1214) {
  // Without a window this connects nothing, yet the client and methods below are still stored.
  // They start to work once hookNotifications succeeds, through a later call here or directly.
  if (!notifyHooked_) hookNotifications();
  // The last two methods are not part of this test. To change one of them alone, pass the client
  // as well, or everything is cleared and the new method is not stored.
  if (!client && !on1184 && !on1194) {
    client_ = nullptr;
    onNotify1184_ = onNotify1194_ = onNotify1214_ = onNotify1224_ = VMethod();
    return;
  }
  // A null argument keeps the earlier value, so the methods can be supplied over several calls.
  if (client) client_ = client;
  if (on1184) onNotify1184_ = on1184;
  if (on1194) onNotify1194_ = on1194;
  if (on1224) onNotify1224_ = on1224;
  if (on1214) onNotify1214_ = on1214;
}

int16_t TreeList::notification(int32_t code) {
  const VMethod* m = nullptr;
  switch (code) {
    case kNotifyClick: m = &onNotify1184_; break;
    case kNotifyActivate: m = &onNotify1194_; break;
    case kNotifySelChange: m = &onNotify1214_; break;
    case kNotifyEnter: m = &onNotify1224_; break;
    default: return 0;
  }
  // The code may arrive before a client or a method for it is set; 0 is then the answer, as for
  // unknown codes.
  if (!client_ || !*m) return 0;
  // The index is asked from the control while its notification is being handled, and the client's
  // result is cut to 16 bits.
  return static_cast<int16_t>(m->call(client_, notifiedItem()));
}

void TreeList::setTextCallback(VObject* client, VMethod method, VWord context) {
  // The control is connected once; later calls just swap the stored client, method and context.
  // Passing a null client therefore silences textNeeded without disconnecting the control.
  if (!textHooked_ && hwnd_ && call(entry().setTextCallback, hwnd_, &onTextNeeded, self(this), int32_t{1}))
    textHooked_ = true;
  textClient_ = client;
  textMethod_ = method;
  textContext_ = context;
}

void TreeList::textNeeded(Item* item) {
  // The item and this list travel as integers, so the client's method has to cast both back to
  // pointers.
  if (textClient_ && textMethod_) textMethod_.call(textClient_, reinterpret_cast<VWord>(item), self(this), textContext_);
}

void TreeList::setRedraw(bool on) {
  if (!hwnd_) return;
  // Turning drawing on does not repaint what changed meanwhile, so the whole window is invalidated
  // and then painted at once. Each call with false needs a later one with true.
  SendMessage(hwnd_, WM_SETREDRAW, on ? TRUE : FALSE, 0);
  if (on) {
    InvalidateRect(hwnd_, nullptr, TRUE);
    UpdateWindow(hwnd_);
  }
}

void TreeList::setTabStops(const float* positions, int32_t n) {
  if (n < 0 || !positions) n = 0;
  // Grown before data() is fetched, so that the loop below writes inside the storage. A shorter
  // list of stops does not shrink the container.
  if (tabStops_->size() < static_cast<uint32_t>(n)) tabStops_->expandTo(static_cast<uint32_t>(n));
  RECT r{0, 0, 0, 0};
  // The width is that of the whole window, borders included. Without a window it is 0, and so are
  // the stops.
  if (hwnd_) GetWindowRect(hwnd_, &r);
  const double width = static_cast<double>(r.right - r.left);
  auto* stops = static_cast<int32_t*>(tabStops_->data());
  // Fractions of a pixel are dropped: 0.25 of a width of 301 is 75.25 and gives 75.
  for (int32_t i = 0; i < n; ++i) stops[i] = static_cast<int32_t>(std::trunc(positions[i] * width));
  const Entry& e = entry();
  call(e.setTabStopsRaw, hwnd_, -1, n, kTabStopPixels, static_cast<const int32_t*>(stops), 4, 0);
  for (int32_t i = 0; i < n; ++i) call(e.setTabStopKind, hwnd_, -1, i);
}

int32_t TreeList::addString(const char* text, int32_t picture) { return insertString(text, -1, picture); }

int32_t TreeList::addResourceString(uint32_t stringId, int32_t picture) {
  VString text;
  // A missing or empty string adds no row, and the answer is 1 all the same.
  if (!text.getResource(stringId) || !text.gets() || !*text.gets()) return 1;
  return insertString(text.gets(), -1, picture);
}

int32_t TreeList::insertString(const char* text, int32_t position, int32_t picture) {
  if (!text) return 1;
  // A single row takes the same block route as a long fill. The 1 returned also covers null text
  // and a failed allocation, so callers cannot tell from it whether a row was added.
  Block* b = allocItems(1);
  if (!b) return 1;
  setBlockText(b, 0, text);
  if (picture >= 0) setBlockPicture(b, 0, picture);
  if (position < 0)
    appendItems(1, b);
  else
    insertItems(position, 1, b);
  // The block is released on both routes, appended or inserted, so it must not be used afterwards.
  freeBlock(b);
  return 1;
}

int32_t TreeList::count() { return call(entry().count, hwnd_); }
int32_t TreeList::removeAll() { return call(entry().removeAll, hwnd_); }
int32_t TreeList::selectedCount() { return call(entry().selectedCount, hwnd_); }
// Index 0 is a real row, so the zero from call() would be misleading here; a missing window or
// entry point gives -1 instead.
int32_t TreeList::firstSelected() { return hwnd_ && entry().firstSelected ? entry().firstSelected(hwnd_) : -1; }
int32_t TreeList::nextSelected(int32_t index) {
  return hwnd_ && entry().nextSelected ? entry().nextSelected(hwnd_, index) : -1;
}
int32_t TreeList::selectItem(int32_t index) { return call(entry().select, hwnd_, index, int16_t{1}); }
int32_t TreeList::deselectItem(int32_t index) { return call(entry().select, hwnd_, index, int16_t{0}); }
int32_t TreeList::isSelected(int32_t index) { return call(entry().isSelected, hwnd_, index); }
int32_t TreeList::showItem(int32_t index) { return call(entry().showItem, hwnd_, index); }
int32_t TreeList::setMultiSelect(bool on) { return call(entry().setMultiSelect, hwnd_, static_cast<int16_t>(on)); }
TreeList::Item* TreeList::itemAt(int32_t index) { return call(entry().itemAt, hwnd_, index); }
int32_t TreeList::setItemText(Item* item, const char* text) {
  return call(entry().setItemText, hwnd_, item, 0, text, 0);
}
int32_t TreeList::setItemPicture(Item* item, int32_t picture) {
  return call(entry().setItemPicture, hwnd_, item, 0, picture, 0);
}
int32_t TreeList::setItemFlag(Item* item, int16_t flag) { return call(entry().setItemFlag, hwnd_, item, flag); }
// Picture number 0 must stay distinct from failure, so this answers -1 when it cannot ask the
// control; defineCheckPictures relies on that with its test for >= 0.
int32_t TreeList::definePicture(int32_t pictureId, HBITMAP raised, HBITMAP pressed) {
  return hwnd_ && entry().definePicture ? entry().definePicture(hwnd_, -1, pictureId, raised, pressed, 0, 0) : -1;
}
int32_t TreeList::setPictureLayout(int32_t width, int32_t height, bool shown) {
  return call(entry().setPictureLayout, hwnd_, 0, width, height, static_cast<int16_t>(shown));
}
int32_t TreeList::setRowGap(int32_t pixels) { return call(entry().setRowGap, hwnd_, pixels); }
int32_t TreeList::setPageStep(int32_t percent) { return call(entry().setPageStep, hwnd_, percent); }
int32_t TreeList::setFullRowSelect() { return call(entry().setFullRowSelect, hwnd_); }
TreeList::Block* TreeList::allocItems(int32_t number) { return call(entry().allocItems, hwnd_, number); }
int32_t TreeList::setBlockText(Block* block, int32_t index, const char* text) {
  // The length goes along without the terminating zero; null text is passed with length 0.
  const int32_t length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
  return call(entry().setBlockText, hwnd_, block, index, length, text, 0);
}
int32_t TreeList::setBlockPicture(Block* block, int32_t index, int32_t picture) {
  return call(entry().setBlockPicture, hwnd_, block, index, 0, picture, 0);
}
int32_t TreeList::appendItems(int32_t number, Block* block) { return call(entry().appendItems, hwnd_, number, block); }
int32_t TreeList::freeBlock(Block* block) { return call(entry().freeBlock, hwnd_, block); }
int32_t TreeList::notifiedItem() { return hwnd_ && entry().notifiedItem ? entry().notifiedItem(hwnd_) : -1; }
int16_t TreeList::hitOnPicture() { return call(entry().hitOnPicture, hwnd_); }

std::string TreeList::itemText(Item* item) {
  const Entry& e = entry();
  // The first call passes no buffer and learns the length, the second fetches the text. For "Bond"
  // n is 4, the buffer holds 5 characters with the terminator, and the string is cut back to 4.
  const int32_t n = call(e.itemText, hwnd_, item, static_cast<char*>(nullptr), 0);
  if (n <= 0) return {};
  std::string s(static_cast<size_t>(n) + 1, '\0');
  // Called directly because a positive n has already shown that the entry point is bound.
  e.itemText(hwnd_, item, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}
int32_t TreeList::itemPicture(Item* item) {
  return hwnd_ && entry().itemPicture ? entry().itemPicture(hwnd_, item) : -1;
}
int32_t TreeList::indexOf(Item* item) { return hwnd_ && entry().indexOf ? entry().indexOf(hwnd_, item) : -1; }

bool TreeList::defineCheckPictures(int32_t* checked, int32_t* unchecked) {
  HINSTANCE program = GetModuleHandle(nullptr);
  HBITMAP bitmaps[4] = {LoadBitmap(program, kCheckedUp), LoadBitmap(program, kCheckedDown),
                        LoadBitmap(program, kUncheckedUp), LoadBitmap(program, kUncheckedDown)};
  // It is all or nothing: with one bitmap missing, no picture is defined and both numbers stay -1.
  bool ok = std::all_of(std::begin(bitmaps), std::end(bitmaps), [](HBITMAP b) { return b != nullptr; });
  int32_t on = -1, off = -1;
  if (ok) {
    on = definePicture(0, bitmaps[0], bitmaps[1]);
    off = definePicture(1, bitmaps[2], bitmaps[3]);
    ok = on >= 0 && off >= 0;
  }
  // Runs on failure too, so the bitmaps that did load are released when another is missing.
  for (HBITMAP b : bitmaps)
    if (b) DeleteObject(b);
  if (ok) setPictureLayout(kPictureWidth, kPictureHeight, true);
  // The numbers are written even when the result is false, and one may then be valid while the
  // other is -1, so callers should test the result first. Either pointer may be null.
  if (checked) *checked = on;
  if (unchecked) *unchecked = off;
  return ok;
}

int32_t TreeList::appendInBlocks(int32_t number, int32_t picture) {
  int32_t added = 0;
  while (number > 0) {
    // The last block takes the remainder: 1200 items go in as 512, 512 and 176. A number of 0 or
    // less adds nothing.
    const int32_t n = std::min(number, kBlockSize);
    Block* b = allocItems(n);
    // Also the way out when the library is not loaded, since allocItems then gives null. Blocks
    // already appended stay in the list and are counted in the result.
    if (!b) break;
    if (picture >= 0)
      for (int32_t i = 0; i < n; ++i) setBlockPicture(b, i, picture);
    // The total is built from the control's answers, not from n, so it can differ from the number
    // asked for.
    added += appendItems(n, b);
    freeBlock(b);
    number -= n;
  }
  return added;
}
