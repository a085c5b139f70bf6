/*
 * Loads strings by id, expanding those marked with "~", and falls back to the title string for an
 * empty application name.
 */
#include "shell/private_label.h"

#include <cstdlib>

#include "shell/app_strings.h"

int LoadStringExpanded(CString& text, UINT id) {
  std::string s;
  if (!app::loadString(id, s)) return 0;
  text = CString(s);
  if (!text.IsEmpty() && text[0] == '~') ExpandPrivateLabelText(text);
  return 1;
}

void LoadPrivateLabelStrings() {
  LoadBrandingNames();
  if (g_labelApp.IsEmpty()) LoadStringExpanded(g_labelApp, appTitleId);
}

uint32_t BrandingCode(UINT id) {
  std::string s;
  if (!app::loadModuleString(g_brandingModule, id, s)) return 0;
  // Parsing stops at the first non-digit; text without leading digits gives 0.
  return static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 10));
}
