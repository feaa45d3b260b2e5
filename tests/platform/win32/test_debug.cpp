/*
 * Compares what the debug output calls write to standard error, byte for byte, under different
 * values of CORVANE_DEBUG. The variable is set before the calls run and put back before the result
 * is returned.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/win32.h"

namespace {

// Runs `emit` with CORVANE_DEBUG set to `value` (null: unset) and answers
// what reached standard error.
template <class F>
std::string Captured(const char* value, F emit) {
  const char* old = std::getenv("CORVANE_DEBUG");
  // Copied, since setenv and unsetenv may invalidate the pointer getenv returned.
  std::string saved = old ? old : "";
  if (value) {
    setenv("CORVANE_DEBUG", value, 1);
  } else {
    unsetenv("CORVANE_DEBUG");
  }
  testing::internal::CaptureStderr();
  emit();
  std::string out = testing::internal::GetCapturedStderr();
  if (old) {
    setenv("CORVANE_DEBUG", saved.c_str(), 1);
  } else {
    unsetenv("CORVANE_DEBUG");
  }
  return out;
}

}  // namespace

TEST(Win32Debug, QuietUnlessEnabled) {
  auto emit = [] {
    OutputDebugStringA("narrow\n");
    OutputDebugStringW(u"wide \u00E9\u20AC\n");
    Corvane_DebugPrintf("[CORVANE7] LoadLibrary Result[%d]\n", 126);
  };
  EXPECT_EQ(Captured(nullptr, emit), "");
  EXPECT_EQ(Captured("", emit), "");
  EXPECT_EQ(Captured("0", emit), "");
  // Wide text arrives as UTF-8: U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC.
  EXPECT_EQ(Captured("1", emit), "narrow\nwide \xC3\xA9\xE2\x82\xAC\n[CORVANE7] LoadLibrary Result[126]\n");
}

TEST(Win32Debug, LongLinesAreWhole) {
  // Formatting into a shorter fixed buffer would lose the closing "|" and pointer.
  std::string longText(5000, 'x');
  std::string out = Captured("yes", [&] { Corvane_DebugPrintf("<%s|%p>", longText.c_str(), nullptr); });
  char pointer[32];
  std::snprintf(pointer, sizeof pointer, "%p", nullptr);
  EXPECT_EQ(out, "<" + longText + "|" + pointer + ">");
  // Null strings print nothing, even with output on.
  EXPECT_EQ(Captured("1", [] {
              OutputDebugStringA(nullptr);
              OutputDebugStringW(nullptr);
            }),
            "");
}
