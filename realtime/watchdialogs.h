#pragma once
// The quote list's page dialogs.
//
// "New Quote List" (5170) fills a new document: one checkable entry per
// page template, the custom page ticked. OK makes a page of every ticked
// template in two passes, the options page first (it asks for its
// underlying through "Add Quote Page" and stays open when that is cancelled
// or left empty), then the others in list order. A page kind whose limit of
// the data service is reached is told once and makes nothing; the other
// pages of the same run are still made. The dialog ends with OK when at
// least one page was made, else with Cancel.
//
// "Add Quote Page" (5198) chooses one new page: a blank list with its name,
// the Dow 30, an option page with its underlying, or a ranked list of a kind
// the document has no page of. In option mode only the option page can be
// chosen. Bad input is told and the dialog stays open.
#include <cstdint>
#include <vector>

#include "platform/mfcwin/afx_ctrl.h"
#include "platform/mfcwin/afxwin.h"

class CWatchDoc;
class CWatchPage;

namespace realtime {

constexpr UINT kIddNewWatch = 5170;
constexpr UINT kIddAddQuotePage = 5198;

constexpr int kIdcPageList = 5057;
constexpr int kIdcPageDescription = 8020;

constexpr int kIdcBlankList = 5020;
constexpr int kIdcDow30 = 5129;
constexpr int kIdcOptionPage = 5021;
constexpr int kIdcRankingList = 5120;
constexpr int kIdcNameLabel = 5174;
constexpr int kIdcUnderlyingLabel = 5175;
constexpr int kIdcTypeLabel = 5176;
constexpr int kIdcPageName = 8020;
constexpr int kIdcUnderlying = 8021;
constexpr int kIdcRankType = 5115;

constexpr const char* kPageNameRequired = "Page name required.";
constexpr const char* kPageNameExists = "Page name exists, please change name.";
constexpr const char* kUnderlyingRequired = "Underlying or root symbol required.";
constexpr const char* kPageNotCreated = "Error creating new quote page.";

}  // namespace realtime

class CAddQuotePageDlg : public CDialog {
 public:
  CAddQuotePageDlg(CWatchDoc* document, BOOL optionMode, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;

  // The choice after OK.
  int32_t m_pageType = 23;
  CString m_pageName;
  CString m_underlying;
  BOOL m_dow30 = FALSE;
  CWatchPage* m_rankTemplate = nullptr;

 protected:
  void OnOK() override;
  afx_msg void OnBlankList();
  afx_msg void OnDow30();
  afx_msg void OnOptionPage();
  afx_msg void OnRankingList();
  DECLARE_MESSAGE_MAP()

 private:
  void choose(int radio);
  void stackChoices();
  CWatchDoc* m_document;
  BOOL m_optionMode;
  CComboBox m_rankTypes;
};

class CNewWatchDlg : public CDialog {
 public:
  CNewWatchDlg(CWatchDoc* document, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  CCheckListBox m_list;

 protected:
  void OnOK() override;
  afx_msg void OnSelChange();
  DECLARE_MESSAGE_MAP()

 private:
  // The options page, after asking for its underlying; false when the user
  // gave none (the dialog stays open).
  bool makeOptionsPage(CWatchPage* templ);
  void makePage(CWatchPage* templ);
  CWatchDoc* m_document;
  std::vector<CWatchPage*> m_templates;
};
