// The derivation and suite tests' independent reference: commands for
// tests/security/derivation_reference.py collected one a line and run in
// one Python process; answers are bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/crypto/pk/pk_test_util.h"

namespace dvtest {

using pktest::Bytes;

inline std::string Hex(const Bytes& b) { return b.empty() ? "-" : pktest::HexOf(b); }
inline std::string Hex(const std::string& text) { return Hex(Bytes(text.begin(), text.end())); }

class Reference {
 public:
  // Adds a command; its answer will be at the returned index.
  size_t Add(const std::string& command) {
    commands_.push_back(command);
    return commands_.size() - 1;
  }
  // Runs every command (bounded in time); false when Python failed.
  bool Run() {
    pktest::TempDir dir;
    std::string job;
    for (const std::string& c : commands_) job += c + "\n";
    pktest::WriteFile(dir.File("job.txt"), Bytes(job.begin(), job.end()));
    int status = -1;
    const std::string out = pktest::Run(
        "/usr/bin/python3 " CORVANE_SOURCE_DIR "/tests/security/derivation_reference.py " + dir.File("job.txt"),
        &status);
    answers_.clear();
    size_t at = 0;
    while (at < out.size()) {
      size_t end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      answers_.push_back(pktest::FromHexBytes(out.substr(at, end - at)));
      at = end + 1;
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(answers_.size(), commands_.size()) << out;
    return status == 0 && answers_.size() == commands_.size();
  }
  const Bytes& operator[](size_t i) const { return answers_.at(i); }

 private:
  std::vector<std::string> commands_;
  std::vector<Bytes> answers_;
};

// Bytes n, each from a seed (distinct for distinct seeds).
inline Bytes Pattern(size_t n, uint32_t seed) {
  Bytes b(n);
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    b[i] = uint8_t(x >> 16);
  }
  return b;
}

}  // namespace dvtest
