/*
 * Keeps one program-wide import hook in a function-local static; setting a new one hands back the
 * previous hook.
 */
#include "download/session/database_import.h"

#include <utility>

namespace session {
namespace {
DatabaseImportHook& installed() {
  static DatabaseImportHook hook;
  return hook;
}
}  // namespace

DatabaseImportHook setDatabaseImportHook(DatabaseImportHook hook) { return std::exchange(installed(), std::move(hook)); }
const DatabaseImportHook& databaseImportHook() { return installed(); }

}  // namespace session
