// The network component on a started library: its entry and class factory,
// the ICache slots that change the settings, the network's start and stop,
// and the hook that the middleware's network service calls. Units of the
// component that are built apart are replaced by doubles plugged into the
// component's seams.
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
#include "network/http/nwCacheService.h"
#include "network/http/nwNetworkComponent.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkSettings.h"
#include "network/http/nwNetworkStart.h"
#include "network/http/nwObserverRegistry.h"
#include "tests/http/nw_seams.h"
#include "tests/net/engine_fixture.h"

namespace {

// An object of the factory's table as a unit would make it.
int g_liveObjects = 0;
// Counts its own instances in g_liveObjects, so a test can show that a refused creation made
// nothing and that the last Release really destroyed the object.
class TestObject final : public fwRefObject {
 public:
  TestObject() { ++g_liveObjects; }
  ~TestObject() override { --g_liveObjects; }
  // Answers a single id and hands out the object without touching its reference count, so the
  // caller owes no Release for it. For other ids the out word is left as it was.
  fwResult QueryInterface(fwClassId id, void** out) override {
    if (id == IID_NW_URL) {
      *out = this;
      return NW_OK;
    }
    return NW_FAIL;
  }
};
// The maker ignores the component it is given, so the owner that a later test reads from the
// object cannot have been set here.
IBase* MakeTestObject(fwComponent*) { return new TestObject(); }
IBase* MakeNothing(fwComponent*) { return nullptr; }  // memory ran out

// A scheduler double: it exists, holds the stop words and the pending stop,
// and counts what the network asks of it.
struct FakeScheduler {
  // 0 stands for transactions that are still active: ResetStorage then answers NW_E_STOP_PENDING
  // and the stop waits for the connection to be lost.
  int32_t cancelAnswer = 1;
  // Codes in the order they came. Tests compare the whole vector, so a repeated or extra call
  // shows up as well as a wrong code.
  std::vector<uint32_t> failed;
  nwStopWords words;
  // What IsBusy looks at: 0 reads as idle, 2 as busy.
  int32_t handles = 0;
};
FakeScheduler* g_scheduler = nullptr;

// What reached the doubled layers and the stop callbacks. SetUp replaces the whole record, so
// counts start from zero in each test.
struct Calls {
  int connected = 0;
  int disconnected = 0;
  std::vector<std::vector<uintptr_t>> dispatched;  // (all, socket, event, value)
  int rules = 0;
  int grammar = 0;
  std::vector<std::pair<int32_t, void*>> stopCallbacks;
  std::vector<int32_t> stopNotices;
};
Calls g_calls;

// The lambdas capture nothing, so the double is reached either through g_scheduler or through the
// void* that the scheduler seam returned and the component passes back. The double itself belongs
// to the calling test.
void PlugScheduler(FakeScheduler* s) {
  g_scheduler = s;
  nwNetworkSeams& seams = nw_Seams();
  seams.scheduler = []() -> void* { return g_scheduler; };
  seams.cancelAll = [](void* s, int32_t) { return static_cast<FakeScheduler*>(s)->cancelAnswer; };
  seams.failAll = [](void* s, uint32_t code) { static_cast<FakeScheduler*>(s)->failed.push_back(code); };
  // Taking copies the words out and then empties them. A second take therefore gets a null
  // callback, which is why a stop is reported to its caller once even if the connection is lost
  // twice.
  seams.takeStopWords = [](void* s, nwStopWords* out) {
    auto* f = static_cast<FakeScheduler*>(s);
    *out = f->words;
    f->words = nwStopWords();
  };
  // Writes the callback and its context but leaves the notify word alone, so a notify set on the
  // double beforehand survives ResetStorage.
  seams.setPendingStop = [](void* s, nwStopCallback callback, void* context) {
    auto* f = static_cast<FakeScheduler*>(s);
    f->words.callback = callback;
    f->words.context = context;
  };
  seams.liveHandles = [](void* s) { return static_cast<FakeScheduler*>(s)->handles; };
  // The double has no storage.
  seams.storage = [](void*) -> IStorage* { return nullptr; };
}

// Both connection counters add the flag they receive rather than 1 for each call. An expected
// count of 1 therefore also checks the flag: a notice with flag 0 would leave the counter
// unchanged.
void PlugLayers() {
  nwNetworkSeams& seams = nw_Seams();
  seams.layersConnected = [](int32_t flag) { g_calls.connected += flag; };
  seams.layersDisconnected = [](int32_t flag) { g_calls.disconnected += flag; };
  // All four arguments are widened to uintptr_t so that one vector comparison covers a whole
  // dispatch, including a pointer passed as the value.
  seams.layersDispatch = [](int32_t all, uintptr_t socket, uint32_t event, uintptr_t value) {
    g_calls.dispatched.push_back({uintptr_t(all), socket, event, value});
  };
  seams.buildLexerRules = [] { ++g_calls.rules; };
  seams.buildGrammar = [] { ++g_calls.grammar; };
}

// Keeps the context pointer as it came, so a test can compare it with the address it handed to
// ResetStorage.
void OnStop(int32_t done, void* context) { g_calls.stopCallbacks.emplace_back(done, context); }
void OnStopNotice(int32_t done) { g_calls.stopNotices.push_back(done); }

// Runs each test on a library that the engine fixture has already started, with the real component
// loaded. A test then plugs the doubles it needs, which means that the first start of the network
// happened without them and is not in the counters.
class NetworkComponentTest : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    g_calls = Calls();
    g_scheduler = nullptr;
  }
  void TearDown() override {
    // The engine's stop still sees the doubles; the seams go back after it.
    engine::EngineTest::TearDown();
    g_scheduler = nullptr;
  }
  // The manager's entries are indexed by class block, which is the class id without its low twelve
  // bits: 0x3005 >> 12 gives entry 3.
  fwComponent* Component() { return fwComponentManager::GetInstance()->Entry(int(NW_CLASS_BLOCK >> 12)); }
  // The cast holds only because the component gives out its service as an ICache pointer. With
  // another base class pointer behind the word, the address could differ and calls would go
  // through the wrong table.
  ICache* Cache() { return static_cast<ICache*>(fw_GetNetworkService()); }
  // Reads the context anew at each call instead of keeping the pointer, so tests see the current
  // record after a stop or a start. It can be null, hence the assertions before its first use.
  nwNetworkSettings* Settings() { return nw_Context().settings; }
  // Posting only queues the event; the pump delivers it. A test that needs two events waiting
  // together must call PostNetworkEvent itself and pump once.
  void Post(uint32_t code) {
    mwNetwork::PostNetworkEvent(code, 0);
    E().host().Pump();
  }

  // As a member it outlives TearDown and is destroyed with the fixture, so whatever a test plugs
  // or unplugs is undone without any code in the test.
  nwtest::SeamGuard guard_;
};

// ------------------------------------------------------------ component

TEST_F(NetworkComponentTest, TheLibraryLoadsTheRealComponentWithItsService) {
  fwComponent* component = Component();
  ASSERT_NE(component, nullptr);
  EXPECT_NE(dynamic_cast<nwNetworkComponent*>(component), nullptr);
  EXPECT_STREQ(component->Name(), "network");
  // Converts to ICache first and to void* second, the same order the service word needs, because
  // the comparison is between plain addresses.
  EXPECT_EQ(component->GetService(), static_cast<void*>(static_cast<ICache*>(nw_GetCacheService())));
  EXPECT_EQ(Cache(), static_cast<ICache*>(nw_GetCacheService()));
  // A null argument is answered with 0 and must not disturb the component already loaded, which
  // the checks below still find started.
  EXPECT_EQ(nw_ComponentEntry(nullptr), 0);
  // Started at the entry.
  ASSERT_NE(Settings(), nullptr);
  EXPECT_EQ(Settings()->started, 1);
  EXPECT_EQ(Settings()->stopped, 0);
  EXPECT_EQ(nw_InitialisedWord(), 1u);
}

// Goes round the full cycle on the live registry: the entry is there from the start, disappears on
// unregistering, and comes back with the same text. Ending with the registration leaves the
// registry as it was found.
TEST_F(NetworkComponentTest, RegistersAndUnregistersItsBlock) {
  fwComponent* component = Component();
  ASSERT_NE(component, nullptr);
  fwRef* registry = fwComponentManager::GetInstance()->Registry();
  ASSERT_TRUE(*registry);
  auto* ini = registry->As<IIniFile>();
  char module[64] = {};
  ASSERT_TRUE(fw_Succeeded(ini->GetString("COMPONENT", "3000", module, sizeof module))) << "written at the start";
  EXPECT_STREQ(module, "network");
  EXPECT_TRUE(fw_Succeeded(component->UnregisterClasses(registry)));
  // A missing key is a failure of GetString, so this distinguishes a removed entry from one that
  // was merely emptied.
  EXPECT_TRUE(fw_Failed(ini->GetString("COMPONENT", "3000", module, sizeof module)));
  EXPECT_TRUE(fw_Succeeded(component->RegisterClasses(registry, "network")));
  ASSERT_TRUE(fw_Succeeded(ini->GetString("COMPONENT", "3000", module, sizeof module)));
  EXPECT_STREQ(module, "network");
}

TEST_F(NetworkComponentTest, FactoryRefusesIdsOutsideItsTableAndLeavesTheOutWord) {
  fwComponent* component = Component();
  ASSERT_NE(component, nullptr);
  // Even with every class of the table built, these ids make nothing.
  for (fwClassId id = CLSID_NW_SESSION; id <= CLSID_NW_CALLBACK_HOLDER; ++id) {
    // The id range has gaps, and for an id in a gap the slot function returns null; without this
    // test the loop would write through it.
    if (nwClassMaker* slot = nw_ClassMakerSlot(id)) *slot = MakeTestObject;
  }
  // 0x300E and 0x300F lie in the gap between 0x300D and 0x3010, 0x3004 and 0x3011 sit just outside
  // the ends, and 0x2005 and 0x4005 share their low digits with the valid 0x3005. The last two
  // catch a factory that looks at the low bits alone.
  const fwClassId refused[] = {0x300E, 0x300F, 0x3004, 0x3011, 0x3000, 0x3001, 0x2005, 0x4005};
  for (fwClassId id : refused) {
    EXPECT_EQ(nw_ClassMakerSlot(id), nullptr) << std::hex << id;
    TestObject marker;
    // Pointing the out word at a real object tells "left alone" from "set to null", which an
    // initial null could not.
    IBase* out = &marker;
    EXPECT_EQ(component->CreateInstance(id, &out), NW_FAIL) << std::hex << id;
    EXPECT_EQ(out, &marker) << std::hex << id;
  }
  // The markers were counted too, but each died at the end of its round, so any remainder would be
  // an object the factory made.
  EXPECT_EQ(g_liveObjects, 0);
}

// Counterpart of the refused ids: here the id is in the table but nothing can be made, and the
// factory must then set the out word to null. Callers can tell the two failures apart only by that
// word.
TEST_F(NetworkComponentTest, ClassesNotBuiltYieldNoObject) {
  fwComponent* component = Component();
  ASSERT_NE(component, nullptr);
  const fwClassId table[] = {0x3005, 0x3006, 0x3007, 0x3008, 0x3009, 0x300A, 0x300B, 0x300C, 0x300D, 0x3010};
  for (fwClassId id : table) {
    nwClassMaker* slot = nw_ClassMakerSlot(id);
    ASSERT_NE(slot, nullptr) << std::hex << id;
    *slot = nullptr;
    TestObject marker;
    IBase* out = &marker;
    EXPECT_EQ(component->CreateInstance(id, &out), NW_FAIL) << std::hex << id;
    EXPECT_EQ(out, nullptr) << std::hex << id;
    // A maker whose allocation fails: no object and a failure, not success.
    *slot = MakeNothing;
    // Set back to the marker because the call before left null here, and a second null would
    // otherwise prove nothing.
    out = &marker;
    EXPECT_EQ(component->CreateInstance(id, &out), NW_FAIL) << std::hex << id;
    EXPECT_EQ(out, nullptr) << std::hex << id;
    IBase* made = &marker;
    // The same failure seen through the manager, which must not turn it into success or leave the
    // caller's old pointer standing.
    EXPECT_TRUE(fw_Failed(fwComponentManager::GetInstance()->CreateInstance(id, &made))) << std::hex << id;
    EXPECT_EQ(made, nullptr) << std::hex << id;
  }
}

// Every class of the table that is built comes from the factory and answers
// its own id; the others answer no object.
TEST_F(NetworkComponentTest, BuiltClassesComeFromTheFactory) {
  // A class that becomes available later must have its flag changed here, since the test fails
  // both when a listed class is missing and when an unlisted one appears.
  const struct {
    fwClassId id;
    bool built;
  } table[] = {{CLSID_NW_SESSION, true},         {CLSID_NW_RTSP_CLIENT, false},        {CLSID_NW_URL, true},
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
    // Gives back the one reference from the creation; the query above left none to return.
    object->Release();
  }
}

TEST_F(NetworkComponentTest, PluggedClassComesThroughTheManagerWithItsOwnerAndOneReference) {
  fwComponent* component = Component();
  ASSERT_NE(component, nullptr);
  *nw_ClassMakerSlot(CLSID_NW_URL) = MakeTestObject;
  // Taken before the creation because the object holds a reference on its component for as long as
  // it lives. The count goes up by one with the object and must return to this value after
  // Release, or the component could not be unloaded correctly.
  const int32_t before = component->m_refCount;
  IBase* object = nullptr;
  ASSERT_EQ(fwComponentManager::GetInstance()->CreateInstance(CLSID_NW_URL, &object), NW_OK);
  ASSERT_NE(object, nullptr);
  auto* test = static_cast<TestObject*>(object);
  EXPECT_EQ(test->Owner(), component);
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
  // Member pointers let one loop drive slots with the same signature. The value passed and the
  // value stored are separate because SetTimeout converts: 12 seconds become 12000 in timeoutMs.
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
  // The rows work on one record that is not reset between them, and the refusal checks below rely
  // on the 12000 and 1000 left behind.
  for (const Case& c : cases) {
    EXPECT_EQ((cache->*c.slot)(c.value), NW_OK) << c.name;
    ASSERT_NE(Settings(), nullptr);
    EXPECT_EQ(Settings()->*c.field, c.stored) << c.name;
  }
  // The free function reads back what slot 15 stored in the loop.
  EXPECT_EQ(nw_GetMaxOpenSockets(), 9);
  // 0 is refused by 17 and 44, and the old values stay.
  EXPECT_EQ(cache->SetTimeout(0), NW_FAIL);
  EXPECT_EQ(Settings()->timeoutMs, 12000);
  EXPECT_EQ(cache->SetSendChunkSize(0), NW_FAIL);
  EXPECT_EQ(Settings()->sendPieceSize, 1000);
}

TEST_F(NetworkComponentTest, ConnectionConfigRoundTripsWithAFreshText) {
  ICache* cache = Cache();
  // A writable array, as the block's text member is not const. It stays the caller's own: the
  // component must copy it.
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
  // Three separate texts must exist: the caller's, the one in the settings record and the one
  // returned. If the last were shared with the record, freeing it below would leave the record
  // with a dangling pointer.
  EXPECT_NE(out.extendedMethods, text);
  EXPECT_NE(out.extendedMethods, Settings()->connectionBlock.extendedMethods);
  EXPECT_STREQ(out.extendedMethods, "methods");
  // The returned text belongs to the caller and comes from the framework's allocator, so it goes
  // back through fw_Free.
  fw_Free(out.extendedMethods);
}

// -------------------------------------------------------- start and stop

TEST_F(NetworkComponentTest, InitializeTwiceAfterAFinishedStopStartsOnce) {
  PlugLayers();
  ICache* cache = Cache();
  // No scheduler: the stop finishes at once and the callback is not called.
  EXPECT_EQ(cache->ResetStorage(0, OnStop, &g_calls), FW_OK);
  EXPECT_TRUE(g_calls.stopCallbacks.empty());
  ASSERT_NE(Settings(), nullptr);
  EXPECT_EQ(Settings()->started, 0);
  EXPECT_EQ(Settings()->stopped, 1);
  EXPECT_EQ(Settings()->stopComplete, 1);
  EXPECT_EQ(nw_InitialisedWord(), 0u);

  // The stop has to come first, since Initialize on a network that is running builds nothing. Of
  // these two calls the first rebuilds the rules and the grammar, the second finds the network
  // started and still answers FW_OK, so both counters stay at 1.
  EXPECT_EQ(cache->Initialize(0), FW_OK);
  EXPECT_EQ(cache->Initialize(0), FW_OK);
  EXPECT_EQ(g_calls.rules, 1);
  EXPECT_EQ(g_calls.grammar, 1);
  EXPECT_EQ(Settings()->started, 1);
  EXPECT_EQ(Settings()->stopped, 0);
  EXPECT_EQ(nw_InitialisedWord(), 1u);
}

TEST_F(NetworkComponentTest, StopWithTrafficCompletesOnlyAfterTheDataConnectionIsLost) {
  PlugLayers();
  FakeScheduler scheduler;
  scheduler.cancelAnswer = 0;  // transactions are still active
  // ResetStorage has no parameter for this word, so it is put on the double directly. It is called
  // besides the callback when the stop completes.
  scheduler.words.notify = OnStopNotice;
  PlugScheduler(&scheduler);
  ASSERT_EQ(nw_RegisterNetworkHook(), MW_OK);

  int context = 0;
  // Pending is a state of its own: stopped is already 1, while stopComplete is 0 and started
  // remains 1 until the connection is lost. Code that needs to know whether the network has really
  // gone must not look at stopped alone.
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
  // Losing the connection fails the remaining transactions with 0x21, and that is what lets the
  // waiting stop finish: the callback gets 1 and the caller's own context.
  EXPECT_EQ(scheduler.failed, std::vector<uint32_t>{0x21});
  EXPECT_EQ(g_calls.disconnected, 1);
  ASSERT_EQ(g_calls.stopCallbacks.size(), 1u);
  EXPECT_EQ(g_calls.stopCallbacks[0].first, 1);
  EXPECT_EQ(g_calls.stopCallbacks[0].second, &context);
  EXPECT_EQ(g_calls.stopNotices, std::vector<int32_t>{1});
  EXPECT_EQ(Settings()->started, 0);
  EXPECT_EQ(Settings()->stopped, 1);
  EXPECT_EQ(Settings()->stopComplete, 1);
  EXPECT_EQ(scheduler.words.callback, nullptr) << "the stop words are taken";
  // A second loss finds nothing more to finish.
  Post(NET_CODE_DISCONNECTED);
  // The words were emptied by the first loss, so the count stays at 1.
  EXPECT_EQ(g_calls.stopCallbacks.size(), 1u);
}

TEST_F(NetworkComponentTest, StopAlsoCompletesWhenTheConnectionFails) {
  PlugLayers();
  FakeScheduler scheduler;
  scheduler.cancelAnswer = 0;
  PlugScheduler(&scheduler);
  // While the connection is being made the hook waits for it: a failure
  // reaches it as 0x20000.
  Post(NET_CODE_CONNECTING);
  ASSERT_EQ(nw_RegisterNetworkHook(), MW_OK);
  int context = 0;
  EXPECT_EQ(Cache()->ResetStorage(0, OnStop, &context), NW_E_STOP_PENDING);
  // Replaces the counter plugged before. The notify word is not set in this test, so -1 can only
  // come from this lambda, and a single -1 means the layers heard of the failure once.
  nw_Seams().layersDisconnected = [](int32_t) { g_calls.stopNotices.push_back(-1); };
  Post(NET_CODE_DISCONNECTED);
  EXPECT_EQ(g_calls.stopNotices, std::vector<int32_t>{-1});
  ASSERT_EQ(g_calls.stopCallbacks.size(), 1u);
  EXPECT_EQ(g_calls.stopCallbacks[0], (std::pair<int32_t, void*>{1, &context}));
}

TEST_F(NetworkComponentTest, ResetStorageWithoutCallbackForgetsAPendingStop) {
  FakeScheduler scheduler;
  scheduler.cancelAnswer = 0;
  PlugScheduler(&scheduler);
  int purged = 0;
  // A lambda without captures cannot reach a local variable but can use a static one, so the
  // static points at the local counter and is set again on each run.
  static int* purgedCount = nullptr;
  purgedCount = &purged;
  nw_Seams().purgeCookies = [] { ++*purgedCount; };
  int context = 0;
  EXPECT_EQ(Cache()->ResetStorage(0, OnStop, &context), NW_E_STOP_PENDING);
  EXPECT_EQ(scheduler.words.callback, OnStop);
  EXPECT_EQ(purged, 1);
  // The double still reports active transactions, yet the answer is NW_OK: without a callback
  // there is nobody to wait for, and null words overwrite the pending ones. The cookies are purged
  // again, as both kinds of call do.
  EXPECT_EQ(Cache()->ResetStorage(0, nullptr, nullptr), NW_OK);
  EXPECT_EQ(scheduler.words.callback, nullptr);
  EXPECT_EQ(scheduler.words.context, nullptr);
  EXPECT_EQ(purged, 2);
}

TEST_F(NetworkComponentTest, TwoDataConnectionEventsInARowBothReachTheHook) {
  PlugLayers();
  FakeScheduler scheduler;
  PlugScheduler(&scheduler);
  ASSERT_EQ(nw_RegisterNetworkHook(), MW_OK);
  // Posted as the port posts them, both before the queue runs.
  mwNetwork::PostNetworkEvent(NET_CODE_DISCONNECTED, 0);
  mwNetwork::PostNetworkEvent(NET_CODE_DISCONNECTED, 0);
  E().host().Pump();
  EXPECT_EQ(g_calls.disconnected, 2);
  EXPECT_EQ(scheduler.failed, (std::vector<uint32_t>{0x21, 0x21}));
  // And the next connection still reaches it.
  Post(NET_CODE_CONNECTED);
  EXPECT_EQ(g_calls.connected, 1);
}

TEST_F(NetworkComponentTest, WithoutASchedulerTheHookServesOneEvent) {
  PlugLayers();
  ASSERT_EQ(nw_RegisterNetworkHook(), MW_OK);
  mwNetwork::PostNetworkEvent(NET_CODE_DISCONNECTED, 0);
  mwNetwork::PostNetworkEvent(NET_CODE_DISCONNECTED, 0);
  E().host().Pump();
  // The second event is in the queue but no longer finds the hook. This is the opposite of the
  // case with a scheduler, where both arrive.
  EXPECT_EQ(g_calls.disconnected, 1);
}

TEST_F(NetworkComponentTest, LookupAndSocketEventsGoToTheLayerRegistry) {
  PlugLayers();
  int record = 0;
  // Of these three events the lookup alone is dispatched: to all layers, with socket 0 and the
  // record's address as the value. The other two are accepted with NW_OK and passed to no layer.
  EXPECT_EQ(nw_OnNetworkEvent(NET_CODE_LOOKUP_DONE, &record), NW_OK);
  EXPECT_EQ(nw_OnNetworkEvent(NET_CODE_CONNECTING, nullptr), NW_OK);
  EXPECT_EQ(nw_OnNetworkEvent(NET_CODE_CLOSING, nullptr), NW_OK);
  ASSERT_EQ(g_calls.dispatched.size(), 1u);
  EXPECT_EQ(g_calls.dispatched[0],
            (std::vector<uintptr_t>{1, 0, NET_CODE_LOOKUP_DONE, reinterpret_cast<uintptr_t>(&record)}));
  g_calls.dispatched.clear();
  // The event is matched as an exact value and not as a bit mask: 3, which is 1 and 2 together, is
  // dropped, and so are 16, 64 and 0. The answer is 0 in either case, so callers cannot learn from
  // it whether anything was forwarded.
  const uint32_t events[] = {1, 2, 3, 4, 8, 16, 32, 64, 0};
  for (uint32_t e : events) EXPECT_EQ(nw_ForwardLayerEvent(e, 4242), 0);
  std::vector<uintptr_t> forwarded;
  for (const auto& d : g_calls.dispatched) {
    EXPECT_EQ(d[0], 0u);
    EXPECT_EQ(d[1], 4242u);
    EXPECT_EQ(d[3], 0u);
    forwarded.push_back(d[2]);
  }
  EXPECT_EQ(forwarded, (std::vector<uintptr_t>{1, 2, 4, 8, 32}));
  g_calls.dispatched.clear();
  nw_KickScheduler();
  // A kick is a dispatch to all layers with no socket, event or value.
  EXPECT_EQ(g_calls.dispatched, (std::vector<std::vector<uintptr_t>>{{1, 0, 0, 0}}));
  // With the network not started a kick does nothing, so the count stays at 1. The flag is put
  // back afterwards so that the fixture's stop finds the record as the start left it.
  Settings()->started = 0;
  nw_KickScheduler();
  EXPECT_EQ(g_calls.dispatched.size(), 1u);
  Settings()->started = 1;
}

// ------------------------------------------------------ the other slots

TEST_F(NetworkComponentTest, CacheShareSplitsTheTotal) {
  static int32_t total = 1000;
  static int32_t shares[2] = {-1, -1};
  ICache* cache = Cache();
  // Asked before the quota seam is plugged, so there is no total to split.
  EXPECT_EQ(cache->SetCacheStorageShare(50), NW_FAIL) << "no quota record";
  nw_Seams().cacheQuotaTotal = [](int32_t* t) {
    *t = total;
    return true;
  };
  nw_Seams().cacheSetShares = [](int32_t g, int32_t p) {
    shares[0] = g;
    shares[1] = p;
  };
  // The protected share is cut down to a whole number and the general share takes the rest: 1
  // percent of 999 gives 9 and 990, so nothing of the total is lost. Negative percentages count as
  // 0. From 100 upwards the protected share is a tenth of the total, so 1000 gives 900 and 100,
  // while 99 still gives 10 and 990.
  struct Case {
    int32_t total, percent, general, protectedShare;
  } cases[] = {
      {1000, 0, 1000, 0},     {1000, 33, 670, 330},   {1000, 99, 10, 990},  {1000, 100, 900, 100},
      {1000, 250, 900, 100},  {1000, -7, 1000, 0},    {999, 1, 990, 9},
      // Totals past 2^31 / 100 would overflow 32-bit products.
      {2000000000, 100, 1800000000, 200000000}, {2000000000, 45, 1100000000, 900000000},
  };
  for (const Case& c : cases) {
    // Set before the call, because the seam reads the total while the slot runs.
    total = c.total;
    EXPECT_EQ(cache->SetCacheStorageShare(c.percent), NW_OK);
    EXPECT_EQ(shares[0], c.general) << c.total << " " << c.percent;
    EXPECT_EQ(shares[1], c.protectedShare) << c.total << " " << c.percent;
  }
}

TEST_F(NetworkComponentTest, GetCookieFollowsTheSizeConvention) {
  ICache* cache = Cache();
  char buffer[32];
  // On the way in the size is the buffer's capacity; on success it comes back as the text's length
  // without the terminator.
  int32_t size = sizeof buffer;
  std::strcpy(buffer, "old");
  EXPECT_EQ(cache->GetCookie("http://a.test/", buffer, &size), NW_FAIL) << "no cookie jar";
  EXPECT_STREQ(buffer, "");
  // Eight characters and the terminator make nine bytes. The block is allocated anew at each call
  // and is not kept here.
  nw_Seams().cookieText = [](const char*) -> char* {
    char* t = static_cast<char*>(fw_Alloc(9));
    std::memcpy(t, "a=1; b=2", 9);
    return t;
  };
  // A text of 8 needs room for 9: capacity 9 succeeds, capacity 8 fails but still reports 8, so a
  // caller can allocate and ask again. A null buffer is the plain question for the length. A null
  // or empty address leaves the size at 32, and a missing size fails because the capacity is
  // unknown.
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
    // Old text is put back before each call so that a failure that forgets to empty the buffer is
    // noticed.
    std::strcpy(buffer, "old");
    size = c.capacity;
    fwResult r = cache->GetCookie(c.url, c.withBuffer ? buffer : nullptr, c.withSize ? &size : nullptr);
    EXPECT_EQ(r, c.result) << (c.url ? c.url : "null") << " " << c.capacity;
    if (c.withSize) {
      EXPECT_EQ(size, c.sizeOut) << c.capacity;
    }
    // A row without text passed no buffer, so there is nothing to compare.
    if (c.text) {
      EXPECT_STREQ(buffer, c.text) << c.capacity;
    }
  }
}

TEST_F(NetworkComponentTest, SlotsOfUnitsNotBuiltAnswerTheFailureCode) {
  ICache* cache = Cache();
  // The HTTP cache is built now: unplugged here (the guard plugs it back).
  nw_Seams().cacheDelete = nullptr;
  nw_Seams().cacheEnumerate = nullptr;
  nw_Seams().cacheHasEntry = nullptr;
  nw_Seams().cacheSetOption = nullptr;
  // An index that cannot be opened holds nothing.
  EXPECT_EQ(cache->DeleteAllCache(), NW_OK);
  EXPECT_EQ(cache->DeleteGroupedCache(), NW_OK);
  EXPECT_EQ(cache->DeleteUnprotectedCache(), NW_OK);
  // Unlike the deletions, enumeration fails without a cache even though the callback is valid.
  EXPECT_EQ(cache->EnumerateCache([](const char*, const char*, uint32_t, void*) { return 1; }, nullptr), NW_FAIL);
  EXPECT_EQ(cache->IsCached("http://a.test/", 1), NW_FAIL);
  // The cookie jar and policy are built now: unplugged here (the guard
  // plugs them back).
  nw_Seams().cookieSetEnabled = nullptr;
  nw_Seams().cookieGetEnabled = nullptr;
  nw_Seams().cookieStore = nullptr;
  nw_Seams().cookieFlush = nullptr;
  EXPECT_EQ(cache->SetCookieEnabled(1), NW_FAIL);
  uint8_t accept = 9;
  EXPECT_EQ(cache->GetCookieEnabled(&accept), NW_FAIL);
  EXPECT_EQ(cache->SetCookie("http://a.test/", "a=1"), NW_FAIL);
  EXPECT_EQ(cache->FlushCookies(), NW_FAIL);
  // The host rule list is built now: unplugged here (the guard plugs it back).
  nw_Seams().hostRuleSet = nullptr;
  EXPECT_EQ(cache->SetHostRule("rule", 1, 0), NW_FAIL);
  EXPECT_EQ(cache->NormalizeUrl("http://a.test/", nullptr, nullptr), NW_FAIL);
  // The proxy settings are built now: unplugged here (the guard plugs them back).
  nw_Seams().proxySetHost = nullptr;
  EXPECT_EQ(cache->SetProxy(NW_PROXY_HTTP, "p.test", 8080), NW_FAIL);
  // The kind is examined before the proxy settings are reached, so an unknown kind succeeds
  // although the seam is null.
  EXPECT_EQ(cache->SetProxy(3, "p.test", 8080), NW_OK) << "other kinds change nothing";
  EXPECT_EQ(cache->SetCacheOption(1), NW_FAIL);
  // The authentication store is built now: unplugged here.
  nw_Seams().removeCredentials = nullptr;
  EXPECT_EQ(cache->ClearCredentials(nullptr, nullptr), NW_FAIL);
  // The observer registry and the layer registry are built now: unplugged
  // here (the guard plugs them back).
  nw_Seams().observerAdd = nullptr;
  nw_Seams().layersFlush = nullptr;
  EXPECT_EQ(cache->AddObserver([](int32_t, void*, void*) {}, nullptr), FW_FAIL);
  EXPECT_EQ(cache->FlushRequests(), NW_FAIL);
  EXPECT_EQ(cache->IsBusy(), NW_FAIL);
  EXPECT_EQ(cache->ProcessConnectionEvent(), NW_FAIL);
  // A cache that cannot be made fails the deletion.
  nw_Seams().cacheDelete = [](int32_t) { return NW_FAIL; };
  // A null seam counts as an empty cache and the deletion succeeds, but a seam that is there and
  // fails passes its failure on.
  EXPECT_EQ(cache->DeleteAllCache(), NW_FAIL);
  // Guards that come before any unit.
  EXPECT_EQ(cache->EnumerateCache(nullptr, nullptr), NW_FAIL);
  EXPECT_EQ(cache->GetCookieEnabled(nullptr), NW_FAIL);
  // Deleting nothing is success: a null address and a kind outside the known ones both answer
  // NW_OK.
  EXPECT_EQ(cache->DeleteCache(nullptr, 0), NW_OK);
  EXPECT_EQ(cache->DeleteCache("http://a.test/", 2), NW_OK);
  EXPECT_EQ(cache->SetProxyEntry(NW_PROXY_HTTP, nullptr), NW_FAIL);
  EXPECT_EQ(cache->StoreResponse(nullptr, "Expires", "0"), NW_FAIL);
}

TEST_F(NetworkComponentTest, BusyFollowsTheLiveRequestHandles) {
  FakeScheduler scheduler;
  PlugScheduler(&scheduler);
  // The result code is itself the answer: NW_FAIL means idle and NW_OK means busy, so a failure
  // here is no error.
  EXPECT_EQ(Cache()->IsBusy(), NW_FAIL);
  scheduler.handles = 2;
  EXPECT_EQ(Cache()->IsBusy(), NW_OK);
}

TEST_F(NetworkComponentTest, StoreResponseHandsTheUrlToTheCacheWhileStarted) {
  // Static so that the lambda can use it without a capture, and cleared because it keeps its
  // contents if the test is run more than once in a process.
  static std::vector<std::string> applied;
  applied.clear();
  nw_Seams().storeResponse = [](IBase* url, const char* name, const char* value) -> int32_t {
    applied.push_back(std::string(name) + ": " + value);
    return url ? 1 : 0;
  };
  TestObject url;
  EXPECT_EQ(Cache()->StoreResponse(&url, "Expires", "Thu, 01 Jan 2037 00:00:00 GMT"), FW_OK);
  EXPECT_EQ(Cache()->StoreResponse(&url, "", "x"), FW_OK);  // empty name: nothing applied
  // The inner function tells more than the slot: it answers 0 when nothing was applied, here for
  // an empty value, while the slot above answered FW_OK for an empty name.
  EXPECT_EQ(nw_StoreResponseInCache(&url, "Pragma", ""), 0);
  EXPECT_EQ(nw_StoreResponseInCache(&url, "Pragma", "no-cache"), 1);
  Settings()->started = 0;
  EXPECT_EQ(nw_StoreResponseInCache(&url, "Pragma", "no-cache"), 0);
  Settings()->started = 1;
  // Two entries out of five calls: those with an empty name, an empty value or a network not
  // started never reached the cache.
  EXPECT_EQ(applied, (std::vector<std::string>{"Expires: Thu, 01 Jan 2037 00:00:00 GMT", "Pragma: no-cache"}));
}

TEST_F(NetworkComponentTest, WithinOneYearComparesTheDateFields) {
  uint32_t now = 0;
  ASSERT_TRUE(fw_Succeeded(fw_GetCurrentTime(&now)));
  const uint32_t day = 86400;
  // The rows keep away from the boundary itself: 360 days is inside and 370 outside whether or not
  // a leap day falls in between. A time in the past counts as within.
  struct Case {
    uint32_t t;
    int32_t within;
  } cases[] = {
      {now - 10, 1}, {now + 30 * day, 1}, {now + 360 * day, 1}, {now + 370 * day, 0}, {now + 3650 * day, 0},
  };
  // The difference is taken in 64 bits so that a row in the past prints as -10 and not as a huge
  // unsigned number.
  for (const Case& c : cases) EXPECT_EQ(nw_IsWithinOneYear(c.t), c.within) << int64_t(c.t) - now;
  // Exactly one year ahead in the date fields is not within.
  fwDateTime date = {};
  // The extra minute covers the time the test itself takes, since the function reads the clock
  // again. The date one year on is a year and 60 seconds ahead of now, and 120 seconds less is a
  // minute short of the year.
  ASSERT_TRUE(fw_Succeeded(fw_SecondsToLocalDate(now + 60, &date)));
  date.year = int16_t(date.year + 1);
  uint32_t ahead = 0;
  ASSERT_TRUE(fw_Succeeded(fw_DateToSeconds(&date, &ahead)));
  fwDateTime check = {};
  ASSERT_TRUE(fw_Succeeded(fw_SecondsToLocalDate(ahead, &check)));
  // A 29 February has no counterpart in the next year, so the conversion lands on another day and
  // the boundary could not be judged.
  if (check.month == date.month && check.day == date.day) {  // not a 29 February
    EXPECT_EQ(nw_IsWithinOneYear(ahead), 0);
    EXPECT_EQ(nw_IsWithinOneYear(ahead - 120), 1);
  }
}

// A fatal assertion leaves just this helper and not the test that called it, so after a failed
// write the caller goes on with the old setting, and the test is still marked as failed.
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
  // The must-revalidate rows subtract the default seconds from the expiry: 1000 less 100 gives
  // 900. With an expiry of 50 the result would fall below zero, so it becomes 1 instead. The
  // subtraction needs the strong check and, for media code 4098, the html setting as well.
  struct Case {
    const char* name;
    int strong;       // STRONG_EXPIRE_CHECK: 0, 1 (-1: its default, false)
    int applyOnHtml;  // APPLY_DEFAULT_CACHE_SECOND_ON_HTML: 0, 1 (-1: its default, true)
    int32_t defaultSeconds;  // DEFAULT_CACHE_SECOND (-1: its default, 0)
    nwParsedHeaderFacts parsed;
    nwCachedRecordFacts record;
    // This is not a sign that the record changed. The second Expires answers 0 although the media
    // code is filled in, and must-revalidate under the weak check answers 1 with the record as it
    // was.
    int32_t answer;
    // The complete record is listed, so a field that should have been left alone is checked too.
    // Under the weak check no-cache keeps lastModified at 44, while under the strong check it is
    // cleared and the flags become 0x80.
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
    // -1 is written out as the default, here true, rather than skipped; a skipped write would
    // leave the value from the row before.
    const uint8_t apply = c.applyOnHtml == 0 ? 0 : 1;
    WriteHttpSetting("STRONG_EXPIRE_CHECK", CFG_TYPE_BOOL, &strong, 1);
    WriteHttpSetting("APPLY_DEFAULT_CACHE_SECOND_ON_HTML", CFG_TYPE_BOOL, &apply, 1);
    const int32_t seconds = c.defaultSeconds < 0 ? 0 : c.defaultSeconds;
    WriteHttpSetting("DEFAULT_CACHE_SECOND", CFG_TYPE_INT, &seconds, 4);
    // Works on a copy, as the function changes the record in place.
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
  int32_t cache = 11;
  int32_t cookie = 22;
  // Without a storage both words keep what they held, so a caller must fill in its own defaults
  // before asking.
  nw_GetStorageQuotas(&cache, &cookie);
  EXPECT_EQ(cache, 11);
  EXPECT_EQ(cookie, 22);
}

}  // namespace

TEST_F(NetworkComponentTest, ObserverSlotsReachTheRegistry) {
  static int calls;
  calls = 0;
  nwObserverCallback observer = [](int32_t, void*, void*) { ++calls; };
  ICache* cache = Cache();
  // The callback and context together identify the record. The fixture's address serves purely as
  // that key, since the callback does not use it.
  EXPECT_EQ(cache->AddObserver(observer, this), FW_OK);
  EXPECT_EQ(cache->AddObserver(observer, this), FW_FAIL) << "one record per pair";
  ASSERT_NE(nwObserverRegistry::PeekInstance(), nullptr);
  nwObserverRegistry::PeekInstance()->Notify(NW_OBSERVE_TRANSACTION, nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(cache->RemoveObserver(observer, this), FW_OK);
  EXPECT_EQ(cache->RemoveObserver(observer, this), FW_FAIL);
  // Notifying once more after the removal shows that the record is really gone: the count stays at
  // 1.
  nwObserverRegistry::PeekInstance()->Notify(NW_OBSERVE_TRANSACTION, nullptr);
  EXPECT_EQ(calls, 1);
}

TEST_F(NetworkComponentTest, EncodeBase64GivesTheTextInTheString) {
  // One byte fills two characters and two pads: "f" is 01100110, which splits into 011001 for Z
  // and, filled up with zeros, 100000 for g, giving Zg==.
  struct Case {
    const char* bytes;
    const char* text;
  };
  // RFC 4648, section 10.
  const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) {
    // Starting from "old" shows that the result replaces the string instead of being appended, and
    // that an empty input empties it.
    fwString out("old");
    EXPECT_EQ(Cache()->EncodeBase64(reinterpret_cast<const uint8_t*>(c.bytes),
                                    static_cast<int32_t>(std::strlen(c.bytes)), &out),
              NW_OK);
    EXPECT_STREQ(out.IsEmpty() ? "" : out.GetString(), c.text) << c.bytes;
  }
  fwString out;
  // A null input with a length above zero and a null output string are both refused before
  // anything is encoded.
  EXPECT_EQ(Cache()->EncodeBase64(nullptr, 3, &out), NW_FAIL);
  EXPECT_EQ(Cache()->EncodeBase64(reinterpret_cast<const uint8_t*>("x"), 1, nullptr), NW_FAIL);
}
