// The class records of the class library's windows, all in this one file
// (a library of several objects keeps them together this way).
#include "platform/vclwin/vclipboard.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/vclwin/vselect.h"
#include "platform/vclwin/vtimer.h"

// Enters the windows, controls and helper objects in the class library, each line giving a class
// and then its parent. Windows and controls descend from VDisplay through VWindow, while the
// notifier, timer, clipboard and ready-made dialogs sit directly under VObject.
VCL_REGISTER(VWindow, VDisplay);
VCL_REGISTER(VView, VWindow);
VCL_REGISTER(VPopupWindow, VView);
VCL_REGISTER(VDialog, VPopupWindow);
VCL_REGISTER(VControl, VWindow);
VCL_REGISTER(VButton, VControl);
VCL_REGISTER(VPushButton, VButton);
VCL_REGISTER(VCheckBox, VButton);
VCL_REGISTER(VRadioButton, VButton);
VCL_REGISTER(VTriState, VButton);
// Groups come under VControl, not VButton, although their window is of the "Button" class too.
VCL_REGISTER(VButtonGroup, VControl);
VCL_REGISTER(VExclusiveGroup, VButtonGroup);
VCL_REGISTER(VInclusiveGroup, VButtonGroup);
VCL_REGISTER(VTextBox, VControl);
VCL_REGISTER(VEditBox, VTextBox);
VCL_REGISTER(VEditLine, VEditBox);
VCL_REGISTER(VListBox, VControl);
VCL_REGISTER(VMultiListBox, VListBox);
VCL_REGISTER(VComboBox, VControl);
VCL_REGISTER(VScrollBar, VControl);
VCL_REGISTER(VNotifier, VObject);
VCL_REGISTER(VTimer, VObject);
VCL_REGISTER(VClipBoard, VObject);
VCL_REGISTER(VFileSelect, VObject);
VCL_REGISTER(VInput, VObject);
VCL_REGISTER(VListSelect, VObject);
VCL_REGISTER(VYesNo, VObject);
VCL_REGISTER(VAbout, VObject);
