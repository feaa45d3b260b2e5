// The sync writer: records with unsaved data register here and are written
// all at once by a flush, or a few kilobytes at a time through Tick. It
// keeps the table file's state byte: 1 ("being written") from the first
// change of any store file on, 0 again once a complete flush has saved
// everything, so that a run interrupted in between is detected at the next
// start and the store is wiped rather than served torn.
//
// The writer is made by the storage above it once the volume manager has
// decided about the store; it registers itself as the records' write queue
// and as the keeper of the node files' changes.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "framework/fwContainers.h"
#include "storage/stNodeFile.h"
#include "storage/stRecord.h"

class IStorageProgress;

class stSyncWriter final : public stWriteQueue, public stStoreChanges {
 public:
  static stSyncWriter* GetInstance();
  static stSyncWriter* PeekInstance();
  static void DestroyInstance();

  // Whether anything waits for a flush: records, directory files or
  // deletions that no flush has written yet.
  bool HasUnsavedData() const;

  // stWriteQueue: the list of the record's queue (background for a
  // non-zero queue, flush-only else).
  void Track(stNodeRecord* record) override;
  void Untrack(stNodeRecord* record) override;
  void Requeue(stNodeRecord* record, uint32_t from, uint32_t to) override;
  // Queue 1 moves the record from the flush-only list to the background
  // list, 0 the other way; nothing while the source list is empty.
  void MoveBetweenLists(stNodeRecord* record, uint32_t queue);

  // stStoreChanges.
  void BeforeChange() override;
  bool BeginWrite(const char* storeName) override;
  void EndWrite(const char* storeName) override;
  void DirectoryChanged(stDirFile* file) override;
  void DirectoryGone(stDirFile* file) override;
  // A store file that a deletion made unused: it goes with the next flush,
  // together with the directories that no longer list it, so that a run
  // that ends before then leaves the store as it was.
  void DeleteLater(const char* storeFileName) override;
  uint8_t* CopyBuffer(uint32_t size) override;

  int32_t PendingBytes(const char* volume, bool includeFlushOnly);
  // 1, or 0 when a record's write failed.
  int FlushAll(IStorageProgress* progress, const char* volume);
  int32_t WriteStep(int final);
  // Background writing: about 4096 bytes when at least that much is pending.
  int32_t Tick();
  // Every record of both lists leaves them and discards its unsaved data
  // and store file (a purge of the store).
  void DiscardAll();

 private:
  using RecordList = fwTypedList<stNodeRecord>;
  // A list of records in their order, with the set of its members beside
  // it: whether a record is queued is asked at every write, and a walk of
  // the list for it made writing N files cost N squared.
  class QueuedRecords {
   public:
    RecordList::iterator begin() const { return m_list.begin(); }
    RecordList::iterator end() const { return m_list.end(); }
    bool Contains(stNodeRecord* r) const { return m_members.count(r) != 0; }
    void AddTail(stNodeRecord* r);
    void Remove(stNodeRecord* r);
    stNodeRecord* RemoveFirst();
    stNodeRecord* PeekFirst() const { return m_list.PeekFirst(); }
    bool IsEmpty() const { return m_list.IsEmpty(); }
    void RemoveAll();

   private:
    RecordList m_list;
    std::unordered_set<stNodeRecord*> m_members;
  };

  stSyncWriter() = default;
  ~stSyncWriter();
  QueuedRecords& ListOf(uint32_t queue) { return queue ? m_background : m_flushOnly; }
  static int64_t PendingBytes(const QueuedRecords& list, const char* volume);
  static int FlushList(const QueuedRecords& list, IStorageProgress* progress, const char* volume);
  void RunDeletes();

  QueuedRecords m_flushOnly;
  QueuedRecords m_background;
  fwTypedList<stDirFile> m_closeList;
  fwTypedList<char> m_deletes;  // engine-heap store file names
  uint8_t m_stepActive = 0;
  uint8_t* m_copy = nullptr;
  uint32_t m_copySize = 0;
};
