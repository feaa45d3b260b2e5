// Sound player and sound manager.
#include "middleware/services/mwSound.h"

#include <new>

#include "framework/fwMemory.h"
#include "middleware/services/mwMemoryStream.h"

namespace {

// Forwards sound calls to a back-end, tracks the state of each player and lets one shared manager
// act on the registered players together. Create must come first, since it fills the handle that
// Play, Pause, Resume and Stop test before they reach the back-end. A managed Play puts the player
// in the manager's list; Stop(1) or destruction takes it out. The StopAll, StartAll, ResumeAll and
// PauseAll commands set the manager's state first and then walk that list.
class mwPortSoundBackend final : public mwSoundBackend {
 public:
  fwResult Create(fwSoundHandle* player, uintptr_t word) override { return fw_SoundCreate(player, word); }
  fwResult Destroy(fwSoundHandle player) override { return fw_SoundDestroy(player); }
  fwResult Load(fwSoundHandle player, const uint8_t* bytes, int32_t count) override {
    return fw_SoundLoad(player, bytes, count);
  }
  fwResult Play(fwSoundHandle player, uint32_t loops) override { return fw_SoundPlay(player, loops); }
  fwResult Stop(fwSoundHandle player) override { return fw_SoundStop(player); }
  fwResult Query(fwSoundHandle player, uint32_t* out) override { return fw_SoundQuery(player, out); }
  fwResult Resume(fwSoundHandle player) override { return fw_SoundResume(player); }
  fwResult Pause(fwSoundHandle player) override { return fw_SoundPause(player); }
  fwResult SetNotify(fwSoundNotify notify, void* context) override { return fw_SoundSetNotify(notify, context); }
};

mwPortSoundBackend g_portBackend;
// Set by the manager's constructor and cleared by its destructor. Code that must not create a
// manager, such as the player's destructor, tests this pointer instead of calling GetInstance.
mwSoundManager* g_manager = nullptr;

}  // namespace

// ------------------------------------------------------------ player

mwSoundPlayer* mwSoundPlayer::New(mwSoundBackend* backend) { return new (std::nothrow) mwSoundPlayer(backend); }

mwSoundPlayer::mwSoundPlayer(mwSoundBackend* backend) : m_backend(backend ? *backend : g_portBackend) {}

mwSoundPlayer::~mwSoundPlayer() {
  // Stop(1) can still call the user's callback with SOUND_EVENT_STOPPED, so the callback's context
  // must be valid while the player is destroyed.
  mwSoundPlayer::Stop(1);
  // A stopped player can still be registered (StopAll keeps it): it leaves
  // the manager's list in any case, so the manager never meets it again.
  if (m_node && g_manager) g_manager->Unregister(this);
  m_node = nullptr;
  if (m_player) m_backend.Destroy(m_player);
  if (m_stream) m_stream->Release();
}

fwResult mwSoundPlayer::QueryInterface(fwClassId localId, void** out) {
  if (localId == CLSID_SOUND_PLAYER) {
    if (out) *out = this;
    return MW_OK;
  }
  if (out) *out = nullptr;
  return MW_FAIL;
}

void mwSoundPlayer::Callback(uint32_t event) {
  if (m_callback) m_callback(event, m_context, 0);
}

fwResult mwSoundPlayer::Play(uint32_t loops, uint32_t managed) {
  if (!m_player) return MW_FAIL;
  // Zero keeps the earlier count, which starts at 1.
  if (loops) m_loops = loops;
  if (managed) {
    mwSoundManager* manager = mwSoundManager::GetInstance();
    if (!manager) return MW_FAIL;
    // The count includes players that StopAll stopped, because they keep their place. With a limit
    // of 1, one registered player is enough to refuse a managed Play.
    if (manager->m_limit && manager->m_players.GetCount() >= manager->m_limit) return MW_FAIL;
    if (!m_node && !manager->Register(this)) return MW_FAIL;
    if (manager->m_state != SOUND_MANAGER_RUNNING) return MW_OK;  // StartAll will start it
  }
  fwResult r = m_backend.Play(m_player, m_loops);
  if (fw_Failed(r)) return r;
  m_state = SOUND_PLAYING;
  if (!managed) Callback(SOUND_EVENT_STARTED);
  return r;
}

fwResult mwSoundPlayer::Resume(uint32_t bySystem) {
  if (!m_player) return MW_FAIL;
  mwSoundManager* manager = mwSoundManager::GetInstance();
  if (manager && manager->m_state != SOUND_MANAGER_RUNNING) {
    // ResumeAll picks players in SOUND_PAUSED, so a system pause is turned into that state here
    // and the player resumes with the others.
    if (manager->m_state == SOUND_MANAGER_PAUSED && m_state == SOUND_PAUSED_BY_SYSTEM) m_state = SOUND_PAUSED;
    return MW_OK;
  }
  fwResult r = m_backend.Resume(m_player);
  if (fw_Succeeded(r) && !bySystem) {
    m_state = SOUND_PLAYING;
    Callback(SOUND_EVENT_RESUMED);
  }
  return r;
}

fwResult mwSoundPlayer::Pause(uint32_t bySystem) {
  if (!m_player) return MW_FAIL;
  fwResult r = m_backend.Pause(m_player);
  if (fw_Failed(r)) return r;
  if (bySystem) {
    m_state = SOUND_PAUSED_BY_SYSTEM;
  } else {
    m_state = SOUND_PAUSED;
    Callback(SOUND_EVENT_PAUSED);
  }
  return r;
}

fwResult mwSoundPlayer::Stop(uint32_t notify) {
  if (!m_player || m_state == SOUND_STOPPED) return MW_FAIL;
  // The place is given up before the back-end is asked, so it is free even if the stop fails.
  // Stop(0) keeps it, which lets StartAll find the player again.
  if (notify == 1 && m_node && g_manager) g_manager->Unregister(this);
  fwResult r = m_backend.Stop(m_player);
  if (fw_Succeeded(r)) {
    m_state = SOUND_STOPPED;
    if (notify) Callback(SOUND_EVENT_STOPPED);
  }
  return r;
}

fwResult mwSoundPlayer::Query(uint32_t* out) {
  if (!m_player) return MW_FAIL;
  return m_backend.Query(m_player, out);
}

fwResult mwSoundPlayer::Load(IMemoryStream* stream) {
  if (!stream) return MW_E_INVALID_PARAMETER;
  if (stream != m_stream) {
    // The new reference is taken before the old one is released; loading the same stream again
    // changes no count.
    stream->AddRef();
    if (m_stream) m_stream->Release();
    m_stream = stream;
  }
  uint8_t* bytes = nullptr;
  int32_t count = 0, size = 0;
  // The buffer is accepted when its byte count equals the stream's size. On failure the player
  // still holds the new stream.
  if (fw_Failed(stream->GetBuffer(&bytes, &count)) || fw_Failed(stream->GetSize(&size)) || count != size)
    return MW_FAIL;
  return m_backend.Load(m_player, bytes, count);
}

fwResult mwSoundPlayer::Create(uintptr_t word) { return m_backend.Create(&m_player, word); }

fwResult mwSoundPlayer::SetNotify(mwSoundCallback callback, uintptr_t context) {
  if (!callback) return MW_E_INVALID_PARAMETER;
  m_callback = callback;
  m_context = context;
  // Passing this as the context lets the static Notify find its player. The callback stays stored
  // even when the back-end refuses.
  return fw_Succeeded(m_backend.SetNotify(&mwSoundPlayer::Notify, this)) ? MW_OK : MW_FAIL;
}

fwResult mwSoundPlayer::Notify(uint32_t event, void* player, uintptr_t word) {
  auto* p = static_cast<mwSoundPlayer*>(player);
  if (!p) return MW_E_INVALID_PARAMETER;
  if (!p->m_callback) return MW_FAIL;
  p->m_callback(event, p->m_context, word);
  return MW_OK;
}

// ------------------------------------------------------------ manager

mwSoundManager::mwSoundManager() : fwNamedObject("middleware") { g_manager = this; }

mwSoundManager::~mwSoundManager() {
  // The players stay as they are, but none keeps a place in a list that is
  // going away.
  for (mwSoundPlayer* player : m_players) {
    if (player) player->m_node = nullptr;
  }
  if (g_manager == this) g_manager = nullptr;
}

mwSoundManager* mwSoundManager::GetInstance() {
  // The constructor stores the object in g_manager, so the result of new is not needed; if memory
  // runs out the pointer stays null.
  if (!g_manager) new (std::nothrow) mwSoundManager();
  return g_manager;
}

mwSoundManager* mwSoundManager::PeekInstance() { return g_manager; }

fwResult mwSoundManager::QueryInterface(fwClassId localId, void** out) {
  if (localId == CLSID_SOUND_MANAGER) {
    if (out) *out = this;
    return MW_OK;
  }
  if (out) *out = nullptr;
  return MW_FAIL;
}

bool mwSoundManager::Register(mwSoundPlayer* player) {
  player->m_node = m_players.AddTail(player);
  return player->m_node != nullptr;
}

void mwSoundManager::Unregister(mwSoundPlayer* player) {
  if (!player->m_node) return;
  m_players.RemoveNode(player->m_node);
  player->m_node = nullptr;
}

uint32_t mwSoundManager::Snapshot(mwSoundPlayer** out, uint32_t capacity) {
  uint32_t n = 0;
  for (mwSoundPlayer* player : m_players) {
    if (n >= capacity) break;
    out[n++] = player;
  }
  return n;
}

// Compares addresses without reading through the pointer, so it may be asked about a player
// already destroyed.
bool mwSoundManager::StillRegistered(mwSoundPlayer* player) {
  for (mwSoundPlayer* p : m_players) {
    if (p == player) return true;
  }
  return false;
}

// Walks a copy because fn can run user callbacks that change the list. With players A, B and C, if
// A's callback destroys B, B has left the list, so it is skipped and C is still visited. If the
// copy cannot be allocated, no player is visited.
void mwSoundManager::Visit(void (*fn)(mwSoundPlayer* player)) {
  uint32_t total = m_players.GetCount();
  if (!total) return;
  auto** players = static_cast<mwSoundPlayer**>(fw_Alloc(sizeof(mwSoundPlayer*) * total));
  if (!players) return;
  uint32_t n = Snapshot(players, total);
  for (uint32_t i = 0; i < n; ++i)
    if (StillRegistered(players[i])) fn(players[i]);
  fw_Free(players);
}

fwResult mwSoundManager::StopAll() {
  m_state = SOUND_MANAGER_STOPPED;
  Visit([](mwSoundPlayer* p) {
    if (p->m_state == SOUND_PLAYING) p->Stop(0);
  });
  return MW_OK;
}

fwResult mwSoundManager::StartAll() {
  m_state = SOUND_MANAGER_RUNNING;
  Visit([](mwSoundPlayer* p) {
    if (p->m_state == SOUND_STOPPED || p->m_state == SOUND_PAUSED_BY_SYSTEM || p->m_state == SOUND_PAUSED)
      p->Play(p->m_loops, 0);
  });
  return MW_OK;
}

fwResult mwSoundManager::ResumeAll() {
  // Must come before the walk: Resume returns early, without reaching the back-end, while the
  // manager is not running.
  m_state = SOUND_MANAGER_RUNNING;
  Visit([](mwSoundPlayer* p) {
    if (p->m_state == SOUND_PAUSED) p->Resume(0);
  });
  return MW_OK;
}

fwResult mwSoundManager::PauseAll() {
  m_state = SOUND_MANAGER_PAUSED;
  Visit([](mwSoundPlayer* p) {
    // Pause(0) leaves the player in SOUND_PAUSED, the state ResumeAll looks for.
    if (p->m_state == SOUND_PLAYING) p->Pause(0);
  });
  return MW_OK;
}
