// The alert dialogs and pages.
#include "realtime/alertdialogs.h"

#include <optional>
#include <string>

#include "chart/chart.h"
#include "analysis/plots/custom_plot.h"
#include "chart/composite.h"
#include "platform/base/path.h"
#include "secdb/security.h"
#include "platform/wincore/commdlg.h"
#include "platform/win32/sound.h"
#include "platform/win32/msgbox.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

namespace realtime {
namespace {
// Lets the user create, edit, delete and tick alert actions, and edit the pager and e-mail
// settings they draw on. A property page works on copies: its constructor takes the action's
// fields, DoDataExchange moves them to and from the controls and checks them, and ApplyTo writes
// them back, which EditAlertActionSheet does only after OK. The manager and configure dialogs list
// the actions held by g_alertManager as plain pointers in the item data, so a list must be
// refilled once actions are added or removed. The Options sheet is opened through a replaceable
// runner kept in one static slot; while none is set, nothing opens and the setup buttons are
// disabled.
OptionsSheetRunner& runnerSlot() {
  static OptionsSheetRunner runner;
  return runner;
}

// The text goes in as an argument of "%s", so a percent sign in it is not read as a format.
void exclaim(const char* text) { MsgBoxCaptionId(48, nullptr, appTitleId, "%s", text); }
void stopId(UINT id) { MsgBoxIds(16, nullptr, appTitleId, id); }
bool askYesNo(const std::string& text) { return MsgBoxCaptionId(36, nullptr, appTitleId, "%s", text) == MSGBOX_YES; }

// The program directory with a backslash.
std::string programDirSlash() {
  std::string dir = g_appDir.str();
  // An empty program directory comes out as a lone backslash.
  if (dir.empty() || (dir.back() != '\\' && dir.back() != '/')) dir += '\\';
  return dir;
}

// An open-file dialog; the chosen full path, or nothing.
std::optional<std::string> chooseFile(CWnd* owner, const std::string& initial, const char* filter, const char* defExt,
                                      const char* initialDir = nullptr) {
  // The dialog wants pairs of zero-ended strings with an empty string as the end. "All Files
  // (*.*)|*.*||" becomes the label, the pattern and that empty end.
  std::string zeroFilter = filter;
  for (char& c : zeroFilter)
    if (c == '|') c = '\0';
  char file[MAX_PATH] = {};
  // copy adds no closing zero; the buffer starts zeroed and its last byte is left out, so a longer
  // name is cut but still ends.
  initial.copy(file, sizeof file - 1);
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner ? owner->GetSafeHwnd() : nullptr;
  ofn.lpstrFilter = zeroFilter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = initialDir;
  ofn.lpstrDefExt = defExt;
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  // False for a cancel and for a failure alike, so callers just leave their fields as they were.
  if (!GetOpenFileName(&ofn)) return std::nullopt;
  return std::string(file);
}

std::string withBackslashes(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// The name an open dialog starts with: "sounds/bell.wav" becomes "sounds\bell.wav" below the
// program directory, a path with a drive letter keeps its place, and an empty text stays empty.
std::string initialName(const CString& text) {
  std::string s = withBackslashes(text.str());
  if (s.empty()) return s;
  if (!platform::path::driveLetter(s)) s = programDirSlash() + s;
  return s;
}

// "C:\tools\run.exe" gives "C:\tools\"; a name without a separator gives an empty string.
std::string upToLastBackslash(const std::string& path) {
  const size_t at = path.find_last_of("\\/");
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

void runOptions(CWnd* parent, UINT page) {
  if (const OptionsSheetRunner& run = runnerSlot()) run(parent, page);
}

// The pager location names an existing directory.
bool pagerLocationValid() {
  // The setting holds a directory, as CPagerInfoPage::OnBrowse stores it, with its trailing
  // separator. Separators at the end are taken off before the test, and a value made only of them
  // counts as invalid.
  std::string loc = appSettingsArchive.pagerProgram.str();
  while (!loc.empty() && (loc.back() == '\\' || loc.back() == '/')) loc.pop_back();
  return !loc.empty() && platform::path::isDirectory(platform::path::resolve(loc));
}
}  // namespace

// Hands back the runner it replaces, so a caller can put it back later.
OptionsSheetRunner setOptionsSheetRunner(OptionsSheetRunner runner) {
  OptionsSheetRunner previous = std::move(runnerSlot());
  runnerSlot() = std::move(runner);
  return previous;
}
const OptionsSheetRunner& optionsSheetRunner() { return runnerSlot(); }

// Answers 1 only when the user confirmed and the fields were written to the action; a null action
// or a cancel answers 0. It does not check whether the name is taken; the manager dialog does that
// after the call.
int EditAlertActionSheet(CAlertConfig* action) {
  if (!action) return 0;
  CPropertySheet sheet("Alert Action Properties");
  CGenAlertPropPage general(action, action->m_kind == kAlertProgram ? kIddGeneralProgramPage : kIddGeneralPage);
  sheet.AddPage(&general);
  // The sheet gets a plain pointer, so the page is held here until ApplyTo has read it.
  std::unique_ptr<CPropertyPage> own;
  // E-mail is tested before message because CEmailAlertConfig derives from CMsgAlertConfig; the
  // other way round an e-mail action would get the message page and lose its address field.
  if (auto* a = dynamic_cast<CEmailAlertConfig*>(action))
    own = std::make_unique<CEmailAlertPropPage>(a);
  else if (auto* a = dynamic_cast<CMsgAlertConfig*>(action))
    own = std::make_unique<CMsgAlertPropPage>(a);
  else if (auto* a = dynamic_cast<CBeepAlertConfig*>(action))
    own = std::make_unique<CBeepAlertPropPage>(a);
  else if (auto* a = dynamic_cast<CExeAlertConfig*>(action))
    own = std::make_unique<CExeAlertPropPage>(a);
  else if (auto* a = dynamic_cast<CPageAlertConfig*>(action))
    own = std::make_unique<CPageAlertPropPage>(a);
  if (own) sheet.AddPage(own.get());
  // The pages hold copies, so leaving here keeps the action as it was.
  if (sheet.DoModal() != IDOK) return 0;
  general.ApplyTo(action);
  // The page was made from the action's type above, so finding the page's type is enough for the
  // static_cast of the action.
  if (auto* p = dynamic_cast<CEmailAlertPropPage*>(own.get()))
    p->ApplyTo(static_cast<CEmailAlertConfig*>(action));
  else if (auto* p = dynamic_cast<CMsgAlertPropPage*>(own.get()))
    p->ApplyTo(static_cast<CMsgAlertConfig*>(action));
  else if (auto* p = dynamic_cast<CBeepAlertPropPage*>(own.get()))
    p->ApplyTo(static_cast<CBeepAlertConfig*>(action));
  else if (auto* p = dynamic_cast<CExeAlertPropPage*>(own.get()))
    p->ApplyTo(static_cast<CExeAlertConfig*>(action));
  else if (auto* p = dynamic_cast<CPageAlertPropPage*>(own.get()))
    p->ApplyTo(static_cast<CPageAlertConfig*>(action));
  return 1;
}

}  // namespace realtime

using namespace realtime;

// ----- New Alert Action -----

BEGIN_MESSAGE_MAP(CAlertActionTypeDlg, CDialog)
  ON_LBN_SELCHANGE(kIdcTypeList, OnSelChange)
END_MESSAGE_MAP()

BOOL CAlertActionTypeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* list = static_cast<CListBox*>(GetDlgItem(kIdcTypeList));
  for (int kind = kAlertSound; kind <= kAlertEmail; ++kind) {
    const int at = list->AddString(kAlertKindTexts[kind]);
    // The kind is kept with the row, so the choice does not depend on where the list places the
    // text.
    list->SetItemData(at, static_cast<DWORD_PTR>(kind));
  }
  list->SetCurSel(0);
  // SetCurSel sends no selection notice, so the kind and the OK button are set by hand.
  OnSelChange();
  return TRUE;
}

void CAlertActionTypeDlg::OnSelChange() {
  auto* list = static_cast<CListBox*>(GetDlgItem(kIdcTypeList));
  const int at = list->GetCurSel();
  // Without a selection m_kind keeps its last value, and only the OK button shows that nothing is
  // chosen.
  if (at >= 0) m_kind = static_cast<int32_t>(list->GetItemData(at));
  GetDlgItem(IDOK)->EnableWindow(at >= 0);
}

void CAlertActionTypeDlg::OnOK() {
  OnSelChange();
  // With a kind outside 1 to 5 the dialog stays open.
  if (m_kind >= kAlertSound && m_kind <= kAlertEmail) CDialog::OnOK();
}

// ----- Alert Manager -----

BEGIN_MESSAGE_MAP(CAlertManagerDlg, CDialog)
  ON_LBN_SELCHANGE(kIdcManagerList, OnSelChange)
  ON_LBN_DBLCLK(kIdcManagerList, OnProperties)
  ON_BN_CLICKED(kIdcProperties, OnProperties)
  ON_BN_CLICKED(kIdcDelete, OnDelete)
  ON_BN_CLICKED(kIdcAssign, OnAssign)
END_MESSAGE_MAP()

BOOL CAlertManagerDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Must come before Fill, which works through m_list.
  m_list.SubclassDlgItem(kIdcManagerList, this);
  GetDlgItem(kIdcAssign)->EnableWindow(m_assign != nullptr);
  // Help has no pages for this dialog yet.
  GetDlgItem(kIdcHelp)->EnableWindow(FALSE);
  Fill(nullptr);
  return TRUE;
}

// The pointer belongs to the manager and is null when no row is selected; callers must not delete
// it.
CAlertConfig* CAlertManagerDlg::Selected() const {
  const int at = m_list.GetCurSel();
  return at < 0 ? nullptr : static_cast<CAlertConfig*>(m_list.GetItemDataPtr(at));
}

// Rebuilds the list from the manager. select is only compared with the actions found, so null, or
// an action no longer held, leads to the first row being selected.
void CAlertManagerDlg::Fill(CAlertConfig* select) {
  m_list.ResetContent();
  // The walk goes by id, asking for the action that follows the last one's id.
  for (CAlertConfig* a = g_alertManager.GetFirstAlertConfig(); a; a = g_alertManager.GetNextAlertConfig(a->m_id)) {
    const int at = m_list.AddString(a->m_name);
    m_list.SetItemDataPtr(at, a);
    if (a == select) m_list.SetCurSel(at);
  }
  if (m_list.GetCurSel() < 0 && m_list.GetCount() > 0) m_list.SetCurSel(0);
  UpdateButtons();
}

void CAlertManagerDlg::UpdateButtons() {
  CAlertConfig* a = Selected();
  GetDlgItem(kIdcProperties)->EnableWindow(a != nullptr);
  // The built-in sound and message actions can be edited but not deleted.
  GetDlgItem(kIdcDelete)->EnableWindow(a != nullptr && a->IsDeletable());
}

void CAlertManagerDlg::OnSelChange() { UpdateButtons(); }

void CAlertManagerDlg::OnAssign() {
  if (m_assign) m_assign(m_assignContext);
  // Selected is evaluated before Fill empties the list, so the same action is selected again if it
  // is still there.
  Fill(Selected());
}

// Here OK makes a new action and leaves the manager open: the base OnOK is not called.
void CAlertManagerDlg::OnOK() {
  CAlertActionTypeDlg type(this);
  if (type.DoModal() != IDOK) return;
  // The new action is owned here until the manager accepts it, so each way out before that deletes
  // it.
  CAlertConfig* action = MakeAlertAction(type.m_kind, "New Action", kOptOnNewData, 0);
  if (!action) {
    stopId(kIdsCannotCreate);
    return;
  }
  // Asks again until the name is free. Edit has already written the entries into the action, so
  // the next round starts with them; a cancel throws the action away.
  for (;;) {
    if (!action->Edit()) {
      delete action;
      return;
    }
    if (!g_alertManager.IsNameUsed(action->m_name, action)) break;
    stopId(kIdsNameUsed);
  }
  // A refusal leaves the action with this method; after success the manager holds it and it must
  // not be deleted here.
  if (!g_alertManager.AddAlertConfig(action)) {
    stopId(kIdsCannotCreate);
    delete action;
    Fill(nullptr);
    return;
  }
  Fill(action);
}

void CAlertManagerDlg::OnProperties() {
  CAlertConfig* action = Selected();
  if (!action) return;
  // Edit writes the new name straight into the action, so the old one is needed to undo a clash.
  const CString kept = action->m_name;
  for (;;) {
    if (!action->Edit()) return;
    if (g_alertManager.IsNameUsed(action->m_name, action)) {
      // The old name goes back before the sheet opens again, so a cancel in the next round does
      // not leave a duplicate name.
      action->m_name = kept;
      stopId(kIdsNameUsed);
      continue;
    }
    // The list shows nothing but names, so other changes need no refill.
    if (action->m_name != kept) Fill(action);
    return;
  }
}

void CAlertManagerDlg::OnDelete() {
  CAlertConfig* action = Selected();
  // Tested again here, so that a built-in action stays whatever state the button is in.
  if (!action || !action->IsDeletable()) return;
  if (MsgBoxIds(36, nullptr, appTitleId, kIdsConfirmDelete) != MSGBOX_YES) return;
  g_alertManager.RemoveAlertConfig(action);
  // The row still points to the removed action, so the list is rebuilt before anything reads the
  // selection.
  Fill(nullptr);
}

// ----- Configure Alert Actions -----

BEGIN_MESSAGE_MAP(CAlertConfigDlg, CDialog)
  ON_LBN_SELCHANGE(kIdcConfigList, OnSelChange)
  ON_CONTROL(CLBN_CHKCHANGE, kIdcConfigList, OnCheckChange)
  ON_BN_CLICKED(kIdcOpenManager, OnOpenManager)
END_MESSAGE_MAP()

BOOL CAlertConfigDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SubclassDlgItem(kIdcConfigList, this);
  GetDlgItem(kIdcOpenManager)->EnableWindow(m_openManager != nullptr);
  GetDlgItem(kIdcHelp)->EnableWindow(FALSE);
  CString caption;
  GetWindowText(caption);
  SetWindowText(CString(caption.str() + " for " + m_sourceName.str()));
  // Without both callbacks the ticks can be neither read nor stored, so the dialog ends as
  // cancelled, before Fill would call m_isOn.
  if (!m_isOn || !m_set) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  Fill();
  return TRUE;
}

void CAlertConfigDlg::Fill() {
  m_list.ResetContent();
  for (CAlertConfig* a = g_alertManager.GetFirstAlertConfig(); a; a = g_alertManager.GetNextAlertConfig(a->m_id)) {
    const int at = m_list.AddString(a->m_name);
    m_list.SetItemDataPtr(at, a);
    // The tick is read from the source through m_isOn; it goes back through m_set in OnOK only.
    m_list.SetCheck(at, m_isOn(a->m_id, m_context) != 0);
  }
  if (m_list.GetCount() > 0) m_list.SetCurSel(0);
}

void CAlertConfigDlg::OnOK() {
  // Each row is sent, ticked or not, since an action that was switched off has to be told 0 as
  // well.
  for (int i = 0; i < m_list.GetCount(); ++i) {
    auto* a = static_cast<CAlertConfig*>(m_list.GetItemDataPtr(i));
    m_set(a->m_id, m_list.GetCheck(i) ? 1 : 0, m_context);
  }
  CDialog::OnOK();
}

void CAlertConfigDlg::OnOpenManager() {
  if (!m_openManager) return;
  m_openManager(m_openContext);
  // The manager may have added, renamed or deleted actions, so the names and pointers in the list
  // are taken anew.
  Fill();
}

void CAlertConfigDlg::OnSelChange() {
  const int at = m_list.GetCurSel();
  // Moving to a ticked row checks it again, as the settings it relies on may have changed since;
  // rows without a tick are not checked.
  if (at >= 0 && m_list.GetCheck(at)) CheckTicked(at);
}

void CAlertConfigDlg::OnCheckChange() {
  // A box just ticked is checked as one the selection moved to.
  const int at = m_list.GetCurSel();
  if (at >= 0 && m_list.GetCheck(at)) CheckTicked(at);
}

void CAlertConfigDlg::Untick(int index, const char* why, MsgBoxStyle style) {
  // The box is cleared first, so it already shows the outcome while the message is up.
  m_list.SetCheck(index, 0);
  MsgBoxCaptionId(style, nullptr, appTitleId, "%s", why);
}

// Decides whether a ticked action has what it needs, and asks the user for what is missing. It
// answers false only after clearing the tick. Pager and e-mail actions have conditions; the other
// kinds pass at once.
bool CAlertConfigDlg::CheckTicked(int index) {
  auto* action = static_cast<CAlertConfig*>(m_list.GetItemDataPtr(index));
  if (auto* page = dynamic_cast<CPageAlertConfig*>(action)) {
    // The default subscriber from the settings or the action's own will do. It is a lambda because
    // the sheets opened below can change both, so it is asked afresh each time.
    auto subscribed = [&] { return !appSettingsArchive.pagerSubscriber.str().empty() || !page->m_subscriber.IsEmpty(); };
    if (pagerLocationValid() && subscribed()) return true;
    // What Edit answers does not matter; the next line looks at the subscriber itself.
    if (!subscribed()) page->Edit();
    if (!subscribed()) {
      Untick(index, "Disabling pager alert because subscriber name not provided.", 0);
      return false;
    }
    if (!pagerLocationValid()) {
      // The same Options page that the pager page's setup button opens.
      runOptions(this, 3);
      if (!pagerLocationValid()) {
        Untick(index, "Disabling pager alert because path to pager application is invalid.", 0);
        return false;
      }
      // The Options sheet can change the default subscriber as well as the location, so the
      // earlier answer may no longer hold.
      if (!subscribed()) {
        Untick(index, "Disabling pager alert because subscriber name not provided.", 0);
        return false;
      }
    }
    return true;
  }
  if (auto* mail = dynamic_cast<CEmailAlertConfig*>(action)) {
    // Either the address in the settings or the action's own is enough; with neither the tick
    // goes.
    if (appSettingsArchive.mailAddress.str().empty() && mail->m_address.IsEmpty()) {
      m_list.SetCheck(index, 0);
      MsgBoxIds(48, nullptr, appTitleId, 61473);
      return false;
    }
    // A profile already in the settings is taken as it is, without a search.
    if (!appSettingsArchive.mailProfile.str().empty()) return true;
    // Declining the search keeps the tick, although no profile is set.
    if (!askYesNo("If you want to send E-Mail alerts, you must enter your system's default Profile name.  Would you "
                  "like to perform a search for the Profile name?"))
      return true;
    const CString profile = GetDefaultMAPIProfile();
    if (profile.IsEmpty()) {
      Untick(index,
             "Could not find the default Profile for the E-Mail system.  To use this feature you must install the "
             "Windows Messaging component of your operating system.",
             48);
      return false;
    }
    if (askYesNo("Would you like to use " + profile.str() + " as the E-Mail Profile for transmitting alerts?")) {
      // Stored in the settings at once, so it stays even if this dialog is cancelled.
      appSettingsArchive.mailProfile = profile.GetString();
      return true;
    }
    // Refusing the profile that was found clears the tick, unlike refusing the search.
    m_list.SetCheck(index, 0);
    return false;
  }
  return true;
}

int CAlertManager::EditAlertActions(ALERTISONPROC isOn, ALERTSETPROC set, void* context, const char* sourceName,
                                    ALERTOPENPROC openManager, void* openContext) {
  CAlertConfigDlg dlg(nullptr, isOn, set, context, sourceName, openManager, openContext);
  dlg.DoModal();
  // Saved after a cancel too: changes made in the manager opened from this dialog do not wait for
  // its OK. The answer is 1 either way.
  Save();
  return 1;
}

// ----- Choose a plot -----

bool realtime::PlotHasAlertOutputs(const CustomPlot* plot) {
  // A null plot has no outputs; one nonzero signal field of the two is enough.
  return plot && (plot->tradingSystemSignals != 0 || plot->markSignals != 0);
}

// The custom plots of the chart that have alert outputs, in the chart's order; empty without a
// chart.
std::vector<CustomPlot*> CChooseAlertPlotDlg::Candidates() const {
  std::vector<CustomPlot*> out;
  if (!m_chart) return out;
  for (Plot* p : m_chart->getAllPlots())
    if (auto* custom = dynamic_cast<CustomPlot*>(p); custom && PlotHasAlertOutputs(custom)) out.push_back(custom);
  return out;
}

// With one candidate or none there is nothing to ask, so no window opens and the answer is IDOK.
// With none m_chosen is null, so a caller must test it even after IDOK.
INT_PTR CChooseAlertPlotDlg::DoModal() {
  const std::vector<CustomPlot*> plots = Candidates();
  if (plots.size() <= 1) {
    m_chosen = plots.empty() ? nullptr : plots.front();
    return IDOK;
  }
  return CDialog::DoModal();
}

BOOL CChooseAlertPlotDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* list = static_cast<CListBox*>(GetDlgItem(kIdcPlotList));
  // The candidates are collected again here, as DoModal keeps only their number in mind when it
  // decides to open the window.
  for (CustomPlot* plot : Candidates()) {
    std::string text = plot->getTitle(0).str();
    if (Security* security = plot->getSecurity()) text += " (" + security->name.str() + ")";
    const int at = list->AddString(text.c_str());
    // The plot itself goes with the row, since two plots may show the same title and security.
    list->SetItemDataPtr(at, plot);
  }
  list->SetCurSel(0);
  return TRUE;
}

void CChooseAlertPlotDlg::OnOK() {
  auto* list = static_cast<CListBox*>(GetDlgItem(kIdcPlotList));
  const int at = list->GetCurSel();
  m_chosen = at >= 0 ? static_cast<CustomPlot*>(list->GetItemDataPtr(at)) : nullptr;
  CDialog::OnOK();
}

// ----- General page -----

CGenAlertPropPage::CGenAlertPropPage(CAlertConfig* action, UINT templ)
    : CPropertyPage(templ),
      m_name(action->m_name),
      m_onNewData((action->m_options & kOptOnNewData) != 0),
      m_onOpen((action->m_options & kOptOnOpen) != 0),
      m_disable(action->m_disable != 0),
      m_action(action) {}

BOOL CGenAlertPropPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // AssignId knows the built-in actions by their names, so these may not be edited.
  if (!m_action->IsDeletable()) GetDlgItem(kIdcName)->EnableWindow(FALSE);
  return TRUE;
}

void CGenAlertPropPage::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, kIdcName, m_name);
  DDX_Check(dx, kIdcOnOpen, m_onOpen);
  DDX_Check(dx, kIdcOnNewData, m_onNewData);
  DDX_Check(dx, kIdcDisable, m_disable);
  // Checked only on the way from the controls to the members. The field is marked and the message
  // shown before Fail, which ends the exchange by an exception.
  if (dx->m_bSaveAndValidate && m_name.IsEmpty()) {
    dx->PrepareEditCtrl(kIdcName);
    MsgBoxIds(48, nullptr, appTitleId, 61447);
    dx->Fail();
  }
}

void CGenAlertPropPage::ApplyTo(CAlertConfig* action) const {
  action->m_name = m_name;
  // Replaces just the two bits this page shows and keeps the others. Options 0x12 with "on open"
  // ticked and "on new data" not: 0x12 without 0x11 is 0x02, and adding 0x1 gives 0x03.
  action->m_options = (action->m_options & ~(kOptOnOpen | kOptOnNewData)) | (m_onOpen ? kOptOnOpen : 0u) |
                      (m_onNewData ? kOptOnNewData : 0u);
  action->m_disable = m_disable;
}

// ----- Sound page -----

BEGIN_MESSAGE_MAP(CBeepAlertPropPage, CPropertyPage)
  ON_BN_CLICKED(kIdcPlay, OnPlay)
  ON_BN_CLICKED(kIdcWaveBrowse, OnBrowse)
END_MESSAGE_MAP()

CBeepAlertPropPage::CBeepAlertPropPage(CBeepAlertConfig* action)
    : CPropertyPage(kIddSoundPage), m_waveFile(action->m_waveFile), m_choice(action->m_useDefault ? 0 : 1), m_action(action) {}

void CBeepAlertPropPage::DoDataExchange(CDataExchange* dx) {
  DDX_Radio(dx, kIdcDefaultSound, m_choice);
  DDX_Text(dx, kIdcWaveFile, m_waveFile);
  // A file name is required only for choice 1, the wave file; choice 0 is the default sound and
  // may leave it empty.
  if (dx->m_bSaveAndValidate && m_choice == 1 && m_waveFile.IsEmpty()) {
    dx->PrepareEditCtrl(kIdcWaveFile);
    MsgBoxIds(48, nullptr, appTitleId, 61450);
    dx->Fail();
  }
}

void CBeepAlertPropPage::ApplyTo(CBeepAlertConfig* action) const {
  action->m_waveFile = m_waveFile;
  // The radio choice and the stored flag run opposite ways: choice 0 is stored as 1.
  action->m_useDefault = m_choice == 0 ? 1 : 0;
}

void CBeepAlertPropPage::OnPlay() {
  // Plays what the page shows, not what the action holds, and nothing when the page does not pass
  // its checks.
  if (!UpdateData(TRUE)) return;
  CBeepAlertConfig::Play(m_waveFile, m_choice == 0 ? 1 : 0);
}

void CBeepAlertPropPage::OnBrowse() {
  CString now;
  // Read straight from the control, so that the browse dialog can open without the page being
  // checked first.
  GetDlgItemText(kIdcWaveFile, now);
  auto chosen = chooseFile(this, initialName(now), "Wave Sound (*.WAV)|*.WAV||", "WAV");
  if (!chosen) return;
  UpdateData(TRUE);
  // Picking a file also moves the radio choice to the wave file; UpdateData(FALSE) then shows
  // both.
  m_choice = 1;
  m_waveFile = chosen->c_str();
  UpdateData(FALSE);
}

// ----- Message page -----

CMsgAlertPropPage::CMsgAlertPropPage(CMsgAlertConfig* action)
    : CPropertyPage(kIddMessagePage), m_message(action->m_message), m_action(action) {}

void CMsgAlertPropPage::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, kIdcMessage, m_message);
  // An empty message is refused here, so an action confirmed through this page has a text to
  // expand.
  if (dx->m_bSaveAndValidate && m_message.IsEmpty()) {
    dx->PrepareEditCtrl(kIdcMessage);
    MsgBoxIds(48, nullptr, appTitleId, 61449);
    dx->Fail();
  }
}

void CMsgAlertPropPage::ApplyTo(CMsgAlertConfig* action) const { action->m_message = m_message; }

// ----- Program page -----

BEGIN_MESSAGE_MAP(CExeAlertPropPage, CPropertyPage)
  ON_BN_CLICKED(kIdcProgramBrowse, OnBrowse)
END_MESSAGE_MAP()

CExeAlertPropPage::CExeAlertPropPage(CExeAlertConfig* action)
    : CPropertyPage(kIddProgramPage),
      m_program(action->m_program),
      m_parameters(action->m_parameters),
      m_startDir(action->m_startDir),
      m_runStyle(action->m_runStyle <= 2 ? action->m_runStyle : 0),
      m_action(action) {}

BOOL CExeAlertPropPage::OnInitDialog() {
  // The list is filled before the base call, because that call runs the data exchange, which
  // selects row m_runStyle and needs the rows to exist.
  auto* styles = static_cast<CComboBox*>(GetDlgItem(kIdcRunStyle));
  // The row number is the stored run style, so this order must match the 0, 1, 2 of
  // CExeAlertConfig.
  for (const char* s : {"Normal Window", "Minimized", "Maximized"}) styles->AddString(s);
  return CPropertyPage::OnInitDialog();
}

void CExeAlertPropPage::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, kIdcProgram, m_program);
  DDX_Text(dx, kIdcParameters, m_parameters);
  DDX_Text(dx, kIdcStartIn, m_startDir);
  DDX_CBIndex(dx, kIdcRunStyle, m_runStyle);
  if (dx->m_bSaveAndValidate && m_program.IsEmpty()) {
    dx->PrepareEditCtrl(kIdcProgram);
    MsgBoxIds(48, nullptr, appTitleId, 61448);
    dx->Fail();
  }
}

void CExeAlertPropPage::ApplyTo(CExeAlertConfig* action) const {
  action->m_program = m_program;
  action->m_parameters = m_parameters;
  action->m_startDir = m_startDir;
  // With no row selected the index is -1, which is stored as 0, a normal window.
  action->m_runStyle = static_cast<uint16_t>(m_runStyle < 0 ? 0 : m_runStyle);
}

void CExeAlertPropPage::OnBrowse() {
  CString now;
  GetDlgItemText(kIdcProgram, now);
  auto chosen = chooseFile(this, initialName(now), "All Files (*.*)|*.*||", nullptr);
  if (!chosen) return;
  CString params;
  GetDlgItemText(kIdcParameters, params);
  UpdateData(TRUE);
  m_program = chosen->c_str();
  // The start directory follows the program: "C:\tools\run.exe" sets "C:\tools\". A directory
  // typed before is replaced, while the parameters stay as typed.
  m_startDir = upToLastBackslash(*chosen).c_str();
  m_parameters = params;
  UpdateData(FALSE);
}

// ----- Pager page -----

BEGIN_MESSAGE_MAP(CPageAlertPropPage, CPropertyPage)
  ON_BN_CLICKED(kIdcPagerSetup, OnPagerSetup)
END_MESSAGE_MAP()

CPageAlertPropPage::CPageAlertPropPage(CPageAlertConfig* action)
    : CPropertyPage(kIddPagerPage), m_message(action->m_message), m_subscriber(action->m_subscriber), m_action(action) {}

BOOL CPageAlertPropPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // Without a runner the setup button would do nothing, so it is disabled.
  GetDlgItem(kIdcPagerSetup)->EnableWindow(static_cast<bool>(optionsSheetRunner()));
  return TRUE;
}

// Nothing is refused here: an empty subscriber is allowed, since CheckTicked also accepts the one
// in the settings.
void CPageAlertPropPage::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, kIdcSubscriber, m_subscriber);
  DDX_Text(dx, kIdcPageMessage, m_message);
}

void CPageAlertPropPage::ApplyTo(CPageAlertConfig* action) const {
  action->m_subscriber = m_subscriber;
  action->m_message = m_message;
}

void CPageAlertPropPage::OnPagerSetup() { runOptions(this, 3); }

// ----- E-mail page -----

BEGIN_MESSAGE_MAP(CEmailAlertPropPage, CPropertyPage)
  ON_BN_CLICKED(kIdcEmailSetup, OnEmailSetup)
END_MESSAGE_MAP()

CEmailAlertPropPage::CEmailAlertPropPage(CEmailAlertConfig* action)
    : CPropertyPage(kIddEmailPage),
      m_message(action->m_message),
      m_address(action->m_address),
      m_echo(action->m_echo != 0),
      m_action(action) {}

BOOL CEmailAlertPropPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  GetDlgItem(kIdcEmailSetup)->EnableWindow(static_cast<bool>(optionsSheetRunner()));
  return TRUE;
}

void CEmailAlertPropPage::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, kIdcMessage, m_message);
  DDX_Text(dx, kIdcAddress, m_address);
  DDX_Check(dx, kIdcEcho, m_echo);
  // Only the message is required; an empty address is let through because CheckTicked also accepts
  // the one in the settings.
  if (dx->m_bSaveAndValidate && m_message.IsEmpty()) {
    dx->PrepareEditCtrl(kIdcMessage);
    MsgBoxIds(48, nullptr, appTitleId, 61449);
    dx->Fail();
  }
}

void CEmailAlertPropPage::ApplyTo(CEmailAlertConfig* action) const {
  action->m_message = m_message;
  action->m_address = m_address;
  action->m_echo = m_echo;
}

void CEmailAlertPropPage::OnEmailSetup() { runOptions(this, 5); }

// ----- Options pages -----

BEGIN_MESSAGE_MAP(CPagerInfoPage, CPropertyPage)
  ON_BN_CLICKED(kIdcPagerBrowse, OnBrowse)
END_MESSAGE_MAP()

CPagerInfoPage::CPagerInfoPage()
    : CPropertyPage(kIddPagerInfo),
      m_location(appSettingsArchive.pagerProgram.gets()),
      m_subscriber(appSettingsArchive.pagerSubscriber.gets()),
      m_message(appSettingsArchive.pagerTemplate.gets()) {}

void CPagerInfoPage::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, kIdcPagerLocation, m_location);
  DDX_Text(dx, kIdcSubscriber, m_subscriber);
  DDX_Text(dx, kIdcPageMessage, m_message);
}

void CPagerInfoPage::OnBrowse() {
  auto chosen = chooseFile(this, "WinBeep", "WinBeep Spooler|WBSPOOL.EXE||", "exe", "c:\\winbeep\\bin");
  if (!chosen) return;
  UpdateData(TRUE);
  // Only the directory of the chosen file is kept, as pagerLocationValid tests for a directory.
  m_location = upToLastBackslash(*chosen).c_str();
  SetDlgItemText(kIdcPagerLocation, m_location);
}

// The settings change here only, so a cancelled sheet leaves them alone. The members are current
// because the framework runs the page's data exchange before it calls OnOK.
void CPagerInfoPage::OnOK() {
  appSettingsArchive.pagerProgram = m_location.GetString();
  appSettingsArchive.pagerSubscriber = m_subscriber.GetString();
  appSettingsArchive.pagerTemplate = m_message.GetString();
}

BEGIN_MESSAGE_MAP(CEmailInfoPage, CPropertyPage)
  ON_BN_CLICKED(kIdcSearchProfile, OnSearch)
END_MESSAGE_MAP()

CEmailInfoPage::CEmailInfoPage()
    : CPropertyPage(kIddEmailInfo),
      m_address(appSettingsArchive.mailAddress.gets()),
      m_profile(appSettingsArchive.mailProfile.gets()),
      m_password(appSettingsArchive.mailPassword.c_str()) {}

void CEmailInfoPage::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, kIdcAddress, m_address);
  DDX_Text(dx, kIdcProfile, m_profile);
  DDX_Text(dx, kIdcPassword, m_password);
}

void CEmailInfoPage::OnSearch() {
  // Takes in what was typed in the other fields before the profile is replaced.
  UpdateData(TRUE);
  m_profile = GetDefaultMAPIProfile();
  SetDlgItemText(kIdcProfile, m_profile);
  if (m_profile.IsEmpty())
    exclaim(
        "Could not find the default Profile for the E-Mail system.  To use this feature you must install the Windows "
        "Messaging component of your operating system.");
}

// Answers whether the page may be left. A set profile or a declined search lets the user go; after
// a search the page stays, so that its result, found or not, can be seen.
bool CEmailInfoPage::AskForProfile() {
  if (!m_profile.IsEmpty()) return true;
  if (!askYesNo("If you want to send E-Mail alerts, you must enter your system's default Profile name.  Would you "
                "like to perform a search for the Profile name?"))
    return true;
  OnSearch();
  return false;
}

BOOL CEmailInfoPage::OnKillActive() {
  // The base call runs the data exchange, so AskForProfile sees the profile as typed; if it fails
  // the page stays without the question.
  if (!CPropertyPage::OnKillActive()) return FALSE;
  return AskForProfile() ? TRUE : FALSE;
}

// As on the pager page, the settings are written on OK and not before.
void CEmailInfoPage::OnOK() {
  appSettingsArchive.mailAddress = m_address.GetString();
  appSettingsArchive.mailProfile = m_profile.GetString();
  appSettingsArchive.mailPassword = m_password.str();
}
