/*
 * Links dialog openers into a chain: install() keeps the opener that setDialogOpener() hands back,
 * and open() and colorPalette() pass on to it whatever this link does not serve.
 */
#include "chart/chained_opener.h"

#include "platform/mfcwin/afx_misc.h"

namespace chart {

AnalysisDialog* ChainedDialogOpener::open(DialogKind kind, Chart& chart, VObject* item) {
  if (kind == kind_) return maker_(chart, item);
  if (previous_) return previous_->open(kind, chart, item);
  AfxMessageBox("This analysis dialog is not available yet.", MB_ICONINFORMATION);
  return nullptr;
}

void ChainedDialogOpener::colorPalette(Chart& chart, const COLORREF defaults[9], const COLORREF current[6]) {
  if (previous_)
    previous_->colorPalette(chart, defaults, current);
  else
    AfxMessageBox("The colour palette is not available yet.", MB_ICONINFORMATION);
}

void ChainedDialogOpener::install() {
  if (installed_) return;
  previous_ = setDialogOpener(this);
  installed_ = true;
}

void ChainedDialogOpener::uninstall() {
  if (!installed_) return;
  // An opener installed later stays in front: the global is changed only while it still names this
  // one.
  if (dialogOpener() == this) setDialogOpener(previous_);
  previous_ = nullptr;
  installed_ = false;
}

}  // namespace chart
