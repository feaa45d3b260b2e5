// The byte buffer (see spByteBuffer.h). UI thread.
#include "security/spByteBuffer.h"

#include <cstring>

#include "framework/fwMemory.h"

// Moves the bytes into a larger zeroed block when they no longer fit, and empties by setting m_end
// back to m_begin so the block can be reused. Append calls Reserve before it writes, and Consume
// takes bytes off the front.
spByteBuffer::~spByteBuffer() { fw_Free(m_begin); }

bool spByteBuffer::Reserve(int32_t more) {
  const int64_t size = Size();
  const int64_t need = size + more;
  if (need <= m_capacity) return true;
  // 3000 bytes for an empty buffer try 1024, 2048, then 4096. The 64-bit type lets the doubling
  // pass INT32_MAX without overflow.
  int64_t capacity = m_capacity ? m_capacity : kFirstCapacity;
  while (capacity < need) capacity *= 2;
  if (capacity > INT32_MAX) return false;
  auto* block = static_cast<uint8_t*>(fw_AllocZero(size_t(capacity)));
  if (!block) return false;
  if (size) std::memcpy(block, m_begin, size_t(size));
  fw_Free(m_begin);
  m_begin = block;
  m_end = block + size;
  m_capacity = int32_t(capacity);
  return true;
}

int spByteBuffer::Append(const uint8_t* data, int32_t position, int32_t count) {
  if (!data || position < 0 || count <= 0) return 0;
  if (!Reserve(count)) return 0;
  std::memmove(m_end, data, size_t(count));
  m_end += count;
  return 1;
}

void spByteBuffer::Clear() {
  if (m_begin) std::memset(m_begin, 0, size_t(m_capacity));
  m_end = m_begin;
}

void spByteBuffer::Wipe() {
  if (m_begin) std::memset(m_begin, 0, size_t(Size()));
  m_end = m_begin;
}

void spByteBuffer::Consume(int32_t n) {
  if (n <= 0) return;
  const int32_t size = Size();
  if (n >= size) {
    Wipe();
    return;
  }
  // Consuming 3 of 10 bytes moves 7 to the front and zeroes the last 3.
  std::memmove(m_begin, m_begin + n, size_t(size - n));
  m_end = m_begin + (size - n);
  std::memset(m_end, 0, size_t(n));
}
