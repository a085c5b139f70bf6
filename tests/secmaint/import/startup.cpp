// The selection dialog of the export lists securities in the list control,
// loaded from the program directory before any test points that elsewhere.
#include "platform/controls/pctree.h"
#include "platform/win32/module.h"
#include "shell/windows/treelist.h"
#include "support/gui_main.h"

namespace pickertest {
HMODULE g_listControl = nullptr;
}

static zevtest::GuiStartUp loadTreeControl([] {
  pickertest::g_listControl = LoadLibrary(pctree::kLibraryName);
  return TreeList::loadControl() && pickertest::g_listControl ? 0 : 2;
});
