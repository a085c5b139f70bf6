#pragma once
// The window half of the class library: displays, windows and views on the
// window core. A VWindow owns one window handle; the library's window
// procedure turns its messages into the virtual operations below, so a
// class overrides mouseDn to hear a click and paint to draw.
//
// Virtual operations added to VObject's, in slot order:
//   VDisplay:  getHndl, ungetHndl, sizeOfImage, depthOfImage (the drawing
//              layer's, platform/wincore/vdisplay.h)
//   VWindow:   showBool, enableBool, getInfo, getMinSize, addChild, winType,
//              build, mouseDbl, mouseDn, mouseEnter, mouseExit, mouseMv,
//              mouseUp, rmouseDbl, rmouseDn, rmouseUp, key, enterHit,
//              refresh, moved, update(), update(area), paint, prepaint,
//              postpaint, close, quit, resized, erased, nextFocus,
//              prevFocus, givenFocus, clearFocus, takeFocus, nextChildFocus,
//              prevChildFocus, setChildFocus, isHidden, frameChildren,
//              user, winDispatch, paintFrame, queryHelp
//   VDialog:   ok, cancel (vdialog.h)
// The handlers answer true when they dealt with the event; the default ones
// answer false, and the window's default handling follows.
//
// Building: a constructor that takes a frame and a parent makes the window
// at once with getInfo of the class being constructed. A subclass that
// overrides getInfo uses the base's default constructor and calls
// build(frame, parent) in its own constructor, so that its getInfo counts.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vstring.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/vdisplay.h"
#include "platform/wincore/window.h"

class VWindow;
class VFont;

VCL_SLOT(VWindow);
VCL_SLOT(VView);
VCL_SLOT(VPopupWindow);

namespace vcl {

// The library's style word (constructors of windows and dialogs).
constexpr uint32_t StyleDefault = 0x0000;
constexpr uint32_t StyleBorder = 0x0001;
constexpr uint32_t StyleSizable = 0x0002;
constexpr uint32_t StyleHidden = 0x0004;
constexpr uint32_t StyleCaption = 0x0008;
constexpr uint32_t StyleMinimize = 0x0010;  // a minimise box
constexpr uint32_t StyleCloseBox = 0x0020;  // the system menu with Close
constexpr uint32_t StyleModalFrame = 0x0040;
constexpr uint32_t StyleMaximize = 0x0080;  // a maximise box
constexpr uint32_t StyleVScroll = 0x0100;
constexpr uint32_t StyleHScroll = 0x0200;
constexpr uint32_t StyleTopMost = 0x0400;
constexpr uint32_t StyleNoActivate = 0x0800;
// The window styles a style word stands for; child: as a child window.
DWORD windowStyleOf(uint32_t style, bool child);
DWORD exStyleOf(uint32_t style);

// Alignment codes of alignWindow: horizontal and vertical bits combined.
constexpr int AlignLeft = 0x001;     // left edges together
constexpr int AlignHCenter = 0x002;  // centred across
constexpr int AlignLeftOf = 0x004;   // beside, to the left
constexpr int AlignTop = 0x008;      // top edges together
constexpr int AlignVCenter = 0x010;  // centred down
constexpr int AlignAbove = 0x020;    // above
constexpr int AlignRightOf = 0x040;  // beside, to the right
constexpr int AlignRight = 0x080;    // right edges together
constexpr int AlignBelow = 0x100;    // below
constexpr int AlignBottom = 0x200;   // bottom edges together
constexpr int AlignCenter = AlignHCenter | AlignVCenter;

// Window kinds that winType answers.
enum WinType : int { TypeWindow = 1, TypeView, TypePopup, TypeDialog, TypeControl, TypeMdiView, TypeMdiAppView };

// The font handle of a class library font at the screen's resolution
// (null for none).
HFONT fontHandle(VFont* font);

}  // namespace vcl

// Where a window goes in its parent's client area: fractions of it, pixels,
// or dialog units of the parent's font.
struct VFrame {
  enum Kind : int16_t { Fractions, Pixels, DialogUnits };
  float x = 0, y = 0, w = 0, h = 0;
  Kind kind = Pixels;

  VFrame() = default;
  VFrame(float fx, float fy, float fw, float fh, Kind k = Fractions) : x(fx), y(fy), w(fw), h(fh), kind(k) {}
  static VFrame fractions(float x, float y, float w, float h) { return VFrame(x, y, w, h, Fractions); }
  static VFrame pixels(int x, int y, int w, int h) {
    return VFrame(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h), Pixels);
  }
  static VFrame dialogUnits(int x, int y, int w, int h) {
    return VFrame(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h),
                  DialogUnits);
  }
  // The rectangle in a client area of that size, with those base units.
  RECT resolve(SIZE client, SIZE dialogBase) const;
};

// What build() makes: the window class and its styles.
struct VWinInfo {
  std::string className;
  DWORD style = 0;
  DWORD exStyle = 0;
};

class VWindow : public VDisplay {
  VCL_CLASS(VWindow)

 public:
  VWindow();
  VWindow(const VFrame& frame, VWindow* parent, uint32_t style = vcl::StyleDefault);
  ~VWindow() override;
  VWindow(const VWindow&) = delete;
  VWindow& operator=(const VWindow&) = delete;

  // Deletes the window; asked while a handler of the window or of one of
  // its children is running (a close button's call-back, a command whose
  // handler yields), it hides the window and deletes it when the outermost
  // of those handlers returns, never before. Overrides call this one.
  bool free() override;
  // Whether a handler of the window or of a child is running now.
  bool isBusy() const;

  // The paint's own context while the window paints, else a context of
  // its client area; ungetHndl gives back the last one handed out.
  HDC getHndl() override;
  void ungetHndl() override;
  void sizeOfImage(int32_t* width, int32_t* height) override;
  int32_t depthOfImage() override;

  // Shows or hides (enables or disables); the previous state.
  virtual bool showBool(bool show);
  virtual bool enableBool(bool enable);
  // The class and styles that build() makes the window with.
  virtual void getInfo(VWinInfo& info);
  virtual bool getMinSize(short& width, short& height);
  // A child window joins this one (its constructor calls it).
  virtual bool addChild(VWindow* child);
  virtual int winType();
  // Makes the window from the frame, the parent and getInfo.
  virtual bool build();
  virtual bool mouseDbl(int x, int y);
  virtual bool mouseDn(int x, int y);
  virtual bool mouseEnter(bool buttonDown);
  virtual bool mouseExit(bool buttonDown);
  virtual bool mouseMv(int x, int y, bool buttonDown);
  virtual bool mouseUp(int x, int y);
  virtual bool rmouseDbl(int x, int y);
  virtual bool rmouseDn(int x, int y);
  virtual bool rmouseUp(int x, int y);
  // A key: its code and its character (0 for keys without one). The code
  // is the virtual-key code with kAltKey, kCtrlKey and kShiftKey added for
  // the modifiers held when the key's message is handled: Shift+Tab is
  // 0x4009 (character 9), Ctrl+Left 0x2025, Alt+X 0x1058, Left alone 0x25.
  // A key with a character comes once, with it (Ctrl+letters carry their
  // control character); with Alt held it comes at once, without one.
  static constexpr int kAltKey = 0x1000;
  static constexpr int kCtrlKey = 0x2000;
  static constexpr int kShiftKey = 0x4000;
  static constexpr int kModifierKeys = kAltKey | kCtrlKey | kShiftKey;
  virtual bool key(int code, char character);
  virtual bool enterHit();
  // Draws the whole window again (fresh: erased first).
  virtual bool refresh(bool fresh);
  virtual bool moved(int x, int y);
  // Brings what is due on the screen now; the second form marks an area
  // first.
  virtual bool update();
  virtual bool update(const RECT& area);
  // Drawing: prepaint, paint and postpaint run in that order for every
  // paint, with getHndl giving the paint's context (exposed() its area).
  virtual bool paint();
  virtual bool prepaint();
  virtual bool postpaint();
  // The close request (the close box, Alt+F4): true when handled; the
  // default then hides, and for views destroys, the window.
  virtual bool close();
  // Whether the window refuses to go when its application quits (true:
  // stay); asked before close.
  virtual bool quit();
  virtual bool resized(int width, int height);
  // The background before a paint: true when the override filled it.
  virtual bool erased();
  // Focus among siblings and children.
  virtual bool nextFocus();
  virtual bool prevFocus();
  virtual bool givenFocus();
  virtual bool clearFocus();
  // Whether the window takes the keyboard focus when it is clicked or
  // tabbed to.
  virtual bool takeFocus();
  virtual bool nextChildFocus(VWindow* from);
  virtual bool prevChildFocus(VWindow* from);
  virtual bool setChildFocus(VWindow* child);
  virtual bool isHidden();
  // Places the children again on their frames (after a resize).
  virtual bool frameChildren();
  // A command (a menu or accelerator id, or a user message's value).
  virtual bool user(unsigned command, intptr_t value);
  // Any message the operations above do not cover; true when handled (its
  // result in dispatchResult).
  virtual bool winDispatch(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual bool paintFrame();
  // The help of the window: the help file into helpFile, the context id as
  // the answer (0: none).
  virtual int32_t queryHelp(VString& helpFile);

  // ----- Handles, relations ---------------------------------------------------------
  HWND hwnd() const { return hwnd_; }
  static VWindow* of(HWND hwnd);
  VWindow* getParent() const { return parent_; }
  const std::vector<VWindow*>& children() const { return children_; }
  bool removeChild(VWindow* child);
  int id() const;

  // ----- State ------------------------------------------------------------------------
  void show(bool on = true) { showBool(on); }
  void hide() { showBool(false); }
  bool isEnabled() const;
  bool isVisible() const;
  void putText(const char* text);
  void putText(const VString& text) { putText(text.gets()); }
  void setTitle(const char* title) { putText(title); }
  VString getText() const;
  bool getText(VString& out) const;
  void setFont(HFONT font, bool redraw = true);
  void setFont(VFont* font, bool redraw = true) { setFont(vcl::fontHandle(font), redraw); }
  HFONT getFont() const;
  // The brush the background is filled with (null: the class's).
  void setBackground(HBRUSH brush);
  HBRUSH background() const { return background_; }
  uint32_t styleWord() const { return style_; }

  // ----- Geometry -----------------------------------------------------------------------
  const VFrame& getFrame() const { return frame_; }
  void setFrame(const VFrame& frame);
  // The window rectangle in the parent's client coordinates (screen for a
  // top-level window), the client rectangle, the screen rectangle.
  bool getRel(RECT& out) const;
  bool getClientRel(RECT& out) const;
  bool getAbs(RECT& out) const;
  bool move(int x, int y, int width, int height, bool repaint = true);
  bool resize(int width, int height);
  // A point of this window's client area in another's (null: the screen).
  bool mapToWin(VWindow* other, int& x, int& y) const;
  // Places the window against another (null: the screen) by an alignment
  // code, kept on the screen.
  bool alignWindow(VWindow* reference, int code);
  static bool alignWindow(VWindow* window, VWindow* reference, int code);
  // Moves the pixels of the client area (or of `area`) by dx, dy; the
  // uncovered strip is painted.
  bool scroll(int dx, int dy, const RECT* area = nullptr);
  bool invalidate(const RECT* area = nullptr, bool erase = true);
  // The area being painted while paint runs.
  RECT exposed() const { return exposed_; }
  bool isPainting() const { return paintDc_ != nullptr; }

  // ----- The window procedure -------------------------------------------------------------
  // The message handling of the library's windows; callDefault is what
  // the window does without the library (its class procedure).
  LRESULT dispatch(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT callDefault(UINT msg, WPARAM wParam, LPARAM lParam);
  // What winDispatch answers for a handled message.
  LRESULT dispatchResult = 0;

 protected:
  // Sets the frame and the parent, then builds.
  bool build(const VFrame& frame, VWindow* parent);
  // Takes over an existing window (a dialog's control): its procedure is
  // the library's from now on, its old one handles what the library leaves.
  bool attach(HWND existing);
  // Lets the window go without destroying it; its procedure is its own
  // again.
  void detach();
  // The window was destroyed (by the window core); the object stays.
  virtual void destroyed();
  // A notification of a child control of this window (WM_COMMAND ...):
  // true when a library control took it.
  bool childNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // The module that the library's resources come from.
  static HINSTANCE resourceModule();
  void setStyleWord(uint32_t style) { style_ = style; }
  void setParentOnly(VWindow* parent);

  VFrame frame_;
  VWindow* parent_ = nullptr;
  std::vector<VWindow*> children_;
  uint32_t style_ = vcl::StyleDefault;
  HWND hwnd_ = nullptr;
  WNDPROC oldProc_ = nullptr;  // of an attached window
  bool dialogDefault_ = false;  // the default handling is a dialog's
  HDC paintDc_ = nullptr;
  // Every context getHndl handed out, in order; ungetHndl releases only the
  // ones it got itself (a paint's context belongs to the paint).
  struct HandedOut {
    HDC dc;
    bool owned;
  };
  std::vector<HandedOut> handedOut_;
  RECT exposed_{0, 0, 0, 0};
  HBRUSH background_ = nullptr;
  HFONT font_ = nullptr;
  std::string createText_;  // the text a window is made with
  bool tracking_ = false;  // the mouse is over it (enter/exit)
  bool leftDown_ = false;
  bool inDestructor_ = false;

  friend class VNotifier;
  friend LRESULT vclWindowProc(HWND, UINT, WPARAM, LPARAM);

 public:
  // Marks the window and its parents busy while one of its messages is
  // handled (the window procedures of the library set one up).
  class DispatchScope {
   public:
    explicit DispatchScope(VWindow* window);
    ~DispatchScope();
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

   private:
    static constexpr size_t kMaxChain = 32;
    VWindow* chain_[kMaxChain];
    size_t count_ = 0;
  };
};

// A window with a caption and a client area, top-level or child.
class VView : public VWindow {
  VCL_CLASS(VView)

 public:
  VView();
  // Without a parent: a top-level window with a caption, a sizing frame
  // and a close box unless the style says otherwise.
  VView(const VFrame& frame, VWindow* parent, uint32_t style = vcl::StyleDefault);
  void getInfo(VWinInfo& info) override;
  int winType() override;
  bool close() override;
  void setSizable(bool on);
  void setNoSizable() { setSizable(false); }
};

// A top-level window that floats over its owner.
class VPopupWindow : public VView {
  VCL_CLASS(VPopupWindow)

 public:
  VPopupWindow();
  VPopupWindow(const VFrame& frame, VWindow* owner, uint32_t style = vcl::StyleCaption | vcl::StyleCloseBox);
  void getInfo(VWinInfo& info) override;
  int winType() override;
};

// The window class of the library's own windows.
constexpr const char* kVclWindowClass = "VclWindow";
LRESULT vclWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
