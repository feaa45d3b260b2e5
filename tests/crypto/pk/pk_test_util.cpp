/*
 * Converts between hexadecimal text, byte vectors and big numbers, and runs external tools whose
 * output the tests compare with. Num::Set turns text into bytes and then into a number, and ToHex
 * goes back the same way to a form without leading zeros, so results can be compared as strings.
 * Run captures a command's output, and ParseOpenSslText splits a listing into fields and passes
 * their digits through FromHexBytes and Minimal.
 */
#include "tests/common/support/hex.h"
#include "tests/crypto/pk/pk_test_util.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace pktest {

Bytes FromHexBytes(const std::string& hexIn) {
  std::string hex;
  for (char c : hexIn)
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
  // An odd digit count gets a leading zero, so "abc" becomes the bytes 0a bc.
  if (hex.size() % 2) hex = "0" + hex;
  return testbytes::FromHexBytes(hex);
}

std::string HexOf(const Bytes& b) { return testbytes::ToHex(b); }

void Num::Set(const std::string& hexIn) {
  bool neg = !hexIn.empty() && hexIn[0] == '-';
  Bytes b = FromHexBytes(neg ? hexIn.substr(1) : hexIn);
  ASSERT_NE(clBigNumber::FromBytes(b.data(), int32_t(b.size()), m_p), nullptr);
  // The sign is kept only for a nonzero value, so "-0" becomes plain zero.
  m_p->negative = (neg && m_p->used) ? 1 : 0;
}

Bytes NumBytes(const clBigNumber* n) {
  // The extra byte keeps the buffer non-empty for the number zero, whose length is 0.
  Bytes b(size_t(clBigNumber::NumBytes(n)) + 1);
  b.resize(size_t(clBigNumber::ToBytes(n, b.data())));
  return b;
}

std::string ToHex(const clBigNumber* n) {
  // Zero has no digits left after stripping, and substr would throw on the failed search below.
  if (n->used == 0) return "0";
  std::string s = HexOf(NumBytes(n));
  size_t k = s.find_first_not_of('0');
  s = s.substr(k);
  return (n->negative ? "-" : "") + s;
}

std::string Num::Hex() const { return ToHex(m_p); }

std::string Run(const std::string& cmd, int* status) {
  std::string quoted;
  for (char c : cmd) {
    // A single quote closes the quoted string, adds an escaped quote and opens it again, so the
    // inner shell sees the command unchanged.
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  std::string full = "timeout 120 sh -c '" + quoted + "' 2>/dev/null";
  FILE* p = popen(full.c_str(), "r");
  std::string out;
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "corvane-pk-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  // mkdtemp writes the final name into its argument, hence the writable, terminated copy. On
  // failure the path stays empty and the destructor removes nothing.
  char* d = mkdtemp(buf.data());
  if (d) m_path = d;
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

Bytes Minimal(Bytes b) {
  size_t k = 0;
  while (k < b.size() && b[k] == 0) ++k;
  b.erase(b.begin(), b.begin() + long(k));
  return b;
}

std::map<std::string, Bytes> ParseOpenSslText(const std::string& text) {
  std::map<std::string, Bytes> out;
  std::string field, hex;
  // Stores the digits gathered for the current field, if there are both, and clears them for the
  // next one.
  auto flush = [&]() {
    if (!field.empty() && !hex.empty()) out[field] = Minimal(FromHexBytes(hex));
    hex.clear();
  };
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty()) continue;
    if (line[0] != ' ') {
      flush();
      size_t colon = line.find(':');
      field = colon == std::string::npos ? std::string() : line.substr(0, colon);
      std::string rest = colon == std::string::npos ? std::string() : line.substr(colon + 1);
      size_t paren = rest.find("(0x");
      if (paren != std::string::npos) {
        size_t close = rest.find(')', paren);
        // For "65537 (0x10001)" this takes "10001", which is stored as the bytes 01 00 01.
        hex = rest.substr(paren + 3, close - paren - 3);
        flush();
        field.clear();
      }
    } else if (!field.empty()) {
      // Colons and spaces may stay in, since FromHexBytes skips whatever is not a hex digit.
      hex += line;
    }
  }
  flush();
  return out;
}

}  // namespace pktest
