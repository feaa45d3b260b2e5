// The body store of one HTTP response: the interface every store shares
// (the cache entry, the temporary stream store, the counting store, the
// save-to-path store, the push message store). The session fills it with
// the response's metadata and body, the request writer reads its
// validators, and the exchange ends with Commit or Discard. The object is
// owned by whoever holds the pointer; Commit answering 1 and Discard
// destroy it. UI thread; no locks.
#pragma once

#include <cstdint>

class nwRequestInfo;

class IHTTPcache {
 public:
  IHTTPcache() = default;
  IHTTPcache(const IHTTPcache&) = delete;
  IHTTPcache& operator=(const IHTTPcache&) = delete;

  virtual ~IHTTPcache() = default;                                                  // 0
  // Opens or creates the body file: 1, or 0.
  virtual int32_t OpenBody() = 0;                                                   // 1
  // Appends at the body length: 1 when everything went in, else 0.
  virtual int32_t Write(const void* data, int32_t length) = 0;                      // 2
  // Reads at the read position and advances it: the bytes read (the full
  // count, also for reads of 64 KiB and more), 0 at the end.
  virtual int32_t Read(void* buffer, int32_t length) = 0;                           // 3
  // Fills the record from the response: 1, or 0.
  virtual int32_t Fill(nwRequestInfo* info, uint32_t expiry, uint16_t recordFlags) = 0;  // 4
  // Re-stamps the record (a non-zero void flag voids the entity tag).
  virtual void Touch(uint32_t expiry, int32_t voidFlag) = 0;                        // 5
  virtual void SetContentLength(int32_t value) = 0;                                 // 6
  virtual void SetBodyLength(int32_t value) = 0;                                    // 7
  // Decodes the body file in place: the decoded length, or 0.
  virtual int32_t DecodeBody() = 0;                                                 // 8
  virtual const char* GetKey() = 0;                                                 // 9
  // None when empty or voided.
  virtual const char* GetEntityTag() = 0;                                           // 10
  virtual int32_t IsWeakEntityTag() = 0;                                            // 11
  virtual int32_t GetBodyLength() = 0;                                              // 12
  // The size of the body file (opened when needed), 0 without one.
  virtual int32_t GetStoredSize() = 0;                                              // 13
  // The body file's path, valid while the store lives.
  virtual const char* GetBodyPath() = 0;                                            // 14
  virtual uint16_t GetContentTypeCode() = 0;                                        // 15
  virtual const char* GetContentTypeText() = 0;                                     // 16
  virtual int32_t GetContentLength() = 0;                                           // 17
  virtual uint16_t GetCharset() = 0;                                                // 18
  virtual uint32_t GetExpiry() = 0;                                                 // 19
  virtual uint32_t GetCacheId() = 0;                                                // 20
  virtual uint16_t GetRecordFlags() = 0;                                            // 21
  virtual int32_t Reserved22() { return 0; }                                        // 22
  virtual int16_t GetStatus() = 0;                                                  // 23
  virtual uint32_t GetRefreshDelay() = 0;                                           // 24
  // Stores the entry: 1 and the store is destroyed; 0 and the caller still
  // owns it (to discard or delete).
  virtual int32_t Commit(uint32_t cacheId, int32_t decodeFlag) = 0;                 // 25
  // Deletes the body file and destroys the store.
  virtual void Discard() = 0;                                                       // 26
  virtual int32_t IsOpened() { return 0; }                                          // 27
  virtual void ClearOpened() {}                                                     // 28
  virtual uint32_t GetDate() = 0;                                                   // 29
  virtual uint32_t GetLastModified() = 0;                                           // 30
  virtual const char* GetDispositionType() = 0;                                     // 31
  virtual const char* GetDispositionParameter() = 0;                                // 32
};
