/*
 * Keeps the alert manager and the workspace lookup in function-local statics that start empty, so
 * the install calls may come at any time; until a lookup is installed, workspaceOf answers an
 * empty string.
 */
#include "analysis/plots/chart_alerts.h"

#include <utility>

namespace chartalerts {
namespace {

CAlertManager*& installed() {
  static CAlertManager* manager = nullptr;
  return manager;
}

WorkspaceNameFn& workspaceLookup() {
  static WorkspaceNameFn lookup;
  return lookup;
}

}  // namespace

CAlertManager* alertManager() { return installed(); }
void installAlertManager(CAlertManager* manager) { installed() = manager; }
void installWorkspaceLookup(WorkspaceNameFn lookup) { workspaceLookup() = std::move(lookup); }
std::string workspaceOf(const void* window) { return workspaceLookup() ? workspaceLookup()(window) : std::string(); }

}  // namespace chartalerts
