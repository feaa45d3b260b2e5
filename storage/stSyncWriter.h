// The sync writer: records with unsaved data register here and are written
// all at once by a flush, or a few kilobytes at a time through Tick and
// RunSteps. It keeps the table file's state byte: 1 ("being written") from
// the first change of any store file on, 0 again once a complete flush has
// saved everything, so that a run interrupted in between is detected at the
// next start and the store is wiped rather than served torn.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"

class IStorageProgress;
class stNodeRecord;
class stNodeFile;
class stDirFile;
class stTimer;

// The sync-timer object: a timer that the writer creates and that nothing
// starts, with its interval and timing words.
struct stSyncTimer {
  uint32_t word = 0;
  stTimer* timer = nullptr;
  uint32_t interval = 360;
  void* pointer = nullptr;
  uint32_t word2 = 0;
  uint32_t timing[5] = {};  // start, end, elapsed, total, count
};

class stSyncWriter {
 public:
  static stSyncWriter* GetInstance();
  static stSyncWriter* PeekInstance();
  static void DestroyInstance();

  // The list of the record's queue (background for a non-zero queue,
  // flush-only else); appended when add is set and it is not in it yet.
  fwList* Track(stNodeRecord* record, bool add);
  void Untrack(stNodeRecord* record);
  void MoveBetweenLists(stNodeRecord* record, uint32_t queue);
  void AddToCloseList(stDirFile* file);
  void RemoveFromCloseList(stDirFile* file);
  int32_t PendingBytes(const char* volume, bool includeFlushOnly);
  // 1, or 0 when a record's write failed.
  int FlushAll(IStorageProgress* progress, const char* volume);
  int32_t WriteStep(int final);
  int32_t Tick(uintptr_t argument);
  int32_t RunSteps(int32_t bytes);

  // Called before any store file is changed: records state 1 in the table
  // file (once per batch).
  void MarkWriting();
  // A store file that a deletion made unused: it goes with the next flush,
  // together with the directories that no longer list it, so that a run
  // that ends before then leaves the store as it was.
  void DeleteLater(const char* storeFileName);
  uint32_t PendingDeletes() const { return m_deletes.GetCount(); }

  // The open-file lists: node files holding a read or write handle, oldest
  // first.
  fwList& ReadHandles() { return m_readHandles; }
  fwList& WriteHandles() { return m_writeHandles; }
  // A buffer of at least `size` bytes for copying content into a store file
  // (its own, so that loading cache blocks meanwhile cannot overwrite it).
  uint8_t* CopyBuffer(uint32_t size);

  fwList& FlushOnlyList() { return m_flushOnly; }
  fwList& BackgroundList() { return m_background; }
  fwList& CloseList() { return m_closeList; }
  stSyncTimer& SyncTimer() { return m_syncTimer; }
  uint32_t UseSyncTimer() const { return m_useSyncTimer; }
  bool StepActive() const { return m_stepActive != 0; }

 private:
  stSyncWriter();
  ~stSyncWriter();
  void Init();
  int FlushList(fwList* list, IStorageProgress* progress, const char* volume);
  void RunDeletes();

  fwList m_flushOnly;
  fwList m_background;
  fwList m_closeList;
  fwList m_deletes;  // engine-heap store file names
  stSyncTimer m_syncTimer;
  fwList m_readHandles;
  fwList m_writeHandles;
  uint8_t m_stepActive = 0;
  uint32_t m_word = 0;
  uint32_t m_useSyncTimer = 1;
  uint8_t* m_copy = nullptr;
  uint32_t m_copySize = 0;
};

// Creates root "Storage/" and its twenty numbered folders (failures ignored).
void st_CreateStoreFolders(const char* root);
