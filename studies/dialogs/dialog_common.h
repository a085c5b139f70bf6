#pragma once
// What the chart dialogs share: the program's dialog font (the main
// frame's bold "MS Sans Serif" 8 once the program installs it, else one of
// this library's own), the alignment of a dialog built in code over the main
// frame, the Help buttons' action and the small text helpers of their OK
// handlers.
#include <functional>
#include <string>

#include "platform/vcl/vstring.h"
#include "platform/vclwin/vdialog.h"
#include "platform/wincore/vfont.h"

class Chart;

namespace studies {

// The font of the dialogs built in code.
VFont* dialogFont();
// Where dialogFont comes from (the program: the main frame's bold font);
// null or a source answering null: this library's own. Returns the old one.
using DialogFontSource = VFont* (*)();
DialogFontSource setDialogFontSource(DialogFontSource source);

// Centres a dialog over the main frame's window (alignment code 18), or over
// the screen without one.
void alignToMainFrame(VWindow* dialog);

// The Help buttons: the notifier shows the help that the window's queryHelp
// names.
void showDialogHelp(VWindow* dialog);

// The base of the chart dialogs of the class library: freeing one deletes
// it, and the buttons share two actions.
class ChartDialog : public VDialog {
 public:
  using VDialog::VDialog;
  bool free() override;
  // Cancel (or Close): ends the modal run with the result set (0 unless set).
  bool endClicked(VButton* button);
  // Help: the help that the dialog's queryHelp names.
  bool helpClicked(VButton* button);
};

// The plot dialogs' add-security entry: adds a security to the chart, true
// when one was added (it is then the chart's last security). The chart's
// own selection dialog unless another chooser is installed (tests).
using SecurityChooser = std::function<bool(Chart& chart, const std::string& title)>;
SecurityChooser setSecurityChooser(SecurityChooser chooser);
bool chooseSecurity(Chart& chart, const std::string& title);

// Blanks (spaces and tabs) removed from both ends.
std::string trimBlanks(const std::string& text);
// Whether every character is a decimal digit (an empty text is).
bool digitsOnly(const std::string& text);

}  // namespace studies
