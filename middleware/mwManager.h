// The middleware manager: the singleton behind the event loop and host-window
// slots of the system interface. It keeps the host window and screen size,
// the running applications (started by the registry name "Ostrafe:App:" +
// name), the engine event queue and its drain, the shell (the active event
// manager), the on-screen pointer, the canvas pool and eleven byte options.
// Everything runs on the host's UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/ids/mwClassIds.h"
#include "framework/fwContainers.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/fwTypes.h"
#include "framework/port/fwSocket.h"

class mwEventManager;
class mwWindow;
class mwPointer;
class mwCanvas;
class mwTextStore;
struct fwNativeEdit;
struct fwPlatformTimer;


// An application component's object: started after it is created by name,
// stopped with (-1, -1) before it is released.
class IApplication : public fwRefObject {
 public:
  virtual fwResult Start(uintptr_t parameter, fwHostCallbacks* callbacks) = 0;  // 6
  virtual fwResult Stop(intptr_t a, intptr_t b) = 0;                            // 7
};

// The engine timers plug in here; the manager hands them EV_TIMER, lets them
// stop the platform timer when nothing is scheduled, and runs its retry timer
// through them.
class mwTimerService {
 public:
  virtual fwResult OnTimerEvent(const fwPlatformTimer* timer) = 0;
  // After every drain: stops the platform timer when no engine timer is
  // scheduled.
  virtual void StopPlatformTimerWhenIdle() = 0;
  virtual void StartRetryTimer(uint32_t milliseconds) = 0;
  virtual void StopRetryTimer() = 0;

 protected:
  ~mwTimerService() = default;
};

// The network service plugs in here for the network and socket events.
class mwNetworkEvents {
 public:
  virtual fwResult OnNetworkEvent(uintptr_t status, uintptr_t data) = 0;
  virtual fwResult OnSocketEvent(fwSocketHandle socket, uint32_t eventBit) = 0;

 protected:
  ~mwNetworkEvents() = default;
};

// A native edit notification (0x4300, 0x4301) goes to the text input that
// registered the native edit named in param1.
typedef fwResult (*mwNotifyHandler)(void* textInput, fwEvent* event);

// The record behind event 0x300f: the queued event owns a deep copy.
struct mwTextEventRecord {
  char* text;
  uintptr_t word;
};

// Option ids of SetOption run from 1 to mwManager::kOptionCount. This one is
// kept by the on-screen pointer (mwPointer::keptOption) instead of the
// manager, so the manager's GetOption answers 0 for it.
constexpr uint32_t MW_OPTION_KEPT_BY_POINTER = 4;
// Option 1 switched on makes the caret (mwCaret) of the active event manager.
constexpr uint32_t MW_OPTION_CARET = 1;
// Options the on-screen pointer reads: 8 keeps keys 2064 and 2065 from being
// read as up and down; 9 keeps them from moving the pointer and limits moves
// to the right by the pointer image's width.
constexpr uint32_t MW_OPTION_POINTER_UPDOWN_KEYS = 8;
constexpr uint32_t MW_OPTION_POINTER_NARROW_RIGHT = 9;

// System value ids.
constexpr uint32_t SYSVAL_USER_AGENT = 1;  // out: a buffer of FW_USER_AGENT_SIZE bytes
constexpr uint32_t SYSVAL_CLIENT_WIDTH = 3;
constexpr uint32_t SYSVAL_CLIENT_HEIGHT = 4;
constexpr uint32_t SYSVAL_SCREEN_WIDTH = 5;
constexpr uint32_t SYSVAL_SCREEN_HEIGHT = 6;

class mwManager : public fwObject, public fwNamedObject {
 public:
  // "Ostrafe:App:" + name must fit this field with its terminating zero.
  static constexpr size_t kAppKeySize = 50;
  static constexpr const char* kAppKeyPrefix = "Ostrafe:App:";
  static constexpr int kOptionCount = 11;
  static constexpr uint32_t kRetryMilliseconds = 100;

  mwManager();
  ~mwManager() override;

  // The singleton counts no references.
  fwResult AddRef() override { return FW_OK; }
  fwResult Release() override { return FW_OK; }
  fwResult QueryInterface(fwClassId localId, void** out) override;
  void Destroy() override { delete this; }

  // The operations behind the system interface.
  fwResult PostEventRecord(fwHostMessage* message);
  fwResult SetHostWindow(HWND window);
  fwResult GetHostWindow(HWND* out);
  fwResult GetSystemValue(uint32_t id, uintptr_t* out);
  fwResult Reserved6(uintptr_t word);
  fwResult StartApplication(const char* name, const char* unused, uintptr_t parameter, fwHostCallbacks* callbacks);
  fwResult StopApplication(const char* name, uintptr_t unused, uintptr_t exitArg1, uintptr_t exitArg2);
  fwResult SetExitCallback(mwExitCallback callback);
  fwResult SetSavedRect(const fwRect* rect);
  fwResult GetSavedRect(fwRect* out);
  fwResult NotifyHost(fwEvent* event);
  fwResult UpdateScreen();
  fwResult RedrawRect(const fwRect* rect);
  fwResult SetOption(uint32_t id, uintptr_t value);
  fwResult SetInputRect(const fwRect* rect);
  fwResult GetInputRect(fwRect* out);
  fwResult IsPointerEventPending(fwEvent* event);
  fwResult GetTextStore(mwTextStore** out);

  // The rest of PostEventRecord once the record is translated (a nonzero
  // event id and the translation's result): queues the event, with its own
  // copy of what it points to, and drains the queue.
  fwResult QueueTranslatedEvent(const fwEvent& event, fwResult translation);

  // The event queue.
  fwResult HandleEvent(mwWindow* target, const fwEvent* event);
  void ProcessQueue();
  fwResult DispatchEvent(mwWindow* target, fwEvent* event);

  // Zero-based option index (option id - 1); the option kept by the pointer
  // answers 0 here.
  uint8_t GetOption(int index) const;
  void SetScreenSize(int32_t width, int32_t height) {
    m_screenWidth = width;
    m_screenHeight = height;
  }
  int32_t ScreenWidth() const { return m_screenWidth; }
  int32_t ScreenHeight() const { return m_screenHeight; }

  // The shell: event managers that activated themselves, newest first; the
  // newest is the active one.
  mwEventManager* Shell() const { return m_shell; }
  bool PushShell(mwEventManager* eventManager);
  void RemoveShell(mwEventManager* eventManager);

  // Canvases.
  mwCanvas* AllocCanvas();
  void ReturnCanvas(mwCanvas* canvas);
  uint32_t PooledCanvasCount() const;
  // The zoom in percent applied to every off-screen paint (the window
  // snapshot sets it while it paints a window into its image); -1 when none.
  int32_t ZoomSetting() const { return m_zoomSetting; }
  void SetZoomSetting(int32_t percent) { m_zoomSetting = percent; }

  // Text inputs with an open native edit control.
  bool RegisterTextInput(void* textInput, const fwNativeEdit* nativeEdit, mwNotifyHandler handler);
  void UnregisterTextInput(void* textInput);
  // The place of a text input in the list of open native edits (and its
  // native edit), or -1.
  int32_t TextInputIndex(const void* textInput, const fwNativeEdit** nativeEdit) const;

  void SetTimerService(mwTimerService* service) { m_timers = service; }
  void SetNetworkEvents(mwNetworkEvents* network) { m_network = network; }

  // For checks.
  mwPointer* Pointer() const { return m_pointer; }
  const fwEvent& LastInputEvent() const { return m_lastInput; }
  uint32_t QueuedCount() const { return m_queueCount; }
  uint32_t ApplicationCount() const { return m_applications.GetCount(); }
  bool IsDraining() const { return m_draining != 0; }

 private:
  // A queued event. Some events point to data of their poster: the queue
  // then holds its own copy, freed once the event has been dispatched.
  struct QueueNode {
    enum Owned : uint8_t { kNone, kText, kTextRecord };
    mwWindow* target;
    fwEvent event;
    Owned owned;
    QueueNode* next;  // the next queued (or free stored) node
  };
  // Nodes kept inside the manager: the few events a request queues at a time
  // take these instead of the heap; a longer queue takes heap nodes beyond
  // them.
  static constexpr uint32_t kStoredNodes = 8;
  struct AppNode {
    IApplication* application;
    fwClassId classId;
  };
  struct TextInputNode {
    void* textInput;
    const fwNativeEdit* nativeEdit;
    mwNotifyHandler handler;
  };

  static bool BuildAppKey(const char* name, char (&key)[kAppKeySize]);
  // Frees the node (already out of the list), stops and releases its
  // application.
  void EndApplication(AppNode* node);
  void StopAllApplications();
  void ReadClientSize();
  fwResult ReadUserAgent(char* buffer);
  void FreeOwnedCopy(QueueNode* node);
  QueueNode* NewQueueNode();
  void FreeQueueNode(QueueNode* node);
  void AppendQueued(QueueNode* node);
  QueueNode* TakeFirstQueued();

  mwEventManager* m_shell = nullptr;
  mwPointer* m_pointer = nullptr;
  mwCanvas* m_canvasPool = nullptr;
  int32_t m_zoomSetting = -1;
  mwTextStore* m_textStore = nullptr;
  fwEvent m_lastInput = {};
  mwExitCallback m_exitCallback = nullptr;
  fwTypedList<mwEventManager> m_shells;
  QueueNode* m_queueHead = nullptr;
  QueueNode* m_queueTail = nullptr;
  uint32_t m_queueCount = 0;
  QueueNode m_storedNodes[kStoredNodes] = {};
  QueueNode* m_freeNodes = nullptr;
  fwTypedList<TextInputNode> m_textInputs;
  fwTypedList<AppNode> m_applications;
  HWND m_hostWindow = nullptr;
  int32_t m_screenWidth = 0;
  int32_t m_screenHeight = 0;
  uint32_t m_currentEvent = 0;
  uint8_t m_queueEnabled = 1;
  uint8_t m_draining = 0;
  fwRect m_savedRect;
  uintptr_t m_exitArgs[2] = {};
  fwRect m_inputRect;
  uint8_t m_options[kOptionCount] = {};
  mwTimerService* m_timers = nullptr;
  mwNetworkEvents* m_network = nullptr;
};

// The singleton, created on first use (null without memory).
mwManager* mw_GetManager();
// The singleton when it exists; never creates it.
mwManager* mw_PeekManager();
