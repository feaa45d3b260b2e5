// Wire helpers of the SSL 3.0 / TLS 1.0 handshake states: big-endian
// numbers, the 4-byte handshake header, and the key sizes the states
// check. UI thread.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"
#include "security/spHandshakeStates.h"

class IPublicKey;

inline uint32_t sp_Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
inline uint32_t sp_Be24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
inline void sp_PutBe16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void sp_PutBe24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 16);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v);
}
inline void sp_PutBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  sp_PutBe24(p + 1, v);
}

// What sp_ReadHandshakeHeader finds at the start of the received data.
constexpr int32_t SP_MSG_WHOLE = 0;    // the whole message is there
constexpr int32_t SP_MSG_PARTIAL = 1;  // its rest has not arrived
constexpr int32_t SP_MSG_BAD = 2;      // another type, or a body too long to take

// Reads the header of the message at `in` (type 0: any type); the body
// length into *bodyLength.
int32_t sp_ReadHandshakeHeader(const uint8_t* in, int32_t inLength, uint8_t type, int32_t* bodyLength);
// The same for WTLS's 3-byte header (type, 2-byte body length).
int32_t sp_ReadWtlsHandshakeHeader(const uint8_t* in, int32_t inLength, uint8_t type, int32_t* bodyLength);
// A read state's answer for a message whose rest has not arrived: nothing
// consumed, no hand-over.
int32_t sp_WaitForRest(int32_t* length);
// The length of a big-endian number without its leading zero bytes.
int32_t sp_MinimalLength(const uint8_t* bytes, int32_t length);
// The byte length of an RSA key's modulus; -1 when the key is no RSA key
// or its modulus is above 4096 bits.
int32_t sp_RsaModulusBytes(IPublicKey* key);
// The RSA modulus's length in bits (-1 when it cannot be read).
int32_t sp_RsaModulusBits(IPublicKey* key);
// Whether the key object holds a DSA public value.
bool sp_IsDsaKey(IPublicKey* key);

// Attribute `attribute` of a certificate object (X.509 or WTLS) into key
// part `part`; false when absent, refused or longer than a key may be.
template <class Cert, class Key>
bool sp_CopyKeyPart(Cert* cert, int32_t attribute, Key* key, int32_t part) {
  uint32_t size = 0;
  if (fw_Failed(cert->GetAttributeSize(attribute, &size)) || size == 0 || size > SP_MAX_KEY_BYTES + 1) return false;
  uint8_t value[SP_MAX_KEY_BYTES + 1];
  uint32_t got = 0;
  if (fw_Failed(cert->GetAttribute(attribute, value, size, &got)) || got == 0 || got > size) return false;
  if (sp_MinimalLength(value, int32_t(got)) > SP_MAX_KEY_BYTES) return false;
  return !fw_Failed(key->SetAttribute(part, value, int32_t(got)));
}
