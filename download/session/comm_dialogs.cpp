/*
 * Each dialog's constructor builds the controls, connects their handlers, loads the current values
 * and then enters the modal loop, so the dialog has closed by the time the object is constructed.
 * Edits reach the ServiceList or Service only in onOk, and cancelling leaves them as they were.
 * ModemDlg opens the line in probe and talks to the modem in onTest and onSetUp; a Cancel during
 * those is noted in closeRequested, and the running handler closes the dialog when it can.
 * LookUpDlg opens the service module afresh for each list fill and closes it again before
 * returning.
 */
#include "download/session/comm_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "download/terminal/terminal.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/wait.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/windows/billboard.h"

VCL_REGISTER(CommunicationDefaultsDlg, VDialog);
VCL_REGISTER(ModemDlg, VDialog);
VCL_REGISTER(LookUpDlg, VDialog);

using app::idText;

namespace {

constexpr uint32_t kStyle = vcl::StyleCaption | vcl::StyleCloseBox | vcl::StyleModalFrame;
// First ids of string blocks that fillFromIds reads consecutively, for example 2250 to 2253 for
// the ports. The strings must stay in the order of the stored values, because only the item index
// is saved.
constexpr unsigned kIdsPorts = 2250, kIdsDataBits = 2275, kIdsStopBits = 2280, kIdsParity = 2285, kIdsFlow = 2290;
constexpr unsigned kIdsLineCaption = 2100, kIdsCheckModem = 4104, kIdsNoModem = 4105, kIdsReportCaption = 4108;
constexpr unsigned kIdsInitFailed = 4115, kIdsInitFailed2 = 4116, kIdsCommandsFailed = 4117, kIdsModemReady = 4119;
constexpr unsigned kIdsReadyCaption = 4120, kIdsReset = 4124, kIdsNoCompression = 4125, kIdsNormalMode = 4126;
constexpr unsigned kIdsAutoReliable = 4127, kIdsDcdOn = 4128, kIdsCarrierTime = 4129, kIdsCommandsFailed2 = 4130;
constexpr unsigned kIdsModemOnPort = 4134, kIdsSilentAsk = 4185, kIdsAreaCodeAsk = 5407;
// Two parallel blocks: code 7200 + k belongs to name 7265 + k. With 64 entries the codes end at
// 7263, just short of the names.
constexpr unsigned kIdsNetCodes = 7200, kIdsNetNames = 7265;
constexpr int kNetworks = 64;
// The position of a letter is also its item in the parity box: 'N' is 0 and 'E' is 2.
constexpr const char* kParities = "NOEMS";

VFrame du(float x, float y, float w, float h) { return VFrame(x, y, w, h, VFrame::DialogUnits); }

// Shared by all ModemDlg instances and cleared together in disconnect. The last two mark a running
// onTest or onSetUp: they block a second start and make onCancel postpone the closing.
bool g_modemOpen = false, g_testing = false, g_settingUp = false;
Service* g_lookUpService = nullptr;

// A field that fills its whole array has no terminator, so the length search stops at size.
std::string fixed(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Copies at most size - 1 bytes over zeroed memory, so the field stays terminated; size must be at
// least 1. An 8-byte field keeps 7 characters of a longer text.
void copyField(char* out, size_t size, const std::string& text) {
  std::memset(out, 0, size);
  std::memcpy(out, text.data(), std::min(text.size(), size - 1));
}

std::string textOf(const VWindow* w) { return w ? const_cast<VWindow*>(w)->getText().str() : std::string(); }

}  // namespace

namespace session {

// 9600 gives 2. An unlisted speed such as 4800 gives 0, which callers can't tell from a real 1200.
int speedIndex(int32_t baudRate) {
  for (int i = 0; i < kLineSpeedCount; ++i)
    if (kLineSpeeds[i] == baudRate) return i;
  return 0;
}

// Codes count from 1, so code 8 gives "14400". The table is separate from kLineSpeeds and the two
// indexes don't match.
std::string speedCodeText(int code) {
  static const char* texts[] = {"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "28800", "33600", "57600"};
  return code >= 1 && code <= 12 ? texts[code - 1] : "";
}

// Codes 4 and 8 give "1200-14400"; equal codes give a single speed.
std::string speedRangeText(int lowest, int highest) {
  std::string s = speedCodeText(lowest);
  if (highest != lowest) s += "-" + speedCodeText(highest);
  return s;
}

// The scan ends at the first empty code string, so the ids must be filled without gaps. An unknown
// code is cut to 40 characters.
std::string networkDisplayName(const std::string& code) {
  for (int k = 0; k < kNetworks; ++k) {
    const std::string c = idText(kIdsNetCodes + static_cast<unsigned>(k));
    if (c.empty()) break;
    if (c == code) return idText(kIdsNetNames + static_cast<unsigned>(k));
  }
  return code.substr(0, 40);
}

// An unlisted name is returned unchanged, which reverses what networkDisplayName does with a code
// it doesn't know.
std::string networkCodeOf(const std::string& displayName) {
  for (int k = 0; k < kNetworks; ++k) {
    const std::string c = idText(kIdsNetCodes + static_cast<unsigned>(k));
    if (c.empty()) break;
    if (idText(kIdsNetNames + static_cast<unsigned>(k)) == displayName) return c;
  }
  return displayName;
}

void fillFromIds(VComboBox* box, unsigned firstId, unsigned count) {
  box->clearList();
  for (unsigned i = 0; i < count; ++i) box->appendString(idText(firstId + i).c_str());
}

}  // namespace session

// ----- CommunicationDefaultsDlg ------------------------------------------------------------------

CommunicationDefaultsDlg::CommunicationDefaultsDlg() = default;

// list_ stays null when neither the argument nor theList() supplies a list; the dialog then opens
// with no values loaded and OK stores none. Loading has to come before modal(), which holds the
// constructor until the dialog ends.
CommunicationDefaultsDlg::CommunicationDefaultsDlg(VWindow* parent, ServiceList* list)
    : VDialog(du(0, 0, 200, 118), parent, kStyle, static_cast<HFONT>(nullptr)),
      list_(list ? list : ServiceList::theList()) {
  putText("Communication Defaults");
  const char* names[6] = {"Port:", "Speed:", "Parity:", "Data bits:", "Stop bits:", "Flow control:"};
  // Labels and boxes are paired by index, so both arrays must keep the same order. Rows lie 17
  // units apart: the third starts at y = 42.
  std::unique_ptr<VComboBox>* boxes[6] = {&portBox, &speedBox, &parityBox, &dataBitsBox, &stopBitsBox, &flowBox};
  for (int i = 0; i < 6; ++i) {
    const float y = 8.0f + 17.0f * static_cast<float>(i);
    labels[i] = std::make_unique<VTextBox>(du(8, y + 2, 52, 9), this, names[i]);
    *boxes[i] = std::make_unique<VComboBox>(du(62, y, 76, 80), this);
  }
  okButton = std::make_unique<VPushButton>(du(150, 8, 42, 14), this, "OK", true);
  cancelButton = std::make_unique<VPushButton>(du(150, 26, 42, 14), this, "Cancel");
  helpButton = std::make_unique<VPushButton>(du(150, 44, 42, 14), this, "&Help");
  okButton->uponClick(this, &CommunicationDefaultsDlg::onOk);
  cancelButton->uponClick(this, &VDialog::cancel);
  helpButton->uponClick(this, &CommunicationDefaultsDlg::help);
  setFontForControls(dialogFont());

  for (int32_t speed : session::kLineSpeeds) speedBox->appendString(std::to_string(speed).c_str());
  session::fillFromIds(portBox.get(), kIdsPorts, 4);
  session::fillFromIds(parityBox.get(), kIdsParity, 5);
  session::fillFromIds(dataBitsBox.get(), kIdsDataBits, 4);
  session::fillFromIds(stopBitsBox.get(), kIdsStopBits, 3);
  session::fillFromIds(flowBox.get(), kIdsFlow, 3);
  if (list_) {
    speedBox->selectItem(session::speedIndex(list_->baudRate));
    // Ports are stored from 1 and items count from 0: port 3 selects item 2, and a port above 4
    // shows as the last item.
    portBox->selectItem(std::clamp(list_->port - 1, 0, 3));
    const char* p = std::strchr(kParities, list_->parity);
    // strchr also matches the terminating zero, at offset 5, so a parity of 0 is tested separately
    // and falls back to item 0.
    parityBox->selectItem(p && list_->parity ? static_cast<int>(p - kParities) : 0);
    // Data bits 5 to 8 map to items 0 to 3, while stop bits and flow control are stored as the
    // item index itself.
    dataBitsBox->selectItem(std::clamp(list_->dataBits - 5, 0, 3));
    stopBitsBox->selectItem(std::clamp<int>(list_->stopBits, 0, 2));
    flowBox->selectItem(std::clamp<int>(list_->flowControl, 0, 2));
  }
  alignWindow(parent, vcl::AlignCenter);
  modal();
}

CommunicationDefaultsDlg::~CommunicationDefaultsDlg() = default;

int32_t CommunicationDefaultsDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return kHelpContext;
}

bool CommunicationDefaultsDlg::ok(VButton* button) { return onOk(button); }

bool CommunicationDefaultsDlg::onOk(VButton*) {
  if (!okButton->isEnabled()) return true;
  accepted = 1;
  if (list_) {
    // The lower bounds here and below turn a negative index, as for an empty selection, into the
    // first item. The offsets undo those of the constructor: item 2 becomes port 3, and data bits
    // item 3 becomes 8.
    list_->baudRate = session::kLineSpeeds[std::clamp(speedBox->selectedItem(), 0, session::kLineSpeedCount - 1)];
    list_->port = static_cast<int16_t>(std::max(0, portBox->selectedItem()) + 1);
    list_->parity = kParities[std::clamp(parityBox->selectedItem(), 0, 4)];
    list_->dataBits = static_cast<int16_t>(std::max(0, dataBitsBox->selectedItem()) + 5);
    list_->stopBits = static_cast<int16_t>(std::max(0, stopBitsBox->selectedItem()));
    list_->flowControl = static_cast<int16_t>(std::max(0, flowBox->selectedItem()));
  }
  setModalResult(1);
  endModal();
  return true;
}

void CommunicationDefaultsDlg::help(VButton*) {
  if (notifier) notifier->help(this);
}

// ----- ModemDlg ----------------------------------------------------------------------------------

ModemDlg::ModemDlg() = default;

// Without a service no terminal is made; probe, onTest and onSetUp then return early, but the
// dialog still opens.
ModemDlg::ModemDlg(VWindow* parent, Service* service)
    : VDialog(du(0, 0, 300, 214), parent, kStyle, static_cast<HFONT>(nullptr)), service_(service) {
  putText("Modem Setup");
  g_modemOpen = true;
  const char* names[4] = {"Initialize:", "Dial prefix:", "Dial suffix:", "Hang up:"};
  std::unique_ptr<VEditLine>* edits[4] = {&initEdit, &prefixEdit, &suffixEdit, &hangupEdit};
  for (int i = 0; i < 4; ++i) {
    const float y = 8.0f + 15.0f * static_cast<float>(i);
    labels[i] = std::make_unique<VTextBox>(du(8, y + 2, 44, 9), this, names[i]);
    *edits[i] = std::make_unique<VEditLine>(du(54, y, 110, 12), this);
  }
  modeGroup = std::make_unique<VExclusiveGroup>(du(170, 4, 76, 60), this, "Mode");
  // The radios are the dialog's own controls that join the group.
  defaultRadio = std::make_unique<VRadioButton>(du(176, 14, 66, 10), this, "Default");
  noCompressionRadio = std::make_unique<VRadioButton>(du(176, 26, 66, 10), this, "No compression");
  normalRadio = std::make_unique<VRadioButton>(du(176, 38, 66, 10), this, "Normal");
  reliableRadio = std::make_unique<VRadioButton>(du(176, 50, 66, 10), this, "Auto reliable");
  // The order of adding matters: fill, onTest and onOk count on selections 0 to 3 meaning default,
  // no compression, normal and auto reliable.
  for (VRadioButton* r : {defaultRadio.get(), noCompressionRadio.get(), normalRadio.get(), reliableRadio.get()})
    modeGroup->addButton(r);
  dtrBox = std::make_unique<VCheckBox>(du(8, 70, 80, 10), this, "Hang up with DTR");
  resetBox = std::make_unique<VCheckBox>(du(92, 70, 50, 10), this, "Reset");
  dcdBox = std::make_unique<VCheckBox>(du(146, 70, 50, 10), this, "DCD on");
  carrierBox = std::make_unique<VCheckBox>(du(200, 70, 70, 10), this, "Carrier time");
  okButton = std::make_unique<VPushButton>(du(252, 6, 42, 14), this, "OK", true);
  cancelButton = std::make_unique<VPushButton>(du(252, 22, 42, 14), this, "Cancel");
  testButton = std::make_unique<VPushButton>(du(252, 38, 42, 14), this, "&Test");
  setUpButton = std::make_unique<VPushButton>(du(252, 54, 42, 14), this, "&Set Up");
  helpButton = std::make_unique<VPushButton>(du(252, 86, 42, 14), this, "&Help");
  okButton->uponClick(this, &ModemDlg::onOk);
  cancelButton->uponClick(this, &ModemDlg::onCancel);
  testButton->uponClick(this, &ModemDlg::onTest);
  setUpButton->uponClick(this, &ModemDlg::onSetUp);
  helpButton->uponClick(this, &ModemDlg::help);
  setFontForControls(dialogFont());
  if (service_) {
    // The terminal takes a pixel frame, so dialog units are converted by hand: a quarter of the
    // base width and an eighth of the base height each. With base units of 8 by 16 the corner
    // falls at 16, 168.
    const SIZE unit = baseUnits();
    const int x = 8 * unit.cx / 4, y = 84 * unit.cy / 8;
    terminal_ = std::make_unique<Terminal>(VFrame::pixels(x, y, 236 * unit.cx / 4, 124 * unit.cy / 8), this, service_, 0);
    terminal_->takeFocus();
  }
  alignWindow(parent, vcl::AlignCenter);
  // The window is shown before the modal loop because probe may wait three times 1500 ms and may
  // raise a message box.
  show();
  probe();
  fill();
  // A Cancel handled during probe may already have run finish, whose endModal came before any loop
  // existed. Entering modal now would leave a dialog without a terminal that ignores Cancel.
  if (!finished_) modal();
}

// finish has normally disconnected by now; this covers a dialog destroyed in some other way, which
// would otherwise keep g_modemOpen set.
ModemDlg::~ModemDlg() {
  if (!finished_) disconnect();
}

bool ModemDlg::anyOpen() { return g_modemOpen; }

int32_t ModemDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return kHelpContext;
}

// modemSilent starts at 1 and is cleared only by an "OK" to one of three tries. A line that can't
// be opened therefore also counts as silent, and onTest and onSetUp ask before going on.
void ModemDlg::probe() {
  modemSilent = 1;
  closeRequested = 0;
  if (!terminal_ || terminal_->openLine() != 1) return;  // no probe and no message
  bool answered = false;
  for (int i = 0; i < 3 && !answered; ++i) {
    terminal_->sendString("AT\r\n");
    answered = terminal_->waitForString("OK", 1500) == 1;
  }
  if (!answered) {
    const std::string text = app::formatMessage(idText(kIdsNoModem) + idText(kIdsCheckModem), {app::fmt::arg(service_->port)});
    MsgBoxCaptionId(0x30, this, kIdsLineCaption, "%s", text.c_str());
    terminal_->logLine(text);
    return;
  }
  modemSilent = 0;
  terminal_->logLine(idText(kIdsModemOnPort) + std::to_string(service_->port) + "\r\n");
}

void ModemDlg::fill() {
  if (!service_) return;
  initEdit->putText(service_->modemInit.c_str());
  prefixEdit->putText(service_->dialPrefix.c_str());
  suffixEdit->putText(service_->dialSuffix.c_str());
  hangupEdit->putText(service_->hangupString.c_str());
  dtrBox->check(service_->dtrHangup != 0);
  // The first flag set wins, so a service with both modemNoCompression and modemNormalMode shows
  // 1. With none set, -1 is passed to select.
  const int mode = service_->modemDefaultMode      ? 0
                   : service_->modemNoCompression ? 1
                   : service_->modemNormalMode    ? 2
                   : service_->modemAutoReliable  ? 3
                                                  : -1;
  modeGroup->select(mode);
  resetBox->check(service_->modemReset != 0);
  dcdBox->check(service_->modemDcdOn != 0);
  carrierBox->check(service_->modemCarrierTime != 0);
}

// Cancel is left out because it has to stay usable while a test or set-up runs.
void ModemDlg::enableButtons(bool on) {
  for (VPushButton* b : {testButton.get(), setUpButton.get(), okButton.get(), helpButton.get()}) b->enable(on);
}

// Needs a live terminal_. True only when "OK" arrives within waitMs, so an error reply and silence
// both count as failure.
bool ModemDlg::command(const std::string& text, uint32_t waitMs) {
  terminal_->sendModemString(text.c_str(), 0, 0);
  terminal_->sendChar('\r');
  return terminal_->waitForString("OK", waitMs) == 1;
}

// The yield lets a waiting Cancel click be handled before the flag is read. On false, finish has
// already destroyed terminal_, so the caller must return at once without touching it.
bool ModemDlg::stepGoesOn() {
  platform::waitWithYield(0);
  if (!closeRequested) return true;
  g_testing = false;
  g_settingUp = false;
  finish();
  return false;
}

// Sends the settings shown in the controls, not those stored in the service, so they can be tried
// before OK. A failed step doesn't end the test; failures are collected for one report.
void ModemDlg::onTest(VButton*) {
  if (g_testing || !terminal_) return;
  // Asked before anything is disabled, so a refusal needs no clean-up.
  if (modemSilent && MsgBoxCaptionId(0x34, this, kIdsLineCaption, "%s", idText(kIdsSilentAsk).c_str()) != MSGBOX_YES)
    return;
  enableButtons(false);
  cancelButton->enable(true);
  status_ = std::make_unique<BillBoard>(terminal_.get(), "Testing Modem Setup...", 1, 0x448, 0x80);
  g_testing = true;
  terminal_->cancel(0);
  bool resetFailed = false, initFailed = false, carrierFailed = false, dcdFailed = false, modeFailed = false;
  if (resetBox->isChecked()) {
    bool ok = false;
    for (int i = 0; i < 2 && !ok && !closeRequested; ++i) {
      terminal_->sendString("ATZ\r");
      ok = terminal_->waitForString("OK", 2000) == 1;
    }
    // A Cancel may end the loop early and set this too, but stepGoesOn then returns before
    // anything is reported.
    resetFailed = !ok;
    if (!stepGoesOn()) return;
  }
  initFailed = !command(textOf(initEdit.get()), 3000);
  if (!stepGoesOn()) return;
  if (carrierBox->isChecked()) {
    carrierFailed = !command("ATS9=1", 2000);
    if (!stepGoesOn()) return;
  }
  if (dcdBox->isChecked()) {
    dcdFailed = !command("AT&C0", 2000);
    if (!stepGoesOn()) return;
  }
  // Read once, so the report names the mode that was sent even if the selection changes during the
  // wait.
  const int mode = modeGroup->selection();
  if (mode != 0) {
    // Mode 0 sends nothing and leaves the modem as the initialize string set it. Mode 3 sends
    // AT\N3, mode 1 AT%C0, and every other value AT\N0.
    modeFailed = !command(mode == 3 ? "AT\\N3" : mode == 1 ? "AT%C0" : "AT\\N0", 3000);
    if (!stepGoesOn()) return;
  }
  if (!resetFailed && !initFailed && !carrierFailed && !dcdFailed && !modeFailed) {
    lastReport = idText(kIdsModemReady);
    MsgBoxCaptionId(0x30, this, kIdsReadyCaption, "%s", lastReport.c_str());
    terminal_->logLine(lastReport);
  } else {
    // An initialize failure gets its own paragraph, and the other failures follow under a common
    // heading. If reset and mode 1 fail, the text is that heading, a line break, then the
    // no-compression and reset strings.
    std::string text;
    if (initFailed) text += idText(kIdsInitFailed) + idText(kIdsInitFailed2);
    if (resetFailed || carrierFailed || dcdFailed || modeFailed) {
      if (initFailed) text += "\r\n\r\n";
      text += idText(kIdsCommandsFailed) + idText(kIdsCommandsFailed2) + "\r\n";
      if (modeFailed) text += idText(mode == 3 ? kIdsAutoReliable : mode == 1 ? kIdsNoCompression : kIdsNormalMode);
      if (resetFailed) text += idText(kIdsReset);
      if (dcdFailed) text += idText(kIdsDcdOn);
      if (carrierFailed) text += idText(kIdsCarrierTime);
    }
    lastReport = text;
    MsgBoxCaptionId(0x30, this, kIdsReportCaption, "%s", text.c_str());
    terminal_->logLine(text);
  }
  closeStatus();
  g_testing = false;
  enableButtons(true);
}

// checkModem does the whole set-up in one call, so there are no steps to check between. A Cancel
// during it only sets closeRequested, which is acted on once the call has returned.
void ModemDlg::onSetUp(VButton*) {
  if (g_settingUp || !terminal_) return;
  enableButtons(false);
  if (modemSilent && MsgBoxCaptionId(0x34, this, kIdsLineCaption, "%s", idText(kIdsSilentAsk).c_str()) != MSGBOX_YES) {
    enableButtons(true);
    return;
  }
  g_settingUp = true;
  terminal_->cancel(0);
  terminal_->checkModem();
  g_settingUp = false;
  if (closeRequested) finish();
  else enableButtons(true);
}

// Both virtual entries lead to onCancel, so closing the window is postponed during a test just as
// the button is.
bool ModemDlg::cancel(VButton* button) { return onCancel(button); }
bool ModemDlg::close() { return onCancel(nullptr); }

bool ModemDlg::onCancel(VButton*) {
  if (finished_) return true;
  okButton->enable(false);
  cancelButton->enable(false);
  helpButton->enable(false);
  closeStatus();
  if (terminal_) terminal_->cancel(1);
  closeRequested = 1;
  // While onTest or onSetUp is still on the stack, finish would destroy the terminal they are
  // using. They call it themselves once they see closeRequested.
  if (!g_testing && !g_settingUp) finish();
  return true;
}

bool ModemDlg::ok(VButton* button) { return onOk(button); }

bool ModemDlg::onOk(VButton*) {
  // ok can arrive without a click on the button, so this also keeps it out while a test has the
  // buttons disabled.
  if (finished_ || !okButton->isEnabled()) return true;
  if (service_) {
    service_->modemInit = textOf(initEdit.get());
    service_->dialPrefix = textOf(prefixEdit.get());
    service_->dialSuffix = textOf(suffixEdit.get());
    service_->hangupString = textOf(hangupEdit.get());
    service_->dtrHangup = dtrBox->isChecked() ? 1 : 0;
    const int mode = modeGroup->selection();
    // The four flags are rewritten together, so at most one is set afterwards, whatever
    // combination the service held before.
    service_->modemDefaultMode = mode == 0;
    service_->modemNoCompression = mode == 1;
    service_->modemNormalMode = mode == 2;
    service_->modemAutoReliable = mode == 3;
    service_->modemReset = resetBox->isChecked() ? 1 : 0;
    service_->modemDcdOn = dcdBox->isChecked() ? 1 : 0;
    service_->modemCarrierTime = carrierBox->isChecked() ? 1 : 0;
  }
  setModalResult(1);
  finish();
  return true;
}

void ModemDlg::help(VButton*) {
  if (notifier) notifier->help(this);
}

void ModemDlg::closeStatus() { status_.reset(); }

// The common way out for OK and Cancel. finished_ is set first so that a second call made during
// the disconnect returns at once.
void ModemDlg::finish() {
  if (finished_) return;
  finished_ = true;
  // The status board has the terminal as its parent, so it must go before disconnect destroys the
  // terminal.
  closeStatus();
  disconnect();
  endModal();
}

// The order is hang up, close the line, then destroy the terminal. The dialog is disabled
// meanwhile to keep clicks from reaching handlers that use terminal_, and its former state is
// restored afterwards.
void ModemDlg::disconnect() {
  if (terminal_) {
    BillBoard board(this, "Disconnecting Modem...", 1, 0x448, 0x80);
    const bool wasEnabled = isEnabled();
    enableBool(false);
    if (terminal_->lineOpen()) {
      terminal_->cancel(0);
      if (terminal_->isConnected()) terminal_->hangUp();
      terminal_->closeLine();
    }
    terminal_.reset();
    enableBool(wasEnabled);
  }
  // Cleared even without a terminal, otherwise anyOpen would stay true after a dialog that had no
  // service.
  g_modemOpen = g_testing = g_settingUp = false;
}

// ----- LookUpDlg ---------------------------------------------------------------------------------

LookUpDlg::LookUpDlg() = default;

LookUpDlg::LookUpDlg(VWindow* parent, Service* service, const std::string& moduleDirectory)
    : VDialog(du(0, 0, 220, 128), parent, kStyle, static_cast<HFONT>(nullptr)), service_(service) {
  directory_ = moduleDirectory;
  if (directory_.empty() && ServiceList::theList()) directory_ = ServiceList::theList()->directory();
  g_lookUpService = service;
  putText("Look Up Access Numbers");
  labels[0] = std::make_unique<VTextBox>(du(8, 10, 40, 9), this, "Area code:");
  areaCode = std::make_unique<VEditLine>(du(52, 8, 40, 12), this);
  labels[1] = std::make_unique<VTextBox>(du(8, 28, 40, 9), this, "Location:");
  locations = std::make_unique<VComboBox>(du(52, 26, 112, 80), this);
  labels[2] = std::make_unique<VTextBox>(du(8, 46, 40, 9), this, "Numbers:");
  numbers = std::make_unique<VListBox>(du(52, 44, 112, 76), this);
  okButton = std::make_unique<VPushButton>(du(172, 8, 42, 14), this, "OK", true);
  cancelButton = std::make_unique<VPushButton>(du(172, 26, 42, 14), this, "Cancel");
  okButton->uponClick(this, &LookUpDlg::onOk);
  cancelButton->uponClick(this, &LookUpDlg::onCancel);
  setFontForControls(dialogFont());
  numbers->setTabStops({60});
  // The first fill runs before the change handlers are attached and fills both lists itself. If
  // the module can't be opened it sets closing_, and the modal loop below is skipped.
  fillLocations();
  areaCode->uponChange(this, &LookUpDlg::fillLocations);
  locations->uponChange(this, &LookUpDlg::fillNumbers);
  alignWindow(parent, vcl::AlignCenter);
  if (!closing_) modal();
  g_lookUpService = nullptr;
}

LookUpDlg::~LookUpDlg() {
  if (g_lookUpService == service_) g_lookUpService = nullptr;
}

Service* LookUpDlg::heldService() { return g_lookUpService; }

// On true the caller owns the open table and must close it. On false the table is already closed
// and the dialog is ending, so the caller just returns.
bool LookUpDlg::openModule(ServiceModuleTable* table) {
  if (service_ && openServiceModule(directory_, service_, table) && table->GetInformation) return true;
  closeServiceModule(table);
  failAndClose();
  return false;
}

void LookUpDlg::failAndClose() {
  cancelled = 1;
  closing_ = true;
  // During construction there is no modal loop to end yet; closing_ alone then keeps it from
  // starting.
  if (isModal()) endModal();
}

// Reads the module's entries in blocks of up to 16 and stops on a result other than 1 or an empty
// block. The limit of 10000 calls ends the loop for a module that never reports an end.
void LookUpDlg::fillLocations(VEditBox*) {
  if (closing_) return;
  const std::string area = textOf(areaCode.get());
  ServiceModuleTable table;
  if (!openModule(&table)) return;
  AccessNumberEntry entries[16] = {};
  InformationRequest request{};
  request.serviceId = static_cast<int16_t>(service_->serviceId);
  request.state = 0;
  request.allLocations = area.empty() ? 1 : 0;
  request.entries = entries;
  locations->clearList();
  numbers->clearList();
  std::string lastLocation, lastNetwork;
  bool added = false;
  for (int calls = 0; calls < 10000; ++calls) {
    // count goes both ways: the room offered before the call, the entries delivered after it. It
    // must be set again each time, or a short block would shrink the next one.
    request.count = 16;
    if (table.GetInformation(&request, 0) != 1 || request.count <= 0) break;
    // The bound keeps a count above 16 from reading past the array.
    for (int i = 0; i < std::min(request.count, 16); ++i) {
      const AccessNumberEntry& e = entries[i];
      const std::string location = fixed(e.location, sizeof e.location), network = fixed(e.network, sizeof e.network);
      if (!area.empty()) {
        const std::string phone = fixed(e.phone, sizeof e.phone);
        // The area code is the part before the first dash or space: "206-555-0100" gives "206". A
        // number with neither is compared whole.
        if (phone.substr(0, phone.find_first_of("- ")) != area) continue;
        // Only neighbouring repeats are dropped, so a location whose numbers come in a row is
        // listed once. added keeps the first entry from matching the empty starting values.
        if (added && location == lastLocation && network == lastNetwork) continue;
      }
      // fillNumbers takes this text apart again at the comma, so the two formats must change
      // together. A network starting with '*' is left out and the location stands alone.
      const std::string line = !network.empty() && network[0] == '*'
                                   ? location
                                   : location + ", " + session::networkDisplayName(network);
      locations->appendString(line.c_str());
      lastLocation = location;
      lastNetwork = network;
      added = true;
    }
  }
  closeServiceModule(&table);
  locations->selectItem(0);
  // Called directly because the change handler isn't attached during the first fill. The module
  // was closed above since fillNumbers opens it again.
  fillNumbers();
}

void LookUpDlg::fillNumbers(VComboBox*) {
  if (closing_) return;
  ServiceModuleTable table;
  if (!openModule(&table)) return;
  AccessNumberEntry entries[16] = {};
  InformationRequest request{};
  request.serviceId = static_cast<int16_t>(service_->serviceId);
  request.entries = entries;
  VString* chosen = locations->selectedString();
  const std::string line = chosen ? chosen->str() : std::string();
  // The selected string belongs to the caller, and a null one is harmless to delete.
  delete chosen;
  // "Denver, Net A" gives location "Denver" and name "Net A", which is turned back into its code;
  // the 2 skips the comma and the space. Without a comma the network is sent as "*".
  const size_t comma = line.find(',');
  if (comma == std::string::npos) {
    copyField(request.location, sizeof request.location, line);
    copyField(request.network, sizeof request.network, "*");
  } else {
    copyField(request.location, sizeof request.location, line.substr(0, comma));
    const std::string shown = line.size() > comma + 2 ? line.substr(comma + 2) : std::string();
    copyField(request.network, sizeof request.network, session::networkCodeOf(shown));
  }
  numbers->clearList();
  for (int calls = 0; calls < 10000; ++calls) {
    request.count = 16;
    if (table.GetInformation(&request, 0) != 1 || request.count <= 0) break;
    for (int i = 0; i < std::min(request.count, 16); ++i) {
      const AccessNumberEntry& e = entries[i];
      // The tab lines the speeds up at the list's tab stop and marks where onOk cuts the number
      // off.
      const std::string text = fixed(e.phone, sizeof e.phone) + "\t" + session::speedRangeText(e.lowestSpeed, e.highestSpeed);
      numbers->appendString(text.c_str());
    }
  }
  closeServiceModule(&table);
  numbers->selectItem(0);
}

bool LookUpDlg::ok(VButton* button) { return onOk(button); }
bool LookUpDlg::cancel(VButton* button) { return onCancel(button); }

bool LookUpDlg::onOk(VButton*) {
  VString* chosen = numbers->selectedString();
  std::string number = chosen ? chosen->str() : std::string();
  delete chosen;
  // Without a tab, find returns the largest size_t and the limit of 29 applies. With "1-" in front
  // that makes 31 characters, the most dialString keeps.
  number = number.substr(0, std::min<size_t>(number.find('\t'), 29));
  // An 800 number gets the "1-" without a question. For others, Yes drops the first four
  // characters, so "206-555-0100" becomes "555-0100"; any other answer gives "1-206-555-0100".
  if (number.rfind("800", 0) == 0) {
    dialString = "1-" + number;
  } else {
    const MsgBoxResult r =
        MsgBoxText(4, nullptr, app::applicationTitle().c_str(), "%s", idText(kIdsAreaCodeAsk).c_str());
    dialString = r == MSGBOX_YES ? (number.size() > 4 ? number.substr(4) : std::string()) : "1-" + number;
  }
  dialString = dialString.substr(0, 31);
  g_lookUpService = nullptr;
  setModalResult(1);
  endModal();
  return true;
}

// dialString stays empty here, and cancelled is set just as after a module failure, so a caller
// can treat both alike.
bool LookUpDlg::onCancel(VButton*) {
  cancelled = 1;
  g_lookUpService = nullptr;
  setModalResult(0);
  endModal();
  return true;
}
