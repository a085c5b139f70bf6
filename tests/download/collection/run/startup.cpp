// The list control comes from the program directory, loaded before any test
// points that elsewhere.
#include "platform/controls/pctree.h"
#include "platform/win32/module.h"
#include "shell/windows/treelist.h"
#include "support/gui_main.h"

static zevtest::GuiStartUp loadTreeControl([] {
  return TreeList::loadControl() && LoadLibrary(pctree::kLibraryName) ? 0 : 2;
});
