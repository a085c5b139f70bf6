#pragma once
// The set-up dialogs of the two small kinds, built in code, run modally in
// their constructors and written back to the event only on OK (`accepted`
// says so). OK is enabled exactly while the message (or the program) field
// is not empty, so Enter cannot end the dialog with an empty one. A beep
// count that holds no number stores 0. Browse shows the file dialog in the
// program field's folder with its name proposed; Cancel there keeps the
// typed program.
#include <cstdint>
#include <memory>

#include "download/scheduler/events.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"

VCL_SLOT(MessageEventDlg);
VCL_SLOT(RunApplicationDlg);

class MessageEventDlg : public VDialog {
  VCL_CLASS(MessageEventDlg)

 public:
  static constexpr int32_t kHelpTopic = 0x1000f;

  MessageEventDlg();  // for the class record: no window
  MessageEventDlg(VWindow* owner, MessageEvent* event);
  ~MessageEventDlg() override;
  int32_t queryHelp(VString& helpFile) override;
  bool ok(VButton* button) override;

  void loadFromEvent();
  void updateOk(VEditBox* = nullptr);
  bool onOk(VButton* button);
  void help(VButton* button);

  int16_t accepted = 0;
  std::unique_ptr<VTextBox> messageLabel, beepLabel, timesLabel;
  std::unique_ptr<VEditLine> message, count;
  std::unique_ptr<VCheckBox> beep;
  std::unique_ptr<VPushButton> okButton, cancelButton, helpButton;

 private:
  MessageEvent* event_ = nullptr;
};

class RunApplicationDlg : public VDialog {
  VCL_CLASS(RunApplicationDlg)

 public:
  static constexpr int32_t kHelpTopic = 0x10012;

  RunApplicationDlg();
  RunApplicationDlg(VWindow* owner, RunApplicationEvent* event);
  ~RunApplicationDlg() override;
  int32_t queryHelp(VString& helpFile) override;
  bool ok(VButton* button) override;

  void loadFromEvent();
  void updateOk(VEditBox* = nullptr);
  bool onOk(VButton* button);
  void onBrowse(VButton* button);
  void help(VButton* button);

  int16_t accepted = 0;
  std::unique_ptr<VTextBox> programLabel, parametersLabel, styleLabel;
  std::unique_ptr<VEditLine> program, parameters;
  std::unique_ptr<VComboBox> runStyle;
  std::unique_ptr<VCheckBox> wait;
  std::unique_ptr<VPushButton> okButton, cancelButton, browseButton, helpButton;

 private:
  RunApplicationEvent* event_ = nullptr;
};
