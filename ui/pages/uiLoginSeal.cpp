// Sealing and opening saved-login passwords under the device key. The key
// is held in memory from its first use until ui_LoginSeal_ForgetKey. UI
// thread only.
#include "ui/pages/uiLoginSeal.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "crypto/clAes.h"
#include "crypto/clCipher.h"
#include "crypto/clHash.h"
#include "crypto/clRandom.h"
#include "framework/fwString.h"
#include "framework/port/fwFile.h"
#include "network/http/text/nwBase64.h"
#include "ui/pages/uiFileHelper.h"
#include "ui/pages/uiPageStorage.h"

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kCounterSize = clAes::kBlockSize;
constexpr size_t kTagSize = 32;

struct DeviceKey {
  bool loaded = false;
  uint8_t encryption[kKeySize] = {};
  uint8_t authentication[kKeySize] = {};
};

DeviceKey g_key;

// The host file the held key came from. Plain static storage: the storage
// may forget the key while the program's statics are being torn down, and
// the engine's heap, which serves new, ends with each run of the library.
char g_keyPath[4096] = {};

bool Sha256Hmac(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t length, uint8_t* out) {
  clSha256 hash;
  return hash.Hmac(key, static_cast<int32_t>(keyLength), data, static_cast<int32_t>(length), out) == CL_OK;
}

bool ReadWhole(int fd, uint8_t* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  uint8_t extra;
  return ::read(fd, &extra, 1) == 0;
}

bool WriteWhole(int fd, const uint8_t* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The key file's 32 bytes; false when it is missing or not a key.
bool ReadKeyFile(const std::string& path, uint8_t* key) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ReadWhole(fd, key, kKeySize);
  ::close(fd);
  return ok;
}

// A new random key in the key file, readable by its owner only from the
// first byte on; it replaces a file that is not a key in one step.
bool MakeKeyFile(const std::string& path, uint8_t* key) {
  if (cl_RandomBytes(key, static_cast<int32_t>(kKeySize)) != static_cast<int32_t>(kKeySize)) return false;
  std::string temporary = path + ".new";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    // The list folder (and the program folder above it) may not exist yet.
    if (fw_Failed(uiFileHelper::MakeDirectory(kPageFolder))) fw_CreateDirectoryPath(kPageFolder);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  }
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0 && WriteWhole(fd, key, kKeySize) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

// The device key, read (or, when `make`, made) on first use.
const DeviceKey* Key(bool make) {
  std::string path;
  if (!uiFileHelper::HostPath(kLoginKeyFile, &path)) return nullptr;
  // A device root changed since (a test's own root) has a key of its own.
  if (g_key.loaded && path == g_keyPath) return &g_key;
  if (path.size() >= sizeof g_keyPath) return nullptr;
  ui_LoginSeal_ForgetKey();
  uint8_t key[kKeySize];
  bool ok = ReadKeyFile(path, key) || (make && MakeKeyFile(path, key));
  static const char kEncryption[] = "saved login encryption";
  static const char kAuthentication[] = "saved login authentication";
  ok = ok &&
       Sha256Hmac(key, kKeySize, reinterpret_cast<const uint8_t*>(kEncryption), sizeof kEncryption - 1,
                  g_key.encryption) &&
       Sha256Hmac(key, kKeySize, reinterpret_cast<const uint8_t*>(kAuthentication), sizeof kAuthentication - 1,
                  g_key.authentication);
  cl_WipeKeyMaterial(key, sizeof key);
  if (!ok) {
    ui_LoginSeal_ForgetKey();
    return nullptr;
  }
  g_key.loaded = true;
  std::memcpy(g_keyPath, path.c_str(), path.size() + 1);
  return &g_key;
}

bool Tag(const DeviceKey& key, const uint8_t* sealed, size_t length, uint8_t* tag) {
  return Sha256Hmac(key.authentication, kKeySize, sealed, length, tag);
}

}  // namespace

bool ui_LoginSeal(const char* password, fwString* out) {
  if (!out) return false;
  out->Empty();
  if (!password || !*password) return true;
  const DeviceKey* key = Key(true);
  if (!key) return false;
  const size_t length = std::strlen(password);
  std::vector<uint8_t> sealed(kCounterSize + length + kTagSize);
  if (cl_RandomBytes(sealed.data(), static_cast<int32_t>(kCounterSize)) != static_cast<int32_t>(kCounterSize)) {
    return false;
  }
  clAes aes;
  if (!aes.SetKey(key->encryption, kKeySize)) return false;
  aes.Ctr(sealed.data(), reinterpret_cast<const uint8_t*>(password), length, sealed.data() + kCounterSize);
  if (!Tag(*key, sealed.data(), kCounterSize + length, sealed.data() + kCounterSize + length)) return false;
  fwString encoded;
  if (!nw_Base64Encode(&encoded, sealed.data(), static_cast<int32_t>(sealed.size()))) return false;
  out->Append(kLoginSealMarker);
  out->Append(encoded.GetString());
  return true;
}

std::string ui_LoginOpen(const char* text) {
  if (!text) return std::string();
  const size_t markerLength = std::strlen(kLoginSealMarker);
  if (std::strncmp(text, kLoginSealMarker, markerLength) != 0) return text;
  const char* encoded = text + markerLength;
  std::vector<uint8_t> sealed(std::strlen(encoded) + 1);
  nwBase64State state;
  const int32_t decoded = nw_Base64Decode(&state, encoded, sealed.data());
  if (decoded <= static_cast<int32_t>(kCounterSize + kTagSize)) return std::string();
  const DeviceKey* key = Key(false);
  if (!key) return std::string();
  const size_t length = static_cast<size_t>(decoded) - kCounterSize - kTagSize;
  uint8_t tag[kTagSize];
  if (!Tag(*key, sealed.data(), kCounterSize + length, tag)) return std::string();
  uint8_t difference = 0;
  for (size_t k = 0; k < kTagSize; ++k) difference |= static_cast<uint8_t>(tag[k] ^ sealed[kCounterSize + length + k]);
  if (difference != 0) return std::string();
  clAes aes;
  if (!aes.SetKey(key->encryption, kKeySize)) return std::string();
  std::string password(length, '\0');
  aes.Ctr(sealed.data(), sealed.data() + kCounterSize, length, reinterpret_cast<uint8_t*>(&password[0]));
  if (password.find('\0') != std::string::npos) return std::string();
  return password;
}

void ui_LoginSeal_ForgetKey() {
  cl_WipeKeyMaterial(&g_key, sizeof g_key);
  g_key.loaded = false;
  g_keyPath[0] = 0;
}
