#pragma once
// Internet research about a symbol: pages of named research services,
// whose address templates the user keeps in "inetres.txt", and a home page
// per symbol kept in "HomePages.txt" (both profile files in the program's
// folder). With the research wizard, the service editor and the home-page
// editor.
//
// A template may hold "<SYMBOL>" and "<EXTRA>"; the first of each is
// replaced, percent-encoded, by the symbol and the extra search text (the
// symbol when there is none). Only http and https addresses are opened, and
// they go to the desktop's browser as a URL, never through a command line.
// A page is opened only once a libcurl request to its host was answered, so
// an unreachable service is reported instead of opened as a dead page, and
// then only through platform::openUrl (platform/wincore/url.h).
//
// The wizard and the editors are framework dialogs made from ZevRT's own
// resources (research.zrc); that is why ZevRT links the framework's windows
// and the window core.
#include <map>
#include <memory>

#include "platform/mfcwin/afxwin.h"
#include "rt/zevrt_api.h"

class CPrivateProfile;

class ZEVRT_API CInetResearch : public CCmdTarget {
  DECLARE_DYNCREATE(CInetResearch)
 public:
  static constexpr const char* kServiceFile = "inetres.txt";
  static constexpr const char* kHomePageFile = "HomePages.txt";
  static constexpr const char* kLastServiceSection = "Last Internet Search Service";
  static constexpr const char* kLastServiceKey = "Name";
  static constexpr const char* kServiceSection = "Internet Background Page";
  static constexpr const char* kHomePageSection = "HomePages";

  // Service classes of EnumInetServiceNames.
  static constexpr int kUsesSymbol = 4;
  static constexpr int kUsesExtra = 8;

  CInetResearch();
  CInetResearch(const char* symbol, const char* extraText);
  ~CInetResearch() override;

  // Reload with the new symbol and no extra text / with the current symbol
  // and the new extra text.
  void UpdateSymbolName(const char* symbol);
  void UpdateExtraSearchText(const char* text);

  const CString& GetSymbol() const { return m_symbol; }
  const CString& GetExtraSearchText() const { return m_extraText; }

  // TRUE when the symbol has a home page; asks for one (EditHomePage) when
  // none is stored and ask is set. Without a symbol the page is empty.
  BOOL GetHomePage(CString& page, BOOL ask, CWnd* parent);
  // The home-page editor for the symbol; its result (IDOK re-reads the page).
  INT_PTR EditHomePage(CWnd* parent);
  // Opens the symbol's home page, offering to enter one while none is known
  // and ask is set. TRUE when a page was opened.
  BOOL GotoHomePage(BOOL ask, CWnd* parent);
  // Opens the service's page for the symbol and extra text. TRUE when opened.
  BOOL GotoInetSearchPage(const char* service, BOOL ask, CWnd* parent);
  // Opens an http or https address in the browser once a request to its
  // host was answered. FALSE for other addresses and unreachable hosts.
  static BOOL OpenURL(const char* address);
  // The service editor; after IDOK the services are read again.
  INT_PTR EditInetSearchURLs(CWnd* parent);

  // The service names that a filter lists, sorted; the result is their
  // count. Filter 0 lists all; with bit 0 set, the services whose class
  // shares a bit with the filter; with bit 1 set and bit 0 clear, those
  // whose class is the filter without bit 1 (6 symbol only, 10 extra text
  // only, 14 both); any other filter lists nothing.
  int EnumInetServiceNames(CStringArray& names, int filter) const;
  // The service's template; with edit set, a missing one opens the editor
  // and is looked up again.
  BOOL GetInetSearchURL(const char* service, CString& url, BOOL edit, CWnd* parent);
  BOOL IsServiceAvailable(const char* service) const;
  // The address of a template for this object's symbol and extra text.
  CString ExpandTemplate(const char* templateText) const;

  const CString& GetLastService() const { return m_lastService; }
  // Stored in memory and in "inetres.txt" at once; empty or null clears both.
  void SetLastService(const char* name);

  // The research wizard for the symbol and extra text; result 2.
  int DoInetSearch(CWnd* parent);

  // The class of a template: kUsesSymbol and kUsesExtra.
  static int ServiceClass(const char* templateText);
  // Whether a filter lists a service of that class.
  static bool FilterLists(int filter, int serviceClass);
  // Every byte but the unreserved ones (letters, digits, "-._~") as %XX.
  static CString PercentEncode(const char* text);
  // Whether a template makes an http or https address once its
  // placeholders are filled.
  static bool IsWebTemplate(const char* templateText);

 protected:
  void Load(const char* symbol, const char* extraText);

  CString m_extraText;
  CString m_lastService;
  CString m_homePage;
  CString m_symbol;
  std::map<CString, CString> m_services;

  DECLARE_MESSAGE_MAP()
};

// Used inside this library only (not exported).
namespace zevrt {

// This library's module (its resources).
HINSTANCE ownModule();
// The caption of the research messages.
const char* researchCaption();
// A message box of the research dialogs, over the parent's window.
int researchMessage(CWnd* parent, const char* text, UINT style);

// The base of this library's framework dialogs (exported with them):
// templates, pictures and icons come from this library's resources.
class ZEVRT_API ResearchDialog : public CDialog {
 public:
  ResearchDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

 protected:
  BOOL LoadDialogTemplate(platform::res::DialogTemplate& out, HINSTANCE& module) const override;
  // The width of a text in the dialog's font, for list columns.
  int TextWidth(const char* text) const;
};

}  // namespace zevrt

// Research wizard "Internet Research" (dialog 5274).
class ZEVRT_API CInetSearchInfoDlg : public zevrt::ResearchDialog {
 public:
  static constexpr UINT IDD = 5274;
  static constexpr int IDC_USE_SYMBOL = 1012;
  static constexpr int IDC_SYMBOL = 5018;
  static constexpr int IDC_USE_OTHER = 1013;
  static constexpr int IDC_OTHER = 1014;
  static constexpr int IDC_HOMEPAGE = 1018;
  static constexpr int IDC_SERVICES = 5158;
  static constexpr int IDC_BOTH_ONLY = 1015;
  static constexpr int IDC_EDIT_SERVICES = 8019;
  static constexpr int IDC_BEGIN = 1016;
  static constexpr int IDC_STEP1 = 27501;
  static constexpr int IDC_STEP2 = 27502;
  static constexpr int IDC_STEP3 = 27503;

  CInetSearchInfoDlg(CInetResearch& research, CWnd* parent);
  ~CInetSearchInfoDlg() override;

  BOOL OnInitDialog() override;

 protected:
  afx_msg void OnUseSymbol();
  afx_msg void OnUseOther();
  afx_msg void OnTextChanged();
  afx_msg void OnBothOnly();
  afx_msg void OnServiceChanged();
  afx_msg void OnHomePage();
  afx_msg void OnEditServices();
  afx_msg void OnBegin();
  afx_msg void OnDestroy();

  void FillServices();
  void UpdateControls();
  CString ItemText(int id) const;
  CString SelectedService() const;
  void SetStepPicture(int id, int activeIndex, bool active);

  CInetResearch& m_research;
  bool m_hasServices = false;
  // Pictures 133 to 136: steps 1, 2 and 3 active, and a step not yet open.
  HBITMAP m_pictures[4] = {};

  DECLARE_MESSAGE_MAP()
};

// Service editor "Internet Symbol Search" (dialog 5224).
class ZEVRT_API CInetSymbolSearchDlg : public zevrt::ResearchDialog {
 public:
  static constexpr UINT IDD = 5224;
  static constexpr int IDC_NAME = 8020;
  static constexpr int IDC_ADDRESS = 5152;
  static constexpr int IDC_LIST = 8021;
  static constexpr int IDC_ADD = 8025;
  static constexpr int IDC_REMOVE = 8017;

  explicit CInetSymbolSearchDlg(CWnd* parent);
  ~CInetSymbolSearchDlg() override;

  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  afx_msg void OnNameChanged();
  afx_msg void OnAddressChanged();
  afx_msg void OnAdd();
  afx_msg void OnRemove();
  afx_msg void OnItemChanged(NMHDR* header, LRESULT* result);

  int FindRow(const CString& name) const;
  int SelectedRow() const;
  void SelectRow(int row);
  void UpdateButtons();

  CListCtrl m_list;
  std::unique_ptr<CPrivateProfile> m_profile;
  bool m_filling = false;

  DECLARE_MESSAGE_MAP()
};

// Home-page editor "Symbol Home Pages" (dialog 5223).
class ZEVRT_API CSymbolHomePagesDlg : public zevrt::ResearchDialog {
 public:
  static constexpr UINT IDD = 5223;
  static constexpr int IDC_SYMBOL = 8020;
  static constexpr int IDC_PAGE = 5152;
  static constexpr int IDC_LIST = 8024;
  static constexpr int IDC_ADD = 8025;
  static constexpr int IDC_UPDATE = 8026;
  static constexpr int IDC_REMOVE = 8017;
  // What a new page starts as; the caret goes between the two halves.
  static constexpr const char* kPagePrefix = "https://www.";
  static constexpr const char* kPageSuffix = ".com/";

  CSymbolHomePagesDlg(const char* symbol, CWnd* parent);
  ~CSymbolHomePagesDlg() override;

  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  afx_msg void OnSymbolChanged();
  afx_msg void OnPageFocus();
  afx_msg void OnAdd();
  afx_msg void OnUpdate();
  afx_msg void OnRemove();
  afx_msg void OnItemChanged(NMHDR* header, LRESULT* result);

  // The two texts, checked; FALSE after telling the user.
  bool TakeTexts(CString& symbol, CString& page);
  int FindRow(const CString& symbol) const;
  int SelectedRow() const;
  void SelectRow(int row);
  void SetRow(int row, const CString& symbol, const CString& page);

  CString m_symbol;
  CListCtrl m_list;
  std::unique_ptr<CPrivateProfile> m_profile;
  bool m_filling = false;

  DECLARE_MESSAGE_MAP()
};
