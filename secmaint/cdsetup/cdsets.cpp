// The id sets of the synchronisation and of the new-CD update. A group keeps
// its ids in order: they are gathered in a plain array, sorted once and added
// in ascending order, so that no addition moves the ones before it.
#include <algorithm>
#include <vector>

#include "secmaint/cdsetup/securitysetup.h"

namespace secmaint {

void addIdsInOrder(SecurityGroup& group, std::vector<int32_t>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  for (int32_t id : ids) group.add(id);
}

bool buildSyncSets(const SecurityList& database, const SecurityList& cd, SecurityGroup& databaseIds,
                   SecurityGroup& chosenIds, const std::function<bool(int pass, int32_t i, int32_t n)>& step) {
  std::vector<int32_t> ids;
  const int32_t n = database.count();
  ids.reserve(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    if (step && !step(0, i, n)) return false;
    ids.push_back(int32_t(database.securityId(i)));
  }
  addIdsInOrder(databaseIds, ids);
  ids.clear();
  const int32_t m = cd.count();
  for (int32_t i = 0; i < m; ++i) {
    if (step && !step(1, i, m)) return false;
    const int32_t id = int32_t(cd.securityId(i));
    if (databaseIds.contains(id)) ids.push_back(id);
  }
  addIdsInOrder(chosenIds, ids);
  return true;
}

void buildNewCdSets(const SecurityList& database, const SecurityList& newCd, const SecurityGroup& oldCdIds,
                    SecurityGroup& newCdIds, SecurityGroup& addedIds, SecurityGroup& droppedIds) {
  std::vector<int32_t> all, added, dropped;
  all.reserve(size_t(newCd.count()));
  for (int32_t i = 0; i < newCd.count(); ++i) {
    const int32_t id = int32_t(newCd.securityId(i));
    all.push_back(id);
    if (!oldCdIds.contains(id)) added.push_back(id);
  }
  addIdsInOrder(newCdIds, all);
  addIdsInOrder(addedIds, added);
  for (int32_t i = 0; i < database.count(); ++i) {
    const int32_t id = int32_t(database.securityId(i));
    if (!newCdIds.contains(id) && oldCdIds.contains(id)) dropped.push_back(id);
  }
  addIdsInOrder(droppedIds, dropped);
}

}  // namespace secmaint
