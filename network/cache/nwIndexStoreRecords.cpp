// The index store's records: adding, finding, removing one or many,
// enumerating and evicting the oldest. UI thread; no locks.
#include "network/cache/nwIndexStore.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "framework/fwComponentManager.h"
#include "framework/fwIStorageFile.h"
#include "framework/fwMemory.h"
#include "framework/fwWrappers.h"
#include "framework/ids/stClassIds.h"
#include "network/cache/nwHttpCache.h"
#include "network/cache/nwIndexStoreInternal.h"

using namespace nw_index;

namespace {

// A growing list of link ids (room for 10, then 10 more at a time).
class LinkIdList {
 public:
  ~LinkIdList() { fw_Free(m_ids); }
  // false when the list cannot grow.
  bool Add(uint32_t id) {
    // Each id is kept once, so a long run of records sharing one link id costs a single entry and
    // the later Has scans stay short.
    if (Has(id)) return true;
    if (m_count == m_capacity) {
      auto* grown = static_cast<uint32_t*>(fw_Alloc(sizeof(uint32_t) * size_t(m_capacity + 10)));
      if (!grown) return false;
      // The old ids are copied before their array is freed. On a failed allocation the list keeps
      // what it had, and the destructor still frees it.
      if (m_ids) std::memcpy(grown, m_ids, sizeof(uint32_t) * size_t(m_count));
      fw_Free(m_ids);
      m_ids = grown;
      m_capacity += 10;
    }
    m_ids[m_count++] = id;
    return true;
  }
  bool Has(uint32_t id) const {
    for (int32_t i = 0; i < m_count; ++i)
      if (m_ids[i] == id) return true;
    return false;
  }
  bool Empty() const { return m_count == 0; }

 private:
  uint32_t* m_ids = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;
};

}  // namespace

// --------------------------------------------------------------- records

char* nwIndexStore::ReadKey(int32_t offset, const nwIndexRecord& r) {
  // The caller frees the returned copy with fw_Free. Null means a negative length or no memory, so
  // callers test it before comparing.
  if (r.keyLength < 0) return nullptr;
  auto* key = static_cast<char*>(fw_Alloc(size_t(r.keyLength) + 1));
  if (!key) return nullptr;
  ReadAt(offset + NW_INDEX_RECORD_SIZE, key, r.keyLength);
  key[r.keyLength] = 0;
  return key;
}

uint8_t* nwIndexStore::ReadData(int32_t offset, const nwIndexRecord& r) {
  if (r.dataLength < 0 || r.keyLength < 0) return nullptr;
  auto* data = static_cast<uint8_t*>(fw_Alloc(size_t(r.dataLength) + 2));
  if (!data) return nullptr;
  // The data follows the key directly: for a record at 1000 with a 20-byte key it starts at 1000 +
  // 72 + 20 = 1092.
  ReadAt(offset + NW_INDEX_RECORD_SIZE + r.keyLength, data, r.dataLength);
  data[r.dataLength] = 0;
  data[r.dataLength + 1] = 0;
  return data;
}

// Runs in a fixed order: look for the key and the insertion point, ask the owner for the data,
// take a block, link it into the chain and the age list, then write header, key and data. Nothing
// in the file changes until the key is known to be new and there is something to store.
int32_t nwIndexStore::AddRecord(const char* key, int32_t ownerScoped, uint32_t flags, uint32_t linkId) {
  if (!key || !m_file) return 0;
  const int32_t keyLength = int32_t(std::strlen(key));
  const uint32_t h = nw_IndexHash(key);
  const int32_t headAt = BucketHead(h);
  const int32_t bucket = BucketOf(h);
  int32_t neighbour = 0;
  bool known = false;
  if (const std::vector<nwIndexMirror::Link>* chain = KnownChain(bucket)) {
    // Only the records of this hash can hold the key, and the new record
    // goes before the first record of a greater hash; the file must link
    // them as the copy has them.
    size_t first = 0, last = 0;
    m_mirror.Range(bucket, h, &first, &last);
    const int32_t after = OffsetAt(*chain, last);
    const uint32_t afterHash = after ? (*chain)[last].word : 0;
    // The offsets are copied out here, so the checks below read the file without going back to the
    // chain of the memory copy.
    std::vector<int32_t> same(last - first);
    for (size_t i = first; i < last; ++i) same[i - first] = (*chain)[i].offset;
    known = LinkedAt(headAt, *chain, first, false);
    for (size_t i = 0; i < same.size() && known; ++i) {
      nwIndexRecord r;
      // Each record must carry the hash and lead to the next one of the run, and the last must
      // lead to the first greater hash. One wrong link makes the whole answer of the copy
      // unusable, and the file's chain is walked instead.
      known = ReadRecord(same[i], &r) && r.hash == h &&
              r.chainNext == (i + 1 < same.size() ? same[i + 1] : after);
      if (!known) break;
      char* stored = ReadKey(same[i], r);
      const bool equal = stored && std::strcmp(stored, key) == 0;
      fw_Free(stored);
      if (equal) return 0;
    }
    if (known && after) known = Agrees(after, afterHash, false);
    if (known) neighbour = after;
    else ForgetMirror();
  }
  Walk walk(this);
  // When the copy was confirmed the walk starts at 0 and is skipped, with neighbour already set; a
  // neighbour of 0 means the end of the chain.
  int32_t at = known ? 0 : ReadHead(headAt).first;
  while (at > 0 && walk.Step()) {
    nwIndexRecord r;
    if (!ReadRecord(at, &r)) break;
    if (r.hash == h) {
      char* stored = ReadKey(at, r);
      const bool same = stored && std::strcmp(stored, key) == 0;
      fw_Free(stored);
      if (same) return 0;
    } else if (r.hash > h) {
      // The first greater hash is the place to insert. With a chain of 5, 9, 14 and a new hash 9,
      // the stored 9 is compared by key, then 14 becomes the neighbour, giving 5, 9, 9, 14. Equal
      // hashes stay side by side, which both lookups rely on.
      neighbour = at;
      break;
    }
    at = r.chainNext;
  }
  nwIndexRecord r;
  r.hash = h;
  r.linkId = linkId;
  r.flags = flags;
  // Owner id 0 marks a record that every run may see; FindOffset filters on it.
  r.ownerId = ownerScoped ? m_ownerId : 0;
  r.keyLength = keyLength;
  if (m_group[0]) std::memcpy(r.group, m_group, sizeof r.group);
  int32_t dataLength = 0;
  // The hook runs after the duplicate check, so the owner does no work for a key that is already
  // stored. Its buffer must stay valid until the data is written at the end.
  const uint8_t* data = Serialize(&dataLength, flags);
  if (!data || dataLength < 0) dataLength = 0;
  if (keyLength == 0 && dataLength == 0) return 0;
  r.dataLength = dataLength;
  int32_t size = keyLength + dataLength;
  // The size goes in as the need and may come back larger. A 20-byte key with 100 data bytes asks
  // for 120; a reused free block of 160 sets the capacity to 160, so that freeing the record later
  // gives back the whole block.
  const int32_t block = AllocateBlock(&size);
  if (block <= 0) return 0;
  r.capacity = size;
  // If the chain refuses the record, the block goes to the free list; otherwise no list would lead
  // to it.
  if (!LinkBefore(headAt, List::kChain, block, r, neighbour)) {
    FreeBlock(block, size);
    return 0;
  }
  // The memory copy is told only once the file's chain holds the block, so the two stay in step.
  m_mirror.InsertChain(bucket, h, block);
  if (!(flags & NW_IRF_PROTECTED)) {
    LinkFront(NW_INDEX_AGE_HEAD, List::kAge, block, r);
  } else {
    r.agePrev = 0;
    r.ageNext = 0;
  }
  // Linking writes the neighbours and the list heads but sets this record's own links in memory
  // only, so the header is written after both lists are done.
  WriteRecord(block, &r);
  if (keyLength) WriteAt(block + NW_INDEX_RECORD_SIZE, key, keyLength);
  if (dataLength) WriteAt(block + NW_INDEX_RECORD_SIZE + keyLength, data, dataLength);
  return 1;
}

// Returns the record's offset and fills *out, or 0 for no match; 0 can't be a record, because the
// file's header lies there. With ownerFilter, records scoped to another run are passed over.
int32_t nwIndexStore::FindOffset(const char* key, bool ownerFilter, nwIndexRecord* out) {
  if (!key || !m_file) return 0;
  const uint32_t h = nw_IndexHash(key);
  const int32_t keyLength = int32_t(std::strlen(key));
  auto matches = [&](int32_t at, const nwIndexRecord& r) {
    // The words already in memory are compared first, so a key is read from the file only when
    // hash, length and owner all fit.
    if (r.hash != h || r.keyLength != keyLength || (ownerFilter && r.ownerId != 0 && r.ownerId != m_ownerId))
      return false;
    char* stored = ReadKey(at, r);
    const bool same = stored && std::memcmp(stored, key, size_t(keyLength)) == 0;
    fw_Free(stored);
    return same;
  };
  const int32_t bucket = BucketOf(h);
  if (const std::vector<nwIndexMirror::Link>* chain = KnownChain(bucket)) {
    // The records of this hash, checked to be linked in the file as the
    // copy has them, from the link that leads to them to the one that
    // leaves them.
    size_t first = 0, last = 0;
    m_mirror.Range(bucket, h, &first, &last);
    const int32_t after = OffsetAt(*chain, last);
    int32_t same[4];
    const size_t count = last - first;
    // The limit of 4 also guards the fixed array below. An empty run is checked too: looking for 9
    // in a chain of 5, 14 tests that the record of 5 still leads to that of 14.
    bool agrees = count <= 4 && LinkedAt(BucketHead(h), *chain, first, false);
    for (size_t i = 0; agrees && i < count; ++i) same[i] = (*chain)[first + i].offset;
    for (size_t i = 0; agrees && i < count; ++i) {
      nwIndexRecord r;
      agrees = ReadRecord(same[i], &r) && r.hash == h && r.chainNext == (i + 1 < count ? same[i + 1] : after);
      if (agrees && matches(same[i], r)) {
        *out = r;
        return same[i];
      }
    }
    // The file links exactly the run the copy knows and none of its keys matched, so no walk is
    // needed.
    if (agrees) return 0;
    // The copy no longer matches the file: walk the chain (also when more
    // records share the hash than are worth checking here).
    if (count <= 4) ForgetMirror();
  }
  Walk walk(this);
  int32_t at = ReadHead(BucketHead(h)).first;
  while (at > 0 && walk.Step()) {
    nwIndexRecord r;
    if (!ReadRecord(at, &r)) return 0;
    // Chains ascend by hash, so a greater one ends the search.
    if (r.hash > h) return 0;
    if (matches(at, r)) {
      *out = r;
      return at;
    }
    at = r.chainNext;
  }
  return 0;
}

int32_t nwIndexStore::HasRecord(const char* key) {
  nwIndexRecord r;
  return FindOffset(key, false, &r) ? 1 : 0;
}

int32_t nwIndexStore::FindRecord(const char* key) {
  nwIndexRecord r;
  const int32_t at = FindOffset(key, true, &r);
  if (!at) return 0;
  uint8_t* data = ReadData(at, r);
  if (!data) return 0;
  // Changed data goes back over the old bytes at the same length, because the hook has no way to
  // resize it. Unchanged data leads to the age list instead, where a record that is already first
  // is left alone to spare the writes.
  if (OnFound(data, r.dataLength, r.flags, r.linkId)) {
    WriteAt(at + NW_INDEX_RECORD_SIZE + r.keyLength, data, r.dataLength);
  } else if (!(r.flags & NW_IRF_PROTECTED) && r.agePrev != NW_INDEX_AGE_HEAD) {
    // To the front of the age list.
    if (Unlink(NW_INDEX_AGE_HEAD, List::kAge, at, r) && LinkFront(NW_INDEX_AGE_HEAD, List::kAge, at, r))
      WriteRecord(at, &r);
  }
  fw_Free(data);
  return 1;
}

bool nwIndexStore::RemoveRecord(int32_t offset, nwIndexRecord& r) {
  // The record must be out of its lists before FreeBlock, which overwrites its header with that of
  // a free block.
  if (!Unlink(BucketHead(r.hash), List::kChain, offset, r)) return false;
  m_mirror.EraseChain(BucketOf(r.hash), r.hash, offset);
  // A protected record has 0 in both age links; Unlink would take the 0 as the offset of a
  // previous record and fail.
  if (!(r.flags & NW_IRF_PROTECTED) && !Unlink(NW_INDEX_AGE_HEAD, List::kAge, offset, r)) return false;
  FreeBlock(offset, r.capacity);
  return true;
}

// The record must be as the file now has it, since its links steer the unlinking. A result of 0
// covers both a refusal by the owner and a removal that failed.
int32_t nwIndexStore::Offer(int32_t offset, nwIndexRecord& r) {
  uint8_t* data = ReadData(offset, r);
  if (!data) return 0;
  const int32_t let = OnRemove(data, r.dataLength, r.flags);
  fw_Free(data);
  if (!let) return 0;
  return RemoveRecord(offset, r) ? 1 : 0;
}

int32_t nwIndexStore::Remove(const char* key) {
  nwIndexRecord r;
  const int32_t at = FindOffset(key, false, &r);
  if (!at) return 0;
  Offer(at, r);
  return 1;
}

template <class Visit>
void nwIndexStore::ForEachRecord(Visit visit) {
  if (!m_file) return;
  // One bound serves all buckets together, since their records share the one file: 7200 bytes
  // allow 7200 / 72 + 2 = 102 steps.
  Walk walk(this);
  for (int32_t b = 0; b < m_buckets; ++b) {
    int32_t at = ReadHead(NW_INDEX_BUCKETS + 8 * b).first;
    while (at > 0) {
      if (!walk.Step()) return;
      nwIndexRecord r;
      if (!ReadRecord(at, &r)) break;
      // The next offset is taken before the visit. Removing the record clears its links and turns
      // its block into a free one, whose chainNext leads along the free list. For the same reason
      // a visit must not remove any record but its own.
      const int32_t next = r.chainNext;
      visit(at, r);
      at = next;
    }
  }
}

void nwIndexStore::CascadeLink(uint32_t linkId) {
  // Link id 0 means not linked; cascading it would offer every unlinked record.
  if (!linkId) return;
  ForEachRecord([&](int32_t at, nwIndexRecord& r) {
    if (r.linkId == linkId) Offer(at, r);
  });
}

int32_t nwIndexStore::RemoveContaining(const char* text) {
  if (!text || !m_file) return 1;
  // The link ids of the offered records are cascaded after the walk, so
  // that the walk never follows a record the cascade has freed.
  LinkIdList ids;
  bool grown = true;
  ForEachRecord([&](int32_t at, nwIndexRecord& r) {
    char* key = ReadKey(at, r);
    if (!key) return;
    const bool match = std::strstr(key, text) != nullptr;
    fw_Free(key);
    if (!match) return;
    // Once an id can't be stored no more are collected, but matching records are still offered and
    // the ids gathered so far are still cascaded.
    if (r.linkId && grown) grown = ids.Add(r.linkId);
    Offer(at, r);
  });
  if (!ids.Empty()) {
    ForEachRecord([&](int32_t at, nwIndexRecord& r) {
      // A linked record the owner kept in the first walk still carries its id, so it is offered a
      // second time here.
      if (r.linkId && ids.Has(r.linkId)) Offer(at, r);
    });
  }
  return 1;
}

namespace {
// Runs a bulk removal: `offered` picks the records; their link ids are
// cascaded after the walk. A list that cannot grow ends the removal.
template <class Store, class Pick, class ForEach, class OfferFn>
void BulkRemove(Pick offered, ForEach forEach, OfferFn offer) {
  LinkIdList ids;
  bool stopped = false;
  forEach([&](int32_t at, nwIndexRecord& r) {
    // A visitor can't end the walk, so after a stop the remaining visits do nothing.
    if (stopped || !offered(r)) return;
    // The id is stored before the offer, so no record is removed whose linked records could not be
    // followed.
    if (r.linkId && !ids.Add(r.linkId)) {
      stopped = true;
      return;
    }
    offer(at, r);
  });
  if (stopped || ids.Empty()) return;
  forEach([&](int32_t at, nwIndexRecord& r) {
    if (r.linkId && ids.Has(r.linkId)) offer(at, r);
  });
}
}  // namespace

void nwIndexStore::RemoveGroup(const char* name, int32_t all) {
  // An empty name would equal the empty group of every ungrouped record and pick them all.
  if (!all && (!name || !*name)) return;
  char cut[NW_INDEX_GROUP_MAX + 1] = {};
  if (name) CutGroupName(name, cut);
  BulkRemove<nwIndexStore>(
      [&](const nwIndexRecord& r) { return all ? r.group[0] != 0 : std::strcmp(r.group, cut) == 0; },
      [&](auto visit) { ForEachRecord(visit); }, [&](int32_t at, nwIndexRecord& r) { Offer(at, r); });
}

void nwIndexStore::RemoveUnprotected() {
  // The flag limits only the first walk; a protected record that shares a link id with a picked
  // one is offered in the second.
  BulkRemove<nwIndexStore>([](const nwIndexRecord& r) { return !(r.flags & NW_IRF_PROTECTED); },
                           [&](auto visit) { ForEachRecord(visit); },
                           [&](int32_t at, nwIndexRecord& r) { Offer(at, r); });
}

void nwIndexStore::RemoveAll(int32_t keep) {
  // With keep: the run-only records and every owner-scoped record, of this
  // run or of a run that ended without removing its own.
  BulkRemove<nwIndexStore>(
      [&](const nwIndexRecord& r) {
        // With keep, flags 36 (32 + 4) are picked because 36 & 33 is 32, even though the record is
        // protected. Flags 4 with owner id 0 are not.
        return !keep || (r.flags & (NW_IRF_RUN_ONLY | NW_IRF_DROP_ON_KEEP)) != 0 || r.ownerId != 0;
      },
      [&](auto visit) { ForEachRecord(visit); }, [&](int32_t at, nwIndexRecord& r) { Offer(at, r); });
}

int32_t nwIndexStore::Enumerate() {
  if (!m_file) return 0;
  int32_t result = 1;
  Walk walk(this);
  int32_t at = ReadHead(NW_INDEX_AGE_HEAD).first;
  while (at > 0 && walk.Step()) {
    nwIndexRecord r;
    if (!ReadRecord(at, &r)) break;
    const int32_t next = r.ageNext;
    char* key = ReadKey(at, r);
    uint8_t* data = ReadData(at, r);
    // A record whose key or data can't be loaded is skipped and leaves the last answer standing.
    // The hook gets copies that are freed right after it returns.
    if (key && data) result = OnEnumerate(key, data, r.dataLength);
    fw_Free(key);
    fw_Free(data);
    if (!result) break;
    at = next;
  }
  return result;
}

int32_t nwIndexStore::EvictOldest() {
  if (!m_file) return 0;
  const int32_t at = ReadHead(NW_INDEX_AGE_HEAD).last;
  if (at <= 0) return 0;
  nwIndexRecord r;
  if (!ReadRecord(at, &r)) return 0;
  char* key = ReadKey(at, r);
  if (!key) return 0;
  const uint32_t h = nw_IndexHash(key);
  fw_Free(key);
  // The hash chooses the bucket that RemoveRecord unlinks from, so it must agree with the key
  // before anything is changed.
  if (h != r.hash) {
    MarkDamaged();
    return 0;
  }
  uint8_t* data = ReadData(at, r);
  if (!data) return 0;
  // The hook is called here and not through Offer, whose 0 would not tell a refusal from a failed
  // removal; only a refusal moves the record.
  const int32_t let = OnRemove(data, r.dataLength, r.flags);
  fw_Free(data);
  if (let) {
    if (!RemoveRecord(at, r)) return 0;
    // Removal clears the links in r but not its link id, so the id can still be used here.
    CascadeLink(r.linkId);
    return 1;
  }
  // Moving a kept record lets the next call try another: with A, B, C from newest to oldest and C
  // kept, the list becomes C, A, B and B is next.
  if (!(r.flags & NW_IRF_PROTECTED) && r.agePrev != NW_INDEX_AGE_HEAD) {
    if (Unlink(NW_INDEX_AGE_HEAD, List::kAge, at, r) && LinkFront(NW_INDEX_AGE_HEAD, List::kAge, at, r))
      WriteRecord(at, &r);
  }
  return 0;
}

void nwIndexStore::ForEachRecordPath(void (*visit)(const char* path, void* context), void* context) {
  if (!visit) return;
  ForEachRecord([&](int32_t at, nwIndexRecord& r) {
    uint8_t* data = ReadData(at, r);
    if (!data) return;
    char path[128];
    // The hook must leave a terminated string, empty when there is no path, since the buffer isn't
    // cleared first. The path lives on the stack, so visit must copy it to keep it.
    GetRecordPath(data, r.dataLength, path, int32_t(sizeof path));
    fw_Free(data);
    if (path[0]) visit(path, context);
  });
}

