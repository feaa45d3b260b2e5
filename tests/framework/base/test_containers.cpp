/*
 * Checks the framework's list, array, stack, tree, queue and value-or-failure types, often by
 * applying one operation to the container and to a standard-library model and comparing the
 * answers. The random runs use fixed seeds, so a failing step comes back on the next run. fwList
 * carries a cursor that reads, walks and removals move, so the order of calls inside its tests
 * matters. The typed wrappers take pointers, keep them as words and must give back the same
 * pointers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <list>
#include <random>
#include <vector>

#include "framework/fwContainers.h"
#include "framework/fwValueOr.h"

namespace {

// Reads the list from head to tail through its own cursor. The loop ends on a null Cursor() and
// not on a 0 word, because GetNext answers 0 past the end and a stored word could also be 0.
// Afterwards the cursor is off the list, so a caller that needs it must set it again.
std::vector<fwWord> Walk(fwList& l) {
  std::vector<fwWord> out;
  for (fwWord w = l.GetFirst(); l.Cursor(); w = l.GetNext()) out.push_back(w);
  return out;
}

TEST(fwList, InsertAtZeroOrPastTheEndPutsFirst) {
  // A position from 1 to count - 1 inserts before the node there, 0 or anything from the count up
  // goes to the front, and a negative one appends. With 1, 2, 3 in the list, position 2 gives 1,
  // 2, 9, 3, while position 3 gives 9, 1, 2, 3.
  struct Case { int32_t pos; std::vector<fwWord> expect; } cases[] = {
      {0, {9, 1, 2, 3}}, {3, {9, 1, 2, 3}}, {7, {9, 1, 2, 3}}, {1, {1, 9, 2, 3}}, {2, {1, 2, 9, 3}}, {-1, {1, 2, 3, 9}},
  };
  for (auto& c : cases) {
    fwList l;
    for (fwWord w : {1, 2, 3}) l.AddTail(w);
    EXPECT_EQ(l.InsertAt(9, c.pos), 4u);
    EXPECT_EQ(Walk(l), c.expect) << "position " << c.pos;
    EXPECT_EQ(l.PeekLast(), c.expect.back());
  }
}

TEST(fwList, CursorRules) {
  fwList l;
  for (fwWord w : {1, 2, 3, 4}) l.AddTail(w);
  l.GetAt(1);
  EXPECT_EQ(l.Remove(4), 4u);  // tail removed: cursor goes to the new tail
  EXPECT_EQ(l.GetCurrent(), 3u);
  l.GetAt(1);
  EXPECT_EQ(l.Remove(1), 1u);  // head removed: cursor goes to the new head
  EXPECT_EQ(l.GetCurrent(), 2u);
  EXPECT_EQ(l.Remove(77), 0u);
  // The list is now 2, 3. Stepping on from the tail returns 0 and clears the cursor, and from
  // there neither GetNext nor GetPrev leads back in; a call such as GetFirst or GetAt is needed to
  // place it again.
  EXPECT_EQ(l.GetLast(), 3u);
  EXPECT_EQ(l.GetNext(), 0u);
  EXPECT_EQ(l.Cursor(), nullptr);
  EXPECT_EQ(l.GetNext(), 0u);
  EXPECT_EQ(l.GetPrev(), 0u);
  EXPECT_EQ(l.RemoveAt(-1), 0u);
  EXPECT_EQ(l.RemoveAt(5), 0u);
  EXPECT_EQ(l.RemoveAt(1), 3u);
  EXPECT_EQ(l.GetCurrent(), 2u);  // RemoveAt leaves the cursor on the head
  EXPECT_EQ(l.IndexOf(2), 0);
  EXPECT_EQ(l.IndexOf(5), -1);
}

// Random operations against std::list; cursor tracked as an index.
TEST(fwList, RandomModel) {
  std::mt19937 rng(1234);
  fwList l;
  std::list<fwWord> m;
  for (int step = 0; step < 20000; ++step) {
    int op = int(rng() % 7);
    // Values run from 1 to 50, so a 0 answer can only mean that nothing was found. Duplicates are
    // frequent, so Remove has to take the first match, as std::find does.
    fwWord v = rng() % 50 + 1;
    int32_t pos = int32_t(rng() % 12) - 2;
    switch (op) {
      case 0: l.AddHead(v); m.push_front(v); break;
      case 1: l.AddTail(v); m.push_back(v); break;
      case 2: {
        l.InsertAt(v, pos);
        if (pos < 0) m.push_back(v);
        else if (pos == 0 || size_t(pos) >= m.size()) m.push_front(v);
        else m.insert(std::next(m.begin(), pos), v);
        break;
      }
      case 3: {
        auto it = std::find(m.begin(), m.end(), v);
        EXPECT_EQ(l.Remove(v), it == m.end() ? 0u : v);
        if (it != m.end()) m.erase(it);
        break;
      }
      case 4: {
        fwWord got = l.RemoveAt(pos);
        if (pos >= 0 && size_t(pos) < m.size()) {
          auto it = std::next(m.begin(), pos);
          EXPECT_EQ(got, *it);
          m.erase(it);
        } else {
          EXPECT_EQ(got, 0u);
        }
        break;
      }
      case 5: {
        fwWord got = l.GetAt(pos);
        EXPECT_EQ(got, (pos >= 0 && size_t(pos) < m.size()) ? *std::next(m.begin(), pos) : 0u);
        break;
      }
      case 6: {
        int32_t a = int32_t(rng() % 8), b = int32_t(rng() % 8);
        l.Swap(a, b);
        if (size_t(a) < m.size() && size_t(b) < m.size()) std::iter_swap(std::next(m.begin(), a), std::next(m.begin(), b));
        break;
      }
    }
    ASSERT_EQ(l.GetCount(), m.size());
    if (step % 97 == 0) {
      ASSERT_EQ(Walk(l), std::vector<fwWord>(m.begin(), m.end()));
    }
  }
}

// Inserts before a node and removals of a node, against a model: the links
// both ways, both ends, the count and the cursor of an emptied list.
TEST(fwList, InsertBeforeAndRemoveNode) {
  std::mt19937 rng(7);
  fwList l;
  std::list<fwWord> m;
  for (int step = 0; step < 8000; ++step) {
    const fwWord v = rng() % 1000 + 1;
    // Positions up to one past the end: that one inserts at the end.
    const int32_t pos = int32_t(rng() % (m.size() + 1));
    if (rng() % 3 != 0 || m.empty()) {
      fwList::Node* at = l.NodeAt(pos);
      // NodeAt gives null exactly for the position one past the end, and InsertBefore takes that
      // null as a request to append.
      ASSERT_EQ(at == nullptr, size_t(pos) == m.size());
      const bool wasEmpty = m.empty();
      fwList::Node* n = l.InsertBefore(at, v);
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(n->data, v);
      EXPECT_EQ(n->next, at);
      m.insert(std::next(m.begin(), pos), v);
      if (wasEmpty) {
        EXPECT_EQ(l.GetCurrent(), v);
      }
    } else {
      // pos may equal the count, where no node stands, so it is pulled back to the last one: with
      // 4 nodes, position 4 removes node 3. The list is not empty in this branch, so the result
      // cannot fall below 0.
      const int32_t victim = pos == int32_t(m.size()) ? pos - 1 : pos;
      auto it = std::next(m.begin(), victim);
      EXPECT_EQ(l.RemoveNode(l.NodeAt(victim)), *it);
      m.erase(it);
    }
    ASSERT_EQ(l.GetCount(), m.size());
    EXPECT_EQ(l.PeekFirst(), m.empty() ? 0u : m.front());
    EXPECT_EQ(l.PeekLast(), m.empty() ? 0u : m.back());
    if (step % 61 == 0) {
      std::vector<fwWord> backward;
      for (fwList::Node* n = l.Tail(); n; n = n->prev) backward.push_back(n->data);
      ASSERT_EQ(backward, std::vector<fwWord>(m.rbegin(), m.rend()));
      ASSERT_EQ(Walk(l), std::vector<fwWord>(m.begin(), m.end()));
    }
  }
  EXPECT_EQ(l.RemoveNode(nullptr), 0u);
  while (l.GetCount()) l.RemoveNode(l.Tail());
  EXPECT_EQ(l.Head(), nullptr);
  EXPECT_EQ(l.Cursor(), nullptr);
  ASSERT_NE(l.InsertBefore(nullptr, 5), nullptr);
  EXPECT_EQ(l.GetCurrent(), 5u);
}

// Positions anywhere in a list of some fifty nodes or more, so that nodes are
// reached from both ends: inserts, removals and reads by position against a
// model, with the list's end kept through removals at either end.
TEST(fwList, PositionsThroughTheWholeList) {
  std::mt19937 rng(99);
  fwList l;
  std::list<fwWord> m;
  for (int step = 0; step < 6000; ++step) {
    const int op = int(rng() % 4);
    const fwWord v = rng() % 1000 + 1;
    const int32_t pos = int32_t(rng() % (m.size() + 2));
    // Below 50 nodes, ops 0, 1 and 2 all insert and only op 3 removes, so the list grows. From 50
    // on, one op inserts, two remove and one reads, so it tends to shrink and the length stays
    // near 50.
    if (op == 0 || (op != 3 && m.size() < 50)) {
      l.InsertAt(v, pos);
      if (pos == 0 || size_t(pos) >= m.size()) m.push_front(v);
      else m.insert(std::next(m.begin(), pos), v);
    } else if (op == 1) {
      const int32_t end = rng() % 2 ? 0 : int32_t(m.size()) - 1;  // either end
      const fwWord got = l.RemoveAt(end);
      ASSERT_FALSE(m.empty());
      EXPECT_EQ(got, end == 0 ? m.front() : m.back());
      if (end == 0) m.pop_front();
      else m.pop_back();
    } else if (op == 2) {
      EXPECT_EQ(l.GetAt(pos), size_t(pos) < m.size() ? *std::next(m.begin(), pos) : 0u);
    } else {
      const fwWord got = l.RemoveAt(pos);
      if (size_t(pos) < m.size()) {
        auto it = std::next(m.begin(), pos);
        EXPECT_EQ(got, *it);
        m.erase(it);
      } else {
        EXPECT_EQ(got, 0u);
      }
    }
    ASSERT_EQ(l.GetCount(), m.size());
    EXPECT_EQ(l.PeekLast(), m.empty() ? 0u : m.back());
    EXPECT_EQ(l.PeekFirst(), m.empty() ? 0u : m.front());
    if (step % 101 == 0) {
      ASSERT_EQ(Walk(l), std::vector<fwWord>(m.begin(), m.end()));
    }
  }
}

TEST(fwTypedList, TypedCallsAndRangeForWithRemoval) {
  int v[5] = {10, 11, 12, 13, 14};
  fwTypedList<int> list;
  for (int& x : v) ASSERT_TRUE(list.AddTail(&x));
  EXPECT_EQ(list.PeekFirst(), &v[0]);
  EXPECT_EQ(list.GetAt(3), &v[3]);
  EXPECT_EQ(list.IndexOf(&v[2]), 2);
  EXPECT_TRUE(list.Contains(&v[4]));
  // Removing the element being visited keeps the walk going.
  std::vector<int> seen;
  // Taking out 11 and 13 while the loop stands on them must not skip 12 or 14, so this walk still
  // sees all five; the second loop shows what is left.
  for (int* p : list) {
    seen.push_back(*p);
    if (*p % 2) list.Remove(p);
  }
  EXPECT_EQ(seen, (std::vector<int>{10, 11, 12, 13, 14}));
  seen.clear();
  for (int* p : list) seen.push_back(*p);
  EXPECT_EQ(seen, (std::vector<int>{10, 12, 14}));
  EXPECT_FALSE(list.Contains(&v[1]));
  EXPECT_EQ(list.RemoveAt(0), &v[0]);
  EXPECT_EQ(list.GetCount(), 2u);
  // The untyped list is the same list.
  EXPECT_EQ(list.Words().PeekFirst(), reinterpret_cast<fwWord>(&v[2]));
  fwTypedList<int> empty;
  for (int* p : empty) ADD_FAILURE() << *p;
}

TEST(fwTypedArray, RangeForLeavesTheCursor) {
  int v[3] = {1, 2, 3};
  fwTypedArray<int> array;
  for (int& x : v) ASSERT_TRUE(array.Add(&x));
  EXPECT_EQ(array.GetAt(1), &v[1]);
  // GetAt leaves the cursor one past the index it read, so reading index 1 gives 2. The range-for
  // below goes through the entries without touching it.
  EXPECT_EQ(array.Words().GetCursor(), 2);
  int sum = 0;
  for (int* p : array) sum += *p;
  EXPECT_EQ(sum, 6);
  EXPECT_EQ(array.Words().GetCursor(), 2);
  fwTypedArray<int, fwPtrStack> stack;
  stack.Words().Push(reinterpret_cast<fwWord>(&v[2]));
  EXPECT_EQ(*stack.GetAt(0), 3);
}

TEST(fwPtrArray, GrowthAndBounds) {
  // A requested capacity of 0 becomes 1. SetAt(9) then needs ten places: capacity and count both
  // go to 10, and the nine skipped entries read as 0. The later Add finds the array full, and the
  // capacity goes from 10 to 20.
  fwPtrArray a(0);
  EXPECT_EQ(a.GetCapacity(), 1u);
  EXPECT_TRUE(a.SetAt(9, 42));
  EXPECT_EQ(a.GetCapacity(), 10u);
  EXPECT_EQ(a.GetCount(), 10);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(a.GetAt(i), 0u);
  EXPECT_EQ(a.GetAt(9), 42u);
  EXPECT_EQ(a.GetCursor(), 10);
  EXPECT_EQ(a.GetAt(10), 0u);
  EXPECT_EQ(a.GetAt(-1), 0u);
  EXPECT_TRUE(a.Add(7));
  EXPECT_EQ(a.GetCapacity(), 20u);
  EXPECT_EQ(a.GetAt(10), 7u);
  a.RemoveAll();
  EXPECT_EQ(a.GetCount(), 0);
  EXPECT_EQ(a.GetCapacity(), 20u);
  EXPECT_FALSE(a.SetAt(-3, 1));
}

TEST(fwPtrStack, PushPop) {
  fwPtrStack s(1);
  EXPECT_EQ(s.Pop(), 0u);
  std::vector<fwWord> model;
  for (fwWord i = 1; i <= 100; ++i) {
    ASSERT_TRUE(s.Push(i));
    model.push_back(i);
  }
  // Puts the cursor at 100, the end of the full stack. Each Pop must then pull it down along with
  // the count, or it would point beyond the entries.
  s.GetAt(99);
  EXPECT_EQ(s.GetCursor(), 100);
  while (!model.empty()) {
    EXPECT_EQ(s.Pop(), model.back());
    model.pop_back();
    EXPECT_LE(s.GetCursor(), s.GetCount());
  }
  EXPECT_EQ(s.Pop(), 0u);
}

struct IntNode : fwTreeNode {
  explicit IntNode(int k, int* deaths = nullptr) : key(k), deaths(deaths) {}
  ~IntNode() override {
    if (deaths) ++*deaths;
  }
  // The sign gives the order: negative when this node's key is below k. The test's keys lie
  // between 0 and 299, so the subtraction cannot overflow.
  int Compare(fwWord k) const override { return key - int(k); }
  int key;
  int* deaths;
};

void InOrder(fwTreeNode* n, std::vector<int>& out) {
  if (!n) return;
  InOrder(n->m_left, out);
  out.push_back(static_cast<IntNode*>(n)->key);
  InOrder(n->m_right, out);
}

TEST(fwTree, RandomModelAndDestructor) {
  std::mt19937 rng(99);
  int deaths = 0;
  size_t alive = 0;
  {
    fwTree t;
    std::vector<int> keys;
    for (int step = 0; step < 5000; ++step) {
      int k = int(rng() % 300);
      bool present = std::find(keys.begin(), keys.end(), k) != keys.end();
      if (rng() % 3) {
        auto* n = new IntNode(k, &deaths);
        // Insert answers 0 for a key already present and does not take the node, so the test still
        // owns it and deletes it. After a 1 the node belongs to the tree until Remove hands it
        // back.
        int r = t.Insert(n, fwWord(k));
        EXPECT_EQ(r, present ? 0 : 1);
        if (r) keys.push_back(k);
        else delete n;
      } else {
        fwTreeNode* n = t.Remove(fwWord(k));
        EXPECT_EQ(n != nullptr, present);
        if (n) {
          EXPECT_EQ(n->m_left, nullptr);
          EXPECT_EQ(n->m_right, nullptr);
          keys.erase(std::find(keys.begin(), keys.end(), k));
          delete n;
        }
      }
      if (step % 101 == 0) {
        std::vector<int> walk;
        InOrder(t.Root(), walk);
        std::vector<int> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(walk, sorted);
        for (int key : sorted) ASSERT_NE(t.Find(fwWord(key)), nullptr);
      }
    }
    alive = keys.size();
    // Rejected and removed nodes have raised the counter too, so it goes back to 0 just before t
    // leaves its scope. What it counts from here on comes from the tree's destructor alone.
    deaths = 0;
  }
  // The destructor deletes every node still linked, once.
  EXPECT_EQ(size_t(deaths), alive);
}

TEST(fwNodeQueue, KeepFlagRecyclesTheBlock) {
  // Eight nodes fit one block, and the second argument makes the queue hold on to a block that has
  // run empty. The count therefore stays at 1 through all five rounds of filling and draining.
  fwNodeQueue q(8, 1);
  for (int round = 0; round < 5; ++round) {
    for (fwWord i = 1; i <= 8; ++i) ASSERT_NE(q.AddTail(i), nullptr);
    EXPECT_EQ(q.BlockCount(), 1u);
    for (fwWord i = 1; i <= 8; ++i) EXPECT_EQ(q.RemoveHead(), i);
    EXPECT_EQ(q.BlockCount(), 1u);  // kept while empty
  }
  EXPECT_EQ(q.RemoveHead(), 0u);
  EXPECT_EQ(q.RemoveNode(nullptr), 0u);

  fwNodeQueue plain;  // five per block, nothing kept
  for (fwWord i = 1; i <= 11; ++i) plain.AddTail(i);
  EXPECT_EQ(plain.BlockCount(), 3u);
  for (fwWord i = 1; i <= 11; ++i) EXPECT_EQ(plain.RemoveHead(), i);
  EXPECT_EQ(plain.BlockCount(), 0u);
}

// The typed forms hand back the pointers they were given, walk in order and
// let the walk remove the element it stands on.
TEST(fwTypedNodeQueue, PointersInOrderAndRemovalDuringTheWalk) {
  int items[6] = {};
  fwTypedNodeQueue<int> q(4, 1);
  fwTypedNodeQueue<int>::Node* third = nullptr;
  for (int& item : items) {
    auto* node = q.AddTail(&item);
    ASSERT_NE(node, nullptr);
    if (&item == &items[2]) third = node;
  }
  EXPECT_EQ(q.RemoveNode(third), &items[2]);
  std::vector<int*> seen;
  for (int* p : q) seen.push_back(p);
  EXPECT_EQ(seen, (std::vector<int*>{&items[0], &items[1], &items[3], &items[4], &items[5]}));
  EXPECT_EQ(q.RemoveHead(), &items[0]);
  EXPECT_EQ(q.GetCount(), 4u);

  fwTypedNodeList<int> l(2);
  std::vector<fwTypedNodeList<int>::Position> at;
  for (int& item : items) at.push_back(l.AddTail(&item));
  seen.clear();
  for (int* p : l) {
    seen.push_back(p);
    if (p == &items[1] || p == &items[4]) l.RemoveNode(at[size_t(p - items)]);
  }
  EXPECT_EQ(seen.size(), 6u);
  seen.clear();
  for (int* p : l) seen.push_back(p);
  EXPECT_EQ(seen, (std::vector<int*>{&items[0], &items[2], &items[3], &items[5]}));
}

TEST(fwNodeList, RandomModelAgainstDeque) {
  std::mt19937 rng(7);
  fwNodeList l(4);
  // Each entry pairs the handle AddTail returned with its word, in list order. Nodes are removed
  // by handle at random places, so a handle has to stay valid while other nodes come and go.
  std::deque<std::pair<fwNodeList::Position, fwWord>> m;
  for (int step = 0; step < 4000; ++step) {
    if (m.empty() || rng() % 2) {
      fwWord v = rng();
      auto p = l.AddTail(v);
      ASSERT_NE(p, nullptr);
      m.emplace_back(p, v);
    } else {
      size_t i = rng() % m.size();
      l.RemoveNode(m[i].first);
      m.erase(m.begin() + long(i));
    }
    ASSERT_EQ(l.GetCount(), m.size());
    if (m.empty()) {
      EXPECT_EQ(l.BlockCount(), 0u);
    }
    // GetNext returns a pointer to the word at pos and moves pos on, so pos must become null after
    // exactly as many steps as the model has entries.
    fwNodeList::Position pos = l.GetHeadPosition();
    for (auto& e : m) ASSERT_EQ(*l.GetNext(pos), e.second);
    EXPECT_EQ(pos, nullptr);
  }
  while (!m.empty()) {
    l.RemoveNode(m.front().first);
    m.pop_front();
  }
  EXPECT_EQ(*l.GetFirstItem(), 0u);
}

// A failure never reads as a value: a code without the failure bit (a
// success code handed in by mistake) becomes FW_FAIL, a failure keeps its
// code for the caller that hands it on.
TEST(ValueOr, AValueOrAFailureWithItsCode) {
  struct Case {
    const char* name;
    fwValueOr<uint32_t> answer;
    bool hasValue;
    uint32_t valueOrSeven;
    fwResult result;
  };
  // Whether there is a value is kept apart from the value itself: FW_FAIL passed in as a plain
  // number still counts as a value, and its result is FW_OK. The 7 is the fallback handed to
  // ValueOr, so it shows up only in the failure rows.
  const Case cases[] = {
      {"value", fwValueOr<uint32_t>(42u), true, 42u, FW_OK},
      {"zero is a value", fwValueOr<uint32_t>(0u), true, 0u, FW_OK},
      {"a value equal to a failure word", fwValueOr<uint32_t>(FW_FAIL), true, FW_FAIL, FW_OK},
      {"failure", fwValueOr<uint32_t>::Failure(FW_FAIL), false, 7u, FW_FAIL},
      {"failure keeps its code", fwValueOr<uint32_t>::Failure(FW_FAIL | 0x1234u), false, 7u, FW_FAIL | 0x1234u},
      {"a success code is no failure code", fwValueOr<uint32_t>::Failure(FW_OK), false, 7u, FW_FAIL},
      {"nor is zero", fwValueOr<uint32_t>::Failure(0u), false, 7u, FW_FAIL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.answer.HasValue(), c.hasValue) << c.name;
    EXPECT_EQ(static_cast<bool>(c.answer), c.hasValue) << c.name;
    EXPECT_EQ(c.answer.ValueOr(7u), c.valueOrSeven) << c.name;
    EXPECT_EQ(c.answer.Result(), c.result) << c.name;
    if (c.hasValue) {
      EXPECT_EQ(c.answer.Value(), c.valueOrSeven) << c.name;
    }
  }
}

}  // namespace
