#pragma once
// What the common controls of this library share: their state objects by
// window, notifications, fonts and colours.
#include <map>
#include <memory>
#include <string>

#include "platform/mfcwin/win32_commctrl.h"

namespace platform::commctrl {

// One state object per window of a class, made at WM_NCCREATE and gone at
// WM_NCDESTROY.
template <class State>
class Registry {
 public:
  State* get(HWND h) {
    auto it = states_.find(h);
    return it == states_.end() ? nullptr : it->second.get();
  }
  State* make(HWND h) { return (states_[h] = std::make_unique<State>()).get(); }
  void drop(HWND h) { states_.erase(h); }

 private:
  std::map<HWND, std::unique_ptr<State>> states_;
};

// Sends WM_NOTIFY to the parent with the header filled in; its answer.
LRESULT notify(HWND control, UINT code, NMHDR* header);
LRESULT notify(HWND control, UINT code);
// The font a control draws with: the one WM_SETFONT gave, else the GUI font.
HFONT fontOr(HFONT font);
std::string textOf(LPCSTR text);
// Copies a text into a caller's buffer of cch bytes (cut, always ended).
void copyText(const std::string& text, LPSTR buffer, int cch);
void fill(HDC dc, const RECT& r, COLORREF colour);
void frame3d(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight);
// Registers a control class whose procedure is proc.
void registerClass(const char* name, WNDPROC proc, UINT style = CS_DBLCLKS, int background = COLOR_WINDOW);

}  // namespace platform::commctrl
