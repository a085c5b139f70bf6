#pragma once
// SecurityLoader: the one way securities are obtained. It opens a security
// and keeps it in its registry until it is released (each security once),
// or until the loader itself is destroyed.
//
// The own database's loads are here; loads by symbol, intraday loads,
// foreign formats and references join them with the loader's other users.
#include <cstdint>
#include <vector>

#include "calendar/datevalue.h"
#include "platform/vcl/vobject.h"

class Date;
class Security;
class SecurityList;
class SecurityListItem;
class VString;

class SecurityLoader : public VObject {
 public:
  SecurityLoader();
  ~SecurityLoader() override;  // frees every security still registered
  SecurityLoader(const SecurityLoader&) = delete;
  SecurityLoader& operator=(const SecurityLoader&) = delete;

  // An own-database security from its price file; null (and nothing kept)
  // when it is not valid.
  Security* loadByPath(const VString* path, const Date* from, const Date* to, int16_t placeholders,
                       int16_t withoutCdHistory, SecurityListItem* entry, int32_t loadFlags);
  // Item i of a list between two dates (null: no limit).
  Security* loadItemRange(SecurityList* list, int32_t i, const Date* from, const Date* to, int16_t placeholders,
                          int16_t withoutCdHistory, int32_t loadFlags);
  // Item i: the whole history when n is 0, else the last n periods up to
  // the item's end date.
  Security* loadListItem(SecurityList* list, int32_t i, int32_t n, int16_t placeholders, int16_t withoutCdHistory,
                         int32_t loadFlags);
  // A new security of item i, not registered (the caller owns it).
  Security* newSecurityOfItem(SecurityList* list, int32_t i);
  // Lowers the use count; at 0 the security leaves the registry and is freed.
  int16_t release(Security* security);
  size_t registeredCount() const { return registry_.size(); }

  // end moved back n steps of the period into out (n <= 0: out unchanged);
  // 0 and an error box for a period without steps ('I', 'U').
  static int16_t rangeFromCount(Date* out, const Date* end, PeriodCode period, int32_t n);
  static void addPeriodsOfCode(Date* date, int32_t n, PeriodCode period);
  static void subPeriodsOfCode(Date* date, int32_t n, PeriodCode period);

 private:
  Security* keep(Security* s);
  std::vector<Security*> registry_;
};

// The process-wide loader (set by the shell at start-up; null before).
extern SecurityLoader* appSecurityLoader;
