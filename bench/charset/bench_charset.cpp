// MB/s of decoding UTF-8 and code page 949 text to UTF-16: the built-in
// UTF-8 conversion and the "langplugin" Korean converter, each beside
// glibc's iconv doing the same conversion on the same bytes. And the page
// engine's reading of a plain text page of 1 MB (lines of ASCII words, one
// word in eight accented): its bytes checked and read as UTF-8 (what a page
// whose charset is not declared goes through), beside iconv from UTF-8 to
// UTF-8, which checks and copies; and the text to UTF-16, beside iconv.
#include <benchmark/benchmark.h>

#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

#include "middleware/langplugin/lpLangPlugIn.h"
#include "middleware/services/mwCharset.h"
#include "standins/core/cvPage.h"

namespace {

constexpr size_t kTextUnits = 1 << 19;

uint32_t Next(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  return *state >> 8;
}

// Mixed text: ASCII words with Latin, Greek, Hangul and the odd emoji.
std::u16string MixedText(bool astral) {
  std::u16string s;
  uint32_t rng = 12345;
  while (s.size() < kTextUnits) {
    uint32_t r = Next(&rng) % 100;
    if (r < 55) s.push_back(char16_t('a' + Next(&rng) % 26));
    else if (r < 65) s.push_back(u' ');
    else if (r < 75) s.push_back(char16_t(0xE0 + Next(&rng) % 30));
    else if (r < 80) s.push_back(char16_t(0x3B1 + Next(&rng) % 24));
    else if (r < 99 || !astral) s.push_back(char16_t(0xAC00 + Next(&rng) % 11172));
    else s += u"\U0001F600";
  }
  return s;
}

const std::string& Utf8Text() {
  static std::string text = [] {
    std::u16string u = MixedText(true);
    std::string out(u.size() * 4 + 1, '\0');
    out.resize(size_t(mw_Utf8Encode(u.c_str(), out.data(), int32_t(out.size() - 1))));
    return out;
  }();
  return text;
}

const std::string& Cp949Text() {
  static std::string text = [] {
    std::u16string u = MixedText(false);
    // Characters outside the code page would turn into '?': keep the ones
    // it has (all Hangul syllables, ASCII) and drop the rest.
    std::u16string kept;
    for (char16_t c : u) {
      if (c < 0x80 || (c >= 0xAC00 && c <= 0xD7A3)) kept.push_back(c);
    }
    lpKoreanConverter k;
    int32_t n = 0;
    k.GetEncodedLength(kept.c_str(), &n);
    std::string out(size_t(n), '\0');
    k.Encode(kept.c_str(), out.data(), n);
    return out;
  }();
  return text;
}

// The plain text page: numbered lines of ten words.
const std::string& PageText() {
  static std::string text = [] {
    static const char* const kWords[] = {"morning", "readings", "pulse", "weight", "pressure",
                                         "sent",    "to",       "the",   "care",   "t\303\251am"};
    std::string out;
    for (int line = 0; out.size() < (1u << 20); ++line) {
      out += "Line " + std::to_string(line) + ":";
      for (int k = 0; k < 10; ++k) out += std::string(" ") + kWords[(line + k) % 10];
      out += "\n";
    }
    return out;
  }();
  return text;
}

void RunIconv(benchmark::State& state, const char* from, const std::string& text, const char* to = "UTF-16LE") {
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) {
    state.SkipWithError("iconv_open failed");
    return;
  }
  std::vector<char> out(text.size() * 4 + 16);
  for (auto _ : state) {
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) == size_t(-1)) {
      state.SkipWithError("iconv refused the text");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Utf8Decode(benchmark::State& state) {
  const std::string& text = Utf8Text();
  std::vector<char16_t> out(text.size() + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(mw_Utf8Decode(text.c_str(), out.data(), int32_t(out.size())));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The way callers convert: length first, then the conversion.
void BM_Utf8DecodeWithLength(benchmark::State& state) {
  const std::string& text = Utf8Text();
  std::vector<char16_t> out(text.size() + 1);
  for (auto _ : state) {
    int32_t n = mw_Utf8DecodedLength(text.c_str());
    benchmark::DoNotOptimize(mw_Utf8Decode(text.c_str(), out.data(), n));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Utf8DecodeIconv(benchmark::State& state) { RunIconv(state, "UTF-8", Utf8Text()); }

void BM_Cp949Decode(benchmark::State& state) {
  const std::string& text = Cp949Text();
  std::vector<char16_t> out(text.size() + 1);
  lpKoreanConverter k;
  for (auto _ : state) {
    k.Decode(text.c_str(), out.data(), int32_t(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Cp949DecodeIconv(benchmark::State& state) { RunIconv(state, "CP949", Cp949Text()); }

void BM_PageBytesRead(benchmark::State& state) {
  const std::string& text = PageText();
  for (auto _ : state) {
    if (!cv_IsUtf8(text)) {
      state.SkipWithError("the page is not UTF-8");
      break;
    }
    const std::string read = cv_ToUtf8FromCharset(text, "utf-8");
    benchmark::DoNotOptimize(read.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_PageBytesReadIconv(benchmark::State& state) { RunIconv(state, "UTF-8", PageText(), "UTF-8"); }

void BM_PageTextUtf16(benchmark::State& state) {
  const std::string& text = PageText();
  for (auto _ : state) {
    const std::u16string wide = cv_ToUtf16(text);
    benchmark::DoNotOptimize(wide.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_PageTextUtf16Iconv(benchmark::State& state) { RunIconv(state, "UTF-8", PageText()); }

}  // namespace

BENCHMARK(BM_Utf8Decode);
BENCHMARK(BM_Utf8DecodeWithLength);
BENCHMARK(BM_Utf8DecodeIconv);
BENCHMARK(BM_Cp949Decode);
BENCHMARK(BM_Cp949DecodeIconv);
BENCHMARK(BM_PageBytesRead);
BENCHMARK(BM_PageBytesReadIconv);
BENCHMARK(BM_PageTextUtf16);
BENCHMARK(BM_PageTextUtf16Iconv);

BENCHMARK_MAIN();
