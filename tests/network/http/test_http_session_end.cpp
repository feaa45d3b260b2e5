// The HTTP session's exchange end on a started engine with the real
// settings store: a session of the tests (the base's exchange end, prompt
// answers, credentials, service requests and restarts) over a transport
// layer of the tests registered in a real layer registry, so that resets,
// service requests and write interest go through the registry as they do
// in a chain; a line server on loopback carries the kept connection.
// Redirects with their limit, cache modes and schemes, broken-connection
// retries with the second proxy, truncated bodies, the body store, the
// final reports, credentials, prompt answers, authentication retries and
// restarts.
#include <memory>
#include <string>
#include <vector>

#include <filesystem>
#include <fstream>

#include "framework/port/fwFile.h"
#include "network/http/nwNetworkContext.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/auth/nwProxySettings.h"
#include "network/http/transport/nwConnectionPool.h"
#include "network/http/nwHttpSession.h"
#include "network/http/nwSession.h"
#include "tests/network/http/fake_cache_entry.h"
#include "tests/network/http/http_session_probe.h"
#include "tests/network/http/layers_fixture.h"

namespace {

using hsession::Event;
using hsession::TestSession;
using hsession::TestTransaction;

// The transaction's answer that the user is to be asked first.
constexpr fwResult kAskUser = 0x80080016u;

class ExchangeEndTest : public layers::LayerTest {
 protected:
  void SetUp() override {
    layers::LayerTest::SetUp();
    ASSERT_NE(fw_GetNetworkService(), nullptr);
    store_ = mwSettingsStore::GetInstance();
    ASSERT_NE(store_, nullptr);
    // The counters every test starts from; no readable redirect limit.
    SetInt("RETRY", 2);
    SetInt("FILE_UPLOAD_RETRY", 2);
    mwSettingsEntry* entry = nullptr;
    ASSERT_TRUE(fw_Succeeded(store_->Find("HTTP_SETTING", "MAX_REDIRECT_COUNT", &entry)));
    ASSERT_TRUE(fw_Succeeded(store_->Write(entry, CFG_TYPE_STRING, "", 1)));
  }
  void TearDown() override {
    session_.reset();
    layer_.reset();
    if (config_) config_->Release();
    config_ = nullptr;
    if (nwProxySettings* s = nw_Context().proxySettings) s->Destroy();
    if (nwConnectionPool* pool = nw_Context().connectionPool) pool->CloseAll();
    layers::LayerTest::TearDown();
  }

  void SetInt(const char* key, int32_t value) {
    mwSettingsEntry* entry = nullptr;
    ASSERT_TRUE(fw_Succeeded(store_->Find("HTTP_SETTING", key, &entry)));
    ASSERT_TRUE(fw_Succeeded(store_->Write(entry, CFG_TYPE_INT, &value, sizeof value)));
  }
  // The stored integer; false when the key holds none.
  bool GetInt(const char* key, int32_t* value) {
    mwSettingsEntry* entry = nullptr;
    if (!fw_Succeeded(store_->Find("HTTP_SETTING", key, &entry))) return false;
    uint32_t size = sizeof *value;
    return fw_Succeeded(store_->Read(entry, CFG_TYPE_INT, value, &size));
  }

  // A session on a new configuration over a transport layer of the tests,
  // with a holder and the test's transaction; the settings it reads at
  // construction must be written before.
  TestSession* Make(const char* url = "http://127.0.0.1/start") {
    session_.reset();
    layer_.reset();
    if (config_) config_->Release();
    config_ = new nwSessionConfig();
    config_->AddRef();
    layer_ = std::make_unique<layers::TestLayer>();
    session_ = std::make_unique<TestSession>(config_, nw_Context().SessionServices());
    session_->AttachLower(layer_.get());
    session_->BeginRequest();
    session_->transaction = &t_;
    session_->url.Parse(url);
    EXPECT_EQ(session_->stream, static_cast<nwLayerConnection*>(layer_.get()));
    return session_.get();
  }
  nwRequestInfo* Info() { return session_->holder ? session_->holder->GetInfo() : nullptr; }
  std::string UrlText() {
    const char* text = session_->url.GetText();
    std::string out = text ? text : "";
    if (text) session_->url.Record()->CountDownUse();
    return out;
  }
  bool ServiceAsked() const { return (layer_->Flags() & NW_LAYER_SERVICE) != 0; }
  // The registry hands the service request to the session (as the
  // scheduler's dispatch does).
  void DispatchService() { registry_->Dispatch(true, nullptr, NW_EVENT_NONE, 0); }
  std::vector<Event> Of(uint32_t code) const {
    std::vector<Event> out;
    for (const Event& e : session_->events)
      if (e.code == code) out.push_back(e);
    return out;
  }
  // A broken connection ends the exchange.
  void Break() {
    session_->responseFlags = NW_RF_RETRY_BROKEN | NW_RF_ENDS_EXCHANGE;
    EXPECT_EQ(session_->OnExchangeEnd(), NW_OK);
  }
  // A redirect response to the location ends the exchange.
  void Redirect(const char* location, int32_t status, uint8_t flags = NW_RF_ENDS_EXCHANGE | NW_RF_REDIRECT) {
    ASSERT_NE(Info(), nullptr);
    Info()->location.Parse(location);
    Info()->statusCode = uint16_t(status);
    session_->lastStatus = status;
    session_->responseFlags = flags;
    EXPECT_EQ(session_->OnExchangeEnd(), NW_OK);
  }

  ISettingsStore* store_ = nullptr;
  nwSessionConfig* config_ = nullptr;
  std::unique_ptr<layers::TestLayer> layer_;
  std::unique_ptr<TestSession> session_;
  TestTransaction t_;
};

// ------------------------------------------------------------- redirects

// The 21st redirect of one session fails with error 10 (the key is
// written back as 20); each earlier one reports the location, takes it as
// the request URL and asks the stream for a new start.
TEST_F(ExchangeEndTest, TheTwentyFirstRedirectFailsWithError10) {
  int32_t stored = 0;
  ASSERT_FALSE(GetInt("MAX_REDIRECT_COUNT", &stored)) << "no readable value yet";
  Make();
  for (int i = 1; i <= 20; ++i) {
    SCOPED_TRACE(i);
    const std::string location = "http://127.0.0.1/hop" + std::to_string(i);
    Redirect(location.c_str(), 302);
    ASSERT_EQ(session_->locations.size(), size_t(i));
    EXPECT_EQ(session_->locations.back(), location);
    EXPECT_EQ(session_->events.back(), (Event{NW_HEV_LOCATION, 0, 0, 302, ""}));
    EXPECT_EQ(UrlText(), location) << "the request URL took the location";
    EXPECT_EQ(session_->connectStage, 2u);
    EXPECT_EQ(session_->state, NW_HTTP_NONE);
    ASSERT_TRUE(ServiceAsked());
    DispatchService();
    EXPECT_EQ(session_->starts, i) << "the registry's service request started the session again";
    EXPECT_FALSE(ServiceAsked());
  }
  ASSERT_TRUE(GetInt("MAX_REDIRECT_COUNT", &stored));
  EXPECT_EQ(stored, 20);
  EXPECT_EQ(Of(NW_HEV_ERROR).size(), 0u);
  Redirect("http://127.0.0.1/hop21", 302);
  ASSERT_EQ(Of(NW_HEV_ERROR).size(), 1u);
  EXPECT_EQ(session_->events.back(), (Event{NW_HEV_ERROR, 0, NW_HTTP_REDIRECT_FAILED, 0, ""}));
  EXPECT_EQ(UrlText(), "http://127.0.0.1/hop20") << "not followed";
  EXPECT_FALSE(ServiceAsked());
  EXPECT_EQ(session_->finishes, 1) << "the exchange ends";
  EXPECT_EQ(session_->redirectCount, 21);
}

// A configured limit holds: with 2 the third redirect fails.
TEST_F(ExchangeEndTest, AConfiguredRedirectLimitHolds) {
  SetInt("MAX_REDIRECT_COUNT", 2);
  Make();
  Redirect("http://127.0.0.1/a", 301);
  Redirect("http://127.0.0.1/b", 301);
  EXPECT_EQ(Of(NW_HEV_ERROR).size(), 0u);
  Redirect("http://127.0.0.1/c", 301);
  ASSERT_EQ(Of(NW_HEV_ERROR).size(), 1u);
  EXPECT_EQ(Of(NW_HEV_ERROR)[0].b, uintptr_t(NW_HTTP_REDIRECT_FAILED));
}

// A 307 keeps the request as it was (a POST stays a POST); every other
// redirect turns 7, 9 and 10 into 1 and 8 into 4, also in the
// configuration's cache-mode word.
TEST_F(ExchangeEndTest, ARedirectChangesTheCacheModeUnless307) {
  struct Case {
    int32_t status;
    uint32_t before;
    uint32_t after;
  } cases[] = {{307, 7, 7}, {302, 7, 1}, {301, 9, 1}, {303, 10, 1},
               {302, 8, 4}, {307, 8, 8}, {302, 3, 3}, {301, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " mode " + std::to_string(c.before));
    Make();
    session_->cacheMode = c.before;
    Redirect("http://127.0.0.1/target", c.status);
    EXPECT_EQ(session_->cacheMode, c.after);
    EXPECT_EQ(config_->redirectKind, c.status == 307 ? 0 : int32_t(c.after));
    EXPECT_TRUE(ServiceAsked());
  }
}

// Only http and https locations are followed; any other scheme ends the
// exchange with error 10 and leaves the request URL. A kept target goes
// into redirectUrl without a location report.
TEST_F(ExchangeEndTest, OnlyHttpAndHttpsLocationsAreFollowed) {
  struct Case {
    const char* location;
    bool followed;
    const char* fragment;
  } cases[] = {
      {"push://wap.test/inbox", false, ""},   {"ftp://files.test/a.bin", false, ""},
      {"file:///etc/passwd", false, ""},       {"javascript:alert(1)", false, ""},
      {"https://secure.test/login", true, ""}, {"http://plain.test/page#top", true, "#top"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    Make();
    Redirect(c.location, 302);
    if (c.followed) {
      EXPECT_EQ(Of(NW_HEV_ERROR).size(), 0u);
      ASSERT_EQ(Of(NW_HEV_LOCATION).size(), 1u);
      EXPECT_EQ(Of(NW_HEV_LOCATION)[0].text, c.fragment);
      EXPECT_NE(UrlText(), "http://127.0.0.1/start");
      EXPECT_TRUE(ServiceAsked());
      EXPECT_EQ(session_->finishes, 0);
    } else {
      ASSERT_EQ(Of(NW_HEV_ERROR).size(), 1u);
      EXPECT_EQ(Of(NW_HEV_ERROR)[0], (Event{NW_HEV_ERROR, 0, NW_HTTP_REDIRECT_FAILED, 0, ""}));
      EXPECT_EQ(Of(NW_HEV_LOCATION).size(), 0u);
      EXPECT_EQ(UrlText(), "http://127.0.0.1/start");
      EXPECT_FALSE(ServiceAsked());
      EXPECT_EQ(session_->finishes, 1);
    }
  }
  // Kept in redirectUrl.
  Make();
  Redirect("http://proxy-target.test:8080/x", 302, NW_RF_ENDS_EXCHANGE | NW_RF_REDIRECT | NW_RF_KEEP_REDIRECT);
  EXPECT_EQ(Of(NW_HEV_LOCATION).size(), 0u);
  EXPECT_EQ(UrlText(), "http://127.0.0.1/start");
  ASSERT_NE(session_->redirectUrl.Component(NW_URL_HOST), nullptr);
  EXPECT_STREQ(session_->redirectUrl.Component(NW_URL_HOST), "proxy-target.test");
  EXPECT_TRUE(ServiceAsked());
}

// -------------------------------------------------------------- retries

// "RETRY" (or "FILE_UPLOAD_RETRY" for an upload) bounds the repeats after a
// broken connection: events 20 number the attempts; then error 36, or the
// state still pending.
TEST_F(ExchangeEndTest, BrokenConnectionsAreRetriedWhileTheCounterLasts) {
  struct Case {
    const char* name;
    uint32_t mode;
    int32_t retry;
    int32_t uploadRetry;
    std::vector<uintptr_t> attempts;
    int32_t lastState;  // the state of the last break
    uintptr_t error;
  } cases[] = {
      {"RETRY 2", 1, 2, 5, {1, 2}, NW_HTTP_NONE, NW_HTTP_RETRIES_USED_UP},
      {"RETRY 2, a time-out pending", 1, 2, 5, {1, 2}, NW_HTTP_TIMED_OUT, NW_HTTP_TIMED_OUT},
      {"an upload counts FILE_UPLOAD_RETRY", 9, 5, 1, {1}, NW_HTTP_NONE, NW_HTTP_RETRIES_USED_UP},
      {"RETRY 0", 1, 0, 5, {}, NW_HTTP_NONE, NW_HTTP_RETRIES_USED_UP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetInt("RETRY", c.retry);
    SetInt("FILE_UPLOAD_RETRY", c.uploadRetry);
    Make();
    session_->cacheMode = c.mode;
    for (size_t i = 0; i < c.attempts.size(); ++i) {
      session_->state = NW_HTTP_RETRIES_USED_UP;  // as a closed connection leaves it
      Break();
      ASSERT_EQ(Of(NW_HEV_RETRY).size(), i + 1);
      EXPECT_EQ(Of(NW_HEV_RETRY)[i], (Event{NW_HEV_RETRY, 0, c.attempts[i], 0, ""}));
      EXPECT_EQ(session_->state, NW_HTTP_NONE);
      EXPECT_EQ(session_->connectStage, 2u);
      ASSERT_TRUE(ServiceAsked());
      DispatchService();
      EXPECT_EQ(session_->starts, int(i + 1));
    }
    EXPECT_EQ(Of(NW_HEV_ERROR).size(), 0u);
    session_->state = c.lastState;
    Break();
    EXPECT_EQ(Of(NW_HEV_RETRY).size(), c.attempts.size()) << "no further attempt";
    ASSERT_EQ(Of(NW_HEV_ERROR).size(), 1u);
    EXPECT_EQ(Of(NW_HEV_ERROR)[0].b, c.error);
    EXPECT_EQ(session_->finishes, 1);
    EXPECT_FALSE(ServiceAsked());
    EXPECT_EQ(c.mode == 9 ? session_->uploadRetriesLeft : session_->retriesLeft, -1);
  }
}

// The retry event names the file of the send queue's current chunk; none
// for in-memory data.
TEST_F(ExchangeEndTest, TheRetryEventNamesTheFileBeingSent) {
  // A file in the device's /Upload folder.
  std::string folder;
  ASSERT_TRUE(Corvane_MapDevicePath("/Upload", folder));
  std::filesystem::create_directories(folder);
  std::ofstream(std::filesystem::path(folder) / "resend.bin") << "0123456789";
  const std::string fileUrl = "file:///Upload/resend.bin";
  Make();
  ASSERT_NE(session_->sendQueue->AppendFile(fileUrl.c_str(), nullptr), nullptr);
  ASSERT_NE(session_->sendQueue->Current()->filePath, nullptr);
  Break();
  ASSERT_EQ(Of(NW_HEV_RETRY).size(), 1u);
  const char* named = reinterpret_cast<const char*>(Of(NW_HEV_RETRY)[0].a);
  ASSERT_NE(named, nullptr);
  EXPECT_STREQ(named, session_->sendQueue->Current()->filePath);

  Make();
  ASSERT_NE(session_->sendQueue->Append("GET / HTTP/1.1\r\n\r\n", 18), nullptr);
  Break();
  ASSERT_EQ(Of(NW_HEV_RETRY).size(), 1u);
  EXPECT_EQ(Of(NW_HEV_RETRY)[0].a, 0u) << "in-memory data";
}

// With the retries used up and a usable second proxy the session switches
// to it with the counter reloaded; without one it ends with error 36.
TEST_F(ExchangeEndTest, UsedUpRetriesSwitchToTheSecondProxy) {
  struct Case {
    const char* second;
    bool switches;
  } cases[] = {{"second.test", true}, {nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second ? c.second : "(no second proxy)");
    SetInt("RETRY", 2);
    nwProxySettings* proxies = nw_Context().ProxySettings();
    ASSERT_EQ(proxies->Entry(1, 0)->SetHost("first.test", 8080), NW_OK);
    proxies->SetSelection(1, 1);
    Make();
    config_->connectionKind = 1;
    ASSERT_TRUE(config_->firstProxy.SetHost("first.test", 8080));
    if (c.second) { ASSERT_TRUE(config_->secondProxy.SetHost(c.second, 8081)); }
    config_->proxySelector = 1;
    Break();
    DispatchService();
    Break();
    DispatchService();
    ASSERT_EQ(Of(NW_HEV_RETRY).size(), 2u);
    Break();
    if (c.switches) {
      EXPECT_EQ(Of(NW_HEV_ERROR).size(), 0u);
      EXPECT_EQ(proxies->Selection(1), 3);
      EXPECT_EQ(config_->proxySelector, 3);
      EXPECT_EQ(session_->retriesLeft, session_->retries) << "reloaded";
      EXPECT_EQ(session_->retriesLeft, 2);
      EXPECT_EQ(session_->finishes, 0);
      ASSERT_TRUE(ServiceAsked());
      DispatchService();
      EXPECT_EQ(session_->starts, 3);
      // The second proxy gets its own retries, then the exchange ends.
      Break();
      DispatchService();
      Break();
      DispatchService();
      EXPECT_EQ(Of(NW_HEV_RETRY).size(), 4u);
      Break();
      EXPECT_EQ(proxies->Selection(1), 3) << "no way back";
    } else {
      EXPECT_EQ(proxies->Selection(1), 1);
    }
    ASSERT_EQ(Of(NW_HEV_ERROR).size(), 1u);
    EXPECT_EQ(Of(NW_HEV_ERROR)[0].b, uintptr_t(NW_HTTP_RETRIES_USED_UP));
    EXPECT_EQ(session_->finishes, 1);
    // Fresh proxy settings for the next case, as the next start builds them.
    proxies->Destroy();
    nw_Context().Build();
  }
}

// A transaction that asks the user before a retry puts the session into
// prompt mode 2; the answer decides.
TEST_F(ExchangeEndTest, ARetryTheUserIsAskedAboutWaitsForTheAnswer) {
  struct Case {
    uintptr_t accepted;
    fwResult answer;
    int starts;
  } cases[] = {{1, FW_OK, 1}, {0, FW_FAIL, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accepted);
    Make();
    session_->answers[NW_HEV_RETRY] = kAskUser;
    Break();
    EXPECT_EQ(session_->promptMode, 2u);
    EXPECT_EQ(session_->connectStage, 2u);
    EXPECT_EQ(layer_->GetServiceByte(), 1) << "the layer was reset";
    EXPECT_FALSE(ServiceAsked());
    EXPECT_EQ(session_->OnPromptAnswer(c.accepted, &t_), c.answer);
    EXPECT_EQ(session_->starts, c.starts);
    EXPECT_EQ(session_->promptMode, c.accepted ? 5u : 2u);
  }
}

// Any other answer to the retry event lets the retry go on (a transaction
// without an event callback answers a failure).
TEST_F(ExchangeEndTest, ARefusedRetryEventStillRetries) {
  Make();
  session_->answers[NW_HEV_RETRY] = NW_FAIL;
  Break();
  EXPECT_TRUE(ServiceAsked());
  EXPECT_EQ(session_->promptMode, 0u);
}

// ------------------------------------------------------- truncated bodies

// A body shorter than its length is fetched again while retries are left;
// a 204 never counts as truncated; a body of unknown length is complete.
TEST_F(ExchangeEndTest, ATruncatedBodyIsFetchedAgain) {
  struct Case {
    const char* name;
    int32_t status;
    int32_t infoLength;
    bool chunked;
    int32_t storeLength;
    int32_t stored;
    int32_t retriesLeft;
    bool again;
    bool error36;
  } cases[] = {
      {"1000 announced, 600 stored", 200, 1000, false, 1000, 600, 2, true, false},
      {"complete", 200, 1000, false, 1000, 1000, 2, false, false},
      {"204", 204, 1000, false, 1000, 0, 2, false, false},
      {"chunked and short", 200, -1, true, 1000, 600, 2, true, false},
      {"close-delimited", 200, -1, false, 1000, 600, 2, false, false},
      {"no retries left", 200, 1000, false, 1000, 600, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetInt("RETRY", 2);
    Make();
    bool destroyed = false;
    auto* entry = new nwtest::FakeCacheEntry();
    entry->destroyed = &destroyed;
    entry->contentLength = c.storeLength;
    entry->body.assign(size_t(c.stored), 'x');
    session_->cacheEntry = entry;
    session_->connectStage = 10;
    session_->cacheMode = 1;
    session_->retriesLeft = c.retriesLeft;
    Info()->statusCode = uint16_t(c.status);
    Info()->contentLength = c.infoLength;
    if (c.chunked) Info()->flags |= NW_INFO_CHUNKED;
    session_->responseFlags = 0;
    EXPECT_EQ(session_->OnExchangeEnd(), NW_OK);
    EXPECT_TRUE(destroyed) << "committed (the store destroyed itself)";
    EXPECT_EQ(session_->cacheEntry, nullptr);
    if (c.again) {
      ASSERT_EQ(Of(NW_HEV_RETRY).size(), 1u);
      EXPECT_EQ(Of(NW_HEV_RETRY)[0], (Event{NW_HEV_RETRY, 0, 1, 0, ""}));
      EXPECT_EQ(session_->retriesLeft, 1);
      EXPECT_EQ(session_->responseFlags, NW_RF_ENDS_EXCHANGE);
      EXPECT_EQ(session_->connectStage, 2u);
      EXPECT_TRUE(ServiceAsked());
      EXPECT_EQ(Of(NW_HEV_OVER).size(), 0u);
      EXPECT_EQ(session_->finishes, 0);
    } else {
      EXPECT_EQ(Of(NW_HEV_RETRY).size(), 0u);
      EXPECT_FALSE(ServiceAsked());
      EXPECT_EQ(Of(NW_HEV_ERROR).size(), c.error36 ? 1u : 0u);
      if (c.error36) { EXPECT_EQ(Of(NW_HEV_ERROR)[0].b, uintptr_t(NW_HTTP_RETRIES_USED_UP)); }
      EXPECT_EQ(Of(NW_HEV_OVER).size(), 1u);
      EXPECT_EQ(session_->finishes, 1);
      EXPECT_EQ(session_->cacheMode, 0u);
    }
  }
}

// ----------------------------------------------------- store and reports

// A grouped store of an unfinished response is discarded (content length
// 0); otherwise it is committed with the group id, and deleted by the
// session when the commit answers 0.
TEST_F(ExchangeEndTest, TheBodyStoreIsCommittedOrDiscarded) {
  struct Case {
    const char* name;
    uint32_t group;
    uint32_t stage;
    int32_t commitAnswer;
    bool discarded;
  } cases[] = {
      {"grouped, unfinished", 5, 8, 1, true},
      {"grouped, complete", 5, 10, 1, false},
      {"not grouped, unfinished", 0, 8, 1, false},
      {"the commit refused", 7, 10, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make();
    bool destroyed = false;
    auto* entry = new nwtest::FakeCacheEntry();
    entry->keepAlive = c.commitAnswer == 1;
    entry->commitAnswer = c.commitAnswer;
    entry->destroyed = &destroyed;
    entry->contentLength = 10;
    entry->body = "0123456789";
    session_->cacheEntry = entry;
    session_->groupId = c.group;
    session_->connectStage = c.stage;
    Info()->contentLength = 10;
    EXPECT_EQ(session_->OnExchangeEnd(), NW_OK);
    EXPECT_EQ(session_->cacheEntry, nullptr);
    EXPECT_EQ(Of(NW_HEV_OVER).size(), 1u);
    if (c.commitAnswer == 0) {
      // The session deleted the store it still owned.
      EXPECT_TRUE(destroyed);
      continue;
    }
    EXPECT_EQ(entry->discards, c.discarded ? 1 : 0);
    EXPECT_EQ(entry->commits, c.discarded ? 0 : 1);
    if (!c.discarded) { EXPECT_EQ(entry->committedGroup, c.group); }
    if (c.discarded) { EXPECT_EQ(Info()->contentLength, 0); }
    delete entry;
  }
}

// The final reports: the pending state, or for an aborted exchange the
// status (4) or no status (7); then 15 and the finish. Directly delivered
// responses end the same way. The host's connection count goes down.
TEST_F(ExchangeEndTest, TheFinalReports) {
  struct Case {
    const char* name;
    uint8_t direct;
    int32_t state;
    int32_t stateArg;
    int32_t retriesLeft;
    int32_t status;
    std::vector<Event> errors;
  } cases[] = {
      {"complete", 0, NW_HTTP_NONE, 0, 2, 200, {}},
      {"an error status", 0, NW_HTTP_ERROR_STATUS, 404, 2, 404, {{NW_HEV_ERROR, 0, 4, 404, ""}}},
      {"aborted after a status", 0, NW_HTTP_NONE, 0, -1, 500, {{NW_HEV_ERROR, 0, 4, 500, ""}}},
      {"aborted before a status", 0, NW_HTTP_NONE, 0, -1, 0, {{NW_HEV_ERROR, 0, 7, 0, ""}}},
      {"direct", 1, NW_HTTP_NONE, 0, 2, 200, {}},
      {"direct, unreadable", 1, NW_HTTP_DIRECT_UNREADABLE, 0, 2, 200, {{NW_HEV_ERROR, 0, 6, 0, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make();
    session_->probeHost = "count.test";
    nwPoolHost* host = nw_Context().ConnectionPool()->FindHost("count.test", 1);
    ASSERT_NE(host, nullptr);
    host->connectionCount = 2;
    session_->direct = c.direct;
    session_->cacheMode = 1;
    session_->state = c.state;
    session_->stateArg = c.stateArg;
    session_->retriesLeft = c.retriesLeft;
    Info()->statusCode = uint16_t(c.status);
    EXPECT_EQ(session_->OnExchangeEnd(), NW_OK);
    EXPECT_EQ(Of(NW_HEV_ERROR), c.errors);
    ASSERT_FALSE(session_->events.empty());
    EXPECT_EQ(session_->events.back().code, uint32_t(NW_HEV_OVER));
    EXPECT_EQ(session_->finishes, 1);
    EXPECT_EQ(session_->cacheMode, 0u);
    EXPECT_EQ(host->connectionCount, 1);
  }
  // Without a transaction nothing is reported.
  Make();
  session_->transaction = nullptr;
  EXPECT_EQ(session_->OnExchangeEnd(), NW_OK);
  EXPECT_TRUE(session_->events.empty());
  EXPECT_EQ(session_->finishes, 0);
}

// A location that is not followed is still reported (1: before the cache)
// and the response is not stored; not for a 304 or a grouped response.
TEST_F(ExchangeEndTest, ALocationThatIsNotFollowedIsReported) {
  struct Case {
    int32_t status;
    uint32_t group;
    bool reported;
  } cases[] = {{200, 0, true}, {304, 0, false}, {200, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " group " + std::to_string(c.group));
    Make();
    Info()->location.Parse("http://127.0.0.1/moved#part");
    Info()->statusCode = uint16_t(c.status);
    session_->groupId = c.group;
    EXPECT_EQ(session_->OnExchangeEnd(), NW_OK);
    if (c.reported) {
      ASSERT_EQ(Of(NW_HEV_LOCATION).size(), 1u);
      EXPECT_EQ(Of(NW_HEV_LOCATION)[0], (Event{NW_HEV_LOCATION, 0, 1, 0, "#part"}));
      EXPECT_EQ(session_->locations[0], "http://127.0.0.1/moved");
      EXPECT_TRUE(Info()->flags & NW_INFO_NO_CACHE);
    } else {
      EXPECT_EQ(Of(NW_HEV_LOCATION).size(), 0u);
      EXPECT_FALSE(Info()->flags & NW_INFO_NO_CACHE);
    }
    EXPECT_EQ(UrlText(), "http://127.0.0.1/start");
    EXPECT_EQ(session_->finishes, 1);
  }
}

// --------------------------------------------------------- credentials

// SetCredentials on a kept connection sends again on it (write interest,
// no new connection); on a closed one the layer is reset and the stream
// asks for a new start. The line server on loopback holds the connection.
TEST_F(ExchangeEndTest, SetCredentialsKeepsOrResetsTheConnection) {
  const int port = StartServer();
  ASSERT_NE(port, 0);
  // Kept.
  Make();
  Aim(*layer_, port);
  ASSERT_TRUE(fw_Succeeded(layer_->OpenAddress(layer_->peer, 0)));
  ASSERT_TRUE(PumpUntil([&] { return fw_Succeeded(layer_->IsConnected()); }));
  EXPECT_EQ(server_->ReadLine(5000), "accepted 1");
  ISocket* socket = layer_->Socket();
  session_->responseFlags = NW_RF_ENDS_EXCHANGE;
  const int writablesBefore = session_->writables;
  EXPECT_EQ(session_->SetCredentials("user", "secret"), 1u);
  EXPECT_STREQ(session_->url.Component(NW_URL_USER), "user");
  EXPECT_STREQ(session_->url.Component(NW_URL_PASSWORD), "secret");
  EXPECT_EQ(session_->connectStage, 5u);
  EXPECT_EQ(session_->responseFlags, NW_RF_QUIET);
  ASSERT_TRUE(PumpUntil([&] { return session_->writables > writablesBefore; })) << "write interest on the same socket";
  EXPECT_EQ(layer_->Socket(), socket);
  EXPECT_TRUE(fw_Succeeded(layer_->IsConnected()));
  EXPECT_FALSE(ServiceAsked());
  EXPECT_EQ(session_->starts, 0);
  // The same connection still carries traffic.
  int32_t sent = 0;
  ASSERT_EQ(layer_->Send("ping\n", 5, &sent), FW_PORT_OK);
  char buffer[16];
  int32_t got = 0;
  ASSERT_TRUE(PumpUntil([&] {
    int32_t n = 0;
    if (fw_Succeeded(layer_->Receive(buffer + got, int32_t(sizeof buffer) - got, &n)) && n > 0) got += n;
    return got >= 5;
  }));
  EXPECT_EQ(std::string(buffer, 5), "pong\n");
  EXPECT_EQ(server_->ReadLine(300), "") << "no second connection";

  // Closed (never connected).
  Make();
  EXPECT_EQ(session_->SetCredentials("user", "secret"), 1u);
  EXPECT_EQ(session_->connectStage, 2u);
  EXPECT_EQ(session_->state, NW_HTTP_NONE);
  ASSERT_TRUE(ServiceAsked());
  DispatchService();
  EXPECT_EQ(session_->starts, 1) << "a new start";
}

// Proxy credentials go to the proxy in use; a refused call releases the
// connection.
TEST_F(ExchangeEndTest, ProxyCredentialsAndRefusals) {
  nwProxySettings* proxies = nw_Context().ProxySettings();
  struct Case {
    int32_t selector;
    int32_t which;  // the entry that takes them, -1 none
    uint32_t answer;
  } cases[] = {{1, 0, 1}, {3, 1, 1}, {0, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    ASSERT_EQ(proxies->Entry(1, 0)->SetCredentials(5, "-", "-"), NW_OK);
    ASSERT_EQ(proxies->Entry(1, 1)->SetCredentials(5, "-", "-"), NW_OK);
    Make();
    config_->authKind = 2;
    config_->connectionKind = 1;
    config_->proxySelector = c.selector;
    EXPECT_EQ(session_->SetCredentials("puser", "ppass"), c.answer);
    for (int which = 0; which < 2; ++which) {
      EXPECT_STREQ(proxies->Entry(1, which)->User().GetString(), which == c.which ? "puser" : "-");
    }
    EXPECT_EQ(session_->url.Component(NW_URL_USER), nullptr) << "not the URL's";
  }
  // No user, or no transaction: the connection is released.
  Make();
  EXPECT_EQ(session_->SetCredentials(nullptr, "x"), 0u);
  session_->transaction = nullptr;
  EXPECT_EQ(session_->SetCredentials("u", "x"), 0u);
  EXPECT_EQ(session_->releases, (std::vector<uint8_t>{0, 0}));
}

// ---------------------------------------------------------------- prompts

TEST_F(ExchangeEndTest, PromptAnswers) {
  struct Case {
    const char* name;
    uintptr_t accepted;
    uint32_t promptMode;
    fwResult answer;
    int starts;
    uint8_t flagsAfter;
    std::vector<uint8_t> releases;
  } cases[] = {
      {"accepted while waiting", 1, 3, FW_OK, 1, NW_RF_REDIRECT | NW_RF_ENDS_EXCHANGE, {}},
      {"accepted with nothing asked", 1, 0, FW_FAIL, 0, NW_RF_REDIRECT | NW_RF_ENDS_EXCHANGE, {}},
      {"rejected redirect question", 0, 1, FW_OK, 0, 0, {1}},
      {"rejected retry question", 0, 2, FW_FAIL, 0, NW_RF_REDIRECT | NW_RF_ENDS_EXCHANGE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make();
    Info()->location.Parse("http://127.0.0.1/asked");
    session_->responseFlags = NW_RF_REDIRECT | NW_RF_ENDS_EXCHANGE;
    session_->promptMode = c.promptMode;
    layer_->SetServiceRequest(1);
    const int holders = session_->holdersMade;
    EXPECT_EQ(session_->OnPromptAnswer(c.accepted, &t_), c.answer);
    EXPECT_EQ(session_->starts, c.starts);
    EXPECT_EQ(session_->responseFlags, c.flagsAfter);
    EXPECT_EQ(session_->releases, c.releases);
    if (c.starts) { EXPECT_EQ(session_->holdersMade, holders + 1) << "a fresh request"; }
    if (!c.accepted) {
      EXPECT_FALSE(ServiceAsked());
      EXPECT_EQ(Info()->location.Record() == nullptr, c.answer == FW_OK) << "the location went with the redirect";
    }
  }
}

// A service request while a question waits resets the connection (unless
// the first kind-1 proxy pipelines); otherwise it starts the session.
TEST_F(ExchangeEndTest, AServiceRequestWhileAQuestionWaits) {
  struct Case {
    uint32_t promptMode;
    uint8_t pipelining;
    bool reset;
    int starts;
  } cases[] = {{3, 0, true, 0}, {3, 1, false, 0}, {0, 0, false, 1}, {5, 0, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.promptMode) + " pipelining " + std::to_string(c.pipelining));
    nw_Context().ProxySettings()->Entry(1, 0)->SetSecondFlag(c.pipelining);
    Make();
    session_->promptMode = c.promptMode;
    EXPECT_EQ(session_->OnServiceRequest(), NW_OK);
    EXPECT_EQ(layer_->GetServiceByte(), c.reset ? 1 : 0);
    EXPECT_EQ(session_->starts, c.starts);
  }
}

// ------------------------------------------------------- authentication

// An authentication retry: with the user in the URL the request goes again
// at once; without, the transaction is asked for credentials (one
// attempt counted); none starts once the attempts are used up, and the
// exchange then ends with its reports.
TEST_F(ExchangeEndTest, AuthenticationRetries) {
  struct Case {
    const char* name;
    const char* url;
    uint8_t connectFlags;
    int8_t authRetries;
    bool started;
    int questions;
    int8_t authAfter;
    bool service;
  } cases[] = {
      {"the URL names the user", "http://u:p@127.0.0.1/a", 0, 3, true, 0, 3, true},
      {"credentials asked", "http://127.0.0.1/a", 0, 3, true, 1, 2, false},
      {"proxy credentials asked", "http://u:p@127.0.0.1/a", 2, 3, true, 1, 2, false},
      {"attempts used up", "http://127.0.0.1/a", 0, -1, false, 0, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.url);
    session_->connectFlags = c.connectFlags;
    session_->authRetries = c.authRetries;
    session_->responseFlags = NW_RF_AUTH_RETRY | NW_RF_ENDS_EXCHANGE;
    const int holders = session_->holdersMade;
    EXPECT_EQ(session_->OnExchangeEnd(), NW_OK);
    EXPECT_EQ(t_.credentialQuestions, c.questions);
    t_.credentialQuestions = 0;
    EXPECT_EQ(session_->authRetries, c.authAfter);
    EXPECT_EQ(ServiceAsked(), c.service);
    if (c.started) {
      EXPECT_EQ(session_->connectFlags, 7);
      EXPECT_EQ(session_->holdersMade, holders + 1) << "a fresh request";
      EXPECT_EQ(session_->finishes, 0);
      EXPECT_EQ(layer_->GetServiceByte(), 1) << "the connection was reset";
    } else {
      EXPECT_EQ(session_->holdersMade, holders) << "nothing touched";
      EXPECT_EQ(Of(NW_HEV_OVER).size(), 1u);
      EXPECT_EQ(session_->finishes, 1);
    }
  }
  // Asked on a kept connection (close 0) without the pre-authentication
  // bit: no retry, and the response description stays for the release.
  Make();
  session_->responseFlags = NW_RF_ENDS_EXCHANGE;
  nwRequestInfo* info = Info();
  EXPECT_EQ(session_->RetryWithAuthentication(0), 0);
  EXPECT_EQ(Info(), info);
  // A handshake whose server token arrived goes on on the kept connection.
  Make();
  nwAuthSchemeText* text = Info()->challenge.MakeTextData(NW_AUTH_NTLM);
  ASSERT_NE(text, nullptr);
  text->step = NW_AUTH_STEP_TOKEN;
  session_->responseFlags = NW_RF_PREAUTH | NW_RF_ENDS_EXCHANGE;
  EXPECT_EQ(session_->RetryWithAuthentication(0), 1);
  EXPECT_EQ(session_->connectFlags & 1, 1);
  EXPECT_EQ(session_->connectStage, 5u);
  EXPECT_EQ(session_->responseFlags, NW_RF_QUIET);
  EXPECT_FALSE(ServiceAsked());
}

// ---------------------------------------------------------------- restart

TEST_F(ExchangeEndTest, RestartRunsTheNextRequestOnTheConnection) {
  struct Case {
    fwResult infoAnswer;
    uint32_t mode;
    int writables;
    std::vector<uint8_t> releases;
  } cases[] = {{NW_OK, 1, 1, {}}, {NW_OK, 13, 0, {}}, {NW_OK, 0, 0, {0}}, {NW_FAIL, 1, 0, {0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Make();
    t_.cacheInfoAnswer = c.infoAnswer;
    t_.cacheInfoMode = c.mode;
    t_.cacheInfoGroup = 7;
    t_.cacheInfoHeaders = "X-Part: 2\r\n";
    t_.session = nullptr;
    session_->responseFlags = NW_RF_ENDS_EXCHANGE;
    session_->Restart("http://127.0.0.1/next", 0);
    EXPECT_EQ(UrlText(), "http://127.0.0.1/next");
    EXPECT_EQ(t_.session, static_cast<nwProtocolSession*>(session_.get())) << "attached";
    EXPECT_EQ(session_->writables, c.writables);
    EXPECT_EQ(session_->releases, c.releases);
    if (c.writables) {
      EXPECT_EQ(session_->cacheMode, c.mode);
      EXPECT_EQ(config_->redirectKind, int32_t(c.mode));
      EXPECT_EQ(session_->connectStage, 5u);
      EXPECT_EQ(session_->responseFlags, 0);
      ASSERT_NE(session_->cacheGroup, nullptr);
      EXPECT_STREQ(session_->cacheGroup, "X-Part: 2\r\n");
      EXPECT_EQ(session_->groupId, 7u);
    }
  }
}

}  // namespace
