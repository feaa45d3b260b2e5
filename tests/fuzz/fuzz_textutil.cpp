// The number readers over texts without a zero byte (they must stop at the
// length), and the percent and form encoders: each input byte becomes what
// it must, and the form output holds no byte that should have been escaped.
#include <cstdlib>
#include <cstring>
#include <string>

#include "network/http/text/nwTextUtil.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool Escaped(unsigned char c) {
  return c < 0x20 || c >= 0x7F || std::strchr("\"`#$&,/:;<=>?[\\]^{}", c) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The readers get exactly `size` bytes, with no zero byte behind them.
  auto* exact = static_cast<char*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(exact, data, size);
  int32_t out = 0;
  int32_t hex = nw_ParseHex(exact, &out, size);
  if (hex != out) fuzz::Fail();
  nw_ParseNumber(exact, size);
  std::free(exact);

  // The encoders over the input up to its first zero byte.
  fuzz::Text text(data, size);
  std::string input(text.data(), size_t(text.end() - text.data()));
  nwEncodeBuffer b;
  if (!nw_PercentEncodeRange(&b, input.data(), input.size())) fuzz::Fail();
  // Byte by byte: a blank is "+", an escaped byte its "%XX", any other byte
  // itself ("%" and "+" included), and nothing else is written.
  static const char kHex[] = "0123456789ABCDEF";
  uint32_t at = 0;
  for (unsigned char c : input) {
    if (c == ' ') {
      if (at >= b.position || b.buffer[at] != '+') fuzz::Fail();
      at += 1;
    } else if (Escaped(c)) {
      if (at + 3 > b.position || b.buffer[at] != '%' || b.buffer[at + 1] != kHex[c >> 4] ||
          b.buffer[at + 2] != kHex[c & 15]) {
        fuzz::Fail();
      }
      at += 3;
    } else {
      if (at >= b.position || static_cast<unsigned char>(b.buffer[at]) != c) fuzz::Fail();
      at += 1;
    }
  }
  if (at != b.position) fuzz::Fail();
  nw_FreeEncodeBuffer(&b);

  nwEncodeBuffer f;
  if (nw_FormEncode(&f, input.c_str())) {
    size_t n = std::strlen(f.buffer);
    if (n != f.position || n >= f.capacity) fuzz::Fail();
    for (size_t i = 0; i < n; ++i) {
      unsigned char c = static_cast<unsigned char>(f.buffer[i]);
      if (c != '=' && c != '&' && (Escaped(c) || c == ' ')) fuzz::Fail();
    }
  }
  nw_FreeEncodeBuffer(&f);
  return 0;
}
