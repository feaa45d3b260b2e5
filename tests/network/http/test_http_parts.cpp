// Multipart storing and content-type handler sessions on a started library:
// multipart/related responses built with Python's email.mime and served by
// a loopback Python server (root by "start", by "type", by position; base64
// and quoted-printable parts; a nested level; a part naming another site),
// every stored part read back from the real cache; and a handler plug-in
// registered as "NET:MIME:application/x-corvane-test" that records what it
// receives.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "framework/fwIStorageFile.h"
#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "framework/fwWrappers.h"
#include "framework/ids/stClassIds.h"
#include "library/components/lbComponentTable.h"
#include "middleware/mwHeap.h"
#include "network/cache/nwHttpCache.h"
#include "network/http/nwBodyStoreChoice.h"
#include "network/http/nwHttpHandler.h"
#include "network/http/nwMimeSessions.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/transport/nwScheduler.h"
#include "storage/stStorage.h"
#include "network/http/transport/nwLayerRegistry.h"
#include "network/http/nwComponentChainLayers.h"
#include "network/http/exchange/nwRequestInfoHolder.h"
#include "network/http/nwSession.h"
#include "tests/network/http/test_component.h"
#include "tests/network/http/e2e_fixture.h"
#include "tests/network/http/fake_cache_entry.h"

namespace {

using e2e::Fetch;

// ------------------------------------------------------- the test plug-in

std::vector<std::string> g_calls;  // what the plug-in received, in order
int g_live = 0;                    // plug-in objects alive
bool g_doneInWrite = false;        // report completion from inside Write
bool g_doneInStart = false;        // report completion from inside Start
bool g_refuseMain = false;         // SetMainName answers a refusal

class TestHandler : public fwRefCounted<IMimeHandler> {
 public:
  TestHandler() { ++g_live; }
  ~TestHandler() override { --g_live; }
  fwResult RegisterCallback(nwMimeDoneFn callback, void* context) override {
    callback_ = callback;
    context_ = context;
    g_calls.push_back("callback");
    return FW_OK;
  }
  fwResult SetMainName(const char* name) override {
    g_calls.push_back(std::string("main:") + name);
    return g_refuseMain ? FW_FAIL : FW_OK;
  }
  fwResult AddName(const char* name) override {
    g_calls.push_back(std::string("name:") + name);
    return FW_OK;
  }
  int32_t Write(const uint8_t* data, int32_t length) override {
    g_calls.push_back("data:" + std::string(reinterpret_cast<const char*>(data), size_t(length)));
    if (g_doneInWrite) Done();
    return length;
  }
  fwResult Start() override {
    g_calls.push_back("start");
    if (g_doneInStart) Done();
    return FW_OK;
  }
  fwResult SetUrl(const char* url) override {
    g_calls.push_back(std::string("url:") + (url ? url : "(none)"));
    return FW_OK;
  }

 private:
  void Done() {
    g_calls.push_back("done");
    if (callback_) callback_(1, 0, context_);
  }
  nwMimeDoneFn callback_ = nullptr;
  void* context_ = nullptr;
};

IBase* MakeHandler(fwClassId) { return new (std::nothrow) TestHandler(); }
constexpr char kMimeComponent[] = "nwmimetest";
using MimeComponent = nwtest::TestComponent<kMimeComponent, &MakeHandler>;

constexpr const char kTestType[] = "application/x-corvane-test";

// ------------------------------------------------------ the Python server

// Every response is built with email.mime and the HTTP policy (CRLF); the
// top-level head's Content-Type goes into the HTTP head, the rest is the
// body. Paths: /start /type /position /nested /other /plugin.
const char kServerPy[] = R"PY(
import sys, socket, threading
from email import policy, encoders
from email.mime.multipart import MIMEMultipart
from email.mime.nonmultipart import MIMENonMultipart
from email.mime.application import MIMEApplication
from peer_socket import listen, read_head

CSS = ('body { color: #123456; margin: 0 }\n' * 6) + 'x=1 ' * 40 + '\u00e9t\u00e9\n'
HTML = '<html><body>' + 'root part text = ' * 12 + '\u00fcber</body></html>'
PNG = bytes(range(256)) * 3 + b'\x00\xff\r\n--tail'
TEXT = 'plain first part\nnot the root\n'

def qp(sub, text, cid=None, loc=None):
    p = MIMENonMultipart('text', sub, charset='utf-8')
    p.set_payload(text.encode('utf-8'))
    encoders.encode_quopri(p)
    return tag(p, cid, loc)

def b64(data, cid=None, loc=None):
    return tag(MIMEApplication(data, 'octet-stream'), cid, loc)

def tag(p, cid, loc):
    if cid: p['Content-ID'] = '<' + cid + '>'
    if loc: p['Content-Location'] = loc
    return p

def related(parts, **params):
    m = MIMEMultipart('related', **params)
    for p in parts: m.attach(p)
    return m

def build(path, port):
    if path == '/start':
        return related([qp('css', CSS, 'style@t'), qp('html', HTML, 'root@t'), b64(PNG, 'img@t')],
                       start='<root@t>')
    if path == '/type':
        return related([qp('plain', TEXT, 'a@t'), qp('html', HTML, 'root@t'), b64(PNG, 'img@t')],
                       type='text/html')
    if path == '/position':
        return related([qp('html', HTML, 'root@t'), qp('css', CSS, 'style@t'), b64(PNG, 'img@t')])
    if path == '/nested':
        inner = related([qp('html', HTML, 'root@t'), qp('css', CSS, 'style@t')])
        inner['Content-ID'] = '<inner@t>'
        return related([inner, b64(PNG, 'img@t')])
    if path == '/located':
        return related([qp('css', CSS, 'style@t'), qp('html', HTML, 'root@t', '/doc/index.html')],
                       start='<root@t>')
    if path == '/other':
        return related([qp('html', HTML, 'root@t'),
                        b64(PNG, 'evil@t', 'http://other.example/evil.png'),
                        qp('css', CSS, 'ok@t', 'http://127.0.0.1:%d/img/ok.css' % port)])
    return None

def answer(path, port):
    if path == '/plugin':
        return b'Content-Type: application/x-corvane-test\r\n', b'PLUGIN-BODY-0123456789'
    m = build(path, port)
    raw = m.as_bytes(policy=policy.HTTP)
    head, body = raw.split(b'\r\n\r\n', 1)
    ctype = m['Content-Type'].replace('\r', '').replace('\n', '')
    return ('Content-Type: ' + ctype + '\r\n').encode(), body

srv = listen(8)
port = srv.getsockname()[1]

def serve(c):
    head, _ = read_head(c)
    if head is None: return
    path = head.split(b' ')[1].decode()
    head, body = answer(path, port)
    c.sendall(b'HTTP/1.1 200 OK\r\n' + head + b'Content-Length: %d\r\nConnection: close\r\n\r\n' % len(body) + body)
    c.close()

while True:
    c, _ = srv.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
)PY";

// The decoded contents the server's parts carry (as Python builds them).
std::string Css() {
  std::string s;
  for (int i = 0; i < 6; ++i) s += "body { color: #123456; margin: 0 }\n";
  for (int i = 0; i < 40; ++i) s += "x=1 ";
  return s + "\xc3\xa9t\xc3\xa9\n";
}
std::string Html() {
  std::string s = "<html><body>";
  for (int i = 0; i < 12; ++i) s += "root part text = ";
  return s + "\xc3\xbc" "ber</body></html>";
}
std::string Png() {
  std::string s;
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 256; ++i) s += char(i);
  return s + std::string("\x00\xff\r\n--tail", 10);
}
std::string Text() { return "plain first part\nnot the root\n"; }

// --------------------------------------------------------------- fixture

class PartsTest : public e2e::PythonServerTest<kServerPy> {
 protected:
  void SetUp() override {
    e2e::PythonServerTest<kServerPy>::SetUp();
    g_calls.clear();
    g_doneInWrite = g_doneInStart = g_refuseMain = false;
    MimeComponent::Install(rows_);
    fwRef* registry = fwComponentManager::GetInstance()->Registry();
    uint32_t block = 0;
    ASSERT_TRUE(fw_Succeeded(fw_RegisterInformalComponent(registry, "nwmimetest", "nwmimetest", &block)));
    ASSERT_TRUE(fw_Succeeded(fw_RegisterClass(registry, "NET:MIME:application/x-corvane-test", block + 1)));
  }
  void TearDown() override {
    e2e::PythonServerTest<kServerPy>::TearDown();
    lb_InstallComponentTable();
    EXPECT_EQ(g_live, 0) << "every plug-in reference was given back";
  }
  // The body of a stored entry read back from the cache; "(none)" when the
  // cache has no such entry.
  static std::string ReadBack(const std::string& key, uint32_t group) {
    nwHttpCache* cache = nw_Context().HttpCache();
    if (!cache) return "(no cache)";
    nwCacheRecord record;
    uint32_t id = group;
    if (!cache->FindEntry(key.c_str(), &record, &id)) return "(none)";
    IHTTPcache* e = cache->OpenEntry(key.c_str(), group);
    if (!e) return "(none)";
    std::string out;
    char buffer[4096];
    for (int32_t n; (n = e->Read(buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
    delete e;
    return out;
  }
  // The keys of events 30 (parts other than the root), in order.
  static std::vector<std::string> StoredKeys(const Fetch& f) {
    std::vector<std::string> keys;
    for (const e2e::Notice& n : f.Of(NW_HEV_PART_DONE)) keys.push_back(n.text);
    return keys;
  }
  static uint32_t Group(const Fetch& f) {
    auto done = f.Of(NW_HEV_PART_DONE);
    return done.empty() ? 0 : uint32_t(done[0].p2);
  }

  std::vector<fwStaticComponent> rows_;
};

// The root part reaches the caller; every other part is stored under its
// Content-ID (event 28 with its body path, then 30 with its key and the
// group id) and reads back decoded from the real cache.
TEST_F(PartsTest, TheRootGoesToTheCallerAndTheOtherPartsAreStored) {
  struct Case {
    const char* path;
    std::string root;
    std::vector<std::pair<std::string, std::string>> stored;  // key, content
  } cases[] = {
      {"/start", Html(), {{"cid:style@t", Css()}, {"cid:img@t", Png()}}},
      {"/type", Html(), {{"cid:a@t", Text()}, {"cid:img@t", Png()}}},
      {"/position", Html(), {{"cid:style@t", Css()}, {"cid:img@t", Png()}}},
      // The root lies one level deeper; the nested level's other part and
      // the outer image are stored.
      {"/nested", Html(), {{"cid:style@t", Css()}, {"cid:img@t", Png()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Fetch f = Get(Url(c.path));
    ASSERT_TRUE(f.finished);
    EXPECT_EQ(f.body, c.root);
    EXPECT_EQ(f.Statuses(), std::vector<int>{200});
    std::vector<std::string> keys;
    for (const auto& s : c.stored) keys.push_back(s.first);
    EXPECT_EQ(StoredKeys(f), keys);
    EXPECT_EQ(f.Of(NW_HEV_PART_STORED).size(), c.stored.size());
    for (const e2e::Notice& n : f.Of(NW_HEV_PART_STORED)) EXPECT_FALSE(n.text.empty());
    const uint32_t group = Group(f);
    EXPECT_NE(group, 0u);
    for (const auto& s : c.stored) EXPECT_EQ(ReadBack(s.first, group), s.second) << s.first;
    // The root part is not among the stored parts.
    EXPECT_EQ(ReadBack("cid:root@t", group), "(none)");
  }
}

// A part whose Content-Location names another site is kept under its
// Content-ID only; a part of the request's own site is stored under its
// location.
TEST_F(PartsTest, APartOfAnotherSiteIsKeptUnderItsContentIdOnly) {
  Fetch f = Get(Url("/other"));
  ASSERT_TRUE(f.finished);
  EXPECT_EQ(f.body, Html());
  const std::string own = Url("/img/ok.css");
  EXPECT_EQ(StoredKeys(f), (std::vector<std::string>{"cid:evil@t", own}));
  const uint32_t group = Group(f);
  EXPECT_EQ(ReadBack("cid:evil@t", group), Png());
  EXPECT_EQ(ReadBack("http://other.example/evil.png", group), "(none)");
  EXPECT_EQ(ReadBack("http://other.example/evil.png", 0), "(none)");
  EXPECT_EQ(ReadBack(own, group), Css());
}

// A part without an expiry of its own lives MIME_PRECACHE_DEFAULT seconds
// when that is above 0, else ten days.
TEST_F(PartsTest, APartWithoutExpiryGetsThePrecacheDefaultOrTenDays) {
  struct Case {
    int32_t precache;
    uint32_t lifetime;
  } cases[] = {{0, 864000}, {60, 60}, {-5, 864000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.precache);
    SetInt("MIME_PRECACHE_DEFAULT", c.precache);
    uint32_t before = 0, after = 0;
    fw_GetCurrentTime(&before);
    Fetch f = Get(Url("/start"));
    fw_GetCurrentTime(&after);
    ASSERT_TRUE(f.finished);
    nwCacheRecord record;
    uint32_t id = Group(f);
    ASSERT_TRUE(nw_Context().HttpCache()->FindEntry("cid:style@t", &record, &id));
    EXPECT_GE(record.expiry, before + c.lifetime);
    EXPECT_LE(record.expiry, after + c.lifetime);
  }
}

// With MULTIPART_LOCATION_CURRENT_PATH true an absolute Content-Location
// is refused: other parts are not stored.
TEST_F(PartsTest, TheCurrentPathSettingRefusesAbsoluteLocations) {
  SetBool("MULTIPART_LOCATION_CURRENT_PATH", true);
  Fetch f = Get(Url("/other"));
  ASSERT_TRUE(f.finished);
  EXPECT_TRUE(StoredKeys(f).empty());
  EXPECT_TRUE(f.Of(NW_HEV_PART_STORED).empty());
}

// With a store of the exchange the root part is stored under its own
// site's Content-Location (or the request URL), and the request URL's
// entry becomes a link: the location text, a zero byte and the group id in
// four little-endian bytes. The root's steps report 6, 7, 27 and 8, and 29
// with its key at its end.
TEST_F(PartsTest, TheRootPartIsStoredAndTheRequestedEntryLinksToIt) {
  // Mode 3 (a GET with no-cache) opens the exchange's store.
  constexpr int32_t kGetWithStore = 3;
  struct Case {
    const char* path;
    std::string location;  // where the root is stored; empty: the request URL
  } cases[] = {
      {"/located", Url("/doc/index.html")},
      {"/position", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string request = Url(c.path);
    Fetch f = Get(request, kGetWithStore);
    ASSERT_TRUE(f.finished);
    EXPECT_EQ(f.body, Html());
    auto roots = f.Of(NW_HEV_ROOT_DONE);
    ASSERT_EQ(roots.size(), 1u);
    const uint32_t group = uint32_t(roots[0].p2);
    ASSERT_NE(group, 0u);
    const std::string target = c.location.empty() ? request : c.location;
    EXPECT_EQ(roots[0].text.find(target) != std::string::npos, true) << roots[0].text;
    EXPECT_EQ(ReadBack(target, group), Html());
    // The root's reports, in order.
    std::vector<uint32_t> order;
    for (const e2e::Notice& n : f.notices)
      if (n.code == 6 || n.code == 7 || n.code == 27 || n.code == 8 || n.code == 29) order.push_back(n.code);
    EXPECT_EQ(order, (std::vector<uint32_t>{6, 7, 27, 8, 29}));
    auto located = f.Of(NW_HEV_LOCATION);
    ASSERT_EQ(located.size(), 1u);
    EXPECT_EQ(located[0].text, target);
    std::string link = target + std::string(1, '\0');
    for (int i = 0; i < 4; ++i) link += char(uint8_t(group >> (8 * i)));
    EXPECT_EQ(ReadBack(request, 0), link);
    EXPECT_EQ(ReadBack("cid:style@t", group), Css());
  }
}

// A transaction that keeps the bytes delivered to it and the events.
class Recorder final : public nwTransactionBase {
 public:
  void SetSession(nwProtocolSession*, uintptr_t) override {}
  fwResult GetContentType(char*, int32_t) override { return NW_FAIL; }
  int32_t GetPostData(void*, int32_t*) override { return 0; }
  fwResult GetUrlText(char*, int32_t) override { return NW_FAIL; }
  fwResult DeliverData(int32_t length, uint8_t* bytes) override {
    if (bytes && length > 0) delivered.append(reinterpret_cast<const char*>(bytes), size_t(length));
    return NW_OK;
  }
  void OnDropped() override {}
  fwResult SetSessionWord(uintptr_t, uint32_t) override { return NW_OK; }
  fwResult GetCacheInfo(uint32_t*, uint32_t*, char*, int32_t) override { return NW_FAIL; }
  fwResult ReportConnectionWord() override { return NW_OK; }
  fwResult Notify(uint32_t code, uintptr_t, uintptr_t, uintptr_t) override {
    events.push_back(code);
    return NW_OK;
  }
  void Complete() override {}
  fwResult GetBodyFileName(char*, int32_t*) override { return NW_FAIL; }
  uintptr_t GetPartChain() override { return 0; }
  fwResult GetPutData(uint8_t*, int32_t*) override { return NW_FAIL; }
  fwResult GetPutFileName(char*, int32_t*) override { return NW_FAIL; }
  fwResult GetPutContentType(char*, int32_t) override { return NW_FAIL; }
  fwResult UrlOperation(uintptr_t, uintptr_t, uintptr_t, uintptr_t) override { return NW_FAIL; }
  std::string delivered;
  std::vector<uint32_t> events;
};

// A handler made for a URL of the server, whose chain a head of the
// server's answer made, and that answer's body in a store file of the
// cache, as when a body went whole into the store without reaching anyone.
class StoredBody {
 public:
  StoredBody(int port, const char* path, const char* file) {
    const std::string raw = peer::FetchAll(port, std::string("GET ") + path + " HTTP/1.0\r\n\r\n");
    const size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) return;
    const std::string head = raw.substr(0, end + 4);
    body = raw.substr(end + 4);
    {
      fwRef holder;
      if (!fw_CreateInstance(&holder, CLSID_STORAGE_FILE)) return;
      auto* f = holder.As<IStorageFile>();
      if (fw_Failed(f->Open(file, STG_OPEN_READ | STG_OPEN_WRITE | STG_OPEN_CREATE))) return;
      int32_t written = 0;
      f->Write(body.data(), int32_t(body.size()), &written);
      f->Close();
      if (written != int32_t(body.size())) return;
    }
    // The configuration lives in this object: the count of its own
    // reference is never given back, as for a member of a fixture.
    config.AddRef();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
    request.Parse(url.c_str());
    // The chain's layers join a registry of the test, which ends them.
    registry = std::make_unique<nwLayerRegistry>(nw_Context().RegistryHost());
    nwProtocolFactory* factory = nwProtocolFactory::Create(1, 0, nw_Context().ChainLayers(), nw_Context().ChainChecks());
    if (!factory) return;
    factory->SetUrl(&request);
    factory->SetDescriptor(&config);
    h = dynamic_cast<nwHttpHandler*>(factory->BuildChain());
    delete factory;
    if (!h) return;
    h->SetTransaction(&t);
    h->url.Parse(url.c_str());
    if (!h->holder) return;
    // The head makes the receiver and its chain; the body is in the store.
    h->holder->OnData(reinterpret_cast<const uint8_t*>(head.data()), int32_t(head.size()), 0);
    auto* stored = new nwtest::FakeCacheEntry();
    stored->bodyPath = file;
    stored->key = url;
    stored->contentLength = int32_t(body.size());
    h->cacheEntry = stored;
    ready = true;
  }
  ~StoredBody() {
    if (h) {
      h->SetTransaction(nullptr);
      h->ReleaseConnection(1);
    }
    if (registry) registry->Dispatch(true, nullptr, NW_EVENT_NONE, 0);
  }

  bool ready = false;
  std::string body;
  nwSessionConfig config;
  nwUrl request;
  std::unique_ptr<nwLayerRegistry> registry;
  nwHttpHandler* h = nullptr;
  Recorder t;
};

// A multipart body stored whole goes through the body-handler chain again
// when the response is complete: its root part reaches the transaction
// once with the root's reports, the other parts are stored (28, 30) and a
// second completion call delivers nothing more.
TEST_F(PartsTest, AStoredMultipartBodyPassesTheChainOnce) {
  {
    StoredBody stored(port_, "/position", "wps://cache/parts_stored_body.bin");
    ASSERT_TRUE(stored.ready);
    EXPECT_EQ(stored.t.delivered, "");
    stored.h->OnResponseComplete();
    EXPECT_EQ(stored.t.delivered, Html());
    std::vector<uint32_t> order;
    for (uint32_t code : stored.t.events)
      if (code == 6 || code == 7 || code == 27 || code == 8 || code == 28 || code == 30) order.push_back(code);
    EXPECT_EQ(order, (std::vector<uint32_t>{6, 7, 27, 8, 28, 30, 28, 30}));
    stored.h->OnResponseComplete();
    EXPECT_EQ(stored.t.delivered, Html()) << "the body reaches the transaction once";
  }
  E().host().PumpFor(100);
}

// The whole body is read into one block of the engine heap only when the
// heap keeps as much again for the second pass: with the heap filled up to
// less than that, completion reports the body as too large and delivers
// nothing; once the memory is back the same body passes.
TEST_F(PartsTest, ABodyLargerThanHalfTheFreeHeapIsNotReadBack) {
  {
    StoredBody stored(port_, "/position", "wps://cache/parts_heap_body.bin");
    ASSERT_TRUE(stored.ready);
    ISystem* system = fw_GetSystem();
    ASSERT_NE(system, nullptr);
    auto available = [&] {
      mwMemoryStatus status{};
      return fw_Succeeded(system->GetMemoryStatus(&status)) ? status.availableBytes : 0u;
    };
    const uint32_t size = uint32_t(stored.body.size());
    std::vector<void*> ballast;
    for (int i = 0; i < 64 && available() >= 2 * size; ++i) {
      const uint32_t left = available();
      void* block = fw_Alloc(left - size - size / 2 > (1u << 20) ? (1u << 20) : left - size - size / 2);
      if (!block) break;
      ballast.push_back(block);
    }
    const uint32_t free = available();
    ASSERT_LT(free, 2 * size) << "the heap could not be filled";
    ASSERT_GT(free, 0u);
    stored.h->OnResponseComplete();
    EXPECT_EQ(stored.t.delivered, "");
    EXPECT_EQ(stored.h->state, NW_HTTP_TOO_LARGE);
    for (void* block : ballast) fw_Free(block);
    stored.h->OnResponseComplete();
    EXPECT_EQ(stored.t.delivered, Html());
  }
  E().host().PumpFor(100);
}

// ------------------------------------------------------ handler sessions

// The plug-in of a response's content type learns what the document is
// before it gets its bytes: the stored body's file as the main name, then
// the document URL, then the body bytes, and the start once the response
// is complete; its completion ends the session and its reference is given
// back.
TEST_F(PartsTest, AResponseOfAHandledTypeReachesThePlugin) {
  g_doneInStart = true;
  Fetch f = Get(Url("/plugin"), 1);  // mode 1 opens a body store for the response
  ASSERT_TRUE(f.finished);
  E().host().PumpFor(50);
  ASSERT_EQ(g_calls.size(), 7u) << ::testing::PrintToString(g_calls);
  EXPECT_EQ(g_calls[0], "callback");
  EXPECT_EQ(g_calls[1].rfind("main:wps:", 0), 0u) << g_calls[1];
  EXPECT_EQ(g_calls[2], "url:" + Url("/plugin"));
  EXPECT_EQ(g_calls[3], "data:PLUGIN-BODY-0123456789");
  EXPECT_EQ(std::vector<std::string>(g_calls.begin() + 4, g_calls.end()),
            (std::vector<std::string>{"callback", "start", "done"}));
  EXPECT_EQ(g_live, 0);
}

class MimeList : public PartsTest {
 protected:
  nwUrl* Parse(const std::string& text) {
    urls_.emplace_back(new nwUrl());
    urls_.back()->Parse(text.c_str());
    return urls_.back().get();
  }
  void TearDown() override {
    urls_.clear();
    PartsTest::TearDown();
  }
  std::vector<std::unique_ptr<nwUrl>> urls_;
};

// Open: the type is looked up in lower case; one session per URL; no
// session without a registered plug-in.
TEST_F(MimeList, OneSessionPerUrlAndTheTypeInLowerCase) {
  auto* list = new nwMimeSessionList(nullptr, nw_Context().SessionServices());
  nwUrl* a = Parse("http://a.test/doc");
  EXPECT_EQ(list->Open(a, "application/x-unknown-type"), 0);
  EXPECT_EQ(list->Count(), 0u);
  EXPECT_EQ(list->Open(a, "Application/X-Corvane-TEST"), 1);
  EXPECT_EQ(g_live, 1);
  EXPECT_EQ(list->Open(a, kTestType), 1);
  EXPECT_EQ(g_live, 1) << "a second open makes no second handler";
  EXPECT_EQ(list->Count(), 1u);
  EXPECT_NE(list->FindByUrl("http://a.test/doc"), nullptr);
  EXPECT_EQ(list->FindByRequest(a), list->FindByUrl("http://a.test/doc"));
  EXPECT_EQ(list->FindByUrl("http://a.test/other"), nullptr);
  EXPECT_EQ(list->Open(Parse("http://b.test/doc"), kTestType), 1);
  EXPECT_EQ(list->Count(), 2u);
  EXPECT_EQ(g_live, 2);
  delete list;
  EXPECT_EQ(g_live, 0);
}

// Names: none twice; the start sequence registers the callback, gives the
// main name first (the marked first name, else the first registered), the
// others, the URL and then starts; a refusal ends it.
TEST_F(MimeList, NamesWithoutDuplicatesAndTheStartSequence) {
  struct Case {
    bool markFirst;
    bool refuse;
    std::vector<std::string> names;
    std::vector<std::string> calls;
  } cases[] = {
      {false, false, {"b", "a", "b", "c"},
       {"callback", "main:b", "name:a", "name:c", "url:http://a.test/doc", "start"}},
      {true, false, {"m", "x", "m"}, {"callback", "main:m", "main:m", "name:x", "url:http://a.test/doc", "start"}},
      {false, false, {}, {"url:http://a.test/doc", "start"}},
      {false, true, {"b", "a"}, {"callback", "main:b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls.size());
    g_calls.clear();
    g_refuseMain = c.refuse;
    auto* list = new nwMimeSessionList(nullptr, nw_Context().SessionServices());
    ASSERT_EQ(list->Open(Parse("http://a.test/doc"), kTestType), 1);
    nwMimeSession* s = list->FindByUrl("http://a.test/doc");
    ASSERT_NE(s, nullptr);
    if (c.markFirst) s->MarkFirst();
    for (const std::string& n : c.names) list->AddName("http://a.test/doc", n.c_str());
    std::vector<std::string> unique;
    for (const std::string& n : c.names)
      if (std::find(unique.begin(), unique.end(), n) == unique.end()) unique.push_back(n);
    ASSERT_EQ(s->NameCount(), unique.size());
    for (size_t i = 0; i < unique.size(); ++i) EXPECT_EQ(s->NameAt(int32_t(i)), unique[i]);
    const fwResult r = s->Start("http://a.test/doc", 0);
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_EQ(fw_Failed(r), c.refuse);
    EXPECT_EQ(list->Count(), 1u) << "a refusal keeps the session";
    // Register-only gives the callback and nothing else.
    g_calls.clear();
    s->Start("http://a.test/doc", 1);
    EXPECT_EQ(g_calls, c.names.empty() ? (std::vector<std::string>{"url:http://a.test/doc", "start"})
                                       : std::vector<std::string>{"callback"});
    delete list;
  }
  g_refuseMain = false;
}

// The order a handler sees for a document with parts: names, URL, body
// bytes, completion. Completion reported from inside Write removes and
// closes the session, deleting every registered name through the storage.
TEST_F(MimeList, CompletionFromInsideWriteRemovesTheSessionAndItsNames) {
  nwScheduler* scheduler = nw_Context().Scheduler();
  ASSERT_NE(scheduler, nullptr);
  IStorage* storage = nullptr;
  scheduler->GetStorage(&storage);
  ASSERT_NE(storage, nullptr);
  // Two named files the handler session owns.
  const std::vector<std::string> files = {"wps://cache/parts_test_a.bin", "wps://cache/parts_test_b.bin"};
  for (const std::string& path : files) {
    fwRef holder;
    ASSERT_TRUE(fw_CreateInstance(&holder, CLSID_STORAGE_FILE));
    auto* file = holder.As<IStorageFile>();
    ASSERT_TRUE(fw_Succeeded(file->Open(path.c_str(), STG_OPEN_READ | STG_OPEN_WRITE | STG_OPEN_CREATE)));
    int32_t written = 0;
    file->Write("abc", 3, &written);
    file->Close();
    EXPECT_TRUE(fw_Succeeded(storage->Exists(path.c_str()))) << path;
  }
  g_doneInWrite = true;
  auto* list = new nwMimeSessionList(nullptr, nw_Context().SessionServices());
  ASSERT_EQ(list->Open(Parse("http://a.test/doc"), kTestType), 1);
  nwMimeSession* s = list->FindByUrl("http://a.test/doc");
  ASSERT_NE(s, nullptr);
  for (const std::string& path : files) list->AddName("http://a.test/doc", path.c_str());
  s->Start("http://a.test/doc", 0);
  const uint8_t bytes[] = {'x', 'y', 'z'};
  EXPECT_EQ(s->Write(bytes, 3), 3);  // the session is gone after this call
  EXPECT_EQ(g_calls, (std::vector<std::string>{"callback", "main:" + files[0], "name:" + files[1],
                                               "url:http://a.test/doc", "start", "callback", "data:xyz", "done"}));
  EXPECT_EQ(list->Count(), 0u);
  EXPECT_EQ(list->FindByUrl("http://a.test/doc"), nullptr);
  EXPECT_EQ(g_live, 0);
  for (const std::string& path : files) EXPECT_FALSE(fw_Succeeded(storage->Exists(path.c_str()))) << path;
  storage->Release();
  delete list;
}

}  // namespace
