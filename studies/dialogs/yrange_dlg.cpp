/*
 * Holds the two limits as text for the edit controls and as floats for the caller. DoDataExchange
 * moves the text and, when saving, fails the exchange for an unusable pair; OnOK converts the text
 * only after it has passed.
 */
#include "studies/dialogs/yrange_dlg.h"

#include <cstdio>
#include <cstdlib>

namespace {

CString asText(float v) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(v));
  return CString(text);
}

float asFloat(const CString& text) { return static_cast<float>(std::strtod(static_cast<const char*>(text), nullptr)); }

}  // namespace

CYRangeDlg::CYRangeDlg(CWnd* parent, float low, float high)
    : CDialog(kTemplate, parent), highText(asText(high)), lowText(asText(low)), highValue(high), lowValue(low) {}

void CYRangeDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, kHighEdit, highText);
  DDX_Text(dx, kLowEdit, lowText);
  if (!dx->m_bSaveAndValidate) return;
  UINT refused = 0;
  // The negated comparison also refuses equal limits and NaN, which compares false with
  // everything.
  if (highText.IsEmpty()) refused = kIdsNoHigh;
  else if (lowText.IsEmpty()) refused = kIdsNoLow;
  else if (!(asFloat(highText) > asFloat(lowText))) refused = kIdsHighNotAboveLow;
  if (!refused) return;
  dx->PrepareEditCtrl(refused == kIdsNoLow ? kLowEdit : kHighEdit);
  AfxMessageBox(refused, MB_OK | MB_ICONEXCLAMATION);
  // Fail throws, which makes UpdateData return false in OnOK.
  dx->Fail();
}

void CYRangeDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  highValue = asFloat(highText);
  lowValue = asFloat(lowText);
  EndDialog(IDOK);
}
