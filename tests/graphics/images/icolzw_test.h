// What the ICO and LZW-image decoders' tests share: their fixtures, made
// once by icolzw_fixtures.py into the build folder, and a decoder fixture
// that makes them before its first test.
#pragma once

#include <string>

#include "tests/graphics/images/still_fixtures.h"

namespace icolzw_test {

// "ico" or "lzw".
inline std::string Dir(const std::string& kind) { return CORVANE_IMAGES_FIXTURES "/icolzw/" + kind; }

template <class Decoder>
class DecoderTest : public still_test::DecoderTest<Decoder> {
 protected:
  static void SetUpTestSuite() {
    still_test::MakeFixturesOnce("icolzw_fixtures.py", CORVANE_IMAGES_FIXTURES "/icolzw", "done");
  }
};

}  // namespace icolzw_test
