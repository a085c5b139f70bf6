// Opens any bytes as another vendor's price folder, as a security list of
// that format does: the first byte picks CompuTrac/MetaStock, TeleChart,
// CSI or AIQ, the next two a range; the rest is the folder (fuzz_input.h:
// pack). The filter reads the folder's index, then every security it lists
// is described and imported whole and over a range into a security through
// the access table the program hands to KADMOS32.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/support/fuzz_input.h"
#include "secdb/access/security_access_functions.h"
#include "secdb/derived/priceformats.h"
#include "secdb/security.h"

namespace {

const int16_t kKinds[4] = {FORMAT_METASTOCK, FORMAT_TELECHART, FORMAT_CSI, FORMAT_AIQ};

void touch(const char* text) {
  if (text)
    for (const char* p = text; *p; ++p) (void)*p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zevfuzz::scratch();
  attachImportFilters();
  initSecurityAccessTable(nullptr, securityAccessFunctions());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zevfuzz::Input in(data, size);
  const uint8_t way = in.byte();
  const DateValue base = dateValueAtNoon(1, 1, 1995);
  Date from(base + DateValue(in.byte()) * DateValue(30 * SECONDS_PER_DAY));
  Date to(from.value + DateValue(in.byte()) * DateValue(30 * SECONDS_PER_DAY));
  zevfuzz::clear();
  zevfuzz::unpack(in, "folder");
  const std::string folder = (zevfuzz::scratch() / "folder").string();
  std::unique_ptr<ImportFilter> filter(secdb::importFilterFactory().make(kKinds[way % 4]));
  zevfuzz::check(filter != nullptr);
  VPathString path(folder.c_str());
  filter->findsData(&path);
  const int32_t n = filter->readIdx(&path);
  zevfuzz::check(n <= 0 || n == filter->count());
  for (int32_t k = 0; k < n && k < 32; ++k) {
    const int16_t i = int16_t(k);
    touch(filter->getSecSymbol(i));
    touch(filter->getSecName(i));
    const char* file = filter->filename(i);
    touch(file);
    if (file) filter->indexOfDatFile(file);
    filter->numberRecs(i);
    filter->beginDate(i);
    filter->endDate(i);
    filter->period(i);
    Security whole;
    if (filter->importTo(&whole, i, nullptr, nullptr, 0))
      for (int32_t r = 0; r < whole.recordCount; ++r) (void)whole.closeAt(r);
    Security part;
    Date a = from, b = to;  // the filter may move them
    filter->importTo(&part, i, &a, &b, way >> 2);
  }
  return 0;
}
