#include "crypto/clRc4.h"

#include "framework/ids/clClassIds.h"

// ------------------------------------------------------------------ engine

void clRc4Engine::SetKey(State& st, uint32_t length, const uint8_t* key) {
  if (!key || length == 0) return;
  for (uint32_t i = 0; i < 256; ++i) st.s[i] = i;
  st.x = 0;
  st.y = 0;
  uint32_t j = 0, k = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t t = st.s[i];
    j = (j + t + key[k]) & 0xFF;
    st.s[i] = st.s[j];
    st.s[j] = t;
    if (++k == length) k = 0;
  }
}

void clRc4Engine::Crypt(State& st, size_t length, const uint8_t* in, uint8_t* out) {
  uint32_t x = st.x, y = st.y;
  uint32_t* s = st.s;
  for (size_t i = 0; i < length; ++i) {
    x = (x + 1) & 0xFF;
    uint32_t sx = s[x];
    y = (y + sx) & 0xFF;
    uint32_t sy = s[y];
    s[x] = sy;
    s[y] = sx;
    out[i] = uint8_t(in[i] ^ s[(sx + sy) & 0xFF]);
  }
  st.x = x;
  st.y = y;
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
