#pragma once
// Window messages: one queue per thread that owns targets, one target object
// per window handle, posted and sent messages, the retrieval calls of a
// message loop and registered message ids.
//
// A thread's queue runs on the Qt event loop when that thread is the thread
// of the QCoreApplication: posted messages, WM_PAINT and timers are then
// dispatched whenever the application runs its loop (exec, processEvents, a
// modal dialog). Without an application object the queue is pumped
// explicitly (GetMessage, PeekMessage, platform::pumpMessages), so logic
// tests need no Qt loop.
//
// Retrieval order is the one Windows programs rely on: messages sent from
// other threads are handled first (never returned), then posted messages in
// FIFO order, then the quit request, then WM_PAINT, then WM_TIMER.
//
// The queue and handle tables are made on first use and never destroyed, and
// a thread whose queue was retired gets a dead queue: any library may close
// windows, timers and handles from its static destructors at process exit,
// whatever order the libraries unload in.
#include <cstdint>
#include <functional>

#include "platform/win32/errors.h"
#include "platform/win32/types.h"

struct POINT {
  LONG x;
  LONG y;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// Messages the suite handles or sends.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETTINGCHANGE = 0x001A;
constexpr UINT WM_WININICHANGE = WM_SETTINGCHANGE;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_TIMECHANGE = 0x001E;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCMOUSEFIRST = 0x00A0;
constexpr UINT WM_NCMOUSELAST = 0x00A9;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_KEYLAST = 0x0109;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_ENTERIDLE = 0x0121;
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSELAST = 0x020A;
constexpr UINT WM_PARENTNOTIFY = 0x0210;
constexpr UINT WM_MDIACTIVATE = 0x0222;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// PeekMessage options.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// The filter of GetMessage/PeekMessage that selects thread messages only.
#define HWND_MESSAGE_THREAD (reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))

// Queued: FIFO per thread, callable from any thread, wakes the owner's loop.
// A null window posts a thread message to the calling thread. FALSE (with
// the last error) for a window that does not exist or a full queue.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
// Asks the calling thread's loop to end: GetMessage answers WM_QUIT (wParam
// the exit code) once the posted messages are gone. When the Qt loop drives
// the queue, the application's loop is told to exit with that code.
void PostQuitMessage(int exitCode);
// Calls the window's procedure. On the owner's thread directly; from another
// thread the call waits until the owner's loop runs it (while waiting, this
// thread handles messages sent to it, so two threads sending to each other
// do not lock). 0 for a window that does not exist.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// SendMessageTimeout flags: accepted; every call waits at most the limit.
constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
constexpr UINT SMTO_NOTIMEOUTIFNOTHUNG = 0x0008;
// SendMessage that gives up after timeoutMs of real time (a guard against a
// hung owner, not program logic, so not on the installed clock): FALSE with
// ERROR_TIMEOUT then, or with ERROR_INVALID_WINDOW_HANDLE at once when the
// window or its process is gone. *result gets the procedure's answer.
//
// A window of another process (platform/win32/presence.h) is reached by
// PostMessage, SendMessage and SendMessageTimeout when the message's
// parameters are plain values (presence::plainValues); any other is refused
// with ERROR_INVALID_PARAMETER and never leaves this process.
LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                           DWORD_PTR* result);

// Waits for a message of the calling thread's queue. hwnd filters: null for
// every message of the thread, a window for that window's, HWND_MESSAGE_THREAD
// for thread messages; min/max filter the message range (both 0: all).
// Returns 0 for WM_QUIT, -1 for a bad window filter, else nonzero.
BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
// The same without waiting: FALSE when nothing matches. PM_NOREMOVE leaves
// the message in the queue.
BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Character messages come with the key messages from the window core, so
// there is nothing to translate here: always FALSE.
BOOL TranslateMessage(const MSG* msg);
// Calls the window procedure (or, for WM_TIMER with a timer procedure, that
// procedure while the timer still exists). Thread messages are not
// dispatched. Only the owner's thread may dispatch to a window.
LRESULT DispatchMessage(const MSG* msg);
// The default handling: the target's own (MessageTarget::defaultProc), else
// WM_CLOSE destroys the window and WM_PAINT validates it.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Same name (ignoring case) gives the same id, 0xC000 to 0xFFFF; 0 for an
// empty name or a full table.
UINT RegisterWindowMessage(LPCSTR name);

// Also true for a window of another process that is still listed
// (platform/win32/presence.h).
BOOL IsWindow(HWND hwnd);
// Sends WM_DESTROY and WM_NCDESTROY, kills the window's timers, drops its
// queued messages and retires the handle. Only the owner's thread may.
BOOL DestroyWindow(HWND hwnd);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
// Small ids of our own, stable for a thread's lifetime, never 0.
DWORD GetCurrentThreadId();

inline BOOL PostMessageA(HWND h, UINT m, WPARAM w, LPARAM l) { return PostMessage(h, m, w, l); }
inline LRESULT SendMessageA(HWND h, UINT m, WPARAM w, LPARAM l) { return SendMessage(h, m, w, l); }
inline LRESULT SendMessageTimeoutA(HWND h, UINT m, WPARAM w, LPARAM l, UINT f, UINT t, DWORD_PTR* r) {
  return SendMessageTimeout(h, m, w, l, f, t, r);
}
inline BOOL GetMessageA(LPMSG m, HWND h, UINT a, UINT b) { return GetMessage(m, h, a, b); }
inline BOOL PeekMessageA(LPMSG m, HWND h, UINT a, UINT b, UINT r) { return PeekMessage(m, h, a, b, r); }
inline LRESULT DispatchMessageA(const MSG* m) { return DispatchMessage(m); }
inline LRESULT DefWindowProcA(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }
inline UINT RegisterWindowMessageA(LPCSTR name) { return RegisterWindowMessage(name); }

namespace platform {

// What a window handle dispatches to. The window core's window objects
// implement it; message-only windows wrap a procedure.
class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  virtual LRESULT windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  // DestroyWindow retired the handle (after WM_NCDESTROY); the object may
  // delete itself here.
  virtual void targetDestroyed(HWND) {}
  // DefWindowProc asks the target first: true when it handled the message
  // (painting, erasing, text ... of the window core's windows).
  virtual bool defaultProc(HWND, UINT, WPARAM, LPARAM, LRESULT&) { return false; }
};

// A new handle for an object, owned by the calling thread. The object must
// outlive the handle: destroy the handle (DestroyWindow or detachTarget)
// before deleting it.
HWND attachTarget(MessageTarget* target);
// Retires a handle without sending it anything (its object is going away);
// owner's thread only.
bool detachTarget(HWND hwnd);
// The object of a live handle, else null.
MessageTarget* targetOf(HWND hwnd);

// Runs fn on the thread that owns the window, as a message sent to it would
// be (at once on that thread; else when its loop takes sent messages, while
// the caller handles what is sent to it). False when the window is gone.
bool runOnWindowThread(HWND hwnd, std::function<LRESULT()> fn, LRESULT* result = nullptr);

using WindowProcedure = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
// A window without a display (message only), owned by the calling thread:
// for timers, socket notification and cross-thread calls.
HWND createMessageWindow(WindowProcedure proc);

// WM_PAINT for a window: queued when the window's update region becomes
// non-empty, withdrawn once it is validated. A window stays due (WM_PAINT is
// regenerated) until withdrawn, as Windows does.
void setPaintPending(HWND hwnd, bool pending);
bool isPaintPending(HWND hwnd);

// Dispatches everything the calling thread's queue has ready now (messages
// sent and posted, WM_PAINT, due timers, including what handlers add on the
// way) without waiting; a pending quit stays for the real loop. Returns the
// number of messages dispatched. A window that does not validate itself
// gets one WM_PAINT per pump.
int pumpMessages();

// Blocks until the calling thread's queue has something ready, a timer
// falls due or `deadlineMs` passes (installed clock; UINT64_MAX: none),
// or, on Qt's loop, until Qt handled an event; returns at once when
// something is ready. Dispatches nothing of the queue itself, so the caller
// looks again at what it waits for after every wake.
void waitForMessages(uint64_t deadlineMs);

}  // namespace platform
