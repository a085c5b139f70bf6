// Opens any bytes as a price file the ways the program does: whole, a
// range, with placeholders after the last record, and the header alone
// (Security's path constructor and readHeader). The first byte picks the
// way, the next two the range; the rest is the file.
#include <cstddef>
#include <cstdint>

#include "fuzz/support/fuzz_input.h"
#include "secdb/list/listitem.h"
#include "secdb/security.h"

namespace {

// Every record that the security says it holds can be read.
void touchRecords(Security& s) {
  zevfuzz::check(s.recordCount >= 0);
  float sum = 0;
  for (int32_t i = 0; i < s.recordCount; ++i) sum += float(s.dateAt(i)) + s.closeAt(i) + float(s.volumeAt(i));
  (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zevfuzz::Input in(data, size);
  const uint8_t way = in.byte();
  // Days from the 1st of January 2024 (noon), both ways.
  const DateValue base = dateValueAtNoon(1, 1, 2024);
  const Date from(base + DateValue(int8_t(in.byte())) * DateValue(SECONDS_PER_DAY));
  const Date to(from.value + DateValue(in.byte()) * DateValue(SECONDS_PER_DAY));
  const std::string path = zevfuzz::put("IBM.SEC", in.rest()).string();
  switch (way % 4) {
    case 0: {
      Security s(path.c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
      touchRecords(s);
      break;
    }
    case 1: {
      Security s(path.c_str(), &from, &to, 0, 0, nullptr, (way & 0x10) ? LOAD_EPS : LOAD_FUNDAMENTALS);
      touchRecords(s);
      break;
    }
    case 2: {
      Security s;
      SecurityListItem entry;
      s.readHeader(path.c_str(), &entry, 0, 0);
      break;
    }
    default: {
      Security s(path.c_str(), nullptr, nullptr, int16_t(way >> 4), 0, nullptr, LOAD_DEFAULT | LOAD_DIVIDEND);
      touchRecords(s);
      break;
    }
  }
  return 0;
}
