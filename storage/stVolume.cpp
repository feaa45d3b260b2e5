/*
 * Implements two kinds of storage volume and the streams they hand out. A local volume keeps its
 * files as nodes of the shared stStorageTree; its streams work on the content of a node, while the
 * volume looks after what concerns its files together: quota, used bytes, cache budget, change
 * stamp and the delayed purge. A plug-in volume passes its calls to an IStore component found by
 * the volume's name. Callers of a local volume open, write and close streams through the volume,
 * because the streams by themselves update neither the open count nor the used bytes.
 */
#include "storage/stVolume.h"

#include <atomic>
#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "middleware/mwHeap.h"
#include "framework/fwISystem.h"
#include "middleware/services/mwFile.h"
#include "middleware/services/mwSettingsStore.h"
#include "storage/stFileTable.h"
#include "storage/stRecord.h"
#include "storage/stSyncWriter.h"
#include "storage/stTimer.h"
#include "storage/stUtil.h"

namespace {

constexpr const char kStorageSpace[] = "STORAGE_SPACE";

// Sums of sizes are worked out in 64 bits and brought back through here, so a result out of range
// stops at the limit instead of wrapping.
int32_t Clamp32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

// Quotas are kept in whole units of 40960 bytes, rounded down; a configured
// value from 10240 to 40959 would round to 0 and gets one unit instead.
int32_t RoundQuota(int32_t value) {
  // A value of 100000 holds two whole units and becomes 81920.
  int32_t q = value / kStQuotaUnit * kStQuotaUnit;
  return q > 0 ? q : kStQuotaUnit;
}

}  // namespace

// ---------------------------------------------------------------- stLocalStream

stFileContent* stLocalStream::Content() const { return m_node ? m_node->Content() : nullptr; }

fwResult stLocalStream::Open(const char* path, uint32_t mode) {
  stStorageTree* tree = stStorageTree::GetInstance();
  if (!tree || !path) return ST_FAIL;
  stFileNode* node = tree->OpenFileNode(this, m_volume, path, mode);
  if (!node) return ST_FAIL;
  m_node = node;
  node->SetGeneration(tree->Generation());
  m_position.offset = 0;
  m_position.mode = mode;
  // Seek works through m_node, so append can move to the end only after the node has been stored.
  if (mode & STG_OPEN_APPEND) Seek(STG_SEEK_END, 0);
  return ST_OK;
}

fwResult stLocalStream::Read(void* buffer, int32_t size, int32_t* count) {
  stFileContent* c = Content();
  if (!c) return ST_FAIL;
  fwResult r = c->Read(&m_position, static_cast<uint8_t*>(buffer), size, count);
  // The offset moves here, by the number of bytes reported and only on success, so count has to
  // point to a valid integer.
  if (fw_Succeeded(r)) {
    if (stStorageTree* tree = stStorageTree::PeekInstance()) m_node->SetGeneration(tree->Generation());
    m_position.offset += *count;
  }
  return r;
}

fwResult stLocalStream::Write(const void* buffer, int32_t size, int32_t* count) {
  stFileContent* c = Content();
  if (!c) return ST_FAIL;
  fwResult r = c->Write(&m_position, static_cast<const uint8_t*>(buffer), size, count);
  if (fw_Succeeded(r)) m_position.offset += *count;
  return r;
}

fwResult stLocalStream::GetSize(int32_t* size) {
  stFileContent* c = Content();
  if (!c || !size) return ST_FAIL;
  *size = c->Size();
  return ST_OK;
}

fwResult stLocalStream::Seek(int32_t origin, int32_t offset) {
  stFileContent* c = Content();
  if (!c) return ST_FAIL;
  int64_t size = c->Size();
  int64_t pos = m_position.offset;
  // SET and CUR stay between 0 and the size: in a file of 100 bytes, SET 150 gives 100. END adds
  // the offset to the size without these limits, so -10 gives 90. An unknown origin leaves the
  // position as it is and still returns ST_OK.
  switch (origin) {
    case STG_SEEK_END:
      pos = size + offset;
      break;
    case STG_SEEK_SET:
      pos = offset < 0 ? 0 : offset;
      if (pos > size - 1) pos = size;
      break;
    case STG_SEEK_CUR:
      pos += offset;
      if (pos > size - 1) pos = size;
      if (pos < 0) pos = 0;
      break;
    default:
      break;
  }
  m_position.offset = Clamp32(pos);
  return ST_OK;
}

fwResult stLocalStream::Tell(int32_t* position) {
  if (!Content() || !position) return ST_FAIL;
  *position = m_position.offset;
  return ST_OK;
}

fwResult stLocalStream::Close() {
  stStorageTree* tree = stStorageTree::PeekInstance();
  if (!m_node || !tree) return ST_FAIL;
  fwResult r = tree->CloseFileNode(m_node, this);
  // The node is let go even when CloseFileNode fails, so a second Close returns ST_FAIL and
  // further use needs a new Open.
  m_node = nullptr;
  m_position.mode = 0;
  return r;
}

fwResult stLocalStream::Control(uintptr_t) { return ST_FAIL; }

fwResult stLocalStream::GetAttribute(const char* path, int32_t id, void* out) {
  if (!path) return ST_E_BAD_PATH;
  stFileContent* c = Content();
  return c ? c->GetAttribute(id, out) : ST_FAIL;
}

fwResult stLocalStream::SetAttribute(const char* path, int32_t id, const char* key, const char* text) {
  if (!path) return ST_E_BAD_PATH;
  stFileContent* c = Content();
  return c ? c->SetAttribute(id, key, text) : ST_FAIL;
}

// ---------------------------------------------------------------- stStreamVolume

fwResult stStreamVolume::Read(IStorageStream* s, void* buffer, int32_t size, int32_t* count) {
  return s ? s->Read(buffer, size, count) : ST_E_NO_STREAM;
}
fwResult stStreamVolume::Write(IStorageStream* s, const void* buffer, int32_t size, int32_t* count) {
  return s ? s->Write(buffer, size, count) : ST_E_NO_STREAM;
}
fwResult stStreamVolume::GetSize(IStorageStream* s, int32_t* size) { return s ? s->GetSize(size) : ST_E_NO_STREAM; }
fwResult stStreamVolume::Seek(IStorageStream* s, int32_t origin, int32_t offset) {
  return s ? s->Seek(origin, offset) : ST_E_NO_STREAM;
}
fwResult stStreamVolume::Tell(IStorageStream* s, int32_t* position) { return s ? s->Tell(position) : ST_E_NO_STREAM; }

// ---------------------------------------------------------------- stLocalVolume

namespace {
// The last change stamp handed out, to any volume: stamps never repeat, not
// even across a volume made again.
std::atomic<uint32_t> g_lastChangeStamp{0};
}  // namespace

// fetch_add returns the value before the addition, hence the + 1; the first stamp is 1. Relaxed
// order is enough because the stamp only has to be unique and publishes no other data.
void stLocalVolume::Changed() { m_changeStamp = g_lastChangeStamp.fetch_add(1, std::memory_order_relaxed) + 1; }

// Takes the name from the first path component ("wps:/cache/a" gives "cache"), makes its directory
// under the root of the tree if missing, and restores the used bytes that StoreUsed last saved
// under that name. Without a name it stops early, and FromName then makes the path methods fail.
stLocalVolume::stLocalVolume(const char* path, stVolumeOwner* owner) : m_owner(owner) {
  Changed();
  st_FirstComponent(st_StripPath(path), &m_name);
  // st_UpperCopy writes no terminating zero, so the name must be shorter than the key buffer. A
  // longer name gets no key.
  if (m_name && std::strlen(m_name) < sizeof m_key) st_UpperCopy(m_name, m_key);
  stStorageTree* tree = stStorageTree::GetInstance();
  if (m_name && tree && tree->Root() && !tree->Root()->FindDirectory(m_name)) tree->Root()->MakeDirectory(m_name);
  if (!m_name) return;
  if (stFileTable* table = m_owner ? m_owner->StoreTable() : nullptr) {
    if (stFileTableEntry* e = table->FindEntry(m_name)) {
      int32_t v = 0;
      e->value.Get(&v);
      m_used = v;
      if (v < 0) m_owner->Failed(0);
    }
  }
  ReadQuota();
  // For a cache volume ReadQuota can round the budget down to 0 when memory is short; the volume
  // then gets 20 percent of its quota after all.
  if (m_budget == 0) m_budget = Clamp32(int64_t(m_quota) * 20 / 100);
  m_cache = new (std::nothrow) stVolumeCache(std::strcmp(m_name, "cookie") != 0);
}

stLocalVolume::~stLocalVolume() {
  // The timer was started with this volume as its argument, so it must not outlive the volume.
  delete m_closeTimer;
  delete m_cache;
  fw_Free(m_name);
}

// Settles three numbers: m_configured goes to the settings, m_quota is the limit that Write
// enforces, and m_budget is the base of the threshold in ReleaseMemory. A configured 100000 gives
// a quota of 81920 and a budget of 16384, before the memory check for cache volumes.
void stLocalVolume::ReadQuota() {
  bool isCache = std::strstr(m_key, "CACHE") != nullptr;
  int32_t value = 0;
  mwSettingsStore* s = st_Settings();
  if (!s || !m_key[0] || !s->ReadInt(kStorageSpace, m_key, &value)) {
    m_configured = isCache ? kStDefaultCacheQuota : kStDefaultQuota;
    m_quota = m_configured;
  } else if (value < kStMinimumQuota) {
    m_configured = isCache ? kStDefaultCacheQuota : kStMinimumQuota;
    m_quota = m_configured;
  } else {
    // The rounding is the volume's working limit; the setting keeps the
    // value the user configured.
    m_configured = value;
    m_quota = RoundQuota(value);
  }
  m_budget = Clamp32(int64_t(m_quota) * 20 / 100);
  if (isCache) {
    ISystem* sys = fw_GetSystem();
    mwMemoryStatus status{};
    if (sys && fw_Succeeded(sys->GetMemoryStatus(&status))) {
      int64_t total = status.limit;
      // m is 18 percent of the memory limit. With a limit of 1000000 it is 180000: a larger budget
      // drops to 163840, four whole units. When m exceeds even the quota, the budget becomes half
      // the quota; in between, the 20 percent stand.
      int64_t m = ((total * 20 / 100) * 9) / 10;
      if (m_budget > m) {
        m_budget = Clamp32(m / kStQuotaUnit * kStQuotaUnit);
      } else if (m > m_quota) {
        m_budget = m_quota / 2;
      }
    }
  }
  WriteQuota();
}

void stLocalVolume::WriteQuota() {
  mwSettingsStore* s = st_Settings();
  mwSettingsEntry* e = nullptr;
  // The value is written only through an entry that Find returns; otherwise the quota lives in
  // this object alone.
  if (s && m_key[0] && fw_Succeeded(s->Find(kStorageSpace, m_key, &e)) && e) {
    s->Write(e, CFG_TYPE_INT, &m_configured, 4);
  }
}

void stLocalVolume::StoreUsed() {
  if (stFileTable* table = m_owner ? m_owner->StoreTable() : nullptr) table->SetEntry(m_name, m_used);
}

const char* stLocalVolume::FromName(const char* path) const {
  if (!m_name || !path) return nullptr;
  // The result points into the caller's path at the first occurrence of the name, so
  // "wps:/cache/a.txt" gives "cache/a.txt", the form passed to the root of the tree. The match is
  // case-sensitive.
  return std::strstr(path, m_name);
}

stFileNode* stLocalVolume::FindFileNode(const char* path) {
  const char* from = FromName(path);
  stStorageTree* tree = stStorageTree::GetInstance();
  if (!from || !tree || !tree->Root()) return nullptr;
  return tree->Root()->FindFile(from, false, 0);
}

void stLocalVolume::AddCachedBytes(int32_t count) { m_cached = Clamp32(int64_t(m_cached) + count); }

void stLocalVolume::RemoveCachedBytes(int32_t count) {
  int64_t v = int64_t(m_cached) - count;
  m_cached = v < 0 ? 0 : Clamp32(v);
}

// A stream is counted in m_openCount only once it has opened, and Close takes it off again;
// OnCloseTimer relies on that count. Close does not delete the stream object.
IStorageStream* stLocalVolume::Open(const char* path, uint32_t mode) {
  const char* from = FromName(path);
  if (!from) return nullptr;
  auto* s = new (std::nothrow) stLocalStream(this);
  if (!s) return nullptr;
  if (!fw_Succeeded(s->Open(from, mode))) {
    delete s;
    return nullptr;
  }
  // A file made (or emptied) by its opening.
  if (mode & STG_OPEN_CREATE) Changed();
  ++m_openCount;
  return s;
}

fwResult stLocalVolume::Write(IStorageStream* s, const void* buffer, int32_t size, int32_t* count) {
  if (!s) return ST_E_NO_STREAM;
  int32_t position = 0, size0 = 0;
  if (!fw_Succeeded(s->Tell(&position))) position = 0;
  if (!fw_Succeeded(s->GetSize(&size0))) size0 = 0;
  // Reckons the use as if the file ended right after this write. With 80000 bytes used, a file of
  // 1000 and position 500, writing 400 gives 79900 and passes a quota of 81920; writing 5000 gives
  // 84500 and is refused before a byte is written.
  if (int64_t(m_used) - size0 + position + size > m_quota) return ST_E_QUOTA;
  fwResult r = s->Write(buffer, size, count);
  // This comes before the result is tested, because a write that fails may still have reported
  // bytes.
  if (count && *count > 0) Changed();
  if (!fw_Succeeded(r)) return r;
  int32_t size1 = size0;
  s->GetSize(&size1);
  // Overwriting inside the file leaves the used bytes alone; growth is added and stored at once.
  if (size1 > size0) {
    m_used = Clamp32(int64_t(m_used) + size1 - size0);
    StoreUsed();
  }
  return r;
}

// Deletes its own timer, which lets Close start another. If a stream is open when the delay ends,
// the purge is skipped, and a later Close starts a new timer as long as PurgePending still holds.
void stLocalVolume::OnCloseTimer(void* self) {
  auto* v = static_cast<stLocalVolume*>(self);
  if (v->m_closeTimer) {
    v->m_closeTimer->Stop();
    delete v->m_closeTimer;
    v->m_closeTimer = nullptr;
  }
  if (v->m_openCount == 0 && v->m_owner) v->m_owner->PurgeAll();
}

fwResult stLocalVolume::Close(IStorageStream* s) {
  if (!s) return ST_E_NO_STREAM;
  if (!fw_Succeeded(s->Close())) return ST_FAIL;
  if (m_openCount > 0) --m_openCount;
  // One timer runs at a time, so further closes during the delay do not prolong it. The stream is
  // already closed at this point; ST_FAIL below concerns only the timer.
  if (!m_owner || !m_owner->PurgePending() || m_closeTimer) return ST_OK;
  m_closeTimer = st_CreateTimer();
  if (!m_closeTimer) return ST_FAIL;
  if (!m_closeTimer->Start(kStPurgeDelayMs, &stLocalVolume::OnCloseTimer, this)) {
    delete m_closeTimer;
    m_closeTimer = nullptr;
    return ST_FAIL;
  }
  return ST_OK;
}

fwResult stLocalVolume::StreamControl(IStorageStream*, uintptr_t) { return ST_FAIL; }

fwResult stLocalVolume::CreateDirectory(const char* path) {
  const char* from = FromName(path);
  stStorageTree* tree = stStorageTree::GetInstance();
  if (!from || !tree || !tree->Root()) return ST_FAIL;
  return tree->Root()->MakeDirectory(from) ? ST_OK : ST_FAIL;
}

fwResult stLocalVolume::Delete(const char* path, int32_t force) {
  const char* from = FromName(path);
  stStorageTree* tree = stStorageTree::GetInstance();
  if (!from || !tree || !tree->Root()) return ST_FAIL;
  size_t n = std::strlen(from);
  // A path that ends in a separator names a directory, any other path a file.
  if (n && st_IsSeparator(from[n - 1])) {
    const fwResult removed = tree->Root()->RemoveSubdirectory(from);
    Changed();
    return removed;
  }
  stFileNode* node = tree->Root()->FindFile(from, false, 0);
  if (!node) return ST_E_NO_FILE;
  // The size is read before Remove, since the node may be gone afterwards.
  int32_t size = node->Content() ? node->Content()->Size() : 0;
  fwResult r = node->Remove(force);
  Changed();
  if (fw_Succeeded(r) && size > 0) {
    m_used = Clamp32(int64_t(m_used) - size);
    StoreUsed();
  }
  return r;
}

fwResult stLocalVolume::SetFileValue(const char* path, int32_t value) {
  stFileNode* node = FindFileNode(path);
  if (!node || !node->Content()) return ST_FAIL;
  node->Content()->SetValueByte(uint8_t(value));
  return ST_OK;
}

fwResult stLocalVolume::Exists(const char* path) {
  stFileNode* node = FindFileNode(path);
  return node && node->Content() ? ST_OK : ST_FAIL;
}

// The ids in the switch are answered without opening a stream; any other id is read as an
// attribute of the file. ST_INFO_ON_VOLUME writes a single byte, the other ids in the switch write
// four.
fwResult stLocalVolume::GetInfo(const char* path, int32_t id, void* out) {
  if (!FromName(path)) return ST_FAIL;
  if (!out) return ST_FAIL;
  auto put = [out](int32_t v) { std::memcpy(out, &v, 4); };
  switch (id) {
    case ST_INFO_MISSING: put(fw_Succeeded(Exists(path)) ? 0 : 1); return ST_OK;
    case ST_INFO_ON_VOLUME: *static_cast<uint8_t*>(out) = 1; return ST_OK;
    case ST_INFO_PERCENT: put(m_percent); return ST_OK;
    case ST_INFO_CAPACITY: put(m_quota); return ST_OK;
    case ST_INFO_LIMIT: put(m_budget); return ST_OK;
    case ST_INFO_USED: put(m_used); return ST_OK;
    case ST_INFO_FREE: put(Clamp32(int64_t(m_quota) - m_used)); return ST_OK;
    case ST_INFO_CHANGE_STAMP: put(int32_t(m_changeStamp)); return ST_OK;
    case 14:
    case 15:
    case 16: put(0); return ST_OK;
    default: break;
  }
  // This stream bypasses the volume's own Open and Close, so the open count and the purge timer
  // are not involved. The tree was given its address, so it is closed before it goes out of scope.
  stLocalStream s(this);
  fwResult r = s.Open(FromName(path), STG_OPEN_READ);
  if (!fw_Succeeded(r)) return r;
  r = s.GetAttribute(path, id, out);
  s.Close();
  return r;
}

fwResult stLocalVolume::SetInfo(const char* path, int32_t id, const char* key, const char* text) {
  if (!FromName(path)) return ST_FAIL;
  int32_t value = st_AtoI(text);
  switch (id) {
    case ST_INFO_PERCENT:
      // The cast turns a negative value into a large one, so a single test keeps the range 0 to
      // 100.
      if (uint32_t(value) > 100u) return ST_FAIL;
      m_percent = value;
      return ST_OK;
    case ST_INFO_CAPACITY:
      // A value below the minimum is raised to it and then saved, so that the next volume of this
      // name can read it from the settings.
      m_quota = value < kStMinimumQuota ? kStMinimumQuota : value;
      m_configured = m_quota;
      WriteQuota();
      return ST_OK;
    case ST_INFO_LIMIT: m_budget = value; return ST_OK;
    case ST_INFO_USED:
    case ST_INFO_FREE:
    case 14:
    case 15:
    case 16: return ST_OK;
    default: break;
  }
  stLocalStream s(this);
  fwResult r = s.Open(FromName(path), STG_OPEN_READ);
  if (!fw_Succeeded(r)) return r;
  r = s.SetAttribute(path, id, key, text);
  s.Close();
  return r;
}

fwResult stLocalVolume::GetEntryCount(const char* path, int32_t* count) {
  if (!count) return ST_FAIL;
  *count = 0;
  const char* from = FromName(path);
  stStorageTree* tree = stStorageTree::GetInstance();
  if (!from || !tree || !tree->Root()) return ST_FAIL;
  stDirNode* dir = tree->Root()->FindDirectory(from);
  if (!dir) return ST_FAIL;
  *count = dir->EntryCount();
  return ST_OK;
}

// A directory path (ending in a separator) with a listing: the names of
// its files go to the listing's callback.
fwResult stLocalVolume::PathControl(const char* path, uintptr_t value) {
  const char* from = FromName(path);
  auto* listing = reinterpret_cast<const stFileListing*>(value);
  const size_t n = from ? std::strlen(from) : 0;
  // The value is a pointer to a stFileListing passed as an integer. Testing n first keeps from[n -
  // 1] inside the text when the path is empty or lacks the volume's name.
  if (!listing || !listing->each || !n || !st_IsSeparator(from[n - 1])) return ST_E_NOT_SUPPORTED;
  stStorageTree* tree = stStorageTree::GetInstance();
  if (!tree || !tree->Root()) return ST_FAIL;
  stDirNode* dir = tree->Root()->FindDirectory(from);
  if (!dir) return ST_FAIL;
  dir->ListFileNames(listing->each, listing->context);
  return ST_OK;
}
fwResult stLocalVolume::TwoPathControl(const char*, const char*) { return ST_E_NOT_SUPPORTED; }
fwResult stLocalVolume::Reserved19() { return ST_E_NOT_SUPPORTED; }

int32_t stLocalVolume::ReleaseAllMemory() {
  ReleaseMemory(100, 1);
  return 0;
}

// Does nothing below the threshold; otherwise asks the cache to give up the excess and a further
// eighth of the threshold. With a budget of 80000, 50 percent and 50000 bytes cached, the
// threshold is 40000 and the request is 10000 + 5000 = 15000.
void stLocalVolume::ReleaseMemory(int32_t percent, int32_t flag) {
  (void)flag;
  if (!m_name || !m_cache) return;
  int64_t threshold = int64_t(m_budget) * percent / 100;
  if (m_cached < threshold) return;
  // A cache whose Keep() is false has its files marked and flushed first, so this must stay ahead
  // of the Purge below.
  if (!m_cache->Keep()) {
    m_cache->MarkAllForWriting();
    for (stFileNode* f : m_cache->Files()) {
      if (f->Content()) f->Record()->FlushAll(nullptr, nullptr);
    }
  }
  // Rounds down for negative thresholds too, which arise when ST_INFO_LIMIT sets a negative
  // budget: -9 gives -2.
  int64_t eighth = threshold >= 0 ? threshold / 8 : -((-threshold + 7) / 8);
  int64_t bytes = int64_t(m_cached) - threshold + eighth;
  if (bytes > 0) m_cache->Purge(uint32_t(bytes > INT32_MAX ? INT32_MAX : bytes));
}

void stLocalVolume::Purge(int32_t index) {
  (void)index;
  if (stSyncWriter* w = stSyncWriter::PeekInstance()) w->DiscardAll();
  Changed();
  m_used = 0;
  StoreUsed();
  if (m_cache) {
    while (stFileNode* f = m_cache->Files().PeekFirst()) {
      // LeaveCache has to take the node off this list before Remove is tried; a node that refuses
      // to go would otherwise be found at the head again and the loop would not end.
      f->LeaveCache();
      f->Remove(0);  // an open file refuses and stays
    }
  }
  st_DeleteStoreFiles(m_owner && m_owner->StoreRoot() ? m_owner->StoreRoot() : "", "dat");
}

void stLocalVolume::Flush() {
  if (m_cache) m_cache->MarkAllForWriting();
}

// ---------------------------------------------------------------- plug-in volume

stPluginStream::stPluginStream(stPluginVolume* volume, IStore* store) : m_volume(volume), m_store(store) {
  // The stream holds its own reference, so the store stays alive even if the volume is deleted
  // first.
  if (m_store) m_store->AddRef();
}

stPluginStream::~stPluginStream() {
  if (m_store) m_store->Release();
}

fwResult stPluginStream::Open(const char* path, uint32_t mode) {
  if (!m_store) return ST_FAIL;
  fwResult r = m_store->Open(&m_handle, path, mode);
  // A store that reports success but hands out no handle counts as failed.
  return fw_Succeeded(r) && m_handle ? ST_OK : ST_FAIL;
}

fwResult stPluginStream::Read(void* buffer, int32_t size, int32_t* count) {
  return m_store ? m_store->Read(m_handle, buffer, size, count) : FW_FAIL;
}
fwResult stPluginStream::Write(const void* buffer, int32_t size, int32_t* count) {
  return m_store ? m_store->Write(m_handle, buffer, size, count) : FW_FAIL;
}
fwResult stPluginStream::GetSize(int32_t* size) { return m_store ? m_store->GetSize(m_handle, size) : FW_FAIL; }
fwResult stPluginStream::Seek(int32_t origin, int32_t offset) {
  return m_store ? m_store->Seek(m_handle, origin, offset) : FW_FAIL;
}
fwResult stPluginStream::Tell(int32_t* position) { return m_store ? m_store->Tell(m_handle, position) : FW_FAIL; }
fwResult stPluginStream::Close() {
  if (!m_store) return FW_FAIL;
  fwResult r = m_store->Close(m_handle);
  // The handle is forgotten whatever the store answers. The destructor only drops the reference,
  // so Close has to come before the stream is deleted.
  m_handle = 0;
  return r;
}
fwResult stPluginStream::Control(uintptr_t value) {
  return m_store ? m_store->HandleControl(m_handle, value) : FW_FAIL;
}
fwResult stPluginStream::GetAttribute(const char*, int32_t, void*) { return FW_FAIL; }
fwResult stPluginStream::SetAttribute(const char*, int32_t, const char*, const char*) { return FW_FAIL; }

// Looks for a component named "STO:Store:" plus the first path component: "wps:/demo/a" asks for
// "STO:Store:demo". When that name is not registered, m_name is cleared again and the volume has
// no store.
stPluginVolume::stPluginVolume(const char* path) {
  if (!st_FirstComponent(st_StripPath(path), &m_name)) return;
  char* registryName = st_Format("STO:Store:%s", m_name);
  fwComponentManager* cm = fwComponentManager::GetInstance();
  fwClassId id = 0;
  // The class id itself is not used further; the lookup only tells whether the name is registered.
  if (!registryName || !cm || !fw_Succeeded(cm->GetClassIdByName(registryName, &id))) {
    fw_Free(m_name);
    m_name = nullptr;
    fw_Free(registryName);
    return;
  }
  IBase* object = nullptr;
  if (fw_Succeeded(cm->CreateInstanceByName(registryName, &object)) && object) {
    if (m_store) m_store->Release();
    // The volume keeps the reference it received from the component manager and releases it in its
    // destructor.
    m_store = static_cast<IStore*>(object);
  }
  fw_Free(registryName);
}

stPluginVolume::~stPluginVolume() {
  fw_Free(m_name);
  if (m_store) m_store->Release();
}

IStorageStream* stPluginVolume::Open(const char* path, uint32_t mode) {
  auto* s = new (std::nothrow) stPluginStream(this, m_store);
  if (!s) return nullptr;
  // Without a store the stream's Open fails, so the caller gets null.
  if (!fw_Succeeded(s->Open(path, mode))) {
    delete s;
    return nullptr;
  }
  return s;
}

fwResult stPluginVolume::Close(IStorageStream* s) { return s ? s->Close() : ST_E_NO_STREAM; }
fwResult stPluginVolume::StreamControl(IStorageStream* s, uintptr_t value) {
  return s ? s->Control(value) : ST_E_NO_STREAM;
}
fwResult stPluginVolume::CreateDirectory(const char* path) {
  return m_store ? m_store->CreateDirectory(path) : ST_E_NOT_SUPPORTED;
}
// The path goes to the store whole, not cut by a FromName as in the local volume. The second
// argument is dropped, because the store's Delete takes only a path.
fwResult stPluginVolume::Delete(const char* path, int32_t) {
  return m_store ? m_store->Delete(path) : ST_E_NOT_SUPPORTED;
}
fwResult stPluginVolume::SetFileValue(const char*, int32_t) { return ST_E_NOT_SUPPORTED; }
fwResult stPluginVolume::GetInfo(const char* path, int32_t id, void* out) {
  return m_store ? m_store->GetInfo(path, id, out) : ST_E_NOT_SUPPORTED;
}
fwResult stPluginVolume::SetInfo(const char* path, int32_t id, const char*, const char* text) {
  return m_store ? m_store->SetInfo(path, id, text) : ST_E_NOT_SUPPORTED;
}
fwResult stPluginVolume::GetEntryCount(const char* path, int32_t* count) {
  return m_store ? m_store->GetEntryCount(path, count) : ST_E_NOT_SUPPORTED;
}
fwResult stPluginVolume::PathControl(const char* path, uintptr_t value) {
  return m_store ? m_store->PathControl(path, value) : ST_E_NOT_SUPPORTED;
}
fwResult stPluginVolume::TwoPathControl(const char* path, const char* second) {
  return m_store ? m_store->TwoPathControl(path, second) : ST_E_NOT_SUPPORTED;
}
fwResult stPluginVolume::Exists(const char*) { return ST_E_NOT_SUPPORTED; }
fwResult stPluginVolume::Reserved19() { return ST_E_NOT_SUPPORTED; }
