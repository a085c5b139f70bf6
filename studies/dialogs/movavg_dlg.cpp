/*
 * Adds moving averages, envelopes and Bollinger bands to a chart from a modeless dialog that stays
 * open after OK. A source (a security or a plot of the target pane), its field, the method,
 * periods and kind are gathered by the list and edit handlers; makePlot turns them into a plot and
 * apply puts it into the target pane or a new one. setPlot sets source and target from an item of
 * the chart. The choices are also kept in values shared by all these dialogs, which the next one
 * starts from. updateValid has to follow a change of source or periods, because apply does nothing
 * while OK is disabled.
 */
#include "studies/dialogs/movavg_dlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "chart/chart_defaults.h"
#include "chart/arrayplot.h"
#include "chart/chart.h"
#include "chart/composite.h"
#include "chart/graphwindow.h"
#include "chart/indicator_plot.h"
#include "chart/plot.h"
#include "chart/price.h"
#include "chart/securityplot.h"
#include "platform/mfcwin/afx_misc.h"
#include "secdb/security.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/windows/infoline.h"
#include "studies/drawing/trendline.h"

namespace {

// Shared by every moving-average dialog while the program runs.
struct Remembered {
  int32_t periods = 30;
  int method = 0;
  // The method row in use before Bollinger bands forced the simple one; meaningful only while
  // bandsChosen is set.
  int methodBeforeBands = 0;
  int kindRow = 0;  // in the kind list: average, envelopes, Bollinger bands
  float shift = 0.0f;
  float envelope = 5.0f;
  float deviation = 2.0f;
  int32_t offsets[3] = {0, 0, 0};  // by kind: average, Bollinger bands, envelopes
  // Bollinger bands are chosen: the method shown is forced to simple and
  // methodBeforeBands comes back when they are left, in any dialog.
  bool bandsChosen = false;
};
Remembered g_remembered;
// Builds the plain averages. While it is null makePlot has no average to return, though bands
// still work.
MovAvgDlg::AverageMaker g_maker = nullptr;
// The dialogs that have a window, not owned here. The constructor adds each one and the destructor
// takes it out, so openOn never meets a destroyed dialog.
std::vector<MovAvgDlg*> g_open;

// Letters and names run in the same order, since the row chosen in the method list indexes both.
constexpr char kMethods[] = {'S', 'E', 'W'};
const char* const kMethodNames[] = {"Simple", "Exponential", "Weighted"};
const char* const kKindNames[] = {"Moving average", "Envelopes", "Bollinger bands"};
// Kind-list row to kind, and back.
constexpr int kKindOfRow[] = {MovAvgDlg::kAverage, MovAvgDlg::kEnvelopes, MovAvgDlg::kBollinger};

// The fields a security offers, in list order, and a price plot's.
constexpr char kSecurityFields[] = {'C', 'H', 'L', 'O', 'V', 'I'};
// Without 'V', row 4 is 'I' here but 'V' for a security. A row number therefore means nothing once
// the kind of source changes.
constexpr char kPriceFields[] = {'C', 'H', 'L', 'O', 'I'};



// The leading decimal number of a text ("12abc" is 12).
int32_t leadingInt(const std::string& text) {
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int64_t n = 0;
  // Capped at each digit, so a long number cannot overflow: "99999999999" gives 2147483647. A text
  // without digits gives 0, and "-7x" gives -7.
  for (; *p >= '0' && *p <= '9'; ++p) n = std::min<int64_t>(n * 10 + (*p - '0'), INT32_MAX);
  return int32_t(negative ? -n : n);
}

std::string editText(VEditBox* edit) { return edit ? std::string(edit->getText().gets()) : std::string(); }

}  // namespace


VCL_REGISTER(MovAvgDlg, VDialog);

// Returns the former maker, so a caller can put it back later.
MovAvgDlg::AverageMaker MovAvgDlg::setAverageMaker(AverageMaker maker) { return std::exchange(g_maker, maker); }

chart::AnalysisDialog* MovAvgDlg::link() const { return link_.get(); }

MovAvgDlg* MovAvgDlg::openOn(const Chart* chart) {
  for (MovAvgDlg* d : g_open)
    if (d->chart_ == chart) return d;
  return nullptr;
}

void MovAvgDlg::resetRemembered() { g_remembered = Remembered{}; }

MovAvgDlg::MovAvgDlg() = default;

// The order matters: controls come first, then their handlers, then setPlot, which fills the
// source, pane and field lists, and last the remembered method, kind and periods. The style bar
// follows, and the dialog is shown only when complete.
MovAvgDlg::MovAvgDlg(Chart* chart, VObject* selection)
    : chart_(chart), link_(std::make_unique<studies::PlotDialogLink<MovAvgDlg>>(this)) {
  g_open.push_back(this);
  // Also the first row of the plots in the source list, which stand after the securities.
  securityCount_ = chart_ ? int(chart_->getSecurities().size()) : 0;
  buildFromTemplate(platform::res::ResName(kTemplate), chart);
  putText("Moving Average");
  sources_ = std::make_unique<VComboBox>(kSourceList, this);
  panes_ = std::make_unique<VComboBox>(kPaneList, this);
  fields_ = std::make_unique<VComboBox>(kFieldList, this);
  kinds_ = std::make_unique<VComboBox>(kKindList, this);
  methods_ = std::make_unique<VComboBox>(kMethodList, this);
  periodsEdit_ = std::make_unique<VEditLine>(kPeriodsEdit, this);
  valueEdit_ = std::make_unique<VEditLine>(kValueEdit, this);
  offsetEdit_ = std::make_unique<VEditLine>(kOffsetEdit, this);
  valueLabel_ = std::make_unique<VTextBox>(kValueLabel, this);
  overlay_ = std::make_unique<VCheckBox>(kOverlayBox, this);
  ok_ = std::make_unique<VPushButton>(IDOK, this);
  cancel_ = std::make_unique<VPushButton>(IDCANCEL, this);
  help_ = std::make_unique<VPushButton>(kHelpButton, this);
  ok_->setDefault();
  studies::alignToMainFrame(this);

  periodsEdit_->uponChange(this, &MovAvgDlg::periodsChanged);
  valueEdit_->uponChange(this, &MovAvgDlg::valueChanged);
  offsetEdit_->uponChange(this, &MovAvgDlg::offsetChanged);
  methods_->uponChange(this, &MovAvgDlg::methodSelected);
  fields_->uponChange(this, &MovAvgDlg::fieldSelected);
  sources_->uponChange(this, &MovAvgDlg::sourceSelected);
  panes_->uponChange(this, &MovAvgDlg::paneSelected);
  kinds_->uponChange(this, &MovAvgDlg::kindSelected);
  ok_->uponClick(this, &MovAvgDlg::okClicked);
  cancel_->uponClick(this, &MovAvgDlg::cancelClicked);
  help_->uponClick(this, &studies::ChartDialog::helpClicked);

  // A trend line is never the source; without a selection the chart's
  // first price plot is.
  if (auto* plot = dynamic_cast<Plot*>(selection); plot && dynamic_cast<TrendLine*>(plot)) {
    if (GraphWindow* pane = plot->getGraphWindow()) pane->setPlotsSelected(0, 0);
    if (chart_) chart_->setSelection(nullptr, 0);
    selection = nullptr;
  }
  // Takes the first price plot in pane order. If there is none the selection stays null, and
  // setPlot falls back to the first security without a target pane.
  if (!selection && chart_) {
    for (GraphWindow* pane : chart_->getGraphWindows()) {
      auto it = std::find_if(pane->getPlots().begin(), pane->getPlots().end(),
                             [](Plot* p) { return dynamic_cast<Price*>(p) != nullptr; });
      if (it == pane->getPlots().end()) continue;
      pane->drawPlot(*it, nullptr);
      chart_->setSelection(*it, 0);
      selection = *it;
      break;
    }
  }
  setPlot(selection);

  // periodsChanged remembers whatever was typed, even 0 or a negative number, so an unusable value
  // from an earlier dialog is replaced here.
  if (g_remembered.periods < 1) g_remembered.periods = 30;
  periodsEdit_->putText(std::to_string(g_remembered.periods).c_str());
  methods_->clearList();
  for (const char* name : kMethodNames) methods_->appendString(name);
  selectMethod(g_remembered.method);
  kinds_->enable(true);
  kinds_->clearList();
  for (const char* name : kKindNames) kinds_->appendString(name);
  kinds_->selectItem(g_remembered.kindRow);
  // If an earlier dialog left Bollinger bands chosen, bandsChosen is still set and the saved
  // earlier method is not overwritten by the forced simple one.
  selectKind(g_remembered.kindRow);
  // Called outright so that periods_ and the OK button match the text without relying on putText
  // to notify.
  periodsChanged(periodsEdit_.get());

  styleBar_ = std::make_unique<PlotStyleBar>(this);
  styleBar_->buildMovAvgBar(chart::currentDefaults().movingAverageColor);
  show();
}

// The chart is told last, while link_ still exists, because members are destroyed only after this
// body. The chart must therefore outlive the dialog; one made by the default constructor has
// neither and tells no one.
MovAvgDlg::~MovAvgDlg() {
  g_open.erase(std::remove(g_open.begin(), g_open.end(), this), g_open.end());
  dropOwnedPrice();
  styleBar_.reset();
  if (chart_ && link_) chart_->movAvgDialogClosed();
}

// ----- Source, panes and fields ----------------------------------------------------------------

int MovAvgDlg::paneNumber(GraphWindow* pane) const { return studies::paneNumber(chart_, pane); }

// Frees the price plot made by apply. sourcePlot_ may point to the same object and is cleared
// first, so it never dangles; a second call does nothing.
void MovAvgDlg::dropOwnedPrice() {
  if (!ownedPrice_) return;
  if (sourcePlot_ == ownedPrice_) sourcePlot_ = nullptr;
  std::exchange(ownedPrice_, nullptr)->free();
}

void MovAvgDlg::firstSecurityAsSource() {
  dropOwnedPrice();
  source_ = Source::Security;
  securityIndex_ = 0;
}

// Null when the chart has no such security, which happens for index 0 on an empty chart.
Security* MovAvgDlg::sourceSecurity() const {
  if (!chart_) return nullptr;
  const auto& list = chart_->getSecurities();
  if (source_ == Source::Security)
    return securityIndex_ >= 0 && size_t(securityIndex_) < list.size() ? list[size_t(securityIndex_)] : nullptr;
  return sourcePlot_ ? sourcePlot_->getSecurity() : nullptr;
}

// A plot becomes source and gives its pane as target; a pane becomes target with the first
// security as source. Anything else, trend lines and null included, leaves no target and the first
// security as source.
bool MovAvgDlg::setPlot(VObject* item) {
  auto* plot = dynamic_cast<Plot*>(item);
  auto* pane = dynamic_cast<GraphWindow*>(item);
  if (plot && !dynamic_cast<TrendLine*>(plot)) {
    dropOwnedPrice();
    source_ = Source::Plot;
    sourcePlot_ = plot;
    target_ = plot->getGraphWindow();
    paneIndex_ = paneNumber(target_);
  } else if (pane) {
    firstSecurityAsSource();
    target_ = pane;
    paneIndex_ = paneNumber(pane);
    // Set although the source is a security: fillSourceList lists the pane's plots only when this
    // is not null.
    sourcePlot_ = pane->getPlots().empty() ? nullptr : pane->getPlots().front();
  } else {
    firstSecurityAsSource();
    target_ = nullptr;
    sourcePlot_ = nullptr;
    paneIndex_ = 0;
  }
  // A dialog made without controls has no lists to fill.
  if (!sources_) return true;
  fillSourceList();
  fillPaneList();
  selectField(0);
  updateValid();
  return true;
}

// Rows are the securities, then the pane's usable plots, then the entry for adding a security.
// With 2 securities and 3 plots these are rows 0 to 1, 2 to 4, and 5. sourceSelected decodes rows
// the same way, so securityCount_ must equal the number of securities listed.
void MovAvgDlg::fillSourceList() {
  sources_->clearList();
  sourceEntries_.clear();
  const std::vector<Security*> none;
  const auto& list = chart_ ? chart_->getSecurities() : none;
  // A null security still gets an empty row, which keeps row numbers equal to security indexes.
  for (Security* s : list) sources_->appendString(s ? s->name.gets() : "");
  const bool listsPlots = target_ && sourcePlot_;
  if (listsPlots) {
    // A plot of another type gets neither a row nor an entry in sourceEntries_, so the two stay
    // aligned.
    for (Plot* p : target_->getPlots()) {
      std::string label;
      if (dynamic_cast<AveragePlot*>(p))
        label = p->getTitle(0).gets();
      else if (auto* price = dynamic_cast<Price*>(p))
        label = price->getTitle(1).gets();
      else if (auto* array = dynamic_cast<ArrayPlot*>(p))
        label = array->getLabel().gets();
      else
        continue;
      sources_->appendString(label.c_str());
      sourceEntries_.push_back(p);
    }
  }
  // The entry is left out when the chart's first security is in tick mode; an empty chart has it.
  hasAddSecurity_ = list.empty() || !list.front() || !list.front()->isTickMode();
  if (hasAddSecurity_) sources_->appendString(app::idText(kIdsAddSecurity).c_str());
  if (!listsPlots && source_ != Source::Security) {
    // Securities only: the first is the source.
    firstSecurityAsSource();
    fieldIndex_ = 0;
  }
  fillFieldList();
  showSourceEntry();
}

void MovAvgDlg::showSourceEntry() {
  if (source_ == Source::Security) {
    sources_->selectItem(securityIndex_);
    return;
  }
  // A plot at position 1 of the entries with 2 securities is row 3. A source that is not listed
  // shows row 0.
  auto it = std::find(sourceEntries_.begin(), sourceEntries_.end(), sourcePlot_);
  sources_->selectItem(it == sourceEntries_.end() ? 0 : securityCount_ + int(it - sourceEntries_.begin()));
}

// Offers six fields for a security, five for a price plot and at most one for other plots; a type
// not handled here leaves the list empty. The closing selectField turns a row that no longer fits
// into 0.
void MovAvgDlg::fillFieldList() {
  fields_->enable(true);
  fields_->clearList();
  Plot* p = source_ == Source::Security ? nullptr : sourcePlot_;
  if (source_ == Source::Security) {
    for (char f : kSecurityFields) fields_->appendString(app::idText(studies::fieldTextId(f)).c_str());
  } else if (dynamic_cast<Price*>(p)) {
    for (char f : kPriceFields) fields_->appendString(app::idText(studies::fieldTextId(f)).c_str());
  } else if (auto* s = dynamic_cast<SecurityPlot*>(p)) {
    if (s->fieldLetter == 'V' || s->fieldLetter == 'I')
      fields_->appendString(app::idText(studies::fieldTextId(s->fieldLetter)).c_str());
  } else if (dynamic_cast<AveragePlot*>(p)) {
    fields_->appendString(app::idText(kIdsAverageField).c_str());
  } else if (auto* c = dynamic_cast<CompositePlot*>(p); c && dynamic_cast<ArrayPlot*>(c->getCurrentMember())) {
    fields_->appendString(app::idText(kIdsLineField).c_str());
  }
  fields_->selectItem(fieldIndex_);
  selectField(fieldIndex_);
}

void MovAvgDlg::selectField(int index) {
  if (source_ == Source::None) return;
  Plot* p = source_ == Source::Security ? nullptr : sourcePlot_;
  if (source_ == Source::Security) {
    // A row left over from another source may be too high, so it falls back to the first field,
    // the close.
    if (index < 0 || index > 5) index = 0;
    field_ = kSecurityFields[index];
  } else if (dynamic_cast<Price*>(p)) {
    if (index < 0 || index > 4) index = 0;
    field_ = kPriceFields[index];
  } else {
    // There is nothing to choose among for these plots: the letter follows from the plot and the
    // row is always 0.
    if (auto* s = dynamic_cast<SecurityPlot*>(p))
      field_ = s->fieldLetter;
    else if (dynamic_cast<AveragePlot*>(p))
      field_ = 'M';
    else
      field_ = '?';
    index = 0;
  }
  fields_->selectItem(index);
  fieldIndex_ = index;
  updateValid();
}

void MovAvgDlg::fillPaneList() {
  studies::fillPaneList(*panes_, chart_, paneIndex_);
}

void MovAvgDlg::unhighlightTarget() { studies::unhighlight(chart_, target_); }

void MovAvgDlg::updateValid() {
  // Both period limits are exclusive. A chart with securities is enough for a source, since apply
  // can make the price plot it needs.
  valid_ = (sourcePlot_ || securityCount_ > 0) && periods_ > 0 && periods_ < kPeriodLimit;
  if (ok_) ok_->enable(valid_);
}

// ----- Handlers --------------------------------------------------------------------------------

bool MovAvgDlg::sourceSelected(VComboBox* list) {
  const int index = list ? list->selectedItem() : -1;
  if (index < 0) return true;
  const int plots = int(sourceEntries_.size());
  // The row just past the securities and plots is the add entry, not a source.
  if (hasAddSecurity_ && index == securityCount_ + plots) {
    const std::string title = app::idText(kIdsAddSecurityTitle);
    if (chart_ && studies::chooseSecurity(*chart_, title)) {
      // The count must grow before the refill, as it decides where the plot rows start. The last
      // security row is then selected and handled by a second call, which ends in the security
      // branch below.
      securityCount_ = int(chart_->getSecurities().size());
      fillSourceList();
      sources_->selectItem(securityCount_ - 1);
      sourceSelected(sources_.get());
    } else {
      // Nothing was added, so the list goes back from the add entry to the source still in use.
      showSourceEntry();
    }
    return true;
  }
  if (index < securityCount_) {
    if (source_ == Source::Security && index == securityIndex_) return true;
    if (target_) target_->setPlotsSelected(0, 0);
    // Must come before the source changes, so that no price plot made for the former security
    // stays behind.
    dropOwnedPrice();
    source_ = Source::Security;
    securityIndex_ = index;
    sourcePlot_ = nullptr;
  } else {
    // With 2 securities, row 3 is entry 1.
    Plot* p = sourceEntries_[size_t(index - securityCount_)];
    if (source_ == Source::Plot && p == sourcePlot_) return true;
    if (!target_) return true;
    unhighlightTarget();
    dropOwnedPrice();
    source_ = Source::Plot;
    sourcePlot_ = p;
    target_->drawPlot(p, nullptr);
  }
  // Field rows differ between kinds of source, so each new source starts at its first field.
  fieldIndex_ = 0;
  fillFieldList();
  updateValid();
  return true;
}

bool MovAvgDlg::paneSelected(VComboBox* list) {
  const int index = list ? list->selectedItem() : 0;
  paneIndex_ = index;
  unhighlightTarget();
  const int n = chart_ ? int(chart_->getGraphWindows().size()) : 0;
  // Row 0 is a new pane at the top, rows 1 to n the chart's panes and the row after them a new
  // pane at the bottom. With 3 panes, row 2 is pane index 1, while rows 0 and 4 clear the target.
  if (index >= 1 && index <= n) {
    GraphWindow* pane = chart_->getGraphWindows()[size_t(index - 1)];
    chart_->setSelection(pane, 1);
    // setPlot makes the first security the source again, so it is skipped when the pane is already
    // the target and the chosen source survives.
    if (target_ != pane) setPlot(pane);
    pane->setSelected(1, 1, 0, 0);
  } else {
    target_ = nullptr;
  }
  return true;
}

bool MovAvgDlg::fieldSelected(VComboBox* list) {
  if (source_ == Source::None) return false;
  selectField(list ? list->selectedItem() : 0);
  return true;
}

// Besides the letter for the plot it stores the row for all dialogs, so a caller that needs the
// former method has to save it first.
void MovAvgDlg::selectMethod(int index) {
  if (index < 0 || index > 2) index = 0;
  method_ = kMethods[index];
  methods_->selectItem(index);
  g_remembered.method = index;
  updateValid();
}

bool MovAvgDlg::methodSelected(VComboBox* list) {
  selectMethod(list ? list->selectedItem() : 0);
  return true;
}

// Each kind has its own remembered value and offset. From weighted (row 2), choosing Bollinger
// bands saves 2 and forces simple (row 0); going on to envelopes brings row 2 back.
void MovAvgDlg::selectKind(int row) {
  if (row < 0 || row > 2) row = 0;
  const bool leavingBands = g_remembered.bandsChosen && row != 2;
  if (leavingBands) g_remembered.bandsChosen = false;
  g_remembered.kindRow = row;
  selectMethod(leavingBands ? g_remembered.methodBeforeBands : g_remembered.method);
  // Set before the edits get their texts, because valueChanged and offsetChanged store what they
  // read under the current kind.
  kind_ = kKindOfRow[row];
  if (kind_ == kAverage) {
    value_ = g_remembered.shift;
    valueLabel_->putText("Vert. Shift %:");
  } else if (kind_ == kEnvelopes) {
    value_ = g_remembered.envelope;
    valueLabel_->putText("Vert. Shift %:");
  } else {
    valueLabel_->putText("Deviation:");
    value_ = g_remembered.deviation;
    // Saved before selectMethod(0) overwrites it, and only on entering: choosing the bands again
    // must not save the forced simple method.
    if (!g_remembered.bandsChosen) g_remembered.methodBeforeBands = g_remembered.method;
    g_remembered.bandsChosen = true;
    selectMethod(0);
  }
  // Indexed by the kind, not by the list row; the two orders differ.
  offset_ = g_remembered.offsets[kind_];
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value_);
  valueEdit_->putText(text);
  offsetEdit_->putText(std::to_string(offset_).c_str());
}

bool MovAvgDlg::kindSelected(VComboBox* list) {
  selectKind(list ? list->selectedItem() : 0);
  return true;
}

bool MovAvgDlg::periodsChanged(VEditBox*) {
  periods_ = leadingInt(editText(periodsEdit_.get()));
  g_remembered.periods = periods_;
  updateValid();
  return true;
}

bool MovAvgDlg::valueChanged(VEditBox*) {
  // Reads the leading number, and text that is none gives 0.
  value_ = std::strtod(editText(valueEdit_.get()).c_str(), nullptr);
  if (kind_ == kAverage)
    g_remembered.shift = float(value_);
  else if (kind_ == kBollinger)
    g_remembered.deviation = float(value_);
  else
    g_remembered.envelope = float(value_);
  return true;
}

bool MovAvgDlg::offsetChanged(VEditBox*) {
  offset_ = leadingInt(editText(offsetEdit_.get()));
  g_remembered.offsets[kind_] = offset_;
  return true;
}

// ----- OK --------------------------------------------------------------------------------------

Plot* MovAvgDlg::makePlot() {
  const COLORREF color = styleBar_ ? styleBar_->color() : chart::currentDefaults().movingAverageColor;
  const int32_t style = styleBar_ ? styleBar_->lineStyle() : 0;
  // The condition covers the whole "or": without a style bar the flag is 1.
  const int32_t lineFlag = !styleBar_ || styleBar_->linePlot() ? 1 : 0;
  if (kind_ == kAverage) {
    // Null makes apply return 0 with nothing added to the chart.
    if (!g_maker) return nullptr;
    const char letter = dynamic_cast<CompositePlot*>(sourcePlot_) ? 'S' : field_;
    // An average takes its shift as a fraction, so a typed 2.5 percent is passed as 0.025, while
    // the bands below get the typed number itself. The second colour is the inverse within 24
    // bits: 0x0000FF gives 0xFFFF00.
    return g_maker(sourcePlot_, letter, method_, periods_, color, style, 1, ~color & 0xFFFFFF, float(value_ / 100.0),
                   offset_, lineFlag);
  }
  chart::BandChoice c;
  c.bandType = kind_ == kEnvelopes ? 2 : 1;
  c.periods = periods_;
  c.method = method_;
  c.field = field_;
  c.bandValue = float(value_);
  c.offset = offset_;
  c.source = sourcePlot_;
  c.linePattern = style;
  c.colorChosen = true;
  c.color = color;
  c.formSwitch = lineFlag;
  auto* plot = new IndicatorPlot(c);
  // Nothing else holds the refused plot yet, so it is freed here.
  if (!plot->isValid()) {
    plot->free();
    return nullptr;
  }
  return plot;
}

// Gives 0 when a plot could not be made or placed. The value 1 does not prove that one was added:
// it is also returned when OK is disabled or the choice cannot be used.
int16_t MovAvgDlg::apply() {
  if (!ok_ || !ok_->isEnabled()) return 1;
  CWaitCursor wait;
  if (!valid_ || !chart_) return 1;
  if (source_ == Source::Security) {
    // The security is read through a price plot of this dialog's own.
    dropOwnedPrice();
    Security* s = sourceSecurity();
    if (!s) return 1;
    const COLORREF color = styleBar_ ? styleBar_->color() : chart::currentDefaults().movingAverageColor;
    ownedPrice_ = new Price(s, color, styleBar_ ? styleBar_->lineStyle() : 0, 1, color);
    float low = 0.0f, high = 0.0f;
    // The new price plot is in no pane, so its vertical range is set here from its own data.
    ownedPrice_->getDataRange(&low, &high);
    ownedPrice_->setVerticalRange(low, high);
    sourcePlot_ = ownedPrice_;
  }
  if (!sourcePlot_) return 1;
  const int entries = panes_->count();
  // Without a target only the first and last rows make sense, as they ask for a new pane.
  if (!target_ && paneIndex_ != 0 && paneIndex_ != entries - 1) return 1;
  if (dynamic_cast<Price*>(sourcePlot_)) {
    Security* s = sourceSecurity();
    // Asked before the plot is built, so a security without volume, for example, gets a message
    // instead of an average of missing data.
    if (s && !studies::securityHasField(*s, field_)) {
      MsgBoxIds(MB_ICONSTOP | MB_OK, this, appTitleId, kIdsMissingField, std::string(s->name.gets()),
                app::idText(studies::fieldTextId(field_)));
      return 1;
    }
  }
  if (!dynamic_cast<Price*>(sourcePlot_) && !dynamic_cast<ArrayPlot*>(sourcePlot_) &&
      !dynamic_cast<AveragePlot*>(sourcePlot_) && !dynamic_cast<CompositePlot*>(sourcePlot_))
    return 1;
  Plot* plot = makePlot();
  if (!plot) return 0;
  lastAdded_ = plot;
  if (overlay_->isChecked()) plot->scaleMode = 0;

  int16_t added = 0;
  if (target_) {
    added = target_->addPlot(plot, 1, 0);
  } else {
    if (chart_->isPaneMaximized()) chart_->toggleMaximizedPane();
    GraphWindow* pane = nullptr;
    if (paneIndex_ == 0) {
      pane = chart_->addGraph(plot, 0, 1, -1, -1.0f);
      // The new pane is now the first one and so has row 1; row 0 would ask for yet another pane
      // at the next OK.
      paneIndex_ = 1;
    } else {
      pane = chart_->addGraph(plot, 1, 1, 500, -1.0f);
      // With 3 panes the list had 5 rows and the choice was row 4. After the refill row 4 is the
      // new pane itself, so the next plot joins it.
      paneIndex_ = entries - 1;
    }
    if (pane) {
      target_ = pane;
      // A pane alone is not success: the plot must also have ended up in it.
      added = plot->getGraphWindow() == pane ? 1 : 0;
    }
  }
  if (!target_ || !added) {
    lastAdded_ = nullptr;
    // Freed only when no pane holds it, since a pane would otherwise keep a pointer to a destroyed
    // plot.
    if (plot->getGraphWindow() == nullptr) plot->free();
    return 0;
  }
  // The new plot has copied what it needs of the security's price plot.
  if (source_ == Source::Security) dropOwnedPrice();
  // Refilled because a new pane shifts the rows of the pane list and the source list depends on
  // the target.
  fillSourceList();
  fillPaneList();
  updateValid();
  return 1;
}

// The result is not used: the dialog stays open whether or not a plot went in.
bool MovAvgDlg::okClicked(VButton*) {
  apply();
  return true;
}

bool MovAvgDlg::ok(VButton*) {
  apply();
  return true;
}

bool MovAvgDlg::cancelClicked(VButton*) { return cancel(nullptr); }

bool MovAvgDlg::cancel(VButton*) {
  // Done before free, which may destroy the dialog, so no member is touched after it.
  valid_ = false;
  free();
  return true;
}

// Closing the window takes the same way out as Cancel; plots already added stay in the chart.
bool MovAvgDlg::close() { return cancel(nullptr); }

bool MovAvgDlg::free() { return VWindow::free(); }

int32_t MovAvgDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return kHelpContext;
}
