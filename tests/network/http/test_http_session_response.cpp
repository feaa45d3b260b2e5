// The HTTP session's response handling on a started engine: response heads
// parsed by the real response parser into the holder's description, a body
// store kept in memory, a transaction of the tests, and the real "wps:/"
// storage for the size limit of a stored body.
#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/fwWrappers.h"
#include "framework/port/fwFile.h"
#include "network/auth/nwProxySettings.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkStart.h"
#include "network/http/nwSessionHeads.h"
#include "network/http/wire/nwResponseParser.h"
#include "storage/stStorage.h"
#include "tests/network/http/context_fakes.h"
#include "tests/network/http/fake_cache_entry.h"
#include "tests/network/http/http_session_probe.h"
#include "tests/network/http/response_parser_util.h"
#include "platform/win32/win32_strings.h"

using namespace hsession;
using nwtest::FakeCacheEntry;

namespace {

// This program reaches the storage only by class id: its entry is linked in
// place of the library's placeholder.
[[gnu::used]] int (*volatile g_storageComponent)(fwInitBlock*) = &st_ComponentEntry;

// The URL has no port, so same-site checks against it rely on the http default: a location with
// port 80 matches it, one with port 8080 does not.
constexpr const char kRequestUrl[] = "http://www.site.example/dir/page.html";

// What the body stores were given: mode -1 for a renewed expiry (Touch),
// else the record filled (Fill) with mode 0 for no lifetime and 1 for one.
struct StoreCall {
  // Derived by the recorder and not passed in by the session: Fill with expiry 0 gives 0, Fill
  // with another expiry gives 1, Touch gives -1.
  int32_t mode;
  // Narrowed to a signed 16-bit value, the same reading of the status that the status table uses.
  // Touch has no description to read, so it leaves 0 here.
  int32_t status;
  uint32_t kind;
  int32_t contentLength;
  bool hadContentType;
  uint32_t expiry;
};
// Tests start a new case by assigning CacheRecord(), which also clears next. A case that needs a
// store from the factory therefore has to set next after that assignment, not before.
struct CacheRecord {
  std::vector<StoreCall> stores;
  std::vector<std::string> created;
  IHTTPcache* next = nullptr;  // what the store factory answers
  std::vector<std::string> forgotten;  // credentials removed: "proxy url"
  std::vector<std::pair<std::string, int32_t>> stamps;
};
// The callbacks installed in SetUp capture nothing and reach the record through this pointer. It
// is valid from SetUp until the end of TearDown, and RecordingEntry tests it for null because its
// stores can be used outside that span.
CacheRecord* g_cache = nullptr;

// A store in memory that tells the test what the session stored in it.
class RecordingEntry : public FakeCacheEntry {
 public:
  // The values are copied before the base class runs. This matters because the session changes the
  // description for some fills and puts it back afterwards; a look at the description after the
  // call would show the restored values.
  int32_t Fill(nwRequestInfo* info, uint32_t exp, uint16_t flags) override {
    if (g_cache) {
      g_cache->stores.push_back(StoreCall{exp == 0 ? 0 : 1, int16_t(info->statusCode), info->mediaCode,
                                          info->contentLength, info->contentType != nullptr, exp});
    }
    return FakeCacheEntry::Fill(info, exp, flags);
  }
  // Only the expiry is meaningful in this record. The zeros merely fill the other fields, so a
  // test has to check mode -1 before it reads anything else.
  void Touch(uint32_t exp, int32_t voidFlag) override {
    if (g_cache) g_cache->stores.push_back(StoreCall{-1, 0, 0, 0, false, exp});
    FakeCacheEntry::Touch(exp, voidFlag);
  }
};

// The storage the scheduler would hold.
IStorage* g_storage = nullptr;

// Drives a session by hand: Fresh builds it, Head or Respond plays the response head, Feed the
// body, and the test calls OnComplete itself. Results are read from three places: the session's
// own fields and events, the transaction's notifications, and the cache record.
class SessionResponse : public SessionFixture {
 protected:
  // The record pointer is set before the first session exists, since the services and stores that
  // a session calls write through it.
  void SetUp() override {
    SessionFixture::SetUp();
    g_cache = &cache_;
    services_.stores = &stores_;
    services_.authRemoveForUrl = [](nwSessionConfig*, uint8_t proxy, nwUrl* u) {
      const char* text = u->GetText();
      g_cache->forgotten.push_back(std::to_string(proxy) + " " + (text ? text : ""));
      if (text) u->Record()->CountDownUse();
    };
    nw_Context().cacheIndex = &stampIndex_;
    // With this setting off, 100 and 101 are handled as visible responses, which the status table
    // expects. The test that turns it on needs no cleanup, because this line runs before each
    // test.
    rp::SetBool("TROVIK_101_RESPONSE", false);
    config_ = NewConfig();
    Fresh();
  }
  // The order matters. The session goes first because it still refers to the configuration, the
  // transaction and the services. The record pointer is cleared after that, so calls made while
  // the session is destroyed still find a record.
  void TearDown() override {
    session_.reset();
    if (config_) config_->Release();
    config_ = nullptr;
    if (g_storage) g_storage->Release();
    g_storage = nullptr;
    nwtest::UseLive(&nw_Context().cacheIndex);
    nwtest::UseLive(&nw_Context().schedulerControl);
    g_cache = nullptr;
    SessionFixture::TearDown();
  }
  // A session with the test's configuration and transaction, a fresh
  // holder (the session its listener) and the request URL; cache mode 4.
  TestSession& Fresh() {
    session_.reset();
    t_ = std::make_unique<TestTransaction>();
    session_ = std::make_unique<TestSession>(config_, services_);
    TestSession& s = *session_;
    // Creates the holder that I() and Head() use. Without it there is no description to parse a
    // response into.
    s.BeginRequest();
    s.url.Parse(kRequestUrl);
    s.transaction = t_.get();
    s.cacheMode = 4;
    // A start value that differs from both results the tests look for: 7 when the session waits
    // for a further response and 10 when the exchange is complete.
    s.connectStage = 5;
    return s;
  }
  TestSession& S() { return *session_; }
  TestTransaction& T() { return *t_; }
  // Looks up the current holder at each call. Completion after an interim 100 replaces the holder,
  // so a reference kept across it would belong to the old one.
  nwRequestInfo& I() { return *S().holder->GetInfo(); }
  // Parses the head lines into the holder's description as the body
  // receiver does, with the status of the status line.
  void Head(uint16_t status, const std::string& lines) {
    nwRequestInfo* info = S().holder->GetInfo();
    // Clears what an earlier response left, so several responses can be played on one session. It
    // also means that a test must change description fields after Head, since changes made before
    // it are lost here.
    info->Reset();
    info->statusCode = status;
    info->httpVersion = 11;
    // The parser takes a writable buffer, so it works on a private copy and the caller's text
    // stays as it was.
    std::string text = lines;
    nwResponseParser parser(nw_Context().CookieStore(), nw_Context().SessionHeads());
    parser.ProcessHeaders(&S().url, text.data(), info);
  }
  // Runs parsing and handling in one go. A test that has to alter the description between the two
  // calls Head and then OnHeaders itself.
  void Respond(uint16_t status, const std::string& lines) {
    Head(status, lines);
    S().OnHeaders();
  }
  // Events the session reported (through ReportEvent) of a code.
  std::vector<Event> Reported(uint32_t code) {
    // Reads the session's own event list, which is separate from the notifications kept by the
    // transaction. Errors and refreshes are looked up here; the response, content and progress
    // events are looked up with T().Find.
    std::vector<Event> out;
    for (const Event& e : S().events) {
      if (e.code == code) out.push_back(e);
    }
    return out;
  }
  // A piece in a block of exactly its length (nothing behind it).
  static void Feed(TestSession& s, const std::string& bytes, int32_t received, int32_t expected) {
    // The block is freed when this function returns, so nothing may keep a pointer into it. An
    // empty piece still gets one byte, which keeps the pointer valid. The received argument is the
    // running total including this piece, and expected is -1 when the length is not known.
    auto block = std::make_unique<uint8_t[]>(bytes.size() ? bytes.size() : 1);
    std::memcpy(block.get(), bytes.data(), bytes.size());
    s.OnBody(block.get(), int32_t(bytes.size()), received, expected);
  }
  // The folders and the quota have to be in place before the storage is created. The helper
  // returns void because the ASSERT macros leave the function with a plain return.
  void UseRealStorage() {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(Corvane_DeviceRoot()) / "Temp");
    std::string folder;
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    fs::create_directories(folder);
    // The cache volume's quota; the storage computes its budget from it.
    mwSettingsStore* settings = mwSettingsStore::GetInstance();
    mwSettingsEntry* quota = nullptr;
    const int32_t bytes = 1024000;
    ASSERT_TRUE(settings && fw_Succeeded(settings->Find("STORAGE_SPACE", "CACHE", &quota)));
    ASSERT_TRUE(fw_Succeeded(settings->Write(quota, CFG_TYPE_INT, &bytes, sizeof bytes)));
    g_storage = E().Create<IStorage>(CLSID_STORAGE);
    ASSERT_NE(g_storage, nullptr);
    scheduler_.storage = g_storage;
    nw_Context().schedulerControl = &scheduler_;
  }
  // The value starts at -1, so an answer that was not written is not mistaken for a size of zero.
  int32_t StorageInfo(const char* path, int32_t kind) {
    int32_t v = -1;
    EXPECT_TRUE(fw_Succeeded(g_storage->GetInfo(path, kind, &v)));
    return v;
  }

  CacheRecord cache_;
  // Notes the URL first and then answers with next. Because next is null by default, a test that
  // does not set it makes the session see a store that could not be opened.
  nwtest::StoreMaker stores_{[](const char* u, uint32_t, int32_t, const char*) {
    g_cache->created.push_back(u ? u : "");
    return g_cache->next;
  }};
  // The HTTP cache with its group stamps caught.
  struct StampIndex : nwtest::ForwardingIndex {
    // The stamp is recorded and not passed on to the real cache, so the test leaves no group stamp
    // behind in it.
    void SetGroupStamp(const char* group, uint32_t stamp) override {
      g_cache->stamps.push_back({group ? group : "", int32_t(stamp)});
    }
  } stampIndex_;
  nwtest::SchedulerStandIn scheduler_;
  // One configuration serves all sessions of a test. Values the session writes to it, such as
  // authKind, survive Fresh and must be reset by hand between cases.
  nwSessionConfig* config_ = nullptr;
  // A fresh store kept by the fixture (it outlives the sessions).
  FakeCacheEntry& NewEntry() {
    // A deque keeps references to its elements valid when more are added at the end, which a
    // vector would not. The element is a RecordingEntry although the return type is the base
    // class, so Fill and Touch are still recorded.
    FakeCacheEntry& e = entries_.emplace_back();
    e.keepAlive = true;
    return e;
  }
  // Stores the tests hand to the session; they outlive it.
  std::deque<RecordingEntry> entries_;
  // Members are destroyed in reverse order, so declaring the stores, then the transaction, then
  // the session makes the session go first even without TearDown.
  std::unique_ptr<TestTransaction> t_;
  std::unique_ptr<TestSession> session_;
};

// ------------------------------------------------------------ the status

enum class Outcome {
  ErrorState,   // state 4 with the status, no error event
  ErrorReport,  // event 21 (0, 4, status)
  Taken,        // the exchange goes on: response operation and event 5
  Complete,     // state 27: nothing follows
  ResetContent, // event 18
  // The outcome of 301, 302, 303 and 307 when the head has no location: the redirect cannot be
  // followed, and the state says so while lastStatus keeps the code.
  RedirectFailed,
  RedirectKept, // 300 and 305 without a location: nothing pending
  NoEntry,      // state 28
  // The outcome of 401 and 403 when the head brings no challenge: nothing can be answered
  // automatically, so one error event asks for credentials and the configuration is marked with
  // authKind 1.
  AskCredentials,
  Retry,        // responseFlags 0x48
};

TEST_F(SessionResponse, TheStatusDecidesThePath) {
  struct Case {
    uint16_t status;
    Outcome outcome;
    // Decides the path for 504 alone in this table: with 2 left the request is repeated, with 0
    // left the same status is reported as an error.
    int32_t retriesLeft;
  } cases[] = {
      {40000, Outcome::ErrorState, 2},  // a negative 16-bit status
      {99, Outcome::ErrorState, 2},      {100, Outcome::Taken, 2},         {101, Outcome::Taken, 2},
      {102, Outcome::ErrorState, 2},     {199, Outcome::ErrorState, 2},    {200, Outcome::Taken, 2},
      {201, Outcome::Taken, 2},          {202, Outcome::Taken, 2},         {203, Outcome::Taken, 2},
      {204, Outcome::Complete, 2},       {205, Outcome::ResetContent, 2},  {206, Outcome::Taken, 2},
      {207, Outcome::ErrorState, 2},     {299, Outcome::ErrorState, 2},    {300, Outcome::RedirectKept, 2},
      {301, Outcome::RedirectFailed, 2}, {302, Outcome::RedirectFailed, 2}, {303, Outcome::RedirectFailed, 2},
      {304, Outcome::NoEntry, 2},        {305, Outcome::RedirectKept, 2},  {306, Outcome::ErrorState, 2},
      {307, Outcome::RedirectFailed, 2}, {308, Outcome::ErrorState, 2},    {399, Outcome::ErrorState, 2},
      {400, Outcome::ErrorReport, 2},    {401, Outcome::AskCredentials, 2}, {402, Outcome::ErrorState, 2},
      {403, Outcome::AskCredentials, 2}, {404, Outcome::ErrorReport, 2},   {406, Outcome::ErrorReport, 2},
      {407, Outcome::ErrorState, 2},  // no proxy in use
      {408, Outcome::ErrorReport, 2},    {417, Outcome::ErrorReport, 2},   {418, Outcome::ErrorState, 2},
      {499, Outcome::ErrorState, 2},     {500, Outcome::ErrorReport, 2},   {503, Outcome::ErrorReport, 2},
      {504, Outcome::Retry, 2},          {504, Outcome::ErrorReport, 0},   {505, Outcome::ErrorReport, 2},
      {506, Outcome::ErrorState, 2},     {599, Outcome::ErrorState, 2},    {600, Outcome::ErrorReport, 2},
      {610, Outcome::ErrorReport, 2},    {611, Outcome::ErrorState, 2},    {710, Outcome::ErrorState, 2},
      {711, Outcome::ErrorReport, 2},    {712, Outcome::ErrorState, 2},
  };
  for (const Case& c : cases) {
    // The status is read as a signed 16-bit number: 40000 becomes 40000 - 65536 = -25536. It then
    // falls below the valid range instead of above it.
    const int32_t s = int16_t(c.status);
    SCOPED_TRACE(testing::Message() << "status " << s << " retries " << c.retriesLeft);
    TestSession& session = Fresh();
    session.retriesLeft = c.retriesLeft;
    // The head has no location, challenge or range on purpose, so the outcome depends on the
    // status and the retries alone.
    Respond(c.status, "Content-Length: 10\r\nContent-Type: text/html\r\n");
    // The comparison is unsigned, so the negative case is expected sign-extended: -25536 becomes
    // 4294941760 in 32 bits.
    EXPECT_EQ(config_->headers.Tag(), uint32_t(s)) << "the last status is kept with the configuration";
    const auto errors = Reported(NW_HEV_ERROR);
    const bool sawResponse = T().Find(NW_HEV_RESPONSE) != nullptr;
    switch (c.outcome) {
      case Outcome::ErrorState:
        EXPECT_EQ(session.state, NW_HTTP_ERROR_STATUS);
        // An error state and an error report exclude each other. Here the status is left in state
        // and stateArg without an event; in the next group an event is sent and the state stays at
        // none.
        EXPECT_EQ(session.stateArg, s);
        EXPECT_TRUE(errors.empty());
        EXPECT_TRUE(sawResponse);
        break;
      case Outcome::ErrorReport:
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], (Event{21, 0, NW_HTTP_ERROR_STATUS, uintptr_t(s), ""}));
        EXPECT_EQ(session.state, NW_HTTP_NONE);
        break;
      case Outcome::Taken:
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(session.state, NW_HTTP_NONE);
        ASSERT_EQ(T().sessionWords.size(), 1u);
        // The response operation receives the address of the description itself, so the
        // transaction sees the live object of this session's holder and not a copy.
        EXPECT_EQ(T().sessionWords[0].first, reinterpret_cast<uintptr_t>(&I()));
        EXPECT_EQ(T().sessionWords[0].second, uint32_t(s));
        ASSERT_TRUE(sawResponse);
        EXPECT_EQ(T().Find(NW_HEV_RESPONSE)->b, uintptr_t(s));
        ASSERT_NE(T().Find(NW_HEV_CONTENT), nullptr) << "mode 4 without store: the content type";
        EXPECT_EQ(T().Find(NW_HEV_CONTENT)->text, "text/html");
        EXPECT_TRUE(session.releases.empty());
        break;
      case Outcome::Complete:
        EXPECT_EQ(session.state, NW_HTTP_COMPLETE);
        EXPECT_EQ(session.stateArg, 204);
        // The argument of a release tells how the exchange went: 0 gives the connection back for
        // further use, while broken exchanges in the later tests release with 1.
        EXPECT_EQ(session.releases, std::vector<uint8_t>{0});
        break;
      case Outcome::ResetContent:
        EXPECT_EQ(T().Count(NW_HEV_RESET_CONTENT), 1);
        EXPECT_TRUE(sawResponse);
        break;
      case Outcome::RedirectFailed:
        EXPECT_EQ(session.state, NW_HTTP_REDIRECT_FAILED);
        EXPECT_EQ(session.lastStatus, s);
        break;
      case Outcome::RedirectKept:
        EXPECT_EQ(session.state, NW_HTTP_NONE);
        EXPECT_EQ(session.lastStatus, s);
        EXPECT_TRUE(errors.empty());
        break;
      case Outcome::NoEntry:
        EXPECT_EQ(session.state, NW_HTTP_NOT_MODIFIED_NO_ENTRY);
        EXPECT_EQ(session.releases, std::vector<uint8_t>{0});
        // Without a stored entry a 304 has nothing to show, so the transaction must not be told of
        // a response at all.
        EXPECT_FALSE(sawResponse);
        break;
      case Outcome::AskCredentials:
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], (Event{21, 0, NW_HTTP_AUTH_REQUIRED, uintptr_t(s), ""}));
        EXPECT_EQ(config_->authKind, 1);
        break;
      case Outcome::Retry:
        // The comparison is for the whole byte, so the case also fails when some other flag is set
        // next to these two.
        EXPECT_EQ(session.responseFlags, NW_RF_RETRY_BROKEN | NW_RF_ENDS_EXCHANGE);
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(session.state, NW_HTTP_NONE);
        break;
    }
  }
}

TEST_F(SessionResponse, InterimResponsesPassUnseenOnlyWhenTheSettingSaysSo) {
  rp::SetBool("TROVIK_101_RESPONSE", true);
  for (uint16_t status : {100, 101}) {
    SCOPED_TRACE(status);
    TestSession& s = Fresh();
    // A marker value. It is still 200 after the interim response, which proves that the handler
    // returned before it recorded the new status.
    s.lastStatus = 200;
    Respond(status, "");
    EXPECT_TRUE(s.events.empty());
    EXPECT_TRUE(T().notified.empty());
    EXPECT_TRUE(T().sessionWords.empty());
    EXPECT_TRUE(s.releases.empty());
    EXPECT_EQ(s.lastStatus, 200);
    EXPECT_EQ(s.state, NW_HTTP_NONE);
    // A CONNECT (mode 12) takes it as its response.
    Fresh().cacheMode = 12;
    // The setting is still on here, so the difference comes from the mode alone: the same status
    // is now recorded, the session turns direct and the exchange is marked as ending.
    Respond(status, "");
    EXPECT_EQ(S().lastStatus, int32_t(status));
    EXPECT_EQ(S().direct, 1);
    EXPECT_EQ(S().responseFlags, NW_RF_ENDS_EXCHANGE);
  }
}

TEST_F(SessionResponse, AfterAnInterim100TheSessionWaitsWithAFreshHolder) {
  TestSession& s = Fresh();
  nwRequestInfoHolder* first = s.holder;
  first->AddRef();  // kept to look at
  Head(100, "");
  // Puts a challenge into the old description so that the test can follow it to the new holder. It
  // is attached after Head, since Head resets the description.
  nwAuthSchemeText* carried = I().challenge.MakeTextData(NW_AUTH_BASIC);
  ASSERT_NE(carried, nullptr);
  s.OnHeaders();
  EXPECT_EQ(s.lastStatus, 100);
  // OnHeaders just noted the 100; the change of holder happens here, on completion with zero body
  // bytes.
  s.OnComplete(0);
  EXPECT_EQ(s.connectStage, 7u);
  EXPECT_TRUE(s.releases.empty()) << "the connection stays for the final response";
  // One holder was made by BeginRequest and one by this completion.
  EXPECT_EQ(s.holdersMade, 2);
  ASSERT_NE(s.holder, first);
  EXPECT_EQ(first->GetListener(), nullptr);
  // The one reference left is the one the test took above. A higher count would mean that the
  // session still holds the old holder, a lower one that it released it twice.
  EXPECT_EQ(first->RefCount(), 1) << "the session let go of the old holder";
  EXPECT_EQ(s.holder->GetListener(), static_cast<nwResponseListener*>(&s));
  EXPECT_EQ(s.holder->RefCount(), 1);
  EXPECT_EQ(s.holder->GetInfo()->challenge.kind, uint32_t(NW_AUTH_BASIC));
  // The challenge data is moved, not copied: the new description has the same pointer and the old
  // one has null. If both kept it, both would regard it as theirs when they are cleared.
  EXPECT_EQ(s.holder->GetInfo()->challenge.data, static_cast<void*>(carried));
  EXPECT_EQ(first->GetInfo()->challenge.data, nullptr);
  first->Release();
  // The final response then ends the exchange as usual.
  Respond(200, "Content-Length: 2\r\n");
  // Uses the second holder on the same session and transaction, so the delivered text also shows
  // that nothing of the interim response got into the body.
  Feed(s, "ok", 2, 2);
  s.OnComplete(2);
  EXPECT_EQ(s.connectStage, 10u);
  EXPECT_EQ(s.releases, std::vector<uint8_t>{0});
  EXPECT_EQ(T().delivered, "ok");
}

// ---------------------------------------------------------- redirects

TEST_F(SessionResponse, A302WithoutExpiryIsStoredOnlyWhenTheSettingAllowsIt) {
  struct Case {
    const char* setting;  // null: the key is empty (unreadable)
    const char* extra;
    bool stored;
  } cases[] = {
      {nullptr, "", false},
      {"false", "", false},
      {"true", "", true},
      {"false", "Expires: Fri, 31 Dec 2099 23:59:59 GMT\r\nPragma: no-cache\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.setting ? c.setting : "empty") << " " << c.extra);
    if (!c.setting) {
      rp::WriteHttpSetting("REDIRECTION_DEFAULT_CACHABLE", CFG_TYPE_STRING, "", 1);
    } else {
      rp::SetBool("REDIRECTION_DEFAULT_CACHABLE", std::string(c.setting) == "true");
    }
    FakeCacheEntry& entry = NewEntry();
    TestSession& s = Fresh();
    s.cacheEntry = &entry;
    Respond(302, std::string("Location: http://www.site.example/next.html\r\nContent-Length: 5\r\n") + c.extra);
    EXPECT_EQ(s.responseFlags, NW_RF_ENDS_EXCHANGE | NW_RF_REDIRECT);
    EXPECT_EQ(s.lastStatus, 302);
    EXPECT_EQ(s.state, NW_HTTP_NONE);
    EXPECT_TRUE(T().notified.empty()) << "no tail for a followed redirect";
    if (c.stored) {
      EXPECT_EQ(entry.fills, 1);
      // What is stored for a redirect is its target URL, not the body the server sent. The media
      // code 0x8001 marks the entry as such a link.
      EXPECT_EQ(entry.body, "http://www.site.example/next.html");
      EXPECT_EQ(I().mediaCode, 0x8001u);
      // For the fill the length is that of the URL text. The response's own 5 has to be back
      // afterwards, because the body that follows is still read by it.
      EXPECT_EQ(I().contentLength, 5) << "the length is given back after the fill";
      // With an Expires header the stored expiry is exactly the parsed one. Without it the entry
      // expires at the current time, and five seconds of tolerance allow for a slow run.
      if (I().expiry) {
        EXPECT_EQ(entry.filledExpiry, I().expiry);
      } else {
        EXPECT_NEAR(double(entry.filledExpiry), double(rp::Now()), 5.0);
      }
    } else {
      EXPECT_EQ(entry.fills, 0);
      EXPECT_EQ(entry.writes, 0);
      // Refusing to store is not just a missing fill: the flag keeps later steps from writing the
      // redirect's body into the entry.
      EXPECT_TRUE(I().flags & NW_INFO_NO_CACHE);
    }
    // The store belongs to the fixture, so it is taken away from the session before the session is
    // replaced or destroyed.
    s.cacheEntry = nullptr;
  }
  // The unreadable key was written back as false.
  fwRef store;
  ASSERT_TRUE(fw_CreateInstance(&store, CLSID_SETTINGS_STORE));
  rp::WriteHttpSetting("REDIRECTION_DEFAULT_CACHABLE", CFG_TYPE_STRING, "", 1);
  Fresh();
  Respond(302, "Location: http://www.site.example/next.html\r\n");
  mwSettingsEntry* e = nullptr;
  ASSERT_TRUE(fw_Succeeded(store.As<ISettingsStore>()->Find("HTTP_SETTING", "REDIRECTION_DEFAULT_CACHABLE", &e)));
  // Starts at a value that is neither true nor false, so the check below passes only if the read
  // really delivered a byte.
  uint8_t value = 7;
  uint32_t size = 1;
  ASSERT_TRUE(fw_Succeeded(store.As<ISettingsStore>()->Read(e, CFG_TYPE_BOOL, &value, &size)));
  EXPECT_EQ(value, 0);
}

TEST_F(SessionResponse, A200WithALocationStoresItsBodyThereOnlyOnTheSameSite) {
  UseRealStorage();  // a stored body needs the storage's size limit
  struct Case {
    const char* header;
    // Scheme, host and port must all match the request URL. Case in the host does not count and
    // port 80 equals no port, but https, port 8080 or another host keep the body under the request
    // URL.
    const char* location;  // null: the body stays under the request URL
  } cases[] = {
      {"Location: http://www.site.example/b.html", "http://www.site.example/b.html"},
      {"Location: http://WWW.Site.Example:80/b.html", "http://WWW.Site.Example:80/b.html"},
      {"Content-Location: http://www.site.example/c.html", "http://www.site.example/c.html"},
      {"Location: http://other.example/b.html", nullptr},
      {"Location: https://www.site.example/b.html", nullptr},
      {"Location: http://www.site.example:8080/b.html", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    FakeCacheEntry& entry = NewEntry();
    FakeCacheEntry& second = NewEntry();
    // Clears the calls of the previous case. It has to come before next is set, because the
    // assignment resets next to null as well.
    cache_ = CacheRecord();
    cache_.next = &second;
    TestSession& s = Fresh();
    s.cacheEntry = &entry;
    s.groupId = 5;
    Respond(200, std::string(c.header) + "\r\nContent-Length: 5\r\nContent-Type: text/plain\r\n");
    if (c.location) {
      const std::string text = c.location;
      // The link for the request URL...
      ASSERT_GE(cache_.stores.size(), 1u);
      // The first fill is the link: a 302 record under the request URL that points to the
      // location. It is written and committed before the session switches to the second store.
      EXPECT_EQ(cache_.stores[0].mode, 1);
      EXPECT_EQ(cache_.stores[0].status, 302);
      EXPECT_EQ(cache_.stores[0].kind, 0x8001u);
      EXPECT_EQ(cache_.stores[0].contentLength, int32_t(text.size()));
      // The response's content type is taken out of the description for the link and put back
      // later; the link would otherwise be recorded as text/plain.
      EXPECT_FALSE(cache_.stores[0].hadContentType);
      EXPECT_EQ(entry.body, text);
      EXPECT_EQ(entry.commits, 1);
      // ...and a store for the location, which takes the body.
      EXPECT_EQ(cache_.created, std::vector<std::string>{text});
      EXPECT_EQ(s.cacheEntry, &second);
    } else {
      EXPECT_TRUE(cache_.created.empty());
      EXPECT_EQ(entry.commits, 0);
      EXPECT_EQ(s.cacheEntry, &entry);
    }
    // The description is the response's again.
    EXPECT_EQ(I().statusCode, 200);
    EXPECT_EQ(I().contentLength, 5);
    ASSERT_NE(I().contentType, nullptr);
    EXPECT_STREQ(I().contentType, "text/plain");
    ASSERT_FALSE(cache_.stores.empty());
    // The last fill is the one for the real body in both branches. With a location it is the
    // second fill, without one it is the only fill.
    EXPECT_EQ(cache_.stores.back().status, 200);
    EXPECT_EQ(cache_.stores.back().mode, 1);
    Feed(s, "hello", 5, 5);
    EXPECT_EQ((c.location ? second : entry).body, "hello");
    EXPECT_EQ(T().delivered, "hello");
    s.cacheEntry = nullptr;
  }
  // A store for the location that cannot be opened: error 7, the body goes
  // to the transaction only.
  FakeCacheEntry& entry = NewEntry();
  // Leaves next at null, so the factory returns no store for the location.
  cache_ = CacheRecord();
  TestSession& s = Fresh();
  s.cacheEntry = &entry;
  Respond(200, "Location: http://www.site.example/b.html\r\nContent-Length: 5\r\n");
  ASSERT_EQ(Reported(NW_HEV_ERROR).size(), 1u);
  EXPECT_EQ(Reported(NW_HEV_ERROR)[0], (Event{21, 0, NW_HTTP_NO_STATUS, 0, ""}));
  // The first store now holds the link. Keeping it attached would append the body to the location
  // text, so the session must end up with no store at all.
  EXPECT_EQ(s.cacheEntry, nullptr);
}

// ------------------------------------------------------ partial, 304

TEST_F(SessionResponse, APartialResponseContinuesOnlyTheStoredEntity) {
  struct Case {
    // Zero means that the total is not known, and the total in the range is then not compared.
    int32_t knownLength;   // the entry's content length
    // The range has to start exactly here. With 1000 bytes stored, the range 1000-4999 brings the
    // next 4000 and completes 5000; with 500 stored it would leave a gap.
    int32_t storedLength;  // the entry's body length
    const char* range;
    // The two failures are reported in different ways. A different total, 6000 against 5000, sends
    // an error event at once and leaves the state at none. A wrong start sets the state with 206
    // as its argument and sends no event here.
    enum { Continue, MismatchAtOnce, WrongStart } outcome;
  } cases[] = {
      {5000, 1000, "bytes 1000-4999/5000", Case::Continue},
      {0, 1000, "bytes 1000-4999/5000", Case::Continue},
      {5000, 1000, "bytes 1000-5999/6000", Case::MismatchAtOnce},
      {5000, 500, "bytes 1000-4999/5000", Case::WrongStart},
      {0, 0, "bytes 10-19/20", Case::WrongStart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    FakeCacheEntry& entry = NewEntry();
    entry.contentLength = c.knownLength;
    entry.storedLength = c.storedLength;
    cache_ = CacheRecord();
    TestSession& s = Fresh();
    s.cacheEntry = &entry;
    Respond(206, std::string("Content-Range: ") + c.range + "\r\nContent-Length: 4000\r\n");
    ASSERT_NE(I().contentRange, nullptr);
    switch (c.outcome) {
      case Case::Continue:
        EXPECT_EQ(s.state, NW_HTTP_NONE);
        ASSERT_EQ(cache_.stores.size(), 1u);
        // The entry is filled again with the head of the partial response; the bytes already
        // stored stay and the new ones follow.
        EXPECT_EQ(cache_.stores[0].mode, 1);
        EXPECT_NE(T().Find(NW_HEV_RESPONSE), nullptr);
        EXPECT_TRUE(s.releases.empty());
        break;
      case Case::MismatchAtOnce:
        ASSERT_EQ(Reported(NW_HEV_ERROR).size(), 1u);
        EXPECT_EQ(Reported(NW_HEV_ERROR)[0], (Event{21, 0, NW_HTTP_PARTIAL_MISMATCH, 206, ""}));
        EXPECT_EQ(s.state, NW_HTTP_NONE);
        EXPECT_EQ(s.releases, std::vector<uint8_t>{0});
        // The transaction must not hear of the response, since it would expect a body that cannot
        // be joined to the stored one.
        EXPECT_EQ(T().Find(NW_HEV_RESPONSE), nullptr);
        break;
      case Case::WrongStart:
        EXPECT_EQ(s.state, NW_HTTP_PARTIAL_MISMATCH);
        EXPECT_EQ(s.stateArg, 206);
        EXPECT_TRUE(Reported(NW_HEV_ERROR).empty());
        EXPECT_EQ(s.releases, std::vector<uint8_t>{0});
        break;
    }
    s.cacheEntry = nullptr;
  }
  // Without a store the partial response is taken as a plain one.
  TestSession& s = Fresh();
  // No stored length exists to compare with, so neither the start nor the total of the range is
  // checked.
  Respond(206, "Content-Range: bytes 0-9/20\r\nContent-Length: 10\r\n");
  EXPECT_EQ(s.state, NW_HTTP_NONE);
  EXPECT_EQ(s.lastStatus, 206);
  EXPECT_NE(T().Find(NW_HEV_RESPONSE), nullptr);
}

TEST_F(SessionResponse, NotModifiedServesTheStoredEntryOrEndsWith28) {
  struct Case {
    uint32_t expiry;
    const char* tag;
    uint32_t lastModified;
    int16_t storedStatus;
    // An entry can be served if it has at least one of an expiry, a tag or a modification time.
    // The first row has none of the three and is treated like a missing entry.
    bool usable;
  } cases[] = {
      {0, "", 0, 200, false},
      {2000000000u, "", 0, 200, true},
      {0, "abc", 0, 200, true},
      {0, "", 1000000u, 200, true},
      {0, "abc", 0, 301, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.expiry << " '" << c.tag << "' " << c.lastModified << " " << c.storedStatus);
    FakeCacheEntry& entry = NewEntry();
    entry.expiry = c.expiry;
    entry.tag = c.tag;
    entry.lastModified = c.lastModified;
    entry.status = c.storedStatus;
    entry.contentType = "image/png";
    entry.contentTypeCode = 0x301;
    entry.date = 1234;
    cache_ = CacheRecord();
    // Used by the 301 row only, where the session opens a store again. It is empty, so that lookup
    // ends without a further response.
    cache_.next = &NewEntry();
    TestSession& s = Fresh();
    s.cacheEntry = &entry;
    Respond(304, "Content-Disposition: attachment; filename=a.png\r\n");
    // A 304 has no body, so the connection is given back during head handling in both outcomes and
    // OnComplete is not needed.
    EXPECT_EQ(s.releases, std::vector<uint8_t>{0});
    if (!c.usable) {
      EXPECT_EQ(s.state, NW_HTTP_NOT_MODIFIED_NO_ENTRY);
      EXPECT_TRUE(T().notified.empty());
      EXPECT_TRUE(cache_.stores.empty());
    } else {
      EXPECT_EQ(s.state, NW_HTTP_NONE);
      EXPECT_EQ(I().mediaCode, 0x301u);
      ASSERT_EQ(T().sessionWords.size(), 1u);
      // The transaction gets the stored status in place of the 304, because it is about to read a
      // full body from the cache.
      EXPECT_EQ(T().sessionWords[0].second, 200u) << "answered as a 200";
      ASSERT_EQ(cache_.stores.size(), 1u);
      EXPECT_EQ(cache_.stores[0].mode, -1);
      std::vector<uint32_t> codes;
      for (const Event& e : T().notified) codes.push_back(e.code);
      // The order is part of the contract: the body file (7) is named before the file name (36)
      // and the content type (8), then come the expiry and date (9), and the response event (5)
      // closes the list.
      EXPECT_EQ(codes, (std::vector<uint32_t>{0, 7, 36, 8, 9, 5}));
      EXPECT_EQ(T().Find(7)->text, entry.bodyPath);
      // The file name comes from the 304's own head, while the content type and its code come from
      // the stored entry. The two sources are merged in one set of events.
      EXPECT_EQ(T().Find(36)->text, "a.png");
      EXPECT_EQ(T().Find(8)->text, "image/png");
      EXPECT_EQ(T().Find(8)->b, 0x301u);
      // The expiry reported is the renewed one.
      EXPECT_NE(cache_.stores[0].expiry, 0u);
      EXPECT_EQ(T().Find(9)->a, cache_.stores[0].expiry);
      EXPECT_EQ(T().Find(9)->b, 1234u);
      // This event keeps the status that was really received, unlike the session word above, so a
      // listener can tell a confirmed entry from a new download.
      EXPECT_EQ(T().Find(5)->b, 304u);
      if (c.storedStatus == 301) {
        // The cached redirect is looked up again: the entry is committed
        // and the request URL's entry opened anew (here empty: not served).
        EXPECT_EQ(entry.commits, 1);
        EXPECT_EQ(cache_.created, std::vector<std::string>{kRequestUrl});
        EXPECT_EQ(s.cacheEntry, cache_.next);
      } else {
        EXPECT_TRUE(cache_.created.empty());
      }
    }
    s.cacheEntry = nullptr;
  }
}

// ------------------------------------------------------- authentication

TEST_F(SessionResponse, AuthenticationRetriesOrAsksAndForgetsTheFailedCredentials) {
  // Puts a proxy into use. Without one a 407 would take the error path, which the end of this test
  // checks by setting the selector back to 0.
  config_->proxySelector = 1;
  ASSERT_TRUE(config_->firstProxy.SetHost("proxy.example", 8080));
  struct Case {
    uint16_t status;
    const char* challenge;
    // Negative means used up. The last row has a challenge that could be answered, yet it ends in
    // an error because the attempts are checked first.
    int8_t authRetries;
    // 1 stands for credentials of the server and 2 for those of the proxy. It stays 0 once the
    // attempts are used up, since nobody is asked again.
    int32_t authKind;
    bool retry;
    uint32_t errorCode;  // 0: none
    const char* forgotten;
    bool preauth = false;  // the retry goes on with the credentials given before
  } cases[] = {
      {401, "WWW-Authenticate: Basic realm=\"r\"", 3, 1, true, 0, "0 http://www.site.example/dir/page.html"},
      {403, "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\"", 3, 1, true, 0, "0 http://www.site.example/dir/page.html"},
      {401, "WWW-Authenticate: NTLM", 3, 1, true, 0, "0 http://www.site.example/dir/page.html"},
      // NTLM's second challenge (the server's token).
      {401, "WWW-Authenticate: NTLM TlRMTVNTUAACAAAA", 3, 1, true, 0, "0 http://www.site.example/dir/page.html", true},
      {407, "Proxy-Authenticate: Negotiate TlRMTVNTUAACAAAA", 3, 2, true, 0, "1 http://www.site.example/dir/page.html",
       true},
      {407, "Proxy-Authenticate: Basic realm=\"p\"", 3, 2, true, 0, "1 http://www.site.example/dir/page.html"},
      {401, "X-Nothing: 1", 3, 1, false, NW_HTTP_AUTH_REQUIRED, "0 http://www.site.example/dir/page.html"},
      {401, "WWW-Authenticate: Basic realm=\"r\"", -1, 0, false, NW_HTTP_AUTH_USED_UP,
       "0 http://www.site.example/dir/page.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.status << " " << c.challenge << " " << int(c.authRetries));
    cache_ = CacheRecord();
    // The configuration outlives the sessions, so without this a row that must leave the kind
    // alone would see the value of the row before it.
    config_->authKind = 0;
    TestSession& s = Fresh();
    s.authRetries = c.authRetries;
    // A marker: the authentication path has to leave it at 1, and the 200 played afterwards has to
    // clear it.
    s.connectFlags = 1;
    Respond(c.status, std::string(c.challenge) + "\r\nContent-Length: 3\r\n");
    EXPECT_EQ(config_->authKind, c.authKind);
    EXPECT_EQ((s.responseFlags & NW_RF_AUTH_RETRY) != 0, c.retry);
    // A challenge that carries a token continues an exchange already begun, so the retry keeps the
    // earlier credentials. A bare NTLM challenge starts one and does not set this flag.
    EXPECT_EQ((s.responseFlags & NW_RF_PREAUTH) != 0, c.preauth);
    const auto errors = Reported(NW_HEV_ERROR);
    if (c.errorCode) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], (Event{21, 0, c.errorCode, c.status, ""}));
    } else {
      EXPECT_TRUE(errors.empty());
    }
    EXPECT_EQ(cache_.forgotten, std::vector<std::string>{c.forgotten});
    EXPECT_EQ(s.connectFlags, 1) << "the authentication path keeps the connect flags";
    // Any other response resets the attempts and the flags.
    s.responseFlags = 0;
    Respond(200, "Content-Length: 3\r\n");
    // Attempts return to 3 whatever was left, even from -1 in the last row.
    EXPECT_EQ(s.authRetries, 3);
    EXPECT_EQ(s.connectFlags, 0);
  }
  // The proxy's answer to CONNECT once the attempts are used up: the
  // exchange ends with state 30 and its page is neither delivered nor
  // stored.
  {
    TestSession& s = Fresh();
    s.authRetries = -1;
    // This stage is what separates the case from the last row above: the same used-up attempts now
    // set a state instead of sending an error event.
    s.tunnelStage = NW_TUNNEL_ANSWER_READ;
    Respond(407, "Proxy-Authenticate: Basic realm=\"p\"\r\nContent-Length: 3\r\n");
    EXPECT_EQ(s.state, NW_HTTP_AUTH_USED_UP);
    EXPECT_EQ(s.stateArg, 407);
    EXPECT_EQ(s.retriesLeft, -1);
    EXPECT_EQ(s.responseFlags, NW_RF_ENDS_EXCHANGE);
    EXPECT_TRUE(Reported(NW_HEV_ERROR).empty()) << "reported once, as the exchange ends";
  }
  // A proxy challenge without a proxy in use is an error status.
  config_->proxySelector = 0;
  TestSession& s = Fresh();
  Respond(407, "Proxy-Authenticate: Basic realm=\"p\"\r\n");
  EXPECT_EQ(s.state, NW_HTTP_ERROR_STATUS);
  EXPECT_EQ(s.stateArg, 407);
  // The challenge in the head is ignored here. A retry would have no proxy to send the credentials
  // to.
  EXPECT_EQ(s.responseFlags & NW_RF_AUTH_RETRY, 0);
}

// ------------------------------------------------------------- the tail

TEST_F(SessionResponse, TheTailReportsTheStoredEntryAndContent) {
  FakeCacheEntry& entry = NewEntry();
  entry.date = 77;
  entry.lastModified = 88;
  TestSession& s = Fresh();
  s.cacheEntry = &entry;
  s.retriesLeft = 2;
  Respond(200,
          "Content-Type: text/plain\r\nContent-Length: 4\r\n"
          "Content-Disposition: attachment; filename=f.txt\r\n");
  std::vector<uint32_t> codes;
  for (const Event& e : T().notified) codes.push_back(e.code);
  // A new download reports the expiry and date (9) ahead of the file name and content type, unlike
  // the 304 path, where they come after. The response event is last in both.
  EXPECT_EQ(codes, (std::vector<uint32_t>{7, 9, 36, 8, 5}));
  EXPECT_EQ(T().Find(7)->text, entry.bodyPath);
  // The head gives no lifetime, so the reported expiry is 0 although the fill recorded below
  // carries one.
  EXPECT_EQ(T().Find(9)->a, 0u);
  EXPECT_EQ(T().Find(9)->b, 77u);
  EXPECT_EQ(T().Find(9)->c, 88u);
  EXPECT_EQ(T().Find(36)->text, "f.txt");
  EXPECT_EQ(T().Find(8)->text, "text/plain");
  EXPECT_EQ(s.contentRefused, 0);
  ASSERT_EQ(cache_.stores.size(), 1u);
  EXPECT_EQ(cache_.stores[0].mode, 1);
  // A refresh is reported with its seconds.
  I().refreshDelay = 5;
  I().refreshUrl.Parse("http://www.site.example/again.html");
  s.OnHeaders();
  const auto refresh = Reported(NW_HEV_REFRESH);
  ASSERT_EQ(refresh.size(), 1u);
  EXPECT_EQ(refresh[0].b, 5u);
  // Kind 0x107 uses up the retries.
  I().mediaCode = 0x107;
  s.OnHeaders();
  EXPECT_EQ(s.retriesLeft, 0);
  // An error status is stored expiring at once (expiry 1).
  cache_ = CacheRecord();
  Respond(404, "Content-Length: 4\r\n");
  ASSERT_EQ(cache_.stores.size(), 1u);
  // The value 1 is deliberate: it lies in the past, so the entry is stale at once, but it is not
  // 0, which the stores treat as no lifetime given.
  EXPECT_EQ(cache_.stores[0].expiry, 1u);
  // A multipart response reports no store events.
  Fresh().cacheEntry = &entry;
  Respond(200, "Content-Type: multipart/related; boundary=B\r\nContent-Length: 40\r\n");
  EXPECT_EQ(T().Find(7), nullptr);
  EXPECT_EQ(T().Find(8), nullptr);
  EXPECT_NE(T().Find(5), nullptr);
  S().cacheEntry = nullptr;
}

TEST_F(SessionResponse, RefusedContentIsNotWrittenToTheStore) {
  UseRealStorage();  // a stored body needs the storage's size limit
  // The transaction may turn the content down at the content type event (8) or at the response
  // event (5). Either refusal has to keep the body out of the store.
  for (uint32_t refused : {8u, 5u}) {
    SCOPED_TRACE(refused);
    FakeCacheEntry& entry = NewEntry();
    TestSession& s = Fresh();
    s.cacheEntry = &entry;
    // Has to be set after Fresh, which makes a new transaction, and before Respond, which sends
    // the events.
    T().refusals = {refused};
    Respond(200, "Content-Length: 6\r\n");
    EXPECT_EQ(s.contentRefused, 1);
    Feed(s, "abcdef", 6, 6);
    EXPECT_EQ(entry.writes, 0);
    EXPECT_EQ(T().delivered, "abcdef") << "the transaction still gets the bytes";
    s.cacheEntry = nullptr;
  }
}

TEST_F(SessionResponse, HeadOnlyAndEmptyResponsesCompleteAtOnce) {
  // HEAD (mode 11): complete with the status.
  TestSession& s = Fresh();
  s.cacheMode = 11;
  Respond(200, "Content-Length: 100\r\n");
  // The declared 100 bytes will not come for this mode, so waiting for them would block the
  // exchange. It completes on the head alone.
  EXPECT_EQ(s.state, NW_HTTP_COMPLETE);
  EXPECT_EQ(s.stateArg, 200);
  EXPECT_EQ(s.releases, std::vector<uint8_t>{0});
  // A direct one hands the end to the derived session.
  TestSession& d = Fresh();
  d.cacheMode = 11;
  d.SetDirect();
  Respond(200, "Content-Length: 100\r\n");
  // In direct delivery the derived session decides what happens to the connection, so the response
  // is handed to it and no release is made here.
  EXPECT_EQ(d.responsesDone, 1);
  EXPECT_TRUE(d.releases.empty());
  // A 200 with an empty body: content and head, the connection kept.
  TestSession& e = Fresh();
  Respond(200, "Content-Length: 0\r\nContent-Type: text/css\r\n");
  std::vector<uint32_t> codes;
  for (const Event& ev : T().notified) codes.push_back(ev.code);
  EXPECT_EQ(codes, (std::vector<uint32_t>{8, 5}));
  EXPECT_EQ(T().Find(8)->text, "text/css");
  EXPECT_EQ(e.releases, std::vector<uint8_t>{0});
  // With no body to come the response operation is not started, but the two events still tell the
  // transaction the type and the status.
  EXPECT_TRUE(T().sessionWords.empty());
}

TEST_F(SessionResponse, GroupStampRawHeadAndRequestUrl) {
  TestSession& s = Fresh();
  // Parses without handling, so that the group fields can be set in between; Respond would already
  // have handled the head.
  Head(200, "Content-Length: 1\r\n");
  I().flags |= NW_INFO_ETERNITY;
  I().cacheGroup = "news";
  I().eternity = 4242;
  s.groupId = 9;
  s.OnHeaders();
  ASSERT_EQ(cache_.stamps.size(), 1u);
  EXPECT_EQ(cache_.stamps[0].first, "news");
  EXPECT_EQ(cache_.stamps[0].second, 4242);
  EXPECT_EQ(s.groupId, 0u) << "a response clears the group";
  EXPECT_EQ(s.derivedBytes[0], 0);
  EXPECT_EQ(s.derivedBytes[1], 1);
  s.OnRawHeaders("HTTP/1.1 200 OK\r\nServer: x\r\n");
  ASSERT_NE(config_->headers.RawText(), nullptr);
  EXPECT_STREQ(config_->headers.RawText(), "HTTP/1.1 200 OK\r\nServer: x\r\n");
  nwUrl target;
  target.Parse("http://elsewhere.example/");
  s.GetRequestUrl(&target);
  // Compares records, not texts: the target lets go of its own URL and shares the session's. The
  // second call must leave that sharing as it is.
  EXPECT_EQ(target.Record(), s.url.Record());
  s.GetRequestUrl(&target);  // already shared: nothing changes
  EXPECT_EQ(target.Record(), s.url.Record());
  // The listener's destructor is the session's.
  const int32_t before = config_->RefCount();
  nwResponseListener* listener = new TestSession(config_, services_);
  // The new session takes one reference on the configuration. Its return after the delete proves
  // that deleting through the listener type runs the session's destructor.
  EXPECT_EQ(config_->RefCount(), before + 1);
  delete listener;
  EXPECT_EQ(config_->RefCount(), before);
}

// ------------------------------------------------------------- the body

TEST_F(SessionResponse, EachPieceReachesTheTransactionInABlockOfItsOwnLength) {
  UseRealStorage();  // a stored body needs the storage's size limit
  // Covers one byte, a large block, an odd length and a piece that is itself a zero byte. The last
  // one would vanish if lengths were taken from the text instead of the count.
  const std::vector<std::string> pieces = {"a", std::string(4096, 'x'), "tail7..", std::string(1, '\0')};
  for (int direct : {0, 1}) {
    SCOPED_TRACE(direct);
    FakeCacheEntry& entry = NewEntry();
    TestSession& s = Fresh();
    s.cacheEntry = &entry;
    if (direct) s.SetDirect();
    Respond(200, "Content-Length: 9000\r\n");
    std::string all;
    for (const std::string& p : pieces) {
      all += p;
      // The running totals are 1, 4097, 4104 and 4105, all below the declared 9000, so no piece is
      // handled as the last one.
      Feed(s, p, int32_t(all.size()), 9000);
    }
    EXPECT_TRUE(T().zeroEnded) << "a zero byte behind every piece";
    std::vector<int32_t> lengths;
    for (const std::string& p : pieces) lengths.push_back(int32_t(p.size()));
    // The pieces must arrive with the same sizes, neither joined nor split, in addition to having
    // the right bytes.
    EXPECT_EQ(T().pieces, lengths);
    EXPECT_EQ(T().delivered, all);
    EXPECT_EQ(entry.body, all);
    s.cacheEntry = nullptr;
  }
}

TEST_F(SessionResponse, ProgressCountsBodyBytesOfTheConnection) {
  struct Case {
    // Counts the head as well. With a head of 100 bytes, 1100 leaves 1000 body bytes before any
    // cap is applied.
    uint32_t receivedBytes;
    int32_t received;
    // A value of -1 means unknown and caps nothing. Otherwise it caps encoded bodies too:
    // min(1000, 800) gives 800 in the last row.
    int32_t expected;
    bool encoded;
    int32_t progress;
  } cases[] = {
      {1100, 2000, -1, false, 1000},  // bytes on the connection less the head
      {1100, 600, -1, false, 600},    // at most what the receiver counted
      {1100, 2000, 700, false, 700},  // at most the expected length
      {1100, 600, -1, true, 1000},    // an encoded body counts the connection
      {1100, 600, 800, true, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.received << " " << c.expected << " " << c.encoded);
    TestSession& s = Fresh();
    Respond(200, "");
    // Set after Respond, which resets the description. It must be in place before the first piece,
    // because the head's length is taken from this text.
    nwRequestInfo::SetText(&I().rawHeaders, std::string(100, 'h').c_str());
    if (c.encoded) I().flags |= NW_INFO_ENCODED;
    s.receivedBytes = c.receivedBytes;
    Feed(s, "abc", c.received, c.expected);
    const Event* e = T().Find(NW_HEV_PROGRESS);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(int32_t(e->a), c.progress);
    EXPECT_EQ(int32_t(e->b), c.received);
    EXPECT_EQ(int32_t(e->c), c.expected);
  }
}

// The head's length is measured once an exchange: a later response on
// the same session, with a head of another length, counts its own.
TEST_F(SessionResponse, ProgressCountsTheHeadOfEachResponse) {
  TestSession& s = Fresh();
  // The heads first shrink and then grow, so a length kept from an earlier response would show as
  // a wrong count in either direction.
  for (size_t head : {100u, 40u, 70u}) {
    SCOPED_TRACE(head);
    Respond(200, "");
    nwRequestInfo::SetText(&I().rawHeaders, std::string(head, 'h').c_str());
    for (uint32_t bytes : {1100u, 1500u}) {
      s.receivedBytes = bytes;
      // Removes earlier progress events so that Find can only return the one for this piece.
      T().notified.clear();
      Feed(s, "abc", 5000, -1);
      const Event* e = T().Find(NW_HEV_PROGRESS);
      ASSERT_NE(e, nullptr);
      // For the head of 40 the two pieces give 1060 and 1460. The receiver's count of 5000 is set
      // high enough not to cap either of them.
      EXPECT_EQ(int32_t(e->a), int32_t(bytes - head));
    }
  }
}

TEST_F(SessionResponse, AStoreThatCannotBeWrittenEndsTheExchangeWithoutRetry) {
  UseRealStorage();  // a stored body needs the storage's size limit
  FakeCacheEntry& entry = NewEntry();
  // The store accepts the write call but reports zero bytes written, which the session takes as a
  // failed store.
  entry.writeAnswer = 0;
  TestSession& s = Fresh();
  s.cacheEntry = &entry;
  s.receivedBytes = 50;
  Respond(200, "Content-Length: 3\r\n");
  Feed(s, "abc", 3, 3);
  // A negative count rules out a repeat of the request: the store would fail again for the same
  // reason.
  EXPECT_EQ(s.retriesLeft, -1);
  EXPECT_EQ(s.state, NW_HTTP_CACHE_ENTRY_FAILED);
  EXPECT_EQ(s.releases, std::vector<uint8_t>{1});
  s.cacheEntry = nullptr;
}

TEST_F(SessionResponse, TheBodyLimitIsFourFifthsOfTheStoragesAnswer) {
  UseRealStorage();
  const char* path = "wps://cache/SAVEFILE0/0/1";
  const int32_t capacity = StorageInfo(path, 10);
  ASSERT_GT(capacity, 0);
  struct Case {
    const char* answer;  // the storage's size limit (kind 11)
    // Computed in whole numbers as (answer / 10) * 8, so the division loses the last digit: 15
    // gives 1 * 8 = 8, not 12. An answer below 10 gives 0, and the capacity is used in the same
    // formula.
    int32_t limit;
  } cases[] = {
      {"1000", 800},
      {"15", 8},
      {"9", (capacity / 10) * 8},  // 0: the capacity (kind 10) is asked
      {"0", (capacity / 10) * 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ASSERT_TRUE(fw_Succeeded(g_storage->SetInfo(path, 11, nullptr, c.answer)));
    FakeCacheEntry& entry = NewEntry();
    entry.bodyPath = path;
    TestSession& s = Fresh();
    s.cacheEntry = &entry;
    Respond(200, "");
    // The limit is checked after a first piece has been fed, with no declared length, so a body of
    // one byte passes even the smallest limit in the table.
    Feed(s, "x", 1, -1);
    EXPECT_EQ(s.maxEntrySize, c.limit);
    EXPECT_EQ(s.tooLarge, 0);
    s.cacheEntry = nullptr;
  }
  // A body of 1000 bytes against an answer of 1000 ends with state 31.
  ASSERT_TRUE(fw_Succeeded(g_storage->SetInfo(path, 11, nullptr, "1000")));
  FakeCacheEntry& entry = NewEntry();
  entry.bodyPath = path;
  TestSession& s = Fresh();
  s.cacheEntry = &entry;
  ObserveAll();
  Respond(200, "Content-Length: 1000\r\n");
  // Drops what the head told the observers, so the check at the end sees just the calls caused by
  // the body piece.
  Seen().clear();
  // The 500 bytes would fit under the limit of 800. The declared 1000 does not, so the exchange
  // ends before anything is written.
  Feed(s, std::string(500, 'a'), 500, 1000);
  EXPECT_EQ(s.tooLarge, 1);
  EXPECT_EQ(s.state, NW_HTTP_TOO_LARGE);
  EXPECT_EQ(s.retriesLeft, -1);
  EXPECT_EQ(s.releases, std::vector<uint8_t>{1});
  EXPECT_EQ(entry.writes, 0) << "nothing beyond the limit is stored";
  EXPECT_FALSE(Seen().empty()) << "state 31 tells the observers";
  s.cacheEntry = nullptr;
}

TEST_F(SessionResponse, ABodyJustUnderTheStoragesOwnBudgetIsStoredWhole) {
  UseRealStorage();
  const char* path = "wps://cache/SAVEFILE0/0/2";
  const int32_t budget = StorageInfo(path, 11);  // as the storage computes it
  ASSERT_GT(budget, 0);
  const int32_t limit = (budget / 10) * 8;
  // The limit itself is still allowed and one byte more is not, which pins down the comparison.
  for (int32_t total : {limit, limit + 1}) {
    SCOPED_TRACE(total);
    FakeCacheEntry& entry = NewEntry();
    entry.bodyPath = path;
    TestSession& s = Fresh();
    s.cacheEntry = &entry;
    Respond(200, "");  // no declared length: the received count decides
    const std::string chunk(8192, 'z');
    int32_t received = 0;
    // Stops as soon as the session gives up, since the test must not feed an exchange that has
    // ended.
    while (received < total && !s.tooLarge) {
      const int32_t n = std::min<int32_t>(int32_t(chunk.size()), total - received);
      // The total is raised before the piece is fed, because the session expects a count that
      // includes the piece it is given.
      received += n;
      Feed(s, chunk.substr(0, size_t(n)), received, -1);
    }
    if (total == limit) {
      EXPECT_EQ(s.tooLarge, 0);
      EXPECT_EQ(s.state, NW_HTTP_NONE);
      EXPECT_EQ(int32_t(entry.body.size()), limit);
      EXPECT_EQ(int32_t(T().delivered.size()), limit);
    } else {
      EXPECT_EQ(s.tooLarge, 1);
      EXPECT_EQ(s.state, NW_HTTP_TOO_LARGE);
      // The piece that crosses the limit is not written. What was stored before it stays in the
      // entry, hence less than the total and not zero.
      EXPECT_LT(int32_t(entry.body.size()), total);
    }
    s.cacheEntry = nullptr;
  }
  // A declared length above the limit ends the exchange on the first piece.
  FakeCacheEntry& entry = NewEntry();
  entry.bodyPath = path;
  TestSession& s = Fresh();
  s.cacheEntry = &entry;
  Respond(200, "Content-Length: " + std::to_string(limit + 1) + "\r\n");
  // Five bytes are far below the limit, so the declared length alone must end the exchange.
  Feed(s, "first", 5, limit + 1);
  EXPECT_EQ(s.state, NW_HTTP_TOO_LARGE);
  s.cacheEntry = nullptr;
}

TEST_F(SessionResponse, WithoutStorageAStoredBodyPieceIsDropped) {
  nw_Context().schedulerControl = &scheduler_;  // with no storage
  FakeCacheEntry& entry = NewEntry();
  TestSession& s = Fresh();
  s.cacheEntry = &entry;
  Respond(200, "Content-Length: 3\r\n");
  Feed(s, "abc", 3, 3);
  EXPECT_EQ(entry.writes, 0);
  // The piece is lost for the transaction too, not just for the store: without a limit the session
  // stops before it delivers anything.
  EXPECT_TRUE(T().delivered.empty());
  s.cacheEntry = nullptr;
  // Without a store there is no limit to ask for.
  Fresh();
  Respond(200, "Content-Length: 3\r\n");
  Feed(S(), "abc", 3, 3);
  EXPECT_EQ(T().delivered, "abc");
}

// --------------------------------------------------------- completion

TEST_F(SessionResponse, CompletionConfirmsTheProxyInUse) {
  nwProxySettings* proxies = nw_Context().ProxySettings();
  ASSERT_NE(proxies, nullptr);
  struct Case {
    // Kinds 1 and 2 each have their own selection word. Completion turns 1 into 2 and 3 into 4;
    // the values 0, 2 and 4 stay, so a second completion changes nothing.
    int32_t kind;
    int32_t before;
    int32_t after;
  } cases[] = {
      {1, 0, 0}, {1, 1, 2}, {1, 2, 2}, {1, 3, 4}, {1, 4, 4},
      {2, 1, 2}, {2, 3, 4}, {2, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.before);
    proxies->SetSelection(c.kind, c.before);
    config_->connectionKind = c.kind;
    TestSession& s = Fresh();
    Respond(200, "Content-Length: 1\r\n");
    s.OnComplete(1);
    EXPECT_EQ(proxies->Selection(c.kind), c.after);
  }
  // Other kinds leave both words alone.
  proxies->SetSelection(1, 1);
  // Both words get values that a confirmation would change, so a wrong kind would show in either
  // of them.
  proxies->SetSelection(2, 3);
  config_->connectionKind = 3;
  Fresh().OnComplete(1);
  EXPECT_EQ(proxies->Selection(1), 1);
  EXPECT_EQ(proxies->Selection(2), 3);
}

TEST_F(SessionResponse, CompletionFixesTheStoredLengthAndGivesTheConnectionBack) {
  struct Case {
    const char* head;
    uint16_t recordFlags;
    // The declared 5000 stands when the head gives a usable length. A chunked body has none, and
    // for gzip it counts encoded bytes, so the 3000 bytes in the store are taken instead.
    int32_t finalLength;
  } cases[] = {
      {"Content-Length: 5000\r\n", 0, 5000},
      {"Transfer-Encoding: chunked\r\n", 0, 3000},
      {"Content-Encoding: gzip\r\nContent-Length: 5000\r\n", 0, 3000},
      {"Content-Length: 5000\r\n", 2, 1},  // a fixed length stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    FakeCacheEntry& entry = NewEntry();
    entry.contentLength = 5000;
    entry.storedLength = 3000;
    entry.recordFlags = c.recordFlags;
    TestSession& s = Fresh();
    s.cacheEntry = &entry;
    Respond(200, c.head);
    // Set after the head, whose fill could have changed it. The value 1 is neither the declared
    // 5000 nor the stored 3000, so any rewriting on completion would show.
    if (c.recordFlags) entry.contentLength = 1;
    T().notified.clear();
    s.OnComplete(3000);
    EXPECT_EQ(entry.contentLength, c.finalLength);
    EXPECT_EQ(s.connectStage, 10u);
    EXPECT_EQ(s.releases, std::vector<uint8_t>{0});
    const Event* e = T().Find(NW_HEV_PROGRESS);
    ASSERT_NE(e, nullptr);
    // Completion sends a last progress event with the received count in all three places, so a
    // display reaches its end even where the declared length was larger.
    EXPECT_EQ(e->a, 3000u);
    EXPECT_EQ(e->b, 3000u);
    EXPECT_EQ(e->c, 3000u);
    s.cacheEntry = nullptr;
  }
  // Directly delivered: the derived session ends the response when bytes
  // came (or for CONNECT); an empty one gives the connection back.
  struct Direct {
    uint32_t mode;
    int32_t received;
    int done;
  } direct[] = {{4, 10, 1}, {4, 0, 0}, {12, 0, 1}};
  for (const Direct& d : direct) {
    SCOPED_TRACE(testing::Message() << d.mode << " " << d.received);
    TestSession& s = Fresh();
    s.cacheMode = d.mode;
    s.SetDirect();
    s.OnComplete(d.received);
    // A direct response ends in exactly one way: either the derived session is told or the
    // connection is released here, never both.
    EXPECT_EQ(s.responsesDone, d.done);
    EXPECT_EQ(s.releases.size(), d.done ? 0u : 1u);
  }
}

TEST_F(SessionResponse, ParseErrorsEndTheExchangeByTheirCode) {
  struct Case {
    // Code 1 depends on the delivery. Otherwise the request is repeated as HTTP/1.0; in direct
    // delivery the exchange ends with a state of its own. Codes 4 and -1 are ignored.
    int32_t code;
    int direct;
    int32_t state;
    uint8_t flags;
    // Stays 11 unless the request is repeated; 10 then makes the repeat an HTTP/1.0 request, which
    // does not get a chunked answer.
    uint8_t version;
    size_t releases;
  } cases[] = {
      {0, 0, NW_HTTP_PARSE_ERROR_0, 0, 11, 1},
      {1, 1, NW_HTTP_DIRECT_UNREADABLE, NW_RF_ENDS_EXCHANGE, 11, 1},
      {1, 0, NW_HTTP_NONE, NW_RF_RETRY_BROKEN | NW_RF_ENDS_EXCHANGE, 10, 1},
      {2, 0, NW_HTTP_NONE, 0, 11, 1},
      {3, 0, NW_HTTP_PARSE_ERROR_3, 0, 11, 1},
      {4, 0, NW_HTTP_NONE, 0, 11, 0},
      {-1, 0, NW_HTTP_NONE, 0, 11, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " direct " << c.direct);
    TestSession& s = Fresh();
    if (c.direct) s.SetDirect();
    s.OnParseError(c.code);
    EXPECT_EQ(s.state, c.state);
    EXPECT_EQ(s.responseFlags, c.flags);
    EXPECT_EQ(s.httpVersion, c.version);
    ASSERT_EQ(s.releases.size(), c.releases);
    if (c.releases) {
      // The argument 1 marks the connection as not reusable: after a parse error the position in
      // the stream is unknown, so a next response could not be found reliably.
      EXPECT_EQ(s.releases[0], 1);
    }
  }
}

// -------------------------------------------- content-type handler parts

struct PartCalls {
  int created = 0;
  std::vector<std::string> opened, marked, started, written;
  // What the open callback returns; AddPart is expected to pass a refusal on as 0.
  int32_t openAnswer = 1;
  bool listed = false;
};
// The callbacks below have no captures and find their record here. It points to a local of the
// test and is cleared at its end.
PartCalls* g_parts = nullptr;

TEST_F(SessionResponse, PartsGoToTheContentTypeHandlerList) {
  PartCalls calls;
  g_parts = &calls;
  nwtest::SessionFake& l = services_;
  l.mimeCreate = [](nwHttpSession*) {
    ++g_parts->created;
    // A made-up non-null address that stands for the list. The callbacks ignore it, so it must not
    // reach code that would read through it.
    return reinterpret_cast<nwMimeSessionList*>(uintptr_t(0x80));
  };
  l.mimeOpen = [](nwMimeSessionList*, nwUrl* u, const char* type) {
    const char* text = u->GetText();
    g_parts->opened.push_back(std::string(text ? text : "") + " " + (type ? type : ""));
    if (text) u->Record()->CountDownUse();
    return g_parts->openAnswer;
  };
  l.mimeFindByUrl = [](nwMimeSessionList*, const char*) { return int32_t(g_parts->listed ? 1 : 0); };
  l.mimeMarkFirst = [](nwMimeSessionList*, const char* u) { g_parts->marked.push_back(u); };
  l.mimeStart = [](nwMimeSessionList*, const char* u, int32_t only) {
    g_parts->started.push_back(std::string(u) + " " + std::to_string(only));
  };
  l.mimeWrite = [](nwMimeSessionList*, const char* u, const uint8_t* d, int32_t n) {
    g_parts->written.push_back(std::string(u) + " " + std::string(reinterpret_cast<const char*>(d), size_t(n)));
    // Returns the full length, which tells the session that the handler took all bytes.
    return n;
  };
  // Nothing was allocated for the list, so destroying it must do nothing.
  l.mimeDestroy = [](nwMimeSessionList*) {};
  l.mimeClearOwner = [](nwMimeSessionList*) {};

  TestSession& s = Fresh();
  nwUrl part;
  part.Parse("http://www.site.example/p.bin");
  // The configuration's switch off: no list.
  config_->partsEnabled = 0;
  EXPECT_EQ(s.AddPart(&part, "application/x-p"), 0);
  EXPECT_EQ(calls.created, 0);
  config_->partsEnabled = 1;
  EXPECT_EQ(s.AddPart(&part, "application/x-p"), 1);
  calls.openAnswer = 0;
  EXPECT_EQ(s.AddPart(&part, "application/x-q"), 0);
  // The list is made on first use and kept after a refused part, so the second AddPart finds the
  // one from the first.
  EXPECT_EQ(calls.created, 1) << "one list for the session";
  EXPECT_EQ(calls.opened, (std::vector<std::string>{"http://www.site.example/p.bin application/x-p",
                                                    "http://www.site.example/p.bin application/x-q"}));
  // Only a listed URL is marked.
  s.MarkMainPart(&part);
  EXPECT_TRUE(calls.marked.empty());
  calls.listed = true;
  s.MarkMainPart(&part);
  EXPECT_EQ(calls.marked, std::vector<std::string>{"http://www.site.example/p.bin"});
  // The request URL is served by a handler: the body feeds it, once
  // announced with event 25, and completion starts it.
  Respond(200, "Content-Length: 4\r\n");
  Feed(s, "data", 4, 4);
  s.OnComplete(4);
  EXPECT_EQ(calls.written, std::vector<std::string>{std::string(kRequestUrl) + " data"});
  EXPECT_EQ(calls.started, std::vector<std::string>{std::string(kRequestUrl) + " 0"});
  EXPECT_EQ(Reported(NW_HEV_PART).size(), 1u);
  // While a handler takes the body no progress event is sent for the pieces. The first one found
  // is therefore that of OnComplete, with the total of 4.
  EXPECT_EQ(T().Find(NW_HEV_PROGRESS)->b, 4u) << "only completion counts a handler's bytes";
  // Takes the made-up list away before TearDown destroys the session, so the destructor has no
  // list to deal with.
  s.mimeSessions = nullptr;
  g_parts = nullptr;
}

}  // namespace

// ------------------------------------ through the holder and its receiver

namespace {

// Hands response bytes to the session's current holder in pieces of at
// most `piece` bytes, as the protocol handler does with what it reads.
void Receive(TestSession& s, const std::string& bytes, size_t piece) {
  for (size_t at = 0; at < bytes.size();) {
    const size_t n = std::min(piece, bytes.size() - at);
    std::string chunk = bytes.substr(at, n);
    size_t left = n;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(chunk.data());
    // The holder is read anew on each pass because an interim 100 replaces it in the middle of a
    // chunk. The bytes left over then have to go to the new holder, not to the one that took the
    // first part.
    while (left > 0 && s.holder) {
      const int32_t taken = s.holder->OnData(p, int32_t(left), -1);
      // A holder that takes nothing would keep this loop running forever. The rest of the chunk is
      // given up and the outer loop goes on with the next one.
      if (taken <= 0) break;
      p += taken;
      left -= size_t(taken);
    }
    at += n;
  }
}

TEST_F(SessionResponse, ResponsesThroughTheBodyReceiverReachTheTransaction) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string body;
    int32_t lastStatus;
  } cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world", "hello world", 200},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
       "hello world", 200},
      {"continue", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfinal", "final", 200},
  };
  for (const Case& c : cases) {
    // Pieces of 1 split every line end and chunk size, 7 cuts at odd places, and 4096 delivers
    // everything in one call. In the last case the 100 and the 200 arrive together, which tests
    // the change of holder inside a chunk.
    for (size_t piece : {size_t(1), size_t(7), size_t(4096)}) {
      SCOPED_TRACE(testing::Message() << c.name << " in pieces of " << piece);
      TestSession& s = Fresh();
      Receive(s, c.bytes, piece);
      EXPECT_EQ(T().delivered, c.body);
      EXPECT_TRUE(T().zeroEnded);
      EXPECT_EQ(s.lastStatus, c.lastStatus);
      EXPECT_EQ(s.connectStage, 10u);
      EXPECT_EQ(s.state, NW_HTTP_NONE);
      EXPECT_EQ(s.releases, std::vector<uint8_t>{0}) << "the connection is kept";
      ASSERT_NE(config_->headers.RawText(), nullptr) << "the raw head reached the configuration";
    }
  }
}

TEST_F(SessionResponse, AMalformedChunkIsRepeatedAsHttp10) {
  TestSession& s = Fresh();
  // "zz" is not a hexadecimal chunk size, so the receiver reports a parse error before any body
  // byte is delivered. The result is that of OnParseError with code 1 without direct delivery.
  Receive(s, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n", 4096);
  EXPECT_EQ(s.responseFlags, NW_RF_RETRY_BROKEN | NW_RF_ENDS_EXCHANGE);
  EXPECT_EQ(s.httpVersion, 10);
  ASSERT_FALSE(s.releases.empty());
  EXPECT_EQ(s.releases[0], 1);
  // Must be empty, since the request is sent again and bytes delivered now would appear twice.
  EXPECT_TRUE(T().delivered.empty());
}

}  // namespace
