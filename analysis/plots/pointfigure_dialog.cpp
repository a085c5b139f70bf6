#include "analysis/plots/pointfigure_dialog.h"

#include <memory>
#include <utility>

#include "chart/chart.h"
#include "chart/graphwindow.h"
#include "studies/dialogs/pointfigure_dlg.h"

namespace pointfigure {

namespace {

// The plot as the dialog changes it, and the dialog as the plot tells it;
// owned by the dialog, which outlives neither the plot's edit nor itself.
class PlotValues : public studies::PointFigureTarget, public ValuesDialog {
 public:
  explicit PlotValues(PointFigure* plot) : plot_(plot) {}
  // However the dialog goes, the plot no longer points at it.
  ~PlotValues() override {
    if (plot_) plot_->endEdit();
  }

  void attach(PointfigureDlg* dialog) { dialog_ = dialog; }
  PointfigureDlg* dialog() const { return dialog_; }

  float boxSize() const override { return plot_->getBoxSize(); }
  int32_t reversalAmount() const override { return plot_->reversalAmount(); }
  int32_t reversalMode() const override { return plot_->reversalMode(); }
  int16_t colorNewMonths() const override { return plot_->monthMarksShown(); }
  Date viewStartDate() const override { return plot_->getViewStartDate(); }
  void invalidate() override { plot_->invalidate(); }
  void setStartDate(const Date& start) override {
    plot_->setStartDate(start);
    if (Chart* c = chart()) c->updateScrollBar();
  }
  void setReversal(int32_t amount, int32_t mode) override { plot_->setReversal(amount, mode); }
  void setBoxSize(float size, int16_t months) override {
    plot_->setBoxSize(size);
    plot_->setMonthMarks(months);
    if (Chart* c = chart()) c->relayout(1);
  }
  void endEdit() override {
    plot_->endEdit();
    dialog_ = nullptr;
  }

  void showBoxSize(float size) override {
    if (dialog_) dialog_->showBoxSize(size);
  }
  void showStartDate(const Date& start) override {
    if (dialog_) dialog_->showStartDate(start);
  }
  void plotGone() override {
    plot_ = nullptr;
    // The dialog owns this object: nothing of it is touched after the free.
    if (PointfigureDlg* d = std::exchange(dialog_, nullptr)) d->free();
  }

 private:
  Chart* chart() const {
    GraphWindow* pane = plot_->getGraphWindow();
    return pane ? pane->getChart() : nullptr;
  }

  PointFigure* plot_;
  PointfigureDlg* dialog_ = nullptr;
};

}  // namespace

ValuesDialog* ValuesDialogMaker::openValues(VWindow* owner, PointFigure* plot) {
  if (!plot) return nullptr;
  auto values = std::make_unique<PlotValues>(plot);
  PlotValues* seen = values.get();
  auto* dialog = new PointfigureDlg(owner, std::move(values), nullptr, nullptr, 0);
  seen->attach(dialog);
  return seen;
}

PointfigureDlg* dialogOf(const PointFigure* plot) {
  auto* values = plot ? dynamic_cast<PlotValues*>(plot->valuesDialog()) : nullptr;
  return values ? values->dialog() : nullptr;
}

ValuesDialogMaker& valuesDialogMaker() {
  static ValuesDialogMaker one;
  return one;
}

}  // namespace pointfigure
