#include "realtime/quoteoptions.h"

#include "platform/mfcwin/afxwin.h"
#include "shell/program_settings.h"

CDataFeedPage::CDataFeedPage() : CPropertyPage(realtime::kIddDataFeedPage) {}

BOOL CDataFeedPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  m_spin.SubclassDlgItem(realtime::kIdcMultiplierSpin, this);
  m_spin.SetRange32(1, 10000);
  m_spin.SetBase(10);
  int32_t& multiplier = appSettingsArchive.volumeMultiplier;
  if (multiplier == 0) multiplier = 1;
  m_spin.SetPos(multiplier);
  // Symbol Mapping has no dialog in this program yet.
  if (CWnd* mapping = GetDlgItem(realtime::kIdcSymbolMapping)) mapping->EnableWindow(FALSE);
  return TRUE;
}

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

void CDataFeedPage::OnDeltaPos(NMHDR* header, LRESULT* result) {
  auto* step = reinterpret_cast<NMUPDOWN*>(header);
  const int next = WalkedPosition(step->iPos, step->iDelta > 0);
  *result = 0;
  if (next == 0) return;
  m_spin.SetPos(next);
  *result = 1;  // the spin's own step is not taken
}

void CDataFeedPage::OnOK() {
  const int position = m_spin.m_hWnd ? m_spin.GetPos32() : appSettingsArchive.volumeMultiplier;
  appSettingsArchive.volumeMultiplier = position == 0 ? 1 : position;
  CPropertyPage::OnOK();
}

BEGIN_MESSAGE_MAP(CDataFeedPage, CPropertyPage)
  ON_NOTIFY(UDN_DELTAPOS, realtime::kIdcMultiplierSpin, OnDeltaPos)
END_MESSAGE_MAP()
