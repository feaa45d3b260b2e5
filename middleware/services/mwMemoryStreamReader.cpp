/*
 * Serves a storage file as a read-only stream with a small buffer in front of the source. The
 * position is m_bufferStart plus m_index, and while source calls succeed the source itself stands
 * at m_bufferStart plus m_valid. Read empties the buffer and takes the rest directly from the
 * source, ReadByte refills the buffer when it is used up, and Seek discards it.
 */
#include "middleware/services/mwMemoryStreamReader.h"

#include <algorithm>
#include <cstring>

// If the size cannot be had it stays 0, and reads then deliver nothing.
mwStreamReader::mwStreamReader(IStorageFile* source) : m_source(source) {
  if (!source) return;
  int32_t size = 0;
  if (fw_Succeeded(source->GetSize(&size)) && size > 0) m_size = size;
  FillBuffer();
}

mwStreamReader::~mwStreamReader() {
  if (auto* source = m_source.As<IStorageFile>()) source->Close();
}

int32_t mwStreamReader::FillBuffer() {
  std::memset(m_buffer, 0, sizeof m_buffer);
  m_valid = 0;
  auto* source = m_source.As<IStorageFile>();
  if (!source) return 0;
  int32_t got = 0;
  if (!fw_Succeeded(source->Read(m_buffer, kBufferSize, &got))) return 0;
  m_valid = std::clamp<int32_t>(got, 0, kBufferSize);
  return m_valid;
}

fwResult mwStreamReader::Reserve(int32_t) { return MW_FAIL; }

fwResult mwStreamReader::GetSize(int32_t* size) {
  if (!size) return MW_E_INVALID_PARAMETER;
  *size = m_size;
  return MW_OK;
}

fwResult mwStreamReader::Read(void* buffer, int32_t count, int32_t* done) {
  if (!buffer) return MW_E_INVALID_PARAMETER;
  if (done) *done = 0;
  if (count <= 0) return MW_OK;
  // From the buffer first: only what the source delivered into it.
  int32_t n = std::min({count, m_valid - m_index, m_size - Position()});
  if (n < 0) n = 0;
  std::memcpy(buffer, m_buffer + m_index, size_t(n));
  m_index += n;
  if (done) *done = n;
  // With 500 bytes buffered, m_index at 480 and a 1000-byte source, reading 100 takes 20 from the
  // buffer and 80 from the source. m_index stays at 500 and m_bufferStart becomes 80, so the
  // position is 580.
  if (n < count && Position() < m_size) {
    // The rest straight from the source, past the buffer.
    auto* source = m_source.As<IStorageFile>();
    if (!source) return MW_FAIL;
    int32_t got = 0;
    if (!fw_Succeeded(source->Read(static_cast<uint8_t*>(buffer) + n, count - n, &got))) return MW_FAIL;
    got = std::clamp<int32_t>(got, 0, count - n);
    m_bufferStart += got;
    if (done) *done = n + got;
  }
  return MW_OK;
}

fwResult mwStreamReader::Write(const void*, int32_t, int32_t*) { return MW_FAIL; }

// The offset is added for the end origin too: size 1000 and offset -100 give 900. A target below 0
// or past the size becomes the size.
fwResult mwStreamReader::Seek(int32_t origin, int32_t offset) {
  int64_t target;
  if (origin == MW_SEEK_CURRENT) target = int64_t(Position()) + offset;
  else if (origin == MW_SEEK_END) target = int64_t(m_size) + offset;
  else target = offset;
  if (target < 0 || target > m_size) target = m_size;
  m_bufferStart = int32_t(target);
  m_index = 0;
  // The buffer is emptied before the source is asked to move, so old bytes are not served after a
  // failure.
  m_valid = 0;
  auto* source = m_source.As<IStorageFile>();
  if (!source || !fw_Succeeded(source->Seek(STG_SEEK_SET, int32_t(target)))) return MW_FAIL;
  FillBuffer();
  return MW_OK;
}

fwResult mwStreamReader::Tell(int32_t* position) {
  if (!position) return MW_E_INVALID_PARAMETER;
  *position = Position();
  return MW_OK;
}

// The null address sends mwMemoryStreamBase::CopyFrom to its Read path.
fwResult mwStreamReader::GetBuffer(uint8_t** address, int32_t* count) {
  if (address) *address = nullptr;
  if (count) *count = 0;
  return MW_OK;
}

fwResult mwStreamReader::Attach(const void*, int32_t) { return MW_FAIL; }

fwResult mwStreamReader::ReadByte(uint8_t* byte) {
  if (!byte) return MW_E_INVALID_PARAMETER;
  if (Position() >= m_size) return MW_FAIL;
  if (m_index >= m_valid) {
    // The start moves past the used bytes before m_index is cleared, which keeps the position
    // unchanged.
    m_bufferStart += m_index;
    m_index = 0;
    if (FillBuffer() == 0) return MW_FAIL;
  }
  *byte = m_buffer[m_index++];
  return MW_OK;
}

fwResult mwStreamReader::Reserved17() { return MW_OK; }

fwResult mwStreamReader::Query(int32_t kind, uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  if (kind == MW_STREAM_QUERY_READ_ONLY) {
    *out = 0;
    return MW_OK;
  }
  if (kind == MW_STREAM_QUERY_HASH) {
    *out = 0xFFFFFFFFu;  // no hash over a file
    return MW_OK;
  }
  return MW_FAIL;
}

fwResult mwStreamReader::Fill(uint8_t) { return MW_FAIL; }
fwResult mwStreamReader::CopyFrom(IMemoryStream*) { return MW_FAIL; }
fwResult mwStreamReader::SetReadOnly(uint8_t) { return MW_FAIL; }

fwResult mwStreamReader::Free() {
  auto* source = m_source.As<IStorageFile>();
  return source ? source->Close() : MW_OK;
}
