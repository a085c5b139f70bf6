// A control module of the registration tests (see CMakeLists.txt).
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/ole/ole.h"

namespace {

// The test's control class.
constexpr CLSID kClass{0x1B2C3D4E, 0x5F60, 0x4A7B, {0x8C, 0x9D, 0xAE, 0xBF, 0xC0, 0xD1, 0xE2, 0xF3}};

// The constructor runs while the image's static objects are set up, so the marker file exists once
// the module is loaded, before any export is called.
struct LoadMark {
  LoadMark() {
    // Opening the stream is enough to create an empty file; without the variable nothing is
    // written.
    if (const char* dir = std::getenv("ZEV_OLE_TEST_MARKS")) std::ofstream(std::string(dir) + "/" OLE_TEST_NAME ".loaded");
  }
};
const LoadMark g_mark;

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
#if defined(OLE_TEST_REGISTERS)
  platform::ole::ControlClass c;
  c.clsid = kClass;
  c.progId = "ZevTest.Control.1";
  c.name = "ZEV Test Control";
  c.file = OLE_TEST_NAME ".OCX";
  return platform::ole::registerControlClass(c);
#elif defined(OLE_TEST_FAILS)
  // The failure is returned before any registry call, so no entry is left behind.
  return SELFREG_E_CLASS;
#else
  return S_OK;
#endif
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  return platform::ole::unregisterControlClass(kClass);
}
