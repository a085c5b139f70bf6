/*
 * Places a bar's child windows in wrapping rows and moves the keyboard focus among them. A resize
 * goes to the bill board and then to arrange, which combines the bevel margin, the spacings and
 * the gap records into a position for each child it lays out. The spacing and gap setters store
 * values without moving anything, so arrange must run after them. Keys and incoming focus both end
 * in focusChild, which remembers the child so that givenFocus can return to it later.
 */
#include "shell/windows/toolbar.h"

#include <algorithm>

#include "platform/wincore/window.h"

VCL_REGISTER(ToolBar, BillBoard);

namespace {

constexpr uint32_t kToolBarViewFlag = 0x1000;
constexpr int kVkEnd = 0x23;
constexpr int kVkHome = 0x24;
constexpr int kVkLeft = 0x25;
constexpr int kVkUp = 0x26;
constexpr int kVkRight = 0x27;
constexpr int kVkDown = 0x28;

// Shown on the screen: the window and all its ancestors are visible. A bar
// that is being built inside a window not shown yet lays out every child,
// also the buttons that wait to be shown after the layout.
bool onScreen(const VWindow* w) { return w->hwnd() && IsWindowVisible(w->hwnd()); }

}  // namespace

ToolBar::ToolBar() = default;

ToolBar::ToolBar(const VFrame& frame, uint32_t boardStyle, COLORREF colour, VWindow* parent, uint32_t viewFlags)
    : BillBoard(frame, boardStyle, parent, viewFlags | kToolBarViewFlag) {
  setBackground(colour);
}

ToolBar::ToolBar(int, int x, int y, int width, int height, uint32_t boardStyle, COLORREF colour, VWindow* parent,
                 uint32_t viewFlags)
    : BillBoard(boardStyle, x, y, width, height, parent, viewFlags | kToolBarViewFlag) {
  setBackground(colour);
}

ToolBar::~ToolBar() = default;

bool ToolBar::free() {
  delete this;
  return true;
}

int32_t ToolBar::setHSpacing(int32_t pixels) { return hSpacing = pixels; }
int32_t ToolBar::setVSpacing(int32_t pixels) { return vSpacing = pixels; }
int32_t ToolBar::getHSpacing() { return hSpacing; }
int32_t ToolBar::getVSpacing() { return vSpacing; }

// A new record goes at the end, and arrange walks the records with one cursor that does not go
// back. With records for positions 3 and then 1, the cursor waits for child 3 and the gap for 1 is
// not applied.
int16_t ToolBar::setGap(int32_t position, int32_t pixels) {
  if (!gapList) {
    gapList = std::make_unique<std::vector<Gap>>();
    gapList->reserve(4);
  }
  for (Gap& g : *gapList) {
    if (g.position == position) {
      g.gap = pixels;
      return 1;
    }
  }
  gapList->push_back(Gap{position, pixels});
  gapCount = static_cast<int32_t>(gapList->size());
  return 1;
}

// The two bevels add up: an outer width of 2, an inner width of 1 and an inner offset of 3 give 6.
int32_t ToolBar::layoutMargin() const {
  int32_t m = 0;
  if (style & board::OuterBevels) m = outerBevelWidth;
  if (style & board::InnerBevels) m += innerBevelWidth + innerBevelOffset;
  return m;
}

void ToolBar::arrange() {
  if (!hwnd_) return;
  const int32_t m = layoutMargin();
  int32_t x = m + hSpacing;
  int32_t y = m + vSpacing;
  int32_t rowHeight = 0;
  RECT client{0, 0, 0, 0};
  GetClientRect(hwnd_, &client);
  const int32_t W = client.right - client.left;
  const bool everyChild = !onScreen(this);
  // Records are met in the order they were added; once all are used no
  // later child matches.
  size_t next = 0;
  // Skipped children are not counted, so on a visible bar hiding a child moves the gaps to later
  // windows.
  int32_t laidOut = 0;
  for (VWindow* child : children_) {
    if (!child->hwnd()) continue;
    if (!everyChild && !onScreen(child)) continue;
    int32_t extra = 0;
    if (gapList && next < gapList->size() && (*gapList)[next].position == laidOut) {
      extra = (*gapList)[next].gap;
      ++next;
    }
    ++laidOut;
    RECT r;
    child->getRel(r);
    const int32_t cw = r.right - r.left, ch = r.bottom - r.top;
    // x already holds the left margin, so m here reserves the right one. With no margin, spacing
    // 4, width 100 and children 40 wide, x runs 4, 48, 92; the third needs 136 and wraps.
    if (x != hSpacing && extra + m + x + cw + hSpacing > W) {
      x = m + hSpacing;
      // On a wrap the gap becomes vertical space: y 4, gap 10, row height 20 and spacing 4 give
      // 38.
      y = y + extra + rowHeight + vSpacing;
      child->move(x, y, cw, ch);
      x = x + cw + hSpacing;
      rowHeight = ch;
    } else {
      x = x + extra;
      child->move(x, y, cw, ch);
      x = x + cw + hSpacing;
      rowHeight = std::max(rowHeight, ch);
    }
  }
}

bool ToolBar::resized(int width, int height) {
  BillBoard::resized(width, height);
  arrange();
  return true;
}

// ----- Focus ---------------------------------------------------------------------------------------

VWindow* ToolBar::focusedChild() const {
  HWND focus = GetFocus();
  if (focus) {
    for (VWindow* c : children_)
      if (c->hwnd() && (c->hwnd() == focus || IsChild(c->hwnd(), focus))) return c;
  }
  return nullptr;
}

bool ToolBar::focusChild(VWindow* child) {
  if (!child || !child->hwnd()) return false;
  lastFocus_ = child;
  // Focus inside a nested window of the child counts as the child's, so it is left where it is.
  if (focusedChild() == child) return true;
  SetFocus(child->hwnd());
  return GetFocus() == child->hwnd();
}

bool ToolBar::key(int virtualKey, char character) {
  if (children_.empty()) return false;
  const int last = static_cast<int>(children_.size()) - 1;
  VWindow* focused = focusedChild();
  const auto at = std::find(children_.begin(), children_.end(), focused);
  int current = focused && at != children_.end() ? static_cast<int>(at - children_.begin()) : -1;
  // With the focus outside the children, the key just enters the bar at the first child, even if
  // it is End.
  if (current == -1) {
    focusChild(children_.front());
    return true;
  }
  switch (virtualKey) {
    case kVkEnd: current = last; break;
    case kVkHome: current = 0; break;
    case kVkLeft:
    case kVkUp: current = current == 0 ? last : current - 1; break;
    case kVkRight:
    case kVkDown: current = current == last ? 0 : current + 1; break;
    default:
      if (VView::key(virtualKey, character)) return true;
      return parent_ ? parent_->key(virtualKey, character) : false;
  }
  if (current < 0 || current > last) current = 0;
  focusChild(children_[static_cast<size_t>(current)]);
  return true;
}

bool ToolBar::givenFocus() {
  VWindow* remembered = focusedChild();
  // lastFocus_ may point to a child that has since left the bar, so it is looked up by address
  // before it is used.
  if (!remembered && lastFocus_ &&
      std::find(children_.begin(), children_.end(), lastFocus_) != children_.end())
    remembered = lastFocus_;
  // The remembered child's answer is final; the scan below serves a bar with no such child.
  if (remembered) return remembered->takeFocus() && focusChild(remembered);
  for (VWindow* c : children_) {
    if (!c->hwnd() || c->winType() == vcl::TypePopup) continue;
    if (c->takeFocus() && focusChild(c)) return true;
  }
  return false;
}

bool ToolBar::takeFocus() { return !children_.empty() && hwnd_ && IsWindowEnabled(hwnd_); }

// The bar passes itself on instead of the child, so the parent searches from the bar.
bool ToolBar::nextChildFocus(VWindow*) { return parent_ ? parent_->nextChildFocus(this) : false; }

bool ToolBar::prevChildFocus(VWindow*) { return parent_ ? parent_->prevChildFocus(this) : false; }
