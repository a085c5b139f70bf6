#pragma once
// Composite securities: records computed from weighted components (average,
// sum, difference, product, ratio), and whether a stored history lacks the
// most recent completed session, the test the composite build, the
// composite refresh of opening and the real-time requests use. The build
// itself is Security::buildComposite; the component table is the
// Security's (addComponent ... setCompositeMethod).
//
// Security::buildComposite loads the components through the process's
// security loader, at most ten at a time, and waits for each one's fresh
// history at most kCompositeComponentWaitMs by the installed clock, so a
// server that never answers delays a build but cannot hang it.
#include <cstdint>

struct SESSION_INFO;
struct HOLIDAYS_INFO;
class Date;

// True when a history whose last record is lastDate lacks the last
// completed session under the sessions and holidays (always without
// sessions). With sameDay the test is by calendar day. A calendar that
// shows no completed session within the two weeks before now (no active
// session, nothing but holidays) answers stale.
bool isHistoryStale(const SESSION_INFO* sessions, const HOLIDAYS_INFO* holidays, const Date* lastDate, int sameDay);
// The same test as of a given moment.
bool isHistoryStaleAt(const SESSION_INFO* sessions, const HOLIDAYS_INFO* holidays, const Date* lastDate, int sameDay,
                      const Date& now);

// Composite methods.
enum : int16_t {
  COMPOSITE_AVERAGE = 0,     // weighted average
  COMPOSITE_SUM = 2,         // weighted sum
  COMPOSITE_DIFFERENCE = 3,  // a - b - ... (no opens, highs or lows)
  COMPOSITE_PRODUCT = 4,
  COMPOSITE_RATIO = 5,       // a / b / ... (no opens, highs or lows)
};

// One step of a build: the record's value so far and a component's value
// (already weighted); componentIndex counts the components that
// contributed before this one (0: the first, whose value is taken as it
// is). A missing value gives missing; so does a missing value so far after
// the first. Negative results of the sum and the product are missing
// (prices) or 2147483647 (volumes, standing for an overflow, which the
// integer form also caps at); a division by 0 gives missing, and
// -2147483648 / -1 gives 2147483647. Other methods give missing.
float combineComposite(float acc, float value, int32_t componentIndex, int16_t method);
int32_t combineCompositeInt(int32_t acc, int32_t value, int32_t componentIndex, int16_t method);

// The composite editor's flags: it clears the abort request and sets the
// building flag around a build; its Cancel sets the abort request while a
// build runs. The build polls the abort request between components.
extern int32_t appAbortRequest;
extern int32_t appCompositeBuilding;

namespace secdb {
// Text of a build that failed on a component whose dates do not line up:
// the composite's name, the component's name, the record number (from 1).
constexpr uint32_t kIdsCompositeDatesDiffer = 5061;
// How long a build waits for one component's history before it takes what
// the component holds (by the installed clock).
constexpr uint32_t kCompositeComponentWaitMs = 60000;
}  // namespace secdb
