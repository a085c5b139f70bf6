#pragma once
// UpdateSecListManager: the companion object that every dialog showing a
// security check list makes at its first fill and deletes with itself. It
// keeps the dialog's tree list and security list (neither owned) and a
// private copy of the dialog's check-list selection, which it owns; it
// touches neither the tree nor the list.
#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "secdb/derived/checklist.h"

class SecurityList;
class TreeList;

VCL_SLOT(UpdateSecListManager);

class UpdateSecListManager : public VObject {
  VCL_CLASS(UpdateSecListManager)

 public:
  UpdateSecListManager() = default;
  // Takes ownership of selection (a copy the caller allocated).
  UpdateSecListManager(TreeList* tree, SecurityList* list, CheckListSelection* selection);
  ~UpdateSecListManager() override;
  UpdateSecListManager(const UpdateSecListManager&) = delete;
  UpdateSecListManager& operator=(const UpdateSecListManager&) = delete;

  // Destroys and deletes the manager; 1.
  bool free() override;

  TreeList* tree() const { return tree_; }
  SecurityList* list() const { return list_; }
  const CheckListSelection* selection() const { return selection_; }

 private:
  TreeList* tree_ = nullptr;
  SecurityList* list_ = nullptr;
  CheckListSelection* selection_ = nullptr;
};
