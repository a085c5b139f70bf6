/*
 * Runs two modal editors, one for a message event and one for a program to run, and copies their
 * fields back into the event. edit() puts the dialog on the stack; the constructor builds the
 * controls, wires the callbacks, fills the fields and then blocks in modal(), so `accepted` is
 * final once construction returns. The OK button and the Enter key both arrive at onOk(), which
 * writes the event and ends the modal loop. updateOk() follows the one required field, after
 * loading and at each change.
 */
#include "download/scheduler/event_setup_dialogs.h"

#include <cstdlib>
#include <string>

#include "platform/vcl/vpathstring.h"
#include "download/scheduler/wait_cursor_impl.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/vclwin/vselect.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

VCL_REGISTER(MessageEventDlg, VDialog);
VCL_REGISTER(RunApplicationDlg, VDialog);

namespace {

constexpr unsigned kIdsFilterName = 579, kIdsFilterPattern = 580;
constexpr unsigned kIdsRunStyles = 2260;

VFrame du(float x, float y, float w, float h) { return VFrame(x, y, w, h, VFrame::DialogUnits); }

constexpr uint32_t kStyle = vcl::StyleCaption | vcl::StyleCloseBox | vcl::StyleModalFrame;

}  // namespace

// ----- MessageEventDlg ---------------------------------------------------------------------------

MessageEventDlg::MessageEventDlg() = default;

// The inner block ends before modal() is called, so the WaitCursor object lives only while the
// dialog is built and filled, not while the user works in it.
MessageEventDlg::MessageEventDlg(VWindow* owner, MessageEvent* event)
    : VDialog(du(0, 0, 254, 60), owner, kStyle, static_cast<HFONT>(nullptr)), event_(event) {
  {
    scheduler::WaitCursor cursor;
    putText("Message Event Setup");
    messageLabel = std::make_unique<VTextBox>(du(8, 8, 36, 10), this, "Message:");
    message = std::make_unique<VEditLine>(du(8, 18, 188, 12), this);
    okButton = std::make_unique<VPushButton>(du(210, 6, 40, 14), this, "OK", true);
    cancelButton = std::make_unique<VPushButton>(du(210, 24, 40, 14), this, "Cancel");
    helpButton = std::make_unique<VPushButton>(du(210, 42, 40, 14), this, "&Help");
    beep = std::make_unique<VCheckBox>(du(8, 40, 32, 10), this, "Beep");
    beepLabel = std::make_unique<VTextBox>(du(58, 42, 24, 8), this, "Beep");
    count = std::make_unique<VEditLine>(du(86, 40, 16, 12), this);
    timesLabel = std::make_unique<VTextBox>(du(106, 42, 22.5f, 8), this, "Times");
    okButton->uponClick(this, &MessageEventDlg::onOk);
    cancelButton->uponClick(this, &VDialog::cancel);
    helpButton->uponClick(this, &MessageEventDlg::help);
    message->uponChange(this, &MessageEventDlg::updateOk);
    setFontForControls(dialogFont());
    loadFromEvent();
    alignWindow(owner, vcl::AlignCenter);
  }
  modal();
}

MessageEventDlg::~MessageEventDlg() = default;

int32_t MessageEventDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return kHelpTopic;
}

// With no event the dialog starts with an empty message, no beep and a count of 1. The closing
// updateOk() sets the button for the loaded text, whether or not putText() reports a change.
void MessageEventDlg::loadFromEvent() {
  message->putText(event_ ? event_->text.c_str() : "");
  beep->check(event_ && event_->beep != 0);
  count->putText(std::to_string(event_ ? event_->beepCount : 1).c_str());
  updateOk();
}

void MessageEventDlg::updateOk(VEditBox*) { okButton->enable(!message->getText().str().empty()); }

bool MessageEventDlg::ok(VButton* button) {
  // Enter comes here: it does nothing while OK is disabled.
  return onOk(button);
}

// Returning before endModal() keeps the dialog open and the event untouched. Past that test the
// event is written first, then `accepted`, and the modal loop ends last, so the caller finds
// finished values.
bool MessageEventDlg::onOk(VButton*) {
  if (message->getText().str().empty()) return true;
  if (event_) {
    event_->text = message->getText().str();
    event_->beep = beep->isChecked() ? 1 : 0;
    // atol() takes the leading number and ignores the rest, so "3x" stores 3.
    event_->beepCount = static_cast<int32_t>(std::atol(count->getText().gets()));
  }
  accepted = 1;
  setModalResult(1);
  endModal();
  return true;
}

void MessageEventDlg::help(VButton*) {
  if (notifier) notifier->help(this);
}

// `accepted` starts at 0 and only onOk() sets it here, so a cancelled dialog returns 0.
int16_t MessageEvent::edit(VWindow* owner) {
  MessageEventDlg dlg(owner, this);
  return dlg.accepted;
}

// ----- RunApplicationDlg -------------------------------------------------------------------------

RunApplicationDlg::RunApplicationDlg() = default;

RunApplicationDlg::RunApplicationDlg(VWindow* owner, RunApplicationEvent* event)
    : VDialog(du(0, 0, 202, 90), owner, kStyle, static_cast<HFONT>(nullptr)), event_(event) {
  {
    scheduler::WaitCursor cursor;
    putText("Setup Run Application");
    programLabel = std::make_unique<VTextBox>(du(8, 6, 60, 8), this, "Program");
    program = std::make_unique<VEditLine>(du(8, 16, 136, 12), this);
    parametersLabel = std::make_unique<VTextBox>(du(8, 34, 42, 8), this, "Parameters");
    parameters = std::make_unique<VEditLine>(du(8, 44, 136, 12), this);
    styleLabel = std::make_unique<VTextBox>(du(8, 62, 42, 8), this, "Run Style");
    // Wide enough to show "Maximized" whole beside its arrow.
    runStyle = std::make_unique<VComboBox>(du(8, 72, 62, 40), this);
    wait = std::make_unique<VCheckBox>(du(74, 73, 80, 10), this, "&Wait for Termination");
    okButton = std::make_unique<VPushButton>(du(156, 8, 40, 14), this, "OK", true);
    cancelButton = std::make_unique<VPushButton>(du(156, 28, 40, 14), this, "Cancel");
    browseButton = std::make_unique<VPushButton>(du(156, 48, 40, 14), this, "&Browse...");
    helpButton = std::make_unique<VPushButton>(du(156, 68, 40, 14), this, "&Help");
    okButton->uponClick(this, &RunApplicationDlg::onOk);
    cancelButton->uponClick(this, &VDialog::cancel);
    browseButton->uponClick(this, &RunApplicationDlg::onBrowse);
    helpButton->uponClick(this, &RunApplicationDlg::help);
    // Only the program field drives OK; the parameters may stay empty.
    program->uponChange(this, &RunApplicationDlg::updateOk);
    setFontForControls(dialogFont());
    loadFromEvent();
    alignWindow(owner, vcl::AlignCenter);
  }
  modal();
}

RunApplicationDlg::~RunApplicationDlg() = default;

int32_t RunApplicationDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return kHelpTopic;
}

void RunApplicationDlg::loadFromEvent() {
  program->putText(event_ ? event_->program.c_str() : "");
  parameters->putText(event_ ? event_->parameters.c_str() : "");
  runStyle->clearList();
  // The list position is the stored value: strings 2260, 2261 and 2262 become items 0, 1 and 2,
  // the numbers kept in runStyle. Reordering them would change what existing events mean.
  for (unsigned i = 0; i < 3; ++i) runStyle->appendString(app::idText(kIdsRunStyles + i).c_str());
  runStyle->selectItem(event_ ? event_->runStyle : 0);
  // Without an event the box starts checked; with one, a non-zero value checks it.
  wait->check(!event_ || event_->waitForExit != 0);
  updateOk();
}

void RunApplicationDlg::updateOk(VEditBox*) { okButton->enable(!program->getText().str().empty()); }

bool RunApplicationDlg::ok(VButton* button) { return onOk(button); }

bool RunApplicationDlg::onOk(VButton*) {
  if (program->getText().str().empty()) return true;
  if (event_) {
    event_->program = program->getText().str();
    event_->parameters = parameters->getText().str();
    // A combo box with nothing selected gives a negative index, which is stored as 0, the first
    // style.
    event_->runStyle = std::max(0, runStyle->selectedItem());
    event_->waitForExit = wait->isChecked() ? 1 : 0;
  }
  accepted = 1;
  setModalResult(1);
  endModal();
  return true;
}

// The typed path is split so that the file dialog can open on its folder and name. The filter is
// one text, the description and the pattern joined by a bar. The choice goes into its own variable
// and reaches the field only when the dialog reports success.
void RunApplicationDlg::onBrowse(VButton*) {
  const VPathString typed(program->getText().str());
  VString directory, name;
  typed.directoryOf(directory);
  typed.nameOf(name);
  const std::string filter = app::idText(kIdsFilterName) + "|" + app::idText(kIdsFilterPattern);
  VPathString chosen;
  if (VFileSelect::openCommonDlg(this, chosen, directory.gets(), name.gets(), filter.c_str(), nullptr))
    program->putText(chosen.gets());
  // Called directly, so OK matches the field even if putText() reports no change.
  updateOk();
}

void RunApplicationDlg::help(VButton*) {
  if (notifier) notifier->help(this);
}

int16_t RunApplicationEvent::edit(VWindow* owner) {
  RunApplicationDlg dlg(owner, this);
  return dlg.accepted;
}
