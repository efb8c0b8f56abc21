/*
 * Checks the TArray container: growth, indexed access, insertion rules, tags and comparisons. The
 * Flags value decides where Insert puts an element: at the given index, in sorted order, or before
 * the first equal element, with duplicates refused on request. Failures show up in the return
 * value and usually in Error, where 1 marks a bad index and 3 a duplicate; Error then stays set
 * until Clear. Most tests build a small array with filled, run one operation and compare the
 * contents through items.
 */
#include "core/tarray.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

template <class T>
std::vector<T> items(TArray<T>& a) {
  std::vector<T> out;
  for (uint32_t i = 0; i < a.Count; ++i) out.push_back(a.Data[i]);
  return out;
}

// The values go in under the constructor's own flags and the requested ones are set last, so the
// array starts in exactly the order given, whatever rule applies afterwards. The caller owns the
// result.
TArray<int>* filled(std::vector<int> values, uint8_t flags = 0x11) {
  auto* a = new TArray<int>(10);
  for (int v : values) a->Insert(static_cast<int32_t>(a->Count), v, 1);
  a->Flags = flags;
  return a;
}

// The capacity grows in steps of the first one, 10 by default: the 11th element gives 20, ten more
// make 21 elements and 30, and 25 more make 46 and need 50.
TEST(TArray, GrowsByTheFirstCapacityAsked) {
  TArray<char*> s(16);
  char empty[] = "";
  EXPECT_EQ(s.Insert(0, empty, 16), 0);
  EXPECT_EQ(s.Count, 16u);
  EXPECT_EQ(s.Capacity, 16u);

  TArray<int> a;
  for (int i = 0; i < 10; ++i) a.Insert(static_cast<int32_t>(a.Count), i, 1);
  EXPECT_EQ(a.Capacity, 10u);
  a.Insert(10, 10, 1);
  EXPECT_EQ(a.Capacity, 20u);
  a.Insert(0, 0, 10);
  EXPECT_EQ(a.Capacity, 30u);
  EXPECT_EQ(a.Delta, 10u);
  a.Insert(0, 0, 25);  // 46 elements: two steps at once
  EXPECT_EQ(a.Capacity, 50u);
}

TEST(TArray, BadIndexesYieldZeroAndAStickyError) {
  std::unique_ptr<TArray<int>> a(filled({7, 8}));
  // The handler captures nothing, so it can only report through static variables; calls is reset
  // because a static keeps its value when the test is repeated.
  static int calls, last;
  calls = 0;
  a->OnIndexError = [](int32_t index, TArray<int>&) {
    ++calls;
    last = index;
  };
  EXPECT_EQ(a->Get(-1), 0);
  EXPECT_EQ(a->Error, 1);
  EXPECT_EQ(last, -1);
  EXPECT_EQ(a->Get(2), 0);
  EXPECT_EQ(last, 2);
  EXPECT_EQ(a->Get(1), 8);
  // A successful read does not clear the error left by the earlier ones.
  EXPECT_EQ(a->Error, 1);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(a->Put(2, 1));
  EXPECT_FALSE(a->Delete(-5));
  EXPECT_EQ(a->SetTag(2, 1), -1);
  EXPECT_EQ(a->GetTag(2), -1);
  // Two failed reads, then Put, Delete, SetTag and GetTag, one call each.
  EXPECT_EQ(calls, 6);

  TArray<char*> s;
  EXPECT_EQ(s.Get(0), nullptr);
}

// The limit is the count before the insertion, so 4 fails on three elements even if the copies
// would reach past it. Inserting zero copies is stricter: it needs an existing element, so 1 is
// accepted and 3 is not.
TEST(TArray, PositionalInsertAcceptsPositionsUpToTheCount) {
  struct Case {
    int32_t index;
    uint32_t n;
    int32_t result;
    std::vector<int> after;
  } cases[] = {
      {0, 1, 0, {9, 1, 2, 3}},
      {1, 2, 1, {1, 9, 9, 2, 3}},
      {3, 1, 3, {1, 2, 3, 9}},        // the count appends
      {3, 3, 3, {1, 2, 3, 9, 9, 9}},
      {4, 1, -1, {1, 2, 3}},          // one past the count fails
      {4, 3, -1, {1, 2, 3}},          // even when the new count would cover it
      {5, 3, -1, {1, 2, 3}},
      {-1, 1, -1, {1, 2, 3}},
      {1, 0, 1, {1, 2, 3}},
      {3, 0, -1, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TArray<int>> a(filled({1, 2, 3}));
    a->Grow(3);
    EXPECT_EQ(a->Insert(c.index, 9, c.n), c.result) << c.index << " x" << c.n;
    EXPECT_EQ(items(*a), c.after) << c.index << " x" << c.n;
    EXPECT_EQ(a->Error, c.result < 0 ? 1 : 0) << c.index << " x" << c.n;
  }
}

// The index passed is 0 throughout, and the results show that it has no say unless the positional
// bit 0x10 is set: 10 goes to position 3 of {1, 5, 9}. The duplicate check comes before placement,
// so a refused value leaves the array as it was.
TEST(TArray, OrderedAndUniqueInsertion) {
  struct Case {
    std::vector<int> before;
    uint8_t flags;
    int value;
    int32_t result;
    std::vector<int> after;
  } cases[] = {
      {{1, 5, 9}, 0x04, 5, 1, {1, 5, 5, 9}},     // ascending: before the old 5
      {{1, 5, 9}, 0x04, 10, 3, {1, 5, 9, 10}},
      {{1, 5, 9}, 0x04, 0, 0, {0, 1, 5, 9}},
      {{9, 5, 1}, 0x08, 5, 1, {9, 5, 5, 1}},     // descending
      {{9, 5, 1}, 0x08, 0, 3, {9, 5, 1, 0}},
      {{3, 1, 2}, 0x00, 7, 3, {3, 1, 2, 7}},     // first-equal: no equal appends
      {{3, 1, 2}, 0x00, 1, 1, {3, 1, 1, 2}},     // before the first equal one
      {{3, 1, 2}, 0x02, 4, 3, {3, 1, 2, 4}},     // unique set appends
      {{3, 1, 2}, 0x02, 1, -1, {3, 1, 2}},       // and refuses duplicates
      {{3, 1, 2}, 0x12, 2, -1, {3, 1, 2}},       // unique positional too
      {{3, 1, 2}, 0x06, 2, -1, {3, 1, 2}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TArray<int>> a(filled(c.before, c.flags));
    EXPECT_EQ(a->Insert(0, c.value, 1), c.result) << int(c.flags) << " " << c.value;
    EXPECT_EQ(items(*a), c.after) << int(c.flags) << " " << c.value;
    EXPECT_EQ(a->Error, c.result < 0 ? 3 : 0) << int(c.flags) << " " << c.value;
  }
}

// Put(0, 2) fails because 2 already sits at position 1. After Put(0, 3) the array is {3, 2}, so
// replacing 3 by 2 would again make a duplicate. On a unique array even a successful Contains sets
// Error to 3; without the unique bit it leaves 0.
TEST(TArray, UniqueArraysRefuseDuplicatesInPutAndFlagContains) {
  std::unique_ptr<TArray<int>> a(filled({1, 2}, 0x12));
  EXPECT_FALSE(a->Put(0, 2));
  EXPECT_EQ(a->Error, 3);
  EXPECT_TRUE(a->Put(0, 3));
  EXPECT_FALSE(a->Replace(3, 2));
  std::unique_ptr<TArray<int>> b(filled({1, 2}, 0x02));
  EXPECT_TRUE(b->Contains(2));
  EXPECT_EQ(b->Error, 3);
  std::unique_ptr<TArray<int>> c(filled({1, 2}));
  EXPECT_TRUE(c->Contains(2));
  EXPECT_EQ(c->Error, 0);
}

// With no storage the calls fail by return value alone and Error stays 0, unlike a bad index in a
// normal array. Clear brings back the default capacity of 10, after which insertion works.
TEST(TArray, CapacityZeroRefusesEverythingSilently) {
  TArray<int> a(0);
  EXPECT_EQ(a.Data, nullptr);
  EXPECT_EQ(a.Insert(0, 1, 1), -1);
  EXPECT_EQ(a.Get(0), 0);
  EXPECT_FALSE(a.Put(0, 1));
  EXPECT_FALSE(a.Delete(0));
  EXPECT_EQ(a.InsertPos(1), 1);
  EXPECT_EQ(a.IndexOf(1), -1);
  EXPECT_EQ(a.Error, 0);
  a.Clear();
  EXPECT_EQ(a.Capacity, 10u);
  EXPECT_EQ(a.Insert(0, 1, 1), 0);
}

TEST(TArray, DeleteRemoveReplace) {
  std::unique_ptr<TArray<int>> a(filled({4, 5, 6, 5}));
  EXPECT_TRUE(a->Delete(0));
  EXPECT_EQ(items(*a), (std::vector<int>{5, 6, 5}));
  // Only the first equal element goes, so the second 5 stays. A value that is not found gives
  // false without setting Error.
  EXPECT_TRUE(a->Remove(5));
  EXPECT_EQ(items(*a), (std::vector<int>{6, 5}));
  EXPECT_FALSE(a->Remove(9));
  EXPECT_TRUE(a->Replace(5, 7));
  EXPECT_FALSE(a->Replace(9, 7));
  EXPECT_EQ(items(*a), (std::vector<int>{6, 7}));
  EXPECT_EQ(a->IndexOf(7), 1);
  EXPECT_EQ(a->Error, 0);
}

// The target is the position in the finished array: moving 0 to 2 turns {1, 2, 3} into {2, 3, 1}.
// The count itself is no valid target, though Insert would accept it.
TEST(TArray, MoveKeepsTheOrderOfTheOthers) {
  struct Case {
    int32_t from, to;
    bool ok;
    std::vector<int> after;
  } cases[] = {
      {0, 2, true, {2, 3, 1}},
      {2, 0, true, {3, 1, 2}},
      {1, 1, true, {1, 2, 3}},
      {0, 3, false, {1, 2, 3}},
      {3, 0, false, {1, 2, 3}},  // a bad source inserts nothing
      {-1, 0, false, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TArray<int>> a(filled({1, 2, 3}));
    EXPECT_EQ(a->Move(c.from, c.to), c.ok) << c.from << "->" << c.to;
    EXPECT_EQ(items(*a), c.after) << c.from << "->" << c.to;
  }
}

// Once one tag is set, untagged elements read 0 instead of -1. Tags shift with insertions and
// deletions and swap with Exchange: 300 goes from position 2 to 3, then to 0.
TEST(TArray, TagsFollowTheirElements) {
  std::unique_ptr<TArray<int>> a(filled({10, 20, 30}));
  EXPECT_EQ(a->GetTag(0), -1);  // no tags yet
  EXPECT_EQ(a->SetTag(0, 100), 3);
  EXPECT_EQ(a->SetTag(2, 300), 3);
  a->Insert(1, 15, 1);  // 10 15 20 30
  EXPECT_EQ(a->GetTag(0), 100);
  EXPECT_EQ(a->GetTag(1), 0);
  EXPECT_EQ(a->GetTag(3), 300);
  EXPECT_TRUE(a->Exchange(0, 3));  // 30 15 20 10
  EXPECT_EQ(a->GetTag(0), 300);
  EXPECT_EQ(a->GetTag(3), 100);
  EXPECT_TRUE(a->Delete(1));  // 30 20 10
  EXPECT_EQ(a->GetTag(2), 100);
  EXPECT_EQ(items(*a), (std::vector<int>{30, 20, 10}));
  EXPECT_FALSE(a->Exchange(0, 3));
  EXPECT_EQ(a->Error, 1);
}

// Tags exist for positions 0 to 1023 only. Elements beyond that are still stored, and losing a tag
// by a shift is no error.
TEST(TArray, TagsStopAtPosition1024) {
  TArray<int> a(1100);
  a.Insert(0, 0, 1030);
  EXPECT_EQ(a.SetTag(1023, 5), 1030);
  EXPECT_EQ(a.SetTag(1024, 5), -1);
  EXPECT_EQ(a.GetTag(1024), -1);
  a.Insert(0, 1, 1);  // the tag at 1023 would move to 1024: dropped
  EXPECT_EQ(a.GetTag(1023), 0);
  EXPECT_EQ(a.Error, 0);
}

// The result depends on the element type: int gives the difference, long only the sign. Unsigned
// long is cut to 32 bits first, so 0x100000005 counts as 5 and 5 - 2 is 3. String bytes compare as
// unsigned; as signed ones, "\xff" would sort below the end of "ab".
TEST(TArray, ComparisonsPerInstance) {
  EXPECT_EQ(TArray<int>::Compare(5, 2), 3);
  EXPECT_EQ(TArray<int>::Compare(2, 5), -3);
  EXPECT_EQ(TArray<unsigned int>::Compare(1u, 3u), -2);
  EXPECT_EQ(TArray<unsigned long>::Compare(0x100000005ul, 2ul), 3);  // 32-bit values
  EXPECT_EQ(TArray<long>::Compare(5, 2), 1);
  EXPECT_EQ(TArray<long>::Compare(2, 500), -1);
  EXPECT_EQ(TArray<long>::Compare(7, 7), 0);
  EXPECT_EQ(TArray<char>::Compare('\xff', 'a'), 255 - 97);
  char a[] = "ab", b[] = "ab\xff", c[] = "b";
  EXPECT_EQ(TArray<char*>::Compare(a, b), -1);
  EXPECT_EQ(TArray<char*>::Compare(b, a), 1);
  EXPECT_EQ(TArray<char*>::Compare(b, c), -1);
  EXPECT_EQ(TArray<const char*>::Compare("x", "x"), 0);
}

// This constructor takes the flags first and the capacity second. With the unique bit alone, 3 is
// appended although index 0 was asked for.
TEST(TArray, UnsignedFlagsConstructorAndStringLookup) {
  TArray<unsigned int> cached(0x02, 10);
  EXPECT_EQ(cached.Insert(0, 7u, 1), 0);
  EXPECT_EQ(cached.Insert(0, 3u, 1), 1);
  EXPECT_EQ(cached.Insert(0, 7u, 1), -1);
  EXPECT_EQ(items(cached), (std::vector<unsigned>{7, 3}));

  TArray<const char*> names;
  names.Insert(0, "arrow", 1);
  names.Insert(1, "wait", 1);
  EXPECT_EQ(names.IndexOf("wait"), 1);
  EXPECT_TRUE(names.Contains("arrow"));
}

TEST(TArray, ClearKeepsFlagsAndResetsTheRest) {
  std::unique_ptr<TArray<int>> a(filled({1, 2}, 0x04));
  // The bad read sets Error and the next line creates the tags, so that Clear has both to reset.
  a->Get(9);
  a->SetTag(0, 1);
  a->Clear();
  EXPECT_EQ(a->Flags, 0x04);
  EXPECT_EQ(a->Error, 0);
  EXPECT_EQ(a->Count, 0u);
  EXPECT_EQ(a->Capacity, 10u);
  EXPECT_EQ(a->Tags, nullptr);
}

}  // namespace

namespace {

// Base is added to the indexes going in and out, and failure is reported as Base - 1: with a base
// of 1, both a refused Insert and a failed IndexOf return 0 instead of -1.
TEST(TArray, ExternalIndexesFollowTheBase) {
  TArray<char> letters;
  letters.Base = 1;
  EXPECT_EQ(letters.Insert(1, 'b', 1), 1);
  EXPECT_EQ(letters.Insert(1, 'a', 1), 1);
  EXPECT_EQ(letters.Insert(3, 'c', 1), 3);
  EXPECT_EQ(letters.Insert(0, 'z', 1), 0);  // below the base: nothing inserted
  EXPECT_EQ(letters.IndexOf('c'), 3);
  EXPECT_EQ(letters.IndexOf('q'), 0);
  EXPECT_EQ(items(letters), (std::vector<char>{'a', 'b', 'c'}));
  EXPECT_TRUE(letters.Delete(1));
  EXPECT_EQ(letters.Get(1), 'b');

  TArray<unsigned int> ordered(0x04, 10);
  ordered.Base = 5;
  ordered.Insert(0, 9u, 1);
  // The 3 sorts before the 9 at internal position 0, which is 5 from outside.
  EXPECT_EQ(ordered.Insert(0, 3u, 1), 5);  // an external index
}

TEST(TArray, MoveOfTheLastElementOfAFullArray) {
  TArray<int> a(3);
  for (int i = 1; i <= 3; ++i) a.Insert(static_cast<int32_t>(a.Count), i, 1);
  EXPECT_TRUE(a.Move(2, 0));  // the moved value survives the growth
  EXPECT_EQ(items(a), (std::vector<int>{3, 1, 2}));
  // Data[2] is 2 at this point. Capacity moves in steps of three, so 3 + 4 = 7 elements fit
  // neither 3 nor 6 and the storage must grow while the value is in use.
  EXPECT_EQ(a.Insert(0, a.Data[2], 4), 0);  // an element of the array itself, with growth
  EXPECT_EQ(items(a), (std::vector<int>{2, 2, 2, 2, 3, 1, 2}));
}

}  // namespace
