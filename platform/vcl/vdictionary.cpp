/*
 * Keeps a dictionary as a vector of heap-made entries, each pairing a key pointer with a value
 * pointer. Look-ups by object or by text end in one linear walk, and filing or removing starts
 * with that same walk, so a key that is already filed is replaced rather than doubled. The
 * dictionary owns its entries but not what they point to: dropping entries leaves keys and values
 * alive, and separate calls free them. Reading from an archive is the exception, since whatever a
 * failed read made is released before the dictionary is left empty.
 */
#include "platform/vcl/vdictionary.h"

#include <unordered_set>

#include "platform/vcl/varchiver.h"
#include "platform/vcl/vcollection.h"

namespace {

bool sameValue(const VObject* a, const VObject* b) { return a == b || (a && b && a->isEqual(b)); }

// Frees what a read made, with what it holds (vcl::freeRead).
void freeObject(VObject*& o) {
  vcl::freeRead(o);
  o = nullptr;
}

}  // namespace

// --- VAssoc ---

VAssoc::~VAssoc() = default;

void VAssoc::reset() { key_ = value_ = nullptr; }

bool VAssoc::copyFrom(const VObject* source) {
  auto* a = dynamic_cast<const VAssoc*>(source);
  if (!a) return false;
  key_ = a->key_;
  value_ = a->value_;
  return true;
}

// The value is not asked for once the key has failed. After a failure both locals are null again,
// so the entry ends up empty rather than pointing at released objects.
void VAssoc::getFrom(VArchiver& archive) {
  VObject* key = archive.getObject();
  VObject* value = archive.failed() ? nullptr : archive.getObject();
  if (archive.failed()) {
    // Half an entry is no entry: what was made here goes again.
    freeObject(key);
    freeObject(value);
  }
  key_ = key;
  value_ = value;
}

void VAssoc::putTo(VArchiver& archive) {
  archive.putObject(key_);
  archive.putObject(value_);
}

bool VAssoc::isEqual(const VObject* other) const {
  auto* a = dynamic_cast<const VAssoc*>(other);
  if (!a) return false;
  bool keys = key_ ? key_->isEqual(a->key_) : a->key_ == nullptr;
  return keys && sameValue(value_, a->value_);
}

// The value is left out, so entries that differ only in their value hash alike; isEqual tells them
// apart.
uint32_t VAssoc::hash() const { return key_ ? key_->hash() : 0; }

// --- VDictionary ---

VDictionary::VDictionary(const VDictionary& o) : VObject(o) {
  entries_.reserve(o.entries_.size());
  for (auto* e : o.entries_) entries_.push_back(new VAssoc(e->key(), e->value()));
}

VDictionary& VDictionary::operator=(const VDictionary& o) {
  if (this != &o) copyFrom(&o);
  return *this;
}

VDictionary::~VDictionary() { removeAll(); }

void VDictionary::reset() { removeAll(); }

bool VDictionary::copyFrom(const VObject* source) {
  auto* d = dynamic_cast<const VDictionary*>(source);
  if (!d) return false;
  // Without this test removeAll would delete the very entries the loop is about to copy.
  if (d == this) return true;
  removeAll();
  for (auto* e : d->entries_) entries_.push_back(new VAssoc(e->key(), e->value()));
  return true;
}

void VDictionary::getFrom(VArchiver& archive) {
  removeAll();
  int32_t n = 0;
  archive >> n;
  if (n < 0) {
    archive.error("dictionary with a negative entry count");
    return;
  }
  // No room is reserved from the count: a damaged count ends at the first
  // entry that is not there.
  for (int32_t i = 0; i < n && !archive.failed(); ++i) {
    // The entry is only a carrier on the stack: its pointers move into the dictionary through
    // atKeyPut, and its own destruction frees neither key nor value.
    VAssoc entry;
    VObject* got = archive.getObject(&entry);
    if (archive.failed()) break;
    if (!got) continue;  // a null entry holds nothing
    if (!entry.key()) {
      archive.error("dictionary entry without a key");
      VObject* v = entry.value();
      freeObject(v);
      break;
    }
    VObject* oldKey = nullptr;
    // The replaced objects are compared with the new ones before they are freed, because an
    // archive entry may carry the very object that is already filed, and that one is still in use.
    VObject* oldValue = atKeyPut(entry.key(), entry.value(), &oldKey);
    // A key stored twice: the later entry holds, the earlier is freed.
    if (oldKey != entry.key()) freeObject(oldKey);
    if (oldValue != entry.value()) freeObject(oldValue);
  }
  if (archive.failed()) {
    // A failed read leaves nothing behind: what the earlier entries hold is released first, while
    // the entries can still name it, and then the entries go. A key filed as its own value is
    // released once.
    for (uint32_t i = 0; i < count(); ++i) {
      if (valueAt(i) != keyAt(i)) vcl::freeRead(valueAt(i));
      vcl::freeRead(keyAt(i));
    }
    removeAll();
  }
}

void VDictionary::putTo(VArchiver& archive) {
  archive << static_cast<int32_t>(entries_.size());
  for (auto* e : entries_) archive.putObject(e);
}

bool VDictionary::isEqual(const VObject* other) const {
  auto* d = dynamic_cast<const VDictionary*>(other);
  if (!d) return false;
  if (d == this) return true;
  // With equal counts and distinct keys, checking one direction is enough: if each key here is
  // found there, no key over there can be left over.
  if (d->count() != count()) return false;
  for (auto* e : entries_) {
    int32_t i = d->indexOfKey(e->key());
    if (i < 0 || !sameValue(e->value(), d->valueAt(static_cast<uint32_t>(i)))) return false;
  }
  return true;
}

// Adds the entry hashes to the count, so filing order has no influence: keys hashing to 5 and 9
// give 2 + 5 + 9 = 16 either way round. Unsigned overflow simply wraps.
uint32_t VDictionary::hash() const {
  uint32_t h = count();
  for (auto* e : entries_) h += e->hash();  // order does not count
  return h;
}

// The same pointer matches at once; otherwise the stored key's isEqual decides, not that of the
// key passed in. The first match wins, and the cost grows with the number of entries.
int32_t VDictionary::indexOfKey(const VObject* key) const {
  if (!key) return -1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    VObject* k = entries_[i]->key();
    if (k == key || (k && k->isEqual(key))) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t VDictionary::indexOfText(std::string_view key) const {
  VString probe(key);
  return indexOfKey(&probe);
}

// Null can also mean that a null value is filed under the key; includesKey tells the two cases
// apart.
VObject* VDictionary::atKey(const VObject* key) const {
  int32_t i = indexOfKey(key);
  return i < 0 ? nullptr : entries_[static_cast<size_t>(i)]->value();
}

VObject* VDictionary::atKey(std::string_view key) const {
  int32_t i = indexOfText(key);
  return i < 0 ? nullptr : entries_[static_cast<size_t>(i)]->value();
}

bool VDictionary::includesKey(std::string_view key) const { return indexOfText(key) >= 0; }

VObject* VDictionary::keyOf(const VObject* key) const {
  int32_t i = indexOfKey(key);
  return i < 0 ? nullptr : entries_[static_cast<size_t>(i)]->key();
}

// A replaced entry keeps its position, so the iteration order stays as it was. A null result does
// not prove the key was new, since the old value may have been null. The key handed back can be
// the same object as the new one, so compare the two before freeing it.
VObject* VDictionary::atKeyPut(VObject* key, VObject* value, VObject** replacedKey) {
  if (replacedKey) *replacedKey = nullptr;
  if (!key) return nullptr;
  int32_t i = indexOfKey(key);
  if (i < 0) {
    entries_.push_back(new VAssoc(key, value));
    return nullptr;
  }
  VAssoc* e = entries_[static_cast<size_t>(i)];
  VObject* old = e->value();
  if (replacedKey) *replacedKey = e->key();
  e->setKey(key);
  e->setValue(value);
  return old;
}

bool VDictionary::removeKey(const VObject* key, VObject** removedKey, VObject** removedValue) {
  if (removedKey) *removedKey = nullptr;
  if (removedValue) *removedValue = nullptr;
  int32_t i = indexOfKey(key);
  if (i < 0) return false;
  VAssoc* e = entries_[static_cast<size_t>(i)];
  if (removedKey) *removedKey = e->key();
  if (removedValue) *removedValue = e->value();
  // Later entries move down by one, so a loop that removes by index must not step forward after a
  // removal. Deleting the entry leaves the key and value handed back above intact.
  entries_.erase(entries_.begin() + i);
  delete e;
  return true;
}

bool VDictionary::removeKey(std::string_view key, VObject** removedKey, VObject** removedValue) {
  VString probe(key);
  return removeKey(&probe, removedKey, removedValue);
}

void VDictionary::removeAll() {
  for (auto* e : entries_) delete e;
  entries_.clear();
}

// The set remembers pointers already freed, across all entries and not just within one: a value
// filed under two keys is freed once. The entries are dropped last, because the loop still reads
// them.
void VDictionary::freeContents() {
  std::unordered_set<VObject*> freed;
  auto once = [&freed](VObject* o) {
    if (o && freed.insert(o).second) o->free();
  };
  for (auto* e : entries_) {
    once(e->key());
    once(e->value());
  }
  removeAll();
}

void VDictionary::freeValues() {
  std::unordered_set<VObject*> freed;
  for (auto* e : entries_)
    if (VObject* v = e->value(); v && freed.insert(v).second) v->free();
  removeAll();
}

VAssoc* VDictionary::assocAt(uint32_t i) const { return i < entries_.size() ? entries_[i] : nullptr; }
VObject* VDictionary::keyAt(uint32_t i) const { return i < entries_.size() ? entries_[i]->key() : nullptr; }
VObject* VDictionary::valueAt(uint32_t i) const { return i < entries_.size() ? entries_[i]->value() : nullptr; }
