// The index store's memory of its file: an ordered copy of every bucket
// chain (hash, record offset) and of the free list (capacity, block
// offset), in the order the file links them. It lets the store find the
// records of one hash, the insertion neighbour of a new record and the
// tightest free block by binary search instead of following the links
// through the file. The file stays the authority: the store fills a
// chain's copy by walking that chain once, keeps it in step with every
// link it changes, and forgets it whenever it cannot vouch for it (the
// file changed behind its back, a link could not be followed). A chain
// or free list whose order in the file is not ascending is marked to be
// walked in the file as before.
//
// Owned by one nwIndexStore; UI thread, no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class nwIndexMirror {
 public:
  // One link of a list: the ordering word (hash, or capacity) and offset.
  struct Link {
    uint32_t word;
    int32_t offset;
  };
  enum class State : uint8_t { kUnknown, kKnown, kWalk };

  // Forgets everything; `buckets` chains, all unknown.
  void Reset(int32_t buckets);
  // Everything known and empty (a new file).
  void SetEmpty(int32_t buckets);

  State ChainState(int32_t bucket) const;
  State FreeState() const { return m_freeState; }
  // A chain or the free list walked from the file, in its order; links
  // that do not ascend mark it to be walked in the file from then on.
  void SetChain(int32_t bucket, std::vector<Link>&& links);
  void SetFree(std::vector<Link>&& links);

  // The records of hash `h` in the chain, [*first, *last) of Chain(bucket).
  const std::vector<Link>& Chain(int32_t bucket) const { return m_chains[size_t(bucket)]; }
  void Range(int32_t bucket, uint32_t h, size_t* first, size_t* last) const;
  void InsertChain(int32_t bucket, uint32_t h, int32_t offset);
  void EraseChain(int32_t bucket, uint32_t h, int32_t offset);

  // The free list in its order, and the place of the first block of at
  // least `size` bytes (the tightest fit; the list's length when none).
  const std::vector<Link>& Free() const { return m_free; }
  size_t FirstFit(int32_t size) const;
  void InsertFree(int32_t capacity, int32_t offset);
  void EraseFree(int32_t capacity, int32_t offset);

 private:
  static bool Ascending(const std::vector<Link>& links);

  std::vector<std::vector<Link>> m_chains;
  std::vector<State> m_chainStates;
  std::vector<Link> m_free;
  State m_freeState = State::kUnknown;
};
