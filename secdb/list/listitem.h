#pragma once
// SecurityListItem: one entry of a directory's security index. Its 116-byte
// storage part is exactly the entry as "SECURITY.IDX" holds it (fixed-width,
// little-endian, packed), so entries move between file and memory as whole
// blocks.
//
// The date words hold DateValues, except that for types 2, 7 and 8 the
// fundamental-history word carries the expiration date and, for 7 and 8,
// the fundamentals word the option kind and lastEps the strike price.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"

class Security;
class RTSec_Base;

VCL_SLOT(SecurityListItem);

static_assert(std::endian::native == std::endian::little, "index entries are stored as they lie in memory");

#pragma pack(push, 1)
struct LIST_ITEM_STORAGE_STRUCT {
  char symbol[16];                  // zero-terminated, at most 15 characters
  char name[36];                    // at most 35 characters
  char fileName[18];                // relative to the list's directory (see MAX_LONG_FILE_NAME)
  char rootSymbol[8];               // types 2, 7 and 8, at most 7 characters
  uint32_t beginDate;               // DateValue of the first record
  uint32_t endDate;                 // DateValue of the last record
  uint32_t fundamentalHistoryDate;  // or -32080 when not known; expiration for types 2, 7, 8
  uint32_t fundamentalsDate;        // optionKind for types 7 and 8
  uint32_t securityId;
  float lastClose;
  float netChange;
  float lastEps;  // strike price for types 7 and 8
  uint8_t period;
  uint8_t onDataCd;
  uint8_t isComposite;
  uint8_t securityType;
  uint16_t recordCount;  // low 16 bits
};
#pragma pack(pop)

static_assert(sizeof(LIST_ITEM_STORAGE_STRUCT) == 116, "an index entry is 116 bytes");
static_assert(offsetof(LIST_ITEM_STORAGE_STRUCT, name) == 16 && offsetof(LIST_ITEM_STORAGE_STRUCT, fileName) == 52 &&
                  offsetof(LIST_ITEM_STORAGE_STRUCT, rootSymbol) == 70 &&
                  offsetof(LIST_ITEM_STORAGE_STRUCT, beginDate) == 78 &&
                  offsetof(LIST_ITEM_STORAGE_STRUCT, endDate) == 82 &&
                  offsetof(LIST_ITEM_STORAGE_STRUCT, fundamentalHistoryDate) == 86 &&
                  offsetof(LIST_ITEM_STORAGE_STRUCT, fundamentalsDate) == 90 &&
                  offsetof(LIST_ITEM_STORAGE_STRUCT, securityId) == 94 &&
                  offsetof(LIST_ITEM_STORAGE_STRUCT, lastClose) == 98 &&
                  offsetof(LIST_ITEM_STORAGE_STRUCT, netChange) == 102 &&
                  offsetof(LIST_ITEM_STORAGE_STRUCT, lastEps) == 106 &&
                  offsetof(LIST_ITEM_STORAGE_STRUCT, period) == 110 &&
                  offsetof(LIST_ITEM_STORAGE_STRUCT, onDataCd) == 111 &&
                  offsetof(LIST_ITEM_STORAGE_STRUCT, isComposite) == 112 &&
                  offsetof(LIST_ITEM_STORAGE_STRUCT, securityType) == 113 &&
                  offsetof(LIST_ITEM_STORAGE_STRUCT, recordCount) == 114,
              "index entry field offsets");

// The fundamental-history word of an entry whose security has none recorded.
inline constexpr uint32_t NO_HISTORY_DATE = static_cast<uint32_t>(-32080);

class SecurityListItem : public VObject, public LIST_ITEM_STORAGE_STRUCT {
  VCL_CLASS(SecurityListItem)

 public:
  static constexpr uint32_t ARCHIVE_TAG = 0x87772222u;
  static constexpr int32_t ARCHIVE_VERSION = 2;
  static constexpr size_t STORAGE_SIZE = sizeof(LIST_ITEM_STORAGE_STRUCT);
  // The longest file name an entry holds in its own field. Types without a
  // root symbol (all but 2, 7 and 8) let a longer name run on into the
  // rootSymbol bytes, up to MAX_LONG_FILE_NAME characters.
  static constexpr size_t MAX_FILE_NAME = sizeof(LIST_ITEM_STORAGE_STRUCT::fileName) - 1;
  static constexpr size_t MAX_LONG_FILE_NAME =
      sizeof(LIST_ITEM_STORAGE_STRUCT::fileName) + sizeof(LIST_ITEM_STORAGE_STRUCT::rootSymbol) - 1;
  static constexpr bool keepsRootSymbol(int32_t type) { return type == 2 || type == 7 || type == 8; }
  // The longest file name an entry of the type holds.
  static constexpr size_t maxFileName(int32_t type) { return keepsRootSymbol(type) ? MAX_FILE_NAME : MAX_LONG_FILE_NAME; }

  // Every field 0 or empty, period 'D', type 98.
  SecurityListItem();
  SecurityListItem(const SecurityListItem& other);
  SecurityListItem& operator=(const SecurityListItem& other);
  // An item for a symbol delivered by the data server.
  explicit SecurityListItem(const RTSec_Base* record);
  // An item describing a security (its header fields).
  explicit SecurityListItem(const Security* security);
  ~SecurityListItem() override;

  void initialise();
  // The 116 bytes as the file holds them, and back.
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(static_cast<const LIST_ITEM_STORAGE_STRUCT*>(this)); }
  void setBytes(const uint8_t* from);

  // Copies symbol, name and type and, by type, the option terms.
  int16_t copyIdentity(const SecurityListItem& other);

  // The text fields up to their terminator (a field without one ends at its
  // width, so a damaged entry never reads past it).
  std::string_view symbolText() const { return field(symbol, sizeof symbol); }
  std::string_view nameText() const { return field(name, sizeof name); }
  // By the entry's type: its own field, or on into the rootSymbol bytes.
  std::string_view fileNameText() const { return field(fileNameBytes(), maxFileName(securityType) + 1); }
  std::string_view rootSymbolText() const { return field(rootSymbol, sizeof rootSymbol); }
  void setSymbol(std::string_view s);      // cut to 15 characters
  void setName(std::string_view s);        // cut to 35 characters
  void setRootSymbol(std::string_view s);  // cut to 7 characters
  // The file name relative to the list's directory, by the entry's type (set
  // it first): false (and the entry unchanged) when it is longer than
  // maxFileName(securityType), so that it never runs into a root symbol.
  bool setFileName(std::string_view s);
  bool isOptionLike() const { return keepsRootSymbol(securityType); }

  // VObject
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  // Another SecurityListItem with the same securityId.
  bool isEqual(const VObject* other) const override;
  bool free() override;

  // Orders for the list's views: negative when this item comes first.
  int16_t compareName(const VObject* other) const;
  int16_t compareSymbol(const VObject* other) const;
  int16_t compareLastClose(const VObject* other) const;
  int16_t compareNetChange(const VObject* other) const;
  int16_t compareLastEps(const VObject* other) const;
  int16_t compareEndDate(const VObject* other) const;

 private:
  static std::string_view field(const char* p, size_t n);
  // fileName and rootSymbol lie back to back: the 26 bytes from fileName on,
  // addressed through the whole storage block.
  const char* fileNameBytes() const {
    return reinterpret_cast<const char*>(bytes()) + offsetof(LIST_ITEM_STORAGE_STRUCT, fileName);
  }
  int16_t nameSign(const SecurityListItem& o) const;
};

// A comparison member of the views.
using ItemComparator = int16_t (SecurityListItem::*)(const VObject*) const;
using ItemView = std::vector<SecurityListItem*>;

// Case-insensitive order of two texts, as the views sort names and symbols.
int compareTextNoCase(std::string_view a, std::string_view b);

// The binary search over a sorted view: a position whose item compares
// equal to the key, or -1. With identical set the key object itself must
// be found among the equal neighbours.
int32_t binarySearch(const SecurityListItem* key, const ItemView& view, ItemComparator compare, int16_t identical);
