#pragma once
// What a dialog of the client library offers to whoever shows or answers
// it: the window layer that draws it, a modal-hook responder in a test.
// Modal dialogs arrive through platform::runModal with kind Dialog, this
// interface as the object and kDialogModelObjectKind as the object's kind;
// modeless ones (broadcast messages) are listed by clientOpenDialogs. Only
// virtual calls, so a host needs no link to the library to work them.
#include <string>

#include "platform/win32/types.h"

// ModalRequest::objectKind of a request whose object is a DialogModel.
inline constexpr char kDialogModelObjectKind[] = "DialogModel";

class DialogModel {
 public:
  // The dialog template (in resourceModule()) that a window of it is made
  // from; the model's control ids are the template's.
  virtual int templateId() const = 0;
  virtual HINSTANCE resourceModule() const = 0;
  virtual std::string caption() const = 0;
  // Whether the model keeps a state for the control; a window leaves the
  // others (labels) as its template made them.
  virtual bool has(int id) const = 0;
  virtual std::string text(int id) = 0;
  virtual bool isEnabled(int id) = 0;
  virtual bool isVisible(int id) = 0;
  virtual int checked(int id) = 0;
  // Whether an edit takes typing: 1 read-only, 0 writable, -1 as its
  // template says.
  virtual int readOnly(int /*id*/) { return -1; }
  // The control that should have the keyboard focus (0 for none).
  virtual int focused() const = 0;
  // As the user does: types into an edit, presses a button or a radio
  // button, selects a row of a list view (-1 for none).
  virtual void type(int id, const std::string& text) = 0;
  virtual void press(int id) = 0;
  virtual void selectRow(int id, int row) = 0;
  virtual int rowCount(int id) = 0;
  virtual std::string cell(int id, int row, int column) = 0;
  virtual int selectedRow(int id) = 0;
  virtual bool ended() const = 0;
  virtual int endCode() const = 0;
  // Runs the thread's messages until the dialog ended (data flows while a
  // dialog is open); false after limitMs of real time.
  virtual bool runUntilEnded(int limitMs) = 0;
  // Called whenever the model may have changed, by the user's doing or by
  // its own (data arrived, a timer ran, the dialog ended), so that a window
  // showing it can catch up; possibly in the middle of a change, so the
  // window should catch up later rather than inside the call. One listener
  // at a time; null removes it.
  using ChangeListener = void (*)(void* user);
  virtual void setChangeListener(ChangeListener listener, void* user) = 0;

 protected:
  ~DialogModel() = default;
};
