// The record the HTTP cache keeps per cached response: sizes, dates,
// validators, content type and the body file's name. In memory it is a plain
// struct; in the cache index it is the 188 data bytes of an index record,
// written and read field by field in little-endian (nw_PutCacheRecord,
// nw_GetCacheRecord), never by copying the struct. Shared by the cache
// (nwHttpCache) and the cache entry (nwCacheEntry). UI thread; no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Bytes of one record in the index.
constexpr int32_t NW_CACHE_RECORD_SIZE = 188;

// Field widths (texts are zero-ended inside them).
constexpr size_t NW_CACHE_TYPE_SIZE = 52;         // content type text
constexpr size_t NW_CACHE_GROUP_SIZE = 23;        // group name, at most 22 characters
constexpr size_t NW_CACHE_ETAG_SIZE = 24;         // entity tag
constexpr size_t NW_CACHE_FILE_SIZE = 16;         // body file name "%d/%s" + extension
constexpr size_t NW_CACHE_DISPTYPE_SIZE = 11;     // disposition type
constexpr size_t NW_CACHE_DISPPARAM_SIZE = 25;    // disposition parameter
constexpr size_t NW_CACHE_GROUP_MAX = 22;

// Record flags (the `flags` word).
enum : uint16_t {
  NW_CRF_VOIDED = 0x0001,          // validators voided: no entity tag offered, no range asked
  NW_CRF_NO_VALIDATORS = 0x0002,   // a no-validator entry of this kind is stored with index flags 0
  NW_CRF_PLAIN_KEY = 0x0010,       // the key is the URL alone, without the cache id
  NW_CRF_MUST_REVALIDATE = 0x0020,
  NW_CRF_NO_CACHE = 0x0080,
  NW_CRF_NO_STORE = 0x0100,
};

// Index record flags of the cache's entries.
enum : uint32_t {
  NW_CIF_RUN_ONLY = 1,    // no validators: kept for the current run only
  NW_CIF_ORDINARY = 2,
  NW_CIF_PROTECTED = 4,   // grouped: never evicted, counted in the protected total
};

struct nwCacheRecord {
  int32_t bodyLength = 0;       // 0: bytes in the body file
  int32_t contentLength = 0;    // 4: announced length, -1 unknown
  uint32_t expiry = 0;          // 8: seconds since 1970, 0 none
  uint32_t date = 0;            // 12
  uint32_t lastModified = 0;    // 16: 0 none
  int16_t status = 0;           // 20
  uint16_t runStamp = 0;        // 22
  uint16_t flags = 0;           // 24: NW_CRF_*
  uint16_t mediaCode = 0;       // 26: content-type code
  char contentType[NW_CACHE_TYPE_SIZE] = {};         // 28
  uint16_t reserved = 0;        // 80
  uint16_t charset = 0;         // 82
  uint32_t refreshDelay = 0;    // 84: seconds, 0 none
  char group[NW_CACHE_GROUP_SIZE] = {};              // 88
  char etag[NW_CACHE_ETAG_SIZE] = {};                // 111
  uint8_t weakEtag = 0;         // 135
  char fileName[NW_CACHE_FILE_SIZE] = {};            // 136
  char dispositionType[NW_CACHE_DISPTYPE_SIZE] = {}; // 152
  char dispositionParam[NW_CACHE_DISPPARAM_SIZE] = {};  // 163
};

namespace nw_cache_record_detail {
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// A text field: the bytes as stored, the last byte forced to 0 on reading
// so that every field stays zero-ended in memory.
inline void PutText(uint8_t* p, const char* text, size_t size) { std::memcpy(p, text, size); }
inline void GetText(char* text, const uint8_t* p, size_t size) {
  std::memcpy(text, p, size);
  text[size - 1] = 0;
}
}  // namespace nw_cache_record_detail

// The record as its 188 index bytes.
inline void nw_PutCacheRecord(const nwCacheRecord& r, uint8_t* out) {
  using namespace nw_cache_record_detail;
  Put32(out + 0, uint32_t(r.bodyLength));
  Put32(out + 4, uint32_t(r.contentLength));
  Put32(out + 8, r.expiry);
  Put32(out + 12, r.date);
  Put32(out + 16, r.lastModified);
  Put16(out + 20, uint16_t(r.status));
  Put16(out + 22, r.runStamp);
  Put16(out + 24, r.flags);
  Put16(out + 26, r.mediaCode);
  PutText(out + 28, r.contentType, NW_CACHE_TYPE_SIZE);
  Put16(out + 80, r.reserved);
  Put16(out + 82, r.charset);
  Put32(out + 84, r.refreshDelay);
  PutText(out + 88, r.group, NW_CACHE_GROUP_SIZE);
  PutText(out + 111, r.etag, NW_CACHE_ETAG_SIZE);
  out[135] = r.weakEtag;
  PutText(out + 136, r.fileName, NW_CACHE_FILE_SIZE);
  PutText(out + 152, r.dispositionType, NW_CACHE_DISPTYPE_SIZE);
  PutText(out + 163, r.dispositionParam, NW_CACHE_DISPPARAM_SIZE);
}

// The record from its 188 index bytes.
inline void nw_GetCacheRecord(const uint8_t* in, nwCacheRecord* r) {
  using namespace nw_cache_record_detail;
  r->bodyLength = int32_t(Get32(in + 0));
  r->contentLength = int32_t(Get32(in + 4));
  r->expiry = Get32(in + 8);
  r->date = Get32(in + 12);
  r->lastModified = Get32(in + 16);
  r->status = int16_t(Get16(in + 20));
  r->runStamp = Get16(in + 22);
  r->flags = Get16(in + 24);
  r->mediaCode = Get16(in + 26);
  GetText(r->contentType, in + 28, NW_CACHE_TYPE_SIZE);
  r->reserved = Get16(in + 80);
  r->charset = Get16(in + 82);
  r->refreshDelay = Get32(in + 84);
  GetText(r->group, in + 88, NW_CACHE_GROUP_SIZE);
  GetText(r->etag, in + 111, NW_CACHE_ETAG_SIZE);
  r->weakEtag = in[135];
  GetText(r->fileName, in + 136, NW_CACHE_FILE_SIZE);
  GetText(r->dispositionType, in + 152, NW_CACHE_DISPTYPE_SIZE);
  GetText(r->dispositionParam, in + 163, NW_CACHE_DISPPARAM_SIZE);
}
