// The master password's hash (see uiMasterPassword.h).
#include "ui/app/base/uiMasterPassword.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "crypto/clCipher.h"
#include "crypto/clHash.h"
#include "crypto/clRandom.h"
#include "framework/fwObject.h"
#include "framework/ids/clClassIds.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/base/uiSettings.h"

namespace {

constexpr char kScheme[] = "pbkdf2-sha256";
// A stored text that begins so is a hash text: when it does not parse it is
// damaged and no typed text matches it (it is never taken as a password
// kept as typed).
constexpr char kHashPrefix[] = "pbkdf2";
// The most iterations a stored text may ask for: a little above what this
// version stores, so that a damaged count cannot hold the UI thread for
// long (every text this or an older version stored stays within it).
constexpr uint32_t kMostIterations = 2 * UI_MASTER_PASSWORD_ITERATIONS;

// The setting's text, read whole (up to UI_MASTER_PASSWORD_TEXT_MAX bytes).
fwString StoredText() {
  char buffer[UI_MASTER_PASSWORD_TEXT_MAX + 1] = {};
  uint32_t size = UI_MASTER_PASSWORD_TEXT_MAX;
  if (!ui_GetSetting(KEY_MASTER_PASSWORD, buffer, &size)) return fwString();
  buffer[UI_MASTER_PASSWORD_TEXT_MAX] = 0;
  return fwString(buffer);
}

void Hex(const uint8_t* bytes, size_t length, fwString* out) {
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < length; ++i) {
    const char pair[3] = {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 15], 0};
    out->Append(pair);
  }
}

bool Unhex(const char* text, size_t length, uint8_t* out, size_t capacity, size_t* got) {
  if (length % 2 || length / 2 > capacity) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < length / 2; ++i) {
    const int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = uint8_t(hi << 4 | lo);
  }
  *got = length / 2;
  return true;
}

// The parts of a stored hash text; false for any other text.
struct StoredHash {
  uint32_t iterations = 0;
  uint8_t salt[64] = {};
  size_t saltLength = 0;
  uint8_t key[64] = {};
  size_t keyLength = 0;
  bool Parse(const char* text) {
    const size_t schemeLength = sizeof kScheme - 1;
    if (std::strncmp(text, kScheme, schemeLength) != 0 || text[schemeLength] != '$') return false;
    const char* p = text + schemeLength + 1;
    char* end = nullptr;
    const unsigned long n = std::strtoul(p, &end, 10);
    if (end == p || *end != '$' || n == 0 || n > kMostIterations) return false;
    iterations = uint32_t(n);
    const char* saltText = end + 1;
    const char* dollar = std::strchr(saltText, '$');
    if (!dollar) return false;
    const char* keyText = dollar + 1;
    return Unhex(saltText, size_t(dollar - saltText), salt, sizeof salt, &saltLength) && saltLength > 0 &&
           Unhex(keyText, std::strlen(keyText), key, sizeof key, &keyLength) &&
           keyLength >= UI_MASTER_PASSWORD_KEY_BYTES;
  }
};

}  // namespace

bool ui_SameBytes(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength) {
  // Every byte of the longer text is looked at whatever differs.
  const size_t longer = aLength > bLength ? aLength : bLength;
  uint32_t diff = uint32_t(aLength ^ bLength);
  for (size_t i = 0; i < longer; ++i) {
    const uint8_t x = i < aLength ? a[i] : 0;
    const uint8_t y = i < bLength ? b[i] : 0;
    diff |= uint32_t(x ^ y);
  }
  return diff == 0;
}

bool ui_Pbkdf2Sha256(const char* password, size_t passwordLength, const uint8_t* salt, size_t saltLength,
                     uint32_t iterations, uint8_t* out, size_t length) {
  if (!password || !salt || !out || iterations == 0 || passwordLength > 0x7fffffff || saltLength > 0x7fffffff)
    return false;
  fwRef holder;
  if (!fw_CreateInstance(&holder, CL_CLSID_SHA256) || !holder) return false;
  IHash* hash = holder.As<IHash>();
  // An empty password is a key of no bytes: never a null key, which would
  // restart the MAC under an older one.
  static const uint8_t kNoKey[1] = {0};
  const void* key = passwordLength ? static_cast<const void*>(password) : kNoKey;
  uint8_t u[IHash::kMaxDigestSize], t[IHash::kMaxDigestSize];
  const size_t digest = 32;
  bool ok = true;
  for (uint32_t block = 1; ok && length > 0; ++block) {
    const uint8_t counter[4] = {uint8_t(block >> 24), uint8_t(block >> 16), uint8_t(block >> 8), uint8_t(block)};
    ok = fw_Succeeded(hash->HmacInit(key, int32_t(passwordLength))) &&
         fw_Succeeded(hash->HmacUpdate(salt, int32_t(saltLength))) &&
         fw_Succeeded(hash->HmacUpdate(counter, 4)) && fw_Succeeded(hash->HmacFinal(u));
    std::memcpy(t, u, digest);
    for (uint32_t i = 1; ok && i < iterations; ++i) {
      ok = fw_Succeeded(hash->HmacInit(nullptr, 0)) && fw_Succeeded(hash->HmacUpdate(u, int32_t(digest))) &&
           fw_Succeeded(hash->HmacFinal(u));
      for (size_t j = 0; j < digest; ++j) t[j] ^= u[j];
    }
    const size_t take = length < digest ? length : digest;
    std::memcpy(out, t, take);
    out += take;
    length -= take;
  }
  cl_WipeKeyMaterial(u, sizeof u);
  cl_WipeKeyMaterial(t, sizeof t);
  return ok;
}

bool ui_MasterPasswordSet() { return !StoredText().IsEmpty(); }

int ui_StoreMasterPassword(const char* password) {
  if (!password) return 0;
  uint8_t salt[UI_MASTER_PASSWORD_SALT_BYTES];
  uint8_t key[UI_MASTER_PASSWORD_KEY_BYTES];
  if (cl_RandomBytes(salt, int32_t(sizeof salt)) != int32_t(sizeof salt)) return 0;
  if (!ui_Pbkdf2Sha256(password, std::strlen(password), salt, sizeof salt, UI_MASTER_PASSWORD_ITERATIONS, key,
                       sizeof key))
    return 0;
  char head[48];
  std::snprintf(head, sizeof head, "%s$%u$", kScheme, unsigned(UI_MASTER_PASSWORD_ITERATIONS));
  fwString text(head);
  Hex(salt, sizeof salt, &text);
  text.Append("$");
  Hex(key, sizeof key, &text);
  cl_WipeKeyMaterial(key, sizeof key);
  return ui_SetSettingString(KEY_MASTER_PASSWORD, text.GetString()) ? 1 : 0;
}

bool ui_CheckMasterPassword(const char* typed) {
  if (!typed || !*typed) return false;
  const fwString stored = StoredText();
  if (stored.IsEmpty()) return false;
  const size_t typedLength = std::strlen(typed);
  StoredHash hash;
  if (!hash.Parse(stored.GetString())) {
    if (std::strncmp(stored.GetString(), kHashPrefix, sizeof kHashPrefix - 1) == 0) return false;
    // A password kept by an older version as it was typed.
    return ui_SameBytes(reinterpret_cast<const uint8_t*>(typed), typedLength,
                        reinterpret_cast<const uint8_t*>(stored.GetString()), size_t(stored.GetLength()));
  }
  uint8_t derived[sizeof hash.key];
  if (!ui_Pbkdf2Sha256(typed, typedLength, hash.salt, hash.saltLength, hash.iterations, derived, hash.keyLength))
    return false;
  const bool same = ui_SameBytes(derived, hash.keyLength, hash.key, hash.keyLength);
  cl_WipeKeyMaterial(derived, sizeof derived);
  return same;
}
