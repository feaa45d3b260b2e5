// The 2D library's memory stream.
#include "graphics/raster/pixels/gxRasterMemoryStream.h"

#include <algorithm>
#include <cstring>

#include "graphics/raster/pixels/gxMemory.h"

// Serves reads from one block that is either borrowed or owned, with m_ownsCopy deciding whether
// FreeCopy hands it back to the heap. SetMemory drops the old block before taking the new one, and
// Read then walks it through m_position.
gxRasterMemoryStream::~gxRasterMemoryStream() { FreeCopy(); }

void gxRasterMemoryStream::FreeCopy() {
  if (m_ownsCopy) gx_Free(const_cast<uint8_t*>(m_data));
  m_ownsCopy = false;
  m_data = nullptr;
  m_length = 0;
}

bool gxRasterMemoryStream::Rewind() {
  m_position = 0;
  return true;
}

size_t gxRasterMemoryStream::Read(void* buffer, size_t n) {
  if (n == 0) return buffer ? 0 : m_length;
  // The subtraction cannot wrap: SetMemory restarts the position at 0 and reads advance it by no
  // more than what is left.
  const size_t count = std::min(n, m_length - m_position);
  if (buffer && count) std::memcpy(buffer, m_data + m_position, count);
  m_position += count;
  return count;
}

bool gxRasterMemoryStream::SetMemory(const void* data, size_t length, bool copy) {
  FreeCopy();
  m_position = 0;
  if (!data || length == 0) return true;
  if (!copy) {
    m_data = static_cast<const uint8_t*>(data);
    m_length = length;
    return true;
  }
  auto* block = static_cast<uint8_t*>(gx_Alloc(length));
  if (!block) return false;
  std::memcpy(block, data, length);
  m_data = block;
  m_length = length;
  m_ownsCopy = true;
  return true;
}
