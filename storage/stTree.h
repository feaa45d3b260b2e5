// The storage tree: directories and files of the system-folder volumes in
// memory, rooted at the directory "wps" whose children are the volumes' top
// directories. File contents are cached in 500-byte blocks, loaded forty at
// a time, and evicted per volume when memory is short.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwResult.h"
#include "storage/stUtil.h"

class IStorageStream;
class IStorageVolume;
class stNodeRecord;
class stDirNode;
class stFileNode;
class stVolumeCache;
class stAttributeList;
class stNamedAttributeList;

constexpr uint32_t kStBlockSize = 500;
constexpr uint32_t kStPreloadBlocks = 40;
// New blocks that one write fills are allocated together, up to this many
// in one allocation (4000 bytes: a small block of the engine heap).
constexpr uint32_t kStBlockGroup = 8;
constexpr uint32_t kStMaxBlocks = 0xFFFF;  // the block count is 16 bits
constexpr uint32_t kStMaxComponent = 127;
constexpr uint32_t kStMaxDirComponent = 1024;

// What the tree asks of the volumes above it: the volume manager registers
// itself when it starts.
class stTreeHost {
 public:
  // The system-folder volume that answers for a top directory of the tree
  // and its memory cache; null when there is none.
  virtual IStorageVolume* SystemVolume(const char* name, stVolumeCache** cache) = 0;
  // False while the low-memory handler runs: files may then be evicted one
  // generation after their last use instead of three.
  virtual bool NormalEviction() const = 0;

 protected:
  ~stTreeHost() = default;
};
void st_SetTreeHost(stTreeHost* host);

// A stream's position and open mode as the content sees them.
struct stPosition {
  int32_t offset = 0;
  uint32_t mode = 0;
};

class stFileContent {
 public:
  explicit stFileContent(stNodeRecord* record);
  ~stFileContent();
  stFileContent(const stFileContent&) = delete;
  stFileContent& operator=(const stFileContent&) = delete;

  fwResult Read(const stPosition* position, uint8_t* buffer, int32_t size, int32_t* count);
  fwResult Write(const stPosition* position, const uint8_t* buffer, int32_t size, int32_t* count);
  fwResult GetAttribute(int32_t id, void* out);
  fwResult SetAttribute(int32_t id, const char* key, const char* text);

  int32_t Size() const { return int32_t(m_blockCount) * int32_t(kStBlockSize) - int32_t(m_slack); }
  uint16_t BlockCount() const { return m_blockCount; }
  uint16_t Slack() const { return m_slack; }
  uint32_t ResidentCount() const { return m_resident; }
  bool IsResident(uint32_t i) const { return i < m_capacity && m_blocks[i] != nullptr; }
  // Whether block i shares the allocation of an earlier block (a block
  // group made by one write) instead of owning its own.
  bool SharesAllocation(uint32_t i) const { return IsResident(i) && (uintptr_t(m_blocks[i]) & kShared) != 0; }
  uint8_t* GetBlock(uint32_t i);
  // Frees every resident block; answers the bytes released (500 a block).
  uint32_t ReleaseBlocks();
  void SetTarget(IStorageVolume* volume) { m_target = volume; }
  IStorageVolume* Target() const { return m_target; }
  stNodeRecord* Record() const { return m_record; }
  void SetValueByte(uint8_t v) { m_value = v; }
  uint8_t ValueByte() const { return m_value; }
  int32_t AttributeValue(uint32_t id, int32_t fallback);

 private:
  // Block entries: the block's address, with bit 0 set when the block
  // lies inside the allocation of an earlier block of its group (blocks
  // are 500 bytes, so a block inside a group is at an even address).
  // Blocks are only ever freed all together, so a group goes as a whole.
  static constexpr uintptr_t kShared = 1;
  uint8_t* BlockAt(uint32_t i) const {
    return reinterpret_cast<uint8_t*>(uintptr_t(m_blocks[i]) & ~kShared);
  }
  // Frees every resident block; answers how many there were.
  uint32_t FreeAllBlocks();
  bool EnsureLists(bool createDefault);
  // Room in the block array for blocks [0, count); false without memory.
  bool Reserve(uint32_t count);
  bool Store(uint32_t i, uint8_t* block);
  // Makes the blocks [first, first + count) resident past the stored
  // content in one allocation, for a write of the bytes [fillFrom, fillTo)
  // counted from the start of block `first`; every other byte is zero.
  // Null when fewer than two blocks are free to be made (or no memory):
  // the caller then makes one block at a time.
  uint8_t* NewBlocks(uint32_t first, uint32_t count, uint32_t fillFrom, uint32_t fillTo);
  void Preload(uint32_t start, uint32_t count);
  // Makes block i resident. A block past the stored content is new: the
  // bytes [fillFrom, fillTo) the caller is about to write are left as they
  // come, every other byte is zero.
  uint8_t* LoadBlock(uint32_t i, uint32_t fillFrom = 0, uint32_t fillTo = 0);

  uint32_t m_resident = 0;
  uint32_t m_capacity = 4;
  uint8_t** m_blocks;
  uint8_t* m_inline[4] = {};
  stNodeRecord* m_record;
  uint8_t m_value = 0;
  uint16_t m_blockCount = 0;
  uint16_t m_slack = 0;
  IStorageVolume* m_target = nullptr;
};

class stNode {
 public:
  stNode(uint32_t kind, uint32_t id, const char* name, uint32_t hash, stDirNode* parent);
  virtual ~stNode();
  stNode(const stNode&) = delete;
  stNode& operator=(const stNode&) = delete;

  uint32_t Kind() const { return m_kind; }
  uint32_t Id() const { return m_id; }
  uint32_t Hash() const { return m_hash; }
  const char* Name() const { return m_name; }
  // The hash is the name hash of the loaded name (not just the one its
  // directory listed it under).
  bool HashIsOfName() const { return m_name && m_hashOfName; }
  stNodeRecord* Record() const { return m_record; }
  stDirNode* Parent() const { return m_parent; }
  bool SetName(const char* name);

  stNode* m_next = nullptr;  // bucket chain

 protected:
  uint32_t m_kind;
  uint32_t m_id;
  uint32_t m_hash;
  char* m_name = nullptr;
  bool m_hashOfName = false;
  stNodeRecord* m_record = nullptr;
  stDirNode* m_parent;
};

class stDirNode : public stNode {
 public:
  // Builds a directory node and opens (or creates) its record; a node whose
  // directory file loads gets its children.
  static stDirNode* Make(uint32_t id, const char* name, uint32_t hash, stDirNode* parent);
  ~stDirNode() override;

  fwResult RemoveIfEmpty();
  bool IsEmpty();
  void LoadChildren();
  fwResult RemoveSubdirectory(const char* path);

  stFileNode* FindFile(const char* path, bool create, uint32_t mode);
  stDirNode* FindDirectory(const char* path);
  stDirNode* MakeDirectory(const char* path);
  int32_t EntryCount();
  // Calls `each` with the name of every file directly in this directory
  // (names only listed by hash are read from their store files; a file
  // whose name cannot be read is left out). The names are gathered before
  // the first call, so `each` may delete the files.
  void ListFileNames(void (*each)(void* context, const char* name), void* context);
  int Unlink(stNode* node);

 private:
  stDirNode(uint32_t id, const char* name, uint32_t hash, stDirNode* parent);
  stNode* FindInBucket(const char* name, size_t length, uint32_t kind);
  bool LoadNodeName(stNode* node, const char* name);
  stFileNode* CreateFile(const char* name, uint32_t hash, uint32_t mode);
  stDirNode* CreateDirectory(const char* name, uint32_t hash);
  void Append(stNode* node);

  stNode* m_buckets[kStBuckets] = {};
};

class stFileNode : public stNode {
 public:
  // A node without a name (listed by its directory) is opened once a lookup
  // learns its name. A node under a `fresh` id (just taken from the tree)
  // is made new without looking for its store file.
  static stFileNode* Make(uint32_t id, const char* name, uint32_t hash, stDirNode* parent, uint32_t mode,
                          bool fresh = false);
  ~stFileNode() override;

  fwResult Remove(int force);
  bool IsClosed() const { return m_openCount == 0; }
  void OnCreated();
  void OnOpened();
  // Opens the record under a name learnt by a lookup; false when the
  // store file found there belongs to another name.
  bool Resolve(const char* name);

  stFileContent* Content() const { return m_content; }
  uint32_t Generation() const { return m_generation; }
  void SetGeneration(uint32_t g) { m_generation = g; }
  uint16_t OpenCount() const { return m_openCount; }
  void LeaveCache();

 private:
  friend class stStorageTree;
  friend class stVolumeCache;
  stFileNode(uint32_t id, const char* name, uint32_t hash, stDirNode* parent);
  void BuildContent();

  uint32_t m_generation = 0;
  uint16_t m_openCount = 0;
  uint8_t m_deleted = 0;
  IStorageStream* m_writer = nullptr;
  stFileContent* m_content = nullptr;
  stVolumeCache* m_cache = nullptr;
};

class stVolumeCache {
 public:
  explicit stVolumeCache(bool keep) : m_keep(keep ? 1 : 0) {}
  ~stVolumeCache();
  stVolumeCache(const stVolumeCache&) = delete;
  stVolumeCache& operator=(const stVolumeCache&) = delete;

  // Frees at least `bytes` of cached blocks when a purge was requested.
  // Unsaved data is written to its store file first; a victim only loses
  // resident blocks, never its size or its file.
  uint32_t Purge(uint32_t bytes);
  void MarkAllForWriting();
  void Add(stFileNode* node);
  void Remove(stFileNode* node);

  fwTypedList<stFileNode>& Files() { return m_files; }
  bool Keep() const { return m_keep != 0; }
  void SetPurgeRequested(bool v) { m_purgeRequested = v ? 1 : 0; }

 private:
  // The file whose blocks go next, passing over those already tried.
  stFileNode* SelectVictim(const fwTypedList<stFileNode>& tried) const;
  fwTypedList<stFileNode> m_files;
  stFileNode* m_victim = nullptr;
  uint8_t m_keep;
  uint8_t m_purgeRequested = 0;
};

class stStorageTree {
 public:
  // Made on first use (with the sync writer below it), once the volume
  // manager has decided about the store.
  static stStorageTree* GetInstance();
  static stStorageTree* PeekInstance();
  static void DestroyInstance();

  uint8_t* GetScratch(uint32_t minimum);
  stDirNode* Root() const { return m_root; }
  // A fresh node id: never one that this run handed out or found on disk.
  uint32_t NewId() { return m_nextId++; }
  void NoteId(uint32_t id) {
    if (id >= m_nextId) m_nextId = id + 1;
  }
  uint32_t NextId() const { return m_nextId; }
  void CountLoadedBlock() { ++m_loadedBlocks; }
  uint32_t LoadedBlocks() const { return m_loadedBlocks; }
  uint32_t Generation() const { return m_generation; }
  void BeginGeneration();
  void EndGeneration() { m_generationFlag = 0; }

  stFileNode* OpenFileNode(IStorageStream* stream, IStorageVolume* volume, const char* path, uint32_t mode);
  fwResult CloseFileNode(stFileNode* node, IStorageStream* stream);

 private:
  stStorageTree() = default;
  ~stStorageTree();
  void Init();

  stDirNode* m_root = nullptr;
  uint32_t m_loadedBlocks = 0;
  uint32_t m_nextId = 1;  // the root is node 0
  uint32_t m_generation = 0;
  uint8_t m_generationFlag = 0;
  uint8_t* m_scratch = nullptr;
  uint32_t m_scratchSize = 0;
};
