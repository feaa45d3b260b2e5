// FNV-1a over bytes, in pieces: how the benchmarks check that our side and
// the yardstick brought or produced the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace benchhash {

constexpr uint64_t kFnvStart = 1469598103934665603ull;

inline uint64_t Fnv(const void* data, size_t n, uint64_t h = kFnvStart) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

}  // namespace benchhash
