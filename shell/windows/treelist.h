#pragma once
// TreeList: the class library control whose window is the outside tree and
// list control PCTREE32 (platform/controls/pctree.h), with the control's
// operations as methods. The dialogs that choose securities, charts,
// templates and groups use it as a list with multiple selection, check
// pictures in front of the items and texts supplied on demand.
//
// The control's library is loaded on first use and bound by ordinal; until
// a TreeList has a window (and when the library cannot be loaded) every
// operation answers 0 and changes nothing. Dialog templates that hold a
// "PCTREE32" control need the class before the dialog is made: call
// TreeList::loadControl() first.
//
// Notifications: the control reports codes 1184 (a click on an item: the
// dialogs toggle its check mark when hitOnPicture answers non-zero), 1194
// (a double click or Space: they toggle always), 1214 (the selection
// changed) and 1224 (Enter). uponNotify names a client method per code; it
// gets the notified item's index and answers a 16-bit value.
#include <cstdint>
#include <string>

#include "platform/controls/pctree.h"
#include "platform/vcl/vcontainer.h"
#include "platform/vclwin/vcontrols.h"

VCL_SLOT(TreeList);

class TreeList : public VControl {
  VCL_CLASS(TreeList)

 public:
  using Item = pctree::Item;
  using Block = pctree::Block;

  // The check pictures' bitmaps and their layout in the security lists.
  static constexpr const char* kCheckedUp = "ListCheckedUpBmp";
  static constexpr const char* kCheckedDown = "ListCheckedDownBmp";
  static constexpr const char* kUncheckedUp = "ListUnCheckedUpBmp";
  static constexpr const char* kUncheckedDown = "ListUnCheckedDownBmp";
  static constexpr int32_t kPictureWidth = 18;
  static constexpr int32_t kPictureHeight = 13;
  // Items added at once when a long list is filled.
  static constexpr int32_t kBlockSize = 512;

  TreeList();  // the class registry's
  // The control of that id in a dialog of the class library.
  TreeList(int id, VWindow* parent);
  // The child of that id of a dialog window; without one, an error notice
  // "can't find resource ctrl <id>" and no window.
  TreeList(int id, HWND dialog);
  // A control made in code on a frame of the parent.
  TreeList(const VFrame& frame, VWindow* parent);
  ~TreeList() override;

  // Loads the control's library (once; it stays loaded): false when it
  // cannot be loaded.
  static bool loadControl();

  bool free() override;
  void getInfo(VWinInfo& info) override;

  // New virtual operations, in slot order.
  // Connects the notification and item callbacks (once each).
  virtual bool hookNotifications();
  // The control's operation with (0, index, level): indents the item.
  virtual int32_t indentItem(int32_t index, int32_t level);
  virtual int32_t insertItems(int32_t position, int32_t number, Block* block);
  // The control's operation with (index): the first visible row.
  virtual int32_t setTopIndex(int32_t index);
  // The control's operation with (text, background): its colours.
  virtual int32_t setListColors(int32_t text, int32_t background);
  // The item callback: an item is about to go. Does nothing here.
  virtual void itemHook(Item* item);

  // Stores each method given (non-null) for the codes 1184, 1194, 1224 and
  // 1214; client and the first two methods all null clear the client and
  // every method.
  void uponNotify(VObject* client, VMethod on1184, VMethod on1194, VMethod on1224, VMethod on1214);
  // The client's method is called with (item, this list, context) when the
  // control needs an item's text; it answers through setItemText and
  // setItemPicture.
  void setTextCallback(VObject* client, VMethod method, VWord context);
  // WM_SETREDRAW; turning drawing on updates the window at once.
  void setRedraw(bool on);
  // Positions as fractions of the control's width, handed to the control
  // in pixels.
  void setTabStops(const float* positions, int32_t count);
  // The tab stops last handed to the control, in pixels.
  const VContainer& tabStopPixels() const { return *tabStops_; }

  int32_t addString(const char* text, int32_t picture);
  int32_t addResourceString(uint32_t stringId, int32_t picture);
  // Adds before the position (the end for position < 0); always 1.
  int32_t insertString(const char* text, int32_t position, int32_t picture);

  // The control's operations (platform/controls/pctree.h).
  int32_t count();
  int32_t removeAll();
  int32_t selectedCount();
  int32_t firstSelected();
  int32_t nextSelected(int32_t index);
  int32_t selectItem(int32_t index);    // -1: every item
  int32_t deselectItem(int32_t index);  // -1: every item
  int32_t isSelected(int32_t index);
  int32_t showItem(int32_t index);
  int32_t setMultiSelect(bool on);
  Item* itemAt(int32_t index);
  int32_t setItemText(Item* item, const char* text);
  int32_t setItemPicture(Item* item, int32_t picture);
  int32_t setItemFlag(Item* item, int16_t flag);
  int32_t definePicture(int32_t pictureId, HBITMAP raised, HBITMAP pressed);
  int32_t setPictureLayout(int32_t width, int32_t height, bool shown);
  // The three display settings set before a list is filled (the security
  // lists give 3, 50 and the third without a value).
  int32_t setRowGap(int32_t pixels);
  int32_t setPageStep(int32_t percent);
  int32_t setFullRowSelect();
  Block* allocItems(int32_t number);
  int32_t setBlockText(Block* block, int32_t index, const char* text);
  int32_t setBlockPicture(Block* block, int32_t index, int32_t picture);
  int32_t appendItems(int32_t number, Block* block);
  int32_t freeBlock(Block* block);
  int32_t notifiedItem();
  int16_t hitOnPicture();
  // Not in the security lists' pattern, but the control answers them.
  std::string itemText(Item* item);
  int32_t itemPicture(Item* item);
  int32_t indexOf(Item* item);

  // The check pictures from the program's bitmaps ("ListCheckedUpBmp" ...)
  // with the 18 x 13 picture column; false when a bitmap is missing.
  bool defineCheckPictures(int32_t* checked, int32_t* unchecked);
  // Adds `number` items without text (asked for on demand), each with the
  // picture when it is >= 0, in blocks of at most 512.
  int32_t appendInBlocks(int32_t number, int32_t picture);

  // The control's notification (its callback calls this): the 16-bit
  // answer of the client's method for the code, 0 without one.
  int16_t notification(int32_t code);
  // The control asks for an item's text.
  void textNeeded(Item* item);

 protected:
  VObject* client_ = nullptr;
  VMethod onNotify1184_, onNotify1194_, onNotify1214_, onNotify1224_;
  VObject* textClient_ = nullptr;
  VMethod textMethod_;
  VWord textContext_ = 0;
  pctree::NotifyCallback notifyHooked_ = nullptr;
  bool itemHooked_ = false;
  bool textHooked_ = false;
  VContainer* tabStops_ = nullptr;
};
