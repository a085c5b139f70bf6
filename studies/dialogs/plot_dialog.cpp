/*
 * Supplies the pane numbering, pane list and price field lookups of the plot dialogs; paneNumber()
 * and fillPaneList() share one numbering, in which 0 is the new top pane.
 */
#include "studies/dialogs/plot_dialog.h"

#include <algorithm>

#include "chart/chart.h"
#include "chart/graphwindow.h"
#include "secdb/security.h"
#include "shell/msgbox.h"

namespace studies {

namespace {
constexpr uint32_t kIdsTopPane = 959, kIdsBottomPane = 960, kIdsPaneN = 961;
}  // namespace

int paneNumber(Chart* chart, const GraphWindow* pane) {
  if (!chart || !pane) return 0;
  const auto& windows = chart->getGraphWindows();
  auto it = std::find(windows.begin(), windows.end(), pane);
  return it == windows.end() ? 0 : int(it - windows.begin()) + 1;
}

// Counted from 0, pane i stands at position i and the bottom entry at n + 1: with three panes, at
// 4. Without a chart only the top and bottom entries remain.
void fillPaneList(VComboBox& list, Chart* chart, int shown) {
  list.clearList();
  list.appendString(app::idText(kIdsTopPane).c_str());
  const size_t n = chart ? chart->getGraphWindows().size() : 0;
  for (size_t i = 0; i < n; ++i)
    list.appendString(app::formatMessage(app::idText(kIdsPaneN), {app::fmt::arg(int(i + 1))}).c_str());
  list.appendString(app::idText(kIdsBottomPane).c_str());
  list.selectItem(shown);
}

// Either pointer may be null; the other is still handled.
void unhighlight(Chart* chart, GraphWindow* target) {
  if (target) target->setPlotsSelected(0, 0);
  if (chart) chart->setSelected(0, 0, 0, 0);
}

bool securityHasField(const Security& s, char field) {
  switch (field) {
    case 'C': return s.hasClose != 0;
    case 'H': return s.hasHigh != 0;
    case 'L': return s.hasLow != 0;
    case 'O': return s.hasOpen != 0;
    case 'V': return s.hasVolume != 0;
    case 'I': return s.hasOpenInterest != 0;
    default: return true;
  }
}

// 'C' has no case of its own and shares 978 with unknown letters.
uint32_t fieldTextId(char field) {
  switch (field) {
    case 'H': return 979;
    case 'L': return 980;
    case 'O': return 981;
    case 'V': return 982;
    case 'I': return 983;
    default: return 978;
  }
}

}  // namespace studies
