/*
 * Runs the grid settings as one modal session inside the constructor: it builds the controls,
 * fills them from the caller's variables and returns once the dialog has ended. The caller's
 * pointers are kept and written through by OK and Cancel, so the variables must outlive the
 * dialog. Chart code reaches it through the runner at the end, which turns the outcome into a
 * bool.
 */
#include "studies/dialogs/grid_dlg.h"

#include "platform/vclwin/vnotifier.h"
#include "platform/win32/msgbox.h"
#include "shell/program_settings.h"

VCL_REGISTER(GridDlg, VDialog);

GridDlg::GridDlg() = default;

GridDlg::GridDlg(VWindow* parent, int16_t* gridShown, int16_t* horizontal, int16_t* vertical, int16_t* demarcation,
                 int32_t* lineStyle, int16_t* accepted)
    : gridShown_(gridShown),
      horizontal_(horizontal),
      vertical_(vertical),
      demarcation_(demarcation),
      accepted_(accepted),
      lineStyle_(lineStyle) {
  if (notifier) notifier->beginWait();
  buildFromTemplate(platform::res::ResName(kTemplate), parent);
  display_ = std::make_unique<VExclusiveGroup>(kDisplayGroup, this);
  hidden_ = std::make_unique<VRadioButton>(kHidden, this);
  shown_ = std::make_unique<VRadioButton>(kShown, this);
  // The order of adding gives the index that select takes: shown 0, hidden 1, and below coarse 0,
  // fine 1, solid 2, which are also the stored style codes.
  display_->addButton(shown_.get());
  display_->addButton(hidden_.get());
  style_ = std::make_unique<VExclusiveGroup>(kStyleGroup, this);
  solid_ = std::make_unique<VRadioButton>(kSolid, this);
  fine_ = std::make_unique<VRadioButton>(kFine, this);
  coarse_ = std::make_unique<VRadioButton>(kCoarse, this);
  style_->addButton(coarse_.get());
  style_->addButton(fine_.get());
  style_->addButton(solid_.get());
  verticalBox_ = std::make_unique<VCheckBox>(kVertical, this);
  horizontalBox_ = std::make_unique<VCheckBox>(kHorizontal, this);
  demarcationBox_ = std::make_unique<VCheckBox>(kDemarcation, this);
  defaultBox_ = std::make_unique<VCheckBox>(kMakeDefault, this);
  okButton_ = std::make_unique<VPushButton>(IDOK, this);
  okButton_->setDefault();
  cancelButton_ = std::make_unique<VPushButton>(IDCANCEL, this);
  helpButton_ = std::make_unique<VPushButton>(kHelpButton, this);
  okButton_->uponClick(this, &GridDlg::ok);
  cancelButton_->uponClick(this, &GridDlg::cancel);
  helpButton_->uponClick(this, &studies::ChartDialog::helpClicked);

  display_->select(gridShown_ && *gridShown_ ? 0 : 1);
  const int32_t style = lineStyle_ ? *lineStyle_ : -1;
  // A style such as 7, or a null pointer, becomes -1 and leaves the three style buttons unchosen.
  style_->select(style >= 0 && style <= 2 ? style : -1);
  verticalBox_->check(vertical_ && *vertical_);
  horizontalBox_->check(horizontal_ && *horizontal_);
  demarcationBox_->check(demarcation_ && *demarcation_);
  defaultBox_->check(false);
  if (notifier) notifier->endWait();
  // Without the first variable the dialog is built but not run.
  if (!gridShown_) return;
  studies::alignToMainFrame(this);
  modal();
}

GridDlg::~GridDlg() = default;

int32_t GridDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return kHelpContext;
}

bool GridDlg::ok(VButton*) {
  // One missing pointer turns OK into Cancel before anything is written, so the caller does not
  // get half a set of changes.
  if (!gridShown_ || !horizontal_ || !vertical_ || !demarcation_ || !lineStyle_) return cancel(nullptr);
  *vertical_ = verticalBox_->isChecked() ? 1 : 0;
  *horizontal_ = horizontalBox_->isChecked() ? 1 : 0;
  *demarcation_ = demarcationBox_->isChecked() ? 1 : 0;
  // With no style button chosen the caller's value stays: 7 in, 7 out.
  if (coarse_->isChecked()) *lineStyle_ = 0;
  else if (fine_->isChecked()) *lineStyle_ = 1;
  else if (solid_->isChecked()) *lineStyle_ = 2;
  *gridShown_ = shown_->isChecked() ? 1 : 0;
  if (defaultBox_->isChecked()) {
    // The same places new charts read their grid from.
    appSettingsArchive.gridKind[0] = *lineStyle_;
    appSettingsArchive.gridFlags[0] = *gridShown_;
    // The defaults hold vertical before horizontal, the reverse of the constructor's parameters.
    appSettingsArchive.gridFlags[1] = *vertical_;
    appSettingsArchive.gridFlags[2] = *horizontal_;
    appSettingsArchive.gridFlag4 = *demarcation_;
  }
  if (accepted_) *accepted_ = 1;
  setModalResult(1);
  return endModal();
}

bool GridDlg::cancel(VButton*) {
  if (accepted_) *accepted_ = 0;
  setModalResult(0);
  return endModal();
}

namespace studies {

namespace {

class Runner : public chart::GridDialogRunner {
 public:
  bool run(VWindow* owner, chart::GridChoice& c) override {
    // The constructor returns only when the modal run is over, so accepted and the choice are
    // settled when the inner block ends.
    int16_t accepted = 1;
    { GridDlg dialog(owner, &c.showGrid, &c.showHorizontalGrid, &c.showVerticalGrid, &c.showDemarcationGrid,
                     &c.gridStyle, &accepted); }
    return accepted != 0;
  }
};

}  // namespace

chart::GridDialogRunner& gridDialogRunner() {
  static Runner runner;
  return runner;
}

}  // namespace studies
