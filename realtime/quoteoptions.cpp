/*
 * Runs two option pages and the symbol mapping dialog, which edit the shared appSettingsArchive.
 * The pages fill their controls from it in OnInitDialog and write back in OnOK, where a control
 * without a window leaves its setting as stored. The mapping dialog, opened from the data feed
 * page, keeps its working pairs as lines of the list box and turns them into m_map only at OK. Its
 * handlers change the list or the two edits, then call UpdateButtons so that the buttons follow
 * the text and selection.
 */
#include "realtime/quoteoptions.h"

#include <array>

#include "platform/mfcwin/afxwin.h"
#include "shell/app_dirs.h"
#include "shell/program_settings.h"

CDataFeedPage::CDataFeedPage() : CPropertyPage(realtime::kIddDataFeedPage) {}

BOOL CDataFeedPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  m_spin.SubclassDlgItem(realtime::kIdcMultiplierSpin, this);
  m_spin.SetRange32(1, 10000);
  m_spin.SetBase(10);
  // Being a reference, this corrects the setting itself and not just the spin: a stored 0 becomes
  // 1 when the page opens.
  int32_t& multiplier = appSettingsArchive.volumeMultiplier;
  if (multiplier == 0) multiplier = 1;
  m_spin.SetPos(multiplier);
  return TRUE;
}

// Each power of ten leads to its neighbour and the two ends join: up from 10000 gives 1, down from
// 1 gives 10000. A typed 250 is no stop of the walk and gives 0, so OnDeltaPos lets the control
// take its own step.
int CDataFeedPage::WalkedPosition(int position, bool up) {
  switch (position) {
    case 1: return up ? 10 : 10000;
    case 10: return up ? 100 : 1;
    case 100: return up ? 1000 : 10;
    case 1000: return up ? 10000 : 100;
    case 10000: return up ? 1 : 1000;
    default: return 0;
  }
}

// UDN_DELTAPOS arrives before the position changes, and a nonzero result cancels that change. At
// 100 with a positive iDelta, 1000 is set here instead.
void CDataFeedPage::OnDeltaPos(NMHDR* header, LRESULT* result) {
  auto* step = reinterpret_cast<NMUPDOWN*>(header);
  const int next = WalkedPosition(step->iPos, step->iDelta > 0);
  *result = 0;
  if (next == 0) return;
  m_spin.SetPos(next);
  *result = 1;  // the spin's own step is not taken
}

// A property page gets its window only when first shown; until then the stored multiplier stands
// in for the spin's position.
void CDataFeedPage::OnOK() {
  const int position = m_spin.m_hWnd ? m_spin.GetPos32() : appSettingsArchive.volumeMultiplier;
  appSettingsArchive.volumeMultiplier = position == 0 ? 1 : position;
  CPropertyPage::OnOK();
}

void CDataFeedPage::OnSymbolMapping() {
  CSymbolMapDlg dialog(this);
  dialog.DoModal();
}

BEGIN_MESSAGE_MAP(CDataFeedPage, CPropertyPage)
  ON_NOTIFY(UDN_DELTAPOS, realtime::kIdcMultiplierSpin, OnDeltaPos)
  ON_BN_CLICKED(realtime::kIdcSymbolMapping, OnSymbolMapping)
END_MESSAGE_MAP()

// ---- Quote List page --------------------------------------------------------

namespace {

// The settings behind the drop-downs, in the settings' order.
struct ColourSetting {
  int id;
  uint32_t app::ProgramSettings::* field;
};

}  // namespace

CQuoteWatchPage::CQuoteWatchPage() : CPropertyPage(realtime::kIddQuoteWatchPage) {}

// The place in this table is also the index into m_colours. OnInitDialog and OnOK both walk it, so
// its six entries must match that array in number, and a new colour needs both enlarged.
static std::array<ColourSetting, 6> colourSettings() {
  using namespace realtime;
  return {{{kIdcGainers, &app::ProgramSettings::gainersText},
           {kIdcLosers, &app::ProgramSettings::losersText},
           {kIdcSecondGainers, &app::ProgramSettings::gainersBack},
           {kIdcSecondLosers, &app::ProgramSettings::losersBack},
           {kIdcSecondNeutral, &app::ProgramSettings::neutralBack},
           {kIdcNeutral, &app::ProgramSettings::neutralText}}};
}

BOOL CQuoteWatchPage::OnInitDialog() {
  // Set before the base call, because CPropertyPage::OnInitDialog runs DoDataExchange, which
  // copies m_length into the edit.
  m_length = appSettingsArchive.rankingCount;
  CPropertyPage::OnInitDialog();
  m_intervalSpin.SubclassDlgItem(realtime::kIdcRankingIntervalSpin, this);
  // The range comes first because the control limits a new position to the range it has at that
  // moment.
  m_intervalSpin.SetRange32(1, 1000);
  m_intervalSpin.SetBase(10);
  m_intervalSpin.SetPos(appSettingsArchive.updateInterval);
  m_lengthSpin.SubclassDlgItem(realtime::kIdcRankingLengthSpin, this);
  m_lengthSpin.SetRange32(1, 100);
  m_lengthSpin.SetBase(10);
  m_lengthSpin.SetPos(appSettingsArchive.rankingCount);
  const auto settings = colourSettings();
  for (size_t i = 0; i < settings.size(); ++i) {
    CComboColor& combo = m_colours[i];
    combo.SubclassDlgItem(settings[i].id, this);
    combo.ResetContent();
    combo.AddColors();
    combo.SetSelectedColor(appSettingsArchive.*settings[i].field);
  }
  return TRUE;
}

void CQuoteWatchPage::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Text(dx, realtime::kIdcRankingLength, m_length);
}

namespace {

// The spin's value when its edit holds a number within its range.
bool spinWithin(CSpinButtonCtrl& spin, int lo, int hi, int* value) {
  BOOL error = FALSE;
  *value = spin.GetPos32(&error);
  return !error && *value >= lo && *value <= hi;
}

}  // namespace

// Both spins are checked before the base call, since CPropertyPage::OnApply goes on to OnOK, which
// stores the values without testing them. A length of 101 brings the message and FALSE, so the
// sheet stays open and this page stores nothing.
BOOL CQuoteWatchPage::OnApply() {
  int value = 0;
  if (!spinWithin(m_lengthSpin, 1, 100, &value)) {
    AfxMessageBox(realtime::kIdsRankingLengthRange, MB_ICONEXCLAMATION);
    return FALSE;
  }
  if (!spinWithin(m_intervalSpin, 1, 1000, &value)) {
    AfxMessageBox(realtime::kIdsRankingIntervalRange, MB_ICONEXCLAMATION);
    return FALSE;
  }
  return CPropertyPage::OnApply();
}

void CQuoteWatchPage::OnOK() {
  if (m_intervalSpin.m_hWnd) appSettingsArchive.updateInterval = m_intervalSpin.GetPos32();
  if (m_lengthSpin.m_hWnd) appSettingsArchive.rankingCount = m_lengthSpin.GetPos32();
  const auto settings = colourSettings();
  for (size_t i = 0; i < settings.size(); ++i) {
    if (!m_colours[i].m_hWnd) continue;
    const COLORREF colour = m_colours[i].GetSelectedColor();
    // A drop-down left without a choice keeps its colour.
    if (colour != 0xFFFFFFFFu) appSettingsArchive.*settings[i].field = colour;
  }
  CPropertyPage::OnOK();
}

// ---- Symbol Mapping ---------------------------------------------------------

namespace {

constexpr const char* kProviders[] = {"ZEV Ormivex", "Bonneville Market Data", "DTN", "S&P Comstock", "Signal"};
constexpr const char* kServices[] = {"CompuServe", "Dial Data", "Dow Jones"};

CString selectedText(const CComboBox& combo) {
  CString text;
  const int sel = combo.GetCurSel();
  if (sel >= 0) combo.GetLBText(sel, text);
  return text;
}

}  // namespace

CSymbolMapDlg::CSymbolMapDlg(CWnd* parent) : CDialog(realtime::kIddSymbolMap, parent) {}

CString CSymbolMapDlg::ItemText(int id) const {
  CString text;
  if (CWnd* item = GetDlgItem(id)) item->GetWindowText(text);
  return text;
}

// Undoes the joining done by AddLine and LoadPairs. A\tB\tC gives A and B\tC; a line without a tab
// is all server symbol, with an empty download symbol.
void CSymbolMapDlg::SplitLine(const CString& line, CString& server, CString& download) {
  const int tab = line.Find('\t');
  server = tab < 0 ? line : line.Left(tab);
  download = tab < 0 ? CString() : line.Mid(tab + 1);
}

BOOL CSymbolMapDlg::OnInitDialog() {
  using namespace realtime;
  CDialog::OnInitDialog();
  m_provider.SubclassDlgItem(kIdcProvider, this);
  m_service.SubclassDlgItem(kIdcService, this);
  m_pairs.SubclassDlgItem(kIdcPairs, this);
  SetDlgItemText(kIdcServerSymbol, "");
  SetDlgItemText(kIdcDownloadSymbol, "");
  m_pairs.ResetContent();
  const int stop = 96;
  m_pairs.SetTabStops(1, &stop);
  for (const char* p : kProviders) m_provider.AddString(p);
  for (const char* s : kServices) m_service.AddString(s);
  // Selecting from code sends no CBN_SELCHANGE, so the choice handlers do not run and LoadPairs is
  // called directly below. It reads both drop-downs, so the saved names must be selected before
  // it.
  if (!appSettingsArchive.realtimeService.isEmpty())
    m_provider.SelectString(-1, appSettingsArchive.realtimeService.gets());
  if (!appSettingsArchive.eodService.isEmpty()) m_service.SelectString(-1, appSettingsArchive.eodService.gets());
  UpdateButtons();
  if (CWnd* edit = GetDlgItem(kIdcServerSymbol)) GotoDlgCtrl(edit);
  LoadPairs();
  UpdateButtons();
  // One provider only: its choice is not offered.
  for (int id : {kIdcProviderLabel, kIdcProvider})
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
  if (m_provider.GetCurSel() < 0) m_provider.SelectString(-1, kProviders[0]);
  // FALSE tells the dialog manager to leave the focus where GotoDlgCtrl put it.
  return FALSE;
}

// Leaves the list untouched while either drop-down has no selection. Otherwise the list is emptied
// before the load, so a load that answers 0 does not leave another pair's lines on show.
int CSymbolMapDlg::LoadPairs() {
  if (m_provider.GetCurSel() < 0 || m_service.GetCurSel() < 0) return 0;
  m_pairs.ResetContent();
  m_map.SetMode(CFile::modeRead);
  const int loaded = m_map.LoadMap(CString(g_appDir.gets()), selectedText(m_provider), selectedText(m_service), 0);
  if (loaded) {
    CString server, download;
    for (POSITION pos = m_map.GetStartPosition(); pos;) {
      m_map.GetNextAssoc(pos, server, download);
      m_pairs.AddString(server + "\t" + download);
    }
  }
  return loaded;
}

void CSymbolMapDlg::UpdateButtons() {
  using namespace realtime;
  const bool both = !ItemText(kIdcServerSymbol).IsEmpty() && !ItemText(kIdcDownloadSymbol).IsEmpty();
  const bool chosen = m_pairs.m_hWnd && m_pairs.GetCount() > 0 && m_pairs.GetCurSel() >= 0;
  for (int id : {kIdcAddPair, kIdcChangePair})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(both);
  for (int id : {kIdcRemovePair, kIdcRemoveAllPairs})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(chosen);
}

// AddString answers where the line went, which in a sorted list box need not be the end, so that
// index is selected.
void CSymbolMapDlg::AddLine() {
  using namespace realtime;
  const int at = m_pairs.AddString(ItemText(kIdcServerSymbol) + "\t" + ItemText(kIdcDownloadSymbol));
  m_pairs.SetCurSel(at);
}

void CSymbolMapDlg::OnAdd() {
  AddLine();
  UpdateButtons();
}

// Deletes the selected line and adds one made from the edits, which may therefore land at another
// place. With nothing selected it only adds.
void CSymbolMapDlg::OnChange() {
  const int sel = m_pairs.GetCurSel();
  if (sel >= 0) m_pairs.DeleteString(static_cast<UINT>(sel));
  AddLine();
  UpdateButtons();
}

void CSymbolMapDlg::OnRemove() {
  using namespace realtime;
  CString question;
  question.LoadString(kIdsDeleteSelected);
  if (MessageBox(question, "Symbol Mapping", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  const int sel = m_pairs.GetCurSel();
  if (sel >= 0) {
    m_pairs.DeleteString(static_cast<UINT>(sel));
    const int count = m_pairs.GetCount();
    if (count > 0) {
      // Selects the line that moved into the gap, or else the new last one. Of three lines,
      // deleting index 0 selects 0 again; deleting index 2 leaves two and selects 1. SetCurSel
      // sends no LBN_SELCHANGE, hence the direct call of OnSelectPair.
      const int next = sel < count ? sel : count - 1;
      m_pairs.SetCurSel(next);
      OnSelectPair();
    }
  }
  UpdateButtons();
}

void CSymbolMapDlg::OnRemoveAll() {
  using namespace realtime;
  CString question;
  question.LoadString(kIdsDeleteSelected);
  if (MessageBox(question, "Symbol Mapping", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  m_pairs.ResetContent();
  SetDlgItemText(kIdcServerSymbol, "");
  SetDlgItemText(kIdcDownloadSymbol, "");
  UpdateButtons();
}

void CSymbolMapDlg::OnSelectPair() {
  const int sel = m_pairs.GetCurSel();
  if (sel < 0) return;
  CString line, server, download;
  m_pairs.GetText(sel, line);
  SplitLine(line, server, download);
  SetDlgItemText(realtime::kIdcServerSymbol, server);
  SetDlgItemText(realtime::kIdcDownloadSymbol, download);
  UpdateButtons();
}

// The choice is stored at once, not at OK. When a service is chosen too, LoadPairs replaces the
// list, dropping edits made to the previous pair's lines.
void CSymbolMapDlg::OnProviderChosen() {
  const CString name = selectedText(m_provider);
  appSettingsArchive.realtimeService = name.GetString();
  if (name.IsEmpty()) return;
  LoadPairs();
  SetDlgItemText(realtime::kIdcServerSymbol, "");
  SetDlgItemText(realtime::kIdcDownloadSymbol, "");
  UpdateButtons();
}

void CSymbolMapDlg::OnServiceChosen() {
  const CString name = selectedText(m_service);
  appSettingsArchive.eodService = name.GetString();
  if (name.IsEmpty()) return;
  LoadPairs();
  SetDlgItemText(realtime::kIdcServerSymbol, "");
  SetDlgItemText(realtime::kIdcDownloadSymbol, "");
  UpdateButtons();
}

void CSymbolMapDlg::OnEditChanged() { UpdateButtons(); }

void CSymbolMapDlg::OnOK() {
  const CString provider = selectedText(m_provider), service = selectedText(m_service);
  appSettingsArchive.realtimeService = provider.GetString();
  appSettingsArchive.eodService = service.GetString();
  if (m_provider.GetCurSel() >= 0 && m_service.GetCurSel() >= 0) {
    m_map.SetMode(CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive);
    // The map is rebuilt from the list box, where the edits were kept; without RemoveAll, pairs
    // deleted there would be written again.
    m_map.RemoveAll();
    CString line, server, download;
    for (int i = 0; i < m_pairs.GetCount(); ++i) {
      m_pairs.GetText(i, line);
      SplitLine(line, server, download);
      server.Trim();
      download.Trim();
      m_map.SetAt(server, download);
    }
    if (m_map.WriteMap()) {
      appSymbolMap.SetMode(CFile::modeRead);
      appSymbolMap.LoadMap(CString(g_appDir.gets()), provider, service, 0);
    }
  }
  CDialog::OnOK();
}

BEGIN_MESSAGE_MAP(CSymbolMapDlg, CDialog)
  ON_BN_CLICKED(realtime::kIdcAddPair, OnAdd)
  ON_BN_CLICKED(realtime::kIdcChangePair, OnChange)
  ON_BN_CLICKED(realtime::kIdcRemovePair, OnRemove)
  ON_BN_CLICKED(realtime::kIdcRemoveAllPairs, OnRemoveAll)
  ON_LBN_SELCHANGE(realtime::kIdcPairs, OnSelectPair)
  ON_CBN_SELCHANGE(realtime::kIdcProvider, OnProviderChosen)
  ON_CBN_SELCHANGE(realtime::kIdcService, OnServiceChosen)
  ON_EN_CHANGE(realtime::kIdcServerSymbol, OnEditChanged)
  ON_EN_CHANGE(realtime::kIdcDownloadSymbol, OnEditChanged)
END_MESSAGE_MAP()
