// Certificate store handles: CL_CLSID_TRUSTED_CA_STORE (handed out as its
// second part, ICertStoreBase) and CL_CLSID_PUBLIC_CERT_STORE (ICertStore).
// A handle is an in-memory list of entries read from its file store's index
// (clCertFileStore.h); it answers questions about the entries by position,
// reads certificate files on demand and forwards the persistent operations
// to the file store, reloading its list after every change. Runs on the
// engine's UI thread.
#pragma once

#include <cstdint>

#include "crypto/clCertFileStore.h"
#include "crypto/clDer.h"
#include "crypto/clWtlsCertificate.h"
#include "framework/fwContainers.h"
#include "framework/fwObject.h"

class fwString;

// Attribute numbers the handles add to the certificates' own.
constexpr int32_t CL_STORE_ATTR_VERSION = 0;
// Both entry classes answer this number with a fixed CL_KEY_ID_SIZE bytes, even when the record
// carried no key id.
constexpr int32_t CL_STORE_ATTR_KEY_ID = 33;
// Answered by GetNumberAt through GetType, ahead of the attribute filter; the entries' GetNumber
// does not know it.
constexpr int32_t CL_STORE_ATTR_TYPE = 34;

// One loaded index record. Slots: 0 Parse ... 8 GetFileName, 9 deleting
// destructor.
class clCertEntry {
 public:
  // To be called once on a fresh entry, before the getters. On 0 the entry may be half filled, and
  // Load deletes it.
  virtual int Parse(const uint8_t* record, int32_t n) = 0;
  virtual fwResult GetType(uint32_t* type) = 0;
  // The size counts the value's bytes without a zero byte. An absent text gives 0 and success, so
  // this call cannot tell absent from empty.
  virtual fwResult GetAttributeSize(int32_t attribute, uint32_t* size) = 0;
  virtual fwResult GetAttributeCount(int32_t attribute, uint32_t* count) = 0;
  // For texts, length receives the full size even when the buffer is too small, so it must not be
  // null; for the key id it is optional.
  virtual fwResult GetAttribute(int32_t attribute, uint8_t* buffer, uint32_t size, uint32_t* length) = 0;
  virtual fwResult GetAttributeItemSize(int32_t item, int32_t attribute, uint32_t* size) = 0;
  // item is a position within one list attribute, not the position of the entry in the store.
  virtual fwResult GetAttributeItem(int32_t item, int32_t attribute, uint8_t* buffer, uint32_t size,
                                    uint32_t* length) = 0;
  virtual fwResult GetNumber(int32_t attribute, uint32_t* value) = 0;
  // Points into the entry's own buffer, so it dies with the entry at the next load or clear. It is
  // an empty string when the record had no path.
  virtual const char* GetFileName() = 0;
  // Virtual because Clear and Load delete entries through this base.
  virtual ~clCertEntry() = default;
};

class clX509CertEntry final : public clCertEntry {
 public:
  // Up to 14 characters and the zero byte; a longer time makes Parse fail.
  static constexpr int32_t kTimeSize = 15;
  // Up to 59 characters and the zero byte.
  static constexpr int32_t kPathSize = 60;

  int Parse(const uint8_t* record, int32_t n) override;
  fwResult GetType(uint32_t* type) override;
  fwResult GetAttributeSize(int32_t attribute, uint32_t* size) override;
  fwResult GetAttributeCount(int32_t attribute, uint32_t* count) override;
  fwResult GetAttribute(int32_t attribute, uint8_t* buffer, uint32_t size, uint32_t* length) override;
  fwResult GetAttributeItemSize(int32_t item, int32_t attribute, uint32_t* size) override;
  fwResult GetAttributeItem(int32_t item, int32_t attribute, uint8_t* buffer, uint32_t size,
                            uint32_t* length) override;
  fwResult GetNumber(int32_t attribute, uint32_t* value) override;
  const char* GetFileName() override { return m_path; }

 private:
  // The text of a text attribute (2, 3, 4-9, 12-17); null data when absent;
  // false for another attribute.
  bool Text(int32_t attribute, const uint8_t** data, int32_t* length) const;
  // Takes 10 or 18 for the organizational units and 11 or 19 for the domain components; null for
  // other numbers.
  const fwList* List(int32_t attribute) const;

  // The only name in the entry, which is why the two ranges of name attributes give the same
  // values.
  clX509Name m_name;
  // An empty string stands for a time that the record did not carry.
  char m_notBefore[kTimeSize] = {};
  char m_notAfter[kTimeSize] = {};
  char m_path[kPathSize] = {};
  // Zeroed at the start, with nothing to tell whether an id was ever stored or how long it was.
  uint8_t m_keyId[CL_KEY_ID_SIZE] = {};
  // Fixed at 0 for this class and 1 for clWtlsCertEntry; Parse checks the record's kind but does
  // not write this.
  int32_t m_type = 0;
  int32_t m_version = 0;
};

class clWtlsCertEntry final : public clCertEntry {
 public:
  // Shorter than the X.509 limit: up to 47 characters and the zero byte.
  static constexpr int32_t kPathSize = 48;

  int Parse(const uint8_t* record, int32_t n) override;
  fwResult GetType(uint32_t* type) override;
  fwResult GetAttributeSize(int32_t attribute, uint32_t* size) override;
  // A WTLS entry has no list attributes, so the three list calls refuse each number without
  // looking at the pointers.
  fwResult GetAttributeCount(int32_t, uint32_t*) override { return CL_E_WTLS_UNKNOWN_ATTRIBUTE; }
  fwResult GetAttribute(int32_t attribute, uint8_t* buffer, uint32_t size, uint32_t* length) override;
  fwResult GetAttributeItemSize(int32_t, int32_t, uint32_t*) override { return CL_E_WTLS_UNKNOWN_ATTRIBUTE; }
  fwResult GetAttributeItem(int32_t, int32_t, uint8_t*, uint32_t, uint32_t*) override {
    return CL_E_WTLS_UNKNOWN_ATTRIBUTE;
  }
  fwResult GetNumber(int32_t attribute, uint32_t* value) override;
  const char* GetFileName() override { return m_path; }

 private:
  // Serves as issuer and subject alike; its text has null data until Parse meets an identifier.
  clWtlsIdentifier m_identifier;
  // Times are 32-bit numbers here, read through GetNumber, while the X.509 entry keeps them as
  // text.
  uint32_t m_notBefore = 0;
  uint32_t m_notAfter = 0;
  int32_t m_type = 1;
  char m_path[kPathSize] = {};
  uint8_t m_keyId[CL_KEY_ID_SIZE] = {};
  int32_t m_version = 0;
};

// What Enumerate hands its callback: 31 pointer-sized words.
struct clCertSummary {
  // Numbers are widened to uintptr_t so that each field takes one word. Outside the two name
  // records there are 13 words, which leaves 18 of the 31, nine for each record.
  uintptr_t version;
  // Raw bytes with a separate length. Like the other pointers here, it is valid only while the
  // callback runs.
  const uint8_t* serial;
  uintptr_t serialLength;
  uintptr_t signatureAlgorithm;
  clCertNameRecord issuer;
  const char* notBefore;
  const char* notAfter;
  clCertNameRecord subject;
  // Enumerate leaves these at zero; they hold the later fields in place.
  uintptr_t reserved[3];
  const uint8_t* exponent;
  uintptr_t exponentLength;
  const uint8_t* modulus;
  uintptr_t modulusLength;
};
// A field added or resized without a matching change elsewhere stops the build here instead of
// shifting what callbacks read.
static_assert(sizeof(clCertSummary) == 31 * sizeof(uintptr_t), "31 words");

// A null summary comes once after the last certificate, but also for a certificate that could not
// be parsed. context is handed through untouched.
typedef void (*clEnumerateCallback)(const clCertSummary* summary, void* context);

// Slots 0-5 are IBase's; 6-24 as ICertStore's.
class ICertStoreBase : public fwRefObject {
 public:
  // From here to slot 24 the order must match ICertStore, since callers may hold either interface.
  // A single override in clCertStore serves both declarations.
  virtual fwResult GetCount(int32_t* count) = 0;                                                         // 6
  // Positions count from 0 and are valid only until the list is reloaded, which additions,
  // removals and rebuilds do.
  virtual fwResult GetNumberAt(int32_t index, int32_t attribute, uint32_t* value) = 0;                   // 7
  virtual fwResult GetAttributeSizeAt(int32_t index, int32_t attribute, uint32_t* size) = 0;             // 8
  virtual fwResult GetAttributeCountAt(int32_t index, int32_t attribute, uint32_t* count) = 0;           // 9
  virtual fwResult GetAttributeAt(int32_t index, int32_t attribute, uint8_t* buffer, uint32_t size,
                                  uint32_t* length) = 0;                                                 // 10
  virtual fwResult GetAttributeItemSizeAt(int32_t index, int32_t item, int32_t attribute, uint32_t* size) = 0;  // 11
  virtual fwResult GetAttributeItemAt(int32_t index, int32_t item, int32_t attribute, uint8_t* buffer,
                                      uint32_t size, uint32_t* length) = 0;                              // 12
  // The list is reloaded whatever the result, so positions must be looked up again even after a
  // failure.
  virtual fwResult AddCertificate(int32_t kind, const uint8_t* bytes, int32_t length) = 0;              // 13
  virtual fwResult GetX509SizeByName(const clCertNameRecord* name, int32_t* size) = 0;                   // 14
  virtual fwResult ReadX509ByName(const clCertNameRecord* name, uint8_t* buffer, int32_t size,
                                  int32_t* length) = 0;                                                  // 15
  virtual fwResult RemoveX509ByName(const clCertNameRecord* name) = 0;                                   // 16
  virtual fwResult RebuildIndex() = 0;                                                                   // 17
  virtual fwResult RemoveWtlsByName(const clWtlsIdentifier* id) = 0;                                     // 18
  virtual fwResult GetWtlsSizeByName(const clWtlsIdentifier* id, int32_t* size) = 0;                     // 19
  virtual fwResult ReadWtlsByName(const clWtlsIdentifier* id, uint8_t* buffer, int32_t size,
                                  int32_t* length) = 0;                                                  // 20
  // Removes the first entry whose id matches. The length should be CL_KEY_ID_SIZE; another one
  // makes a non-empty store rebuild its index and answer CL_E_NOT_READY.
  virtual fwResult RemoveByKeyId(const uint8_t* keyId, int32_t length) = 0;                              // 21
  virtual fwResult Enumerate(clEnumerateCallback callback, void* context) = 0;                           // 22
  virtual fwResult GetCertificateSizeAt(int32_t index, int32_t* size) = 0;                               // 23
  virtual fwResult ReadCertificateAt(int32_t index, uint8_t* buffer, int32_t size, int32_t* length) = 0;  // 24
};

// The primary part: slots 6-24 as above, then 25-32.
class ICertStore : public fwRefObject {
 public:
  // Must stay in step with ICertStoreBase up to ReadCertificateAt; additions belong after the last
  // slot.
  virtual fwResult GetCount(int32_t* count) = 0;
  virtual fwResult GetNumberAt(int32_t index, int32_t attribute, uint32_t* value) = 0;
  virtual fwResult GetAttributeSizeAt(int32_t index, int32_t attribute, uint32_t* size) = 0;
  virtual fwResult GetAttributeCountAt(int32_t index, int32_t attribute, uint32_t* count) = 0;
  virtual fwResult GetAttributeAt(int32_t index, int32_t attribute, uint8_t* buffer, uint32_t size,
                                  uint32_t* length) = 0;
  virtual fwResult GetAttributeItemSizeAt(int32_t index, int32_t item, int32_t attribute, uint32_t* size) = 0;
  virtual fwResult GetAttributeItemAt(int32_t index, int32_t item, int32_t attribute, uint8_t* buffer,
                                      uint32_t size, uint32_t* length) = 0;
  virtual fwResult AddCertificate(int32_t kind, const uint8_t* bytes, int32_t length) = 0;
  virtual fwResult GetX509SizeByName(const clCertNameRecord* name, int32_t* size) = 0;
  virtual fwResult ReadX509ByName(const clCertNameRecord* name, uint8_t* buffer, int32_t size,
                                  int32_t* length) = 0;
  virtual fwResult RemoveX509ByName(const clCertNameRecord* name) = 0;
  virtual fwResult RebuildIndex() = 0;
  virtual fwResult RemoveWtlsByName(const clWtlsIdentifier* id) = 0;
  virtual fwResult GetWtlsSizeByName(const clWtlsIdentifier* id, int32_t* size) = 0;
  virtual fwResult ReadWtlsByName(const clWtlsIdentifier* id, uint8_t* buffer, int32_t size, int32_t* length) = 0;
  virtual fwResult RemoveByKeyId(const uint8_t* keyId, int32_t length) = 0;
  virtual fwResult Enumerate(clEnumerateCallback callback, void* context) = 0;
  virtual fwResult GetCertificateSizeAt(int32_t index, int32_t* size) = 0;
  virtual fwResult ReadCertificateAt(int32_t index, uint8_t* buffer, int32_t size, int32_t* length) = 0;
  // From here on the slots exist in this interface only, so they cannot be reached through the
  // ICertStoreBase pointer of a trusted CA handle.
  virtual fwResult RemoveFile(const char* path) = 0;                                                      // 25
  // The int results from here on are truth values, 0 for failure, and not fwResult codes.
  virtual int FindWtlsFile(const clWtlsIdentifier* id, char* buffer, int32_t size, int32_t* length) = 0;  // 26
  virtual int FindX509File(const clX509Name* name, char* buffer, int32_t size, int32_t* length) = 0;      // 27
  virtual int32_t GetFileSize(const char* path) = 0;                                                      // 28
  virtual int RebuildAndReload() = 0;                                                                     // 29
  virtual int ReadFile(const char* path, uint8_t* buffer, int32_t size, int32_t* length) = 0;             // 30
  // Replaces the whole list; returns 1 only if at least one entry was loaded.
  virtual int Load(const char* indexPath) = 0;                                                            // 31
  virtual void Clear() = 0;                                                                               // 32
};

class clCertStore final : public ICertStore, public ICertStoreBase {
 public:
  enum class Kind { kTrustedCa, kPublic };

  // Only records the kind. The list stays empty until Load, which cl_CreateCertStoreObject calls
  // next.
  explicit clCertStore(Kind kind) : m_kind(kind) {}
  // The list does not own its entries, so they are deleted here.
  ~clCertStore() override { Clear(); }

  // Both parts count together: each part's count (as either part reads it)
  // is the handle's one count; the handle ends when it reaches 0.
  fwResult AddRef() override;
  // May delete the object, so the pointer must not be used after the caller's last reference is
  // given up.
  fwResult Release() override;
  // Reading one part is enough, because AddRef and Release move both counts together.
  int32_t RefCount() const { return static_cast<const ICertStore*>(this)->RefCount(); }

  fwResult GetCount(int32_t* count) override;
  fwResult GetNumberAt(int32_t index, int32_t attribute, uint32_t* value) override;
  fwResult GetAttributeSizeAt(int32_t index, int32_t attribute, uint32_t* size) override;
  fwResult GetAttributeCountAt(int32_t index, int32_t attribute, uint32_t* count) override;
  fwResult GetAttributeAt(int32_t index, int32_t attribute, uint8_t* buffer, uint32_t size,
                          uint32_t* length) override;
  fwResult GetAttributeItemSizeAt(int32_t index, int32_t item, int32_t attribute, uint32_t* size) override;
  fwResult GetAttributeItemAt(int32_t index, int32_t item, int32_t attribute, uint8_t* buffer, uint32_t size,
                              uint32_t* length) override;
  fwResult AddCertificate(int32_t kind, const uint8_t* bytes, int32_t length) override;
  fwResult GetX509SizeByName(const clCertNameRecord* name, int32_t* size) override;
  fwResult ReadX509ByName(const clCertNameRecord* name, uint8_t* buffer, int32_t size, int32_t* length) override;
  fwResult RemoveX509ByName(const clCertNameRecord* name) override;
  fwResult RebuildIndex() override;
  fwResult RemoveWtlsByName(const clWtlsIdentifier* id) override;
  fwResult GetWtlsSizeByName(const clWtlsIdentifier* id, int32_t* size) override;
  fwResult ReadWtlsByName(const clWtlsIdentifier* id, uint8_t* buffer, int32_t size, int32_t* length) override;
  fwResult RemoveByKeyId(const uint8_t* keyId, int32_t length) override;
  fwResult Enumerate(clEnumerateCallback callback, void* context) override;
  fwResult GetCertificateSizeAt(int32_t index, int32_t* size) override;
  fwResult ReadCertificateAt(int32_t index, uint8_t* buffer, int32_t size, int32_t* length) override;
  fwResult RemoveFile(const char* path) override;
  int FindWtlsFile(const clWtlsIdentifier* id, char* buffer, int32_t size, int32_t* length) override;
  int FindX509File(const clX509Name* name, char* buffer, int32_t size, int32_t* length) override;
  int32_t GetFileSize(const char* path) override;
  int RebuildAndReload() override;
  int ReadFile(const char* path, uint8_t* buffer, int32_t size, int32_t* length) override;
  int Load(const char* indexPath) override;
  void Clear() override;

  // The part the factory hands out for the kind.
  IBase* HandedOut();
  // The file store of the kind (asked anew at every call).
  clCertFileStore* Store() const;

 private:
  clCertEntry* Entry(int32_t index);
  // Runs after each change to the file store, and deletes all current entries even when no new
  // ones can be loaded.
  void Reload();

  // The parts' counts reaching 0 do not end the handle on their own.
  void OnLastRelease() override {}

  // Set once at construction; selects both the file store and the interface handed out.
  Kind m_kind;
  // Pointers stored as fwWord and owned by this handle; Clear casts them back and deletes them.
  fwList m_entries;  // clCertEntry*
};
