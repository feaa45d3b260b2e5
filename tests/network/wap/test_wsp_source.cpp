// The WSP data source driven with whole PDUs through its interface, as the
// WAP session hands it what the gateway sent: the head, body and total
// reach the consumer; a reply's Set-Cookie reaches the real cookie jar of a
// started engine and the next Get carries it back. The request writer's Get,
// Post and Connect; and every PDU the terminal sends, in a WTP Invoke on UDP
// port 9201, read by tshark's WTP and WSP dissectors.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "network/auth/nwCookiePolicy.h"
#include "network/auth/nwCookieText.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/transport/nwByteQueue.h"
#include "network/http/exchange/nwResponseListener.h"
#include "network/wap/nwWspContentTypes.h"
#include "network/wap/nwWspDataSource.h"
#include "network/wap/nwWspEncoder.h"
#include "network/wap/nwWspRequestWriter.h"
#include "tests/network/auth/cookie_fixture.h"
#include "tests/common/net/peer.h"
#include "tests/network/wap/wsp_bytes.h"

namespace {

using wsptest::FromHex;
using wsptest::ToHex;
using wsptest::Z;

constexpr char kUrl[] = "http://wap.example/dir/page.wml";

// The session side of the data source: the request URL, and what arrives.
class Consumer : public nwResponseListener {
 public:
  explicit Consumer(nwWspDataSource* source) : source_(source) {}
  void GetRequestUrl(nwUrl* url) override {
    events.push_back("url");
    url->Parse(kUrl);
  }
  void OnHeaders() override {
    const nwRequestInfo* r = source_->Record();
    events.push_back("head " + std::to_string(r->statusCode) + " " + (r->contentType ? r->contentType : "-"));
  }
  void OnRawHeaders(const char*) override { events.push_back("raw"); }
  void OnBody(const uint8_t* data, int32_t length, int32_t received, int32_t expected) override {
    events.push_back("body " + std::to_string(length) + " " + std::to_string(received) + " " +
                     std::to_string(expected));
    if (length > 0) body.assign(reinterpret_cast<const char*>(data), size_t(length));
  }
  void OnComplete(int32_t received) override { events.push_back("total " + std::to_string(received)); }
  void OnParseError(int32_t code) override { events.push_back("error " + std::to_string(code)); }
  int32_t AddPart(nwUrl* url, const char* type) override {
    events.push_back(std::string("check ") + (url->GetText() ? url->GetText() : "-") + " " + type);
    return servesType;
  }
  void MarkMainPart(nwUrl*) override {}

  std::vector<std::string> events;
  std::string body;
  int32_t servesType = 0;

 private:
  nwWspDataSource* source_;
};

class WspSourceTest : public cookietest::CookieTest {
 protected:
  void SetUp() override {
    cookietest::CookieTest::SetUp();
    source_ = new nwWspDataSource(nw_Context().CookieStore());
    source_->AddRef();  // the session's reference
    consumer_ = std::make_unique<Consumer>(source_);
    source_->SetConsumer(consumer_.get());
  }
  void TearDown() override {
    source_->Release();
    cookietest::CookieTest::TearDown();
  }
  int32_t Feed(const std::string& bytes, int32_t marker = nwWspDataSource::MARKER_REPLY) {
    return source_->OnData(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), marker);
  }
  // The bytes the writer puts into a queue for a request record.
  static std::string Write(nwRequestHead* head, bool* written = nullptr,
                           nwWriterServices& services = nw_Context().WriterServices()) {
    nwByteQueue queue;
    nwWspRequestWriter writer(&queue, services, nw_Context().CookieStore());
    const bool ok = writer.Write(head);
    if (written) *written = ok;
    std::string out;
    uint32_t n = 0;
    while (const uint8_t* bytes = queue.GetData(&n)) {
      if (!n) break;
      out.append(reinterpret_cast<const char*>(bytes), n);
      queue.Consume(int32_t(n));
    }
    return out;
  }
  static void Request(nwRequestHead* head, int32_t kind, const char* url, const char* type = nullptr,
                      const std::string& body = "") {
    head->kind = kind;
    if (url) {
      ASSERT_TRUE(fw_Succeeded(head->url.Parse(url)));
    }
    if (type) head->contentType = fw_StrCopy(type);
    if (!body.empty()) {
      head->body = static_cast<uint8_t*>(fw_Alloc(body.size() + 1));
      std::memcpy(head->body, body.data(), body.size());
      head->body[body.size()] = 0;
      head->bodyLength = int32_t(body.size());
    }
  }
  static std::string CookieText(const char* url) {
    fwString out;
    nw_GetCookieText(nw_Context().CookiePolicy(), &out, url, false);
    return out.GetString() ? out.GetString() : "";
  }

  nwWspDataSource* source_ = nullptr;
  std::unique_ptr<Consumer> consumer_;
};

TEST_F(WspSourceTest, ReplyReachesTheConsumerAsHeadBodyAndTotal) {
  const std::string body(100, 'w');
  EXPECT_EQ(Feed(FromHex("04 20 01 88") + body), 104);
  EXPECT_EQ(consumer_->events,
            (std::vector<std::string>{"url", "check " + std::string(kUrl) + " text/vnd.wap.wml",
                                      "head 200 text/vnd.wap.wml", "body 100 100 100", "total 100"}));
  EXPECT_EQ(consumer_->body, body);
  nwRequestInfo* r = source_->Record();
  EXPECT_EQ(r->statusCode, 0);  // read by the head's consumer, then cleared
  EXPECT_EQ(r->mediaCode, NW_WSP_KIND_WML);
  EXPECT_EQ(r->protocol, NW_WSP_PROTOCOL);
  EXPECT_EQ(r->contentLength, 100);
  EXPECT_EQ(source_->BodyLength(), 100);
  EXPECT_EQ(source_->HeaderLength(), 4);
  EXPECT_EQ(r->flags & NW_INFO_NO_CACHE, 0u);
  EXPECT_EQ(source_->PendingLength(), 0);
  // Each PDU stands alone: a redirect after it, not cached, without a body.
  consumer_->events.clear();
  EXPECT_EQ(Feed(FromHex("04 32 01 82")), 4);
  EXPECT_EQ(consumer_->events.at(2), "head 302 text/html");
  EXPECT_EQ(consumer_->events.at(3), "body 0 0 0");
  EXPECT_EQ(consumer_->events.at(4), "total 0");
  EXPECT_NE(r->flags & NW_INFO_NO_CACHE, 0u);
  EXPECT_EQ(r->mediaCode, NW_WSP_KIND_HTML);
}

// A body description handed to a new source (the challenge of the previous
// exchange): its kind, proxy flag and the challenges chained behind it move
// into the record, and for kinds 0-4 its scheme data; the description gives
// up what it handed over, and the record keeps it across the PDUs.
TEST_F(WspSourceTest, ABodyDescriptionMovesIntoTheRecordAndStaysAcrossPdus) {
  struct Case {
    const char* name;
    uint32_t kind;
    int chained;
  };
  const std::vector<Case> cases = {
      {"Basic, alone", NW_AUTH_BASIC, 0},
      {"Digest with two behind", NW_AUTH_DIGEST, 2},
      {"MSN with one behind", NW_AUTH_MSN, 1},
      {"none, with one behind", NW_AUTH_NONE, 1},
  };
  for (const Case& c : cases) {
    nwAuthChallenge made;
    if (c.kind == NW_AUTH_DIGEST) {
      ASSERT_NE(made.MakeDigestData(), nullptr);
    } else if (c.kind != NW_AUTH_NONE) {
      ASSERT_NE(made.MakeTextData(c.kind), nullptr);
    }
    nwBodyRecord description;
    description.kind = c.kind;
    description.proxy = 1;
    description.data = made.data;
    made.data = nullptr;
    made.kind = NW_AUTH_NONE;
    nwAuthChallenge* behind = nullptr;
    for (int i = 0; i < c.chained; ++i) {
      if (!behind) {
        behind = new nwAuthChallenge();
        behind->kind = NW_AUTH_BASIC;
      } else {
        ASSERT_NE(behind->AppendNew(), nullptr);
      }
    }
    description.extra = behind;
    void* const data = description.data;

    auto* source = new nwWspDataSource(nw_Context().CookieStore(), &description);
    source->AddRef();
    Consumer consumer(source);
    source->SetConsumer(&consumer);
    EXPECT_EQ(description.data, nullptr) << c.name;
    EXPECT_EQ(description.extra, nullptr) << c.name;
    for (int pdu = 0; pdu < 2; ++pdu) {
      const nwAuthChallenge& kept = source->Record()->challenge;
      EXPECT_EQ(kept.kind, c.kind) << c.name << " pdu " << pdu;
      EXPECT_EQ(kept.proxy, 1) << c.name << " pdu " << pdu;
      EXPECT_EQ(kept.data, data) << c.name << " pdu " << pdu;
      EXPECT_EQ(kept.next, behind) << c.name << " pdu " << pdu;
      int count = 0;
      for (const nwAuthChallenge* n = kept.next; n; n = n->next) ++count;
      EXPECT_EQ(count, c.chained) << c.name << " pdu " << pdu;
      const std::string reply = FromHex("04 20 01 88") + "deck";
      EXPECT_EQ(source->OnData(reinterpret_cast<const uint8_t*>(reply.data()), int32_t(reply.size()),
                               nwWspDataSource::MARKER_REPLY),
                int32_t(reply.size()));
      EXPECT_EQ(consumer.body, "deck") << c.name;
    }
    source->SetConsumer(nullptr);
    source->Release();  // frees the data and the chain with the record
  }
}

TEST_F(WspSourceTest, ConsumerThatServesTheTypeTakesTheContent) {
  consumer_->servesType = 1;
  Feed(FromHex("04 20 01 9e") + "jpeg");
  EXPECT_EQ(source_->Record()->mediaCode, NW_WSP_KIND_CONSUMER);
  EXPECT_STREQ(source_->Record()->contentType, "image/jpeg");
  EXPECT_EQ(consumer_->body, "jpeg");
}

TEST_F(WspSourceTest, BytesThatAreNoReplyAreAllBody) {
  const std::string bytes = FromHex("02 00 00 00") + "rest";
  EXPECT_EQ(Feed(bytes), int32_t(bytes.size()));
  EXPECT_EQ(consumer_->events.at(1), "head 0 -");
  EXPECT_EQ(consumer_->body, bytes);
  EXPECT_EQ(source_->HeaderLength(), 0);
  // A headers length past the bytes: the head takes them all, no body.
  consumer_->events.clear();
  Feed(FromHex("04 20 7f 88 8d 85"));
  EXPECT_EQ(consumer_->events.at(3), "body 0 0 0");
  EXPECT_EQ(source_->HeaderLength(), 2 + 1 + 0x7F);
}

TEST_F(WspSourceTest, ConnectionModePushFillsThePushFields) {
  const std::string fields = FromHex("ad  af 82  b0") + Z("http://push.example/item") + FromHex("b4 81");
  const std::string body = "<si><indication href=\"http://push.example/item\">news</indication></si>";
  Feed(FromHex("06") + char(fields.size()) + fields + body, nwWspDataSource::MARKER_PUSH);
  nwRequestInfo* r = source_->Record();
  EXPECT_EQ(r->mediaCode, NW_WSP_KIND_SI);
  EXPECT_STREQ(r->applicationId, "x-wap-application:wml.ua");
  EXPECT_STREQ(r->contentUri, "http://push.example/item");
  EXPECT_EQ(r->pushFlag, 1u);
  EXPECT_EQ(consumer_->body, body);
  EXPECT_EQ(consumer_->events.back(), "total " + std::to_string(body.size()));
  // No check of the type for a push.
  for (const std::string& e : consumer_->events) EXPECT_NE(e.rfind("check", 0), 0u) << e;
}

// The bytes a gateway makes of an origin's "Cache-Control: max-age=60" and
// "Set-Cookie: sid=abc123; path=/" and a 44-byte WML deck: the cookie is
// stored (by a reply made with the cookie store; one made without reads the
// same fields and keeps nothing) and the length read; the next Get carries
// the cookie back.
TEST_F(WspSourceTest, SetCookieReachesTheJarAndComesBackInTheNextGet) {
  const std::string fields = FromHex("88 02 82 bc") + Z("Set-Cookie") + Z("sid=abc123; path=/") + FromHex("8d ac") +
                             Z("Set-Cookie") + Z("nopath=1") + Z("Set-Cookie") + Z("empty=1; path=");
  const std::string deck(44, 'd');
  nwUrl url;
  ASSERT_TRUE(fw_Succeeded(url.Parse(kUrl)));
  for (nwCookieStore* store : {static_cast<nwCookieStore*>(nullptr), nw_Context().CookieStore()}) {
    nwWspBuffer pdu;
    wsptest::Fill(&pdu, FromHex("04 20") + char(1 + fields.size()) + FromHex("94") + fields + deck);
    nwRequestInfo info;
    nwWspReplyPdu reply(nullptr, store);
    EXPECT_EQ(reply.Decode(&url, &pdu, &info), int32_t(3 + 1 + fields.size()));
    EXPECT_EQ(info.contentLength, 44);
    EXPECT_EQ(CookieText(kUrl), store ? "sid=abc123" : "");
  }
  // The same through the data source, for a cookie of a path of its own.
  Feed(FromHex("04 20") + char(1 + 12 + 24) + FromHex("94") + Z("Set-Cookie") + Z("theme=dark;Path=/dir") + deck);
  EXPECT_EQ(CookieText(kUrl), "theme=dark; sid=abc123");
  EXPECT_EQ(CookieText("http://wap.example/"), "sid=abc123");

  nwRequestHead head;
  Request(&head, NW_KIND_GET, kUrl);
  const std::string get = Write(&head);
  EXPECT_EQ(ToHex(get), ToHex(FromHex("40 1f") + kUrl + FromHex("c2 1f 31 31 00 2e") + "theme" + '\0' + "dark" + '\0' +
                              ";" + "sid" + '\0' + "abc123" + '\0'));
  // Cookies switched off: no field.
  nw_Context().CookiePolicy()->acceptCookies = 0;
  EXPECT_EQ(ToHex(Write(&head)), ToHex(FromHex("40 1f") + kUrl));
  nw_Context().CookiePolicy()->acceptCookies = 1;
}

TEST_F(WspSourceTest, WriterWritesGetPostAndConnect) {
  const std::string url = "http://wap.example/form";
  // A Post: the well-known type's byte, the body by its length (a 0 byte in
  // it does not end it).
  nwRequestHead post;
  const std::string body = std::string("a=1&b=") + '\0' + "2";
  Request(&post, NW_KIND_POST, url.c_str(), "application/x-www-form-urlencoded", body);
  EXPECT_EQ(ToHex(Write(&post)), ToHex(FromHex("60 17 01") + url + FromHex("92") + body));
  // A type not in the table is the byte 0; the other Post kinds.
  for (int32_t kind : {NW_KIND_POST2, NW_KIND_POST3}) {
    nwRequestHead other;
    Request(&other, kind, url.c_str(), "application/json", "{}");
    EXPECT_EQ(ToHex(Write(&other)), ToHex(FromHex("60 17 01") + url + FromHex("00") + "{}")) << kind;
  }
  // A Post with a cookie: the headers length counts the field.
  nwUrl u;
  ASSERT_TRUE(fw_Succeeded(u.Parse(url.c_str())));
  cookietest::Cookie c("k", "v");
  c.Path("/");
  ASSERT_EQ(nw_Context().CookiePolicy()->AcceptCookie(&u, &c.f, 0), 1);
  nwRequestHead withCookie;
  Request(&withCookie, NW_KIND_POST, url.c_str(), "text/plain", "x");
  const std::string field = FromHex("c2 1f 31 31 00 2e") + "k" + '\0' + "v" + '\0';
  EXPECT_EQ(ToHex(Write(&withCookie)),
            ToHex(FromHex("60 17") + char(1 + field.size()) + url + FromHex("83") + field + "x"));
  // Get kinds; the URL's use count is given back.
  for (int32_t kind : {int32_t(NW_KIND_GET), int32_t(NW_KIND_RELOAD), 4, 5, 6}) {
    nwRequestHead get;
    Request(&get, kind, url.c_str());
    const int32_t uses = get.url.Record()->useCount;
    EXPECT_EQ(ToHex(Write(&get)), ToHex(FromHex("40 17") + url + field)) << kind;
    EXPECT_EQ(get.url.Record()->useCount, uses) << kind;
  }
  // The Connect, without a Cookie field, with the user-agent text of the
  // writer's services (none when they have none).
  struct AgentCase {
    fwResult (*systemValue)(uint32_t id, char* buffer);
    const char* agent;
  } const agents[] = {
      {[](uint32_t id, char* buffer) -> fwResult {
         if (id != 1) return FW_FAIL;
         std::snprintf(buffer, 512, "%s", "Corvane/1.0");
         return FW_OK;
       },
       "Corvane/1.0"},
      {[](uint32_t, char*) -> fwResult { return FW_FAIL; }, nullptr},
  };
  for (const AgentCase& a : agents) {
    nwtest::WriterFake services;
    services.systemValue = a.systemValue;
    nwRequestHead connect;
    Request(&connect, NW_KIND_CONNECT, url.c_str());
    nwWspBuffer expected;
    ASSERT_TRUE(wsp_EncodeSessionPdu(NW_WSP_CONNECT, 0, a.agent, &expected));
    EXPECT_EQ(ToHex(Write(&connect, nullptr, services)), ToHex(wsptest::Written(expected))) << (a.agent ? a.agent : "-");
  }
  // Nothing for other kinds or without a URL.
  for (int32_t kind : {int32_t(NW_KIND_FROM_CACHE), int32_t(NW_KIND_MULTIPART), int32_t(NW_KIND_HEAD), 0}) {
    nwRequestHead other;
    Request(&other, kind, url.c_str());
    bool written = true;
    EXPECT_EQ(Write(&other, &written), "") << kind;
    EXPECT_FALSE(written);
  }
  nwRequestHead noUrl;
  Request(&noUrl, NW_KIND_GET, nullptr);
  EXPECT_EQ(Write(&noUrl), "");
}

// Each PDU the terminal sends, in a WTP Invoke (class 2, TID n) on UDP port
// 9201, read by tshark: the type, the URI, the capabilities and headers
// field for field, nothing malformed.
TEST_F(WspSourceTest, TsharkReadsOurPdusFieldForField) {
  if (!peer::HaveTshark()) GTEST_SKIP() << "tshark is not installed (tools/install-deps.sh)";
  std::vector<std::string> pdus;
  // (Resume is the byte table's: its capabilities come without the length
  // field a dissector looks for.)
  for (auto [kind, session] :
       {std::pair<uint8_t, uint32_t>{NW_WSP_CONNECT, 0}, {NW_WSP_DISCONNECT, 300}, {NW_WSP_SUSPEND, 7}}) {
    nwWspBuffer b;
    ASSERT_TRUE(wsp_EncodeSessionPdu(kind, session, "Corvane/1.0", &b));
    pdus.push_back(wsptest::Written(b));
  }
  nwRequestHead get, post;
  Request(&get, NW_KIND_GET, kUrl);
  Request(&post, NW_KIND_POST, "http://wap.example/form", "application/x-www-form-urlencoded", "a=1&b=2");
  pdus.push_back(Write(&get));
  pdus.push_back(Write(&post));
  std::vector<std::string> packets;
  uint16_t tid = 1;
  for (const std::string& pdu : pdus) {
    packets.push_back(FromHex("0e") + char(tid >> 8) + char(tid & 0xFF) + FromHex("12") + pdu);
    ++tid;
  }
  const std::string output = peer::TsharkFields(
      packets, "-u 40000,9201",
      "-E 'separator=|' -e wtp.TID -e wsp.pdu_type -e wsp.server.session_id -e wsp.uri"
      " -e wsp.capability.client_sdu_size -e wsp.capability.server_sdu_size -e wsp.capability.method_mor"
      " -e wsp.capability.push_mor -e wsp.capability.protocol_opt -e wsp.header.accept -e wsp.header.accept_language"
      " -e wsp.header.accept_charset -e wsp.header.cache_control -e wsp.header.user_agent -e wsp.header.content_type"
      " -e _ws.malformed");
  EXPECT_EQ(output,
            "0x0001|0x01|||327680|327680|3|1|0xf0|application/vnd.wap.wmlc,application/vnd.wap.wbxml,"
            "application/vnd.wap.wmlscriptc,image/vnd.wap.wbmp,image/*,*/*|Korean (ko),English (en)|"
            "US-ASCII,UTF-8,ISO-8859-1|no-cache|Corvane/1.0||\n"
            "0x0002|0x05|300|||||||||||||\n"
            "0x0003|0x08|7|||||||||||||\n"
            "0x0004|0x40||" + std::string(kUrl) + "||||||||||||\n"
            "0x0005|0x60||http://wap.example/form|||||||||||application/x-www-form-urlencoded|\n");
}

}  // namespace
