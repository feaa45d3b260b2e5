// The base of every shared object of the rasteriser (a reference count that
// starts at 1) and of the storable ones, which name a factory that rebuilds
// them from flattened bytes. Counts are plain: UI thread only.
#pragma once

#include <cstdint>

class gxFlattenWriter;
class gxFlattenReader;
class gxStorableObject;

class gxRefCounted {
 public:
  gxRefCounted() = default;
  gxRefCounted(const gxRefCounted&) = delete;
  gxRefCounted& operator=(const gxRefCounted&) = delete;
  virtual ~gxRefCounted() = default;  // 0

  int32_t RefCount() const { return m_refCount; }
  void Ref() { ++m_refCount; }
  // The last release deletes the object; its destructor reads a count of 1.
  void Unref() {
    if (m_refCount == 1) {
      delete this;
      return;
    }
    --m_refCount;
  }

 private:
  int32_t m_refCount = 1;
};

inline void gx_SafeRef(gxRefCounted* object) {
  if (object) object->Ref();
}
inline void gx_SafeUnref(gxRefCounted* object) {
  if (object) object->Unref();
}

// Replaces a held reference: the new object gains its reference before the
// old one loses its own, so setting an object to itself keeps it alive.
template <class T>
void gx_RefAssign(T*& holder, T* object) {
  gx_SafeRef(object);
  gx_SafeUnref(holder);
  holder = object;
}

// Builds a new object (count 1) from the reader's position, or null.
typedef gxStorableObject* (*gxFactory)(gxFlattenReader& reader);

class gxStorableObject : public gxRefCounted {
 public:
  // 1: the factory that rebuilds this object, null when it cannot be.
  virtual gxFactory GetFactory() const { return nullptr; }
  // 2: appends the object's fields; false when the writer ran out of memory.
  virtual bool Flatten(gxFlattenWriter& writer) const;
};
