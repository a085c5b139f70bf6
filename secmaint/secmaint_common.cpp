/*
 * Helpers shared by the maintenance code, with hooks through which the program can replace some of
 * them. Opening a list and asking about end-of-day processing first try the installed hook, then
 * fall back to a built-in way. Hooks must therefore be installed before the first call that relies
 * on them.
 */
#include "secmaint/secmaint_common.h"

#include "platform/base/path.h"
#include "platform/vclwin/vnotifier.h"
#include "rt/rtserver.h"
#include "secdb/list/securitylist.h"
#include "shell/program_settings.h"

int findBySymbol = 0;

namespace secmaint {

namespace {

ProgramServices g_services;

std::string comparable(const std::string& path) {
  // Resolving and dropping trailing separators makes differently written paths compare equal; a
  // lone separator stays.
  std::string p = platform::path::resolve(path);
  while (p.size() > 1 && platform::path::isSeparator(p.back())) p.pop_back();
  return p;
}

}  // namespace

bool sameDirectory(const std::string& a, const std::string& b) {
  // An empty path matches only another empty one.
  if (a.empty() || b.empty()) return a.empty() && b.empty();
  return platform::path::equalNoCase(comparable(a), comparable(b));
}

std::string helpFile() { return appSettingsArchive.helpFile.str(); }

void showHelp(VWindow* window, uint32_t context) {
  if (notifier) notifier->executeHelp(window, helpFile().c_str(), 1, context);
}

const ProgramServices& programServices() { return g_services; }

// Returns the former set so that a caller can restore it.
ProgramServices setProgramServices(ProgramServices services) {
  const ProgramServices previous = g_services;
  g_services = services;
  return previous;
}

void openSecurityList(SecurityList* list, const char* directory, VWindow* owner) {
  if (!list) return;
  if (g_services.openSecurityList) {
    g_services.openSecurityList(list, directory, owner);
    return;
  }
  // A null directory keeps the list's own.
  list->setDirectoryAndKind(directory ? directory : list->directory().str().c_str(), FORMAT_OWN, owner);
}

bool processingEndOfDay() {
  return g_services.processingEndOfDay ? g_services.processingEndOfDay() : RTServer::IsProcessingEOD() != 0;
}

}  // namespace secmaint
