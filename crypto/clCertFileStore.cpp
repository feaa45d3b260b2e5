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
#include "framework/port/fwFile.h"

namespace {

char* CopyText(const char* text) {
  const size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(fw_Alloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

// The two roots as flat folders of the platform's files: the trusted-CA
// root is the folder "/security/certtrustedca/" maps to (the program
// folder's), the public root its sibling "security/certpublic/". The
// storage component has no volumes for the two roots yet; until it does,
// the stores reach their folders here, through the port.
class PortFiles final : public clCertStoreIo {
 public:
  bool ReadWhole(const char* path, uint8_t** bytes, int32_t* length) override {
    *bytes = nullptr;
    *length = 0;
    char local[kLocalPath];
    return Map(path, local) && ReadLocal(local, bytes, length);
  }
  char* ListRoot(const char* root) override;
  bool Exists(const char* path) override {
    char local[kLocalPath];
    return Map(path, local) && fw_Succeeded(fw_FileExists(local));
  }
  bool WriteNew(const char* path, const uint8_t* bytes, int32_t length) override {
    char local[kLocalPath];
    if (!Map(path, local)) return false;
    fw_CreateDirectory("/security");
    char folder[kLocalPath];
    std::snprintf(folder, sizeof folder, "%s", local);
    if (char* slash = std::strrchr(folder, '/')) *slash = 0;
    fw_CreateDirectory(folder);
    return WriteLocal(local, bytes, length);
  }
  bool Delete(const char* path) override {
    char local[kLocalPath];
    return Map(path, local) && fw_Succeeded(fw_DeleteFile(local));
  }
  bool ReadIndex(const char* indexPath, uint8_t** bytes, int32_t* length) override {
    *bytes = nullptr;
    *length = 0;
    return ReadLocal(indexPath, bytes, length);
  }
  bool WriteIndex(const char* indexPath, const uint8_t* bytes, int32_t length) override {
    return WriteLocal(indexPath, bytes, length);
  }

 private:
  static constexpr int kLocalPath = 160;
  static constexpr const char* kRoots[2][2] = {{"wps://CertTrustedCA/", "/security/certtrustedca/"},
                                               {"wps://CertPublic/", "/security/certpublic/"}};

  // A storage path under one of the roots as a port path; the file name
  // must be one component.
  static bool Map(const char* path, char* local) {
    if (!path) return false;
    for (const auto& root : kRoots) {
      const size_t n = std::strlen(root[0]);
      if (std::strncmp(path, root[0], n) != 0) continue;
      const char* name = path + n;
      if (std::strchr(name, '/') || std::strchr(name, '\\') || std::strcmp(name, "..") == 0) return false;
      const int w = std::snprintf(local, kLocalPath, "%s%s", root[1], name);
      return w > 0 && w < kLocalPath;
    }
    return false;
  }
  static bool ReadLocal(const char* local, uint8_t** bytes, int32_t* length) {
    uintptr_t h = 0;
    if (!fw_Succeeded(fw_FileOpen(&h, local, "rb"))) return false;
    int32_t size = -1;
    bool ok = fw_Succeeded(fw_FileSeek(h, 2, 0)) && fw_Succeeded(fw_FileTell(h, &size)) && size >= 0 &&
              fw_Succeeded(fw_FileSeek(h, 1, 0));
    if (ok && size > 0) {
      *bytes = static_cast<uint8_t*>(fw_Alloc(size_t(size)));
      uint32_t got = 0;
      ok = *bytes && fw_Succeeded(fw_FileRead(h, *bytes, uint32_t(size), &got)) && got == uint32_t(size);
      if (!ok && *bytes) {
        fw_Free(*bytes);
        *bytes = nullptr;
      }
    }
    fw_FileClose(h);
    if (ok) *length = size;
    return ok;
  }
  static bool WriteLocal(const char* local, const uint8_t* bytes, int32_t length) {
    uintptr_t h = 0;
    if (!fw_Succeeded(fw_FileOpen(&h, local, "wb"))) return false;
    uint32_t written = 0;
    const bool ok = length == 0 || (fw_Succeeded(fw_FileWrite(h, bytes, uint32_t(length), &written)) &&
                                    written == uint32_t(length));
    return fw_Succeeded(fw_FileClose(h)) && ok;
  }
};

// The names of the plain files of a folder, sorted bytewise, each followed
// by a zero byte, an empty name last.
char* PortFiles::ListRoot(const char* root) {
  char folder[kLocalPath];
  const char* mapped = nullptr;
  for (const auto& r : kRoots)
    if (root && std::strcmp(root, r[0]) == 0) mapped = r[1];
  if (!mapped) return nullptr;
  std::snprintf(folder, sizeof folder, "%s", mapped);
  fwDirEntry entry;
  fwPtrArray names;
  // A folder not made yet lists as empty.
  if (fw_Succeeded(fw_FindFirst(folder, &entry))) {
    do {
      if (entry.kind & 2) continue;  // folders
      if (!entry.name[0] || std::strcmp(entry.name, ".") == 0 || std::strcmp(entry.name, "..") == 0) continue;
      char* copy = CopyText(entry.name);
      if (copy && !names.Add(reinterpret_cast<fwWord>(copy))) fw_Free(copy);
    } while (fw_Succeeded(fw_FindNext(1, &entry)));
  }
  const int32_t count = int32_t(names.GetCount());
  // Insertion sort: the folders hold few files.
  for (int32_t i = 1; i < count; ++i)
    for (int32_t j = i; j > 0; --j) {
      const char* a = reinterpret_cast<const char*>(names.GetAt(j - 1));
      const char* b = reinterpret_cast<const char*>(names.GetAt(j));
      if (std::strcmp(a, b) <= 0) break;
      names.SetAt(j - 1, reinterpret_cast<fwWord>(b));
      names.SetAt(j, reinterpret_cast<fwWord>(a));
    }
  size_t total = 1;
  for (int32_t i = 0; i < count; ++i) total += std::strlen(reinterpret_cast<const char*>(names.GetAt(i))) + 1;
  char* list = static_cast<char*>(fw_Alloc(total));
  size_t at = 0;
  for (int32_t i = 0; i < count; ++i) {
    char* name = reinterpret_cast<char*>(names.GetAt(i));
    if (list) {
      const size_t n = std::strlen(name) + 1;
      std::memcpy(list + at, name, n);
      at += n;
    }
    fw_Free(name);
  }
  if (list) list[at] = 0;
  return list;
}

PortFiles g_portFiles;
clCertStoreIo* g_io = &g_portFiles;

clPublicCertFileStore* g_public = nullptr;
clTrustedCaFileStore* g_trusted = nullptr;

// A growing engine-heap buffer that a rebuild writes the index into.
class IndexBuffer final : public clIndexSink {
 public:
  ~IndexBuffer() {
    if (m_data) fw_Free(m_data);
  }
  bool Write(const uint8_t* bytes, int32_t length) override {
    if (length < 0 || m_length > INT32_MAX - length) return false;
    if (m_length + length > m_capacity) {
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
  if (length) *length = n;
  if (n < size) std::memcpy(buffer, path, size_t(n) + 1);
}

bool SameIdentifierText(const clWtlsIdentifier& a, const clWtlsIdentifier& b) {
  const bool ta = a.type == CL_WTLS_ID_TEXT && a.text.data;
  const bool tb = b.type == CL_WTLS_ID_TEXT && b.text.data;
  if (!ta || !tb) return !ta && !tb;
  return a.text.length == b.text.length && std::memcmp(a.text.data, b.text.data, size_t(a.text.length)) == 0;
}

}  // namespace

void cl_SetCertStoreIo(clCertStoreIo* io) { g_io = io ? io : &g_portFiles; }

clCertStoreIo* cl_CertStoreIo() { return g_io; }

clCertFileStore::clCertFileStore(const char* root, const char* indexPath, clFiling filing)
    : fwNamedObject(clCrypto::kName), m_root(CopyText(root)), m_indexPath(CopyText(indexPath)), m_filing(filing) {}

clCertFileStore::~clCertFileStore() {
  if (m_root) fw_Free(m_root);
  if (m_indexPath) fw_Free(m_indexPath);
}

template <class Visit>
void clCertFileStore::WalkIndex(Visit visit) {
  Block index;
  if (!m_indexPath || !g_io->ReadIndex(m_indexPath, &index.p, &index.length) || !index.p) return;
  cl_WalkIndex(index.p, index.length, visit);
}

int clCertFileStore::FindX509File(const clX509Name& wanted, char* buffer, int32_t size, int32_t* length) {
  if (!buffer || size < 1) return 0;
  std::memset(buffer, 0, size_t(size));
  if (length) *length = 0;
  int found = 0;
  WalkIndex([&](const uint8_t* record, int32_t n) {
    clX509Name name;
    char path[CL_PATH_BUFFER];
    if (!cl_ParseX509Record(record, n, &name, path, sizeof path) || !cl_FilingNameMatches(wanted, name)) return true;
    HandPath(path, buffer, size, length);
    found = 1;
    return false;
  });
  return found;
}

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
  char* names = g_io->ListRoot(m_root);
  if (!names) {
    g_io->WriteIndex(m_indexPath, nullptr, 0);  // a root that cannot be listed leaves an empty index
    return 0;
  }
  IndexBuffer index;
  const int result = cl_RebuildIndex(m_root, names, m_filing, g_io, &index);
  fw_Free(names);
  if (!g_io->WriteIndex(m_indexPath, index.Data(), index.Length())) return 0;
  return result;
}

void clCertFileStore::CheckIndex() {
  Block index;
  bool stale = !g_io->ReadIndex(m_indexPath, &index.p, &index.length) || index.length < 4;
  if (!stale) {
    char* names = g_io->ListRoot(m_root);
    uint8_t checksum[4];
    cl_ListingChecksum(names, checksum);
    stale = !names || std::memcmp(checksum, index.p, 4) != 0;
    if (names) fw_Free(names);
  }
  if (stale) RebuildIndex();
}

int clCertFileStore::MakeFileName(int32_t kind, char* buffer, int32_t size) {
  if (!buffer || !m_root || size < 1) return 0;
  const char* suffix = kind == CL_CERT_KIND_X509 ? "der" : kind == CL_CERT_KIND_WTLS ? "wtls" : nullptr;
  if (!suffix) return 0;
  uint32_t ticks = 0;
  fw_GetTickCount(&ticks);
  // An existing name is never taken: the counter moves on until one is free.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const uint32_t number = ticks * 10u + m_counter++;
    const int n = std::snprintf(buffer, size_t(size), "%s%u.%s", m_root, number, suffix);
    if (n < 0 || n >= size) return 0;
    if (!g_io->Exists(buffer)) return 1;
  }
  return 0;
}

fwResult clCertFileStore::AddCertificate(int32_t kind, const uint8_t* bytes, int32_t length) {
  if (!bytes || length < 1 || !m_root) return CL_E_MISSING_ARGUMENT;
  if (kind != CL_CERT_KIND_X509 && kind != CL_CERT_KIND_WTLS) return CL_E_INVALID_KIND;
  const fwResult check = kind == CL_CERT_KIND_X509 ? cl_VerifyX509(bytes, length, false, nullptr)
                                                   : cl_VerifyWtls(bytes, length, false, nullptr);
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
    hasOld = FindX509File(m_filing == clFiling::kIssuer ? tbs.issuer : tbs.subject, old, sizeof old, &oldLength);
  } else {
    clWtlsCertData cert;
    if (!cert.Parse(bytes, length)) return CL_E_WTLS_PARSE;
    hasOld = FindWtlsFile(m_filing == clFiling::kIssuer ? cert.issuer : cert.subject, old, sizeof old, &oldLength);
  }

  char path[CL_PATH_BUFFER] = {};
  if (!MakeFileName(kind, path, sizeof path)) return CL_FAIL;
  if (!g_io->WriteNew(path, bytes, length)) {
    g_io->Delete(path);
    return CL_FAIL;
  }
  if (hasOld && old[0]) g_io->Delete(old);
  RebuildIndex();
  return CL_OK;
}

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
  if (!path || !g_io->Delete(path)) return 0;
  RebuildIndex();
  return 1;
}

int32_t clCertFileStore::GetFileSize(const char* path) {
  Block b;
  if (!path || !g_io->ReadWhole(path, &b.p, &b.length)) return 0;
  return b.length;
}

int clCertFileStore::ReadFile(const char* path, uint8_t* buffer, int32_t size, int32_t* length) {
  if (length) *length = 0;
  Block b;
  if (!path || !g_io->ReadWhole(path, &b.p, &b.length) || b.length < 1) return 0;
  if (length) *length = b.length;
  if (!buffer || size < b.length) return 0;
  std::memcpy(buffer, b.p, size_t(b.length));
  return 1;
}

int clCertFileStore::ReadFileAlloc(const char* path, uint8_t** bytes, int32_t* length) {
  if (!bytes || !length) return 0;
  *bytes = nullptr;
  *length = 0;
  Block b;
  if (!path || !g_io->ReadWhole(path, &b.p, &b.length) || !b.p || b.length < 1) return 0;
  *bytes = b.p;
  *length = b.length;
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
