#pragma once
// Choosing the data service to download from and setting one service up:
// the selection lists the services the installed modules offer and opens
// a module's own set-up; the set-up dialog edits one service's line and
// dialling settings. Both are modal and run in their constructors.
// EditServiceDlg, SpeedKeysDlg and PortDlg are only class records.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "download/services/service.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"

VCL_SLOT(SelectDataServiceDlg);
VCL_SLOT(DataServiceSetupDlg);
VCL_SLOT(EditServiceDlg);
VCL_SLOT(SpeedKeysDlg);
VCL_SLOT(PortDlg);

class SelectDataServiceDlg : public VDialog {
  VCL_CLASS(SelectDataServiceDlg)

 public:
  static constexpr int32_t kHelpContext = 60436;
  static constexpr int kNoticeTemplate = 2046;
  SelectDataServiceDlg();
  // name and netName: the current choice in, the chosen one out on OK. The
  // list is the one list when null.
  SelectDataServiceDlg(VWindow* parent, std::string* name, std::string* netName, ServiceList* list = nullptr);
  ~SelectDataServiceDlg() override;
  int32_t queryHelp(VString& helpFile) override;
  bool givenFocus() override;
  bool ok(VButton* button) override;

  void onSelect(VListBox* = nullptr);
  void onDoubleClick(VListBox* = nullptr);
  void onSettings(VButton* = nullptr);
  void onModuleSetUp(VButton* = nullptr);
  bool onOk(VButton* button);
  void help(VButton* button);
  // The service of the selected entry; null without one.
  Service* selectedService() const;
  const std::vector<Service*>& entries() const { return entries_; }

  std::unique_ptr<VTextBox> label;                                                          // 110
  std::unique_ptr<VListBox> serviceList;                                                    // 114
  std::unique_ptr<VPushButton> okButton, cancelButton, settingsButton, moduleButton, helpButton;  // 1, 2, 29, 112, 9
  std::unique_ptr<VCheckBox> optionBox;                                                     // 201

 private:
  ServiceList* list_ = nullptr;
  std::string* name_ = nullptr;
  std::string* netName_ = nullptr;
  std::vector<Service*> entries_;
  bool firstFocus_ = false;
};

class DataServiceSetupDlg : public VDialog {
  VCL_CLASS(DataServiceSetupDlg)

 public:
  static constexpr int32_t kHelpContext = 60437;
  DataServiceSetupDlg();
  // The module directory is the list's (the one list) when empty.
  DataServiceSetupDlg(VWindow* parent, Service* service, int16_t requirePhone, const std::string& moduleDirectory = "");
  ~DataServiceSetupDlg() override;
  int32_t queryHelp(VString& helpFile) override;
  bool ok(VButton* button) override;

  void onChange(VObject* = nullptr);
  bool onOk(VButton* button);
  void onModem(VButton* = nullptr);
  void onLookUp(VButton* = nullptr);
  void help(VButton* button);
  bool dialUp() const { return service_ && service_->connectionType != 2; }

  int16_t changed = 0;
  std::unique_ptr<VCheckBox> beepBox, redialBox;  // 107, 108
  std::unique_ptr<VComboBox> scaleBox;            // 117
  std::unique_ptr<VTextBox> labels[5];            // 103, 101, 104, 26, 27
  std::unique_ptr<VEditLine> phoneEdit, timeoutEdit;  // 102, 105
  std::unique_ptr<VComboBox> portBox, speedBox;       // 25, 28
  std::unique_ptr<VPushButton> okButton, cancelButton, helpButton, modemButton, lookUpButton;  // 1, 2, 9, 109, 110

 private:
  void takeLine();
  Service* service_ = nullptr;
  int16_t requirePhone_ = 0;
  std::string directory_;
};

class EditServiceDlg : public VDialog {
  VCL_CLASS(EditServiceDlg)

 public:
  EditServiceDlg() = default;
  bool close() override;
  int32_t queryHelp(VString& helpFile) override;
  int16_t alternateHelp = 0;
};

class SpeedKeysDlg : public VDialog {
  VCL_CLASS(SpeedKeysDlg)

 public:
  SpeedKeysDlg() = default;
  bool close() override;
  int32_t queryHelp(VString& helpFile) override;
};

class PortDlg : public VDialog {
  VCL_CLASS(PortDlg)

 public:
  PortDlg() = default;
  bool close() override;
  int32_t queryHelp(VString& helpFile) override;
};
