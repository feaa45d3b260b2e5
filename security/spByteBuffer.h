// A growable byte buffer on the engine heap, shared by the protocol engine,
// the version handlers and the handshake states: records being sealed,
// records waiting for the lower layer, decrypted data waiting for the layer
// above, handshake messages being written. The first append takes 1024
// bytes; the capacity doubles until the bytes fit; Clear keeps the block.
// Runs on the UI thread.
#pragma once

#include <cstdint>

class spByteBuffer {
 public:
  static constexpr int32_t kFirstCapacity = 1024;

  spByteBuffer() = default;
  virtual ~spByteBuffer();
  spByteBuffer(const spByteBuffer&) = delete;
  spByteBuffer& operator=(const spByteBuffer&) = delete;

  // Appends count bytes at the end. 0 without change when data is null, the
  // position is negative (the position is only tested: bytes always go to
  // the end), count is not above 0, or memory runs out; 1 otherwise.
  int Append(const uint8_t* data, int32_t position, int32_t count);
  // Zero-fills the whole capacity and empties the buffer.
  void Clear();
  // Zero-fills the bytes held and empties the buffer (what lies beyond
  // them is left as it is).
  void Wipe();
  // Empties the buffer without zero-filling (for bytes that are no secret).
  void Truncate() { m_end = m_begin; }
  // Keeps only the first `size` bytes.
  void TruncateTo(int32_t size) {
    if (size >= 0 && size < Size()) m_end = m_begin + size;
  }
  // Drops the first n bytes (all of them when n is not below the size).
  void Consume(int32_t n);

  uint8_t* Begin() const { return m_begin; }
  uint8_t* End() const { return m_end; }
  int32_t Size() const { return int32_t(m_end - m_begin); }
  int32_t Capacity() const { return m_capacity; }
  bool IsEmpty() const { return m_end == m_begin; }

 private:
  // Makes room for `more` bytes after the end.
  bool Reserve(int32_t more);

  uint8_t* m_begin = nullptr;
  uint8_t* m_end = nullptr;
  int32_t m_capacity = 0;
};
