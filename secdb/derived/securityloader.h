#pragma once
// SecurityLoader: the one way charts, scans, composites, downloads and the
// maintenance dialogs obtain securities. It hides where a security comes
// from (a price file of the own database, a symbol only, an intraday
// security over a stored daily file, another vendor's folder read through
// its import filter), turns "the last n periods" into a date range, asks for
// a load range when a dialog wants one, and keeps every security it handed
// out in its registry until it is released, or until the loader itself is
// destroyed.
//
// The registry holds the securities themselves (their paths change: a
// foreign load renames its security after it is registered). A price file
// loaded again with the same request while its security is still held, in
// the form it was read, is shared: the use count rises and every holder
// releases once.
//
// Real-time flags: a load of a list item or a reference that asks for live
// history (0x10000) when the data-server client library cannot be bound
// goes on without 0x10000 and 0x100000.
//
// Relative paths of references are taken in the data directory (where
// Security::writeReference makes them relative) when the file is there,
// else in the program directory; the process's current directory is never
// changed.
//
// Used on the user-interface thread only.
//
// A load range that a dialog wants is asked through a LoadRangeRequest, a
// request of the modal hook until the program installs the real dialog
// (LoadRangeDlg, studies/dialogs/), and
// chooseLoadRange says through LoadRangeStatus whether the user cancelled or
// the load failed, so that the caller can tell the two apart.
#include <cstdint>
#include <string>
#include <vector>

#include "calendar/date.h"
#include "calendar/datevalue.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/win32/types.h"

class AIQtoZevFilter;
class CSItoZevFilter;
class CtToZevFilter;
class ImportFilter;
class Security;
class SecurityList;
class SecurityListItem;
class TCtoZevFilter;
class VString;
class VWindow;

VCL_SLOT(SecurityLoader);

namespace secdb {
// String ids of the load-range texts.
constexpr uint32_t kIdsLoadRangeTitle = 25501;
constexpr uint32_t kIdsLoadRangeTooShort = 25502;
}  // namespace secdb

// The question for a load range: constructing it asks it for the record
// count and title given, prefilled with *from and *to. When the user
// confirms, *confirmed becomes 1 and the dates and the first and last
// record numbers (0: not given) are written through the pointers.
//
// The program installs the real dialog with setLoadRangeRunner; by default
// the request goes through the modal hook (kind Dialog, the
// LoadRangeRequest as the object, IDOK for confirmed), so a responder can
// set fromDate, toDate, firstRecord and lastRecord and answer.
class LoadRangeRequest {
 public:
  static constexpr int32_t kTemplateId = 2020;

  LoadRangeRequest(int16_t* confirmed, Date* from, Date* to, int32_t* firstRecord, int32_t* lastRecord,
               int32_t recordCount, VWindow* parent, const char* title);

  // What the dialog shows.
  int32_t recordCount = 0;
  VWindow* parent = nullptr;
  std::string title;
  // The user's answers.
  Date fromDate{DateValue(0)};
  Date toDate{DateValue(0)};
  int32_t firstRecord = 0;
  int32_t lastRecord = 0;
};

// Runs the dialog: IDOK when the user confirmed.
using LoadRangeRunner = INT_PTR (*)(LoadRangeRequest& request);
// Installs a runner (null: the modal hook) and returns the one it replaces.
LoadRangeRunner setLoadRangeRunner(LoadRangeRunner runner);

// What chooseLoadRange did.
enum class LoadRangeStatus : int16_t {
  Loaded,     // the security is returned
  Cancelled,  // the user cancelled the dialog
  Failed,     // confirmed, but the security could not be loaded
};

class SecurityLoader : public VObject {
  VCL_CLASS(SecurityLoader)

 public:
  SecurityLoader();
  ~SecurityLoader() override;  // frees every security still registered, once
  SecurityLoader(const SecurityLoader&) = delete;
  SecurityLoader& operator=(const SecurityLoader&) = delete;
  bool free() override;

  // ---- loads: each returns the security (registered, the loader frees it at
  // release) or null. A security that is not valid is freed at once. ----

  // An own-database security from its price file (relative: in the program
  // directory).
  Security* loadByPath(const VString* path, const Date* from, const Date* to, int16_t placeholders,
                       int16_t withoutCdHistory, SecurityListItem* entry, int32_t loadFlags);
  // A daily security known by symbol only; null for an empty symbol.
  Security* loadBySymbol(const VString* symbol, const Date* from, const Date* to, int16_t placeholders,
                         int32_t loadFlags);
  // Intraday securities (placeholders 0, load flags 0x110001): by symbol,
  // and over the stored daily file at path (only when the client library
  // binds). A composite gives null.
  Security* loadIntradayBySymbol(const VString* symbol, int32_t barLength, char intradayKind);
  Security* loadIntradayByPath(const VString* path, int32_t barLength, char intradayKind);

  // A security of a foreign database through its filter (position index,
  // dates or null, the import flag): registered with its format kind, the
  // filter's file name as its path and offline set. Null for a null filter,
  // or when the filters are not attached.
  Security* loadForeign(ImportFilter* filter, int16_t index, const Date* from, const Date* to, int32_t importFlag);
  Security* loadMetaStock(CtToZevFilter* filter, int16_t index, const Date* from, const Date* to, int32_t importFlag);
  Security* loadTeleChart(TCtoZevFilter* filter, int16_t index, const Date* from, const Date* to, int32_t importFlag);
  Security* loadCsi(CSItoZevFilter* filter, int16_t index, const Date* from, const Date* to, int32_t importFlag);
  Security* loadAiq(AIQtoZevFilter* filter, int16_t index, const Date* from, const Date* to, int32_t importFlag);

  // Item i of a list between two dates (null: no limit): natively, or
  // through the list's filter of its format (the import flag is the
  // placeholder count).
  Security* loadItemRange(SecurityList* list, int32_t i, const Date* from, const Date* to, int16_t placeholders,
                          int16_t withoutCdHistory, int32_t loadFlags);
  // Item i: the whole history when n is 0, else the last n periods up to
  // the item's end date.
  Security* loadListItem(SecurityList* list, int32_t i, int32_t n, int16_t placeholders, int16_t withoutCdHistory,
                         int32_t loadFlags);
  // An intraday security over item i's daily file (own-database lists).
  Security* loadIntradayItem(SecurityList* list, int32_t i, int32_t barLength, char intradayKind);

  // The security a reference names: the whole history when n is 0, else
  // the last n periods; or between two dates (null: no limit). An own
  // price file whose header cannot be read is loaded by its symbol (the
  // reference's, else its entry's in the application's list).
  Security* loadReference(const VString* reference, int32_t n, int16_t placeholders, int32_t loadFlags);
  Security* loadReferenceRange(const VString* reference, const Date* from, const Date* to, int16_t placeholders,
                               int32_t loadFlags);
  // An intraday security named by an own-database reference: by symbol
  // when it has no file, else over the file.
  Security* loadIntradayReference(const VString* reference, int32_t barLength, char intradayKind);

  // Asks the user for a range of item i (the dialog comes back while the
  // range is too short) and loads it. Null when cancelled or when the load
  // failed; status (when given) tells which.
  Security* chooseLoadRange(VWindow* parent, SecurityList* list, int32_t i, int16_t placeholders,
                            LoadRangeStatus* status = nullptr);

  // A new security of native item i, not registered: the caller owns it.
  Security* newSecurityOfItem(SecurityList* list, int32_t i);

  // Lowers the use count; at 0 the security leaves the registry and is
  // freed. 1 for a security of this loader; 0 (nothing touched) for one it
  // does not hold.
  int16_t release(Security* security);
  size_t registeredCount() const { return registry_.size(); }
  bool holds(const Security* security) const;

  // The first date of the last n periods up to end (both included), into
  // out: end moved back n - 1 steps of the period, n trading days from a
  // day that is not one (n <= 0: out unchanged); 0 and an error box for a
  // period without steps ('I', 'U'). Every count of the loader becomes a
  // range here.
  static int16_t rangeFromCount(Date* out, const Date* end, PeriodCode period, int32_t n);
  static void addPeriodsOfCode(Date* date, int32_t n, PeriodCode period);
  static void subPeriodsOfCode(Date* date, int32_t n, PeriodCode period);

 private:
  // What a price-file load asked for: a later identical request shares it.
  struct PathRequest {
    std::string path;
    DateValue from = 0, to = 0;
    int16_t placeholders = 0;
    int16_t withoutCdHistory = 0;
    bool withEntry = false;
    int32_t loadFlags = 0;
  };
  struct Held {
    Security* security;
    bool shareable;
    PathRequest request;
  };

  Security* keep(Security* s, const PathRequest* request = nullptr);
  Security* sharedTwin(const PathRequest& request);
  // Kind 1 reference without a readable file: the symbol to load by.
  std::string symbolOfReference(const std::string& reference, const std::string& file);
  Security* loadForeignReference(int16_t kind, const std::string& file, int32_t n, const Date* from, const Date* to,
                                 bool byCount, int16_t placeholders);

  std::vector<Held> registry_;
};

// The process-wide loader (set by the shell at start-up; null before).
extern SecurityLoader* appSecurityLoader;
