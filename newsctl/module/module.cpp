// The news control module "ZEV News Control.OCX": its application object,
// self-registration (the type library, then every factory), the help file
// path and the one-word check.
#include <dlfcn.h>

#include <cstring>

#include "newsctl/module/newsctl_ids.h"
#include "newsctl/module/newsctl_module.h"
#include "newsctl/searchtopic.h"
#include "platform/ole/olectl.h"

namespace newsctl {
namespace {

CString& helpPath() {
  static CString path;
  return path;
}

class CZEVNewsControlApp : public COleControlModule {
 public:
  BOOL InitInstance() override {
    const BOOL ok = COleControlModule::InitInstance();
    if (!ok) return ok;
    // Asked of the loader directly: this runs while the module is being
    // loaded, before the platform's module table knows it.
    Dl_info info{};
    CString folder;
    if (dladdr(reinterpret_cast<const void*>(&helpPath), &info) && info.dli_fname) folder = info.dli_fname;
    const int slash = folder.ReverseFind('/');
    folder = slash >= 0 ? folder.Left(slash + 1) : CString();
    helpPath() = folder + "zev32hlp/zevhelp.hlp";
    return ok;
  }
  int ExitInstance() override { return COleControlModule::ExitInstance(); }
};

}  // namespace

// Made after the factories and the topic's class record, so it goes first.
CZEVNewsControlApp theApp;

const CString& ModuleHelpPath() { return helpPath(); }


}  // namespace newsctl

ZEV_OLE_CONTROL_MODULE(newsctl::theApp)

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!AfxOleRegisterTypeLib(AfxGetModuleState()->m_hCurrentInstanceHandle, newsctl::kTypeLib))
    return SELFREG_E_TYPELIB;
  if (!COleObjectFactory::UpdateRegistryAll(TRUE)) return SELFREG_E_CLASS;
  return S_OK;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!AfxOleUnregisterTypeLib(newsctl::kTypeLib)) return SELFREG_E_TYPELIB;
  if (!COleObjectFactory::UpdateRegistryAll(FALSE)) return SELFREG_E_CLASS;
  return S_OK;
}
