// The master password that guards the saved logins. It is never stored in
// the clear: the setting KEY_MASTER_PASSWORD holds a self-describing text
// "pbkdf2-sha256$<iterations>$<salt, hex>$<key, hex>", the key derived from
// the password with PBKDF2-HMAC-SHA-256 (RFC 8018) over a 16-byte salt from
// the operating system, through the crypto component's SHA-256 object.
// A password is "set" when the setting is not empty. A setting written
// before (the password itself) is still compared, in constant time, until
// the password is next stored.
//
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwString.h"

// The check runs on the UI thread: 600,000 iterations (the count recommended
// today for PBKDF2-SHA256) take about 0.1 s on a desktop core and some 2 s
// on the device class, some twenty times slower, well over the half second
// a check may take there; this count takes some 0.04 s there.
constexpr uint32_t UI_MASTER_PASSWORD_ITERATIONS = 10000;
constexpr size_t UI_MASTER_PASSWORD_SALT_BYTES = 16;
constexpr size_t UI_MASTER_PASSWORD_KEY_BYTES = 32;
// The longest setting text read (whole).
constexpr uint32_t UI_MASTER_PASSWORD_TEXT_MAX = 512;

// PBKDF2-HMAC-SHA-256 of the password and salt into `out` (`length`
// bytes); false when the crypto component cannot be had.
bool ui_Pbkdf2Sha256(const char* password, size_t passwordLength, const uint8_t* salt, size_t saltLength,
                     uint32_t iterations, uint8_t* out, size_t length);
// Whether a master password is set (the setting is not empty).
bool ui_MasterPasswordSet();
// Stores the password's hash text in the setting: 1, 0 on failure (no
// random salt, no crypto, the setting not written).
int ui_StoreMasterPassword(const char* password);
// Whether the typed text is the master password (an empty text never is).
bool ui_CheckMasterPassword(const char* typed);
// Byte strings compared in time that depends on their lengths only.
bool ui_SameBytes(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength);
