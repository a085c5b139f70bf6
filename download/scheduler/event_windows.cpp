/*
 * Provides a prompt that asks whether a due entry may run, and a status monitor that lists stamped
 * lines and keeps them in a log file. The prompt is modal in its constructor and agrees by itself
 * when its countdown ends; its answer is in `result` on return. Monitors come in two kinds, and
 * alert_ picks the log file, the remembered place and the frame's slot for each. Other code
 * reaches a monitor through EventMonitorHandle, which checks that the window still exists before
 * each use and frees it when the handle is destroyed.
 */
#include "download/scheduler/event_windows.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <utility>

#include "download/scheduler/schedule.h"
#include "platform/base/path.h"
#include "platform/vcl/vcollection.h"
#include "platform/vcl/vweak.h"
#include "download/scheduler/wait_cursor_impl.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/clock.h"
#include "platform/win32/wait.h"
#include "platform/wincore/controls.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/windows/billboard.h"

VCL_REGISTER(EventRunMessageDlg, VDialog);
VCL_REGISTER(EventStatusWindow, VPopupWindow);

namespace {

constexpr unsigned kIdsPromptTitle = 8121;
constexpr unsigned kIdsEmptyQuestion = 474;
constexpr unsigned kIdsEmptyWhat = 484;
constexpr unsigned kIdsEmptyLargeLog = 485;

VFrame du(int x, int y, int w, int h) { return VFrame::dialogUnits(x, y, w, h); }

// The remembered places of the two monitor kinds, for this run only.
std::array<RECT, 2> g_places{};
std::array<bool, 2> g_placed{};

}  // namespace

// ----- EventRunMessageDlg ------------------------------------------------------------------------

EventRunMessageDlg::EventRunMessageDlg() = default;

EventRunMessageDlg::EventRunMessageDlg(VWindow* owner, PlannerEvent* entry)
    : VDialog(du(0, 0, 228, 112), owner, vcl::StyleCaption | vcl::StyleCloseBox | vcl::StyleModalFrame,
              static_cast<HFONT>(nullptr)),
      entry_(entry) {
  {
    scheduler::WaitCursor cursor;
    build(entry);
  }
  // Yes is the answer unless end() changes it, so a modal loop that stops in some other way still
  // lets the entry run. The start time is taken after build(), so building the controls uses up
  // none of the countdown.
  result = 1;
  startTime = platform::wallClockSeconds();
  countdownTimer_ = std::make_unique<VTimer>();
  countdownTimer_->uponTimeout(this, &EventRunMessageDlg::countdown);
  countdownTimer_->start(500);
  modal();
  countdownTimer_->stop();
}

EventRunMessageDlg::~EventRunMessageDlg() = default;

void EventRunMessageDlg::build(PlannerEvent* entry) {
  putText(app::idText(kIdsPromptTitle).c_str());
  intro_ = std::make_unique<VTextBox>(du(8, 6, 212, 9), this, "The following event is scheduled to run at this time.");
  eventLabel_ = std::make_unique<VTextBox>(du(8, 20, 36, 9), this, "Event:");
  eventBox_ = std::make_unique<VTextBox>(du(48, 19, 172, 11), this, entry ? entry->name().c_str() : "");
  scheduleLabel_ = std::make_unique<VTextBox>(du(8, 33, 36, 9), this, "Schedule:");
  const std::string schedule = entry ? entry->frequencyText() + " - " + entry->scheduleText() : std::string();
  scheduleBox_ = std::make_unique<VTextBox>(du(48, 32, 172, 11), this, schedule.c_str());
  rule_ = std::make_unique<BillBoard>(du(8, 46, 212, 1), 0u, this);
  rule_->setBackground(RGB(0, 0, 0));
  line1_ = std::make_unique<VTextBox>(du(8, 51, 212, 9), this,
                                      "If you want this event to run now press the OK button.  If you");
  line2_ = std::make_unique<VTextBox>(du(8, 60, 212, 9), this,
                                      "don't wish this event to run press the Cancel button.  This event");
  line3_ = std::make_unique<VTextBox>(du(8, 69, 86, 9), this, "will automatically run in");
  seconds_ = std::make_unique<VTextBox>(du(94, 69, 14, 9), this, "30");
  secondsLabel_ = std::make_unique<VTextBox>(du(110, 69, 40, 9), this, "seconds.");
  // The three lines stand edge to edge; rounded to pixels edge by edge they
  // would overlap by a row, so each ends where the next begins.
  for (auto [upper, lower] : {std::pair{line1_.get(), line2_.get()}, std::pair{line2_.get(), line3_.get()}}) {
    RECT u{0, 0, 0, 0}, l{0, 0, 0, 0};
    upper->getRel(u);
    lower->getRel(l);
    if (u.bottom > l.top) upper->move(u.left, u.top, u.right - u.left, l.top - u.top);
  }
  okButton_ = std::make_unique<VPushButton>(du(58, 88, 50, 14), this, "OK", true);
  cancelButton_ = std::make_unique<VPushButton>(du(120, 88, 50, 14), this, "Cancel");
  cancelButton_->uponClick(this, &EventRunMessageDlg::cancel);
  okButton_->uponClick(this, &EventRunMessageDlg::ok);
  setFontForControls(dialogFont());
  alignWindow(getParent(), vcl::AlignCenter);
}

// OK, Cancel, the close box and the expired countdown all come through here. The timer stops
// before the modal loop ends, so that no later tick can replace the user's answer with 1.
void EventRunMessageDlg::end(int16_t answer) {
  result = answer;
  if (countdownTimer_) countdownTimer_->stop();
  setModalResult(answer);
  endModal();
}

// The time left is worked out from the clock at each tick, so late ticks do not lengthen the wait.
// With a start of 1000 and a limit of 30, a tick at 1012 shows 18 and one at 1030 gives 0 and
// answers yes. Ticks come twice a second, so the text is put only when it differs.
void EventRunMessageDlg::countdown(VTimer*) {
  const int64_t left = startTime + kCountdownSeconds - platform::wallClockSeconds();
  if (left > 0) {
    char text[16];
    std::snprintf(text, sizeof text, "%2d", static_cast<int>(left));
    if (seconds_ && secondsText() != text) seconds_->putText(text);
    return;
  }
  end(1);
}

bool EventRunMessageDlg::free() { return VDialog::free(); }

bool EventRunMessageDlg::close() {
  end(0);
  return true;
}

bool EventRunMessageDlg::ok(VButton*) {
  end(1);
  return true;
}

bool EventRunMessageDlg::cancel(VButton*) {
  end(0);
  return true;
}

std::string EventRunMessageDlg::nameText() const { return eventBox_ ? eventBox_->getText().str() : std::string(); }
std::string EventRunMessageDlg::scheduleBoxText() const {
  return scheduleBox_ ? scheduleBox_->getText().str() : std::string();
}
std::string EventRunMessageDlg::secondsText() const { return seconds_ ? seconds_->getText().str() : std::string(); }

// ----- EventStatusWindow -------------------------------------------------------------------------

EventStatusWindow::EventStatusWindow() = default;

// The window gets its place before layout() reads its client size, and the log is loaded last, so
// that scrolling to the end works with the editor's final height.
EventStatusWindow::EventStatusWindow(VWindow* owner, const char* title, int alertFlag)
    : VPopupWindow(du(0, 0, 330, 105), owner), alert_(alertFlag ? 1 : 0) {
  putText(title && *title ? title : "Event Status Monitor");
  editor_ = std::make_unique<VTextEditor>(du(0, 0, 330, 70), this, VTextEditor::kColumns);
  editor_->setTextLimit(0);
  editor_->setReadOnly(true);
  close_ = std::make_unique<VPushButton>(du(11, 70, 49, 14), this, "&Close");
  empty_ = std::make_unique<VPushButton>(du(73, 70, 49, 14), this, "&Empty List");
  close_->uponClick(this, &EventStatusWindow::closeClicked);
  empty_->uponClick(this, &EventStatusWindow::emptyClicked);
  if (g_placed[alert_]) {
    const RECT& r = g_places[alert_];
    move(r.left, r.top, r.right - r.left, r.bottom - r.top);
  } else {
    alignWindow(owner, vcl::AlignCenter);
  }
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  layout(c.right - c.left, c.bottom - c.top);
  // Under a minimised top-level owner the monitor stays hidden but still collects lines;
  // bringForward() can show it later.
  if (!(owner && owner->hwnd() && IsIconic(GetAncestor(owner->hwnd(), GA_ROOT)))) show();
  openLog();
}

EventStatusWindow::~EventStatusWindow() {
  if (hwnd()) remember();
  closeLog();
}

void EventStatusWindow::forgetPlaces() { g_placed = {}; }

std::string EventStatusWindow::logPath() const {
  return platform::path::resolve(app::programFile(alert_ ? "ALRTSTAT.LOG" : "EVNTSTAT.LOG"));
}

// "r+b" opens an existing log without emptying it, and "w+b" creates one when that fails. If both
// fail, log_ stays null and the monitor works with its list alone.
void EventStatusWindow::openLog() {
  const std::string path = logPath();
  log_ = std::fopen(path.c_str(), "r+b");
  if (log_) {
    std::fseek(log_, 0, SEEK_END);
    const long size = std::ftell(log_);
    // Only the end of a long log is loaded: with a tail of 1000 bytes, a file of 2500 is read from
    // byte 1500, so the first line shown may be cut.
    const long from = size > kShownTail ? size - kShownTail : 0;
    std::string text(static_cast<size_t>(size - from), '\0');
    std::fseek(log_, from, SEEK_SET);
    const size_t n = std::fread(text.data(), 1, text.size(), log_);
    text.resize(n);
    editor_->setText(text.c_str());
    lines_ = editor_->lineCount();
    editor_->caretToEnd();
    editor_->scrollLines(editor_->lineCount());
    // C requires a positioning call between reading and writing on an update stream, and new lines
    // belong at the end.
    std::fseek(log_, 0, SEEK_END);
  } else {
    log_ = std::fopen(path.c_str(), "w+b");
  }
}

void EventStatusWindow::closeLog() {
  if (log_) std::fclose(log_);
  log_ = nullptr;
}

void EventStatusWindow::appendToList(const std::string& line) {
  VTextEditor& e = *editor_;
  // The monitor alone writes into its editor, so it counts the lines
  // itself rather than have the editor lay out its text for every line.
  bool trimmed = false;
  // Trimming waits until the list is more than 100 lines over the limit, then drops blocks of 100,
  // so most lines cost no deletion. With maxLines at 1000, 1100 lines stay and 1101 become 1001.
  if (lines_ > maxLines + 100) {
    e.setRedraw(false);
    trimmed = true;
    while (lines_ > maxLines + 100) {
      e.deleteFirstLines(100);
      lines_ -= 100;
    }
  }
  // The distance from the first visible line to the end, measured after trimming. With 1001 lines
  // and the view at 980 it is 21; one more line makes the target 1002 - 21 = 981, so the view
  // moves on with the text.
  const int between = trimmed ? lines_ - e.firstVisibleLine() : 0;
  // When the editor does not take the text, 100 lines are dropped and it is tried once more. If
  // nothing was trimmed before, `between` is 0 and the scroll below aims at the end of the list.
  if (!e.appendText(line.c_str())) {
    if (!trimmed) e.setRedraw(false);
    trimmed = true;
    e.deleteFirstLines(100);
    lines_ = std::max(1, lines_ - 100);
    e.appendText(line.c_str());
  }
  lines_ += static_cast<int>(std::count(line.begin(), line.end(), '\n'));
  if (trimmed) {
    e.setRedraw(true);
    // The view keeps the lines it showed up to the end.
    e.scrollLines((lines_ - between) - e.firstVisibleLine());
  }
}

// The flush passes each line to the system at once, so the log keeps it even if the program ends
// abruptly. The result is 1 even when there is no log file.
int16_t EventStatusWindow::addLine(const std::string& text, int stamp) {
  const std::string line =
      app::stampedLine(text, stamp, static_cast<std::time_t>(platform::wallClockSeconds())) + "\r\n";
  appendToList(line);
  if (log_) {
    std::fwrite(line.data(), 1, line.size(), log_);
    std::fflush(log_);
  }
  return 1;
}

void EventStatusWindow::emptyList(bool ask) {
  if (ask) {
    // Quiet routing would keep the question from appearing as a box, so it is off for this one
    // call and restored before the answer is acted on.
    const int16_t quiet = SetMsgBoxQuiet(0);
    const std::string what = app::idText(kIdsEmptyWhat);
    const MsgBoxResult answer = MsgBoxIds(0x24, this, appTitleId, kIdsEmptyQuestion, what.c_str());
    SetMsgBoxQuiet(quiet);
    if (answer != MSGBOX_YES) return;
  }
  editor_->setText("");
  lines_ = 1;
  closeLog();
  log_ = std::fopen(logPath().c_str(), "w+b");
}

void EventStatusWindow::emptyClicked(VButton*) { emptyList(true); }

void EventStatusWindow::closeClicked(VButton*) { close(); }

// closing_ ignores a second close while the question or the release is under way. The order
// matters: emptyList() reopens the log, so closeLog() must follow it, and remember() needs the
// window before it is released.
bool EventStatusWindow::close() {
  if (closing_) return true;
  closing_ = true;
  if (log_) {
    std::fseek(log_, 0, SEEK_END);
    if (std::ftell(log_) > kShownTail) {
      const int16_t quiet = SetMsgBoxQuiet(0);
      const MsgBoxResult answer = MsgBoxIds(0x24, this, appTitleId, kIdsEmptyLargeLog);
      SetMsgBoxQuiet(quiet);
      if (answer == MSGBOX_YES) emptyList(false);
    }
  }
  closeLog();
  remember();
  // The frame's monitors hold this window through a handle: they let it go.
  app::StatusMonitors* monitors = app::StatusMonitors::main();
  auto* handle = monitors ? dynamic_cast<scheduler::EventMonitorHandle*>(alert_ ? monitors->alertMonitor()
                                                                                 : monitors->eventMonitor())
                          : nullptr;
  // The frame is asked to let go only when its handle holds this very window; otherwise the window
  // frees itself. The object may be gone after either branch, so no member is touched from here
  // on.
  if (handle && handle->window() == this) {
    if (alert_) monitors->ShowAlertStatusMonitor(false);
    else monitors->ShowEventStatusMonitor(false);
  } else {
    free();
  }
  return true;
}

bool EventStatusWindow::free() { return VPopupWindow::free(); }

// A failed query or a rectangle without width is not stored, which keeps the last good place.
void EventStatusWindow::remember() {
  RECT r{0, 0, 0, 0};
  if (!getRel(r) || r.right <= r.left) return;
  g_places[alert_] = r;
  g_placed[alert_] = true;
}

bool EventStatusWindow::moved(int x, int y) {
  remember();
  return VPopupWindow::moved(x, y);
}

bool EventStatusWindow::resized(int width, int height) {
  layout(width, height);
  remember();
  return VPopupWindow::resized(width, height);
}

// The first test covers a resize that arrives before the controls exist. Positions follow the
// button height: with bh 20 and a height of 200, top is 200 - 28 = 172, the buttons end at 192 and
// the list is 172 - 4 = 168 high.
void EventStatusWindow::layout(int width, int height) {
  if (!editor_ || !close_ || !empty_) return;
  RECT b{0, 0, 0, 0};
  close_->getRel(b);
  const int bh = std::max<int>(1, b.bottom - b.top);
  RECT e{0, 0, 0, 0};
  empty_->getRel(e);
  const int top = height - (14 * bh) / 10;
  // The buttons sit below the list, so the list ends above them.
  editor_->move(0, 0, width, std::max(0, top - bh / 5));
  close_->move(b.left, top, b.right - b.left, bh);
  empty_->move(e.left, top, e.right - e.left, bh);
}

// ----- the monitors as the frame holds them ------------------------------------------------------

namespace scheduler {

EventMonitorHandle::EventMonitorHandle(EventStatusWindow* window) : window_(window) {}

EventMonitorHandle::~EventMonitorHandle() {
  if (EventStatusWindow* w = window_.get()) w->free();
}

int16_t EventMonitorHandle::addLine(const std::string& text, int stamp) {
  EventStatusWindow* w = window_.get();
  return w ? w->addLine(text, stamp) : 0;
}

// show() comes first because a monitor created under a minimised owner is still hidden, and
// raising it would not make it visible.
void EventMonitorHandle::bringForward() {
  EventStatusWindow* w = window_.get();
  if (!w || !w->hwnd()) return;
  w->show();
  BringWindowToTop(w->hwnd());
}

EventStatusWindow* EventMonitorHandle::window() const { return window_.get(); }

std::unique_ptr<app::StatusMonitor> makeStatusMonitor(VWindow* owner, const char* title, int alertFlag) {
  // The handle takes charge of the new window and ends it through free(), not delete.
  return std::make_unique<EventMonitorHandle>(new EventStatusWindow(owner, title, alertFlag));
}

// The default host's windows.
int16_t SchedulerHost::runPrompt(PlannerEvent& entry) {
  EventRunMessageDlg prompt(owner(), &entry);
  return prompt.result;
}

std::unique_ptr<VWindow> SchedulerHost::showNotice(const std::string& text) {
  return std::make_unique<BillBoard>(nullptr, text.c_str(), 1, board::MessageBoard, 0x80u);
}

void SchedulerHost::showReactivatedNotice(const std::string& text) {
  const std::unique_ptr<VWindow> board = showNotice(text);
  VCollection allowed;
  if (notifier) notifier->eatMouseAndKeys(&allowed);
  platform::waitWithYield(1500);
  if (notifier) notifier->eatMouseAndKeys(nullptr);
}

}  // namespace scheduler
