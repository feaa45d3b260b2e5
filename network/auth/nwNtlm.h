// NTLM (version 1) messages for the Negotiate scheme: the Negotiate
// message (type 1), reading the server's Challenge message (type 2) and the
// Authenticate message (type 3) with the NT response, all as Base64 text.
// MD4 and DES are the crypto library's. The LM response would expose the
// password to an offline attack and is never sent: its slot carries the NT
// response, as [MS-NLMP] does for NoLMResponseNTLMv1. Plain functions; UI
// thread.
#pragma once

#include <cstdint>

class fwString;

constexpr uint32_t NW_NTLM_NEGOTIATE_FLAGS = 0x0000B203;
constexpr uint32_t NW_NTLM_AUTHENTICATE_FLAGS = 0x00008201;
// The challenge message must decode into this many bytes at most.
constexpr int32_t NW_NTLM_CHALLENGE_MAX = 512;

// The Base64 text of the 32-byte Negotiate message; false without memory.
bool nw_NtlmNegotiateMessage(fwString* out);
// The Base64 text of the Authenticate message answering the challenge
// token (Base64); empty when the token is not a Challenge message or
// decodes to more than NW_NTLM_CHALLENGE_MAX bytes. `reserved` is 0.
void nw_NtlmAuthenticateMessage(fwString* out, const char* domain, uint32_t reserved, const char* challenge,
                                const char* user, const char* password);
// The NTLMv1 responses (24 bytes each) of the password for the 8-byte
// server challenge; a null password leaves both untouched; a null
// challenge computes nothing. The LM response is computed for the
// published test values only; the message never carries it.
void nw_NtlmResponses(const char* password, const uint8_t* challenge, uint8_t* ntResponse, uint8_t* lmResponse);
// The 16-byte NT hash (MD4 of the password widened to UTF-16LE by bytes).
void nw_NtlmHash(const char* password, uint8_t* out);
// 7 key bytes spread over 8 (7 bits each in the upper bits, no parity).
void nw_DesKeyFromBytes(const uint8_t* in, uint8_t* out);
// Writes a security buffer {length, length, offset} at `at` of the message
// and copies the data to the offset.
void nw_NtlmSetBuffer(uint8_t* message, int32_t at, const uint8_t* data, int32_t length, int32_t offset);
