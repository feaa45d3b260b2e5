// Node records: each node of the storage tree persists itself through a
// record that owns its node file, creates, opens, matches and removes it,
// and (for files) keeps the pending write ranges and the attribute lists
// and copies cached content into the ".dat" file in write steps.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"

class IStorageProgress;
class stAttributeList;
class stNamedAttributeList;
class stNodeFile;
class stDirFile;
class stDataFile;
class stNodeRecord;

constexpr int32_t kStBackgroundChunk = 4096;
constexpr int32_t kStFinalChunk = 32768;
constexpr int32_t kStStepIncomplete = -2;

// The unsaved part of a file: ranges {offset, length}.
struct stWriteRanges {
  struct Range {
    int32_t offset;
    int32_t length;
  };
  ~stWriteRanges();
  uint8_t headerCurrent = 0;
  fwTypedList<Range> ranges;
  Range* First() const { return ranges.PeekFirst(); }
};

// Where file records with unsaved data wait to be written: the sync writer
// registers itself when it is made.
class stWriteQueue {
 public:
  // The record holds unsaved data: it joins the list of its queue.
  virtual void Track(stNodeRecord* record) = 0;
  // The record has nothing to write any more (or is discarded).
  virtual void Untrack(stNodeRecord* record) = 0;
  // The record's queue selector changed from `from` to `to`.
  virtual void Requeue(stNodeRecord* record, uint32_t from, uint32_t to) = 0;

 protected:
  ~stWriteQueue() = default;
};
void st_SetWriteQueue(stWriteQueue* queue);
stWriteQueue* st_WriteQueue();

// A record is reference counted (AddRef 24, Release 25, the deleting
// destructor 26): the tree node holds a reference, and so does the sync
// writer while it writes the record.
class stNodeRecord : public fwRefCounted<IBase> {
 public:
  stNodeRecord() = default;
  stNodeRecord(const stNodeRecord&) = delete;
  stNodeRecord& operator=(const stNodeRecord&) = delete;

  virtual int Create(stNodeRecord* parent, uint32_t id, const char* name, uint32_t queue) = 0;  // 0
  virtual int Open(stNodeRecord* parent, uint32_t id, const char* name, uint32_t mode) = 0;     // 1
  virtual int Match(stNodeRecord* parent, uint32_t id, const char* name) = 0;                   // 2
  virtual void Untrack() {}                                                                      // 3
  virtual int ReadContent(int32_t offset, uint8_t* buffer, int32_t* count) { (void)offset; (void)buffer; (void)count; return 0; }  // 4
  virtual int LoadAttributes() { return 0; }                                                     // 5
  virtual int GetName(const char** text) { (void)text; return 0; }                               // 6
  virtual int GetContentSize(int32_t* size) { (void)size; return 0; }                            // 7
  virtual int GetEntry(uint32_t kind, uint32_t index, uint32_t* id, uint32_t* hash) {            // 8
    (void)kind; (void)index; (void)id; (void)hash; return 0;
  }
  virtual int GetEntryCount(uint32_t kind, uint32_t* count) { (void)kind; (void)count; return 0; }  // 9
  virtual void SetAttributeList(stAttributeList* list) { (void)list; }                          // 10
  virtual void SetNamedList(stNamedAttributeList* list) { (void)list; }                         // 11
  virtual stAttributeList* GetAttributeList() { return nullptr; }                               // 12
  virtual stNamedAttributeList* GetNamedList() { return nullptr; }                              // 13
  virtual void SetQueue(uint32_t value) { (void)value; }                                        // 14
  virtual int32_t PendingBytes(const char* volume) { (void)volume; return 0; }                  // 15
  virtual int32_t FirstPendingOffset() { return 0; }                                            // 16
  virtual int FlushAll(IStorageProgress* progress, const char* volume) { (void)progress; (void)volume; return 0; }  // 17
  virtual void AddPendingRange(int32_t length) { (void)length; }                                // 18
  virtual void Discard() = 0;                                                                   // 19
  virtual int AddEntry(uint32_t kind, uint32_t id, uint32_t hash) { (void)kind; (void)id; (void)hash; return 0; }  // 20
  virtual void NoteWrite(int32_t offset, int32_t count) { (void)offset; (void)count; }          // 21
  virtual int Remove() = 0;                                                                     // 22
  uint32_t GetQueue() const { return m_queue; }                                                 // 23

  // Writer interface: one write step; bytes written, 0 or -2.
  virtual int32_t WriteStep(int mode) { (void)mode; return 0; }
  // Whether the record holds changes that are not in its store file yet.
  virtual bool HasUnsavedData() const { return false; }
  virtual stNodeFile* NodeFile() const = 0;
  // Takes back an entry that AddEntry made, for a node that could not be made.
  virtual void RemoveEntry(uint32_t kind, uint32_t id) { (void)kind; (void)id; }

 protected:
  uint32_t m_queue = 1;
};

class stFileRecord : public stNodeRecord {
 public:
  ~stFileRecord() override;
  int Create(stNodeRecord* parent, uint32_t id, const char* name, uint32_t queue) override;
  int Open(stNodeRecord* parent, uint32_t id, const char* name, uint32_t mode) override;
  int Match(stNodeRecord* parent, uint32_t id, const char* name) override;
  void Untrack() override;
  int ReadContent(int32_t offset, uint8_t* buffer, int32_t* count) override;
  int LoadAttributes() override;
  int GetName(const char** text) override;
  int GetContentSize(int32_t* size) override;
  void SetAttributeList(stAttributeList* list) override;
  void SetNamedList(stNamedAttributeList* list) override;
  stAttributeList* GetAttributeList() override { return m_attributes; }
  stNamedAttributeList* GetNamedList() override { return m_named; }
  void SetQueue(uint32_t value) override;
  int32_t PendingBytes(const char* volume) override;
  int32_t FirstPendingOffset() override;
  int FlushAll(IStorageProgress* progress, const char* volume) override;
  void AddPendingRange(int32_t length) override;
  void Discard() override;
  void NoteWrite(int32_t offset, int32_t count) override;
  int Remove() override;
  int32_t WriteStep(int mode) override;
  bool HasUnsavedData() const override { return m_ranges != nullptr; }
  stNodeFile* NodeFile() const override;

  // The name stored in the store file of the file `id` of the directory
  // record `parent`, copied into `out` (cut to its size); 0 when the store
  // file cannot be read. Nothing of this record changes.
  static int ReadStoredName(stNodeRecord* parent, uint32_t id, char* out, size_t size);

  // After a failed Open with mode 0: the store file was read and belongs to
  // a file of another name (so this node is not the one looked for).
  bool OpenFoundOtherName() const { return m_otherName; }

 private:
  // The volume's directory name of the data file (the ancestor of depth 1).
  const char* VolumeName() const;
  void DropRanges();

  stDataFile* m_data = nullptr;
  stWriteRanges* m_ranges = nullptr;
  stAttributeList* m_attributes = nullptr;
  stNamedAttributeList* m_named = nullptr;
  IStorageProgress* m_progress = nullptr;
  bool m_otherName = false;
};

class stDirRecord : public stNodeRecord {
 public:
  ~stDirRecord() override;
  int Create(stNodeRecord* parent, uint32_t id, const char* name, uint32_t queue) override;
  // A null name accepts whatever name the store file holds (a directory
  // listed by its parent is known by id and hash only).
  int Open(stNodeRecord* parent, uint32_t id, const char* name, uint32_t mode) override;
  int Match(stNodeRecord* parent, uint32_t id, const char* name) override;
  int GetEntry(uint32_t kind, uint32_t index, uint32_t* id, uint32_t* hash) override;
  int GetEntryCount(uint32_t kind, uint32_t* count) override;
  void Discard() override;
  int AddEntry(uint32_t kind, uint32_t id, uint32_t hash) override;
  int Remove() override;
  stNodeFile* NodeFile() const override;
  void RemoveEntry(uint32_t kind, uint32_t id) override;

  stDirFile* DirFile() const { return m_dir; }

 private:
  char* m_name = nullptr;
  stDirFile* m_dir = nullptr;
};

// Kind 0 makes a directory record, kind 1 a file record (other kinds: null);
// the new record holds one reference.
stNodeRecord* st_CreateRecord(uint32_t kind);
