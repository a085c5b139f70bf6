/*
 * Registers a control's file by loading it and calling its DllRegisterServer. The version block is
 * read first, as plain data, so a file that does not declare itself self-registering is never
 * loaded.
 */
#include "shell/windows/ole_register.h"

#include <cstdio>
#include <vector>

#include "platform/ole/ole.h"
#include "platform/ole/version.h"
#include "platform/win32/module.h"

ControlFileRegistrar::ControlFileRegistrar(const CString& path) : m_path(path) {}

ControlFileRegistrar::~ControlFileRegistrar() { m_path.Empty(); }

BOOL ControlFileRegistrar::IsSelfRegistering() {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSize(m_path, &handle);
  if (size == 0) return FALSE;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfo(m_path, handle, size, block.data())) return FALSE;
  LPVOID value = nullptr;
  UINT length = 0;
  if (!VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4) return FALSE;
  const auto* pair = static_cast<const unsigned char*>(value);
  // Both numbers are stored low byte first: the bytes 09 04 E4 04 give 0409 and 04E4, and so the
  // key part "040904E4".
  const unsigned language = static_cast<unsigned>(pair[0] | (pair[1] << 8));
  const unsigned codePage = static_cast<unsigned>(pair[2] | (pair[3] << 8));
  char key[64];
  std::snprintf(key, sizeof key, "\\StringFileInfo\\%04X%04X\\OLESelfRegister", language, codePage);
  return VerQueryValue(block.data(), key, &value, &length) ? TRUE : FALSE;
}

BOOL ControlFileRegistrar::Register() {
  if (!IsSelfRegistering()) return FALSE;
  HMODULE module = LoadLibrary(m_path);
  if (!module) return FALSE;
  BOOL ok = FALSE;
  // A missing entry point leaves ok FALSE, and so does any result but S_OK. The library stays
  // loaded until the call has returned.
  if (auto entry = procAddress<DllRegisterServerFn>(module, "DllRegisterServer")) ok = entry() == S_OK;
  FreeLibrary(module);
  return ok;
}
