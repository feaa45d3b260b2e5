/*
 * Turns a certificate index into an in-memory list of X.509 and WTLS entries and answers questions
 * about them by position. Creation picks the file store by kind, then Load walks the index, makes
 * an entry for each record of a known kind and lets it parse itself. Positional queries find the
 * entry, filter and remap the attribute number, then ask the entry. Queries by name go past the
 * list to the file store. Additions and removals go there too and then reload the list, so entry
 * pointers and positions obtained earlier no longer hold after them.
 */
#include "crypto/clCertStore.h"

#include <cstring>
#include <memory>
#include <new>

#include "crypto/clCertificate.h"
#include "crypto/clFactory.h"
#include "framework/fwMemory.h"

namespace {

// A fixed field takes a value shorter than itself (room for the zero byte).
bool TakeText(char* field, int32_t fieldSize, const clIndexEntry& e) {
  // The zero byte needs a place of its own: a field of 15 takes a value of 14 characters, while
  // one of 15 makes the parse fail.
  if (e.length >= fieldSize) return false;
  std::memcpy(field, e.value, size_t(e.length));
  field[e.length] = 0;
  return true;
}

// A shorter id is accepted and leaves the remaining bytes as they were, which is zero in a fresh
// entry. Its length is not kept, so readers get CL_KEY_ID_SIZE bytes whatever the record held.
bool TakeKeyId(uint8_t* keyId, const clIndexEntry& e) {
  if (e.length > CL_KEY_ID_SIZE) return false;
  std::memcpy(keyId, e.value, size_t(e.length));
  return true;
}

// Reads four bytes unconditionally, so the caller must check e.length first. Bytes 00 01 02 03
// give 0x00010203, which is 66051.
uint32_t BigEndian32(const clIndexEntry& e) {
  return (uint32_t(e.value[0]) << 24) | (uint32_t(e.value[1]) << 16) | (uint32_t(e.value[2]) << 8) | e.value[3];
}

// The needed length is stored before the buffer is checked, so a caller can pass a null buffer,
// get tooSmall back and learn how much to allocate. No zero byte is appended.
fwResult CopyOut(const uint8_t* data, int32_t n, uint8_t* buffer, uint32_t size, uint32_t* length,
                 fwResult tooSmall) {
  if (!length) return CL_E_MISSING_ARGUMENT;
  *length = uint32_t(n);
  if (!buffer || size < uint32_t(n)) return tooSmall;
  // An empty value may come without a data pointer, and memcpy requires valid pointers even for
  // zero bytes.
  if (n) std::memcpy(buffer, data, size_t(n));
  return CL_OK;
}

// The kind byte of a record (the value of its first entry).
int RecordKind(const uint8_t* record, int32_t n) {
  if (n < 4) return -1;
  // The first two bytes are a big-endian count d, and the values start d bytes after the four-byte
  // head. With n = 6 and d = 1 the kind is record[5], the last byte; d = 2 would point past the
  // end and gives -1.
  const int32_t d = (int32_t(record[0]) << 8) | record[1];
  if (d > n - 5) return -1;
  return record[4 + d];
}

// Owns a buffer from the fw allocator and frees it at scope exit, so Load can return at any point
// after ReadIndex. It must not be copied, as both copies would free the same p.
struct Block {
  uint8_t* p = nullptr;
  int32_t length = 0;
  ~Block() {
    if (p) fw_Free(p);
  }
};

bool InList(int32_t a, std::initializer_list<int32_t> list) {
  for (int32_t x : list)
    if (a == x) return true;
  return false;
}

}  // namespace

// ------------------------------------------------------------ X.509 entry

int clX509CertEntry::Parse(const uint8_t* record, int32_t n) {
  // Gathers the value lengths for the check after the walk. A repeated version or time overwrites
  // the earlier one, and a tag that does not occur leaves its field at the default.
  int32_t sum = 0;
  const bool ok = cl_WalkRecord(record, n, [&](const clIndexEntry& e) {
    sum += e.length;
    switch (e.tag) {
      case CL_TAG_KIND:
        return e.length == 1 && e.value[0] == CL_RECORD_X509;
      case CL_TAG_VERSION:
        if (e.length != 1) return false;
        m_version = e.value[0];
        return true;
      case CL_TAG_COUNTRY:
      case CL_TAG_STATE:
      case CL_TAG_LOCALITY:
      case CL_TAG_ORGANIZATION:
      case CL_TAG_COMMON_NAME:
      case CL_TAG_EMAIL:
      case CL_TAG_OU:
      case CL_TAG_DC:
        return cl_SetNameField(&m_name, e);
      case CL_TAG_NOT_BEFORE:
        return TakeText(m_notBefore, kTimeSize, e);
      case CL_TAG_NOT_AFTER:
        return TakeText(m_notAfter, kTimeSize, e);
      case CL_TAG_KEY_ID:
        return TakeKeyId(m_keyId, e);
      case CL_TAG_PATH:
        return TakeText(m_path, kPathSize, e);
      // A tag not listed above is refused rather than skipped, so a new tag needs a case here
      // before records may carry it.
      default:
        return false;
    }
  });
  if (!ok) return 0;
  // The record must be used up exactly: four head bytes, d bytes, then the values. With d = 6 and
  // values totalling 40 bytes, n has to be 50.
  const int32_t d = (int32_t(record[0]) << 8) | record[1];
  return 4 + d + sum == n ? 1 : 0;
}

fwResult clX509CertEntry::GetType(uint32_t* type) {
  if (!type) return CL_E_MISSING_ARGUMENT;
  *type = uint32_t(m_type);
  return CL_OK;
}

bool clX509CertEntry::Text(int32_t a, const uint8_t** data, int32_t* length) const {
  *data = nullptr;
  *length = 0;
  if (a == 2 || a == 3) {
    const char* t = a == 2 ? m_notBefore : m_notAfter;
    // An empty time counts as absent: the result is still true, but with null data, which
    // GetAttributeSize reports as 0 and GetAttribute as CL_E_NO_VALUE.
    if (t[0]) {
      *data = reinterpret_cast<const uint8_t*>(t);
      *length = int32_t(std::strlen(t));
    }
    return true;
  }
  // Two number ranges reach the same six fields, because an entry holds a single name: 6 gives
  // index 6 - 4 = 2 and 14 gives 14 - 12 = 2, both the locality. The array order must follow the
  // numbering.
  if ((a < 4 || a > 9) && (a < 12 || a > 17)) return false;
  const clDerText* fields[] = {&m_name.country,      &m_name.state,      &m_name.locality,
                               &m_name.organization, &m_name.commonName, &m_name.email};
  const clDerText& t = *fields[(a >= 12 ? a - 12 : a - 4)];
  *data = t.data;
  *length = t.length;
  return true;
}

// Null means that the attribute is not a list. A list without values is still returned, so its
// count is 0 and not an error.
const fwList* clX509CertEntry::List(int32_t a) const {
  if (a == 10 || a == 18) return &m_name.organizationalUnits;
  if (a == 11 || a == 19) return &m_name.domainComponents;
  return nullptr;
}

fwResult clX509CertEntry::GetAttributeSize(int32_t a, uint32_t* size) {
  if (!size) return CL_E_MISSING_ARGUMENT;
  if (a == CL_STORE_ATTR_KEY_ID) {
    *size = CL_KEY_ID_SIZE;
    return CL_OK;
  }
  const uint8_t* data;
  int32_t length;
  if (!Text(a, &data, &length)) return CL_E_UNKNOWN_ATTRIBUTE;
  *size = uint32_t(length);
  return CL_OK;
}

fwResult clX509CertEntry::GetAttributeCount(int32_t a, uint32_t* count) {
  const fwList* list = List(a);
  // The attribute is judged before the pointer, so an unknown number wins over a null count;
  // GetAttributeSize tests in the reverse order.
  if (!list) return CL_E_UNKNOWN_ATTRIBUTE;
  if (!count) return CL_E_MISSING_ARGUMENT;
  *count = list->GetCount();
  return CL_OK;
}

fwResult clX509CertEntry::GetAttribute(int32_t a, uint8_t* buffer, uint32_t size, uint32_t* length) {
  if (a == CL_STORE_ATTR_KEY_ID) {
    // A null or short buffer gives CL_E_NO_VALUE here, not the too-small code, and the optional
    // length stays unwritten. The size has to be asked from GetAttributeSize.
    if (!buffer || size < uint32_t(CL_KEY_ID_SIZE)) return CL_E_NO_VALUE;
    std::memcpy(buffer, m_keyId, CL_KEY_ID_SIZE);
    if (length) *length = CL_KEY_ID_SIZE;
    return CL_OK;
  }
  const uint8_t* data;
  int32_t n;
  if (!Text(a, &data, &n)) return CL_E_UNKNOWN_ATTRIBUTE;
  // Separates an absent value from a short buffer; length is not written in this case.
  if (!data) return CL_E_NO_VALUE;
  return CopyOut(data, n, buffer, size, length, CL_E_BUFFER_TOO_SMALL);
}

fwResult clX509CertEntry::GetAttributeItemSize(int32_t item, int32_t a, uint32_t* size) {
  // The order of the checks, attribute, item, then pointer, decides which error is seen when
  // several apply.
  const fwList* list = List(a);
  if (!list) return CL_E_UNKNOWN_ATTRIBUTE;
  const clDerText* t = clX509Name::ListItem(*list, item);
  if (!t) return CL_E_INDEX_OUT_OF_RANGE;
  if (!size) return CL_E_MISSING_ARGUMENT;
  *size = uint32_t(t->length);
  return CL_OK;
}

fwResult clX509CertEntry::GetAttributeItem(int32_t item, int32_t a, uint8_t* buffer, uint32_t size,
                                           uint32_t* length) {
  const fwList* list = List(a);
  if (!list) return CL_E_UNKNOWN_ATTRIBUTE;
  const clDerText* t = clX509Name::ListItem(*list, item);
  if (!t) return CL_E_INDEX_OUT_OF_RANGE;
  return CopyOut(t->data, t->length, buffer, size, length, CL_E_BUFFER_TOO_SMALL);
}

fwResult clX509CertEntry::GetNumber(int32_t a, uint32_t* value) {
  if (a != CL_STORE_ATTR_VERSION) return CL_E_UNKNOWN_ATTRIBUTE;
  if (!value) return CL_E_MISSING_ARGUMENT;
  *value = uint32_t(m_version);
  return CL_OK;
}

// ------------------------------------------------------------ WTLS entry

int clWtlsCertEntry::Parse(const uint8_t* record, int32_t n) {
  // Works like the X.509 parse, except that the walk's outcome alone decides and the value lengths
  // are not totalled.
  const bool ok = cl_WalkRecord(record, n, [&](const clIndexEntry& e) {
    switch (e.tag) {
      case CL_TAG_KIND:
        return e.length == 1 && e.value[0] == CL_RECORD_WTLS;
      case CL_TAG_WTLS_VERSION:
        if (e.length != 1) return false;
        m_version = e.value[0];
        return true;
      case CL_TAG_WTLS_IDENTIFIER:
        m_identifier.type = CL_WTLS_ID_TEXT;
        return m_identifier.text.Set(e.value, e.length);
      case CL_TAG_WTLS_NOT_BEFORE:
        // This check is what allows BigEndian32 to read four bytes.
        if (e.length != 4) return false;
        m_notBefore = BigEndian32(e);
        return true;
      case CL_TAG_WTLS_NOT_AFTER:
        if (e.length != 4) return false;
        m_notAfter = BigEndian32(e);
        return true;
      case CL_TAG_KEY_ID:
        return TakeKeyId(m_keyId, e);
      case CL_TAG_PATH:
        return TakeText(m_path, kPathSize, e);
      default:
        return false;
    }
  });
  return ok ? 1 : 0;
}

fwResult clWtlsCertEntry::GetType(uint32_t* type) {
  if (!type) return CL_E_MISSING_ARGUMENT;
  *type = uint32_t(m_type);
  return CL_OK;
}

fwResult clWtlsCertEntry::GetAttributeSize(int32_t a, uint32_t* size) {
  if (!size) return CL_E_WTLS_NO_VALUE;
  // The entry stores one identifier, so the issuer and subject numbers give the same text.
  if (a == CL_WTLS_ATTR_ISSUER_TEXT || a == CL_WTLS_ATTR_SUBJECT_TEXT) {
    *size = uint32_t(m_identifier.text.length);
    return CL_OK;
  }
  if (a == CL_STORE_ATTR_KEY_ID) {
    *size = CL_KEY_ID_SIZE;
    return CL_OK;
  }
  return CL_E_WTLS_UNKNOWN_ATTRIBUTE;
}

fwResult clWtlsCertEntry::GetAttribute(int32_t a, uint8_t* buffer, uint32_t size, uint32_t* length) {
  if (a == CL_WTLS_ATTR_ISSUER_TEXT || a == CL_WTLS_ATTR_SUBJECT_TEXT) {
    if (!m_identifier.text.data) return CL_E_WTLS_NO_VALUE;
    return CopyOut(m_identifier.text.data, m_identifier.text.length, buffer, size, length,
                   CL_E_WTLS_BUFFER_TOO_SMALL);
  }
  if (a == CL_STORE_ATTR_KEY_ID) {
    if (!buffer || size < uint32_t(CL_KEY_ID_SIZE)) return CL_E_WTLS_NO_VALUE;
    std::memcpy(buffer, m_keyId, CL_KEY_ID_SIZE);
    if (length) *length = CL_KEY_ID_SIZE;
    return CL_OK;
  }
  return CL_E_WTLS_UNKNOWN_ATTRIBUTE;
}

fwResult clWtlsCertEntry::GetNumber(int32_t a, uint32_t* value) {
  uint32_t v;
  if (a == CL_WTLS_ATTR_VERSION)
    v = uint32_t(m_version);
  else if (a == CL_WTLS_ATTR_NOT_BEFORE)
    v = m_notBefore;
  else if (a == CL_WTLS_ATTR_NOT_AFTER)
    v = m_notAfter;
  else
    return CL_E_WTLS_UNKNOWN_ATTRIBUTE;
  // The attribute is settled first, so an unknown number is reported as such even when value is
  // null.
  if (!value) return CL_E_WTLS_NO_VALUE;
  *value = v;
  return CL_OK;
}

// ------------------------------------------------------------ the handle

fwResult cl_CreateCertStoreObject(fwClassId id, IBase** out) {
  if (!out) return CL_E_NO_CLASS;
  *out = nullptr;
  // An id of neither store gets the same code as a null out or a failed allocation.
  if (id != CL_CLSID_TRUSTED_CA_STORE && id != CL_CLSID_PUBLIC_CERT_STORE) return CL_E_NO_CLASS;
  auto* store = new (std::nothrow) clCertStore(id == CL_CLSID_TRUSTED_CA_STORE ? clCertStore::Kind::kTrustedCa
                                                                               : clCertStore::Kind::kPublic);
  if (!store) return CL_E_NO_CLASS;
  // Load's result is not checked: without a readable index the caller still gets a handle, only
  // with an empty list. No AddRef is made here for the pointer handed out.
  if (clCertFileStore* files = store->Store()) store->Load(files->IndexPath());
  *out = store->HandedOut();
  return CL_OK;
}

// The object contains two fwRefObject parts, so a conversion to IBase has to name the part. The
// two pointers differ, and the one chosen decides which interface's slots the caller sees.
IBase* clCertStore::HandedOut() {
  if (m_kind == Kind::kTrustedCa) return static_cast<ICertStoreBase*>(this);
  return static_cast<ICertStore*>(this);
}

// The qualified calls reach each part's own counter without virtual dispatch, which would lead
// straight back here and recurse without end.
fwResult clCertStore::AddRef() {
  static_cast<ICertStore*>(this)->fwRefObject::AddRef();
  static_cast<ICertStoreBase*>(this)->fwRefObject::AddRef();
  return FW_OK;
}

fwResult clCertStore::Release() {
  if (RefCount() <= 0) return FW_OK;
  static_cast<ICertStore*>(this)->fwRefObject::Release();
  static_cast<ICertStoreBase*>(this)->fwRefObject::Release();
  // OnLastRelease is empty, so neither part ends the object and it has to happen here, after both
  // counts have dropped. No member may be touched afterwards.
  if (RefCount() == 0) delete this;
  return FW_OK;
}

clCertFileStore* clCertStore::Store() const {
  if (m_kind == Kind::kTrustedCa) return clTrustedCaFileStore::GetInstance();
  return clPublicCertFileStore::GetInstance();
}

// Walks from the head, so the cost grows with the index. Null for a position outside the list also
// ends the loops in RemoveByKeyId and Enumerate. The pointer is good only until the next Clear,
// and thus until the next reload.
clCertEntry* clCertStore::Entry(int32_t index) {
  if (index < 0 || uint32_t(index) >= m_entries.GetCount()) return nullptr;
  const fwList::Node* n = m_entries.Head();
  for (int32_t i = 0; n && i < index; ++i) n = n->next;
  return n ? reinterpret_cast<clCertEntry*>(n->data) : nullptr;
}

// The list holds plain words, so the entries must be deleted by hand. Taking from the tail removes
// three entries as 2, 1, 0.
void clCertStore::Clear() {
  while (m_entries.GetCount())
    delete reinterpret_cast<clCertEntry*>(m_entries.RemoveAt(int32_t(m_entries.GetCount()) - 1));
}

int clCertStore::Load(const char* indexPath) {
  // The old entries go first, so a failed load leaves an empty list instead of a stale one. Reload
  // passes a null path to get this when there is no file store.
  Clear();
  if (!indexPath) return 0;
  Block index;
  if (!cl_CertStoreIo()->ReadIndex(indexPath, &index.p, &index.length) || !index.p || index.length < 4) return 0;
  cl_WalkIndex(index.p, index.length, [&](const uint8_t* record, int32_t n) {
    // The kind must be known before an entry of the right class can exist, so it is peeked at
    // ahead of Parse.
    const int kind = RecordKind(record, n);
    clCertEntry* entry = nullptr;
    if (kind == CL_RECORD_X509)
      entry = new (std::nothrow) clX509CertEntry();
    else if (kind == CL_RECORD_WTLS)
      entry = new (std::nothrow) clWtlsCertEntry();
    else
      return false;  // another kind ends the loading
    if (!entry) return false;
    // The list owns the entry only once AddTail has succeeded; otherwise it is deleted here. A
    // record that fails to parse is dropped and the walk goes on, while an unknown kind stops it
    // with the earlier entries kept.
    if (!entry->Parse(record, n) || !m_entries.AddTail(reinterpret_cast<fwWord>(entry))) delete entry;
    return true;
  });
  // Success means at least one entry, so an index without usable records also gives 0.
  return m_entries.GetCount() ? 1 : 0;
}

void clCertStore::Reload() {
  clCertFileStore* files = Store();
  Load(files ? files->IndexPath() : nullptr);
}

fwResult clCertStore::GetCount(int32_t* count) {
  if (!count) return CL_E_MISSING_ARGUMENT;
  *count = int32_t(m_entries.GetCount());
  return CL_OK;
}

fwResult clCertStore::GetNumberAt(int32_t index, int32_t a, uint32_t* value) {
  clCertEntry* e = Entry(index);
  if (!e) return CL_E_ENTRY_OUT_OF_RANGE;
  if (a == CL_STORE_ATTR_TYPE) return e->GetType(value);
  // The filter covers both certificate kinds together, and the entry has the last word: 28 passes
  // here, but an X.509 entry answers CL_E_UNKNOWN_ATTRIBUTE.
  if (!InList(a, {0, 26, 28, 29})) return CL_E_ENTRY_ATTRIBUTE;
  return e->GetNumber(a, value);
}

namespace {

// The handle's mapping of the subject numbers onto the filing name's.
int32_t Single(int32_t a) {
  // 6 becomes 14, for example. An X.509 entry resolves both to the same field, so callers get
  // equal answers for either number.
  if (a >= 4 && a <= 9) return a + 8;
  if (a == CL_WTLS_ATTR_ISSUER_TEXT) return CL_WTLS_ATTR_SUBJECT_TEXT;
  return a;
}
int32_t Listed(int32_t a) { return a == 10 ? 18 : a == 11 ? 19 : a; }
bool TextAttribute(int32_t a) { return a == 2 || a == 3 || (a >= 4 && a <= 9) || (a >= 12 && a <= 17); }
bool ListAttribute(int32_t a) { return a == 10 || a == 11 || a == 18 || a == 19; }

}  // namespace

fwResult clCertStore::GetAttributeSizeAt(int32_t index, int32_t a, uint32_t* size) {
  clCertEntry* e = Entry(index);
  if (!e) return CL_E_ENTRY_OUT_OF_RANGE;
  // List attributes are refused here, since they can hold several values; they go through the
  // count and item calls.
  if (!TextAttribute(a) && !InList(a, {27, 30, 33})) return CL_E_ENTRY_ATTRIBUTE;
  return e->GetAttributeSize(Single(a), size);
}

fwResult clCertStore::GetAttributeCountAt(int32_t index, int32_t a, uint32_t* count) {
  clCertEntry* e = Entry(index);
  if (!e) return CL_E_ENTRY_OUT_OF_RANGE;
  if (!ListAttribute(a)) return CL_E_ENTRY_ATTRIBUTE;
  return e->GetAttributeCount(Listed(a), count);
}

fwResult clCertStore::GetAttributeAt(int32_t index, int32_t a, uint8_t* buffer, uint32_t size, uint32_t* length) {
  clCertEntry* e = Entry(index);
  if (!e) return CL_E_ENTRY_OUT_OF_RANGE;
  if (!TextAttribute(a) && !InList(a, {27, 28, 29, 30, 33})) return CL_E_ENTRY_ATTRIBUTE;
  return e->GetAttribute(Single(a), buffer, size, length);
}

fwResult clCertStore::GetAttributeItemSizeAt(int32_t index, int32_t item, int32_t a, uint32_t* size) {
  clCertEntry* e = Entry(index);
  if (!e) return CL_E_ENTRY_OUT_OF_RANGE;
  if (!ListAttribute(a)) return CL_E_ENTRY_ATTRIBUTE;
  return e->GetAttributeItemSize(item, Listed(a), size);
}

fwResult clCertStore::GetAttributeItemAt(int32_t index, int32_t item, int32_t a, uint8_t* buffer, uint32_t size,
                                         uint32_t* length) {
  clCertEntry* e = Entry(index);
  if (!e) return CL_E_ENTRY_OUT_OF_RANGE;
  if (!ListAttribute(a)) return CL_E_ENTRY_ATTRIBUTE;
  return e->GetAttributeItem(item, Listed(a), buffer, size, length);
}

fwResult clCertStore::AddCertificate(int32_t kind, const uint8_t* bytes, int32_t length) {
  if (kind != CL_CERT_KIND_X509 && kind != CL_CERT_KIND_WTLS) return CL_E_INVALID_KIND;
  clCertFileStore* files = Store();
  if (!files) return CL_FAIL;
  const fwResult r = files->AddCertificate(kind, bytes, length);
  // Reloads even after a failure, so the list follows whatever the index now holds.
  Reload();
  return r;
}

fwResult clCertStore::GetX509SizeByName(const clCertNameRecord* record, int32_t* size) {
  if (!record || !size) return CL_E_MISSING_ARGUMENT;
  std::unique_ptr<clX509Name> name(clX509Name::FromRecord(*record));
  char path[CL_PATH_BUFFER] = {};
  int32_t length = 0;
  // The search runs in the file store and not over m_entries. The path starts zeroed, so a search
  // that reports success without writing a path still counts as not found.
  if (!name || !FindX509File(name.get(), path, sizeof path, &length) || !path[0]) return CL_E_NOT_FOUND;
  *size = GetFileSize(path);
  return *size < 1 ? CL_E_BAD_LENGTH : CL_OK;
}

fwResult clCertStore::ReadX509ByName(const clCertNameRecord* record, uint8_t* buffer, int32_t size,
                                     int32_t* length) {
  if (!record) return CL_E_MISSING_ARGUMENT;
  std::unique_ptr<clX509Name> name(clX509Name::FromRecord(*record));
  char path[CL_PATH_BUFFER] = {};
  int32_t found = 0;
  if (!name || !FindX509File(name.get(), path, sizeof path, &found) || !path[0]) return CL_E_NOT_FOUND;
  // A file that was found but cannot be read gives the same code as no match.
  return ReadFile(path, buffer, size, length) ? CL_OK : CL_E_NOT_FOUND;
}

fwResult clCertStore::RemoveX509ByName(const clCertNameRecord* record) {
  clCertFileStore* files = Store();
  if (!record || !files) return CL_FAIL;
  std::unique_ptr<clX509Name> name(clX509Name::FromRecord(*record));
  // A record that yields no name counts as nothing removed; the list is reloaded all the same.
  const int removed = name ? files->RemoveX509ByName(*name) : 0;
  Reload();
  return removed ? CL_OK : CL_FAIL;
}

fwResult clCertStore::RebuildIndex() { return RebuildAndReload() ? CL_OK : CL_E_NOT_FOUND; }

fwResult clCertStore::RemoveWtlsByName(const clWtlsIdentifier* id) {
  clCertFileStore* files = Store();
  if (!id || !files) return CL_FAIL;
  const int removed = files->RemoveWtlsByName(*id);
  Reload();
  return removed ? CL_OK : CL_FAIL;
}

fwResult clCertStore::GetWtlsSizeByName(const clWtlsIdentifier* id, int32_t* size) {
  char path[CL_PATH_BUFFER] = {};
  int32_t length = 0;
  // The null checks must come first, as the search is reached only through them. Null arguments
  // give CL_E_NOT_FOUND here.
  if (!id || !size || !FindWtlsFile(id, path, sizeof path, &length) || !path[0]) return CL_E_NOT_FOUND;
  *size = GetFileSize(path);
  return *size < 1 ? CL_E_EMPTY_FILE : CL_OK;
}

fwResult clCertStore::ReadWtlsByName(const clWtlsIdentifier* id, uint8_t* buffer, int32_t size, int32_t* length) {
  char path[CL_PATH_BUFFER] = {};
  int32_t found = 0;
  if (!id || !FindWtlsFile(id, path, sizeof path, &found) || !path[0]) return CL_E_NOT_FOUND;
  return ReadFile(path, buffer, size, length) ? CL_OK : CL_E_NOT_FOUND;
}

fwResult clCertStore::RemoveByKeyId(const uint8_t* keyId, int32_t length) {
  if (!keyId || length < 1) return CL_E_MISSING_ARGUMENT;
  if (m_entries.GetCount() == 0) return CL_E_NOT_AVAILABLE;
  for (int32_t i = 0; clCertEntry* e = Entry(i); ++i) {
    std::unique_ptr<uint8_t[]> id(new (std::nothrow) uint8_t[size_t(length)]);
    uint32_t got = 0;
    // Both entry classes return exactly CL_KEY_ID_SIZE bytes or fail, so a different length stops
    // at the first entry with CL_E_NOT_READY. The rebuild deletes the entries, e included, so the
    // loop cannot continue after it.
    if (!id || fw_Failed(e->GetAttribute(CL_STORE_ATTR_KEY_ID, id.get(), uint32_t(length), &got)) ||
        got != uint32_t(length)) {
      RebuildAndReload();
      return CL_E_NOT_READY;
    }
    if (std::memcmp(id.get(), keyId, size_t(length)) == 0) {
      // The name lives inside the entry, which RemoveFile's reload deletes, so a local copy is
      // passed on.
      char path[CL_PATH_BUFFER];
      std::strncpy(path, e->GetFileName(), sizeof path - 1);
      // strncpy writes no zero byte when the source fills the whole count.
      path[sizeof path - 1] = 0;
      // Only the first matching entry is removed; its success or failure is the answer.
      return RemoveFile(path);  // what the removal gave
    }
  }
  return CL_E_NOT_AVAILABLE;
}

// Reads and parses the certificate files one by one and calls back for each. The pointers in a
// summary lead into locals of that turn, so the callback must copy what it wants to keep.
fwResult clCertStore::Enumerate(clEnumerateCallback callback, void* context) {
  if (!callback) return CL_E_MISSING_ARGUMENT;
  if (m_entries.GetCount() == 0) return CL_E_NOT_FOUND;
  for (int32_t i = 0; Entry(i); ++i) {
    int32_t size = 0;
    // An unreadable file ends the enumeration at once, without the closing null call, though
    // earlier certificates have already been reported.
    if (GetCertificateSizeAt(i, &size) != CL_OK) return CL_E_NOT_FOUND;
    std::unique_ptr<uint8_t, void (*)(uint8_t*)> bytes(static_cast<uint8_t*>(fw_Alloc(size_t(size))),
                                                       [](uint8_t* p) { if (p) fw_Free(p); });
    int32_t length = 0;
    if (!bytes || ReadCertificateAt(i, bytes.get(), size, &length) != CL_OK) return CL_E_NOT_FOUND;

    clCertificate cert;
    clCertSummary summary = {};
    // The chains of OU and DC values point into the certificate's lists
    // (the first 16 values of each).
    clNameChainNode chains[2][2][16] = {};
    int32_t version = 0, algorithm = 0;
    // The order matters: version and algorithm are asked only after Load has succeeded.
    bool ok = cert.Load(bytes.get(), length) == CL_OK && cert.GetVersion(nullptr, &version) == CL_OK &&
              cert.GetSignatureAlgorithm(&algorithm) == CL_OK;
    const clTbsCertificate& tbs = cert.Tbs();
    const clPublicKeyInfo& key = tbs.publicKey;
    ok = ok && tbs.serial.serial.data && tbs.validity.notBefore.data && tbs.validity.notAfter.data &&
         key.modulusLength > 0 && key.exponentLength > 0;
    if (ok) {
      summary.version = uintptr_t(version);
      summary.serial = tbs.serial.serial.data;
      summary.serialLength = uintptr_t(tbs.serial.serial.length);
      summary.signatureAlgorithm = uintptr_t(algorithm);
      summary.notBefore = tbs.validity.notBefore.Text();
      summary.notAfter = tbs.validity.notAfter.Text();
      summary.exponent = key.Exponent();
      summary.exponentLength = uintptr_t(key.exponentLength);
      summary.modulus = key.Modulus();
      summary.modulusLength = uintptr_t(key.modulusLength);
      auto fill = [](const clX509Name& n, clCertNameRecord* r, clNameChainNode (*nodes)[16]) {
        r->country = n.country.Text();
        r->state = n.state.Text();
        r->locality = n.locality.Text();
        r->organization = n.organization.Text();
        r->commonName = n.commonName.Text();
        r->email = n.email.Text();
        const fwList* lists[2] = {&n.organizationalUnits, &n.domainComponents};
        for (int l = 0; l < 2; ++l) {
          int k = 0;
          // With 20 values, nodes 0 to 15 are filled and the rest are left out.
          for (const fwList::Node* node = lists[l]->Head(); node && k < 16; node = node->next, ++k) {
            nodes[l][k].text = reinterpret_cast<const clDerText*>(node->data)->Text();
            // A node is linked only once its successor exists, so the last one keeps the null next
            // from the zeroed array.
            if (k) nodes[l][k - 1].next = &nodes[l][k];
          }
        }
        r->organizationalUnits = n.organizationalUnits.GetCount() ? &nodes[0][0] : nullptr;
        r->domainComponents = n.domainComponents.GetCount() ? &nodes[1][0] : nullptr;
      };
      // Issuer and subject get separate node rows, as both chains must be intact during the same
      // callback.
      fill(tbs.issuer, &summary.issuer, chains[0]);
      fill(tbs.subject, &summary.subject, chains[1]);
    }
    // A certificate that fails to parse or lacks a required part is reported as null and the loop
    // goes on, so null alone does not mark the end.
    callback(ok ? &summary : nullptr, context);
  }
  callback(nullptr, context);
  return CL_OK;
}

fwResult clCertStore::GetCertificateSizeAt(int32_t index, int32_t* size) {
  clCertEntry* e = Entry(index);
  if (!e || !size) return CL_FAIL;
  *size = GetFileSize(e->GetFileName());
  // The size is already stored when the error is returned, so callers must go by the result.
  return *size > 0 ? CL_OK : CL_E_EMPTY_FILE;
}

fwResult clCertStore::ReadCertificateAt(int32_t index, uint8_t* buffer, int32_t size, int32_t* length) {
  clCertEntry* e = Entry(index);
  if (!e) return CL_FAIL;
  return ReadFile(e->GetFileName(), buffer, size, length) ? CL_OK : CL_E_NOT_FOUND;
}

fwResult clCertStore::RemoveFile(const char* path) {
  clCertFileStore* files = Store();
  const int deleted = files && path ? files->DeleteFile(path) : 0;
  // Any entry's own path pointer is dead from here on, whether or not the deletion worked.
  Reload();
  return deleted ? CL_OK : CL_FAIL;
}

int clCertStore::FindWtlsFile(const clWtlsIdentifier* id, char* buffer, int32_t size, int32_t* length) {
  clCertFileStore* files = Store();
  return files && id ? files->FindWtlsFile(*id, buffer, size, length) : 0;
}

int clCertStore::FindX509File(const clX509Name* name, char* buffer, int32_t size, int32_t* length) {
  clCertFileStore* files = Store();
  return files && name ? files->FindX509File(*name, buffer, size, length) : 0;
}

int32_t clCertStore::GetFileSize(const char* path) {
  clCertFileStore* files = Store();
  return files ? files->GetFileSize(path) : 0;
}

// The index is rebuilt before the reload so that the list shows the new one. The result is the
// rebuild's, not the load's.
int clCertStore::RebuildAndReload() {
  clCertFileStore* files = Store();
  const int rebuilt = files ? files->RebuildIndex() : 0;
  Reload();
  return rebuilt;
}

int clCertStore::ReadFile(const char* path, uint8_t* buffer, int32_t size, int32_t* length) {
  clCertFileStore* files = Store();
  return files ? files->ReadFile(path, buffer, size, length) : 0;
}
