#pragma once
// What the security list shows while it works: progress boards over the
// main frame, status dialogs with a Cancel button, the main frame's
// information line, the wait cursor, and yielding to the message loop.
// The window layer installs its own ListUi; the default shows nothing and
// never cancels, so the list also runs without a display.
#include <memory>
#include <string>

class VWindow;

namespace secdb {

// One board or status dialog; destroying it closes it.
class ListProgress {
 public:
  virtual ~ListProgress();
  // A board has one line; a status dialog two (null keeps a line).
  virtual void setText(const char* first, const char* second = nullptr);
  // Whether the user pressed Cancel (status dialogs).
  virtual bool cancelled() const;
};

class ListUi {
 public:
  virtual ~ListUi();
  // A progress board with a text line, centred over parent (null: the main frame).
  virtual std::unique_ptr<ListProgress> board(VWindow* parent, const std::string& text);
  // A modeless status dialog with two lines and a Cancel button.
  virtual std::unique_ptr<ListProgress> status(VWindow* parent, const std::string& title, const std::string& first,
                                               const std::string& second);
  // The main frame's information line; called from the index-writing worker
  // too, so an implementation hands the text to the user-interface thread.
  virtual void infoLine(const std::string& text);
  virtual void waitCursor(bool on);
  // Lets pending window messages run.
  virtual void yield();
};

ListUi& listUi();
// Installs ui (null: the default) and returns the one it replaces.
ListUi* setListUi(ListUi* ui);

// The wait cursor for a scope.
class WaitCursor {
 public:
  WaitCursor() { listUi().waitCursor(true); }
  ~WaitCursor() { listUi().waitCursor(false); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace secdb
