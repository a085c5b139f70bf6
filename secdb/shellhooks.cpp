#include "secdb/shellhooks.h"

#include "secdb/list/securitylist.h"

namespace secdb {

namespace {
void readListIndex(SecurityList* list) {
  if (list) list->readIndex(nullptr);
}
}  // namespace

ShellHooks& shellHooks() {
  static ShellHooks hooks{&readListIndex};
  return hooks;
}

}  // namespace secdb
