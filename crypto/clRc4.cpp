#include "crypto/clRc4.h"

#include <cstring>

#include "framework/ids/clClassIds.h"

// ------------------------------------------------------------------ engine

void clRc4Engine::SetKey(State& st, uint32_t length, const uint8_t* key) {
  if (!key || length == 0) return;
  for (uint32_t i = 0; i < 256; ++i) st.s[i] = uint8_t(i);
  st.x = 0;
  st.y = 0;
  uint32_t j = 0, k = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    uint8_t t = st.s[i];
    j = (j + t + key[k]) & 0xFF;
    st.s[i] = st.s[j];
    st.s[j] = t;
    if (++k == length) k = 0;
  }
}

namespace {

// One byte of the key stream: x (already advanced) and y in the low bytes
// of their registers, the upper bytes zero. The only chain from one byte to
// the next is y += s[x]; an 8-bit add keeps it at one cycle where the
// compiler's add and mask take two. x moves on after the byte.
inline uint64_t Step(uint8_t* s, uint64_t& x, uint64_t& y) {
#if defined(__x86_64__) && defined(__GNUC__)
  uint64_t sx, sy, yi;
  __asm__("movzbl (%[s],%[x]), %k[sx]\n\t"
          "addb %b[sx], %b[y]\n\t"
          "movzbl %b[y], %k[yi]\n\t"
          "movzbl (%[s],%[yi]), %k[sy]\n\t"
          "movb %b[sy], (%[s],%[x])\n\t"
          "movb %b[sx], (%[s],%[yi])\n\t"
          "addb %b[sy], %b[sx]\n\t"
          "movzbl %b[sx], %k[sx]\n\t"
          "movzbl (%[s],%[sx]), %k[sx]\n\t"
          "incb %b[x]"
          : [y] "+r"(y), [x] "+r"(x), [sx] "=&r"(sx), [sy] "=&r"(sy), [yi] "=&r"(yi)
          : [s] "r"(s)
          : "memory", "cc");
  return sx;
#else
  const uint8_t sx = s[x];
  y = (y + sx) & 0xFF;
  const uint8_t sy = s[y];
  s[x] = sy;
  s[y] = sx;
  x = (x + 1) & 0xFF;
  return s[uint8_t(sx + sy)];
#endif
}

}  // namespace

// Eight bytes of key stream gathered into one word (first byte lowest, so
// on little-endian processors only) and applied with one load and one
// store; the rest a byte at a time. In place works: each word of input is
// read before its output is written.
void clRc4Engine::Crypt(State& st, size_t length, const uint8_t* in, uint8_t* out) {
  uint64_t x = (st.x + 1) & 0xFF, y = st.y;
  uint8_t* s = st.s;
  size_t i = 0;
  const bool words = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
  for (; words && i + 8 <= length; i += 8) {
    uint64_t ks = Step(s, x, y);
    ks |= Step(s, x, y) << 8;
    ks |= Step(s, x, y) << 16;
    ks |= Step(s, x, y) << 24;
    ks |= Step(s, x, y) << 32;
    ks |= Step(s, x, y) << 40;
    ks |= Step(s, x, y) << 48;
    ks |= Step(s, x, y) << 56;
    uint64_t w;
    std::memcpy(&w, in + i, 8);
    w ^= ks;
    std::memcpy(out + i, &w, 8);
  }
  for (; i < length; ++i) out[i] = uint8_t(in[i] ^ Step(s, x, y));
  st.x = uint32_t(x - 1) & 0xFF;
  st.y = uint32_t(y);
}

// ------------------------------------------------------------------ object

clRc4::clRc4() : clCipher(CL_CLSID_RC4) {}

clRc4::~clRc4() { cl_WipeKeyMaterial(&m_state, sizeof(m_state)); }

fwResult clRc4::SetMode(uint32_t) { return CL_E_NOT_SUPPORTED; }

fwResult clRc4::SetIv(const uint8_t*, uint32_t) { return CL_E_NOT_SUPPORTED; }

fwResult clRc4::SetKey(const uint8_t* key, uint32_t length, uint32_t /*which*/) {
  if (!key || length == 0) return CL_E_MISSING_ARGUMENT;
  clRc4Engine::SetKey(m_state, length, key);
  m_keyed = true;
  return CL_OK;
}

fwResult clRc4::Encrypt(const uint8_t* input, uint32_t length, uint8_t* output) {
  if (!input || !output || length == 0) return CL_E_MISSING_ARGUMENT;
  // An unkeyed state would copy the plaintext through unchanged.
  if (!m_keyed) return CL_E_NOT_READY;
  clRc4Engine::Crypt(m_state, length, input, output);
  return CL_OK;
}

fwResult clRc4::Decrypt(const uint8_t* input, uint32_t length, uint8_t* output) {
  return Encrypt(input, length, output);
}
