#pragma once
// CArticleBodyDlg: the story of a clicked headline, in the news body
// control of "ZEV News Control.OCX". The dialog holds the headline by its
// run-time handle, never by address: a reconnect deletes every headline,
// and the dialog then keeps the text it shows and asks nothing more. A
// story still on its way when the dialog goes is cancelled, so a late
// story reaches no dialog. The dialog opens at the rectangle it had when
// last closed (the profile's "News Article"/"Rect").
#include <string>

#include "platform/mfcwin/afxwin.h"
#include "platform/ole/olectl.h"
#include "rt/rtnews.h"

namespace taskbar {

constexpr UINT IDD_ARTICLE = 132;
constexpr UINT kBodyId = 1006;

// The news body control.
class CNewsBody : public CWnd {
 public:
  BOOL Create(CWnd* parent, const RECT& rect, UINT id);
  void SetBodyText(const char* text);
  std::string GetBodyText();
};

class CArticleBodyDlg : public CDialog {
 public:
  CArticleBodyDlg(RTNewsHandle headline, CWnd* parent);
  ~CArticleBodyDlg() override;

  bool pending() const { return m_pending; }
  CNewsBody& body() { return m_body; }

  // The body control's questions.
  BOOL OnIsTextSymbol(LPCTSTR text, BOOL* isSymbol);
  BOOL OnDisplaySymbolInfo(LPCTSTR symbol, BOOL* handled);
  BOOL OnGetSecurityVitals(LPCTSTR symbol, double* current, double* change, double* percent, double* high,
                           double* low, BOOL* found);

  // Where the quote window of DisplaySymbolInfo comes from (the run time's
  // by default); a test puts its own.
  using SymbolDisplay = int (*)(HWND parent, const char* symbol);
  static SymbolDisplay setSymbolDisplay(SymbolDisplay display);

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  static int OnBodyArrived(RTNewsHeadline* headline, uintptr_t user);
  void resize(int w, int h);

  RTNewsHandle m_headline;
  bool m_pending = false;
  CNewsBody m_body;
  DECLARE_EVENTSINK_MAP()
};

// 1 to 39 upper-case letters.
bool isTextSymbol(const char* text);

}  // namespace taskbar
