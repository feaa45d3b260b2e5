// The HTTP protocol handler's tests through the whole chain (handler, WSP
// session, stream transport) against Python peers on loopback: a
// transaction of the tests answering the request's texts, body file, part
// chain and PUT fields and recording what the handler tells it; a body
// receiver standing in for the framing unit (it has the holder's parser read
// the response head); a capturing server that prints each request it reads
// (and, for multipart bodies, what Python's email parser makes of them);
// and the fixture that builds a chain with the handler on top.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "middleware/services/mwSettingsStore.h"
#include "network/http/transport/nwConnectionPool.h"
#include "network/http/nwHttpHandler.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwObserverRegistry.h"
#include "network/http/wire/nwResponseParser.h"
#include "network/http/nwSession.h"
#include "tests/common/support/hex.h"
#include "tests/network/http/chain_fixture.h"
#include "tests/network/http/http_session_probe.h"
#include "tests/network/http/request_goldens.h"
#include "tests/network/http/writer_fixture.h"

namespace handlertest {

using hsession::Event;

// A transaction of the tests that keeps what the handler tells it,
// including the texts of event 35 while they are valid. The request's
// texts answer as a submitted request's transaction does.
class Transaction final : public nwTransactionBase {
 public:
  void SetSession(nwProtocolSession*, uintptr_t) override {}
  fwResult GetContentType(char* buffer, int32_t size) override { return Copy(contentType, buffer, size); }
  int32_t GetPostData(void* buffer, int32_t* length) override {
    const int32_t n = int32_t(post.size());
    if (buffer && length && *length > n) {
      std::memcpy(buffer, post.data(), post.size());
      static_cast<char*>(buffer)[n] = 0;
    }
    return n;
  }
  fwResult GetUrlText(char* buffer, int32_t size) override { return Copy(referer, buffer, size); }
  fwResult DeliverData(int32_t, uint8_t*) override {
    if (onDeliver) onDeliver();
    return NW_OK;
  }
  // Run inside DeliverData and Complete, as a caller's callback runs.
  std::function<void()> onDeliver, onComplete;
  // Run first in Notify, with the event's code.
  std::function<void(uint32_t)> onNotify;
  void OnDropped() override { ++dropped; }
  int dropped = 0;
  fwResult SetSessionWord(uintptr_t, uint32_t) override { return NW_OK; }
  fwResult GetCacheInfo(uint32_t* kind, uint32_t* group, char* buffer, int32_t size) override {
    if (!cacheInfo) return NW_FAIL;
    if (kind) *kind = cacheKind;
    if (group) *group = cacheGroupId;
    if (buffer && size > 0) Copy(headers, buffer, size);
    return NW_OK;
  }
  fwResult ReportConnectionWord() override { return NW_OK; }
  fwResult Notify(uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t p3) override {
    if (onNotify) onNotify(code);
    if (code == NW_HEV_CREDENTIALS) {
      const auto* r = reinterpret_cast<const nwCredentialsReport*>(p1);
      credentials.push_back({r->url ? r->url : "(none)", r->basic ? r->basic : "(none)"});
    }
    // Progress counts are read through their address while it is valid.
    if (code == NW_HEV_PROGRESS && p1) shown.push_back(*reinterpret_cast<const int32_t*>(p1));
    // Texts are copied while they are valid.
    const bool text = code == NW_HEV_APPLICATION_ID;
    notified.push_back(Event{code, code == 22 || code == 23 || code == 35 || text ? 0 : p1, p2, p3,
                             text && p1 ? reinterpret_cast<const char*>(p1) : ""});
    return NW_OK;
  }
  void Complete() override {
    ++completes;
    if (onComplete) onComplete();
  }
  int completes = 0;
  fwResult GetBodyFileName(char* buffer, int32_t* length) override {
    if (!length) return NW_E_MISSING_ARGUMENT;
    return CopySized(bodyFile, buffer, length);
  }
  uintptr_t GetPartChain() override { return reinterpret_cast<uintptr_t>(parts); }
  // Without a buffer the length; a buffer as large gets the bytes.
  fwResult GetPutData(uint8_t* buffer, int32_t* length) override {
    if (!length) return NW_E_MISSING_ARGUMENT;
    const int32_t n = int32_t(putData.size());
    if (!buffer) {
      *length = n;
      return NW_FAIL;
    }
    if (*length < n) return NW_FAIL;
    std::memcpy(buffer, putData.data(), putData.size());
    *length = n;
    return NW_OK;
  }
  fwResult GetPutFileName(char* buffer, int32_t* length) override {
    if (!length) return NW_E_MISSING_ARGUMENT;
    if (putFile.empty()) {
      *length = 0;
      return NW_FAIL;
    }
    return CopySized(putFile, buffer, length);
  }
  fwResult GetPutContentType(char* buffer, int32_t size) override {
    return putContentType.empty() ? NW_FAIL : Copy(putContentType, buffer, size);
  }
  fwResult UrlOperation(uintptr_t, uintptr_t, uintptr_t, uintptr_t) override { return NW_FAIL; }

  std::string contentType;
  std::string post;
  std::string referer;
  std::string bodyFile;
  std::string putData, putFile, putContentType;
  const nwMultipartPart* parts = nullptr;
  // What GetCacheInfo answers (it fails while cacheInfo is false).
  bool cacheInfo = false;
  uint32_t cacheKind = 0, cacheGroupId = 0;
  std::string headers;

  std::vector<Event> notified;
  std::vector<int32_t> shown;  // the counts of progress events
  std::vector<std::pair<std::string, std::string>> credentials;
  std::vector<Event> Of(uint32_t code) const {
    std::vector<Event> out;
    for (const Event& e : notified)
      if (e.code == code) out.push_back(e);
    return out;
  }

 private:
  static fwResult Copy(const std::string& text, char* buffer, int32_t size) {
    if (!buffer || size < 1 || int32_t(text.size()) >= size) return NW_FAIL;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return NW_OK;
  }
  // The request's getters with an in/out size: the length out; the text
  // when the buffer is larger than it.
  static fwResult CopySized(const std::string& text, char* buffer, int32_t* size) {
    const int32_t capacity = *size;
    *size = int32_t(text.size());
    if (!buffer) return NW_OK;
    if (capacity <= int32_t(text.size())) return NW_E_BUFFER_TOO_SMALL;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return NW_OK;
  }
};

// A body receiver of the tests standing in for the framing unit: it keeps
// the bytes and, once the head is complete, has the holder's parser read
// it into the description.
struct Receiver {
  nwRequestInfoHolder* holder;
  nwRequestInfo* info;
  std::string bytes;
  bool parsed = false;
  int ends = 0;  // calls without data (the end of the body)
};
inline nwUrl* g_requestUrl = nullptr;
inline std::vector<Receiver*> g_receivers;

// Accepts one connection and reads requests on it (each: the head and the
// body its Content-Length announces, then whatever else comes within
// 200 ms, so that bytes beyond the announced length show), prints each as
// hex, for a multipart body also the email parser's report, then "end",
// and answers each with a fixed response. argv: response text (escapes as
// in Python), number of requests (default 1).
inline std::string CaptureServerScript() {
  return std::string(writertest::kEmailReportPy) + R"PY(
import socket, sys
response = sys.argv[1].encode().decode('unicode_escape').encode('latin-1')
count = int(sys.argv[2]) if len(sys.argv) > 2 else 1
from peer_socket import listen, read_head
srv = listen()
c, _ = srv.accept()
data = b''
for turn in range(count):
    head, body = read_head(c, data)
    if head is None:
        head, body = body, b''
    length = 0
    ctype = b''
    for line in head.split(b'\r\n')[1:]:
        k, _, v = line.partition(b':')
        if k.strip().lower() == b'content-length': length = int(v)
        if k.strip().lower() == b'content-type': ctype = v.strip()
    while len(body) < length:
        more = c.recv(65536)
        if not more: break
        body += more
    c.settimeout(0.2)
    try:
        while True:
            more = c.recv(65536)
            if not more: break
            body += more
    except socket.timeout:
        pass
    c.settimeout(None)
    whole = head + b'\r\n\r\n' + body
    print('request', whole.hex(), flush=True)
    if ctype.lower().startswith(b'multipart/'):
        report(whole)
    print('end', flush=True)
    c.sendall(response)
    data = b''
try:
    c.recv(10)
except Exception:
    pass
)PY";
}

// The handler of the tests: tells when it is gone (it destroys itself with
// its chain).
inline bool g_alive = false;
inline uint8_t g_lastFlags = 0;  // responseFlags when the handler went
class Handler final : public nwHttpHandler {
 public:
  // Its holders make their receivers with the tests' parts (below).
  explicit Handler(nwProtocolFactory* f);
  ~Handler() override {
    g_alive = false;
    g_lastFlags = responseFlags;
  }
};
inline nwProtocolSession* MakeHandler(nwProtocolFactory* f, uint8_t) { return new Handler(f); }

// "HTTP/1.1 200 OK" with a 5-byte body, escaped for the capture server.
inline const char kOk[] = "HTTP/1.1 200 OK\\r\\nContent-Length: 5\\r\\nX-Test: yes\\r\\n\\r\\nhello";

// The holder's parts as the handler tests see them: a receiver that keeps
// the bytes and parses the head with the real parser once it is whole.
class ReceiverParts final : public nwHolderParts {
 public:
  nwBodyReceiver* NewReceiver(nwRequestInfoHolder* holder, nwRequestInfo* info, int32_t) override {
    g_receivers.push_back(new Receiver{holder, info, {}, false, 0});
    return reinterpret_cast<nwBodyReceiver*>(g_receivers.back());
  }
  int32_t ReceiverData(nwBodyReceiver* r, const uint8_t* data, int32_t length, int32_t) override {
    auto* rec = reinterpret_cast<Receiver*>(r);
    if (!data || length <= 0) ++rec->ends;
    if (data && length > 0) rec->bytes.append(reinterpret_cast<const char*>(data), size_t(length));
    const size_t end = rec->bytes.find("\r\n\r\n");
    if (!rec->parsed && end != std::string::npos) {
      rec->parsed = true;
      // The status line, then the header lines.
      const size_t lineEnd = rec->bytes.find("\r\n");
      std::string status = rec->bytes.substr(0, lineEnd);
      uint8_t version = 0;
      rec->info->statusCode = uint16_t(nw_ParseStatusCode(status.data(), &version));
      rec->info->httpVersion = version;
      std::string head = rec->bytes.substr(lineEnd + 2, end + 4 - lineEnd - 2);
      if (nwResponseParser* parser = rec->holder->CreateParser()) {
        parser->ProcessHeaders(g_requestUrl, head.data(), rec->info);
        rec->holder->DestroyParser(parser);
      }
    }
    return length;
  }
  void ReceiverFlush(nwBodyReceiver*) override {}
  void ReceiverRelease(nwBodyReceiver*) override {}
  nwResponseParser* NewParser() override { return nw_BodyReceiverParts().NewParser(); }
  void DestroyParser(nwResponseParser* parser) override { nw_BodyReceiverParts().DestroyParser(parser); }
};
inline ReceiverParts& HandlerParts() {
  static ReceiverParts parts;
  return parts;
}
// What the tests' handlers reach of the units beside them: the fixture's
// (its request writer's services among them).
inline nwtest::SessionFake* g_services = nullptr;
inline Handler::Handler(nwProtocolFactory* f) : nwHttpHandler(f, HandlerParts(), *g_services) { g_alive = true; }

class HandlerTest : public chain::ChainTest {
 protected:
  void SetUp() override {
    chain::ChainTest::SetUp();
    services_.writer = &writer_;
    g_services = &services_;
    layers_.httpHandler = &MakeHandler;
    ApplyGoldenSettings();
  }
  void TearDown() override {
    if (handler_) Close();
    for (Receiver* r : g_receivers) delete r;
    g_receivers.clear();
    g_requestUrl = nullptr;
    config_.proxySelector = 0;
    g_services = nullptr;
    chain::ChainTest::TearDown();
  }
  void ApplyGoldenSettings() {
    for (const golden::Setting& s : golden::kSettings) {
      if (s.text)
        WriteText(s.section, s.key, s.text);
      else
        WriteBool(s.section, s.key, s.flag);
    }
  }
  void WriteText(const char* section, const char* key, const char* text) {
    ISettingsStore* store = mwSettingsStore::GetInstance();
    ASSERT_NE(store, nullptr);
    mwSettingsEntry* entry = nullptr;
    ASSERT_TRUE(fw_Succeeded(store->Find(section, key, &entry)));
    ASSERT_TRUE(fw_Succeeded(store->Write(entry, CFG_TYPE_STRING, text, uint32_t(std::strlen(text)))));
  }
  void WriteBool(const char* section, const char* key, bool value) {
    ISettingsStore* store = mwSettingsStore::GetInstance();
    ASSERT_NE(store, nullptr);
    mwSettingsEntry* entry = nullptr;
    const uint8_t v = value ? 1 : 0;
    ASSERT_TRUE(fw_Succeeded(store->Find(section, key, &entry)));
    ASSERT_TRUE(fw_Succeeded(store->Write(entry, CFG_TYPE_BOOL, &v, 1)));
  }
  uint16_t StartServer(const std::string& response, int requests = 1) {
    report_.clear();
    server_ = std::make_unique<peer::Process>(
        std::vector<std::string>{"-c", CaptureServerScript(), response, std::to_string(requests)}, 60);
    return uint16_t(peer::ReadPort(*server_));
  }
  // The request the server read, decoded; the lines that followed it (the
  // email parser's report) go to report_.
  std::string Captured() {
    // The engine runs while the server waits for the request.
    std::string line;
    PumpUntil([&] {
      line = server_->ReadLine(5);
      return !line.empty();
    });
    if (line.rfind("request ", 0) != 0) return "(no request: " + line + ")";
    const std::string out = testbytes::FromHex(std::string_view(line).substr(8));
    report_.clear();
    for (std::string more = server_->ReadLine(5000); !more.empty() && more != "end"; more = server_->ReadLine(5000))
      report_ += more + "\n";
    return out;
  }
  // The handler at the top of a new chain for the URL, started with the
  // kind; `prepare` sets fields of the handler before the start (what the
  // cache-mode step would give it: header text, cache entry).
  nwHttpHandler* Run(const std::string& url, uint32_t kind,
                     const std::function<void(nwHttpHandler*)>& prepare = nullptr) {
    nwHttpHandler* h = Build(url);
    if (!h) return nullptr;
    h->cacheMode = kind;
    if (prepare) prepare(h);
    const fwResult r = h->Start(url.c_str(), &t_);
    EXPECT_TRUE(r == NW_OK || r == FW_OK) << std::hex << r;
    return h;
  }
  // The handler at the top of a new chain for the URL, not started.
  nwHttpHandler* Build(const std::string& url) {
    nwProtocolFactory* f = Factory(1, url.c_str(), 0);
    if (!f) return nullptr;
    nwProtocolSession* top = f->BuildChain();
    delete f;
    handler_ = dynamic_cast<nwHttpHandler*>(top);
    if (!handler_) return nullptr;
    g_requestUrl = &handler_->url;
    return handler_;
  }
  void Close() {
    if (g_alive) handler_->ReleaseConnection(1);
    registry_->Dispatch(true, nullptr, NW_EVENT_NONE, 0);
    handler_ = nullptr;
    // The end of an exchange gives the host's connection back to the pool
    // count (a unit built apart); the loopback host is counted down here,
    // so that one test can run many exchanges.
    if (nwConnectionPool* pool = nw_Context().connectionPool)
      if (nwPoolHost* entry = pool->FindHost("127.0.0.1", 0)) entry->connectionCount = 0;
  }

  nwHttpHandler* handler_ = nullptr;
  Transaction t_;
  std::string report_;
  nwtest::WriterFake writer_;
  nwtest::SessionFake services_;
};

}  // namespace handlertest
