#include "studies/dialogs/plot_dialog.h"

#include <algorithm>

#include "chart/chart.h"
#include "chart/graphwindow.h"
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

void fillPaneList(VComboBox& list, Chart* chart, int shown) {
  list.clearList();
  list.appendString(app::idText(kIdsTopPane).c_str());
  const size_t n = chart ? chart->getGraphWindows().size() : 0;
  for (size_t i = 0; i < n; ++i)
    list.appendString(app::formatMessage(app::idText(kIdsPaneN), {app::fmt::arg(int(i + 1))}).c_str());
  list.appendString(app::idText(kIdsBottomPane).c_str());
  list.selectItem(shown);
}

void unhighlight(Chart* chart, GraphWindow* target) {
  if (target) target->setPlotsSelected(0, 0);
  if (chart) chart->setSelected(0, 0, 0, 0);
}

}  // namespace studies
