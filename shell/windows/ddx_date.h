#pragma once
// Date fields of the program's dialogs: an edit control exchanged with an
// OLE date or with one of the program's date values.
#include "calendar/datevalue.h"
#include "platform/mfcwin/afxwin.h"

// Saving parses the edit's whole text as a date and/or a time; text that
// does not parse shows "Please enter a date and/or time." and fails the
// exchange, so the dialog stays open on the control with the typed text.
// Loading writes the value in the format of string 8109 ("%m/%d/%Y").
void DDX_DateText(CDataExchange* dx, int id, COleDateTime& value);
// A time of day, shown as "%H:%M:%S"; text that is no time fails the same
// way as a date.
void DDX_TimeText(CDataExchange* dx, int id, COleDateTime& value);
// A date value through DDX_DateText. Loading leaves the control untouched
// for a value below 2 (no date); a Julian day number is that day at noon.
void DDX_DateSeconds(CDataExchange* dx, int id, DateValue& value);
