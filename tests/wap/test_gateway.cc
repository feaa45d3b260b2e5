// Pages through a real WAP gateway: Kannel's bearerbox and wapbox on
// loopback fetch the pages of the browser view's Python page server, and the
// browser reaches them with WSP over WTP as the application sets it up when
// "cwconfiguration.ini" names the gateway. A UDP relay of the tests sits
// between the browser and the gateway and prints every datagram, so that the
// exchange can be read: Connect, Connect Reply, Get, Reply, Disconnect.
// Kannel holds UDP 9201: this program never runs beside another that does.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "framework/fwObject.h"
#include "middleware/services/mwSettingsStore.h"
#include "tests/browserview/view_fixture.h"
#include "tests/http/e2e_client.h"
#include "tests/net/peer.h"

namespace {

// One datagram of the relay, named by its WTP and WSP types.
std::string Name(const std::string& line) {
  const bool up = line.rfind("up ", 0) == 0;
  const std::string hex = line.substr(up ? 3 : 5);
  auto byte = [&](size_t i) { return i * 2 + 2 <= hex.size() ? std::stoi(hex.substr(i * 2, 2), nullptr, 16) : -1; };
  const int type = (byte(0) & 0x78) >> 3;
  std::string name = up ? "> " : "< ";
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
    if (!peer::HaveKannel()) GTEST_SKIP() << "kannel is not installed (tools/install-deps.sh)";
    viewtest::ViewTest::SetUp();
    kannel_ = std::make_unique<peer::KannelGateway>(120);
    ASSERT_TRUE(kannel_->up()) << kannel_->Log("bearerbox.log") << kannel_->Log("wapbox.log");
    relay_ = std::make_unique<peer::Process>(
        std::vector<std::string>{std::string(CORVANE_SOURCE_DIR) + "/tests/net/udp_relay.py",
                                 std::to_string(peer::KannelGateway::kWspPort)},
        120);
    relayPort_ = peer::ReadPort(*relay_);
    ASSERT_NE(relayPort_, 0);
    // The gateway in the settings; the application takes it at its start.
    fwRef holder;
    ASSERT_TRUE(fw_CreateInstance(&holder, CLSID_SETTINGS_STORE));
    auto* store = holder.As<ISettingsStore>();
    mwSettingsEntry* entry = nullptr;
    ASSERT_TRUE(fw_Succeeded(store->Find("HTTP_SETTING", "WAP_GATEWAY", &entry)));
    const std::string gateway = "127.0.0.1:" + std::to_string(relayPort_);
    ASSERT_TRUE(fw_Succeeded(store->Write(entry, CFG_TYPE_STRING, gateway.c_str(), uint32_t(gateway.size() + 1))));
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

  std::unique_ptr<peer::KannelGateway> kannel_;
  std::unique_ptr<peer::Process> relay_;
  int relayPort_ = 0;
  std::vector<std::string> exchange_;
  std::vector<std::string> raw_;
};

TEST_F(GatewayTest, APageComesThroughTheGatewayAndTheSessionEndsWithDisconnect) {
  ASSERT_TRUE(LoadHost(Url("/page/1"), 30000));
  EXPECT_EQ(TitleOf(Active()), "Page 1");
  // Every session (the page's, the favicon's) ends with its Disconnect.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < end && (Count("> Connect") == 0 || Count("> Connect") != Count("> Disconnect"))) {
    Pump(50);
    Exchange(10);
  }
  const std::vector<std::string>& seen = Exchange();
  // Kannel's first session id is 0: it is a session all the same, and its
  // Disconnect goes out. The HTML page keeps its type (0x82).
  EXPECT_TRUE(InOrder(seen, {"> Connect", "< ConnectReply 00", "> Ack", "> Get", "< Reply 82", "> Ack",
                             "> Disconnect 00", "< Abort e0"}))
      << Join(seen) << Join(raw_);
  EXPECT_EQ(Count("> Connect"), Count("> Disconnect")) << Join(seen);
  bool served = false;
  for (const std::string& line : server_->Lines()) served = served || line == "req /page/1";
  EXPECT_TRUE(served) << "the gateway fetched the page from the origin";
}

TEST_F(GatewayTest, LargeResultsAndPostsGoInSegmentGroups) {
  peer::Process origin({std::string(CORVANE_SOURCE_DIR) + "/tests/wap/wap_origin.py"}, 120);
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
  const std::vector<std::string>& seen = Exchange();
  EXPECT_TRUE(InOrder(seen, {"> Get", "< Reply 94", "< SegmentedResult", "> Ack", "< SegmentedResult"}))
      << Join(seen) << Join(raw_);
  EXPECT_EQ(Count("< SegmentedResult"), 7) << Join(seen);
  // Groups of three: Acks after packets 2 and 5 and after the last (7).
  EXPECT_TRUE(InOrder(seen, {"< Reply 94", "< SegmentedResult", "< SegmentedResult", "> Ack", "< SegmentedResult",
                             "< SegmentedResult", "< SegmentedResult", "> Ack", "< SegmentedResult",
                             "< SegmentedResult", "> Ack"}))
      << Join(seen);

  // A 3,000-byte form: one group (an Invoke and two Segmented Invokes, the
  // last with TTR), reaching the origin whole.
  exchange_.clear();
  const std::string form = "text=" + std::string(2995, 'p');
  e2e::Fetch post;
  e2e::Run(*engine_, session, base + "/echo", e2e::kPost, &post, 30000, form.c_str());
  EXPECT_TRUE(post.finished) << post.Describe();
  EXPECT_NE(post.body.find(">3000<"), std::string::npos) << post.body;
  const std::vector<std::string>& sent = Exchange();
  EXPECT_TRUE(InOrder(sent, {"> Post", "> SegmentedInvoke", "> SegmentedInvoke", "< Reply 82"}))
      << Join(sent) << Join(raw_);
  EXPECT_EQ(Count("> SegmentedInvoke"), 2) << Join(sent);
  bool whole = false;
  for (std::string line = origin.ReadLine(2000); !line.empty(); line = origin.ReadLine(300)) {
    whole = whole || line.rfind("req POST /echo 3000 ", 0) == 0;
  }
  EXPECT_TRUE(whole);
  session->Release();
}

}  // namespace
