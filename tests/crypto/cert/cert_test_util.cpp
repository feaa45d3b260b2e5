/*
 * Supplies the certificate tests with a clock they can set, a file reader that allocates its
 * buffer, and two sets of certificates. Both sets are single objects built on first use that write
 * into their own temporary folder by running outside commands, so later tests in the process reuse
 * the files. A failed command is reported as a test failure without stopping the steps after it. A
 * CA has to be made before a leaf that names it, because the leaf is signed with the files the CA
 * left in the folder.
 */
#include "tests/crypto/cert/cert_test_util.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "framework/port/fwTime.h"
#include "tests/crypto/cert/system_component.h"

namespace certtest {

namespace {

// Stands still between calls to SetNow, so validity checks don't depend on how long a test takes.
int64_t g_now = 0;
int64_t DrivenClock() { return g_now; }


void Check(int status, const std::string& what) { EXPECT_EQ(status, 0) << what; }

}  // namespace

// Zero removes the driven clock instead of setting it to 1970, so the epoch itself can't be
// tested.
void SetNow(int64_t seconds) {
  g_now = seconds;
  fw_SetClockSource(seconds ? DrivenClock : nullptr);
}

// The tm fields count years from 1900 and months from 0: June 2027 becomes 127 and 5. timegm reads
// them as UTC, whatever the machine's time zone.
int64_t Utc(int year, int month, int day, int hour, int minute, int second) {
  std::tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return int64_t(timegm(&t));
}

void CertTest::SetUp() {
  ASSERT_TRUE(AttachCertSystem());
  SetNow(Utc(2027, 6, 1, 12, 0));
}

void CertTest::TearDown() {
  SetNow(0);
  fwComponentManager::GetInstance()->DetachSystemComponent();
}

// A missing file and an empty one give the same result and leave both outputs untouched. On
// success the buffer comes from fw_Alloc and belongs to the caller.
fwResult ReadFileAlloc(const char* path, uint8_t** bytes, int32_t* length) {
  Bytes b = pktest::ReadFile(path);
  if (b.empty()) return CL_E_NOT_FOUND;
  *bytes = static_cast<uint8_t*>(fw_Alloc(b.size()));
  if (!*bytes) return CL_E_NOT_FOUND;
  std::memcpy(*bytes, b.data(), b.size());
  *length = int32_t(b.size());
  return CL_OK;
}

// ------------------------------------------------------------ crafted

Crafted& Crafted::Get() {
  static Crafted c;
  return c;
}

Crafted::Crafted() {
  // Starts as a failure, so a run that never sets the status is still reported.
  int st = -1;
  pktest::Run(std::string("/usr/bin/python3 " CORVANE_SOURCE_DIR "/tests/crypto/cert/der_writer.py ") +
                  m_dir.path(),
              &st);
  Check(st, "der_writer.py");
}

Bytes Crafted::File(const std::string& name) const {
  Bytes b = pktest::ReadFile(m_dir.File(name));
  EXPECT_FALSE(b.empty()) << name;
  return b;
}

// Reads pairs split by white space; a repeated key keeps its last value.
std::map<std::string, Bytes> Crafted::Fields(const std::string& base) const {
  std::map<std::string, Bytes> out;
  std::ifstream f(m_dir.File(base + ".txt"));
  std::string key, hex;
  while (f >> key >> hex) out[key] = pktest::FromHexBytes(hex);
  return out;
}

// ------------------------------------------------------------ openssl

OpenSslCerts& OpenSslCerts::Get() {
  static OpenSslCerts c;
  return c;
}

namespace {

// The name goes in unescaped between single quotes, so it must hold no quote or slash.
std::string Subject(const std::string& cn) {
  return "/C=KR/ST=Seoul/L=Gangnam/O=Corvane Test/OU=Unit A/OU=Unit B/CN=" + cn + "/emailAddress=" + cn +
         "@example.org";
}

}  // namespace

std::string OpenSslCerts::Ca(const std::string& name, int bits, const std::string& digest, bool v3) {
  // Only the name is the key, shared with Leaf: a second call with other bits, digest or version
  // returns the first certificate.
  if (m_made[name]) return Der(name);
  const std::string key = m_dir.File(name + ".key");
  int st = -1;
  if (v3) {
    pktest::Run("openssl req -x509 -newkey rsa:" + std::to_string(bits) + " -nodes -keyout " + key + " -out " +
                    Pem(name) + " -days 400 -" + digest + " -subj '" + Subject(name) + "'",
                &st);
    Check(st, "req -x509 " + name);
  } else {
    const std::string csr = m_dir.File(name + ".csr");
    pktest::Run("openssl req -new -newkey rsa:" + std::to_string(bits) + " -nodes -keyout " + key + " -out " + csr +
                    " -subj '" + Subject(name) + "'",
                &st);
    Check(st, "req -new " + name);
    pktest::Run("openssl x509 -req -in " + csr + " -signkey " + key + " -days 400 -" + digest + " -out " + Pem(name),
                &st);
    Check(st, "x509 -signkey " + name);
  }
  pktest::Run("openssl x509 -in " + Pem(name) + " -outform DER -out " + Der(name), &st);
  Check(st, "x509 -outform DER " + name);
  m_made[name] = true;
  return Der(name);
}

std::string OpenSslCerts::Leaf(const std::string& name, const std::string& ca, int bits, const std::string& digest) {
  if (m_made[name]) return Der(name);
  const std::string key = m_dir.File(name + ".key");
  const std::string csr = m_dir.File(name + ".csr");
  int st = -1;
  std::string newkey = "-newkey rsa:" + std::to_string(bits);
  // The DSA parameters must be in a file before the request, since -newkey dsa: takes a file name
  // where rsa: takes a size.
  if (bits == 0) {
    const std::string params = m_dir.File(name + ".params");
    pktest::Run("openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -out " + params, &st);
    Check(st, "dsa params");
    newkey = "-newkey dsa:" + params;
  }
  pktest::Run("openssl req -new " + newkey + " -nodes -keyout " + key + " -out " + csr + " -subj '" + Subject(name) +
                  "'",
              &st);
  Check(st, "req -new " + name);
  // A serial whose first byte has the top bit set keeps a leading zero.
  pktest::Run("openssl x509 -req -in " + csr + " -CA " + Pem(ca) + " -CAkey " + m_dir.File(ca + ".key") +
                  " -set_serial 0x8A0102 -days 30 -" + digest + " -out " + Pem(name),
              &st);
  Check(st, "x509 -req " + name);
  pktest::Run("openssl x509 -in " + Pem(name) + " -outform DER -out " + Der(name), &st);
  Check(st, "x509 -outform DER " + name);
  m_made[name] = true;
  return Der(name);
}

}  // namespace certtest
