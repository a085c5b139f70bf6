#pragma once
// What the chart's modeless plot dialogs (indicators, moving averages)
// share: the link the chart holds of an open one, and their pane list of a
// new pane at the top, the chart's panes and a new pane at the bottom.
#include <cstdint>

#include "chart/chart_dialogs.h"
#include "platform/vclwin/vcontrols.h"

class Chart;
class GraphWindow;
class Security;

namespace studies {

// What the chart holds of an open dialog: each call goes to the dialog.
template <class Dialog>
class PlotDialogLink : public chart::AnalysisDialog {
 public:
  explicit PlotDialogLink(Dialog* dialog) : dialog_(dialog) {}
  void bringToFront() override {
    dialog_->show();
    SetForegroundWindow(dialog_->hwnd());
    SetFocus(dialog_->hwnd());
  }
  void setPlot(VObject* item) override { dialog_->setPlot(item); }
  void attachChart(Chart* chart) override { dialog_->attachChart(chart); }
  bool free() override { return dialog_->free(); }

 private:
  Dialog* dialog_;
};

// The pane's place among the chart's panes from 1; 0 for none.
int paneNumber(Chart* chart, const GraphWindow* pane);
// Fills the pane list and shows the entry.
void fillPaneList(VComboBox& list, Chart* chart, int shown);
// The target pane's plots and the chart's highlight off.
void unhighlight(Chart* chart, GraphWindow* target);

// Whether the security has the field ('C', 'H', 'L', 'O', 'V', 'I'; any
// other letter: yes), and the string id naming the field (978 to 983).
bool securityHasField(const Security& security, char field);
uint32_t fieldTextId(char field);

}  // namespace studies
