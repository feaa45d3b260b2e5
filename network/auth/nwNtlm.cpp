// NTLM messages and responses (see nwNtlm.h).
#include "network/auth/nwNtlm.h"

#include <cstring>

#include "crypto/clDes.h"
#include "crypto/clHashStates.h"
#include "framework/fwMemory.h"
#include "framework/fwString.h"
#include "framework/fwWString.h"
#include "network/http/text/nwBase64.h"

namespace {

// Builds the two client messages of an NTLM exchange and the responses that prove knowledge of the
// password. The Negotiate message is a fixed block; the Authenticate message first decodes and
// checks the server's challenge, then computes the NT response from it and lays out domain, user
// and responses behind a fixed header. Both leave as Base64 text. Numbers are written byte by byte
// in little-endian order, so the result does not depend on the processor.
constexpr uint8_t kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
// The variable data starts here, right after the flags at offset 60.
constexpr int32_t kHeaderSize = 64;
// Three DES blocks of 8 bytes.
constexpr int32_t kResponseSize = 24;
// The charset of the device's user and domain names (KS_C_5601).
constexpr uint32_t kNameCharset = 40;

// Writes the low 16 bits, lowest byte first: 0xB203 becomes 03 B2. Higher bits are dropped, which
// Put32 relies on for its lower half.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}
uint32_t Get32(const uint8_t* p) {
  // Each byte is widened before the shift; otherwise the top byte would be shifted into the sign
  // bit of an int.
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Encrypts one 8-byte block under a 7-byte key, which is first spread to the 8 bytes DES expects.
void DesEncrypt(const uint8_t* key7, const uint8_t* in, uint8_t* out) {
  uint8_t key[8];
  nw_DesKeyFromBytes(key7, key);
  clDesEngine::Schedule ks;
  clDesEngine::SetKey(key, ks);
  clDesEngine::Ecb(in, out, ks, true);
}

// The 21-byte hash's three DES keys over the challenge.
void Respond(const uint8_t* hash21, const uint8_t* challenge, uint8_t* out) {
  // The keys start at bytes 0, 7 and 14. The hash fills only 16 of the 21 bytes, so the third key
  // is two hash bytes and five zeros.
  for (int i = 0; i < 3; ++i) DesEncrypt(hash21 + 7 * i, challenge, out + 8 * i);
}

// A name as UTF-16LE bytes (engine heap, *length bytes); null for none.
uint8_t* Utf16Le(const char* text, int32_t* length) {
  *length = 0;
  if (!text || !*text) return nullptr;
  fwWString wide;
  const char16_t* units = nullptr;
  int n = 0;
  if (wide.Decode(kNameCharset, text) && wide.GetLength() > 0) {
    units = wide.GetBuffer();
    n = wide.GetLength();
  }
  const int count = units ? n : int(std::strlen(text));
  auto* out = static_cast<uint8_t*>(fw_Alloc(size_t(count) * 2));
  if (!out) return nullptr;
  for (int i = 0; i < count; ++i) {
    // Without a converter each byte stands for one unit.
    const uint32_t u = units ? uint32_t(units[i]) : uint32_t(uint8_t(text[i]));
    out[2 * i] = uint8_t(u);
    out[2 * i + 1] = uint8_t(u >> 8);
  }
  *length = count * 2;
  return out;
}

}  // namespace

// Each output byte carries seven key bits on top; its lowest bit is the parity position DES
// ignores. Bits pushed out of one byte open the next: 01 80 at the start gives 01 C0.
void nw_DesKeyFromBytes(const uint8_t* b, uint8_t* k) {
  k[0] = b[0];
  k[1] = uint8_t(b[0] << 7 | b[1] >> 1);
  k[2] = uint8_t(b[1] << 6 | b[2] >> 2);
  k[3] = uint8_t(b[2] << 5 | b[3] >> 3);
  k[4] = uint8_t(b[3] << 4 | b[4] >> 4);
  k[5] = uint8_t(b[4] << 3 | b[5] >> 5);
  k[6] = uint8_t(b[5] << 2 | b[6] >> 6);
  k[7] = uint8_t(b[6] << 1);
}

// Letter case is kept, unlike in the LM hash. "ab" is hashed as 61 00 62 00, and a null password
// as an empty one.
void nw_NtlmHash(const char* password, uint8_t* out) {
  clMd4State md4;
  for (const char* p = password ? password : ""; *p; ++p) {
    const uint8_t unit[2] = {uint8_t(*p), 0};
    md4.Update(unit, 2);
  }
  md4.Final(out);
}

void nw_NtlmResponses(const char* password, const uint8_t* challenge, uint8_t* ntResponse, uint8_t* lmResponse) {
  if (!password || !challenge) return;
  // LM hash: the first 14 characters, a-z raised, zero-filled.
  uint8_t upper[14] = {};
  // "Pass1" becomes "PASS1" and nine zeros; characters past the fourteenth have no effect.
  for (int i = 0; i < 14 && password[i]; ++i) {
    const char c = password[i];
    upper[i] = uint8_t(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  static const uint8_t kMagic[8] = {'K', 'G', 'S', '!', '@', '#', '$', '%'};
  uint8_t lmHash[21] = {};
  // Each half of seven characters is a DES key of its own over the same constant, giving 16 bytes.
  // The last five stay zero for Respond.
  DesEncrypt(upper, kMagic, lmHash);
  DesEncrypt(upper + 7, kMagic, lmHash + 8);
  uint8_t ntHash[21] = {};
  nw_NtlmHash(password, ntHash);
  if (lmResponse) Respond(lmHash, challenge, lmResponse);
  if (ntResponse) Respond(ntHash, challenge, ntResponse);
}

// The caller must have made the message at least offset + length bytes long. With null data only
// the descriptor is written.
void nw_NtlmSetBuffer(uint8_t* message, int32_t at, const uint8_t* data, int32_t length, int32_t offset) {
  Put16(message + at, uint32_t(length));
  Put16(message + at + 2, uint32_t(length));
  Put32(message + at + 4, uint32_t(offset));
  if (data && length > 0) std::memcpy(message + offset, data, size_t(length));
}

bool nw_NtlmNegotiateMessage(fwString* out) {
  if (!out) return false;
  // The 16 bytes after the flags stay zero, so the optional buffers of the message are empty.
  uint8_t m[32] = {};
  std::memcpy(m, kSignature, 8);
  Put32(m + 8, 1);
  Put32(m + 12, NW_NTLM_NEGOTIATE_FLAGS);
  return nw_Base64Encode(out, m, sizeof m);
}

void nw_NtlmAuthenticateMessage(fwString* out, const char* domain, uint32_t, const char* challenge, const char* user,
                                const char* password) {
  if (!out) return;
  // Emptied first, so every early return below leaves an empty text.
  out->Empty();
  if (!challenge || !*challenge) return;
  // The decoder writes up to strlen + 1 bytes, so the buffer is sized by
  // the text; a message longer than NW_NTLM_CHALLENGE_MAX is refused (and a
  // text far longer than such a message is not even decoded).
  const size_t textLength = std::strlen(challenge);
  if (textLength > size_t(NW_NTLM_CHALLENGE_MAX) * 4) return;
  auto* decoded = static_cast<uint8_t*>(fw_Alloc(textLength + 1));
  if (!decoded) return;
  nwBase64State state;
  const int32_t n = nw_Base64Decode(&state, challenge, decoded);
  // At least 32 bytes are needed because the server challenge occupies bytes 24 to 31. The type at
  // offset 8 must be 2, a Challenge message.
  const bool valid = n >= 32 && n <= NW_NTLM_CHALLENGE_MAX && std::memcmp(decoded, kSignature, 8) == 0 &&
                     Get32(decoded + 8) == 2;
  uint8_t serverChallenge[8] = {};
  if (valid) std::memcpy(serverChallenge, decoded + 24, 8);
  fw_Free(decoded);
  if (!valid) return;

  uint8_t nt[kResponseSize] = {};
  const bool hasResponse = password && *password;
  if (hasResponse) nw_NtlmResponses(password, serverChallenge, nt, nullptr);

  int32_t domainLength = 0;
  int32_t userLength = 0;
  uint8_t* domainBytes = Utf16Le(domain, &domainLength);
  uint8_t* userBytes = Utf16Le(user, &userLength);
  const int32_t responses = hasResponse ? 2 * kResponseSize : 0;
  // Domain "AB", user "joe" and a password give 64 + 4 + 6 + 48 = 122 bytes: domain at 64, user at
  // 68, responses at 74 and 98.
  const int32_t total = kHeaderSize + domainLength + userLength + responses;
  // Zeroed memory matters: descriptors of absent fields are never written and must read as empty.
  auto* m = static_cast<uint8_t*>(fw_AllocZero(size_t(total)));
  if (m) {
    std::memcpy(m, kSignature, 8);
    Put32(m + 8, 3);
    int32_t at = kHeaderSize;
    if (domainLength) {
      nw_NtlmSetBuffer(m, 28, domainBytes, domainLength, at);
      at += domainLength;
    }
    if (userLength) {
      nw_NtlmSetBuffer(m, 36, userBytes, userLength, at);
      at += userLength;
    }
    if (hasResponse) {
      // The LM slot carries the NT response.
      nw_NtlmSetBuffer(m, 12, nt, kResponseSize, at);
      at += kResponseSize;
      nw_NtlmSetBuffer(m, 20, nt, kResponseSize, at);
      at += kResponseSize;
    }
    // The session key is empty and its offset points at the end of the message.
    nw_NtlmSetBuffer(m, 52, nullptr, 0, total);
    Put32(m + 60, NW_NTLM_AUTHENTICATE_FLAGS);
    if (!nw_Base64Encode(out, m, total)) out->Empty();
    fw_Free(m);
  }
  // Outside the block above, so the names are freed even when the message found no memory.
  fw_Free(domainBytes);
  fw_Free(userBytes);
}
