#pragma once
// The frame's chart file dialogs and composites: Open Chart and Delete
// Files on the chart selection dialog, and the composite dialogs with
// security maintenance's member chooser and directory picker.
#include "platform/win32/types.h"

namespace app {

// At start-up, after the chart windows: Open Chart on the chart selection
// dialog, the composite editor's choosers.
void installChartFileDialogs();
// 49972: the chart folder's files, to delete.
void runDeleteFiles(HWND frame);
// 50305: the composites of the application's list.
void runComposites(HWND frame);

}  // namespace app
