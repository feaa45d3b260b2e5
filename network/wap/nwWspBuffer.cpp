/*
 * Encodes and decodes WSP integers and holds the byte buffer that they are written to and read
 * from. Writers turn a value into bytes on the stack and pass them to Append, the one place that
 * allocates or grows the block. Multi-byte readers go through Read, which limits the count to the
 * unread bytes before the free functions decode the copy. Both sides share the end and read
 * positions, so a reader can only consume what was appended earlier.
 */
#include "network/wap/nwWspBuffer.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "network/wap/nwWspContentTypes.h"

int32_t wsp_EncodeUintvar(uint32_t value, uint8_t* out) {
  int32_t n;
  if (value <= 127) {
    n = 1;
  } else if (value <= 16256) {
    // The limits are 127 shifted left by 7, 14 and 21 bits, not the full range of the groups:
    // 16257 takes three bytes, 0x80 0xFF 0x01.
    n = 2;
  } else if (value <= 2080768) {
    n = 3;
  } else if (value <= 266338304) {
    n = 4;
  } else {
    n = 5;
  }
  // Fills from the last byte back, lowest group first: 300 becomes 0x82 0x2C.
  for (int32_t i = n - 1, shift = 0; i >= 0; --i, shift += 7) {
    // Groups above the value's 32 bits are 0.
    const uint32_t group = shift < 32 ? (value >> shift) & 0x7F : 0;
    out[i] = uint8_t(group | (i == n - 1 ? 0 : 0x80));
  }
  return n;
}

bool wsp_UintvarFits(const uint8_t* bytes, int32_t length) {
  if (!bytes || length < 1 || length > NW_WSP_UINTVAR_MAX) return false;
  // Five groups hold 35 bits: the first may only carry the top 4 of 32.
  return length < NW_WSP_UINTVAR_MAX || (bytes[0] & 0x7F) <= 0x0F;
}

uint32_t wsp_DecodeUintvar(const uint8_t* bytes, int32_t length) {
  if (!wsp_UintvarFits(bytes, length)) return 0;
  uint32_t value = 0;
  for (int32_t i = 0; i < length; ++i) value = (value << 7) | (bytes[i] & 0x7F);
  return value;
}

uint32_t wsp_BytesToInt(const uint8_t* bytes, int32_t length) {
  if (!bytes || length < 1 || length > 4) return 0;
  uint32_t value = 0;
  for (int32_t i = 0; i < length; ++i) value = (value << 8) | bytes[i];
  return value;
}

int32_t wsp_RawIntLength(uint32_t value) {
  if (value < 0x100) return 1;
  if (value < 0x10000) return 2;
  if (value < 0x1000000) return 3;
  return 4;
}

nwWspBuffer::~nwWspBuffer() { fw_Free(m_data); }

bool nwWspBuffer::Append(const void* bytes, int32_t length) {
  if (length == -1) length = bytes ? int32_t(std::strlen(static_cast<const char*>(bytes))) : 0;
  if (length < 0) return false;
  if (!m_data) {
    m_data = static_cast<uint8_t*>(fw_AllocZero(kBlockSize));
    if (!m_data) return false;
    m_capacity = kBlockSize;
    m_end = m_read = 0;
  }
  // The extra 1 keeps room for the closing 0 byte, so a fresh block of 1500 takes 1499 bytes
  // before it is replaced. The 64-bit sum cannot overflow.
  if (int64_t(length) + 1 > int64_t(m_capacity) - m_end) {
    const int32_t unread = m_end - m_read;
    const int64_t size = int64_t(unread) + length + kBlockSize + 1;
    if (size > INT32_MAX) return false;
    auto* block = static_cast<uint8_t*>(fw_AllocZero(size_t(size)));
    if (!block) return false;
    std::memcpy(block, m_data + m_read, size_t(unread));
    // Pointers obtained earlier from Data() or Current() end here, and bytes already read are not
    // carried over.
    fw_Free(m_data);
    m_data = block;
    m_capacity = int32_t(size);
    m_read = 0;
    m_end = unread;
  }
  if (bytes) {
    std::memcpy(m_data + m_end, bytes, size_t(length));
  } else {
    std::memset(m_data + m_end, 0, size_t(length));
  }
  m_end += length;
  m_data[m_end] = 0;
  return true;
}

bool nwWspBuffer::WriteInt(uint32_t value) {
  const int32_t n = wsp_RawIntLength(value);
  uint8_t bytes[4];
  for (int32_t i = 0; i < n; ++i) bytes[i] = uint8_t(value >> (8 * (n - 1 - i)));
  return Append(bytes, n);
}

bool nwWspBuffer::WriteUintvar(uint32_t value) {
  uint8_t bytes[NW_WSP_UINTVAR_MAX];
  return Append(bytes, wsp_EncodeUintvar(value, bytes));
}

int32_t nwWspBuffer::Read(int32_t length, void* destination) {
  if (length <= 0 || !m_data) return 0;
  const int32_t n = length < Left() ? length : Left();
  if (destination && n > 0) std::memcpy(destination, m_data + m_read, size_t(n));
  m_read += n;
  return n;
}

uint32_t nwWspBuffer::ReadInt(int32_t length) {
  uint8_t bytes[4] = {};
  if (length < 1 || length > 4) {
    Read(length, nullptr);
    return 0;
  }
  const int32_t n = Read(length, bytes);
  // Decodes only the bytes that were left: asking for 4 with 0x01 0x02 remaining gives 258.
  return wsp_BytesToInt(bytes, n);
}

uint8_t nwWspBuffer::ReadByte() {
  uint8_t b = 0;
  Read(1, &b);
  return b;
}

int32_t nwWspBuffer::UintvarLength() const {
  for (int32_t i = 0; i < NW_WSP_UINTVAR_MAX && m_read + i < m_end; ++i) {
    if (!(m_data[m_read + i] & 0x80)) return wsp_UintvarFits(m_data + m_read, i + 1) ? i + 1 : 0;
  }
  return 0;
}

uint32_t nwWspBuffer::ReadUintvar(int32_t* consumed) {
  uint8_t bytes[NW_WSP_UINTVAR_MAX];
  // A length of 0 consumes nothing, so consumed tells a real value of 0 (1 or more bytes) from no
  // uintvar (0 bytes).
  const int32_t n = Read(UintvarLength(), bytes);
  if (consumed) *consumed = n;
  return wsp_DecodeUintvar(bytes, n);
}

int32_t nwWspBuffer::TextLength() const {
  if (!m_data) return 0;
  const void* zero = std::memchr(m_data + m_read, 0, size_t(Left()));
  if (!zero) return Left();
  return int32_t(static_cast<const uint8_t*>(zero) - (m_data + m_read)) + 1;
}

uint32_t nwWspBuffer::ReadContentTypeCode(int32_t length) {
  if (length < 0) return 0;
  // Taken before Read moves the position; Read never replaces the block, so the pointer stays
  // valid for the lookup.
  const uint8_t* at = Current();
  const int32_t n = length < Left() ? length : Left();
  Read(n, nullptr);
  const int32_t code = wsp_FindContentType(reinterpret_cast<const char*>(at), n);
  // The offset keeps code 0 (answered as 0x80) apart from no match.
  return code < 0 ? 0 : 0x80 + uint32_t(code);
}
