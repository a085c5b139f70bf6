#pragma once
// VDictionary: keys to values, both VObjects, kept as VAssoc entries in the
// order they were first filed (the iteration order: index 0 .. count()-1
// names each entry once while the dictionary is unchanged).
//
// Keys are found by the stored key's isEqual: VString keys compare their
// text exactly (callers that want names without regard to case file them
// upper-cased), VPathString keys compare as paths. The look-up is a walk,
// so a key object may change after it was filed (a caller may file an
// object's own member as its key) and is still found by its new value.
//
// Ownership, as with the collections: the dictionary never frees keys or
// values by itself. Whoever owns them calls freeContents() (keys and
// values) or freeValues() (values only; keys that belong to someone else).
//
// Archive records: VAssoc: the key object, the value object. VDictionary:
// long count, then each entry as a VAssoc object (docs/archive-strings.md).
// Reading replaces the contents (the old entries dropped, not freed); the
// reader owns the keys and values it made.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/vcl/vstring.h"

class VAssoc : public VObject {
  VCL_CLASS(VAssoc)

 public:
  VAssoc() = default;
  VAssoc(VObject* key, VObject* value) : key_(key), value_(value) {}
  ~VAssoc() override;

  // VObject
  void reset() override;  // no key, no value (nothing freed)
  bool copyFrom(const VObject* source) override;  // the same pointers
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  // Equal keys (by the key's isEqual) and equal values.
  bool isEqual(const VObject* other) const override;
  uint32_t hash() const override;

  VObject* key() const { return key_; }
  VObject* value() const { return value_; }
  void setKey(VObject* key) { key_ = key; }
  void setValue(VObject* value) { value_ = value; }

 private:
  VObject* key_ = nullptr;
  VObject* value_ = nullptr;
};

class VDictionary : public VObject {
  VCL_CLASS(VDictionary)

 public:
  VDictionary() = default;
  VDictionary(const VDictionary& o);  // the same key and value pointers
  VDictionary& operator=(const VDictionary& o);
  ~VDictionary() override;

  // VObject
  void reset() override;  // removeAll
  bool copyFrom(const VObject* source) override;
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  // Same number of entries; every key of one is filed in the other with an
  // equal value.
  bool isEqual(const VObject* other) const override;
  uint32_t hash() const override;

  uint32_t count() const { return static_cast<uint32_t>(entries_.size()); }
  uint32_t size() const { return count(); }
  bool isEmpty() const { return entries_.empty(); }

  // The value filed under key, null when none.
  VObject* atKey(const VObject* key) const;
  VObject* atKey(std::string_view key) const;  // a text key
  bool includesKey(const VObject* key) const { return indexOfKey(key) >= 0; }
  bool includesKey(std::string_view key) const;
  // Position of the entry of key, -1 when none.
  int32_t indexOfKey(const VObject* key) const;
  // The stored key equal to key (to free it, or to use it as the name).
  VObject* keyOf(const VObject* key) const;

  // Files value under key. When an equal key is filed already the entry
  // takes the new key and value in its place and the old value is returned
  // (the old key through replacedKey when given), for the caller to free;
  // null otherwise. A null key is refused (null returned, nothing filed).
  VObject* atKeyPut(VObject* key, VObject* value, VObject** replacedKey = nullptr);
  // Takes the entry of key out; false when there is none. The stored key
  // and value are handed back through the pointers when given.
  bool removeKey(const VObject* key, VObject** removedKey = nullptr, VObject** removedValue = nullptr);
  bool removeKey(std::string_view key, VObject** removedKey = nullptr, VObject** removedValue = nullptr);
  // Drops every entry without freeing anything.
  void removeAll();
  // Frees every key and value (a key filed as its own value once) and empties.
  void freeContents();
  // Frees every value, drops the keys, empties.
  void freeValues();

  // Entry i in iteration order, null when out of range.
  VAssoc* assocAt(uint32_t i) const;
  VObject* keyAt(uint32_t i) const;
  VObject* valueAt(uint32_t i) const;

 private:
  int32_t indexOfText(std::string_view key) const;
  std::vector<VAssoc*> entries_;
};
