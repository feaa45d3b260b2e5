// Seek origins of the middleware's files and memory streams (not SEEK_*).
#pragma once

#include <cstdint>

constexpr int32_t MW_SEEK_CURRENT = 0;
constexpr int32_t MW_SEEK_START = 1;
constexpr int32_t MW_SEEK_END = 2;
