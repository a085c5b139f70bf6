#include "newsctl/searchdialogs.h"

#include <string>

#include "newsctl/searchtopic.h"
#include "platform/base/dirs.h"
#include "platform/base/path.h"

namespace newsctl {

bool ClientLibraryName(const CString& typed, CString& stored) {
  CString text = typed;
  text.Trim();
  const std::string value(text.GetString());
  if (value.find('/') == std::string::npos && value.find('\\') == std::string::npos) {
    stored = text;
    return true;
  }
  // A path: only the program directory itself.
  std::string normal = value;
  for (char& c : normal)
    if (c == '\\') c = '/';
  const std::string file = platform::path::fileName(normal);
  const std::string folder = normal.substr(0, normal.size() - file.size());
  std::string program = platform::dirs::programDirectory();
  if (!program.empty() && program.back() != '/') program += '/';
  if (file.empty() || file == "." || file == ".." || folder != program) return false;
  stored = file.c_str();
  return true;
}

CSetDLLDlg::CSetDLLDlg(CWnd* parent) : CDialog(kDlgSetDll, parent) {
  CRegistry(kCompanyKey, HKEY_CURRENT_USER).GetString(kRealTimeSection, kRealTimeDllValue, "", m_strPath);
}

void CSetDLLDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, kCtlDllPath, m_strPath);
  if (!dx->m_bSaveAndValidate) return;
  CString stored;
  if (!ClientLibraryName(m_strPath, stored)) {
    dx->PrepareEditCtrl(kCtlDllPath);
    CString prompt;
    prompt.LoadString(kIdsDllOutsideProgram);
    AfxMessageBox(prompt, MB_ICONEXCLAMATION);
    dx->Fail();
  }
  m_strPath = stored;
}

void CSetDLLDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  CRegistry(kCompanyKey, HKEY_CURRENT_USER).SetString(kRealTimeSection, kRealTimeDllValue, m_strPath);
  EndDialog(IDOK);
}

}  // namespace newsctl
