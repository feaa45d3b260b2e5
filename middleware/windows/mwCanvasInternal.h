// Helpers shared by the canvas's units (record and binding, drawing, text).
// UI thread.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "middleware/windows/mwGraphicsPort.h"

namespace mwcanvas {

// Float-to-integer conversions that never overflow: NaN gives 0, values
// beyond the int32 range its ends.
int32_t SaturateToInt(double v);
// Pixels as 16.16, saturated.
mwFixed SaturateFixed(double pixels);

// The graphics layer's port; null until the layer is installed.
mwGraphicsPort* Port();

// The image (interface 4098) or font (4099) behind an object, without a
// reference of its own; null when it answers none (or without a port).
IBase* ImageOf(IBase* object);
IBase* FontOf(IBase* object);

// The overlap of two rectangles; an empty overlap stays empty where it is.
fwRect Cut(const fwRect& a, const fwRect& b);

// While it lives the graphics context draws in device pixels (identity
// transform); the canvas's transform comes back when it ends.
class DeviceSpace {
 public:
  explicit DeviceSpace(mwGraphicsContext* graphics);
  ~DeviceSpace();
  DeviceSpace(const DeviceSpace&) = delete;
  DeviceSpace& operator=(const DeviceSpace&) = delete;

 private:
  mwGraphicsContext* m_graphics;
  mwTransform m_saved;
};

// Temporary cells: up to N in place, more from the engine heap.
template <class T, int N>
class LocalBuffer {
 public:
  LocalBuffer() = default;
  ~LocalBuffer();
  LocalBuffer(const LocalBuffer&) = delete;
  LocalBuffer& operator=(const LocalBuffer&) = delete;
  // Room for n cells; null when the heap refuses.
  T* Reserve(int64_t n);

 private:
  T m_local[N];
  T* m_heap = nullptr;
};

}  // namespace mwcanvas
