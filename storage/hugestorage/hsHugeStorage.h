// The large-file store: the component "hugestorage" registers the class
// "STO:Store:HugeStg", and the volume "HugeStg" of "wps:/" paths hands its
// streams to it. "wps://HugeStg/Download/<name>" and ".../Upload/<name>"
// are plain files of that name in the store's folder (the program folder).
#pragma once

#include <cstdint>

#include "storage/stStorage.h"

class IFile;

constexpr const char* HS_INFORMAL_NAME = "HugeStoragePlugIn";
constexpr const char* HS_CLASS_NAME = "STO:Store:HugeStg";
// The part of a path that is skipped before "Download/" or "Upload/".
constexpr uint32_t kHsPrefixLength = 14;  // "wps://HugeStg/"

enum : uint32_t { HS_KIND_NONE = 0, HS_KIND_DOWNLOAD = 1, HS_KIND_UPLOAD = 2 };

struct HugeStorageHandle {
  IFile* file;      // the platform file while one is open
  uint32_t kind;
  int32_t size;
  int32_t position;
  char* path;       // the device path of the platform file
};

class HugeStoragePlugIn final : public IStore {
 public:
  HugeStoragePlugIn() = default;
  ~HugeStoragePlugIn() override = default;

  fwResult Open(uintptr_t* handle, const char* path, uint32_t mode) override;
  fwResult Read(uintptr_t handle, void* buffer, int32_t size, int32_t* count) override;
  fwResult Write(uintptr_t handle, const void* buffer, int32_t size, int32_t* count) override;
  fwResult GetSize(uintptr_t handle, int32_t* size) override;
  fwResult Seek(uintptr_t handle, int32_t origin, int32_t offset) override;
  fwResult Tell(uintptr_t handle, int32_t* position) override;
  fwResult Close(uintptr_t handle) override;
  fwResult CreateDirectory(const char*) override { return HS_OK; }
  fwResult Delete(const char*) override { return HS_OK; }
  fwResult GetInfo(const char*, int32_t, void*) override { return HS_OK; }
  fwResult SetInfo(const char*, int32_t, const char*) override { return HS_OK; }
  fwResult GetEntryCount(const char*, int32_t*) override { return HS_OK; }
  fwResult PathControl(const char*, uintptr_t) override { return HS_OK; }
  fwResult TwoPathControl(const char*, const char*) override { return HS_OK; }
  fwResult Reserved20() override { return HS_OK; }
  fwResult Reserved21() override { return HS_OK; }
  fwResult HandleControl(uintptr_t, uintptr_t) override { return HS_OK; }
};

// Checks a name that came after "Download/" or "Upload/" and builds the
// device path of its file in the store's folder. Null (nothing allocated)
// for anything but one plain path component that stays inside the folder.
char* hs_ResolveName(const char* name, uint32_t maxLength);
