#pragma once
// The communication set-up dialogs of dial-up services: the line defaults of
// the service list, a service's modem strings and switches with a live
// test through an embedded terminal, and the look-up of a module's local
// access numbers. Each is modal and runs in its constructor; the caller
// reads the result fields afterwards and saves the list.
#include <cstdint>
#include <memory>
#include <string>

#include "download/services/service.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"

class BillBoard;
class Terminal;

VCL_SLOT(CommunicationDefaultsDlg);
VCL_SLOT(ModemDlg);
VCL_SLOT(LookUpDlg);

namespace session {
// The line speeds the defaults and set-up dialogs offer, in order.
inline constexpr int32_t kLineSpeeds[] = {1200, 2400, 9600, 14400, 19200, 28800, 38400, 57600, 115200, 128000, 256000};
inline constexpr int kLineSpeedCount = 11;
// The index of a speed in kLineSpeeds; 0 (the first) when it is not there.
int speedIndex(int32_t baudRate);
// The text of an access number's speed code 1..12; empty outside.
std::string speedCodeText(int code);
// "low" or "low-high" of an access number's speed codes.
std::string speedRangeText(int lowest, int highest);
// A network code's display name (its code unchanged when unknown), and back.
std::string networkDisplayName(const std::string& code);
std::string networkCodeOf(const std::string& displayName);
// Fills a combo box with consecutive string ids.
void fillFromIds(VComboBox* box, unsigned firstId, unsigned count);
}  // namespace session

class CommunicationDefaultsDlg : public VDialog {
  VCL_CLASS(CommunicationDefaultsDlg)

 public:
  static constexpr int32_t kHelpContext = 58370;
  CommunicationDefaultsDlg();
  // Edits the list's defaults (the one list when null).
  explicit CommunicationDefaultsDlg(VWindow* parent, ServiceList* list = nullptr);
  ~CommunicationDefaultsDlg() override;
  int32_t queryHelp(VString& helpFile) override;
  bool ok(VButton* button) override;
  bool onOk(VButton* button);
  void help(VButton* button);

  int16_t accepted = 0;
  // 25 port, 28 speed, 105 parity, 108 data bits, 110 stop bits, 112 flow.
  std::unique_ptr<VComboBox> portBox, speedBox, parityBox, dataBitsBox, stopBitsBox, flowBox;
  std::unique_ptr<VTextBox> labels[6];
  std::unique_ptr<VPushButton> okButton, cancelButton, helpButton;

 private:
  ServiceList* list_ = nullptr;
};

class ModemDlg : public VDialog {
  VCL_CLASS(ModemDlg)

 public:
  static constexpr int32_t kHelpContext = 60423;
  ModemDlg();
  ModemDlg(VWindow* parent, Service* service);
  ~ModemDlg() override;
  int32_t queryHelp(VString& helpFile) override;
  bool ok(VButton* button) override;
  bool cancel(VButton* button) override;
  bool close() override;

  bool onOk(VButton* button);
  bool onCancel(VButton* button);
  void onTest(VButton* button);
  void onSetUp(VButton* button);
  void help(VButton* button);
  // One modem dialog at a time in the program.
  static bool anyOpen();

  Terminal* terminal() const { return terminal_.get(); }
  std::string lastReport;  // the text of the last test's report

  std::unique_ptr<VTextBox> labels[4];
  // 105 init, 106 dial prefix, 107 dial suffix, 108 hang-up.
  std::unique_ptr<VEditLine> initEdit, prefixEdit, suffixEdit, hangupEdit;
  std::unique_ptr<VCheckBox> dtrBox, resetBox, dcdBox, carrierBox;  // 118, 115, 116, 117
  std::unique_ptr<VExclusiveGroup> modeGroup;                        // 124
  std::unique_ptr<VRadioButton> defaultRadio, noCompressionRadio, normalRadio, reliableRadio;  // 112, 113, 114, 123
  std::unique_ptr<VPushButton> okButton, cancelButton, helpButton, testButton, setUpButton;    // 1, 2, 9, 120, 121
  int16_t modemSilent = 1;
  int16_t closeRequested = 0;

 private:
  void probe();
  void fill();
  void enableButtons(bool on);
  bool command(const std::string& text, uint32_t waitMs);
  // After a step: false when a Cancel came meanwhile (the dialog then closes).
  bool stepGoesOn();
  void disconnect();
  void closeStatus();
  void finish();

  Service* service_ = nullptr;
  std::unique_ptr<Terminal> terminal_;
  std::unique_ptr<BillBoard> status_;
  bool finished_ = false;
};

class LookUpDlg : public VDialog {
  VCL_CLASS(LookUpDlg)

 public:
  LookUpDlg();
  // The module is found in the directory (the list's when empty).
  LookUpDlg(VWindow* parent, Service* service, const std::string& moduleDirectory = "");
  ~LookUpDlg() override;
  bool ok(VButton* button) override;
  bool cancel(VButton* button) override;
  bool onOk(VButton* button);
  bool onCancel(VButton* button);
  void fillLocations(VEditBox* = nullptr);
  void fillNumbers(VComboBox* = nullptr);
  // The service being looked up while a look-up dialog is open.
  static Service* heldService();

  uint8_t cancelled = 0;
  std::string dialString;
  std::unique_ptr<VComboBox> locations;  // 1100
  std::unique_ptr<VListBox> numbers;     // 1101
  std::unique_ptr<VEditLine> areaCode;   // 1103
  std::unique_ptr<VTextBox> labels[3];
  std::unique_ptr<VPushButton> okButton, cancelButton;

 private:
  bool openModule(ServiceModuleTable* table);
  void failAndClose();
  Service* service_ = nullptr;
  std::string directory_;
  bool closing_ = false;
};
