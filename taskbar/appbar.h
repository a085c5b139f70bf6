#pragma once
// CAppBar: a dialog that is an application desktop tool bar. Docked, it
// holds a strip along a screen edge that the shell keeps free of other
// windows; floating, it is an ordinary captioned window. It may be
// auto-hidden (two border widths stay on screen until the mouse touches
// them, then it slides in) and always on top.
//
// Every change of edge, auto-hide, always on top or floating goes through
// ApplyState, which keeps the shell's reservation, the window style and the
// z-order in step. The state is the 48-byte APPBARSTATE that heads the
// settings file of the taskbar (tkbfile.h).
//
// The window core has no move loop of its own: a caller that moves the bar
// (a window manager, a test) sends WM_ENTERSIZEMOVE, WM_MOVING with the
// proposed rectangle and WM_EXITSIZEMOVE as the desktop's loop does.
#include <cstdint>

#include "platform/mfcwin/afxwin.h"
#include "platform/win32/appbar.h"

namespace taskbar {

// The messages of a move or resize by the user and the sizing answers of
// the hit test, as the desktop's move loop sends and reads them.
constexpr UINT WM_SIZING = 0x0214;
constexpr UINT WM_MOVING = 0x0216;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;
constexpr UINT WMSZ_LEFT = 1;
constexpr UINT WMSZ_RIGHT = 2;
constexpr UINT WMSZ_TOP = 3;
constexpr UINT WMSZ_TOPLEFT = 4;
constexpr UINT WMSZ_TOPRIGHT = 5;
constexpr UINT WMSZ_BOTTOM = 6;
constexpr UINT WMSZ_BOTTOMLEFT = 7;
constexpr UINT WMSZ_BOTTOMRIGHT = 8;
constexpr LRESULT HTLEFT = 10;
constexpr LRESULT HTRIGHT = 11;
constexpr LRESULT HTTOP = 12;
constexpr LRESULT HTTOPLEFT = 13;
constexpr LRESULT HTTOPRIGHT = 14;
constexpr LRESULT HTBOTTOM = 15;
constexpr LRESULT HTBOTTOMLEFT = 16;
constexpr LRESULT HTBOTTOMRIGHT = 17;
constexpr LRESULT HTSIZEFIRST = HTLEFT;
constexpr LRESULT HTSIZELAST = HTBOTTOMRIGHT;

// The persistent state of a bar.
struct APPBARSTATE {
  uint32_t cbSize = 48;
  int32_t state = 3;  // -2 floating, -1 unregistered, 0 left, 1 top, 2 right, 3 bottom
  int32_t autoHide = 0;
  int32_t alwaysOnTop = 0;
  int32_t dockedSize[4] = {0, 0, 0, 0};  // thickness per edge: left, top, right, bottom
  RECT floating{0, 0, 0, 0};
};
static_assert(sizeof(APPBARSTATE) == 48);

constexpr int kStateFloating = -2;
constexpr int kStateUnregistered = -1;

// Permission flags.
constexpr UINT kAllowLeftRight = 0x01;
constexpr UINT kAllowTopBottom = 0x02;
constexpr UINT kAllowFloat = 0x04;
constexpr UINT kFollowTaskbarAutoHide = 0x10;
constexpr UINT kFollowTaskbarOnTop = 0x20;

// Commands of the bar's menu.
constexpr UINT ID_APPBAR_ALWAYSONTOP = 32772;
constexpr UINT ID_APPBAR_AUTOHIDE = 32773;
constexpr UINT ID_APPBAR_FLOATING = 32781;

constexpr UINT kAutoHideTimer = 1;
constexpr UINT kAutoHideMs = 400;
constexpr DWORD kSlideMs = 400;

// The shell's callback message ("AppBarNotify"), registered once.
UINT appBarNotifyMessage();

class CAppBar : public CDialog {
 public:
  explicit CAppBar(UINT templateId, CWnd* parent = nullptr);
  ~CAppBar() override;

  const APPBARSTATE& barState() const { return m_abs; }
  APPBARSTATE& barState() { return m_abs; }
  int state() const { return m_abs.state; }
  bool isFloating() const { return m_abs.state == kStateFloating; }
  bool isDocked() const { return m_abs.state >= 0 && m_abs.state <= 3; }
  bool autoHide() const { return m_abs.autoHide != 0; }
  bool alwaysOnTop() const { return m_abs.alwaysOnTop != 0; }
  bool autoHiddenShown() const { return m_autoHiddenShown; }
  bool fullScreenAppOpen() const { return m_fullScreenApp; }
  int proposedState() const { return m_proposed; }
  UINT flags() const { return m_flags; }
  void setFlags(UINT flags) { m_flags = flags; }
  void setSizeIncrement(int cx, int cy) { m_sizeInc = SIZE{cx, cy}; }

  // The state a point asks for under the permission flags.
  int EdgeFromPoint(POINT screen) const;
  // Floating when Ctrl is down (and floating is allowed), else by the point.
  int ProposedStateFromCursor(POINT screen) const;
  // The rectangle docked at the state's edge; false for floating.
  bool DockedRect(int state, RECT* out) const;
  // Where a docked auto-hidden bar goes shown or hidden; false otherwise.
  bool AutoHidePosition(bool shown, RECT* rect) const;
  void SlideTo(const RECT& target);
  void ShowAutoHidden(bool shown);
  void ApplyState(int state);
  // The answer to WM_NCHITTEST at a screen point.
  LRESULT HitTest(POINT screen);

  // Overridables.
  virtual void BarStateChanged(bool proposed, int state);
  virtual void ForcedToDocked();
  virtual void FullScreenAppChanged(bool open);
  virtual void ShellPositionsChanged();
  virtual void TaskbarStateChanged(UINT changedBits, UINT taskbarState);
  virtual void WindowsArranged(bool beginning);

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // The shell's request on this bar with an edge and a rectangle.
  UINT_PTR shell(DWORD message, UINT edge = 0, RECT* rect = nullptr, LPARAM param = 0) const;
  void onCreate();
  void onDestroy();
  void onTimer();
  void onShellNotify(WPARAM code, LPARAM param);
  void onMoving(RECT* proposed);
  void onExitSizeMove();
  // The taskbar's state taken as far as the flags follow it; true when taken.
  bool followTaskbar(UINT changedBits, UINT taskbarState);
  bool registered() const { return m_registered; }

  APPBARSTATE m_abs;
  UINT m_taskbarState = 0;
  UINT m_flags = 0;
  SIZE m_sizeInc{0, 0};
  int m_proposed = -1;
  bool m_fullScreenApp = false;
  bool m_autoHiddenShown = false;
  bool m_registered = false;
};

}  // namespace taskbar
