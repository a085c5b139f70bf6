#pragma once
// The point-and-figure plot's values dialog: the chart dialogs'
// PointfigureDlg in its plot mode, opened modeless on the plot's pane.
// Start-up installs the maker (pointfigure::setDialogMaker).
#include "analysis/plots/pointfigure.h"

class PointfigureDlg;
namespace studies {
struct PointFigureValues;
}

namespace pointfigure {

class ValuesDialogMaker : public DialogMaker {
 public:
  ValuesDialog* openValues(VWindow* owner, PointFigure* plot) override;
};
ValuesDialogMaker& valuesDialogMaker();
// The dialog open on the plot; null when none (or another maker's).
PointfigureDlg* dialogOf(const PointFigure* plot);

}  // namespace pointfigure
