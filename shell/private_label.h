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
#include <optional>
#include <string>
#include <string_view>

#include "platform/mfc/afx_string.h"
#include "platform/win32/types.h"

extern CString g_labelApp;      // "%APP"
extern CString g_labelComp;     // "%COMP"; a non-empty name marks a private-label installation
extern CString g_labelComps;    // "%COMPS"
extern CString g_labelCompInc;  // "%COMPINC"
extern HMODULE g_brandingModule;

constexpr const char* kBrandingModuleName = "Tolvenar.DLL";
constexpr const char* kDefaultCompany = "Brevant";
constexpr const char* kDefaultCompanyPossessive = "Brevant's";
constexpr const char* kDefaultCompanyFull = "Brevant, Inc.";

// Start-up: loads the branding module and fills the four names; the
// application name falls back to the title string.
void LoadPrivateLabelStrings();
// Shut-down: frees the branding module.
void FreePrivateLabelStrings();

// Expands a text that the caller knows to begin with "~" (the first
// character is always dropped). Values are inserted as they are and never
// searched again, so a name holding a placeholder cannot loop.
void ExpandPrivateLabelText(CString& text);
// Loads string id of the current resource module into text, expanding it
// when it begins with "~". 0 (text unchanged) when there is no such string.
int LoadStringExpanded(CString& text, UINT id);

// The vendor (5) and product (6) codes of the branding module, decimal; 0
// when the module or the string is missing.
uint32_t BrandingCode(UINT id);

namespace app {

// The text as shown: expanded when it begins with "~", else unchanged.
std::string shownText(std::string_view text);
// The placeholders of a text replaced, left to right in one pass.
std::string replacePlaceholders(std::string_view text);

// The rules of a dialog's caption and its children's texts: the caption's
// new text when it changes, and whether the children are expanded (only a
// caption marked with a single "~" enables them).
struct CaptionExpansion {
  std::optional<std::string> caption;
  bool expandChildren = false;
};
CaptionExpansion expandDialogCaption(std::string_view caption);
// A child's new text: expanded for "~", the first "~" dropped for "~~";
// nothing otherwise.
std::optional<std::string> expandChildText(std::string_view text);

}  // namespace app
