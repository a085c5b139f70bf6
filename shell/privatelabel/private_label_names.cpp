/*
 * Replaces name placeholders in marked texts. LoadBrandingNames fills the shared g_label names,
 * which replacePlaceholders reads at each call, so loading has to come before the first text is
 * expanded. shownText decides between literal and replaced text, the caption and child functions
 * build on it, and ExpandPrivateLabelText applies the same rule to a CString in place.
 */
#include "shell/privatelabel/private_label_names.h"

#include "platform/win32/module.h"
#include "platform/win32/resource.h"

CString g_labelApp;
CString g_labelComp;
CString g_labelComps;
CString g_labelCompInc;
HMODULE g_brandingModule = nullptr;

namespace app {
namespace {

const char* orDefault(const CString& value, const char* fallback) {
  return value.IsEmpty() ? fallback : value.GetString();
}

}  // namespace

std::string replacePlaceholders(std::string_view text) {
  struct Placeholder {
    std::string_view name;
    std::string_view value;
  };
  // Longest first: "%COMP" begins the other two company placeholders.
  const Placeholder placeholders[] = {
      {"%APP", g_labelApp.view()},
      {"%COMPINC", orDefault(g_labelCompInc, kDefaultCompanyFull)},
      {"%COMPS", orDefault(g_labelComps, kDefaultCompanyPossessive)},
      {"%COMP", orDefault(g_labelComp, kDefaultCompany)},
  };
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t mark = text.find('%', i);
    if (mark == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, mark - i));
    i = mark;
    bool replaced = false;
    for (const Placeholder& p : placeholders) {
      // Near the end of the text substr returns fewer characters, so a cut-off "%CO" just compares
      // unequal.
      if (text.substr(i, p.name.size()) == p.name) {
        out.append(p.value);
        i += p.name.size();
        replaced = true;
        break;
      }
    }
    // A "%" that starts no placeholder is copied and stepped over, which also keeps the loop
    // moving: "5% %APP" keeps its "5% ".
    if (!replaced) out += text[i++];
  }
  return out;
}

std::string shownText(std::string_view text) {
  if (text.empty() || text[0] != '~') return std::string(text);
  if (text.size() > 1 && text[1] == '~') return std::string(text.substr(1));
  return replacePlaceholders(text.substr(1));
}

CaptionExpansion expandDialogCaption(std::string_view caption) {
  CaptionExpansion r;
  if (caption.empty() || caption[0] != '~') return r;
  r.caption = shownText(caption);
  r.expandChildren = !(caption.size() > 1 && caption[1] == '~');
  return r;
}

std::optional<std::string> expandChildText(std::string_view text) {
  if (text.empty() || text[0] != '~') return std::nullopt;
  return shownText(text);
}

}  // namespace app

void ExpandPrivateLabelText(CString& text) {
  if (text.IsEmpty()) return;
  if (text.GetLength() > 1 && text[1] == '~') {
    text = text.Mid(1);
    return;
  }
  text = CString(app::replacePlaceholders(text.view().substr(1)));
}

void LoadBrandingNames() {
  if (!g_brandingModule) g_brandingModule = LoadLibrary(kBrandingModuleName);
  if (!g_brandingModule) return;
  // The order must match string ids 1 to 4. A missing or empty string leaves its name alone.
  CString* targets[] = {&g_labelApp, &g_labelComp, &g_labelComps, &g_labelCompInc};
  for (UINT id = 1; id <= 4; ++id) {
    std::string s;
    if (platform::res::loadString(g_brandingModule, id, &s) && !s.empty()) *targets[id - 1] = CString(s);
  }
  // Reached only with the module loaded; otherwise replacePlaceholders supplies the same defaults
  // for empty names at use.
  if (g_labelComp.IsEmpty()) g_labelComp = kDefaultCompany;
  if (g_labelComps.IsEmpty()) g_labelComps = kDefaultCompanyPossessive;
  if (g_labelCompInc.IsEmpty()) g_labelCompInc = kDefaultCompanyFull;
}

void FreePrivateLabelStrings() {
  if (g_brandingModule) FreeLibrary(g_brandingModule);
  // Clearing the handle makes a second call harmless and lets LoadBrandingNames load the module
  // again.
  g_brandingModule = nullptr;
}
