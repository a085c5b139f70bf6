#pragma once
// The private-label names and the expansion of texts that begin with "~":
//   "~~word"  shows "~word" (nothing replaced)
//   "~..."    drops the "~" and replaces "%APP", "%COMPINC", "%COMPS" and
//             "%COMP" (the longer company names first, since "%COMP" begins
//             them) by the application name and the company names.
// The names come from the optional branding module "Tolvenar.DLL"; each
// program gives its own fallback for the application name.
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

// Loads the branding module (once) and takes its four names (strings 1 to
// 4); with the module, empty company names get the defaults. Without it the
// names stay as they are. The application name is the caller's to fall
// back on.
void LoadBrandingNames();
// Shut-down: frees the branding module.
void FreePrivateLabelStrings();

// Expands a text that the caller knows to begin with "~" (the first
// character is always dropped). Values are inserted as they are and never
// searched again, so a name holding a placeholder cannot loop.
void ExpandPrivateLabelText(CString& text);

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
