#pragma once
// The framework's collections: CArray, CList and CMap templates, the typed
// classes built on them, and POSITION iteration.
//
//   POSITION pos = list.GetHeadPosition();
//   while (pos) { CObject* o = list.GetNext(pos); ... }
//   POSITION pos = map.GetStartPosition();
//   while (pos) { map.GetNextAssoc(pos, key, value); ... }
//
// Removing the element just returned by GetNext or GetNextAssoc is safe;
// a POSITION of an element that was removed is not. Maps iterate in their
// own hash order, which nothing may rely on; inserting while iterating may
// regrow the table and change it. Indexes outside an array, an empty list's
// head and a null POSITION raise CInvalidArgException; a failed allocation
// raises CMemoryException.
//
// Serialize writes the count (WriteCount) and then each element in the
// archive's form of its type (maps: key, then value). Loading replaces an
// array's content, appends to a list and adds to a map. Elements without an
// archive form (plain pointers) raise CNotSupportedException when archived.
#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/mfc/afx_archive.h"
#include "platform/mfc/afx_except.h"
#include "platform/mfc/afx_object.h"
#include "platform/mfc/afx_string.h"

struct ZevPositionTag;
using POSITION = ZevPositionTag*;

namespace zev_mfc_detail {

template <class F>
decltype(auto) guardAlloc(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  } catch (const std::length_error&) {
    AfxThrowMemoryException();
  }
}

[[noreturn]] void badIndex(intptr_t index, intptr_t size);
[[noreturn]] void badPosition();

UINT hashBytes(const char* s);
inline UINT hashWord(uint64_t x) { return static_cast<UINT>((x * 0x9E3779B97F4A7C15ull) >> 32); }

template <class T>
concept Archivable = requires(CArchive& ar, T& v, const T& cv) {
  ar << cv;
  ar >> v;
};

}  // namespace zev_mfc_detail

namespace zev_mfc_detail {

// A collection of objects whose load failed part-way takes out and frees
// the elements that its own reads made (CArchive::MadeSince) at nesting
// depth; references back to objects read before stay. remove(pred) takes
// out every element for which pred holds. An element that is itself a
// collection of objects gives up the elements it made one level down too,
// since collections never free their elements. Each object is freed once,
// after all are found (one may be an element of two collections).
void takeMadeIn(CArchive& ar, CObject* collection, size_t mark, int depth, std::vector<CObject*>& made);

template <class TYPE, class Remove>
void takeMadeElements(CArchive& ar, size_t mark, int depth, Remove remove, std::vector<CObject*>& made) {
  if constexpr (std::is_same_v<TYPE, CObject*>) {
    std::vector<CObject*> found;
    remove([&](CObject* e) {
      if (!e || !ar.MadeSince(e, mark, depth)) return false;
      if (std::find(made.begin(), made.end(), e) == made.end()) {
        made.push_back(e);
        found.push_back(e);
      }
      return true;
    });
    for (CObject* e : found) takeMadeIn(ar, e, mark, depth + 1, made);
  }
}

template <class TYPE, class Remove>
void freeMadeElements(CArchive& ar, size_t mark, int depth, Remove remove) {
  std::vector<CObject*> made;
  takeMadeElements<TYPE>(ar, mark, depth, remove, made);
  for (CObject* e : made) delete e;
}

}  // namespace zev_mfc_detail

template <class TYPE>
void SerializeElement(CArchive& ar, TYPE& element) {
  if constexpr (zev_mfc_detail::Archivable<TYPE>) {
    if (ar.IsStoring())
      ar << static_cast<const TYPE&>(element);
    else
      ar >> element;
  } else {
    AfxThrowNotSupportedException("these elements have no archive form");
  }
}

// The hash of a map key. Integers, pointers and texts have one; another key
// type gets one by specializing this template.
template <class ARG_KEY>
UINT HashKey(ARG_KEY key) {
  using K = std::remove_cvref_t<ARG_KEY>;
  if constexpr (std::is_convertible_v<ARG_KEY, const char*>) {
    return zev_mfc_detail::hashBytes(static_cast<const char*>(key));
  } else if constexpr (std::is_integral_v<K> || std::is_enum_v<K>) {
    return zev_mfc_detail::hashWord(static_cast<uint64_t>(key));
  } else if constexpr (std::is_pointer_v<K>) {
    return zev_mfc_detail::hashWord(reinterpret_cast<uintptr_t>(key));
  } else {
    static_assert(sizeof(K) == 0, "specialize HashKey for this key type");
  }
}

// ---------------------------------------------------------------------------

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
  static_assert(!std::is_same_v<TYPE, bool>, "use BYTE elements for flags");

 public:
  CArray() = default;
  CArray(const CArray&) = default;
  CArray& operator=(const CArray&) = default;

  INT_PTR GetSize() const { return static_cast<INT_PTR>(data_.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  BOOL IsEmpty() const { return data_.empty(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  // growBy is accepted for its callers; the array grows geometrically.
  void SetSize(INT_PTR newSize, INT_PTR /*growBy*/ = -1) {
    if (newSize < 0) zev_mfc_detail::badIndex(newSize, GetSize());
    zev_mfc_detail::guardAlloc([&] { data_.resize(static_cast<size_t>(newSize)); });
  }
  void FreeExtra() { data_.shrink_to_fit(); }
  void RemoveAll() { data_.clear(); }

  const TYPE& GetAt(INT_PTR i) const { return data_[Check(i)]; }
  TYPE& GetAt(INT_PTR i) { return data_[Check(i)]; }
  void SetAt(INT_PTR i, ARG_TYPE v) { data_[Check(i)] = v; }
  TYPE& ElementAt(INT_PTR i) { return data_[Check(i)]; }
  const TYPE& ElementAt(INT_PTR i) const { return data_[Check(i)]; }
  const TYPE& operator[](INT_PTR i) const { return GetAt(i); }
  TYPE& operator[](INT_PTR i) { return GetAt(i); }
  const TYPE* GetData() const { return data_.data(); }
  TYPE* GetData() { return data_.data(); }

  void SetAtGrow(INT_PTR i, ARG_TYPE v) {
    if (i < 0) zev_mfc_detail::badIndex(i, GetSize());
    TYPE copy(v);  // v may live in this array
    if (i >= GetSize()) SetSize(i + 1);
    data_[static_cast<size_t>(i)] = std::move(copy);
  }
  INT_PTR Add(ARG_TYPE v) {
    zev_mfc_detail::guardAlloc([&] { data_.push_back(v); });
    return GetSize() - 1;
  }
  INT_PTR Append(const CArray& src) {
    INT_PTR old = GetSize();
    if (&src == this) {
      std::vector<TYPE> copy(data_);
      zev_mfc_detail::guardAlloc([&] { data_.insert(data_.end(), copy.begin(), copy.end()); });
    } else {
      zev_mfc_detail::guardAlloc([&] { data_.insert(data_.end(), src.data_.begin(), src.data_.end()); });
    }
    return old;
  }
  void Copy(const CArray& src) {
    if (&src != this) zev_mfc_detail::guardAlloc([&] { data_ = src.data_; });
  }
  // An index beyond the end first grows the array to it.
  void InsertAt(INT_PTR i, ARG_TYPE v, INT_PTR count = 1) {
    if (i < 0 || count < 0) zev_mfc_detail::badIndex(i, GetSize());
    if (count == 0) return;
    TYPE copy(v);
    if (i > GetSize()) SetSize(i);
    zev_mfc_detail::guardAlloc(
        [&] { data_.insert(data_.begin() + static_cast<ptrdiff_t>(i), static_cast<size_t>(count), copy); });
  }
  void InsertAt(INT_PTR start, const CArray* src) {
    if (!src) zev_mfc_detail::badPosition();
    if (start < 0) zev_mfc_detail::badIndex(start, GetSize());
    std::vector<TYPE> copy(src->data_);
    if (start > GetSize()) SetSize(start);
    zev_mfc_detail::guardAlloc(
        [&] { data_.insert(data_.begin() + static_cast<ptrdiff_t>(start), copy.begin(), copy.end()); });
  }
  void RemoveAt(INT_PTR i, INT_PTR count = 1) {
    if (i < 0 || count < 0 || i + count > GetSize()) zev_mfc_detail::badIndex(i + count - 1, GetSize());
    auto first = data_.begin() + static_cast<ptrdiff_t>(i);
    data_.erase(first, first + static_cast<ptrdiff_t>(count));
  }

  TYPE* begin() { return data_.data(); }
  TYPE* end() { return data_.data() + data_.size(); }
  const TYPE* begin() const { return data_.data(); }
  const TYPE* end() const { return data_.data() + data_.size(); }

  // Takes out the elements made since mark at depth (a failed load), into
  // made, or frees them.
  void TakeMade(CArchive& ar, size_t mark, int depth, std::vector<CObject*>& made) {
    zev_mfc_detail::takeMadeElements<TYPE>(ar, mark, depth, [&](auto pred) { std::erase_if(data_, pred); }, made);
  }
  void FreeMade(CArchive& ar, size_t mark, int depth) {
    zev_mfc_detail::freeMadeElements<TYPE>(ar, mark, depth, [&](auto pred) { std::erase_if(data_, pred); });
  }
  void Serialize(CArchive& ar) override {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
      ar.WriteCount(static_cast<DWORD>(data_.size()));
      for (TYPE& e : data_) SerializeElement(ar, e);
    } else {
      DWORD n = ar.ReadCount();
      data_.clear();
      // Grow with what actually arrives: a damaged count must not reserve
      // gigabytes before the data runs out.
      zev_mfc_detail::guardAlloc([&] { data_.reserve(std::min<DWORD>(n, 4096)); });
      const size_t mark = ar.LoadMark();
      const int depth = ar.LoadDepth();
      try {
        for (DWORD i = 0; i < n; ++i) {
          TYPE e{};
          SerializeElement(ar, e);
          zev_mfc_detail::guardAlloc([&] { data_.push_back(std::move(e)); });
        }
      } catch (...) {
        FreeMade(ar, mark, depth);
        throw;
      }
    }
  }

 protected:
  size_t Check(INT_PTR i) const {
    if (i < 0 || i >= GetSize()) zev_mfc_detail::badIndex(i, GetSize());
    return static_cast<size_t>(i);
  }
  std::vector<TYPE> data_;
};

// ---------------------------------------------------------------------------

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
  struct Node {
    Node* next;
    Node* prev;
    TYPE data;
  };
  static Node* N(POSITION p) { return reinterpret_cast<Node*>(p); }
  static POSITION P(Node* n) { return reinterpret_cast<POSITION>(n); }
  static Node* Checked(POSITION p) {
    if (!p) zev_mfc_detail::badPosition();
    return N(p);
  }

 public:
  // blockSize is accepted for its callers; nodes are allocated one by one.
  explicit CList(INT_PTR /*blockSize*/ = 10) {}
  CList(const CList&) = delete;
  CList& operator=(const CList&) = delete;
  ~CList() override { RemoveAll(); }

  INT_PTR GetCount() const { return count_; }
  INT_PTR GetSize() const { return count_; }
  BOOL IsEmpty() const { return count_ == 0; }

  TYPE& GetHead() { return Checked(P(head_))->data; }
  const TYPE& GetHead() const { return Checked(P(head_))->data; }
  TYPE& GetTail() { return Checked(P(tail_))->data; }
  const TYPE& GetTail() const { return Checked(P(tail_))->data; }
  TYPE RemoveHead() {
    Node* n = Checked(P(head_));
    TYPE v(std::move(n->data));
    Unlink(n);
    return v;
  }
  TYPE RemoveTail() {
    Node* n = Checked(P(tail_));
    TYPE v(std::move(n->data));
    Unlink(n);
    return v;
  }

  POSITION AddHead(ARG_TYPE v) { return P(Link(nullptr, head_, v)); }
  POSITION AddTail(ARG_TYPE v) { return P(Link(tail_, nullptr, v)); }
  void AddHead(const CList* other) {
    if (!other) zev_mfc_detail::badPosition();
    std::vector<TYPE> copy;
    for (Node* n = other->head_; n; n = n->next) copy.push_back(n->data);
    for (auto it = copy.rbegin(); it != copy.rend(); ++it) AddHead(*it);
  }
  void AddTail(const CList* other) {
    if (!other) zev_mfc_detail::badPosition();
    std::vector<TYPE> copy;
    for (Node* n = other->head_; n; n = n->next) copy.push_back(n->data);
    for (auto& v : copy) AddTail(v);
  }
  void RemoveAll() {
    for (Node* n = head_; n;) {
      Node* next = n->next;
      delete n;
      n = next;
    }
    head_ = tail_ = nullptr;
    count_ = 0;
  }

  POSITION GetHeadPosition() const { return P(head_); }
  POSITION GetTailPosition() const { return P(tail_); }
  TYPE& GetNext(POSITION& pos) {
    Node* n = Checked(pos);
    pos = P(n->next);
    return n->data;
  }
  const TYPE& GetNext(POSITION& pos) const {
    Node* n = Checked(pos);
    pos = P(n->next);
    return n->data;
  }
  TYPE& GetPrev(POSITION& pos) {
    Node* n = Checked(pos);
    pos = P(n->prev);
    return n->data;
  }
  const TYPE& GetPrev(POSITION& pos) const {
    Node* n = Checked(pos);
    pos = P(n->prev);
    return n->data;
  }
  TYPE& GetAt(POSITION pos) { return Checked(pos)->data; }
  const TYPE& GetAt(POSITION pos) const { return Checked(pos)->data; }
  void SetAt(POSITION pos, ARG_TYPE v) { Checked(pos)->data = v; }
  void RemoveAt(POSITION pos) { Unlink(Checked(pos)); }
  // A null position inserts at the head (before) or the tail (after).
  POSITION InsertBefore(POSITION pos, ARG_TYPE v) {
    if (!pos) return AddHead(v);
    Node* n = N(pos);
    return P(Link(n->prev, n, v));
  }
  POSITION InsertAfter(POSITION pos, ARG_TYPE v) {
    if (!pos) return AddTail(v);
    Node* n = N(pos);
    return P(Link(n, n->next, v));
  }
  POSITION Find(ARG_TYPE v, POSITION startAfter = nullptr) const {
    for (Node* n = startAfter ? N(startAfter)->next : head_; n; n = n->next)
      if (n->data == v) return P(n);
    return nullptr;
  }
  POSITION FindIndex(INT_PTR index) const {
    if (index < 0 || index >= count_) return nullptr;
    Node* n = head_;
    while (index-- > 0) n = n->next;
    return P(n);
  }

  // Takes out the elements made since mark at depth (a failed load), into
  // made, or frees them.
  void TakeMade(CArchive& ar, size_t mark, int depth, std::vector<CObject*>& made) {
    zev_mfc_detail::takeMadeElements<TYPE>(ar, mark, depth, [&](auto pred) { RemoveIf(pred); }, made);
  }
  void FreeMade(CArchive& ar, size_t mark, int depth) {
    zev_mfc_detail::freeMadeElements<TYPE>(ar, mark, depth, [&](auto pred) { RemoveIf(pred); });
  }
  template <class Pred>
  void RemoveIf(Pred pred) {
    for (POSITION p = GetHeadPosition(); p;) {
      POSITION at = p;
      if (pred(GetNext(p))) RemoveAt(at);
    }
  }
  void Serialize(CArchive& ar) override {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
      ar.WriteCount(static_cast<DWORD>(count_));
      for (Node* n = head_; n; n = n->next) SerializeElement(ar, n->data);
    } else {
      const size_t mark = ar.LoadMark();
      const int depth = ar.LoadDepth();
      try {
        for (DWORD left = ar.ReadCount(); left > 0; --left) {
          TYPE e{};
          SerializeElement(ar, e);
          AddTail(e);
        }
      } catch (...) {
        FreeMade(ar, mark, depth);
        throw;
      }
    }
  }

 private:
  Node* Link(Node* prev, Node* next, ARG_TYPE v) {
    Node* n = zev_mfc_detail::guardAlloc([&] { return new Node{next, prev, TYPE(v)}; });
    (prev ? prev->next : head_) = n;
    (next ? next->prev : tail_) = n;
    ++count_;
    return n;
  }
  void Unlink(Node* n) {
    (n->prev ? n->prev->next : head_) = n->next;
    (n->next ? n->next->prev : tail_) = n->prev;
    --count_;
    delete n;
  }

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  INT_PTR count_ = 0;
};

// ---------------------------------------------------------------------------

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
  struct Node {
    Node* next;
    UINT hash;
    KEY key;
    VALUE value;
  };
  static Node* N(POSITION p) { return reinterpret_cast<Node*>(p); }
  static POSITION P(Node* n) { return reinterpret_cast<POSITION>(n); }

 public:
  explicit CMap(INT_PTR /*blockSize*/ = 10) {}
  CMap(const CMap&) = delete;
  CMap& operator=(const CMap&) = delete;
  ~CMap() override { RemoveAll(); }

  INT_PTR GetCount() const { return count_; }
  INT_PTR GetSize() const { return count_; }
  BOOL IsEmpty() const { return count_ == 0; }

  BOOL Lookup(ARG_KEY key, VALUE& value) const {
    Node* n = Find(key, HashKey<ARG_KEY>(key));
    if (!n) return FALSE;
    value = n->value;
    return TRUE;
  }
  // The value under key, made (default-constructed) when missing.
  VALUE& operator[](ARG_KEY key) {
    UINT h = HashKey<ARG_KEY>(key);
    if (Node* n = Find(key, h)) return n->value;
    if (table_.empty() || count_ >= static_cast<INT_PTR>(table_.size()) * 2)
      Rehash(table_.empty() ? size_ : static_cast<UINT>(table_.size() * 2 + 1));
    Node* n = zev_mfc_detail::guardAlloc([&] { return new Node{nullptr, h, KEY(key), VALUE{}}; });
    Node*& bucket = table_[h % table_.size()];
    n->next = bucket;
    bucket = n;
    ++count_;
    return n->value;
  }
  void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }
  BOOL RemoveKey(ARG_KEY key) {
    if (table_.empty()) return FALSE;
    UINT h = HashKey<ARG_KEY>(key);
    for (Node** link = &table_[h % table_.size()]; *link; link = &(*link)->next) {
      Node* n = *link;
      if (n->hash == h && n->key == key) {
        *link = n->next;
        delete n;
        --count_;
        return TRUE;
      }
    }
    return FALSE;
  }
  void RemoveAll() {
    for (Node*& bucket : table_) {
      for (Node* n = bucket; n;) {
        Node* next = n->next;
        delete n;
        n = next;
      }
      bucket = nullptr;
    }
    count_ = 0;
  }

  POSITION GetStartPosition() const { return P(FirstFrom(0)); }
  void GetNextAssoc(POSITION& pos, KEY& key, VALUE& value) const {
    if (!pos) zev_mfc_detail::badPosition();
    Node* n = N(pos);
    key = n->key;
    value = n->value;
    pos = P(n->next ? n->next : FirstFrom(n->hash % table_.size() + 1));
  }

  // The table grows by itself; this only sets where it starts.
  UINT GetHashTableSize() const { return table_.empty() ? size_ : static_cast<UINT>(table_.size()); }
  void InitHashTable(UINT size, BOOL allocNow = TRUE) {
    size_ = std::max<UINT>(size, 1);
    if (count_ == 0 && (allocNow || !table_.empty())) {
      table_.clear();
      if (allocNow) Rehash(size_);
    }
  }

  // Takes out the values made since mark at depth (a failed load), into
  // made, or frees them.
  void TakeMade(CArchive& ar, size_t mark, int depth, std::vector<CObject*>& made) {
    zev_mfc_detail::takeMadeElements<VALUE>(ar, mark, depth, [&](auto pred) { RemoveIf(pred); }, made);
  }
  void FreeMade(CArchive& ar, size_t mark, int depth) {
    zev_mfc_detail::freeMadeElements<VALUE>(ar, mark, depth, [&](auto pred) { RemoveIf(pred); });
  }
  template <class Pred>
  void RemoveIf(Pred pred) {
    for (POSITION p = GetStartPosition(); p;) {
      KEY key{};
      VALUE value{};
      GetNextAssoc(p, key, value);
      if (pred(value)) RemoveKey(key);
    }
  }
  void Serialize(CArchive& ar) override {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
      ar.WriteCount(static_cast<DWORD>(count_));
      for (Node* n = FirstFrom(0); n; n = n->next ? n->next : FirstFrom(n->hash % table_.size() + 1)) {
        SerializeElement(ar, n->key);
        SerializeElement(ar, n->value);
      }
    } else {
      const size_t mark = ar.LoadMark();
      const int depth = ar.LoadDepth();
      try {
        for (DWORD left = ar.ReadCount(); left > 0; --left) {
          KEY key{};
          VALUE value{};
          SerializeElement(ar, key);
          SerializeElement(ar, value);
          // A map is stored with each key once; a second value would lose
          // the first (an object nobody frees).
          if (VALUE seen{}; Lookup(key, seen)) {
            zev_mfc_detail::freeMadeElements<VALUE>(ar, mark, depth, [&](auto made) { made(value); });
            AfxThrowArchiveException(CArchiveException::badIndex, nullptr, "a key stored twice in a map");
          }
          (*this)[key] = std::move(value);
        }
      } catch (...) {
        FreeMade(ar, mark, depth);
        throw;
      }
    }
  }

 private:
  Node* Find(ARG_KEY key, UINT h) const {
    if (table_.empty()) return nullptr;
    for (Node* n = table_[h % table_.size()]; n; n = n->next)
      if (n->hash == h && n->key == key) return n;
    return nullptr;
  }
  Node* FirstFrom(size_t bucket) const {
    for (; bucket < table_.size(); ++bucket)
      if (table_[bucket]) return table_[bucket];
    return nullptr;
  }
  void Rehash(UINT size) {
    std::vector<Node*> table = zev_mfc_detail::guardAlloc([&] { return std::vector<Node*>(size, nullptr); });
    for (Node* bucket : table_) {
      for (Node* n = bucket; n;) {
        Node* next = n->next;
        Node*& to = table[n->hash % size];
        n->next = to;
        to = n;
        n = next;
      }
    }
    table_.swap(table);
  }

  std::vector<Node*> table_;
  UINT size_ = 17;
  INT_PTR count_ = 0;
};

// ---------------------------------------------------------------------------
// The typed collections.

class CObArray : public CArray<CObject*, CObject*> {
  DECLARE_SERIAL(CObArray)
};
class CPtrArray : public CArray<void*, void*> {
  DECLARE_DYNAMIC(CPtrArray)
};
class CStringArray : public CArray<CString, const CString&> {
  DECLARE_SERIAL(CStringArray)
};
class CByteArray : public CArray<BYTE, BYTE> {
  DECLARE_SERIAL(CByteArray)
};
class CWordArray : public CArray<WORD, WORD> {
  DECLARE_SERIAL(CWordArray)
};
class CDWordArray : public CArray<DWORD, DWORD> {
  DECLARE_SERIAL(CDWordArray)
};
class CUIntArray : public CArray<UINT, UINT> {
  DECLARE_SERIAL(CUIntArray)
};

class CObList : public CList<CObject*, CObject*> {
  DECLARE_SERIAL(CObList)
  using CList::CList;
};
class CPtrList : public CList<void*, void*> {
  DECLARE_DYNAMIC(CPtrList)
  using CList::CList;
};
class CStringList : public CList<CString, const CString&> {
  DECLARE_SERIAL(CStringList)
  using CList::CList;
};

class CMapStringToString : public CMap<CString, const char*, CString, const char*> {
  DECLARE_SERIAL(CMapStringToString)
  using CMap::CMap;
};
class CMapStringToOb : public CMap<CString, const char*, CObject*, CObject*> {
  DECLARE_SERIAL(CMapStringToOb)
  using CMap::CMap;
};
class CMapStringToPtr : public CMap<CString, const char*, void*, void*> {
  DECLARE_DYNAMIC(CMapStringToPtr)
  using CMap::CMap;
};
class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {
  DECLARE_DYNAMIC(CMapPtrToPtr)
  using CMap::CMap;
};
class CMapPtrToWord : public CMap<void*, void*, WORD, WORD> {
  DECLARE_DYNAMIC(CMapPtrToWord)
  using CMap::CMap;
};
class CMapWordToPtr : public CMap<WORD, WORD, void*, void*> {
  DECLARE_DYNAMIC(CMapWordToPtr)
  using CMap::CMap;
};
class CMapWordToOb : public CMap<WORD, WORD, CObject*, CObject*> {
  DECLARE_SERIAL(CMapWordToOb)
  using CMap::CMap;
};
