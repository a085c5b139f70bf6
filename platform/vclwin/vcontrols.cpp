// The controls of the class library.
#include "platform/vclwin/vcontrols.h"

#include <algorithm>
#include <cstring>

#include "platform/vclwin/vdialog.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/wincore/dialog.h"

namespace {

// Wraps the standard Win32 controls in classes that keep most of their state in the window itself:
// getters and setters send messages to hwnd_, and without a window they do nothing or give a
// neutral value. A control gets its window either from make, which builds one with the class and
// style that getInfo supplies, or from bind, which attaches to one a dialog template made. User
// actions come back through notified, scrolled, key and drawItem, which call the callbacks that
// were set; a button also tells its group.
std::string textOf(HWND h, UINT lenMsg, UINT getMsg, int index) {
  const auto n = static_cast<int>(SendMessage(h, lenMsg, static_cast<WPARAM>(index), 0));
  // The length messages answer -1 for an index that does not exist, which ends here as an empty
  // text.
  if (n < 0) return {};
  // One byte more than the length takes the terminator that the get message writes: a 5-letter
  // item needs 6 bytes, and resize then drops the last one.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  SendMessage(h, getMsg, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(n));
  return s;
}

}  // namespace

// ----- VControl ----------------------------------------------------------------------------------

VControl::VControl(int id, VWindow* dialog) { bind(id, dialog); }

VControl::~VControl() {
  if (backBrush_) DeleteObject(backBrush_);
}

int VControl::winType() { return vcl::TypeControl; }

// Static texts, group boxes and scroll bars made here lack WS_TABSTOP and so answer false, as does
// a disabled control.
bool VControl::takeFocus() { return hwnd_ && IsWindowEnabled(hwnd_) && (GetWindowLong(hwnd_, GWL_STYLE) & WS_TABSTOP); }

bool VControl::notified(WORD) { return false; }
bool VControl::drawItem(DRAWITEMSTRUCT*) { return false; }
bool VControl::measureItem(MEASUREITEMSTRUCT*) { return false; }
bool VControl::scrolled(WORD, int) { return false; }

// CLR_INVALID stands for a colour that was not set. With only a text colour set the answer is the
// system's window brush, which is shared and must not be deleted; with a background it is the
// control's own brush, which stays the control's property.
HBRUSH VControl::colors(HDC dc, UINT) {
  if (textColor_ == CLR_INVALID && backColor_ == CLR_INVALID) return nullptr;
  if (textColor_ != CLR_INVALID) SetTextColor(dc, textColor_);
  if (backColor_ != CLR_INVALID) {
    SetBkColor(dc, backColor_);
    return backBrush_;
  }
  return GetSysColorBrush(COLOR_WINDOW);
}

bool VControl::enable(bool on) {
  enableBool(on);
  return true;
}

// The control owns one brush at a time: the old one is deleted before its replacement is made, and
// CLR_INVALID leaves backBrush_ null. The destructor deletes the last one.
void VControl::setColors(COLORREF text, COLORREF background) {
  textColor_ = text;
  backColor_ = background;
  if (backBrush_) DeleteObject(backBrush_);
  backBrush_ = background != CLR_INVALID ? CreateSolidBrush(background) : nullptr;
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

// The dialog must have its window already. A null or windowless dialog gives a quiet false, while
// an id found neither in the dialog nor in its children's windows also reports an error.
bool VControl::bind(int id, VWindow* dialog) {
  if (!dialog || !dialog->hwnd()) return false;
  HWND c = GetDlgItem(dialog->hwnd(), id);
  if (!c) {
    // A control of a group that holds its buttons.
    for (VWindow* child : dialog->children())
      if (child->hwnd() && (c = GetDlgItem(child->hwnd(), id))) break;
  }
  if (!c) {
    error(("no control " + std::to_string(id) + " in the dialog").c_str());
    return false;
  }
  // The dialog is recorded as the parent even when the control was found inside a group's window.
  setParentOnly(dialog);
  return attach(c);
}

// The text is stored first because build receives only the frame and the parent; null counts as
// empty.
bool VControl::make(const VFrame& frame, VWindow* parent, const char* text) {
  createText_ = text ? text : "";
  return build(frame, parent);
}

// ----- Buttons -----------------------------------------------------------------------------------

VButton::VButton(const VFrame& frame, VWindow* parent, const char* text) { make(frame, parent, text); }

// A plain VButton is owner-drawn, so its face comes from drawItem. The push, check, radio and
// three-state buttons replace this style and leave the drawing to the system.
void VButton::getInfo(VWinInfo& info) {
  info.className = "Button";
  info.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
  info.exStyle = 0;
}

bool VButton::pressed() { return false; }

// Runs a click in a fixed order: pressed, then the group, then the button's own callback. The
// result says whether a group or a callback took the click; what pressed returns does not count.
bool VButton::notified(WORD code) {
  if (code != BN_CLICKED && code != BN_DOUBLECLICKED) return false;
  // The second press of a quick pair arrives as a double click. An owner-drawn button takes it as
  // one more click, so fast pressing loses none; other button types ignore it.
  if (code == BN_DOUBLECLICKED && (GetWindowLong(hwnd_, GWL_STYLE) & BS_TYPEMASK) != BS_OWNERDRAW) return false;
  pressed();
  bool handled = false;
  // A parent that is itself a group is told directly. Only otherwise are the siblings searched for
  // a group that lists this button, and the first one found ends the search, so one click reaches
  // at most one group.
  if (auto* group = dynamic_cast<VButtonGroup*>(parent_)) {
    group->memberClicked(this);
    handled = true;
  } else if (parent_) {
    // A template's button that joined a group elsewhere.
    for (VWindow* w : parent_->children())
      if (auto* g = dynamic_cast<VButtonGroup*>(w); g && g->indexOf(this) >= 0) {
        g->memberClicked(this);
        handled = true;
        break;
      }
  }
  if (click_) {
    click_(this);
    handled = true;
  }
  return handled;
}

// Translates the item's action and state bits into kDraw flags, lets the class paint with them and
// falls back to a standard face. For example, a full redraw of an enabled button that is held down
// and has the focus gives kDrawAll, kDrawEnabled, kDrawPressed and kDrawHasFocus.
bool VButton::drawItem(DRAWITEMSTRUCT* d) {
  int state = 0;
  if (d->itemAction & ODA_DRAWENTIRE) state |= kDrawAll;
  if (d->itemAction & ODA_SELECT) state |= kDrawPressChanged;
  if (d->itemAction & ODA_FOCUS) state |= kDrawFocusChanged;
  // The system reports the disabled state, the flag the enabled one, so the test is inverted.
  if (!(d->itemState & ODS_DISABLED)) state |= kDrawEnabled;
  if (d->itemState & ODS_SELECTED) state |= kDrawPressed;
  if (d->itemState & ODS_FOCUS) state |= kDrawHasFocus;
  // The drawing context belongs to the sender of the message and is only lent for this call. The
  // former one is kept and put back at the end, so a draw that comes in the middle of another
  // paint does not lose it.
  HDC hold = paintDc_;
  drawState_ = state;
  itemRect_ = d->rcItem;
  exposed_ = d->rcItem;
  paintDc_ = d->hDC;
  prepaint();
  if (!paint()) {
    // A plain face when the class draws nothing of its own.
    RECT r = d->rcItem;
    FillRect(d->hDC, &r, GetSysColorBrush(COLOR_3DFACE));
    if (state & kDrawPressed) {
      HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_3DSHADOW));
      FrameRect(d->hDC, &r, b);
      DeleteObject(b);
    } else {
      DrawEdge(d->hDC, &r, EDGE_RAISED, BF_RECT);
    }
    const std::string t = getText().str();
    RECT tr = r;
    // One pixel right and down makes the label move with the pressed face.
    if (state & kDrawPressed) OffsetRect(&tr, 1, 1);
    SetBkMode(d->hDC, TRANSPARENT);
    SetTextColor(d->hDC, GetSysColor((state & kDrawEnabled) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    HGDIOBJ old = SelectObject(d->hDC, getFont() ? getFont() : reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    DrawText(d->hDC, t.c_str(), -1, &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The context outlives this call, so it gets its former font back.
    SelectObject(d->hDC, old);
    if (state & kDrawHasFocus) {
      RECT f = r;
      InflateRect(&f, -3, -3);
      DrawFocusRect(d->hDC, &f);
    }
  }
  // Reached by both ways of drawing, so that each prepaint has its postpaint.
  postpaint();
  paintDc_ = hold;
  drawState_ = 0;
  return true;
}

// Goes through the window, so the parent gets the same BN_CLICKED as from the mouse and notified
// runs its usual course.
void VButton::click() {
  if (hwnd_) SendMessage(hwnd_, BM_CLICK, 0, 0);
}

// Climbs to the nearest dialog, so a button inside a group still finds it. Without a dialog above
// it nothing happens.
void VButton::setDefault() {
  for (VWindow* p = parent_; p; p = p->getParent())
    if (auto* d = dynamic_cast<VDialog*>(p)) {
      d->setDefaultButton(this);
      return;
    }
}

// default_ must be set before make, because getInfo chooses the style from it. setDefault follows
// make so that the dialog is given a button whose window was already built.
VPushButton::VPushButton(const VFrame& frame, VWindow* parent, const char* text, bool isDefault) : default_(isDefault) {
  make(frame, parent, text);
  if (isDefault) setDefault();
}

void VPushButton::getInfo(VWinInfo& info) {
  info.className = "Button";
  info.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
  info.exStyle = 0;
}

VCheckBox::VCheckBox(const VFrame& frame, VWindow* parent, const char* text) { make(frame, parent, text); }

// With the automatic style the window flips its own mark on a click, so no copy of the state is
// kept here and isChecked asks the window.
void VCheckBox::getInfo(VWinInfo& info) {
  info.className = "Button";
  info.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
  info.exStyle = 0;
}

bool VCheckBox::isChecked() const { return hwnd_ && SendMessage(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void VCheckBox::check(bool on) {
  if (hwnd_) SendMessage(hwnd_, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

VRadioButton::VRadioButton(const VFrame& frame, VWindow* parent, const char* text) { make(frame, parent, text); }

void VRadioButton::getInfo(VWinInfo& info) {
  info.className = "Button";
  info.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
  info.exStyle = 0;
}

bool VRadioButton::pressed() { return false; }
bool VRadioButton::isChecked() const { return hwnd_ && SendMessage(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }
// Changes this button alone: BM_SETCHECK does not clear the neighbours as a user's click does.
// VExclusiveGroup::select moves the mark within a whole group.
void VRadioButton::check(bool on) {
  if (hwnd_) SendMessage(hwnd_, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

VTriState::VTriState(const VFrame& frame, VWindow* parent, const char* text) { make(frame, parent, text); }

void VTriState::getInfo(VWinInfo& info) {
  info.className = "Button";
  info.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTO3STATE;
  info.exStyle = 0;
}

int VTriState::state() const { return hwnd_ ? static_cast<int>(SendMessage(hwnd_, BM_GETCHECK, 0, 0)) : 0; }
// The states are 0 unchecked, 1 checked and 2 indeterminate; other numbers go to the nearest, so 5
// becomes 2 and -1 becomes 0.
void VTriState::setState(int state) {
  if (hwnd_) SendMessage(hwnd_, BM_SETCHECK, static_cast<WPARAM>(std::clamp(state, 0, 2)), 0);
}

// ----- Groups -----------------------------------------------------------------------------------

VButtonGroup::VButtonGroup(const VFrame& frame, VWindow* parent, const char* text) { make(frame, parent, text); }

VButtonGroup::~VButtonGroup() = default;

void VButtonGroup::getInfo(VWinInfo& info) {
  info.className = "Button";
  info.style = WS_CHILD | WS_VISIBLE | BS_GROUPBOX;
  // The dialog's keyboard goes into the group's buttons.
  info.exStyle = WS_EX_CONTROLPARENT;
}

// Buttons become members as they are added; other children stay plain children without a member
// index. A button whose window lies elsewhere joins through addButton instead.
bool VButtonGroup::addChild(VWindow* child) {
  if (!VControl::addChild(child)) return false;
  if (auto* b = dynamic_cast<VButton*>(child)) addButton(b);
  return true;
}

// A button's index is its place in the order of joining. Null and a button already listed are
// refused, so indexOf has one answer for each member. The list holds plain pointers and does not
// own the buttons.
bool VButtonGroup::addButton(VButton* button) {
  if (!button || indexOf(button) >= 0) return false;
  members_.push_back(button);
  return true;
}

VButton* VButtonGroup::member(int index) const {
  return index >= 0 && index < count() ? members_[static_cast<size_t>(index)] : nullptr;
}

int VButtonGroup::indexOf(const VButton* button) const {
  auto it = std::find(members_.begin(), members_.end(), button);
  return it == members_.end() ? -1 : static_cast<int>(it - members_.begin());
}

// The callback gets the member's index, or -1 for a button that is not in the list.
void VButtonGroup::memberClicked(VButton* button) {
  if (click_) click_(this, indexOf(button));
}

// Each member is marked or cleared by message, since the system's own radio logic reaches only
// siblings in one window. This happens before the callback runs, so a callback that asks for the
// selection of radio buttons sees the new choice.
void VExclusiveGroup::memberClicked(VButton* button) {
  for (VButton* m : members_)
    if (m->hwnd()) SendMessage(m->hwnd(), BM_SETCHECK, m == button ? BST_CHECKED : BST_UNCHECKED, 0);
  VButtonGroup::memberClicked(button);
}

// The first checked member in joining order wins; members without a window are passed over, and -1
// means that none is checked.
int VExclusiveGroup::selection() const {
  for (int i = 0; i < count(); ++i)
    if (members_[static_cast<size_t>(i)]->hwnd() &&
        SendMessage(members_[static_cast<size_t>(i)]->hwnd(), BM_GETCHECK, 0, 0) == BST_CHECKED)
      return i;
  return -1;
}

// An index that fits no member, such as -1, clears them all. Setting marks this way sends no
// click, so the group's callback stays silent.
void VExclusiveGroup::select(int index) {
  for (int i = 0; i < count(); ++i)
    if (HWND h = members_[static_cast<size_t>(i)]->hwnd())
      SendMessage(h, BM_SETCHECK, i == index ? BST_CHECKED : BST_UNCHECKED, 0);
}

// An index out of range gives false, because member returns null for it.
bool VInclusiveGroup::isChecked(int index) const {
  VButton* b = member(index);
  return b && b->hwnd() && SendMessage(b->hwnd(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void VInclusiveGroup::check(int index, bool on) {
  if (VButton* b = member(index); b && b->hwnd()) SendMessage(b->hwnd(), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// ----- Texts and edits ---------------------------------------------------------------------------

VTextBox::VTextBox(const VFrame& frame, VWindow* parent, const char* text) { make(frame, parent, text); }

void VTextBox::getInfo(VWinInfo& info) {
  info.className = "Static";
  info.style = WS_CHILD | WS_VISIBLE | SS_LEFT;
  info.exStyle = 0;
}

// Only the type bits are exchanged, so the window styles beside them survive: going from SS_LEFT
// (0) to SS_CENTER (1) changes the low bits and keeps WS_CHILD and WS_VISIBLE. The repaint is
// asked for because a new style alone does not redraw the text.
void VTextBox::setAlignment(DWORD alignment) {
  if (!hwnd_) return;
  const DWORD s = static_cast<DWORD>(GetWindowLong(hwnd_, GWL_STYLE));
  SetWindowLong(hwnd_, GWL_STYLE, static_cast<LONG>((s & ~SS_TYPEMASK) | (alignment & SS_TYPEMASK)));
  InvalidateRect(hwnd_, nullptr, TRUE);
}

VEditBox::VEditBox(const VFrame& frame, VWindow* parent, const char* text) { make(frame, parent, text); }

// ES_WANTRETURN makes Enter start a new line instead of pressing the dialog's default button.
void VEditBox::getInfo(VWinInfo& info) {
  info.className = "Edit";
  info.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
               ES_WANTRETURN;
  info.exStyle = 0;
}

// Replaces all four callbacks in one go, for one client. changed_ is separate from change_, and
// neither displaces the other.
void VEditBox::uponEvent(VObject* client, VMethod keyFilter, VMethod changed, VMethod gotFocus, VMethod lostFocus) {
  filter_ = VCallback(client, keyFilter);
  changed_ = VCallback(client, changed);
  gotFocus_ = VCallback(client, gotFocus);
  lostFocus_ = VCallback(client, lostFocus);
}

// On EN_CHANGE both change callbacks run, changed_ first. The result is true when at least one
// callback ran.
bool VEditBox::notified(WORD code) {
  bool any = false;
  switch (code) {
    case EN_CHANGE:
      if (changed_) changed_(this), any = true;
      if (change_) change_(this), any = true;
      break;
    case EN_SETFOCUS:
      if (gotFocus_) gotFocus_(this), any = true;
      break;
    case EN_KILLFOCUS:
      if (lostFocus_) lostFocus_(this), any = true;
      break;
    default:
      break;
  }
  return any;
}

// True withholds the character from the control. Codes below 0x20, such as Backspace and Enter,
// pass without asking the filter, so editing goes on working. The unsigned cast matters for
// accented letters: 0xE9 is 233 here, while a signed char would make it -23 and slip it past the
// filter.
bool VEditBox::key(int, char character) {
  // The key filter may refuse a typed character.
  if (filter_ && static_cast<unsigned char>(character) >= 0x20 && !filter_(this, character)) return true;
  return false;
}

void VEditBox::selectAll() {
  if (hwnd_) SendMessage(hwnd_, EM_SETSEL, 0, -1);
}
void VEditBox::select(int from, int to) {
  if (hwnd_) SendMessage(hwnd_, EM_SETSEL, static_cast<WPARAM>(from), to);
}
// The positions are taken through pointers because the message's packed result has only 16 bits
// for each. Without a window both come out as 0.
void VEditBox::getSelection(int& from, int& to) const {
  DWORD a = 0, b = 0;
  if (hwnd_) SendMessage(hwnd_, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  from = static_cast<int>(a);
  to = static_cast<int>(b);
}
// TRUE lets the user undo the replacement. With nothing selected the text goes in at the caret.
void VEditBox::replaceSelection(const char* text) {
  if (hwnd_) SendMessage(hwnd_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text ? text : ""));
}
// A limit of 0, which negative numbers become too, stands for the control's largest size and does
// not forbid typing.
void VEditBox::setLimit(int characters) {
  if (hwnd_) SendMessage(hwnd_, EM_LIMITTEXT, static_cast<WPARAM>(std::max(0, characters)), 0);
}
void VEditBox::setReadOnly(bool on) {
  if (hwnd_) SendMessage(hwnd_, EM_SETREADONLY, on ? TRUE : FALSE, 0);
}
bool VEditBox::isModified() const { return hwnd_ && SendMessage(hwnd_, EM_GETMODIFY, 0, 0); }
void VEditBox::setModified(bool on) {
  if (hwnd_) SendMessage(hwnd_, EM_SETMODIFY, on ? TRUE : FALSE, 0);
}
int VEditBox::lineCount() const { return hwnd_ ? static_cast<int>(SendMessage(hwnd_, EM_GETLINECOUNT, 0, 0)) : 0; }
// An empty list sends a count of 0, which brings back the control's default stops.
bool VEditBox::setTabStops(const std::vector<int>& stops) {
  if (!hwnd_) return false;
  std::vector<INT> s(stops.begin(), stops.end());
  return SendMessage(hwnd_, EM_SETTABSTOPS, s.size(), reinterpret_cast<LPARAM>(s.empty() ? nullptr : s.data())) != 0;
}

// ----- VTextEditor -------------------------------------------------------------------------------

VTextEditor::VTextEditor(const VFrame& frame, VWindow* parent, uint32_t style, const char* text)
    : editorStyle_(style) {
  // editorStyle_ is already set by the initializer, as getInfo needs it while the window is made.
  make(frame, parent, text);
}

// In a multi-line edit ES_AUTOHSCROLL is what turns word wrap off. It is added for kHScroll and
// also when kWrap is missing, so kHScroll wins when both are given. For example, kVScroll with
// kWrap gives a wrapping text with a vertical bar; kVScroll alone gives long lines that scroll
// sideways without a bar.
DWORD VTextEditor::editStylesOf(uint32_t style) {
  DWORD s = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE;
  if (style & kBorder) s |= WS_BORDER;
  if (style & kVScroll) s |= WS_VSCROLL | ES_AUTOVSCROLL;
  if (style & kHScroll) s |= WS_HSCROLL | ES_AUTOHSCROLL;
  else if (!(style & kWrap)) s |= ES_AUTOHSCROLL;
  if (style & kKeepSelection) s |= ES_NOHIDESEL;
  if (style & kWantReturn) s |= ES_WANTRETURN;
  return s;
}

void VTextEditor::getInfo(VWinInfo& info) {
  info.className = "Edit";
  info.style = editStylesOf(editorStyle_);
  info.exStyle = 0;
}

void VTextEditor::setText(const char* text) {
  if (hwnd_) SetWindowText(hwnd_, text ? text : "");
}

int VTextEditor::textLength() const { return hwnd_ ? GetWindowTextLength(hwnd_) : 0; }

// The limit message restrains later input only, so a longer text already there is cut by hand:
// with a limit of 10, a text of 25 characters keeps its first 10. Zero and negative limits skip
// the cut.
void VTextEditor::setTextLimit(int characters) {
  if (!hwnd_) return;
  setLimit(characters);
  const int n = textLength();
  if (characters > 0 && n > characters) {
    // The text already there is cut to the new limit too.
    const VString t = getText();
    setText(t.str().substr(0, static_cast<size_t>(characters)).c_str());
  }
}

int VTextEditor::textLimit() const { return hwnd_ ? static_cast<int>(SendMessage(hwnd_, EM_GETLIMITTEXT, 0, 0)) : 0; }

// Setting the selection does not scroll, so a second message brings the caret into view.
void VTextEditor::setCaret(int position) {
  select(position, position);
  if (hwnd_) SendMessage(hwnd_, EM_SCROLLCARET, 0, 0);
}

// With a selection the answer is its end, the position after the last selected character.
int VTextEditor::caret() const {
  int from = 0, to = 0;
  getSelection(from, to);
  return to;
}

bool VTextEditor::hasSelection() const {
  int from = 0, to = 0;
  getSelection(from, to);
  return from != to;
}

// Adds at the end by replacing an empty selection there, so the existing text is not set anew;
// this moves the caret to the end. FALSE keeps the addition out of undo. The message returns no
// result, so success is read from the grown length; an empty or null text counts as success.
bool VTextEditor::appendText(const char* text) {
  if (!hwnd_) return false;
  const int before = textLength();
  caretToEnd();
  SendMessage(hwnd_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text ? text : ""));
  return !text || !*text || textLength() > before;
}

// Lines are counted as the control shows them, so a wrapped paragraph is several lines.
void VTextEditor::deleteFirstLines(int n) {
  if (!hwnd_ || n <= 0) return;
  const int lines = lineCount();
  const int end = n >= lines ? textLength() : static_cast<int>(SendMessage(hwnd_, EM_LINEINDEX, static_cast<WPARAM>(n), 0));
  if (end <= 0) return;
  int from = 0, to = 0;
  // The selection must be read before select(0, end) overwrites it. Positions inside the removed
  // part end up at 0.
  getSelection(from, to);
  select(0, end);
  SendMessage(hwnd_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
  // The caret keeps its place in the text that is left.
  select(std::max(0, from - end), std::max(0, to - end));
}

void VTextEditor::caretToEnd() {
  const int n = textLength();
  select(n, n);
}

int VTextEditor::firstVisibleLine() const {
  return hwnd_ ? static_cast<int>(SendMessage(hwnd_, EM_GETFIRSTVISIBLELINE, 0, 0)) : 0;
}

// Relative to the present view, with a negative n going up; the caret stays where it is.
void VTextEditor::scrollLines(int n) {
  if (hwnd_) SendMessage(hwnd_, EM_LINESCROLL, 0, n);
}

// Each call with false needs a later one with true, or the control goes on without drawing its
// changes.
void VTextEditor::setRedraw(bool on) {
  if (hwnd_) SendMessage(hwnd_, WM_SETREDRAW, on ? TRUE : FALSE, 0);
}

void VTextEditor::cut() {
  if (hwnd_) SendMessage(hwnd_, WM_CUT, 0, 0);
}
void VTextEditor::copy() {
  if (hwnd_) SendMessage(hwnd_, WM_COPY, 0, 0);
}
void VTextEditor::paste() {
  if (hwnd_) SendMessage(hwnd_, WM_PASTE, 0, 0);
}
bool VTextEditor::undo() { return hwnd_ && SendMessage(hwnd_, EM_UNDO, 0, 0) != 0; }
bool VTextEditor::canUndo() const { return hwnd_ && SendMessage(hwnd_, EM_CANUNDO, 0, 0) != 0; }

VEditLine::VEditLine(const VFrame& frame, VWindow* parent, const char* text) { make(frame, parent, text); }

void VEditLine::getInfo(VWinInfo& info) {
  info.className = "Edit";
  info.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  info.exStyle = 0;
}

// Masks only the display; the text itself is unchanged, and a password character of 0 shows it
// again.
void VEditLine::setPassword(bool on) {
  if (hwnd_) SendMessage(hwnd_, EM_SETPASSWORDCHAR, on ? '*' : 0, 0);
}

// ----- Lists ------------------------------------------------------------------------------------

VListBox::VListBox(const VFrame& frame, VWindow* parent, const char* text) { make(frame, parent, text); }

// LBS_NOTIFY makes the list send the selection and double-click codes that notified handles. As
// LBS_SORT is absent, appendString puts items at the end and the order of adding is kept.
void VListBox::getInfo(VWinInfo& info) {
  info.className = "ListBox";
  info.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS;
  info.exStyle = 0;
}

bool VListBox::notified(WORD code) {
  if (code == LBN_SELCHANGE && click_) {
    click_(this);
    return true;
  }
  if (code == LBN_DBLCLK && dblClick_) {
    dblClick_(this);
    return true;
  }
  return false;
}

int VListBox::count() const { return hwnd_ ? static_cast<int>(SendMessage(hwnd_, LB_GETCOUNT, 0, 0)) : 0; }
// Gives the new item's index, or a negative number when there is no window or the list refuses it.
int VListBox::appendString(const char* text) {
  return hwnd_ ? static_cast<int>(SendMessage(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text ? text : ""))) : -1;
}
// An index of -1 adds at the end.
int VListBox::insertString(int index, const char* text) {
  return hwnd_ ? static_cast<int>(SendMessage(hwnd_, LB_INSERTSTRING, static_cast<WPARAM>(index),
                                              reinterpret_cast<LPARAM>(text ? text : "")))
               : -1;
}
bool VListBox::deleteString(int index) {
  return hwnd_ && SendMessage(hwnd_, LB_DELETESTRING, static_cast<WPARAM>(index), 0) != LB_ERR;
}
void VListBox::clearList() {
  if (hwnd_) SendMessage(hwnd_, LB_RESETCONTENT, 0, 0);
}
// The index is checked first so that an empty item (true with an empty text) differs from a
// missing one (false, with out untouched).
bool VListBox::getString(int index, VString& out) const {
  if (!hwnd_ || index < 0 || index >= count()) return false;
  out = textOf(hwnd_, LB_GETTEXTLEN, LB_GETTEXT, index);
  return true;
}
// The caller frees the returned string; a bad index gives null.
VString* VListBox::getString(int index) const {
  VString s;
  return getString(index, s) ? new VString(s) : nullptr;
}
// Starting at -1 searches from the first item. Without exact a matching beginning is enough, and
// neither search minds upper or lower case. No match gives -1, the same as no window.
int VListBox::findString(const char* text, bool exact) const {
  if (!hwnd_) return -1;
  return static_cast<int>(SendMessage(hwnd_, exact ? LB_FINDSTRINGEXACT : LB_FINDSTRING, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(text ? text : "")));
}
int VListBox::selectedItem() const { return hwnd_ ? static_cast<int>(SendMessage(hwnd_, LB_GETCURSEL, 0, 0)) : -1; }
// An index of -1 clears the selection but still returns false, since the message answers LB_ERR in
// that case too.
bool VListBox::selectItem(int index) {
  return hwnd_ && SendMessage(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(index), 0) != LB_ERR;
}
VString* VListBox::selectedString() const {
  const int i = selectedItem();
  return i >= 0 ? getString(i) : nullptr;
}
// fileTypes has two readings: with a null pattern it holds the List bits, which are translated
// here; with a pattern it is passed on as DDL flags.
int VListBox::dir(const char* pattern, UINT fileTypes) {
  if (!hwnd_) return -1;
  if (!pattern) {
    // DDL_EXCLUSIVE keeps ordinary files out, so ListFolders alone lists folders without files,
    // while ListFiles with ListFolders gives DDL_READWRITE and DDL_DIRECTORY. With none of the
    // three bits the call ends in -1.
    UINT ddl = (fileTypes & ListFiles) ? DDL_READWRITE : DDL_EXCLUSIVE;
    if (fileTypes & ListFolders) ddl |= DDL_DIRECTORY;
    if (fileTypes & ListDrives) ddl |= DDL_DRIVES;
    if (!(fileTypes & (ListFiles | ListFolders | ListDrives))) return -1;
    pattern = "*.*";
    fileTypes = ddl;
  }
  return static_cast<int>(SendMessage(hwnd_, LB_DIR, fileTypes, reinterpret_cast<LPARAM>(pattern)));
}
void VListBox::setItemData(int index, uintptr_t data) {
  if (hwnd_) SendMessage(hwnd_, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
}
// An index that does not exist reads as the largest uintptr_t, because LB_ERR is -1; a missing
// window reads as 0.
uintptr_t VListBox::itemData(int index) const {
  return hwnd_ ? static_cast<uintptr_t>(SendMessage(hwnd_, LB_GETITEMDATA, static_cast<WPARAM>(index), 0)) : 0;
}
bool VListBox::setTabStops(const std::vector<int>& stops) {
  if (!hwnd_) return false;
  std::vector<INT> s(stops.begin(), stops.end());
  return SendMessage(hwnd_, LB_SETTABSTOPS, s.size(), reinterpret_cast<LPARAM>(s.empty() ? nullptr : s.data())) != 0;
}
void VListBox::setRedraw(bool on) {
  if (hwnd_) SendMessage(hwnd_, WM_SETREDRAW, on ? TRUE : FALSE, 0);
}
int VListBox::topIndex() const { return hwnd_ ? static_cast<int>(SendMessage(hwnd_, LB_GETTOPINDEX, 0, 0)) : 0; }
void VListBox::setTopIndex(int index) {
  if (hwnd_) SendMessage(hwnd_, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
}

// Each class calls make in its own constructor: during a base constructor a virtual call still
// reaches the base's getInfo, and the window would get the base's style.
VMultiListBox::VMultiListBox(const VFrame& frame, VWindow* parent, const char* text) { make(frame, parent, text); }

void VMultiListBox::getInfo(VWinInfo& info) {
  VListBox::getInfo(info);
  info.style |= LBS_MULTIPLESEL;
}

// The message answers -1 on error, which counts as none selected and keeps selectedItems from
// asking for a huge vector.
int VMultiListBox::selectedCount() const {
  if (!hwnd_) return 0;
  return std::max(0, static_cast<int>(SendMessage(hwnd_, LB_GETSELCOUNT, 0, 0)));
}

// The vector gets its full size first, and that size tells the message how many indexes it may
// write.
std::vector<int> VMultiListBox::selectedItems() const {
  std::vector<int> out(static_cast<size_t>(selectedCount()));
  if (!out.empty()) SendMessage(hwnd_, LB_GETSELITEMS, out.size(), reinterpret_cast<LPARAM>(out.data()));
  return out;
}

// i counts within the selection, not the list: with items 2, 5 and 7 selected, i = 1 gives the
// text of item 5.
VString* VMultiListBox::selectedString(int i) const {
  const std::vector<int> sel = selectedItems();
  if (i < 0 || i >= static_cast<int>(sel.size())) return nullptr;
  return getString(sel[static_cast<size_t>(i)]);
}

// The test is for more than 0 because an error comes back as -1, which must not read as selected.
bool VMultiListBox::isSelected(int index) const {
  return hwnd_ && SendMessage(hwnd_, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}

// Here the flag goes in the first parameter and the index in the second, unlike the
// single-selection message.
bool VMultiListBox::selectItem(int index, bool on) {
  return hwnd_ && SendMessage(hwnd_, LB_SETSEL, on ? TRUE : FALSE, index) != LB_ERR;
}

// Index -1 addresses all items at once.
void VMultiListBox::selectAll(bool on) {
  if (hwnd_) SendMessage(hwnd_, LB_SETSEL, on ? TRUE : FALSE, -1);
}

// ----- Combo boxes -------------------------------------------------------------------------------

VComboBox::VComboBox(const VFrame& frame, VWindow* parent, const char* text, DWORD kind) : kind_(kind & 3) {
  // The initializer has set kind_ for getInfo by now. Its mask keeps the two bits that choose
  // simple (1), drop-down (2) or drop-down list (3), so other style bits do not get in.
  make(frame, parent, text);
}

void VComboBox::getInfo(VWinInfo& info) {
  info.className = "ComboBox";
  info.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | kind_;
  info.exStyle = 0;
}

// A pick from the list and typing in the edit field are reported apart, through change_ and edit_.
// A code without its callback counts as not handled.
bool VComboBox::notified(WORD code) {
  if (code == CBN_SELCHANGE && change_) {
    change_(this);
    return true;
  }
  if (code == CBN_DBLCLK && dblClick_) {
    dblClick_(this);
    return true;
  }
  if (code == CBN_EDITCHANGE && edit_) {
    edit_(this);
    return true;
  }
  return false;
}

int VComboBox::count() const { return hwnd_ ? static_cast<int>(SendMessage(hwnd_, CB_GETCOUNT, 0, 0)) : 0; }
int VComboBox::appendString(const char* text) {
  return hwnd_ ? static_cast<int>(SendMessage(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text ? text : ""))) : -1;
}
int VComboBox::insertString(int index, const char* text) {
  return hwnd_ ? static_cast<int>(SendMessage(hwnd_, CB_INSERTSTRING, static_cast<WPARAM>(index),
                                              reinterpret_cast<LPARAM>(text ? text : "")))
               : -1;
}
bool VComboBox::deleteString(int index) {
  return hwnd_ && SendMessage(hwnd_, CB_DELETESTRING, static_cast<WPARAM>(index), 0) != CB_ERR;
}
void VComboBox::clearList() {
  if (hwnd_) SendMessage(hwnd_, CB_RESETCONTENT, 0, 0);
}
// As in the list box, false leaves out untouched, and an empty item gives true.
bool VComboBox::getString(int index, VString& out) const {
  if (!hwnd_ || index < 0 || index >= count()) return false;
  out = textOf(hwnd_, CB_GETLBTEXTLEN, CB_GETLBTEXT, index);
  return true;
}
int VComboBox::findString(const char* text, bool exact) const {
  if (!hwnd_) return -1;
  return static_cast<int>(SendMessage(hwnd_, exact ? CB_FINDSTRINGEXACT : CB_FINDSTRING, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(text ? text : "")));
}
int VComboBox::selectedItem() const { return hwnd_ ? static_cast<int>(SendMessage(hwnd_, CB_GETCURSEL, 0, 0)) : -1; }
bool VComboBox::selectItem(int index) {
  return hwnd_ && SendMessage(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index), 0) != CB_ERR;
}
// Text typed into the edit field without an item being selected gives null. The caller frees the
// result.
VString* VComboBox::selectedString() const {
  VString s;
  const int i = selectedItem();
  return i >= 0 && getString(i, s) ? new VString(s) : nullptr;
}
void VComboBox::setItemData(int index, uintptr_t data) {
  if (hwnd_) SendMessage(hwnd_, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
}
uintptr_t VComboBox::itemData(int index) const {
  return hwnd_ ? static_cast<uintptr_t>(SendMessage(hwnd_, CB_GETITEMDATA, static_cast<WPARAM>(index), 0)) : 0;
}
void VComboBox::showDropDown(bool on) {
  if (hwnd_) SendMessage(hwnd_, CB_SHOWDROPDOWN, on ? TRUE : FALSE, 0);
}

// ----- Scroll bars -------------------------------------------------------------------------------

VScrollBar::VScrollBar(const VFrame& frame, VWindow* parent, bool vertical) : vertical_(vertical) {
  make(frame, parent, nullptr);
  // The window exists only now, so the range is sent to it here, from the values the fields
  // already hold.
  setValues(max_, min_, line_, page_);
}

void VScrollBar::getInfo(VWinInfo& info) {
  info.className = "ScrollBar";
  info.style = WS_CHILD | WS_VISIBLE | (vertical_ ? SBS_VERT : SBS_HORZ);
  info.exStyle = 0;
}

// Bounds given the wrong way round are put in order, since std::clamp needs min_ <= max_: a
// maximum of 0 with a minimum of 100 still gives 0 to 100.
void VScrollBar::setValues(int32_t maximum, int32_t minimum, int32_t lineStep, int32_t pageStep) {
  min_ = std::min(minimum, maximum);
  max_ = std::max(minimum, maximum);
  line_ = lineStep;
  page_ = pageStep;
  if (hwnd_) SetScrollRange(hwnd_, SB_CTL, min_, max_, TRUE);
}

void VScrollBar::setPos(int32_t position) {
  if (hwnd_) SetScrollPos(hwnd_, SB_CTL, std::clamp(position, min_, max_), TRUE);
}

int32_t VScrollBar::getPos() const { return hwnd_ ? GetScrollPos(hwnd_, SB_CTL) : min_; }

// A scroll bar control does not move its own thumb, so the new position is worked out and set
// here. With a range of 0 to 100, a page of 10 and the thumb at 95, a page down gives 105, held to
// 100, and is reported; the next one changes nothing and is not.
bool VScrollBar::scrolled(WORD code, int position) {
  const int32_t pos = getPos();
  int32_t next = pos;
  switch (code) {
    case SB_LINEUP: next = pos - line_; break;
    case SB_LINEDOWN: next = pos + line_; break;
    case SB_PAGEUP: next = pos - page_; break;
    case SB_PAGEDOWN: next = pos + page_; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: next = position; break;
    case SB_TOP: next = min_; break;
    case SB_BOTTOM: next = max_; break;
    // Other codes, such as the end of scrolling, count as handled and leave lastCode_ alone.
    default: return true;
  }
  next = std::clamp(next, min_, max_);
  // Stored even when the thumb stays put, and before change_ runs, so it is current during the
  // callback.
  lastCode_ = code;
  if (next == pos) return true;
  setPos(next);
  // The position is already set, so getPos gives the new value inside the callback; report_
  // switched off moves the thumb silently.
  if (report_ && change_) change_(this);
  return true;
}
