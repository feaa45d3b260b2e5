// The index file of a certificate store: a 4-byte checksum of the names
// under the store's root, then one tagged record per certificate file (its
// kind, version, filing name or identifier, validity, key identifier and
// path). This unit owns the format: the checksum, building one record,
// reading records back (bounded by the record and the file), the filing
// parsers of the lookups, and the rebuild from the certificate files, which
// it reaches through a small folder interface. Runs on the engine's UI
// thread.
//
// Record layout (big-endian 16-bit fields): N, D, D bytes of 5-byte entries
// {tag, offset, length}, the data size N - D - 4, then the data. The last
// entry has tag 254 (the file path).
#pragma once

#include <cstdint>

#include "crypto/clDer.h"
#include "framework/fwResult.h"

class clWtlsCertData;
class clWtlsIdentifier;

// Record tags.
enum clIndexTag : uint8_t {
  CL_TAG_KIND = 1,
  CL_TAG_VERSION = 2,
  CL_TAG_COUNTRY = 3,
  CL_TAG_STATE = 4,
  CL_TAG_LOCALITY = 5,
  CL_TAG_ORGANIZATION = 6,
  CL_TAG_COMMON_NAME = 7,
  CL_TAG_EMAIL = 8,
  CL_TAG_OU = 9,
  CL_TAG_DC = 10,
  CL_TAG_NOT_BEFORE = 11,
  CL_TAG_NOT_AFTER = 12,
  CL_TAG_WTLS_VERSION = 13,
  CL_TAG_WTLS_IDENTIFIER = 14,
  CL_TAG_WTLS_NOT_BEFORE = 15,
  CL_TAG_WTLS_NOT_AFTER = 16,
  CL_TAG_KEY_ID = 17,
  CL_TAG_PATH = 254,
};

// Record kinds (the value of tag 1).
constexpr uint8_t CL_RECORD_X509 = 1;
constexpr uint8_t CL_RECORD_WTLS = 2;

constexpr int32_t CL_KEY_ID_SIZE = 20;
constexpr int32_t CL_DIRECTORY_ENTRY_SIZE = 5;
// Records are built in a buffer as large as the certificate file, at least
// this large.
constexpr int32_t CL_RECORD_MIN_BUFFER = 512;
// Paths (root and file name) fit a buffer of this size with their zero.
constexpr int32_t CL_PATH_BUFFER = 100;

// The checksum of a listing (names each followed by a zero byte, an empty
// name last; null for none): four byte lanes, the character at position i
// of a name added to lane i mod 4.
void cl_ListingChecksum(const char* names, uint8_t out[4]);

// One directory entry {tag, offset, length of the text}; 5, or 0 for a null
// buffer or text.
int32_t cl_WriteDirectoryEntry(uint8_t* buffer, uint8_t tag, uint16_t offset, const char* text);

// Where a rebuild writes the index.
class clIndexSink {
 public:
  virtual bool Write(const uint8_t* bytes, int32_t length) = 0;

 protected:
  ~clIndexSink() = default;
};

// A record under construction: values are added in record order, then the
// record is written whole. A value that would overflow the build buffer or
// a 16-bit field fails the record, which is then not written.
class clIndexRecordBuilder {
 public:
  // capacity: the build buffer's size (N + 2 may not pass it).
  explicit clIndexRecordBuilder(int32_t capacity);
  ~clIndexRecordBuilder();
  clIndexRecordBuilder(const clIndexRecordBuilder&) = delete;
  clIndexRecordBuilder& operator=(const clIndexRecordBuilder&) = delete;

  void Add(uint8_t tag, const uint8_t* value, int32_t length);
  void AddText(uint8_t tag, const clDerText& text) {
    if (text.data) Add(tag, text.data, text.length);
  }
  // Lays the record out (N, D, directory, data size, data) and hands the
  // N + 2 bytes to the sink; false when the record failed or the sink did.
  bool WriteTo(clIndexSink* sink);
  bool Failed() const { return m_failed; }

 private:
  static constexpr int kMaxEntries = 64;
  struct Entry {
    uint8_t tag;
    const uint8_t* value;
    int32_t length;
  };
  int32_t m_capacity;
  Entry m_entries[kMaxEntries];
  int32_t m_count = 0;
  int32_t m_dataLength = 0;
  bool m_failed = false;
};

// The key identifier: SHA-1 of the RSA modulus bytes; false when no digest
// object can be had.
bool cl_KeyIdentifier(const uint8_t* modulus, int32_t length, uint8_t out[CL_KEY_ID_SIZE]);

// The record of an X.509 certificate filed under `filing` (its issuer or its
// subject name) at `path`; of a WTLS certificate filed under an identifier.
bool cl_WriteX509Record(const clTbsCertificate& tbs, const clX509Name& filing, const char* path, int32_t capacity,
                        clIndexSink* sink);
bool cl_WriteWtlsRecord(const clWtlsCertData& cert, const clWtlsIdentifier& filing, const char* path,
                        int32_t capacity, clIndexSink* sink);

// One directory entry of a record as read back.
struct clIndexEntry {
  uint8_t tag;
  const uint8_t* value;
  int32_t length;
};

// Walks the directory of a record (the N bytes after its length field):
// each entry in order, up to and including the end entry. Entries whose
// value lies outside the data area, and directories without an end entry,
// are refused (false). `visit` answers false to refuse the record.
template <class Visit>
bool cl_WalkRecord(const uint8_t* record, int32_t n, Visit visit) {
  if (!record || n < 4) return false;
  const int32_t d = (int32_t(record[0]) << 8) | record[1];
  if (d < CL_DIRECTORY_ENTRY_SIZE || d > n - 4) return false;
  const int32_t dataStart = 2 + d + 2;
  const int32_t dataSize = n - dataStart;
  for (int32_t at = 2; at + CL_DIRECTORY_ENTRY_SIZE <= 2 + d; at += CL_DIRECTORY_ENTRY_SIZE) {
    clIndexEntry e;
    e.tag = record[at];
    const int32_t offset = (int32_t(record[at + 1]) << 8) | record[at + 2];
    e.length = (int32_t(record[at + 3]) << 8) | record[at + 4];
    if (offset > dataSize || e.length > dataSize - offset) return false;
    e.value = record + dataStart + offset;
    if (!visit(e)) return false;
    if (e.tag == CL_TAG_PATH) return true;
  }
  return false;
}

// Walks the records of an index file held in memory (bytes after the four
// checksum bytes), handing each record (its N bytes) to `visit` until the
// file ends, a record runs past it, or `visit` answers false.
template <class Visit>
void cl_WalkIndex(const uint8_t* file, int32_t length, Visit visit) {
  int32_t at = 4;
  while (file && at + 2 <= length) {
    const int32_t n = (int32_t(file[at]) << 8) | file[at + 1];
    if (n < 1 || n > length - at - 2) return;
    if (!visit(file + at + 2, n)) return;
    at += 2 + n;
  }
}

// A Name field from its record entry (tags 3 to 10); false for another tag.
bool cl_SetNameField(clX509Name* name, const clIndexEntry& e);

// The filing parsers of the lookups: the name (tags 3 to 10) or identifier
// text (tag 14) and the path (at most pathSize - 1 bytes, else refused).
int cl_ParseX509Record(const uint8_t* record, int32_t n, clX509Name* name, char* path, int32_t pathSize);
int cl_ParseWtlsRecord(const uint8_t* record, int32_t n, clWtlsIdentifier* id, char* path, int32_t pathSize);

// Whether a record's name matches a wanted one: the six single texts equal
// (two absent are equal), every wanted OU and DC value among the record's.
bool cl_FilingNameMatches(const clX509Name& wanted, const clX509Name& record);

// How a rebuild reaches the store's certificate files.
class clCertFolder {
 public:
  // The whole file into a new block (fw_Alloc); false when it cannot be
  // opened or read. A file of 0 bytes gives true with a null block.
  virtual bool ReadWhole(const char* path, uint8_t** bytes, int32_t* length) = 0;

 protected:
  ~clCertFolder() = default;
};

// Which name or identifier a store files a certificate under.
enum class clFiling { kIssuer, kSubject };

// Writes the index of the listed files under `root` to the sink: the
// checksum, then a record per file that parses. A name that ends in neither
// "der", "cer" nor "wtls" is skipped and the rebuild goes on. 1, or 0 when
// a file cannot be read or the sink fails.
int cl_RebuildIndex(const char* root, const char* names, clFiling filing, clCertFolder* folder, clIndexSink* sink);
