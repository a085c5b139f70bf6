// Plot Description and the Chart Analysis Expert: the help topic or the
// stored description of the selected plot, and one report of every custom
// formula plot of the chart, signal-marking ones first, with their panes,
// names and descriptions.
#include <cstdio>
#include <string>

#include "analysis/formula/formula_list.h"
#include "chart/chart.h"
#include "chart/chart_commands.h"
#include "chart/chartmdi.h"
#include "chart/composite.h"
#include "chart/graphwindow.h"
#include "chart/indicator_plot.h"
#include "chart/plot.h"
#include "chart/price.h"
#include "platform/mfcwin/afx_misc.h"
#include "platform/vcl/vcollection.h"
#include "platform/vclwin/vnotifier.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

namespace {

constexpr uint32_t kMovingAverageTopic = 53249;
constexpr UINT kIdsNoDescription = 5421;
constexpr UINT kIdsSignalEntry = 5559;
constexpr UINT kIdsSignalWhere = 5560;
constexpr UINT kIdsSystemWord = 5561;
constexpr UINT kIdsSignalWord = 5562;
constexpr UINT kIdsSignalKind = 5563;
constexpr UINT kIdsSystemKind = 5564;
constexpr UINT kIdsSeparator = 5565;
constexpr UINT kIdsNoFormulaPlots = 5567;
constexpr UINT kIdsFormulaEntry = 5568;
constexpr UINT kIdsReportTitle = 5569;
constexpr UINT kIdsLineBreak = 2150;
constexpr UINT kIdsReportNotThere = 7386;
constexpr const char* kDescriptionTemplate = "INDICATOR_DESC_DLG";

std::string text(UINT id) { return app::idText(id); }

// The stored description of a formula (empty when it has none or is no
// longer in its list), from the list the plot's kind names.
std::string storedDescription(FormulaList& list, bool systems, const std::string& name) {
  const bool wanted = systems ? list.kind() == FormulaList::SYSTEMS : list.kind() == FormulaList::FORMULAS;
  if (!wanted) {
    list.reset();
    if (systems) list.useSystemFile();
    else list.useFormulaFile();
  }
  if (name.empty()) return {};
  list.load();
  const int32_t i = list.indexOfName(name.c_str());
  if (i < 0) return {};
  const VString* d = list.descriptionAt(i);
  return d ? d->gets() : std::string();
}

bool marksSignals(const FormulaSignalPlot* f) { return f->tradingSystemSignals || f->markSignals; }

}  // namespace

void ChartMdi::OnUpdatePlotDescription(CCmdUI* ui) { ui->Enable(ready()); }

// Price, indicator and moving average plots lead to a help topic; a formula plot shows its stored
// description in a dialog. For other plots the command does nothing.
void ChartMdi::OnPlotDescription() {
  if (!chart || !chart->getSelection()) return;
  VObject* p = chart->getSelection();
  const char* helpFile = appSettingsArchive.helpFile.gets();
  if (auto* price = dynamic_cast<Price*>(p)) {
    if (notifier) notifier->executeHelp(this, helpFile, 1, static_cast<uint32_t>(price->getDescriptionId()));
    return;
  }
  if (auto* indicator = dynamic_cast<IndicatorPlot*>(p)) {
    if (notifier) notifier->executeHelp(this, helpFile, 1, static_cast<uint32_t>(indicator->getDescriptionId()));
    return;
  }
  if (dynamic_cast<AveragePlot*>(p)) {
    if (notifier) notifier->executeHelp(this, helpFile, 1, kMovingAverageTopic);
    return;
  }
  auto* formula = dynamic_cast<FormulaSignalPlot*>(p);
  if (!formula) return;
  const std::string name = formula->formulaListName();
  FormulaList list;
  // Systems and formulas are kept in separate lists, so the plot's kind must go along with the
  // name. An empty result covers both a name no longer found and a formula without text.
  const std::string description = storedDescription(list, formula->tradingSystemSignals != 0, name);
  if (description.empty()) {
    MsgBoxIds(0x50, this, appTitleId, kIdsNoDescription, name);
    return;
  }
  VOrdCollect lines;
  lines.add(new VString(description.c_str()));
  MsgDlgBoxList(this, platform::res::ResName(kDescriptionTemplate), &lines);
  // The collection holds a string made with new, which is freed here, after the dialog has
  // finished with it.
  lines.freeContents();
}

// Builds the whole text without showing it. It is empty only without a chart; a chart with no
// matching plots gives a sentence saying so.
std::string ChartMdi::chartAnalysisReport() {
  std::string report;
  if (!chart) return report;
  FormulaList list;
  list.useFormulaFile();
  int32_t n = 1;
  std::string separator;
  // Ends an entry whose heading was just added: the description and three line breaks, or a single
  // break when there is none. It also moves on the number and sets the separator, which is empty
  // for the first entry, so only later ones carry it.
  auto describe = [&](bool systems, const std::string& name) {
    const std::string d = storedDescription(list, systems, name);
    if (!d.empty()) {
      report += d;
      for (int i = 0; i < 3; ++i) report += text(kIdsLineBreak);
    } else {
      report += text(kIdsLineBreak);
    }
    separator = text(kIdsSeparator);
    ++n;
  };
  // First the plots that mark signals, then the other formula plots, each
  // pass over the panes in chart order.
  for (int pass = 0; pass < 2; ++pass) {
    // Starts again in each pass while n runs on. With signal plots in panes 1 and 3 and a plain
    // formula in pane 2, the entries are 1, 2 and 3 for panes 1, 3 and 2.
    int32_t pane = 1;
    for (GraphWindow* g : chart->getGraphWindows()) {
      for (Plot* p : g->getPlots()) {
        auto* f = dynamic_cast<FormulaSignalPlot*>(p);
        // Pass 0 drops plots that mark no signals and pass 1 drops those that do, so no plot is
        // listed twice. Composite studies are left out of both.
        if (!f || dynamic_cast<CompositeStudy*>(p) || marksSignals(f) != (pass == 0)) continue;
        const std::string name = f->formulaListName();
        if (pass == 0) {
          // A plot can mark signals without being a system; it then gets the signal wording and
          // its description comes from the formula list.
          const bool system = f->tradingSystemSignals != 0;
          const std::string a = text(system ? kIdsSystemWord : kIdsSignalWord);
          const std::string b = text(system ? kIdsSystemKind : kIdsSignalKind);
          report += app::formatMessage(text(kIdsSignalEntry), {app::fmt::arg(n), app::fmt::arg(separator),
                                                               app::fmt::arg(a), app::fmt::arg(name)});
          report += app::formatMessage(text(kIdsSignalWhere),
                                       {app::fmt::arg(a), app::fmt::arg(b), app::fmt::arg(pane)});
          describe(system, name);
        } else {
          report += app::formatMessage(text(kIdsFormulaEntry), {app::fmt::arg(n), app::fmt::arg(separator),
                                                                app::fmt::arg(name), app::fmt::arg(pane)});
          // A plot with system signals was taken in the first pass, so what is left belongs to the
          // formula list.
          describe(false, name);
        }
      }
      // Panes without a formula plot count too, so the number is the pane's place in the chart.
      ++pane;
    }
  }
  if (report.empty()) report = text(kIdsNoFormulaPlots);
  return report;
}

void ChartMdi::OnChartAnalysisExpert() {
  if (!chart) return;
  const std::string report = chartAnalysisReport();
  const chart::ReportWindowRunner& show = chart::reportWindowRunner();
  if (!show) {
    MsgBoxIds(MB_ICONINFORMATION, this, appTitleId, kIdsReportNotThere);
    return;
  }
  // The window gets the finished text, so later changes to the chart don't alter a report already
  // made.
  show(mainFrame, text(kIdsReportTitle), report);
}
