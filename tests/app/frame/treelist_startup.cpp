// The maintenance dialog's list control comes from the build's program
// directory, loaded once before any test points the program elsewhere.
#include "shell/windows/treelist.h"
#include "support/gui_main.h"

static zevtest::GuiStartUp loadTreeControl([] { return TreeList::loadControl() ? 0 : 2; });
