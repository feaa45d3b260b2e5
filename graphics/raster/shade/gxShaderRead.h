// The factory body of the shaders rebuilt from flattened bytes: a new
// object (count 1) read by its unflattening constructor, or null when
// memory is missing or the bytes ran short. UI thread.
#pragma once

#include <new>

#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/pixels/gxRefCounted.h"

// T befriends this function to keep its reading constructor private.
template <class T>
gxStorableObject* gx_ReadShader(gxFlattenReader& reader) {
  T* shader = new (std::nothrow) T(reader);
  if (shader && reader.Failed()) {
    shader->Unref();
    return nullptr;
  }
  return shader;
}
