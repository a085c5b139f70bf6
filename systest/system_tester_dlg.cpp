// The system tester: the chart's dialog of trading systems.
#include "systest/system_tester_dlg.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "analysis/formula/formula_list.h"
#include "analysis/formula/indicator_macros.h"
#include "calendar/date.h"
#include "chart/chained_opener.h"
#include "chart/chart.h"
#include "chart/chart_dialogs.h"
#include "chart/fillerblock.h"
#include "chart/graphwindow.h"
#include "chart/plot.h"
#include "platform/vcl/vstream.h"
#include "platform/vcl/vweak.h"
#include "platform/vclwin/vnotifier.h"
#include "secdb/security.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/status_monitors.h"
#include "shell/window_access.h"
#include "shell/windows/billboard.h"
#include "shell/windows/colorstrip.h"
#include "shell/windows/infoline.h"
#include "shell/windows/progress.h"
#include "shell/windows/syscolor.h"
#include "shell/windows/tablistbox.h"
#include "shell/windows/toolbar.h"
#include "studies/dialogs/dialog_common.h"
#include "systest/report_text.h"
#include "systest/system_edit_dlg.h"
#include "systest/system_options_dlg.h"
#include "systest/system_stops_dlg.h"
#include "systest/system_test_plot.h"
#include "systest/system_test_report_win.h"

// Lets the user test trading systems on a chart's security, rank several, and edit, create, copy
// or delete them. The constructor builds the controls, loads the list and shows the dialog;
// testing puts a plot into one of the chart's panes, while ranking builds a temporary plot per
// system and turns its figures into a report window. Editing goes through runEditor(), then save()
// and fillSystems(). The options and stops are global and shared with their own dialogs. The
// dialog deletes itself in free(), which must wait while the ranking loop is on the stack.
VCL_REGISTER(SystemTesterDlg, VDialog);

// Static, so it outlives the dialog: a tester opened later selects the system last tested or
// edited.
VString SystemTesterDlg::lastSystemName;
// While this is 1, closeClicked() does nothing. It is one flag for all tester dialogs, not one for
// each chart.
int16_t SystemTesterDlg::systemTesterBusy = 0;

using app::fmt::arg;

// What the chart keeps: the dialog's side of chart::AnalysisDialog.
class SystemTesterDlg::Handle : public chart::AnalysisDialog {
 public:
  // The dialog owns this handle through handle_, so the plain pointer back needs no check.
  explicit Handle(SystemTesterDlg* dialog) : dialog_(dialog) {}
  void bringToFront() override {
    dialog_->show();
    SetActiveWindow(dialog_->hwnd());
  }
  // The tester takes nothing from a plot: what it tests comes from its own two lists.
  void setPlot(VObject*) override {}
  void attachChart(Chart* chart) override { dialog_->attachChart(chart); }
  // Usually deletes the dialog and this handle with it, so the caller must not use the handle
  // afterwards.
  bool free() override { return dialog_->free(); }
  SystemTesterDlg* dialog() const { return dialog_; }

 private:
  SystemTesterDlg* dialog_;
};

namespace {

struct Place {
  float x, y, w, h;
};
// The frames, as fractions of the client area, in the order of Button.
constexpr Place kButtonPlaces[10] = {
    {0.7698f, 0.0298f, 0.2014f, 0.0833f}, {0.7698f, 0.1310f, 0.2014f, 0.0833f}, {0.7698f, 0.2321f, 0.2014f, 0.0833f},
    {0.7698f, 0.3810f, 0.2014f, 0.0833f}, {0.7698f, 0.4821f, 0.2014f, 0.0833f}, {0.7698f, 0.5833f, 0.2014f, 0.0833f},
    {0.0324f, 0.8750f, 0.2122f, 0.0833f}, {0.2734f, 0.8750f, 0.2122f, 0.0833f}, {0.5144f, 0.8750f, 0.2122f, 0.0833f},
    {0.7554f, 0.8750f, 0.2122f, 0.0833f}};
// Same order as kButtonPlaces and the Button indexes: buildControls() uses one index for place,
// text and slot, so a change in one needs the same change in the others.
constexpr const char* kButtonTexts[10] = {"Test System", "Rank Systems", "Close", "Stops...", "Options...",
                                          "Help",        "&Edit...",     "&New...", "&Copy...", "Delete"};

VFrame frameOf(const Place& p) { return VFrame::fractions(p.x, p.y, p.w, p.h); }

// A COLORREF holds blue in the high byte and red in the low one: 0x0000FF is red, 0xFF0000 is
// blue.
constexpr COLORREF kMarkerColours[9] = {0x000000, 0x7F7F7F, 0xFFFFFF, 0x0000FF, 0x00FF00,
                                        0xFF0000, 0xFFFF00, 0xFF00FF, 0x00FFFF};

std::string dateText(DateValue v) { return Date(v).formatDate(3, 3, 2, '/'); }

// Gives a new system one blank line for each of the editor's kRules rules. The caller owns the
// collection.
VOrdCollect* emptyRules() {
  auto* rules = new VOrdCollect;
  for (int i = 0; i < SystemEditDlg::kRules; ++i) rules->add(new FormulaItem(IndicatorMacros::emptyLineText().c_str()));
  return rules;
}

// A busy mark that clears itself.
struct Busy {
  // A flag and not a count: the end of one Busy clears it, whatever other scopes are open.
  Busy() { SystemTesterDlg::systemTesterBusy = 1; }
  ~Busy() { SystemTesterDlg::systemTesterBusy = 0; }
  // A copy's destructor would clear the flag while the first mark still stands.
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
};

}  // namespace

SystemTesterDlg::SystemTesterDlg() = default;

// A null chart gives a dialog without a parent or securities. The integer is unused. The order
// matters: buildColourBar() needs bar_ from buildControls(), fillSystems() needs the loaded list,
// and show() comes last so that the window appears filled.
SystemTesterDlg::SystemTesterDlg(Chart* chart, int32_t)
    : VDialog(VFrame::dialogUnits(24, 25, 278, 156), chart ? chart->getParent() : nullptr, kDefaultStyle,
              studies::dialogFont()),
      chart_(chart),
      handle_(std::make_unique<Handle>(this)),
      systems_(std::make_unique<FormulaList>()) {
  putText("Vedozu / System Testing");
  buildControls();
  setFontForControls(studies::dialogFont());
  VWindow::alignWindow(this, VWindow::of(app::mainFrameWindow()), vcl::AlignRight | vcl::AlignBottom);
  buildColourBar();
  reports_->check(g_systemTestOptions.displayReports != 0);
  systems_->useSystemFile();
  systems_->load();
  fillSystems();
  fillSecurities();
  show();
}

void SystemTesterDlg::buildControls() {
  securityLabel_ = std::make_unique<VTextBox>(VFrame::fractions(0.0108f, 0.0417f, 0.1259f, 0.0595f), this, "Security:");
  securities_ = std::make_unique<VComboBox>(VFrame::fractions(0.1439f, 0.0298f, 0.4029f, 0.3155f), this);
  // Held by plain pointer, as are the separators, the bar and what stands on it; the destructor
  // deletes them by hand.
  list_ = new TabMultiListBox("", 0.0252f, 0.1310f, 0.7194f, 0.5298f, this, false);
  for (int i = 0; i < 10; ++i)
    buttons_[i] = std::make_unique<VPushButton>(frameOf(kButtonPlaces[i]), this, kButtonTexts[i], i == Test);
  setDefaultButton(buttons_[Test].get());
  buttonSeparator_ = new BillBoard(VFrame::fractions(0.7698f, 0.3393f, 0.2014f, 0.0119f), 0, this);
  buttonSeparator_->setBackground(Color::systemColor(16));
  reports_ = std::make_unique<VCheckBox>(VFrame::fractions(0.7698f, 0.6905f, 0.2266f, 0.0595f), this, "Display reports");
  editingLabel_ = std::make_unique<VTextBox>(VFrame::fractions(0.0360f, 0.7917f, 0.1942f, 0.0606f), this,
                                             "System Editing");
  editingSeparator_ = new BillBoard(VFrame::fractions(0.0f, 0.8214f, 1.0f, 0.0060f), 0, this);
  editingSeparator_->setBackground(COLORREF{0x000000});
  bar_ = new ToolBar(VFrame::fractions(0.0216f, 0.6786f, 0.7266f, 0.0933f), 0, Color::systemColor(16), this);

  buttons_[Test]->uponClick(this, &SystemTesterDlg::testSystem);
  buttons_[Rank]->uponClick(this, &SystemTesterDlg::rankSystems);
  buttons_[Close]->uponClick(this, &SystemTesterDlg::closeClicked);
  buttons_[Stops]->uponClick(this, &SystemTesterDlg::stopsClicked);
  buttons_[Options]->uponClick(this, &SystemTesterDlg::optionsClicked);
  buttons_[Help]->uponClick(this, &SystemTesterDlg::helpClicked);
  buttons_[Edit]->uponClick(this, &SystemTesterDlg::editSystem);
  buttons_[New]->uponClick(this, &SystemTesterDlg::newSystem);
  buttons_[Copy]->uponClick(this, &SystemTesterDlg::copySystem);
  buttons_[Delete]->uponClick(this, &SystemTesterDlg::deleteSystem);
  list_->uponClick(this, &SystemTesterDlg::selectionChanged);
  list_->uponDblClick(this, &SystemTesterDlg::listDoubleClicked);
}

void SystemTesterDlg::buildColourBar() {
  RECT bar{0, 0, 0, 0};
  GetClientRect(bar_->hwnd(), &bar);
  // Leaves 4 pixels of the bar's height free, but never goes below 4: a height of 20 gives 16, one
  // of 6 gives 4.
  const int h = std::max(4, static_cast<int>(bar.bottom) - 4);
  longLabel_ = new FillerBlock(0, 2, 30, h, bar_, nullptr, 0, 0, 0, 0, 0, 0, nullptr, " long");
  longStrip_ = new ColorStrip(0, 0, 2, 80, h, bar_, strip::BarStyle, 1);
  shortLabel_ = new FillerBlock(0, 2, 30, h, bar_, nullptr, 0, 0, 0, 0, 0, 0, nullptr, "short");
  shortStrip_ = new ColorStrip(0, 0, 2, 80, h, bar_, strip::BarStyle, 1);
  for (ColorStrip* s : {longStrip_, shortStrip_}) s->setColors(kMarkerColours, 9);
  longStrip_->uponSelect(this, &SystemTesterDlg::longColourChosen, nullptr);
  shortStrip_->uponSelect(this, &SystemTesterDlg::shortColourChosen, nullptr);
  longStrip_->selectColor(g_systemTestOptions.longColor);
  shortStrip_->selectColor(g_systemTestOptions.shortColor);
  // The handlers are called directly so that the labels take the stored colours at the start,
  // whether or not selectColor() reports a selection.
  longColourChosen(static_cast<VWord>(g_systemTestOptions.longColor));
  shortColourChosen(static_cast<VWord>(g_systemTestOptions.shortColor));
  bar_->setHSpacing(2);
  bar_->setGap(2, 7);
  bar_->show();
  for (VWindow* w : std::initializer_list<VWindow*>{longLabel_, longStrip_, shortLabel_, shortStrip_}) w->show();
  bar_->arrange();
  // After arrange(), the short strip is moved to the right end with 2 pixels to spare. In a bar
  // 200 wide a strip of 80 starts at 200 - 2 - 80 = 118. Done before arrange(), the move could be
  // undone by it.
  RECT r{0, 0, 0, 0};
  shortStrip_->getRel(r);
  shortStrip_->move(bar.right - 2 - (r.right - r.left), r.top, r.right - r.left, r.bottom - r.top);
}

SystemTesterDlg::~SystemTesterDlg() {
  // Tells the chart that its dialog is going. After a deferred free() chart_ is already null, so
  // the chart is not told twice.
  if (chart_ && handle_) chart_->systemTesterDialogClosed();
  // Children first, before the dialog's window goes.
  delete longStrip_;
  delete shortStrip_;
  delete longLabel_;
  delete shortLabel_;
  // The bar goes after the strips and labels, which were created with it as their parent.
  delete bar_;
  delete buttonSeparator_;
  delete editingSeparator_;
  delete list_;
}

chart::AnalysisDialog* SystemTesterDlg::handle() const { return handle_.get(); }

// Null when the chart has no tester open, or when its dialog is of another kind.
SystemTesterDlg* SystemTesterDlg::ofChart(const Chart& chart) {
  auto* h = dynamic_cast<Handle*>(chart.systemTesterDialog);
  return h ? h->dialog() : nullptr;
}

// Refilling selects the first security again; a null chart leaves the list empty.
void SystemTesterDlg::attachChart(Chart* chart) {
  chart_ = chart;
  fillSecurities();
}

// Deletes the dialog at once, or, during a ranking, only marks it and hides it. Callers must treat
// it as gone in both cases.
bool SystemTesterDlg::free() {
  if (ranking_) {
    // The loop is still on the stack: it stops and frees the dialog when
    // it has unwound. The chart forgets the dialog now.
    rankCancel_ = 1;
    // rankSystems() sees this mark after its next yield, leaves the loop and does the delete.
    freePending_ = 1;
    if (chart_ && handle_) chart_->systemTesterDialogClosed();
    // Keeps the destructor from reporting to the chart again, and the loop from reaching a chart
    // that may go first.
    chart_ = nullptr;
    hide();
    return true;
  }
  delete this;
  return true;
}

// Both ways out act like the Close button, so they too are refused while busy and keep the report
// check box.
bool SystemTesterDlg::close() { return closeClicked(nullptr); }
bool SystemTesterDlg::cancel(VButton*) { return closeClicked(nullptr); }

int32_t SystemTesterDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return kHelpContext;
}

// Null for an index outside 0 to 9.
VPushButton* SystemTesterDlg::button(int which) const {
  return which >= 0 && which < 10 ? buttons_[which].get() : nullptr;
}

// ----- Lists ---------------------------------------------------------------------------------------

void SystemTesterDlg::fillSecurities() {
  securities_->clearList();
  if (!chart_) return;
  for (Security* s : chart_->getSecurities())
    if (s) securities_->appendString(s->name.gets());
  securities_->selectItem(0);
}

void SystemTesterDlg::fillSystems() {
  // Drawing is off while the lines are replaced, so the list is not repainted for each one.
  list_->setRedraw(false);
  list_->clearList();
  for (int32_t i = 0; i < systems_->count(); ++i) {
    VString* n = systems_->nameAt(i);
    list_->appendString(n ? n->gets() : "");
  }
  list_->setRedraw(true);
  if (systems_->count() == 0) {
    // This line is only a message: the list has a row while systems_ is empty. That is why the
    // other methods test systems_->count() before they trust a row.
    list_->appendString(app::idText(kIdsNoSystems).c_str());
    return;
  }
  const int found = list_->findString(lastSystemName.gets(), false);
  if (found >= 0) list_->selectItem(found);
  // Called directly so that the buttons match the selection made here, without waiting for a
  // click.
  selectionChanged(list_);
}

// Sets the buttons by the number of selected rows: one row enables Test, Edit, Copy and Delete;
// three rows disable these and enable Rank.
bool SystemTesterDlg::selectionChanged(VListBox*) {
  if (systems_->count() == 0) return true;
  const int n = list_->selectedCount();
  for (int b : {Test, Edit, Copy, Delete}) buttons_[b]->enable(n == 1);
  // With learning mode on, Rank stays enabled below two rows, so that a click can reach the
  // explanation in rankSystems().
  buttons_[Rank]->enable(n > 1 || appSettingsArchive.learningModeOff == 0);
  buttons_[New]->enable(true);
  return true;
}

// The row doubles as the index into systems_. Gives -1 for no row, for several rows and for the
// message line of an empty list.
int32_t SystemTesterDlg::selectedSystem() const {
  if (systems_->count() == 0 || list_->selectedCount() != 1) return -1;
  const std::vector<int> rows = list_->selectedItems();
  if (rows.empty() || rows[0] >= systems_->count()) return -1;
  return rows[0];
}

// Uses the combo box row as an index into the chart's securities; null without a chart or a valid
// selection.
Security* SystemTesterDlg::chosenSecurity() const {
  if (!chart_) return nullptr;
  const std::vector<Security*>& all = chart_->getSecurities();
  const int i = securities_->selectedItem();
  return i >= 0 && i < static_cast<int>(all.size()) ? all[static_cast<size_t>(i)] : nullptr;
}

// ----- Test System ---------------------------------------------------------------------------------

bool SystemTesterDlg::listDoubleClicked(VListBox*) { return testSystem(nullptr); }

bool SystemTesterDlg::testSystem(VButton*) {
  const int32_t i = selectedSystem();
  Security* security = chosenSecurity();
  // The button's state is tested because a double click in the list comes here without passing
  // through the button.
  if (i < 0 || !security || !chart_ || !buttons_[Test]->isEnabled()) return true;
  const std::string name = systems_->nameAt(i)->gets();
  // The chart's securities for the computation; once in its pane the plot
  // asks the chart for them.
  VOrdCollect securityList;
  for (Security* s : chart_->getSecurities()) securityList.add(s);
  auto* plot = new SystemTestPlot(this, security, &securityList, systems_->nameAt(i), systems_->formulasAt(i),
                                  systems_->variablesAt(i), &g_systemTestOptions, &g_systemStops, 1);
  // securityList is local, so the plot must let go of it before this method returns.
  plot->setSecurities(nullptr);
  securityList.removeAll();
  // An invalid plot or one without trades never reaches the chart. Only the valid one without
  // trades gets a message here; the name is remembered in both cases.
  if (!plot->isValid() || plot->tradeCount == 0) {
    if (plot->isValid()) MsgBoxFormatId(48, this, app::applicationTitle().c_str(), kIdsNoTrades, name.c_str());
    plot->free();
    lastSystemName = name.c_str();
    return true;
  }
  GraphWindow* chosen = nullptr;
  // A selected pane, or the pane of a selected plot, is offered to findPricePane() as the
  // preferred one.
  VObject* selection = chart_->getSelection();
  if (auto* pane = dynamic_cast<GraphWindow*>(selection)) {
    chosen = pane;
  } else if (auto* p = dynamic_cast<Plot*>(selection)) {
    chosen = p->getGraphWindow();
    // The selection moves from the plot to its pane, since the selected plot may be one of those
    // freed below.
    if (chosen) chart_->setSelection(chosen, 0);
  }
  GraphWindow* pane = chart_->findPricePane(security, chosen);
  // Until addPlot() accepts the plot it belongs to this method, so each early return has to free
  // it.
  if (!pane) {
    plot->free();
    return true;
  }
  // The pane holds one system test. The older ones go only once the pane
  // has taken the new one, so a refusal leaves the pane as it was.
  std::vector<Plot*> older;
  // Collected before addPlot(), so the new plot is not among them, and removed later, so the
  // pane's list does not change during this walk. A key of 0 never matches: with keys 0, 5 and 5
  // and a new plot of key 5, the last two are taken.
  for (Plot* p : pane->getPlots())
    if (auto* c = dynamic_cast<CustomPlot*>(p); c && c->replaceKey != 0 && c->replaceKey == plot->replaceKey)
      older.push_back(p);
  if (!pane->addPlot(plot, 1, 0)) {
    plot->free();
    return true;
  }
  // The pane lets go of all the old plots before the first one is freed.
  for (Plot* p : older) pane->removePlot(p);
  for (Plot* p : older) p->free();
  if (reports_->isChecked())
    if (app::StatusMonitors* m = app::StatusMonitors::main()) m->ShowSystemTestReport(true, plot);
  lastSystemName = name.c_str();
  return true;
}

// ----- Rank Systems --------------------------------------------------------------------------------

std::string SystemTesterDlg::rankReport(std::vector<RankEntry>& entries, bool pointsOnly) {
  // Each pass finds the unlisted entry with the highest average gain per cent, writes its line and
  // marks it. Ties keep their order, because only a greater value wins: 4.0, 9.5, 9.5 are listed
  // as second, third, first. The marks stay in the entries, so a second call with the same vector
  // gives an empty text.
  std::string text;
  for (size_t rank = 1; rank <= entries.size(); ++rank) {
    RankEntry* best = nullptr;
    float bestValue = -32000.0f;
    for (RankEntry& e : entries) {
      if (e.listed) continue;
      if (static_cast<float>(e.gainPercent) > bestValue) {
        bestValue = static_cast<float>(e.gainPercent);
        best = &e;
      }
    }
    // Reached when no unlisted value is above -32000, or when those left are not numbers and fail
    // each comparison. The first unlisted entry is then taken, so no system drops out of the
    // report.
    if (!best)
      for (RankEntry& e : entries)
        if (!e.listed) {
          best = &e;
          break;
        }
    if (!best) break;
    text += app::formatMessage(app::idText(pointsOnly ? kIdsRankLinePoints : kIdsRankLine),
                               {arg(static_cast<int32_t>(rank)), arg(best->name), arg(best->trades), arg(best->gain),
                                arg(best->gainPercent)},
                               1024);
    best->listed = 1;
  }
  return text;
}

// Tests each selected system with a temporary plot and keeps its figures in rankResults_. The loop
// yields to the message queue, so the chart, the security or this dialog may go while it runs; the
// checks after each yield are there for that.
bool SystemTesterDlg::rankSystems(VButton*) {
  const int selected = list_->selectedCount();
  if (selected < 2 || systems_->count() == 0) {
    app::learningBox(this, app::idText(kIdsRankNeedsTwo) + app::idText(kIdsRankHint), {});
    SetFocus(list_->hwnd());
    return true;
  }
  Security* security = chosenSecurity();
  if (!security || !chart_) return true;
  const std::vector<int> rows = list_->selectedItems();
  // Weak references, because plain pointers could not show that an object was freed during a
  // yield.
  VWeakRef<SystemTesterDlg> self(this);
  VWeakRef<Chart> chart(chart_);
  VWeakRef<Security> tested(security);
  // Read once, so that the headings and the lines of the report follow the same choice.
  const bool pointsOnly = g_systemTestOptions.pointsOnly != 0;
  rankResults_.clear();
  rankCancel_ = 0;
  // From here on free() defers the delete instead of pulling the dialog from under the loop.
  ranking_ = 1;
  bool gone = false;
  {
    // The block ends before any message, report or delete: the status window, a child of this
    // dialog, must be gone and the busy flag clear by then.
    Busy busy;
    // The status window gets the address of rankCancel_, the flag that the loop tests before each
    // system and after the first yield.
    RankSystemsStatus status(this, app::idText(kIdsRankTitle).c_str(), &rankCancel_);
    VOrdCollect securityList;
    auto alive = [&] { return self.get() && chart.get() && tested.get() && !freePending_; };
    for (size_t k = 0; k < rows.size() && !rankCancel_; ++k) {
      const int32_t i = rows[k];
      VString* name = i < systems_->count() ? systems_->nameAt(i) : nullptr;
      status.setText(app::formatMessage(app::idText(kIdsRankProgress),
                                        {arg(static_cast<int32_t>(k + 1)), arg(static_cast<int32_t>(rows.size()))}, 256)
                         .c_str(),
                     name ? name->gets() : "");
      // Lets the progress text be drawn and a cancel come through before the computation starts.
      if (notifier) notifier->yield();
      if (!alive()) {
        gone = true;
        break;
      }
      // After a cancel the loop condition ends the run; a row without a system is just skipped.
      if (rankCancel_ || !name) continue;
      securityList.removeAll();
      for (Security* s : chart_->getSecurities()) securityList.add(s);
      auto* plot = new SystemTestPlot(this, security, &securityList, name, systems_->formulasAt(i),
                                      systems_->variablesAt(i), &g_systemTestOptions, &g_systemStops, 0);
      plot->setSecurities(nullptr);
      securityList.removeAll();
      if (notifier) notifier->yield();
      // The plot is in no pane, so it has to be freed here before the loop is left.
      if (!alive()) {
        plot->free();
        gone = true;
        break;
      }
      // Invalid plots are left out of the ranking; a valid one without trades stays in.
      if (plot->isValid()) {
        plot->computeStatistics();
        RankEntry e;
        std::strncpy(e.name, name->gets(), sizeof e.name - 1);
        e.trades = plot->tradeCount;
        // With 4 or more trades the BestWorst figures are used, with 3 or fewer the plain ones.
        // Both gain columns follow the same choice.
        const bool withoutBestWorst = plot->tradeCount > 3;
        e.gain = withoutBestWorst ? plot->totalGainBestWorst : plot->totalGain;
        e.gainPercent = withoutBestWorst ? plot->averageTradeGainPercentBestWorst : plot->averageTradeGainPercent;
        rankResults_.push_back(e);
      }
      plot->free();
    }
  }
  ranking_ = 0;
  // Does the delete that free() put off; nothing may touch the dialog after it. If only the chart
  // or the security went, the dialog stays open and no report is shown.
  if (gone || freePending_) {
    // The chart or its dialogs closed meanwhile: nothing to report to.
    if (freePending_) delete this;
    return true;
  }
  // A cancelled run shows no partial ranking, even if some systems were finished.
  if (rankCancel_) {
    MsgBoxFormatId(48, this, app::applicationTitle().c_str(), kIdsRankCancelled);
    return true;
  }
  if (rankResults_.empty()) {
    MsgBoxFormatId(48, this, app::applicationTitle().c_str(), kIdsRankNoResults);
    return true;
  }
  showRankReport(security, pointsOnly);
  return true;
}

void SystemTesterDlg::showRankReport(Security* security, bool pointsOnly) {
  std::string header = app::idText(pointsOnly ? kIdsRankHeadingPoints : kIdsRankHeading);
  // The dates of the first and last record; both stay empty for a security without records, where
  // dateAt() would have no valid index.
  const std::string first = security->recordCount > 0 ? dateText(security->dateAt(0)) : "";
  const std::string last = security->recordCount > 0 ? dateText(security->dateAt(security->recordCount - 1)) : "";
  header += app::formatMessage(app::idText(kIdsRankSecurity),
                               {arg(security->name.gets()), arg(first.c_str()), arg(last.c_str())}, 1024);
  // The report window is told how many lines the header has: 5, or 6 when the stops summary is
  // added. A change to the header texts must keep this count right.
  int32_t headerLines = 5;
  if (systest::anyStopOn(g_systemStops)) {
    VStream stops;
    systest::writeStopsSummary(stops, g_systemStops);
    header += stops.gets();
    headerLines = 6;
  }
  header += app::idText(pointsOnly ? kIdsRankColumnsPoints : kIdsRankColumns);
  const std::string report = rankReport(rankResults_, pointsOnly);
  const std::string title = app::idText(kIdsRankReportTitle);
  // An open window of the report class under the same parent is refilled and brought forward
  // instead of opening another.
  VWindow* parent = getParent();
  if (parent)
    for (VWindow* w : parent->children())
      if (w && w->iam() == SystemTestReportWinCls) {
        auto* win = static_cast<SystemTestReportWin*>(w);
        win->setReport(title.c_str(), header.c_str(), headerLines, report.c_str(), kRankTabs, 4);
        win->takeFocus();
        return;
      }
  // No pointer is kept: a report window frees itself on Close.
  new SystemTestReportWin(parent, title.c_str(), header.c_str(), headerLines, report.c_str(), kRankTabs, 4, 0);
}

// ----- Stops, options, colours, Close --------------------------------------------------------------

bool SystemTesterDlg::stopsClicked(VButton*) {
  // Declared before the dialog, so it is destroyed after it: the tester cannot be closed while its
  // child dialog exists.
  Busy busy;
  SystemStopsDlg dlg(this, &g_systemStops);
  return true;
}

bool SystemTesterDlg::optionsClicked(VButton*) {
  Busy busy;
  // The dialog gets the address of the global options, the same ones that the tests and the colour
  // strips use.
  SystemOptionsDlg dlg(this, &g_systemTestOptions);
  return true;
}

bool SystemTesterDlg::helpClicked(VButton*) {
  studies::showDialogHelp(this);
  return true;
}

// White text on black, blue and mid grey, black text on everything else: blue 0xFF0000 gives
// 0xFFFFFF, red 0x0000FF gives 0x000000.
COLORREF SystemTesterDlg::labelTextColour(COLORREF background) {
  return background == 0x000000 || background == 0xFF0000 || background == 0x7F7F7F ? 0xFFFFFF : 0x000000;
}

// Repaints the label at once and stores the colour in the global options. buildColourBar() also
// calls it, so the label must exist before the first call.
bool SystemTesterDlg::longColourChosen(VWord colour) {
  const auto c = static_cast<COLORREF>(colour);
  longBrush_.colors(c, c);
  longLabel_->setBackgroundColor(c);
  longLabel_->setColors(labelTextColour(c), 0);
  longLabel_->invalidateAll();
  longLabel_->update();
  g_systemTestOptions.longColor = c;
  return true;
}

// The counterpart for short trades, with its own brush, label and option.
bool SystemTesterDlg::shortColourChosen(VWord colour) {
  const auto c = static_cast<COLORREF>(colour);
  shortBrush_.colors(c, c);
  shortLabel_->setBackgroundColor(c);
  shortLabel_->setColors(labelTextColour(c), 0);
  shortLabel_->invalidateAll();
  shortLabel_->update();
  g_systemTestOptions.shortColor = c;
  return true;
}

// Refused while a ranking or a child dialog runs. A chart that closes does not come this way: it
// calls free() through the handle, which copes with a running ranking.
bool SystemTesterDlg::closeClicked(VButton*) {
  if (systemTesterBusy) return true;
  // Kept in the global options, from which the next tester's constructor sets the check box.
  g_systemTestOptions.displayReports = reports_->isChecked() ? 1 : 0;
  if (g_infoLine) {
    g_infoLine->clear();
    g_infoLine->drawText();
  }
  // The dialog may be deleted by this call, so it has to be the last step.
  return free();
}

// ----- Editing -------------------------------------------------------------------------------------

bool SystemTesterDlg::runEditor(VString* name, VString* description, VOrdCollect* rules, VOrdCollect* variables) {
  Busy busy;
  int16_t result = 0;
  // The result is read right after construction, so the editor does its whole run inside the
  // constructor. It works on the objects passed in; only a result of 1 counts as accepted.
  SystemEditDlg dlg(&result, this, name, description, rules, variables);
  return result == 1;
}

void SystemTesterDlg::save() {
  // A failed write is only reported: the change stays in the list in memory and goes out with the
  // next successful save.
  if (!systems_->save())
    MsgBoxText(48, this, app::applicationTitle().c_str(), "The system list \"%s\" could not be written.",
               systems_->path().c_str());
}

// Hands the four objects over to the list, so the caller must not free them. Putting at index
// count() appends.
void SystemTesterDlg::appendSystem(VString* name, VString* description, VOrdCollect* rules, VOrdCollect* variables) {
  FormulaEntry e{name, description, rules, variables};
  systems_->putAt(systems_->count(), e);
  save();
  // Set before fillSystems(), which looks for this name to select the new line.
  lastSystemName = name->gets();
  fillSystems();
}

bool SystemTesterDlg::editSystem(VButton*) {
  const int32_t i = selectedSystem();
  if (i < 0 || !buttons_[Edit]->isEnabled()) return true;
  // The editor gets the list's own objects, not copies; without acceptance nothing is saved or
  // refilled.
  if (!runEditor(systems_->nameAt(i), systems_->descriptionAt(i), systems_->formulasAt(i), systems_->variablesAt(i)))
    return true;
  save();
  lastSystemName = systems_->nameAt(i)->gets();
  fillSystems();
  // The same line again, also among systems of one name.
  list_->selectAll(false);
  list_->selectItem(i);
  // Brings the buttons in line with the selection just made.
  selectionChanged(list_);
  return true;
}

bool SystemTesterDlg::newSystem(VButton*) {
  // These four objects belong to this method until the editor ends: then they go either to the
  // list or to freeEntry().
  FormulaEntry e{new VString(""), new VString(""), emptyRules(), new VOrdCollect};
  if (runEditor(e.name, e.description, e.lines, e.variables))
    appendSystem(e.name, e.description, e.lines, e.variables);
  else
    FormulaList::freeEntry(e);
  return true;
}

bool SystemTesterDlg::copySystem(VButton*) {
  const int32_t i = selectedSystem();
  if (i < 0 || !buttons_[Copy]->isEnabled()) return true;
  // The editor works on a separate copy, so the original system stays as it is whether the user
  // accepts or cancels.
  FormulaEntry e = FormulaList::copyEntry(*systems_->entryAt(i));
  *e.name = app::formatMessage(kCopyName, {arg(systems_->nameAt(i)->gets())}, 256).c_str();
  *e.description = "";
  if (runEditor(e.name, e.description, e.lines, e.variables))
    appendSystem(e.name, e.description, e.lines, e.variables);
  else
    FormulaList::freeEntry(e);
  return true;
}

bool SystemTesterDlg::deleteSystem(VButton*) {
  const int32_t i = selectedSystem();
  if (i < 0 || !buttons_[Delete]->isEnabled()) return true;
  if (MsgBoxFormatId(MB_ICONQUESTION | MB_YESNO, this, app::applicationTitle().c_str(), kIdsDeleteSystem,
                     systems_->nameAt(i)->gets()) != MSGBOX_YES)
    return true;
  // Taken before removeAt(), after which index i would mean the next system; the strings and
  // collections are then freed through it.
  FormulaEntry gone = *systems_->entryAt(i);
  systems_->removeAt(i);
  FormulaList::freeEntry(gone);
  save();
  lastSystemName = "";
  fillSystems();
  return true;
}

// ----- The opener ----------------------------------------------------------------------------------

namespace systest {

namespace {

// One static opener, made on first use, so that install and uninstall act on the same object.
chart::ChainedDialogOpener& testerOpener() {
  static chart::ChainedDialogOpener o(chart::DialogKind::SystemTester,
                                      [](Chart& chart, VObject*) -> chart::AnalysisDialog* {
                                        // The chart receives only the handle. The dialog is held
                                        // by no one else and ends through its own free().
                                        return (new SystemTesterDlg(&chart, 0))->handle();
                                      });
  return o;
}

}  // namespace

void installTester() {
  testerOpener().install();
}

void uninstallTester() {
  testerOpener().uninstall();
}

}  // namespace systest
