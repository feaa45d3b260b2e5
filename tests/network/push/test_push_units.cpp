// The OTA push units on a started library: the request framer and parser
// (kinds, parameters, flag values, framing by length and in pieces), the
// spool's file and its 200/206/416 rule and limit, and the inbox's message
// stores and records.
#include <fstream>
#include <sstream>

#include "network/auth/nwAuthStore.h"
#include "network/cache/nwBodyStores.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkStart.h"
#include "network/push/nwOTAcache.h"
#include "network/push/nwPushCacheFactory.h"
#include "tests/network/push/push_fixture.h"

namespace {

// What the request context reported.
struct Sink : nwOTARequestSink {
  // Counters rather than flags, so that a report made twice shows up as 2.
  int headers = 0;
  int complete = 0;
  std::string body;
  void OnRequestHeaders() override { ++headers; }
  // Pieces are joined in order of arrival, which makes the result independent of how the input was
  // cut. The two trailing numbers are not looked at.
  void OnRequestBody(const uint8_t* data, int32_t length, int32_t, int32_t) override {
    body.append(reinterpret_cast<const char*>(data), size_t(length));
  }
  void OnRequestComplete(int32_t) override { ++complete; }
};

class PushUnits : public pushtest::PushTest {
 protected:
  void SetUp() override {
    // The base class goes first, since the context used below belongs to the library it starts.
    pushtest::PushTest::SetUp();
    // The storage is the scheduler's, made with the first request.
    ASSERT_NE(nw_Context().Scheduler(), nullptr);
  }
  // Feeds the text in pieces of `piece` bytes (0: whole) to a fresh context.
  nwOTARequestContext* Feed(const std::string& text, Sink* sink, size_t piece = 0) {
    // The caller gets the context and has to Release it. It reports into the sink, so the sink
    // must outlive it; the tests declare the sink first.
    nwOTARequestContext* c = nwOTARequestContext::Create(sink, nw_Context().PushServices());
    // An empty text leaves the piece at 0, which is harmless because the loop below is then never
    // entered.
    if (!piece) piece = text.size();
    for (size_t at = 0; at < text.size(); at += piece) {
      // The last piece may be shorter: 12 bytes in pieces of 5 are fed as 5, 5 and 2.
      const size_t n = std::min(piece, text.size() - at);
      c->Feed(reinterpret_cast<const uint8_t*>(text.data() + at), int32_t(n));
    }
    return c;
  }
};

// One row: a request head without its Content-Length and empty line, which the loop adds, and what
// the parser should make of it. The version is held as ten times the number, so "1.0" is 10 and
// "2." is 20.
struct ParseCase {
  const char* headers;
  int32_t method;
  uint32_t flags;
  const char* tag;
  uint8_t version;
};

// The rows show how the flags combine. A tag sets 16 on OPTIONS, 32 on POST and nothing on other
// methods. A Digest challenge gives 0x2000 and Digest credentials 0x20000, hence 0x22000 for both.
// A failed_retry status leaves 0x2000, while failed_noretry gives 0x4000 whatever its letter case.
// Tags are cut to 4 characters, so "abcdef" is kept as "abcd".
TEST_F(PushUnits, TheParserSetsMethodFlagsTagAndVersion) {
  const ParseCase cases[] = {
      {"OPTIONS /wappush HTTP/1.1\r\nHost: p\r\n", NW_OTA_OPTIONS, 0, "", 0},
      {"POST /wappush HTTP/1.1\r\nX-Wap-Push-OTA: 1.0\r\n", NW_OTA_POST, 0, "", 10},
      {"POST /wappush HTTP/1.1\r\nX-Wap-Push-OTA: 2.\r\n", NW_OTA_POST, 0, "", 20},
      {"GET /wappush HTTP/1.1\r\nX-Wap-CPITag: abcd\r\n", NW_OTA_OTHER, 0, "", 0},
      {"OPTIONS /wappush HTTP/1.1\r\nX-Wap-CPITag:  abcdef\r\n", NW_OTA_OPTIONS, 16, "abcd", 0},
      {"POST /wappush HTTP/1.1\r\nx-wap-cpitag: ab\r\n", NW_OTA_POST, 32, "ab", 0},
      // The tag does not wipe out the credentials that came before it.
      {"POST /wappush HTTP/1.1\r\nAuthorization: Basic cHJveHk6cw==\r\nX-Wap-CPITag: abcd\r\n", NW_OTA_POST,
       0x10000 | 32, "abcd", 0},
      {"POST /wappush HTTP/1.1\r\nX-Wap-Authenticate: Basic realm=\"r\"\r\n", NW_OTA_POST, 0x1000, "", 0},
      {"POST /wappush HTTP/1.1\r\nX-Wap-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n"
       "Authorization: Digest username=\"u\", response=\"x\"\r\n",
       NW_OTA_POST, 0x22000, "", 0},
      {"POST /wappush HTTP/1.1\r\nX-Wap-Authenticate: Digest x-wap-auth-status=\"failed_retry\"\r\n", NW_OTA_POST,
       0x2000, "", 0},
      {"POST /wappush HTTP/1.1\r\nX-Wap-Authenticate: Digest x-wap-auth-status=\"Failed_NoRetry\"\r\n",
       NW_OTA_POST, 0x4000, "", 0},
  };
  for (const ParseCase& c : cases) {
    // Prints the row's head when a check fails, as all rows share the same lines.
    SCOPED_TRACE(c.headers);
    Sink sink;
    // The zero length ends the POST rows with their head, so no row waits for a body.
    nwOTARequestContext* ctx = Feed(std::string(c.headers) + "Content-Length: 0\r\n\r\n", &sink);
    EXPECT_EQ(ctx->Request().method, c.method);
    EXPECT_EQ(ctx->Request().flags, c.flags);
    EXPECT_STREQ(ctx->Request().cpiTag, c.tag);
    EXPECT_EQ(ctx->Request().otaVersion, c.version);
    EXPECT_EQ(sink.headers, 1);
    ctx->Release();
  }
}

TEST_F(PushUnits, TheParserKeepsTheAuthenticationParameters) {
  Sink sink;
  // Quoted and bare values are mixed on purpose, such as qop="auth" in one header and qop=auth in
  // the other. Both must come out without quotes, and each header must fill its own set, which the
  // different nonces n1 and n2 would reveal.
  nwOTARequestContext* ctx =
      Feed("POST /wappush HTTP/1.1\r\n"
           "X-Wap-Authenticate: Digest realm=\"wap.test\", nonce=\"n1\", opaque=\"op\", qop=\"auth\", "
           "algorithm=MD5\r\n"
           "Authorization: Digest username=\"px\", realm=\"wap.test\", nonce=\"n2\", uri=\"/wappush\", qop=auth, "
           "nc=00000001, cnonce=\"c\", response=\"6629fae49393a05397450978507c4ef1\"\r\n"
           "Content-Length: 0\r\n\r\n",
           &sink);
  const nwOTARequest& r = ctx->Request();
  // Fatal checks, because both pointers are followed below. They stay null unless their header was
  // seen in a form with parameters.
  ASSERT_NE(r.challenge, nullptr);
  ASSERT_NE(r.authorization, nullptr);
  EXPECT_STREQ(r.challengeRealm, "wap.test");
  EXPECT_STREQ(r.challenge->Get(nwOTADigestParams::kNonce), "n1");
  EXPECT_STREQ(r.challenge->Get(nwOTADigestParams::kOpaque), "op");
  EXPECT_STREQ(r.challenge->Get(nwOTADigestParams::kQop), "auth");
  EXPECT_STREQ(r.challenge->Get(nwOTADigestParams::kAlgorithm), "MD5");
  EXPECT_STREQ(r.authorizationRealm, "wap.test");
  EXPECT_STREQ(r.authorization->Get(nwOTADigestParams::kUser), "px");
  EXPECT_STREQ(r.authorization->Get(nwOTADigestParams::kNonce), "n2");
  EXPECT_STREQ(r.authorization->Get(nwOTADigestParams::kUri), "/wappush");
  // The count is kept as text with its leading zeros. A digest is computed over these exact
  // characters, so a number would not do.
  EXPECT_STREQ(r.authorization->Get(nwOTADigestParams::kNc), "00000001");
  EXPECT_STREQ(r.authorization->Get(nwOTADigestParams::kCnonce), "c");
  EXPECT_STREQ(r.authorization->Get(nwOTADigestParams::kResponse), "6629fae49393a05397450978507c4ef1");
  ctx->Release();

  Sink basic;
  // The first context was released above, and the variable now holds a second one with its own
  // sink. For Basic the parser stores the decoded pair instead of parameters.
  ctx = Feed("POST /wappush HTTP/1.1\r\nAuthorization: Basic cHJveHk6c2VjcmV0\r\nContent-Length: 0\r\n\r\n", &basic);
  EXPECT_STREQ(ctx->Request().basicCredentials, "proxy:secret");
  ctx->Release();
}

TEST_F(PushUnits, TheFramerCutsBodiesByTheirLength) {
  // Ends inside the header block, without the empty line, so each case can add its own length
  // headers before closing it.
  const std::string head = "POST /wappush HTTP/1.1\r\nHost: p\r\n";
  // Whole, byte by byte, and in fives. Single bytes split every CRLF and header name, so the
  // framer has to carry its state from one Feed to the next, with the same result for all three
  // sizes.
  for (size_t piece : {size_t(0), size_t(1), size_t(5)}) {
    SCOPED_TRACE(piece);
    Sink options;
    nwOTARequestContext* c = Feed("OPTIONS /wappush HTTP/1.1\r\nHost: p\r\n\r\n", &options, piece);
    EXPECT_EQ(options.complete, 1) << "an OPTIONS request ends with its head";
    c->Release();
    Sink bounded;
    c = Feed(head + "Content-Length: 3\r\n\r\nabcdef", &bounded, piece);
    EXPECT_EQ(bounded.body, "abc") << "bytes after the request are dropped";
    EXPECT_EQ(bounded.complete, 1);
    c->Release();
    Sink open;
    // The added CRLF closes the head at once. With no Content-Length the bytes are still passed on
    // as they come, but no end is ever reported.
    c = Feed(head + "\r\nabcdef", &open, piece);
    EXPECT_EQ(open.body, "abcdef");
    EXPECT_EQ(open.complete, 0) << "without a length the body never ends";
    c->Release();
  }
  // A ranged POST: the header block that follows is skipped.
  Sink ranged;
  nwOTARequestContext* c =
      Feed(head + "Content-Range: bytes 0-9/20\r\nContent-Length: 4\r\n\r\nX-Inner: 1\r\n\r\nbody", &ranged);
  // The length of 4 covers "body" alone. The 14 bytes of the inner header block are neither
  // counted nor reported; if they were counted, the body would come out as "X-In".
  EXPECT_EQ(ranged.body, "body");
  EXPECT_EQ(ranged.complete, 1);
  c->Release();
}

TEST_F(PushUnits, RfcDigestVector) {
  // RFC 2617 section 3.5.
  char ha1[33], response[33];
  // The user's hash has to be made first, as it is the input to the response. Both buffers hold
  // the 32 hex digits of an MD5 and a terminating NUL.
  nw_DigestHA1(nullptr, "Mufasa", "testrealm@host.com", "Circle Of Life", "dcd98b7102dd2f0e8b11d0f600bfb0c093",
               "0a4f113b", ha1);
  nw_DigestResponse(ha1, "dcd98b7102dd2f0e8b11d0f600bfb0c093", "00000001", "0a4f113b", "auth", "GET", "/dir/index.html",
                    "", response);
  EXPECT_STREQ(response, "6629fae49393a05397450978507c4ef1");
}

// ------------------------------------------------------------------ spool

std::string SpoolText(const std::string& folder) {
  // If the file is absent the result is empty, which the size check at the caller catches before
  // the bytes are indexed.
  std::ifstream in(folder + "/OTA.temp", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(PushUnits, TheSpoolKeepsContinuesAndReplacesMessages) {
  // The steps below build on one another: a part of a message, its continuation, a replacement,
  // and last what remains in the file. Their order matters.
  nwOTAcache* spool = nw_Context().PushCacheFactory()->CreateOTAcache();
  ASSERT_NE(spool, nullptr);
  const std::string first = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello";
  spool->BeginMessage();
  // The cut at 20 falls three characters into the Content-Length header. The head takes 17 + 20 +
  // 2 = 39 bytes, so no body can have begun yet.
  EXPECT_EQ(spool->Write(reinterpret_cast<const uint8_t*>(first.data()), 20), 20);
  EXPECT_EQ(spool->GetBodySize(), 0) << "no body before the header block is stored";
  EXPECT_EQ(spool->Write(reinterpret_cast<const uint8_t*>(first.data()) + 20, int32_t(first.size()) - 20),
            int32_t(first.size()) - 20);
  // Stored and announced sizes differ here: 5 bytes have arrived of the 10 that the header
  // promises.
  EXPECT_EQ(spool->GetBodySize(), 5);
  EXPECT_EQ(spool->GetContentLength(), 10);
  // The rest comes with a 206 in a later POST.
  const std::string more = "HTTP/1.1 206 Partial\r\nContent-Range: bytes 5-9/10\r\n\r\nworld";
  spool->BeginMessage();
  // The range starts at 5, exactly where the stored body ends, so "world" is appended and the size
  // becomes 10. The 206's own head is not stored, as the text read back below shows.
  spool->Write(reinterpret_cast<const uint8_t*>(more.data()), int32_t(more.size()));
  EXPECT_EQ(spool->GetBodySize(), 10);
  // What goes up: the message from its first line.
  uint8_t buffer[128];
  // 39 bytes of head and 10 of body make 49, so a single read into the buffer is enough. The
  // length word at the front of the file is not part of what is read.
  const int32_t n = spool->Read(buffer, sizeof buffer);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size_t(n)),
            "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhelloworld");
  // A new 200 replaces the stored message.
  const std::string next = "HTTP/1.1 200 OK\r\n\r\nnew";
  spool->BeginMessage();
  spool->Write(reinterpret_cast<const uint8_t*>(next.data()), int32_t(next.size()));
  EXPECT_EQ(spool->GetBodySize(), 3);
  // Closed without discarding, the stored message stays in the file:
  // [u32 LE header end][first line CRLF][header block CRLF][body].
  spool->Close(0);
  std::string file = SpoolText(programFolder_);
  ASSERT_GE(file.size(), 4u);
  // Each byte is made unsigned before it is shifted, because a plain char may be negative and
  // would spread its sign bits over the result.
  const uint32_t end = uint8_t(file[0]) | uint8_t(file[1]) << 8 | uint8_t(file[2]) << 16 | uint32_t(uint8_t(file[3])) << 24;
  // 4 bytes for the word itself, 17 for the first line and 2 for the empty line.
  EXPECT_EQ(end, 23u);
  EXPECT_EQ(file.substr(4), "HTTP/1.1 200 OK\r\n\r\nnew");
  // Discarded, the file goes.
  spool = nw_Context().PushCacheFactory()->CreateOTAcache();
  // Close(0) above ended the use of the earlier pointer, so a new spool is taken from the factory
  // just to be closed with 1, which removes the file.
  ASSERT_NE(spool, nullptr);
  spool->Close(1);
  EXPECT_FALSE(std::filesystem::exists(programFolder_ + "/OTA.temp"));
}

TEST_F(PushUnits, TheSpoolRefusesWritesPastItsLimit) {
  nwOTAcache* spool = nw_Context().PushCacheFactory()->CreateOTAcache();
  ASSERT_NE(spool, nullptr);
  spool->BeginMessage();
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  spool->Write(reinterpret_cast<const uint8_t*>(head.data()), int32_t(head.size()));
  const std::string chunk(10000, 'x');
  int32_t taken = 0;
  // The file starts with 4 + 19 = 23 bytes. Ten chunks bring it to 100,023; an eleventh would need
  // 110,023, over the 102,400 allowed. It is refused whole rather than cut to the 2,377 bytes
  // left, so the sum stays at 100,000.
  for (int i = 0; i < 12; ++i) taken += spool->Write(reinterpret_cast<const uint8_t*>(chunk.data()), 10000);
  EXPECT_EQ(taken, 100000) << "the file never grows past 102,400 bytes";
  EXPECT_LE(spool->Size(), NW_OTA_SPOOL_LIMIT);
  spool->Close(1);
}

// ------------------------------------------------------------------ inbox

TEST_F(PushUnits, InboxMessagesAreWrittenReadAndReplaced) {
  nwPushStore& store = nw_Context().PushStorage()->Store();
  nwRequestInfo info;
  info.statusCode = 200;
  nwRequestInfo::SetText(&info.contentType, "text/plain");
  nwRequestInfo::SetText(&info.rawHeaders, "Content-Type: text/plain\r\n");

  // No body: neither file nor record.
  nwPushMessage* empty = store.OpenMessage("push://Unit.Test/empty");
  ASSERT_NE(empty, nullptr);
  ASSERT_EQ(empty->Fill(&info, 0, 0), 1);
  // Copied now, because the message is deleted before the path is checked.
  const std::string emptyPath = empty->GetBodyPath();
  EXPECT_EQ(empty->Commit(0, 0), 0);
  delete empty;
  nwPushRecord record;
  EXPECT_FALSE(store.ReadMessage("push://unit.test/empty", &record));
  nwStorageRef storage(nw_Context());
  // Query gives 1 for a path that is no longer there; the same value is expected at the end for
  // the replaced file.
  EXPECT_EQ(storage.Query(emptyPath.c_str(), 0), 1) << "the file is gone";

  nwPushMessage* writer = store.OpenMessage("push://Unit.Test/a");
  ASSERT_NE(writer, nullptr);
  // Nothing is stored under this key yet, so the message opens for writing.
  EXPECT_FALSE(writer->IsReader());
  ASSERT_EQ(writer->Fill(&info, 0, 0), 1);
  ASSERT_EQ(writer->Write("first", 5), 1);
  const std::string firstPath = writer->GetBodyPath();
  ASSERT_EQ(writer->Commit(0, 0), 1);

  // The key is kept lower-cased; a second open reads the record.
  nwPushMessage* reader = store.OpenMessage("push://unit.test/A");
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(reader->IsReader());
  // The two URLs differ only in the case of host and path, yet this open finds the 5 bytes written
  // above.
  EXPECT_EQ(reader->GetBodyLength(), 5);
  EXPECT_STREQ(reader->GetContentTypeText(), "text/plain");
  // Text counts from 1, while the record's texts array counts from 0: Text(2) is texts[1], the
  // URL, and Text(4) is texts[3], the raw headers.
  EXPECT_STREQ(reader->Text(2), "push://unit.test/a");
  EXPECT_STREQ(reader->Text(4), "Content-Type: text/plain\r\n");
  char buffer[16] = {};
  EXPECT_EQ(reader->Read(buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "first");
  // A new response for the key replaces the message and its file.
  ASSERT_EQ(reader->Fill(&info, 0, 0), 1);
  // Fill on a message opened as a reader starts a new body, so it can be written to like a fresh
  // one.
  ASSERT_EQ(reader->Write("second", 6), 1);
  ASSERT_EQ(reader->Commit(0, 0), 1);
  ASSERT_TRUE(store.ReadMessage("push://unit.test/a", &record));
  EXPECT_EQ(record.bodySize, 6);
  // The replacement goes to a file of its own, and after the commit the old one is gone. A path
  // taken from an earlier record must not be kept.
  EXPECT_NE(std::string(record.path), firstPath);
  EXPECT_EQ(storage.Query(firstPath.c_str(), 0), 1);
}

TEST_F(PushUnits, MessageFilesAreNamedInBase32) {
  nwPushStore& store = nw_Context().PushStorage()->Store();
  // The number 10 is the first that needs a letter as its digit, so the name is "a" and not "10".
  nwPushMessage* m = nwPushMessage::CreateWriter(&store, "push://unit.test/n", 10);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->GetBodyPath(), "wps://temp/OTA/a.tmp");
  // Nothing was written or committed, so the message is dropped rather than stored.
  m->Discard();
}

TEST_F(PushUnits, RecordsAreReadWithinTheirLength) {
  nwPushRecord r;
  r.bodySize = 7;
  r.status = 200;
  std::strcpy(r.path, "wps://temp/OTA/1.tmp");
  r.texts[0] = fw_StrCopy("text/html");
  r.texts[3] = fw_StrCopy("Head: 1\r\n");
  int32_t length = 0;
  uint8_t* data = r.Encode(&length);
  ASSERT_NE(data, nullptr);
  // A fixed part of 88 bytes, then the two texts with their NULs: "text/html" takes 9 + 1, and
  // "Head: 1" with its CRLF also 9 + 1, 108 in all. Texts that are not set add nothing.
  EXPECT_EQ(length, 88 + 10 + 10);
  // Presence words on disk: text 1 at offset 80, text 4 at 84.
  EXPECT_EQ(data[80], 1);
  EXPECT_EQ(data[84], 1);
  EXPECT_EQ(data[76], 0);
  nwPushRecord back;
  ASSERT_TRUE(back.Decode(data, length));
  EXPECT_STREQ(back.texts[0], "text/html");
  EXPECT_STREQ(back.texts[3], "Head: 1\r\n");
  // An unset text comes back as null, not as an empty string, so readers have to check for it.
  EXPECT_EQ(back.texts[1], nullptr);
  // A text running past the record's end is not read.
  EXPECT_FALSE(back.Decode(data, length - 1));
  // One byte less than the fixed part, so the record is refused before any text is considered. The
  // case above loses just the final NUL of the last text.
  EXPECT_FALSE(back.Decode(data, 87));
  // The caller owns the encoded block and frees it only after the last Decode from it.
  fw_Free(data);
}

}  // namespace
