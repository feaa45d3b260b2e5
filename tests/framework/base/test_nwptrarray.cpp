// nwPtrArray: the capacity rule (5, doubling, halving while half exceeds
// the count), order kept by removals, and a random run against a model.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "framework/fwContainers.h"

namespace {

// Builds an array with the given capacity and count through the public
// operations (Reserve sets both by the rule).
void Shape(nwPtrArray& a, uint32_t capacity, uint32_t count) {
  ASSERT_TRUE(a.Resize(capacity));
  for (uint32_t i = 0; i < count; ++i) ASSERT_TRUE(a.Add(fwWord(i + 1)));
  ASSERT_EQ(a.GetCapacity(), capacity);
  ASSERT_EQ(a.GetCount(), count);
}

TEST(nwPtrArray, ComputeCapacityTable) {
  struct Case {
    uint32_t capacity, n, expected;
  } cases[] = {
      {0, 0, 5},   {0, 1, 5},   {0, 4, 5},   {0, 5, 10},  {5, 5, 5},   {5, 6, 10},  {10, 11, 20},
      {10, 40, 80}, {20, 3, 5}, {20, 9, 10}, {20, 10, 20}, {20, 19, 20}, {40, 0, 5}, {5, 0, 5},
      {3, 1, 3},   {12, 6, 12}, {80, 40, 80}, {80, 39, 40}, {80, 38, 40},
      // Capacities outside the rule's series halve as the rule says, below 5 too.
      {7, 2, 3},   {12, 2, 3},  {12, 0, 3},
  };
  for (const Case& c : cases) {
    nwPtrArray a;
    if (c.capacity) {
      ASSERT_TRUE(a.Resize(c.capacity));
    }
    EXPECT_EQ(a.ComputeCapacity(c.n), c.expected) << "capacity " << c.capacity << " n " << c.n;
  }
}

TEST(nwPtrArray, AddingSixGrowsFromFiveToTen) {
  nwPtrArray a;
  std::vector<uint32_t> capacities;
  for (int i = 1; i <= 6; ++i) {
    ASSERT_TRUE(a.Add(fwWord(i * 10)));
    capacities.push_back(a.GetCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<uint32_t>{5, 5, 5, 5, 5, 10}));
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(a.GetAt(i), fwWord((i + 1) * 10));
  EXPECT_EQ(a.GetAt(6), 0u);
}

TEST(nwPtrArray, RemovalsShrinkByHalvesWhileHalfExceedsTheCount) {
  nwPtrArray a;
  Shape(a, 20, 11);
  std::vector<uint32_t> capacities;
  while (a.GetCount() > 3) {
    a.RemoveAt(0);
    capacities.push_back(a.GetCapacity());
  }
  // Counts 10, 9, 8, 7, 6, 5, 4, 3.
  EXPECT_EQ(capacities, (std::vector<uint32_t>{20, 10, 10, 10, 10, 10, 5, 5}));
  // Order kept: 1..11 minus the first eight.
  EXPECT_EQ(a.GetAt(0), 9u);
  EXPECT_EQ(a.GetAt(1), 10u);
  EXPECT_EQ(a.GetAt(2), 11u);
}

TEST(nwPtrArray, RemoveAtEdges) {
  nwPtrArray a;
  for (int i = 1; i <= 4; ++i) ASSERT_TRUE(a.Add(fwWord(i)));
  EXPECT_EQ(a.RemoveAt(4), 0u);  // index == count
  EXPECT_EQ(a.GetCount(), 4u);
  EXPECT_EQ(a.RemoveAt(3), 4u);  // the last: nothing moves
  EXPECT_EQ(a.RemoveAt(1), 2u);  // the middle: later ones move down
  EXPECT_EQ(a.GetCount(), 2u);
  EXPECT_EQ(a.GetAt(0), 1u);
  EXPECT_EQ(a.GetAt(1), 3u);
  nwPtrArray empty;
  EXPECT_EQ(empty.RemoveAt(0), 0u);
}

TEST(nwPtrArray, ReserveSetsTheCountAndZeroesNewEntries) {
  nwPtrArray a;
  ASSERT_TRUE(a.Resize(40));
  ASSERT_TRUE(a.Reserve(0));
  EXPECT_EQ(a.GetCapacity(), 5u);
  EXPECT_EQ(a.GetCount(), 0u);
  for (int i = 1; i <= 4; ++i) ASSERT_TRUE(a.Add(fwWord(i)));
  a.RemoveAt(3);
  a.RemoveAt(2);
  ASSERT_TRUE(a.Reserve(4));  // the two freed places come back as 0
  EXPECT_EQ(a.GetAt(2), 0u);
  EXPECT_EQ(a.GetAt(3), 0u);
  ASSERT_TRUE(a.Reserve(12));
  EXPECT_EQ(a.GetCapacity(), 20u);
  for (uint32_t i = 2; i < 12; ++i) EXPECT_EQ(a.GetAt(i), 0u);
  EXPECT_EQ(a.GetAt(1), 2u);
}

TEST(nwPtrArray, FreeLeavesAnUsableEmptyArray) {
  nwPtrArray a;
  for (int i = 1; i <= 7; ++i) ASSERT_TRUE(a.Add(fwWord(i)));
  a.Free();
  EXPECT_EQ(a.Data(), nullptr);
  EXPECT_EQ(a.GetCount(), 0u);
  EXPECT_EQ(a.GetCapacity(), 0u);
  ASSERT_TRUE(a.Add(99));  // no write through a freed block
  EXPECT_EQ(a.GetAt(0), 99u);
  EXPECT_EQ(a.GetCapacity(), 5u);
}

TEST(nwPtrArray, RandomRunAgainstAModel) {
  std::mt19937 rng(7);
  nwPtrArray a;
  std::vector<fwWord> model;
  for (int step = 0; step < 5000; ++step) {
    if (model.empty() || rng() % 3 != 0) {
      fwWord w = rng();
      ASSERT_TRUE(a.Add(w));
      model.push_back(w);
    } else {
      uint32_t i = rng() % (model.size() + 1);
      fwWord expected = i < model.size() ? model[i] : 0;
      if (i < model.size()) model.erase(model.begin() + i);
      ASSERT_EQ(a.RemoveAt(i), expected);
    }
    ASSERT_EQ(a.GetCount(), model.size());
    // The capacity always holds the count, and is the rule's for it.
    ASSERT_GT(a.GetCapacity(), 0u);
    ASSERT_GE(a.GetCapacity(), a.GetCount());
    ASSERT_EQ(a.ComputeCapacity(a.GetCount()), a.GetCapacity());
  }
  for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(a.GetAt(uint32_t(i)), model[i]);
}

// InsertAt: entries move up behind the place, the capacity follows the
// rule, and a place beyond the count changes nothing.
TEST(nwPtrArray, InsertAtMovesTheLaterEntriesUp) {
  nwPtrArray a;
  for (fwWord w : {10, 20, 30, 40, 50}) ASSERT_TRUE(a.Add(w));
  ASSERT_TRUE(a.InsertAt(0, 5));
  ASSERT_TRUE(a.InsertAt(3, 25));
  ASSERT_TRUE(a.InsertAt(7, 60));  // at the count: appended
  EXPECT_FALSE(a.InsertAt(9, 99));
  const fwWord expected[] = {5, 10, 20, 25, 30, 40, 50, 60};
  ASSERT_EQ(a.GetCount(), 8u);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(a.GetAt(i), expected[i]) << i;
  EXPECT_EQ(a.ComputeCapacity(a.GetCount()), a.GetCapacity());
  nwPtrArray empty;
  EXPECT_TRUE(empty.InsertAt(0, 7));
  EXPECT_EQ(empty.GetAt(0), 7u);
}

}  // namespace
