// Opens any bytes as a price folder's security list, as the program does
// when it opens a folder: the index "SECURITY.IDX", its journal
// "SECMOD.txn" replayed over it, and the price files whose headers the
// journal or a rebuild of an unusable index reads. The input is the
// folder (fuzz_input.h: pack). Every entry that is listed is then looked
// up by its file, symbol and name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support/fuzz_input.h"
#include "secdb/list/listitem.h"
#include "secdb/list/securitylist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zevfuzz::Input in(data, size);
  zevfuzz::clear();
  zevfuzz::unpack(in, "folder");
  const std::string folder = (zevfuzz::scratch() / "folder").string();
  SecurityList list(folder.c_str(), FORMAT_OWN);
  list.readIndex(nullptr);
  const int32_t n = list.count();
  for (int32_t i = 0; i < n && i < 256; ++i) {
    const SecurityListItem* e = list.itemAt(i);
    zevfuzz::check(e != nullptr);
    const std::string symbol(e->symbolText());
    list.indexOfSymbol(symbol.c_str(), e->period);
    list.indexOfName(std::string(e->nameText()).c_str());
    list.indexOfId(e->securityId);
    (void)list.filename(i);
  }
  return 0;
}
