#pragma once
// A folder in /tmp holding only the index of a security list of the
// program's own format: `count` securities "S00000" ... with ids from 1 and
// last closes 10 to 109. Made once per run, removed at its end.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "secdb/list/securitylist.h"

namespace zevbench {

// Adds the entries "S00000" ... to list (ids from 1, last closes 10 to 109).
inline void addNumberedEntries(SecurityList& list, int count) {
  for (int k = 0; k < count; ++k) {
    auto* e = new SecurityListItem;
    char symbol[16], file[32];
    std::snprintf(symbol, sizeof symbol, "S%05d", k);
    std::snprintf(file, sizeof file, "s%05d.SEC", k);
    e->setSymbol(symbol);
    e->setName(std::string("Security ") + symbol);
    e->setFileName(file);
    e->securityId = uint32_t(k + 1);
    e->lastClose = 10.0f + float(k % 100);
    list.addItem(e, 1, 1, 1, 1, 1, 1);
  }
}

struct IndexFolder {
  std::string path;
  IndexFolder(const char* name, int count) {
    std::string pattern = std::string("/tmp/zevbench.") + name + ".XXXXXX";
    const char* made = mkdtemp(pattern.data());
    path = made ? made : "";
    SecurityList list(path.c_str(), FORMAT_OWN);
    addNumberedEntries(list, count);
    list.writeIndex(0);
  }
  ~IndexFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  IndexFolder(const IndexFolder&) = delete;
  IndexFolder& operator=(const IndexFolder&) = delete;
};

}  // namespace zevbench
