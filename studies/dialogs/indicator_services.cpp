/*
 * Carries out what indicator plots ask for outside the chart: reference lines, colour and style
 * rotation, and the dialogs that edit their numbers. Each dialog method copies the caller's record
 * into a local block and constructs the dialog, which runs to its end before the block is read,
 * then copies the values back only if the block was accepted. A cancelled dialog therefore leaves
 * the record as it was and returns 0. One object without fields of its own serves every caller.
 */
#include "studies/dialogs/indicator_services.h"

#include "platform/vcl/vobject.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "studies/dialogs/oscillator_dlgs.h"
#include "studies/dialogs/param_dlg.h"
#include "studies/dialogs/plot_style.h"
#include "studies/dialogs/stochastic_dlg.h"
#include "studies/dialogs/zigzag_dlg.h"
#include "studies/drawing/trendline.h"

namespace studies {

namespace {

// Hands the dialog's texts to the plot's check and says why it refused.
class CheckRunner : public VObject {
 public:
  CheckRunner(const chart::IndicatorServices::Check& check, std::string caption, size_t rows)
      : check_(check), caption_(std::move(caption)), rows_(rows) {}
  // A result of 1 lets the dialog accept the values, 0 keeps them from being accepted. The check
  // answers 0 for good values, otherwise the id of the text to show.
  int16_t validate(VString* values, int32_t) {
    std::vector<std::string> texts;
    for (size_t i = 0; i < rows_; ++i) texts.emplace_back(values[i].str().c_str());
    const uint32_t message = check_(texts);
    if (message == 0) return 1;
    MsgBox box(48, nullptr, nullptr, caption_.c_str(), app::idText(message).c_str());
    return 0;
  }

 private:
  // A reference, not a copy: the caller's check must outlive the runner, as it does while
  // askValues is running.
  const chart::IndicatorServices::Check& check_;
  std::string caption_;
  size_t rows_;
};

class Services : public chart::IndicatorServices {
 public:
  // Both ends get the same value, which makes the line horizontal. No pointer to it is kept here,
  // so the caller has to place or free it.
  Plot* makeReferenceLine(const Date& first, const Date& last, float value, COLORREF color,
                          COLORREF color2) override {
    auto* line = new TrendLine(first, value, last, value, color, color2);
    line->setProjection(3, 0);
    line->scaleMode = 2;
    return line;
  }
  // The leading :: picks the global function; without it the method would call itself without end,
  // as would the two below.
  COLORREF companionColor(COLORREF color) override { return ::companionColor(color); }
  COLORREF nextPlotColor(COLORREF color) override { return ::nextPlotColor(color); }
  int32_t nextLineStyle(int32_t style) override { return ::nextLineStyle(style); }

  int16_t askValues(VWindow* parent, const std::string& title, std::vector<chart::ValueRow>& rows,
                    const std::string& messageCaption, const Check& check) override {
    ParamDlgStrings block;
    block.title = title.c_str();
    for (size_t i = 0; i < rows.size() && i < size_t(ParamDlgStrings::kRows); ++i) {
      block.prompts[i] = rows[i].prompt.c_str();
      block.values[i] = rows[i].text.c_str();
    }
    // Declared before the dialog because the dialog calls it back while it runs.
    CheckRunner runner(check, messageCaption, rows.size());
    { ParamDlg dialog(parent, &block, &runner, VMethod(&CheckRunner::validate), 1, 0); }
    if (!block.accepted) return 0;
    for (size_t i = 0; i < rows.size() && i < size_t(ParamDlgStrings::kRows); ++i)
      rows[i].text = block.values[i].str().c_str();
    return 1;
  }

  // Sets r.accepted to 1 on OK but leaves it alone on cancel, so the returned value is what tells
  // the two apart.
  int16_t askOscillator(VWindow* parent, chart::OscillatorRecord& r) override {
    PriceOscillatorParams p;
    p.firstPeriod = r.shortPeriods;
    p.secondPeriod = r.longPeriods;
    p.calculationMethod = r.units;
    p.averagingMethod = r.method;
    p.title = r.title.c_str();
    p.security = r.security;
    { IdlgPvoDlg dialog(parent, &p); }
    if (!p.accepted) return 0;
    r.shortPeriods = p.firstPeriod;
    r.longPeriods = p.secondPeriod;
    r.units = p.calculationMethod;
    r.method = p.averagingMethod;
    r.accepted = 1;
    return 1;
  }

  int16_t askStochastic(VWindow* parent, chart::StochasticRecord& r) override {
    StochasticParams p;
    p.kPeriods = r.kPeriods;
    p.dPeriods = r.dPeriods;
    p.slowingPeriods = r.slowingPeriods;
    p.method = r.method;
    p.title = r.title.c_str();
    p.security = r.security;
    { IdlgStochasticDlg dialog(parent, &p); }
    if (!p.accepted) return 0;
    r.kPeriods = p.kPeriods;
    r.dPeriods = p.dPeriods;
    r.slowingPeriods = p.slowingPeriods;
    r.method = p.method;
    r.accepted = 1;
    return 1;
  }

  int16_t askZigzag(VWindow* parent, chart::ZigzagRecord& r) override {
    ZigzagSettings z;
    z.amount = r.amount;
    // Anything but 1 goes in as 2, so units 0 comes back as 2 if the user accepts without changing
    // it.
    z.method = r.units == 1 ? 1 : 2;
    z.callerValue = r.third;
    z.title = r.title.c_str();
    { Zigzag dialog(parent, &z); }
    if (!z.accepted) return 0;
    r.amount = z.amount;
    r.units = z.method;
    r.third = z.callerValue;
    r.accepted = 1;
    return 1;
  }

  int32_t chooseDirectional(VWindow* parent) override {
    // Stays 0 when the dialog ends without storing a choice.
    int32_t kind = 0;
    { IdlgIdmDlg dialog(parent, &kind); }
    return kind;
  }
};

}  // namespace

chart::IndicatorServices& indicatorServices() {
  // Built at the first call and kept until the program ends, so the returned reference can be
  // held.
  static Services services;
  return services;
}

}  // namespace studies
