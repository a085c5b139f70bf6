#pragma once
// Texts of the formula language by string id (the language module holds
// them; the program's own copies are in formula.zrc) and the helper that
// formats one of them.
#include <cstdint>
#include <string>

#include "shell/msgbox.h"

namespace formula {

// Messages of the run, each with its printf arguments.
constexpr UINT kIdsReferencePrefix = 968;       // formula name, line; a reason follows
constexpr UINT kIdsReferenceHiddenLine = 969;   // line, formula name, the line's text
constexpr UINT kIdsReferenceDrawing = 970;      // formula name, drawing function
constexpr UINT kIdsAmbiguousName = 971;         // the name as written
constexpr UINT kIdsWrongArguments = 972;        // the function
constexpr UINT kIdsUnknownFunction = 973;       // the name as written
constexpr UINT kIdsSelfReference = 974;         // line, formula name
constexpr UINT kIdsReferenceFailed = 975;       // formula name
constexpr UINT kIdsNoSuchLine = 976;            // line, formula name
constexpr UINT kIdsNoSuchFormula = 977;         // formula name
constexpr UINT kIdsFieldClose = 978;            // 978..983: field names
constexpr UINT kIdsFieldHigh = 979;
constexpr UINT kIdsFieldLow = 980;
constexpr UINT kIdsFieldOpen = 981;
constexpr UINT kIdsFieldVolume = 982;
constexpr UINT kIdsFieldOpenInterest = 983;
constexpr UINT kIdsReferencesTooDeep = 987;     // depth limit, formula name
constexpr UINT kIdsPeriodsBelowTwo = 988;       // the function, the count
constexpr UINT kIdsAmountNotPositive = 989;     // the function, the amount
constexpr UINT kIdsBadScale = 990;              // the function, the scale
constexpr UINT kIdsNegativeLag = 991;           // the function, the lag
constexpr UINT kIdsSmoothingNotPositive = 992;  // the function, the smoothing
constexpr UINT kIdsOpenInterestLabel = 432;     // the chart's open-interest label
constexpr UINT kIdsNeedsOpenInterest = 5012;    // the function; string 432 follows
constexpr UINT kIdsPeriodsBelowOne = 1020;      // the function, the count
constexpr UINT kIdsLineBelowOne = 1023;         // line
constexpr UINT kIdsEmptyLineText = 1070;        // EMPTY_LINE_TEXT
constexpr UINT kIdsRunErrorCaption = 1140;
constexpr UINT kIdsRunError = 1141;             // line, text
constexpr UINT kIdsFunctionDescription = 1500;  // + function id
constexpr UINT kIdsFunctionSyntax = 1651;       // + function id
constexpr UINT kIdsFieldMissing = 5036;         // security name, field name
constexpr UINT kIdsBadSecurityNumber = 5080;    // the name as written
constexpr UINT kIdsNoSuchSecurity = 5081;       // n, n
constexpr UINT kIdsFundamentalFailed = 5303;    // field, security name
constexpr UINT kIdsYes = 5803;                  // YES_TEXT
constexpr UINT kIdsNo = 5804;                   // NO_TEXT

// The custom-variable file.
constexpr UINT kIdsLineEnd = 2150;

// Formula lists.
constexpr UINT kIdsReplaceFormulas = 2041;      // dialog template: Yes replaces, No keeps both
constexpr UINT kIdsReplaceSystems = 2042;
constexpr UINT kIdsNotAList = 5119;             // file name, kind text
constexpr UINT kIdsKindFormulas = 5120;
constexpr UINT kIdsKindSystems = 5121;
constexpr UINT kIdsKindMismatch = 5122;         // incoming kind text, own kind text
constexpr UINT kIdsListTooOld = 5125;           // file name, file name
constexpr UINT kIdsMergeRefused = 5127;         // new list, user's list, reason
constexpr UINT kIdsListCaption = 5359;
constexpr UINT kIdsRenamedEntry = 5589;         // date text

// The text of a string id (empty when missing) formatted with arguments.
template <class... A>
std::string text(UINT id, const A&... args) {
  return app::formatMessage(app::idText(id), {app::fmt::arg(args)...});
}

}  // namespace formula
