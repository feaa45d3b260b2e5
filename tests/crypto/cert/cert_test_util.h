// Shared by the certificate tests: a system interface for the checks' clock
// and number reading (the middleware's mwSystem behind a small component),
// a driven clock, the crafted certificates of der_writer.py and the
// certificates made by the openssl command, each made once per run.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "crypto/clFactory.h"

#include "tests/crypto/pk/pk_test_util.h"

namespace certtest {

using pktest::Bytes;

// An index record: directory size, directory (tag, offset, length), data
// size, data.
inline Bytes IndexRecord(const std::vector<std::pair<uint8_t, std::string>>& entries) {
  Bytes dir, data;
  for (const auto& [tag, v] : entries) {
    dir.insert(dir.end(), {tag, uint8_t(data.size() >> 8), uint8_t(data.size()), uint8_t(v.size() >> 8),
                           uint8_t(v.size())});
    data.insert(data.end(), v.begin(), v.end());
  }
  Bytes r = {uint8_t(dir.size() >> 8), uint8_t(dir.size())};
  r.insert(r.end(), dir.begin(), dir.end());
  r.push_back(uint8_t(data.size() >> 8));
  r.push_back(uint8_t(data.size()));
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

// The clock the checks see: seconds since 1970, or the real clock when 0.
void SetNow(int64_t seconds);
// Seconds of a UTC date.
int64_t Utc(int year, int month, int day, int hour, int minute, int second = 0);

// A certificate object made through the factory (or by the test), counted
// once and released at the end of the scope.
struct Releaser {
  void operator()(IBase* b) const { b->Release(); }
};
template <class Object>
std::unique_ptr<Object, Releaser> Hold(Object* obj) {
  if (obj) obj->AddRef();
  return std::unique_ptr<Object, Releaser>(obj);
}
template <class Interface>
std::unique_ptr<Interface, Releaser> NewObject(fwClassId id) {
  IBase* obj = nullptr;
  EXPECT_EQ(cl_CreateObject(id, &obj), CL_OK);
  return Hold(static_cast<Interface*>(obj));
}

// The trusted-CA lookup's file reader over the test's files.
fwResult ReadFileAlloc(const char* path, uint8_t** bytes, int32_t* length);

// The crafted set: <name>.der / <name>.wtls and their <name>.txt fields.
class Crafted {
 public:
  static Crafted& Get();
  Bytes File(const std::string& name) const;
  std::string Path(const std::string& name) const { return m_dir.File(name); }
  // "field hex" lines of <base>.txt.
  std::map<std::string, Bytes> Fields(const std::string& base) const;

 private:
  Crafted();
  pktest::TempDir m_dir;
};

// Certificates made by `openssl req -x509` and `openssl x509 -req`.
class OpenSslCerts {
 public:
  static OpenSslCerts& Get();
  // Makes (once) a CA: bits, digest ("sha1" or "md5"), v3 or v1.
  std::string Ca(const std::string& name, int bits, const std::string& digest, bool v3);
  // Makes (once) a leaf signed by the CA with an RSA key of `bits`, or a DSA
  // key when bits is 0.
  std::string Leaf(const std::string& name, const std::string& ca, int bits, const std::string& digest);
  std::string Der(const std::string& name) const { return m_dir.File(name + ".der"); }
  std::string Pem(const std::string& name) const { return m_dir.File(name + ".pem"); }

 private:
  OpenSslCerts() = default;
  pktest::TempDir m_dir;
  std::map<std::string, bool> m_made;
};

// The system interface the checks need, attached for each test; the clock
// goes back to the real one at the end.
class CertTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace certtest
