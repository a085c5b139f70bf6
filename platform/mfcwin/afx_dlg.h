#pragma once
// Dialogs of the framework: CDialog over the window core's dialogs (modal
// through the modal hook: a responder gets a platform::DialogSession whose
// client is the CDialog, kind "CDialog"), dialog data exchange and
// validation, and property sheets with their pages.
#include <vector>

#include "platform/mfcwin/afx_cmnctrl.h"
#include "platform/mfcwin/afx_ctrl.h"
#include "platform/mfcwin/afx_misc.h"
#include "platform/wincore/dialog.h"

class CDialog;

// Texts of the framework's data-exchange messages.
constexpr UINT AFX_IDP_PARSE_INT = 0xF110;
constexpr UINT AFX_IDP_PARSE_REAL = 0xF111;
constexpr UINT AFX_IDP_PARSE_INT_RANGE = 0xF112;
constexpr UINT AFX_IDP_PARSE_REAL_RANGE = 0xF113;
constexpr UINT AFX_IDP_PARSE_STRING_SIZE = 0xF114;
constexpr UINT AFX_IDP_PARSE_RADIO_BUTTON = 0xF115;
constexpr UINT AFX_IDP_PARSE_BYTE = 0xF116;
constexpr UINT AFX_IDP_PARSE_UINT = 0xF117;
constexpr UINT AFX_IDP_PARSE_DATETIME = 0xF118;

// One exchange between a dialog's controls and its members.
class CDataExchange {
 public:
  CDataExchange(CWnd* dlg, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlg) {}
  // The control of that id, which a failure puts the focus back on.
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  // Puts the focus on the last control prepared (its text selected) and
  // ends the exchange with CUserException; the caller has told the user.
  [[noreturn]] void Fail();

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  HWND m_idLastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;
};

// Text of an edit (or any control) and a member. Saving refuses what does
// not parse whole (blanks around it allowed), with the framework's message.
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, long& value);
void DDX_Text(CDataExchange* dx, int id, unsigned long& value);
void DDX_Text(CDataExchange* dx, int id, short& value);
void DDX_Text(CDataExchange* dx, int id, BYTE& value);
void DDX_Text(CDataExchange* dx, int id, float& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Text(CDataExchange* dx, int id, COleDateTime& value);
void DDX_Text(CDataExchange* dx, int id, LPTSTR buffer, int size);
// Check boxes: 0, 1, 2 (indeterminate).
void DDX_Check(CDataExchange* dx, int id, int& value);
// The radio group that starts at id: the index of the checked one, -1 none.
void DDX_Radio(CDataExchange* dx, int id, int& value);
// Subclasses the control with the object (once).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
void DDX_LBString(CDataExchange* dx, int id, CString& value);
void DDX_LBStringExact(CDataExchange* dx, int id, CString& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value);
void DDX_Scroll(CDataExchange* dx, int id, int& value);

// Checks after the exchange of the same member (saving only; loading a
// string's limit sets the edit's limit).
void DDV_MaxChars(CDataExchange* dx, const CString& value, int count);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxLong(CDataExchange* dx, long value, long minVal, long maxVal);
void DDV_MinMaxShort(CDataExchange* dx, short value, short minVal, short maxVal);
void DDV_MinMaxByte(CDataExchange* dx, BYTE value, BYTE minVal, BYTE maxVal);
void DDV_MinMaxFloat(CDataExchange* dx, float value, float minVal, float maxVal);
void DDV_MinMaxDouble(CDataExchange* dx, double value, double minVal, double maxVal);

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  explicit CDialog(LPCTSTR templateName, CWnd* parent = nullptr);
  ~CDialog() override;

  // Modeless, from the template (through the framework's resource handle).
  virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
  virtual BOOL Create(LPCTSTR templateName, CWnd* parent = nullptr);
  BOOL CreateIndirect(const platform::res::DialogTemplate* tmpl, CWnd* parent = nullptr);
  // Modal: the end code, IDCANCEL when the dialog went otherwise, -1 when
  // it could not be made.
  virtual INT_PTR DoModal();
  void EndDialog(int result);
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void OnSetFont(CFont*) {}

  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void GotoDlgCtrl(CWnd* control);
  void SetDefID(UINT id) { SendMessage(DM_SETDEFID, id); }
  DWORD GetDefID() const { return static_cast<DWORD>(SendMessage(DM_GETDEFID)); }
  void MapDialogRect(LPRECT rect) const { ::MapDialogRect(m_hWnd, rect); }
  BOOL CheckDlgButton(int id, UINT check) { return ::CheckDlgButton(m_hWnd, id, check); }
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
  void CheckRadioButton(int first, int last, int check) { ::CheckRadioButton(m_hWnd, first, last, check); }
  int GetCheckedRadioButton(int first, int last) const;
  LRESULT SendDlgItemMessage(int id, UINT m, WPARAM w = 0, LPARAM l = 0) const {
    return ::SendDlgItemMessage(m_hWnd, id, m, w, l);
  }
  BOOL IsModal() const { return m_bModal; }

  LPCTSTR m_lpszTemplateName = nullptr;
  UINT m_nIDHelp = 0;
  CWnd* m_pParentWnd = nullptr;

 protected:
  virtual void DoDataExchange(CDataExchange*) {}
  virtual void PreInitDialog() {}
  // The template to make the window from (the name, or overridden).
  virtual BOOL LoadDialogTemplate(platform::res::DialogTemplate& out, HINSTANCE& module) const;
  HWND CreateDialogWindow(const platform::res::DialogTemplate& tmpl, HINSTANCE module, HWND parent);
  void PostNcDestroy() override {}
  afx_msg void OnOKButton() { OnOK(); }
  afx_msg void OnCancelButton() { OnCancel(); }
  afx_msg void OnClose();

  BOOL m_bModal = FALSE;
  std::string m_strTemplateName;
  friend INT_PTR AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()
};

// The dialog procedure of framework dialogs: OnInitDialog.
INT_PTR AfxDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ----- Property sheets ---------------------------------------------------------------

constexpr UINT ID_APPLY_NOW = 0x3021;
constexpr UINT AFX_IDC_TAB_CONTROL = 0x3020;
constexpr UINT AFX_IDS_APPLY_NOW = 0x3021;

constexpr DWORD PSH_NOAPPLYNOW = 0x00000080;
constexpr DWORD PSH_HASHELP = 0x00000200;
constexpr DWORD PSP_HASHELP = 0x00000020;
constexpr DWORD PSP_USETITLE = 0x00000008;

// Wizard mode: Back, Next, Finish and Cancel in place of the tabs, OK and
// Apply. SetWizardButtons takes the PSWIZB_ flags (Finish, shown or shown
// disabled, takes Next's place); DoModal answers ID_WIZFINISH or IDCANCEL.
constexpr DWORD PSH_WIZARD = 0x00000020;
constexpr DWORD PSWIZB_BACK = 0x1;
constexpr DWORD PSWIZB_NEXT = 0x2;
constexpr DWORD PSWIZB_FINISH = 0x4;
constexpr DWORD PSWIZB_DISABLEDFINISH = 0x8;
constexpr UINT ID_WIZBACK = 0x3023;
constexpr UINT ID_WIZNEXT = 0x3024;
constexpr UINT ID_WIZFINISH = 0x3025;

constexpr int PSBTN_BACK = 0;
constexpr int PSBTN_NEXT = 1;
constexpr int PSBTN_FINISH = 2;
constexpr int PSBTN_OK = 3;
constexpr int PSBTN_APPLYNOW = 4;
constexpr int PSBTN_CANCEL = 5;
constexpr int PSBTN_HELP = 6;

class CPropertySheet;

// The parts of the page and sheet descriptions the framework keeps.
struct PROPSHEETPAGE {
  DWORD dwFlags = 0;
  LPCTSTR pszTitle = nullptr;
  LPARAM lParam = 0;
};
struct PROPSHEETHEADER {
  DWORD dwFlags = 0;
  LPCTSTR pszCaption = nullptr;
  UINT nStartPage = 0;
};

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
 public:
  explicit CPropertyPage(UINT templateId, UINT captionId = 0);
  explicit CPropertyPage(LPCTSTR templateName, UINT captionId = 0);
  // A page that goes before its sheet (a member of a derived sheet) leaves
  // the sheet first.
  ~CPropertyPage() override;

  // The sheet's notifications. OnSetActive: the page is shown (data loaded
  // again after the first time); OnKillActive: it is left, FALSE keeps it
  // (the data exchange failed); OnApply: Apply or OK (default: OnOK, then
  // TRUE); OnReset: Cancel (default: OnCancel); OnQueryCancel: FALSE keeps
  // the sheet open.
  virtual BOOL OnSetActive();
  virtual BOOL OnKillActive();
  virtual BOOL OnApply();
  virtual void OnReset();
  void OnOK() override {}
  void OnCancel() override {}
  virtual BOOL OnQueryCancel() { return TRUE; }
  // Wizard buttons, before the page is left: 0 goes to the page before or
  // after, -1 stays, a page's template id goes to that page. Finish: FALSE
  // stays.
  virtual LRESULT OnWizardBack() { return 0; }
  virtual LRESULT OnWizardNext() { return 0; }
  virtual BOOL OnWizardFinish() { return TRUE; }
  // Enables the sheet's Apply while a page holds changes.
  void SetModified(BOOL changed = TRUE);
  BOOL IsModified() const { return m_bChanged; }
  void CancelToClose();
  CPropertySheet* GetSheet() const { return m_pSheet; }
  // The tab's text: the caption string, else the template's caption.
  CString GetTitle() const;

  PROPSHEETPAGE m_psp;
  CString m_strCaption;

 protected:
  BOOL LoadDialogTemplate(platform::res::DialogTemplate& out, HINSTANCE& module) const override;
  BOOL m_bChanged = FALSE;
  BOOL m_bFirstSetActive = TRUE;
  CPropertySheet* m_pSheet = nullptr;
  friend class CPropertySheet;
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)
 public:
  CPropertySheet() = default;
  explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
  explicit CPropertySheet(LPCTSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
  ~CPropertySheet() override;

  void AddPage(CPropertyPage* page);
  void RemovePage(CPropertyPage* page);
  void RemovePage(int index);
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage* GetPage(int index) const;
  int GetPageIndex(CPropertyPage* page) const;
  int GetActiveIndex() const { return m_nActive; }
  CPropertyPage* GetActivePage() const { return GetPage(m_nActive); }
  // Leaves the active page (which may refuse) and shows the other one.
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }
  void SetTitle(LPCTSTR title, UINT style = 0);
  CString GetTitle() const { return m_strCaption; }
  CTabCtrl* GetTabControl() const;
  BOOL PressButton(int button);
  void EndDialog(int result);
  void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
  BOOL IsWizard() const { return (m_psh.dwFlags & PSH_WIZARD) != 0; }
  void SetWizardButtons(DWORD flags);

  // IDOK or IDCANCEL (-1 when the sheet could not be made).
  virtual INT_PTR DoModal();
  // Modeless; the sheet stays until destroyed.
  virtual BOOL Create(CWnd* parent = nullptr, DWORD style = static_cast<DWORD>(-1), DWORD exStyle = 0);
  virtual BOOL OnInitDialog();
  // Whether some page holds changes (Apply enabled).
  BOOL IsModified() const;

  PROPSHEETHEADER m_psh;
  CWnd* m_pParentWnd = nullptr;

 protected:
  BOOL Build(HWND owner, bool modeless);
  // A page being destroyed: out of the list and the tabs, nothing called on it.
  void PageGone(CPropertyPage* page);
  void PlacePage(CPropertyPage* page);
  BOOL CreatePage(int index);
  BOOL Apply();
  void UpdateApply();
  afx_msg void OnOK();
  afx_msg void OnCancel();
  afx_msg void OnApplyNow();
  afx_msg void OnHelpButton();
  afx_msg void OnClose();
  afx_msg void OnTabChanging(NMHDR* nm, LRESULT* result);
  afx_msg void OnTabChange(NMHDR* nm, LRESULT* result);
  afx_msg void OnWizardBack();
  afx_msg void OnWizardNext();
  afx_msg void OnWizardFinish();
  // The page a wizard button's answer names (from the active page by step).
  int WizardTarget(LRESULT answer, int step) const;
  void PostNcDestroy() override {}
  DWORD m_wizardButtons = PSWIZB_BACK | PSWIZB_NEXT;

  std::vector<CPropertyPage*> m_pages;
  CString m_strCaption;
  int m_nActive = 0;
  BOOL m_bModeless = FALSE;
  BOOL m_bEnded = FALSE;
  int m_nLoading = 0;  // pages being filled by the framework
  CRect m_rectPage;  // the pages' place in the sheet
  CTabCtrl m_tab;
  friend class CPropertyPage;
  friend INT_PTR AfxSheetProc(HWND, UINT, WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()
};
