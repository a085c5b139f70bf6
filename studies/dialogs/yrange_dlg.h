#pragma once
// CYRangeDlg: "User Defined Vertical Range" (template 12600), the high and
// low value to which a pane's vertical scale is fixed. It opens on the
// pane's present range ("%f"); OK refuses an empty high (61451), an empty
// low (61452) and a high not above the low, both read with the standard
// conversion as floats (61453), keeping the dialog open with the texts as
// typed. After IDOK the caller reads highValue and lowValue.
#include "platform/mfcwin/afxwin.h"

class CYRangeDlg : public CDialog {
 public:
  static constexpr UINT kTemplate = 12600;
  static constexpr int kHighEdit = 8020;
  static constexpr int kLowEdit = 8021;
  static constexpr UINT kIdsNoHigh = 61451;
  static constexpr UINT kIdsNoLow = 61452;
  static constexpr UINT kIdsHighNotAboveLow = 61453;

  CYRangeDlg(CWnd* parent, float low, float high);

  CString highText;
  CString lowText;
  float highValue = 0.0f;
  float lowValue = 0.0f;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
};
