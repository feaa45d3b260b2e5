// Shared pieces of the fuzz harnesses: the input as a text that ends where
// the input ends, with a non-zero byte behind it that no reader may take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace fuzz {

// The input in a block of exactly size + 1 bytes: the readers get `size` as
// the text's length; the byte behind it is a non-zero guard, so a scan that
// runs past the length is seen (as a token that ends past it, or a changed
// guard), and one that runs further by the address sanitizer.
class Text {
 public:
  Text(const uint8_t* data, size_t size) : size_(size) {
    block_ = static_cast<char*>(std::malloc(size + 1));
    if (size) std::memcpy(block_, data, size);
    block_[size] = kGuard;
  }
  ~Text() { std::free(block_); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  char* data() { return block_; }
  size_t size() const { return size_; }
  // Where a reader must stop: the length or the first zero byte.
  const char* end() const {
    const void* zero = std::memchr(block_, 0, size_);
    return zero ? static_cast<const char*>(zero) : block_ + size_;
  }
  bool GuardIntact() const { return block_[size_] == kGuard; }

  static constexpr char kGuard = 'g';

 private:
  char* block_;
  size_t size_;
};

// Stops the run with a crash that libFuzzer reports with its input.
[[noreturn]] inline void Fail() { std::abort(); }

}  // namespace fuzz
