// Helpers shared by the public-key tests: numbers from and to hexadecimal
// text, running tools (python3, openssl) with a time bound, temp folders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "crypto/clBigNum.h"

namespace pktest {

using Bytes = std::vector<uint8_t>;

// A heap number freed at the end of the scope.
class Num {
 public:
  Num() : m_p(clBigNumber::Create()) {}
  explicit Num(const std::string& hex) : Num() { Set(hex); }
  ~Num() { clBigNumber::Free(m_p); }
  Num(const Num&) = delete;
  Num& operator=(const Num&) = delete;
  clBigNumber* get() const { return m_p; }
  operator clBigNumber*() const { return m_p; }
  clBigNumber* operator->() const { return m_p; }
  // Hexadecimal with an optional leading '-'.
  void Set(const std::string& hex);
  std::string Hex() const;

 private:
  clBigNumber* m_p;
};

std::string ToHex(const clBigNumber* n);
Bytes FromHexBytes(const std::string& hex);
std::string HexOf(const Bytes& b);
Bytes NumBytes(const clBigNumber* n);

// Runs a shell command (bounded by `timeout`), returns its standard output;
// status receives the exit status.
std::string Run(const std::string& cmd, int* status = nullptr);

// A fresh folder under the system temp folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

void WriteFile(const std::string& path, const Bytes& data);
Bytes ReadFile(const std::string& path);

// The numbers of an `openssl ... -text -noout` listing by field name
// ("modulus", "prime1", "P", "pub", ...), as big-endian bytes without
// leading zero bytes. Values written inline ("65537 (0x10001)") are read
// from their hexadecimal form.
std::map<std::string, Bytes> ParseOpenSslText(const std::string& text);

// Strips leading zero bytes.
Bytes Minimal(Bytes b);

// A random source that always fails.
inline bool FailingSource(uint8_t*, size_t) { return false; }

}  // namespace pktest
