// The date parser over any bytes: it ends, reads no further than the length
// it is given, and its answer depends only on those bytes.
#include "network/http/text/nwDateParser.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Text text(data, size);
  nwDateParser parser;
  uint32_t a = parser.Parse(text.data(), text.size());
  if (!text.GuardIntact()) fuzz::Fail();
  // The same bytes with another byte behind them give the same date.
  text.data()[size] = '9';
  uint32_t b = parser.Parse(text.data(), text.size());
  if (a != b) fuzz::Fail();
  return 0;
}
