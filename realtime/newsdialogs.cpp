// The news windows' dialogs.
#include "realtime/newsdialogs.h"

#include "realtime/newsdoc.h"
#include "rt/dataservicerights.h"
#include "shell/private_label.h"

// Runs the news windows' two modal dialogs and words the message for a plan with no news unit to
// spare. The first dialog fills a list whose entries carry command ids, keeps OK in step with the
// selection, and on OK empties the document's news items control and carries out the choice in it.
// The second moves its texts and radio choice by data exchange, so the caller sets its members
// before DoModal and reads the choice after.
CString NewsEntitlementMessage(const char* kind, bool hasLimit) {
  CString text;
  if (hasLimit)
    text.Format(
        "Sorry, you have reached your limit for concurrently displayed news items based on a %s. You must either "
        "close one of your existing news items or upgrade your news service plan. Please contact your data service "
        "provider to increase the number of news items you may display.",
        kind);
  else
    text.Format(
        "Sorry, you do not have entitlements to retrieve news based on a %s. Please contact your data service "
        "provider to add news to your service plan.",
        kind);
  return text;
}

BEGIN_MESSAGE_MAP(CNewNewsDlg, CDialog)
  ON_LBN_SELCHANGE(CNewNewsDlg::IDC_LIST, OnSelChange)
  ON_LBN_DBLCLK(CNewNewsDlg::IDC_LIST, OnDoubleClick)
END_MESSAGE_MAP()

CNewNewsDlg::CNewNewsDlg(CRealTimeNewsDoc* document, CWnd* parent) : CDialog(IDD, parent), m_document(document) {}

BOOL CNewNewsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  struct Entry {
    const char* text;
    DWORD data;
  } entries[] = {{"Latest Headlines", kLatest},
                 {"Keyword Search", kKeyword},
                 {"Symbol Search", kSymbol},
                 {"Symbol List Search", kSymbolList}};
  const HWND list = ::GetDlgItem(m_hWnd, IDC_LIST);
  for (const Entry& e : entries) {
    // The index LB_ADDSTRING returns is used for the item data, not a loop count, because a sorted
    // list box may place the text elsewhere. OnOK switches on that data and so does not depend on
    // the order shown.
    const auto at = ::SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.text));
    ::SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(e.data));
  }
  // Nothing is selected yet, so this first call leaves OK disabled until the user picks an entry.
  OnSelChange();
  return TRUE;
}

void CNewNewsDlg::OnSelChange() {
  const auto sel = ::SendDlgItemMessage(m_hWnd, IDC_LIST, LB_GETCURSEL, 0, 0);
  if (HWND ok = ::GetDlgItem(m_hWnd, IDOK)) ::EnableWindow(ok, sel != LB_ERR);
}

void CNewNewsDlg::OnDoubleClick() { OnOK(); }

void CNewNewsDlg::OnOK() {
  CNewsItems* items = m_document ? m_document->GetNewsItems() : nullptr;
  const auto sel = ::SendDlgItemMessage(m_hWnd, IDC_LIST, LB_GETCURSEL, 0, 0);
  if (items && items->m_hWnd && sel != LB_ERR) {
    items->ResetContent();
    switch (static_cast<DWORD>(::SendDlgItemMessage(m_hWnd, IDC_LIST, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0))) {
      case kKeyword:
        items->CreateKeywordSearch();
        break;
      case kSymbol:
        items->CreateSymbolSearch();
        break;
      case kSymbolList:
        items->CreateSymbolListSearch();
        break;
      case kLatest:
        if (g_appDataServiceRights.GetCurrentUsage(SERVICE_KEYWORD_NEWS) != 0) {
          items->AddNewsItem("*", "*", 100, 1, 0, FALSE, TRUE, TRUE, nullptr, 0, 0, TRUE, TRUE, TRUE);
        } else {
          MessageBox(NewsEntitlementMessage("keyword", g_appDataServiceRights.GetEntitlementLimit(SERVICE_KEYWORD_NEWS) != 0),
                     AfxGetAppName(), MB_OK | MB_ICONINFORMATION);
        }
        break;
      default:
        break;
    }
  }
  EndDialog(IDOK);
}

CAddNewsItemDlg::CAddNewsItemDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CAddNewsItemDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_FIRST, m_first);
  DDX_Radio(dx, IDC_FIRST, m_nChoice);
  DDX_Text(dx, IDC_QUESTION, m_strQuestion);
}

BOOL CAddNewsItemDlg::OnInitDialog() {
  // The default question has to be set before the base call, which runs DoDataExchange and copies
  // it to the control. The label waits until after, since m_first has no window before then.
  if (m_strQuestion.IsEmpty()) m_strQuestion = "Do you want to add the new search topic as a keyword or symbol search?";
  CDialog::OnInitDialog();
  if (!m_strFirstLabel.IsEmpty()) m_first.SetWindowText(m_strFirstLabel);
  return TRUE;
}
