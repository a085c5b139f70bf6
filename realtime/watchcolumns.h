#pragma once
// "Set Columns" (5167): chooses and orders the columns of a quote list's
// current page. The dialog works on copies of the page's columns; after OK
// the caller takes `m_columns` (shown ones carry their 1-based position) and
// the dialog deletes the copies when it goes. The Symbol column stays shown.
#include <vector>

#include "platform/mfcwin/afx_ctrl.h"
#include "platform/mfcwin/afxwin.h"

class CColumnInfo;
class CWatchDoc;

namespace realtime {
constexpr UINT kIddSetColumns = 5167;
constexpr int kIdcAvailableColumns = 5047;
constexpr int kIdcDisplayedColumns = 5048;
constexpr int kIdcColumnDescription = 8020;
constexpr int kIdcAddColumn = 8025;
constexpr int kIdcRemoveColumn = 8017;
constexpr int kIdcAddAllColumns = 8023;
constexpr int kIdcRemoveAllColumns = 5067;
constexpr int kIdcResetColumns = 5051;
constexpr int kIdcMoveColumnUp = 5053;
constexpr int kIdcMoveColumnDown = 5054;
constexpr int kIdcColumnAlignment = 5055;
constexpr int kIdcColumnPrecision = 5056;
constexpr uint16_t kSymbolColumnId = 1;
constexpr const char* kSymbolColumnStays = "You can not remove the symbol column from the quote list.";
}  // namespace realtime

class CWatchColInfoDlg : public CDialog {
 public:
  explicit CWatchColInfoDlg(CWatchDoc* document, CWnd* parent = nullptr);
  ~CWatchColInfoDlg() override;
  CWatchColInfoDlg(const CWatchColInfoDlg&) = delete;
  CWatchColInfoDlg& operator=(const CWatchColInfoDlg&) = delete;
  BOOL OnInitDialog() override;
  void OnOK() override;

  // The working copies, in the current page's order.
  std::vector<CColumnInfo*> m_columns;

 protected:
  void Reset();
  void DeleteColumns();
  CColumnInfo* ColumnAt(const CListBox& list, int index) const;
  void Append(CListBox& list, CColumnInfo* column);
  // Shows the column's description, alignment and precision.
  void ShowColumn(const CColumnInfo* column, bool displayed);
  void Choose(CListBox& list, int index, bool displayed);
  void UpdateOk();
  afx_msg void OnAdd();
  afx_msg void OnRemove();
  afx_msg void OnAddAll();
  afx_msg void OnRemoveAll();
  afx_msg void OnReset();
  afx_msg void OnMoveUp();
  afx_msg void OnMoveDown();
  afx_msg void OnAvailableChosen();
  afx_msg void OnDisplayedChosen();
  afx_msg void OnAlignmentChosen();
  afx_msg void OnPrecisionChosen();
  void Move(int by);

  CWatchDoc* m_doc;
  CListBox m_available;
  CListBox m_displayed;
  CComboBox m_alignment;
  CComboBox m_precision;
  DECLARE_MESSAGE_MAP()
};
