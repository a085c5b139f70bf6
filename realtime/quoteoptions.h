#pragma once
// The quote list's pages of the Options sheet. "Data Feed" sets the real-time
// volume multiplier, whose spin walks the powers of ten from 1 to 10000, and
// opens "Symbol Mapping"; "Quote List" sets the quote lists' colours and the
// length of ranked pages.
//
// "Symbol Mapping" edits the pairs of one provider/service map file as lines
// "<real-time symbol>\t<download symbol>"; OK writes the file and, once it is
// written, loads the program's map again from it.
#include "platform/mfcwin/afx_cmnctrl.h"
#include "platform/mfcwin/afx_ctrl.h"
#include "platform/mfcwin/afx_dlg.h"
#include "rt/symbolmap.h"
#include "shell/windows/small_dialogs.h"

namespace realtime {
constexpr UINT kIddDataFeedPage = 5181;
constexpr int kIdcMultiplier = 5091;
constexpr int kIdcMultiplierSpin = 5092;
constexpr int kIdcSymbolMapping = 8019;

constexpr UINT kIddQuoteWatchPage = 5183;
constexpr int kIdcGainers = 5098;
constexpr int kIdcLosers = 5094;
constexpr int kIdcNeutral = 5100;
constexpr int kIdcSecondGainers = 5099;
constexpr int kIdcSecondLosers = 5101;
constexpr int kIdcSecondNeutral = 5102;
constexpr int kIdcRankingLength = 8020;
constexpr int kIdcRankingLengthSpin = 5095;
constexpr int kIdcRankingInterval = 5096;
constexpr int kIdcRankingIntervalSpin = 5097;
constexpr UINT kIdsRankingIntervalRange = 61463;
constexpr UINT kIdsRankingLengthRange = 61464;

constexpr UINT kIddSymbolMap = 5202;
constexpr int kIdcProviderLabel = 5193;
constexpr int kIdcProvider = 5116;
constexpr int kIdcService = 5117;
constexpr int kIdcServerSymbol = 5118;
constexpr int kIdcDownloadSymbol = 5119;
constexpr int kIdcPairs = 1000;
constexpr int kIdcAddPair = 8025;
constexpr int kIdcChangePair = 8026;
constexpr int kIdcRemovePair = 8017;
constexpr int kIdcRemoveAllPairs = 1005;
constexpr UINT kIdsDeleteSelected = 120;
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
  afx_msg void OnSymbolMapping();
  DECLARE_MESSAGE_MAP()
};

class CQuoteWatchPage : public CPropertyPage {
 public:
  CQuoteWatchPage();
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  void OnOK() override;

  CSpinButtonCtrl m_lengthSpin;
  CSpinButtonCtrl m_intervalSpin;
  CComboColor m_colours[6];

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  int m_length = 0;
};

class CSymbolMapDlg : public CDialog {
 public:
  explicit CSymbolMapDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  // Fills the list from the chosen pair's map file; its load result.
  int LoadPairs();

  CComboBox m_provider;
  CComboBox m_service;
  CListBox m_pairs;
  CSymbolMap m_map;

 protected:
  void UpdateButtons();
  void AddLine();
  // The line's two parts, split at its first TAB.
  static void SplitLine(const CString& line, CString& server, CString& download);
  CString ItemText(int id) const;
  afx_msg void OnAdd();
  afx_msg void OnChange();
  afx_msg void OnRemove();
  afx_msg void OnRemoveAll();
  afx_msg void OnSelectPair();
  afx_msg void OnProviderChosen();
  afx_msg void OnServiceChosen();
  afx_msg void OnEditChanged();
  DECLARE_MESSAGE_MAP()
};
