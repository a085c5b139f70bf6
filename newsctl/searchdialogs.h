#pragma once
// The news control module's dialogs.
//
// CSetDLLDlg: the name of the data-server client library, kept in the
// registry value "RealTime DLL" of section "RealTime". The run time loads
// the client from the program directory only, so the dialog accepts a file
// name, or a path whose folder is the program directory (stored as the file
// name); a path that leads elsewhere is refused with a message and the
// dialog stays open.
#include "platform/mfcwin/afxwin.h"

namespace newsctl {

constexpr UINT kDlgSetDll = 138;
constexpr int kCtlDllPath = 1011;
constexpr UINT kIdsDllOutsideProgram = 114;

// The name to store for what the user typed: the file name when it is one
// or lies in the program directory; false for a path that leads elsewhere.
bool ClientLibraryName(const CString& typed, CString& stored);

class CSetDLLDlg : public CDialog {
 public:
  explicit CSetDLLDlg(CWnd* parent = nullptr);
  CString m_strPath;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
};

}  // namespace newsctl
