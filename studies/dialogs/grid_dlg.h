#pragma once
// GridDlg: the grid settings of one chart on template 2017: grids shown or
// hidden, the line style (0 coarse dots, 1 fine dots, 2 solid), the
// vertical, horizontal and demarcation lines, and whether these become the
// defaults for new charts. It edits the caller's variables: OK writes all
// five (a style outside 0 to 2 opens with no choice and stays when none is
// chosen) and sets accepted to 1; Cancel writes nothing and sets it to 0.
// Hiding the grid keeps the three line flags as they are.
#include <cstdint>
#include <memory>

#include "chart/griddialog.h"
#include "platform/vcl/vclass.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "studies/dialogs/dialog_common.h"

VCL_SLOT(GridDlg);

class GridDlg : public studies::ChartDialog {
  VCL_CLASS(GridDlg)

 public:
  static constexpr int kTemplate = 2017;
  static constexpr int kDisplayGroup = 101, kHidden = 114, kShown = 115;
  static constexpr int kStyleGroup = 104, kSolid = 107, kFine = 106, kCoarse = 116;
  static constexpr int kVertical = 108, kHorizontal = 109, kDemarcation = 110, kMakeDefault = 112;
  static constexpr int kHelpButton = 9;
  static constexpr int32_t kHelpContext = 56330;

  GridDlg();  // the class registry's
  GridDlg(VWindow* parent, int16_t* gridShown, int16_t* horizontal, int16_t* vertical, int16_t* demarcation,
          int32_t* lineStyle, int16_t* accepted);
  ~GridDlg() override;

  bool ok(VButton* button) override;
  bool cancel(VButton* button) override;
  int32_t queryHelp(VString& helpFile) override;

 private:
  int16_t* gridShown_ = nullptr;
  int16_t* horizontal_ = nullptr;
  int16_t* vertical_ = nullptr;
  int16_t* demarcation_ = nullptr;
  int16_t* accepted_ = nullptr;
  int32_t* lineStyle_ = nullptr;
  std::unique_ptr<VExclusiveGroup> display_, style_;
  std::unique_ptr<VRadioButton> hidden_, shown_, solid_, fine_, coarse_;
  std::unique_ptr<VCheckBox> verticalBox_, horizontalBox_, demarcationBox_, defaultBox_;
  std::unique_ptr<VPushButton> okButton_, cancelButton_, helpButton_;
};

namespace studies {

// The chart window's Grid command runs GridDlg through this.
chart::GridDialogRunner& gridDialogRunner();

}  // namespace studies
