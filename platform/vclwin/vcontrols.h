#pragma once
// The class library's controls on the window core's standard controls.
// Each is made in code on a frame of its parent (build) or bound to the
// control of that id in a dialog made from a template; either way its
// window's procedure is the library's, so the control's own virtual
// operations and call-backs hear what happens.
//
// Call-backs are (object, method) pairs (VCallback): the method gets the
// control as its first argument.
//   uponClick   buttons: a click; list boxes: the user chose a line
//   uponChange  edits: the text changed; combo boxes and list boxes: the
//               selection changed; scroll bars: the position changed
//   uponDblClick list and combo boxes: a double click
//   uponEvent   edits: four methods (key filter (control, character) ->
//               accept, text changed, focus gained, focus lost)
#include <string>
#include <vector>

#include "platform/vcl/vcollection.h"
#include "platform/vclwin/vwindow.h"
#include "platform/wincore/controls.h"

class VDialog;

VCL_SLOT(VControl);
VCL_SLOT(VButton);
VCL_SLOT(VPushButton);
VCL_SLOT(VCheckBox);
VCL_SLOT(VRadioButton);
VCL_SLOT(VTriState);
VCL_SLOT(VButtonGroup);
VCL_SLOT(VExclusiveGroup);
VCL_SLOT(VInclusiveGroup);
VCL_SLOT(VTextBox);
VCL_SLOT(VEditBox);
VCL_SLOT(VEditLine);
VCL_SLOT(VTextEditor);
VCL_SLOT(VListBox);
VCL_SLOT(VMultiListBox);
VCL_SLOT(VComboBox);
VCL_SLOT(VScrollBar);

class VControl : public VWindow {
  VCL_CLASS(VControl)

 public:
  VControl() = default;
  // Binds to the control of that id in a window (a dialog from a template).
  VControl(int id, VWindow* dialog);

  int winType() override;
  bool takeFocus() override;

  // What the parent passes on: a notification code of WM_COMMAND, an
  // owner-drawn item, a scroll code, the colours.
  virtual bool notified(WORD code);
  virtual bool drawItem(DRAWITEMSTRUCT* item);
  virtual bool measureItem(MEASUREITEMSTRUCT* item);
  virtual bool scrolled(WORD code, int position);
  virtual HBRUSH colors(HDC dc, UINT message);
  virtual bool enable(bool on = true);

  // Text and colours.
  void putText(const char* text) { VWindow::putText(text); }
  void putText(const VString& text) { VWindow::putText(text.gets()); }
  // Colours of the text and the background (CLR_INVALID: the default).
  void setColors(COLORREF text, COLORREF background);

 protected:
  // Binds to an existing control; false when there is none of that id.
  bool bind(int id, VWindow* dialog);
  // The child control of this class made on the frame with a text.
  bool make(const VFrame& frame, VWindow* parent, const char* text);
  COLORREF textColor_ = CLR_INVALID;
  COLORREF backColor_ = CLR_INVALID;
  HBRUSH backBrush_ = nullptr;

 public:
  ~VControl() override;
};

// The owner-drawn button: its paint draws the face, with drawState()
// telling what to draw (kDraw* bits) and getHndl the item's context.
class VButton : public VControl {
  VCL_CLASS(VButton)

 public:
  static constexpr int kDrawAll = 0x01;
  static constexpr int kDrawEnabled = 0x02;
  static constexpr int kDrawPressChanged = 0x04;
  static constexpr int kDrawPressed = 0x08;
  static constexpr int kDrawFocusChanged = 0x10;
  static constexpr int kDrawHasFocus = 0x20;

  VButton() = default;
  VButton(const VFrame& frame, VWindow* parent, const char* text = nullptr);
  VButton(int id, VWindow* dialog) : VControl(id, dialog) {}

  void getInfo(VWinInfo& info) override;
  bool notified(WORD code) override;
  bool drawItem(DRAWITEMSTRUCT* item) override;
  // The press: before the click goes to uponClick; true when the button
  // changed with it (a two-state button).
  virtual bool pressed();

  void uponClick(VObject* client, VMethod method) { click_ = VCallback(client, method); }
  // The state word of the paint now running (0 outside one).
  int drawState() const { return drawState_; }
  // The click as the user makes it (pressed, then uponClick).
  void click();
  // Makes this the dialog's default button.
  void setDefault();
  // The item rectangle of the paint now running.
  RECT itemRect() const { return itemRect_; }

 protected:
  VCallback click_;
  int drawState_ = 0;
  RECT itemRect_{0, 0, 0, 0};
};

class VPushButton : public VButton {
  VCL_CLASS(VPushButton)

 public:
  VPushButton() = default;
  VPushButton(const VFrame& frame, VWindow* parent, const char* text = nullptr, bool isDefault = false);
  VPushButton(int id, VWindow* dialog) : VButton(id, dialog) {}
  void getInfo(VWinInfo& info) override;
  bool drawItem(DRAWITEMSTRUCT*) override { return false; }

 protected:
  bool default_ = false;
};

class VCheckBox : public VButton {
  VCL_CLASS(VCheckBox)

 public:
  VCheckBox() = default;
  VCheckBox(const VFrame& frame, VWindow* parent, const char* text = nullptr);
  VCheckBox(int id, VWindow* dialog) : VButton(id, dialog) {}
  void getInfo(VWinInfo& info) override;
  bool drawItem(DRAWITEMSTRUCT*) override { return false; }
  bool isChecked() const;
  void check(bool on = true);
  void uncheck() { check(false); }
};

class VRadioButton : public VButton {
  VCL_CLASS(VRadioButton)

 public:
  VRadioButton() = default;
  VRadioButton(const VFrame& frame, VWindow* parent, const char* text = nullptr);
  VRadioButton(int id, VWindow* dialog) : VButton(id, dialog) {}
  void getInfo(VWinInfo& info) override;
  bool drawItem(DRAWITEMSTRUCT*) override { return false; }
  bool pressed() override;
  bool isChecked() const;
  void check(bool on = true);
};

// A three-state box: 0 off, 1 on, 2 neither.
class VTriState : public VButton {
  VCL_CLASS(VTriState)

 public:
  VTriState() = default;
  VTriState(const VFrame& frame, VWindow* parent, const char* text = nullptr);
  VTriState(int id, VWindow* dialog) : VButton(id, dialog) {}
  void getInfo(VWinInfo& info) override;
  bool drawItem(DRAWITEMSTRUCT*) override { return false; }
  int state() const;
  void setState(int state);
};

// A framed group of buttons. Buttons made with the group as their parent
// (frames within the group) or added to it are its members, in order; a
// click on one reaches the group's uponClick with the group and the
// member's index.
class VButtonGroup : public VControl {
  VCL_CLASS(VButtonGroup)

 public:
  VButtonGroup() = default;
  VButtonGroup(const VFrame& frame, VWindow* parent, const char* text = nullptr);
  VButtonGroup(int id, VWindow* dialog) : VControl(id, dialog) {}
  ~VButtonGroup() override;

  void getInfo(VWinInfo& info) override;
  bool addChild(VWindow* child) override;
  // A button of the dialog joins the group (template groups).
  bool addButton(VButton* button);
  int count() const { return static_cast<int>(members_.size()); }
  VButton* member(int index) const;
  int indexOf(const VButton* button) const;
  void uponClick(VObject* client, VMethod method) { click_ = VCallback(client, method); }
  // A member was clicked (the members call it).
  virtual void memberClicked(VButton* button);

 protected:
  std::vector<VButton*> members_;
  VCallback click_;
};

// Radio buttons of which one at most is on.
class VExclusiveGroup : public VButtonGroup {
  VCL_CLASS(VExclusiveGroup)

 public:
  VExclusiveGroup() = default;
  VExclusiveGroup(const VFrame& frame, VWindow* parent, const char* text = nullptr)
      : VButtonGroup(frame, parent, text) {}
  VExclusiveGroup(int id, VWindow* dialog) : VButtonGroup(id, dialog) {}
  void memberClicked(VButton* button) override;
  // The index of the button that is on, -1 for none; select(-1) clears.
  int selection() const;
  void select(int index);
};

// Check boxes, each on or off.
class VInclusiveGroup : public VButtonGroup {
  VCL_CLASS(VInclusiveGroup)

 public:
  VInclusiveGroup() = default;
  VInclusiveGroup(const VFrame& frame, VWindow* parent, const char* text = nullptr)
      : VButtonGroup(frame, parent, text) {}
  VInclusiveGroup(int id, VWindow* dialog) : VButtonGroup(id, dialog) {}
  bool isChecked(int index) const;
  void check(int index, bool on = true);
};

// A text that is shown, not edited.
class VTextBox : public VControl {
  VCL_CLASS(VTextBox)

 public:
  VTextBox() = default;
  VTextBox(const VFrame& frame, VWindow* parent, const char* text = nullptr);
  VTextBox(int id, VWindow* dialog) : VControl(id, dialog) {}
  void getInfo(VWinInfo& info) override;
  bool takeFocus() override { return false; }
  // SS_LEFT, SS_CENTER or SS_RIGHT.
  void setAlignment(DWORD alignment);
};

// An edit of several lines.
class VEditBox : public VTextBox {
  VCL_CLASS(VEditBox)

 public:
  VEditBox() = default;
  VEditBox(const VFrame& frame, VWindow* parent, const char* text = nullptr);
  VEditBox(int id, VWindow* dialog) : VTextBox(id, dialog) {}
  void getInfo(VWinInfo& info) override;
  bool takeFocus() override { return true; }
  bool notified(WORD code) override;
  bool key(int virtualKey, char character) override;

  void uponChange(VObject* client, VMethod method) { change_ = VCallback(client, method); }
  void uponEvent(VObject* client, VMethod keyFilter, VMethod changed, VMethod gotFocus, VMethod lostFocus);
  void selectAll();
  void select(int from, int to);
  void getSelection(int& from, int& to) const;
  void replaceSelection(const char* text);
  void setLimit(int characters);
  void setReadOnly(bool on);
  bool isModified() const;
  void setModified(bool on);
  int lineCount() const;
  // Tab stops in dialog units of the edit's font (horizontal units: a
  // quarter of the average character width), from the line's start; one
  // stop repeats at that spacing, none gives every 8 characters.
  bool setTabStops(const std::vector<int>& stops);

 protected:
  VCallback change_;
  VCallback filter_, changed_, gotFocus_, lostFocus_;
};

// The multi-line text editor of the report windows and the rule editors:
// a VEditBox with the whole text, its length, a limit, the caret, the
// clipboard and one level of undo.
//
// Built in code it takes a style word (built from a template, the
// template's styles count). Its bits:
//   0x0001  a border
//   0x0002  a horizontal scroll bar: lines run on to the right, unwrapped
//   0x0004  a vertical scroll bar, scrolling with the caret
//   0x0200  lines wrap at the right edge at blanks (unless 0x0002)
//   0x4000  the selection stays shown while the editor has no focus
//   0x8000  Enter makes a new line (in a dialog too)
// Other bits are ignored. Report windows pass 0xc007 (columns of tabbed
// text scrolled sideways) and, for a text without tab stops, 0xc205
// (wrapped prose).
//
// The limit counts characters (bytes of the text); a text longer than the
// limit is cut to it, and textLength says how much the editor holds.
class VTextEditor : public VEditBox {
  VCL_CLASS(VTextEditor)

 public:
  static constexpr uint32_t kBorder = 0x0001;
  static constexpr uint32_t kHScroll = 0x0002;
  static constexpr uint32_t kVScroll = 0x0004;
  static constexpr uint32_t kWrap = 0x0200;
  static constexpr uint32_t kKeepSelection = 0x4000;
  static constexpr uint32_t kWantReturn = 0x8000;
  static constexpr uint32_t kColumns = 0xc007;
  static constexpr uint32_t kProse = 0xc205;

  VTextEditor() = default;
  VTextEditor(const VFrame& frame, VWindow* parent, uint32_t style = kColumns, const char* text = nullptr);
  VTextEditor(int id, VWindow* dialog) : VEditBox(id, dialog) {}
  void getInfo(VWinInfo& info) override;
  // The window styles that an editor style word stands for.
  static DWORD editStylesOf(uint32_t style);
  uint32_t editorStyle() const { return editorStyle_; }

  // The whole text; setText replaces it (cut to the limit) and empties undo.
  void setText(const char* text);
  VString text() const { return getText(); }
  int textLength() const;
  // The limit in characters; 0 lifts it. A longer text is cut now.
  void setTextLimit(int characters);
  int textLimit() const;

  // The caret (an empty selection there) and where it is.
  void setCaret(int position);
  int caret() const;
  bool hasSelection() const;

  // What a log list needs: text added at the end (the caret goes there
  // first; false when the limit let nothing in), the first n lines taken
  // out, the first line in view, scrolling by lines (positive: towards
  // the end), and drawing switched off and on around a batch of changes.
  // None of these can be undone.
  bool appendText(const char* text);
  void deleteFirstLines(int n);
  void caretToEnd();
  int firstVisibleLine() const;
  void scrollLines(int n);
  void setRedraw(bool on);

  // The clipboard and undo, as the editor's own keys do them.
  void cut();
  void copy();
  void paste();
  bool undo();
  bool canUndo() const;

 protected:
  uint32_t editorStyle_ = kColumns;
};

// An edit of one line.
class VEditLine : public VEditBox {
  VCL_CLASS(VEditLine)

 public:
  VEditLine() = default;
  VEditLine(const VFrame& frame, VWindow* parent, const char* text = nullptr);
  VEditLine(int id, VWindow* dialog) : VEditBox(id, dialog) {}
  void getInfo(VWinInfo& info) override;
  // Password characters instead of the text.
  void setPassword(bool on);
};

// A list of lines, one chosen at a time.
class VListBox : public VControl {
  VCL_CLASS(VListBox)

 public:
  VListBox() = default;
  VListBox(const VFrame& frame, VWindow* parent, const char* text = nullptr);
  VListBox(int id, VWindow* dialog) : VControl(id, dialog) {}
  void getInfo(VWinInfo& info) override;
  bool notified(WORD code) override;

  void uponClick(VObject* client, VMethod method) { click_ = VCallback(client, method); }
  void uponChange(VObject* client, VMethod method) { click_ = VCallback(client, method); }
  void uponDblClick(VObject* client, VMethod method) { dblClick_ = VCallback(client, method); }

  int count() const;
  // Index of the line added (sorted lists place it), -1 on failure.
  int appendString(const char* text);
  int insertString(int index, const char* text);
  bool deleteString(int index);
  void clearList();
  bool getString(int index, VString& out) const;
  VString* getString(int index) const;  // a new string; null when there is none
  int findString(const char* text, bool exact = true) const;
  // The chosen line (-1 none) and choosing one (no call-back).
  int selectedItem() const;
  bool selectItem(int index);
  VString* selectedString() const;
  // The files of a pattern ("c:\\zev\\*.cht"), folders with DDL_DIRECTORY.
  // Without a pattern: the current directory in the class library's own
  // attributes, ListFiles, ListFolders ("[sub]" and "[..]") and ListDrives
  // (the drive table's "[-x-]"), only what they name; the directory picker
  // asks for 6, folders and drives. The index of the last line added.
  enum ListAttributes : UINT { ListFiles = 1, ListFolders = 2, ListDrives = 4 };
  int dir(const char* pattern, UINT fileTypes = DDL_READWRITE);
  void setItemData(int index, uintptr_t data);
  uintptr_t itemData(int index) const;
  // Tab stops in dialog units.
  bool setTabStops(const std::vector<int>& stops);
  void setRedraw(bool on);
  int topIndex() const;
  void setTopIndex(int index);

 protected:
  VCallback click_;
  VCallback dblClick_;
};

// A list of which several lines can be chosen.
class VMultiListBox : public VListBox {
  VCL_CLASS(VMultiListBox)

 public:
  VMultiListBox() = default;
  VMultiListBox(const VFrame& frame, VWindow* parent, const char* text = nullptr);
  VMultiListBox(int id, VWindow* dialog) : VListBox(id, dialog) {}
  void getInfo(VWinInfo& info) override;

  int selectedCount() const;
  // The i-th chosen line in list order: a new string, null past the end.
  VString* selectedString(int i) const;
  std::vector<int> selectedItems() const;
  bool isSelected(int index) const;
  bool selectItem(int index, bool on = true);
  void selectAll(bool on = true);
};

class VComboBox : public VControl {
  VCL_CLASS(VComboBox)

 public:
  // CBS_DROPDOWNLIST unless given.
  VComboBox() = default;
  VComboBox(const VFrame& frame, VWindow* parent, const char* text = nullptr, DWORD kind = CBS_DROPDOWNLIST);
  VComboBox(int id, VWindow* dialog) : VControl(id, dialog) {}
  void getInfo(VWinInfo& info) override;
  bool notified(WORD code) override;

  void uponChange(VObject* client, VMethod method) { change_ = VCallback(client, method); }
  void uponClick(VObject* client, VMethod method) { change_ = VCallback(client, method); }
  void uponDblClick(VObject* client, VMethod method) { dblClick_ = VCallback(client, method); }
  // The typed text of an editable combo box changed.
  void uponEdit(VObject* client, VMethod method) { edit_ = VCallback(client, method); }

  int count() const;
  int appendString(const char* text);
  int insertString(int index, const char* text);
  bool deleteString(int index);
  void clearList();
  bool getString(int index, VString& out) const;
  int findString(const char* text, bool exact = true) const;
  int selectedItem() const;
  bool selectItem(int index);
  VString* selectedString() const;
  void setItemData(int index, uintptr_t data);
  uintptr_t itemData(int index) const;
  void showDropDown(bool on);

 protected:
  DWORD kind_ = CBS_DROPDOWNLIST;
  VCallback change_;
  VCallback dblClick_;
  VCallback edit_;
};

// A scroll bar that moves by itself: lines and pages by its steps, the
// thumb where it is dragged; uponChange hears every new position.
class VScrollBar : public VControl {
  VCL_CLASS(VScrollBar)

 public:
  VScrollBar() = default;
  VScrollBar(const VFrame& frame, VWindow* parent, bool vertical = false);
  VScrollBar(int id, VWindow* dialog) : VControl(id, dialog) {}
  void getInfo(VWinInfo& info) override;
  bool scrolled(WORD code, int position) override;
  bool takeFocus() override { return false; }

  void uponChange(VObject* client, VMethod method) { change_ = VCallback(client, method); }
  // The range end, its start, the line and the page step.
  void setValues(int32_t maximum, int32_t minimum, int32_t lineStep, int32_t pageStep);
  void setPos(int32_t position);
  int32_t getPos() const;
  int32_t minimum() const { return min_; }
  int32_t maximum() const { return max_; }
  int32_t lineStep() const { return line_; }
  int32_t pageStep() const { return page_; }
  // Whether changes are reported to uponChange.
  void reportChanges(bool on) { report_ = on; }
  // The last code that moved it (SB_*).
  WORD lastCode() const { return lastCode_; }

 protected:
  bool vertical_ = false;
  int32_t min_ = 0, max_ = 100, line_ = 1, page_ = 10;
  bool report_ = true;
  WORD lastCode_ = SB_ENDSCROLL;
  VCallback change_;
};
