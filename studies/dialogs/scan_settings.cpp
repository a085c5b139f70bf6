#include "studies/dialogs/scan_settings.h"

#include "shell/app_dirs.h"
#include "shell/msgbox.h"

namespace studies {
namespace {
ScanFilterEditor g_editor = nullptr;
}

ScanFilterEditor setScanFilterEditor(ScanFilterEditor editor) {
  ScanFilterEditor old = g_editor;
  g_editor = editor;
  return old;
}

ScanFilterEditor scanFilterEditor() { return g_editor; }

int16_t editScanFilter(VWindow* parent, ScanFilterFields& fields) {
  if (!g_editor) {
    MsgBoxText(48, parent, app::applicationTitle().c_str(), "%s",
               "Scan filters cannot be edited in this version of the program.");
    return 0;
  }
  return g_editor(parent, fields);
}

}  // namespace studies
