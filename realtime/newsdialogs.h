#pragma once
// The news windows' two small dialogs.
//
// CNewNewsDlg (5218, "Open News Window") chooses a new window's first news
// item: the latest headlines (when a keyword unit is left, else the
// entitlement message), or one of the three search dialogs of the news
// items control. It closes with OK whatever was chosen, so the window is
// made, possibly empty.
//
// CAddNewsItemDlg (5231, "Add News Item") asks whether a text is a keyword
// (choice 0) or a symbol (1); the caller may give the question and a label
// for the first choice.
#include "platform/mfcwin/afxwin.h"

class CRealTimeNewsDoc;

class CNewNewsDlg : public CDialog {
 public:
  static constexpr UINT IDD = 5218;
  static constexpr int IDC_LIST = 8021;
  enum : DWORD { kKeyword = 61, kSymbol = 62, kSymbolList = 63, kLatest = 64 };

  CNewNewsDlg(CRealTimeNewsDoc* document, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;

 protected:
  void OnOK() override;
  afx_msg void OnSelChange();
  afx_msg void OnDoubleClick();
  DECLARE_MESSAGE_MAP()

 private:
  CRealTimeNewsDoc* m_document;
};

class CAddNewsItemDlg : public CDialog {
 public:
  static constexpr UINT IDD = 5231;
  static constexpr int IDC_FIRST = 1007;
  static constexpr int IDC_SECOND = 5172;
  static constexpr int IDC_QUESTION = 1009;

  explicit CAddNewsItemDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;

  CString m_strFirstLabel;
  CButton m_first;
  int m_nChoice = 0;
  CString m_strQuestion;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
};

// The entitlement message for a kind of news item ("keyword" or "symbol"):
// the concurrent limit when the plan has one, else no entitlement.
CString NewsEntitlementMessage(const char* kind, bool hasLimit);
