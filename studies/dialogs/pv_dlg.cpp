/*
 * Lets the user pick a security, an item, a drawing type and a pane, and turns each press of Plot
 * into one new plot on the chart. List handlers only record the choice in index members and
 * re-enable plotting; apply() later checks those members, builds the plot and hands it to a pane.
 * target_ and paneNumber_ describe the destination together: a null target with number 0 means
 * that a new pane is to be made. Open dialogs are kept in a file-wide list so that one can be
 * found by its chart.
 */
#include "studies/dialogs/pv_dlg.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "chart/chart_defaults.h"
#include "chart/chart.h"
#include "chart/graphwindow.h"
#include "chart/plot.h"
#include "chart/price.h"
#include "chart/securityplot.h"
#include "platform/mfcwin/afx_misc.h"
#include "secdb/security.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

namespace {

// Holds plain pointers without owning them. The chart constructor adds the dialog and the
// destructor removes it, so entries do not outlive their dialogs.
std::vector<PvDlg*> g_open;

// The items in list order: the field ('P' price bars) and the drawing
// style a Price plot takes (-1: a security plot).
struct Item {
  char field;
  int32_t priceStyle;
};
// The row number is also the row in the item list, so both must keep the same order. Example: row
// 2, {'C', 6}, makes a Price with style 6, while 'V' and 'I' with -1 make a SecurityPlot. For 'P'
// only the sign of the style counts, as makePlot chooses between bars and candlesticks from the
// type list.
constexpr Item kItemTable[PvDlg::kItems] = {{'P', 1}, {'V', -1}, {'C', 6}, {'H', 3}, {'L', 4}, {'O', 5}, {'I', -1}};

}  // namespace

VCL_REGISTER(PvDlg, VDialog);

PvDlg::PvDlg() = default;

// The window's parent is the chart's own parent if there is one, otherwise the chart, or null
// without a chart.
PvDlg::PvDlg(Chart* chart, VObject* selection)
    : studies::ChartDialog(VFrame::dialogUnits(37, 127, 231, 57),
                           chart ? (chart->getParent() ? chart->getParent() : chart) : nullptr, kDefaultStyle,
                           studies::dialogFont()),
      chart_(chart),
      link_(std::make_unique<studies::PlotDialogLink<PvDlg>>(this)) {
  g_open.push_back(this);
  putText("Price Volume Plots");
  auto frame = [](float x, float y, float w, float h) { return VFrame::fractions(x, y, w, h); };
  securityLabel_ = std::make_unique<VTextBox>(frame(0.0130f, 0.1579f, 0.0736f, 0.1579f), this, "Sec:");
  securities_ = std::make_unique<VComboBox>(frame(0.0952f, 0.1228f, 0.3333f, 0.9123f), this);
  paneLabel_ = std::make_unique<VTextBox>(frame(0.0043f, 0.4561f, 0.1429f, 0.1754f), this, "Window:");
  panes_ = std::make_unique<VComboBox>(frame(0.1558f, 0.4211f, 0.2727f, 1.0175f), this);
  itemLabel_ = std::make_unique<VTextBox>(frame(0.4329f, 0.1579f, 0.0952f, 0.1404f), this, "Item:");
  items_ = std::make_unique<VComboBox>(frame(0.5368f, 0.1228f, 0.2597f, 0.8870f), this);
  typeLabel_ = std::make_unique<VTextBox>(frame(0.4372f, 0.4561f, 0.0909f, 0.1579f), this, "Type:");
  types_ = std::make_unique<VComboBox>(frame(0.5368f, 0.4211f, 0.2597f, 0.7544f), this);
  plot_ = std::make_unique<VPushButton>(frame(0.8312f, 0.0351f, 0.1472f, 0.2105f), this, "Plot", true);
  close_ = std::make_unique<VPushButton>(frame(0.8312f, 0.2807f, 0.1472f, 0.2105f), this, "Close");
  help_ = std::make_unique<VPushButton>(frame(0.8312f, 0.5439f, 0.1472f, 0.2105f), this, "Help");
  overlay_ = std::make_unique<VCheckBox>(frame(0.8225f, 0.8070f, 0.1775f, 0.1754f), this, "Overlay");
  studies::alignToMainFrame(this);

  types_->uponChange(this, &PvDlg::typeSelected);
  items_->uponChange(this, &PvDlg::itemSelected);
  securities_->uponChange(this, &PvDlg::securitySelected);
  panes_->uponChange(this, &PvDlg::paneSelected);
  plot_->uponClick(this, &PvDlg::plotClicked);
  close_->uponClick(this, &PvDlg::closeClicked);
  help_->uponClick(this, &studies::ChartDialog::helpClicked);

  styleBar_ = std::make_unique<PlotStyleBar>(this);
  styleBar_->buildPriceVolumeBar(chart::currentDefaults().volumeColor);

  items_->clearList();
  // The item list must be filled before selectItem and fillSecurityList, which both select a row
  // in it.
  for (const Item& i : kItemTable)
    items_->appendString(i.field == 'P' ? "Price" : app::idText(studies::fieldTextId(i.field)).c_str());
  selectItem(0);
  securityIndex_ = 0;
  fillSecurityList();

  // A selected plot gives way to the pane of the chart's first price plot;
  // a selected pane is the target as it is.
  if (dynamic_cast<Plot*>(selection) && chart_) {
    if (GraphWindow* pane = static_cast<Plot*>(selection)->getGraphWindow()) pane->setPlotsSelected(0, 0);
    chart_->setSelection(nullptr, 0);
    selection = nullptr;
  }
  if (!selection && chart_) {
    // Takes the first pane in chart order that holds a Price. If there is none, the selection
    // stays null and plotting starts with a new pane.
    for (GraphWindow* pane : chart_->getGraphWindows())
      if (std::any_of(pane->getPlots().begin(), pane->getPlots().end(),
                      [](Plot* p) { return dynamic_cast<Price*>(p) != nullptr; })) {
        pane->setSelected(1, 1, 0, 0);
        chart_->setSelection(pane, 0);
        selection = pane;
        break;
      }
  }
  setPlot(selection);
  activate();
  show();
}

PvDlg::~PvDlg() {
  // Leaves the list first, so openOn cannot return a dialog that is being destroyed.
  g_open.erase(std::remove(g_open.begin(), g_open.end(), this), g_open.end());
  styleBar_.reset();
  // The chart is told only by a dialog built for one: the default constructor makes no link_, and
  // attachChart may have set chart_ to null.
  if (chart_ && link_) chart_->pvDialogClosed();
}

PvDlg* PvDlg::openOn(const Chart* chart) {
  for (PvDlg* d : g_open)
    if (d->chart_ == chart) return d;
  return nullptr;
}

chart::AnalysisDialog* PvDlg::link() const { return link_.get(); }

// Accepts a plot, which stands for its pane, or a pane; anything else, null included, leaves no
// target. A pane is kept only if it gets a number above 0 in this chart.
bool PvDlg::setPlot(VObject* item) {
  GraphWindow* pane = nullptr;
  if (auto* plot = dynamic_cast<Plot*>(item))
    pane = plot->getGraphWindow();
  else
    pane = dynamic_cast<GraphWindow*>(item);
  paneNumber_ = studies::paneNumber(chart_, pane);
  target_ = paneNumber_ > 0 ? pane : nullptr;
  // A dialog from the default constructor has no lists to refresh.
  if (!panes_) return true;
  fillPaneList();
  fillSecurityList();
  return true;
}

// ----- Lists -----------------------------------------------------------------------------------

void PvDlg::fillSecurityList() {
  securities_->clearList();
  const std::vector<Security*> none;
  const auto& list = chart_ ? chart_->getSecurities() : none;
  // A null security still gets a blank row, so that row numbers stay equal to indexes in the
  // chart's security list.
  for (Security* s : list) securities_->appendString(s ? s->name.gets() : "");
  // The extra row for adding a security is left out when the chart's first security is in tick
  // mode. It comes last, which securitySelected relies on.
  hasAddSecurity_ = list.empty() || !list.front() || !list.front()->isTickMode();
  if (hasAddSecurity_) securities_->appendString(app::idText(kIdsAddSecurity).c_str());
  securities_->selectItem(securityIndex_);
  types_->enable(true);
  items_->enable(true);
  fillTypeList();
  items_->selectItem(itemIndex_);
}

void PvDlg::fillTypeList() {
  types_->clearList();
  // Both variants have two rows, so a typeIndex_ of 0 or 1 is valid in either.
  if (field_ == 'P') {
    types_->appendString("Bar Chart");
    types_->appendString("CandleStick");
  } else {
    types_->appendString("Line");
    types_->appendString("Histogram");
  }
  types_->selectItem(typeIndex_);
}

void PvDlg::fillPaneList() {
  studies::fillPaneList(*panes_, chart_, paneNumber_);
  // Keeps the pair consistent: without a pane number there must be no target, or apply() would add
  // to an old pane.
  if (paneNumber_ == 0) target_ = nullptr;
}

void PvDlg::activate() {
  // apply() refuses to work until this is set; cancel() clears it.
  active_ = true;
  plot_->enable(true);
}

// ----- Handlers --------------------------------------------------------------------------------

void PvDlg::selectItem(int index) {
  // A list with nothing selected may pass a negative index; it falls back to the price row.
  if (index < 0 || index >= kItems) index = 0;
  itemIndex_ = index;
  field_ = kItemTable[index].field;
  items_->selectItem(index);
  // The type starts over because the rows change meaning between price bars and the other fields.
  typeIndex_ = 0;
  fillTypeList();
}

bool PvDlg::itemSelected(VComboBox* list) {
  selectItem(list ? list->selectedItem() : 0);
  activate();
  return true;
}

bool PvDlg::typeSelected(VComboBox* list) {
  typeIndex_ = std::clamp(list ? list->selectedItem() : 0, 0, 1);
  activate();
  return true;
}

bool PvDlg::securitySelected(VComboBox* list) {
  const int index = list ? list->selectedItem() : -1;
  if (index < 0 || !chart_) return true;
  const int count = int(chart_->getSecurities().size());
  // With two securities, rows 0 and 1 are theirs and row 2 is the one for adding.
  if (hasAddSecurity_ && index == count) {
    if (studies::chooseSecurity(*chart_, app::idText(kIdsAddSecurityTitle))) {
      // The size is read again because the chooser has changed the list: from two to three
      // securities, the new index is 2. If the user backs out, the list returns to the previous
      // security.
      securityIndex_ = int(chart_->getSecurities().size()) - 1;
      fillSecurityList();
    } else {
      securities_->selectItem(securityIndex_);
    }
  } else {
    securityIndex_ = index;
  }
  activate();
  return true;
}

bool PvDlg::paneSelected(VComboBox* list) {
  const int index = list ? list->selectedItem() : 0;
  // Must run before target_ changes, while the old pane is still known.
  studies::unhighlight(chart_, target_);
  const int n = chart_ ? int(chart_->getGraphWindows().size()) : 0;
  // Rows 1 to n are the panes in chart order, and the rows around them ask for a new one. With
  // three panes, row 0 is a new top pane and row 4 a new bottom one; apply() reads the row again
  // to tell them apart.
  if (index >= 1 && index <= n) {
    GraphWindow* pane = chart_->getGraphWindows()[size_t(index - 1)];
    chart_->setSelection(pane, 1);
    if (target_ != pane) setPlot(pane);
    pane->setSelected(1, 1, 0, 0);
  } else {
    target_ = nullptr;
    paneNumber_ = 0;
  }
  return true;
}

// ----- Plot ------------------------------------------------------------------------------------

Plot* PvDlg::makePlot(Security* security) {
  const COLORREF color = styleBar_ ? styleBar_->color() : chart::currentDefaults().volumeColor;
  const int32_t pen = styleBar_ ? styleBar_->lineStyle() : 0;
  const Item& item = kItemTable[itemIndex_];
  // The last argument here and below is the inverse colour. The mask keeps it to 24 bits: 0x0000FF
  // gives 0xFFFF00.
  if (item.priceStyle < 0)
    return new SecurityPlot(security, field_, color, pen, typeIndex_ == 0 ? 0 : 1, 1, ~color & 0xFFFFFF);
  auto* price = new Price(security, color, pen, 1, ~color & 0xFFFFFF);
  if (field_ == 'P') {
    if (typeIndex_ == 1) price->setStyle(0, 0);
  } else {
    price->setStyle(item.priceStyle, 0);
  }
  return price;
}

int16_t PvDlg::apply() {
  if (!active_ || !chart_) return 0;
  const auto& list = chart_->getSecurities();
  // Also covers an empty chart, where index 0 is the row for adding and not a security.
  if (securityIndex_ < 0 || size_t(securityIndex_) >= list.size() || !list[size_t(securityIndex_)]) return 0;
  Security* security = list[size_t(securityIndex_)];
  if (field_ != 'P' && !studies::securityHasField(*security, field_)) {
    MsgBoxIds(MB_ICONSTOP | MB_OK, this, appTitleId, kIdsMissingField, std::string(security->name.gets()),
              app::idText(studies::fieldTextId(field_)));
    return 0;
  }
  CWaitCursor wait;
  // The plot belongs to this method until a pane takes it.
  Plot* plot = makePlot(security);
  if (overlay_->isChecked()) plot->scaleMode = 0;
  int16_t added = 0;
  if (target_) {
    added = target_->addPlot(plot, 1, 0);
  } else {
    if (chart_->isPaneMaximized()) chart_->toggleMaximizedPane();
    const int16_t flag = field_ == 'V' ? 0 : 1;
    GraphWindow* pane = nullptr;
    // No selected row counts as the top.
    if (panes_->selectedItem() <= 0) {
      pane = chart_->addGraph(plot, 0, flag, -1, -1.0f);
      paneNumber_ = 1;
    } else {
      pane = chart_->addGraph(plot, 1, flag, 500, -1.0f);
      // The list still has its old rows here. With three panes it has five, so the new bottom pane
      // is number 4.
      paneNumber_ = panes_->count() - 1;
    }
    if (pane && plot->getGraphWindow() == pane) {
      // The new pane becomes the target, so the next press of Plot adds to it instead of opening
      // another pane.
      target_ = pane;
      added = 1;
    } else {
      // The number was set before the result was known and has to be taken back.
      paneNumber_ = 0;
    }
  }
  if (!added) {
    // No pane took the plot, so it is released here.
    plot->free();
    return 0;
  }
  // A new pane changes the numbering, so the list is rebuilt around paneNumber_.
  fillPaneList();
  return 1;
}

bool PvDlg::plotClicked(VButton*) {
  apply();
  return true;
}

// Confirming acts like the Plot button and leaves the dialog open.
bool PvDlg::ok(VButton*) {
  apply();
  return true;
}

bool PvDlg::closeClicked(VButton*) { return cancel(nullptr); }

bool PvDlg::cancel(VButton*) {
  // Plotting is switched off before the window is freed; nothing after free() may use a member.
  active_ = false;
  free();
  return true;
}

bool PvDlg::close() { return cancel(nullptr); }

bool PvDlg::free() { return VWindow::free(); }

int32_t PvDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return kHelpContext;
}
