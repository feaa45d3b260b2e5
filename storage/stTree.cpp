/*
 * Keeps the storage's directory tree in memory and caches file contents in blocks. A lookup walks
 * the path one component at a time through hash buckets, and a file listed only by id and hash
 * gets its name and content when a lookup first needs it. Each node has a record that stands for
 * its stored data: reads fill blocks from it on demand, while writes change blocks and report the
 * range to it. The last close of a node asks its volume's cache for a purge, which flushes unsaved
 * files before it drops their blocks.
 */
#include "storage/stTree.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "storage/stNodeFile.h"
#include "storage/stRecord.h"
#include "storage/stStorage.h"
#include "storage/stSyncWriter.h"
#include "storage/stValue.h"

namespace {

stStorageTree* g_tree = nullptr;
stTreeHost* g_host = nullptr;
constexpr uint32_t kScratchSize = kStBlockSize * kStPreloadBlocks;

// Takes a length, so a path component needs no terminator. It must agree with st_NameHash, which
// hashes the names of the nodes searched for. Bytes from 0x80 up count as negative numbers. The
// name "a" gives 0x61 + 1 * 0x1003F = 0x100A0.
uint32_t HashOf(const char* name, size_t length) {
  uint32_t h = 1;
  for (size_t i = 0; i < length; ++i) h = uint32_t(int32_t(int8_t(name[i]))) + h * 0x1003Fu;
  return h;
}

// Splits off the first component: up to the first '/', else the first '\'.
const char* FindSeparator(const char* path) {
  const char* s = std::strchr(path, '/');
  return s ? s : std::strchr(path, '\\');
}

}  // namespace

void st_SetTreeHost(stTreeHost* host) { g_host = host; }

// ---------------------------------------------------------------- stFileContent

stFileContent::stFileContent(stNodeRecord* record) : m_blocks(m_inline), m_record(record) {
  int32_t size = 0;
  if (!record || !record->GetContentSize(&size) || size < 0) size = 0;
  // Keeps the block count within kStMaxBlocks, because the division below rounds down and then
  // adds one.
  if (size > int32_t(kStMaxBlocks * kStBlockSize) - 1) size = int32_t(kStMaxBlocks * kStBlockSize) - 1;
  if (size > 0) {
    // A size that is a multiple of the block size gets a further, empty block: two full blocks
    // give a count of 3 and a slack of a whole block. One block plus 10 bytes gives a count of 2
    // and a slack of the block size less 10.
    m_blockCount = uint16_t(uint32_t(size) / kStBlockSize + 1);
    m_slack = uint16_t(uint32_t(m_blockCount) * kStBlockSize - uint32_t(size));
  }
  bool loaded = size > 0 && record && record->LoadAttributes();
  if (!loaded) EnsureLists(true);
  if (stAttributeList* a = record ? record->GetAttributeList() : nullptr) a->SetInt(4, int32_t(st_Tick()));
}

stFileContent::~stFileContent() {
  // Taken before FreeAllBlocks, which sets m_resident to 0.
  uint32_t bytes = m_resident * kStBlockSize;
  FreeAllBlocks();
  if (m_target && bytes) m_target->RemoveCachedBytes(int32_t(bytes));
  if (m_blocks != m_inline) fw_Free(m_blocks);
}

uint32_t stFileContent::FreeAllBlocks() {
  uint32_t freed = 0;
  for (uint32_t i = 0; i < m_capacity; ++i) {
    if (!m_blocks[i]) continue;
    // The blocks of a group made by NewBlocks lie in one allocation owned by the first of them;
    // the others are only cleared. Freeing a single block of a group would therefore break the
    // rest.
    if (!SharesAllocation(i)) fw_Free(m_blocks[i]);
    m_blocks[i] = nullptr;
    ++freed;
  }
  m_resident = 0;
  return freed;
}

// Looks for lists already in the record, then tries to load them, then makes defaults if allowed,
// installing both lists or neither. GetAttribute and SetAttribute use the attribute list without a
// null test once this has returned true.
bool stFileContent::EnsureLists(bool createDefault) {
  if (!m_record) return false;
  if (m_record->GetAttributeList()) return true;
  if (m_record->LoadAttributes() && m_record->GetAttributeList()) return true;
  if (!createDefault) return false;
  stAttributeList* a = stAttributeList::CreateDefault();
  auto* n = new (std::nothrow) stNamedAttributeList();
  if (!a || !n) {
    delete a;
    delete n;
    return false;
  }
  m_record->SetAttributeList(a);
  m_record->SetNamedList(n);
  return true;
}

int32_t stFileContent::AttributeValue(uint32_t id, int32_t fallback) {
  stAttributeList* a = m_record ? m_record->GetAttributeList() : nullptr;
  int32_t v = fallback;
  if (!a || !a->GetValue(id, &v)) return fallback;
  return v;
}

bool stFileContent::Reserve(uint32_t count) {
  if (count > m_capacity) {
    // Capacity doubles below 128 entries and then grows by 128: from 64, a request for 200 goes to
    // 128 and then to 256.
    uint32_t cap = m_capacity;
    while (cap < count) cap = cap < 128 ? cap * 2 : cap + 128;
    auto** grown = static_cast<uint8_t**>(fw_AllocZero(sizeof(uint8_t*) * cap));
    if (!grown) return false;
    std::memcpy(grown, m_blocks, sizeof(uint8_t*) * m_capacity);
    if (m_blocks != m_inline) fw_Free(m_blocks);
    m_blocks = grown;
    m_capacity = cap;
  }
  return true;
}

// The slot must be empty, since an old pointer would not be freed and the resident count goes up
// regardless. On failure the block still belongs to the caller.
bool stFileContent::Store(uint32_t i, uint8_t* block) {
  if (!Reserve(i + 1)) return false;
  m_blocks[i] = block;
  ++m_resident;
  return true;
}

void stFileContent::Preload(uint32_t start, uint32_t count) {
  stStorageTree* tree = stStorageTree::GetInstance();
  uint8_t* scratch = tree ? tree->GetScratch(count * kStBlockSize) : nullptr;
  if (!scratch || !m_record) return;
  int32_t unread = int32_t(count * kStBlockSize);
  if (!m_record->ReadContent(int32_t(start * kStBlockSize), scratch, &unread)) unread = 0;
  const uint8_t* from = scratch;
  // The signed unread may fall below zero on the last part. With one block and 10 bytes read, the
  // second pass copies 10 bytes, clears the rest of that block and ends the loop. Blocks the read
  // did not reach stay absent.
  for (uint32_t k = 0; k < count && unread >= 1; ++k) {
    tree->CountLoadedBlock();
    auto* block = static_cast<uint8_t*>(fw_Alloc(kStBlockSize));
    if (!block) return;
    uint32_t n = unread < int32_t(kStBlockSize) ? uint32_t(unread) : kStBlockSize;
    std::memcpy(block, from, n);
    if (n < kStBlockSize) std::memset(block + n, 0, kStBlockSize - n);
    if (!Store(start + k, block)) {
      fw_Free(block);
      return;
    }
    if (m_target) m_target->AddCachedBytes(int32_t(kStBlockSize));
    from += kStBlockSize;
    unread -= int32_t(kStBlockSize);
  }
}

// For a block past the end, the caller must write the bytes from fillFrom to fillTo, as only those
// outside that range are cleared. An existing block is cleared whole and then read from the
// record.
uint8_t* stFileContent::LoadBlock(uint32_t i, uint32_t fillFrom, uint32_t fillTo) {
  if (stStorageTree* tree = stStorageTree::PeekInstance()) tree->CountLoadedBlock();
  const bool filled = i >= m_blockCount && fillFrom < fillTo && fillTo <= kStBlockSize;
  auto* block = static_cast<uint8_t*>(filled ? fw_Alloc(kStBlockSize) : fw_AllocZero(kStBlockSize));
  if (!block) return nullptr;
  if (filled) {
    std::memset(block, 0, fillFrom);
    std::memset(block + fillTo, 0, kStBlockSize - fillTo);
  }
  if (!Store(i, block)) {
    fw_Free(block);
    return nullptr;
  }
  if (m_target) m_target->AddCachedBytes(int32_t(kStBlockSize));
  if (m_record && i < m_blockCount) {
    int32_t n = int32_t(kStBlockSize);
    m_record->ReadContent(int32_t(i * kStBlockSize), block, &n);
  }
  return block;
}

// Puts several new blocks into one allocation for Write. The bytes from fillFrom to fillTo stay
// uninitialised, so the caller must write them all. Null comes back when memory runs out, when
// fewer than two slots in a row are free or when the range does not fit them; Write then falls
// back to LoadBlock.
uint8_t* stFileContent::NewBlocks(uint32_t first, uint32_t count, uint32_t fillFrom, uint32_t fillTo) {
  uint32_t free = 0;
  while (free < count && !IsResident(first + free)) ++free;
  count = free;
  if (count < 2 || fillFrom > fillTo || fillTo > count * kStBlockSize) return nullptr;
  stStorageTree* tree = stStorageTree::PeekInstance();
  if (tree) {
    for (uint32_t k = 0; k < count; ++k) tree->CountLoadedBlock();
  }
  const uint32_t bytes = count * kStBlockSize;
  auto* group = static_cast<uint8_t*>(fw_Alloc(bytes));
  if (!group) return nullptr;
  std::memset(group, 0, fillFrom);
  std::memset(group + fillTo, 0, bytes - fillTo);
  // The last block first: the array grows for the whole group at once,
  // so the other blocks are stored without failing.
  auto shared = [group](uint32_t k) {
    // The tag marks a block that must not be freed on its own; the group's first block is stored
    // without it.
    return reinterpret_cast<uint8_t*>(uintptr_t(group + k * kStBlockSize) | kShared);
  };
  if (!Store(first + count - 1, shared(count - 1))) {
    fw_Free(group);
    return nullptr;
  }
  Store(first, group);
  for (uint32_t k = 1; k + 1 < count; ++k) Store(first + k, shared(k));
  if (m_target) m_target->AddCachedBytes(int32_t(bytes));
  return group;
}

uint8_t* stFileContent::GetBlock(uint32_t i) {
  if (IsResident(i)) return BlockAt(i);
  uint32_t start = i / kStPreloadBlocks * kStPreloadBlocks;
  uint32_t count = 0;
  while (count < kStPreloadBlocks && start + count < m_blockCount && !IsResident(start + count)) ++count;
  // The run starts at the beginning of the window around i and ends at the first resident block,
  // so i itself may still be missing afterwards; LoadBlock then fetches it alone.
  if (count) Preload(start, count);
  if (IsResident(i)) return BlockAt(i);
  return LoadBlock(i);
}

// The file size stays as it was, so dropped blocks are read from the record again when needed.
// Unsaved data must be flushed before this call, as Purge does.
uint32_t stFileContent::ReleaseBlocks() {
  uint32_t released = FreeAllBlocks();
  uint32_t bytes = released * kStBlockSize;
  if (m_target && bytes) m_target->RemoveCachedBytes(int32_t(bytes));
  return bytes;
}

fwResult stFileContent::Read(const stPosition* position, uint8_t* buffer, int32_t size, int32_t* count) {
  if (!position || !buffer || !count || size < 1) return ST_FAIL;
  *count = 0;
  // A read refused by the checks below leaves an empty string in the buffer.
  buffer[0] = 0;
  if (!(position->mode & STG_OPEN_READ)) return ST_FAIL;
  int32_t offset = position->offset;
  int32_t fileSize = Size();
  if (offset < 0 || offset >= fileSize) return ST_FAIL;
  uint32_t b = uint32_t(offset) / kStBlockSize;
  if (m_blockCount == 0 || b > uint32_t(m_blockCount) - 1) return ST_FAIL;
  uint32_t o = uint32_t(offset) - b * kStBlockSize;
  int32_t remaining = size;
  for (;;) {
    uint8_t* block = GetBlock(b);
    if (!block) return ST_FAIL;
    bool last = b == uint32_t(m_blockCount) - 1;
    uint32_t avail = last ? kStBlockSize - m_slack - o : kStBlockSize - o;
    // When the used part of the last block ends before o, the unsigned subtraction above wraps, so
    // the result is replaced.
    if (last && kStBlockSize - m_slack < o) avail = 0;
    uint32_t n = uint32_t(remaining) < avail ? uint32_t(remaining) : avail;
    std::memcpy(buffer + *count, block + o, n);
    *count += int32_t(n);
    remaining -= int32_t(n);
    if (last) break;
    ++b;
    o = 0;
    if (remaining <= 0 || b >= m_blockCount) break;
  }
  // The terminator is written only when there is room; a read that fills the buffer has none.
  if (*count < size) buffer[*count] = 0;
  return ST_OK;
}

// Changes cached blocks only and reports the written range to the record. If memory runs out
// midway the result is still ST_OK with a smaller count, so callers must compare the count with
// the size.
fwResult stFileContent::Write(const stPosition* position, const uint8_t* buffer, int32_t size, int32_t* count) {
  if (!position || !buffer || !count || size < 1 || !m_record) return ST_FAIL;
  if (!(position->mode & (STG_OPEN_WRITE | STG_OPEN_APPEND))) return ST_FAIL;
  int32_t offset = position->offset;
  if (offset < 0) return ST_FAIL;
  uint32_t b = uint32_t(offset) / kStBlockSize;
  // A write may start at most in the block just past the end, so no whole block is ever skipped.
  if (b > m_blockCount) return ST_FAIL;
  // The block count is 16 bits wide: refuse a write that would need more.
  if (int64_t(offset) + size > int64_t(kStMaxBlocks) * kStBlockSize - 1) return ST_FAIL;
  *count = 0;
  // The block array grows once for all the blocks this write reaches.
  Reserve(uint32_t((int64_t(offset) + size - 1) / kStBlockSize) + 1);
  uint32_t o = uint32_t(offset) - b * kStBlockSize;
  for (;;) {
    uint32_t left = uint32_t(size - *count);
    uint32_t n = left < kStBlockSize - o ? left : kStBlockSize - o;
    uint8_t* block = IsResident(b) ? BlockAt(b) : nullptr;
    if (!block && b >= m_blockCount) {
      // The new blocks this write fills past the end come in one piece.
      const uint32_t last = uint32_t((int64_t(offset) + size - 1) / kStBlockSize);
      const uint32_t group = last - b + 1 < kStBlockGroup ? last - b + 1 : kStBlockGroup;
      const uint32_t span = group * kStBlockSize - o;
      block = NewBlocks(b, group, o, o + (left < span ? left : span));
    }
    // An existing block is loaded before it is changed, so the bytes around a partial write keep
    // their values.
    if (!block) block = LoadBlock(b, o, o + n);
    if (!block) break;
    if (b == m_blockCount) {
      ++m_blockCount;
      m_slack = uint16_t(kStBlockSize);
    }
    std::memcpy(block + o, buffer + *count, n);
    // Slack shrinks only when the write ends beyond the used part. With 10 bytes used, 3 bytes at
    // o = 4 end at 7 and change nothing; 20 bytes at 4 end at 24 and leave the block size less 24.
    if (b == uint32_t(m_blockCount) - 1 && o + n > kStBlockSize - m_slack) m_slack = uint16_t(kStBlockSize - o - n);
    *count += int32_t(n);
    if (*count >= size) {
      if (stAttributeList* a = m_record->GetAttributeList()) a->SetInt(5, int32_t(st_Tick()));
      m_record->NoteWrite(offset, *count);
      return ST_OK;
    }
    ++b;
    o = 0;
  }
  if (*count > 0) m_record->NoteWrite(offset, *count);
  return *count > 0 ? ST_OK : ST_FAIL;
}

fwResult stFileContent::GetAttribute(int32_t id, void* out) {
  if (!out || !EnsureLists(false)) return ST_FAIL;
  if (id == 8) {
    stNamedAttributeList* named = m_record->GetNamedList();
    // For id 8, out carries the name in and the text out, so the lookup must finish before Get
    // writes to it.
    stValuePair* pair = named ? named->FindByName(static_cast<const char*>(out)) : nullptr;
    if (!pair || !pair->Second().Text()) return ST_FAIL;
    return pair->Second().Get(out) ? ST_OK : ST_FAIL;
  }
  int32_t v = 0;
  if (!m_record->GetAttributeList()->GetValue(uint32_t(id), &v)) return ST_FAIL;
  std::memcpy(out, &v, 4);
  return ST_OK;
}

fwResult stFileContent::SetAttribute(int32_t id, const char* key, const char* text) {
  if (!EnsureLists(true)) return ST_FAIL;
  if (id == 8) {
    stNamedAttributeList* named = m_record->GetNamedList();
    if (!named) {
      named = new (std::nothrow) stNamedAttributeList();
      if (!named) return ST_FAIL;
      m_record->SetNamedList(named);
    }
    named->Set(key, text);
    return ST_OK;
  }
  stAttributeList* a = m_record->GetAttributeList();
  a->SetValue(uint32_t(id), text);
  int32_t v = 0;
  // The value arrives as text and is read back as a number for this test. SelectVictim also passes
  // over files whose attribute 7 is 2.
  if (id == 7 && a->GetValue(7, &v) && v == 2) m_record->SetQueue(0);
  return ST_OK;
}

// ---------------------------------------------------------------- stNode

stNode::stNode(uint32_t kind, uint32_t id, const char* name, uint32_t hash, stDirNode* parent)
    : m_kind(kind), m_id(id), m_hash(name ? st_NameHash(name) : hash), m_parent(parent) {
  if (name) m_name = st_StrDup(name);
  m_hashOfName = name != nullptr;
}

stNode::~stNode() {
  if (m_record) m_record->Release();
  fw_Free(m_name);
}

// The copy is made first, so a failure keeps the old name. m_hash must not change here, because
// Append and Unlink find the node's bucket by it.
bool stNode::SetName(const char* name) {
  char* copy = st_StrDup(name);
  if (!copy) return false;
  fw_Free(m_name);
  m_name = copy;
  // A name read from a store file may come with another hash than its own.
  m_hashOfName = st_NameHash(name) == m_hash;
  return true;
}

// ---------------------------------------------------------------- stDirNode

stDirNode::stDirNode(uint32_t id, const char* name, uint32_t hash, stDirNode* parent)
    : stNode(0, id, name, hash, parent) {}

// Opens the stored directory and loads its children, or creates it when Open fails. Since
// LoadChildren calls this for each subdirectory, the directories below are opened at once, while
// files are only listed by id and hash. A null name is replaced by the one in the directory file.
stDirNode* stDirNode::Make(uint32_t id, const char* name, uint32_t hash, stDirNode* parent) {
  auto* node = new (std::nothrow) stDirNode(id, name, hash, parent);
  if (!node) return nullptr;
  node->m_record = st_CreateRecord(0);
  if (!node->m_record || (name && !node->m_name)) {
    delete node;
    return nullptr;
  }
  stNodeRecord* up = parent ? parent->Record() : nullptr;
  auto* record = static_cast<stDirRecord*>(node->m_record);
  if (record->Open(up, id, name, 0)) {
    if (!node->m_name && record->DirFile() && record->DirFile()->Name()) node->SetName(record->DirFile()->Name());
    node->LoadChildren();
  } else {
    record->Create(up, id, name, 1);
    if (record->DirFile()) record->DirFile()->MarkCurrent();
  }
  return node;
}

stDirNode::~stDirNode() {
  // Children are deleted while this directory's record still exists, as the base destructor
  // releases it only afterwards.
  for (stNode*& head : m_buckets) {
    while (head) {
      stNode* n = head;
      head = n->m_next;
      delete n;
    }
  }
}

void stDirNode::Append(stNode* node) {
  stNode** p = &m_buckets[st_Bucket(node->Hash())];
  while (*p) p = &(*p)->m_next;
  node->m_next = nullptr;
  *p = node;
}

int stDirNode::Unlink(stNode* node) {
  for (stNode** p = &m_buckets[st_Bucket(node->Hash())]; *p; p = &(*p)->m_next) {
    if (*p == node) {
      *p = node->m_next;
      node->m_next = nullptr;
      return 1;
    }
  }
  return 0;
}

void stDirNode::LoadChildren() {
  stStorageTree* tree = stStorageTree::PeekInstance();
  for (uint32_t kind = 0; kind < 2; ++kind) {
    uint32_t count = 0;
    if (!m_record->GetEntryCount(kind, &count)) continue;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t id = 0, hash = 0;
      if (!m_record->GetEntry(kind, i, &id, &hash)) break;
      if (tree) tree->NoteId(id);
      stNode* child = kind == 0 ? static_cast<stNode*>(stDirNode::Make(id, nullptr, hash, this))
                                : static_cast<stNode*>(stFileNode::Make(id, nullptr, hash, this, 0));
      if (child) Append(child);
    }
  }
}

int32_t stDirNode::EntryCount() {
  uint32_t dirs = 0, files = 0;
  m_record->GetEntryCount(0, &dirs);
  m_record->GetEntryCount(1, &files);
  return int32_t(dirs + files);
}

bool stDirNode::IsEmpty() { return EntryCount() < 1; }

// Names are copied before the first callback, so a callback may change the directory. The copies
// are freed before this returns, so a callback must duplicate what it wants to keep. A file
// without a known name has it read from the store, and its node stays unresolved.
void stDirNode::ListFileNames(void (*each)(void* context, const char* name), void* context) {
  if (!each) return;
  uint32_t count = 0;
  for (stNode* head : m_buckets)
    for (stNode* n = head; n; n = n->m_next) count += n->Kind() == 1 ? 1u : 0u;
  if (count == 0) return;
  auto** names = static_cast<char**>(fw_AllocZero(sizeof(char*) * count));
  if (!names) return;
  uint32_t listed = 0;
  for (stNode* head : m_buckets) {
    for (stNode* n = head; n && listed < count; n = n->m_next) {
      if (n->Kind() != 1) continue;
      if (n->Name()) {
        names[listed] = st_StrNDup(n->Name(), std::strlen(n->Name()));
      } else {
        char name[kStMaxDirComponent + 1];
        if (stFileRecord::ReadStoredName(m_record, n->Id(), name, sizeof name))
          names[listed] = st_StrNDup(name, std::strlen(name));
      }
      if (names[listed]) ++listed;
    }
  }
  for (uint32_t i = 0; i < listed; ++i) each(context, names[i]);
  for (uint32_t i = 0; i < listed; ++i) fw_Free(names[i]);
  fw_Free(names);
}

bool stDirNode::LoadNodeName(stNode* node, const char* name) {
  if (node->Kind() == 1) return static_cast<stFileNode*>(node)->Resolve(name);
  stNodeRecord* up = m_record;
  if (!node->Record()->Open(up, node->Id(), name, 0)) node->Record()->Create(up, node->Id(), name, 1);
  return node->SetName(name);
}

stNode* stDirNode::FindInBucket(const char* name, size_t length, uint32_t kind) {
  uint32_t hash = HashOf(name, length);
  char* copy = nullptr;
  for (stNode* n = m_buckets[st_Bucket(hash)]; n; n = n->m_next) {
    if (n->Kind() != kind) continue;
    if (!n->Name()) {
      // Listed by hash only: learn the name when it can be this one.
      if (n->Hash() != hash) continue;
      // The copy is made once, at the first unnamed node with the right hash, and is needed
      // because the component may not be terminated.
      if (!copy && !(copy = st_StrNDup(name, length))) return nullptr;
      if (!LoadNodeName(n, copy)) continue;
    } else if (n->HashIsOfName() && n->Hash() != hash) {
      // Its hash is its name's: another hash is another name, told
      // without reading the name.
      continue;
    }
    if (std::strlen(n->Name()) == length && std::memcmp(n->Name(), name, length) == 0) {
      fw_Free(copy);
      return n;
    }
  }
  fw_Free(copy);
  return nullptr;
}

// For "a/b/c.txt" this finds a, recurses into it for b and there looks up c.txt. With create set
// it makes the final file but no missing directory. A path that starts or ends with a separator
// gives null.
stFileNode* stDirNode::FindFile(const char* path, bool create, uint32_t mode) {
  if (!path || !*path || st_IsSeparator(*path)) return nullptr;
  const char* sep = FindSeparator(path);
  if (sep) {
    size_t n = size_t(sep - path);
    if (n > kStMaxComponent || !sep[1]) return nullptr;
    auto* dir = static_cast<stDirNode*>(FindInBucket(path, n, 0));
    return dir ? dir->FindFile(sep + 1, create, mode) : nullptr;
  }
  size_t n = std::strlen(path);
  if (n > kStMaxDirComponent) return nullptr;
  auto* file = static_cast<stFileNode*>(FindInBucket(path, n, 1));
  if (!file && create) file = CreateFile(path, HashOf(path, n), mode);
  return file;
}

stDirNode* stDirNode::FindDirectory(const char* path) {
  if (!path || !*path || st_IsSeparator(*path)) return nullptr;
  const char* sep = FindSeparator(path);
  size_t n = sep ? size_t(sep - path) : std::strlen(path);
  if (n > kStMaxDirComponent) return nullptr;
  auto* dir = static_cast<stDirNode*>(FindInBucket(path, n, 0));
  if (!dir || !sep || !sep[1]) return dir;
  return dir->FindDirectory(sep + 1);
}

// Every component but the last must exist already. Null is also the answer when the directory is
// there, so it does not always mean a failure to create.
stDirNode* stDirNode::MakeDirectory(const char* path) {
  if (!path || !*path || st_IsSeparator(*path)) return nullptr;
  const char* sep = FindSeparator(path);
  size_t n = sep ? size_t(sep - path) : std::strlen(path);
  if (n == 0 || n > kStMaxDirComponent) return nullptr;
  if (sep && sep[1]) {
    auto* dir = static_cast<stDirNode*>(FindInBucket(path, n, 0));
    return dir ? dir->MakeDirectory(sep + 1) : nullptr;
  }
  if (FindInBucket(path, n, 0)) return nullptr;
  char* name = st_StrNDup(path, n);
  if (!name) return nullptr;
  stDirNode* made = CreateDirectory(name, HashOf(path, n));
  fw_Free(name);
  return made;
}

stFileNode* stDirNode::CreateFile(const char* name, uint32_t hash, uint32_t mode) {
  stStorageTree* tree = stStorageTree::PeekInstance();
  if (!tree) return nullptr;
  uint32_t id = tree->NewId();
  // The entry is added to the record before the node is made and taken out again if that fails, so
  // that the record and the buckets agree.
  if (!m_record->AddEntry(1, id, hash)) return nullptr;
  stFileNode* node = stFileNode::Make(id, name, hash, this, mode, true);
  if (node) {
    Append(node);
  } else {
    m_record->RemoveEntry(1, id);
  }
  return node;
}

stDirNode* stDirNode::CreateDirectory(const char* name, uint32_t hash) {
  stStorageTree* tree = stStorageTree::PeekInstance();
  if (!tree) return nullptr;
  uint32_t id = tree->NewId();
  if (!m_record->AddEntry(0, id, hash)) return nullptr;
  stDirNode* node = stDirNode::Make(id, name, hash, this);
  if (node) {
    Append(node);
  } else {
    m_record->RemoveEntry(0, id);
  }
  return node;
}

fwResult stDirNode::RemoveIfEmpty() {
  for (stNode* head : m_buckets) {
    if (head) return ST_FAIL;
  }
  if (m_parent) m_parent->Unlink(this);
  m_record->Remove();
  delete this;
  return ST_OK;
}

fwResult stDirNode::RemoveSubdirectory(const char* path) {
  stDirNode* dir = FindDirectory(path);
  if (!dir || dir == this) return ST_FAIL;
  return dir->RemoveIfEmpty();
}

// ---------------------------------------------------------------- stFileNode

stFileNode::stFileNode(uint32_t id, const char* name, uint32_t hash, stDirNode* parent)
    : stNode(1, id, name, hash, parent) {}

stFileNode* stFileNode::Make(uint32_t id, const char* name, uint32_t hash, stDirNode* parent, uint32_t mode,
                             bool fresh) {
  auto* node = new (std::nothrow) stFileNode(id, name, hash, parent);
  if (!node) return nullptr;
  node->m_record = st_CreateRecord(1);
  if (!node->m_record || (name && !node->m_name)) {
    delete node;
    return nullptr;
  }
  if (stStorageTree* tree = stStorageTree::PeekInstance()) node->m_generation = tree->Generation();
  if (!name) return node;  // opened once a lookup learns its name
  stNodeRecord* up = parent ? parent->Record() : nullptr;
  if (fresh) {
    node->m_record->Create(up, id, name, node->m_record->GetQueue());
    if (stNodeFile* file = node->m_record->NodeFile()) file->MarkStoreFileFresh();
    node->OnCreated();
  } else if (node->m_record->Open(up, id, name, mode)) {
    node->OnOpened();
  } else {
    node->OnCreated();
  }
  return node;
}

// The node leaves the cache so that its list keeps no dead pointer. The content goes before the
// record it points to, which the base destructor releases.
stFileNode::~stFileNode() {
  LeaveCache();
  delete m_content;
}

bool stFileNode::Resolve(const char* name) {
  stNodeRecord* up = m_parent ? m_parent->Record() : nullptr;
  auto* record = static_cast<stFileRecord*>(m_record);
  if (record->Open(up, m_id, name, 0)) {
    if (!SetName(name)) return false;
    OnOpened();
    return true;
  }
  // Here the stored file bears another name with the same hash, and false lets FindInBucket try
  // the next node. In other cases the file is created under the name sought.
  if (record->OpenFoundOtherName()) return false;
  record->Create(up, m_id, name, record->GetQueue());
  if (!SetName(name)) return false;
  OnCreated();
  return true;
}

void stFileNode::LeaveCache() {
  if (m_cache) {
    m_cache->Remove(this);
    m_cache = nullptr;
  }
}

// The climb stops at the directory just below the root: for root/vol/dir/file it goes from dir to
// vol. A file directly in the root has no volume; its content is still built but joins no cache.
void stFileNode::BuildContent() {
  // The volume is the one named by the node's top directory.
  stDirNode* top = m_parent;
  while (top && top->Parent() && top->Parent()->Parent()) top = top->Parent();
  IStorageVolume* volume = nullptr;
  stVolumeCache* cache = nullptr;
  if (top && top->Parent() && top->Name() && g_host) volume = g_host->SystemVolume(top->Name(), &cache);
  delete m_content;
  m_content = new (std::nothrow) stFileContent(m_record);
  if (m_content && volume) {
    m_content->SetTarget(volume);
    if (cache) cache->Add(this);
  }
  m_writer = nullptr;
}

void stFileNode::OnCreated() { BuildContent(); }
void stFileNode::OnOpened() { BuildContent(); }

// An open node is removed only by force, and then it is unlinked and marked, and CloseFileNode
// deletes it at the last close. A node that is not open is deleted here, so its pointer is dead
// after ST_OK.
fwResult stFileNode::Remove(int force) {
  if (!m_content) return ST_FAIL;
  if (m_openCount > 0 && !force) return ST_FAIL;
  if (m_parent) m_parent->Unlink(this);
  m_record->Remove();
  m_deleted = 1;
  if (m_openCount == 0) delete this;
  return ST_OK;
}

// ---------------------------------------------------------------- stVolumeCache

stVolumeCache::~stVolumeCache() {
  while (stFileNode* f = m_files.RemoveAt(0)) f->m_cache = nullptr;
}

// A node is on this list exactly while its cache is this one, so its
// membership is known without a walk of the list.
void stVolumeCache::Add(stFileNode* node) {
  if (!node || node->m_cache == this) return;
  node->LeaveCache();
  if (m_files.AddTail(node)) node->m_cache = this;
}

void stVolumeCache::Remove(stFileNode* node) {
  m_files.Remove(node);
  // Purge keeps m_victim between calls, so it must not outlive the node.
  if (m_victim == node) m_victim = nullptr;
}

void stVolumeCache::MarkAllForWriting() {
  for (stFileNode* f : m_files) {
    if (f->Content()) f->Record()->AddPendingRange(f->Content()->Size());
  }
}

stFileNode* stVolumeCache::SelectVictim(const fwTypedList<stFileNode>& tried) const {
  stStorageTree* tree = stStorageTree::PeekInstance();
  uint32_t generation = tree ? tree->Generation() : 0;
  bool normal = !g_host || g_host->NormalEviction();
  stFileNode* victim = nullptr;
  bool victimPreferred = false;
  int32_t victimClass = 0, victimTick = 0;
  for (stFileNode* f : m_files) {
    stFileContent* c = f->Content();
    if (!c || f->OpenCount() != 0 || c->ResidentCount() == 0) continue;
    if (tried.Contains(f)) continue;
    // At generation 5, a node from generation 5 is skipped, and under normal eviction those from 3
    // and 4 are too; one from 2 has age 3 and qualifies.
    uint32_t age = generation - f->Generation();
    if (age == 0 || (normal && age < 3)) continue;
    int32_t cls = c->AttributeValue(7, 0);
    if (cls == 2) continue;
    bool preferred = m_keep || !f->Record()->HasUnsavedData();
    int32_t tick = c->AttributeValue(5, 0);
    // A candidate must be no worse on all three counts: class not lower, no unsaved data where the
    // victim has none, and last write not later. Against a victim of class 0 and tick 500, an
    // equally preferred file of class 1 wins with tick 400 but not with 600.
    if (!victim || (cls >= victimClass && (preferred || !victimPreferred) && tick <= victimTick)) {
      victim = f;
      victimPreferred = preferred;
      victimClass = cls;
      victimTick = tick;
    }
  }
  return victim;
}

// Runs only after a request, such as CloseFileNode makes. Files are dropped whole, so more than
// the wanted number of bytes may be freed.
uint32_t stVolumeCache::Purge(uint32_t bytes) {
  if (!m_purgeRequested) return 0;
  fwTypedList<stFileNode> tried;
  uint32_t freed = 0;
  stFileNode* victim = (m_victim && m_victim->Content() && m_victim->Content()->ResidentCount() > 0)
                           ? m_victim
                           : SelectVictim(tried);
  while (victim && freed < bytes) {
    // Without this list a file whose flush fails would keep its blocks and could be picked again
    // without end.
    tried.AddTail(victim);
    stNodeRecord* record = victim->Record();
    bool clean = !record->HasUnsavedData();
    if (!clean) {
      // Unsaved blocks are written to the store file before any is dropped.
      record->AddPendingRange(victim->Content()->Size());
      // Tested again after the flush, because blocks with data still unsaved must not be dropped.
      clean = record->FlushAll(nullptr, nullptr) && !record->HasUnsavedData();
    }
    if (clean && victim->Content()) freed += victim->Content()->ReleaseBlocks();
    victim = SelectVictim(tried);
  }
  m_victim = victim;
  m_purgeRequested = 0;
  return freed;
}

// ---------------------------------------------------------------- stStorageTree

stStorageTree* stStorageTree::GetInstance() {
  if (!g_tree) {
    // The records that the tree's nodes make write through the writer.
    stSyncWriter::GetInstance();
    if (g_tree) return g_tree;
    // The pointer is set before Init runs, because loading the root uses PeekInstance to note ids
    // and to stamp file nodes with the generation.
    g_tree = new (std::nothrow) stStorageTree();
    if (g_tree) g_tree->Init();
  }
  return g_tree;
}

stStorageTree* stStorageTree::PeekInstance() { return g_tree; }

void stStorageTree::DestroyInstance() {
  delete g_tree;
  g_tree = nullptr;
}

void stStorageTree::Init() {
  GetScratch(kScratchSize);
  m_root = stDirNode::Make(0, "wps", st_NameHash("wps"), nullptr);
}

stStorageTree::~stStorageTree() {
  delete m_root;
  m_root = nullptr;
  fw_Free(m_scratch);
  if (g_tree == this) g_tree = nullptr;
}

// All callers share one buffer. Growing it frees the old one and loses its contents, so no pointer
// may be kept across a call that asks for more. After a failed allocation the size is 0 and the
// next call tries again.
uint8_t* stStorageTree::GetScratch(uint32_t minimum) {
  if (m_scratchSize < minimum) {
    fw_Free(m_scratch);
    m_scratch = static_cast<uint8_t*>(fw_Alloc(minimum));
    m_scratchSize = m_scratch ? minimum : 0;
  }
  return m_scratch;
}

void stStorageTree::BeginGeneration() {
  if (!m_generationFlag) {
    m_generationFlag = 1;
    ++m_generation;
  }
}

stFileNode* stStorageTree::OpenFileNode(IStorageStream* stream, IStorageVolume* volume, const char* path,
                                        uint32_t mode) {
  if (!m_root || !path) return nullptr;
  if (mode & STG_OPEN_CREATE) {
    if (stFileNode* existing = m_root->FindFile(path, false, 0)) {
      if (!existing->IsClosed()) return nullptr;
      if (volume) volume->Delete(path, 0);
    }
  }
  // The path is looked up afresh, because Delete may have destroyed the existing node.
  stFileNode* node = m_root->FindFile(path, (mode & STG_OPEN_CREATE) != 0, mode);
  if (!node) return nullptr;
  if (!node->Content()) node->OnCreated();
  if (!node->Content()) return nullptr;
  node->Content()->SetTarget(volume);
  if (mode & (STG_OPEN_WRITE | STG_OPEN_CREATE | STG_OPEN_APPEND)) {
    // One stream at a time may hold the node for writing, while readers are not limited. The
    // refusal comes before the open count rises, so it needs no matching close.
    if (node->m_writer && node->m_writer != stream) return nullptr;
    node->m_writer = stream;
  }
  ++node->m_openCount;
  return node;
}

fwResult stStorageTree::CloseFileNode(stFileNode* node, IStorageStream* stream) {
  if (!node) return ST_FAIL;
  if (node->m_writer == stream) node->m_writer = nullptr;
  if (node->m_openCount > 0) --node->m_openCount;
  if (node->m_openCount == 0) {
    // A node removed while open is already out of its directory, so this last close has to delete
    // it.
    if (node->m_deleted) {
      delete node;
    } else if (node->m_cache) {
      node->m_cache->SetPurgeRequested(true);
    }
  }
  return ST_OK;
}
