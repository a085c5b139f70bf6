#pragma once
// Registering an OLE control's file (the news controls, the spreadsheet
// control) without an installer: only a file whose version information
// declares it self-registering ("OLESelfRegister") is loaded, and then its
// DllRegisterServer enters its classes (platform/ole/ole.h). Every failure
// answers FALSE and shows nothing; the library is freed before Register
// returns.
#include "platform/mfc/afx.h"

class ControlFileRegistrar {
 public:
  explicit ControlFileRegistrar(const CString& path);
  ~ControlFileRegistrar();
  ControlFileRegistrar(const ControlFileRegistrar&) = delete;
  ControlFileRegistrar& operator=(const ControlFileRegistrar&) = delete;

  // TRUE when the file is self-registering, loads, exports
  // "DllRegisterServer" and that entry point answers success (0).
  BOOL Register();
  // TRUE when the file's version block has a translation list and, for
  // its first language and code page, the string value
  // "\StringFileInfo\<language><code page>\OLESelfRegister".
  BOOL IsSelfRegistering();

  const CString& path() const { return m_path; }

 private:
  CString m_path;
};
