#include "middleware/services/mwFile.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwText.h"

namespace {
mwFileSystem* g_fileSystem = nullptr;
constexpr char kRamPrefix[] = "ramstorage/";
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

mwMemoryFile* mwFileSystem::OpenMemoryFile(const char* name) {
  for (fwList::Node* n = m_memoryFiles.Head(); n; n = n->next) {
    auto* f = reinterpret_cast<mwMemoryFile*>(n->data);
    if (fw_StrICmp(f->name, name) == 0) {
      ++f->openCount;
      return f;
    }
  }
  auto* f = static_cast<mwMemoryFile*>(fw_AllocZero(sizeof(mwMemoryFile)));
  if (!f) return nullptr;
  size_t n = std::strlen(name);
  f->name = static_cast<char*>(fw_Alloc(n + 1));
  if (!f->name || !m_memoryFiles.AddTail(reinterpret_cast<fwWord>(f))) {
    fw_Free(f->name);
    fw_Free(f);
    return nullptr;
  }
  std::memcpy(f->name, name, n + 1);
  f->openCount = 1;
  return f;
}

void mwFileSystem::CloseMemoryFile(mwMemoryFile* file) {
  if (!file || --file->openCount > 0) return;
  m_memoryFiles.Remove(reinterpret_cast<fwWord>(file));
  fw_Free(file->data);
  fw_Free(file->name);
  fw_Free(file);
}

mwFile::~mwFile() { Close(); }

fwResult mwFile::QueryInterface(fwClassId localId, void** out) {
  if (localId == CLSID_FILE) {
    if (out) *out = this;
    return 0x40360100u;
  }
  if (out) *out = nullptr;
  return 0x80320101u;
}

fwResult mwFile::Open(const char* path, const char* mode) {
  if (!path || !*path) return FW_FAIL;
  if (IsOpen()) Close();
  const char* rest = (*path == '/') ? path + 1 : path;
  if (std::strncmp(rest, kRamPrefix, sizeof kRamPrefix - 1) == 0) {
    mwFileSystem* fs = mwFileSystem::GetInstance();
    mwMemoryFile* f = fs ? fs->OpenMemoryFile(rest) : nullptr;
    if (!f) return 0x80300000u;
    m_memory = f;
    return 0x40360100u;
  }
  return fw_FileOpen(&m_platform, path, mode);
}

fwResult mwFile::Close() {
  if (m_memory) {
    // A file object may outlive the service; the memory file is then freed here.
    if (mwFileSystem* fs = mwFileSystem::PeekInstance()) {
      fs->CloseMemoryFile(m_memory);
    } else if (--m_memory->openCount == 0) {
      fw_Free(m_memory->data);
      fw_Free(m_memory->name);
      fw_Free(m_memory);
    }
    m_memory = nullptr;
    return 0x40360100u;
  }
  fwResult r = fw_FileClose(m_platform);
  m_platform = 0;
  return r;
}

fwResult mwFile::Read(void* buffer, uint32_t size, uint32_t* count) {
  if (!m_memory) return fw_FileRead(m_platform, buffer, size, count);
  mwMemoryFile* f = m_memory;
  if (!buffer || !count || !f->data) return 0x80300000u;
  uint32_t left = uint32_t(f->size - f->position);
  uint32_t n = size < left ? size : left;
  std::memcpy(buffer, f->data + f->position, n);
  f->position += int32_t(n);
  *count = n;
  return 0x40360100u;
}

fwResult mwFile::Write(const void* buffer, uint32_t size, uint32_t* count) {
  if (!m_memory) return fw_FileWrite(m_platform, buffer, size, count);
  mwMemoryFile* f = m_memory;
  if (!buffer || !count) return 0x80300000u;
  if (uint32_t(f->size - f->position) >= size) {
    std::memcpy(f->data + f->position, buffer, size);
  } else {
    uint64_t newSize = uint64_t(f->position) + size;
    if (newSize > uint64_t(INT32_MAX)) return 0x80300000u;
    auto* block = static_cast<uint8_t*>(fw_Alloc(size_t(newSize)));
    if (!block) return 0x80300000u;
    if (f->data) std::memcpy(block, f->data, size_t(f->position));
    std::memcpy(block + f->position, buffer, size);
    fw_Free(f->data);
    f->data = block;
    f->size = int32_t(newSize);
  }
  f->position += int32_t(size);
  *count = size;
  return 0x40360100u;
}

fwResult mwFile::Seek(int origin, int32_t offset) {
  if (!m_memory) return fw_FileSeek(m_platform, origin, offset);
  mwMemoryFile* f = m_memory;
  int64_t pos = f->position;
  switch (origin) {
    case 0: pos += offset; break;
    case 1: pos = offset; break;
    case 2: pos = int64_t(f->size) + offset; break;
    default: break;
  }
  if (pos < 0) pos = 0;
  if (pos > f->size) pos = f->size;
  f->position = int32_t(pos);
  return 0x40360100u;
}

fwResult mwFile::Tell(int32_t* position) {
  if (!m_memory) return fw_FileTell(m_platform, position);
  if (!position) return 0x80300000u;
  *position = m_memory->position;
  return 0x40360100u;
}
