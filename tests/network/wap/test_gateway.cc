// Pages through a real WAP gateway: Kannel's bearerbox and wapbox on
// loopback fetch the pages of the browser view's Python page server, and the
// browser reaches them with WSP over WTP as the application sets it up when
// "cwconfiguration.ini" names the gateway. A UDP relay of the tests sits
// between the browser and the gateway and prints every datagram, so that the
// exchange can be read: Connect, Connect Reply, Get, Reply, Disconnect.
// Kannel holds UDP 9201: this program never runs beside another that does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/fwObject.h"
#include "middleware/services/mwSettingsStore.h"
#include "tests/common/support/hex.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "tests/network/http/e2e_client.h"
#include "tests/network/http/http_session_probe.h"
#include "framework/fwIStorageFile.h"
#include "middleware/services/mwSocket.h"
#include "network/cache/nwCacheEntry.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/transport/nwRtpChannel.h"
#include "network/push/nwPushStorage.h"
#include "network/http/nwWapPushHandler.h"
#include "network/wap/nwWapPushListener.h"
#include "network/wap/nwWapServices.h"
#include "network/wap/nwWtpBearer.h"
#include "tests/common/net/peer.h"

namespace {

using testbytes::FromHex;

// One datagram of the relay, named by its WTP and WSP types.
std::string Name(const std::string& line) {
  const bool up = line.rfind("up ", 0) == 0;
  const std::string hex = line.substr(up ? 3 : 5);
  auto byte = [&](size_t i) { return i * 2 + 2 <= hex.size() ? std::stoi(hex.substr(i * 2, 2), nullptr, 16) : -1; };
  const int type = (byte(0) & 0x78) >> 3;
  std::string name = up ? "> " : "< ";
  // A retransmission (RID set; an Abort's low bits are its type) is named
  // apart, so that counts and orders see each PDU once however late the
  // machine is.
  if (type != 4 && byte(0) >= 0 && (byte(0) & 0x01)) name += "again ";
  switch (type) {
    case 1: {  // Invoke: the WSP PDU type follows the 4-byte header
      const int wsp = byte(4);
      name += wsp == 0x01 ? "Connect" : wsp == 0x40 ? "Get" : wsp == 0x60 ? "Post" : wsp == 0x05 ? "Disconnect" : "Invoke";
      if (wsp == 0x05) name += " " + hex.substr(10);  // the session id
      break;
    }
    case 2: {  // Result: the WSP PDU type after the 3-byte header
      const int wsp = byte(3);
      name += wsp == 0x02 ? "ConnectReply" : wsp == 0x04 ? "Reply" : "Result";
      if (wsp == 0x02) name += " " + hex.substr(8, 2);  // the session id (below 128)
      if (wsp == 0x04) {
        // The content type after the status and the headers length: a
        // well-known byte, or a value length and then the byte.
        const int first = byte(6);
        char text[8];
        std::snprintf(text, sizeof text, " %02x", first < 0x1F ? byte(7) : first);
        name += text;
      }
      break;
    }
    case 3: name += "Ack"; break;
    case 4: {
      char text[16];
      std::snprintf(text, sizeof text, "Abort %02x", byte(3));
      name += text;
      break;
    }
    case 5: name += "SegmentedInvoke"; break;
    case 6: name += "SegmentedResult"; break;
    case 7: name += "Nack"; break;
    default: name += "?"; break;
  }
  return name;
}

class GatewayTest : public viewtest::ViewTest {
 protected:
  void SetUp() override {
    if (withKannel_ && !peer::HaveKannel()) GTEST_SKIP() << "kannel is not installed (tools/install-deps.sh)";
    viewtest::ViewTest::SetUp();
    if (withKannel_) {
      kannel_ = std::make_unique<peer::KannelGateway>(120);
      ASSERT_TRUE(kannel_->up()) << kannel_->Log("bearerbox.log") << kannel_->Log("wapbox.log");
      relay_ = std::make_unique<peer::Process>(
          std::vector<std::string>{std::string(CORVANE_SOURCE_DIR "/tests/common/net/udp_relay.py"),
                                   std::to_string(peer::KannelGateway::kWspPort)},
          120);
      relayPort_ = peer::ReadPort(*relay_);
      ASSERT_NE(relayPort_, 0);
    } else {
      // Only the gateway's address counts (its pushes come from it): a
      // port nobody answers on.
      peer::Datagrams probe;
      relayPort_ = probe.port();
    }
    // The gateway in the settings; the application takes it at its start.
    fwRef holder;
    ASSERT_TRUE(fw_CreateInstance(&holder, CLSID_SETTINGS_STORE));
    auto* store = holder.As<ISettingsStore>();
    mwSettingsEntry* entry = nullptr;
    ASSERT_TRUE(fw_Succeeded(store->Find("HTTP_SETTING", "WAP_GATEWAY", &entry)));
    const std::string gateway = "127.0.0.1:" + std::to_string(relayPort_);
    ASSERT_TRUE(fw_Succeeded(store->Write(entry, CFG_TYPE_STRING, gateway.c_str(), uint32_t(gateway.size() + 1))));
    // The port the gateway's connectionless pushes come to (empty: 2948).
    ASSERT_TRUE(fw_Succeeded(store->Find("HTTP_SETTING", "WAP_PUSH_PORT", &entry)));
    const std::string pushPort = pushPort_ ? std::to_string(pushPort_) : "";
    ASSERT_TRUE(fw_Succeeded(store->Write(entry, CFG_TYPE_STRING, pushPort.c_str(), uint32_t(pushPort.size() + 1))));
    holder = fwRef();
    StopEngine();
    StartEngine();
  }

  // The names of the datagrams the relay passed on so far (waiting up to
  // settleMs for each further one).
  const std::vector<std::string>& Exchange(int settleMs = 300) {
    for (;;) {
      const std::string line = relay_->ReadLine(settleMs);
      if (line.empty()) break;
      exchange_.push_back(Name(line));
      raw_.push_back(line.substr(0, 80));
    }
    return exchange_;
  }
  // Pumps the host and reads the relay until `done` holds for what was
  // seen, within timeoutMs: the relay prints a datagram when it passes it
  // on, which a loaded machine may do well after the browser moved on.
  template <typename Done>
  bool ExchangeUntil(Done done, int timeoutMs = 15000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      Pump(20);
      Exchange(10);
    }
    return true;
  }
  static std::string Join(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += n + "\n";
    return text;
  }
  // Whether `wanted` appears in order within `seen`.
  static bool InOrder(const std::vector<std::string>& seen, const std::vector<std::string>& wanted) {
    size_t at = 0;
    for (const std::string& s : seen) {
      if (at < wanted.size() && s == wanted[at]) ++at;
    }
    return at == wanted.size();
  }
  // The datagrams whose names begin with `prefix`.
  int Count(const std::string& prefix) {
    int n = 0;
    for (const std::string& s : exchange_) n += s.rfind(prefix, 0) == 0;
    return n;
  }

  // The push port set for the run (0: the setting left empty).
  int pushPort_ = 0;
  // Kannel and its relay run for the test (else the gateway is only named).
  bool withKannel_ = true;
  std::unique_ptr<peer::KannelGateway> kannel_;
  std::unique_ptr<peer::Process> relay_;
  int relayPort_ = 0;
  std::vector<std::string> exchange_;
  std::vector<std::string> raw_;
};

TEST_F(GatewayTest, APageComesThroughTheGatewayAndTheSessionEndsWithDisconnect) {
  ASSERT_TRUE(LoadHost(Url("/page/1"), 30000));
  EXPECT_EQ(TitleOf(Active()), "Page 1");
  // Kannel's first session id is 0: it is a session all the same, and its
  // Disconnect goes out. The HTML page keeps its type (0x82). Every session
  // (the page's, the favicon's) ends with its Disconnect.
  const std::vector<std::string> session = {"> Connect", "< ConnectReply 00", "> Ack", "> Get", "< Reply 82", "> Ack",
                                            "> Disconnect 00", "< Abort e0"};
  EXPECT_TRUE(ExchangeUntil([&] {
    return InOrder(exchange_, session) && Count("> Connect") == Count("> Disconnect");
  })) << Join(exchange_) << Join(raw_);
  bool served = false;
  for (const std::string& line : server_->Lines()) served = served || line == "req /page/1";
  EXPECT_TRUE(served) << "the gateway fetched the page from the origin";
}

TEST_F(GatewayTest, LargeResultsAndPostsGoInSegmentGroups) {
  peer::Process origin({std::string(CORVANE_SOURCE_DIR "/tests/network/wap/wap_origin.py")}, 120);
  const int port = peer::ReadPort(origin);
  ASSERT_NE(port, 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  ISession* session = e2e::MakeSession();
  ASSERT_NE(session, nullptr);

  // A 10 KB WML deck: compiled by the gateway (WMLC, 0x94), in a Result
  // and Segmented Results, groups of three ending in GTR, each group
  // acknowledged.
  e2e::Fetch deck;
  e2e::Run(*engine_, session, base + "/deck.wml", e2e::kGet, &deck, 30000);
  EXPECT_TRUE(deck.finished) << deck.Describe();
  EXPECT_EQ(deck.Statuses(), std::vector<int>{200}) << deck.Describe();
  ASSERT_GT(deck.body.size(), 8400u) << "more than six packets of 1400 bytes";
  EXPECT_LE(uint8_t(deck.body[0]), 0x03) << "the WBXML version of the compiled deck";
  // Groups of three: Acks after packets 2 and 5 and after the last (7).
  const std::vector<std::string> groups = {"> Get", "< Reply 94", "< SegmentedResult", "< SegmentedResult", "> Ack",
                                           "< SegmentedResult", "< SegmentedResult", "< SegmentedResult", "> Ack",
                                           "< SegmentedResult", "< SegmentedResult", "> Ack"};
  EXPECT_TRUE(ExchangeUntil([&] { return InOrder(exchange_, groups); })) << Join(exchange_) << Join(raw_);
  EXPECT_EQ(Count("< SegmentedResult"), 7) << Join(exchange_);

  // A 3,000-byte form: one group (an Invoke and two Segmented Invokes, the
  // last with TTR), reaching the origin whole.
  exchange_.clear();
  const std::string form = "text=" + std::string(2995, 'p');
  e2e::Fetch post;
  e2e::Run(*engine_, session, base + "/echo", e2e::kPost, &post, 30000, form.c_str());
  EXPECT_TRUE(post.finished) << post.Describe();
  EXPECT_NE(post.body.find(">3000<"), std::string::npos) << post.body;
  EXPECT_TRUE(ExchangeUntil([&] {
    return InOrder(exchange_, {"> Post", "> SegmentedInvoke", "> SegmentedInvoke", "< Reply 82"});
  })) << Join(exchange_) << Join(raw_);
  EXPECT_EQ(Count("> SegmentedInvoke"), 2) << Join(exchange_);
  bool whole = false;
  for (std::string line = origin.ReadLine(2000); !line.empty(); line = origin.ReadLine(300)) {
    whole = whole || line.rfind("req POST /echo 3000 ", 0) == 0;
  }
  EXPECT_TRUE(whole);
  session->Release();
}

// A WAP handler with nothing to do (no request under way): its bearer and
// datagram transport on a port of their own, a gateway at 127.0.0.1:9201,
// and a transaction of the tests that records what it is told.
struct IdleHandler {
  IdleHandler() {
    // The network's scheduler with its layer registry, which serves the
    // sockets' readiness.
    nw_Context().Scheduler();
    config = new nwSessionConfig();
    config->AddRef();
    config->connectionKind = 2;
    config->firstProxy.SetHost("127.0.0.1", uint16_t(peer::KannelGateway::kWspPort));
    config->proxySelector = 1;
    channel = new nwRtpChannel(nullptr, nw_Context().LayerServices());
    bearer = new nwWtpBearer(channel, nw_Context().WapServices());
    handler = new nwWapPushHandler(bearer, config, nw_Context().SessionServices(), nw_Context().WapServices());
    handler->SetTransaction(&transaction);
    handler->SetGateway(engine::Loopback(uint16_t(peer::KannelGateway::kWspPort)));
    const fwSocketAddress any = {0, 0};
    if (fw_Succeeded(channel->OpenReceiverSocket()) && fw_Succeeded(channel->Bind(&any, nullptr))) {
      port = engine::LocalPort(static_cast<mwSocket*>(channel->Socket())->PlatformSocket());
    }
  }
  ~IdleHandler() {
    delete handler;
    delete bearer;
    config->Release();
  }
  IdleHandler(const IdleHandler&) = delete;
  IdleHandler& operator=(const IdleHandler&) = delete;
  std::vector<uint32_t> Codes() const {
    std::vector<uint32_t> codes;
    for (const hsession::Event& e : transaction.notified) codes.push_back(e.code);
    return codes;
  }
  const hsession::Event* Find(uint32_t code) const {
    for (const hsession::Event& e : transaction.notified)
      if (e.code == code) return &e;
    return nullptr;
  }

  nwSessionConfig* config;
  nwRtpChannel* channel;
  nwWtpBearer* bearer;
  nwWapPushHandler* handler;
  hsession::TestTransaction transaction;
  int port = 0;
};

// The bytes of the push file, or "(none)".
std::string PushFile() {
  IStorageFile* file = nw_NewStorageFile();
  if (!file) return "(none)";
  std::string bytes;
  if (fw_Succeeded(file->Open(NW_WAP_PUSH_FILE, STG_OPEN_READ))) {
    char buffer[512];
    int32_t n = 0;
    while (fw_Succeeded(file->Read(buffer, sizeof buffer, &n)) && n > 0) bytes.append(buffer, size_t(n));
  } else {
    bytes = "(none)";
  }
  nw_CloseBodyFile(&file);
  return bytes;
}

// A Service Indication's source text, which the gateway compiles (SIC).
std::string ServiceIndication(int n) {
  return "<?xml version=\"1.0\"?>\n"
         "<!DOCTYPE si PUBLIC \"-//WAPFORUM//DTD SI 1.0//EN\" \"http://www.wapforum.org/DTD/si.dtd\">\n"
         "<si><indication href=\"http://127.0.0.1/news/" + std::to_string(n) + "\" si-id=\"" + std::to_string(n) +
         "\">News " + std::to_string(n) + "</indication></si>";
}

// A PAP push of a content of a type for the terminal at 127.0.0.1 (IPv4).
std::string PapRequest(int ppgPort, int n, const std::string& type, const std::string& content) {
  const std::string boundary = "corvane-boundary";
  const std::string body =
      "--" + boundary + "\r\nContent-Type: application/xml\r\n\r\n"
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE pap PUBLIC \"-//WAPFORUM//DTD PAP 2.0//EN\" \"http://www.wapforum.org/DTD/pap_2.0.dtd\">\n"
      "<pap><push-message push-id=\"corvane-" + std::to_string(n) + "\" progress-notes-requested=\"false\">"
      "<address address-value=\"WAPPUSH=127.0.0.1/TYPE=IPv4@ppg.example\"></address>"
      "<quality-of-service delivery-method=\"unconfirmed\" network-required=\"false\" bearer-required=\"false\">"
      "</quality-of-service></push-message></pap>\r\n"
      "--" + boundary + "\r\nContent-Type: " + type + "\r\n\r\n" + content + "\r\n"
      "--" + boundary + "--\r\n";
  return "POST /wappush HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(ppgPort) +
         "\r\nContent-Type: multipart/related; boundary=" + boundary + "; type=\"application/xml\"\r\n"
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The message the push inbox keeps under a key: its record and body, or
// false when it holds none.
bool InboxMessage(const char* key, nwPushRecord* record, std::string* body) {
  nwPushStorage* storage = nw_Context().PushStorage();
  if (!storage || !storage->Store().ReadMessage(key, record)) return false;
  nwPushMessage* message = storage->Store().OpenMessage(key);
  if (!message) return false;
  body->clear();
  char buffer[512];
  for (int32_t n; (n = message->Read(buffer, sizeof buffer)) > 0;) body->append(buffer, size_t(n));
  delete message;
  return true;
}

TEST_F(GatewayTest, ConnectionlessPushesFromTheGatewayReachThePushInbox) {
  // The gateway is set: the network listens on UDP 2948, where Kannel's
  // push proxy sends from port 9200.
  nwWapPushListener* listener = nw_Context().wapPushListener;
  ASSERT_NE(listener, nullptr);
  EXPECT_EQ(listener->Port(), 2948);
  // Service Indications, compiled by the gateway, and plain texts, passed
  // as they are (text/plain, 0x83, is none of the well-known types the WSP
  // decoder keeps a text for: the inbox records no type for them).
  struct Case {
    std::string type, content;
    const char* kept;  // the content type the inbox records, or none
    std::string text;  // found in the kept body
  };
  std::vector<Case> cases;
  for (int n = 0; n < 6; ++n)
    cases.push_back({"text/vnd.wap.si", ServiceIndication(n), "application/vnd.wap.sic", "News " + std::to_string(n)});
  for (int n = 0; n < 2; ++n) {
    const std::string text = "Your reading of " + std::to_string(n) + " o'clock is due.";
    cases.push_back({"text/plain", text, nullptr, text});
  }
  for (size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.type + " " + std::to_string(n));
    const int before = listener->Kept();
    const std::string answer =
        peer::FetchAll(kannel_->ppgPort(), PapRequest(kannel_->ppgPort(), int(n), c.type, c.content), 10000);
    ASSERT_NE(answer.find("202"), std::string::npos) << answer;
    ASSERT_TRUE(engine_->host().PumpUntil([&] { return listener->Kept() == before + 1; }, 15000))
        << kannel_->Log("wapbox.log").substr(0, 4000);
    // The message in the inbox, as the push file holds it.
    nwPushRecord record;
    std::string body;
    ASSERT_TRUE(InboxMessage(listener->LastKey(), &record, &body)) << listener->LastKey();
    EXPECT_EQ(body, PushFile());
    EXPECT_NE(body.find(c.text), std::string::npos) << body;
    if (c.kept) {
      ASSERT_NE(record.texts[0], nullptr);
      EXPECT_STREQ(record.texts[0], c.kept);
    } else {
      EXPECT_EQ(record.texts[0], nullptr) << record.texts[0];
    }
    EXPECT_EQ(record.status, 200);
  }
}

// The gateway's pushes on a port of the test's choice.
class GatewayPushPortTest : public GatewayTest {
 protected:
  GatewayPushPortTest() {
    peer::Datagrams probe;
    pushPort_ = probe.port();
  }
};

TEST_F(GatewayPushPortTest, OnlyValidPushesFromTheGatewaysAddressAreKept) {
  peer::Datagrams gatewaySide("127.0.0.1");
  peer::Datagrams stranger("127.0.0.2");
  ASSERT_NE(stranger.port(), 0);
  // Pushes made here: the content type as a well-known byte (SIC) and in
  // the general form (a value length, the type and its charset), the
  // application id as a well-known byte and as a text.
  struct Case {
    const char* name;
    std::string datagram;
    bool kept;
    const char* type;
  };
  const std::string body = "<body bytes>";
  const Case cases[] = {
      {"well-known type", FromHex("0106") + char(3) + FromHex("aeaf82") + body, true, "application/vnd.wap.sic"},
      {"general form", FromHex("0206") + char(7) + FromHex("03ae81ea") + FromHex("af82") + char(0) + body,
       true, "application/vnd.wap.sic"},
      {"empty body", FromHex("0306") + char(3) + FromHex("aeaf82"), true, "application/vnd.wap.sic"},
      {"no push (a Reply)", FromHex("0104200182") + body, false, nullptr},
      {"headers past the end", FromHex("0406") + char(40) + FromHex("ae") + body, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IdleHandler idle;
    ASSERT_NE(idle.port, 0);
    ASSERT_TRUE(gatewaySide.SendTo(idle.port, c.datagram));
    engine_->host().PumpUntil([&] { return idle.handler->PushReceived(); }, c.kept ? 5000 : 500);
    EXPECT_EQ(idle.handler->PushReceived(), c.kept);
    if (!c.kept) {
      EXPECT_TRUE(idle.transaction.notified.empty());
      continue;
    }
    ASSERT_NE(idle.Find(8), nullptr);
    EXPECT_EQ(idle.Find(8)->text, c.type);
    EXPECT_NE(idle.Find(26), nullptr);
    ASSERT_NE(idle.Find(7), nullptr);
    const std::string file = PushFile();
    EXPECT_EQ(file, c.datagram.size() > body.size() && c.name != std::string("empty body") ? body : "");
  }
  // A push from another address is not the gateway's.
  IdleHandler idle;
  ASSERT_TRUE(stranger.SendTo(idle.port, cases[0].datagram));
  engine_->host().PumpFor(500);
  EXPECT_FALSE(idle.handler->PushReceived());
  EXPECT_TRUE(idle.transaction.notified.empty());

  // The network's listener on the port of the settings: the stranger's
  // pushes are dropped, the invalid ones too, the gateway's valid ones with
  // a body are kept in the inbox, each under a key of its own, one after
  // the other as they came.
  nwWapPushListener* listener = nw_Context().wapPushListener;
  ASSERT_NE(listener, nullptr);
  ASSERT_EQ(listener->Port(), pushPort_);
  for (const Case& c : cases) ASSERT_TRUE(stranger.SendTo(pushPort_, c.datagram));
  for (const Case& c : cases) ASSERT_TRUE(gatewaySide.SendTo(pushPort_, c.datagram));
  // A last push of its own marks the end: everything before it was taken.
  ASSERT_TRUE(gatewaySide.SendTo(pushPort_, FromHex("0506") + char(3) + FromHex("aeaf82") + "<the last>"));
  nwPushRecord record;
  std::string kept;
  ASSERT_TRUE(engine_->host().PumpUntil(
      [&] { return InboxMessage(listener->LastKey(), &record, &kept) && kept == "<the last>"; }, 10000));
  EXPECT_EQ(listener->Kept(), 3) << "the two of the table with a body, then the last";
  ASSERT_NE(record.texts[0], nullptr);
  EXPECT_STREQ(record.texts[0], "application/vnd.wap.sic");
}

// The gateway's address named in the settings, without Kannel: the
// listener takes what comes from that address on the push port.
class PushInboxTest : public GatewayPushPortTest {
 protected:
  PushInboxTest() { withKannel_ = false; }
};

// The gateway pushes the inbox keeps, oldest first, with their sizes.
std::vector<std::pair<std::string, int32_t>> GatewayPushes() {
  std::vector<std::pair<std::string, int32_t>> pushes;
  nwPushStorage* storage = nw_Context().PushStorage();
  if (!storage) return pushes;
  storage->Store().ForEachMessage(
      [](const char* key, const nwPushRecord& record, void* context) {
        if (std::strstr(key, "/wap-")) {
          static_cast<std::vector<std::pair<std::string, int32_t>>*>(context)->insert(
              static_cast<std::vector<std::pair<std::string, int32_t>>*>(context)->begin(), {key, record.bodySize});
        }
        return true;
      },
      &pushes);
  return pushes;
}

// A long stream of valid pushes from the gateway's address: the inbox keeps
// the newest within its count and bytes, drops the oldest first and those
// past the age, takes no body larger than a push may bring, and a push
// takes as long at the end of the stream as at its start.
TEST_F(PushInboxTest, GatewayPushesStayWithinTheInboxLimits) {
  engine::ManualClock clock;
  peer::Datagrams gatewaySide("127.0.0.1");
  nwWapPushListener* listener = nw_Context().wapPushListener;
  ASSERT_NE(listener, nullptr);
  ASSERT_EQ(listener->Port(), pushPort_);
  auto push = [](int n, size_t size) {
    std::string body = "<push " + std::to_string(n) + ">";
    body.resize(size, '.');
    return FromHex("0106") + char(3) + FromHex("aeaf82") + body;
  };
  constexpr int kPushes = 200;
  std::vector<double> seconds;
  for (int n = 0; n < kPushes; ++n) {
    const int before = listener->Kept();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(gatewaySide.SendTo(pushPort_, push(n, 1000)));
    ASSERT_TRUE(engine_->host().PumpUntil([&] { return listener->Kept() == before + 1; }, 10000)) << n;
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (n % 20 == 19) {
      const auto kept = GatewayPushes();
      ASSERT_LE(int32_t(kept.size()), nwWapPushListener::kMaxKept) << n;
      int64_t bytes = 0;
      for (const auto& k : kept) bytes += k.second;
      ASSERT_LE(bytes, nwWapPushListener::kMaxBytes) << n;
      // The newest are kept, the last one among them.
      ASSERT_FALSE(kept.empty());
      EXPECT_EQ(kept.back().first, listener->LastKey()) << n;
    }
    if (n % 50 == 49) engine::ManualClock::Advance(60);
  }
  const auto kept = GatewayPushes();
  const int32_t room = std::min(nwWapPushListener::kMaxKept, nwWapPushListener::kMaxBytes / 1000);
  EXPECT_EQ(int32_t(kept.size()), room) << "the inbox stays full of the newest";
  nwPushRecord record;
  std::string body;
  ASSERT_TRUE(InboxMessage(listener->LastKey(), &record, &body));
  EXPECT_EQ(body.rfind("<push " + std::to_string(kPushes - 1) + ">", 0), 0u) << body.substr(0, 16);
  double first = 0, last = 0;
  for (int i = 0; i < kPushes / 10; ++i) {
    first += seconds[size_t(i)];
    last += seconds[size_t(kPushes - 1 - i)];
  }
  EXPECT_LT(last, first * 5 + 0.5) << "first tenth " << first << " s, last tenth " << last << " s";

  // A push larger than a push may bring is not kept; the inbox is as it was.
  const int before = listener->Kept();
  ASSERT_TRUE(gatewaySide.SendTo(pushPort_, push(kPushes, size_t(nwWapPushListener::kMaxBody) + 1)));
  ASSERT_TRUE(gatewaySide.SendTo(pushPort_, push(kPushes + 1, 10)));
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return listener->Kept() > before; }, 10000));
  EXPECT_EQ(listener->Kept(), before + 1) << "only the small one";
  // Past the age, every earlier push goes when the next one comes.
  engine::ManualClock::Advance(nwWapPushListener::kMaxAgeSeconds + 1);
  ASSERT_TRUE(gatewaySide.SendTo(pushPort_, push(kPushes + 2, 10)));
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return listener->Kept() == before + 2; }, 10000));
  const auto fresh = GatewayPushes();
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0].first, listener->LastKey());
}

}  // namespace
