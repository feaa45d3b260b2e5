// The index store's ordered copy of its chains and free list. UI thread; no
// locks.
#include "network/cache/nwIndexMirror.h"

#include <algorithm>

namespace {

// Chains ascend by hash (unsigned); the free list by capacity, which the
// file keeps in a signed word.
bool HashLess(const nwIndexMirror::Link& a, uint32_t h) { return a.word < h; }
// std::upper_bound passes the sought value first and std::lower_bound passes it second, so the two
// searches need predicates with opposite parameter order.
bool HashGreater(uint32_t h, const nwIndexMirror::Link& a) { return h < a.word; }
bool CapacityLess(const nwIndexMirror::Link& a, int32_t c) { return int32_t(a.word) < c; }

}  // namespace

// An unknown list is not an empty one: it makes the store walk the file once before it uses the
// copy.
void nwIndexMirror::Reset(int32_t buckets) {
  m_chains.assign(size_t(buckets), {});
  m_chainStates.assign(size_t(buckets), State::kUnknown);
  m_free.clear();
  m_freeState = State::kUnknown;
}

// Only right for a file just made with zeroed list heads, since a known empty chain stops the
// store from looking in the file.
void nwIndexMirror::SetEmpty(int32_t buckets) {
  Reset(buckets);
  std::fill(m_chainStates.begin(), m_chainStates.end(), State::kKnown);
  m_freeState = State::kKnown;
}

// A negative bucket turns into a huge size_t, so it too fails the bound check and is answered with
// kWalk.
nwIndexMirror::State nwIndexMirror::ChainState(int32_t bucket) const {
  return size_t(bucket) < m_chainStates.size() ? m_chainStates[size_t(bucket)] : State::kWalk;
}

// Equal words are allowed: 5, 5, 9 passes, 5, 9, 7 does not.
bool nwIndexMirror::Ascending(const std::vector<Link>& links) {
  for (size_t i = 1; i < links.size(); ++i)
    if (links[i].word < links[i - 1].word) return false;
  return true;
}

// Binary search would miss links in an unordered chain, so such a copy is dropped. The kWalk state
// lasts until the next Reset.
void nwIndexMirror::SetChain(int32_t bucket, std::vector<Link>&& links) {
  if (size_t(bucket) >= m_chains.size()) return;
  const bool ordered = Ascending(links);
  m_chainStates[size_t(bucket)] = ordered ? State::kKnown : State::kWalk;
  m_chains[size_t(bucket)] = ordered ? std::move(links) : std::vector<Link>();
}

void nwIndexMirror::SetFree(std::vector<Link>&& links) {
  bool ordered = true;
  for (size_t i = 1; i < links.size() && ordered; ++i) ordered = int32_t(links[i - 1].word) <= int32_t(links[i].word);
  m_freeState = ordered ? State::kKnown : State::kWalk;
  m_free = ordered ? std::move(links) : std::vector<Link>();
}

// With hashes 3, 7, 7, 9 a search for 7 gives [1, 3), and one for 8 gives the empty range [3, 3).
// The bucket must be in range.
void nwIndexMirror::Range(int32_t bucket, uint32_t h, size_t* first, size_t* last) const {
  const std::vector<Link>& c = m_chains[size_t(bucket)];
  *first = size_t(std::lower_bound(c.begin(), c.end(), h, HashLess) - c.begin());
  *last = size_t(std::upper_bound(c.begin() + std::ptrdiff_t(*first), c.end(), h, HashGreater) - c.begin());
}

// The new link goes behind those of equal hash, and the file must link it at the same place.
void nwIndexMirror::InsertChain(int32_t bucket, uint32_t h, int32_t offset) {
  if (ChainState(bucket) != State::kKnown) return;
  std::vector<Link>& c = m_chains[size_t(bucket)];
  c.insert(std::upper_bound(c.begin(), c.end(), h, HashGreater), Link{h, offset});
}

// Several records can share a hash, so the offset picks the link.
void nwIndexMirror::EraseChain(int32_t bucket, uint32_t h, int32_t offset) {
  if (ChainState(bucket) != State::kKnown) return;
  size_t first = 0, last = 0;
  Range(bucket, h, &first, &last);
  std::vector<Link>& c = m_chains[size_t(bucket)];
  for (size_t i = first; i < last; ++i) {
    if (c[i].offset == offset) {
      c.erase(c.begin() + std::ptrdiff_t(i));
      return;
    }
  }
  // Not where the file had it: the copy is no longer to be trusted.
  m_chainStates[size_t(bucket)] = State::kUnknown;
  c.clear();
}

// With capacities 64, 128, 256 a size of 100 gives 1, and 300 gives 3, the length.
size_t nwIndexMirror::FirstFit(int32_t size) const {
  return size_t(std::lower_bound(m_free.begin(), m_free.end(), size, CapacityLess) - m_free.begin());
}

// Unlike in a chain, the new block goes before those of equal capacity.
void nwIndexMirror::InsertFree(int32_t capacity, int32_t offset) {
  if (m_freeState != State::kKnown) return;
  m_free.insert(std::lower_bound(m_free.begin(), m_free.end(), capacity, CapacityLess),
                Link{uint32_t(capacity), offset});
}

void nwIndexMirror::EraseFree(int32_t capacity, int32_t offset) {
  if (m_freeState != State::kKnown) return;
  for (auto it = std::lower_bound(m_free.begin(), m_free.end(), capacity, CapacityLess);
       it != m_free.end() && int32_t(it->word) == capacity; ++it) {
    if (it->offset == offset) {
      m_free.erase(it);
      return;
    }
  }
  // Back to unknown, so that the store's next use walks the file again.
  m_freeState = State::kUnknown;
  m_free.clear();
}
