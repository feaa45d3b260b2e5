#include "storage/stWriteJournal.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/port/fwFile.h"
#include "middleware/services/mwFile.h"
#include "storage/stUtil.h"

namespace {
constexpr int kFileSeekEnd = 2;
// Past this size the journal starts over as soon as no file is open in it:
// a long session of background writes never flushed would grow it for good.
constexpr uint32_t kRestartSize = 64 * 1024;
// A store file name: the root, "Storage/", the folder and the node's file.
constexpr size_t kMaxLine = 512;
}  // namespace

void stWriteJournal::SetPath(const char* path) {
  fw_Free(m_path);
  m_path = path ? st_StrDup(path) : nullptr;
}

stWriteJournal::~stWriteJournal() {
  Close();
  fw_Free(m_path);
}

void stWriteJournal::Close() {
  if (!m_file) return;
  m_file->Close();
  st_ReleaseFile(m_file);
  m_file = nullptr;
}

bool stWriteJournal::Start() {
  Close();
  m_open.clear();
  m_size = 0;
  m_file = m_path ? st_OpenFile(m_path, "w+b") : nullptr;
  return m_file != nullptr;
}

void stWriteJournal::End() {
  Close();
  m_open.clear();
  m_size = 0;
  IFileSystem* fs = st_FileSystem();
  if (fs && m_path) fs->DeleteFile(m_path);
}

bool stWriteJournal::Append(char mark, const char* storeName) {
  if (!m_file || !storeName) return false;
  const size_t n = std::strlen(storeName);
  if (n == 0 || n + 2 > kMaxLine || std::strchr(storeName, '\n')) return false;
  char line[kMaxLine];
  line[0] = mark;
  std::memcpy(line + 1, storeName, n);
  line[n + 1] = '\n';
  uint32_t put = 0;
  // The stream keeps what it is given until a seek hands it to the
  // platform: the line must be there before the file it names changes.
  if (!fw_Succeeded(m_file->Write(line, uint32_t(n + 2), &put)) || put != n + 2 ||
      !fw_Succeeded(m_file->Seek(kFileSeekEnd, 0))) {
    return false;
  }
  m_size += put;
  return true;
}

bool stWriteJournal::Begin(const char* storeName) {
  if (m_size > kRestartSize && m_open.empty()) {
    // Nothing is open: an empty journal says as much as the long one.
    IFile* fresh = st_OpenFile(m_path, "w+b");
    if (fresh) {
      Close();
      m_file = fresh;
      m_size = 0;
    }
  }
  if (!Append('+', storeName)) return false;
  try {
    m_open.insert(storeName);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void stWriteJournal::Done(const char* storeName) {
  if (!storeName || !m_file) return;
  // A failed line leaves the file counted as open: the next start then
  // drops a whole file, never keeps a torn one.
  if (Append('-', storeName)) m_open.erase(storeName);
}

bool stWriteJournal::ReadUnfinished(const char* path, Names* unfinished) {
  if (!path || !unfinished) return false;
  unfinished->clear();
  IFile* f = st_OpenFile(path, "rb");
  if (!f) return false;
  bool ok = true;
  std::string line;
  char buffer[4096];
  uint32_t got = 0;
  while (ok && fw_Succeeded(f->Read(buffer, sizeof buffer, &got)) && got > 0) {
    for (uint32_t i = 0; i < got && ok; ++i) {
      if (buffer[i] != '\n') {
        line.push_back(buffer[i]);
        ok = line.size() < kMaxLine;
        continue;
      }
      if (line.size() < 2 || (line[0] != '+' && line[0] != '-')) {
        ok = false;
      } else if (line[0] == '+') {
        unfinished->insert(line.substr(1));
      } else {
        unfinished->erase(line.substr(1));
      }
      line.clear();
    }
    got = 0;
  }
  f->Close();
  st_ReleaseFile(f);
  // A last line without its end was being written when the run stopped.
  return ok && line.empty();
}
