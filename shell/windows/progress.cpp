/*
 * Two windows that accompany long work and let the user cancel it; in both, stopping is left to
 * the code doing the work. RankSystemsStatus shows two lines of text and perhaps changing
 * pictures, holds back other mouse and key input while it exists, and reports Cancel through the
 * caller's flag. CProgress2 is driven by repeated calls of Step, which creates the window after a
 * delay, updates it, dispatches its messages and answers false once it has been cancelled.
 */
#include "shell/windows/progress.h"

#include <cstdlib>
#include <vector>

#include "shell/app_strings.h"
#include "shell/window_access.h"
#include "shell/private_label.h"
#include "shell/windows/billboard.h"
#include "platform/vcl/vstring.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/clock.h"
#include "platform/wincore/controls.h"

VCL_REGISTER(RankSystemsStatus, VDialog);

namespace {

// Seconds until the bill boards show their next picture.
int32_t g_countdown = 0;

// The program's bold font ("MS Sans Serif" 8 point bold, as the main frame
// makes it), kept here so that the status window does not need the frame.
VFont* boldFont() {
  static VFont* font = new VFont("MS Sans Serif", 8, VFont::kBold);
  return font;
}

// A framed window with its title and close box (Esc and the close box
// count as Cancel).
constexpr uint32_t kStatusStyle = vcl::StyleCaption | vcl::StyleCloseBox | vcl::StyleModalFrame;
constexpr int kAlignOverView = 18;
constexpr uint32_t kBoardStyle = 0x49;  // bitmap, raised outer, sunken inner
constexpr int32_t kBoardMargin = 6;
constexpr uint32_t kPictureTickMs = 1000;

// A place on the dialog's grid, 205 wide and `height` high.
VFrame grid(float x, float y, float w, float h, float height) {
  // Turns grid units into fractions of the dialog: x 82 of 205 becomes 0.4.
  return VFrame::fractions(x / 205, y / height, w / 205, h / height);
}

std::string nameAt(VOrdCollect* names, uint32_t index) {
  auto* s = names ? dynamic_cast<VString*>(names->at(index)) : nullptr;
  return s ? s->str() : std::string();
}

}  // namespace

// ----- RankSystemsStatus -------------------------------------------------------------------------------

RankSystemsStatus::RankSystemsStatus(VWindow* parent, const char* title, int16_t* cancelFlag)
    : VDialog(VFrame::dialogUnits(71, 38, 205, 67), parent, kStatusStyle, boldFont()) {
  make(parent, title, cancelFlag, nullptr);
}

RankSystemsStatus::RankSystemsStatus(VWindow* parent, const char* title, int16_t* cancelFlag,
                                     VOrdCollect* bitmapNames)
    : VDialog(VFrame::dialogUnits(71, 38, 205, 111), parent, kStatusStyle, boldFont()) {
  make(parent, title, cancelFlag, bitmapNames);
}

// The window takes over bitmapNames and frees it with its contents. The cancel flag stays the
// caller's and must outlive the window, because a press writes through it. Even an empty
// collection selects the taller layout with the board.
void RankSystemsStatus::make(VWindow*, const char* title, int16_t* cancelFlag, VOrdCollect* bitmapNames) {
  setTitle(title ? title : "");
  names_ = bitmapNames;
  if (!bitmapNames) {
    const float h = 67;
    cancelButton_ = new VPushButton(grid(82, 47, 40, 14, h), this, "Cancel", true);
    first_ = new VTextBox(grid(0, 9, 205, 11, h), this, "");
    second_ = new VTextBox(grid(8, 23, 189, 19, h), this, "");
  } else {
    const float h = 111;
    board_ = new BillBoard(grid(71, 7, 62, 43, h), kBoardStyle, this, 0);
    board_->margin = kBoardMargin;
    first_ = new VTextBox(grid(0, 58, 205, 11, h), this, "");
    second_ = new VTextBox(grid(0, 71, 205, 15, h), this, "");
    cancelButton_ = new VPushButton(grid(72, 87, 60, 15, h), this, "Cancel", true);
    if (bitmapNames->count() > 0) showPicture(0);
    timer_ = new VTimer;
    timer_->uponTimeout(this, &RankSystemsStatus::tick);
    timer_->start(kPictureTickMs);
  }
  first_->setAlignment(SS_CENTER);
  second_->setAlignment(SS_CENTER);
  // Over the main frame's view, or the screen before there is one.
  HWND frame = app::mainFrameWindow();
  alignWindow(frame ? VWindow::of(frame) : nullptr, kAlignOverView);
  setFontForControls(boldFont());

  cancelFlag_ = cancelFlag;
  // Cleared before the button is connected and the window shown, so no press can be overwritten.
  if (cancelFlag_) *cancelFlag_ = 0;
  cancelButton_->uponClick(this, &RankSystemsStatus::cancelPressed);
  allowed_.add(this);
  allowed_.add(cancelButton_);
  if (notifier) notifier->eatMouseAndKeys(&allowed_);
  takingInput_ = true;
  show();
}

RankSystemsStatus::~RankSystemsStatus() {
  // The input filter goes first, while the cancel button listed in allowed_ still exists.
  releaseInput();
  if (timer_) timer_->stop();
  delete timer_;
  if (names_) names_->freeContents();
  delete names_;
  delete cancelButton_;
  delete first_;
  delete second_;
  delete board_;
}

void RankSystemsStatus::releaseInput() {
  // Tested so that only a window still holding the filter removes it.
  if (takingInput_ && notifier) notifier->eatMouseAndKeys(nullptr);
  allowed_.removeAll();
  takingInput_ = false;
}

bool RankSystemsStatus::free() {
  // The object must come from new, and nothing may touch it after this call.
  delete this;
  return true;
}

bool RankSystemsStatus::cancel(VButton* button) {
  cancelPressed(button);
  return true;
}

// The close box only raises the flag; the window stays until its owner frees it.
bool RankSystemsStatus::close() {
  cancelPressed(nullptr);
  return true;
}

int16_t RankSystemsStatus::cancelPressed(VButton*) {
  if (cancelFlag_) *cancelFlag_ = 1;
  return 1;
}

int16_t RankSystemsStatus::setText(const char* first, const char* second) {
  // The first line is written only when it differs, the second each time; a null leaves its line
  // as it is.
  if (first && first_ && first_->getText().str() != first) first_->putText(first);
  if (second && second_) second_->putText(second);
  return 1;
}

void RankSystemsStatus::showPicture(uint32_t index) {
  picture_ = nameAt(names_, index);
  if (board_) board_->setBitmap(picture_.c_str());
}

int16_t RankSystemsStatus::tick(VTimer*) {
  if (names_ && names_->count() > 0 && g_countdown == 0) {
    showPicture(static_cast<uint32_t>(std::rand()) % names_->count());
    // Sets 1 to 7, and the decrement below already counts this tick. A value of 4 therefore keeps
    // the picture for four ticks of a second each.
    g_countdown = std::rand() % 7 + 1;
  }
  --g_countdown;
  return 1;
}

int32_t RankSystemsStatus::billBoardCountdown() { return g_countdown; }

// ----- CProgress2 ---------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CProgress2, CDialog)
END_MESSAGE_MAP()

CProgress2::CProgress2(const char* text, CWnd* parent, const char* captionOrNull)
    : lastUpdate(GetTickCount()), label(text ? text : "") {
  m_pParentWnd = parent;
  if (captionOrNull)
    captionText = captionOrNull;
  else
    LoadStringExpanded(captionText, appTitleId);
}

CProgress2::~CProgress2() {
  if (m_hWnd) DestroyWindow();
}

void CProgress2::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kBarId, progress);
}

// Called from both SetRange and Step, since the range may be set before the window exists; until
// then it is only remembered.
void CProgress2::applyRange() {
  if (!m_hWnd || !(flags & kRangeSet)) return;
  if (CWnd* bar = GetDlgItem(kBarId)) bar->EnableWindow(TRUE);
  // The message packs both limits into 16 bits each, so they must lie within 0 to 65535.
  SendDlgItemMessage(kBarId, PBM_SETRANGE, 0, MAKELPARAM(rangeLow, rangeHigh));
}

void CProgress2::SetRange(int32_t low, int32_t high) {
  rangeLow = low;
  rangeHigh = high;
  flags |= kRangeSet;
  applyRange();
}

// Destroys the window instead of ending a modal loop; the empty m_hWnd is what tells Step about
// the cancel.
void CProgress2::OnCancel() {
  if (m_hWnd) DestroyWindow();
}

// Repeats until a pass finds no message. The window list is rebuilt each time and the handles are
// tested again, because a dispatched message may destroy the dialog or a control.
void CProgress2::dispatchWaiting() {
  // The dialog's own messages and those of its controls, so that a click on
  // Cancel arrives.
  for (bool more = true; more && m_hWnd;) {
    more = false;
    std::vector<HWND> windows{m_hWnd};
    for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) windows.push_back(c);
    for (HWND w : windows) {
      MSG msg;
      if (!::IsWindow(w)) continue;
      while (m_hWnd && ::IsWindow(w) && ::PeekMessageA(&msg, w, 0, 0, PM_REMOVE)) {
        ::DispatchMessageA(&msg);
        more = true;
      }
    }
  }
}

bool CProgress2::Step() {
  const uint32_t now = GetTickCount();
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ms. A window not yet made, or one that could not be made, counts as going on.
  if (now - lastUpdate <= kDelayMs) return m_hWnd != nullptr || (flags & (kNotMade | kNoWindow));
  if (flags & kNotMade) {
    // Cleared before the attempt, so creation is tried once and a cancelled window does not come
    // back.
    flags &= ~kNotMade;
    if (Create(kTemplateId, nullptr)) {
      SetWindowText(captionText);
      ShowWindow(SW_SHOW);
      applyRange();
    } else {
      // The work goes on without a window rather than stopping.
      flags |= kNoWindow;
    }
  }
  if (m_hWnd) {
    CString line = label;
    // Step only displays count; advancing it is up to the caller.
    line += std::to_string(count).c_str();
    SetDlgItemText(kTextId, line);
    if (flags & kRangeSet) SendDlgItemMessage(kBarId, PBM_SETPOS, static_cast<WPARAM>(count));
    dispatchWaiting();
  }
  // Read again so that time spent dispatching does not shorten the next pause.
  lastUpdate = GetTickCount();
  // A cancel dispatched just above has emptied m_hWnd, so this same call already answers false.
  return m_hWnd != nullptr || (flags & kNoWindow);
}
