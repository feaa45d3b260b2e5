// Volumes and streams: the system-folder volumes on the storage tree, with
// their quota, memory budget and purge timer, and the volumes that hand a
// first path component to a plug-in store registered under "STO:Store:".
#pragma once

#include <cstdint>

#include "storage/stStorage.h"
#include "storage/stTree.h"

class stFileTable;
class stTimer;
class stLocalVolume;

constexpr int32_t kStDefaultQuota = 153600;
constexpr int32_t kStDefaultCacheQuota = 10485760;
constexpr int32_t kStMinimumQuota = 10240;
constexpr int32_t kStQuotaUnit = 40960;
constexpr uint32_t kStPurgeDelayMs = 200;

// What a system-folder volume asks of the volume manager that made it.
class stVolumeOwner {
 public:
  // The table file, which keeps each volume's usage.
  virtual stFileTable* StoreTable() const = 0;
  // "" or the settings' root followed by "/": the store lies below it.
  virtual const char* StoreRoot() const = 0;
  // A purge of the whole store waits for the last stream to close.
  virtual bool PurgePending() const = 0;
  virtual void PurgeAll() = 0;
  // An error (code 0: a stored usage below 0), a flush error for listeners.
  virtual void Failed(uint32_t code) = 0;

 protected:
  ~stVolumeOwner() = default;
};

// The stream operations a volume passes on to the stream itself (a null
// stream is ST_E_NO_STREAM); opening and closing stay each volume's own.
class stStreamVolume : public IStorageVolume {
 public:
  fwResult Read(IStorageStream* s, void* buffer, int32_t size, int32_t* count) override;
  fwResult Write(IStorageStream* s, const void* buffer, int32_t size, int32_t* count) override;
  fwResult GetSize(IStorageStream* s, int32_t* size) override;
  fwResult Seek(IStorageStream* s, int32_t origin, int32_t offset) override;
  fwResult Tell(IStorageStream* s, int32_t* position) override;
};

class stLocalStream : public IStorageStream {
 public:
  explicit stLocalStream(stLocalVolume* volume) : m_volume(volume) {}
  fwResult Open(const char* path, uint32_t mode) override;
  fwResult Read(void* buffer, int32_t size, int32_t* count) override;
  fwResult Write(const void* buffer, int32_t size, int32_t* count) override;
  fwResult GetSize(int32_t* size) override;
  fwResult Seek(int32_t origin, int32_t offset) override;
  fwResult Tell(int32_t* position) override;
  fwResult Close() override;
  fwResult Control(uintptr_t value) override;
  fwResult GetAttribute(const char* path, int32_t id, void* out) override;
  fwResult SetAttribute(const char* path, int32_t id, const char* key, const char* text) override;

 private:
  stFileContent* Content() const;
  stLocalVolume* m_volume;
  stFileNode* m_node = nullptr;
  stPosition m_position;
};

class stLocalVolume : public stStreamVolume {
 public:
  stLocalVolume(const char* path, stVolumeOwner* owner);
  ~stLocalVolume() override;

  void AddCachedBytes(int32_t count) override;
  void RemoveCachedBytes(int32_t count) override;
  IStorageStream* Open(const char* path, uint32_t mode) override;
  // Refuses a write that would take the volume over its quota and counts
  // what the file grows by.
  fwResult Write(IStorageStream* s, const void* buffer, int32_t size, int32_t* count) override;
  fwResult Close(IStorageStream* s) override;
  fwResult StreamControl(IStorageStream* s, uintptr_t value) override;
  fwResult CreateDirectory(const char* path) override;
  fwResult Delete(const char* path, int32_t force) override;
  fwResult SetFileValue(const char* path, int32_t value) override;
  fwResult GetInfo(const char* path, int32_t id, void* out) override;
  fwResult SetInfo(const char* path, int32_t id, const char* key, const char* text) override;
  fwResult GetEntryCount(const char* path, int32_t* count) override;
  fwResult PathControl(const char* path, uintptr_t value) override;
  fwResult TwoPathControl(const char* path, const char* second) override;
  fwResult Exists(const char* path) override;
  fwResult Reserved19() override;
  const char* GetName() override { return m_name; }
  uintptr_t Reserved21() override { return 0; }
  int32_t ReleaseAllMemory() override;
  void ReleaseMemory(int32_t percent, int32_t flag) override;
  void ResetUsage() override { m_used = 0; }
  void Purge(int32_t index) override;
  void Flush() override;
  int32_t GetOpenCount() override { return m_openCount; }

  int32_t Cached() const { return m_cached; }
  stVolumeCache* Cache() const { return m_cache; }
  bool CloseTimerRunning() const { return m_closeTimer != nullptr; }

 private:
  // The part of the path from the volume's name on; null when the name does
  // not occur in it.
  const char* FromName(const char* path) const;
  stFileNode* FindFileNode(const char* path);
  void ReadQuota();
  void WriteQuota();
  void StoreUsed();
  static void OnCloseTimer(void* self);
  // A file of the volume changed: a new change stamp (ST_INFO_CHANGE_STAMP).
  void Changed();

  stVolumeOwner* m_owner;
  char* m_name = nullptr;
  char m_key[30] = {};
  int32_t m_quota = 0;
  // The quota as configured: what the settings keep. m_quota is this value
  // rounded to whole quota units.
  int32_t m_configured = 0;
  int32_t m_used = 0;
  int32_t m_percent = 70;
  int32_t m_budget = 0;
  stVolumeCache* m_cache = nullptr;
  int32_t m_cached = 0;
  int32_t m_openCount = 0;
  stTimer* m_closeTimer = nullptr;
  uint32_t m_changeStamp = 0;
};

class stPluginVolume;

class stPluginStream : public IStorageStream {
 public:
  stPluginStream(stPluginVolume* volume, IStore* store);
  ~stPluginStream() override;
  fwResult Open(const char* path, uint32_t mode) override;
  fwResult Read(void* buffer, int32_t size, int32_t* count) override;
  fwResult Write(const void* buffer, int32_t size, int32_t* count) override;
  fwResult GetSize(int32_t* size) override;
  fwResult Seek(int32_t origin, int32_t offset) override;
  fwResult Tell(int32_t* position) override;
  fwResult Close() override;
  fwResult Control(uintptr_t value) override;
  fwResult GetAttribute(const char* path, int32_t id, void* out) override;
  fwResult SetAttribute(const char* path, int32_t id, const char* key, const char* text) override;

 private:
  [[maybe_unused]] stPluginVolume* m_volume;
  IStore* m_store;
  uintptr_t m_handle = 0;
};

class stPluginVolume : public stStreamVolume {
 public:
  explicit stPluginVolume(const char* path);
  ~stPluginVolume() override;

  IStorageStream* Open(const char* path, uint32_t mode) override;
  fwResult Close(IStorageStream* s) override;
  fwResult StreamControl(IStorageStream* s, uintptr_t value) override;
  fwResult CreateDirectory(const char* path) override;
  fwResult Delete(const char* path, int32_t force) override;
  fwResult SetFileValue(const char* path, int32_t value) override;
  fwResult GetInfo(const char* path, int32_t id, void* out) override;
  fwResult SetInfo(const char* path, int32_t id, const char* key, const char* text) override;
  fwResult GetEntryCount(const char* path, int32_t* count) override;
  fwResult PathControl(const char* path, uintptr_t value) override;
  fwResult TwoPathControl(const char* path, const char* second) override;
  fwResult Exists(const char* path) override;
  fwResult Reserved19() override;
  const char* GetName() override { return m_name; }
  uintptr_t Reserved21() override { return 0; }
  int32_t ReleaseAllMemory() override { return 0; }
  void ReleaseMemory(int32_t, int32_t) override {}
  void ResetUsage() override {}
  void Purge(int32_t) override {}
  void Flush() override {}
  int32_t GetOpenCount() override { return 0; }

 private:
  IStore* m_store = nullptr;
  char* m_name = nullptr;
};
