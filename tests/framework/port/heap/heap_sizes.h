// Sizes the heap tests give their heaps in.
#pragma once

#include <cstdint>

constexpr int64_t kMiB = 1024 * 1024;
