/*
 * Ties a tree and a list to a check-list selection; the destructor deletes just the selection, and
 * free() the manager.
 */
#include "secdb/derived/updateseclistmanager.h"

VCL_REGISTER(UpdateSecListManager, VObject);

UpdateSecListManager::UpdateSecListManager(TreeList* tree, SecurityList* list, CheckListSelection* selection)
    : tree_(tree), list_(list), selection_(selection) {}

UpdateSecListManager::~UpdateSecListManager() { delete selection_; }

bool UpdateSecListManager::free() {
  delete this;
  return true;
}
