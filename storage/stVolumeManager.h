// The volume manager finds and creates the volumes of "wps:/" paths, owns
// the table file, flushes, purges and reacts to low memory; the event
// notifier keeps the listeners and the purge callbacks.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "storage/stStorage.h"

class stFileTable;

class stStorageEvents {
 public:
  static stStorageEvents* GetInstance();
  static stStorageEvents* PeekInstance();
  static void DestroyInstance();

  fwResult AddListener(stListenerFn function, void* context);
  void AddPurgeCallback(stPurgeCallback function, void* context);
  void Notify(uint32_t code, uint32_t first, uint32_t second);
  void CallPurgeCallbacks();
  uint32_t ListenerCount() const { return m_listeners.GetCount(); }
  uint32_t PurgeCallbackCount() const { return m_purges.GetCount(); }

 private:
  struct Entry {
    void* function;
    void* context;
  };
  stStorageEvents() = default;
  ~stStorageEvents();
  fwList m_listeners;
  fwList m_purges;
};

class stVolumeManager final : public IStorageProgress {
 public:
  static stVolumeManager* GetInstance();
  static stVolumeManager* PeekInstance();
  static void DestroyInstance();

  IStorageVolume* FindVolume(const char* path);
  IStorageVolume* GetOrCreateVolume(const char* path);
  // Flushes the volume of the path (null: all volumes).
  fwResult Flush(const char* path);
  void PurgeAll();
  fwResult RequestPurge(int32_t enable, stPurgeCallback callback, void* context);
  static void OnLowMemory(void* context, int code);

  void Progress(uint32_t bytes) override;
  void Finished() override;
  void Failed(uint32_t code) override;

  stFileTable* FileTable() const { return m_table; }
  const char* Root() const { return m_root; }
  uint32_t VolumeCount() const { return m_volumes.GetCount(); }
  IStorageVolume* VolumeAt(uint32_t i) { return reinterpret_cast<IStorageVolume*>(m_volumes.GetAt(int32_t(i))); }
  IStorageVolume* CacheVolume() const { return m_cacheVolume; }
  uint32_t PendingBytes() const { return m_pending; }
  uint32_t WrittenBytes() const { return m_written; }
  bool PurgePending() const { return m_purgePending != 0; }
  bool Flushing() const { return m_flushing != 0; }
  bool Disabled() const { return m_disabled != 0; }
  bool NormalEviction() const { return m_normalEviction != 0; }
  void SetDisabled() { m_disabled = 1; }
  // Whether the last start kept the store (false: it was wiped).
  bool KeptStore() const { return m_keptStore; }

 private:
  stVolumeManager();
  ~stVolumeManager();
  void Init();
  void WipeFolders();

  fwList m_volumes;
  stFileTable* m_table = nullptr;
  IStorageVolume* m_cacheVolume = nullptr;
  uint32_t m_pending = 0;
  uint32_t m_written = 0;
  uint8_t m_purgePending = 0;
  uint8_t m_flushing = 0;
  uint8_t m_disabled = 0;
  uint8_t m_normalEviction = 1;
  uint32_t m_failures = 0;  // failures reported since the flush began
  char* m_root = nullptr;
  bool m_keptStore = false;
  bool m_handlerAdded = false;
};

// Tears every storage singleton down in a safe order (tree, volumes and
// table, writer, notifier). The component's named object calls it.
void st_ShutdownStorage();
// Makes sure the named object that ends the storage with its component
// exists.
void st_EnsureLifetime();
