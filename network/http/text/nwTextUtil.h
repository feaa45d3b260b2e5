// Small text utilities of the HTTP client: the form and percent encoder of
// POST bodies, the key hash shared with the host table, the pools and the
// index store, base-32 file names, the hexadecimal and number readers, and
// the stack-or-heap copy of a text that a reader cuts in place. Runs on the
// UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/fwMemory.h"

// Output of the form encoder. The buffer is engine memory.
struct nwEncodeBuffer {
  char* buffer = nullptr;
  uint32_t position = 0;  // bytes written
  uint32_t capacity = 0;
};

// Encodes 'name=value&name=value...' into the buffer (from its start; a
// buffer without memory gets 64 bytes): names and values percent-encoded, an
// "=" at the start of a name belongs to the name, a final "&" dropped, the
// output ended by a zero byte. 0 for a null text, a last pair without a value
// ("a=" or "a"), or when memory runs out; else 1.
int nw_FormEncode(nwEncodeBuffer* buffer, const char* text);
// Appends the text percent-encoded: bytes 0x01-0x1F and 0x7F-0xFF and the
// characters " ` # $ & , / : ; < = > ? [ \ ] ^ { } as "%XX" (upper case), a
// blank as "+", every other byte as it is. The flag has no effect. 1, or 0
// when memory runs out.
int nw_PercentEncodeText(nwEncodeBuffer* buffer, const char* text, int flag);
// The same over text[0 .. length).
int nw_PercentEncodeRange(nwEncodeBuffer* buffer, const char* text, size_t length);
// Appends "%XX" for one byte. 1, or 0 when memory runs out.
int nw_PercentEncodeByte(nwEncodeBuffer* buffer, uint8_t byte);
// Makes the buffer 64 bytes larger, keeping what was written. 1 or 0.
int nw_GrowEncodeBuffer(nwEncodeBuffer* buffer);
// Frees the buffer's memory (the record itself stays the caller's).
void nw_FreeEncodeBuffer(nwEncodeBuffer* buffer);

// h = 1, then h = h * 0x1003F + c for every byte c taken as a signed 8-bit
// value, modulo 2^32; 0 for null.
uint32_t nw_HashKey(const char* text);
// Folds A-Z to a-z in place.
void nw_StrToLower(char* text);
// ":" and the number in decimal (a minus sign first when negative), ended
// by a zero byte, into `out` of at least NW_PORT_TEXT_SIZE bytes; answers
// the text's length. The text snprintf's ":%d" gives.
constexpr size_t NW_PORT_TEXT_SIZE = 13;
uint32_t nw_FormatPortText(int32_t port, char* out);
// The number in base 32 (digits 0-9 then a-v), most significant first, ended
// by a zero byte; 0 gives the empty text. `out` holds at least
// NW_BASE32_NAME_SIZE bytes.
constexpr size_t NW_BASE32_NAME_SIZE = 8;
void nw_ToBase32Name(uint32_t number, char* out);
// The last run of hexadecimal digits of the text (read from its end: other
// characters after the run are skipped, the run ends at the first other
// character before it), or -1 when the text is null, empty or holds no
// hexadecimal digit. The value is also written to *out when out is given.
// The text ends at `length` or at its zero byte, whichever comes first.
int32_t nw_ParseHex(const char* text, int32_t* out, size_t length = SIZE_MAX);
// Skips blanks, TAB, LF and CR, takes an optional sign, then accumulates in
// base ten the digits 0-9 and the letters a-f / A-F (as 10-15: "1a" gives 20)
// up to any other character or the end of the text (`length` or its zero
// byte). 32-bit wrap-around.
int32_t nw_ParseNumber(const char* text, size_t length = SIZE_MAX);

// A zero-ended copy of `length` bytes of a text, after an optional prefix,
// for readers that cut a text in place: in the object's own N bytes when it
// fits, else on the engine heap (freed with the object). Get() is null only
// when the heap had no room.
template <size_t N>
class nwTextCopy {
 public:
  nwTextCopy(const char* text, size_t length, const char* prefix = nullptr, size_t prefixLength = 0) {
    const size_t total = prefixLength + length;
    m_text = total < N ? m_local : static_cast<char*>(fw_Alloc(total + 1));
    if (!m_text) return;
    if (prefixLength) std::memcpy(m_text, prefix, prefixLength);
    if (length) std::memcpy(m_text + prefixLength, text, length);
    m_text[total] = 0;
  }
  ~nwTextCopy() {
    if (m_text != m_local) fw_Free(m_text);
  }
  nwTextCopy(const nwTextCopy&) = delete;
  nwTextCopy& operator=(const nwTextCopy&) = delete;
  char* Get() const { return m_text; }

 private:
  char m_local[N];
  char* m_text = nullptr;
};
