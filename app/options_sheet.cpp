/*
 * Moves program settings and price display options between their stores and the pages of the
 * Options sheet. The General page works on appSettingsArchive and the update check's last run
 * date. The Display Format page and its styles dialog share the run time's default
 * CFractionDisplayOptions: each copies it, changes its own part and passes the copy to
 * applyFractionOptions. The sheet adds its own two pages and whatever pages other parts supply, in
 * a fixed order of places.
 */
#include "app/options_sheet.h"

#include <iostream>

#include "shell/program_settings.h"
#include "app/update_prompt.h"
#include "rt/rtserver.h"

namespace app {

// Position and value differ near the end: value 18 sits at position 13, "32nds and Halves", and
// values 14 to 17 follow it at positions 14 to 17. Entries must stay in step with
// kDisplayStyleTexts, because a list position indexes both tables.
const std::array<int32_t, kDisplayStyleCount> kDisplayStyleValues = {1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                                      10, 11, 12, 13, 18, 14, 15, 16, 17};
const std::array<const char*, kDisplayStyleCount> kDisplayStyleTexts = {
    "0 Decimals",         "1 Decimals",         "2 Decimals",         "3 Decimals",
    "4 Decimals",         "5 Decimals",         "Reduced Fraction",   "1/4-Fourths",
    "1/8-Eights",         "1/16-Sixteenths",    "1/32-ThirtySeconds", "1/64-SixtyFourths",
    "1/128-OneTwentyEights", "32nds and Halves", "32nds and Quarters", "32nds and Tenths",
    "64ths and Halves",   "64ths and Tenths"};
// The index in this array is the kind passed to GetDisplayStyle and SetDisplayStyle, so reordering
// it would attach styles to the wrong kinds.
const std::array<int, 10> kDisplayStyleCombos = {5171, 5172, 5173, 5174, 8020, 8021, 8022, 8023, 8024, 8025};

int displayStylePosition(int32_t value) {
  for (int i = 0; i < kDisplayStyleCount; ++i)
    if (kDisplayStyleValues[static_cast<size_t>(i)] == value) return i;
  // An unknown value shows as position 6, "Reduced Fraction", whose stored value is the 7 that
  // displayStyleValue falls back to; both directions agree on the default.
  return 6;
}

int32_t displayStyleValue(int position) {
  if (position < 0 || position >= kDisplayStyleCount) return 7;
  return kDisplayStyleValues[static_cast<size_t>(position)];
}

bool applyFractionOptions(const CFractionDisplayOptions& options) {
  const bool written = options.WriteRegistry();
  // A failed write is only logged, and callers here go on, since the options still take effect
  // below.
  if (!written) std::clog << "\n The fraction display options could not be written to the registry.\n";
  // In force for this run whether or not they were kept.
  *CDoubleToFractRep::GetPtrToDefault() = options;
  return written;
}

}  // namespace app

// ----- General ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CGeneralOptionsPage, CPropertyPage)
  ON_CONTROL_RANGE(BN_CLICKED, app::kIdcStartAllWorkspaces, app::kIdcMonthlyUpdateCheck, OnChanged)
END_MESSAGE_MAP()

void CGeneralOptionsPage::OnChanged(UINT) { SetModified(); }

CGeneralOptionsPage::CGeneralOptionsPage() : CPropertyPage(app::kIddGeneralOptions) {
  m_showSplash = appSettingsArchive.showSplash != 0;
  m_promptRemoveWindow = appSettingsArchive.promptRemoveWindow != 0;
  // The start-up action is one number spread over four buttons: 0, 3, 2 and 4. OnOK must use the
  // same numbers when it folds the buttons back into one.
  switch (appSettingsArchive.startupAction) {
    case 0: m_startWelcome = TRUE; break;
    case 3: m_startLastWorkspace = TRUE; break;
    case 2: m_startAllWorkspaces = TRUE; break;
    case 4: m_startNothing = TRUE; break;
    default: break;
  }
  CString lastRun;
  CInetUpdateDialog::ReadUpdateLastRunDate(lastRun);
  // The text "0" in place of a last run date means that the check is switched off; any other text
  // counts as on.
  m_monthlyUpdateCheck = lastRun != "0";
  m_monthlyUpdateCheckBefore = m_monthlyUpdateCheck;
}

// The values pass through a local array so that one loop serves all seven controls. The entries of
// v, ids and the assignments below must keep the same order, or a setting would land in another
// field.
void CGeneralOptionsPage::DoDataExchange(CDataExchange* dx) {
  int v[7] = {m_showSplash,       m_startWelcome,       m_startLastWorkspace, m_startAllWorkspaces,
              m_startNothing,     m_promptRemoveWindow, m_monthlyUpdateCheck};
  const int ids[7] = {app::kIdcShowSplash,        app::kIdcStartWelcome,       app::kIdcStartLastWorkspace,
                      app::kIdcStartAllWorkspaces, app::kIdcStartNothing,       app::kIdcPromptRemoveWindow,
                      app::kIdcMonthlyUpdateCheck};
  for (int i = 0; i < 7; ++i) DDX_Check(dx, ids[i], v[i]);
  // Fields change only when the dialog is being read; when it is being filled, the array is just a
  // source.
  if (dx->m_bSaveAndValidate) {
    m_showSplash = v[0] != 0;
    m_startWelcome = v[1] != 0;
    m_startLastWorkspace = v[2] != 0;
    m_startAllWorkspaces = v[3] != 0;
    m_startNothing = v[4] != 0;
    m_promptRemoveWindow = v[5] != 0;
    m_monthlyUpdateCheck = v[6] != 0;
  }
}

void CGeneralOptionsPage::OnOK() {
  appSettingsArchive.showSplash = m_showSplash ? 1 : 0;
  appSettingsArchive.promptRemoveWindow = m_promptRemoveWindow ? 1 : 0;
  if (m_startWelcome) appSettingsArchive.startupAction = 0;
  else if (m_startLastWorkspace) appSettingsArchive.startupAction = 3;
  else if (m_startAllWorkspaces) appSettingsArchive.startupAction = 2;
  else appSettingsArchive.startupAction = 4;
  // The date is written only on a change, so pressing OK with the check already on does not
  // restart the month.
  if (m_monthlyUpdateCheck != m_monthlyUpdateCheckBefore) {
    // Switching the check on starts a new month from today.
    if (m_monthlyUpdateCheck) CInetUpdateDialog::WriteTodayAsUpdateLastRunDate();
    else CInetUpdateDialog::WriteUpdateLastRunDate("0");
    // In MFC the Apply button also ends in OnOK; taking over the new state here keeps a later OK
    // from writing the date again.
    m_monthlyUpdateCheckBefore = m_monthlyUpdateCheck;
  }
}

// ----- Display Format -----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDisplayFormatPage, CPropertyPage)
  ON_BN_CLICKED(app::kIdcDisplayStyles, OnDisplayStyles)
  ON_CONTROL_RANGE(BN_CLICKED, app::kIdcFractionLong, app::kIdcDecimalRound + 1, OnChanged)
END_MESSAGE_MAP()

void CDisplayFormatPage::OnChanged(UINT) { SetModified(); }

CDisplayFormatPage::CDisplayFormatPage() : CPropertyPage(app::kIddDisplayFormat) {
  const CFractionDisplayOptions& o = *CDoubleToFractRep::GetPtrToDefault();
  // The options hold enumeration values, while a radio group needs the index of its chosen button,
  // so anything but zero is taken as the second one.
  m_fractionFormat = o.GetFractFormat() != 0 ? 1 : 0;
  m_fractionRounding = o.GetFractRounding() != 0 ? 1 : 0;
  m_decimalRounding = o.GetDeciRounding() != 0 ? 1 : 0;
}

void CDisplayFormatPage::DoDataExchange(CDataExchange* dx) {
  DDX_Radio(dx, app::kIdcFractionLong, m_fractionFormat);
  DDX_Radio(dx, app::kIdcFractionRound, m_fractionRounding);
  DDX_Radio(dx, app::kIdcDecimalRound, m_decimalRounding);
}

void CDisplayFormatPage::OnOK() {
  // The options are fetched again instead of being kept from the constructor: the styles dialog
  // may have changed the default since, and an old copy would undo that.
  CFractionDisplayOptions o = *CDoubleToFractRep::GetPtrToDefault();
  o.SetFractFormat(m_fractionFormat == 1 ? FRACT_SHORT : FRACT_LONG);
  o.SetFractRounding(m_fractionRounding == 1 ? ROUND_TRUNCATE : ROUND_NEAREST);
  o.SetDeciRounding(m_decimalRounding == 1 ? ROUND_TRUNCATE : ROUND_NEAREST);
  app::applyFractionOptions(o);
}

void CDisplayFormatPage::OnDisplayStyles() {
  // The dialog applies its changes itself on its own OK, so cancelling the sheet afterwards does
  // not take them back.
  CAutoFormatDlg styles;
  styles.DoModal();
}

// ----- Default Display Styles -----------------------------------------------------------

CAutoFormatDlg::CAutoFormatDlg(CWnd* parent)
    : CDialog(RTServer::IsLocal() ? app::kIddAutoFormatLocal : app::kIddAutoFormat, parent) {}

BOOL CAutoFormatDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const CFractionDisplayOptions& o = *CDoubleToFractRep::GetPtrToDefault();
  for (size_t kind = 0; kind < app::kDisplayStyleCombos.size(); ++kind) {
    HWND combo = ::GetDlgItem(m_hWnd, app::kDisplayStyleCombos[kind]);
    // The two templates need not hold the same boxes; one that is absent is passed over, here and
    // in OnOK.
    if (!combo) continue;
    ::SendMessage(combo, CB_RESETCONTENT, 0, 0);
    for (const char* text : app::kDisplayStyleTexts)
      ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // For a stored value of 18 the box selects position 13; OnOK turns that position back into 18.
    const int position = app::displayStylePosition(o.GetDisplayStyle(static_cast<int>(kind)));
    ::SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
  }
  return TRUE;
}

void CAutoFormatDlg::OnOK() {
  // All choices are gathered in one copy and applied once, and a kind without a box keeps its
  // present style.
  CFractionDisplayOptions o = *CDoubleToFractRep::GetPtrToDefault();
  for (size_t kind = 0; kind < app::kDisplayStyleCombos.size(); ++kind) {
    HWND combo = ::GetDlgItem(m_hWnd, app::kDisplayStyleCombos[kind]);
    if (!combo) continue;
    const int position = static_cast<int>(::SendMessage(combo, CB_GETCURSEL, 0, 0));
    if (position < 0) continue;  // no choice: the value stays
    o.SetDisplayStyle(static_cast<int>(kind), static_cast<E_DISPTYPE>(app::displayStyleValue(position)));
  }
  app::applyFractionOptions(o);
  CDialog::OnOK();
}

// ----- The sheet -----------------------------------------------------------------------

CMenuOptionsDlg::CMenuOptionsDlg(LPCTSTR caption, CWnd* parent, UINT selectPage)
    : CPropertySheet(caption, parent, 0) {
  auto make = [](app::OptionsPage page) -> std::unique_ptr<CPropertyPage> {
    const auto& maker = app::optionsPageMaker(page);
    // A part that has supplied no maker yields a null page, which the loop below leaves out.
    return maker ? maker() : nullptr;
  };
  m_dataFeed = make(app::OptionsPage::DataFeed);
  m_quoteWatch = make(app::OptionsPage::QuoteWatch);
  m_pagerInfo = make(app::OptionsPage::PagerInfo);
  m_emailInfo = make(app::OptionsPage::EmailInfo);
  // The position in this array is the place that selectPage counts: 0 is General and 4 is Display
  // Format.
  CPropertyPage* places[6] = {&m_general,      m_dataFeed.get(),      m_quoteWatch.get(),
                              m_pagerInfo.get(), &m_displayFormat,    m_emailInfo.get()};
  UINT start = 0;
  for (UINT place = 0; place < 6; ++place) {
    if (!places[place]) continue;
    // Absent pages make place and page index differ, so the index is the number of pages added so
    // far. With only the two own pages, place 4 gives index 1, and place 3 leaves the start at 0.
    if (place == selectPage) start = static_cast<UINT>(GetPageCount());
    AddPage(places[place]);
  }
  m_psh.nStartPage = start;
}
