/*
 * Routes each file operation either to the platform layer or to a named block of memory, chosen in
 * Open by the path's prefix. The file-system singleton keeps the list of memory files and counts
 * their openers; a file object holds either such a record or a platform handle. Data, size and
 * position live in the shared record, so all openers of one name read, write and move the same
 * position.
 */
#include "middleware/services/mwFile.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwText.h"

namespace {
mwFileSystem* g_fileSystem = nullptr;
constexpr char kRamPrefix[] = "ramstorage/";

void FreeMemoryFile(mwMemoryFile* file) {
  fw_Free(file->data);
  fw_Free(file->name);
  fw_Free(file);
}
}  // namespace

mwFileSystem::mwFileSystem() : fwNamedObject("middleware") {}

mwFileSystem::~mwFileSystem() {
  // The memory files stay with the file objects that hold them.
  m_memoryFiles.RemoveAll();
  if (g_fileSystem == this) g_fileSystem = nullptr;
}

mwFileSystem* mwFileSystem::GetInstance() {
  if (!g_fileSystem) g_fileSystem = new (std::nothrow) mwFileSystem();
  return g_fileSystem;
}

mwFileSystem* mwFileSystem::PeekInstance() { return g_fileSystem; }

// An existing file is handed out as it stands: opening it again neither empties nor rewinds it.
mwMemoryFile* mwFileSystem::OpenMemoryFile(const char* name) {
  for (mwMemoryFile* f : m_memoryFiles) {
    if (fw_StrICmp(f->name, name) == 0) {
      ++f->openCount;
      return f;
    }
  }
  auto* f = static_cast<mwMemoryFile*>(fw_AllocZero(sizeof(mwMemoryFile)));
  if (!f) return nullptr;
  size_t n = std::strlen(name);
  f->name = static_cast<char*>(fw_Alloc(n + 1));
  // A record without a name never enters the list, so the cleanup can free it directly.
  if (!f->name || !m_memoryFiles.AddTail(f)) {
    fw_Free(f->name);
    fw_Free(f);
    return nullptr;
  }
  std::memcpy(f->name, name, n + 1);
  f->openCount = 1;
  return f;
}

// The content lasts only as long as someone has the file open; the last close discards it.
void mwFileSystem::CloseMemoryFile(mwMemoryFile* file) {
  if (!file || --file->openCount > 0) return;
  m_memoryFiles.Remove(file);
  FreeMemoryFile(file);
}

mwFile::~mwFile() { Close(); }

fwResult mwFile::QueryInterface(fwClassId localId, void** out) {
  if (localId == CLSID_FILE) {
    if (out) *out = this;
    return MW_OK;
  }
  if (out) *out = nullptr;
  return MW_E_INVALID_PARAMETER;
}

fwResult mwFile::Open(const char* path, const char* mode) {
  if (!path || !*path) return FW_FAIL;
  if (IsOpen()) Close();
  // The leading "/" is dropped for the test and the stored name, so both spellings reach the same
  // memory file. The platform gets the path unchanged.
  const char* rest = (*path == '/') ? path + 1 : path;
  if (std::strncmp(rest, kRamPrefix, sizeof kRamPrefix - 1) == 0) {
    mwFileSystem* fs = mwFileSystem::GetInstance();
    mwMemoryFile* f = fs ? fs->OpenMemoryFile(rest) : nullptr;
    if (!f) return MW_FAIL;
    // The mode has no effect on a memory file; even "w+b" keeps the old content.
    m_memory = f;
    return MW_OK;
  }
  return fw_FileOpen(&m_platform, path, mode);
}

fwResult mwFile::Close() {
  if (m_memory) {
    // A file object may outlive the service; the memory file is then freed here.
    if (mwFileSystem* fs = mwFileSystem::PeekInstance()) {
      fs->CloseMemoryFile(m_memory);
    } else if (--m_memory->openCount == 0) {
      FreeMemoryFile(m_memory);
    }
    m_memory = nullptr;
    return MW_OK;
  }
  // The destructor calls Close even after an explicit one, so this also runs with a handle of 0.
  fwResult r = fw_FileClose(m_platform);
  m_platform = 0;
  return r;
}

fwResult mwFile::Read(void* buffer, uint32_t size, uint32_t* count) {
  if (!m_memory) return fw_FileRead(m_platform, buffer, size, count);
  mwMemoryFile* f = m_memory;
  if (!buffer || !count || !f->data) return MW_FAIL;
  // Seek, Read and Write keep the position between 0 and the size, so this cannot go negative.
  // With size 10 and position 8, a request for 5 bytes gives 2; at the end it succeeds with a
  // count of 0.
  uint32_t left = uint32_t(f->size - f->position);
  uint32_t n = size < left ? size : left;
  std::memcpy(buffer, f->data + f->position, n);
  f->position += int32_t(n);
  *count = n;
  return MW_OK;
}

fwResult mwFile::Write(const void* buffer, uint32_t size, uint32_t* count) {
  if (!m_memory) return fw_FileWrite(m_platform, buffer, size, count);
  mwMemoryFile* f = m_memory;
  if (!buffer || !count) return MW_FAIL;
  if (uint32_t(f->size - f->position) >= size) {
    std::memcpy(f->data + f->position, buffer, size);
  } else {
    // The block grows to exactly the end of the write, and only the bytes before the position are
    // kept, as the write covers the rest. Size 10, position 8 and 5 new bytes give 13. If
    // allocation fails, the old content is untouched.
    uint64_t newSize = uint64_t(f->position) + size;
    if (newSize > uint64_t(INT32_MAX)) return MW_FAIL;
    auto* block = static_cast<uint8_t*>(fw_Alloc(size_t(newSize)));
    if (!block) return MW_FAIL;
    if (f->data) std::memcpy(block, f->data, size_t(f->position));
    std::memcpy(block + f->position, buffer, size);
    fw_Free(f->data);
    f->data = block;
    f->size = int32_t(newSize);
  }
  f->position += int32_t(size);
  *count = size;
  return MW_OK;
}

fwResult mwFile::Seek(int origin, int32_t offset) {
  if (!m_memory) return fw_FileSeek(m_platform, origin, offset);
  mwMemoryFile* f = m_memory;
  // Computed in 64 bits so that a large offset cannot overflow before the result is clamped to the
  // file. An unknown origin leaves the position where it was.
  int64_t pos = f->position;
  switch (origin) {
    case MW_SEEK_CURRENT: pos += offset; break;
    case MW_SEEK_START: pos = offset; break;
    case MW_SEEK_END: pos = int64_t(f->size) + offset; break;
    default: break;
  }
  if (pos < 0) pos = 0;
  if (pos > f->size) pos = f->size;
  f->position = int32_t(pos);
  return MW_OK;
}

fwResult mwFile::Tell(int32_t* position) {
  if (!m_memory) return fw_FileTell(m_platform, position);
  if (!position) return MW_FAIL;
  *position = m_memory->position;
  return MW_OK;
}

char* mwFile::ReadWholeFile(const char* path, size_t* length, const char* mode) {
  *length = 0;
  mwFile file;
  if (!fw_Succeeded(file.Open(path, mode))) return nullptr;
  int32_t size = 0;
  // The size is the position after seeking to the end. Going back to the start also makes the
  // result independent of where another opener left a shared memory file.
  if (!fw_Succeeded(file.Seek(MW_SEEK_END, 0)) || !fw_Succeeded(file.Tell(&size)) || size <= 0 ||
      !fw_Succeeded(file.Seek(MW_SEEK_START, 0))) {
    file.Close();
    return nullptr;
  }
  auto* block = static_cast<char*>(fw_AllocZero(size_t(size) + 1));
  if (!block) {
    file.Close();
    return nullptr;
  }
  size_t total = 0;
  uint32_t got = 0;
  // A read may deliver less than asked, so it is repeated; a count of 0 stops the loop, which
  // would otherwise never end.
  while (total < size_t(size) && fw_Succeeded(file.Read(block + total, uint32_t(size_t(size) - total), &got)) &&
         got > 0) {
    total += got;
  }
  file.Close();
  if (total != size_t(size)) {  // a short read is a failure, never half a file
    fw_Free(block);
    return nullptr;
  }
  *length = total;
  return block;
}
