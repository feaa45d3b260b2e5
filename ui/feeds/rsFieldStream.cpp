// The field stream of the feed store.
#include "ui/feeds/rsFieldStream.h"

#include <cstring>

#include "framework/fwIFile.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "framework/port/fwFile.h"

namespace {

// Seek origins of the middleware's file object.
constexpr int kSeekStart = 1;
constexpr int kSeekEnd = 2;

// The caller owns the one reference that Detach hands over and must Release it; null means the
// object could not be made.
template <class T>
T* CreateService(fwClassId id) {
  fwRef holder;
  if (!fw_CreateInstance(&holder, id) || !holder) return nullptr;
  return static_cast<T*>(holder.Detach());
}

// Built byte by byte, so the field may start at any offset: 05 01 00 00 gives 261.
uint32_t ReadLe32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

rsFieldStream::rsFieldStream() : m_fileSystem(CreateService<IFileSystem>(CLSID_FILE_SYSTEM)) {}

rsFieldStream::~rsFieldStream() {
  Close();
  if (m_fileSystem) m_fileSystem->Release();
}

// Closes the previous file first, so even a failed Open discards what was buffered.
bool rsFieldStream::Open(const char* path, const char* mode) {
  Close();
  if (!path || !mode) return false;
  m_file = CreateService<IFile>(CLSID_FILE);
  if (!m_file) return false;
  if (fw_Failed(m_file->Open(path, mode))) {
    m_file->Release();
    m_file = nullptr;
    return false;
  }
  return true;
}

bool rsFieldStream::ReadAll() {
  if (!m_file) return false;
  int32_t size = 0;
  // The end position gives the size; the seek back to the start must precede the reads below, or
  // they would begin at the end.
  if (fw_Failed(m_file->Seek(kSeekEnd, 0)) || fw_Failed(m_file->Tell(&size)) ||
      fw_Failed(m_file->Seek(kSeekStart, 0)) || size < 1)
    return false;
  fw_Free(m_buffer);
  m_buffer = static_cast<uint8_t*>(fw_Alloc(size_t(size) + 1));
  m_capacity = 0;
  m_length = 0;
  m_position = 0;
  if (!m_buffer) return false;
  uint32_t done = 0;
  // A read may deliver less than asked. One that fails or gives nothing ends the loop, and the
  // bytes read so far still count as success.
  while (done < uint32_t(size)) {
    uint32_t count = 0;
    if (fw_Failed(m_file->Read(m_buffer + done, uint32_t(size) - done, &count)) || count == 0) break;
    done += count;
  }
  m_length = done;
  return done > 0;
}

bool rsFieldStream::ReadField(void* buffer, uint32_t size, uint32_t* length) {
  if (!m_buffer || m_length == 0) return false;
  // The remainder is at least 4 from here on, so the unsigned subtraction below cannot wrap. With
  // 10 bytes and position 4, a length of up to 2 is accepted.
  if (m_position > m_length || m_length - m_position < 4) return false;
  const uint32_t n = ReadLe32(m_buffer + m_position);
  if (n > m_length - m_position - 4 || n > size) return false;
  if (n) std::memcpy(buffer, m_buffer + m_position + 4, n);
  m_position += 4 + n;
  if (length) *length = n;
  return true;
}

// A zero length succeeds and leaves an empty text. The position moves only after the copy is made.
bool rsFieldStream::ReadString(rsText* out) {
  if (!out || !m_buffer || m_position > m_length || m_length - m_position < 4) return false;
  const uint32_t n = ReadLe32(m_buffer + m_position);
  if (n > m_length - m_position - 4) return false;
  if (!rs_SetTextBytes(out, reinterpret_cast<const char*>(m_buffer + m_position + 4), n)) return false;
  m_position += 4 + n;
  return true;
}

// Returns true even when memory runs out; the failure is kept in m_writeFailed, and the caller
// learns of it from Flush.
bool rsFieldStream::WriteField(const void* bytes, uint32_t n) {
  if (!m_buffer) {
    m_buffer = static_cast<uint8_t*>(fw_Alloc(size_t(kWriteBuffer) + 1));
    if (!m_buffer) {
      m_writeFailed = true;
      return true;
    }
    m_capacity = kWriteBuffer;
    m_length = 0;
  }
  const uint64_t field = uint64_t(n) + 4;
  if (m_length + field >= m_capacity) Flush();
  // The flush above has emptied the buffer in this case, so no old bytes need copying. For n =
  // 50000 the capacity goes from 40960 to 90960.
  if (field > m_capacity) {
    // A field longer than the buffer: the buffer grows by its length.
    auto* grown = static_cast<uint8_t*>(fw_Alloc(size_t(m_capacity) + n + 1));
    if (!grown) {
      m_writeFailed = true;
      return true;
    }
    fw_Free(m_buffer);
    m_buffer = grown;
    m_capacity += n;
  }
  uint8_t* p = m_buffer + m_length;
  p[0] = uint8_t(n);
  p[1] = uint8_t(n >> 8);
  p[2] = uint8_t(n >> 16);
  p[3] = uint8_t(n >> 24);
  if (n) std::memcpy(p + 4, bytes, n);
  m_length += uint32_t(field);
  return true;
}

// The buffer is emptied even when the write fails, and a failure sticks: later calls return false
// until Close clears it.
bool rsFieldStream::Flush() {
  bool ok = !m_writeFailed;
  if (m_file && m_buffer && m_length) {
    uint32_t written = 0;
    if (fw_Failed(m_file->Write(m_buffer, m_length, &written)) || written != m_length) ok = false;
  }
  if (!m_file) ok = false;
  if (!ok) m_writeFailed = true;
  m_length = 0;
  m_position = 0;
  return ok;
}

// Unwritten bytes are dropped, so a writer must call Flush first and check its result.
void rsFieldStream::Close() {
  fw_Free(m_buffer);
  m_buffer = nullptr;
  m_capacity = 0;
  m_length = 0;
  m_position = 0;
  m_writeFailed = false;
  if (m_file) {
    m_file->Close();
    m_file->Release();
    m_file = nullptr;
  }
}

bool rsFieldStream::DeleteFile(const char* path) {
  return m_fileSystem && path && fw_Succeeded(m_fileSystem->DeleteFile(path));
}

// False also when the path is null or there is no file-system object.
bool rsFieldStream::FileExists(const char* path) {
  return m_fileSystem && path && fw_Succeeded(m_fileSystem->FileExists(path));
}

bool rsFieldStream::MoveFile(const char* from, const char* to) {
  return m_fileSystem && from && to && fw_Succeeded(m_fileSystem->MoveFile(from, to));
}

void rsFieldStream::CreateDirectory(const char* path) {
  if (m_fileSystem && path) m_fileSystem->CreateDirectory(path);
}

void rsFieldStream::ListFolder(const char* folder, void (*visit)(void* context, const char* name), void* context) {
  if (!m_fileSystem || !folder || !visit) return;
  fwDirEntry entry{};
  if (fw_Failed(m_fileSystem->FindFirst(folder, &entry))) return;
  do {
    if (entry.kind != 2 && entry.name[0]) visit(context, entry.name);
    // The entry is reused for the next name, so a visitor should copy a name it wants to keep.
    entry = fwDirEntry{};
  } while (fw_Succeeded(m_fileSystem->FindNext(1, &entry)));
}
