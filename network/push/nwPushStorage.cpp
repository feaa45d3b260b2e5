// The push inbox (see nwPushStorage.h).
#include "network/push/nwPushStorage.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwIFile.h"
#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "framework/ids/mwClassIds.h"
#include "network/cache/nwCacheEntry.h"
#include "network/cache/nwStorageSource.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/text/nwTextUtil.h"
#include "storage/stStorage.h"

namespace {

// Disk order of the presence words (offsets 68-84): texts 5, 3, 2, 1, 4.
constexpr int kPresenceText[5] = {5, 3, 2, 1, 4};

// Words are stored low byte first whatever the processor's order: 0x12345678 becomes 78 56 34 12,
// and GetWord puts it together again.
void PutWord(uint8_t* at, uint32_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
  at[2] = uint8_t(v >> 16);
  at[3] = uint8_t(v >> 24);
}
uint32_t GetWord(const uint8_t* at) {
  // Each byte is widened to unsigned before the shift; as an int, a byte of 0x80 or more would be
  // shifted into the sign bit.
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Copies a zero-ended text into a field of `size` bytes, cut to fit.
void CopyField(char* field, int32_t size, const char* text) {
  // The field is zeroed and at most size - 1 characters are copied, so it always ends in a zero
  // and has no stale bytes behind the text.
  std::memset(field, 0, size_t(size));
  if (text) std::strncpy(field, text, size_t(size - 1));
}

// Guards the deletions, whose paths may come from a stored record: the folder followed by "A1.tmp"
// passes, while an empty name, "x/A1.tmp" or a name containing ".." does not.
bool UnderMessageDir(const char* path) {
  const size_t n = sizeof NW_PUSH_MESSAGE_DIR - 1;
  if (!path || std::strncmp(path, NW_PUSH_MESSAGE_DIR, n) != 0) return false;
  // One plain name below the folder.
  const char* name = path + n;
  return *name && !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

}  // namespace

// =========================================================== the record

void nwPushRecord::Clear() {
  // Taken by reference so that the freed pointers become null, which lets Clear run again on the
  // same record without freeing twice.
  for (char*& t : texts) {
    fw_Free(t);
    t = nullptr;
  }
  bodySize = 0;
  contentLength = 0;
  status = 0;
  recordFlags = 0;
  std::memset(path, 0, sizeof path);
  std::memset(shortText, 0, sizeof shortText);
  mediaCode = 0;
}

// Builds one block: the fixed part with numbers, path, short text and presence words, then the
// texts that exist, each with its zero. The caller frees it with fw_Free. Without memory the
// result is null and *length is not set.
uint8_t* nwPushRecord::Encode(int32_t* length) const {
  size_t total = NW_PUSH_FIXED_SIZE;
  for (char* t : texts)
    if (t) total += std::strlen(t) + 1;
  auto* out = static_cast<uint8_t*>(fw_Alloc(total));
  if (!out) return nullptr;
  std::memset(out, 0, total);
  PutWord(out, uint32_t(bodySize));
  PutWord(out + 4, uint32_t(contentLength));
  out[8] = uint8_t(status);
  out[9] = uint8_t(status >> 8);
  out[10] = uint8_t(recordFlags);
  out[11] = uint8_t(recordFlags >> 8);
  std::memcpy(out + 12, path, NW_PUSH_PATH_SIZE);
  out[12 + NW_PUSH_PATH_SIZE - 1] = 0;
  std::memcpy(out + 52, shortText, NW_PUSH_SHORT_SIZE);
  out[52 + NW_PUSH_SHORT_SIZE - 1] = 0;
  PutWord(out + 64, mediaCode);
  // The words follow kPresenceText, not the array: the word at 68 tells of texts[4], the one at 80
  // of texts[0]. The texts themselves are written in array order, and Decode relies on both
  // orders.
  for (int i = 0; i < 5; ++i) PutWord(out + 68 + 4 * i, texts[kPresenceText[i] - 1] ? 1u : 0u);
  size_t at = NW_PUSH_FIXED_SIZE;
  for (char* t : texts) {
    if (!t) continue;
    const size_t n = std::strlen(t) + 1;
    std::memcpy(out + at, t, n);
    at += n;
  }
  *length = int32_t(total);
  return out;
}

// Whatever the record held is freed first, and a failure leaves it cleared, so callers never see a
// half-read record.
bool nwPushRecord::Decode(const uint8_t* data, int32_t length) {
  Clear();
  if (!data || length < NW_PUSH_FIXED_SIZE) return false;
  bodySize = int32_t(GetWord(data));
  contentLength = int32_t(GetWord(data + 4));
  status = uint16_t(data[8] | data[9] << 8);
  recordFlags = uint16_t(data[10] | data[11] << 8);
  std::memcpy(path, data + 12, NW_PUSH_PATH_SIZE);
  // The stored bytes may lack an ending zero, so the path and the short text are ended here before
  // they are used as strings.
  path[NW_PUSH_PATH_SIZE - 1] = 0;
  std::memcpy(shortText, data + 52, NW_PUSH_SHORT_SIZE);
  shortText[NW_PUSH_SHORT_SIZE - 1] = 0;
  mediaCode = GetWord(data + 64);
  bool present[5] = {};
  for (int i = 0; i < 5; ++i) present[kPresenceText[i] - 1] = GetWord(data + 68 + 4 * i) != 0;
  int32_t at = NW_PUSH_FIXED_SIZE;
  for (int i = 0; i < 5; ++i) {
    if (!present[i]) continue;
    // Each text must end inside the record.
    const void* end = at < length ? std::memchr(data + at, 0, size_t(length - at)) : nullptr;
    if (!end) {
      Clear();
      return false;
    }
    // With a text at 100 and its zero at 103, n is 3 and the next text begins at 104.
    const int32_t n = int32_t(static_cast<const uint8_t*>(end) - (data + at));
    texts[i] = fw_StrNCopy(reinterpret_cast<const char*>(data + at), size_t(n));
    at += n + 1;
  }
  return true;
}

// ========================================================== the message

nwPushMessage* nwPushMessage::CreateWriter(nwPushStore* store, const char* key, uint32_t serial) {
  auto* m = new (std::nothrow) nwPushMessage(store);
  if (!m) return nullptr;
  if (!m->SetKey(key)) {
    delete m;
    return nullptr;
  }
  m->NameFromSerial(serial);
  // A failure to open is not reported here; Fill calls OpenBody again and returns its result.
  m->OpenBody();
  return m;
}

// The bytes are decoded into the message's own record, so the caller keeps and frees them. The
// body file is opened later, by the first Read.
nwPushMessage* nwPushMessage::CreateReader(nwPushStore* store, const char* key, const uint8_t* data,
                                           int32_t length) {
  auto* m = new (std::nothrow) nwPushMessage(store);
  if (!m) return nullptr;
  if (!m->SetKey(key) || !m->m_record.Decode(data, length)) {
    delete m;
    return nullptr;
  }
  m->m_reader = true;
  return m;
}

nwPushMessage::~nwPushMessage() {
  CloseFile();
  fw_Free(m_key);
}

bool nwPushMessage::SetKey(const char* key) {
  m_key = fw_StrCopy(key);
  if (!m_key) return false;
  // Keys are kept in lower case, the form in which OpenMessage looks them up.
  nw_StrToLower(m_key);
  return true;
}

// The serial comes from the index, so new messages get file names of their own. The path is set in
// the record here; OpenBody creates the file.
void nwPushMessage::NameFromSerial(uint32_t serial) {
  char name[NW_BASE32_NAME_SIZE] = {};
  nw_ToBase32Name(serial, name);
  nwStorageRef storage(m_store->StorageSource());
  if (storage) storage->CreateDirectory("wps://temp/OTA");
  std::snprintf(m_record.path, sizeof m_record.path, "%s%s.tmp", NW_PUSH_MESSAGE_DIR, name);
}

void nwPushMessage::CloseFile() { nw_CloseBodyFile(&m_file); }

void nwPushMessage::RemoveFile() {
  // Closed before the deletion, and closed even when the path turns out not to lie in the message
  // folder.
  CloseFile();
  if (!UnderMessageDir(m_record.path)) return;
  nwStorageRef storage(m_store->StorageSource());
  if (storage) storage->Delete(m_record.path, 0);
}

int32_t nwPushMessage::OpenBody() {
  // An open file stays as it is, with its contents and read position, so Fill can call this after
  // CreateWriter has already opened it.
  if (m_file) return 1;
  if (!m_record.path[0]) return 0;
  IStorageFile* file = nw_NewStorageFile();
  if (!file) return 0;
  // A writer's file is made empty; a reader's is opened as it is.
  const uint32_t mode = m_reader ? STG_OPEN_READ : (STG_OPEN_READ | STG_OPEN_WRITE | STG_OPEN_CREATE);
  if (fw_Failed(file->Open(m_record.path, mode))) {
    nw_CloseBodyFile(&file);
    return 0;
  }
  file->Seek(STG_SEEK_SET, 0);
  // Stored only after a successful open, so a set m_file always means a usable file.
  m_file = file;
  m_readPosition = 0;
  return 1;
}

// All or nothing: a short write returns 0 and is not added to bodySize, the size that Commit and
// the inbox total go by. A reader never writes, which protects the stored body.
int32_t nwPushMessage::Write(const void* data, int32_t length) {
  if (!m_file || m_reader || length < 0 || (!data && length)) return 0;
  int32_t count = 0;
  if (fw_Failed(m_file->Write(data, length, &count)) || count != length) return 0;
  m_record.bodySize += length;
  return 1;
}

int32_t nwPushMessage::Read(void* buffer, int32_t length) {
  if (!buffer || length <= 0) return 0;
  if (!m_file && !OpenBody()) return 0;
  // The file has one position for reads and writes, so the message keeps its own read position and
  // seeks to it before reading.
  if (fw_Failed(m_file->Seek(STG_SEEK_SET, m_readPosition))) return 0;
  int32_t count = 0;
  if (fw_Failed(m_file->Read(buffer, length, &count)) || count < 0 || count > length) return 0;
  m_readPosition += count;
  return count;
}

int32_t nwPushMessage::Fill(nwRequestInfo* info, uint32_t, uint16_t recordFlags) {
  if (!info) return 0;
  if (m_reader) {
    // A new message for a stored key: written beside the stored one, which
    // goes once the new one is kept.
    CloseFile();
    m_reader = false;
    m_replacing = true;
    // The index has to be open for NextSerial. If it cannot be opened the message is already a
    // replacing writer, but without a file.
    if (!m_store || !m_store->OpenIndex()) return 0;
    const uint32_t serial = m_store->NextSerial();
    m_store->CloseIndex();
    // Clear also wipes the path, so it must come before NameFromSerial sets the new one.
    m_record.Clear();
    NameFromSerial(serial);
  } else {
    // The writer's path names a file that may already be open; it is carried over Clear so that
    // record and file still belong together.
    char path[NW_PUSH_PATH_SIZE];
    std::memcpy(path, m_record.path, sizeof path);
    m_record.Clear();
    std::memcpy(m_record.path, path, sizeof path);
  }
  m_record.texts[0] = info->contentType ? fw_StrCopy(info->contentType) : nullptr;
  m_record.texts[1] = fw_StrCopy(m_key);
  m_record.texts[2] = info->applicationId ? fw_StrCopy(info->applicationId) : nullptr;
  m_record.texts[3] = info->rawHeaders ? fw_StrCopy(info->rawHeaders) : nullptr;
  m_record.texts[4] = info->etag ? fw_StrCopy(info->etag) : nullptr;
  CopyField(m_record.shortText, NW_PUSH_SHORT_SIZE, info->dispositionType);
  m_record.status = info->statusCode;
  m_record.mediaCode = info->mediaCode;
  m_record.recordFlags = recordFlags;
  m_record.contentLength = info->contentLength;
  m_record.bodySize = 0;
  return OpenBody();
}

// On 1 the message has deleted itself and must not be touched again; on 0 it still exists and
// remains the caller's to end. A body of 0 bytes is not kept: its file is removed and the result
// is 0.
int32_t nwPushMessage::Commit(uint32_t, int32_t) {
  if (!m_file) return 0;
  CloseFile();
  if (m_reader) {
    // Nothing new was written: the stored message stays as it is.
    delete this;
    return 1;
  }
  if (m_record.bodySize == 0 || !m_store || !m_store->AddMessage(m_key, m_record, m_replacing)) {
    RemoveFile();
    return 0;
  }
  delete this;
  return 1;
}

void nwPushMessage::Discard() {
  // A reader's file belongs to the stored message and stays; a writer's file has no record yet and
  // would be left behind.
  if (!m_reader) RemoveFile();
  delete this;
}

// ============================================================ the index

void nwPushStore::OpenOrCreate() {
  nwStorageRef storage(StorageSource());
  if (storage) {
    storage->CreateDirectory("wps://temp/");
    storage->CreateDirectory(NW_PUSH_MESSAGE_DIR);
  }
  Create(NW_PUSH_DIRECTORY, NW_PUSH_TAG, 0);
}

// After true the caller has to close the index again.
bool nwPushStore::OpenIndex() {
  if (Open(NW_PUSH_DIRECTORY, NW_PUSH_TAG)) return true;
  // The storage may have lost the folder or the index: both are made again.
  OpenOrCreate();
  return Open(NW_PUSH_DIRECTORY, NW_PUSH_TAG) != 0;
}

void nwPushStore::Reset() {
  if (OpenIndex()) {
    // Records go before the index file, because once that is deleted nothing names the message
    // files they point to.
    RemoveAll(0);
    Close();
  }
  nwStorageRef storage(StorageSource());
  if (storage) storage->Delete(NW_PUSH_INDEX, 0);
  Create(NW_PUSH_DIRECTORY, NW_PUSH_TAG, 1);
}

nwPushMessage* nwPushStore::OpenMessage(const char* key) {
  if (!key || !*key) return nullptr;
  char* lower = fw_StrCopy(key);
  if (!lower) return nullptr;
  nw_StrToLower(lower);
  if (!OpenIndex()) {
    fw_Free(lower);
    return nullptr;
  }
  nwPushRecord found;
  // FindRecord delivers its result through OnFound, which decodes into this local record. The
  // pointer must be null again before the record goes out of scope.
  m_found = &found;
  const bool stored = FindRecord(lower) != 0;
  m_found = nullptr;
  nwPushMessage* m = nullptr;
  // A stored record that could not be decoded has an empty path and is treated like a missing one:
  // the caller gets a writer, and AddMessage later replaces the old record.
  if (stored && found.path[0]) {
    Close();
    int32_t length = 0;
    uint8_t* data = found.Encode(&length);
    if (data) m = nwPushMessage::CreateReader(this, lower, data, length);
    fw_Free(data);
  } else {
    // The serial is taken while the index is open; the index is closed before the writer creates
    // its file.
    const uint32_t serial = NextSerial();
    Close();
    m = nwPushMessage::CreateWriter(this, lower, serial);
  }
  fw_Free(lower);
  return m;
}

bool nwPushStore::AddMessage(const char* key, const nwPushRecord& record, bool replace) {
  nwStorageRef storage(StorageSource());
  // Too little free space refuses the message before the index is touched, so a stored message
  // with the same key survives.
  if (!storage || storage.Query("wps://temp/", 13) < NW_PUSH_MIN_FREE) return false;
  if (!OpenIndex()) return false;
  // An existing record is removed first, and OnRemove then deletes its file and takes its size off
  // the total.
  if (replace || HasRecord(key)) Remove(key);
  // Serialize picks the record up from here during AddRecord. Its encoded bytes stay in m_encoded
  // until AddRecord has returned and are freed only then.
  m_adding = &record;
  const int32_t added = AddRecord(key, 0, 1, 0);
  m_adding = nullptr;
  fw_Free(m_encoded);
  m_encoded = nullptr;
  Close();
  return added != 0;
}

// The key is looked up as given, so it must already be in lower case. True says that a record was
// found; one that cannot be decoded leaves *out cleared.
bool nwPushStore::ReadMessage(const char* key, nwPushRecord* out) {
  if (!key || !out || !OpenIndex()) return false;
  m_found = out;
  const bool stored = FindRecord(key) != 0;
  m_found = nullptr;
  Close();
  return stored;
}

int32_t nwPushStore::Count() {
  if (!OpenIndex()) return 0;
  m_enumerated = 0;
  // No visitor is set here, so OnEnumerate just counts and goes on.
  Enumerate();
  Close();
  return m_enumerated;
}

const uint8_t* nwPushStore::Serialize(int32_t* length, uint32_t) {
  if (!m_adding) return nullptr;
  fw_Free(m_encoded);
  m_encoded = m_adding->Encode(length);
  // OnRemove takes off exactly what is added here. A body of 500 bytes counts as the overhead plus
  // 500 both times, and an empty body is skipped in both places.
  if (m_encoded && m_adding->bodySize != 0) AddTotalSize(NW_PUSH_RECORD_OVERHEAD + m_adding->bodySize);
  return m_encoded;
}

// A result of 1 lets the record go, 0 keeps it. Calls without data or with zero flags change
// nothing.
int32_t nwPushStore::OnRemove(uint8_t* data, int32_t length, uint32_t flags) {
  if (!data || !flags) return 0;
  nwPushRecord r;
  if (!r.Decode(data, length)) return 1;  // a record that cannot be read goes
  if (!r.path[0]) return 1;
  // Only a message file of the inbox's own folder is ever removed.
  if (UnderMessageDir(r.path)) {
    nwStorageRef storage(StorageSource());
    if (storage) {
      const bool removed = fw_Succeeded(storage->Delete(r.path, 0));
      if (removed && storage.Query(r.path, 0) == 0) return 0;  // still there: the record stays
    }
  }
  if (r.bodySize != 0) AddTotalSize(-(NW_PUSH_RECORD_OVERHEAD + r.bodySize));
  return 1;
}

int32_t nwPushStore::OnFound(uint8_t* data, int32_t length, uint32_t, uint32_t) {
  if (m_found) m_found->Decode(data, length);
  return 0;
}

int32_t nwPushStore::OnEnumerate(const char* key, uint8_t* data, int32_t length) {
  // Counted before decoding, so unreadable records are part of the count although no visitor sees
  // them.
  ++m_enumerated;
  if (!m_visit) return 1;
  nwPushRecord record;
  if (!record.Decode(data, length)) return 1;  // a record that cannot be read is passed over
  // The record's texts are freed when this returns, so a visitor must copy what it wants to keep.
  // False from the visitor ends the enumeration.
  return m_visit(key, record, m_visitContext) ? 1 : 0;
}

void nwPushStore::ForEachMessage(bool (*visit)(const char*, const nwPushRecord&, void*), void* context) {
  if (!visit || !OpenIndex()) return;
  m_visit = visit;
  m_visitContext = context;
  // The visitor runs while the index is open, and the members are reset afterwards so that a later
  // Count does not call it.
  Enumerate();
  m_visit = nullptr;
  m_visitContext = nullptr;
  Close();
}

bool nwPushStore::RemoveMessage(const char* key) {
  if (!key || !OpenIndex()) return false;
  const bool removed = Remove(key) != 0;
  Close();
  return removed;
}

// ========================================================== the storage

nwPushStorage::nwPushStorage(nwPushStorage** home, nwStorageSource& storage)
    : fwNamedObject("network"), m_home(home), m_store(storage) {
  m_store.OpenOrCreate();
}

nwPushStorage::~nwPushStorage() {
  fw_LeaveHome(m_home, this);
  m_store.CloseIndex();
}

void nwPushStorage::PrepareSession(bool deleteSpool) {
  // A spool that closes with a stored message passes false here, since the file still holds that
  // message for the inbox.
  if (deleteSpool) nw_DeleteSpoolFile();
  // The inbox keeps its messages: it is only made sure to exist.
  m_store.OpenOrCreate();
}

bool nw_DeleteSpoolFile() {
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_FILE_SYSTEM) || !holder) return false;
  auto* fs = holder.As<IFileSystem>();
  // A missing file counts as deleted, so the call can be repeated. nwOTAcache closes its own
  // handle before it comes here.
  if (fw_Failed(fs->FileExists("OTA.temp"))) return true;
  return fw_Succeeded(fs->DeleteFile("OTA.temp"));
}
