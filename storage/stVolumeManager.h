// The volume manager finds and creates the volumes of "wps:/" paths, owns
// the table file, flushes, purges and reacts to low memory; the event
// notifier keeps the listeners and the purge callbacks. The manager is the
// top of the storage: the units below it (volumes, tree, node files) report
// to it and ask it through the host interfaces they declare, which it
// implements and registers when it starts.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "storage/stNodeFile.h"
#include "storage/stStorage.h"
#include "storage/stTree.h"
#include "storage/stVolume.h"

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

 private:
  template <class Fn>
  struct Entry {
    Fn function;
    void* context;
  };
  template <class Fn>
  static void Clear(fwTypedList<Entry<Fn>>& list);
  stStorageEvents() = default;
  ~stStorageEvents();
  fwTypedList<Entry<stListenerFn>> m_listeners;
  fwTypedList<Entry<stPurgeCallback>> m_purges;
};

class stVolumeManager final : public IStorageProgress,
                              public stStoreHost,
                              public stTreeHost,
                              public stVolumeOwner {
 public:
  static stVolumeManager* GetInstance();
  static stVolumeManager* PeekInstance();
  static void DestroyInstance();

  IStorageVolume* FindVolume(const char* path) override;
  IStorageVolume* GetOrCreateVolume(const char* path);
  // Flushes the volume of the path (null: all volumes).
  fwResult Flush(const char* path);
  void PurgeAll() override;
  fwResult RequestPurge(int32_t enable, stPurgeCallback callback, void* context);
  static void OnLowMemory(void* context, int code);

  // IStorageProgress.
  void Progress(uint32_t bytes) override;
  void Finished() override;
  void Failed(uint32_t code) override;

  // stStoreHost.
  const char* StoreRoot() const override { return m_root; }
  stFileTable* StoreTable() const override { return m_table; }
  bool Flushing() const override { return m_flushing != 0; }
  // STG_EVENT_NO_SPACE, and the store is disabled for the rest of the run.
  void OutOfSpace() override;

  // stTreeHost.
  IStorageVolume* SystemVolume(const char* name, stVolumeCache** cache) override;
  bool NormalEviction() const override { return m_normalEviction != 0; }

  // stVolumeOwner (with the store's root and table above).
  bool PurgePending() const override { return m_purgePending != 0; }

  const fwTypedList<IStorageVolume>& Volumes() const { return m_volumes; }
  uint32_t VolumeCount() const { return m_volumes.GetCount(); }
  IStorageVolume* CacheVolume() const { return m_cacheVolume; }
  bool Disabled() const { return m_disabled != 0; }
  // Whether the last start kept the store (false: it was wiped).
  bool KeptStore() const { return m_keptStore; }

 private:
  stVolumeManager();
  ~stVolumeManager();
  void Init();
  // Keeps what a run that ended while writing left whole (stStoreRepair);
  // false when the store must be wiped instead.
  bool Repair();

  fwTypedList<IStorageVolume> m_volumes;
  stFileTable* m_table = nullptr;
  IStorageVolume* m_cacheVolume = nullptr;
  uint32_t m_pending = 0;
  uint8_t m_purgePending = 0;
  uint8_t m_flushing = 0;
  uint8_t m_disabled = 0;
  uint8_t m_normalEviction = 1;
  uint32_t m_failures = 0;  // failures reported since the flush began
  char* m_root = nullptr;
  bool m_keptStore = false;
  bool m_handlerAdded = false;
};

// Starts the storage where it does not run yet, in the order its parts
// need: the volume manager (which decides about the store on disk), the
// sync writer and the tree. Answers the tree.
stStorageTree* st_StartStorage();
// The storage ends with the component's named objects
// (fw_DestroyComponentObjects("storage")).
