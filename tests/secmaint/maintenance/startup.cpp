// The list control comes from the program directory, loaded before any test
// points that elsewhere.
#include "shell/windows/treelist.h"
#include "support/gui_main.h"

static zevtest::GuiStartUp loadTreeControl([] { return TreeList::loadControl() ? 0 : 2; });
