// The storage's interfaces: the objects of its class block through which
// the rest of the system reaches the "wps:/" virtual file system, the volume
// and stream interfaces behind them, and the plug-in store contract.
// Virtual functions are declared in slot order.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
// IStorageFile (0x4004), its open modes and seek origins.
#include "framework/fwIStorageFile.h"
#include "framework/ids/stClassIds.h"
#include "framework/ids/stResultCodes.h"

// What GetInfo answers about a path (and SetInfo sets, where it can), as a
// 32-bit value unless said otherwise.
enum : int32_t {
  ST_INFO_MISSING = 0,     // 1 when the path names no file, else 0
  ST_INFO_ON_VOLUME = 6,   // a byte: 1 when the path's volume is there
  ST_INFO_PERCENT = 9,     // the share of the device the volume may take
  ST_INFO_CAPACITY = 10,   // the volume's quota in bytes
  ST_INFO_LIMIT = 11,      // the volume's configured limit in bytes
  ST_INFO_USED = 12,       // the bytes in use
  ST_INFO_FREE = 13,       // the quota less the bytes in use
  // A stamp of the path's volume (system-folder volumes): it moves on
  // whenever a file of the volume is written, made anew or removed, and
  // never takes the same value twice in the process, so a reader that kept
  // it knows whether anything of the volume changed since.
  ST_INFO_CHANGE_STAMP = 17,
};

// Events sent to the storage listeners.
enum : uint32_t {
  STG_EVENT_RESET_BEGIN = 0,
  STG_EVENT_RESET_END = 2,
  STG_EVENT_FLUSH_BEGIN = 3,     // first: bytes pending
  STG_EVENT_NO_SPACE = 4,
  STG_EVENT_FLUSH_PROGRESS = 5,  // first: bytes just written, second: bytes pending at the start
  STG_EVENT_FLUSH_END = 6,
  STG_EVENT_FLUSH_ERROR = 7,     // first: a code
};

struct stEventRecord {
  uint32_t code;
  uint32_t first;
  uint32_t second;
};
typedef void (*stListenerFn)(stEventRecord* record, void* context);
// Called with (context, the callback's index in the purge-callback list).
typedef fwResult (*stPurgeCallback)(void* context, int32_t index);

// Progress sink of a flush.
class IStorageProgress {
 public:
  virtual void Progress(uint32_t bytes) = 0;  // 0
  virtual void Finished() = 0;                // 1
  virtual void Failed(uint32_t code) = 0;     // 2
 protected:
  ~IStorageProgress() = default;
};

// An open file of a volume.
class IStorageStream {
 public:
  virtual fwResult Open(const char* path, uint32_t mode) = 0;                               // 0
  virtual fwResult Read(void* buffer, int32_t size, int32_t* count) = 0;                    // 1
  virtual fwResult Write(const void* buffer, int32_t size, int32_t* count) = 0;             // 2
  virtual fwResult GetSize(int32_t* size) = 0;                                              // 3
  virtual fwResult Seek(int32_t origin, int32_t offset) = 0;                                // 4
  virtual fwResult Tell(int32_t* position) = 0;                                             // 5
  virtual fwResult Close() = 0;                                                             // 6
  virtual fwResult Control(uintptr_t value) = 0;                                            // 7
  virtual fwResult GetAttribute(const char* path, int32_t id, void* out) = 0;               // 8
  virtual fwResult SetAttribute(const char* path, int32_t id, const char* key, const char* text) = 0;  // 9
  virtual void Reserved10() {}                                                              // 10
  virtual ~IStorageStream() = default;                                                      // 11
};

// A volume: the first path component after "wps:/".
class IStorageVolume {
 public:
  virtual void AddCachedBytes(int32_t count) { (void)count; }                               // 0
  virtual void RemoveCachedBytes(int32_t count) { (void)count; }                            // 1
  virtual IStorageStream* Open(const char* path, uint32_t mode) = 0;                         // 2
  virtual fwResult Read(IStorageStream* s, void* buffer, int32_t size, int32_t* count) = 0;  // 3
  virtual fwResult Write(IStorageStream* s, const void* buffer, int32_t size, int32_t* count) = 0;  // 4
  virtual fwResult GetSize(IStorageStream* s, int32_t* size) = 0;                            // 5
  virtual fwResult Seek(IStorageStream* s, int32_t origin, int32_t offset) = 0;              // 6
  virtual fwResult Tell(IStorageStream* s, int32_t* position) = 0;                           // 7
  virtual fwResult Close(IStorageStream* s) = 0;                                             // 8
  virtual fwResult StreamControl(IStorageStream* s, uintptr_t value) = 0;                    // 9
  virtual fwResult CreateDirectory(const char* path) = 0;                                    // 10
  virtual fwResult Delete(const char* path, int32_t force) = 0;                              // 11
  virtual fwResult SetFileValue(const char* path, int32_t value) = 0;                        // 12
  virtual fwResult GetInfo(const char* path, int32_t id, void* out) = 0;                     // 13
  virtual fwResult SetInfo(const char* path, int32_t id, const char* key, const char* text) = 0;  // 14
  virtual fwResult GetEntryCount(const char* path, int32_t* count) = 0;                      // 15
  // Operations on a path (and a word) and on two paths that the storage
  // passes to a plug-in store without interpreting them; the system-folder
  // volumes answer ST_E_NOT_SUPPORTED.
  virtual fwResult PathControl(const char* path, uintptr_t value) = 0;                       // 16
  virtual fwResult TwoPathControl(const char* path, const char* second) = 0;                 // 17
  virtual fwResult Exists(const char* path) = 0;                                             // 18
  virtual fwResult Reserved19() = 0;                                                         // 19
  virtual const char* GetName() = 0;                                                         // 20
  virtual uintptr_t Reserved21() = 0;                                                        // 21
  virtual int32_t ReleaseAllMemory() { return 0; }                                           // 22
  virtual void ReleaseMemory(int32_t percent, int32_t flag) { (void)percent; (void)flag; }   // 23
  virtual void ResetUsage() = 0;                                                             // 24
  virtual void Purge(int32_t index) = 0;                                                     // 25
  virtual void Flush() = 0;                                                                  // 26
  virtual int32_t GetOpenCount() = 0;                                                        // 27
  virtual ~IStorageVolume() = default;                                                       // 28
};

// The contract of every plug-in store registered under "STO:Store:" + name.
// Handles are pointer-sized words; 0 is no handle.
class IStore : public fwRefObject {
 public:
  virtual fwResult Open(uintptr_t* handle, const char* path, uint32_t mode) = 0;              // 6
  virtual fwResult Read(uintptr_t handle, void* buffer, int32_t size, int32_t* count) = 0;     // 7
  virtual fwResult Write(uintptr_t handle, const void* buffer, int32_t size, int32_t* count) = 0;  // 8
  virtual fwResult GetSize(uintptr_t handle, int32_t* size) = 0;                              // 9
  virtual fwResult Seek(uintptr_t handle, int32_t origin, int32_t offset) = 0;                // 10
  virtual fwResult Tell(uintptr_t handle, int32_t* position) = 0;                             // 11
  virtual fwResult Close(uintptr_t handle) = 0;                                               // 12
  virtual fwResult CreateDirectory(const char* path) = 0;                                     // 13
  virtual fwResult Delete(const char* path) = 0;                                              // 14
  virtual fwResult GetInfo(const char* path, int32_t id, void* out) = 0;                      // 15
  virtual fwResult SetInfo(const char* path, int32_t id, const char* text) = 0;               // 16
  virtual fwResult GetEntryCount(const char* path, int32_t* count) = 0;                       // 17
  // The volume's PathControl and TwoPathControl, and StreamControl below.
  virtual fwResult PathControl(const char* path, uintptr_t value) = 0;                        // 18
  virtual fwResult TwoPathControl(const char* path, const char* second) = 0;                  // 19
  virtual fwResult Reserved20() = 0;                                                          // 20
  virtual fwResult Reserved21() = 0;                                                          // 21
  virtual fwResult HandleControl(uintptr_t handle, uintptr_t value) = 0;                      // 22
};

// CLSID_STORAGE_OBJECT: a small object.
class IStorageObject : public fwObject {
 public:
  virtual fwResult Reserved6() = 0;  // 6
};

// CLSID_STORAGE_SERVICE: listeners, flushing, generations.
class IStorageService : public fwObject {
 public:
  virtual fwResult AddListener(stListenerFn function, void* context) = 0;  // 6
  virtual fwResult FlushAll() = 0;                                         // 7
  virtual fwResult Flush(const char* path) = 0;                            // 8
  virtual fwResult BeginGeneration() = 0;                                  // 9
  virtual fwResult EndGeneration() = 0;                                    // 10
};

// The argument of PathControl on a directory path of a system-folder
// volume ("wps://cache/SAVEFILE0/"): each file name directly in that
// directory is handed to `each`, once.
struct stFileListing {
  void (*each)(void* context, const char* name);
  void* context;
};

// CLSID_STORAGE: operations on whole "wps:/" paths.
class IStorage : public fwObject {
 public:
  virtual fwResult CreateDirectory(const char* path) = 0;                                         // 6
  virtual fwResult Delete(const char* path, int32_t force) = 0;                                   // 7
  virtual fwResult GetInfo(const char* path, int32_t id, void* out) = 0;                          // 8
  virtual fwResult SetInfo(const char* path, int32_t id, const char* key, const char* text) = 0;  // 9
  virtual fwResult GetEntryCount(const char* path, int32_t* count) = 0;                           // 10
  // The volume's PathControl; TwoPathControl goes to the second path's volume.
  virtual fwResult PathControl(const char* path, uintptr_t argument) = 0;                         // 11
  virtual fwResult TwoPathControl(const char* first, const char* second) = 0;                     // 12
  virtual fwResult SetFileValue(const char* path, int32_t value) = 0;                             // 13
  virtual fwResult Exists(const char* path) = 0;                                                  // 14
  virtual fwResult RequestPurge(int32_t enable, stPurgeCallback callback, void* context) = 0;     // 15
};

// Entry functions of the storage and large-file store components.
int st_ComponentEntry(fwInitBlock* init);
int hs_ComponentEntry(fwInitBlock* init);
