// The sound player plays one piece of media held in a memory stream through
// the port's sound back-end and reports its state changes to a callback; the
// sound manager limits how many players run at once and stops, starts,
// pauses and resumes all of them together. This platform's back-end has no
// player (every entry fails), so nothing plays here; the logic is what a port
// with sound receives.
#pragma once

#include <cstdint>

#include "framework/ids/mwClassIds.h"
#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "framework/port/fwPortHooks.h"

class IMemoryStream;


// Player states.
constexpr uint32_t SOUND_STOPPED = 0;
constexpr uint32_t SOUND_PLAYING = 1;
constexpr uint32_t SOUND_PAUSED_BY_SYSTEM = 2;
constexpr uint32_t SOUND_PAUSED = 3;

// Callback events.
constexpr uint32_t SOUND_EVENT_STOPPED = 0;
constexpr uint32_t SOUND_EVENT_STARTED = 1;
constexpr uint32_t SOUND_EVENT_PAUSED = 2;
constexpr uint32_t SOUND_EVENT_RESUMED = 4;

// Manager states.
constexpr uint32_t SOUND_MANAGER_STOPPED = 0;
constexpr uint32_t SOUND_MANAGER_RUNNING = 1;
constexpr uint32_t SOUND_MANAGER_PAUSED = 2;

// callback(event, context, word): the word is 0 or a value from the port.
typedef void (*mwSoundCallback)(uint32_t event, uintptr_t context, uintptr_t word);

// The back-end a player drives: the port's fw_Sound entries unless the
// player was made with another (a test's). Whoever hands one to a player
// keeps it alive as long as the player lives.
class mwSoundBackend {
 public:
  virtual ~mwSoundBackend() = default;
  virtual fwResult Create(fwSoundHandle* player, uintptr_t word) = 0;
  virtual fwResult Destroy(fwSoundHandle player) = 0;
  virtual fwResult Load(fwSoundHandle player, const uint8_t* bytes, int32_t count) = 0;
  virtual fwResult Play(fwSoundHandle player, uint32_t loops) = 0;
  virtual fwResult Stop(fwSoundHandle player) = 0;
  virtual fwResult Query(fwSoundHandle player, uint32_t* out) = 0;
  virtual fwResult Resume(fwSoundHandle player) = 0;
  virtual fwResult Pause(fwSoundHandle player) = 0;
  virtual fwResult SetNotify(fwSoundNotify notify, void* context) = 0;
};

class ISoundPlayer : public fwObject {
 public:
  virtual fwResult Play(uint32_t loops, uint32_t managed) = 0;                 // 6
  virtual fwResult Resume(uint32_t bySystem) = 0;                              // 7
  virtual fwResult Pause(uint32_t bySystem) = 0;                               // 8
  virtual fwResult Stop(uint32_t notify) = 0;                                  // 9
  virtual fwResult Query(uint32_t* out) = 0;                                   // 10
  virtual fwResult Load(IMemoryStream* stream) = 0;                            // 11
  virtual fwResult Create(uintptr_t word) = 0;                                 // 12
  virtual fwResult SetNotify(mwSoundCallback callback, uintptr_t context) = 0;  // 13
};

class mwSoundPlayer : public fwRefCounted<ISoundPlayer> {
 public:
  // A new player (count 0) over the back-end (null: the port's); the class
  // factory's creation for class id 4120 takes the port's.
  static mwSoundPlayer* New(mwSoundBackend* backend = nullptr);

  explicit mwSoundPlayer(mwSoundBackend* backend = nullptr);
  ~mwSoundPlayer() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;
  fwResult Play(uint32_t loops, uint32_t managed) override;
  fwResult Resume(uint32_t bySystem) override;
  fwResult Pause(uint32_t bySystem) override;
  fwResult Stop(uint32_t notify) override;
  fwResult Query(uint32_t* out) override;
  fwResult Load(IMemoryStream* stream) override;
  fwResult Create(uintptr_t word) override;
  fwResult SetNotify(mwSoundCallback callback, uintptr_t context) override;

  // What the port calls on a state change of the platform player.
  static fwResult Notify(uint32_t event, void* player, uintptr_t word);

  uint32_t State() const { return m_state; }
  uint32_t LoopCount() const { return m_loops; }
  fwSoundHandle PlatformPlayer() const { return m_player; }
  bool IsRegistered() const { return m_node != nullptr; }

 private:
  friend class mwSoundManager;
  void Callback(uint32_t event);

  mwSoundBackend& m_backend;
  fwNodeList::Position m_node = nullptr;  // place in the manager's list
  uint32_t m_state = SOUND_STOPPED;
  mwSoundCallback m_callback = nullptr;
  IMemoryStream* m_stream = nullptr;      // one reference held
  fwSoundHandle m_player = 0;
  uint32_t m_loops = 1;
  uintptr_t m_context = 0;
};

class ISoundManager : public fwObject {
 public:
  virtual fwResult StopAll() = 0;     // 6
  virtual fwResult StartAll() = 0;    // 7
  virtual fwResult ResumeAll() = 0;   // 8
  virtual fwResult PauseAll() = 0;    // 9
  virtual fwResult Reserved10() = 0;  // 10
};

// Counted like any object: the last Release destroys the manager (a later
// request makes a new one).
class mwSoundManager : public fwRefCounted<ISoundManager>, public fwNamedObject {
 public:
  // The manager, created when there is none (the class factory's answer for
  // class id 4139); null when memory runs out.
  static mwSoundManager* GetInstance();
  static mwSoundManager* PeekInstance();

  fwResult QueryInterface(fwClassId localId, void** out) override;
  fwResult StopAll() override;
  fwResult StartAll() override;
  fwResult ResumeAll() override;
  fwResult PauseAll() override;
  fwResult Reserved10() override { return MW_OK; }
  void Destroy() override { delete this; }

  uint32_t State() const { return m_state; }
  uint32_t Limit() const { return m_limit; }  // 0: no limit
  uint32_t PlayerCount() const { return m_players.GetCount(); }

 private:
  friend class mwSoundPlayer;
  mwSoundManager();
  ~mwSoundManager() override;
  bool Register(mwSoundPlayer* player);
  void Unregister(mwSoundPlayer* player);
  // The registered players at this moment, in list order.
  uint32_t Snapshot(mwSoundPlayer** out, uint32_t capacity);
  bool StillRegistered(mwSoundPlayer* player);
  // Calls fn for each player registered when the walk starts, once, skipping
  // those a callback took out of the list (or destroyed) meanwhile.
  void Visit(void (*fn)(mwSoundPlayer* player));

  fwTypedNodeList<mwSoundPlayer> m_players{10};
  uint32_t m_limit = 1;
  uint32_t m_state = SOUND_MANAGER_RUNNING;
};
