#include "secdb/derived/securityloader.h"

#include <algorithm>

#include "app/msgbox.h"
#include "calendar/date.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"

SecurityLoader* appSecurityLoader = nullptr;

SecurityLoader::SecurityLoader() = default;

SecurityLoader::~SecurityLoader() {
  std::vector<Security*> all;
  all.swap(registry_);
  for (Security* s : all) delete s;
}

Security* SecurityLoader::keep(Security* s) {
  if (!s) return nullptr;
  if (!s->isValid()) {
    delete s;
    return nullptr;
  }
  registry_.push_back(s);
  return s;
}

Security* SecurityLoader::loadByPath(const VString* path, const Date* from, const Date* to, int16_t placeholders,
                                     int16_t withoutCdHistory, SecurityListItem* entry, int32_t loadFlags) {
  if (!path) return nullptr;
  return keep(new Security(path->gets(), from, to, placeholders, withoutCdHistory, entry, uint32_t(loadFlags)));
}

Security* SecurityLoader::loadItemRange(SecurityList* list, int32_t i, const Date* from, const Date* to,
                                        int16_t placeholders, int16_t withoutCdHistory, int32_t loadFlags) {
  if (!list || list->formatKind() != FORMAT_OWN || i < 0 || i >= list->count()) return nullptr;
  const VString path(list->filename(i));
  return loadByPath(&path, from, to, placeholders, withoutCdHistory, list->itemAt(i), loadFlags);
}

Security* SecurityLoader::loadListItem(SecurityList* list, int32_t i, int32_t n, int16_t placeholders,
                                       int16_t withoutCdHistory, int32_t loadFlags) {
  if (!list || i < 0 || i >= list->count()) return nullptr;
  if (n == 0) return loadItemRange(list, i, nullptr, nullptr, placeholders, withoutCdHistory, loadFlags);
  const Date to = *list->endDate(i);
  Date from = to;
  if (!rangeFromCount(&from, &to, list->period(i), n)) return nullptr;
  return loadItemRange(list, i, &from, &to, placeholders, withoutCdHistory, loadFlags);
}

Security* SecurityLoader::newSecurityOfItem(SecurityList* list, int32_t i) {
  if (!list || list->formatKind() != FORMAT_OWN || i < 0 || i >= list->count()) return nullptr;
  return new Security(list->filename(i), nullptr, nullptr, 0, 0, list->itemAt(i), LOAD_DEFAULT);
}

int16_t SecurityLoader::release(Security* s) {
  if (!s) return 1;
  if (--s->useCount > 0) return 1;
  const auto it = std::find(registry_.begin(), registry_.end(), s);
  if (it != registry_.end()) {
    registry_.erase(it);
    delete s;
  }
  return 1;
}

namespace {
bool steps(PeriodCode p) { return (p & 1) == 0 || p == PERIOD_WEEKLY || p == PERIOD_MONTHLY || p == PERIOD_YEARLY; }
}  // namespace

void SecurityLoader::addPeriodsOfCode(Date* d, int32_t n, PeriodCode p) {
  if (d && steps(p)) d->addPeriodUnits(n, p);
}

void SecurityLoader::subPeriodsOfCode(Date* d, int32_t n, PeriodCode p) {
  if (d && steps(p)) d->subPeriodUnits(n, p);
}

int16_t SecurityLoader::rangeFromCount(Date* out, const Date* end, PeriodCode p, int32_t n) {
  if (n <= 0 || !out || !end) return 1;
  if (!steps(p)) {
    MsgBoxText(0x10, nullptr, "Security Load Error", "Unrecognized security period");
    return 0;
  }
  *out = *end;
  subPeriodsOfCode(out, n, p);
  return 1;
}
