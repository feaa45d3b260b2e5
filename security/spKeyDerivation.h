// SSL 3.0 and TLS 1.0 key derivation: the master secret from the
// pre-master secret, the key block, the export keys and IVs, and the
// Finished verify data; the TLS 1.0 pseudo-random function and P_hash,
// which WTLS uses too. Every hash is an object of the crypto component
// (MD5 0x6010, SHA-1 0x600D), created for the call and released before it
// returns; temporary buffers that held secret bytes are wiped. UI thread.
//
// All functions answer 1 on success and 0 on failure: a null or empty
// required input or output, a hash object that cannot be created, a
// failed hash operation or copy of a running hash. Randoms are the
// context's 32-byte clientRandom and serverRandom.
#pragma once

#include <cstdint>

class IHash;

constexpr uint32_t SP_RANDOM_LENGTH = 32;
constexpr uint32_t SP_MASTER_SECRET_LENGTH = 48;
// The SSL 3.0 key block has nine salts, so at most nine MD5 blocks.
constexpr uint32_t SP_SSL3_MAX_KEY_BLOCK = 144;
// Final export keys and the export IV block.
constexpr uint32_t SP_EXPORT_KEY_LENGTH = 16;
constexpr uint32_t SP_SSL3_VERIFY_LENGTH = 36;
constexpr uint32_t SP_TLS_VERIFY_LENGTH = 12;

// SSL 3.0 Finished senders (4 bytes, no terminating zero is used).
extern const char SP_SSL3_SENDER_CLIENT[];  // "CLNT"
extern const char SP_SSL3_SENDER_SERVER[];  // "SRVR"
// TLS 1.0 Finished labels (15 bytes each).
extern const char SP_TLS_CLIENT_FINISHED[];  // "client finished"
extern const char SP_TLS_SERVER_FINISHED[];  // "server finished"

// Which TLS 1.0 export value sp_TlsExportKey makes.
enum spTlsExport : int32_t {
  SP_TLS_EXPORT_CLIENT_KEY = 0,  // "client write key"
  SP_TLS_EXPORT_SERVER_KEY = 1,  // "server write key"
  SP_TLS_EXPORT_IV_BLOCK = 2,    // "IV block", from the empty secret
};

// ---------------------------------------------------------------- SSL 3.0

// master = MD5(pre + SHA-1("A" + pre + CR + SR)) + ... with "BB", "CCC".
int sp_Ssl3MasterSecret(const uint8_t* preMaster, uint32_t preMasterLength, const uint8_t* clientRandom,
                        const uint8_t* serverRandom, uint8_t* out48);
// MD5(master + SHA-1(salt_i + master + SR + CR)) for i = 1.. until length
// bytes (at most SP_SSL3_MAX_KEY_BLOCK); the last block is cut.
int sp_Ssl3KeyBlock(const uint8_t* master, uint32_t masterLength, const uint8_t* clientRandom,
                    const uint8_t* serverRandom, uint8_t* out, uint32_t length);
// MD5(first + second + third) into 16 bytes; `first` may be absent (null,
// length 0): the export IVs. second and third are 32-byte randoms.
int sp_Ssl3ExportMd5(const uint8_t* first, uint32_t firstLength, const uint8_t* second, const uint8_t* third,
                     uint8_t* out16);
// The 36-byte verify data over copies of the running transcript hashes
// (which go on unchanged): MD5 part with 48-byte pads, SHA-1 part with
// 40-byte pads. sender: 4 bytes, or null to leave it out.
int sp_Ssl3FinishedHash(IHash* runningMd5, IHash* runningSha1, const uint8_t* master, uint32_t masterLength,
                        const char* sender, uint8_t* out36);

// ---------------------------------------------------------------- TLS 1.0

// P_hash of RFC 2246 with two keyed-hash objects of one class: `blocks`
// computes the output blocks, `chain` the A(i) values; each is keyed
// afresh before each step. The secret may be empty (length 0).
int sp_PHash(IHash* blocks, IHash* chain, const uint8_t* secret, uint32_t secretLength, const uint8_t* seed,
             uint32_t seedLength, uint8_t* out, uint32_t length);
// PRF(secret, seed) = P_MD5(S1, seed) XOR P_SHA1(S2, seed); S1 and S2 are
// the first and last ceil(L/2) bytes of the secret (one byte shared when L
// is odd). seed is the label (without a terminating zero) followed by the
// seed bytes. The secret may be empty (length 0).
int sp_TlsPrf(const uint8_t* seed, uint32_t seedLength, const uint8_t* secret, uint32_t secretLength,
              uint8_t* out, uint32_t length);
// PRF(pre, "master secret" + CR + SR) for 48 bytes.
int sp_TlsMasterSecret(const uint8_t* preMaster, uint32_t preMasterLength, const uint8_t* clientRandom,
                       const uint8_t* serverRandom, uint8_t* out48);
// PRF(master, "key expansion" + SR + CR) for length bytes.
int sp_TlsKeyBlock(const uint8_t* master, uint32_t masterLength, const uint8_t* clientRandom,
                   const uint8_t* serverRandom, uint8_t* out, uint32_t length);
// Export values: PRF(key material, "client write key" or "server write
// key" + CR + SR), or PRF(empty secret, "IV block" + CR + SR) (the key
// material is then not read): client IV = bytes 0-7, server IV = 8-15 of a
// 16-byte block.
int sp_TlsExportKey(const uint8_t* keyMaterial, uint32_t keyLength, const uint8_t* clientRandom,
                    const uint8_t* serverRandom, uint8_t* out, uint32_t length, int32_t which);
// PRF(master, label + MD5(transcript) + SHA-1(transcript)) for 12 bytes,
// over copies of the running hashes (which go on unchanged). label: 15
// bytes ("client finished" or "server finished").
int sp_TlsFinishedData(IHash* runningMd5, IHash* runningSha1, const uint8_t* master, uint32_t masterLength,
                       const char* label, uint8_t* out12);
