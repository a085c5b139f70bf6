/*
 * Lets the user pick the quote pages of a document and builds them. The new-list dialog shows the
 * document's page templates, keeps a template pointer in each entry and, on OK, appends a fresh
 * page to the document for each ticked entry it can make, taking a unit of the data service rights
 * first. For an options page it runs the add-page dialog in option mode and reads the answer from
 * that dialog's public members. The add-page dialog creates nothing itself: it checks the input
 * and leaves the result to its caller. Pages made here keep tab index -1 until the document
 * numbers them.
 */
#include "realtime/watchdialogs.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "realtime/watchdoc.h"
#include "realtime/watchpage.h"
#include "rt/dataservicerights.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"

using namespace realtime;

namespace {

// The text is passed as the argument of "%s", so a percent sign in it is not read as a format.
void tell(const char* text) { MsgBoxCaptionId(48, nullptr, appTitleId, "%s", text); }

// A control the dialog does not have is skipped, so callers need not check first.
void enable(CWnd* dialog, int id, bool on) {
  if (CWnd* w = dialog->GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
}

// EM_SETSEL from 0 to -1 selects the whole text, so that typing replaces what the field holds.
void focusAndSelect(CDialog* dialog, int id) {
  if (CWnd* w = dialog->GetDlgItem(id)) {
    ::SendMessage(w->m_hWnd, EM_SETSEL, 0, -1);
    dialog->GotoDlgCtrl(w);
  }
}

// Blanks go from both ends, so " abc " becomes "ABC" and a text of blanks becomes empty. The casts
// to unsigned char are needed because std::isspace and std::toupper are undefined for negative
// char values.
std::string trimmedUpper(const CString& text) {
  std::string s = text.GetString();
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t start = 0;
  while (start < s.size() && blank(static_cast<unsigned char>(s[start]))) ++start;
  s.erase(0, start);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// ----- Add Quote Page ---------------------------------------------------------

BEGIN_MESSAGE_MAP(CAddQuotePageDlg, CDialog)
  ON_BN_CLICKED(kIdcBlankList, OnBlankList)
  ON_BN_CLICKED(kIdcDow30, OnDow30)
  ON_BN_CLICKED(kIdcOptionPage, OnOptionPage)
  ON_BN_CLICKED(kIdcRankingList, OnRankingList)
END_MESSAGE_MAP()

CAddQuotePageDlg::CAddQuotePageDlg(CWatchDoc* document, BOOL optionMode, CWnd* parent)
    : CDialog(kIddAddQuotePage, parent), m_document(document), m_optionMode(optionMode) {}

void CAddQuotePageDlg::stackChoices() {
  // Each choice is its radio button with the label and field below it; the
  // first stays, each next one moves down by the first one's height plus 8.
  struct Choice {
    int radio, label, field;
  } const choices[] = {{kIdcBlankList, kIdcNameLabel, kIdcPageName},
                       {kIdcDow30, 0, 0},
                       {kIdcOptionPage, kIdcUnderlyingLabel, kIdcUnderlying},
                       {kIdcRankingList, kIdcTypeLabel, kIdcRankType}};
  auto rectOf = [this](int id) {
    CRect r;
    if (CWnd* w = GetDlgItem(id)) {
      w->GetWindowRect(&r);
      ScreenToClient(&r);
    }
    return r;
  };
  CRect first = rectOf(kIdcBlankList);
  CRect firstField = rectOf(kIdcPageName);
  // The first block reaches from the higher top to the lower bottom of button and field. With the
  // button at 10 to 22 and the field at 26 to 40 the step is 40 - 10 + 8 = 38, so the third choice
  // (k = 2) starts at 10 + 76 = 86.
  const int step = std::max(first.bottom, firstField.bottom) - std::min(first.top, firstField.top) + 8;
  const int labelLeft = rectOf(kIdcNameLabel).left;
  const int fieldLeft = firstField.left;
  for (int k = 1; k < 4; ++k) {
    const Choice& c = choices[k];
    const CRect radio = rectOf(c.radio);
    // Measured before the button moves and then applied to its label and field too, so each group
    // keeps its own vertical spacing.
    const int dy = first.top + k * step - radio.top;
    auto move = [&](int id, int left) {
      if (!id) return;
      CRect r = rectOf(id);
      GetDlgItem(id)->MoveWindow(left < 0 ? r.left : left, r.top + dy, r.Width(), r.Height(), FALSE);
    };
    // A left of -1 keeps the control's own left edge; label and field line up with those of the
    // first choice. An id of 0 means the choice has no such control.
    move(c.radio, -1);
    move(c.label, labelLeft);
    move(c.field, fieldLeft);
  }
}

BOOL CAddQuotePageDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_rankTypes.SubclassDlgItem(kIdcRankType, this);
  stackChoices();

  if (m_optionMode) {
    enable(this, kIdcBlankList, false);
    enable(this, kIdcPageName, false);
  }
  // The test goes by name: a page called "Dow 30" in any letter case blocks this choice, whatever
  // its type.
  enable(this, kIdcDow30, !m_optionMode && !m_document->FindPageByName("Dow 30"));
  if (!m_optionMode) enable(this, kIdcUnderlying, false);

  // The ranked templates of kinds the document has no page of.
  for (POSITION pos = m_document->PageTemplates().GetHeadPosition(); pos;) {
    auto* t = static_cast<CWatchPage*>(m_document->PageTemplates().GetNext(pos));
    if (t->m_pageType == CWatchPage::kCustom || t->m_pageType == CWatchPage::kOptions ||
        t->m_pageType == CWatchPage::kDow30 || m_document->HasPageOfType(t->m_pageType))
      continue;
    // AddString returns where the entry landed, which in a sorted combo box need not be the end,
    // so the template is attached at that index.
    const int at = m_rankTypes.AddString(t->m_name);
    m_rankTypes.SetItemDataPtr(at, t);
  }
  // The first kind is preselected, so that choosing the ranked list right away gives OnOK a
  // template. The box itself stays grey until choose() enables it.
  if (m_rankTypes.GetCount() > 0) m_rankTypes.SetCurSel(0);
  m_rankTypes.EnableWindow(FALSE);
  enable(this, kIdcRankingList, m_rankTypes.GetCount() > 0 && !m_optionMode);

  if (m_optionMode) {
    CheckDlgButton(kIdcOptionPage, BST_CHECKED);
    enable(this, kIdcUnderlying, true);
    focusAndSelect(this, kIdcUnderlying);
  } else {
    CheckDlgButton(kIdcBlankList, BST_CHECKED);
    enable(this, kIdcPageName, true);
    focusAndSelect(this, kIdcPageName);
  }
  return FALSE;  // the focus is set
}

// Sets all four buttons itself, so it does not depend on how the dialog resource groups them. Only
// the field of the chosen button is enabled, and it takes the focus; the Dow 30 has no field, so
// the focus is left alone.
void CAddQuotePageDlg::choose(int radio) {
  for (int id : {kIdcBlankList, kIdcDow30, kIdcOptionPage, kIdcRankingList})
    CheckDlgButton(id, id == radio ? BST_CHECKED : BST_UNCHECKED);
  enable(this, kIdcPageName, radio == kIdcBlankList);
  enable(this, kIdcUnderlying, radio == kIdcOptionPage);
  m_rankTypes.EnableWindow(radio == kIdcRankingList ? TRUE : FALSE);
  if (radio == kIdcBlankList) focusAndSelect(this, kIdcPageName);
  if (radio == kIdcOptionPage) focusAndSelect(this, kIdcUnderlying);
  if (radio == kIdcRankingList) GotoDlgCtrl(&m_rankTypes);
}

void CAddQuotePageDlg::OnBlankList() { choose(kIdcBlankList); }
void CAddQuotePageDlg::OnDow30() { choose(kIdcDow30); }
void CAddQuotePageDlg::OnOptionPage() { choose(kIdcOptionPage); }
void CAddQuotePageDlg::OnRankingList() { choose(kIdcRankingList); }

// The members are filled before the checks, so they count only once DoModal has returned IDOK. The
// two that some branches do not set are reset first, since a refused attempt may have left them
// set.
void CAddQuotePageDlg::OnOK() {
  m_dow30 = FALSE;
  m_rankTemplate = nullptr;
  if (IsDlgButtonChecked(kIdcBlankList)) {
    m_pageType = CWatchPage::kCustom;
  } else if (IsDlgButtonChecked(kIdcOptionPage)) {
    m_pageType = CWatchPage::kOptions;
  } else if (IsDlgButtonChecked(kIdcDow30)) {
    // The Dow 30 is handed on as a custom page plus m_dow30; the flag spares it the name checks
    // below.
    m_pageType = CWatchPage::kCustom;
    m_dow30 = TRUE;
  } else {
    // With no entry selected the type falls back to custom, and a page name is then required.
    const int at = m_rankTypes.GetCurSel();
    m_rankTemplate = at >= 0 ? static_cast<CWatchPage*>(m_rankTypes.GetItemDataPtr(at)) : nullptr;
    m_pageType = m_rankTemplate ? m_rankTemplate->m_pageType : CWatchPage::kCustom;
  }
  GetDlgItemText(kIdcPageName, m_pageName);
  GetDlgItemText(kIdcUnderlying, m_underlying);

  if (m_pageType == CWatchPage::kCustom && !m_dow30) {
    if (m_pageName.IsEmpty()) {
      tell(kPageNameRequired);
      return;
    }
    if (m_document->FindPageByName(m_pageName)) {
      tell(kPageNameExists);
      return;
    }
  }
  if (m_pageType == CWatchPage::kOptions && m_underlying.IsEmpty()) {
    tell(kUnderlyingRequired);
    return;
  }
  if (m_pageType == CWatchPage::kDow30) {
    tell(kPageNotCreated);
    return;
  }
  if (m_rankTemplate) m_pageName = m_rankTemplate->m_name;
  CDialog::OnOK();
}

// ----- New Quote List ---------------------------------------------------------

BEGIN_MESSAGE_MAP(CNewWatchDlg, CDialog)
  ON_LBN_SELCHANGE(kIdcPageList, OnSelChange)
  ON_CONTROL(CLBN_CHKCHANGE, kIdcPageList, OnSelChange)
END_MESSAGE_MAP()

CNewWatchDlg::CNewWatchDlg(CWatchDoc* document, CWnd* parent) : CDialog(kIddNewWatch, parent), m_document(document) {
  // Only pointers are collected; the templates belong to the document, which must outlive the
  // dialog.
  for (POSITION pos = document->PageTemplates().GetHeadPosition(); pos;)
    m_templates.push_back(static_cast<CWatchPage*>(document->PageTemplates().GetNext(pos)));
}

BOOL CNewWatchDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SubclassDlgItem(kIdcPageList, this);
  for (CWatchPage* t : m_templates) {
    const int at = m_list.AddString(t->m_name);
    m_list.SetItemDataPtr(at, t);
    m_list.SetCheck(at, t->m_defaultSelection ? 1 : 0);
  }
  if (m_list.GetCount() > 0) m_list.SetCurSel(0);
  // Setting the selection from code sends no LBN_SELCHANGE, so the description and the OK button
  // are updated by hand.
  OnSelChange();
  // A single template leaves nothing to choose, so it is ticked and OK runs at once. The dialog
  // remains only if OnOK returns early.
  if (m_templates.size() == 1) {
    m_list.SetCheck(0, 1);
    OnOK();
  }
  return TRUE;
}

void CNewWatchDlg::OnSelChange() {
  const int at = m_list.GetCurSel();
  SetDlgItemText(kIdcPageDescription, at >= 0 ? static_cast<CWatchPage*>(m_list.GetItemDataPtr(at))->m_description
                                              : CString());
  // OK needs at least one tick; the highlighted entry alone does not count.
  bool any = false;
  for (int i = 0; i < m_list.GetCount() && !any; ++i) any = m_list.GetCheck(i) != 0;
  enable(this, IDOK, any);
}

bool CNewWatchDlg::makeOptionsPage(CWatchPage* templ) {
  CAddQuotePageDlg ask(m_document, TRUE, this);
  if (ask.DoModal() != IDOK || ask.m_underlying.IsEmpty()) return false;
  const ServiceLimit limit = CDataServiceRights::GetServiceLimitFromPageType(CWatchPage::kOptions);
  // Taken only after the user has confirmed, so cancelling uses up nothing of the limit.
  // m_holdsPageUnit notes on the page that it has a unit.
  g_appDataServiceRights.UtilizeService(limit);
  auto* page = new CWatchPage;
  page->m_holdsPageUnit = 1;
  page->m_name = (std::string("Options - ") + ask.m_underlying.GetString()).c_str();
  page->m_description = "Options listing";
  page->m_pageType = CWatchPage::kOptions;
  page->m_doc = m_document;
  page->m_tabIndex = -1;
  page->m_defaultSelection = templ->m_defaultSelection;
  page->UseOptionColumns();
  m_document->m_pages.AddTail(page);
  // The page name keeps the text as typed, while the request uses the trimmed upper-case form.
  const std::string underlying = trimmedUpper(ask.m_underlying);
  page->m_underlying = underlying.c_str();
  page->RequestOptionChain(underlying.c_str());
  return true;
}

void CNewWatchDlg::makePage(CWatchPage* templ) {
  g_appDataServiceRights.UtilizeService(CDataServiceRights::GetServiceLimitFromPageType(templ->m_pageType));
  auto* page = new CWatchPage;
  page->m_holdsPageUnit = 1;
  page->m_name = templ->m_name;
  page->m_description = templ->m_description;
  page->m_pageType = templ->m_pageType;
  page->m_defaultSelection = templ->m_defaultSelection;
  page->m_doc = m_document;
  page->m_tabIndex = -1;
  if (page->IsSymbolPage())
    page->UseSymbolColumns();
  else
    page->UseRankColumns();
  m_document->m_pages.AddTail(page);
  // The request comes last, when the page has its columns and its place in the document.
  if (page->m_name == "Dow 30") page->RequestDow30();
}

void CNewWatchDlg::OnOK() {
  // Limits already told in this run. With four ranked templates ticked and the limit reached after
  // two, the third is reported with rankedMade 2 and the fourth is skipped without another
  // message.
  std::set<ServiceLimit> reported;
  int rankedMade = 0;
  INT_PTR result = IDCANCEL;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < m_list.GetCount(); ++i) {
      if (!m_list.GetCheck(i)) continue;
      auto* templ = static_cast<CWatchPage*>(m_list.GetItemDataPtr(i));
      // The options page is made in the first pass, the others in the
      // second; each is checked against its limit only in its own pass, so
      // that the page just made does not report its own limit as reached.
      const bool options = templ->m_pageType == CWatchPage::kOptions;
      if (options != (pass == 0)) continue;
      const ServiceLimit limit = CDataServiceRights::GetServiceLimitFromPageType(templ->m_pageType);
      if (reported.count(limit)) continue;
      if (g_appDataServiceRights.HasEntitlementLimitBeenReached(limit)) {
        reported.insert(limit);
        CWatchDoc::ReportPageLimit(limit, limit == SERVICE_RANKED_PAGES ? rankedMade : 0);
        continue;
      }
      result = IDOK;
      if (options) {
        // Returning without EndDialog is what keeps the dialog open. No page of the second pass
        // has been made at this point.
        if (!makeOptionsPage(templ)) return;
      } else {
        if (limit == SERVICE_RANKED_PAGES) ++rankedMade;
        makePage(templ);
      }
    }
  }
  EndDialog(static_cast<int>(result));
}
