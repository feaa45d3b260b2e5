// The 2D library's stream over bytes in memory: either a caller's block
// (kept, not owned) or a copy of its own from the engine heap. The raster
// image decoders read encoded images through it. Reference counted; a
// stream on the stack is simply never released. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/raster/pixels/gxRefCounted.h"

class gxRasterMemoryStream : public gxRefCounted {
 public:
  gxRasterMemoryStream() = default;
  ~gxRasterMemoryStream() override;  // 0: frees an owned copy

  // 1: back to the first byte; true.
  virtual bool Rewind();
  // 2: an empty slot.
  virtual uint32_t Reserved() { return 0; }
  // 3: copies (or, with a null buffer, skips) up to n bytes from the
  // position and moves on; answers the count. A null buffer with n = 0
  // answers the length, a buffer with n = 0 answers 0.
  virtual size_t Read(void* buffer, size_t n);
  // 4: the first byte (null when empty).
  virtual const void* GetMemoryBase() const { return m_data; }
  // 5: the stream becomes these bytes, at position 0: the block itself
  // (the caller keeps it alive), or a copy when `copy` is set. An owned
  // previous copy is freed first. False (an empty stream) when the copy
  // cannot be made.
  virtual bool SetMemory(const void* data, size_t length, bool copy);

  size_t Length() const { return m_length; }
  size_t Position() const { return m_position; }

 private:
  void FreeCopy();
  const uint8_t* m_data = nullptr;
  size_t m_length = 0;
  size_t m_position = 0;
  bool m_ownsCopy = false;
};
