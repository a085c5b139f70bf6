// The indicator plot's parameter dialogs: which dialog each kind asks with,
// their rows and checks, and editing a plot's parameters afterwards.
#include <cstdio>

#include "chart/chart.h"
#include "chart/chartwindow.h"
#include "chart/graphwindow.h"
#include "chart/indicator_checks.h"
#include "chart/indicator_kinds.h"
#include "chart/indicator_plot.h"
#include "platform/vclwin/vnotifier.h"
#include "secdb/security.h"
#include "shell/app_dirs.h"
#include "shell/checked_format.h"
#include "shell/msgbox.h"

using namespace chart;

namespace {

// The overload follows the value's type, so format id and value must agree: an integer slot goes
// with the integer format, a float slot is widened to double for a decimal one.
std::string formatValue(uint32_t formatId, double v) {
  return app::fmt::formatArgs(app::idText(formatId), 64, v).text;
}
std::string formatValue(uint32_t formatId, int32_t v) {
  return app::fmt::formatArgs(app::idText(formatId), 64, v).text;
}

ValueRow row(uint32_t promptId, std::string text) { return ValueRow{app::idText(promptId), std::move(text)}; }

}  // namespace

// A single row for P0. The check itself writes the slot when the text passes, so nothing is copied
// after the dialog and the result only tells whether it was confirmed. The kind serves the title
// alone.
int16_t IndicatorPlot::askPeriods(VWindow* parent, int32_t kind) {
  IndicatorServices* services = indicatorServices();
  if (!services) return 0;
  std::vector<ValueRow> rows{row(kIdsPeriods, formatValue(kIdsIntegerFormat, slot(0)))};
  const std::string title = parameterTitle(kind, security ? std::string(security->name.str().c_str()) : "");
  const int32_t records = security ? security->recordCount : 0;
  // The check holds references to locals of this call, so askValues must be done with it by the
  // time it returns.
  return services->askValues(parent, title, rows, title, [&](const std::vector<std::string>& texts) {
    return runIndicatorCheck(IndicatorCheck::Periods, texts, records, *this);
  });
}

int16_t IndicatorPlot::runKindDialog(VWindow* parent) {
  IndicatorServices* services = indicatorServices();
  // Handed over before the services test, so bandDialog is reached even when no services are
  // installed.
  if (indicatorKind == 20 || indicatorKind == 42) return bandDialog();
  if (!services) return 0;
  const std::string sec = security ? std::string(security->name.str().c_str()) : "";
  const std::string title = parameterTitle(indicatorKind, sec);
  const int32_t records = security ? security->recordCount : 0;
  // Takes the rows by value because askValues needs a list it can write to. They must stand in the
  // order in which the chosen check reads its texts.
  auto values = [&](std::vector<ValueRow> rows, IndicatorCheck check) {
    return services->askValues(parent, title, rows, title, [&, check](const std::vector<std::string>& texts) {
      return runIndicatorCheck(check, texts, records, *this);
    });
  };
  switch (indicatorKind) {
    case 1: case 6: case 11: case 17: case 18: case 22: case 30: case 34:
    case 36: case 37: case 38: case 39: case 40:
      return askPeriods(parent, indicatorKind);
    case 3:
      // Without open interest the user gets a message and no dialog; the 0 makes setUp give up
      // before any line is made.
      if (!security || !security->hasOpenInterest) {
        const std::string text = app::fmt::formatArgs(app::idText(kIdsNeedsFormat), 512,
                                                      app::idText(kIdsHpiName)).text + app::idText(kIdsOpenInterest);
        MsgBox box(16, nullptr, parent, app::applicationTitle().c_str(), text.c_str());
        return 0;
      }
      return values({row(kIdsHpiFirst, formatValue(kIdsDecimalFormat, double(slotFloat(7)))),
                     row(kIdsHpiSecond, formatValue(kIdsDecimalFormat, double(slotFloat(8))))},
                    IndicatorCheck::TwoPositiveValues);
    case 8:
    case 10: {
      // The dialog works on a copy of the slots. They are written back only when the call
      // succeeded and the record is marked accepted, so a cancelled dialog leaves the old values.
      OscillatorRecord r{slot(0), slot(1), slot(5), slot(6), 0, title, security};
      if (!services->askOscillator(parent, r) || !r.accepted) return 0;
      setSlot(0, r.shortPeriods);
      setSlot(1, r.longPeriods);
      setSlot(5, r.units);
      setSlot(6, r.method);
      return 1;
    }
    case 9: {
      StochasticRecord r{slot(0), slot(1), slot(2), slot(5), 0, title, security};
      if (!services->askStochastic(parent, r) || !r.accepted) return 0;
      setSlot(0, r.kPeriods);
      setSlot(1, r.dPeriods);
      setSlot(2, r.slowingPeriods);
      // The method letter is in P5 here, where kinds 8 and 10 keep their units; computeStochastic
      // reads it from there.
      setSlot(5, r.method);
      return 1;
    }
    case 21: {
      const int32_t chosen = services->chooseDirectional(parent);
      // The plot's kind changes for good here. An answer outside 36 to 41 turns it into 0, and the
      // 0 returned below ends the set-up.
      indicatorKind = chosen >= 36 && chosen <= 41 ? chosen : 0;
      setSlot(0, 14);
      if (indicatorKind >= 36 && indicatorKind <= 40) return askPeriods(parent, indicatorKind);
      if (indicatorKind == 41) {
        // Starting values for the rows of kind 41. setCommission has to follow the change of kind,
        // since it copies to percent only when the kind is 41.
        setSlotFloat(7, 100.0f);
        setSlotFloat(8, 2500.0f);
        setCommission(kDefaultCommission);
        // Enters the switch again with kind 41, whose case opens the four-row dialog and does not
        // come back here.
        return runKindDialog(parent);
      }
      return 0;
    }
    case 25:
      return values({row(kIdsSarStep, formatValue(kIdsFloatFormat, double(slotFloat(7)))),
                     row(kIdsSarMaximum, formatValue(kIdsFloatFormat, double(slotFloat(8))))},
                    IndicatorCheck::SarValues);
    case 28:
      return values({row(kIdsPeriods, formatValue(kIdsIntegerFormat, slot(0))),
                     row(kIdsDeviations, formatValue(kIdsFloatFormat, double(slotFloat(7))))},
                    IndicatorCheck::PeriodsAndValue);
    case 29:
      return values({row(kIdsVolPeriods, formatValue(kIdsIntegerFormat, slot(0))),
                     row(kIdsVolRocPeriods, formatValue(kIdsIntegerFormat, slot(1)))},
                    IndicatorCheck::TwoPeriods);
    case 32: {
      ZigzagRecord r{slotFloat(7), slot(5), slot(6), 0, title, security};
      if (!services->askZigzag(parent, r) || !r.accepted) return 0;
      setSlotFloat(7, r.amount);
      setSlot(5, r.units);
      setSlot(6, r.third);
      return 1;
    }
    case 35:
      return values({row(kIdsFirstPeriods, formatValue(kIdsIntegerFormat, slot(0))),
                     row(kIdsSecondPeriods, formatValue(kIdsIntegerFormat, slot(1))),
                     row(kIdsThirdPeriods, formatValue(kIdsIntegerFormat, slot(2)))},
                    IndicatorCheck::ThreePeriods);
    case 41:
      return values({row(kIdsPeriods, formatValue(kIdsIntegerFormat, slot(0))),
                     row(kIdsBigPoint, formatValue(kIdsFloatFormat, double(slotFloat(7)))),
                     row(kIdsMargin, formatValue(kIdsFloatFormat, double(slotFloat(8)))),
                     row(kIdsCommission, formatValue(kIdsFloatFormat, double(commission_)))},
                    IndicatorCheck::PeriodsAndThreeValues);
    default:
      return 0;
  }
}

int16_t IndicatorPlot::editParameters() {
  if (indicatorKind == 20 || indicatorKind == 42) return ready = bandDialog();
  if (!hasParameters()) return ready = 0;
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  ready = runKindDialog(chart);
  if (ready == 1) {
    if (notifier) notifier->beginWait();
    // Two null dates ask for the whole series, as new parameters can change values anywhere in it.
    ready = recalculate(nullptr, nullptr);
    if (notifier) notifier->endWait();
    if (ready == 1 && graphWindow) {
      // The new values may span another range, so the pane's scale is fitted before the chart is
      // laid out again.
      graphWindow->fitVerticalRange(0, 1);
      if (chart) chart->relayout(0);
    }
  }
  return ready;
}
