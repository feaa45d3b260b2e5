// The certificate volumes: "wps://CertPublic/" and "wps://CertTrustedCA/",
// each a flat folder of plain platform files under the program folder
// ("security/certpublic/" and "security/certtrustedca/"). They open a file
// for reading or create it anew for writing, delete and list their files;
// the names under them are one path component. Run on the engine's UI
// thread, as the rest of the storage.
#pragma once

#include <cstdint>

#include "storage/stStorage.h"
#include "storage/stVolume.h"

class IFile;
class IFileSystem;

// The platform folder (ending in '/') of the certificate volume the stripped
// path names ("CertPublic/..." or "CertTrustedCA/..."), else null.
const char* st_CertVolumeFolder(const char* stripped);

class stCertStream final : public IStorageStream {
 public:
  stCertStream() = default;
  ~stCertStream() override;
  // The platform path of the file; mode STG_OPEN_READ or
  // STG_OPEN_WRITE | STG_OPEN_CREATE.
  fwResult Open(const char* path, uint32_t mode) override;
  fwResult Read(void* buffer, int32_t size, int32_t* count) override;
  fwResult Write(const void* buffer, int32_t size, int32_t* count) override;
  fwResult GetSize(int32_t* size) override;
  fwResult Seek(int32_t origin, int32_t offset) override;
  fwResult Tell(int32_t* position) override;
  fwResult Close() override;
  fwResult Control(uintptr_t) override { return ST_E_NOT_SUPPORTED; }
  fwResult GetAttribute(const char*, int32_t, void*) override { return ST_E_NOT_SUPPORTED; }
  fwResult SetAttribute(const char*, int32_t, const char*, const char*) override { return ST_E_NOT_SUPPORTED; }

 private:
  IFile* m_file = nullptr;
  bool m_writing = false;
};

class stCertVolume final : public stStreamVolume {
 public:
  // The volume of the path's first component; GetName() is null when the
  // path names no certificate volume.
  explicit stCertVolume(const char* path);
  ~stCertVolume() override;

  IStorageStream* Open(const char* path, uint32_t mode) override;
  fwResult Close(IStorageStream* s) override;
  fwResult StreamControl(IStorageStream*, uintptr_t) override { return ST_E_NOT_SUPPORTED; }
  fwResult CreateDirectory(const char*) override { return ST_E_NOT_SUPPORTED; }
  fwResult Delete(const char* path, int32_t force) override;
  fwResult SetFileValue(const char*, int32_t) override { return ST_E_NOT_SUPPORTED; }
  fwResult GetInfo(const char*, int32_t, void*) override { return ST_E_NOT_SUPPORTED; }
  fwResult SetInfo(const char*, int32_t, const char*, const char*) override { return ST_E_NOT_SUPPORTED; }
  fwResult GetEntryCount(const char* path, int32_t* count) override;
  // The volume's own directory: writes to the char* the value points at a
  // new engine-heap list of the file names, sorted bytewise, each followed
  // by a zero byte, an empty name last (free it with the engine heap). The
  // word is left alone when the folder cannot be listed.
  fwResult PathControl(const char* path, uintptr_t value) override;
  fwResult TwoPathControl(const char*, const char*) override { return ST_E_NOT_SUPPORTED; }
  fwResult Exists(const char* path) override;
  fwResult Reserved19() override { return ST_E_NOT_SUPPORTED; }
  const char* GetName() override { return m_name; }
  uintptr_t Reserved21() override { return 0; }
  void ResetUsage() override {}
  void Purge(int32_t) override {}
  void Flush() override {}
  int32_t GetOpenCount() override { return m_openCount; }

 private:
  // The platform path of the file the "wps:/" path names under this volume
  // (a new engine-heap text); null when the rest of the path is not one
  // file name.
  char* FilePath(const char* path) const;
  // The directory itself ("wps://CertPublic/" or without the last '/').
  bool IsDirectory(const char* path) const;
  // The platform file call on the file the path names: ST_OK, or
  // ST_E_BAD_PATH / ST_E_NO_FILE.
  template <class Call>
  fwResult OnFile(const char* path, Call call);
  // A new list of the file names (see PathControl), or null.
  char* List(int32_t* count) const;

  char* m_name = nullptr;
  const char* m_folder = nullptr;
  int32_t m_openCount = 0;
};
