/*
 * Opens a security list through one replaceable function pointer shared by the whole process; with
 * none installed, a non-null list reads its own index.
 */
#include "secdb/shellhooks.h"

#include "secdb/list/securitylist.h"

namespace secdb {

namespace {
OpenSecurityListHook g_openSecurityList = nullptr;
}  // namespace

void openSecurityList(SecurityList* list) {
  if (g_openSecurityList)
    g_openSecurityList(list);
  else if (list)
    list->readIndex(nullptr);
}

OpenSecurityListHook setOpenSecurityListHook(OpenSecurityListHook hook) {
  const OpenSecurityListHook previous = g_openSecurityList;
  g_openSecurityList = hook;
  return previous;
}

}  // namespace secdb
