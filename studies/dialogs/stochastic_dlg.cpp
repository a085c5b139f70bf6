/*
 * Builds the controls, fills them from the caller's block and runs the modal loop, all inside the
 * constructor, so the outcome is already in the block when construction returns. The three periods
 * keep one order (%K, %D, slowing) across labels, edit lines and value arrays, and one index links
 * them. okClicked checks the texts in several passes and writes to the block only after the last
 * one.
 */
#include "studies/dialogs/stochastic_dlg.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "filters/kadmos32.h"
#include "secdb/security.h"
#include "shell/msgbox.h"
#include "studies/dialogs/dialog_common.h"

VCL_REGISTER(IdlgStochasticDlg, VDialog);

namespace {

// Indexed like methods_ and like the order in which the buttons join group_: the constructor
// selects by this index and okClicked stores by it, so all three must change together.
constexpr char kMethods[3] = {'E', 'S', 'W'};

}  // namespace

IdlgStochasticDlg::IdlgStochasticDlg() = default;

IdlgStochasticDlg::IdlgStochasticDlg(VWindow* parent, StochasticParams* params)
    : studies::ChartDialog(VFrame::dialogUnits(38, 21, 238, 130), parent, kDefaultStyle, studies::dialogFont()) {
  putText("Stochastic Oscillator");
  // Each row holds the label's x, y, width and height, then the edit line's. The fractions match
  // whole units of the 238 by 130 dialog: a label width of 0.592437 * 238 is 141.
  static constexpr struct {
    const char* text;
    float lx, ly, lw, lh;
    float ex, ey, ew, eh;
  } kRows[3] = {
      {"Enter the number of periods in %K (days) :", 0.02521f, 0.038462f, 0.592437f, 0.115385f, 0.731092f, 0.023077f,
       0.243697f, 0.092308f},
      {"Enter the number of periods in %D (days) :", 0.02521f, 0.192308f, 0.592437f, 0.153846f, 0.731092f, 0.176923f,
       0.247899f, 0.092308f},
      {"Enter the number of periods in %D slowing (days) :", 0.02521f, 0.338462f, 0.697479f, 0.107692f, 0.731092f,
       0.330769f, 0.247899f, 0.092308f},
  };
  for (int i = 0; i < 3; ++i) {
    const auto& r = kRows[i];
    labels_[i] = std::make_unique<VTextBox>(VFrame::fractions(r.lx, r.ly, r.lw, r.lh), this, r.text);
    edits_[i] = std::make_unique<VEditLine>(VFrame::fractions(r.ex, r.ey, r.ew, r.eh), this);
  }
  group_ = std::make_unique<VExclusiveGroup>(VFrame::fractions(0.029412f, 0.5f, 0.953781f, 0.307692f), this,
                                             "Moving Average");
  methods_[0] = std::make_unique<VRadioButton>(VFrame::fractions(0.030837f, 0.410256f, 0.242291f, 0.384615f),
                                               group_.get(), "&Exponential");
  methods_[1] = std::make_unique<VRadioButton>(VFrame::fractions(0.348018f, 0.410256f, 0.211454f, 0.435897f),
                                               group_.get(), "&Simple");
  methods_[2] = std::make_unique<VRadioButton>(VFrame::fractions(0.713656f, 0.410256f, 0.215859f, 0.435897f),
                                               group_.get(), "&Weighted");
  for (auto& m : methods_) group_->addButton(m.get());
  ok_ = std::make_unique<VPushButton>(VFrame::fractions(0.180672f, 0.846154f, 0.168067f, 0.107692f), this, "OK", true);
  cancel_ = std::make_unique<VPushButton>(VFrame::fractions(0.415966f, 0.846154f, 0.168067f, 0.107692f), this,
                                          "Cancel");
  help_ = std::make_unique<VPushButton>(VFrame::fractions(0.65126f, 0.846154f, 0.168067f, 0.107692f), this, "&Help");
  setFontForControls(studies::dialogFont());

  params_ = params;
  // Returns before okClicked is attached, which is why that handler can use params_ without a null
  // test.
  if (!params_) return;
  if (params_->title && *params_->title) putText(params_->title);
  const int32_t values[3] = {params_->kPeriods, params_->dPeriods, params_->slowingPeriods};
  for (int i = 0; i < 3; ++i) edits_[i]->putText(std::to_string(values[i]).c_str());
  // A method other than the three letters selects no button here; if none is checked at OK, the
  // block keeps its method.
  for (int i = 0; i < 3; ++i)
    if (params_->method == kMethods[i]) group_->select(i);
  // Cleared before the dialog runs, so leaving by Cancel reports 0.
  params_->accepted = 0;
  // The handlers must be attached before modal(), which returns only once the dialog has ended.
  ok_->uponClick(this, &IdlgStochasticDlg::okClicked);
  cancel_->uponClick(this, &studies::ChartDialog::endClicked);
  help_->uponClick(this, &studies::ChartDialog::helpClicked);
  modal();
}

IdlgStochasticDlg::~IdlgStochasticDlg() = default;

// Returns true without ending the modal loop, so a check in okClicked can report its failure and
// leave in one statement.
bool IdlgStochasticDlg::refuse(uint32_t message, VWindow* focus) {
  const char* caption = params_ && params_->title ? params_->title : "";
  MsgBoxFormatId(0x30, this, caption, message);
  if (focus && focus->hwnd()) SetFocus(focus->hwnd());
  return true;
}

bool IdlgStochasticDlg::okClicked(VButton*) {
  std::string texts[3];
  // All three texts pass the digit check before any is converted, so a letter in the third field
  // is reported ahead of a 0 in the first.
  for (int i = 0; i < 3; ++i) {
    texts[i] = edits_[i]->getText().str();
    if (!ValidChar(texts[i].c_str(), "0123456789")) return refuse(kIdsNotANumber, edits_[i].get());
  }
  int32_t values[3];
  for (int i = 0; i < 3; ++i) {
    // An empty text that reaches this point converts to 0 and is refused as below 1.
    values[i] = static_cast<int32_t>(std::strtol(texts[i].c_str(), nullptr, 10));
    if (values[i] < 1) return refuse(kIdsBelowOne, edits_[i].get());
  }
  // Without a security the periods have no upper limit. With one, each period is compared on its
  // own, not their sum: for 100 records, 100 passes and 101 is refused.
  if (params_->security) {
    const int32_t records = params_->security->recordCount;
    if (records < 1) return refuse(kIdsNoRecords, this);
    for (int i = 0; i < 3; ++i)
      if (values[i] > records) return refuse(kIdsTooManyPeriods, edits_[i].get());
  }
  params_->kPeriods = values[0];
  params_->dPeriods = values[1];
  params_->slowingPeriods = values[2];
  for (int i = 0; i < 3; ++i)
    if (methods_[i]->isChecked()) {
      params_->method = kMethods[i];
      break;
    }
  params_->accepted = 1;
  setModalResult(1);
  return endModal();
}


