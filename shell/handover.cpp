/*
 * Keeps one slot for each service that other parts register, and gives the shell's commands access
 * to it. A setter exchanges the slot and answers the old value; a getter reads it, giving null or
 * an empty function before anything is set. The interface pointers are not owned, so whoever
 * registers an object must clear or replace the slot before destroying it.
 */
#include "shell/handover.h"

#include <array>

namespace app {
namespace {

ChartWindows* g_charts = nullptr;
WorkspaceManagerAccess* g_workspaces = nullptr;

// A local static is built on first use, so a setter called during another file's static
// initialisation still finds it ready.
QuoteDialog& quoteDialogSlot() {
  static QuoteDialog q;
  return q;
}

// By the page's place in the sheet (0 to 5).
std::array<OptionsPageMaker, 6>& pageMakers() {
  static std::array<OptionsPageMaker, 6> makers;
  return makers;
}

}  // namespace

ChartWindows* setChartWindows(ChartWindows* charts) { return std::exchange(g_charts, charts); }
ChartWindows* chartWindows() { return g_charts; }

namespace {
NewCharts* g_newCharts = nullptr;
}
NewCharts* setNewCharts(NewCharts* charts) { return std::exchange(g_newCharts, charts); }
NewCharts* newCharts() { return g_newCharts; }

namespace {
ScanCommands* g_scans = nullptr;
BatchPrintCommands* g_batchPrints = nullptr;
}
ScanCommands* setScanCommands(ScanCommands* commands) { return std::exchange(g_scans, commands); }
ScanCommands* scanCommands() { return g_scans; }
BatchPrintCommands* setBatchPrintCommands(BatchPrintCommands* commands) { return std::exchange(g_batchPrints, commands); }
BatchPrintCommands* batchPrintCommands() { return g_batchPrints; }

WorkspaceManagerAccess* setWorkspaceManager(WorkspaceManagerAccess* manager) {
  return std::exchange(g_workspaces, manager);
}
WorkspaceManagerAccess* workspaceManager() { return g_workspaces; }

QuoteDialog setQuoteDialog(QuoteDialog dialog) { return std::exchange(quoteDialogSlot(), std::move(dialog)); }
const QuoteDialog& quoteDialog() { return quoteDialogSlot(); }

OptionsPageMaker setOptionsPageMaker(OptionsPage page, OptionsPageMaker maker) {
  return std::exchange(pageMakers()[static_cast<size_t>(page)], std::move(maker));
}
// The reference is to the slot itself, so a later setOptionsPageMaker changes what it shows.
const OptionsPageMaker& optionsPageMaker(OptionsPage page) { return pageMakers()[static_cast<size_t>(page)]; }

}  // namespace app
