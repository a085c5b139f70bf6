#pragma once
// The alert dialogs: "Alert Manager" (make, edit and delete actions), "New
// Alert Action" (the kind of a new one), "Configure Alert Actions" (the
// actions of one source, with the pager and e-mail checks of a ticked
// action), the pages of "Alert Action Properties" that edit one action,
// and the pager and e-mail pages of the Options sheet.
//
// The Options sheet belongs to the program: it hands itself over through
// setOptionsSheetRunner; until it does, "Pager Setup..." and "E-Mail
// Setup..." are disabled and a ticked pager action with no valid location
// is unticked as invalid.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/mfcwin/afxwin.h"
#include "realtime/alertactions.h"
#include "realtime/alertmanager.h"
#include "shell/msgbox.h"

namespace realtime {

constexpr UINT kIddAlertType = 5159;
constexpr UINT kIddAlertManager = 5165;
constexpr UINT kIddAlertConfig = 5158;
constexpr UINT kIddChoosePlot = 5160;
constexpr UINT kIddGeneralPage = 102;
constexpr UINT kIddGeneralProgramPage = 5166;
constexpr UINT kIddSoundPage = 5163;
constexpr UINT kIddMessagePage = 5162;
constexpr UINT kIddProgramPage = 5161;
constexpr UINT kIddPagerPage = 12601;
constexpr UINT kIddEmailPage = 5296;
constexpr UINT kIddPagerInfo = 5185;
constexpr UINT kIddEmailInfo = 8116;

constexpr int kIdcTypeList = 5018;
constexpr int kIdcManagerList = 5038;
constexpr int kIdcProperties = 32797;
constexpr int kIdcDelete = 32796;
constexpr int kIdcAssign = 5040;
constexpr int kIdcHelp = 57670;
constexpr int kIdcConfigList = 5019;
constexpr int kIdcOpenManager = 5041;
constexpr int kIdcPlotList = 5020;
constexpr int kIdcName = 5026;
constexpr int kIdcOnOpen = 5027;
constexpr int kIdcOnNewData = 5028;
constexpr int kIdcDisable = 5032;
constexpr int kIdcDefaultSound = 5043;
constexpr int kIdcWaveSound = 5044;
constexpr int kIdcWaveFile = 5037;
constexpr int kIdcPlay = 5039;
constexpr int kIdcWaveBrowse = 5036;
constexpr int kIdcMessage = 5030;
constexpr int kIdcProgram = 5029;
constexpr int kIdcProgramBrowse = 5034;
constexpr int kIdcParameters = 5031;
constexpr int kIdcStartIn = 5033;
constexpr int kIdcRunStyle = 5035;
constexpr int kIdcSubscriber = 8020;
constexpr int kIdcPageMessage = 5098;
constexpr int kIdcPagerSetup = 5114;
constexpr int kIdcAddress = 8113;
constexpr int kIdcEcho = 61474;
constexpr int kIdcEmailSetup = 8117;
constexpr int kIdcPagerLocation = 5099;
constexpr int kIdcPagerBrowse = 5100;
constexpr int kIdcProfile = 8114;
constexpr int kIdcPassword = 8115;
constexpr int kIdcSearchProfile = 8118;

constexpr UINT kIdsCannotCreate = 478;
constexpr UINT kIdsConfirmDelete = 7345;
constexpr UINT kIdsNameUsed = 7346;

// Runs the program's Options sheet ("Options") over parent at a page (3
// pager, 5 e-mail). Returns the one it replaces.
using OptionsSheetRunner = std::function<void(CWnd* parent, UINT page)>;
OptionsSheetRunner setOptionsSheetRunner(OptionsSheetRunner runner);
const OptionsSheetRunner& optionsSheetRunner();

// The "Alert Action Properties" sheet over an action; nonzero after OK.
int EditAlertActionSheet(CAlertConfig* action);

}  // namespace realtime

class CAlertActionTypeDlg : public CDialog {
 public:
  explicit CAlertActionTypeDlg(CWnd* parent = nullptr) : CDialog(realtime::kIddAlertType, parent) {}
  BOOL OnInitDialog() override;
  int32_t m_kind = 0;

 protected:
  void OnOK() override;
  afx_msg void OnSelChange();
  DECLARE_MESSAGE_MAP()
};

class CAlertManagerDlg : public CDialog {
 public:
  CAlertManagerDlg(CWnd* parent = nullptr, ALERTOPENPROC assign = nullptr, void* context = nullptr)
      : CDialog(realtime::kIddAlertManager, parent), m_assign(assign), m_assignContext(context) {}
  BOOL OnInitDialog() override;

 protected:
  // "New..." is the dialog's OK button; the dialog stays open.
  void OnOK() override;
  void Fill(CAlertConfig* select);
  void UpdateButtons();
  CAlertConfig* Selected() const;
  afx_msg void OnSelChange();
  afx_msg void OnProperties();
  afx_msg void OnDelete();
  afx_msg void OnAssign();
  DECLARE_MESSAGE_MAP()

  ALERTOPENPROC m_assign;
  void* m_assignContext;
  CListBox m_list;
};

class CAlertConfigDlg : public CDialog {
 public:
  CAlertConfigDlg(CWnd* parent, ALERTISONPROC isOn, ALERTSETPROC set, void* context, const char* sourceName,
                  ALERTOPENPROC openManager, void* openContext)
      : CDialog(realtime::kIddAlertConfig, parent),
        m_isOn(isOn),
        m_set(set),
        m_context(context),
        m_sourceName(sourceName ? sourceName : ""),
        m_openManager(openManager),
        m_openContext(openContext) {}
  BOOL OnInitDialog() override;
  CCheckListBox m_list;

 protected:
  void OnOK() override;
  void Fill();
  // The checks of a ticked pager or e-mail action; false when unticked.
  bool CheckTicked(int index);
  void Untick(int index, const char* why, MsgBoxStyle style);
  afx_msg void OnSelChange();
  afx_msg void OnCheckChange();
  afx_msg void OnOpenManager();
  DECLARE_MESSAGE_MAP()

  ALERTISONPROC m_isOn;
  ALERTSETPROC m_set;
  void* m_context;
  CString m_sourceName;
  ALERTOPENPROC m_openManager;
  void* m_openContext;
};

class Chart;
class CustomPlot;

namespace realtime {
// Whether a plot is one whose alerts can be set: a custom-formula plot
// whose formula gives trading signals or alert markers (the plot's two
// signal switches).
bool PlotHasAlertOutputs(const CustomPlot* plot);
}  // namespace realtime

class CChooseAlertPlotDlg : public CDialog {
 public:
  CChooseAlertPlotDlg(CWnd* parent, Chart* chart) : CDialog(realtime::kIddChoosePlot, parent), m_chart(chart) {}
  // With one qualifying plot (or none) it ends at once with OK, never
  // shown; with more the user picks one.
  INT_PTR DoModal() override;
  BOOL OnInitDialog() override;
  CustomPlot* ChosenPlot() const { return m_chosen; }

 protected:
  void OnOK() override;
  std::vector<CustomPlot*> Candidates() const;

  Chart* m_chart;
  CustomPlot* m_chosen = nullptr;
};

// ----- The pages of "Alert Action Properties" -----

class CGenAlertPropPage : public CPropertyPage {
 public:
  CGenAlertPropPage(CAlertConfig* action, UINT templ);
  BOOL OnInitDialog() override;
  void ApplyTo(CAlertConfig* action) const;

  CString m_name;
  int m_onNewData = 0;
  int m_onOpen = 0;
  int m_disable = 0;
  CAlertConfig* m_action;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
};

class CBeepAlertPropPage : public CPropertyPage {
 public:
  explicit CBeepAlertPropPage(CBeepAlertConfig* action);
  void ApplyTo(CBeepAlertConfig* action) const;

  CString m_waveFile;
  int m_choice = 0;  // 0 the system default, 1 the wave file
  CBeepAlertConfig* m_action;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnPlay();
  afx_msg void OnBrowse();
  DECLARE_MESSAGE_MAP()
};

class CMsgAlertPropPage : public CPropertyPage {
 public:
  explicit CMsgAlertPropPage(CMsgAlertConfig* action);
  void ApplyTo(CMsgAlertConfig* action) const;
  CString m_message;
  CMsgAlertConfig* m_action;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
};

class CExeAlertPropPage : public CPropertyPage {
 public:
  explicit CExeAlertPropPage(CExeAlertConfig* action);
  BOOL OnInitDialog() override;
  void ApplyTo(CExeAlertConfig* action) const;
  CString m_program, m_parameters, m_startDir;
  int m_runStyle = 0;
  CExeAlertConfig* m_action;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnBrowse();
  DECLARE_MESSAGE_MAP()
};

class CPageAlertPropPage : public CPropertyPage {
 public:
  explicit CPageAlertPropPage(CPageAlertConfig* action);
  BOOL OnInitDialog() override;
  void ApplyTo(CPageAlertConfig* action) const;
  CString m_message, m_subscriber;
  CPageAlertConfig* m_action;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnPagerSetup();
  DECLARE_MESSAGE_MAP()
};

class CEmailAlertPropPage : public CPropertyPage {
 public:
  explicit CEmailAlertPropPage(CEmailAlertConfig* action);
  BOOL OnInitDialog() override;
  void ApplyTo(CEmailAlertConfig* action) const;
  CString m_message, m_address;
  int m_echo = 0;
  CEmailAlertConfig* m_action;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnEmailSetup();
  DECLARE_MESSAGE_MAP()
};

// ----- The pages of the Options sheet -----

class CPagerInfoPage : public CPropertyPage {
 public:
  CPagerInfoPage();
  void OnOK() override;
  CString m_location, m_subscriber, m_message;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnBrowse();
  DECLARE_MESSAGE_MAP()
};

class CEmailInfoPage : public CPropertyPage {
 public:
  CEmailInfoPage();
  void OnOK() override;
  BOOL OnKillActive() override;
  CString m_address, m_profile, m_password;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  // The empty-profile question; false keeps the page (a search ran).
  bool AskForProfile();
  afx_msg void OnSearch();
  DECLARE_MESSAGE_MAP()
};
