// The input as the image source hands it to a decoder: a memory stream over
// a copy of the bytes, released when the object goes. Inputs over 1 MiB are
// not taken (`get()` is null), nor is anything when no stream can be made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "middleware/services/mwMemoryStream.h"

namespace fuzz {

class InputStream {
 public:
  InputStream(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    bytes_.assign(data, data + size);
    stream_ = mw_NewMemoryStream();
    if (!stream_) return;
    stream_->AddRef();
    if (size) stream_->Attach(bytes_.data(), static_cast<int32_t>(size));
  }
  ~InputStream() {
    if (stream_) stream_->Release();
  }
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  mwMemoryStream* get() const { return stream_; }

 private:
  std::vector<uint8_t> bytes_;
  mwMemoryStream* stream_ = nullptr;
};

}  // namespace fuzz
