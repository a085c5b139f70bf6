/*
 * Lets the user pick a data service and edit its settings in modal dialogs. The constructors of
 * the two main dialogs build the controls, fill them and run the modal loop, so a caller reads the
 * outcome as soon as construction returns: the chosen names through its own string pointers,
 * edited values in the Service object, and a changed flag. The selection dialog opens the setup
 * dialog, which in turn opens the modem and look-up dialogs, and the service list is saved after a
 * setup that reports a change. Service modules are loaded just for the calls made to them and
 * released afterwards.
 */
#include "download/session/service_dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "download/session/comm_dialogs.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/module.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

VCL_REGISTER(SelectDataServiceDlg, VDialog);
VCL_REGISTER(DataServiceSetupDlg, VDialog);
VCL_REGISTER(EditServiceDlg, VDialog);
VCL_REGISTER(SpeedKeysDlg, VDialog);
VCL_REGISTER(PortDlg, VDialog);

using app::idText;

namespace {

constexpr uint32_t kStyle = vcl::StyleCaption | vcl::StyleCloseBox | vcl::StyleModalFrame;
constexpr unsigned kIdsPorts = 2250, kIdsScales = 2270, kIdsNeedPhone = 2107;
constexpr int32_t kSelectedServiceProperty = 9;

VFrame du(float x, float y, float w, float h) { return VFrame(x, y, w, h, VFrame::DialogUnits); }

// Strips spaces only; tabs stay. Blank text returns early because substr would throw when given
// npos as its start.
std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Gives null when the module lacks the export, so callers test each pointer before use. The cast
// is unchecked: F must match the signature the module really exports.
template <class F>
F bound(HMODULE m, const char* name) {
  return reinterpret_cast<F>(GetProcAddress(m, name));
}

// A null list or one without a directory falls back to the application's folder.
std::string directoryOf(ServiceList* list) {
  if (list && !list->directory().empty()) return list->directory();
  return g_appDir.gets();
}

}  // namespace

// ----- SelectDataServiceDlg ----------------------------------------------------------------------

SelectDataServiceDlg::SelectDataServiceDlg() = default;

// A null list means the shared one. The name pointers may be null; otherwise they must stay valid
// until the dialog ends, since onOk writes through them.
SelectDataServiceDlg::SelectDataServiceDlg(VWindow* parent, std::string* name, std::string* netName, ServiceList* list)
    : VDialog(du(0, 0, 220, 112), parent, kStyle, static_cast<HFONT>(nullptr)),
      list_(list ? list : ServiceList::theList()),
      name_(name),
      netName_(netName) {
  putText("Select Data Service");
  label = std::make_unique<VTextBox>(du(8, 6, 150, 9), this, "Data services:");
  serviceList = std::make_unique<VListBox>(du(8, 16, 150, 76), this);
  optionBox = std::make_unique<VCheckBox>(du(8, 96, 150, 10), this, "Ask before each download");
  okButton = std::make_unique<VPushButton>(du(168, 8, 46, 14), this, "OK", true);
  cancelButton = std::make_unique<VPushButton>(du(168, 26, 46, 14), this, "Cancel");
  settingsButton = std::make_unique<VPushButton>(du(168, 44, 46, 14), this, "&Settings...");
  moduleButton = std::make_unique<VPushButton>(du(168, 62, 46, 14), this, "&Module...");
  helpButton = std::make_unique<VPushButton>(du(168, 80, 46, 14), this, "&Help");
  okButton->uponClick(this, &SelectDataServiceDlg::onOk);
  cancelButton->uponClick(this, &VDialog::cancel);
  settingsButton->uponClick(this, &SelectDataServiceDlg::onSettings);
  moduleButton->uponClick(this, &SelectDataServiceDlg::onModuleSetUp);
  helpButton->uponClick(this, &SelectDataServiceDlg::help);
  serviceList->uponClick(this, &SelectDataServiceDlg::onSelect);
  serviceList->uponDblClick(this, &SelectDataServiceDlg::onDoubleClick);
  setFontForControls(dialogFont());

  int chosen = 0;
  if (list_) {
    for (uint32_t i = 0; i < list_->count(); ++i) {
      Service* s = list_->at(i);
      if (!s || s->fromModule != 1) continue;
      // The size before the push is the row this service is about to get: with two rows present, a
      // match becomes row 2. Without a match the first row is selected.
      if (name_ && netName_ && s->name == *name_ && s->netName == *netName_) chosen = static_cast<int>(entries_.size());
      // The vector and the list box grow together, because selectedService() uses the row number
      // as index here. Skipped services must be left out of both.
      entries_.push_back(s);
      serviceList->appendString((s->name + " (" + s->netName + ")").c_str());
    }
  }
  if (!entries_.empty()) serviceList->selectItem(chosen);
  // Called directly so that the Settings button and the check box are set up even when the list is
  // empty.
  onSelect();
  // Set before the modal loop starts, where givenFocus() uses it to show the notice once.
  firstFocus_ = true;
  alignWindow(parent, vcl::AlignCenter);
  modal();
}

SelectDataServiceDlg::~SelectDataServiceDlg() = default;

int32_t SelectDataServiceDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return kHelpContext;
}

// Null when there is no list box yet, no selection, or a row outside the entries; callers must
// check.
Service* SelectDataServiceDlg::selectedService() const {
  const int i = serviceList ? serviceList->selectedItem() : -1;
  return i >= 0 && i < static_cast<int>(entries_.size()) ? entries_[static_cast<size_t>(i)] : nullptr;
}

// Loads the check box from the newly selected service. Only onOk writes the box back, to the
// service selected at that moment.
void SelectDataServiceDlg::onSelect(VListBox*) {
  Service* s = selectedService();
  settingsButton->enable(s != nullptr);
  if (s) optionBox->check(s->selectOption != 0);
}

void SelectDataServiceDlg::onDoubleClick(VListBox*) {
  onSelect();
  if (selectedService()) onSettings();
}

void SelectDataServiceDlg::onSettings(VButton*) {
  Service* s = selectedService();
  if (!s) return;
  // The dialog has already run and closed when this declaration completes, so changed is final on
  // the next line. The 0 lets the phone number stay blank.
  DataServiceSetupDlg setup(this, s, 0, directoryOf(list_));
  if (setup.changed && list_) list_->save();
}

// Lets the module show its own setup, then follows the service it reports as selected. A module
// file name containing a path separator is refused, as the name is joined to the service
// directory.
void SelectDataServiceDlg::onModuleSetUp(VButton*) {
  Service* s = selectedService();
  if (!s || s->moduleFile.empty() || s->moduleFile.find_first_of("/\\") != std::string::npos) return;
  HMODULE m = LoadLibrary((directoryOf(list_) + "/" + s->moduleFile).c_str());
  if (!m) return;
  auto entry = bound<DsmServiceEntry>(m, "ServiceEntry");
  auto exitFn = bound<DsmServiceExit>(m, "ServiceExit");
  auto setup = bound<DsmServiceSetup>(m, "ServiceSetup");
  auto property = bound<DsmGetProperty>(m, "GetProperty");
  // ServiceEntry comes before any other call and ServiceExit after them; a module without
  // ServiceEntry is unloaded without being called.
  if (entry) {
    int32_t major = 0, minor = 0;
    entry(4, 0, &major, &minor);
    if (setup) setup(s->serviceId);
    if (property) {
      const uint32_t r = static_cast<uint32_t>(property(-1, kSelectedServiceProperty));
      // A result with the top bit set carries no id and leaves the selection alone; a result of 7
      // looks for service id 7.
      if (!(r & 0x80000000u)) {
        const int32_t id = static_cast<int32_t>(r & 0x7fffffffu);
        for (size_t i = 0; i < entries_.size(); ++i)
          if (entries_[i]->serviceId == id && entries_[i]->name == s->name) {
            serviceList->selectItem(static_cast<int>(i));
            onSelect();
            break;
          }
      }
    }
    if (exitFn) exitFn();
  }
  // Comes last because the function pointers bound above are invalid once the module is unloaded.
  FreeLibrary(m);
}

bool SelectDataServiceDlg::ok(VButton* button) { return onOk(button); }

// With nothing selected the caller's strings stay as they were, yet the dialog still closes with
// result 1. Setting collectionService stops givenFocus() from showing its notice next time.
bool SelectDataServiceDlg::onOk(VButton*) {
  if (Service* s = selectedService()) {
    if (name_) *name_ = s->name;
    if (netName_) *netName_ = s->netName;
    s->selectOption = optionBox->isChecked() ? 1 : 0;
  }
  appSettingsArchive.collectionService = 1;
  setModalResult(1);
  endModal();
  return true;
}

bool SelectDataServiceDlg::givenFocus() {
  const bool r = VDialog::givenFocus();
  if (appSettingsArchive.collectionService == 0 && firstFocus_) {
    // Cleared before the message box opens, because focus returns to this dialog when the box
    // closes and would otherwise start the notice again.
    firstFocus_ = false;
    MsgDlgBox(this, kNoticeTemplate);
    onModuleSetUp();
  }
  return r;
}

void SelectDataServiceDlg::help(VButton*) {
  if (notifier) notifier->help(this);
}

// ----- DataServiceSetupDlg -----------------------------------------------------------------------

DataServiceSetupDlg::DataServiceSetupDlg() = default;

// The base class is built before service_ is set, so the height is chosen from the parameter.
// Connection type 2 gets the short form, 62 units instead of 130. The line controls exist only
// when dialUp() holds; elsewhere their pointers are null.
DataServiceSetupDlg::DataServiceSetupDlg(VWindow* parent, Service* service, int16_t requirePhone,
                                         const std::string& moduleDirectory)
    : VDialog(du(0, 0, 210, service && service->connectionType == 2 ? 62 : 130), parent, kStyle,
              static_cast<HFONT>(nullptr)),
      service_(service),
      requirePhone_(requirePhone),
      directory_(moduleDirectory.empty() ? directoryOf(ServiceList::theList()) : moduleDirectory) {
  if (service_) putText(("Setup - " + service_->name + " (" + service_->netName + ")").c_str());
  // Starts the scale and check box rows below the four dial-up rows, or at the top when those are
  // absent.
  const float top = dialUp() ? 70.0f : 6.0f;
  labels[0] = std::make_unique<VTextBox>(du(8, top + 2, 50, 9), this, "Price scale:");
  scaleBox = std::make_unique<VComboBox>(du(60, top, 90, 60), this);
  beepBox = std::make_unique<VCheckBox>(du(8, top + 18, 80, 10), this, "Beep on connect");
  redialBox = std::make_unique<VCheckBox>(du(8, top + 32, 80, 10), this, "Redial when busy");
  okButton = std::make_unique<VPushButton>(du(160, 6, 44, 14), this, "OK", true);
  cancelButton = std::make_unique<VPushButton>(du(160, 24, 44, 14), this, "Cancel");
  helpButton = std::make_unique<VPushButton>(du(160, 42, 44, 14), this, "&Help");
  if (dialUp()) {
    labels[1] = std::make_unique<VTextBox>(du(8, 8, 50, 9), this, "Phone number:");
    phoneEdit = std::make_unique<VEditLine>(du(60, 6, 90, 12), this);
    labels[2] = std::make_unique<VTextBox>(du(8, 24, 50, 9), this, "Time-out (s):");
    timeoutEdit = std::make_unique<VEditLine>(du(60, 22, 30, 12), this);
    labels[3] = std::make_unique<VTextBox>(du(8, 40, 50, 9), this, "Port:");
    portBox = std::make_unique<VComboBox>(du(60, 38, 90, 60), this);
    labels[4] = std::make_unique<VTextBox>(du(8, 56, 50, 9), this, "Speed:");
    speedBox = std::make_unique<VComboBox>(du(60, 54, 90, 80), this);
    modemButton = std::make_unique<VPushButton>(du(160, 70, 44, 14), this, "&Modem...");
    lookUpButton = std::make_unique<VPushButton>(du(160, 88, 44, 14), this, "&Look Up...");
    modemButton->uponClick(this, &DataServiceSetupDlg::onModem);
    lookUpButton->uponClick(this, &DataServiceSetupDlg::onLookUp);
  }
  okButton->uponClick(this, &DataServiceSetupDlg::onOk);
  cancelButton->uponClick(this, &VDialog::cancel);
  helpButton->uponClick(this, &DataServiceSetupDlg::help);
  setFontForControls(dialogFont());

  if (service_) {
    if (dialUp()) {
      phoneEdit->putText(service_->phoneNumber.c_str());
      timeoutEdit->putText(std::to_string(service_->connectTimeout).c_str());
      // Rows must keep the order of kLineSpeeds, since takeLine() uses the selected row as an
      // index into that table.
      for (int32_t speed : session::kLineSpeeds) speedBox->appendString(std::to_string(speed).c_str());
      speedBox->selectItem(session::speedIndex(service_->baudRate));
      session::fillFromIds(portBox.get(), kIdsPorts, 4);
      // Ports count from 1 and rows from 0: port 3 selects row 2, while port 0 is clamped to row 0
      // and port 9 to row 3.
      portBox->selectItem(std::clamp<int>(service_->port - 1, 0, 3));
    }
    beepBox->check(service_->beepOnConnect != 0);
    redialBox->check(service_->redialOnBusy != 0);
    session::fillFromIds(scaleBox.get(), kIdsScales, 4);
    scaleBox->selectItem(std::clamp(service_->scaleCode - 1, 0, 3));
  }
  // For type 2 OK is available at once; other services wait for onChange() to enable it.
  okButton->enable(service_ && service_->connectionType == 2);
  // Change handlers are attached after the fields are filled, so loading the stored values cannot
  // count as an edit.
  for (VComboBox* b : {scaleBox.get(), portBox.get(), speedBox.get()})
    if (b) b->uponChange(this, &DataServiceSetupDlg::onChange);
  for (VEditLine* e : {phoneEdit.get(), timeoutEdit.get()})
    if (e) e->uponChange(this, &DataServiceSetupDlg::onChange);
  for (VCheckBox* c : {beepBox.get(), redialBox.get()}) c->uponClick(this, &DataServiceSetupDlg::onChange);

  if (lookUpButton) {
    // Offered only when the module has at least one access number.
    bool any = false;
    ServiceModuleTable table;
    if (service_ && openServiceModule(directory_, service_, &table) && table.GetInformation) {
      AccessNumberEntry entry{};
      InformationRequest request{};
      // Room for a single entry is enough, as only the existence of a number matters; count is
      // read again after the call.
      request.count = 1;
      request.serviceId = static_cast<int16_t>(service_->serviceId);
      request.allLocations = 1;
      request.entries = &entry;
      any = table.GetInformation(&request, 0) == 1 && request.count > 0;
    }
    // Runs whether or not the module opened, as it does in the destructor.
    closeServiceModule(&table);
    lookUpButton->enable(any);
  }
  alignWindow(parent, vcl::AlignCenter);
  modal();
}

DataServiceSetupDlg::~DataServiceSetupDlg() {
  // The module hears that its service's settings may have changed.
  if (!service_) return;
  ServiceModuleTable table;
  if (openServiceModule(directory_, service_, &table) && table.GetInformation) {
    // Count and entries stay zero, so no room for numbers is offered. This call is made after
    // Cancel as well as after OK.
    InformationRequest request{};
    request.serviceId = static_cast<int16_t>(service_->serviceId);
    table.GetInformation(&request, 0);
  }
  closeServiceModule(&table);
}

int32_t DataServiceSetupDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return kHelpContext;
}

void DataServiceSetupDlg::onChange(VObject*) { okButton->enable(true); }

// Needs the dial-up controls. A missing selection (-1) becomes the first speed and port 1.
void DataServiceSetupDlg::takeLine() {
  service_->baudRate = session::kLineSpeeds[std::clamp(speedBox->selectedItem(), 0, session::kLineSpeedCount - 1)];
  service_->port = static_cast<uint16_t>(std::max(0, portBox->selectedItem()) + 1);
}

void DataServiceSetupDlg::onModem(VButton*) {
  if (!service_ || !dialUp()) return;
  // Stores the speed and port on screen first, so the modem dialog works from them and not from
  // the values loaded earlier.
  takeLine();
  { ModemDlg modem(this, service_); }
  // Shows what the service holds after the modem dialog; the second takeLine() then brings the
  // service into line with the rows actually selected, in case a value had to be clamped.
  speedBox->selectItem(session::speedIndex(service_->baudRate));
  portBox->selectItem(std::clamp<int>(service_->port - 1, 0, 3));
  takeLine();
  okButton->enable(true);
}

void DataServiceSetupDlg::onLookUp(VButton*) {
  if (!service_ || !dialUp()) return;
  LookUpDlg lookUp(this, service_, directory_);
  if (!lookUp.cancelled) {
    // Changes only the edit field; the service gets the number when onOk() accepts it.
    phoneEdit->putText(lookUp.dialString.c_str());
    okButton->enable(true);
  }
}

bool DataServiceSetupDlg::ok(VButton* button) { return onOk(button); }

// Returning true without endModal() keeps the dialog open: this happens while OK is disabled, when
// a required phone number is blank, and for connection types other than 1 and 2.
bool DataServiceSetupDlg::onOk(VButton*) {
  if (!service_ || !okButton->isEnabled()) return true;
  if (service_->connectionType == 1) {
    const std::string phone = trimmed(phoneEdit->getText().str());
    // Tested on the trimmed text and before the assignments below, so a number of spaces counts as
    // blank and a refusal stores nothing from this handler.
    if (requirePhone_ && phone.empty()) {
      MsgBoxText(0x50, this, app::applicationTitle().c_str(), "%s", idText(kIdsNeedPhone).c_str());
      return true;
    }
    service_->phoneNumber = phone;
    // atol reads leading digits, so "30 s" gives 30 and text without a number gives 0.
    service_->connectTimeout = static_cast<int16_t>(std::atol(timeoutEdit->getText().gets()));
    takeLine();
  } else if (service_->connectionType == 2) {
    // Type 2 has no line controls to read, so the line values are reset.
    service_->phoneNumber.clear();
    service_->connectTimeout = 0;
    service_->baudRate = 0;
    service_->port = 0;
  } else {
    return true;
  }
  service_->beepOnConnect = beepBox->isChecked() ? 1 : 0;
  service_->redialOnBusy = redialBox->isChecked() ? 1 : 0;
  // Row 2 stores code 3, which scaleFactor() turns into 100; no selection stores code 1, a factor
  // of 1.
  service_->scaleCode = std::max(0, scaleBox->selectedItem()) + 1;
  // Reached only after the values are stored; the selection dialog reads it to decide whether to
  // save the list.
  changed = 1;
  setModalResult(1);
  endModal();
  return true;
}

void DataServiceSetupDlg::help(VButton*) {
  if (notifier) notifier->help(this);
}

// ----- the registered dialogs --------------------------------------------------------------------

bool EditServiceDlg::close() {
  // Ends the modal loop without setting a modal result; the two dialogs below close the same way.
  endModal();
  return true;
}
// The help page depends on alternateHelp, while the help file comes from the settings.
int32_t EditServiceDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return alternateHelp ? 63499 : 63500;
}
bool SpeedKeysDlg::close() {
  endModal();
  return true;
}
int32_t SpeedKeysDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return 60421;
}
bool PortDlg::close() {
  endModal();
  return true;
}
int32_t PortDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return 60422;
}
