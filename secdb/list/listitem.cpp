/*
 * Fills, archives and orders the fixed-width entries of a security index, and searches views
 * sorted by those orders. An entry starts from initialise() and then takes its fields from a data
 * server record, a Security, an archive or raw bytes. The security type decides what several
 * fields mean, so it has to be set before the file name or the option terms are used. The orders
 * are passed to binarySearch as member pointers, and the view must already be sorted by the same
 * one.
 */
#include "secdb/list/listitem.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "calendar/datevalue.h"
#include "calendar/pricerecord.h"
#include "platform/vcl/varchiver.h"
#include "rt/rtsecurity.h"
#include "secdb/security.h"

VCL_REGISTER(SecurityListItem, VObject);

namespace {

// Clears the whole field before copying, so the text is always terminated and no old bytes remain
// in the stored block. A 20-character symbol in its 16 bytes keeps 15 characters and a zero.
// Because of the clearing, s must not point into the field itself.
void copyText(char* to, size_t width, std::string_view s) {
  std::memset(to, 0, width);
  std::memcpy(to, s.data(), std::min(s.size(), width - 1));
}

// Compares instead of subtracting, because a difference of unsigned date words would wrap around.
template <class A, class B>
int16_t sign(A a, B b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// When one text is the start of the other, the shorter comes first: "IBM" before "ibmx". The casts
// matter because tolower is undefined for negative char values.
int compareTextNoCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string_view SecurityListItem::field(const char* p, size_t n) { return std::string_view(p, strnlen(p, n)); }

SecurityListItem::SecurityListItem() { initialise(); }

SecurityListItem::SecurityListItem(const SecurityListItem& other) : VObject(other), LIST_ITEM_STORAGE_STRUCT(other) {}

SecurityListItem& SecurityListItem::operator=(const SecurityListItem& other) {
  static_cast<LIST_ITEM_STORAGE_STRUCT&>(*this) = other;
  return *this;
}

SecurityListItem::~SecurityListItem() = default;

void SecurityListItem::initialise() {
  // Just the storage base is cleared; a memset over the whole object would also wipe the VObject
  // part with its virtual table pointer.
  std::memset(static_cast<LIST_ITEM_STORAGE_STRUCT*>(this), 0, STORAGE_SIZE);
  period = 'D';
  securityType = 98;
}

void SecurityListItem::setBytes(const uint8_t* from) {
  std::memcpy(static_cast<LIST_ITEM_STORAGE_STRUCT*>(this), from, STORAGE_SIZE);
}

void SecurityListItem::setSymbol(std::string_view s) { copyText(symbol, sizeof symbol, s); }
void SecurityListItem::setName(std::string_view s) { copyText(name, sizeof name, s); }
void SecurityListItem::setRootSymbol(std::string_view s) { copyText(rootSymbol, sizeof rootSymbol, s); }

// The limit is 17 characters for types 2, 7 and 8 and 25 for the others. A 20-character name is
// refused for type 7; for type 98 it fills the 18 bytes of fileName and 2 of rootSymbol.
bool SecurityListItem::setFileName(std::string_view s) {
  if (s.size() > maxFileName(securityType)) return false;
  if (isOptionLike()) {
    copyText(fileName, sizeof fileName, s);
    return true;
  }
  // Nothing of an earlier, longer name stays behind in the rootSymbol bytes.
  char* to = reinterpret_cast<char*>(static_cast<LIST_ITEM_STORAGE_STRUCT*>(this)) + offsetof(LIST_ITEM_STORAGE_STRUCT, fileName);
  copyText(to, MAX_LONG_FILE_NAME + 1, s);
  return true;
}

SecurityListItem::SecurityListItem(const RTSec_Base* record) {
  initialise();
  if (!record) return;
  securityType = static_cast<uint8_t>(record->GetType());
  setSymbol(record->GetSymbol().str());
  setName(record->GetDescription().str());
  if (record->GetLastTrade() != 0.0f) lastClose = record->GetLastTrade();
  if (isOptionLike()) {
    // A record that is not an RTSec_Option leaves the option terms at 0. Type 2 takes the
    // expiration but neither strike nor put/call.
    if (const auto* option = dynamic_cast<const RTSec_Option*>(record)) {
      fundamentalHistoryDate = option->GetExpiration();
      if (securityType == 7 || securityType == 8) {
        if (option->GetStrike() != 0.0f) lastEps = option->GetStrike();
        fundamentalsDate = static_cast<uint32_t>(option->GetPutCall());
      }
    }
  }
}

// Leaves fileName and securityId at 0 for the caller to fill in.
SecurityListItem::SecurityListItem(const Security* s) {
  initialise();
  if (!s) return;
  setSymbol(s->symbol.view());
  setName(s->name.view());
  beginDate = s->startDate().value;
  endDate = s->endDate().value;
  fundamentalHistoryDate = s->fundamentalHistoryDate.value;
  fundamentalsDate = s->fundamentalsDateObject().value;
  period = static_cast<uint8_t>(s->storedPeriod);
  isComposite = static_cast<uint8_t>(s->isComposite);
  // Keeps the low 16 bits: 70000 records are stored as 4464.
  recordCount = static_cast<uint16_t>(s->recordCount);
  lastClose = s->lastClose;
  netChange = s->netChange;
  lastEps = s->lastEpsValue;
  onDataCd = s->cdPath.isEmpty() ? 0 : 1;
  securityType = static_cast<uint8_t>(s->securityType());
  const int32_t type = s->securityType();
  // Has to follow the general assignments above, since the option terms overwrite lastEps and the
  // two fundamental date words.
  if (type == 7 || type == 8) {
    lastEps = s->strikePrice;
    fundamentalsDate = static_cast<uint32_t>(s->optionKind);
  }
  if (type == 2 || type == 7 || type == 8) {
    setRootSymbol(s->rootSymbol.view());
    fundamentalHistoryDate = s->expirationDate;
  }
}

int16_t SecurityListItem::copyIdentity(const SecurityListItem& o) {
  std::memcpy(symbol, o.symbol, sizeof symbol);
  std::memcpy(name, o.name, sizeof name);
  securityType = o.securityType;
  if (o.securityType == 7 || o.securityType == 8) {
    lastEps = o.lastEps;
    fundamentalsDate = o.fundamentalsDate;
  }
  // For other types these bytes may hold the end of a long file name, which is not part of the
  // identity.
  if (o.isOptionLike()) {
    std::memcpy(rootSymbol, o.rootSymbol, sizeof rootSymbol);
    fundamentalHistoryDate = o.fundamentalHistoryDate;
  }
  return 1;
}

void SecurityListItem::putTo(VArchiver& a) {
  a << int32_t(ARCHIVE_TAG) << ARCHIVE_VERSION;
  // The two fields are cleared in a copy, so the item itself keeps them; getFrom() in turn keeps
  // the reader's own values.
  LIST_ITEM_STORAGE_STRUCT block = *this;
  block.onDataCd = 0;
  block.securityType = 0;
  a.put(&block, STORAGE_SIZE);
}

void SecurityListItem::getFrom(VArchiver& a) {
  uint32_t tag = 0;
  a >> tag;
  if (tag != ARCHIVE_TAG || a.failed()) return;
  int32_t version = 0;
  a >> version;
  // Reading into a separate block leaves the item unchanged when the archive ends early.
  LIST_ITEM_STORAGE_STRUCT block{};
  if (!a.get(&block, STORAGE_SIZE)) return;
  const uint8_t keepOnCd = onDataCd, keepType = securityType;
  static_cast<LIST_ITEM_STORAGE_STRUCT&>(*this) = block;
  onDataCd = keepOnCd;
  securityType = keepType;
  if (version < 2) {
    beginDate = convertOldDateValue(beginDate);
    endDate = convertOldDateValue(endDate);
    fundamentalHistoryDate = convertOldDateValue(fundamentalHistoryDate);
    fundamentalsDate = convertOldDateValue(fundamentalsDate);
  }
}

bool SecurityListItem::isEqual(const VObject* other) const {
  const auto* o = other && other->isa(SecurityListItemCls) ? static_cast<const SecurityListItem*>(other) : nullptr;
  // Compares ids alone, so two entries whose id is still 0 count as equal.
  return o && o->securityId == securityId;
}

bool SecurityListItem::free() {
  delete this;
  return true;
}

// ---- orders -------------------------------------------------------------------------

namespace {
const SecurityListItem* asItem(const VObject* o) {
  return o && o->isa(SecurityListItemCls) ? static_cast<const SecurityListItem*>(o) : nullptr;
}
}  // namespace

int16_t SecurityListItem::nameSign(const SecurityListItem& o) const {
  const int c = compareTextNoCase(nameText(), o.nameText());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int16_t SecurityListItem::compareName(const VObject* other) const {
  const SecurityListItem* o = asItem(other);
  return o ? nameSign(*o) : 1;
}

// Makes no class check, unlike the other orders: other must be a non-null SecurityListItem.
int16_t SecurityListItem::compareSymbol(const VObject* other) const {
  const auto* o = static_cast<const SecurityListItem*>(other);
  const int c = compareTextNoCase(symbolText(), o->symbolText());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int16_t SecurityListItem::compareLastClose(const VObject* other) const {
  const SecurityListItem* o = asItem(other);
  if (!o) return 1;
  // The swapped arguments reverse the order: with 8 here and 5 in the other, sign(5, 8) is -1 and
  // this item comes first. Equal values fall back to the name.
  const int16_t c = sign(o->lastClose, lastClose);  // largest first
  return c ? c : nameSign(*o);
}

int16_t SecurityListItem::compareNetChange(const VObject* other) const {
  const SecurityListItem* o = asItem(other);
  if (!o) return 1;
  const int16_t c = sign(o->netChange, netChange);
  return c ? c : nameSign(*o);
}

int16_t SecurityListItem::compareLastEps(const VObject* other) const {
  if (isOptionLike()) return 0;
  const SecurityListItem* o = asItem(other);
  if (!o) return 1;
  const int16_t c = sign(o->lastEps, lastEps);
  return c ? c : nameSign(*o);
}

int16_t SecurityListItem::compareEndDate(const VObject* other) const {
  const SecurityListItem* o = asItem(other);
  if (!o) return 1;
  const int16_t c = sign(o->endDate, endDate);  // latest first
  return c ? c : nameSign(*o);
}

// ---- search ---------------------------------------------------------------------------

int32_t binarySearch(const SecurityListItem* key, const ItemView& view, ItemComparator compare, int16_t identical) {
  const int32_t m = static_cast<int32_t>(view.size());
  if (m == 0 || !key || !compare) return -1;
  int32_t low = 0, high = m - 1, span = m - 1, mid = span / 2, found = -1;
  // Halves the range low..high until a match or a single position is left. With 5 items and the
  // key at 3, mid is 2, then low and mid become 3 and match.
  while (span > 0 && found < 0) {
    const int16_t c = (key->*compare)(view[mid]);
    if (c < 0) {
      high = mid;
      span = mid - low;
      mid = low + span / 2;
    } else if (c > 0) {
      low = mid + 1;
      span = high - low;
      mid = low + span / 2;
    } else {
      found = mid;
    }
  }
  // The loop stops without testing the last position left. With 2 items and the key at 1, mid 0
  // compares greater, low becomes 1 and span 0, and the match is found here; a view of one item is
  // tested here alone.
  if (found < 0 && span == 0 && low < m && (key->*compare)(view[low]) == 0) found = low;
  if (!identical || found < 0) return found;
  // Equal items lie next to each other in a sorted view, so scanning both ways from the match
  // covers them all. The test is on the pointer: an equal but different object does not count.
  for (int32_t i = found; i < m && (key->*compare)(view[i]) == 0; ++i)
    if (view[i] == key) return i;
  for (int32_t i = found - 1; i >= 0 && (key->*compare)(view[i]) == 0; --i)
    if (view[i] == key) return i;
  return -1;
}
