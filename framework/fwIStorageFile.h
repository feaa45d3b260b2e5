// The storage file interface (class 0x4004, storage/stStorage.h has the rest
// of the storage's interfaces): one open "wps:/" file, with its open modes
// and seek origins. It is declared here, below the storage, because code
// beneath the storage reads storage files through it (the middleware's
// stream reader) and the outside core engine writes them; header-only.
// Virtual functions in slot order after IBase.
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"

// Open modes (bits).
enum : uint32_t {
  STG_OPEN_READ = 1,
  STG_OPEN_WRITE = 2,
  STG_OPEN_CREATE = 4,  // an existing file is deleted and created empty
  STG_OPEN_APPEND = 8,  // write access, positioned at the end
};

// Seek origins.
constexpr int32_t STG_SEEK_END = -1;
constexpr int32_t STG_SEEK_SET = 0;
constexpr int32_t STG_SEEK_CUR = 1;

// 0x4004: one open file.
class IStorageFile : public fwObject {
 public:
  virtual fwResult Open(const char* path, uint32_t mode) = 0;                    // 6
  virtual fwResult Read(void* buffer, int32_t size, int32_t* count) = 0;         // 7
  virtual fwResult Write(const void* buffer, int32_t size, int32_t* count) = 0;  // 8
  virtual fwResult GetSize(int32_t* size) = 0;                                   // 9
  virtual fwResult Seek(int32_t origin, int32_t offset) = 0;                     // 10
  virtual fwResult Tell(int32_t* position) = 0;                                  // 11
  virtual fwResult Close() = 0;                                                  // 12
  virtual fwResult StreamControl(uintptr_t argument) = 0;                        // 13
};
