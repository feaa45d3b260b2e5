// What the HTTP session tests share: a small session derived from the base
// (it records what it reports and supplies nothing else), a transaction of
// the tests that answers the request's texts and records its events, and
// an observer that keeps copies of the records it is handed.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "network/http/nwHttpSession.h"
#include "tests/network/http/context_fakes.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwObserverRegistry.h"
#include "network/http/nwSession.h"
#include "tests/common/net/engine_fixture.h"

namespace hsession {

struct Event {
  uint32_t code;
  uintptr_t a, b, c;
  std::string text;
  bool operator==(const Event& o) const { return code == o.code && a == o.a && b == o.b && c == o.c && text == o.text; }
};

// An event as the session reported it, in words: a location as (location,
// mark, status) with its fragment as the text, a question with its URL as
// the text, every other kind as the words its notice carries.
inline Event Reported(const nwSessionEvent& e) {
  const nwNoticeEvent n = e.Notice();
  Event out{n.code, n.p1, n.p2, n.p3, ""};
  if (e.kind == nwSessionEventKind::Location) {
    out.b = e.location.mark;
    out.c = uintptr_t(e.location.status);
    if (e.location.fragment) out.text = e.location.fragment;
  } else if (e.kind == nwSessionEventKind::AskSecure && e.text.text) {
    out.text = e.text.text;
  }
  return out;
}

// A session of the tests: what the other units of the session and the
// derived sessions supply is answered plainly, and reported events are
// kept. The exchange end (restarts, prompt answers, credentials, service
// requests) is the base's; starts, finishes and writable events are
// counted, and the answer to each reported event can be set.
class TestSession final : public nwHttpSession {
 public:
  TestSession(nwSessionConfig* config, nwSessionServices& services) : nwHttpSession(config, services) {}

  fwResult Start(const char*, nwTransactionBase* t) override {
    ++starts;
    transaction = t;
    return NW_FAIL;
  }
  fwResult Abort() override { return NW_OK; }
  void Finish(uint8_t) override {
    ++finishes;
    finished = 1;
  }
  void GetHostPort(const char** host, uint16_t* p) override {
    if (host) *host = probeHost;
    if (p) *p = probePort;
  }
  fwResult SendRequest() override { return NW_OK; }
  fwResult Receive() override { return NW_OK; }
  nwRequestInfoHolder* CreateHolder(nwBodyRecord* record) override {
    ++holdersMade;
    return nwRequestInfoHolder::Create(nw_BodyReceiverParts(), record);
  }
  fwResult ReportEvent(const nwSessionEvent& reported) override {
    // Texts of the location report are copied while they are valid.
    Event e = Reported(reported);
    const bool copied = e.code == NW_HEV_LOCATION && e.a;
    if (copied) locations.push_back(reinterpret_cast<const char*>(e.a));
    if (copied) e.a = 0;
    events.push_back(e);
    auto answer = answers.find(e.code);
    return answer == answers.end() ? NW_OK : answer->second;
  }
  fwResult OnResponseDone() override {
    ++responsesDone;
    return NW_OK;
  }
  int32_t ReleaseConnection(uint8_t close) override {
    releases.push_back(close);
    return 1;
  }
  fwResult OpenLower(const fwSocketAddress&) override { return NW_FAIL; }
  fwResult OnConnected() override { return NW_OK; }
  fwResult OnWritable() override {
    ++writables;
    return NW_OK;
  }
  fwResult OnData(const uint8_t*, int32_t) override { return NW_OK; }
  fwResult OnReadable() override { return NW_OK; }
  fwResult OnError(uint32_t) override { return NW_OK; }
  fwResult OnTimeout() override { return NW_OK; }
  fwResult OnDataConnectionReady(uintptr_t, int32_t) override { return NW_OK; }
  fwResult OnAborted() override { return NW_OK; }
  fwResult OnClosed() override { return NW_OK; }
  fwResult OnCloseCompleted() override { return NW_OK; }
  fwResult OnResolved(const fwSocketAddress&) override { return NW_OK; }

  std::vector<Event> events;
  std::vector<std::string> locations;  // texts of the location reports
  std::map<uint32_t, fwResult> answers;  // per event; NW_OK otherwise
  std::vector<uint8_t> releases;
  int holdersMade = 0;
  int responsesDone = 0;
  int starts = 0;
  int finishes = 0;
  int writables = 0;
  const char* probeHost = nullptr;
  uint16_t probePort = 0;
  int Count(uint32_t code) const {
    int n = 0;
    for (const Event& e : events) n += e.code == code;
    return n;
  }
};

// A transaction of the tests.
class TestTransaction final : public nwTransactionBase {
 public:
  void SetSession(nwProtocolSession* s, uintptr_t) override { session = s; }
  fwResult GetContentType(char* buffer, int32_t size) override { return Copy(contentType, buffer, size); }
  int32_t GetPostData(void* buffer, int32_t* length) override {
    ++postDataCalls;
    const int32_t n = int32_t(post.size());
    if (!buffer || !length) return n;
    if (*length > n) {
      std::memcpy(buffer, post.data(), post.size());
      static_cast<char*>(buffer)[n] = 0;
    }
    return n;
  }
  fwResult GetUrlText(char* buffer, int32_t size) override { return Copy(referer, buffer, size); }
  // As the transaction does: a zero byte is written behind the bytes
  // while they are delivered (the block must hold length + 1 bytes).
  fwResult DeliverData(int32_t length, uint8_t* bytes) override {
    if (!bytes || length < 0) return NW_FAIL;
    zeroEnded = zeroEnded && bytes[length] == 0;
    const uint8_t kept = bytes[length];
    bytes[length] = 0;
    delivered.append(reinterpret_cast<const char*>(bytes), size_t(length));
    pieces.push_back(length);
    bytes[length] = kept;
    return NW_OK;
  }
  void OnDropped() override { ++dropped; }
  // The response operation: (description, status) recorded.
  fwResult SetSessionWord(uintptr_t arg, uint32_t word) override {
    sessionWords.push_back({arg, word});
    return sessionWordAnswer;
  }
  fwResult GetCacheInfo(uint32_t* mode, uint32_t* group, char* buffer, int32_t size) override {
    if (fw_Failed(cacheInfoAnswer)) return cacheInfoAnswer;
    if (mode) *mode = cacheInfoMode;
    if (group) *group = cacheInfoGroup;
    if (buffer && size > 0) Copy(cacheInfoHeaders, buffer, size);
    return cacheInfoAnswer;
  }
  fwResult ReportConnectionWord() override {
    ++credentialQuestions;
    return NW_OK;
  }
  fwResult Notify(uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t p3) override {
    // Texts of events 32, 22, 23 (questions), 5 (head), 7 (body path), 8
    // (content type) and 36 (file name) are copied while they are valid;
    // event 12 carries the address of its count, whose value is kept.
    const bool text = code == 32 || code == 22 || code == 23 || code == 5 || code == 7 || code == 8 || code == 36;
    uintptr_t a = text ? 0 : p1;
    if (code == 12 && p1) a = uintptr_t(*reinterpret_cast<const int32_t*>(p1));
    notified.push_back(Event{code, a, p2, p3, text && p1 ? reinterpret_cast<const char*>(p1) : ""});
    if (code == 22 || code == 23) return questionAnswer;
    for (const auto& r : refusals) {
      if (r == code) return NW_FAIL;
    }
    return NW_OK;
  }
  void Complete() override { ++completes; }
  fwResult GetBodyFileName(char*, int32_t*) override { return NW_FAIL; }
  uintptr_t GetPartChain() override { return 0; }
  fwResult GetPutData(uint8_t*, int32_t*) override { return NW_FAIL; }
  fwResult GetPutFileName(char*, int32_t*) override { return NW_FAIL; }
  fwResult GetPutContentType(char*, int32_t) override { return NW_FAIL; }
  fwResult UrlOperation(uintptr_t, uintptr_t, uintptr_t, uintptr_t) override { return NW_FAIL; }

  std::string referer;
  std::string contentType;
  std::string post;
  int postDataCalls = 0;
  std::vector<Event> notified;
  // The answer to the questions before plain and secure connections.
  fwResult questionAnswer = NW_OK;
  int completes = 0;
  int dropped = 0;
  // Events answered with a failure.
  std::vector<uint32_t> refusals;
  // The response operation's calls and answer.
  std::vector<std::pair<uintptr_t, uint32_t>> sessionWords;
  fwResult sessionWordAnswer = NW_OK;
  // The bytes handed over and the length of each piece; whether every
  // block had a zero byte behind its bytes.
  std::string delivered;
  std::vector<int32_t> pieces;
  bool zeroEnded = true;
  const Event* Find(uint32_t code) const {
    for (const Event& e : notified) {
      if (e.code == code) return &e;
    }
    return nullptr;
  }
  // What GetCacheInfo answers (the request's kind, group and header text):
  // by default a GET from the network without a body store.
  fwResult cacheInfoAnswer = NW_OK;
  uint32_t cacheInfoMode = 4;
  uint32_t cacheInfoGroup = 0;
  std::string cacheInfoHeaders;
  int credentialQuestions = 0;
  nwProtocolSession* session = nullptr;
  int Count(uint32_t code) const {
    int n = 0;
    for (const Event& e : notified) n += e.code == code;
    return n;
  }

 private:
  static fwResult Copy(const std::string& text, char* buffer, int32_t size) {
    if (!buffer || size < 1) return NW_FAIL;
    if (int32_t(text.size()) >= size) {
      buffer[0] = 0;
      return NW_E_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return NW_OK;
  }
};

// A copy of one observer record of kind 3.
struct SeenRecord {
  uint32_t receivedBytes;
  uintptr_t socket;
  int32_t status;
  std::string url;
  uint32_t urlLength;
  uint32_t errorLength;
  std::string errorText;
  bool errorTerminated;
  uint32_t headerLength;
  std::string headers;
};

inline std::vector<SeenRecord>& Seen() {
  static std::vector<SeenRecord> seen;
  return seen;
}

inline void Observe(int32_t kind, void* record, void*) {
  if (kind != NW_OBSERVE_TRANSACTION) return;
  auto* r = static_cast<nwObservedTransaction*>(record);
  SeenRecord s;
  s.receivedBytes = r->receivedBytes;
  s.socket = r->socket;
  s.status = r->status;
  s.url = r->url ? std::string(r->url, r->urlLength) : "";
  s.urlLength = r->urlLength;
  s.errorLength = r->errorLength;
  s.errorText = r->errorText ? r->errorText : "";
  s.errorTerminated = r->errorText && r->errorText[NW_ERROR_TEXT_MAX] == 0;
  s.headerLength = r->headerLength;
  s.headers = r->headers ? std::string(r->headers, r->headerLength) : "";
  Seen().push_back(s);
}

// A started engine with the network component loaded and the session's
// services (a test's functions in place of any of them) in the context for
// each test.
class SessionFixture : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    ASSERT_NE(fw_GetNetworkService(), nullptr);
    Seen().clear();
  }
  void TearDown() override {
    if (nwObserverRegistry* r = nw_Context().observerRegistry) r->Remove(Observe, nullptr);
    engine::EngineTest::TearDown();
  }
  // A configuration with one reference of the test's.
  nwSessionConfig* NewConfig() {
    auto* c = new nwSessionConfig();
    c->AddRef();
    return c;
  }
  void ObserveAll() { ASSERT_EQ(nw_Context().ObserverRegistry()->Add(Observe, nullptr), FW_OK); }

  // What the fixture's sessions are made with.
  nwtest::SessionFake services_;
};

}  // namespace hsession
