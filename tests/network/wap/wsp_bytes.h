// Byte helpers of the WSP tests: a buffer's bytes, a buffer made from bytes,
// and request records for the writer.
#pragma once

#include <cstdio>
#include <string>

#include "network/http/nwRequestWriter.h"
#include "network/wap/nwWspBuffer.h"
#include "tests/network/http/context_fakes.h"
#include "tests/network/cache/cache_fixture.h"

namespace wsptest {

using cachetest::FromHex;
using cachetest::ToHex;

// The written bytes of a buffer (from its start).
inline std::string Written(const nwWspBuffer& b) {
  return std::string(reinterpret_cast<const char*>(b.Data() ? b.Data() : reinterpret_cast<const uint8_t*>("")),
                     size_t(b.End()));
}

// A buffer holding the bytes.
inline void Fill(nwWspBuffer* b, const std::string& bytes) {
  ASSERT_TRUE(b->Append(bytes.data(), int32_t(bytes.size())));
}

// A text with its 0 byte.
inline std::string Z(const char* text) { return std::string(text) + '\0'; }

}  // namespace wsptest
