#pragma once
// Private-label texts: the product and company names come from the optional
// branding module "Tolvenar.DLL" (with built-in defaults for the company),
// and a text that begins with "~" has its placeholders replaced before it is
// shown:
//   "~~word"  shows "~word" (nothing replaced)
//   "~..."    drops the "~" and replaces "%APP", "%COMPINC", "%COMPS" and
//             "%COMP" (the longer company names first, since "%COMP" begins
//             them) by the application name and the company names.
#include <cstdint>

#include "shell/privatelabel/private_label_names.h"

// Start-up: loads the branding module and fills the four names; the
// application name falls back to the title string.
void LoadPrivateLabelStrings();
// Loads string id of the current resource module into text, expanding it
// when it begins with "~". 0 (text unchanged) when there is no such string.
int LoadStringExpanded(CString& text, UINT id);

// The vendor (5) and product (6) codes of the branding module, decimal; 0
// when the module or the string is missing.
uint32_t BrandingCode(UINT id);
