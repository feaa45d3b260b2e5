// The growable byte buffer that every WAP encoder and decoder works on, and
// the integer forms of WSP: raw big-endian integers, uintvars (7 bits a
// byte, most significant group first, 0x80 on every byte but the last) and
// short integers (0x80 | value). The buffer owns one engine-heap block;
// bytes are appended at the end and read from the read position, and a 0
// byte always follows the written bytes, so the content reads as a text and
// a read at the end meets 0. Every read is bounded by the written bytes.
// Plain objects of the caller; no state beyond them, UI thread.
#pragma once

#include <cstdint>

// The most bytes of a uintvar (a 32-bit value needs 5).
constexpr int32_t NW_WSP_UINTVAR_MAX = 5;

// The uintvar bytes of a value into out (room for NW_WSP_UINTVAR_MAX bytes);
// answers their count. 0-127 take one byte; up to 16256 two, up to 2080768
// three, up to 266338304 four (the ranges just past 16256 and 2080768
// begin with the byte 0x80); larger values five.
int32_t wsp_EncodeUintvar(uint32_t value, uint8_t* out);
// Whether 1-5 uintvar bytes hold a value of 32 bits (five bytes carry 35:
// a first group above 0x0F passes 2^32 and the uintvar is refused).
bool wsp_UintvarFits(const uint8_t* bytes, int32_t length);
// The value of 1-5 uintvar bytes (their 7-bit groups); 0 for any other
// length and for a value past 32 bits.
uint32_t wsp_DecodeUintvar(const uint8_t* bytes, int32_t length);
// The big-endian number of 1-4 bytes; 0 for any other length.
uint32_t wsp_BytesToInt(const uint8_t* bytes, int32_t length);
// The bytes of the raw integer form of a value: 1 below 256, 2 below 65536,
// 3 below 2^24, else 4.
int32_t wsp_RawIntLength(uint32_t value);

class nwWspBuffer {
 public:
  static constexpr int32_t kBlockSize = 1500;

  nwWspBuffer() = default;
  virtual ~nwWspBuffer();
  nwWspBuffer(const nwWspBuffer&) = delete;
  nwWspBuffer& operator=(const nwWspBuffer&) = delete;

  // Appends length bytes; a length of -1 appends the text up to its 0 byte;
  // a null pointer with a length reserves that many 0 bytes. A buffer that
  // is too small is replaced by one of the unread bytes and the new ones
  // (the read position becomes 0). False when memory ran out (nothing is
  // appended).
  bool Append(const void* bytes, int32_t length);
  // The raw integer form of a value (1-4 bytes).
  bool WriteInt(uint32_t value);
  // The uintvar form of a value.
  bool WriteUintvar(uint32_t value);
  bool WriteByte(uint8_t value) { return Append(&value, 1); }

  // Copies up to length bytes from the read position (fewer when fewer are
  // left) and advances past them; answers the count copied. A null
  // destination skips them.
  int32_t Read(int32_t length, void* destination);
  // The big-endian number of length (1-4) bytes, advancing past them; any
  // other length skips the bytes and answers 0.
  uint32_t ReadInt(int32_t length);
  // The next byte, advancing; 0 at the end.
  uint8_t ReadByte();
  // The next byte without advancing; 0 at the end.
  uint8_t Peek() const { return m_read < m_end ? m_data[m_read] : 0; }
  // The bytes (1-5) of the uintvar at the read position, without moving
  // it; 0 at the end, when no last byte comes within 5 bytes, or when its
  // value passes 32 bits.
  int32_t UintvarLength() const;
  // Reads a uintvar field: its bytes are consumed and decoded. 0 when no
  // uintvar stands there (nothing is consumed).
  uint32_t ReadUintvar(int32_t* consumed = nullptr);
  // The length of the text at the read position with its 0 byte; a text
  // that runs to the end without one counts the bytes left.
  int32_t TextLength() const;
  // Reads length bytes of text and answers 0x80 + the code of the first
  // well-known content type whose text begins with them (a length that
  // counts the 0 byte is an exact match); 0 when none does.
  uint32_t ReadContentTypeCode(int32_t length);

  const uint8_t* Data() const { return m_data; }
  // The unread bytes begin here (never null: an empty buffer gives "").
  const uint8_t* Current() const { return m_data ? m_data + m_read : reinterpret_cast<const uint8_t*>(""); }
  int32_t Capacity() const { return m_capacity; }
  int32_t End() const { return m_end; }
  int32_t Position() const { return m_read; }
  int32_t Left() const { return m_end - m_read; }

 private:
  uint8_t* m_data = nullptr;
  int32_t m_capacity = 0;
  int32_t m_end = 0;
  int32_t m_read = 0;
};
