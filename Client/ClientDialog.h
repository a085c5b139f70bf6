#pragma once
// The dialogs of the client library as data: controls by id with their
// text, state and rows, a caption and an end code. Modal dialogs run
// through the modal hook (platform/win32/modal.h, kind Dialog, object: the
// ClientDialog, object kind kDialogModelObjectKind), whose responder works
// the controls with setText, check and command, as a user would; a host's
// window layer draws these same models.
#include <map>
#include <string>
#include <vector>

#include "Client/DialogModel.h"
#include "platform/win32/types.h"

constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
// Notifications that come with a command.
constexpr int kNotifyClicked = 0;
constexpr int kNotifyChange = 0x300;  // an edit's text changed

class ClientDialog : public DialogModel {
 public:
  struct Control {
    std::string text;
    bool enabled = true;
    bool visible = true;
    bool readOnly = false;
    int checked = 0;
    bool autoCheck = false;  // a check box that a press toggles
    int limit = 0;  // characters an edit takes, 0 for no limit
    std::vector<std::vector<std::string>> rows;  // a list view's rows
    int selected = -1;
  };

  ClientDialog(int templateId, std::string caption);
  virtual ~ClientDialog();
  ClientDialog(const ClientDialog&) = delete;
  ClientDialog& operator=(const ClientDialog&) = delete;

  int templateId() const override { return templateId_; }
  // The client library's own module: its templates are there.
  HINSTANCE resourceModule() const override;
  std::string caption() const override { return caption_; }
  void setCaption(const std::string& c);

  bool has(int id) const override { return controls_.count(id) != 0; }
  // Changes go through here or the setters below, so that a window showing
  // the dialog hears of them.
  Control& control(int id);
  std::string text(int id) override { return controls_[id].text; }
  void setText(int id, const std::string& t);
  void enable(int id, bool on);
  void show(int id, bool on);
  bool isEnabled(int id) override { return controls_[id].enabled && controls_[id].visible; }
  bool isVisible(int id) override { return controls_[id].visible; }
  void check(int id, int state);
  int checked(int id) override { return controls_[id].checked; }
  int readOnly(int id) override { return controls_[id].readOnly ? 1 : 0; }
  void focus(int id);
  int focused() const override { return focus_; }
  bool topmost() const { return topmost_; }
  void setTopmost(bool on);
  void setChangeListener(ChangeListener listener, void* user) override;

  // What the user does: a button press, a radio click, an edit change. A
  // disabled or hidden control does nothing.
  void command(int id, int notification = kNotifyClicked);
  // Types into an edit as a user would: the limit holds, then the change
  // notification follows.
  void type(int id, const std::string& t) override;
  void press(int id) override { command(id, kNotifyClicked); }
  // Selects a row of a list view (-1 for none).
  void selectRow(int id, int row) override;
  int rowCount(int id) override { return static_cast<int>(controls_[id].rows.size()); }
  std::string cell(int id, int row, int column) override;
  int selectedRow(int id) override { return controls_[id].selected; }

  void endDialog(int code);
  bool ended() const override { return ended_; }
  int endCode() const override { return endCode_; }

  // Modal: initialises, runs the modal hook, returns the end code. When the
  // hook answers without the dialog having ended, onAbandoned decides.
  INT_PTR doModal(HWND owner);
  // Dispatches the thread's messages until the dialog ended or limitMs of
  // real time passed (for responders that answer while data flows).
  bool runUntilEnded(int limitMs) override;

 protected:
  virtual void onInitDialog() {}
  virtual void onCommand(int id, int notification) = 0;
  virtual void onSelect(int /*id*/) {}
  // The hook gave back control without an end (no display): default Cancel.
  virtual void onAbandoned(INT_PTR answer);
  // Tells the change listener.
  void changed();

 private:
  int templateId_;
  std::string caption_;
  std::map<int, Control> controls_;
  int focus_ = 0;
  bool ended_ = false;
  int endCode_ = 0;
  bool topmost_ = false;
  ChangeListener listener_ = nullptr;
  void* listenerUser_ = nullptr;
};
