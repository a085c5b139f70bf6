#pragma once
// The hand-over by which the download session feeds what it received into
// the price database. The importer (secmaint's CsvToSecFilter) lies above
// the session in the layer order, so the program installs it at start-up
// (app/secmaint_services.cpp) and tests install their own; without one the
// session reports that the import is not there and the update fails.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/scoped_hook.h"

class SecurityList;

namespace session {

enum class ImportKind { Prices, TaggedFundamentals };

struct ImportJob {
  ImportKind kind = ImportKind::Prices;
  std::string path;  // "security.tmp" or "FUND.TMP" in the program directory
  SecurityList* list = nullptr;
  int32_t scaleCode = 1;  // the service's
  int16_t (*sink)(const char* text, int16_t kind) = nullptr;  // the filter's messages
  int16_t* cancelFlag = nullptr;
};

struct ImportOutcome {
  int16_t result = 0;   // the filter's answer
  bool aborted = false;  // a security could not be saved
  int32_t updated = 0, second = 0, third = 0;  // the filter's three counters
};

using DatabaseImportHook = std::function<ImportOutcome(const ImportJob& job)>;
// Installs the importer (empty: none) and returns the one it replaces.
DatabaseImportHook setDatabaseImportHook(DatabaseImportHook hook);
// The installed importer, empty when none.
const DatabaseImportHook& databaseImportHook();
using ScopedDatabaseImportHook = platform::ScopedHook<&setDatabaseImportHook, DatabaseImportHook>;

}  // namespace session
