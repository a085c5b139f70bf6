// The framework's collections: lists, arrays and maps.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/mfc/afx.h"

namespace {

// Copies a list into a vector by walking it from head to tail, so a test can compare content and
// order in one step. The element type is what GetHead returns, without reference and const, so the
// helper serves CList<int, int> and CStringList alike. GetHead stands only inside decltype and is
// never called here, so an empty list, on which it throws, simply gives an empty vector.
template <class List>
std::vector<typename std::remove_cvref_t<decltype(std::declval<List&>().GetHead())>> Items(List& list) {
  std::vector<std::remove_cvref_t<decltype(list.GetHead())>> out;
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos));
  return out;
}

}  // namespace

TEST(Collections, ListPositionsInsertFindAndRemoveWhileWalking) {
  CList<int, int> list;
  for (int i = 1; i <= 6; ++i) list.AddTail(i);
  // Remove the even numbers while walking: the element just returned may go.
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    // GetNext moves pos on before RemoveAt takes the element out, so the old position has to be
    // kept here and the walk goes on from an element that is still in the list.
    POSITION at = pos;
    if (list.GetNext(pos) % 2 == 0) list.RemoveAt(at);
  }
  EXPECT_EQ(Items(list), (std::vector<int>{1, 3, 5}));
  POSITION three = list.Find(3);
  ASSERT_NE(three, nullptr);
  // Starting from 1, 3, 5: 2 goes in front of 3, 4 behind it and 6 behind the tail. A null
  // position makes InsertBefore add at the head, so 0 lands before 1, and AddHead then puts -1 in
  // front of that.
  list.InsertBefore(three, 2);
  list.InsertAfter(three, 4);
  list.InsertAfter(list.GetTailPosition(), 6);
  list.InsertBefore(nullptr, 0);
  list.AddHead(-1);
  EXPECT_EQ(Items(list), (std::vector<int>{-1, 0, 1, 2, 3, 4, 5, 6}));
  // FindIndex counts from zero: the elements -1, 0, 1, 2 put the value 2 at index 3. The eight
  // elements end at index 7, so 8 gives a null position.
  EXPECT_EQ(list.GetAt(list.FindIndex(3)), 2);
  EXPECT_EQ(list.FindIndex(8), nullptr);
  EXPECT_EQ(list.Find(3, list.Find(3)), nullptr);  // search starts after the given position
  EXPECT_EQ(list.RemoveHead(), -1);
  EXPECT_EQ(list.RemoveTail(), 6);
  std::vector<int> back;
  for (POSITION pos = list.GetTailPosition(); pos;) back.push_back(list.GetPrev(pos));
  EXPECT_EQ(back, (std::vector<int>{5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(list.GetCount(), 6);

  CList<int, int> other;
  // Adding a whole list keeps the source's order at either end, so the head is 0 and not 5. Six
  // elements go in twice, which makes 12.
  other.AddTail(&list);
  other.AddHead(&list);
  EXPECT_EQ(other.GetCount(), 12);
  EXPECT_EQ(other.GetHead(), 0);
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_THROW(list.GetHead(), CInvalidArgException);
  EXPECT_THROW(list.RemoveTail(), CInvalidArgException);
  POSITION none = nullptr;
  EXPECT_THROW(list.GetNext(none), CInvalidArgException);
}

TEST(Collections, StringListAndObList) {
  CStringList names;
  names.AddTail("b");
  names.AddHead(CString("a"));
  EXPECT_EQ(Items(names), (std::vector<CString>{"a", "b"}));
  EXPECT_NE(names.Find("b"), nullptr);

  CObList objects;
  CStringArray one, two;
  objects.AddTail(&one);
  objects.AddTail(&two);
  // Both arrays are empty, so their addresses are what tells them apart. They live on the stack:
  // the list holds pointers and does not own the objects.
  EXPECT_EQ(objects.Find(&two), objects.GetTailPosition());
}

TEST(Collections, ArrayGrowsInsertsRemovesAndChecksIndexes) {
  CDWordArray a;
  // Setting index 3 of an empty array makes it four long: 0, 0, 0, 9.
  a.SetAtGrow(3, 9);
  EXPECT_EQ(a.GetSize(), 4);
  EXPECT_EQ(a[0], 0u);  // new elements are zero
  // Puts two copies of 7 at index 1 and moves the rest up. RemoveAt(1, 3) then drops 7, 7 and one
  // zero, which leaves 0, 0, 9.
  a.InsertAt(1, 7, 2);
  EXPECT_EQ(std::vector<DWORD>(a.begin(), a.end()), (std::vector<DWORD>{0, 7, 7, 0, 0, 9}));
  a.RemoveAt(1, 3);
  EXPECT_EQ(std::vector<DWORD>(a.begin(), a.end()), (std::vector<DWORD>{0, 0, 9}));
  a.InsertAt(5, 1);  // beyond the end: grows first
  EXPECT_EQ(a.GetSize(), 6);
  EXPECT_EQ(a.GetUpperBound(), 5);
  EXPECT_THROW(a.GetAt(6), CInvalidArgException);
  EXPECT_THROW(a.SetAt(-1, 0), CInvalidArgException);
  // Three elements from index 4 would reach index 6, one past the last, so the call is refused.
  EXPECT_THROW(a.RemoveAt(4, 3), CInvalidArgException);

  CStringArray s;
  s.Add("x");
  s.Add(s[0]);  // an element of the array itself
  // Growing may move the storage that s[1] refers to; the value has to survive that.
  s.SetAtGrow(4, s[1]);
  EXPECT_EQ(s[4], "x");
  // Append returns the index of the first element it added, which is the old size. Appending the
  // array to itself must stop at the five elements it began with.
  EXPECT_EQ(s.Append(s), 5);
  EXPECT_EQ(s.GetSize(), 10);
  CStringArray copy;
  copy.Copy(s);
  EXPECT_EQ(copy.GetSize(), 10);
  try {
    s.GetAt(10);
    FAIL();
  } catch (const CInvalidArgException& e) {
    EXPECT_EQ(e.GetErrorMessage(), "Invalid argument: index 10 outside an array of 10 elements.");
  }
}

TEST(Collections, MapsFindIterateAndRemoveWhileWalking) {
  CMap<CString, const char*, int, int> flags;
  flags.InitHashTable(17);
  for (int i = 0; i < 2000; ++i) {
    CString key;
    key.Format("KEY%d", i);
    flags.SetAt(key, i);
  }
  // The key exists already, so the assignment replaces its value and the count stays at 2000.
  flags["KEY7"] = -7;
  EXPECT_EQ(flags.GetCount(), 2000);
  EXPECT_GT(flags.GetHashTableSize(), 17u);  // grew on its own
  int v = 0;
  EXPECT_TRUE(flags.Lookup("KEY7", v));
  EXPECT_EQ(v, -7);
  EXPECT_FALSE(flags.Lookup("key7", v));

  // Every entry once; removing the one just returned is safe.
  std::set<int> seen;
  for (POSITION pos = flags.GetStartPosition(); pos;) {
    CString key;
    int value;
    flags.GetNextAssoc(pos, key, value);
    // The values are distinct, 0 to 1999 with 7 turned into -7, so insert would return false if
    // the walk met an entry twice.
    EXPECT_TRUE(seen.insert(value).second);
    if (value % 3 == 0) {
      EXPECT_TRUE(flags.RemoveKey(key));
    }
  }
  EXPECT_EQ(seen.size(), 2000u);
  // The multiples of 3 from 0 to 1998 number 667, and -7 is not one of them.
  EXPECT_EQ(flags.GetCount(), 2000 - 667);
  EXPECT_FALSE(flags.RemoveKey("KEY3"));
  EXPECT_TRUE(flags.Lookup("KEY4", v));

  CMapPtrToPtr actions;  // ids as keys, the way the alert manager keeps them
  int a = 1, b = 2;
  actions.SetAt(reinterpret_cast<void*>(uintptr_t{1}), &a);
  actions.SetAt(reinterpret_cast<void*>(uintptr_t{2}), &b);
  actions.SetAt(reinterpret_cast<void*>(uintptr_t{1}), &b);  // replaces
  void* got = nullptr;
  EXPECT_TRUE(actions.Lookup(reinterpret_cast<void*>(uintptr_t{1}), got));
  EXPECT_EQ(got, &b);
  EXPECT_EQ(actions.GetCount(), 2);

  CMap<unsigned int, unsigned int, CString, const char*> commands;
  commands.SetAt(32903, "2Open");
  CMapWordToPtr words;
  words[7] = &a;
  CMapStringToPtr occurrences;
  occurrences.SetAt("IBM", nullptr);
  // A null pointer is a legal value, so the return value is what tells a found key from a missing
  // one. got still held &b, so the next check proves that Lookup wrote to it.
  EXPECT_TRUE(occurrences.Lookup("IBM", got));
  EXPECT_EQ(got, nullptr);
  commands.RemoveAll();
  EXPECT_TRUE(commands.IsEmpty());
  EXPECT_EQ(commands.GetStartPosition(), nullptr);
}
