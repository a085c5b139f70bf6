/*
 * Adds indicator plots to a chart from a dialog that stays open after OK, so several can be
 * applied in a row. The handlers keep target_ (the pane to plot into, null for a new one) and
 * paneIndex_ (its entry in the pane list) in step; apply then builds a plot from the controls and
 * puts it into that pane or a new one, replacing the pane's indicators if asked. The applied row
 * and the replace or add mode outlive the dialog and are shared by later ones. Cancel and close
 * both end in free.
 */
#include "studies/dialogs/indicator_dlg.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "chart/chart_defaults.h"
#include "chart/chart.h"
#include "chart/composite.h"
#include "chart/datawindow.h"
#include "chart/graphwindow.h"
#include "chart/indicator_kinds.h"
#include "chart/plot.h"
#include "platform/mfcwin/afx_misc.h"
#include "secdb/security.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/windows/bitmapbutton.h"
#include "shell/windows/infoline.h"

namespace {

// Shared by every indicator dialog while the program runs.
int g_lastRow = -1;
// 1 replaces the pane's indicators, 0 adds to them. The button group counts the other way: Replace
// is its button 0, Add its button 1.
int g_mode = 1;
// The dialogs built on a chart, entered by the constructor and taken out by the destructor, so
// openOn does not return a deleted one.
std::vector<IndicatorDlg*> g_open;

constexpr int32_t kSarKind = 25;

std::string rowText(int row) { return app::idText(chart::kIndicatorList[row].stringId); }

}  // namespace


VCL_REGISTER(IndicatorDlg, VDialog);

chart::AnalysisDialog* IndicatorDlg::link() const { return link_.get(); }

IndicatorDlg::IndicatorDlg() = default;

IndicatorDlg::IndicatorDlg(Chart* chart, VObject* selection) : chart_(chart), link_(std::make_unique<studies::PlotDialogLink<IndicatorDlg>>(this)) {
  g_open.push_back(this);
  buildFromTemplate(platform::res::ResName(kTemplate), chart);
  indicators_ = std::make_unique<VListBox>(kIndicatorList, this);
  securities_ = std::make_unique<VComboBox>(kSecurityList, this);
  panes_ = std::make_unique<VComboBox>(kPaneList, this);
  modeGroup_ = std::make_unique<VExclusiveGroup>(kModeGroup, this);
  replace_ = std::make_unique<VRadioButton>(kReplaceButton, this);
  add_ = std::make_unique<VRadioButton>(kAddButton, this);
  overlay_ = std::make_unique<VCheckBox>(kOverlayBox, this);
  ok_ = std::make_unique<VPushButton>(IDOK, this);
  cancel_ = std::make_unique<VPushButton>(IDCANCEL, this);
  help_ = std::make_unique<VPushButton>(kHelpButton, this);
  ok_->setDefault();
  modeGroup_->addButton(replace_.get());
  modeGroup_->addButton(add_.get());
  studies::alignToMainFrame(this);

  buildStyleBar();

  indicators_->uponClick(this, &IndicatorDlg::indicatorSelected);
  indicators_->uponDblClick(this, &IndicatorDlg::indicatorDoubleClicked);
  securities_->uponChange(this, &IndicatorDlg::securitySelected);
  panes_->uponChange(this, &IndicatorDlg::paneSelected);
  ok_->uponClick(this, &IndicatorDlg::okClicked);
  replace_->uponClick(this, &IndicatorDlg::modeSelected);
  add_->uponClick(this, &IndicatorDlg::modeSelected);
  cancel_->uponClick(this, &IndicatorDlg::cancelClicked);
  help_->uponClick(this, &studies::ChartDialog::helpClicked);
  // With no remembered row nothing is selected, so OK waits for indicatorSelected to enable it.
  if (g_lastRow == -1) ok_->enable(false);
  modeGroup_->select(g_mode == 1 ? 0 : 1);

  fillIndicatorList();
  if (g_lastRow != -1) indicators_->selectItem(g_lastRow);
  fillPaneList();
  fillSecurityList();

  GraphWindow* pane = nullptr;
  // The selection may be a plot or a pane; a plot stands for the pane it is in. A pane without
  // indicators is deselected and dropped, and the search below takes over.
  if (selection) {
    auto* plot = dynamic_cast<Plot*>(selection);
    pane = plot ? plot->getGraphWindow() : dynamic_cast<GraphWindow*>(selection);
    if (!isIndicatorPane(pane)) {
      if (pane) pane->setPlotsSelected(0, 0);
      if (chart_) chart_->setSelected(0, 0, 0, 0);
      pane = nullptr;
    }
  }
  // Falls back to the first pane that holds an indicator. If there is none, pane stays null and
  // the dialog opens set for a new pane.
  if (!pane && chart_) {
    for (GraphWindow* g : chart_->getGraphWindows())
      if (isIndicatorPane(g)) {
        pane = g;
        break;
      }
    if (pane) pane->setSelected(1, 1, 0, 0);
    chart_->setSelection(pane, 0);
  }
  setPlot(pane);
  updateModeButtons();
}

IndicatorDlg::~IndicatorDlg() {
  g_open.erase(std::remove(g_open.begin(), g_open.end(), this), g_open.end());
  styleBar_.reset();
  // An instance from the default constructor has neither chart nor link and reports nothing.
  if (chart_ && link_) chart_->indicatorDialogClosed();
}

IndicatorDlg* IndicatorDlg::openOn(const Chart* chart) {
  for (IndicatorDlg* d : g_open)
    if (d->chart_ == chart) return d;
  return nullptr;
}

void IndicatorDlg::resetRemembered() {
  g_lastRow = -1;
  g_mode = 1;
}
int IndicatorDlg::lastAppliedRow() { return g_lastRow; }
int IndicatorDlg::rememberedMode() { return g_mode; }

int16_t IndicatorDlg::checkOnly(BitmapButton* button, VObjArray* array) {
  if (!button) return 0;
  // Without an array there are no other buttons to uncheck, so checking this one is enough.
  if (!array) {
    button->setChecked(1);
    return 1;
  }
  return checkOnlyButton(button, *array);
}

void IndicatorDlg::buildStyleBar() {
  styleBar_ = std::make_unique<PlotStyleBar>(this);
  styleBar_->buildIndicatorBar();
}

void IndicatorDlg::showSwatchColor(COLORREF color) {
  if (styleBar_) styleBar_->showSwatchColor(color);
}

int IndicatorDlg::lineStyle() const { return styleBar_ ? styleBar_->lineStyle() : 0; }
int IndicatorDlg::plotType() const { return styleBar_ && !styleBar_->linePlot() ? 1 : 0; }

// Decides both which panes the dialog starts on and which plots Replace takes out. Kinds 20, 25
// and 42 do not count, nor do formula plots that carry trading system signals, so Replace leaves
// them in the pane.
bool IndicatorDlg::isIndicator(Plot* plot) {
  if (auto* i = dynamic_cast<IndicatorPlot*>(plot)) return i->kind() != 20 && i->kind() != kSarKind && i->kind() != 42;
  if (auto* f = dynamic_cast<FormulaSignalPlot*>(plot)) return f->tradingSystemSignals == 0;
  return false;
}

bool IndicatorDlg::isIndicatorPane(GraphWindow* pane) {
  if (!pane) return false;
  return std::any_of(pane->getPlots().begin(), pane->getPlots().end(), isIndicator);
}

// ----- Lists -----------------------------------------------------------------------------------

void IndicatorDlg::fillIndicatorList() {
  indicators_->clearList();
  for (int row = 0; row < chart::kIndicatorListSize; ++row) {
    std::string name = rowText(row);
    // A row's text is the name, "::" and a description: "&Name::Some text" is listed as "Name".
    // Text without "::" is taken whole. An empty name is still appended, because the other methods
    // use the list position as the row in kIndicatorList.
    name = name.substr(0, name.find("::"));
    if (!name.empty() && name[0] == '&') name.erase(0, 1);
    indicators_->appendString(name.c_str());
  }
}

int IndicatorDlg::paneNumber(GraphWindow* pane) const { return studies::paneNumber(chart_, pane); }

void IndicatorDlg::fillPaneList() {
  studies::fillPaneList(*panes_, chart_, paneIndex_);
  // Entry 0 means a new pane, so no old target may survive it.
  if (paneIndex_ == 0) target_ = nullptr;
}

void IndicatorDlg::fillSecurityList() {
  securities_->clearList();
  const std::vector<Security*> none;
  const auto& list = chart_ ? chart_->getSecurities() : none;
  // A null security gets a blank entry, which keeps list rows equal to indexes in the chart's
  // securities; choice passes the row on as such.
  for (Security* s : list) securities_->appendString(s ? s->name.gets() : "");
  securities_->selectItem(0);
  // The extra entry comes last, and is left out when the chart's first security is in tick mode.
  hasAddSecurity_ = list.empty() || !list.front() || !list.front()->isTickMode();
  if (hasAddSecurity_) securities_->appendString(app::idText(kIdsAddSecurity).c_str());
}

// ----- Handlers --------------------------------------------------------------------------------

bool IndicatorDlg::indicatorSelected(VListBox* list) {
  const int row = list ? list->selectedItem() : -1;
  if (row < 0 || row >= chart::kIndicatorListSize) return true;
  ok_->enable(true);
  const std::string text = rowText(row);
  const size_t cut = text.find("::");
  // Skips the two colons to show the description; a row without one clears the line.
  if (g_infoLine) g_infoLine->setText(cut == std::string::npos ? "" : text.c_str() + cut + 2);
  return true;
}

bool IndicatorDlg::indicatorDoubleClicked(VListBox*) {
  apply();
  return true;
}

bool IndicatorDlg::securitySelected(VComboBox* list) {
  if (!list || !hasAddSecurity_ || list->selectedItem() != list->count() - 1) return true;
  const std::string title = app::idText(kIdsAddSecurityTitle);
  if (chart_ && studies::chooseSecurity(*chart_, title)) {
    fillSecurityList();
    // The new security is the chart's last and the add entry follows it. With three securities the
    // list has four entries, and 4 - 2 selects row 2, the third security.
    securities_->selectItem(securities_->count() - 2);
  } else {
    // Nothing was added, so the selection leaves the add entry, which is not a security that
    // choice could use.
    securities_->selectItem(0);
  }
  return true;
}

void IndicatorDlg::unhighlightTarget() { studies::unhighlight(chart_, target_); }

bool IndicatorDlg::paneSelected(VComboBox* list) {
  const int index = list ? list->selectedItem() : 0;
  paneIndex_ = index;
  // Must come before target_ changes, since it works on the old target.
  unhighlightTarget();
  const int n = chart_ ? int(chart_->getGraphWindows().size()) : 0;
  // Entries 1 to n are the chart's panes, so entry 2 is pane index 1. Entry 0 and the one after n
  // both ask for a new pane.
  if (index >= 1 && index <= n) {
    GraphWindow* pane = chart_->getGraphWindows()[size_t(index - 1)];
    chart_->setSelection(pane, 1);
    if (chart_->getSelection() != pane || target_ != pane) setPlot(pane);
    pane->setSelected(1, 1, 0, 0);
  } else {
    target_ = nullptr;
    // The last entry stays chosen in the list: OK puts the pane at the
    // bottom.
    paneIndex_ = index > n ? index : 0;
  }
  updateModeButtons();
  return true;
}

bool IndicatorDlg::modeSelected(VButton* button) {
  if (button == replace_.get()) {
    modeGroup_->select(0);
    g_mode = 1;
  } else if (button == add_.get()) {
    modeGroup_->select(1);
    g_mode = 0;
  }
  return true;
}

void IndicatorDlg::updateModeButtons() {
  // Without a pane there is nothing to replace, so Add is forced. g_mode is left alone, and the
  // remembered mode comes back once a pane is chosen.
  if (!target_) {
    modeGroup_->select(1);
    replace_->enable(false);
  } else {
    replace_->enable(true);
    modeGroup_->select(g_mode == 1 ? 0 : 1);
  }
}

bool IndicatorDlg::setPlot(VObject* item) {
  // A plot is passed on as its pane, so the rest deals with panes only.
  if (auto* plot = dynamic_cast<Plot*>(item)) return setPlot(plot->getGraphWindow());
  auto* pane = dynamic_cast<GraphWindow*>(item);
  if (!pane) {
    paneIndex_ = 0;
  } else {
    paneIndex_ = paneNumber(pane);
    // A pane that gets no number in this chart is not taken as target; the check below clears the
    // old one too.
    if (paneIndex_ > 0) target_ = pane;
  }
  if (paneIndex_ == 0) target_ = nullptr;
  if (panes_) {
    updateModeButtons();
    fillPaneList();
  }
  return true;
}

chart::IndicatorChoice IndicatorDlg::choice() {
  chart::IndicatorChoice c;
  c.listRow = indicators_ ? indicators_->selectedItem() : -1;
  c.chart = chart_;
  // No selection, -1, becomes the first security, while listRow above keeps its -1.
  c.securityRow = securities_ ? std::max(0, securities_->selectedItem()) : 0;
  c.color = styleBar_ ? styleBar_->color() : chart::currentDefaults().indicatorColor;
  c.linePattern = lineStyle();
  c.lineForm = plotType();
  c.parent = this;
  return c;
}

void IndicatorDlg::retarget(GraphWindow* pane) {
  // The old target loses its highlight before it is overwritten. The pane and the chart must not
  // be null; apply checks both before calling.
  unhighlightTarget();
  target_ = pane;
  pane->setSelected(1, 1, 0, 0);
  chart_->setSelection(pane, 1);
}

// Returns nonzero when the new plot ended up in a pane. Until then the plot belongs to this
// method, and each path that fails to place it frees it.
int16_t IndicatorDlg::apply() {
  if (!chart_ || !indicators_ || indicators_->selectedItem() < 0) return 0;
  // Kept because the plot may be sent to another pane below; the user's pane is restored at the
  // end.
  GraphWindow* before = target_;
  auto* plot = new IndicatorPlot(choice());
  int16_t added = 0;
  if (plot->isValid()) {
    // This kind goes to the price pane of its security, whatever pane was chosen, if the chart
    // finds one.
    if (plot->kind() == kSarKind)
      if (GraphWindow* pricePane = chart_->findPricePane(plot->getSecurity(), target_)) retarget(pricePane);
    if (overlay_->isChecked()) plot->scaleMode = 0;

    // Replace: the pane's indicators come out, kept until the new plot is in.
    std::vector<Plot*> removed;
    if (replace_->isChecked() && target_) {
      // Collected first, because removePlot would change the list while it is being walked.
      std::vector<Plot*> old;
      for (Plot* p : target_->getPlots())
        if (isIndicator(p)) old.push_back(p);
      // A single indicator is replaced without asking. An answer other than Yes drops the new plot
      // before the pane's plots are touched.
      if (old.size() > 1 &&
          MsgBoxIds(MB_YESNO | MB_ICONQUESTION, this, appTitleId, kIdsReplaceAll) != MSGBOX_YES) {
        plot->free();
        return 0;
      }
      for (Plot* p : old) {
        p->setSelected(0, 0, nullptr, nullptr, chart_->getCalendarStart(), 0, 1.0f);
        target_->removePlot(p);
        removed.push_back(p);
      }
    }

    if (target_) {
      added = target_->addPlot(plot, 1, 0);
      // The old plots are freed only once the new one is in; if it is refused they go back into
      // the pane.
      if (added) {
        for (Plot* p : removed) p->free();
      } else {
        for (Plot* p : removed) target_->insertPlot(p);
        target_->invalidateAll();
      }
    } else {
      if (chart_->isPaneMaximized()) chart_->toggleMaximizedPane();
      // Counted before the list is refilled. With three panes and a new-pane entry at each end
      // there are five entries, and 5 - 1 is the number of the fourth pane, the one added at the
      // bottom.
      const int entries = panes_->count();
      GraphWindow* pane = nullptr;
      if (paneIndex_ == 0) {
        pane = chart_->addGraph(plot, 0, 1, -1, -1.0f);
        paneIndex_ = 1;
      } else {
        pane = chart_->addGraph(plot, 1, 1, 500, -1.0f);
        paneIndex_ = entries - 1;
      }
      if (pane) {
        // A pane alone is not success: the plot must say that it is in it.
        added = plot->getGraphWindow() == pane ? 1 : 0;
        target_ = pane;
        fillPaneList();
        setPlot(target_);
      } else {
        paneIndex_ = 0;
      }
    }
    if (!added && plot) plot->free();
  } else {
    plot->free();
  }
  g_lastRow = indicators_->selectedItem();
  // Returns to the user's pane after a detour to the price pane. After a new pane before is null,
  // so the new pane stays the target and the next OK plots into it.
  if (before && before != target_ && paneNumber(before) > 0) retarget(before);
  if (target_) target_->setSelected(0, 0, 0, 0);
  chart_->setSelection(nullptr, 0);
  // Replaced plots have been freed by now, so the data window lets go of its plot and repaints.
  if (auto* data = dynamic_cast<DataWindow*>(chart_->getDataWindow())) {
    data->setPlot(nullptr);
    data->invalidateAll();
    data->update();
  }
  return added;
}

bool IndicatorDlg::okClicked(VButton*) {
  apply();
  return true;
}

bool IndicatorDlg::ok(VButton*) {
  apply();
  return true;
}

bool IndicatorDlg::cancelClicked(VButton*) { return cancel(nullptr); }

// Clears the description that indicatorSelected left in the shared info line, then frees the
// dialog; no member may be used after that.
bool IndicatorDlg::cancel(VButton*) {
  if (g_infoLine) {
    g_infoLine->clear();
    g_infoLine->drawText();
  }
  free();
  return true;
}

bool IndicatorDlg::close() { return cancel(nullptr); }

// Goes straight to VWindow's free, past the immediate delete in ChartDialog::free.
bool IndicatorDlg::free() { return VWindow::free(); }

int32_t IndicatorDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return kHelpContext;
}
