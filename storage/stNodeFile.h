// Node files: the ".dir" and ".dat" store files that back the directories
// and files of the storage tree, and their byte layout. Their platform
// handles are kept by stStoreHandles (at most ten open for reading and ten
// for writing, a deferred close of 1080 ms).
//
// Record header (little-endian): header size H (2), node id (4), name hash
// (4), name length L (2), name and NUL (L + 1), flag byte (1).
// ".dir": header, subdirectory count S (2), S x {id, hash}, file count F (2),
//         F x {id, hash}, chunk-hash check (4) over bytes 0..H-1.
// ".dat": header, content size D (4), average check (4) over bytes 0..H-1,
//         attribute list (framed, 31 bytes), D content bytes, then the named
//         attribute list (framed) when it has items.
#pragma once

#include "framework/fwMemory.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "storage/stStoreHandles.h"

class IFile;
class IStorageStream;
class IStorageVolume;
class stAttributeList;
class stNamedAttributeList;
class stDirFile;
class stFileTable;

constexpr uint32_t kStCheckSize = 4;
constexpr uint32_t kStAttributeBlock = 31;

// What the node files, and the records above them, ask of the storage
// above: the volume manager registers itself as the host when it starts.
class stStoreHost {
 public:
  // "" or the settings' root followed by "/": the store lies below it.
  virtual const char* StoreRoot() const = 0;
  virtual stFileTable* StoreTable() const = 0;
  // A flush is running: it checked the free space for all it writes.
  virtual bool Flushing() const = 0;
  // A store file found too little free space: the store is disabled.
  virtual void OutOfSpace() = 0;
  // A store file could not be written (code 0): a flush error.
  virtual void Failed(uint32_t code) = 0;
  // The volume of a path, through which a file's content is read.
  virtual IStorageVolume* FindVolume(const char* path) = 0;

 protected:
  ~stStoreHost() = default;
};
void st_SetStoreHost(stStoreHost* host);
stStoreHost* st_StoreHost();

// What the node files leave to the sync writer, which registers itself.
class stStoreChanges {
 public:
  // A store file is about to change: the table says "being written".
  virtual void BeforeChange() = 0;
  // A data file is about to be written (BeforeChange included), and one is
  // written whole: the table's journal records both. False when the first
  // cannot be recorded; the file is not written then.
  virtual bool BeginWrite(const char* storeName) = 0;
  virtual void EndWrite(const char* storeName) = 0;
  // The directory file is saved and closed by the next flush.
  virtual void DirectoryChanged(stDirFile* file) = 0;
  virtual void DirectoryGone(stDirFile* file) = 0;
  // The store file is deleted by the next flush.
  virtual void DeleteLater(const char* storeFileName) = 0;
  // A buffer of at least `size` bytes for copying content into a store
  // file (not the tree's scratch buffer, which loading blocks may reuse).
  virtual uint8_t* CopyBuffer(uint32_t size) = 0;

 protected:
  ~stStoreChanges() = default;
};
void st_SetStoreChanges(stStoreChanges* changes);
stStoreChanges* st_StoreChanges();

// A store file of the private store. Node files are reference counted: the
// record that owns one holds a reference, and so does a directory entry
// whose child is loaded; the last Release destroys it.
class stNodeFile : public fwRefCounted<IBase> {
 public:
  stNodeFile(stNodeFile* parent, uint32_t id, const char* name);
  ~stNodeFile() override;
  stNodeFile(const stNodeFile&) = delete;
  stNodeFile& operator=(const stNodeFile&) = delete;
  virtual uint32_t HeaderSize() = 0;
  virtual uint32_t CheckSize() { return kStCheckSize; }
  virtual int WriteHeader(uint8_t* buffer, uint32_t size) = 0;
  virtual int WriteCheck(const uint8_t* buffer, uint32_t size, uint8_t* out, uint32_t outSize) = 0;
  virtual int Parse(const uint8_t* buffer, uint32_t length) = 0;
  virtual uint32_t Kind() const = 0;  // 0 directory, 1 file

  // The store file's name from the id: root "Storage/" (id % 20) "/" hex id
  // ".dir" or ".dat".
  int SetStoreFileName();
  // That name for any node (kind 0 directory, 1 file), on the engine heap;
  // null for another kind or without memory.
  static char* StoreFileName(uint32_t id, uint32_t kind);
  const char* StoreName() const { return m_storeName; }
  // The data file's content is written whole and its handle closed.
  void WrittenWhole();
  // The node was just made under a fresh id, so its store file does not
  // exist yet: reading it finds nothing without asking the platform, and
  // the first write makes it anew (a file that an earlier run left under
  // that id is not read, and is replaced). Ends once the file is made.
  void MarkStoreFileFresh() { m_storeFileFresh = true; }
  int OpenRead();
  // A failure to open is reported to the host (Failed(0)).
  int OpenWrite();
  int CloseRead() { return m_handles.CloseRead(); }
  // Mode 1 defers the close by 1080 ms; any other mode closes now.
  int CloseWrite(int mode) { return m_handles.CloseWrite(mode); }
  // Closes both handles and deletes the store file; unless `now`, the file
  // goes with the next flush (stStoreChanges::DeleteLater).
  int DeleteStoreFile(bool now = true);
  // Writes header and check at the start of the store file.
  int Save();
  virtual int Load() = 0;
  // Header and check into the buffer (HeaderSize + CheckSize bytes).
  uint32_t SerializeTo(uint8_t* buffer, uint32_t capacity);
  // Replaces the name (a copy; length and hash recomputed).
  int SetName(const char* name);

  uint32_t Id() const { return m_id; }
  uint32_t Hash() const { return m_hash; }
  const char* Name() const { return m_name; }
  uint8_t Flag() const { return m_flag; }
  void SetFlag(uint8_t flag) { m_flag = flag; }
  stNodeFile* Parent() const { return m_parent; }
  uint16_t Depth() const { return m_depth; }
  IFile* ReadHandle() const { return m_handles.Read(); }
  IFile* WriteHandle() const { return m_handles.Write(); }

 protected:
  int WriteRecordHeader(uint8_t* buffer, uint32_t size, uint32_t* cursor);
  // The common record header as read from a store file; kept apart until
  // the whole record has parsed, so that a cut or damaged record changes
  // nothing.
  struct RecordHeader {
    uint16_t headerSize = 0;
    uint32_t id = 0;
    uint32_t hash = 0;
    uint16_t nameLength = 0;
    char* name = nullptr;  // heap copy, owned until taken over
    uint8_t flag = 0;
    ~RecordHeader() { fw_Free(name); }
  };
  int ParseRecordHeader(const uint8_t* buffer, uint32_t length, uint32_t* cursor, RecordHeader* header);
  void TakeRecordHeader(RecordHeader* header);

  uint16_t m_headerSize = 0;
  uint32_t m_id;
  uint32_t m_hash = 0;
  uint16_t m_nameLength = 0;
  char* m_name = nullptr;
  uint8_t m_flag = 0;
  stStoreHandles m_handles;
  char* m_storeName = nullptr;
  bool m_storeFileFresh = false;
  stNodeFile* m_parent;
  uint16_t m_depth = 0;
};

struct stDirEntry {
  uint32_t id;
  uint32_t hash;
  uint32_t kind;           // 0 subdirectory, 1 file
  stNodeFile* child;       // a reference is held while linked
};

// The entries of one kind in their file order, with an index by id, so
// that a directory of thousands of entries is not walked to add, find or
// reach one. Holds the pointers only; the directory file owns the entries.
class stDirEntries {
 public:
  using Order = std::vector<stDirEntry*>;
  Order::const_iterator begin() const { return m_order.begin(); }
  Order::const_iterator end() const { return m_order.end(); }
  uint32_t GetCount() const { return uint32_t(m_order.size()); }
  stDirEntry* At(uint32_t index) const { return index < m_order.size() ? m_order[index] : nullptr; }
  // The first entry of that id in file order, or null.
  stDirEntry* Find(uint32_t id) const;
  // Appends; false (and nothing changed) when no memory was left.
  bool AddTail(stDirEntry* e);
  void Remove(stDirEntry* e);
  void Clear();
  void Swap(stDirEntries& other);

 private:
  Order m_order;
  std::unordered_map<uint32_t, stDirEntry*> m_first;
  bool m_sharedIds = false;  // two entries have had one id
};

class stDirFile : public stNodeFile {
 public:
  stDirFile(stNodeFile* parent, uint32_t id, const char* name);
  ~stDirFile() override;
  uint32_t HeaderSize() override;
  int WriteHeader(uint8_t* buffer, uint32_t size) override;
  int WriteCheck(const uint8_t* buffer, uint32_t size, uint8_t* out, uint32_t outSize) override;
  int Parse(const uint8_t* buffer, uint32_t length) override;
  uint32_t Kind() const override { return 0; }
  // Reads the store file, unless the directory is already current in
  // memory (loaded before, or made new in this run): its entries may hold
  // changes that are not saved yet.
  int Load() override;

  int AddEntry(uint32_t kind, uint32_t id, uint32_t hash);
  void RemoveEntry(stNodeFile* child);
  // Removes the entry of that kind and id (one whose node could not be made).
  void RemoveEntry(uint32_t kind, uint32_t id);
  stDirEntry* FindEntry(uint32_t kind, uint32_t id);
  stDirEntry* EntryAt(uint32_t kind, uint32_t index);
  uint16_t Count(uint32_t kind) const { return kind == 0 ? m_subdirCount : m_fileCount; }
  // Links a child node file to the entry (holding a reference to it,
  // releasing the one it held before).
  void Link(stDirEntry* entry, stNodeFile* child);
  void MarkCurrent() { m_current = true; }

 private:
  using EntryList = stDirEntries;
  static void ClearEntries(EntryList* list);
  void Unlink(EntryList* list, stDirEntry* entry);
  EntryList* ListOf(uint32_t kind) { return kind == 0 ? &m_subdirs : &m_files; }
  uint16_t m_subdirCount = 0;
  EntryList m_subdirs;
  uint16_t m_fileCount = 0;
  EntryList m_files;
  uint8_t m_check[4] = {};
  bool m_current = false;
};

class stDataFile : public stNodeFile {
 public:
  stDataFile(stNodeFile* parent, uint32_t id, const char* name);
  ~stDataFile() override;
  uint32_t HeaderSize() override;
  int WriteHeader(uint8_t* buffer, uint32_t size) override;
  int WriteCheck(const uint8_t* buffer, uint32_t size, uint8_t* out, uint32_t outSize) override;
  int Parse(const uint8_t* buffer, uint32_t length) override;
  uint32_t Kind() const override { return 1; }
  int Load() override;

  // count: in the buffer's size, out the bytes read.
  int ReadContent(int32_t offset, uint8_t* buffer, int32_t* count);
  // Hands over the 31-byte attribute block (engine heap; the caller frees it).
  int ReadAttributeBlock(uint8_t** block, uint32_t* length);
  int ReadNamedList(uint8_t** bytes, uint32_t* length);
  // Copies count content bytes from offset out of the file's content into
  // the store file; with an attribute list the header, check and list are
  // written from the start of the store file first. The content bytes
  // written, 0 on failure.
  int32_t WriteData(int32_t offset, int32_t count, stAttributeList* attributes);
  int32_t WriteNamedList(stNamedAttributeList* list, int32_t contentSize);
  int32_t ComputeContentSize();
  // "cache/a/b": the names of the ancestors below the root and its own.
  const char* FullPath();
  void FreeFullPath();
  int32_t ContentSize() const { return m_contentSize; }
  int32_t StoreFileLength();

 private:
  void FreeCaches();
  int32_t m_contentSize = 0;
  uint8_t m_check[4] = {};
  char* m_fullPath = nullptr;
  uint8_t* m_attrBlock = nullptr;
  uint32_t m_attrLength = 0;
  uint8_t* m_tail = nullptr;
  uint32_t m_tailLength = 0;
  // While WriteData serialises the header: its stream on the content, so
  // the content size is measured without opening another.
  IStorageStream* m_measure = nullptr;
};
