// The network component on a started library: its entry and class factory,
// the ICache slots that change the settings, the network's start and stop,
// and the hook that the middleware's network service calls. The scheduler
// and its layer registry are stand-ins put into the network context.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/fwIniFile.h"
#include "framework/fwMemory.h"
#include "framework/fwString.h"
#include "framework/fwWrappers.h"
#include "middleware/services/mwNetwork.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/auth/nwCookieText.h"
#include "network/http/nwCacheService.h"
#include "network/http/text/nwLexer.h"
#include "network/http/nwNetworkComponent.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkSettings.h"
#include "network/http/nwNetworkStart.h"
#include "network/http/nwObserverRegistry.h"
#include "network/cache/nwHttpCache.h"
#include "network/http/transport/nwScheduler.h"
#include "network/http/wire/nwResponseParser.h"
#include "network/http/nwSyntheticResponse.h"
#include "network/http/url/nwUrl.h"
#include "network/http/url/nwUrlHostTable.h"
#include "storage/stStorage.h"
#include "tests/network/http/context_fakes.h"
#include "tests/common/net/engine_fixture.h"

namespace {

// An object of the factory's table as a unit would make it.
int g_liveObjects = 0;
// Each construction and destruction moves g_liveObjects, so a test can tell whether the factory
// made an object it should not have, and whether a Release really destroyed one. Objects on the
// stack count as well while they live.
class TestObject final : public fwRefObject {
 public:
  TestObject() { ++g_liveObjects; }
  ~TestObject() override { --g_liveObjects; }
  // Only IID_NW_URL is answered, with the object itself and no added reference, so a caller owes
  // no extra Release. For other ids `out` keeps its old value.
  fwResult QueryInterface(fwClassId id, void** out) override {
    if (id == IID_NW_URL) {
      *out = this;
      return NW_OK;
    }
    return NW_FAIL;
  }
};
// The component argument is ignored and no owner is set here. The owner that a test later reads
// from such an object must therefore come from the code that called the maker.
IBase* MakeTestObject(fwComponent*) { return new TestObject(); }
IBase* MakeNothing(fwComponent*) { return nullptr; }  // memory ran out

// Everything the callbacks and the recorder below were told during one test. Counts and lists are
// filled in the order of the calls, so a test can compare a whole list and catch an extra call as
// well as a missing one.
struct Calls {
  int connected = 0;
  int disconnected = 0;
  std::vector<std::vector<uintptr_t>> dispatched;  // (all, socket, event, value)
  std::vector<std::pair<int32_t, void*>> stopCallbacks;
  std::vector<int32_t> stopNotices;
};
// Global because OnStopNotice is a plain function that receives no context through which it could
// find the fixture. SetUp replaces it with an empty record for each test.
Calls g_calls;

// The layer registry as the network's hook reaches it: what it is told is
// recorded (a lost connection as a stop notice -1 while `lossAsNotice`).
struct LayerRecorder final : nwLayerControl {
  bool lossAsNotice = false;
  // The flag itself is added instead of 1, so an expected count of 1 after one event also proves
  // that the hook passed 1 and not 0 or another value.
  void OnConnected(uint32_t flag) override { g_calls.connected += int(flag); }
  void OnDisconnected(uint32_t flag) override {
    if (lossAsNotice) {
      g_calls.stopNotices.push_back(-1);
    } else {
      g_calls.disconnected += int(flag);
    }
  }
  // The four arguments are stored as plain numbers, pointers included. A test compares a row such
  // as {1, 0, code, record address} directly, and the socket is never dereferenced, so any made-up
  // address will do.
  void Dispatch(bool all, ISocket* socket, uint32_t event, uintptr_t value) override {
    g_calls.dispatched.push_back({uintptr_t(all), reinterpret_cast<uintptr_t>(socket), event, value});
  }
};

// The context pointer is kept as an address and never read, so tests may hand in the address of
// any local variable and only compare it afterwards.
void OnStop(int32_t done, void* context) { g_calls.stopCallbacks.emplace_back(done, context); }
void OnStopNotice(int32_t done) { g_calls.stopNotices.push_back(done); }

class NetworkComponentTest : public engine::EngineTest {
 protected:
  // The base class starts the engine first and the record is cleared after it, so nothing reported
  // during the start or by an earlier test counts.
  void SetUp() override {
    engine::EngineTest::SetUp();
    g_calls = Calls();
  }
  void TearDown() override {
    // The component holds a pointer to makers_, which dies with the fixture, so the pointer is
    // taken back here. If the component is already gone, Component() gives null, the cast gives
    // null too, and the step is skipped.
    if (auto* network = dynamic_cast<nwNetworkComponent*>(Component())) network->SetMakers(nullptr);
    // The engine's stop still sees the stand-ins; they go after it (the
    // storage, which the engine's end unloads, before it).
    scheduler_.storage = nullptr;
    if (storage_) storage_->Release();
    engine::EngineTest::TearDown();
    // The network context outlives the fixture, while scheduler_ and layers_ are its members. Left
    // in the context, they would be dangling pointers for the next test that starts the engine.
    nwtest::UseLive(&nw_Context().schedulerControl);
    nwtest::UseLive(&nw_Context().layerControl);
  }
  // The manager's table is indexed by the class block, the bits of an id above the low twelve:
  // 0x3005 >> 12 is 3. Null is returned when there is no manager, which lets TearDown run after a
  // test has stopped the engine itself.
  fwComponent* Component() {
    fwComponentManager* manager = fwComponentManager::GetInstance();
    return manager ? manager->Entry(int(NW_CLASS_BLOCK >> 12)) : nullptr;
  }
  // The cast is unchecked. It holds only because the service pointer was stored as an ICache
  // pointer, which the first test compares with nw_GetCacheService().
  ICache* Cache() { return static_cast<ICache*>(fw_GetNetworkService()); }
  // Reads the context's member and not the accessor Settings(), which would build the record on
  // demand. The result can therefore be null, and tests assert it before relying on it.
  nwNetworkSettings* Settings() { return nw_Context().settings; }
  // Posting only queues the event; Pump runs the queue, so the hook has been called by the time
  // this returns. Tests that need several events waiting at once post them directly and pump once.
  void Post(uint32_t code) {
    mwNetwork::PostNetworkEvent(code, 0);
    E().host().Pump();
  }

  // Only the control member is replaced. The live scheduler stays in the context's `scheduler`
  // member, so a test that wants none at all has to destroy that one instead.
  void PlugScheduler() { nw_Context().schedulerControl = &scheduler_; }
  // The scheduler stand-in with the real storage, where the cookie jar keeps
  // its cookies (released at the end of the test).
  void PlugSchedulerWithStorage() {
    // The storage comes first because the cookie jar is built by its first user and finds the
    // storage through the scheduler control. The fixture owns this one reference until TearDown.
    storage_ = E().Create<IStorage>(CLSID_STORAGE);
    // A failed ASSERT leaves only this helper, not the calling test, which would then run on
    // without the test scheduler in place.
    ASSERT_NE(storage_, nullptr);
    scheduler_.storage = storage_;
    PlugScheduler();
  }
  void PlugLayers() { nw_Context().layerControl = &layers_; }
  // The loaded component's factory makes its classes with makers_, which
  // starts as a copy of the component's own table.
  void UseMakers() {
    auto* network = dynamic_cast<nwNetworkComponent*>(Component());
    ASSERT_NE(network, nullptr);
    // The address is handed over, not a copy, so a slot changed through MakerOf after this call
    // takes effect at the next CreateInstance.
    network->SetMakers(&makers_);
  }
  // The id's distance from CLSID_NW_SESSION is the slot's index. nw_ClassMaker is asked first
  // because the range has gaps, such as 0x300E, and because an id outside it would index past the
  // array.
  nwClassMaker* MakerOf(fwClassId id) {
    return nw_ClassMaker(id) ? &makers_[id - CLSID_NW_SESSION] : nullptr;
  }

  nwClassMakers makers_ = nw_ClassMakers();
  nwtest::SchedulerStandIn scheduler_;
  LayerRecorder layers_;
  IStorage* storage_ = nullptr;
};

// ------------------------------------------------------------ component

TEST_F(NetworkComponentTest, TheLibraryLoadsTheRealComponentWithItsService) {
  fwComponent* component = Component();
  ASSERT_NE(component, nullptr);
  EXPECT_NE(dynamic_cast<nwNetworkComponent*>(component), nullptr);
  EXPECT_STREQ(component->Name(), "network");
  // Both sides go through ICache before they become untyped. With several base classes, the
  // address of the whole object and that of its ICache part can differ, and users of the service
  // pointer cast it straight to ICache.
  EXPECT_EQ(component->GetService(), static_cast<void*>(static_cast<ICache*>(nw_GetCacheService())));
  EXPECT_EQ(Cache(), static_cast<ICache*>(nw_GetCacheService()));
  // A null argument is answered with 0. The checks of the settings come after this call on purpose
  // of order: the call must also leave the running network as it was.
  EXPECT_EQ(nw_ComponentEntry(nullptr), 0);
  // Started at the component's start step.
  ASSERT_NE(Settings(), nullptr);
  EXPECT_EQ(Settings()->started, 1);
  EXPECT_EQ(Settings()->stopped, 0);
  EXPECT_EQ(nw_InitialisedWord(), 1u);
}

TEST_F(NetworkComponentTest, RegistersAndUnregistersItsBlock) {
  fwComponent* component = Component();
  ASSERT_NE(component, nullptr);
  fwRef* registry = fwComponentManager::GetInstance()->Registry();
  ASSERT_TRUE(*registry);
  auto* ini = registry->As<IIniFile>();
  char module[64] = {};
  // The registry keeps one key per class block, the block's id as hexadecimal text, with the
  // module's name as its value. Unregistering removes the key and registering writes the name that
  // was passed in.
  ASSERT_TRUE(fw_Succeeded(ini->GetString("COMPONENT", "3000", module, sizeof module))) << "written at the start";
  EXPECT_STREQ(module, "network");
  EXPECT_TRUE(fw_Succeeded(component->UnregisterClasses(registry)));
  EXPECT_TRUE(fw_Failed(ini->GetString("COMPONENT", "3000", module, sizeof module)));
  EXPECT_TRUE(fw_Succeeded(component->RegisterClasses(registry, "network")));
  // The buffer may still hold "network" from the first read, so comparing the text would prove
  // nothing by itself. The result code shows that the key is really back.
  ASSERT_TRUE(fw_Succeeded(ini->GetString("COMPONENT", "3000", module, sizeof module)));
  EXPECT_STREQ(module, "network");
}

TEST_F(NetworkComponentTest, FactoryRefusesIdsOutsideItsTableAndLeavesTheOutWord) {
  fwComponent* component = Component();
  ASSERT_NE(component, nullptr);
  // Even with every class of the table built, these ids make nothing.
  UseMakers();
  for (fwClassId id = CLSID_NW_SESSION; id <= CLSID_NW_CALLBACK_HOLDER; ++id) {
    if (nwClassMaker* slot = MakerOf(id)) *slot = MakeTestObject;
  }
  // Two gaps inside the table's range, its neighbours on both sides, two low ids of the block, and
  // 0x2005 and 0x4005, which differ from the valid 0x3005 only in the block digit. A factory that
  // looked at the low bits alone would accept the last two.
  const fwClassId refused[] = {0x300E, 0x300F, 0x3004, 0x3011, 0x3000, 0x3001, 0x2005, 0x4005};
  for (fwClassId id : refused) {
    EXPECT_EQ(nw_ClassMaker(id), nullptr) << std::hex << id;
    TestObject marker;
    // The out word starts at a known object so that a write of null would show. An id outside the
    // table must leave it alone, unlike an id in the table whose maker gives no object, which sets
    // it to null.
    IBase* out = &marker;
    // The component is called directly, not through the manager, so the refusal seen here is the
    // factory's own.
    EXPECT_EQ(component->CreateInstance(id, &out), NW_FAIL) << std::hex << id;
    EXPECT_EQ(out, &marker) << std::hex << id;
  }
  // Each marker died at the end of its pass, so anything above 0 would be an object that the
  // factory made and lost.
  EXPECT_EQ(g_liveObjects, 0);
}

TEST_F(NetworkComponentTest, ClassesNotBuiltYieldNoObject) {
  fwComponent* component = Component();
  ASSERT_NE(component, nullptr);
  const fwClassId table[] = {0x3005, 0x3006, 0x3007, 0x3008, 0x3009, 0x300A, 0x300B, 0x300C, 0x300D, 0x3010};
  // The slots are changed in the fixture's copy, so emptying them does not touch the component's
  // own table.
  UseMakers();
  for (fwClassId id : table) {
    nwClassMaker* slot = MakerOf(id);
    ASSERT_NE(slot, nullptr) << std::hex << id;
    *slot = nullptr;
    TestObject marker;
    IBase* out = &marker;
    EXPECT_EQ(component->CreateInstance(id, &out), NW_FAIL) << std::hex << id;
    EXPECT_EQ(out, nullptr) << std::hex << id;
    // A maker whose allocation fails: no object and a failure, not success.
    *slot = MakeNothing;
    // Pointed at the marker again, because the first call has already set it to null and the
    // second call's own write could not be seen otherwise.
    out = &marker;
    EXPECT_EQ(component->CreateInstance(id, &out), NW_FAIL) << std::hex << id;
    EXPECT_EQ(out, nullptr) << std::hex << id;
    IBase* made = &marker;
    // The manager has to pass the failure on. A success code with a null object would make callers
    // use a null pointer.
    EXPECT_TRUE(fw_Failed(fwComponentManager::GetInstance()->CreateInstance(id, &made))) << std::hex << id;
    EXPECT_EQ(made, nullptr) << std::hex << id;
  }
}

// Every class of the table that is built comes from the factory and answers
// its own id; the others answer no object.
TEST_F(NetworkComponentTest, BuiltClassesComeFromTheFactory) {
  // `built` is the expected outcome of the creation. A null object is accepted only where the
  // column says false, and then the rest of the pass is skipped.
  const struct {
    fwClassId id;
    bool built;
  } table[] = {{CLSID_NW_SESSION, true},         {CLSID_NW_RTSP_CLIENT, true},         {CLSID_NW_URL, true},
               {CLSID_NW_REQUEST, true},         {CLSID_NW_HEADER_LIST, true},         {CLSID_NW_PROXY_ENTRY, true},
               {CLSID_NW_SYNTHETIC_RESPONSE, true}, {CLSID_NW_COOKIE_ITEM, true},      {CLSID_NW_COOKIE_LIST, true},
               {CLSID_NW_CALLBACK_HOLDER, true}};
  for (const auto& c : table) {
    IBase* object = nullptr;
    fwResult r = fwComponentManager::GetInstance()->CreateInstance(c.id, &object);
    EXPECT_EQ(fw_Succeeded(r), c.built) << std::hex << c.id;
    if (!object) {
      EXPECT_FALSE(c.built) << std::hex << c.id;
      continue;
    }
    // The family's QueryInterface adds no reference.
    void* same = nullptr;
    EXPECT_EQ(object->QueryInterface(c.id, &same), NW_OK) << std::hex << c.id;
    EXPECT_NE(same, nullptr) << std::hex << c.id;
    // One Release is enough and a second one for `same` would be too many, since the query handed
    // out the same object without counting it.
    object->Release();
  }
}

// A page stored with its head, read back as the view reads it: the
// synthesized response from the factory, its head and body fed in pieces,
// the parts reported through the client's listener.
std::vector<std::string>* g_synthetic = nullptr;

TEST_F(NetworkComponentTest, ASynthesizedPageIsReadThroughItsHolder) {
  // The listener's entries carry no context argument, so these lambdas capture nothing and write
  // to the log through the global g_synthetic, which must point at a live log whenever the
  // response can report something.
  static const nwSyntheticListener listener = {
      [] { g_synthetic->push_back("begin"); },
      [](const char* text, int32_t length) { g_synthetic->push_back("head " + std::string(text, size_t(length))); },
      [](int32_t root) { g_synthetic->push_back("root " + std::to_string(root)); },
      [](const char* data, int32_t length, int32_t, int32_t) {
        // Pieces of one part's data are joined.
        const std::string piece(data, size_t(length));
        // A search from the end limited to position 0 is a test for the prefix "data ". Without
        // the joining, the log would depend on how the body was cut: the 3026 bytes of the page
        // are spread over all five pieces sent below.
        if (!g_synthetic->empty() && g_synthetic->back().rfind("data ", 0) == 0)
          g_synthetic->back() += piece;
        else
          g_synthetic->push_back("data " + piece);
      },
      [] { g_synthetic->push_back("end"); },
      [] { g_synthetic->push_back("close"); },
  };
  const std::string page = "<html><body>" + std::string(3000, 'x') + "</body></html>";
  // Two parts, the page marked with a Content-ID and an image. The line break before each
  // delimiter belongs to the delimiter, so neither the page nor PNG is expected with a trailing
  // one.
  const std::string body = "--stored\r\nContent-Type: text/html\r\nContent-ID: <main>\r\n\r\n" + page +
                           "\r\n--stored\r\nContent-Type: image/png\r\n\r\nPNG\r\n--stored--\r\n";
  // The same body is read twice: once with the boundary set beforehand, in quotes, and once with
  // the boundary found only in the Content-Type header. The cast gives both list elements one
  // type, which a bare nullptr would not.
  for (const char* boundary : {"boundary=\"stored\"", static_cast<const char*>(nullptr)}) {
    std::vector<std::string> log;
    g_synthetic = &log;
    IBase* object = nullptr;
    ASSERT_EQ(fwComponentManager::GetInstance()->CreateInstance(CLSID_NW_SYNTHETIC_RESPONSE, &object), NW_OK);
    // Unchecked casts, valid because the object was just created under the id of this very class.
    auto* r = static_cast<nwSyntheticResponse*>(static_cast<fwRefObject*>(object));
    ASSERT_EQ(r->SetListener(&listener), NW_OK);
    if (boundary) {
      ASSERT_EQ(r->SetBoundary(boundary, int32_t(std::strlen(boundary))), NW_OK);
      // The length is passed as 0 although the text is not empty, and the header must still count.
      // Its `start` names <main>, the Content-ID of the first part, and so makes that part the
      // root; in the other pass no start is given and the first part is the root all the same.
      ASSERT_EQ(r->SetHeaders("Content-Type: multipart/related; start=\"<main>\"\r\nX-Saved: 1\r\n", 0), NW_OK);
    } else {
      ASSERT_EQ(r->SetHeaders("Content-Type: multipart/related; boundary=stored\r\n", 0), NW_OK);
    }
    // The 3139 bytes go in as four pieces of 700 and a last one of 339, so the parser has to keep
    // its state from one call to the next.
    for (size_t at = 0; at < body.size(); at += 700) {
      const std::string piece = body.substr(at, 700);
      ASSERT_EQ(r->SendData(piece.data(), int32_t(piece.size())), NW_OK);
    }
    // Released before the comparison, while g_synthetic still points at this pass's log, so
    // whatever the response reports as it ends is recorded too.
    object->Release();
    // The first "begin" and "end" come before the first part's head. After them each part gives
    // its head, its root flag, its data and its end, and a single "close" is the last entry.
    const std::vector<std::string> want = {"begin", "end", "head Content-Type: text/html\r\nContent-ID: <main>\r\n",
                                           "root 1", "data " + page, "end", "head Content-Type: image/png\r\n",
                                           "root 0", "data PNG", "end", "close"};
    EXPECT_EQ(log, want) << (boundary ? "stored boundary" : "boundary of the text");
    g_synthetic = nullptr;
  }
}

TEST_F(NetworkComponentTest, PluggedClassComesThroughTheManagerWithItsOwnerAndOneReference) {
  fwComponent* component = Component();
  ASSERT_NE(component, nullptr);
  UseMakers();
  *MakerOf(CLSID_NW_URL) = MakeTestObject;
  // Taken before the creation because other holders of the component also count. Only the
  // difference matters: an object adds one reference to its component while it lives and gives it
  // back when it is destroyed, so the component cannot end under it.
  const int32_t before = component->m_refCount;
  IBase* object = nullptr;
  ASSERT_EQ(fwComponentManager::GetInstance()->CreateInstance(CLSID_NW_URL, &object), NW_OK);
  ASSERT_NE(object, nullptr);
  auto* test = static_cast<TestObject*>(object);
  EXPECT_EQ(test->Owner(), component);
  // The caller holds the only reference. Were one kept by the manager or the factory, the Release
  // below would not destroy the object.
  EXPECT_EQ(test->RefCount(), 1);
  EXPECT_EQ(component->m_refCount, before + 1);
  EXPECT_EQ(g_liveObjects, 1);
  object->Release();
  EXPECT_EQ(g_liveObjects, 0);
  EXPECT_EQ(component->m_refCount, before);
}

// ------------------------------------------------------------- settings

TEST_F(NetworkComponentTest, SettingsSlotsWriteTheRecordAndZeroIsRefusedWhereItMustBe) {
  ICache* cache = Cache();
  ASSERT_NE(cache, nullptr);
  // Each row pairs a setter with the field it must write, both as member pointers, so a further
  // slot needs only a further row. `stored` differs from `value` where the slot converts:
  // SetTimeout(12) is kept as 12000 milliseconds. SetPoolLimit takes 0 as a real value, while the
  // two slots after the loop refuse it.
  struct Case {
    const char* name;
    fwResult (ICache::*slot)(int32_t);
    int32_t value;
    int32_t nwNetworkSettings::*field;
    int32_t stored;
  } cases[] = {
      {"13 SetMaxConnections", &ICache::SetMaxConnections, 7, &nwNetworkSettings::maxConnections, 7},
      {"14 SetPoolLimit", &ICache::SetPoolLimit, 0, &nwNetworkSettings::poolLimit, 0},
      {"15 SetMaxOpenSockets", &ICache::SetMaxOpenSockets, 9, &nwNetworkSettings::maxOpenSockets, 9},
      {"16 SetIdleTimeout", &ICache::SetIdleTimeout, 45, &nwNetworkSettings::sessionValue, 45},
      {"17 SetTimeout", &ICache::SetTimeout, 12, &nwNetworkSettings::timeoutMs, 12000},
      {"21 SetConnectionKind", &ICache::SetConnectionKind, 2, &nwNetworkSettings::proxyKind, 2},
      {"44 SetSendChunkSize", &ICache::SetSendChunkSize, 1000, &nwNetworkSettings::sendPieceSize, 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((cache->*c.slot)(c.value), NW_OK) << c.name;
    ASSERT_NE(Settings(), nullptr);
    EXPECT_EQ(Settings()->*c.field, c.stored) << c.name;
  }
  EXPECT_EQ(nw_GetMaxOpenSockets(nw_Context().Settings()), 9);
  // 0 is refused by 17 and 44, and the old values stay.
  EXPECT_EQ(cache->SetTimeout(0), NW_FAIL);
  EXPECT_EQ(Settings()->timeoutMs, 12000);
  EXPECT_EQ(cache->SetSendChunkSize(0), NW_FAIL);
  EXPECT_EQ(Settings()->sendPieceSize, 1000);
}

TEST_F(NetworkComponentTest, ConnectionConfigRoundTripsWithAFreshText) {
  ICache* cache = Cache();
  char text[] = "methods";
  nwConnectionBlock in;
  in.clientSduSize = 1400;
  in.headerCodePages = 3;
  in.extendedMethods = text;
  in.spare = 77;
  EXPECT_EQ(cache->SetConnectionConfig(0, &in), NW_OK);
  EXPECT_EQ(cache->SetConnectionConfig(0, nullptr), NW_OK);  // changes nothing
  nwConnectionBlock out;
  EXPECT_EQ(cache->GetConnectionConfig(0, &out), NW_OK);
  EXPECT_EQ(out.clientSduSize, 1400u);
  EXPECT_EQ(out.headerCodePages, 3u);
  EXPECT_EQ(out.spare, 77u);
  ASSERT_NE(out.extendedMethods, nullptr);
  // The text handed out must be neither the caller's array nor the settings' own copy. It belongs
  // to the receiver, who frees it with fw_Free; were it the settings' pointer, that call would
  // leave the record pointing at freed memory.
  EXPECT_NE(out.extendedMethods, text);
  EXPECT_NE(out.extendedMethods, Settings()->connectionBlock.extendedMethods);
  EXPECT_STREQ(out.extendedMethods, "methods");
  fw_Free(out.extendedMethods);
}

// -------------------------------------------------------- start and stop

TEST_F(NetworkComponentTest, InitializeTwiceAfterAFinishedStopStartsOnce) {
  PlugLayers();
  ICache* cache = Cache();
  // No scheduler: the stop finishes at once and the callback is not called.
  EXPECT_EQ(cache->ResetStorage(0, OnStop, &g_calls), FW_OK);
  // A stop that returns FW_OK is already complete, so a caller must not wait for the callback in
  // that case. It is called only for a stop that answered NW_E_STOP_PENDING.
  EXPECT_TRUE(g_calls.stopCallbacks.empty());
  ASSERT_NE(Settings(), nullptr);
  EXPECT_EQ(Settings()->started, 0);
  EXPECT_EQ(Settings()->stopped, 1);
  EXPECT_EQ(Settings()->stopComplete, 1);
  EXPECT_EQ(nw_InitialisedWord(), 0u);

  // The start builds the lexer's rules and the grammar (taken away here to
  // be seen again); a second start builds nothing.
  nw_FreeLexerRules();
  nw_FreeGrammar();
  EXPECT_EQ(cache->Initialize(0), FW_OK);
  EXPECT_NE(nw_GetLexerRules(0), nullptr);
  EXPECT_NE(nw_GetResponseGrammar(), nullptr);
  // The tables are taken away a second time while the network counts as started. Since Initialize
  // must then do nothing, they stay null, which is how the skipped work becomes visible.
  nw_FreeLexerRules();
  nw_FreeGrammar();
  EXPECT_EQ(cache->Initialize(0), FW_OK);
  EXPECT_EQ(nw_GetLexerRules(0), nullptr) << "started once";
  EXPECT_EQ(nw_GetResponseGrammar(), nullptr) << "started once";
  // Put back by hand, because the network is still marked as started and no further Initialize
  // would rebuild them.
  ASSERT_TRUE(nw_BuildLexerRules());
  ASSERT_TRUE(nw_BuildGrammar());
  EXPECT_EQ(Settings()->started, 1);
  EXPECT_EQ(Settings()->stopped, 0);
  EXPECT_EQ(nw_InitialisedWord(), 1u);
}

TEST_F(NetworkComponentTest, StopWithTrafficCompletesOnlyAfterTheDataConnectionIsLost) {
  PlugLayers();
  nwtest::SchedulerStandIn& scheduler = scheduler_;
  scheduler.cancelDone = false;  // transactions are still active
  scheduler.words.notify = OnStopNotice;
  PlugScheduler();
  // Posted events reach the network only through this hook, so it has to be registered before the
  // first Post.
  ASSERT_EQ(nw_RegisterNetworkHook(), MW_OK);

  int context = 0;
  // A pending stop has a state of its own: `stopped` is set at once, `stopComplete` stays 0 and
  // `started` stays 1 until the connection is lost.
  EXPECT_EQ(Cache()->ResetStorage(1, OnStop, &context), NW_E_STOP_PENDING);
  EXPECT_TRUE(g_calls.stopCallbacks.empty());
  EXPECT_EQ(Settings()->stopped, 1);
  EXPECT_EQ(Settings()->stopComplete, 0);
  EXPECT_EQ(Settings()->started, 1);
  // A connection coming up ends nothing.
  Post(NET_CODE_CONNECTED);
  EXPECT_EQ(g_calls.connected, 1);
  EXPECT_TRUE(g_calls.stopCallbacks.empty());

  Post(NET_CODE_DISCONNECTED);
  // The loss makes the scheduler fail its transactions, tells the layers, and then finishes the
  // stop with one callback and one notice. Both get 1, which does not echo the first argument of
  // ResetStorage: the next test passes 0 there and its callback gets 1 as well.
  EXPECT_EQ(scheduler.failed, std::vector<uint32_t>{0x21});
  EXPECT_EQ(g_calls.disconnected, 1);
  ASSERT_EQ(g_calls.stopCallbacks.size(), 1u);
  EXPECT_EQ(g_calls.stopCallbacks[0].first, 1);
  EXPECT_EQ(g_calls.stopCallbacks[0].second, &context);
  EXPECT_EQ(g_calls.stopNotices, std::vector<int32_t>{1});
  EXPECT_EQ(Settings()->started, 0);
  EXPECT_EQ(Settings()->stopped, 1);
  EXPECT_EQ(Settings()->stopComplete, 1);
  // The callback is removed from the scheduler's words when it is used. That is why another loss
  // cannot report the same stop twice.
  EXPECT_EQ(scheduler.words.callback, nullptr) << "the stop words are taken";
  // A second loss finds nothing more to finish.
  Post(NET_CODE_DISCONNECTED);
  EXPECT_EQ(g_calls.stopCallbacks.size(), 1u);
}

TEST_F(NetworkComponentTest, StopAlsoCompletesWhenTheConnectionFails) {
  PlugLayers();
  nwtest::SchedulerStandIn& scheduler = scheduler_;
  scheduler.cancelDone = false;
  PlugScheduler();
  // While the connection is being made the hook waits for it: a failure
  // reaches it as 0x20000.
  Post(NET_CODE_CONNECTING);
  ASSERT_EQ(nw_RegisterNetworkHook(), MW_OK);
  int context = 0;
  EXPECT_EQ(Cache()->ResetStorage(0, OnStop, &context), NW_E_STOP_PENDING);
  // From here the recorder writes a loss into stopNotices as -1. No notify function is set in this
  // test, so the list holds exactly this one entry when the layers were told once.
  layers_.lossAsNotice = true;
  Post(NET_CODE_DISCONNECTED);
  EXPECT_EQ(g_calls.stopNotices, std::vector<int32_t>{-1});
  ASSERT_EQ(g_calls.stopCallbacks.size(), 1u);
  // The extra parentheses keep the commas of the template arguments and the braces from splitting
  // the macro's argument.
  EXPECT_EQ(g_calls.stopCallbacks[0], (std::pair<int32_t, void*>{1, &context}));
}

TEST_F(NetworkComponentTest, ResetStorageWithoutCallbackForgetsAPendingStop) {
  nwtest::SchedulerStandIn& scheduler = scheduler_;
  scheduler.cancelDone = false;
  PlugSchedulerWithStorage();
  // Each reset purges the cookies of this run.
  const auto cookies = [] {
    // Starts at -1, so a count that was never written cannot pass for an empty jar. Asking the
    // context for the jar also builds it if no one has used it yet.
    int32_t count = -1;
    EXPECT_EQ(nw_CookieCount(nw_Context().CookieJar(), &count), NW_OK);
    return count;
  };
  ASSERT_EQ(Cache()->SetCookie("http://a.test/", "s=1"), NW_OK);
  ASSERT_EQ(cookies(), 1);
  int context = 0;
  EXPECT_EQ(Cache()->ResetStorage(0, OnStop, &context), NW_E_STOP_PENDING);
  EXPECT_EQ(scheduler.words.callback, OnStop);
  // The cookies are gone although the stop is still pending, so the purge belongs to the reset
  // itself and not to its completion.
  EXPECT_EQ(cookies(), 0);
  // Set again so that the second reset has something to purge.
  ASSERT_EQ(Cache()->SetCookie("http://a.test/", "s=1"), NW_OK);
  // With no callback the answer is NW_OK even though the transactions are still active, and both
  // stop words are cleared. The earlier caller is never called back.
  EXPECT_EQ(Cache()->ResetStorage(0, nullptr, nullptr), NW_OK);
  EXPECT_EQ(scheduler.words.callback, nullptr);
  EXPECT_EQ(scheduler.words.context, nullptr);
  EXPECT_EQ(cookies(), 0);
}

TEST_F(NetworkComponentTest, TwoDataConnectionEventsInARowBothReachTheHook) {
  PlugLayers();
  nwtest::SchedulerStandIn& scheduler = scheduler_;
  PlugScheduler();
  ASSERT_EQ(nw_RegisterNetworkHook(), MW_OK);
  // Posted as the port posts them, both before the queue runs.
  mwNetwork::PostNetworkEvent(NET_CODE_DISCONNECTED, 0);
  // The second event is queued before the first has been handled. With a scheduler present the
  // hook must still be in place when the second one is delivered.
  mwNetwork::PostNetworkEvent(NET_CODE_DISCONNECTED, 0);
  E().host().Pump();
  EXPECT_EQ(g_calls.disconnected, 2);
  EXPECT_EQ(scheduler.failed, (std::vector<uint32_t>{0x21, 0x21}));
  // And the next connection still reaches it.
  Post(NET_CODE_CONNECTED);
  EXPECT_EQ(g_calls.connected, 1);
}

TEST_F(NetworkComponentTest, WithoutASchedulerTheHookServesOneEvent) {
  // Ending the live scheduler also empties the control member, and no test scheduler is plugged
  // in, so the hook finds none at all.
  if (nwScheduler* scheduler = nw_Context().scheduler) scheduler->Destroy();
  PlugLayers();
  ASSERT_EQ(nw_RegisterNetworkHook(), MW_OK);
  mwNetwork::PostNetworkEvent(NET_CODE_DISCONNECTED, 0);
  mwNetwork::PostNetworkEvent(NET_CODE_DISCONNECTED, 0);
  E().host().Pump();
  // Two losses were delivered but only the first got through, in contrast to the test above, where
  // a scheduler is present and both arrive.
  EXPECT_EQ(g_calls.disconnected, 1);
}

TEST_F(NetworkComponentTest, LookupAndSocketEventsGoToTheLayerRegistry) {
  PlugLayers();
  int record = 0;
  // The function is called directly, without the queue. A finished lookup is sent to all layers
  // with no socket and the record as its value, while connecting and closing are accepted but
  // dispatch nothing, hence the single row below.
  EXPECT_EQ(nw_OnNetworkEvent(NET_CODE_LOOKUP_DONE, &record), NW_OK);
  EXPECT_EQ(nw_OnNetworkEvent(NET_CODE_CONNECTING, nullptr), NW_OK);
  EXPECT_EQ(nw_OnNetworkEvent(NET_CODE_CLOSING, nullptr), NW_OK);
  ASSERT_EQ(g_calls.dispatched.size(), 1u);
  EXPECT_EQ(g_calls.dispatched[0],
            (std::vector<uintptr_t>{1, 0, NET_CODE_LOOKUP_DONE, reinterpret_cast<uintptr_t>(&record)}));
  g_calls.dispatched.clear();
  // 1, 2, 4, 8 and 32 are forwarded; 3, 16, 64 and 0 are dropped. 3 is the sum of two forwarded
  // values, so the event is compared as a whole and not tested bit by bit. The call answers 0
  // either way.
  const uint32_t events[] = {1, 2, 3, 4, 8, 16, 32, 64, 0};
  for (uint32_t e : events) EXPECT_EQ(nw_ForwardLayerEvent(e, reinterpret_cast<ISocket*>(uintptr_t(4242))), 0);
  std::vector<uintptr_t> forwarded;
  for (const auto& d : g_calls.dispatched) {
    EXPECT_EQ(d[0], 0u);
    EXPECT_EQ(d[1], 4242u);
    EXPECT_EQ(d[3], 0u);
    forwarded.push_back(d[2]);
  }
  EXPECT_EQ(forwarded, (std::vector<uintptr_t>{1, 2, 4, 8, 32}));
  g_calls.dispatched.clear();
  // A kick goes to all layers as event 0 without a socket. It is sent only while the network is
  // started, which the cleared flag below shows by the list not growing.
  nw_KickScheduler();
  EXPECT_EQ(g_calls.dispatched, (std::vector<std::vector<uintptr_t>>{{1, 0, 0, 0}}));
  Settings()->started = 0;
  nw_KickScheduler();
  EXPECT_EQ(g_calls.dispatched.size(), 1u);
  // Restored so that the teardown stops a network that counts as started.
  Settings()->started = 1;
}

// ------------------------------------------------------ the other slots

TEST_F(NetworkComponentTest, CacheShareSplitsTheTotal) {
  // Built without the scheduler's storage, there is no quota record.
  PlugScheduler();
  // A record may be left from before the scheduler was replaced. It is ended first, so that Build
  // has to decide again and, finding no storage, leaves the member null.
  if (nwCacheQuota* quota = nw_Context().cacheQuota) quota->Destroy();
  nw_Context().Build();
  EXPECT_EQ(nw_Context().cacheQuota, nullptr);
  EXPECT_EQ(Cache()->SetCacheStorageShare(50), NW_FAIL) << "no quota record";
  // The protected share is the given percentage, cut to a whole number, and the rest is general: 1
  // percent of 999 is 9, leaving 990. A percentage below 0 counts as 0. One of 100 or more does
  // not give everything but falls to 10 percent: 1000 at 99 gives 990 protected, at 100 only 100.
  struct Case {
    int32_t total, percent, general, protectedShare;
  } cases[] = {
      {1000, 0, 1000, 0},     {1000, 33, 670, 330},   {1000, 99, 10, 990},  {1000, 100, 900, 100},
      {1000, 250, 900, 100},  {1000, -7, 1000, 0},    {999, 1, 990, 9},
      // Totals past 2^31 / 100 would overflow 32-bit products.
      {2000000000, 100, 1800000000, 200000000}, {2000000000, 45, 1100000000, 900000000},
  };
  for (const Case& c : cases) {
    int32_t shares[2] = {-1, -1};
    nw_SplitCacheShare(c.total, c.percent, &shares[0], &shares[1]);
    EXPECT_EQ(shares[0], c.general) << c.total << " " << c.percent;
    EXPECT_EQ(shares[1], c.protectedShare) << c.total << " " << c.percent;
  }
}

TEST_F(NetworkComponentTest, GetCookieFollowsTheSizeConvention) {
  PlugSchedulerWithStorage();
  ICache* cache = Cache();
  char buffer[32];
  int32_t size = sizeof buffer;
  // The old text makes it visible that a failing call empties the buffer and does not leave stale
  // content for the caller to read.
  std::strcpy(buffer, "old");
  EXPECT_EQ(cache->GetCookie("http://a.test/", buffer, &size), NW_FAIL) << "no cookie";
  EXPECT_STREQ(buffer, "");
  ASSERT_EQ(cache->SetCookie("http://a.test/", "a=1"), NW_OK);
  ASSERT_EQ(cache->SetCookie("http://a.test/", "b=2"), NW_OK);
  // The size goes in as capacity and comes out as the text's length without the terminator. "a=1;
  // b=2" has 8 characters: capacity 9 succeeds, capacity 8 fails but still reports 8, and a null
  // buffer just asks for the length. A caller therefore allocates the reported size plus one. With
  // an empty or null URL the size stays as it was.
  struct Case {
    const char* url;
    bool withBuffer;
    bool withSize;
    int32_t capacity;
    fwResult result;
    int32_t sizeOut;
    const char* text;
  } cases[] = {
      {"http://a.test/", true, true, 9, NW_OK, 8, "a=1; b=2"},
      {"http://a.test/", true, true, 8, NW_FAIL, 8, ""},  // exactly as long as the text
      {"http://a.test/", false, true, 0, NW_OK, 8, nullptr},
      {"", true, true, 32, NW_FAIL, 32, ""},
      {nullptr, true, true, 32, NW_FAIL, 32, ""},
      {"http://a.test/", true, false, 0, NW_FAIL, 0, ""},
  };
  for (const Case& c : cases) {
    std::strcpy(buffer, "old");
    size = c.capacity;
    fwResult r = cache->GetCookie(c.url, c.withBuffer ? buffer : nullptr, c.withSize ? &size : nullptr);
    EXPECT_EQ(r, c.result) << (c.url ? c.url : "null") << " " << c.capacity;
    // A row without a size pointer has nothing to compare, so its sizeOut is not used. In the same
    // way a null `text` marks the row that passes no buffer.
    if (c.withSize) {
      EXPECT_EQ(size, c.sizeOut) << c.capacity;
    }
    if (c.text) {
      EXPECT_STREQ(buffer, c.text) << c.capacity;
    }
  }
}

TEST_F(NetworkComponentTest, SlotsOfUnitsNotBuiltAnswerTheFailureCode) {
  ICache* cache = Cache();
  EXPECT_EQ(cache->NormalizeUrl("http://a.test/", nullptr, nullptr), NW_FAIL);
  EXPECT_EQ(cache->SetProxy(3, "p.test", 8080), NW_OK) << "other kinds change nothing";
  // Without a scheduler nothing is busy, and without a dispatcher no
  // connection event is waiting.
  EXPECT_EQ(cache->IsBusy(), NW_FAIL);
  EXPECT_EQ(cache->ProcessConnectionEvent(), NW_FAIL);
  // The cache's answer to a deletion is the slot's.
  struct RefusingIndex final : nwtest::ForwardingIndex {
    fwResult DeleteEntries(int32_t) override { return NW_FAIL; }
  } refusing;
  {
    // The inner block limits how long the refusing index is used: `use` ends first, while
    // `refusing` still exists, and the checks after it run outside its scope.
    nwtest::InContext<nwCacheIndex> use(&nw_Context().cacheIndex, &refusing);
    EXPECT_EQ(cache->DeleteAllCache(), NW_FAIL);
  }
  // Guards that come before any unit.
  EXPECT_EQ(cache->EnumerateCache(nullptr, nullptr), NW_FAIL);
  EXPECT_EQ(cache->GetCookieEnabled(nullptr), NW_FAIL);
  // Deleting nothing counts as success: a null URL and the value 2 both answer NW_OK, whereas the
  // other slots here answer a null argument with NW_FAIL.
  EXPECT_EQ(cache->DeleteCache(nullptr, 0), NW_OK);
  EXPECT_EQ(cache->DeleteCache("http://a.test/", 2), NW_OK);
  EXPECT_EQ(cache->SetProxyEntry(NW_PROXY_HTTP, nullptr), NW_FAIL);
  EXPECT_EQ(cache->StoreResponse(nullptr, "Expires", "0"), NW_FAIL);
}

TEST_F(NetworkComponentTest, BusyFollowsTheLiveRequestHandles) {
  nwtest::SchedulerStandIn& scheduler = scheduler_;
  PlugScheduler();
  // The answer is a result code, not a truth value: NW_OK means busy and NW_FAIL means idle. Any
  // number of live handles above 0 counts as busy.
  EXPECT_EQ(Cache()->IsBusy(), NW_FAIL);
  scheduler.handles = 2;
  EXPECT_EQ(Cache()->IsBusy(), NW_OK);
}

// The cache index and the scheduler control that the entry points drive are
// the HTTP cache and the scheduler: each fills its member when that is empty
// as it is made and empties it as it ends. A test's object in the member
// stays there while the live service ends and a new one is made, until the
// live one is put back.
TEST_F(NetworkComponentTest, TheLiveServicesFillTheirMembersAndLeaveATestsObjectInPlace) {
  // One row describes a service by functions, so the same steps run for both. `member` must only
  // look at the member and never build it, otherwise the check for an emptied member would fill it
  // again.
  struct Case {
    const char* name;
    void* (*member)();
    void* (*makeLive)();
    void (*endLive)();
    void (*plug)(void* standIn);
    void (*putBack)();
    void* standIn;
  };
  nwtest::ForwardingIndex index;
  // Pointers are cast to the interface type before they become void*. The service object and its
  // interface part can have different addresses, and comparing untyped pointers from different
  // types would fail for the same object.
  const Case cases[] = {
      {"cache index", []() -> void* { return nw_Context().PeekCacheIndex(); },
       []() -> void* { return static_cast<nwCacheIndex*>(nw_Context().HttpCache()); },
       [] { nw_Context().httpCache->Destroy(); },
       [](void* standIn) { nw_Context().cacheIndex = static_cast<nwCacheIndex*>(standIn); },
       [] { nwtest::UseLive(&nw_Context().cacheIndex); }, static_cast<nwCacheIndex*>(&index)},
      {"scheduler control", []() -> void* { return nw_Context().PeekSchedulerControl(); },
       []() -> void* {
         nw_Context().Build();
         return static_cast<nwSchedulerControl*>(nw_Context().scheduler);
       },
       [] { nw_Context().scheduler->Destroy(); },
       [](void* standIn) { nw_Context().schedulerControl = static_cast<nwSchedulerControl*>(standIn); },
       [] { nwtest::UseLive(&nw_Context().schedulerControl); }, static_cast<nwSchedulerControl*>(&scheduler_)},
  };
  for (const Case& c : cases) {
    void* live = c.makeLive();
    ASSERT_NE(live, nullptr) << c.name;
    EXPECT_EQ(c.member(), live) << c.name << ": the live service is the member";
    c.endLive();
    EXPECT_EQ(c.member(), nullptr) << c.name << ": the ended service left its member";
    c.plug(c.standIn);
    ASSERT_NE(c.makeLive(), nullptr) << c.name;
    EXPECT_EQ(c.member(), c.standIn) << c.name << ": a new live service leaves the test's object";
    c.endLive();
    EXPECT_EQ(c.member(), c.standIn) << c.name << ": an ending live service leaves the test's object";
    // Made once more while the test's object is still in the member, so that putBack has a live
    // service to put there.
    live = c.makeLive();
    c.putBack();
    EXPECT_EQ(c.member(), live) << c.name << ": the live service is back";
  }
}

// The header reaches the cached record only while the network is started
// and with a name and a value (what it changes there: the session cache
// tests); a URL that is not cached changes nothing.
TEST_F(NetworkComponentTest, StoreResponseHandsTheUrlToTheCacheWhileStarted) {
  nwUrl url;
  ASSERT_TRUE(fw_Succeeded(url.Parse("http://a.test/not-cached")));
  // The slot answers FW_OK whether or not anything was applied. Only nw_StoreResponseInCache
  // tells, with 0 when no record was changed, so the remaining cases call it directly.
  EXPECT_EQ(Cache()->StoreResponse(&url, "Expires", "Thu, 01 Jan 2037 00:00:00 GMT"), FW_OK);
  EXPECT_EQ(Cache()->StoreResponse(&url, "", "x"), FW_OK);  // empty name: nothing applied
  EXPECT_EQ(nw_StoreResponseInCache(&url, "Pragma", ""), 0);
  EXPECT_EQ(nw_StoreResponseInCache(&url, "", "no-cache"), 0);
  EXPECT_EQ(nw_StoreResponseInCache(&url, "Pragma", "no-cache"), 0) << "not cached";
  Settings()->started = 0;
  EXPECT_EQ(nw_StoreResponseInCache(&url, "Pragma", "no-cache"), 0);
  Settings()->started = 1;
}

TEST_F(NetworkComponentTest, WithinOneYearComparesTheDateFields) {
  uint32_t now = 0;
  ASSERT_TRUE(fw_Succeeded(fw_GetCurrentTime(&now)));
  const uint32_t day = 86400;
  // A time in the past counts as within, and so do 30 and 360 days ahead; 370 days ahead does not.
  // The steps around the limit itself follow below the loop.
  struct Case {
    uint32_t t;
    int32_t within;
  } cases[] = {
      {now - 10, 1}, {now + 30 * day, 1}, {now + 360 * day, 1}, {now + 370 * day, 0}, {now + 3650 * day, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(nw_IsWithinOneYear(c.t), c.within) << int64_t(c.t) - now;
  // Exactly one year ahead in the date fields is not within.
  fwDateTime date = {};
  // The extra minute keeps a few passing seconds from changing the result. If it is 10:00:00 now,
  // `ahead` is 10:01:00 a year later and `ahead - 120` is 09:59:00, one minute on either side of
  // the limit.
  ASSERT_TRUE(fw_Succeeded(fw_SecondsToLocalDate(now + 60, &date)));
  date.year = int16_t(date.year + 1);
  uint32_t ahead = 0;
  ASSERT_TRUE(fw_Succeeded(fw_DateToSeconds(&date, &ahead)));
  fwDateTime check = {};
  ASSERT_TRUE(fw_Succeeded(fw_SecondsToLocalDate(ahead, &check)));
  // 29 February moved a year ahead names a day that does not exist. Converting back then gives
  // another month and day, and the check is skipped because `ahead` would lie off the limit.
  if (check.month == date.month && check.day == date.day) {  // not a 29 February
    EXPECT_EQ(nw_IsWithinOneYear(ahead), 0);
    EXPECT_EQ(nw_IsWithinOneYear(ahead - 120), 1);
  }
}

// Finds the entry by section and key and writes it in the given type. An ASSERT that fails here
// ends only the helper, and the calling test would go on with the value that was stored before.
void WriteHttpSetting(const char* key, uint32_t type, const void* value, uint32_t size) {
  fwRef store;
  ASSERT_TRUE(fw_CreateInstance(&store, CLSID_SETTINGS_STORE));
  mwSettingsEntry* entry = nullptr;
  ASSERT_TRUE(fw_Succeeded(store.As<ISettingsStore>()->Find("HTTP_SETTING", key, &entry)));
  ASSERT_TRUE(fw_Succeeded(store.As<ISettingsStore>()->Write(entry, type, value, size)));
}

TEST_F(NetworkComponentTest, OneHeaderAppliedToACachedRecord) {
  uint32_t now = 0;
  ASSERT_TRUE(fw_Succeeded(fw_GetCurrentTime(&now)));
  const uint32_t day = 86400;
  // Each row gives three settings, the facts parsed from one header, the record before, the
  // expected answer and the record after. An answer of 0 does not promise an untouched record: the
  // second Expires keeps 55 and answers 0, yet the media code goes from 0 to 7.
  struct Case {
    const char* name;
    // With the strong check, no-cache replaces flag 0x4 by 0x80 and clears the last-modified time;
    // without it only the expiry and the etag go. Must-revalidate changes the record only under
    // the strong check: 1000 less the default 100 gives 900, while 50 less 100 is held at 1.
    int strong;       // STRONG_EXPIRE_CHECK: 0, 1 (-1: its default, false)
    int applyOnHtml;  // APPLY_DEFAULT_CACHE_SECOND_ON_HTML: 0, 1 (-1: its default, true)
    int32_t defaultSeconds;  // DEFAULT_CACHE_SECOND (-1: its default, 0)
    nwParsedHeaderFacts parsed;
    nwCachedRecordFacts record;
    int32_t answer;
    nwCachedRecordFacts after;
  } cases[] = {
      {"Expires ten years ahead", -1, -1, -1, {0, now + 3650 * day, 0}, {0, 0, 0, 0, false}, 1, {1, 0, 0, 0, false}},
      {"Expires a month ahead", -1, -1, -1, {0, now + 30 * day, 0}, {0x4, 0, 0, 0, false}, 1,
       {1, now + 30 * day, 0, 0, false}},
      {"second Expires", -1, -1, -1, {0, now + 30 * day, 7}, {1, 55, 0, 0, false}, 0, {1, 55, 0, 7, false}},
      {"no-cache, weak check", 0, -1, -1, {0x40, 0, 0}, {0x4, 500, 44, 0, false}, 1, {0x4, 0, 44, 0, true}},
      {"no-cache, strong check", 1, -1, -1, {0x40, 0, 0}, {0x4, 500, 44, 0, false}, 1, {0x80, 0, 0, 0, true}},
      {"no-cache on a persistent record", 1, -1, -1, {0x40, 0, 0}, {0x1, 500, 44, 0, false}, 0,
       {0x1, 500, 44, 0, false}},
      {"must-revalidate lowers the expiry", 1, -1, 100, {0x100, 0, 0}, {0x4, 1000, 0, 0, false}, 1,
       {0x20, 900, 0, 0, false}},
      {"must-revalidate never wraps the expiry", 1, -1, 100, {0x100, 0, 0}, {0x4, 50, 0, 0, false}, 1,
       {0x20, 1, 0, 0, false}},
      {"must-revalidate, html not applied", 1, 0, 100, {0x100, 0, 4098}, {0x4, 1000, 0, 0, false}, 1,
       {0x4, 1000, 0, 0, false}},
      {"must-revalidate, html applied", 1, 1, 100, {0x100, 0, 4098}, {0x4, 1000, 0, 0, false}, 1,
       {0x20, 900, 0, 0, false}},
      {"must-revalidate, weak check", 0, -1, 100, {0x100, 0, 0}, {0x4, 1000, 0, 0, false}, 1,
       {0x4, 1000, 0, 0, false}},
      {"a media code for a record without one", -1, -1, -1, {0, 0, 4098}, {0, 9, 0, 0, false}, 1,
       {0, 9, 0, 4098, false}},
      {"nothing to change", -1, -1, -1, {0, 0, 4098}, {0, 9, 0, 17, false}, 0, {0, 9, 0, 17, false}},
  };
  for (const Case& c : cases) {
    // Every case starts from values of its own.
    const uint8_t strong = c.strong == 1 ? 1 : 0;
    // The -1 of a row becomes the setting's default here: false for the strong check, true for
    // html, 0 seconds. All three are written each time because the store would otherwise keep the
    // values of the row before.
    const uint8_t apply = c.applyOnHtml == 0 ? 0 : 1;
    WriteHttpSetting("STRONG_EXPIRE_CHECK", CFG_TYPE_BOOL, &strong, 1);
    WriteHttpSetting("APPLY_DEFAULT_CACHE_SECOND_ON_HTML", CFG_TYPE_BOOL, &apply, 1);
    const int32_t seconds = c.defaultSeconds < 0 ? 0 : c.defaultSeconds;
    WriteHttpSetting("DEFAULT_CACHE_SECOND", CFG_TYPE_INT, &seconds, 4);
    // A copy, because the function changes the record in place and the table's row stays the
    // input.
    nwCachedRecordFacts record = c.record;
    EXPECT_EQ(nw_ApplyHeaderToRecord(c.parsed, &record), c.answer) << c.name;
    EXPECT_EQ(record.flags, c.after.flags) << c.name;
    EXPECT_EQ(record.expiry, c.after.expiry) << c.name;
    EXPECT_EQ(record.lastModified, c.after.lastModified) << c.name;
    EXPECT_EQ(record.mediaCode, c.after.mediaCode) << c.name;
    EXPECT_EQ(record.emptyEtag, c.after.emptyEtag) << c.name;
  }
}

TEST_F(NetworkComponentTest, StorageQuotasStayWithoutAStorage) {
  PlugScheduler();  // a scheduler without the storage
  int32_t cache = 11;
  int32_t cookie = 22;
  // Without a storage neither value is written, so a caller must put its own defaults into both
  // variables before the call.
  nw_GetStorageQuotas(nw_Context(), &cache, &cookie);
  EXPECT_EQ(cache, 11);
  EXPECT_EQ(cookie, 22);
}

}  // namespace

TEST_F(NetworkComponentTest, ObserverSlotsReachTheRegistry) {
  // Static so that the lambda can count without capturing, which it must not do to convert to a
  // plain function pointer. It is set to 0 at the start because it keeps its value if the test
  // runs again in the same process.
  static int calls;
  calls = 0;
  nwObserverCallback observer = [](int32_t, void*, void*) { ++calls; };
  ICache* cache = Cache();
  EXPECT_EQ(cache->AddObserver(observer, this), FW_OK);
  // A record is identified by the callback together with its context, so adding the same pair
  // again is refused, and one removal is enough to end the notifications.
  EXPECT_EQ(cache->AddObserver(observer, this), FW_FAIL) << "one record per pair";
  ASSERT_NE(nw_Context().observerRegistry, nullptr);
  nw_Context().observerRegistry->Notify(NW_OBSERVE_TRANSACTION, nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(cache->RemoveObserver(observer, this), FW_OK);
  EXPECT_EQ(cache->RemoveObserver(observer, this), FW_FAIL);
  nw_Context().observerRegistry->Notify(NW_OBSERVE_TRANSACTION, nullptr);
  EXPECT_EQ(calls, 1);
}

// The component's start builds every service but the storage's users,
// which their first user makes (the storage, loaded by the first of them,
// reads the quotas the application lays out after the start; the URL
// records' host table is made by the first URL with a host); they end with
// the component and the next start builds them anew.
TEST_F(NetworkComponentTest, TheServicesAreBuiltAtTheStartEndWithTheComponentAndTheNextStartMakesThemNew) {
  // The last kind is checked neither way before its first use, since an earlier URL with a host
  // may already have made the table.
  enum When { kAtStart, kByFirstUser, kByFirstUrl };
  struct Service {
    const char* name;
    When made;
    // `make` calls the accessor that builds the service when needed, and `member` looks without
    // building. Keeping them apart is what lets the test see an empty member.
    void* (*make)();
    void* (*member)();
  };
  nwNetworkContext& c = nw_Context();
  const Service services[] = {
      {"network settings", kAtStart, []() -> void* { return nw_Context().Settings(); },
       []() -> void* { return nw_Context().settings; }},
      {"proxy settings", kAtStart, []() -> void* { return nw_Context().ProxySettings(); },
       []() -> void* { return nw_Context().proxySettings; }},
      {"authentication store", kAtStart, []() -> void* { return nw_Context().AuthStore(); },
       []() -> void* { return nw_Context().authStore; }},
      {"observer registry", kAtStart, []() -> void* { return nw_Context().ObserverRegistry(); },
       []() -> void* { return nw_Context().observerRegistry; }},
      {"URL host table", kByFirstUrl, []() -> void* { return nwUrlHostTable::Get(); },
       []() -> void* { return nwUrlHostTable::Current(); }},
      {"content kind", kAtStart, []() -> void* { return nw_Context().ContentKind(); },
       []() -> void* { return nw_Context().contentKind; }},
      {"capability profiles", kAtStart, []() -> void* { return nw_Context().CapabilityProfiles(); },
       []() -> void* { return nw_Context().capabilityProfiles; }},
      {"host failures", kAtStart, []() -> void* { return nw_Context().HostFailureList(); },
       []() -> void* { return nw_Context().hostFailureList; }},
      {"storage budget", kByFirstUser, []() -> void* { return nw_Context().StorageBudget(); },
       []() -> void* { return nw_Context().storageBudget; }},
      {"host rules", kAtStart, []() -> void* { return nw_Context().HostRuleList(); },
       []() -> void* { return nw_Context().hostRuleList; }},
      {"dispatcher", kAtStart, []() -> void* { return nw_Context().Dispatcher(); },
       []() -> void* { return nw_Context().dispatcher; }},
      {"HTTP store factory", kAtStart, []() -> void* { return nw_Context().HttpCacheFactory(); },
       []() -> void* { return nw_Context().httpCacheFactory; }},
      {"push store factory", kAtStart, []() -> void* { return nw_Context().PushCacheFactory(); },
       []() -> void* { return nw_Context().pushCacheFactory; }},
      {"pipelines", kAtStart, []() -> void* { return nw_Context().PipelineSettings(); },
       []() -> void* { return nw_Context().pipelineSettings; }},
      {"connection pool", kAtStart, []() -> void* { return nw_Context().ConnectionPool(); },
       []() -> void* { return nw_Context().connectionPool; }},
      {"session registry", kAtStart, []() -> void* { return nw_Context().SessionRegistry(); },
       []() -> void* { return nw_Context().sessionRegistry; }},
      {"WTP identifiers", kAtStart, []() -> void* { return nw_Context().WtpTidGenerator(); },
       []() -> void* { return nw_Context().wtpTidGenerator; }},
      {"WTP transactions", kAtStart, []() -> void* { return nw_Context().WtpTransactionRegistry(); },
       []() -> void* { return nw_Context().wtpTransactionRegistry; }},
      {"WTP segments", kAtStart, []() -> void* { return nw_Context().WtpSegmentStore(); },
       []() -> void* { return nw_Context().wtpSegmentStore; }},
      {"push storage", kByFirstUser, []() -> void* { return nw_Context().PushStorage(); },
       []() -> void* { return nw_Context().pushStorage; }},
      {"scheduler", kAtStart, []() -> void* { return nw_Context().Scheduler(); },
       []() -> void* { return nw_Context().scheduler; }},
      {"cookie jar", kByFirstUser, []() -> void* { return nw_Context().CookieJar(); },
       []() -> void* { return nw_Context().cookieJar; }},
      {"cookie policy", kAtStart, []() -> void* { return nw_Context().CookiePolicy(); },
       []() -> void* { return nw_Context().cookiePolicy; }},
      {"HTTP cache", kByFirstUser, []() -> void* { return nw_Context().HttpCache(); },
       []() -> void* { return nw_Context().httpCache; }},
      {"cache quota", kByFirstUser, []() -> void* { return nw_Context().CacheQuota(); },
       []() -> void* { return nw_Context().cacheQuota; }},
  };
  // All members are looked at before the first `make` runs, because making one service may build
  // others that it uses.
  for (const Service& s : services) {
    if (s.made == kAtStart) EXPECT_NE(s.member(), nullptr) << s.name << " was built at the start";
    if (s.made == kByFirstUser) EXPECT_EQ(s.member(), nullptr) << s.name << " waits for its first user";
  }
  for (const Service& s : services) {
    void* made = s.make();
    ASSERT_NE(made, nullptr) << s.name;
    EXPECT_EQ(s.member(), made) << s.name << " is the context's member";
    EXPECT_EQ(s.make(), made) << s.name << " is made once";
  }
  nwObserverCallback observer = [](int32_t, void*, void*) {};
  // Gives the old registry an entry. The new registry could happen to get the same address, so an
  // empty count is the proof of a new one, not a different pointer.
  ASSERT_EQ(c.ObserverRegistry()->Add(observer, this), FW_OK);

  E().Stop();
  // The context itself is still there after the stop and is read through `member` alone; calling
  // `make` here would build the services again.
  for (const Service& s : services) EXPECT_EQ(s.member(), nullptr) << s.name << " outlived the unload";

  // A second start in this process: its registry is a new, empty one.
  engine::Engine again;
  // The second engine is local to the test and ends before TearDown runs on the fixture's engine,
  // which is already stopped.
  ASSERT_TRUE(again.started());
  ASSERT_NE(c.observerRegistry, nullptr) << "built at the start";
  EXPECT_EQ(c.observerRegistry->Count(), 0u);
}

TEST_F(NetworkComponentTest, EncodeBase64GivesTheTextInTheString) {
  struct Case {
    const char* bytes;
    const char* text;
  };
  // RFC 4648, section 10.
  const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) {
    // Starts with text so that the result is seen to replace it, not to be appended, and the empty
    // input has to clear it.
    fwString out("old");
    EXPECT_EQ(Cache()->EncodeBase64(reinterpret_cast<const uint8_t*>(c.bytes),
                                    static_cast<int32_t>(std::strlen(c.bytes)), &out),
              NW_OK);
    // An empty result is compared as "" without asking the string for its text.
    EXPECT_STREQ(out.IsEmpty() ? "" : out.GetString(), c.text) << c.bytes;
  }
  fwString out;
  // A null source with a length above 0 and a missing output string are each refused with the
  // failure code.
  EXPECT_EQ(Cache()->EncodeBase64(nullptr, 3, &out), NW_FAIL);
  EXPECT_EQ(Cache()->EncodeBase64(reinterpret_cast<const uint8_t*>("x"), 1, nullptr), NW_FAIL);
}
