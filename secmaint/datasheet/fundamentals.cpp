/*
 * Reads field descriptions into one process-wide dictionary and hands it, with a security, to a
 * report window. The window comes from a replaceable maker function kept here too.
 * showCurrentFundamentals joins the two: it has the table loaded first, then makes a report or
 * reuses the one in the caller's slot.
 */
#include "secmaint/datasheet/fundamentals.h"

#include <string>
#include <utility>

#include "platform/vcl/vdictionary.h"
#include "platform/vcl/vfile.h"
#include "platform/vcl/vstring.h"
#include "shell/app_dirs.h"

namespace secmaint {

namespace {

VDictionary& table() {
  static VDictionary t;
  return t;
}
bool g_loaded = false;

FundamentalsReportMaker& maker() {
  static FundamentalsReportMaker m;
  return m;
}

}  // namespace

FundamentalsReportMaker setFundamentalsReportMaker(FundamentalsReportMaker m) {
  // The previous maker goes back to the caller, so that a scoped hook can restore it.
  FundamentalsReportMaker old = std::move(maker());
  maker() = std::move(m);
  return old;
}

const FundamentalsReportMaker& fundamentalsReportMaker() { return maker(); }

int16_t loadFundamentalDescriptions() {
  VFile file(app::programFile(kDescriptionFile));
  if (!file.open(VFile::ReadOnly)) return 1;
  // The buffer takes the line's 150 characters and the zero.
  char line[kDescriptionLineLength + 1];
  while (file.gettrim(line, sizeof line) >= 0) {
    const std::string_view text(line);
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos || comma + 1 >= text.size()) continue;
    const std::string_view key = text.substr(0, std::min<size_t>(comma, kDescriptionKeyLength));
    // For a repeated key, the displaced key and text come back here and are freed, so the last
    // line wins.
    VObject* replacedKey = nullptr;
    VObject* old = table().atKeyPut(new VString(key), new VString(text.substr(comma + 1)), &replacedKey);
    delete old;
    delete replacedKey;
  }
  file.close();
  return 1;
}

VDictionary* fundamentalDescriptions() {
  if (!g_loaded) {
    loadFundamentalDescriptions();
    g_loaded = true;
  }
  return &table();
}

void freeFundamentalDescriptions() { table().freeContents(); }

void resetFundamentalDescriptions() {
  table().freeContents();
  g_loaded = false;
}

bool fundamentalDescriptionsLoaded() { return g_loaded; }

int16_t showCurrentFundamentals(VObject* client, FundamentalsReport** slot, Security* security, VMethod closed) {
  VDictionary* descriptions = fundamentalDescriptions();
  if (!security || !slot) return 0;
  // An empty slot means no open report. Whoever frees the report must clear the slot, or the next
  // call would use a dead pointer.
  if (!*slot) {
    if (!maker()) return 0;
    FundamentalsReport* report = maker()(security, descriptions, client, closed);
    if (!report) return 0;
    *slot = report;
    return 1;
  }
  (*slot)->setSecurity(security, descriptions);
  (*slot)->focus();
  return 1;
}

}  // namespace secmaint
