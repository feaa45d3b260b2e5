/*
 * Checks the conversions between UTF-8 and UTF-16 against tables of well-formed and malformed
 * text, then the rules for sizes, flags and parameters. ToWide and ToNarrow run the usual two
 * calls, one to measure and one to convert, and hand failure back through a flag. The table tests
 * put each input through twice: leniently, where malformed parts become U+FFFD, and strictly,
 * where they make the call fail. The later tests call the functions directly, because they are
 * about buffer sizes and error codes that the helpers hide.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

namespace {

// Converts a whole byte string (no terminator) and answers the units, or
// nullopt-like failure through `ok`.
std::u16string ToWide(const std::string& bytes, DWORD flags, bool& ok) {
  // With no output buffer the call only measures. The length is explicit, so no terminator is
  // counted; an empty string would be refused as a bad parameter, which is why the tables hold
  // none.
  int needed = MultiByteToWideChar(CP_UTF8, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  ok = needed > 0;
  // Returns without another conversion call, so the caller can still read the error left by the
  // measuring call.
  if (!ok) return {};
  std::u16string out(static_cast<size_t>(needed), u'\0');
  int written = MultiByteToWideChar(CP_UTF8, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), needed);
  EXPECT_EQ(written, needed);
  return out;
}

// The mirror of ToWide: measures, then converts into a buffer of exactly that size, and expects
// both calls to give the same count.
std::string ToNarrow(const std::u16string& units, DWORD flags, bool& ok) {
  int needed = WideCharToMultiByte(CP_UTF8, flags, units.data(), static_cast<int>(units.size()), nullptr, 0, nullptr,
                                   nullptr);
  ok = needed > 0;
  if (!ok) return {};
  std::string out(static_cast<size_t>(needed), '\0');
  int written = WideCharToMultiByte(CP_UTF8, flags, units.data(), static_cast<int>(units.size()), out.data(), needed,
                                    nullptr, nullptr);
  EXPECT_EQ(written, needed);
  return out;
}

}  // namespace

// A sequence that starts well but is cut short becomes a single U+FFFD, while a byte that fits
// nowhere gets one of its own. E2 82 before "A" therefore gives one, but E0 80 AF gives three,
// since 80 may not follow E0.
TEST(Win32Text, Utf8DecodingReplacesEachMaximalMalformedPart) {
  struct Case {
    const char* name;
    std::string in;
    std::u16string out;
    bool valid;
  };
  // In the mixed row F1 80 80, E1 80 and C2 are three cut-off sequences, giving three marks before
  // "b"; the stray 80 gives one before "c", and 80 BF give two before "d". The literal "\xE2\x82"
  // "A" is split because A is a hex digit and would otherwise be read as part of the escape.
  const std::vector<Case> cases = {
      {"ascii", "abc", u"abc", true},
      {"two three four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600", true},
      {"highest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
      {"lone continuation", "a\x80z", u"a\uFFFDz", false},
      {"truncated three-byte before ascii", "\xE2\x82" "A", u"\uFFFDA", false},
      {"truncated at the end", "x\xF0\x9F\x98", u"x\uFFFD", false},
      {"overlong two-byte", "\xC0\xAF", u"\uFFFD\uFFFD", false},
      {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
      {"F5 and FF", "\xF5\xFF", u"\uFFFD\uFFFD", false},
      // The example of the Unicode standard's "maximal subpart" practice.
      {"mixed", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd", false},
  };
  for (const Case& c : cases) {
    bool ok = false;
    EXPECT_EQ(ToWide(c.in, 0, ok), c.out) << c.name;
    // Malformed input is no failure without the strict flag.
    EXPECT_TRUE(ok) << c.name;
    SetLastError(0);
    std::u16string strict = ToWide(c.in, MB_ERR_INVALID_CHARS, ok);
    EXPECT_EQ(ok, c.valid) << c.name;
    if (!c.valid) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION)) << c.name;
    } else {
      EXPECT_EQ(strict, c.out) << c.name;
    }
  }
}

// A high surrogate counts only when a low one follows directly. D83D DE00 becomes the four bytes
// F0 9F 98 80, while DC00 D800, the wrong way round, becomes two replacement marks of three bytes
// (EF BF BD).
TEST(Win32Text, Utf16EncodingReplacesUnpairedSurrogates) {
  struct Case {
    const char* name;
    std::u16string in;
    std::string out;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"bmp", u"a\u00E9\u20AC", "a\xC3\xA9\xE2\x82\xAC", true},
      {"pair", u"\U0001F600", "\xF0\x9F\x98\x80", true},
      {"lone high", std::u16string(u"x") + char16_t(0xD83D) + u"y", "x\xEF\xBF\xBDy", false},
      {"lone low", std::u16string(1, char16_t(0xDE00)), "\xEF\xBF\xBD", false},
      {"high at the end", std::u16string(u"z") + char16_t(0xD800), "z\xEF\xBF\xBD", false},
      {"reversed pair", std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\xEF\xBF\xBD\xEF\xBF\xBD", false},
  };
  for (const Case& c : cases) {
    bool ok = false;
    EXPECT_EQ(ToNarrow(c.in, 0, ok), c.out) << c.name;
    EXPECT_TRUE(ok) << c.name;
    std::string strict = ToNarrow(c.in, WC_ERR_INVALID_CHARS, ok);
    EXPECT_EQ(ok, c.valid) << c.name;
    if (!c.valid) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION)) << c.name;
    } else {
      EXPECT_EQ(strict, c.out) << c.name;
    }
  }
}

TEST(Win32Text, SizeRules) {
  // -1: terminated input, the count includes the terminator.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, nullptr, 0), 3);
  char16_t wide[8];
  // The filler shows afterwards which units were left unwritten.
  std::fill(std::begin(wide), std::end(wide), u'#');
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, wide, 8), 3);
  EXPECT_EQ(std::u16string(wide), u"h\u00E9");
  // One byte for h, two for U+00E9 and one for the zero.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"h\u00E9", -1, nullptr, 0, nullptr, nullptr), 4);

  // A buffer that is too small: 0, ERROR_INSUFFICIENT_BUFFER, and the whole
  // characters that fit; a surrogate pair or a UTF-8 sequence is never cut.
  std::fill(std::begin(wide), std::end(wide), u'#');
  SetLastError(0);
  // The input needs three units, one for "a" and two for the pair. With room for two, the pair is
  // left out whole, so wide[1] keeps its filler instead of half a character.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xF0\x9F\x98\x80", 5, wide, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(wide[0], u'a');
  EXPECT_EQ(wide[1], u'#');
  char narrow[8];
  std::fill(std::begin(narrow), std::end(narrow), '#');
  SetLastError(0);
  // After "a" two bytes remain, but U+20AC needs three.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a\u20AC", 2, narrow, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(narrow[0], 'a');
  EXPECT_EQ(narrow[1], '#');
  // Terminated input into an exact-size buffer includes the terminator.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"ok", -1, narrow, 3, nullptr, nullptr), 3);
  EXPECT_STREQ(narrow, "ok");
  // Two bytes would hold the letters but not the zero, which counts here, so the call fails.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"ok", -1, narrow, 2, nullptr, nullptr), 0);

  // Explicit lengths stop early and add no terminator.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 2, wide, 8), 2);
}

// Each row breaks one rule and is otherwise well formed, so the error code can be traced to that
// rule.
TEST(Win32Text, ParameterChecks) {
  char16_t wide[4];
  char narrow[4];
  struct Call {
    const char* name;
    std::function<int()> run;
    DWORD error;
  };
  // The lambdas hold references to the buffers above, so they must run inside this test.
  const std::vector<Call> calls = {
      {"unknown code page", [&] { return MultiByteToWideChar(949, 0, "a", 1, wide, 4); }, ERROR_INVALID_PARAMETER},
      {"bad flag", [&] { return MultiByteToWideChar(CP_UTF8, 0x1, "a", 1, wide, 4); }, ERROR_INVALID_FLAGS},
      {"empty input", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 4); }, ERROR_INVALID_PARAMETER},
      {"null input", [&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, wide, 4); }, ERROR_INVALID_PARAMETER},
      {"negative length", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", -2, wide, 4); }, ERROR_INVALID_PARAMETER},
      {"null output with a size", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 4); },
       ERROR_INVALID_PARAMETER},
      {"default char with UTF-8", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 4, "?", nullptr); },
       ERROR_INVALID_PARAMETER},
      {"wide bad flag", [&] { return WideCharToMultiByte(CP_UTF8, 0x400, u"a", 1, narrow, 4, nullptr, nullptr); },
       ERROR_INVALID_FLAGS},
      {"wide empty input", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 0, narrow, 4, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
  };
  for (const Call& c : calls) {
    SetLastError(0);
    EXPECT_EQ(c.run(), 0) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
}

TEST(Win32Text, AnsiAndOemPagesAreUtf8) {
  // U+AC00 takes three bytes, so the text with its "!" and zero is 5 bytes long but 3 units.
  for (UINT page : {CP_ACP, CP_OEMCP}) {
    char16_t wide[8] = {};
    EXPECT_EQ(MultiByteToWideChar(page, 0, "\xEA\xB0\x80!", -1, wide, 8), 3) << page;
    EXPECT_EQ(std::u16string(wide), u"\uAC00!") << page;
    char narrow[8] = {};
    EXPECT_EQ(WideCharToMultiByte(page, 0, u"\uAC00!", -1, narrow, 8, nullptr, nullptr), 5) << page;
    EXPECT_STREQ(narrow, "\xEA\xB0\x80!") << page;
  }
  // These pages take a default character for what cannot be written.
  char narrow[8] = {};
  BOOL used = FALSE;
  // A high surrogate with no partner, between two plain letters.
  const char16_t lone[] = {u'a', char16_t(0xD800), u'b', 0};
  // Gives "a", "?", "b" and the zero. With CP_UTF8 the same default character is a parameter
  // error, as ParameterChecks shows.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, lone, -1, narrow, 8, "?", &used), 4);
  EXPECT_STREQ(narrow, "a?b");
  EXPECT_TRUE(used);
  // used is still TRUE from the call before, so this also proves that the flag is written when
  // nothing was replaced.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"ab", -1, narrow, 8, "?", &used), 3);
  EXPECT_FALSE(used);
}

TEST(Win32Text, LengthOfWideText) {
  EXPECT_EQ(lstrlenW(u"abc"), 3);
  EXPECT_EQ(lstrlenW(u""), 0);
  // Null counts as an empty text instead of being an error.
  EXPECT_EQ(lstrlenW(nullptr), 0);
}
