#pragma once
// CZevDialog: the base of the program's own framework dialogs (the About
// box, the update prompt ...). Its initialisation is the framework's,
// followed by the private-label expansion of the caption and, when the
// caption is marked with "~", of the controls' texts.
#include "platform/mfcwin/afxwin.h"

class CZevDialog : public CDialog {
  DECLARE_DYNAMIC(CZevDialog)
 public:
  CZevDialog() = default;
  explicit CZevDialog(UINT templateId, CWnd* parent = nullptr) : CDialog(templateId, parent) {}
  explicit CZevDialog(LPCTSTR templateName, CWnd* parent = nullptr) : CDialog(templateName, parent) {}

  BOOL OnInitDialog() override;
};
