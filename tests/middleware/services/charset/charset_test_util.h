// Helpers for the charset tests: reference conversions from the system's
// iconv and Debian's Python, a component manager with the "langplugin"
// component registered, and UTF-16 helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/fwObject.h"
#include "middleware/services/mwCharset.h"

namespace charset_test {

// Runs a shell command with `input` on its standard input; its standard
// output, and whether it exited with 0.
bool RunCommand(const std::string& command, const std::string& input, std::string* output);

// Runs a Python program (Debian's /usr/bin/python3) with the arguments.
bool Python(const std::string& program, const std::string& input, std::string* output);

// The text of UTF-16LE bytes, and UTF-16 text as UTF-16LE bytes.
std::u16string FromUtf16Le(const std::string& bytes);
std::string ToUtf16Le(const std::u16string& text);

// Decodes / encodes through the converter with the length query first, as
// the callers of the converter do.
std::u16string Decode(ICharsetConverter* converter, mwCharsetId charset, const std::string& bytes);
std::string Encode(ICharsetConverter* converter, mwCharsetId charset, const std::u16string& text);

std::string Hex(const std::string& bytes);
std::string Hex(const std::u16string& units);

// A component manager over a fresh registry in a temporary device root, in
// which the components before "langplugin" in the built-in table took their
// informal blocks and "langplugin" registered itself.
class ManagerFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  uint32_t LangBlock() const { return m_langBlock; }
  fwRef* Registry();

  std::filesystem::path m_root;
  uint32_t m_langBlock = 0;
};

}  // namespace charset_test
