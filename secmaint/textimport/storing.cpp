// Storing one security's collected records or fundamentals into the
// security of the destination list: loaded for the store only, merged or
// copied, saved at once, its clients told, counted and reported.
#include <string>
#include <strings.h>

#include "calendar/datevalue.h"
#include "filters/ct_filter.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secmaint/textimport/csvtosec.h"
#include "secmaint/textimport/loadrange.h"
#include "secmaint/textimport/textimport_texts.h"
#include "shell/status_monitors.h"

using namespace textimport;

namespace textimport {

// Example for a daily period and 1000 records: when the begin date lies 500 days before the end,
// days is 501, below 999, and begin is returned without a walk.
Date loadRangeStart(const Date& end, const Date& begin, PeriodCode period, int32_t maxRecords) {
  const DateValue e = dateValueFromJulian(end.value);
  const DateValue b = dateValueFromJulian(begin.value);
  // A step of a daily or longer period spans at least a day, so when the
  // days from the begin date fit in the steps, the walk would pass it.
  if (period != PERIOD_INTRADAY) {
    // An end at or before the begin date leaves nothing to walk. The + 1 below counts a started
    // day as a whole one.
    if (e <= b) return begin;
    const int64_t days = (int64_t(e) - int64_t(b)) / SECONDS_PER_DAY + 1;
    if (days < int64_t(maxRecords) - 1) return begin;
  }
  Date from = end;
  // The end date's own period is one of the records, so 1000 records need 999 steps back. Intraday
  // periods come here in every case, because many of their steps fit in one day.
  from.subPeriodUnits(maxRecords - 1, period, ZONE_OWN);
  if (from < begin) from = begin;
  return from;
}

}  // namespace textimport

namespace {

std::string shortDate(const Date& d) { return d.formatDate(3, 3, 3, '/'); }
std::string shortDate(DateValue v) { return shortDate(Date(v)); }

}  // namespace

int16_t CsvToSecFilter::mergeInto(Security& stored, Security& scratch) { return stored.merge(scratch); }

void CsvToSecFilter::emptyScratch(Security* scratch) const {
  scratch->clearData();
  // Fundamentals are freed only in the mode that collects them. The period becomes unknown, so it
  // must be set again before the next security's records are collected, as changeSecurity does
  // from the list.
  if (fundamentalsMode) {
    scratch->freeFundamentalHistory();
    scratch->clearFundamentals();
  }
  scratch->period = scratch->storedPeriod = PERIOD_UNKNOWN;
}

int32_t CsvToSecFilter::positionOfSymbol(const std::string& symbol, bool last) const {
  if (!destList) return -2;
  // The answer -2 for an absent symbol differs from -1, which readRecords uses for no security
  // yet. With last set, the whole list is searched and the last of several equal symbols wins.
  int32_t found = -2;
  const int32_t n = destList->count();
  for (int32_t i = 0; i < n; ++i) {
    const char* s = destList->getSecSymbol(i);
    if (s && strcasecmp(s, symbol.c_str()) == 0) {
      found = i;
      if (!last) break;
    }
  }
  return found;
}

void CsvToSecFilter::saveFailed() {
  // This flag ends the record loop and makes importStream answer 0. The error is also noted on the
  // schedule, but only while an event of kind 2 is running there.
  aborted = 1;
  report(kIdsSaveFailed, 4, {});
  app::StatusMonitors* monitors = app::StatusMonitors::main();
  app::ScheduleStatus* schedule = monitors ? monitors->schedule() : nullptr;
  if (schedule && schedule->runningEventKind() == 2) schedule->noteEventError(1);
}

int16_t CsvToSecFilter::storeSecurity(Security* scratch, int32_t position, const Column*, int16_t hadError) {
  if (fundamentalsMode) return storeFundamentals(scratch, position);
  if (position < 0) {
    emptyScratch(scratch);
    return 0;
  }
  // With no records there is nothing to load or save. This is the usual case when a security was
  // already stored after too many errors and the text then names the next one.
  if (!destList || scratch->recordCount == 0) return 0;
  if (position >= destList->count()) {
    emptyScratch(scratch);
    return 0;
  }
  scratch->startDate() = Date(scratch->dateAt(0));
  scratch->endDate() = Date(scratch->dateAt(scratch->recordCount - 1));

  // Error messages are off only while loading; no return may be placed before they are switched on
  // again.
  CtToZevFilter::displayErrMsgs(0);
  const Date to = *destList->endDate(position);
  const Date begin = *destList->beginDate(position);
  const Date from = loadRangeStart(scratch->endDate(), begin, destList->period(position), scratch->maxRecords());
  Security* stored = appSecurityLoader ? appSecurityLoader->loadItemRange(destList, position, &from, &to, 0, 1, 1)
                                       : nullptr;
  CtToZevFilter::displayErrMsgs(1);
  if (!stored) {
    emptyScratch(scratch);
    return 0;
  }

  int16_t result = 0;
  const std::string symbol = stored->symbol.gets();
  if (stored->secStatus & 2) {
    report(kIdsNotWritable, 4, {app::fmt::arg(stored->name)});
  } else {
    if (hadError) report(kIdsSecurityFull, 4, {app::fmt::arg(symbol)});
    // The scratch takes over the stored security's flag and period before the merge, so that both
    // sides agree.
    scratch->openInterestFlag = stored->openInterestFlag;
    scratch->period = scratch->storedPeriod = int16_t(stored->period & 0xFF);
    const int16_t merged = mergeInto(*stored, *scratch);
    // Results 0 and 4 are both saved; 4 means the security is full, which is reported unless
    // hadError has already done so. Other results leave the stored security unsaved.
    if (merged == 0 || merged == 4) {
      const int16_t saved = stored->save(destList);
      if (saved == 0) {
        // Clients are told only after a successful save, so they do not react to data that was not
        // written.
        stored->notifyClients(1, 0, 0, 0);
        result = 1;
      } else {
        aborted = 1;
      }
      if (merged == 4 && !hadError) report(kIdsSecurityFull, 4, {app::fmt::arg(symbol)});
      if (saved == 0) {
        report(kIdsPricesStored, 4,
               {app::fmt::arg(symbol), app::fmt::arg(shortDate(scratch->startDate())),
                app::fmt::arg(shortDate(stored->endDate()))});
        ++updatedCount;
      } else {
        saveFailed();
      }
    } else {
      report(kIdsMergeRefused, 4, {app::fmt::arg(stored->name)});
    }
  }
  // The loaded security is released on every path after a successful load, and only after the last
  // message that uses its name.
  appSecurityLoader->release(stored);
  emptyScratch(scratch);
  return result;
}

int16_t CsvToSecFilter::storeFundamentals(Security* scratch, int32_t position) {
  // Unlike emptyScratch, this leaves the price records alone.
  auto discard = [&] {
    scratch->freeFundamentalHistory();
    scratch->clearFundamentals();
    scratch->period = scratch->storedPeriod = PERIOD_UNKNOWN;
  };
  if (position < 0) {
    discard();
    return 0;
  }
  if (!destList) return 0;
  if (position >= destList->count()) {
    discard();
    return 0;
  }
  // History goes first: current values are stored only when the scratch holds no history field.
  const bool history = scratch->fundamentalHistoryFieldCount() > 0;
  const bool current = !history && scratch->fundamentalFieldCount() > 0;
  if (!history && !current) return 0;
  DateValue first = 0, last = 0;
  if (history) {
    // The dates for the message are taken now, because discard frees the history they come from.
    first = scratch->fundamentalDateAt(0);
    const int32_t n = scratch->fundamentalHistoryDateCount();
    last = n > 0 ? scratch->fundamentalDateAt(n - 1) : first;
  } else {
    first = last = scratch->fundamentalsDate();
  }
  const uint32_t kindText = history ? kIdsKindHistory : kIdsKindCurrent;

  Security* stored = appSecurityLoader ? appSecurityLoader->loadListItem(destList, position, 0, 0, 1, 0x110001)
                                       : nullptr;
  if (!stored) {
    discard();
    return 0;
  }
  int16_t result = 0;
  if (stored->isValid()) {
    scratch->period = scratch->storedPeriod = stored->period;
    // A result other than 0 means the copy failed: it is reported and nothing is saved. The import
    // goes on with the next security, whereas a failed save ends it.
    const int16_t copied = history ? stored->copyFundamentalHistory(scratch) : stored->copyFundamentals(scratch);
    if (copied != 0) {
      report(kIdsFundCopyFailed, 4, {app::fmt::arg(app::idText(kindText)), app::fmt::arg(stored->name)});
    } else if (stored->save(destList) == 0) {
      stored->notifyClients(1, 0, 0, 0);
      result = 1;
      const std::string symbol = stored->symbol.gets();
      if (history) {
        report(kIdsHistoryStored, 4,
               {app::fmt::arg(symbol), app::fmt::arg(shortDate(first)), app::fmt::arg(shortDate(last))});
        ++historyCount;
      } else {
        report(kIdsCurrentStored, 4, {app::fmt::arg(symbol), app::fmt::arg(shortDate(first))});
        ++currentCount;
      }
    } else {
      saveFailed();
    }
  }
  appSecurityLoader->release(stored);
  discard();
  return result;
}
