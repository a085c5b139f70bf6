#pragma once
// The one VNotifier of the class library (`notifier`): which object answers
// for a window handle, the application's windows, the wait cursor and the
// cursor shape, focus and mouse capture, key and mouse status, help, the
// screen, the modal window, letting waiting messages run (yield), holding
// input back from all but some windows, the timer table of VTimer, and the
// current resource module of the class library.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/vcl/vcollection.h"
#include "platform/vclwin/vwindow.h"

class VTimer;
class VMenu;

VCL_SLOT(VNotifier);

namespace vcl {

// The library's cursor shapes (VNotifier::setCursor): the stock shapes as
// negative values; positive values are cursor resources of the resource
// module (shown as the arrow, which is all this system keeps of them).
enum Cursor : int {
  CursorIBeam = -1,
  CursorWait = -2,
  CursorCross = -3,
  CursorUpArrow = -4,
  CursorSizeNWSE = -5,
  CursorSizeNESW = -6,
  CursorIcon = -7,
  CursorSizeWE = -8,
  CursorSizeNS = -9,
  CursorSizeAll = -10,
  CursorNo = -11,
  CursorHand = -12,
  CursorAppStarting = -13,
  CursorHelp = -14,
  CursorArrow = -15,
};

}  // namespace vcl

class VNotifier : public VObject {
  VCL_CLASS(VNotifier)

 public:
  VNotifier();
  ~VNotifier() override;

  // ----- Objects by handle ----------------------------------------------------------
  void setThis(HWND hwnd, VWindow* window);
  void unsetThis(HWND hwnd);
  VWindow* getThis(HWND hwnd) const;

  // ----- The application ----------------------------------------------------------------
  // Binds the library to the application: its module, the previous
  // instance (always null here) and its window class name.
  void bindApp(HINSTANCE instance, HINSTANCE previous, const char* className);
  HINSTANCE appInstance() const { return instance_; }
  const std::string& appClassName() const { return className_; }
  // The application's main window (the frame the library's windows live in)
  // and the library view that stands for it.
  void setAppWindow(HWND hwnd) { appWindow_ = hwnd; }
  HWND appWindow() const { return appWindow_; }
  void setCurrent(VWindow* view) { current_ = view; }
  VWindow* current() const { return current_; }
  void setMdiClient(VWindow* client) { mdiClient_ = client; }
  VWindow* mdiClient() const { return mdiClient_; }

  // ----- Cursors -------------------------------------------------------------------------
  // The wait cursor while begins outnumber ends.
  void beginWait();
  void endWait();
  bool isWaiting() const { return waits_ > 0; }
  // The cursor shape (vcl::Cursor, or a cursor resource id).
  void setCursor(int shape);
  int cursorShape() const { return cursor_; }

  // ----- Focus, capture, input state ------------------------------------------------------
  bool setFocus(VWindow* window);
  VWindow* getFocus() const;
  bool captureMouse(VWindow* window);
  bool releaseCapture();
  VWindow* getCapture() const;
  // Whether a key (virtual key code) is down now.
  bool keyStatus(int virtualKey) const;
  // Whether a mouse button (1 left, 2 right, 3 middle) is down now.
  bool mouseStatus(int button) const;
  // Mouse moves also without a pressed button (on by default).
  void mouseTracking(bool on) { tracking_ = on; }
  bool isMouseTracking() const { return tracking_; }
  // Where the mouse is, in screen coordinates.
  POINT mousePosition() const;

  // ----- Help -------------------------------------------------------------------------------
  // The window's help: queryHelp names the file and the context, then
  // executeHelp shows it. False when the window names none.
  bool help(VWindow* window);
  // Shows a help file: command 1 a context (by id), 3 the contents, 2 quit.
  bool executeHelp(VWindow* window, const char* helpFile, unsigned command, uint32_t context);
  struct HelpRequest {
    HWND owner = nullptr;
    std::string file;
    unsigned command = 0;
    uint32_t context = 0;
  };
  // Where help requests go (the application's help viewer); without one
  // they are only kept.
  void setHelpHandler(std::function<bool(const HelpRequest&)> handler) { helpHandler_ = std::move(handler); }
  const std::vector<HelpRequest>& helpRequests() const { return helpRequests_; }

  // ----- The screen ---------------------------------------------------------------------------
  void getScreenSize(int& width, int& height) const;
  int screenWidth() const;
  int screenHeight() const;

  // ----- Modal state ---------------------------------------------------------------------------
  struct ModalState {
    VWindow* window = nullptr;
    HWND disabledOwner = nullptr;
  };
  VWindow* modalWindow() const { return modal_.window; }
  ModalState modalState() const { return modal_; }
  // Sets it and answers the one it replaces.
  ModalState setModalState(const ModalState& state);

  // ----- Messages -------------------------------------------------------------------------------
  // Lets the messages that wait run now (one pass of the message loop).
  void yield();
  // Only the windows of the collection (and their children) get mouse and
  // key input from now on; null lets everyone have it again. The
  // collection is not owned.
  void eatMouseAndKeys(VCollection* allowed);
  bool isEating() const { return eating_; }
  // Whether an input message for that window is held back now.
  bool isEaten(HWND hwnd, UINT msg) const;
  // For the program's own message loop: handles the keyboard of the
  // library's modeless dialogs and drops eaten input. True when the
  // message was dealt with (do not dispatch it).
  bool preTranslate(MSG* msg);

  // ----- Timers -----------------------------------------------------------------------------------
  // The timer table: VTimer ids are indexes into it; WM_TIMER of the
  // notifier's own window (or of a frame that forwards them) runs timerTick.
  UINT_PTR addTimer(VTimer* timer);
  void removeTimer(UINT_PTR id);
  VTimer* timerAt(UINT_PTR id) const;
  bool timerTick(UINT_PTR id);
  // The window whose WM_TIMER the table's timers are (the notifier's own
  // message window unless the application's frame takes them).
  HWND timerWindow();
  void setTimerWindow(HWND hwnd);

  // ----- Resources -------------------------------------------------------------------------------
  // The class library's current resource module (platform::res, owner
  // ClassLibrary): where its dialog templates and strings come from.
  HINSTANCE resourceModule() const;
  HINSTANCE setResourceModule(HINSTANCE module);

  // The library menu that a window's menu bar shows: its commands go to
  // the items' call-backs.
  void setMenu(HWND hwnd, VMenu* menu);
  VMenu* menuOf(HWND hwnd) const;

  // The mouse went over a window (enter and exit notifications).
  void mouseOver(VWindow* window, bool buttonDown);
  void forget(VWindow* window);

 private:
  std::map<HWND, VWindow*> objects_;
  std::map<HWND, VMenu*> menus_;
  HINSTANCE instance_ = nullptr;
  std::string className_;
  HWND appWindow_ = nullptr;
  VWindow* current_ = nullptr;
  VWindow* mdiClient_ = nullptr;
  int waits_ = 0;
  int cursor_ = vcl::CursorArrow;
  bool tracking_ = true;
  std::function<bool(const HelpRequest&)> helpHandler_;
  std::vector<HelpRequest> helpRequests_;
  ModalState modal_;
  bool eating_ = false;
  VCollection* allowed_ = nullptr;
  std::vector<VTimer*> timers_;  // index + 1 is the timer id
  HWND timerWindow_ = nullptr;
  HWND ownTimerWindow_ = nullptr;
  VWindow* hover_ = nullptr;
};

// The one notifier of the program.
extern VNotifier* notifier;
