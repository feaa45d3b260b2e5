// A read-only memory-stream face over a "wps:/" storage file: the same
// IMemoryStream slots, served through a 500-byte buffer. The image object
// reads image files through it.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "middleware/services/mwMemoryStream.h"
#include "framework/fwIStorageFile.h"

class mwStreamReader : public fwRefCounted<IMemoryStream> {
 public:
  static constexpr int32_t kBufferSize = 500;

  // Takes a reference to the source (open for reading); reads its size and
  // its first 500 bytes.
  explicit mwStreamReader(IStorageFile* source);
  ~mwStreamReader() override;

  fwResult Reserve(int32_t size) override;
  fwResult GetSize(int32_t* size) override;
  int32_t Size() override { return m_size; }
  fwResult Read(void* buffer, int32_t count, int32_t* done) override;
  fwResult Write(const void* buffer, int32_t count, int32_t* done) override;
  fwResult Seek(int32_t origin, int32_t offset) override;
  fwResult Tell(int32_t* position) override;
  int32_t Position() override { return m_bufferStart + m_index; }
  fwResult GetBuffer(uint8_t** address, int32_t* count) override;
  fwResult Attach(const void* block, int32_t size) override;
  fwResult ReadByte(uint8_t* byte) override;
  fwResult Reserved17() override;
  fwResult Query(int32_t kind, uint32_t* out) override;
  fwResult Fill(uint8_t byte) override;
  fwResult CopyFrom(IMemoryStream* source) override;
  fwResult SetReadOnly(uint8_t flag) override;
  // Closes the source.
  fwResult Free() override;

 private:
  // Reads up to 500 bytes at the source's position into the buffer; the
  // bytes the source delivered (the rest of the buffer is zero).
  int32_t FillBuffer();

  fwRef m_source;
  int32_t m_size = 0;
  int32_t m_bufferStart = 0;
  int32_t m_index = 0;
  int32_t m_valid = 0;  // bytes of the buffer the source delivered
  uint8_t m_buffer[kBufferSize] = {};
};
