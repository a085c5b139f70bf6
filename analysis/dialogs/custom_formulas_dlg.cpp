/*
 * Lists the user's formulas and draws the chosen one on a chart as a CustomPlot. The chart reaches
 * the dialog through its Handle, which passes selection and chart changes on to setPlot and
 * attachChart; these keep target_, the pane to draw in, in step with the pane box. applyFormula
 * joins the selected formula, security, style and target into a plot. New, edit, copy and delete
 * go through changeList, which rereads the formula file, changes and saves it, then swaps in the
 * fresh list, so pointers into the old list must not outlive that call.
 */
#include "analysis/dialogs/custom_formulas_dlg.h"

#include <algorithm>
#include <vector>

#include "chart/chart_defaults.h"
#include "analysis/dialogs/formula_edit_dlg.h"
#include "analysis/formula/formula_list.h"
#include "analysis/plots/custom_plot.h"
#include "chart/chained_opener.h"
#include "chart/chart.h"
#include "chart/chart_dialogs.h"
#include "chart/composite.h"
#include "chart/datawindow.h"
#include "chart/graphwindow.h"
#include "chart/indicator_plot.h"
#include "chart/plot.h"
#include "platform/base/path.h"
#include "platform/win32/msgbox.h"
#include "secdb/security.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/windows/infoline.h"
#include "shell/windows/toolbar.h"
#include "shell/windows/colorstrip.h"
#include "studies/dialogs/plot_style.h"
#include "studies/dialogs/dialog_common.h"

VCL_REGISTER(CustomFormulasDlg, VDialog);

// Shared by all dialogs, so the next one opened selects the formula last applied or saved.
VString CustomFormulasDlg::lastFormulaName;
// Nonzero while the formula editor is up; cancelClicked then leaves this dialog open.
int16_t CustomFormulasDlg::formulaEditorOpen = 0;
// 1 to replace the target's plots, 0 to add to them; carried over to the next dialog.
int32_t CustomFormulasDlg::replaceExistingPlots = 1;

// What the chart keeps: the dialog's side of chart::AnalysisDialog.
class CustomFormulasDlg::Handle : public chart::AnalysisDialog {
 public:
  explicit Handle(CustomFormulasDlg* dialog) : dialog_(dialog) {}
  void bringToFront() override {
    dialog_->show();
    SetActiveWindow(dialog_->hwnd());
  }
  void setPlot(VObject* item) override { dialog_->setPlot(item); }
  void attachChart(Chart* chart) override { dialog_->attachChart(chart); }
  CustomFormulasDlg* dialog() const { return dialog_; }
  // The chart closing its dialogs: the dialog goes, and this with it.
  bool free() override { return dialog_->free(); }

 private:
  CustomFormulasDlg* dialog_;
};

namespace {

FormulaSignalPlot* formulaPlotOf(Plot* p) { return dynamic_cast<FormulaSignalPlot*>(p); }

// Plots with trading signals are treated apart: they don't make a pane a target, and replacing
// ordinary plots leaves them in place.
bool drawsSignals(Plot* p) {
  FormulaSignalPlot* f = formulaPlotOf(p);
  return f && f->tradingSystemSignals != 0;
}

// An indicator drawn in a pane of its own (not over the price).
bool isPaneIndicator(Plot* p) {
  auto* i = dynamic_cast<IndicatorPlot*>(p);
  return i && i->kind() != 20 && i->kind() != 25 && i->kind() != 42;
}

// A pane that a formula's selection may target: it holds a custom formula
// plot without trading signals or an indicator of a pane of its own.
bool isTargetPane(GraphWindow* g) {
  if (!g) return false;
  for (Plot* p : g->getPlots())
    if ((formulaPlotOf(p) && !drawsSignals(p)) || isPaneIndicator(p)) return true;
  return false;
}

GraphWindow* paneOfItem(VObject* item) {
  if (auto* g = dynamic_cast<GraphWindow*>(item)) return g;
  if (auto* p = dynamic_cast<Plot*>(item)) return p->getGraphWindow();
  return nullptr;
}

}  // namespace

CustomFormulasDlg::CustomFormulasDlg() : formulas_(std::make_unique<FormulaList>()) {}

CustomFormulasDlg::CustomFormulasDlg(Chart* chart, VObject* selection)
    : studies::ChartDialog(platform::res::ResName(kTemplate), chart),
      chart_(chart),
      handle_(std::make_unique<Handle>(this)),
      formulas_(std::make_unique<FormulaList>()) {
  list_ = std::make_unique<VListBox>(kFormulas, this);
  securities_ = std::make_unique<VComboBox>(kSecurity, this);
  panes_ = std::make_unique<VComboBox>(kPane, this);
  placement_ = std::make_unique<VExclusiveGroup>(kPlacement, this);
  replace_ = std::make_unique<VRadioButton>(kReplace, this);
  add_ = std::make_unique<VRadioButton>(kAdd, this);
  // The order fixes the group's indexes used by select: 0 is replace, 1 is add.
  placement_->addButton(replace_.get());
  placement_->addButton(add_.get());
  overlay_ = std::make_unique<VCheckBox>(kOverlay, this);
  ok_ = std::make_unique<VPushButton>(IDOK, this);
  ok_->setDefault();
  cancel_ = std::make_unique<VPushButton>(IDCANCEL, this);
  edit_ = std::make_unique<VPushButton>(kEdit, this);
  new_ = std::make_unique<VPushButton>(kNew, this);
  copy_ = std::make_unique<VPushButton>(kCopy, this);
  delete_ = std::make_unique<VPushButton>(kDelete, this);
  help_ = std::make_unique<VPushButton>(kHelp, this);
  studies::alignToMainFrame(this);
  if (!chart_) return;
  init();
  // Has to follow init, which clears target_ and paneRow_ and would undo what setPlot finds.
  setPlot(findTargetPane(selection));
  show();
}

chart::AnalysisDialog* CustomFormulasDlg::handle() const { return handle_.get(); }

CustomFormulasDlg* CustomFormulasDlg::ofChart(const Chart& chart) {
  auto* h = dynamic_cast<Handle*>(chart.customFormulasDialog);
  return h ? h->dialog() : nullptr;
}

CustomFormulasDlg::~CustomFormulasDlg() {
  if (chart_) chart_->customFormulasDialogClosed();
}

bool CustomFormulasDlg::free() {
  // Tell the chart now: the window itself may go only after the handler
  // that asked for it has returned.
  if (chart_) chart_->customFormulasDialogClosed();
  // Keeps the destructor from telling the chart a second time, and makes the handlers that test
  // chart_ do nothing.
  chart_ = nullptr;
  return VWindow::free();
}

int32_t CustomFormulasDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return kHelpContext;
}

bool CustomFormulasDlg::cancel(VButton* button) { return cancelClicked(button); }

void CustomFormulasDlg::init() {
  target_ = nullptr;
  paneRow_ = 0;
  styleBar_ = std::make_unique<PlotStyleBar>(this);
  styleBar_->buildIndicatorBar();
  // Wider gaps before the plot kinds and the swatch than the indicator dialog's.
  if (ToolBar* bar = styleBar_->bar()) {
    bar->setGap(5, 10);
    bar->setGap(7, 10);
    bar->setGap(8, 7);
    ColorStrip* strip = styleBar_->strip();
    RECT r{0, 0, 0, 0};
    // Back to its own width first, so that it stays on the bar's one row.
    if (strip) {
      strip->getRel(r);
      strip->move(r.left, r.top, plotstyle::kStripWidth, plotstyle::kStripHeight);
    }
    // Across the whole bottom: the wider gaps need the room.
    RECT client{0, 0, 0, 0}, place{0, 0, 0, 0};
    GetClientRect(hwnd(), &client);
    bar->getRel(place);
    bar->move(0, place.top, client.right, plotstyle::kBarHeight);
    bar->arrange();
    if (strip) {
      RECT barClient{0, 0, 0, 0};
      // arrange may have moved the strip, so its place is read again. The width then ends 5 pixels
      // short of the bar's edge: a bar 400 wide and a strip starting at 250 give 400 - 5 - 250 =
      // 145.
      strip->getRel(r);
      GetClientRect(bar->hwnd(), &barClient);
      strip->move(r.left, r.top, barClient.right - 5 - r.left, plotstyle::kStripHeight);
    }
  }
  list_->uponClick(this, &CustomFormulasDlg::formulaClicked);
  list_->uponDblClick(this, &CustomFormulasDlg::formulaDoubleClicked);
  securities_->uponChange(this, &CustomFormulasDlg::securityChosen);
  panes_->uponChange(this, &CustomFormulasDlg::paneChosen);
  replace_->uponClick(this, &CustomFormulasDlg::placementClicked);
  add_->uponClick(this, &CustomFormulasDlg::placementClicked);
  ok_->uponClick(this, &CustomFormulasDlg::applyFormula);
  cancel_->uponClick(this, &CustomFormulasDlg::cancelClicked);
  edit_->uponClick(this, &CustomFormulasDlg::editFormula);
  new_->uponClick(this, &CustomFormulasDlg::newFormula);
  copy_->uponClick(this, &CustomFormulasDlg::copyFormula);
  delete_->uponClick(this, &CustomFormulasDlg::deleteFormula);
  help_->uponClick(this, &studies::ChartDialog::helpClicked);
  placement_->select(replaceExistingPlots == 1 ? 0 : 1);
  formulas_->useFormulaFile();
  // A load that fails without an error text isn't reported; only one with a text sets listError_,
  // which blocks later changes.
  if (!formulas_->load() && !formulas_->loadError().empty()) {
    // Kept as it is: a save now would replace the user's formulas.
    listError_ = formulas_->loadError();
    MsgBoxIds(48, this, appTitleId, kIdsListUnreadable, formulas_->path(), listError_);
  }
  fillFormulaList();
  fillPaneList();
  fillSecurityList();
}

void CustomFormulasDlg::enableEntryButtons(bool on) {
  for (VPushButton* b : {ok_.get(), edit_.get(), copy_.get(), delete_.get()}) b->enable(on);
}

void CustomFormulasDlg::fillFormulaList() {
  list_->clearList();
  if (formulas_->count() == 0) {
    // A notice, not a formula: findFormula gives -1 while the list is empty, so selecting this row
    // can't apply anything.
    list_->appendString(app::idText(kIdsNoFormulas).c_str());
    list_->selectItem(0);
    return;
  }
  for (int32_t i = 0; i < formulas_->count(); ++i) {
    VString* n = formulas_->nameAt(i);
    list_->appendString(n ? n->gets() : "");
  }
  const int row = list_->findString(lastFormulaName.gets(), false);
  if (row >= 0) {
    list_->selectItem(row);
    if (!edit_->isEnabled()) enableEntryButtons(true);
  } else {
    enableEntryButtons(false);
  }
}

bool CustomFormulasDlg::formulaClicked(VListBox*) {
  if (!ok_->isEnabled() && formulas_->count() > 0) enableEntryButtons(true);
  return true;
}

bool CustomFormulasDlg::formulaDoubleClicked(VListBox* list) {
  // Does the same enabling as a single click first, since applyFormula does nothing while OK is
  // disabled.
  formulaClicked(list);
  return applyFormula(nullptr);
}

std::string CustomFormulasDlg::selectedRowText() const {
  VString text;
  const int row = list_->selectedItem();
  if (row < 0 || !list_->getString(row, text)) return {};
  return text.str();
}

// Matches by the row's text, so the box's row order need not equal the list's; of two formulas
// with one name the first is found.
int32_t CustomFormulasDlg::findFormula() const {
  const int row = list_->selectedItem();
  if (row < 0 || formulas_->count() == 0) return -1;
  const std::string name = selectedRowText();
  for (int32_t i = 0; i < formulas_->count(); ++i)
    if (VString* n = formulas_->nameAt(i))
      if (n->str() == name) return i;
  return -1;
}

void CustomFormulasDlg::fillPaneList() {
  panes_->clearList();
  // Row 0 is a new first pane, rows 1 to n are the existing panes and row n + 1 is a new last
  // pane; with three panes the rows run from 0 to 4.
  panes_->appendString(app::idText(kIdsNewFirstPane).c_str());
  const size_t n = chart_ ? chart_->getGraphWindows().size() : 0;
  for (size_t i = 0; i < n; ++i)
    panes_->appendString(app::formatMessage(app::idText(kIdsPaneRow), {app::fmt::arg(int(i + 1))}).c_str());
  panes_->appendString(app::idText(kIdsNewLastPane).c_str());
  panes_->selectItem(paneRow_);
  if (paneRow_ == 0) target_ = nullptr;
}

void CustomFormulasDlg::fillSecurityList() {
  securities_->clearList();
  if (!chart_) return;
  for (Security* s : chart_->getSecurities()) securities_->appendString(s ? s->name.gets() : "");
  securities_->selectItem(0);
  Security* primary = chart_->getPrimarySecurity();
  const bool ticks = primary && primary->isTickMode();
  if (!ticks) securities_->appendString(app::idText(kIdsAddSecurityRow).c_str());
}

bool CustomFormulasDlg::securityChosen(VComboBox*) {
  if (!chart_) return true;
  const int row = securities_->selectedItem();
  const int extra = static_cast<int>(chart_->getSecurities().size());
  // The adding row sits right after the securities: with two of them it is row 2. The count check
  // covers tick mode, where that row is missing.
  if (row != extra || securities_->count() <= extra) return true;
  if (studies::chooseSecurity(*chart_, app::idText(kIdsAddSecurityTitle))) {
    fillSecurityList();
    securities_->selectItem(static_cast<int>(chart_->getSecurities().size()) - 1);
  } else {
    // Nothing was chosen, so the box must leave the adding row, which stands for no security.
    securities_->selectItem(0);
  }
  return true;
}

void CustomFormulasDlg::removeHighlights(GraphWindow* pane) {
  if (pane) pane->setPlotsSelected(0, 0);
  if (chart_) chart_->setSelected(0, 0, 0, 0);
}

void CustomFormulasDlg::highlight(GraphWindow* pane) {
  if (pane) pane->setSelected(1, 1, 0, 0);
}

bool CustomFormulasDlg::paneChosen(VComboBox*) {
  if (!chart_) return true;
  removeHighlights(target_);
  const int row = panes_->selectedItem();
  const std::vector<GraphWindow*>& windows = chart_->getGraphWindows();
  if (row >= 1 && row <= static_cast<int>(windows.size())) {
    GraphWindow* g = windows[static_cast<size_t>(row - 1)];
    chart_->setSelection(g, 1);
    highlight(g);
  } else {
    // Either new-pane row ends here; applyFormula asks the box itself which of the two it was.
    target_ = nullptr;
    paneRow_ = 0;
  }
  setPlacement();
  return true;
}

void CustomFormulasDlg::setPlacement() {
  if (!target_) {
    // With no target there is nothing to replace. replaceExistingPlots is left alone, so the
    // choice comes back once a pane is targeted.
    placement_->select(1);
    replace_->enable(false);
  } else {
    replace_->enable(true);
    placement_->select(replaceExistingPlots == 1 ? 0 : 1);
  }
}

bool CustomFormulasDlg::placementClicked(VButton* button) {
  const bool replace = button == replace_.get();
  placement_->select(replace ? 0 : 1);
  replaceExistingPlots = replace ? 1 : 0;
  return true;
}

// Prefers the selection's own pane; if it doesn't qualify, that pane loses its highlight and the
// first qualifying pane of the chart is highlighted and selected instead. None when the chart has
// no such pane.
GraphWindow* CustomFormulasDlg::findTargetPane(VObject* selection) {
  if (!chart_) return nullptr;
  GraphWindow* pane = paneOfItem(selection);
  if (pane && isTargetPane(pane)) return pane;
  if (pane) removeHighlights(pane);
  for (GraphWindow* g : chart_->getGraphWindows())
    if (isTargetPane(g)) {
      highlight(g);
      chart_->setSelection(g, 0);
      return g;
    }
  return nullptr;
}

void CustomFormulasDlg::setPlot(VObject* item) {
  if (GraphWindow* pane = paneOfItem(item)) {
    target_ = pane;
    const std::vector<GraphWindow*>& windows = chart_ ? chart_->getGraphWindows() : std::vector<GraphWindow*>{};
    auto it = std::find(windows.begin(), windows.end(), pane);
    // One more than the index, as row 0 is the new first pane: windows[2] is row 3.
    if (it != windows.end()) paneRow_ = static_cast<int32_t>(it - windows.begin()) + 1;
  } else {
    paneRow_ = 0;
  }
  if (paneRow_ == 0) target_ = nullptr;
  setPlacement();
  fillPaneList();
}

void CustomFormulasDlg::attachChart(Chart* chart) {
  if (chart_ == chart) return;
  chart_ = chart;
  // The old pane belongs to the previous chart. A null chart detaches the dialog: no target is
  // found and the security box is emptied.
  target_ = nullptr;
  paneRow_ = 0;
  setPlot(findTargetPane(chart_ ? chart_->getSelection() : nullptr));
  fillSecurityList();
}

// ----- The formula list ----------------------------------------------------------------------------

bool CustomFormulasDlg::refused() {
  // Once the file has been found unreadable, new, edit, copy and delete stop here and show the
  // reason again, so no save can replace it.
  if (listError_.empty()) return false;
  MsgBoxIds(48, this, appTitleId, kIdsListUnreadable, formulas_->path(), listError_);
  return true;
}

bool CustomFormulasDlg::changeList(const std::function<bool(FormulaList&)>& change) {
  formuladialogs::ChangeFailure failure = formuladialogs::ChangeFailure::None;
  std::string why;
  std::unique_ptr<FormulaList> fresh = formuladialogs::changeFormulaFile(change, &failure, &why);
  if (fresh) {
    listError_.clear();
    // Entry pointers taken from the former list must not be used after this; callers keep copies
    // of what they still need.
    formulas_ = std::move(fresh);
    return true;
  }
  if (failure == formuladialogs::ChangeFailure::Unreadable) {
    listError_ = why;
    refused();
  } else if (failure == formuladialogs::ChangeFailure::NotWritten) {
    // Not kept in listError_, so the user can try to save again. A change that was refused ends
    // without a message.
    MsgBoxIds(48, this, appTitleId, kIdsListUnreadable, formulas_->path(), why);
  }
  return false;
}

namespace {

using formuladialogs::matchingEntry;

bool append(FormulaList& list, const FormulaEntry& entry) {
  return list.putAt(list.count(), FormulaList::copyEntry(entry));
}

}  // namespace

bool CustomFormulasDlg::runEditor(FormulaEntry& e) {
  int16_t accepted = 0;
  // Holds cancelClicked off while the editor works directly on e's strings and collections.
  formulaEditorOpen = 1;
  { FormulaEditDlg editor(&accepted, this, e.name, e.description, e.lines, e.variables); }
  formulaEditorOpen = 0;
  return accepted != 0;
}

// Takes over e: append stores a copy, so e is freed here whether the editor was accepted,
// cancelled or the save failed.
void CustomFormulasDlg::addThroughEditor(FormulaEntry& e) {
  if (runEditor(e) && changeList([&](FormulaList& l) { return append(l, e); })) {
    lastFormulaName = *e.name;
    fillFormulaList();
  }
  FormulaList::freeEntry(e);
}

// Gives null when gate is disabled, no formula is selected or the file is unreadable. The entry
// still belongs to formulas_, so it's good only until changeList swaps the list.
FormulaEntry* CustomFormulasDlg::selectedEntry(VPushButton* gate) {
  if (!gate->isEnabled()) return nullptr;
  const int32_t i = findFormula();
  if (i < 0 || refused()) return nullptr;
  return formulas_->entryAt(i);
}

bool CustomFormulasDlg::newFormula(VButton*) {
  if (refused()) return true;
  FormulaEntry e{new VString, new VString, new VOrdCollect, new VOrdCollect};
  addThroughEditor(e);
  return true;
}

bool CustomFormulasDlg::editFormula(VButton*) {
  FormulaEntry* entry = selectedEntry(ok_.get());
  if (!entry) return true;
  // The editor changes the entry in place, so its former state is kept to find it again in the
  // reread file.
  FormulaEntry before = FormulaList::copyEntry(*entry);
  if (runEditor(*entry)) {
    // changeList replaces formulas_ and entry with it, so the name and contents are copied out
    // beforehand.
    FormulaEntry edited = FormulaList::copyEntry(*entry);
    const bool saved = changeList([&](FormulaList& l) {
      const int32_t k = matchingEntry(l, before);
      // The entry was removed or renamed in the file meanwhile; the edit is added as a new formula
      // rather than lost.
      if (k < 0) return append(l, edited);
      FormulaEntry* old = l.entryAt(k);
      FormulaList::freeEntry(*old);
      *old = FormulaList::copyEntry(edited);
      return true;
    });
    if (saved) lastFormulaName = *edited.name;
    FormulaList::freeEntry(edited);
    fillFormulaList();
  }
  FormulaList::freeEntry(before);
  return true;
}

bool CustomFormulasDlg::copyFormula(VButton*) {
  FormulaEntry* entry = selectedEntry(ok_.get());
  if (!entry) return true;
  FormulaEntry c = FormulaList::copyEntry(*entry);
  *c.name = app::formatMessage(kCopyName, {app::fmt::arg(entry->name ? entry->name->gets() : "")});
  *c.description = "";
  addThroughEditor(c);
  return true;
}

bool CustomFormulasDlg::deleteFormula(VButton*) {
  FormulaEntry* entry = selectedEntry(delete_.get());
  if (!entry) return true;
  const std::string name = entry->name ? entry->name->str() : std::string();
  if (MsgBoxIds(36, this, appTitleId, kIdsDeleteFormula, name.c_str()) != MSGBOX_YES) return true;
  FormulaEntry shown = FormulaList::copyEntry(*entry);
  const bool saved = changeList([&](FormulaList& l) {
    const int32_t k = matchingEntry(l, shown);
    if (k < 0) return true;  // gone already
    // Copies the entry's pointers out first, since the slot is gone after removeAt and the strings
    // still have to be freed.
    FormulaEntry gone = *l.entryAt(k);
    l.removeAt(k);
    FormulaList::freeEntry(gone);
    return true;
  });
  FormulaList::freeEntry(shown);
  if (saved) lastFormulaName = "";
  fillFormulaList();
  return true;
}

// ----- Putting a formula on the chart --------------------------------------------------------------

void CustomFormulasDlg::removePlot(Plot* plot) {
  GraphWindow* g = plot->getGraphWindow();
  plot->highlight(3);
  if (g) g->removePlot(plot);
  // The chart must let go of the plot before it's freed, or its selection would point at freed
  // memory.
  if (chart_ && chart_->getSelection() == plot) chart_->setSelection(nullptr, 0);
  plot->free();
}

bool CustomFormulasDlg::applyFormula(VButton*) {
  if (!ok_->isEnabled() || !chart_) return true;
  // Kept because the price pane may become the target below; the user's pane is restored at the
  // end.
  GraphWindow* noted = target_;
  const int32_t index = findFormula();
  if (index < 0) return true;
  FormulaEntry* entry = formulas_->entryAt(index);
  if (!entry) return true;
  const std::vector<Security*>& chartSecurities = chart_->getSecurities();
  const int row = securities_->selectedItem();
  // The adding row and an empty choice lie outside the securities and fall back to the first one,
  // or to null on a chart without any.
  Security* security = row >= 0 && row < static_cast<int>(chartSecurities.size())
                           ? chartSecurities[static_cast<size_t>(row)]
                           : (chartSecurities.empty() ? nullptr : chartSecurities.front());
  VOrdCollect all;
  for (Security* s : chartSecurities) all.add(s);
  const COLORREF color = styleBar_ ? styleBar_->color() : chart::currentDefaults().indicatorColor;
  const int32_t lineStyle = styleBar_ ? styleBar_->lineStyle() : 0;
  const int32_t plotKind = styleBar_ && !styleBar_->linePlot() ? 1 : 0;
  auto* plot = new CustomPlot(this, security, &all, entry->name, entry->lines, entry->variables, color, lineStyle,
                              plotKind);
  plot->setSecurities(nullptr);  // the chart's own, fetched when needed
  bool placed = false;
  if (plot->isValid()) {
    const bool signals = plot->tradingSystemSignals != 0;
    if (signals || plot->markSignals != 0) {
      // A plot with signals or marks moves the target to the pane that findPricePane gives; if
      // there is none, the chosen target stays.
      if (GraphWindow* price = chart_->findPricePane(security, target_)) {
        removeHighlights(target_);
        target_ = price;
        highlight(price);
        chart_->setSelection(price, 1);
      }
    }
    if (overlay_->isChecked() && !signals && plot->markSignals == 0) plot->setScaleMode(0);
    bool go = true;
    // A signal plot goes through here even with Add chosen, because it replaces the signal plots
    // already in the pane.
    if (target_ && (replace_->isChecked() || signals)) {
      std::vector<Plot*> plots = target_->getPlots();
      int count = 0;
      for (auto it = plots.rbegin(); it != plots.rend(); ++it) {
        Plot* p = *it;
        if (dynamic_cast<IndicatorPlot*>(p)) {
          if (!signals) ++count;
        } else if (formulaPlotOf(p)) {
          if (!drawsSignals(p) && !signals) ++count;
          else if (drawsSignals(p) && signals) removePlot(p);
        }
      }
      // Asks only when more than one plot would go. An indicator and a formula plot without
      // signals count 2 and ask; a single one is replaced unasked. For a signal plot count stays
      // 0, so ordinary plots remain.
      if (count > 1 && MsgBoxIds(36, this, appTitleId, kIdsReplacePlots) != MSGBOX_YES) go = false;
      if (go && count >= 1) {
        plots = target_->getPlots();
        for (auto it = plots.rbegin(); it != plots.rend(); ++it)
          if (dynamic_cast<IndicatorPlot*>(*it) || (formulaPlotOf(*it) && !drawsSignals(*it))) removePlot(*it);
      }
    }
    if (!go) {
      plot->free();
      plot = nullptr;
    } else if (target_) {
      placed = target_->addPlot(plot, 1, 0) != 0;
      if (placed) plot->updateDataEnd();
    } else {
      if (chart_->isPaneMaximized()) chart_->toggleMaximizedPane();
      GraphWindow* pane = nullptr;
      if (panes_->selectedItem() == 0) {
        pane = chart_->addGraph(plot, 0, 1, -1, -1.0f);
        paneRow_ = 1;
      } else {
        pane = chart_->addGraph(plot, 1, 1, 500, -1.0f);
        // Read before the box is refilled: with two panes it has four rows, 4 - 1 = 3, and row 3
        // is the new third pane once fillPaneList has run.
        paneRow_ = panes_->count() - 1;
      }
      placed = pane != nullptr;
      if (pane) {
        target_ = pane;
        fillPaneList();
        setPlot(target_);
        setPlacement();
      } else {
        plot = nullptr;  // addGraph freed it
      }
    }
    if (plot && !placed) {
      plot->free();
      plot = nullptr;
    }
    if (!go) return true;
  } else {
    plot->free();
  }
  lastFormulaName = selectedRowText().c_str();
  // Back to the pane the user had picked after a detour to the price pane. A pane just created
  // stays the target, as noted is null then.
  if (noted && noted != target_) {
    removeHighlights(target_);
    target_ = noted;
    highlight(noted);
    chart_->setSelection(noted, 1);
  }
  if (target_) target_->setSelected(0, 0, 0, 0);
  chart_->setSelection(nullptr, 0);
  // Data windows may still point at a plot removed above, so they drop it and redraw.
  for (ChartWindow* w : chart_->dataWindows)
    if (auto* d = dynamic_cast<DataWindow*>(w)) {
      d->setPlot(nullptr);
      d->invalidate();
    }
  return true;
}

bool CustomFormulasDlg::cancelClicked(VButton*) {
  if (formulaEditorOpen) return true;
  if (g_infoLine) g_infoLine->clear();
  return free();
}

// ----- The opener ----------------------------------------------------------------------------------

namespace formuladialogs {

namespace {

chart::ChainedDialogOpener& opener() {
  static chart::ChainedDialogOpener o(chart::DialogKind::CustomFormulas,
                                      [](Chart& chart, VObject* item) -> chart::AnalysisDialog* {
                                        return (new CustomFormulasDlg(&chart, item))->handle();
                                      });
  return o;
}

}  // namespace

// Applies change to the file as it is now rather than to the list on screen, so additions made
// elsewhere since the list was read survive. Only a list that was saved is returned; otherwise the
// result is null and the caller keeps its own.
std::unique_ptr<FormulaList> changeFormulaFile(const std::function<bool(FormulaList&)>& change,
                                               ChangeFailure* failure, std::string* why) {
  auto fail = [&](ChangeFailure f, std::string reason) -> std::unique_ptr<FormulaList> {
    if (failure) *failure = f;
    if (why) *why = std::move(reason);
    return nullptr;
  };
  auto fresh = std::make_unique<FormulaList>();
  fresh->useFormulaFile();
  if (!fresh->load() && !fresh->loadError().empty()) return fail(ChangeFailure::Unreadable, fresh->loadError());
  if (!change(*fresh)) return fail(ChangeFailure::Refused, {});
  if (!fresh->save()) return fail(ChangeFailure::NotWritten, "it could not be written");
  if (failure) *failure = ChangeFailure::None;
  return fresh;
}

// Looks first for the same name and contents, then settles for the first entry of that name, or
// -1. With entries of one name at 0 and 2, an exact match at 2 gives 2; if neither matches in
// contents the result is 0.
int32_t matchingEntry(FormulaList& list, const FormulaEntry& shown) {
  int32_t byName = -1;
  for (int32_t i = 0; i < list.count(); ++i) {
    FormulaEntry* e = list.entryAt(i);
    if (!e || !e->name || !shown.name || e->name->str() != shown.name->str()) continue;
    if (FormulaList::sameContents(*e, shown)) return i;
    if (byName < 0) byName = i;
  }
  return byName;
}

void install() {
  opener().install();
}

void uninstall() {
  opener().uninstall();
}

}  // namespace formuladialogs
