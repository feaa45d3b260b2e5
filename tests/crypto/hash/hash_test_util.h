// Helpers of the digest tests: hex text, the reference script and commands.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "crypto/clHash.h"
#include "tests/common/support/hex.h"

namespace hash_test {

using Bytes = std::vector<uint8_t>;

inline std::string Hex(const uint8_t* p, size_t n) { return testbytes::ToHex(p, n); }
inline std::string Hex(const Bytes& b) { return testbytes::ToHex(b); }
inline Bytes FromHex(const std::string& s) { return testbytes::FromHexBytes(s); }

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Runs a shell command, feeding it input, and returns its standard output.
// Fails the test when the command does not exit with 0.
inline std::string RunCommand(const std::string& command, const std::string& input = "") {
  // popen opens a pipe in one direction, so the input travels through a temporary file. mkstemp
  // rewrites the X's in place, hence the writable array.
  char path[] = "/tmp/corvane_hash_XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  if (fd < 0) return "";
  FILE* f = fdopen(fd, "w");
  fwrite(input.data(), 1, input.size(), f);
  fclose(f);
  // Without the parentheses, a redirect after a pipeline such as "a | b" would feed b and leave a
  // without the input.
  std::string full = "(" + command + ") < " + path;
  std::string out;
  FILE* p = popen(full.c_str(), "r");
  EXPECT_NE(p, nullptr) << full;
  if (p) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    EXPECT_EQ(status, 0) << full;
  }
  // Removed after pclose has waited for the shell, which opens the file by name.
  unlink(path);
  return out;
}

inline std::string Reference(const std::string& args, const std::string& input = "") {
  std::string out =
      RunCommand("/usr/bin/python3 " CORVANE_SOURCE_DIR "/tests/crypto/hash/reference.py " + args, input);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// One row per digest class.
struct Algo {
  fwClassId id;
  const char* name;      // hashlib / openssl name
  uint32_t digestSize;
  fwClassId stateId;
};

inline const std::vector<Algo>& AllAlgos() {
  static const std::vector<Algo> algos = {
      {CL_CLSID_SHA0, "sha0", 20, CL_IID_SHA0_STATE},
      {CL_CLSID_SHA1ALT, "sha1", 20, CL_IID_SHA1_STATE},
      {CL_CLSID_SHA256, "sha256", 32, CL_IID_SHA256_STATE},
      {CL_CLSID_MD4, "md4", 16, CL_IID_MD4_STATE},
      {CL_CLSID_MD5, "md5", 16, CL_IID_MD5_STATE},
  };
  return algos;
}

struct HashDeleter {
  // Deletes outright whatever the reference count says, so a HashPtr must be the sole owner and
  // the object must not also be released.
  void operator()(IHash* h) const { delete h; }
};
using HashPtr = std::unique_ptr<IHash, HashDeleter>;

// A failed creation is recorded as a test failure but still returns an empty pointer, which
// callers have to expect.
inline HashPtr Make(fwClassId id) {
  HashPtr h(cl_CreateHash(id));
  EXPECT_NE(h, nullptr) << std::hex << id;
  return h;
}

inline std::string FinalHex(IHash* h) {
  uint8_t out[IHash::kMaxDigestSize];
  uint32_t size = 0;
  // The object itself says how much of the buffer is digest: 20 bytes become 40 hex characters,
  // and the rest is not read.
  h->GetDigestSize(&size);
  EXPECT_EQ(h->Final(out), CL_OK);
  return Hex(out, size);
}

inline std::string DigestHex(fwClassId id, const Bytes& data) {
  HashPtr h = Make(id);
  if (!h) return "";
  // The cast limits data to INT32_MAX bytes. An empty vector may pass a null pointer; the result
  // is ignored, and the digest is then that of the empty message.
  h->Update(data.data(), int32_t(data.size()));
  return FinalHex(h.get());
}

}  // namespace hash_test
