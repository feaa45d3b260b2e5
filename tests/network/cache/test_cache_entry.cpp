// The cache entry on the real "wps:/" storage of a started engine, with the
// real HTTP cache behind it: naming by serial, reads and writes (also into
// a full storage), Fill's index and record flags, Touch, Commit and Discard,
// and in-place decoding of stored bodies made by Python's gzip and zlib.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/fwText.h"
#include "network/cache/nwBodyStores.h"
#include "network/cache/nwCacheEntry.h"
#include "network/cache/nwHttpCache.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/wire/nwRequestInfo.h"
#include "tests/network/cache/cache_fixture.h"
#include "tests/network/http/context_fakes.h"

namespace {

using nwtest::ForwardingIndex;
using nwtest::CacheServicesWith;
using cachetest::PythonBytes;
using cachetest::Response;

// Drives entries through their life in order: creation, Fill, Write, then Commit or Discard. A
// Commit that returns 1 and a Discard both end the entry, so its pointer must not be used
// afterwards. A Commit that returns 0 leaves it with the caller, which is why some tests delete
// the entry themselves.
class CacheEntries : public cachetest::CacheTest {
 protected:
  void SetUp() override {
    cachetest::CacheTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the next line would use a context that may not have started.
    if (HasFatalFailure()) return;
    cache_ = nw_Context().HttpCache();
    ASSERT_NE(cache_, nullptr);
  }
  // A new entry reaching the cache's index through `services` (the
  // network context's unless given).
  nwCacheEntry* NewEntry(const char* url, uint32_t serial, nwCacheServices& services = nw_Context()) {
    // The default argument in the signature is evaluated at each call, so an entry made after a
    // rebuild gets the context as it is then. An entry keeps using the services passed here until
    // it ends, so a locally built services object has to outlive it.
    return nwCacheEntry::CreateNew(services, fw_StrCopy(url), "wps://cache", serial);
  }
  // Stores a complete response for the URL through a new entry; the body
  // path it got.
  std::string Store(const char* url, uint32_t serial, const std::string& body, const char* etag = "\"v1\"") {
    // Checks here are EXPECT, not ASSERT, because gtest's fatal assertions need a function
    // returning void. The body must not be empty: Commit answers 0 for an empty one and the entry
    // would be left over.
    nwCacheEntry* e = NewEntry(url, serial);
    EXPECT_NE(e, nullptr);
    Response r;
    nwRequestInfo::SetText(&r.info.etag, etag);
    // Announcing exactly the body's size makes the stored copy count as complete. The range test
    // later changes this value in the record to turn the same kind of copy into a partial one.
    r.info.contentLength = int32_t(body.size());
    EXPECT_EQ(e->Fill(&r.info, 0, 0), 1);
    EXPECT_EQ(e->Write(body.data(), int32_t(body.size())), 1);
    // Copied into a string before Commit, because a successful Commit ends the entry that owns the
    // text.
    const std::string path = e->GetBodyPath();
    EXPECT_EQ(e->Commit(0, 0), 1);
    return path;
  }
  // True only when the index answers exactly 1, in which case the record holds the stored
  // metadata. The id is dropped since callers here need just the record.
  bool Find(const char* url, nwCacheRecord* record) {
    uint32_t id = 0;
    return cache_->FindEntry(url, record, &id) == 1;
  }

  // Borrowed from the network context. A test that destroys or rebuilds the cache has to set this
  // again before calling Find, or it would use a destroyed object.
  nwHttpCache* cache_ = nullptr;
};

// The file name is the serial in base 32 with digits 0-9 and a-v, and the folder is the serial's
// last decimal digit. Serial 37 is 1*32+5, so "15" in folder 7; 1023 is 31*32+31, so "vv" in
// folder 3. The largest serial, 4294967295, needs seven digits, "3vvvvvv", and lands in folder 5.
// The extension follows from the media code, with "unk" for the code 2067.
TEST_F(CacheEntries, TheSerialNamesTheBodyFileAndItsFolder) {
  const struct {
    uint32_t serial;
    uint32_t mediaCode;
    const char* name;
    const char* folder;
  } cases[] = {
      {37, 4098, "7/15.html", "wps://cache/SAVEFILE7"},
      {1023, 2058, "3/vv.png", "wps://cache/SAVEFILE3"},
      {10, 2067, "0/a.unk", "wps://cache/SAVEFILE0"},
      {0xFFFFFFFFu, 288, "5/3vvvvvv.wbxml", "wps://cache/SAVEFILE5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    nwCacheEntry* e = NewEntry("http://a.test/n", c.serial);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->State(), nwCacheEntry::kNew);
    // The folder is known from the serial alone, before Fill; the file name is checked only after
    // Fill, as its extension needs the response's media code.
    EXPECT_STREQ(e->DirectoryPath(), c.folder);
    Response r(200, c.mediaCode, "x/y");
    ASSERT_EQ(e->Fill(&r.info, 0, 0), 1);
    EXPECT_STREQ(e->Record().fileName, c.name);
    // The name in the record already starts with the folder digit, so the prefix ends in SAVEFILE
    // without a slash: "SAVEFILE" and "7/15.html" join to "SAVEFILE7/15.html".
    const std::string path = std::string("wps://cache/SAVEFILE") + c.name;
    EXPECT_EQ(e->GetBodyPath(), path);
    EXPECT_TRUE(Exists(path));  // Fill opened (created) the body file
    e->Discard();
    EXPECT_FALSE(Exists(path));
  }
}

// Writes 100000 bytes in two parts and reads them back in differently sized parts, so neither side
// can depend on the other's chunk boundaries.
TEST_F(CacheEntries, ReadsAnswerTheFullCountAndStopAtTheEnd) {
  nwCacheEntry* e = NewEntry("http://a.test/r", 5);
  Response r;
  ASSERT_EQ(e->Fill(&r.info, 0, 0), 1);
  std::string body(100000, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = char(i * 7);
  ASSERT_EQ(e->Write(body.data(), 70000), 1);
  ASSERT_EQ(e->Write(body.data() + 70000, 30000), 1);
  EXPECT_EQ(e->GetBodyLength(), 100000);
  EXPECT_EQ(e->GetStoredSize(), 100000);
  std::vector<char> back(200000, 0);
  // The first two reads take 65536 + 30000 = 95536 bytes, so the third, asking for 10000, gets the
  // remaining 100000 - 95536 = 4464. A read at the end answers 0, not an error value.
  const struct {
    int32_t ask;
    int32_t answer;
  } reads[] = {{65536, 65536}, {30000, 30000}, {10000, 4464}, {10, 0}};
  int32_t at = 0;
  for (const auto& rd : reads) {
    EXPECT_EQ(e->Read(back.data() + at, rd.ask), rd.answer) << rd.ask;
    // Advances by the expected answer, not by the size asked for, so the pieces lie end to end for
    // the comparison below.
    at += rd.answer;
  }
  EXPECT_EQ(std::string(back.data(), 100000), body);
  e->Discard();
}

// An empty body is not worth a record: Commit answers 0, deletes the file that Fill had created
// and adds nothing to the index. Only the entry object survives, and it belongs to the caller.
TEST_F(CacheEntries, CommitOfAnEmptyBodyRemovesTheFileAndKeepsTheEntry) {
  nwCacheEntry* e = NewEntry("http://a.test/empty", 8);
  Response r;
  ASSERT_EQ(e->Fill(&r.info, 0, 0), 1);
  const std::string path = e->GetBodyPath();
  ASSERT_TRUE(Exists(path));
  EXPECT_EQ(e->Commit(0, 0), 0);
  EXPECT_FALSE(Exists(path));
  nwCacheRecord record;
  EXPECT_FALSE(Find("http://a.test/empty", &record));
  delete e;  // still the caller's
}

// Each row feeds one response to Fill and checks what it derives. A no-cache response becomes
// run-only just when it has no tag, no expiry and no Last-Modified; any one of the three makes it
// ordinary again. A no-store response is also marked as scoped to its owner.
TEST_F(CacheEntries, FillSetsIndexAndRecordFlags) {
  const struct {
    const char* name;
    uint32_t flags;       // response flags
    const char* etag;
    uint32_t expiry;
    uint32_t lastModified;
    // Passed as Fill's third argument, separate from the response's own flags. The record ends up
    // with both: 0x0002 appears next to the must-revalidate flag, and 0x0010 appears alone for a
    // plain response.
    uint16_t givenFlags;
    uint8_t indexFlags;
    uint16_t recordFlags;
    uint8_t ownerScoped;
    // Whether the record carries the current run's stamp. The two rows with flags given by the
    // caller expect 0 instead.
    bool runStamp;
  } cases[] = {
      {"no-cache, no validators", NW_INFO_NO_CACHE, nullptr, 0, 0, 0, NW_CIF_RUN_ONLY, NW_CRF_NO_CACHE, 0, true},
      {"no-cache with a tag", NW_INFO_NO_CACHE, "\"t\"", 0, 0, 0, NW_CIF_ORDINARY, NW_CRF_NO_CACHE, 0, true},
      {"no-cache with an expiry", NW_INFO_NO_CACHE, nullptr, 5000, 0, 0, NW_CIF_ORDINARY, NW_CRF_NO_CACHE, 0, true},
      {"no-cache with Last-Modified", NW_INFO_NO_CACHE, nullptr, 0, 40, 0, NW_CIF_ORDINARY, NW_CRF_NO_CACHE, 0,
       true},
      {"plain", 0, nullptr, 0, 0, 0, NW_CIF_ORDINARY, 0, 0, true},
      {"grouped", NW_INFO_ETERNITY, nullptr, 0, 0, 0, NW_CIF_PROTECTED, 0, 0, true},
      {"no-store", NW_INFO_NO_STORE, "\"t\"", 0, 0, 0, NW_CIF_ORDINARY, NW_CRF_NO_STORE, 1, true},
      {"must-revalidate", NW_INFO_MUST_REVALIDATE, nullptr, 0, 0, 0x0002, NW_CIF_ORDINARY,
       NW_CRF_MUST_REVALIDATE | NW_CRF_NO_VALIDATORS, 0, false},
      {"plain key", 0, nullptr, 0, 0, 0x0010, NW_CIF_ORDINARY, NW_CRF_PLAIN_KEY, 0, false},
  };
  uint32_t serial = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The URL stays the same for all rows, but no row commits and each is discarded before the
    // next, so they cannot collide in the index.
    nwCacheEntry* e = NewEntry("http://a.test/flags", serial++);
    Response r;
    r.info.flags = NW_INFO_PERSIST_UNKNOWN | c.flags;
    if (c.etag) nwRequestInfo::SetText(&r.info.etag, c.etag);
    r.info.expiry = c.expiry;
    r.info.lastModified = c.lastModified;
    if (c.flags & NW_INFO_ETERNITY) {
      r.info.cacheGroup = "a-group-name-longer-than-twenty-two";
      r.info.eternity = 7;
    }
    ASSERT_EQ(e->Fill(&r.info, 0, c.givenFlags), 1);
    EXPECT_EQ(e->IndexFlags(), c.indexFlags);
    EXPECT_EQ(e->GetRecordFlags(), c.recordFlags);
    EXPECT_EQ(e->OwnerScoped(), c.ownerScoped);
    EXPECT_EQ(e->Record().runStamp, c.runStamp ? nw_RunStamp() : 0);
    // The stamp must never be 0, or the rows that expect no stamp could not be told from the
    // others.
    EXPECT_NE(nw_RunStamp(), 0);
    if (c.flags & NW_INFO_ETERNITY) {
      // The group name is cut to its first 22 characters, unlike the text fields in the next test,
      // which are left empty when the value does not fit.
      EXPECT_STREQ(e->Record().group, "a-group-name-longer-th");
    }
    e->Discard();
  }
}

// Text too long for its field is dropped whole, not shortened. A shortened entity tag would be a
// different tag and could not be used to revalidate, so the entry reports none at all, while the
// numeric fields are still copied.
TEST_F(CacheEntries, FillCopiesTheResponseAndCutsNothingIntoFields) {
  nwCacheEntry* e = NewEntry("http://a.test/copy", 3);
  Response r(203, 4099, "text/plain; charset=a-very-long-charset-name-that-goes-beyond-the-field");
  nwRequestInfo::SetText(&r.info.etag, "\"0123456789012345678901\"");  // 24 characters: too long
  nwRequestInfo::SetText(&r.info.dispositionType, "attachment");        // 10: fits
  nwRequestInfo::SetText(&r.info.dispositionParam, "a-file-name-of-25-chars.x");  // 25: too long
  r.info.date = 11;
  r.info.lastModified = 12;
  r.info.charset = 4;
  r.info.contentLength = 77;
  ASSERT_EQ(e->Fill(&r.info, 0, 0), 1);
  EXPECT_EQ(e->GetStatus(), 203);
  EXPECT_EQ(e->GetContentTypeCode(), 4099);
  EXPECT_STREQ(e->GetContentTypeText(), "");
  EXPECT_EQ(e->GetEntityTag(), nullptr);
  EXPECT_STREQ(e->GetDispositionType(), "attachment");
  EXPECT_STREQ(e->GetDispositionParameter(), "");
  EXPECT_EQ(e->GetDate(), 11u);
  EXPECT_EQ(e->GetLastModified(), 12u);
  EXPECT_EQ(e->GetCharset(), 4);
  EXPECT_EQ(e->GetContentLength(), 77);
  EXPECT_NE(e->GetExpiry(), 0u);  // no expiry given: the current time
  e->Discard();
}

// Touch with the void flag writes through to the index at once: the stored record already shows
// the flag and the new expiry before Commit. The weak mark goes together with the tag.
TEST_F(CacheEntries, TheEntityTagIsNotOfferedAfterATouchWithTheVoidFlag) {
  Store("http://a.test/tag", 20, "body of the tagged page", "W/\"w1\"");
  IHTTPcache* loaded = cache_->OpenEntry("http://a.test/tag", 0);
  ASSERT_NE(loaded, nullptr);
  auto* e = dynamic_cast<nwCacheEntry*>(loaded);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->State(), nwCacheEntry::kLoaded);
  ASSERT_NE(e->GetEntityTag(), nullptr);
  e->Touch(5000, 1);
  EXPECT_EQ(e->GetEntityTag(), nullptr);
  EXPECT_EQ(e->IsWeakEntityTag(), 0);
  nwCacheRecord stored;
  ASSERT_TRUE(Find("http://a.test/tag", &stored));
  EXPECT_TRUE(stored.flags & NW_CRF_VOIDED);
  EXPECT_EQ(stored.expiry, 5000u);
  EXPECT_EQ(e->Commit(e->GetCacheId(), 0), 1);
}

// Stands for a revalidated copy: the entry is loaded and read but never filled or written, so
// Commit must leave the record and body file as they were, even when asked to decode.
TEST_F(CacheEntries, CommitOfARevalidatedLoadedEntryStoresNothing) {
  const std::string body = "<html>cached</html>";
  const std::string path = Store("http://a.test/304", 21, body);
  nwCacheRecord before;
  ASSERT_TRUE(Find("http://a.test/304", &before));
  IHTTPcache* e = cache_->OpenEntry("http://a.test/304", 0);
  ASSERT_NE(e, nullptr);
  char buffer[64] = {};
  EXPECT_EQ(e->Read(buffer, sizeof buffer), int32_t(body.size()));
  Recording()->deleted.clear();
  // The decode flag set: the stored status is 200 but a plain body does
  // not decode and stays as it was.
  EXPECT_EQ(e->Commit(e->GetCacheId(), 1), 1);
  nwCacheRecord after;
  ASSERT_TRUE(Find("http://a.test/304", &after));
  EXPECT_EQ(after.bodyLength, before.bodyLength);
  EXPECT_STREQ(after.etag, before.etag);
  EXPECT_EQ(ReadFile(path), body);
}

// Commit's second argument asks for decoding. Both gzip and zlib wrapping are unpacked in place,
// while bodies of 301, 302 and 304 responses stay compressed. The record's body length has to
// follow the file: 7200 after decoding, the compressed size otherwise.
TEST_F(CacheEntries, DecodingRunsOnCommitButNeverForA3xxStatus) {
  const std::string plain = PythonBytes("b'compressible text ' * 400");
  // The phrase has 18 characters, and 18 * 400 = 7200. This guards against the helper returning
  // nothing, which would make the later comparisons meaningless.
  ASSERT_EQ(plain.size(), 7200u);
  const std::string gz = PythonBytes("gzip.compress(b'compressible text ' * 400)");
  const std::string deflated = PythonBytes("zlib.compress(b'compressible text ' * 400)");
  ASSERT_GT(gz.size(), 10u);
  const struct {
    uint16_t status;
    const std::string* stored;
    const std::string* expected;
  } cases[] = {
      {200, &gz, &plain}, {200, &deflated, &plain}, {301, &gz, &gz}, {302, &deflated, &deflated},
      {304, &gz, &gz},
  };
  uint32_t serial = 300;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string url = "http://a.test/z" + std::to_string(serial);
    nwCacheEntry* e = NewEntry(url.c_str(), serial++);
    Response r(c.status);
    nwRequestInfo::SetText(&r.info.etag, "\"z\"");
    ASSERT_EQ(e->Fill(&r.info, 0, 0), 1);
    ASSERT_EQ(e->Write(c.stored->data(), int32_t(c.stored->size())), 1);
    const std::string path = e->GetBodyPath();
    ASSERT_EQ(e->Commit(0, 1), 1);
    const std::string back = ReadFile(path);
    EXPECT_EQ(back.size(), c.expected->size());
    EXPECT_TRUE(back == *c.expected);
    nwCacheRecord record;
    ASSERT_TRUE(Find(url.c_str(), &record));
    EXPECT_EQ(record.bodyLength, int32_t(c.expected->size()));
  }
}

TEST_F(CacheEntries, ABodyThatDoesNotDecodeIsWrittenBackByteForByte) {
  // A gzip body damaged in its middle: the decoder gives up after it has
  // written more bytes than the stored body holds.
  std::string gz = PythonBytes("gzip.compress(bytes(range(256)) * 200)");
  ASSERT_GT(gz.size(), 200u);
  // XOR with a nonzero value changes every one of the 16 bytes, so the damage is certain. The
  // header stays intact, so the body is still recognisable as gzip.
  for (size_t i = gz.size() / 2; i < gz.size() / 2 + 16; ++i) gz[i] = char(gz[i] ^ 0x5A);
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"damaged gzip", gz},
      {"not compressed at all", std::string("plain text, not a deflate stream")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "wps://temp/undecodable";
    ASSERT_TRUE(WriteFile(path, c.body));
    EXPECT_EQ(nw_DecodeStoredBody(path.c_str(), nw_Context()), 0);
    const std::string back = ReadFile(path);
    EXPECT_EQ(back.size(), c.body.size());
    EXPECT_TRUE(back == c.body);
  }
  // A missing file gives the same answer 0 as a body that does not decode, so callers cannot tell
  // the two apart by the result.
  EXPECT_EQ(nw_DecodeStoredBody("wps://temp/no-such-file", nw_Context()), 0);
}

// A full response invalidates the loaded copy already in Fill, not in Commit. The body file is
// emptied and reused under the same path, so nothing of the 5000 old bytes can remain behind the 3
// new ones.
TEST_F(CacheEntries, AFullResponseOnALoadedEntryReplacesTheStoredCopy) {
  const std::string old(5000, 'o');
  const std::string path = Store("http://a.test/replace", 40, old);
  IHTTPcache* loaded = cache_->OpenEntry("http://a.test/replace", 0);
  ASSERT_NE(loaded, nullptr);
  Response r;
  nwRequestInfo::SetText(&r.info.etag, "\"v2\"");
  ASSERT_EQ(loaded->Fill(&r.info, 0, 0), 1);
  // The old record and body are gone before the new body is written.
  nwCacheRecord record;
  EXPECT_FALSE(Find("http://a.test/replace", &record));
  EXPECT_EQ(ReadFile(path), "");
  ASSERT_EQ(loaded->Write("new", 3), 1);
  ASSERT_EQ(loaded->Commit(0, 0), 1);
  ASSERT_TRUE(Find("http://a.test/replace", &record));
  EXPECT_EQ(record.bodyLength, 3);
  EXPECT_STREQ(record.etag, "\"v2\"");
  EXPECT_EQ(ReadFile(path), "new");
}

// A range may continue a stored body when it starts right where that body ends. Here 10 bytes are
// stored and the range starts at byte 10, so writing 10 more gives the full 20.
TEST_F(CacheEntries, ARangeContinuesAStoredPartialBody) {
  const std::string path = Store("http://a.test/range", 41, "0123456789");
  // The stored record announces 20 bytes: the body is partial.
  nwCacheRecord record;
  ASSERT_TRUE(Find("http://a.test/range", &record));
  record.contentLength = 20;
  // The edited record has to be in the index before OpenEntry, because the loaded entry takes its
  // lengths from there.
  ASSERT_EQ(cache_->UpdateEntry("http://a.test/range", &record, 0, 0), 1);
  IHTTPcache* e = cache_->OpenEntry("http://a.test/range", 0);
  ASSERT_NE(e, nullptr);
  Response r(206);
  r.info.contentRange = new nwContentRange{10, 19, 20};
  ASSERT_EQ(e->Fill(&r.info, 0, 0), 1);
  EXPECT_EQ(static_cast<nwCacheEntry*>(e)->State(), nwCacheEntry::kContinuing);
  ASSERT_EQ(e->Write("abcdefghij", 10), 1);
  ASSERT_EQ(e->Commit(e->GetCacheId(), 0), 1);
  ASSERT_TRUE(Find("http://a.test/range", &record));
  EXPECT_EQ(record.bodyLength, 20);
  EXPECT_EQ(record.contentLength, 20);
  EXPECT_EQ(ReadFile(path), "0123456789abcdefghij");
}

// With 10 bytes stored, a range from byte 15 would leave bytes 10 to 14 undefined, so Fill answers
// 0. A new entry holds nothing, so even a start at 5 leaves a gap.
TEST_F(CacheEntries, ARangeThatLeavesAGapIsRefused) {
  Store("http://a.test/gap", 42, "0123456789");
  IHTTPcache* e = cache_->OpenEntry("http://a.test/gap", 0);
  ASSERT_NE(e, nullptr);
  Response r(206);
  r.info.contentRange = new nwContentRange{15, 19, 20};
  EXPECT_EQ(e->Fill(&r.info, 0, 0), 0);
  nwCacheEntry* fresh = NewEntry("http://a.test/gap2", 43);
  Response r2(206);
  r2.info.contentRange = new nwContentRange{5, 19, 20};
  EXPECT_EQ(fresh->Fill(&r2.info, 0, 0), 0);
  delete fresh;
  // The refused Fill did not harm the loaded entry: it can still be committed under its own id,
  // which also ends it.
  EXPECT_EQ(e->Commit(e->GetCacheId(), 0), 1);
}

// Serials 50 and 51 give the two entries separate files, so cleaning up after the refused one must
// not touch the first body, other volumes, or start a purge.
TEST_F(CacheEntries, AFailedCommitRemovesItsOwnBodyOnly) {
  const std::string first = Store("http://a.test/twice", 50, "first body");
  ASSERT_TRUE(WriteFile("wps://cookie/keep.txt", "cookie file"));
  ASSERT_TRUE(WriteFile("wps://temp/keep.txt", "temp file"));
  // A second new entry for the same key: the cache refuses to add it.
  nwCacheEntry* e = NewEntry("http://a.test/twice", 51);
  Response r;
  nwRequestInfo::SetText(&r.info.etag, "\"x\"");
  ASSERT_EQ(e->Fill(&r.info, 0, 0), 1);
  ASSERT_EQ(e->Write("second body", 11), 1);
  const std::string second = e->GetBodyPath();
  // Cleared just before Commit, so that the recorded deletions and purge requests are those of the
  // Commit alone.
  Recording()->deleted.clear();
  Recording()->purgeRequests = 0;
  EXPECT_EQ(e->Commit(0, 0), 0);
  EXPECT_EQ(Recording()->deleted, std::vector<std::string>{second});
  EXPECT_EQ(Recording()->purgeRequests, 0);
  EXPECT_FALSE(Exists(second));
  EXPECT_EQ(ReadFile(first), "first body");
  EXPECT_EQ(ReadFile("wps://cookie/keep.txt"), "cookie file");
  EXPECT_EQ(ReadFile("wps://temp/keep.txt"), "temp file");
  delete e;  // still the caller's after a failed commit
}

TEST_F(CacheEntries, DiscardRemovesTheBody) {
  nwCacheEntry* e = NewEntry("http://a.test/d", 60);
  Response r;
  ASSERT_EQ(e->Fill(&r.info, 0, 0), 1);
  ASSERT_EQ(e->Write("abc", 3), 1);
  const std::string path = e->GetBodyPath();
  e->Discard();
  EXPECT_FALSE(Exists(path));
  nwCacheRecord record;
  EXPECT_FALSE(Find("http://a.test/d", &record));
}

// A cache volume of two quota units, nearly filled by a file the cache does
// not know.
class FullCache : public CacheEntries {
 protected:
  // Small enough that one filler file can use up the volume. The cache cannot evict that file to
  // make room, because it has no record of it.
  int32_t CacheQuota() const override { return 81920; }
};

// With 3000 bytes left, the 2000-byte write fits and needs no help. That leaves 1000, so the
// 5000-byte write asks for room, gains too little and fails. It must ask once only; repeating the
// request would not free anything more.
TEST_F(FullCache, AWriteMakesRoomOnceAndThenFails) {
  ASSERT_EQ(Info("wps://cache/", 10), 81920);
  // Counts the requests and still forwards them, so the real cache gets its chance to free space
  // and the failure is a genuine one.
  struct CountingIndex : ForwardingIndex {
    int makeRooms = 0;
    void MakeRoom(int32_t need, int32_t extra) override {
      ++makeRooms;
      ForwardingIndex::MakeRoom(need, extra);
    }
  } index;
  CacheServicesWith services(&index);
  int& makeRooms = index.makeRooms;
  nwCacheEntry* e = NewEntry("http://a.test/big", 70, services);
  Response r;
  ASSERT_EQ(e->Fill(&r.info, 0, 0), 1);
  ASSERT_TRUE(WriteFile("wps://cache/filler", std::string(size_t(81920 - Used("wps://cache/") - 3000), 'f')));
  // Leaves out any request made while the entry was being set up; from here on only the two writes
  // count.
  makeRooms = 0;
  EXPECT_EQ(e->Write(std::string(2000, 'a').data(), 2000), 1);
  EXPECT_EQ(makeRooms, 0);
  EXPECT_EQ(e->Write(std::string(5000, 'b').data(), 5000), 0);
  EXPECT_EQ(makeRooms, 1);
  EXPECT_EQ(e->GetBodyLength(), 2000);  // only what went in
  e->Discard();
}

}  // namespace

namespace {

// The run-only mark has no effect while the cache lives, so all three URLs are found at first.
// Only after the cache is rebuilt does the one without validators disappear.
TEST_F(CacheEntries, ANoValidatorResponseLastsForTheRunOnly) {
  const struct {
    const char* url;
    uint32_t responseFlags;
    const char* etag;
    bool afterRestart;
  } cases[] = {
      {"http://a.test/nv", NW_INFO_NO_CACHE, nullptr, false},    // index flag 1: this run only
      {"http://a.test/tagged", NW_INFO_NO_CACHE, "\"t\"", true},  // validators: kept
      {"http://a.test/plain", 0, nullptr, true},
  };
  uint32_t serial = 500;
  for (const auto& c : cases) {
    nwCacheEntry* e = NewEntry(c.url, serial++);
    Response r;
    r.info.flags = NW_INFO_PERSIST_UNKNOWN | c.responseFlags;
    if (c.etag) nwRequestInfo::SetText(&r.info.etag, c.etag);
    ASSERT_EQ(e->Fill(&r.info, 0, 0), 1);
    ASSERT_EQ(e->Write("body", 4), 1);
    ASSERT_EQ(e->Commit(0, 0), 1);
    nwCacheRecord record;
    EXPECT_TRUE(Find(c.url, &record)) << c.url;  // served in the same run
  }
  // The next start: the cache is made again.
  cache_->Destroy();
  nw_Context().Build();
  // The old pointer refers to the destroyed cache, and Find goes through this member, so it must
  // be fetched again first.
  cache_ = nw_Context().HttpCache();
  ASSERT_NE(cache_, nullptr);
  for (const auto& c : cases) {
    nwCacheRecord record;
    EXPECT_EQ(Find(c.url, &record), c.afterRestart) << c.url;
  }
}

TEST_F(CacheEntries, AnEntryThatOutlivesTheCacheEndsWithoutIt) {
  // A stop destroys the cache while a response is still being written: the
  // entry ends later, through the services it was made with, which hold no
  // cache now; it neither reaches the destroyed one nor makes a new one.
  IHTTPcache* open = cache_->OpenEntry("http://a.test/late", 0);
  ASSERT_NE(open, nullptr);
  ASSERT_EQ(cache_->CurrentEntry(), open);
  Response r;
  ASSERT_EQ(open->Fill(&r.info, 0, 0), 1);
  ASSERT_EQ(open->Write("abc", 3), 1);
  const std::string path = open->GetBodyPath();
  cache_->Destroy();
  cache_ = nullptr;
  // Looks at the member itself instead of calling HttpCache(), so the check stays a plain read of
  // the context's state.
  ASSERT_EQ(nw_Context().httpCache, nullptr);
  open->Discard();
  EXPECT_EQ(nw_Context().httpCache, nullptr) << "ending the entry made a cache";
  // The entry removes its own body file even though the cache that opened it is gone.
  EXPECT_FALSE(Exists(path));
  // The network's next start builds a new cache.
  nw_Context().Build();
  cache_ = nw_Context().HttpCache();
  ASSERT_NE(cache_, nullptr);
  EXPECT_EQ(cache_->CurrentEntry(), nullptr);
}

}  // namespace

namespace {

// Ending an entry has two parts, removing the body and telling the index to forget it. The second
// must happen even when the first cannot, or the index could keep a pointer to an entry that has
// ended.
TEST_F(CacheEntries, DiscardWithoutStorageStillEndsTheEntry) {
  struct EndingIndex : ForwardingIndex {
    std::vector<IHTTPcache*> ended;
    // Records the pointer without forwarding. The entry has ended by the time it is compared
    // below, so only its address may be used.
    void ForgetEntry(IHTTPcache* entry) override { ended.push_back(entry); }
  } index;
  CacheServicesWith services(&index);
  std::vector<IHTTPcache*>& ended = index.ended;
  nwCacheEntry* e = NewEntry("http://a.test/nostorage", 600, services);
  Response r;
  ASSERT_EQ(e->Fill(&r.info, 0, 0), 1);
  ASSERT_EQ(e->Write("abc", 3), 1);
  const std::string path = e->GetBodyPath();
  // Taken away only after the body is written, so that there is a real file for Discard to fail
  // on.
  scheduler_.storage = nullptr;
  e->Discard();
  EXPECT_EQ(ended, std::vector<IHTTPcache*>{e});
  EXPECT_TRUE(Exists(path));  // nothing could be removed
}

}  // namespace
