#pragma once
// Edit controls that filter what the user types into dialog fields (on
// WM_CHAR only: pasted text and text the program sets are not checked):
//   CFloatEdit  digits, one '.', and control characters (Backspace, the
//               editing keys); anything else beeps (MB_ICONASTERISK)
//   CNumEdit    digits and control characters; anything else beeps
//               (MB_ICONASTERISK)
//   CHourEdit   digits, ':' and Backspace; anything else, control
//               characters too, beeps (0)
//   CQuickEdit  everything, but Enter goes to the parent as a posted
//               WM_CHAR, so a one-line entry in a view acts at once
#include "platform/mfcwin/afxwin.h"

namespace app {
// Whether each edit lets a character through; `text` is the edit's text
// before it.
bool floatEditAccepts(UINT ch, const char* text);
bool numEditAccepts(UINT ch);
bool hourEditAccepts(UINT ch);
}  // namespace app

class CFloatEdit : public CEdit {
 protected:
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  DECLARE_MESSAGE_MAP()
};

class CNumEdit : public CEdit {
 protected:
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  DECLARE_MESSAGE_MAP()
};

class CHourEdit : public CEdit {
 public:
  // The text becomes "%02d:%02d".
  void SetTime(int hour, int minute);
  // 1 with out today at that hour and minute (seconds 0) when the text is
  // "h:m" with h from 0 to 23 (nothing before ':' is 0) and m from 0 to 59;
  // 0 otherwise, out untouched.
  static BOOL ParseTime(const char* text, CTime& out);
  // The text's time; the current time when it is not a valid one (dialogs
  // check the text with ParseTime first).
  CTime GetTime() const;

 protected:
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  DECLARE_MESSAGE_MAP()
};

class CQuickEdit : public CEdit {
 protected:
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  DECLARE_MESSAGE_MAP()
};
