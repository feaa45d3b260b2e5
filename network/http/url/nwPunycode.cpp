// Punycode encoding of host-name labels (RFC 3492). Runs on any thread.
#include "network/http/url/nwPunycode.h"

#include <cstdint>

namespace {

constexpr uint32_t kBase = 36;
constexpr uint32_t kTMin = 1;
constexpr uint32_t kTMax = 26;
constexpr uint32_t kSkew = 38;
constexpr uint32_t kDamp = 700;
constexpr uint32_t kInitialBias = 72;
constexpr uint32_t kInitialN = 128;

// 0-25 -> 'a'-'z', 26-35 -> '0'-'9'.
char Digit(uint32_t d) { return d < 26 ? char('a' + d) : char('0' + (d - 26)); }

char LowerBasic(char16_t c) { return (c >= u'A' && c <= u'Z') ? char(c - u'A' + 'a') : char(c); }

}  // namespace

uint32_t nw_PunycodeAdapt(uint32_t delta, uint32_t numPoints, bool firstTime) {
  // The first delta is usually far larger than the later ones, so it is divided by 700 rather than
  // by 2.
  delta = firstTime ? delta / kDamp : delta / 2;
  delta += delta / numPoints;
  uint32_t k = 0;
  // The bound is 35 * 26 / 2 = 455; k grows by 36 for each division by 35.
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

int nw_PunycodeEncode(int32_t length, const char16_t* input, int32_t* outLength, char* output) {
  if (!outLength) return NW_PUNY_TOO_SMALL;
  if (length <= 0 || !input) {
    *outLength = 0;
    return NW_PUNY_EMPTY;
  }
  // A null output counts as no room, so there is no call that only measures: non-empty input then
  // gives NW_PUNY_TOO_SMALL.
  const int32_t room = output ? *outLength : 0;
  int32_t out = 0;

  // Basic code points first, lowered.
  for (int32_t j = 0; j < length; ++j) {
    if (input[j] < kInitialN) {
      // Two characters are asked for: this one and the "-" that may follow it.
      if (room - out < 2) return NW_PUNY_TOO_SMALL;
      output[out++] = LowerBasic(input[j]);
    }
  }
  // Taken before the delimiter is written, so that it counts input units and not output
  // characters.
  const uint32_t basic = uint32_t(out);
  uint32_t handled = basic;
  if (basic > 0) output[out++] = '-';  // room for it was tested with the last basic point

  uint32_t n = kInitialN;
  uint32_t delta = 0;
  uint32_t bias = kInitialBias;
  while (handled < uint32_t(length)) {
    // The smallest code point not yet handled.
    uint32_t m = UINT32_MAX;
    for (int32_t j = 0; j < length; ++j) {
      if (input[j] >= n && input[j] < m) m = input[j];
    }
    // Tested by division, before the product is formed, because the multiplication itself could
    // wrap.
    if (m - n > (UINT32_MAX - delta) / (handled + 1)) return NW_PUNY_OVERFLOW;
    // For "bücher" five basic points are handled, so the step from 128 to 252 adds 124 * 6 = 744;
    // the "b" before the "ü" then makes it 745.
    delta += (m - n) * (handled + 1);
    n = m;
    for (int32_t j = 0; j < length; ++j) {
      const uint32_t c = input[j];
      if (c < n) {
        if (++delta == 0) return NW_PUNY_OVERFLOW;
      }
      if (c == n) {
        uint32_t q = delta;
        for (uint32_t k = kBase;; k += kBase) {
          const uint32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
          if (q < t) break;
          if (room - out < 1) return NW_PUNY_TOO_SMALL;
          // With delta 745 and bias 72, k = 36 gives t = 1 and digit 1 + 744 % 35 = 10, "k",
          // leaving 21. The next round gives digit 21, "v", leaving 0, and the closing digit is
          // "a": "bcher-kva".
          output[out++] = Digit(t + (q - t) % (kBase - t));
          q = (q - t) / (kBase - t);
        }
        if (room - out < 1) return NW_PUNY_TOO_SMALL;
        output[out++] = Digit(q);
        // The last argument is true just for the first non-basic point, the one whose delta gets
        // the strong damping.
        bias = nw_PunycodeAdapt(delta, handled + 1, handled == basic);
        delta = 0;
        ++handled;
      }
    }
    ++delta;
    ++n;
  }
  *outLength = out;
  return NW_PUNY_OK;
}
