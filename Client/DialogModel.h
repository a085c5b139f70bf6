#pragma once
// What a dialog of the client library offers to whoever shows or answers
// it: the window layer that draws it, a modal-hook responder in a test.
// Modal dialogs arrive through platform::runModal with kind Dialog and this
// interface as the object; modeless ones (broadcast messages) are listed by
// clientOpenDialogs. Only virtual calls, so a host needs no link to the
// library to work them.
#include <string>

class DialogModel {
 public:
  virtual int templateId() const = 0;
  virtual std::string caption() const = 0;
  virtual std::string text(int id) = 0;
  virtual bool isEnabled(int id) = 0;
  virtual bool isVisible(int id) = 0;
  virtual int checked(int id) = 0;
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

 protected:
  ~DialogModel() = default;
};
