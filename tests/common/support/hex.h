// Hex text and bytes for the tests: the one place that turns bytes into
// lower-case hex (two digits a byte, nothing between, as Python's
// bytes.hex() prints them) and hex back into bytes. Plain functions, no
// state; any thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testbytes {

// Lower-case hex of size bytes at data.
std::string ToHex(const void* data, size_t size);
inline std::string ToHex(std::string_view bytes) { return ToHex(bytes.data(), bytes.size()); }
inline std::string ToHex(const std::vector<uint8_t>& bytes) { return ToHex(bytes.data(), bytes.size()); }

// The bytes of a hex text, upper or lower case: white space anywhere is
// skipped; a last digit without a partner or any other character throws
// std::invalid_argument (the case fails on it).
std::string FromHex(std::string_view hex);
std::vector<uint8_t> FromHexBytes(std::string_view hex);

}  // namespace testbytes
