// A program folder of memory files for the harnesses of the program's own
// files: the middleware's file object and file-system object over a map of
// path to bytes. Every path a file is opened for writing, deleted, renamed
// or made a folder under is first shown to the harness's check
// (fuzz::MemoryFiles::Allowed), which fails the run for a path that is not
// the unit's own.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "framework/fwCoreTables.h"
#include "framework/fwIFile.h"
#include "framework/port/fwFile.h"
#include "tests/fuzz/fuzz_check.h"

namespace fuzz {

struct MemoryFiles {
  static std::map<std::string, std::string>& Map() {
    static std::map<std::string, std::string> files;
    return files;
  }
  // The harness's rule for the paths its unit may change.
  static inline bool (*Allowed)(const std::string& path) = nullptr;
  static void Check(const char* path) {
    if (!path || !Allowed || !Allowed(path)) Fail();
  }
};

// The file object: "r"/"rb" opens an existing file, "w"/"wb" makes it empty.
// Seek origins are the middleware's: 1 from the start, 2 from the end, else
// from the position.
class MemoryFile : public IFile {
 public:
  fwResult Open(const char* path, const char* mode) override {
    if (!path || !mode) return FW_FAIL;
    m_path = path;
    m_position = 0;
    auto& files = MemoryFiles::Map();
    if (mode[0] == 'w') {
      MemoryFiles::Check(path);
      files[m_path].clear();
    } else if (!files.count(m_path)) {
      return FW_FAIL;
    }
    m_open = true;
    return FW_OK;
  }
  fwResult Close() override {
    m_open = false;
    return FW_OK;
  }
  fwResult Read(void* buffer, uint32_t size, uint32_t* count) override {
    if (!m_open) return FW_FAIL;
    const std::string& bytes = MemoryFiles::Map()[m_path];
    const size_t n = m_position < bytes.size() ? std::min<size_t>(size, bytes.size() - m_position) : 0;
    if (n) std::memcpy(buffer, bytes.data() + m_position, n);
    m_position += n;
    *count = uint32_t(n);
    return FW_OK;
  }
  fwResult Write(const void* buffer, uint32_t size, uint32_t* count) override {
    if (!m_open) return FW_FAIL;
    std::string& bytes = MemoryFiles::Map()[m_path];
    if (bytes.size() < m_position + size) bytes.resize(m_position + size);
    if (size) std::memcpy(bytes.data() + m_position, buffer, size);
    m_position += size;
    *count = size;
    return FW_OK;
  }
  fwResult Seek(int origin, int32_t offset) override {
    if (!m_open) return FW_FAIL;
    const int64_t base = origin == 2 ? int64_t(MemoryFiles::Map()[m_path].size()) : origin == 1 ? 0 : int64_t(m_position);
    m_position = size_t(std::max<int64_t>(0, base + offset));
    return FW_OK;
  }
  fwResult Tell(int32_t* position) override {
    *position = int32_t(m_position);
    return FW_OK;
  }
  fwResult Reserved12() override { return FW_FAIL; }

 private:
  std::string m_path;
  size_t m_position = 0;
  bool m_open = false;
};

// The file-system object: deleting, renaming, listing one folder's files.
class MemoryFileSystem : public fwRefCounted<IFileSystem> {
 public:
  fwResult FindFirst(const char* folder, fwDirEntry* entry) override {
    m_folder = std::string(folder ? folder : "") + "/";
    m_next = MemoryFiles::Map().lower_bound(m_folder);
    return FindNext(1, entry);
  }
  fwResult FindNext(uintptr_t, fwDirEntry* entry) override {
    auto& files = MemoryFiles::Map();
    while (m_next != files.end() && m_next->first.compare(0, m_folder.size(), m_folder) == 0) {
      const std::string name = m_next->first.substr(m_folder.size());
      ++m_next;
      if (name.find('/') != std::string::npos) continue;
      std::memset(entry, 0, sizeof *entry);
      std::snprintf(entry->name, sizeof entry->name, "%s", name.c_str());
      return FW_OK;
    }
    return FW_FAIL;
  }
  fwResult Reserved8() override { return FW_FAIL; }
  fwResult GetFreeSpace(uint32_t* bytes) override {
    *bytes = 1u << 30;
    return FW_OK;
  }
  fwResult CreateDirectory(const char* path) override {
    MemoryFiles::Check(path);
    return FW_OK;
  }
  fwResult RemoveDirectory(const char* path) override {
    MemoryFiles::Check(path);
    return FW_OK;
  }
  fwResult DeleteFile(const char* path) override {
    MemoryFiles::Check(path);
    return MemoryFiles::Map().erase(path) ? FW_OK : FW_FAIL;
  }
  fwResult MoveFile(const char* from, const char* to) override {
    MemoryFiles::Check(from);
    MemoryFiles::Check(to);
    auto& files = MemoryFiles::Map();
    auto it = files.find(from);
    if (it == files.end()) return FW_FAIL;
    std::string bytes = it->second;
    files.erase(it);
    files[to] = bytes;
    return FW_OK;
  }
  fwResult FileExists(const char* path) override { return MemoryFiles::Map().count(path) ? FW_OK : FW_FAIL; }

 private:
  std::string m_folder;
  std::map<std::string, std::string>::iterator m_next;
};

}  // namespace fuzz
