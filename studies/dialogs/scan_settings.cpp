/*
 * Keeps three function pointers, shared by the whole program, through which fundamental filters
 * are edited, created and described without this code knowing who does it. Each setter returns the
 * pointer it replaces, so a caller can put it back later. While a pointer is null, the matching
 * wrapper answers with a fallback instead of calling it.
 */
#include "studies/dialogs/scan_settings.h"

#include <utility>

#include "shell/app_dirs.h"
#include "shell/msgbox.h"

namespace studies {
namespace {
ScanFilterEditor g_editor = nullptr;
ScanFilterMaker g_maker = nullptr;
ScanFilterDescriber g_describer = nullptr;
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
    // The same result as a cancelled edit, so a caller cannot tell the two apart.
    return 0;
  }
  return g_editor(parent, fields);
}

ScanFilterMaker setScanFilterMaker(ScanFilterMaker maker) { return std::exchange(g_maker, maker); }
ScanFilterDescriber setScanFilterDescriber(ScanFilterDescriber describer) {
  return std::exchange(g_describer, describer);
}
ScanFilterMaker scanFilterMaker() { return g_maker; }
VObject* makeScanFilter(const ScanFilterFields& fields) { return g_maker ? g_maker(fields) : nullptr; }
std::string describeScanFilterField(const std::string& key) { return g_describer ? g_describer(key) : std::string(); }

}  // namespace studies
