#pragma once
// The tree and list control "PCTREE32": a shared library (file
// libPCTREE32.so, asked for as "PCTREE32.DLL") that registers the window
// class "PCTREE32" when it loads and exports its operations by ordinal only.
// Callers bind them with GetProcAddress(module, MAKEINTRESOURCE(ordinal)).
//
// The control is a list of rows, each an item with a text (columns split at
// tabs and placed on the tab stops), an optional picture in front of it and
// a level that indents it. It draws itself into its window's backing image,
// scrolls with a scroll bar of its own, and selects one row or, with
// multiple selection, several (Ctrl toggles, Shift extends).
//
// Every operation takes the control's window first. Handles that the
// control gave out (items, blocks) are checked before use: a stale or
// foreign handle, a bad index or a window that is not a control makes the
// operation answer 0 (or -1 or null, as listed) and change nothing.
//
// Notifications go to the notification callback with one of the codes
// below; during the call notifiedItem and hitOnPicture describe it. The
// callback's answer is not used.
#include <cstdint>

#include "platform/wincore/gdi.h"
#include "platform/wincore/window.h"

namespace pctree {

constexpr const char* kClassName = "PCTREE32";
constexpr const char* kLibraryName = "PCTREE32.DLL";

// Notification codes.
constexpr int32_t kNotifyClick = 1184;        // the left button went down on an item
constexpr int32_t kNotifyActivate = 1194;     // a double click on an item, or Space on the caret item
constexpr int32_t kNotifySelChange = 1214;    // the selection changed through the user
constexpr int32_t kNotifyEnter = 1224;        // Enter on the caret item

// Tab-stop list kinds (setTabStopsRaw): positions in pixels from the
// control's left edge.
constexpr int32_t kTabStopPixels = 9;

struct Item;   // an item of a control
struct Block;  // new items before they are added

// Callbacks; `user` is the value given when the callback was set.
using NotifyCallback = int32_t (*)(HWND control, uintptr_t user, int32_t code);
// An item is about to be deleted (removeAll, the window's end).
using ItemCallback = void (*)(HWND control, uintptr_t user, Item* item);
// The control needs an item's text and picture: the callback answers with
// setItemText and setItemPicture.
using TextCallback = void (*)(HWND control, uintptr_t user, Item* item);

// The ordinals. Arguments after the window, and the answers.
enum Ordinal : uint16_t {
  kCount = 1,            // () -> number of items
  kRemoveAll = 2,        // () -> 1; every item goes (the item callback hears each)
  kSelectedCount = 3,    // () -> number of selected items
  kFirstSelected = 4,    // () -> index of the first selected item, -1 for none
  kNextSelected = 5,     // (index) -> the next selected index after it, -1 for none
  kSelect = 6,           // (index or -1 for all, int16 flag) -> 1; selects (flag 1) or deselects (0)
  kIsSelected = 7,       // (index) -> 1 when selected
  kShowItem = 8,         // (index) -> 1; scrolls so that the item is visible
  kSetMultiSelect = 9,   // (int16 flag) -> previous flag
  kItemAt = 10,          // (index) -> Item*, null past the end
  kSetItemText = 11,     // (Item*, column 0, text, 0) -> 1
  kSetItemPicture = 12,  // (Item*, 0, picture or -1 for none, 0) -> 1
  kSetItemFlag = 13,     // (Item*, int16 flag) -> 1; a set flag draws the item greyed
  kDefinePicture = 14,   // (-1, picture id, HBITMAP raised, HBITMAP pressed, 0, 0) -> picture (>= 0), -1
                         //   the bitmaps are copied; the pressed one shows while the button is held on it
  kSetPictureLayout = 15,  // (0, width, height, int16 shown) -> 1; the picture column
  kSetRowGap = 16,       // (pixels) -> 1; space added below every row
  kSetPageStep = 17,     // (percent) -> 1; Page Up and Page Down move that share of the visible rows
  kSetFullRowSelect = 18,  // () -> 1; the selection colour spans the whole row, not only the text
  kAllocItems = 19,      // (n) -> Block* of n new items, null for n < 1
  kSetBlockText = 20,    // (Block*, index, length, text, 0) -> 1
  kSetBlockPicture = 21,  // (Block*, index, 0, picture, 0) -> 1
  kAppendItems = 22,     // (n, Block*) -> items added; the block's first n items go to the end
  kInsertItems = 23,     // (position, n, Block*) -> items added, before the position
  kFreeBlock = 24,       // (Block*) -> 1; items never added go with it
  kSetTabStopsRaw = 25,  // (-1, n, kTabStopPixels, const int32_t* positions, 4, 0) -> 1
  kSetTabStopKind = 26,  // (-1, index) -> 1; the column at that stop is cut at the next stop
  kNotifiedItem = 27,    // () -> index of the current notification's item, -1
  kHitOnPicture = 28,    // () -> int16 1 when the current notification's click was on the picture
  kSetNotifyCallback = 29,  // (NotifyCallback, user) -> 1
  kSetItemCallback = 30,    // (ItemCallback, user) -> 1
  kSetTextCallback = 31,    // (TextCallback, user, flag) -> 1; flag 1: ask once per item, 0: at every drawing
  kSetItemLevel = 32,    // (0, index, level) -> 1; indents the item by level x 16 pixels
  kSetTopIndex = 33,     // (index) -> 1; the first visible row
  kSetColors = 34,       // (text COLORREF, background COLORREF) -> 1; CLR_INVALID: the system's
  kItemText = 35,        // (Item*, char* buffer, size) -> the text's length; copies what fits
  kItemPicture = 36,     // (Item*) -> its picture, -1
  kTopIndex = 37,        // () -> the first visible row
  kItemRect = 38,        // (index, RECT* out) -> 1 when the row is visible; its rectangle
  kIndexOf = 39,         // (Item*) -> its index, -1
  kPictureRect = 40,     // (index, RECT* out) -> 1 when the row shows a picture; where it is drawn
};

// The types of the entry points, for binding.
using CountFn = int32_t (*)(HWND);
using IndexFn = int32_t (*)(HWND, int32_t);
using SelectFn = int32_t (*)(HWND, int32_t, int16_t);
using FlagFn = int32_t (*)(HWND, int16_t);
using ItemAtFn = Item* (*)(HWND, int32_t);
using SetItemTextFn = int32_t (*)(HWND, Item*, int32_t, const char*, int32_t);
using SetItemPictureFn = int32_t (*)(HWND, Item*, int32_t, int32_t, int32_t);
using SetItemFlagFn = int32_t (*)(HWND, Item*, int16_t);
using DefinePictureFn = int32_t (*)(HWND, int32_t, int32_t, HBITMAP, HBITMAP, int32_t, int32_t);
using SetPictureLayoutFn = int32_t (*)(HWND, int32_t, int32_t, int32_t, int16_t);
using ValueFn = int32_t (*)(HWND, int32_t);
using AllocItemsFn = Block* (*)(HWND, int32_t);
using SetBlockTextFn = int32_t (*)(HWND, Block*, int32_t, int32_t, const char*, int32_t);
using SetBlockPictureFn = int32_t (*)(HWND, Block*, int32_t, int32_t, int32_t, int32_t);
using AppendItemsFn = int32_t (*)(HWND, int32_t, Block*);
using InsertItemsFn = int32_t (*)(HWND, int32_t, int32_t, Block*);
using FreeBlockFn = int32_t (*)(HWND, Block*);
using SetTabStopsRawFn = int32_t (*)(HWND, int32_t, int32_t, int32_t, const int32_t*, int32_t, int32_t);
using SetTabStopKindFn = int32_t (*)(HWND, int32_t, int32_t);
using HitOnPictureFn = int16_t (*)(HWND);
using SetNotifyCallbackFn = int32_t (*)(HWND, NotifyCallback, uintptr_t);
using SetItemCallbackFn = int32_t (*)(HWND, ItemCallback, uintptr_t);
using SetTextCallbackFn = int32_t (*)(HWND, TextCallback, uintptr_t, int32_t);
using ThreeFn = int32_t (*)(HWND, int32_t, int32_t, int32_t);
using TwoFn = int32_t (*)(HWND, int32_t, int32_t);
using ItemTextFn = int32_t (*)(HWND, Item*, char*, int32_t);
using ItemPictureFn = int32_t (*)(HWND, Item*);
using RectFn = int32_t (*)(HWND, int32_t, RECT*);

}  // namespace pctree
