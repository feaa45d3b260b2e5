// Sound player and sound manager: the port's back-end (which has no player)
// and a back-end double that succeeds, for the state logic and callbacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "middleware/services/mwMemoryStream.h"
#include "middleware/services/mwSound.h"

namespace {

// A back-end that succeeds unless told otherwise and records its calls.
class FakeBackend final : public mwSoundBackend {
 public:
  std::vector<std::string> calls;
  fwResult result = FW_PORT_OK;
  fwSoundNotify notify = nullptr;
  void* notifyContext = nullptr;
  const uint8_t* loaded = nullptr;
  int32_t loadedCount = -1;
  fwSoundHandle nextPlayer = 0x100;
  uint32_t lastLoops = 0;

  fwResult Create(fwSoundHandle* player, uintptr_t) override {
    fwResult r = Record("create");
    if (fw_Succeeded(r)) *player = nextPlayer++;
    return r;
  }
  fwResult Destroy(fwSoundHandle) override { return Record("destroy"); }
  fwResult Load(fwSoundHandle, const uint8_t* bytes, int32_t count) override {
    loaded = bytes;
    loadedCount = count;
    return Record("load");
  }
  fwResult Play(fwSoundHandle, uint32_t loops) override {
    lastLoops = loops;
    return Record("play");
  }
  fwResult Stop(fwSoundHandle) override { return Record("stop"); }
  fwResult Query(fwSoundHandle, uint32_t* out) override {
    if (out) *out = 77;
    return Record("query");
  }
  fwResult Resume(fwSoundHandle) override { return Record("resume"); }
  fwResult Pause(fwSoundHandle) override { return Record("pause"); }
  fwResult SetNotify(fwSoundNotify n, void* context) override {
    notify = n;
    notifyContext = context;
    return Record("notify");
  }

 private:
  fwResult Record(const char* what) {
    calls.push_back(what);
    return result;
  }
};

struct Heard {
  uint32_t event;
  uintptr_t context;
  uintptr_t word;
  bool operator==(const Heard&) const = default;
};
std::vector<Heard> g_heard;
void Listen(uint32_t event, uintptr_t context, uintptr_t word) { g_heard.push_back({event, context, word}); }

std::vector<uint32_t> Events() {
  std::vector<uint32_t> out;
  for (auto& h : g_heard) out.push_back(h.event);
  return out;
}

class Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    g_heard.clear();
  }
  void TearDown() override {
    for (mwSoundPlayer* p : players) p->Release();
    if (mwSoundManager* m = mwSoundManager::PeekInstance()) m->Destroy();
  }
  mwSoundPlayer* NewPlayer(uintptr_t context) {
    mwSoundPlayer* p = mwSoundPlayer::New(&fake);
    p->AddRef();
    players.push_back(p);
    EXPECT_EQ(p->Create(0), FW_PORT_OK);
    EXPECT_EQ(p->SetNotify(Listen, context), MW_OK);
    return p;
  }
  FakeBackend fake;
  std::vector<mwSoundPlayer*> players;
};

TEST(SoundPort, NothingPlaysOnThisPlatform) {
  g_heard.clear();
  mwSoundPlayer* p = mwSoundPlayer::New();
  p->AddRef();
  EXPECT_EQ(p->Create(0), FW_PORT_FAIL);
  EXPECT_EQ(p->PlatformPlayer(), 0u);
  EXPECT_EQ(p->SetNotify(Listen, 1), MW_FAIL);  // the port takes no callback
  EXPECT_EQ(p->Play(0, 0), MW_FAIL);
  EXPECT_EQ(p->Play(0, 1), MW_FAIL);
  EXPECT_EQ(p->Resume(0), MW_FAIL);
  EXPECT_EQ(p->Pause(0), MW_FAIL);
  EXPECT_EQ(p->Stop(1), MW_FAIL);
  uint32_t q = 0;
  EXPECT_EQ(p->Query(&q), MW_FAIL);
  mwMemoryStream* s = mw_NewMemoryStream();
  s->AddRef();
  s->Reserve(16);
  EXPECT_EQ(p->Load(s), FW_PORT_FAIL);  // whatever the port answers
  EXPECT_TRUE(g_heard.empty());
  EXPECT_FALSE(p->IsRegistered());
  p->Release();
  s->Release();
  if (mwSoundManager* m = mwSoundManager::PeekInstance()) m->Destroy();
}

TEST_F(Sound, PlayPauseResumeStopAndCallbacks) {
  mwSoundPlayer* p = NewPlayer(0xC0);
  EXPECT_EQ(fake.notifyContext, static_cast<void*>(p));
  EXPECT_EQ(p->LoopCount(), 1u);
  EXPECT_EQ(p->Play(3, 0), FW_PORT_OK);
  EXPECT_EQ(fake.lastLoops, 3u);
  EXPECT_EQ(p->State(), SOUND_PLAYING);
  EXPECT_EQ(p->Play(0, 0), FW_PORT_OK);  // 0 keeps the stored count
  EXPECT_EQ(fake.lastLoops, 3u);
  EXPECT_EQ(p->Pause(1), FW_PORT_OK);
  EXPECT_EQ(p->State(), SOUND_PAUSED_BY_SYSTEM);
  EXPECT_EQ(p->Resume(0), FW_PORT_OK);
  EXPECT_EQ(p->State(), SOUND_PLAYING);
  EXPECT_EQ(p->Pause(0), FW_PORT_OK);
  EXPECT_EQ(p->State(), SOUND_PAUSED);
  EXPECT_EQ(p->Resume(1), FW_PORT_OK);  // by the system: no state change, no callback
  EXPECT_EQ(p->State(), SOUND_PAUSED);
  EXPECT_EQ(p->Stop(0), FW_PORT_OK);
  EXPECT_EQ(p->State(), SOUND_STOPPED);
  EXPECT_EQ(p->Stop(1), MW_FAIL);  // already stopped
  p->Play(0, 0);
  EXPECT_EQ(p->Stop(1), FW_PORT_OK);
  EXPECT_EQ(Events(), (std::vector<uint32_t>{1, 1, 4, 2, 1, 0}));
  EXPECT_EQ(g_heard[0].context, 0xC0u);
  uint32_t q = 0;
  EXPECT_EQ(p->Query(&q), FW_PORT_OK);
  EXPECT_EQ(q, 77u);

  // Platform failures come back unchanged and change nothing.
  fake.result = 0x80300123u;
  g_heard.clear();
  EXPECT_EQ(p->Play(0, 0), 0x80300123u);
  EXPECT_EQ(p->State(), SOUND_STOPPED);
  fake.result = FW_PORT_OK;
  p->Play(0, 0);
  fake.result = 0x80300123u;
  EXPECT_EQ(p->Pause(0), 0x80300123u);
  EXPECT_EQ(p->Stop(1), 0x80300123u);
  EXPECT_EQ(p->State(), SOUND_PLAYING);
  EXPECT_EQ(Events(), (std::vector<uint32_t>{1}));
  fake.result = FW_PORT_OK;
}

TEST_F(Sound, ThePortsNotificationReachesTheCallback) {
  mwSoundPlayer* p = NewPlayer(0xAB);
  ASSERT_TRUE(fake.notify);
  EXPECT_EQ(fake.notify(2, fake.notifyContext, 9), MW_OK);
  EXPECT_EQ(g_heard, (std::vector<Heard>{{2, 0xAB, 9}}));
  EXPECT_EQ(mwSoundPlayer::Notify(1, nullptr, 0), MW_E_INVALID_PARAMETER);
  mwSoundPlayer* quiet = mwSoundPlayer::New(&fake);
  quiet->AddRef();
  EXPECT_EQ(mwSoundPlayer::Notify(1, quiet, 0), MW_FAIL);
  EXPECT_EQ(quiet->SetNotify(nullptr, 1), MW_E_INVALID_PARAMETER);
  quiet->Release();
  (void)p;
}

TEST_F(Sound, ManagerLimitsAndControlsRegisteredPlayers) {
  mwSoundPlayer* a = NewPlayer(1);
  mwSoundPlayer* b = NewPlayer(2);
  EXPECT_EQ(a->Play(0, 1), FW_PORT_OK);
  mwSoundManager* m = mwSoundManager::PeekInstance();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Limit(), 1u);
  EXPECT_TRUE(a->IsRegistered());
  EXPECT_EQ(a->State(), SOUND_PLAYING);
  EXPECT_TRUE(g_heard.empty());  // a managed start is not announced
  EXPECT_EQ(b->Play(0, 1), MW_FAIL);  // one player at a time
  EXPECT_EQ(a->Play(0, 1), MW_FAIL);  // also for the registered one
  EXPECT_FALSE(b->IsRegistered());

  // Pause and resume all: the callback hears 2, then 4.
  EXPECT_EQ(m->PauseAll(), MW_OK);
  EXPECT_EQ(m->State(), SOUND_MANAGER_PAUSED);
  EXPECT_EQ(a->State(), SOUND_PAUSED);
  EXPECT_EQ(m->ResumeAll(), MW_OK);
  EXPECT_EQ(a->State(), SOUND_PLAYING);
  EXPECT_EQ(Events(), (std::vector<uint32_t>{2, 4}));

  // Stop(0) keeps the player registered and quiet; Stop(1) takes it out.
  g_heard.clear();
  EXPECT_EQ(m->StopAll(), MW_OK);
  EXPECT_EQ(a->State(), SOUND_STOPPED);
  EXPECT_TRUE(a->IsRegistered());
  EXPECT_TRUE(g_heard.empty());
  EXPECT_EQ(m->StartAll(), MW_OK);
  EXPECT_EQ(a->State(), SOUND_PLAYING);
  EXPECT_EQ(Events(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(a->Stop(1), FW_PORT_OK);
  EXPECT_FALSE(a->IsRegistered());
  EXPECT_EQ(m->PlayerCount(), 0u);
  EXPECT_EQ(b->Play(0, 1), FW_PORT_OK);  // room again

  void* out = nullptr;
  EXPECT_EQ(m->QueryInterface(CLSID_SOUND_MANAGER, &out), MW_OK);
  EXPECT_EQ(out, m);
  EXPECT_EQ(m->QueryInterface(4120, &out), MW_FAIL);
  EXPECT_EQ(m->Reserved10(), MW_OK);
  EXPECT_EQ(a->QueryInterface(CLSID_SOUND_PLAYER, &out), MW_OK);
  EXPECT_EQ(out, a);
}

TEST_F(Sound, ManagedPlayWhilePausedWaitsForStartAll) {
  mwSoundManager* m = mwSoundManager::GetInstance();
  m->PauseAll();
  mwSoundPlayer* p = NewPlayer(5);
  fake.calls.clear();
  EXPECT_EQ(p->Play(2, 1), MW_OK);
  EXPECT_TRUE(p->IsRegistered());
  EXPECT_EQ(p->State(), SOUND_STOPPED);
  EXPECT_TRUE(fake.calls.empty());  // nothing played yet
  EXPECT_EQ(m->StartAll(), MW_OK);
  EXPECT_EQ(p->State(), SOUND_PLAYING);
  EXPECT_EQ(fake.lastLoops, 2u);
  EXPECT_EQ(Events(), (std::vector<uint32_t>{1}));

  // Paused by the system while the manager pauses: Resume marks it for ResumeAll.
  p->Pause(1);
  m->PauseAll();
  fake.calls.clear();
  EXPECT_EQ(p->Resume(0), MW_OK);
  EXPECT_EQ(p->State(), SOUND_PAUSED);
  EXPECT_TRUE(fake.calls.empty());
  m->ResumeAll();
  EXPECT_EQ(p->State(), SOUND_PLAYING);
}

TEST_F(Sound, LoadTakesOneFlatBlock) {
  mwSoundPlayer* p = NewPlayer(1);
  EXPECT_EQ(p->Load(nullptr), MW_E_INVALID_PARAMETER);
  mwMemoryStream* flat = mw_NewMemoryStream();
  flat->AddRef();
  ASSERT_EQ(flat->Reserve(1000), MW_OK);
  ASSERT_NE(flat->FlatBlock(), nullptr);
  EXPECT_EQ(p->Load(flat), FW_PORT_OK);
  EXPECT_EQ(fake.loaded, flat->FlatBlock());
  EXPECT_EQ(fake.loadedCount, 1000);
  EXPECT_EQ(flat->RefCount(), 2);  // the player holds one
  flat->Seek(MW_SEEK_START, 10);
  EXPECT_EQ(p->Load(flat), MW_FAIL);  // not the whole media from its start
  EXPECT_EQ(flat->RefCount(), 2);

  // A stream in two chunks (the engine heap refuses the one block).
  static std::set<size_t> refused;
  refused = {2000};
  fw_SetEngineAllocator([](size_t n) -> void* { return refused.count(n) ? nullptr : std::malloc(n ? n : 1); },
                        [](void* b) { std::free(b); });
  mwMemoryStream* chunked = mw_NewMemoryStream();
  chunked->AddRef();
  ASSERT_EQ(chunked->Reserve(2000), MW_OK);
  ASSERT_EQ(chunked->FlatBlock(), nullptr);
  ASSERT_NE(chunked->FirstChunk(), nullptr);
  fake.calls.clear();
  EXPECT_EQ(p->Load(chunked), MW_FAIL);
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(flat->RefCount(), 1);  // the old stream was let go
  EXPECT_EQ(chunked->RefCount(), 2);
  p->Release();
  players.clear();
  EXPECT_EQ(chunked->RefCount(), 1);
  chunked->Release();
  fw_SetEngineAllocator(nullptr, nullptr);
  flat->Release();
}

// A stopped player that is still registered is taken out of the manager's
// list when it is destroyed, so the manager never meets it again.
TEST_F(Sound, DestroyedPlayersLeaveTheManager) {
  mwSoundPlayer* a = NewPlayer(1);
  a->Play(0, 1);
  mwSoundManager* m = mwSoundManager::PeekInstance();
  m->StopAll();
  ASSERT_TRUE(a->IsRegistered());
  a->Release();
  players.clear();
  EXPECT_EQ(m->PlayerCount(), 0u);
  EXPECT_EQ(m->StartAll(), MW_OK);  // would touch the freed player otherwise

  // And a manager that goes first leaves no player pointing into its list.
  mwSoundPlayer* b = NewPlayer(2);
  b->Play(0, 1);
  ASSERT_TRUE(b->IsRegistered());
  m->AddRef();
  m->Release();  // the last reference destroys it
  EXPECT_EQ(mwSoundManager::PeekInstance(), nullptr);
  EXPECT_FALSE(b->IsRegistered());
  EXPECT_EQ(b->Stop(1), FW_PORT_OK);
  EXPECT_EQ(mwSoundManager::PeekInstance(), nullptr);
}

}  // namespace
