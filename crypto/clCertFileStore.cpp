/*
 * Keeps certificates one per file and answers lookups from an index file instead of parsing the
 * certificates again. A lookup reads the index into memory, parses its records in turn and hands
 * out the path of the first match. Adding or deleting changes the certificate file first and then
 * rebuilds the whole index, which is gathered in memory and written in one call. The public and
 * the trusted store share this code and differ in root, index path and filing name; each is made
 * on first request, and its index is checked then.
 */
#include "crypto/clCertFileStore.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "crypto/clCertVerifier.h"
#include "crypto/clComponent.h"
#include "crypto/clWtlsCertificate.h"
#include "framework/fwMemory.h"
#include "framework/fwContainers.h"
#include "framework/fwWrappers.h"

namespace {

// The copy belongs to the caller and is null when no block can be had. The constructor can't
// report that, so RebuildIndex and MakeFileName test the copied paths before they use them.
char* CopyText(const char* text) {
  const size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(fw_Alloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

// Each pointer is null or the one live store of its kind. GetInstance sets it and the store's
// destructor clears it, so a request after destruction makes a new store.
clPublicCertFileStore* g_public = nullptr;
clTrustedCaFileStore* g_trusted = nullptr;

// A growing engine-heap buffer that a rebuild writes the index into.
class IndexBuffer final : public clIndexSink {
 public:
  ~IndexBuffer() {
    if (m_data) fw_Free(m_data);
  }
  // Appends all the bytes or none: on false the earlier contents and the length stay as they were,
  // so the buffer never holds part of a record.
  bool Write(const uint8_t* bytes, int32_t length) override {
    // Tested by subtraction, because the sum itself could overflow a signed 32-bit value.
    if (length < 0 || m_length > INT32_MAX - length) return false;
    if (m_length + length > m_capacity) {
      // Starts at 1024 and doubles until the new bytes fit: with 1000 bytes held, 300 more need
      // 1300 and give 2048. Doubling stops at INT32_MAX instead of overflowing.
      int32_t capacity = m_capacity ? m_capacity : 1024;
      while (capacity < m_length + length) capacity = capacity > INT32_MAX / 2 ? INT32_MAX : capacity * 2;
      auto* grown = static_cast<uint8_t*>(fw_Alloc(size_t(capacity)));
      if (!grown) return false;
      if (m_length) std::memcpy(grown, m_data, size_t(m_length));
      if (m_data) fw_Free(m_data);
      m_data = grown;
      m_capacity = capacity;
    }
    if (length) std::memcpy(m_data + m_length, bytes, size_t(length));
    m_length += length;
    return true;
  }
  const uint8_t* Data() const { return m_data; }
  int32_t Length() const { return m_length; }

 private:
  uint8_t* m_data = nullptr;
  int32_t m_length = 0;
  int32_t m_capacity = 0;
};

// Owns a block that the file interface filled in and frees it on every return path. To pass the
// block on, p must be set to null first, as ReadFileAlloc does.
struct Block {
  uint8_t* p = nullptr;
  int32_t length = 0;
  ~Block() {
    if (p) fw_Free(p);
  }
};

// A found path into the caller's buffer (an empty text when it does not fit).
void HandPath(const char* path, char* buffer, int32_t size, int32_t* length) {
  const int32_t n = int32_t(std::strlen(path));
  // The length leaves out the closing zero: a path of 26 characters reports 26 and needs a buffer
  // of 27. The callers have zeroed the buffer, so a path that doesn't fit leaves an empty text.
  if (length) *length = n;
  if (n < size) std::memcpy(buffer, path, size_t(n) + 1);
}

// Compares the text bytes only, not the character set. Two identifiers that both lack a text count
// as equal, and one with a text never equals one without.
bool SameIdentifierText(const clWtlsIdentifier& a, const clWtlsIdentifier& b) {
  const bool ta = a.type == CL_WTLS_ID_TEXT && a.text.data;
  const bool tb = b.type == CL_WTLS_ID_TEXT && b.text.data;
  if (!ta || !tb) return !ta && !tb;
  return a.text.length == b.text.length && std::memcmp(a.text.data, b.text.data, size_t(a.text.length)) == 0;
}

}  // namespace

clCertFileStore::clCertFileStore(const char* root, const char* indexPath, clFiling filing)
    : fwNamedObject(clCrypto::kName), m_root(CopyText(root)), m_indexPath(CopyText(indexPath)), m_filing(filing) {}

clCertFileStore::~clCertFileStore() {
  if (m_root) fw_Free(m_root);
  if (m_indexPath) fw_Free(m_indexPath);
}

template <class Visit>
void clCertFileStore::WalkIndex(Visit visit) {
  // The records handed to visit point into this block, which is freed when the walk returns, so a
  // visitor must copy what it keeps. A missing or unreadable index simply yields no records.
  Block index;
  if (!m_indexPath || !cl_CertStoreIo()->ReadIndex(m_indexPath, &index.p, &index.length) || !index.p) return;
  cl_WalkIndex(index.p, index.length, visit);
}

int clCertFileStore::FindX509File(const clX509Name& wanted, char* buffer, int32_t size, int32_t* length) {
  if (!buffer || size < 1) return 0;
  std::memset(buffer, 0, size_t(size));
  if (length) *length = 0;
  int found = 0;
  WalkIndex([&](const uint8_t* record, int32_t n) {
    // Declared inside the visitor so that every record starts with a blank name; otherwise the
    // units and components of earlier records would pile up in its lists.
    clX509Name name;
    char path[CL_PATH_BUFFER];
    // Here true means go on: a record of the other kind fails to parse and is passed over like one
    // with a different name.
    if (!cl_ParseX509Record(record, n, &name, path, sizeof path) || !cl_FilingNameMatches(wanted, name)) return true;
    HandPath(path, buffer, size, length);
    found = 1;
    return false;
  });
  return found;
}

// Works as FindX509File does, but the WTLS parser refuses X.509 records and the match is on the
// identifier's text.
int clCertFileStore::FindWtlsFile(const clWtlsIdentifier& wanted, char* buffer, int32_t size, int32_t* length) {
  if (!buffer || size < 1) return 0;
  std::memset(buffer, 0, size_t(size));
  if (length) *length = 0;
  int found = 0;
  WalkIndex([&](const uint8_t* record, int32_t n) {
    clWtlsIdentifier id;
    char path[CL_PATH_BUFFER];
    if (!cl_ParseWtlsRecord(record, n, &id, path, sizeof path) || !SameIdentifierText(wanted, id)) return true;
    HandPath(path, buffer, size, length);
    found = 1;
    return false;
  });
  return found;
}

int clCertFileStore::RebuildIndex() {
  if (!m_root || !m_indexPath) return 0;
  char* names = cl_CertStoreIo()->ListRoot(m_root);
  if (!names) {
    cl_CertStoreIo()->WriteIndex(m_indexPath, nullptr, 0);  // a root that cannot be listed leaves an empty index
    return 0;
  }
  IndexBuffer index;
  const int result = cl_RebuildIndex(m_root, names, m_filing, cl_CertStoreIo(), &index);
  fw_Free(names);
  if (!cl_CertStoreIo()->WriteIndex(m_indexPath, index.Data(), index.Length())) return 0;
  return result;
}

void clCertFileStore::CheckIndex() {
  Block index;
  // Fewer than four bytes can't hold the checksum that is compared below.
  bool stale = !cl_CertStoreIo()->ReadIndex(m_indexPath, &index.p, &index.length) || index.length < 4;
  if (!stale) {
    char* names = cl_CertStoreIo()->ListRoot(m_root);
    uint8_t checksum[4];
    // A null listing gives a checksum of zeros, which could equal a stored one, so the next line
    // tests names separately.
    cl_ListingChecksum(names, checksum);
    stale = !names || std::memcmp(checksum, index.p, 4) != 0;
    if (names) fw_Free(names);
  }
  if (stale) RebuildIndex();
}

int clCertFileStore::MakeFileName(int32_t kind, char* buffer, int32_t size) {
  if (!buffer || !m_root || size < 1) return 0;
  // The ending matters beyond the name: the rebuild tells the certificate's kind by it.
  const char* suffix = kind == CL_CERT_KIND_X509 ? "der" : kind == CL_CERT_KIND_WTLS ? "wtls" : nullptr;
  if (!suffix) return 0;
  uint32_t ticks = 0;
  fw_GetTickCount(&ticks);
  // An existing name is never taken: the counter moves on until one is free.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // The counter keeps its value between calls, so two names made within one tick differ. With
    // 5000 ticks and the counter at 1 the number is 50001, then 50002; the arithmetic wraps at 32
    // bits.
    const uint32_t number = ticks * 10u + m_counter++;
    const int n = std::snprintf(buffer, size_t(size), "%s%u.%s", m_root, number, suffix);
    // snprintf returns the length the full text needs, so n >= size means the path was cut short.
    if (n < 0 || n >= size) return 0;
    if (!cl_CertStoreIo()->Exists(buffer)) return 1;
  }
  return 0;
}

fwResult clCertFileStore::AddCertificate(int32_t kind, const uint8_t* bytes, int32_t length) {
  if (!bytes || length < 1 || !m_root) return CL_E_MISSING_ARGUMENT;
  if (kind != CL_CERT_KIND_X509 && kind != CL_CERT_KIND_WTLS) return CL_E_INVALID_KIND;
  const fwResult check = kind == CL_CERT_KIND_X509 ? cl_VerifyX509(bytes, length, nullptr, nullptr)
                                                   : cl_VerifyWtls(bytes, length, nullptr, nullptr);
  if (fw_Failed(check)) return check;

  // The file filed under the same name, removed once the new one is whole.
  char old[CL_PATH_BUFFER] = {};
  int32_t oldLength = 0;
  int hasOld = 0;
  if (kind == CL_CERT_KIND_X509) {
    clTbsCertificate tbs;
    clDerReader reader;
    int32_t consumed = 0;
    if (fw_Failed(reader.ParseCertificate(bytes, length, &tbs, &consumed))) return FW_FAIL;
    // Looked up before the new file is written, while the index still describes the old one. The
    // name must be chosen by the same filing rule as in the rebuild, or the certificate to be
    // replaced would not be found.
    hasOld = FindX509File(m_filing == clFiling::kIssuer ? tbs.issuer : tbs.subject, old, sizeof old, &oldLength);
  } else {
    clWtlsCertData cert;
    if (!cert.Parse(bytes, length)) return CL_E_WTLS_PARSE;
    hasOld = FindWtlsFile(m_filing == clFiling::kIssuer ? cert.issuer : cert.subject, old, sizeof old, &oldLength);
  }

  char path[CL_PATH_BUFFER] = {};
  if (!MakeFileName(kind, path, sizeof path)) return CL_FAIL;
  if (!cl_CertStoreIo()->WriteNew(path, bytes, length)) {
    // Removes what a failed write may have left, so that a later rebuild doesn't meet a partial
    // file. The old certificate is still in place at this point.
    cl_CertStoreIo()->Delete(path);
    return CL_FAIL;
  }
  // A find can give 1 with an empty path, so the text is tested as well. The old file can't be the
  // new one, since MakeFileName refuses names in use.
  if (hasOld && old[0]) cl_CertStoreIo()->Delete(old);
  RebuildIndex();
  return CL_OK;
}

// Removes the first match in index order; another certificate filed under the same name stays
// until a further call.
int clCertFileStore::RemoveX509ByName(const clX509Name& name) {
  char path[CL_PATH_BUFFER] = {};
  int32_t length = 0;
  if (!FindX509File(name, path, sizeof path, &length) || !path[0]) return 0;
  return DeleteFile(path);
}

int clCertFileStore::RemoveWtlsByName(const clWtlsIdentifier& id) {
  char path[CL_PATH_BUFFER] = {};
  int32_t length = 0;
  if (!FindWtlsFile(id, path, sizeof path, &length) || !path[0]) return 0;
  return DeleteFile(path);
}

int clCertFileStore::DeleteFile(const char* path) {
  if (!path || !cl_CertStoreIo()->Delete(path)) return 0;
  // Without this the index would go on handing out the path of the deleted file.
  RebuildIndex();
  return 1;
}

// Reads the whole file to learn its size, so it costs as much as ReadFile. An unreadable file and
// an empty one both give 0.
int32_t clCertFileStore::GetFileSize(const char* path) {
  Block b;
  if (!path || !cl_CertStoreIo()->ReadWhole(path, &b.p, &b.length)) return 0;
  return b.length;
}

int clCertFileStore::ReadFile(const char* path, uint8_t* buffer, int32_t size, int32_t* length) {
  if (length) *length = 0;
  Block b;
  if (!path || !cl_CertStoreIo()->ReadWhole(path, &b.p, &b.length) || b.length < 1) return 0;
  if (length) *length = b.length;
  // A call with a null buffer serves to ask for the size: it returns 0 with the length already
  // set.
  if (!buffer || size < b.length) return 0;
  std::memcpy(buffer, b.p, size_t(b.length));
  return 1;
}

int clCertFileStore::ReadFileAlloc(const char* path, uint8_t** bytes, int32_t* length) {
  if (!bytes || !length) return 0;
  *bytes = nullptr;
  *length = 0;
  Block b;
  if (!path || !cl_CertStoreIo()->ReadWhole(path, &b.p, &b.length) || !b.p || b.length < 1) return 0;
  *bytes = b.p;
  *length = b.length;
  // Ownership has passed to the caller; without this line the destructor of b would free the block
  // just handed out.
  b.p = nullptr;
  return 1;
}

// ------------------------------------------------------------ singletons

clPublicCertFileStore::clPublicCertFileStore()
    : clCertFileStore("wps://CertPublic/", "/CertPublic.bin", clFiling::kIssuer) {}

clPublicCertFileStore::~clPublicCertFileStore() {
  if (g_public == this) g_public = nullptr;
}

clPublicCertFileStore* clPublicCertFileStore::GetInstance() {
  if (!g_public) {
    g_public = new (std::nothrow) clPublicCertFileStore();
    // Runs once per store object, so an index that no longer fits the folder is rebuilt before the
    // first caller gets the store.
    if (g_public) g_public->CheckIndex();
  }
  return g_public;
}

clTrustedCaFileStore::clTrustedCaFileStore()
    : clCertFileStore("wps://CertTrustedCA/", "/TrustedCA.bin", clFiling::kSubject) {}

clTrustedCaFileStore::~clTrustedCaFileStore() {
  if (g_trusted == this) g_trusted = nullptr;
}

clTrustedCaFileStore* clTrustedCaFileStore::GetInstance() {
  if (!g_trusted) {
    g_trusted = new (std::nothrow) clTrustedCaFileStore();
    if (g_trusted) g_trusted->CheckIndex();
  }
  return g_trusted;
}
