#pragma once
// The quote list's pages of the Options sheet. "Data Feed" sets the real-time
// volume multiplier, whose spin walks the powers of ten from 1 to 10000.
#include "platform/mfcwin/afx_cmnctrl.h"
#include "platform/mfcwin/afx_dlg.h"

namespace realtime {
constexpr UINT kIddDataFeedPage = 5181;
constexpr int kIdcMultiplier = 5091;
constexpr int kIdcMultiplierSpin = 5092;
constexpr int kIdcSymbolMapping = 8019;
}  // namespace realtime

class CDataFeedPage : public CPropertyPage {
 public:
  CDataFeedPage();
  BOOL OnInitDialog() override;
  void OnOK() override;
  // The position the spin goes to from `position` one step up or down;
  // 0 when it steps by one as usual.
  static int WalkedPosition(int position, bool up);

  CSpinButtonCtrl m_spin;

 protected:
  afx_msg void OnDeltaPos(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()
};
