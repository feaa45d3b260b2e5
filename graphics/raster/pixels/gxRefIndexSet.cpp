// The index set's ordered pair array.
#include "graphics/raster/pixels/gxRefIndexSet.h"

#include <cstring>
#include <functional>

#include "graphics/raster/pixels/gxMemory.h"

// Gives each distinct pointer a stable number by binary search over an array sorted by address,
// inserting on a miss. The derived set holds a reference on what it numbers, through the
// OnFirstAdd hook.
gxRefIndexSet::~gxRefIndexSet() { gx_Free(m_pairs); }

const void* gxRefIndexSet::ObjectAt(int32_t index) const {
  // The array is sorted by address, not by index, so this has to be a linear scan.
  for (int32_t i = 0; i < m_count; ++i)
    if (m_pairs[i].index == index) return m_pairs[i].object;
  return nullptr;
}

int32_t gxRefIndexSet::Find(const void* object) {
  if (!object) return 0;
  std::less<const void*> before;
  int32_t lo = 0, hi = m_count;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (m_pairs[mid].object == object) return m_pairs[mid].index;
    if (before(m_pairs[mid].object, object))
      lo = mid + 1;
    else
      hi = mid;
  }
  if (m_count == m_capacity) {
    // Grows by about a quarter: a full array of 0 goes to 6, then 6 goes to 13.
    int32_t capacity = (m_count + 5) + (m_count + 5) / 4;
    Pair* grown = static_cast<Pair*>(gx_Realloc(m_pairs, size_t(capacity) * sizeof(Pair)));
    if (!grown) return -1;
    m_pairs = grown;
    m_capacity = capacity;
  }
  OnFirstAdd(object);
  std::memmove(m_pairs + lo + 1, m_pairs + lo, size_t(m_count - lo) * sizeof(Pair));
  m_pairs[lo] = Pair{object, m_count + 1};
  return ++m_count;
}

// Runs before the base destructor frees the pairs, so they are still readable here.
gxRefObjectIndexSet::~gxRefObjectIndexSet() {
  for (int32_t i = 0; i < Count(); ++i)
    gx_SafeUnref(static_cast<gxRefCounted*>(const_cast<void*>(ObjectInOrder(i))));
}

void gxRefObjectIndexSet::OnFirstAdd(const void* object) {
  gx_SafeRef(static_cast<gxRefCounted*>(const_cast<void*>(object)));
}
