// One in the 16.16 fixed-point coordinates that the drawing tests write
// points, lengths and matrices in.
#pragma once

#include <cstdint>

constexpr int32_t U = 0x10000;
