// Helpers of the cipher tests: hex, deterministic data, cipher objects made
// through the class factory, and the openssl command as a reference.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "crypto/clCipher.h"
#include "crypto/clFactory.h"
#include "framework/ids/clClassIds.h"
#include "framework/ids/clResultCodes.h"
#include "tests/common/support/hex.h"

namespace ciphertest {

using Bytes = std::vector<uint8_t>;

// The bytes of a hex text (blanks between the digits passed over).
inline Bytes Hex(const std::string& s) { return testbytes::FromHexBytes(s); }
using testbytes::ToHex;

// Bytes that look random and are the same on every run.
inline Bytes Pattern(size_t n, uint32_t seed) {
  Bytes out(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = uint8_t(x >> 11);
  }
  return out;
}

inline Bytes Xor(const Bytes& a, const Bytes& b) {
  Bytes out(a.size());
  for (size_t i = 0; i < a.size(); ++i) out[i] = a[i] ^ b[i];
  return out;
}

inline Bytes Slice(const Bytes& b, size_t from, size_t n) {
  return Bytes(b.begin() + from, b.begin() + from + n);
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A cipher object created through the factory and counted once, as the
// component manager hands it out; released when the holder goes.
class Cipher {
 public:
  explicit Cipher(fwClassId id) {
    IBase* obj = nullptr;
    EXPECT_EQ(cl_CreateCipherObject(id, &obj), CL_OK);
    m_p = dynamic_cast<IBlockCipher*>(obj);
    if (m_p) m_p->AddRef();
  }
  ~Cipher() {
    if (m_p) m_p->Release();
  }
  Cipher(const Cipher&) = delete;
  Cipher& operator=(const Cipher&) = delete;

  IBlockCipher* operator->() const { return m_p; }
  IBlockCipher* get() const { return m_p; }
  template <class T> T* As() const { return dynamic_cast<T*>(m_p); }

  // SetMode (unless mode is negative), SetKey for each key (which 0, then 1)
  // and SetIv for each IV (which 0, then 1); the first failure is returned.
  fwResult Setup(int64_t mode, const std::vector<Bytes>& keys, const std::vector<Bytes>& ivs) {
    fwResult r;
    if (mode >= 0 && (r = m_p->SetMode(uint32_t(mode))) != CL_OK) return r;
    for (size_t i = 0; i < keys.size(); ++i)
      if ((r = m_p->SetKey(keys[i].data(), uint32_t(keys[i].size()), i ? 1 : 0)) != CL_OK) return r;
    for (size_t i = 0; i < ivs.size(); ++i)
      if ((r = m_p->SetIv(ivs[i].data(), i ? 1 : 0)) != CL_OK) return r;
    return CL_OK;
  }

  // Encrypts or decrypts in one call; the output is the length rounded up
  // to whole blocks (for the stream cipher: the length).
  Bytes Run(const Bytes& in, bool encrypt, size_t outSize = 0) {
    Bytes out(outSize ? outSize : in.size());
    fwResult r = encrypt ? m_p->Encrypt(in.data(), uint32_t(in.size()), out.data())
                         : m_p->Decrypt(in.data(), uint32_t(in.size()), out.data());
    EXPECT_EQ(r, CL_OK);
    return out;
  }
  Bytes Enc(const Bytes& in) { return Run(in, true); }
  Bytes Dec(const Bytes& in) { return Run(in, false); }

  // One Encrypt or Decrypt call per 8-byte block (the ECB modes).
  Bytes RunBlocks(const Bytes& in, bool encrypt) {
    Bytes out(in.size());
    for (size_t i = 0; i + 8 <= in.size(); i += 8) {
      fwResult r = encrypt ? m_p->Encrypt(&in[i], 8, &out[i]) : m_p->Decrypt(&in[i], 8, &out[i]);
      EXPECT_EQ(r, CL_OK);
    }
    return out;
  }

 private:
  IBlockCipher* m_p = nullptr;
};

// The openssl command as a reference implementation: `openssl enc -nopad`
// with a raw key and IV (empty iv: none), legacy algorithms enabled.
inline Bytes OpenSsl(const std::string& cipher, const std::string& keyHex,
                     const std::string& ivHex, const Bytes& in, bool decrypt = false) {
  char dir[] = "/tmp/cipher_test_XXXXXX";
  if (!mkdtemp(dir)) {
    ADD_FAILURE() << "mkdtemp";
    return {};
  }
  std::string inPath = std::string(dir) + "/in", outPath = std::string(dir) + "/out";
  {
    std::ofstream f(inPath, std::ios::binary);
    f.write(reinterpret_cast<const char*>(in.data()), std::streamsize(in.size()));
  }
  std::string cmd = "openssl enc -provider legacy -provider default -" + cipher + " -nopad -K " +
                    keyHex + (ivHex.empty() ? "" : " -iv " + ivHex) + (decrypt ? " -d" : "") +
                    " -in " + inPath + " -out " + outPath + " 2>" + dir + "/err";
  int rc = std::system(cmd.c_str());
  Bytes out;
  if (rc != 0) {
    std::ifstream e(std::string(dir) + "/err");
    ADD_FAILURE() << "openssl failed: " << cmd << "\n"
                  << std::string(std::istreambuf_iterator<char>(e), {});
  } else {
    std::ifstream f(outPath, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(f), {});
  }
  std::remove(inPath.c_str());
  std::remove(outPath.c_str());
  std::remove((std::string(dir) + "/err").c_str());
  rmdir(dir);
  return out;
}

}  // namespace ciphertest
