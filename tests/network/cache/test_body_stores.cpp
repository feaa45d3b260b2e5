// The body stores the cache does not index (temporary stream store,
// counting store, file store) and the factories that choose them, on the
// real "wps:/" storage of a started engine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "network/cache/nwBodyStores.h"
#include "network/http/nwBodyStoreChoice.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/push/nwPushCacheFactory.h"
#include "tests/network/cache/cache_fixture.h"
#include "tests/network/http/context_fakes.h"

namespace {

using nwtest::ForwardingIndex;
using nwtest::CacheServicesWith;
using cachetest::Response;

enum class Kind { kNone, kStream, kCounting, kFile, kEntry };

Kind KindOf(IHTTPcache* store) {
  if (!store) return Kind::kNone;
  if (dynamic_cast<nwStreamHTTPcache*>(store)) return Kind::kStream;
  if (dynamic_cast<nwCountingHTTPcache*>(store)) return Kind::kCounting;
  if (dynamic_cast<nwFileHTTPcache*>(store)) return Kind::kFile;
  if (dynamic_cast<nwCacheEntry*>(store)) return Kind::kEntry;
  return Kind::kNone;
}

class BodyStores : public cachetest::CacheTest {};

TEST_F(BodyStores, TheFactoryChoosesByStreamFlagAndPath) {
  nwHTTPcacheFactory* factory = nw_Context().HttpCacheFactory();
  ASSERT_NE(factory, nullptr);
  ASSERT_EQ(factory, nw_Context().HttpCacheFactory());
  const struct {
    int32_t stream;
    const char* path;
    Kind kind;
  } cases[] = {
      {1, nullptr, Kind::kStream},
      {1, "STREAM:/", Kind::kStream},             // the stream flag wins over a path
      {1, "wps://temp/named.bin", Kind::kStream},
      {0, "STREAM:/", Kind::kCounting},
      {0, "STREAM:", Kind::kCounting},            // a leading part of it matches too
      {0, "S", Kind::kCounting},
      {0, "", Kind::kCounting},                   // so does the empty path
      {0, "STREAM:/x", Kind::kFile},              // a longer path does not
      {0, "stream:/", Kind::kFile},               // compared case by case
      {0, "wps://temp/named.bin", Kind::kFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stream << " " << (c.path ? c.path : "(none)"));
    IHTTPcache* store = factory->CreateHTTPcache("http://a.test/x", 9, c.stream, c.path);
    EXPECT_EQ(KindOf(store), c.kind);
    if (store) store->Discard();
  }
  EXPECT_EQ(factory->CreateOTAcache(), nullptr);
}

TEST_F(BodyStores, WithoutTheCacheNoEntryIsMade) {
  // The cache's OpenEntry is what a plain request gets; a cache that opens
  // nothing gives none.
  struct ClosedIndex : ForwardingIndex {
    IHTTPcache* OpenEntry(const char*, uint32_t) override { return nullptr; }
  } index;
  CacheServicesWith services(&index);
  nwHTTPcacheFactory factory(nullptr, services);
  EXPECT_EQ(factory.CreateHTTPcache("http://a.test/x", 0, 0, nullptr), nullptr);
}

TEST_F(BodyStores, ACountingStoreCountsAndKeepsNoFile) {
  IHTTPcache* store = nw_Context().HttpCacheFactory()->CreateHTTPcache("rtsp://a.test/s", 4, 0, "STREAM:/");
  ASSERT_EQ(KindOf(store), Kind::kCounting);
  Response r(200, 8193, "video/mpeg", 3000);
  r.Etag("\"abc\"", 1);
  ASSERT_EQ(store->Fill(&r.info, 777, 0x0010), 1);
  EXPECT_STREQ(store->GetBodyPath(), "STREAM:/");
  std::string chunk(1000, 'v');
  for (int i = 0; i < 3; ++i) EXPECT_EQ(store->Write(chunk.data(), int32_t(chunk.size())), 1);
  EXPECT_EQ(store->GetBodyLength(), 3000);
  EXPECT_EQ(store->GetStoredSize(), 3000);
  store->SetBodyLength(5);  // ignored: the count is the store's own
  EXPECT_EQ(store->GetBodyLength(), 3000);
  // The metadata of the response; no key, no cache id, no refresh.
  EXPECT_STREQ(store->GetEntityTag(), "\"abc\"");
  EXPECT_EQ(store->IsWeakEntityTag(), 0);  // the weak flag is not kept
  EXPECT_EQ(store->GetStatus(), 200);
  EXPECT_EQ(store->GetContentTypeCode(), 8193);
  EXPECT_STREQ(store->GetContentTypeText(), "video/mpeg");
  EXPECT_EQ(store->GetContentLength(), 3000);
  EXPECT_EQ(store->GetExpiry(), 777u);
  EXPECT_EQ(store->GetRecordFlags(), 0x0010);
  EXPECT_EQ(store->GetKey(), nullptr);
  EXPECT_EQ(store->GetCacheId(), 0u);
  EXPECT_EQ(store->GetRefreshDelay(), 0xFFFFFFFFu);
  EXPECT_EQ(store->DecodeBody(), 0);
  // Reads count and answer the length without writing the buffer, also
  // beyond 64 KiB.
  std::vector<char> buffer(70000, 'q');
  EXPECT_EQ(store->Read(buffer.data(), 70000), 70000);
  EXPECT_EQ(buffer[0], 'q');
  EXPECT_EQ(static_cast<nwCountingHTTPcache*>(store)->ReadCount(), 70000);
  EXPECT_FALSE(Exists("STREAM:/"));
  EXPECT_EQ(store->Commit(3, 1), 1);  // destroys the store
}

TEST_F(BodyStores, AFileStoreEmptiesAnOlderFileAndKeepsTheHeaderText) {
  const std::string path = "wps://temp/download.bin";
  ASSERT_TRUE(WriteFile(path, std::string(5000, 'o')));
  IHTTPcache* store = nw_Context().HttpCacheFactory()->CreateHTTPcache("http://a.test/f", 0, 0, path.c_str());
  ASSERT_EQ(KindOf(store), Kind::kFile);
  Response r(200, 269, "application/octet-stream", 11);
  r.Headers("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n");
  ASSERT_EQ(store->Fill(&r.info, 0, 0), 1);
  EXPECT_EQ(store->GetBodyLength(), 0);  // emptied on open
  EXPECT_EQ(store->Write("hello ", 6), 1);
  EXPECT_EQ(store->Write("world", 5), 1);
  EXPECT_EQ(store->GetBodyLength(), 11);
  EXPECT_STREQ(store->GetBodyPath(), path.c_str());
  char buffer[32] = {};
  EXPECT_EQ(store->Read(buffer, 4), 4);
  EXPECT_EQ(store->Read(buffer + 4, 100), 7);  // past the end: what was left
  EXPECT_STREQ(buffer, "hello world");
  EXPECT_EQ(store->Read(buffer, 10), 0);
  EXPECT_EQ(store->GetKey(), nullptr);
  EXPECT_EQ(store->Commit(1, 0), 1);
  EXPECT_EQ(ReadFile(path), "hello world");
  EXPECT_EQ(Attribute(path, "StorageHeader"), "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n");
}

TEST_F(BodyStores, AFileStoreContinuesOnlyARangeFromByteZero) {
  const std::string path = "wps://temp/part.bin";
  ASSERT_TRUE(WriteFile(path, "0123456789"));
  const struct {
    uint32_t first;
    int32_t bodyLength;
  } cases[] = {{0, 0}, {10, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    IHTTPcache* store = nw_Context().HttpCacheFactory()->CreateHTTPcache("http://a.test/p", 0, 0, path.c_str());
    ASSERT_NE(store, nullptr);
    Response r(206, 269, "application/octet-stream", 20);
    r.info.contentRange = new nwContentRange{c.first, 19, 20};
    ASSERT_EQ(store->Fill(&r.info, 0, 0), 1);
    EXPECT_EQ(store->GetBodyLength(), c.bodyLength);
    EXPECT_EQ(store->Write("abc", 3), 1);
    store->Discard();  // the file stays
    EXPECT_EQ(ReadFile(path), "abc");
  }
}

TEST_F(BodyStores, AStreamStoreKeepsItsBodyInATemporaryFile) {
  IHTTPcache* store = nw_Context().HttpCacheFactory()->CreateHTTPcache("http://a.test/page", 12, 1, nullptr);
  ASSERT_EQ(KindOf(store), Kind::kStream);
  EXPECT_STREQ(store->GetKey(), "http://a.test/page");
  EXPECT_EQ(store->GetCacheId(), 12u);
  Response r(200, 4098, "text/html", -1);
  r.Etag("\"t\"", 1);
  ASSERT_EQ(store->Fill(&r.info, 99, 0), 1);
  EXPECT_EQ(store->IsOpened(), 1);
  store->ClearOpened();
  EXPECT_EQ(store->IsOpened(), 0);
  const std::string path = store->GetBodyPath();
  EXPECT_EQ(path.rfind("wps://temp/", 0), 0u) << path;
  EXPECT_EQ(path.substr(path.size() - 5), ".html");
  // A second fill does not stack a second extension.
  ASSERT_EQ(store->Fill(&r.info, 99, 0), 1);
  EXPECT_EQ(std::string(store->GetBodyPath()), path);
  // 70000 bytes in two writes, read back in one read that answers all of it.
  std::string body(70000, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = char('a' + i % 26);
  EXPECT_EQ(store->Write(body.data(), 30000), 1);
  EXPECT_EQ(store->Write(body.data() + 30000, 40000), 1);
  EXPECT_EQ(store->GetBodyLength(), 70000);
  std::vector<char> back(80000, 0);
  EXPECT_EQ(store->Read(back.data(), 80000), 70000);
  EXPECT_EQ(std::string(back.data(), 70000), body);
  EXPECT_EQ(store->GetRefreshDelay(), 0xFFFFFFFFu);
  EXPECT_EQ(store->IsWeakEntityTag(), 0);
  store->Touch(1234, 0);
  EXPECT_EQ(store->GetExpiry(), 1234u);
  EXPECT_EQ(store->GetEntityTag(), nullptr);  // a touched store offers no tag
  EXPECT_EQ(store->Commit(40, 0), 1);
  EXPECT_EQ(ReadFile(path), body);  // the temporary file stays
}

TEST_F(BodyStores, AStreamStoreForARequestTakesTheComposedUrl) {
  nwUrl url;
  ASSERT_TRUE(fw_Succeeded(url.Parse("http://a.test/dir/../q?x=1")));
  nwUrlData* record = url.Record();
  ASSERT_NE(record, nullptr);
  nwUrlData::Compose(record);
  const int32_t uses = record->useCount;
  nwStreamHTTPcache* store = nwStreamHTTPcache::ConstructForRequest(nw_Context(), 3, &url);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(record->useCount, uses);  // the store's own read is counted back
  ASSERT_NE(record->composed, nullptr);
  EXPECT_STREQ(store->GetKey(), record->composed);
  store->Discard();
}

TEST_F(BodyStores, StoresWithoutAFileWriteNothing) {
  // A file store over a path no store holds cannot open its file.
  IHTTPcache* store =
      nw_Context().HttpCacheFactory()->CreateHTTPcache("http://a.test/f", 0, 0, "wps://nosuchvolume/f");
  ASSERT_EQ(KindOf(store), Kind::kFile);
  Response r;
  store->Fill(&r.info, 0, 0);
  EXPECT_EQ(store->Write("abc", 3), 0);
  EXPECT_EQ(store->GetBodyLength(), 0);
  char buffer[4];
  EXPECT_EQ(store->Read(buffer, 4), 0);
  store->Discard();
}

}  // namespace

namespace {

TEST_F(BodyStores, TheBodyStoreChoiceReachesTheFactories) {
  nwBodyStoreFactory* http = nw_Context().StoreFactories().Http();
  nwBodyStoreFactory* push = nw_Context().StoreFactories().Push();
  ASSERT_EQ(http, static_cast<nwBodyStoreFactory*>(nw_Context().HttpCacheFactory()));
  ASSERT_EQ(push, static_cast<nwBodyStoreFactory*>(nw_Context().PushCacheFactory()));
  const struct {
    int32_t stream;
    const char* path;
    Kind kind;
  } cases[] = {{1, nullptr, Kind::kStream}, {0, "STREAM:/", Kind::kCounting}, {0, "wps://temp/c", Kind::kFile},
               {0, nullptr, Kind::kEntry}};
  for (const auto& c : cases) {
    IHTTPcache* store = http->CreateHTTPcache("http://a.test/choice", 0, c.stream, c.path);
    EXPECT_EQ(KindOf(store), c.kind);
    if (store) store->Discard();
  }
  // The push factory's store is the inbox's message of the URL.
  IHTTPcache* message = push->CreateHTTPcache("push://A.test/1", 0, 0, nullptr);
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(message->GetKey(), "push://a.test/1");
  message->Discard();
}

}  // namespace
