// The stream, counting and file stores and the factories (see
// nwBodyStores.h).
#include "network/cache/nwBodyStores.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwWrappers.h"
#include "network/cache/nwCacheIndex.h"
#include "network/cache/nwCacheServices.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/text/nwTextUtil.h"
#include "network/http/url/nwUrl.h"
#include "storage/stStorage.h"

namespace {

// Holds response bodies outside the cache index in three ways (a temporary file, a bare byte
// count, a file at a given path) and picks between these and an indexed cache entry. Fill sets the
// record from the response and opens the body, Write adds to the record's bodyLength only what
// went in, and Commit closes the body, decodes it on request where there is a file, and deletes
// the store. The pointer is therefore dead after Commit or Discard. Reading keeps its own
// position, apart from the written length.
constexpr const char kTempDirectory[] = "wps://temp";
constexpr const char kStreamPath[] = "STREAM:/";
constexpr int32_t kAttributeKind = 8;

char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(fw_Alloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

// Writes the bytes at the file's position: the count that went in.
int32_t WriteSome(IStorageFile* file, const uint8_t* data, int32_t length) {
  int32_t count = 0;
  file->Write(data, length, &count);
  // The count decides, not the call's result; a count outside 0..length is taken as nothing
  // written, so bodyLength cannot run past the data given.
  return count < 0 || count > length ? 0 : count;
}

// Reads at a position that the caller keeps: the count read.
int32_t ReadAt(IStorageFile* file, int32_t* position, void* buffer, int32_t length) {
  if (!file || !buffer || length <= 0) return 0;
  // The file has one position that writing moves too, so each read seeks to its own place first. A
  // failed seek leaves the caller's position unchanged.
  if (fw_Failed(file->Seek(STG_SEEK_SET, *position))) return 0;
  int32_t count = 0;
  file->Read(buffer, length, &count);
  if (count < 0 || count > length) count = 0;
  *position += count;
  return count;
}

// The fields that a fresh response sets in the records of the stores that
// the cache does not index (the entity tag's weak flag is not kept).
void FreshRecord(nwCacheRecord* record, uint32_t expiry, uint16_t recordFlags) {
  record->bodyLength = 0;
  // The flags are replaced, not merged: a void mark from an earlier Touch goes unless recordFlags
  // carries it, and GetEntityTag can then hand out the new tag.
  record->flags = recordFlags;
  record->expiry = expiry;
}

void TouchRecord(nwCacheRecord* record, uint32_t expiry) {
  record->expiry = expiry;
  // From here GetEntityTag returns null, although the tag itself stays in the record, until a
  // complete response replaces the flags.
  record->flags |= NW_CRF_VOIDED;
  record->runStamp = nw_TakeRunStamp();
}

}  // namespace

// The stream store ----------------------------------------------------------

nwStreamHTTPcache::nwStreamHTTPcache(nwCacheServices& services, uint32_t cacheId)
    : m_cacheId(cacheId), m_services(services) {
  // Called for its effect: it fixes the run stamp if none is set yet, and the result is not needed
  // here.
  nw_TakeRunStamp();
}

nwStreamHTTPcache::~nwStreamHTTPcache() {
  nw_CloseBodyFile(&m_file);
  fw_Free(m_key);
}

nwStreamHTTPcache* nwStreamHTTPcache::Create(nwCacheServices& services, uint32_t cacheId, const char* url) {
  auto* store = new (std::nothrow) nwStreamHTTPcache(services, cacheId);
  if (!store) return nullptr;
  // A null URL is allowed and gives a store without a key; only a failed copy of a real URL ends
  // the creation.
  if (url && !(store->m_key = CopyText(url))) {
    delete store;
    return nullptr;
  }
  store->Reset();
  return store;
}

nwStreamHTTPcache* nwStreamHTTPcache::ConstructForRequest(nwCacheServices& services, uint32_t cacheId, nwUrl* url) {
  auto* store = new (std::nothrow) nwStreamHTTPcache(services, cacheId);
  if (!store) return nullptr;
  if (nwUrlData* record = url ? url->Record() : nullptr) {
    nwUrlData::Compose(record);
    // The composed text is copied before the use count drops, because the key must not depend on
    // the URL record afterwards. An invalid URL gives a store without a key.
    if (!record->invalid && record->composed && !(store->m_key = CopyText(record->composed))) {
      if (record->useCount > 0) --record->useCount;
      delete store;
      return nullptr;
    }
    if (record->useCount > 0) --record->useCount;
  }
  store->Reset();
  return store;
}

void nwStreamHTTPcache::Reset() {
  std::memset(m_path, 0, sizeof m_path);
  m_record = nwCacheRecord();
  nw_ToBase32Name(uint32_t(fw_Rand()), m_baseName);
  // The base name is kept apart from the record's name, so that each Fill can start again from it.
  std::memcpy(m_record.fileName, m_baseName, sizeof m_baseName);
  m_readPosition = 0;
}

int32_t nwStreamHTTPcache::OpenBody() {
  if (m_file) return 1;
  std::snprintf(m_path, sizeof m_path, "%s/%s", kTempDirectory, m_record.fileName);
  IStorageFile* file = nw_NewStorageFile();
  if (!file) return 0;
  // An existing body is opened first. Only when that fails is room made and the file created.
  if (fw_Failed(file->Open(m_path, STG_OPEN_READ | STG_OPEN_APPEND))) {
    nw_MakeCacheRoom(m_services, 0, 0);
    if (fw_Failed(file->Open(m_path, STG_OPEN_READ | STG_OPEN_CREATE | STG_OPEN_APPEND))) {
      nw_CloseBodyFile(&file);
      return 0;
    }
  }
  // This mark outlives the closing of the file; only ClearOpened takes it back.
  m_opened = 1;
  file->Seek(STG_SEEK_SET, 0);
  m_file = file;
  return 1;
}

int32_t nwStreamHTTPcache::Write(const void* data, int32_t length) {
  if (!m_file || length < 0 || (!data && length)) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  int32_t count = WriteSome(m_file, bytes, length);
  m_record.bodyLength += count;
  if (count == length) return 1;
  // A short write gets one more try after making room. Of 1000 bytes with 600 in, the other 400
  // are tried; if 100 of them go in, bodyLength has grown by 700 and the result is 0.
  nw_MakeCacheRoom(m_services, 0, 0);
  const int32_t again = WriteSome(m_file, bytes + count, length - count);
  m_record.bodyLength += again;
  return again == length - count ? 1 : 0;
}

int32_t nwStreamHTTPcache::Read(void* buffer, int32_t length) {
  return ReadAt(m_file, &m_readPosition, buffer, length);
}

int32_t nwStreamHTTPcache::Fill(nwRequestInfo* info, uint32_t expiry, uint16_t recordFlags) {
  if (!info) return 0;
  if (const nwContentRange* range = info->contentRange) {
    m_record.status = int16_t(info->statusCode);
    m_record.contentLength = int32_t(range->total);
    // Counting goes on from the range's first byte: with first 500 and total 2000, the 1500 bytes
    // that follow bring bodyLength to 2000. Tag, type, expiry and flags stay from the earlier
    // response.
    m_record.bodyLength = int32_t(range->first);
  } else {
    CopyResponse(info, false);
    FreshRecord(&m_record, expiry, recordFlags);
  }
  m_record.runStamp = nw_TakeRunStamp();
  // Closing comes before the renaming, since OpenBody returns at once while a file is open and
  // would keep the old path.
  nw_CloseBodyFile(&m_file);
  // The name is the base name and the extension of this response (a second
  // fill does not stack extensions).
  std::memcpy(m_record.fileName, m_baseName, sizeof m_baseName);
  nw_AppendBodyExtension(m_record.fileName, sizeof m_record.fileName, m_record.mediaCode);
  // The result is 1 even when the file does not open; the failure shows at the next Write, which
  // returns 0 without a file.
  if (OpenBody() && m_record.bodyLength > 0) m_file->Seek(STG_SEEK_SET, m_record.bodyLength);
  return 1;
}

void nwStreamHTTPcache::Touch(uint32_t expiry, int32_t) { TouchRecord(&m_record, expiry); }

int32_t nwStreamHTTPcache::DecodeBody() {
  // The decoder opens the file itself: this store's writer goes first.
  nw_CloseBodyFile(&m_file);
  // The path is empty until OpenBody has run, and the decoder returns 0 for an empty path.
  const int32_t decoded = nw_DecodeStoredBody(m_path, m_services);
  if (decoded < 1) return 0;
  // Both lengths now describe the decoded bytes; after a failed decode they keep their old values.
  m_record.contentLength = decoded;
  m_record.bodyLength = decoded;
  return decoded;
}

int32_t nwStreamHTTPcache::Commit(uint32_t cacheId, int32_t decodeFlag) {
  // A store without an open file has nothing to finish: the new id and the decode flag are then
  // ignored, but the store is deleted all the same.
  if (m_file) {
    m_cacheId = cacheId;
    nw_CloseBodyFile(&m_file);
    if (decodeFlag) DecodeBody();
  }
  delete this;
  return 1;
}

// A store of the given path (none: the store's own), or null without
// memory.
template <class Store, class... With>
Store* CreateForPath(const char* path, With&... with) {
  auto* store = new (std::nothrow) Store(with...);
  if (!store) return nullptr;
  nw_TakeRunStamp();
  // The path is copied into the store, so the caller may free its text; a failed copy deletes the
  // half-made store.
  if (path && !store->m_givenPath.Assign(path)) {
    delete store;
    return nullptr;
  }
  return store;
}

// The counting store ----------------------------------------------------------

nwCountingHTTPcache* nwCountingHTTPcache::Create(const char* path) {
  return CreateForPath<nwCountingHTTPcache>(path);
}

int32_t nwCountingHTTPcache::OpenBody() {
  // No file is opened; the path is only kept for GetBodyPath, cut to 47 characters if longer.
  std::snprintf(m_path, sizeof m_path, "%s", m_givenPath.IsEmpty() ? "" : m_givenPath.GetString());
  return 1;
}

int32_t nwCountingHTTPcache::Write(const void*, int32_t length) {
  if (length < 0) return 0;
  // Only the length matters: the data pointer is not looked at and may be null.
  m_record.bodyLength += length;
  return 1;
}

int32_t nwCountingHTTPcache::Read(void*, int32_t length) {
  if (length <= 0) return 0;
  // The full length is reported as read, but the buffer is left untouched.
  m_readCount += length;
  return length;
}

int32_t nwCountingHTTPcache::Fill(nwRequestInfo* info, uint32_t expiry, uint16_t recordFlags) {
  if (!info) return 0;
  m_record.runStamp = nw_TakeRunStamp();
  CopyResponse(info, false);
  // A range is handled like a complete response here, so the count starts at 0 and not at the
  // range's first byte.
  FreshRecord(&m_record, expiry, recordFlags);
  OpenBody();
  return 1;
}

void nwCountingHTTPcache::Touch(uint32_t expiry, int32_t) { TouchRecord(&m_record, expiry); }

// The file store ----------------------------------------------------------------

nwFileHTTPcache* nwFileHTTPcache::Create(nwCacheServices& services, const char* path) {
  return CreateForPath<nwFileHTTPcache>(path, services);
}

nwFileHTTPcache::~nwFileHTTPcache() {
  nw_CloseBodyFile(&m_file);
  fw_Free(m_pathText);
}

int32_t nwFileHTTPcache::OpenBody() {
  if (m_file) return 1;
  if (m_givenPath.IsEmpty()) return 0;
  IStorageFile* file = nw_NewStorageFile();
  if (!file) return 0;
  char* copy = CopyText(m_givenPath.GetString());
  if (!copy) {
    nw_CloseBodyFile(&file);
    return 0;
  }
  fw_Free(m_pathText);
  // The old text is freed only once the new copy exists, so a failed allocation leaves the
  // previous path valid.
  m_pathText = copy;
  if (fw_Failed(file->Open(m_pathText, STG_OPEN_READ | STG_OPEN_WRITE | STG_OPEN_CREATE))) {
    nw_CloseBodyFile(&file);
    return 0;
  }
  m_file = file;
  // Opening empties the file, so an earlier read position would point past its end.
  m_readPosition = 0;
  return 1;
}

int32_t nwFileHTTPcache::Write(const void* data, int32_t length) {
  if (!m_file || length < 0 || (!data && length)) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  const int32_t count = WriteSome(m_file, bytes, length);
  m_record.bodyLength += count;
  if (count == length) return 1;
  // The rest is tried once more, without making room in the cache first.
  const int32_t again = WriteSome(m_file, bytes + count, length - count);
  m_record.bodyLength += again;
  return again == length - count ? 1 : 0;
}

int32_t nwFileHTTPcache::Read(void* buffer, int32_t length) {
  return ReadAt(m_file, &m_readPosition, buffer, length);
}

bool nwFileHTTPcache::StoreHeader(const nwRequestInfo* info) {
  IStorage* storage = m_services.TakeStorage();
  if (!storage) return false;
  // The path text is set by OpenBody, so Fill calls this only after opening. A response without
  // header text still counts as success; only missing storage gives false.
  if (info->rawHeaders && info->rawHeaders[0] && m_pathText)
    storage->SetInfo(m_pathText, kAttributeKind, "StorageHeader", info->rawHeaders);
  storage->Release();
  return true;
}

int32_t nwFileHTTPcache::Fill(nwRequestInfo* info, uint32_t expiry, uint16_t recordFlags) {
  if (!info) return 0;
  m_record.runStamp = nw_TakeRunStamp();
  // The file must be closed so that OpenBody opens it again, and thereby empties it, for the new
  // response.
  nw_CloseBodyFile(&m_file);
  if (const nwContentRange* range = info->contentRange) {
    m_record.status = int16_t(info->statusCode);
    m_record.contentLength = int32_t(range->total);
    m_record.bodyLength = int32_t(range->first);
    // The file is emptied when it opens: only a range from byte 0 can go on.
    int32_t position = -1;
    if (OpenBody() && fw_Succeeded(m_file->Seek(STG_SEEK_SET, m_record.bodyLength)) &&
        fw_Succeeded(m_file->Tell(&position)) && position == m_record.bodyLength)
      return StoreHeader(info) ? 1 : 0;
    nw_CloseBodyFile(&m_file);
  }
  CopyResponse(info, false);
  FreshRecord(&m_record, expiry, recordFlags);
  OpenBody();
  return StoreHeader(info) ? 1 : 0;
}

void nwFileHTTPcache::Touch(uint32_t expiry, int32_t) { TouchRecord(&m_record, expiry); }

int32_t nwFileHTTPcache::GetBodyLength() {
  int32_t size = 0;
  // The size comes from the file and not from the record, so it also counts a body that this store
  // did not write.
  if (m_file) return fw_Succeeded(m_file->GetSize(&size)) && size > 0 ? size : 0;
  if (m_givenPath.IsEmpty()) return 0;
  IStorageFile* file = nw_NewStorageFile();
  if (!file) return 0;
  // Opened for reading only and through a separate object: OpenBody would empty the file that is
  // to be measured.
  if (fw_Failed(file->Open(m_givenPath.GetString(), STG_OPEN_READ)) || fw_Failed(file->GetSize(&size)) || size < 0)
    size = 0;
  nw_CloseBodyFile(&file);
  return size;
}

int32_t nwFileHTTPcache::DecodeBody() {
  nw_CloseBodyFile(&m_file);
  // The given path is used instead of the opened copy, so a body can be decoded even if this store
  // never opened it.
  const int32_t decoded = m_givenPath.IsEmpty() ? 0 : nw_DecodeStoredBody(m_givenPath.GetString(), m_services);
  if (decoded < 1) return 0;
  m_record.bodyLength = decoded;
  m_record.contentLength = decoded;
  return decoded;
}

int32_t nwFileHTTPcache::Commit(uint32_t, int32_t decodeFlag) {
  nw_CloseBodyFile(&m_file);
  // The decode result is not passed on: a body that cannot be decoded stays as stored and Commit
  // still returns 1.
  if (decodeFlag) DecodeBody();
  delete this;
  return 1;
}

// The factories ----------------------------------------------------------------

nwHTTPcacheFactory::nwHTTPcacheFactory(nwHTTPcacheFactory** home, nwCacheServices& services)
    : fwNamedObject("network"), m_home(home), m_services(services) {}

nwHTTPcacheFactory::~nwHTTPcacheFactory() {
  fw_LeaveHome(m_home, this);
}

IHTTPcache* nwHTTPcacheFactory::CreateHTTPcache(const char* url, uint32_t cacheId, int32_t streamFlag,
                                                const char* path) {
  if (streamFlag) {
    // With the stream flag set the path is not looked at, even when this creation fails; control
    // then goes on to the cache index.
    if (IHTTPcache* store = nwStreamHTTPcache::Create(m_services, cacheId, url)) return store;
  } else if (path) {
    fw_DebugPrintf("[nwHTTPcacheFactory::CreateHTTPcache] 2g storage create");
    // Compared over the path's own length: "STREAM:/" and its leading parts
    // (the empty path too) count, a longer path does not.
    IHTTPcache* store = nullptr;
    if (std::strncmp(path, kStreamPath, std::strlen(path)) == 0)
      store = nwCountingHTTPcache::Create(path);
    else
      store = nwFileHTTPcache::Create(m_services, path);
    if (store) return store;
  }
  // Reached with neither flag nor path, or when a store could not be made. Without an index the
  // caller gets null.
  nwCacheIndex* index = m_services.CacheIndex();
  return index ? index->OpenEntry(url, cacheId) : nullptr;
}
