// The cache entry and what the body stores share (see nwCacheEntry.h).
#include "network/cache/nwCacheEntry.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "network/cache/nwBodyExtensions.h"
#include "network/cache/nwBodyStores.h"
#include "network/cache/nwCacheIndex.h"
#include "network/cache/nwCacheServices.h"
#include "network/cache/nwHttpCache.h"
#include "network/http/wire/nwContentDecoder.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/text/nwTextUtil.h"
#include "storage/stStorage.h"

namespace {

// Runs the life of an indexed cache entry and holds what it shares with the other body stores: the
// run stamp, file handling, making room and decoding a stored body in place. An entry starts
// loaded from an index record or new from a serial number; Fill moves it to the new or the
// continuing state, Write extends the body, and Commit uses that state to add the record to the
// index or update it. The record's bodyLength is both the write position and the size reported to
// the index. Commit deletes the entry only when it returns 1; Discard always does.
uint16_t g_runStamp = 0;

// Storage query and attribute kinds.
constexpr int32_t kAttributeKind = 8;

// Engine-heap copy of a text; null for null or without memory.
char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(fw_Alloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

// Copies the text into the field when it is shorter than the field (the
// field is cleared otherwise, and for a null text).
template <size_t N>
void CopyField(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  // Nothing is cut: an 8-byte field takes up to 7 characters, and a longer text leaves it empty,
  // which for the entity tag means that GetEntityTag reports none.
  if (text && std::strlen(text) < N) std::memcpy(field, text, std::strlen(text));
}

// The decoder's way to room in the storage: the cache index's.
class IndexRoom final : public nwStorageRoom {
 public:
  explicit IndexRoom(nwCacheServices& services) : m_services(services) {}
  void MakeRoom(int32_t need, int32_t extra) override { nw_MakeCacheRoom(m_services, need, extra); }

 private:
  nwCacheServices& m_services;
};

// The response flags that Fill reads.
constexpr uint32_t kGrouped = NW_INFO_ETERNITY;


}  // namespace

uint16_t nw_TakeRunStamp() {
  if (!g_runStamp) {
    uint32_t ticks = 0;
    fw_GetTickCount(&ticks);
    // Zero stands for "no stamp yet", so it is never handed out: 70000 ticks give 4464, while
    // 65536 ticks have zero low bits and give 1. The stamp then stays the same until it is
    // cleared.
    g_runStamp = uint16_t(ticks) ? uint16_t(ticks) : 1;
  }
  return g_runStamp;
}

uint16_t nw_RunStamp() { return g_runStamp; }

void nw_ClearRunStamp() { g_runStamp = 0; }

IStorageFile* nw_NewStorageFile() {
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_STORAGE_FILE) || !holder) return nullptr;
  // Detach passes the holder's reference to the caller, who gives it back through
  // nw_CloseBodyFile.
  return static_cast<IStorageFile*>(holder.Detach());
}

void nw_CloseBodyFile(IStorageFile** file) {
  // Null and already emptied pointers are accepted, and the pointer is emptied afterwards, so
  // closing twice does no harm.
  if (!file || !*file) return;
  (*file)->Close();
  (*file)->Release();
  *file = nullptr;
}

void nw_MakeCacheRoom(nwCacheServices& services, int32_t need, int32_t extra) {
  // Without an index nothing is freed and nobody is told; callers learn the outcome from their
  // second try.
  if (nwCacheIndex* index = services.CacheIndex()) index->MakeRoom(need, extra);
}

uint32_t nw_BodyStoreNow() {
  uint32_t now = 0;
  if (fw_Failed(fw_GetCurrentTime(&now))) return 0;
  return now;
}

// Decoding a stored body -------------------------------------------------

namespace {

// One in-place decode: the decoder, the path, the body read into memory.
struct nwDecodeJob {
  nwContentDecoder* decoder = nullptr;
  char* path = nullptr;
  uint8_t* body = nullptr;
  int32_t length = 0;
  IStorageFile* file = nullptr;
  // Every early return of the decode relies on this to close the file and free the buffers.
  ~nwDecodeJob() {
    nw_CloseBodyFile(&file);
    fw_Free(body);
    fw_Free(path);
    delete decoder;
  }
};

// Writes all of the bytes at the file's position: true when all went in.
bool WriteAll(IStorageFile* file, const uint8_t* data, int32_t length) {
  int32_t done = 0;
  while (done < length) {
    int32_t count = 0;
    const fwResult r = file->Write(data + done, length - done, &count);
    // A call that writes nothing ends the loop, which would otherwise never finish on full
    // storage.
    if (count <= 0 || count > length - done) return false;
    done += count;
    // A failure result is forgiven when its bytes complete the data.
    if (fw_Failed(r) && done < length) return false;
  }
  return true;
}

}  // namespace

int32_t nw_DecodeStoredBody(const char* path, nwCacheServices& services) {
  if (!path || !*path) return 0;
  nwDecodeJob job;
  job.path = CopyText(path);
  if (!job.path) return 0;
  job.file = nw_NewStorageFile();
  if (!job.file) return 0;
  int32_t size = 0;
  // Opened without the create flag, so that asking to decode a missing body does not leave an
  // empty file behind.
  if (fw_Failed(job.file->Open(job.path, STG_OPEN_READ | STG_OPEN_APPEND)) || fw_Failed(job.file->GetSize(&size)) ||
      size < 1)
    return 0;
  // The first bytes choose the decoder.
  uint8_t first[20] = {};
  int32_t firstCount = 0;
  job.file->Seek(STG_SEEK_SET, 0);
  job.file->Read(first, int32_t(sizeof first), &firstCount);
  if (firstCount < 0) firstCount = 0;
  nwContentDecoder::Create(&job.decoder, first, firstCount);
  // No decoder for these bytes: the stored body has not been touched and stays as it is.
  if (!job.decoder) return 0;
  // The whole body, zero-ended.
  job.body = static_cast<uint8_t*>(fw_Alloc(size_t(size) + 1));
  if (!job.body) return 0;
  job.body[size] = 0;
  job.file->Seek(STG_SEEK_SET, 0);
  int32_t read = 0;
  while (read < size) {
    int32_t count = 0;
    job.file->Read(job.body + read, size - read, &count);
    if (count <= 0) break;
    read += count;
  }
  if (read < 1) return 0;
  job.length = read;
  // The file is closed before its path is deleted. If the deletion fails, the original body is
  // still in storage.
  nw_CloseBodyFile(&job.file);
  {
    nwStorageRef storage(services);
    if (!storage || fw_Failed(storage->Delete(job.path, 0))) return 0;
  }
  job.file = nw_NewStorageFile();
  if (!job.file) return 0;
  if (fw_Failed(job.file->Open(job.path, STG_OPEN_READ | STG_OPEN_WRITE | STG_OPEN_CREATE))) {
    // The body is gone from storage: put it back as it was.
    nw_CloseBodyFile(&job.file);
    job.file = nw_NewStorageFile();
    if (job.file && fw_Succeeded(job.file->Open(job.path, STG_OPEN_READ | STG_OPEN_WRITE | STG_OPEN_CREATE)))
      WriteAll(job.file, job.body, job.length);
    return 0;
  }
  int32_t total = 0;
  // The decoder takes over one reference of the file; this job keeps its own.
  job.file->AddRef();
  // Lets the decoder ask the cache index for room while it writes; it must live until DecodeToFile
  // returns.
  IndexRoom room(services);
  const fwResult decoded = job.decoder->DecodeToFile(job.body, job.length, job.file, &total, &room);
  job.file->Close();
  // A decode that succeeds but yields no bytes counts as failed too, so the original body comes
  // back.
  if (fw_Failed(decoded) || total < 1) {
    // The body is written back byte for byte; the file is emptied first so
    // that no decoded bytes stay behind the original ones.
    if (fw_Succeeded(job.file->Open(job.path, STG_OPEN_READ | STG_OPEN_WRITE | STG_OPEN_CREATE))) {
      job.file->Seek(STG_SEEK_SET, 0);
      WriteAll(job.file, job.body, job.length);
    }
    return 0;
  }
  return total;
}

// The record-backed base ----------------------------------------------------

const char* nwRecordStore::GetEntityTag() {
  // A voided record keeps its tag but no longer offers it.
  if (!m_record.etag[0] || (m_record.flags & NW_CRF_VOIDED)) return nullptr;
  return m_record.etag;
}

void nwRecordStore::CopyResponse(const nwRequestInfo* info, bool keepWeak) {
  CopyField(m_record.etag, info->etag);
  // The weak mark is kept only if the caller wants it and the tag fitted its field; without a tag
  // it would mean nothing.
  m_record.weakEtag = keepWeak && m_record.etag[0] ? info->etagWeak : 0;
  m_record.status = int16_t(info->statusCode);
  // Codes are narrowed to 16 bits; the highest one in the extension table, 32769, still fits.
  m_record.mediaCode = uint16_t(info->mediaCode);
  CopyField(m_record.contentType, info->contentType);
  m_record.charset = uint16_t(info->charset);
  m_record.contentLength = info->contentLength;
}

// The cache entry -------------------------------------------------------------

nwCacheEntry* nwCacheEntry::CreateLoaded(nwCacheServices& services, char* key, const char* cacheDirectory,
                                         const nwCacheRecord& record, uint32_t cacheId) {
  auto* entry = key && cacheDirectory ? new (std::nothrow) nwCacheEntry(services) : nullptr;
  if (!entry) {
    // The key belongs to this function from the call on, so it is freed on failure as well; the
    // caller must not free it.
    fw_Free(key);
    return nullptr;
  }
  nw_TakeRunStamp();
  entry->m_key = key;
  entry->m_cacheDirectory = CopyText(cacheDirectory);
  if (!entry->m_key || !entry->m_cacheDirectory) {
    delete entry;
    return nullptr;
  }
  entry->m_record = record;
  // Forces an end on the name, since later code reads it as text whatever the loaded record held.
  entry->m_record.fileName[sizeof entry->m_record.fileName - 1] = 0;
  entry->m_cacheId = cacheId;
  // Remembers the length the index already knows, so that Commit can report only the growth.
  entry->m_loadedLength = record.bodyLength;
  entry->m_state = kLoaded;
  entry->m_indexFlags = NW_CIF_ORDINARY;
  // A failure here is not fatal: Fill and GetStoredSize try to open the body again.
  entry->OpenBody();
  return entry;
}

nwCacheEntry* nwCacheEntry::CreateNew(nwCacheServices& services, char* key, const char* cacheDirectory,
                                      uint32_t serial) {
  auto* entry = key && cacheDirectory ? new (std::nothrow) nwCacheEntry(services) : nullptr;
  if (!entry) {
    fw_Free(key);
    return nullptr;
  }
  nw_TakeRunStamp();
  entry->m_key = key;
  entry->m_cacheDirectory = CopyText(cacheDirectory);
  // Bodies are spread over ten folders by the last digit: serial 1234 goes to "SAVEFILE4".
  const unsigned digit = serial % 10u;
  // This first call only measures the text, so the allocation fits any length of cache directory.
  const int n = std::snprintf(nullptr, 0, "%s/SAVEFILE%u", cacheDirectory, digit);
  entry->m_directoryPath = n > 0 ? static_cast<char*>(fw_Alloc(size_t(n) + 1)) : nullptr;
  if (!entry->m_key || !entry->m_cacheDirectory || !entry->m_directoryPath) {
    delete entry;
    return nullptr;
  }
  std::snprintf(entry->m_directoryPath, size_t(n) + 1, "%s/SAVEFILE%u", cacheDirectory, digit);
  char base32[NW_BASE32_NAME_SIZE];
  nw_ToBase32Name(serial, base32);
  // The name starts with the folder digit, as in "4/<name>", because GetBodyPath puts it straight
  // after "SAVEFILE". The extension follows in Fill, once the content type is known.
  std::snprintf(entry->m_record.fileName, sizeof entry->m_record.fileName, "%u/%s", digit, base32);
  entry->m_state = kNew;
  return entry;
}

nwCacheEntry::~nwCacheEntry() {
  fw_Free(m_key);
  fw_Free(m_directoryPath);
  nw_CloseBodyFile(&m_file);
  fw_Free(m_cacheDirectory);
  if (nwCacheIndex* index = m_services.PeekCacheIndex()) index->ForgetEntry(this);
}

const char* nwCacheEntry::GetBodyPath() {
  // Built anew on each call because Fill can extend the file name. The text lives in the entry and
  // is overwritten by the next call.
  std::snprintf(m_path, sizeof m_path, "%s/SAVEFILE%s", m_cacheDirectory ? m_cacheDirectory : "",
                m_record.fileName);
  return m_path;
}

int32_t nwCacheEntry::OpenBody() {
  if (m_file) return 1;
  // Only a new entry may lack its folder; a loaded or continuing one already had a body there.
  if (m_state == kNew) {
    nwStorageRef storage(m_services);
    if (!storage) return 0;
    if (m_directoryPath) {
      storage->CreateDirectory(m_directoryPath);
    } else {
      // A loaded entry that a full response turned new: its own folder.
      char folder[sizeof m_path];
      std::snprintf(folder, sizeof folder, "%s/SAVEFILE%c", m_cacheDirectory ? m_cacheDirectory : "",
                    m_record.fileName[0] ? m_record.fileName[0] : '0');
      storage->CreateDirectory(folder);
    }
  }
  const char* path = GetBodyPath();
  IStorageFile* file = nw_NewStorageFile();
  if (!file) return 0;
  // The existing file is tried first, then room is made and the file created. A loaded entry whose
  // file is gone thus gets an empty one, and Fill then refuses any range that starts past byte 0.
  if (fw_Failed(file->Open(path, STG_OPEN_READ | STG_OPEN_APPEND))) {
    nw_MakeCacheRoom(m_services, 256, 0);
    if (fw_Failed(file->Open(path, STG_OPEN_READ | STG_OPEN_CREATE | STG_OPEN_APPEND))) {
      nw_CloseBodyFile(&file);
      return 0;
    }
  }
  file->Seek(STG_SEEK_SET, 0);
  m_file = file;
  return 1;
}

int32_t nwCacheEntry::Write(const void* data, int32_t length) {
  if (!m_file || length < 0 || (!data && length)) return 0;
  if (!length) return 1;
  const auto* bytes = static_cast<const uint8_t*>(data);
  int32_t count = 0;
  // Read moves the same file's position, so each write goes back to the end of the counted body.
  m_file->Seek(STG_SEEK_SET, m_record.bodyLength);
  m_file->Write(bytes, length, &count);
  if (count < 0 || count > length) count = 0;
  m_record.bodyLength += count;
  if (count == length) return 1;
  // The storage is full: make room once and write the rest again.
  const int32_t missing = length - count;
  // Asks for slightly more than is missing: for 1000 bytes it is 1000 + 7 + 128 = 1135.
  nw_MakeCacheRoom(m_services, missing + missing / 128 + 128, m_record.bodyLength);
  int32_t again = 0;
  m_file->Seek(STG_SEEK_SET, m_record.bodyLength);
  m_file->Write(bytes + count, missing, &again);
  if (again < 0 || again > missing) again = 0;
  // Whatever went in is counted even when the write fails as a whole, so bodyLength matches the
  // file.
  m_record.bodyLength += again;
  return again == missing ? 1 : 0;
}

int32_t nwCacheEntry::Read(void* buffer, int32_t length) {
  if (!m_file || !buffer || length <= 0) return 0;
  int32_t count = 0;
  if (fw_Failed(m_file->Seek(STG_SEEK_SET, m_readPosition))) return 0;
  m_file->Read(buffer, length, &count);
  if (count < 0 || count > length) count = 0;
  m_readPosition += count;
  return count;
}

bool nwCacheEntry::RemoveBodyFile() {
  nwStorageRef storage(m_services);
  if (!storage) return false;
  // The deletion's result is not looked at; false from this method means only that there was no
  // storage.
  storage->Delete(GetBodyPath(), 0);
  return true;
}

int32_t nwCacheEntry::Fill(nwRequestInfo* info, uint32_t expiry, uint16_t recordFlags) {
  if (!info) return 0;
  // Taken before the state changes below, since step 5 still needs to know whether there was a
  // stored copy.
  const bool loaded = m_state == kLoaded || m_state == kContinuing;
  // 1: a grouped response runs the group's stamp rule.
  if (info->flags & kGrouped) {
    if (nwCacheIndex* index = m_services.CacheIndex()) index->SetGroupStamp(info->cacheGroup, info->eternity);
  }
  // 2
  if (nwContentRange* range = info->contentRange) {
    // A range continues only a stored body that reaches its first byte.
    if (!loaded) {
      if (range->first != 0) return 0;
    } else {
      if (!m_file && !OpenBody()) return 0;
      int32_t stored = 0;
      // With 500 bytes stored, a range from 500 continues and one from 501 would leave a gap and
      // is refused. The record is still unchanged at this point.
      if (fw_Failed(m_file->GetSize(&stored)) || int64_t(range->first) > int64_t(stored)) return 0;
    }
    m_record.status = int16_t(info->statusCode);
    m_record.contentLength = int32_t(range->total);
    m_record.bodyLength = int32_t(range->first);
    // The growth is measured from the range's first byte: from 500 to a final length of 2000,
    // Commit reports 1500.
    m_loadedLength = m_record.bodyLength;
    if (!m_file && !OpenBody()) return 0;
    m_file->Seek(STG_SEEK_SET, m_record.bodyLength);
  } else {
    CopyResponse(info, true);
    m_record.bodyLength = 0;
    m_loadedLength = 0;
    m_record.flags = recordFlags;
    // Without an expiry the entry gets the current time instead of 0.
    m_record.expiry = expiry ? expiry : nw_BodyStoreNow();
    m_record.date = info->date;
    m_record.lastModified = info->lastModified;
    CopyField(m_record.dispositionType, info->dispositionType);
    CopyField(m_record.dispositionParam, info->dispositionParam);
  }
  // 3: index flags.
  const bool noCache = (info->flags & NW_INFO_NO_CACHE) != 0;
  // A no-cache response with no expiry, no modification date and no tag has nothing to be checked
  // against later, so it gets its own index flag.
  if (noCache && !info->expiry && !info->lastModified && !(info->etag && info->etag[0])) {
    m_indexFlags = NW_CIF_RUN_ONLY;
  } else if (info->flags & kGrouped) {
    m_indexFlags = NW_CIF_PROTECTED;
    if (!info->cacheGroup.IsEmpty()) {
      std::memset(m_record.group, 0, sizeof m_record.group);
      // One byte less than the field is copied, after clearing it, so a long group name is cut but
      // still zero-ended.
      std::strncpy(m_record.group, info->cacheGroup.GetString(), sizeof m_record.group - 1);
    }
  } else {
    m_indexFlags = NW_CIF_ORDINARY;
  }
  // 4: record flags, owner scope, run stamp.
  if (noCache) m_record.flags |= NW_CRF_NO_CACHE;
  if (info->flags & NW_INFO_NO_STORE) m_record.flags |= NW_CRF_NO_STORE;
  if (info->flags & NW_INFO_MUST_REVALIDATE) m_record.flags |= NW_CRF_MUST_REVALIDATE;
  m_ownerScoped = (info->flags & NW_INFO_NO_STORE) ? 1 : 0;
  // Zero never equals a stamp from nw_TakeRunStamp, so such records match no run.
  m_record.runStamp = (recordFlags & (NW_CRF_NO_VALIDATORS | NW_CRF_PLAIN_KEY)) ? 0 : nw_TakeRunStamp();
  // 5
  if (loaded) {
    if (info->contentRange) {
      // A continued body keeps its file, name and index entry, so replacing, renaming and the
      // refresh step are all skipped.
      m_state = kContinuing;
      return 1;
    }
    // The response replaces the stored copy: its record and its body go
    // first (the body explicitly, so the new one starts from an empty file).
    nw_CloseBodyFile(&m_file);
    if (nwCacheIndex* index = m_services.CacheIndex())
      index->RemoveEntry(m_key, uint16_t(m_record.flags & 0xFF), m_cacheId, 0);
    RemoveBodyFile();
  } else if (!m_file) {
    // The extension must be in place before OpenBody builds the path. A replaced loaded entry
    // keeps its name as it is, so extensions do not stack.
    nw_AppendBodyExtension(m_record.fileName, sizeof m_record.fileName, m_record.mediaCode);
  }
  // 6
  m_state = kNew;
  m_readPosition = 0;
  if (!OpenBody()) return 0;
  // 7: refresh.
  if (info->refreshDelay > 0) {
    m_record.refreshDelay = uint32_t(info->refreshDelay);
    const char* host = info->refreshUrl.Component(NW_URL_HOST);
    const char* refreshPath = info->refreshUrl.Component(NW_URL_PATH);
    // The refresh address is stored only when it names both a host and a path; the delay is kept
    // in either case.
    if (host && host[0] && refreshPath && refreshPath[0]) {
      const char* text = info->refreshUrl.GetText();
      nwUrlData* urlRecord = info->refreshUrl.Record();
      if (urlRecord && urlRecord->useCount > 0) --urlRecord->useCount;
      nwStorageRef storage(m_services);
      if (!storage) return 0;
      // The address is attached to the body file, which is why this step comes after OpenBody.
      if (text) storage->SetInfo(GetBodyPath(), kAttributeKind, "RefreshTime", text);
    }
  }
  return 1;
}

void nwCacheEntry::Touch(uint32_t expiry, int32_t voidFlag) {
  m_record.expiry = m_record.expiry == 0 ? nw_BodyStoreNow() : expiry;
  if (voidFlag) m_record.flags |= NW_CRF_VOIDED;
  m_record.runStamp = nw_TakeRunStamp();
  // The growth is 0, since only metadata changed.
  if (nwCacheIndex* index = m_services.CacheIndex()) index->UpdateEntry(m_key, &m_record, 0, m_cacheId);
}

int32_t nwCacheEntry::GetStoredSize() {
  // The size is the file's own, not the record's, so the body is opened on demand.
  if (!m_file && !OpenBody()) return 0;
  int32_t size = 0;
  if (fw_Failed(m_file->GetSize(&size)) || size < 0) return 0;
  return size;
}

int32_t nwCacheEntry::DecodeBody() {
  // The decoder deletes and rewrites the file under the same path, so this entry's handle must be
  // closed first.
  nw_CloseBodyFile(&m_file);
  const int32_t decoded = nw_DecodeStoredBody(GetBodyPath(), m_services);
  if (decoded < 1) return 0;
  m_record.contentLength = decoded;
  m_record.bodyLength = decoded;
  return decoded;
}

int32_t nwCacheEntry::Commit(uint32_t cacheId, int32_t decodeFlag) {
  // Without an open body there is nothing to store: neither the index nor storage is touched, and
  // the entry is gone although the result is 1.
  if (!m_file) {
    delete this;
    return 1;
  }
  m_cacheId = cacheId;
  nw_CloseBodyFile(&m_file);
  if (m_record.bodyLength == 0) {
    RemoveBodyFile();
    // On a 0 result the entry still exists, and the caller has to get rid of it, for example with
    // Discard.
    return 0;
  }
  // Redirects keep their body as received (302 / 100 is 3). Decoding runs before the index call
  // because it changes the lengths that the index is given.
  if (decodeFlag && m_record.status / 100 != 3) DecodeBody();
  int32_t stored = 1;
  nwCacheIndex* index = m_services.CacheIndex();
  if (m_state == kNew) {
    stored = index ? index->AddEntry(m_key, &m_record, m_ownerScoped, m_indexFlags, cacheId) : 0;
  } else if (m_state == kContinuing) {
    // A continuing entry reports only the difference: 2000 - 500 = 1500. A merely loaded entry
    // skips both branches and leaves the index as it is.
    stored = index ? index->UpdateEntry(m_key, &m_record, m_record.bodyLength - m_loadedLength, cacheId) : 0;
  }
  if (!stored) {
    // Only this entry's own body goes; the rest of the storage is left alone.
    RemoveBodyFile();
    return 0;
  }
  delete this;
  return 1;
}

void nwCacheEntry::Discard() {
  nw_CloseBodyFile(&m_file);
  // The body file goes for a loaded entry too, not just for a new one.
  RemoveBodyFile();
  delete this;
}
