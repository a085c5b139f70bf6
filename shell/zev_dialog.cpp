/*
 * Lets the framework initialise the dialog first, then expands its texts.
 */
#include "shell/zev_dialog.h"

#include "shell/dialog_utils.h"

IMPLEMENT_DYNAMIC(CZevDialog, CDialog)

BOOL CZevDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  ExpandDialogTexts(m_hWnd);
  return TRUE;
}
