#pragma once
// The grid dialog as the chart window sees it: the dialog itself comes
// with the formula dialogs, which install a runner here. Without one the
// Grid command is not available (its menu item is disabled and the command
// does nothing).
#include <cstdint>

#include "platform/base/scoped_hook.h"

class VWindow;

namespace chart {

struct GridChoice {
  int16_t showGrid = 1, showHorizontalGrid = 1, showVerticalGrid = 1, showDemarcationGrid = 1;
  int32_t gridStyle = 1;
};

class GridDialogRunner {
 public:
  virtual ~GridDialogRunner() = default;
  // Runs the dialog modally over the owner on the choice; true for OK (the
  // choice then holds the user's settings).
  virtual bool run(VWindow* owner, GridChoice& choice) = 0;
};

GridDialogRunner* setGridDialogRunner(GridDialogRunner* runner);
GridDialogRunner* gridDialogRunner();
using ScopedGridDialogRunner = platform::ScopedHook<&setGridDialogRunner, GridDialogRunner*>;

}  // namespace chart
