// The cached response's record: sizes, dates, validators, content type and
// the body file's name. Kept in memory as this struct; its 188 bytes on
// disk are the index record's data. UI thread; no locks.
#pragma once

#include <cstdint>

struct nwCacheRecord {
  int32_t bodyLength = 0;        // 0
  int32_t contentLength = 0;     // 4
  uint32_t expiry = 0;           // 8
  uint32_t date = 0;             // 12
  uint32_t lastModified = 0;     // 16
  int16_t status = 0;            // 20
  uint16_t runStamp = 0;         // 22
  uint16_t flags = 0;            // 24
  uint16_t contentTypeCode = 0;  // 26
  char contentType[52] = {};     // 28
  uint16_t reserved = 0;         // 80
  uint16_t charset = 0;          // 82
  int32_t refreshDelay = 0;      // 84
  char groupName[23] = {};       // 88
  char etag[24] = {};            // 111
  uint8_t etagWeak = 0;          // 135
  char fileName[16] = {};        // 136
  char dispositionType[11] = {};   // 152
  char dispositionParam[25] = {};  // 163
};
