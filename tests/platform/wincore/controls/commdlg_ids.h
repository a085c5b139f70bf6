#pragma once
// Ids of the test's own templates for the file and colour dialogs, beside
// the standard controls of commdlg.h.
#define IDC_DESCRIPTIONS 1732  // the file dialog's own list, one line per file
#define IDC_DESCRIPTION 1540   // a description edit
#define IDC_STATUS 118         // "n of m selected"
#define IDC_GIVE_UP 1545       // a button whose hook posts IDABORT
#define IDC_ELEMENTS 722       // the colour dialog's own combo
#define IDC_SAMPLE 725         // the colour dialog's own sample box
