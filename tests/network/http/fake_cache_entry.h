// A body store of the tests: the IHTTPcache of a response kept in memory,
// with every field settable and the calls that end it recorded. Commit
// answers `commitAnswer` and, like a real store, destroys itself when it
// answers 1 (tests that look at the object afterwards set `keepAlive`,
// and the object is then only marked). `destroyed` points at a flag the
// test keeps, set by the destructor.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "network/cache/IHTTPcache.h"

namespace nwtest {

class FakeCacheEntry : public IHTTPcache {
 public:
  ~FakeCacheEntry() override {
    if (destroyed) *destroyed = true;
  }

  int32_t OpenBody() override { return openAnswer; }
  int32_t Write(const void* data, int32_t length) override {
    ++writes;
    if (!writeAnswer) return 0;
    body.append(static_cast<const char*>(data), size_t(length));
    return 1;
  }
  int32_t Read(void* buffer, int32_t length) override {
    const int32_t left = int32_t(body.size()) - readPosition;
    const int32_t n = std::max(0, std::min(length, left));
    std::memcpy(buffer, body.data() + readPosition, size_t(n));
    readPosition += n;
    return n;
  }
  int32_t Fill(nwRequestInfo* info, uint32_t exp, uint16_t flags) override {
    ++fills;
    filledInfo = info;
    filledExpiry = exp;
    filledFlags = flags;
    return fillAnswer;
  }
  void Touch(uint32_t exp, int32_t voidFlag) override {
    ++touches;
    expiry = exp ? exp : expiry;
    if (voidFlag) recordFlags |= 0x0001;
  }
  void SetContentLength(int32_t value) override { contentLength = value; }
  void SetBodyLength(int32_t value) override { storedLength = value; }
  int32_t DecodeBody() override { return 0; }
  const char* GetKey() override { return key.c_str(); }
  const char* GetEntityTag() override { return tag.empty() || (recordFlags & 0x0001) ? nullptr : tag.c_str(); }
  int32_t IsWeakEntityTag() override { return GetEntityTag() ? weak : 0; }
  // The stored length: `storedLength` when set (not -1), else the body's size.
  int32_t GetBodyLength() override { return storedLength >= 0 ? storedLength : int32_t(body.size()); }
  int32_t GetStoredSize() override { return int32_t(body.size()); }
  const char* GetBodyPath() override { return bodyPath.c_str(); }
  uint16_t GetContentTypeCode() override { return contentTypeCode; }
  const char* GetContentTypeText() override { return contentType.c_str(); }
  int32_t GetContentLength() override { return contentLength; }
  uint16_t GetCharset() override { return charset; }
  uint32_t GetExpiry() override { return expiry; }
  uint32_t GetCacheId() override { return cacheId; }
  uint16_t GetRecordFlags() override { return recordFlags; }
  int16_t GetStatus() override { return status; }
  uint32_t GetRefreshDelay() override { return refreshDelay; }
  int32_t Commit(uint32_t id, int32_t decode) override {
    ++commits;
    committedGroup = id;
    committedDecode = decode;
    if (commitAnswer == 1 && !keepAlive) {
      delete this;
      return 1;
    }
    return commitAnswer;
  }
  void Discard() override {
    ++discards;
    if (!keepAlive) delete this;
  }
  uint32_t GetDate() override { return date; }
  uint32_t GetLastModified() override { return lastModified; }
  const char* GetDispositionType() override { return dispositionType.c_str(); }
  const char* GetDispositionParameter() override { return dispositionParameter.c_str(); }

  // Fields the getters answer.
  std::string key, tag, bodyPath = "/cache/SAVEFILE0/0/1", contentType, dispositionType, dispositionParameter;
  std::string body;
  int32_t weak = 0;
  int32_t storedLength = -1;
  int32_t contentLength = 0;
  uint16_t contentTypeCode = 0, charset = 0, recordFlags = 0;
  int16_t status = 200;
  uint32_t expiry = 0, cacheId = 0, refreshDelay = 0, date = 0, lastModified = 0;
  int32_t readPosition = 0;
  // Answers and records.
  int32_t openAnswer = 1, writeAnswer = 1, fillAnswer = 1, commitAnswer = 1;
  bool keepAlive = false;
  bool* destroyed = nullptr;
  int writes = 0, fills = 0, touches = 0, commits = 0, discards = 0;
  nwRequestInfo* filledInfo = nullptr;
  uint32_t filledExpiry = 0, committedGroup = 0;
  uint16_t filledFlags = 0;
  int32_t committedDecode = 0;
};

}  // namespace nwtest
