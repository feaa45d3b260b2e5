// Numbers shared objects while flattening: each object gets the 1-based
// index of its first use. The pairs {object, index} are kept ordered by
// address in a growable engine-heap array. UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/pixels/gxRefCounted.h"

class gxRefIndexSet : public gxRefCounted {
 public:
  ~gxRefIndexSet() override;

  // The object's index: 0 for null, a new index (count + 1) for an object
  // met for the first time, -1 when the array cannot grow (nothing added).
  int32_t Find(const void* object);
  int32_t Count() const { return m_count; }
  // The object that holds an index (1-based), null when out of range.
  const void* ObjectAt(int32_t index) const;

 protected:
  // The object in ordered position i (0 <= i < Count()).
  const void* ObjectInOrder(int32_t i) const { return m_pairs[i].object; }
  // 1: called once for each object added.
  virtual void OnFirstAdd(const void* object) { (void)object; }

 private:
  struct Pair {
    const void* object;
    int32_t index;
  };
  Pair* m_pairs = nullptr;
  int32_t m_capacity = 0;
  int32_t m_count = 0;
};

// An index set of rasteriser objects: each object it numbers gains a
// reference, given back when the set goes.
class gxRefObjectIndexSet : public gxRefIndexSet {
 public:
  ~gxRefObjectIndexSet() override;

 protected:
  void OnFirstAdd(const void* object) override;
};
