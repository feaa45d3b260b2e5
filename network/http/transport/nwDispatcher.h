// The network's way out of nested calls: the dispatcher queues request
// events for delivery from the host's event loop, delivers some at once, and
// turns posted kicks (run the scheduler, dispatch the layer registry, tick
// the pipelines, release a session) into work done in a later turn of the
// loop. It reaches the loop through a window of class 4105 that serves only
// as an event sink. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwResult.h"
#include "framework/fwTypes.h"
#include "framework/ids/nwClassIds.h"
#include "network/http/transport/nwDispatcherSource.h"

class mwWindow;
class nwLayerRegistry;
class nwSession;
struct nwRequestHandle;
struct nwRequestLink;

// What a transaction reports to its request handle, one struct per kind.
enum class nwRequestEventKind : int32_t {
  Started = 0,  // nwStartedEvent
  Data = 1,     // nwDataEvent
  Dropped = 2,  // the protocol session let go of the request
  Auth = 3,     // nwAuthEvent
  Notice = 4,   // nwNoticeEvent
  End = 5,      // the last one: the handle is freed with it
};
// The transaction is filed: the handle keeps its link.
struct nwStartedEvent {
  nwRequestLink* link;
};
// Body bytes, followed by a zero byte while they are delivered.
struct nwDataEvent {
  int32_t length;
  const uint8_t* bytes;
};
// Credentials are wanted, of the configuration's authentication kind.
struct nwAuthEvent {
  int32_t authKind;
};
// A notice of the protocol session for the caller's event callback: the
// code and words as the session's callback table takes them, and the
// caller's answer.
struct nwNoticeEvent {
  uint32_t code;
  uintptr_t p1;
  uintptr_t p2;
  uintptr_t p3;
  fwResult result;
};

// One event for a request handle. Allocated by the poster from the engine
// heap (fw_Alloc); once enqueued it belongs to the dispatcher, and so does
// the notice of a queued Notice record (freed with the record). A queued
// End record still holds its handle: one that is never delivered frees it.
struct nwEventRecord {
  nwRequestHandle* handle;
  nwRequestEventKind kind;
  uint32_t value;  // the request's queue value
  union {
    nwStartedEvent started;
    nwDataEvent data;
    nwAuthEvent auth;
    nwNoticeEvent* notice;
  };
  nwEventRecord* next;
};

// Records enqueued with this value go to the low queue, delivered after
// every record of the main queue.
constexpr int32_t NW_QUEUE_VALUE_LOW = 5000;

// What the dispatcher hands on to the units around it: each record to its
// request handle, a queued end that will not be delivered to the freeing of
// its handle, and the posted kicks to the scheduler, the layer registry, the
// pipelines and the sessions. The dispatcher is made with its target: the
// network's own units, or a test's recorder; a kick for a unit that is not
// there is dropped.
class nwDispatchTarget {
 public:
  virtual ~nwDispatchTarget() = default;
  virtual void Deliver(nwEventRecord* record) = 0;
  virtual void FreeHandle(nwRequestHandle* handle) = 0;
  // The scheduler's posted flag cleared, then it schedules.
  virtual void SchedulerKick() = 0;
  // The scheduler registry's posted flags cleared, then it dispatches.
  virtual void LayerDispatchKick() = 0;
  // Every pipeline ticks.
  virtual void PipelineTick() = 0;
  // The release a session posted from inside one of its callbacks.
  virtual void SessionRelease(nwSession* session) = 0;
};
// The network's own units are the network context's target
// (nwNetworkContext::DispatchTarget); the context is also the units'
// dispatcher source.

class nwDispatcher : public fwNamedObject {
 public:
  // The network context makes one with the network's own units, a test one
  // with its own target. `home` is the context's member that points at it:
  // the dispatcher serves only while it does, and its destructor clears it.
  nwDispatcher(nwDispatchTarget& target, nwDispatcher** home);
  bool IsLive() const { return m_home && *m_home == this; }

  // Queues the record (value NW_QUEUE_VALUE_LOW: the low queue, else the
  // main queue) and posts the delivery event to the sink window.
  void Enqueue(nwEventRecord* record, int32_t value);
  // Enqueue through the source's dispatcher, made when needed. Without a
  // dispatcher the record is discarded as at unload.
  static void EnqueueEvent(nwDispatcherSource& source, nwEventRecord* record, int32_t value);
  // Delivers the record to its handle now through the source's dispatcher;
  // the caller keeps the record.
  static void DeliverNow(nwDispatcherSource& source, nwEventRecord* record);
  // Delivers the oldest record of the main queue, or else of the low queue;
  // true when one was delivered, false when both are empty or delivery is
  // paused.
  bool ProcessNext();

  // Kicks: posted to the sink window of the source's dispatcher, handled
  // from the event loop; dropped without a dispatcher.
  static void PostSchedulerKick(nwDispatcherSource& source);
  static void PostLayerDispatchKick(nwDispatcherSource& source);
  // The dispatch kick of one layer registry (handed to it when it runs):
  // false when it could not be posted.
  static bool PostRegistryKick(nwDispatcherSource& source, nwLayerRegistry* registry);
  static void PostPipelineKick(nwDispatcherSource& source);
  static void PostSessionRelease(nwDispatcherSource& source, nwSession* session);

  // The sink window's handler; the context is the dispatcher.
  static fwResult OnEvent(fwEvent* event, uintptr_t context);

  // For checks.
  mwWindow* Window() const { return m_window; }
  bool IsDispatching() const { return m_dispatching != 0; }
  bool IsDeferred() const { return m_deferred != 0; }
  uint32_t QueuedCount() const;
  // While paused nothing is delivered from the queues. Nothing in the
  // network pauses; the switch is kept for the host's use.
  void SetPaused(bool paused) { m_paused = paused ? 1 : 0; }

 private:
  struct Queue {
    nwEventRecord* head;
    nwEventRecord* tail;
  };

  ~nwDispatcher() override;

  // Makes the sink window when there is none (it needs an event manager)
  // and registers the do-nothing (hook, dispatcher) pair on the shell.
  void EnsureSink();
  // Posts a kick event with the object it names (the registry or the
  // session, or none): false when it could not be posted.
  static bool PostKick(nwDispatcherSource& source, uint32_t code, const void* object);
  static void Append(Queue& queue, nwEventRecord* record);
  static nwEventRecord* TakeHead(Queue& queue);
  // Frees a record that will not be delivered: a kind-5 record frees its
  // handle (through the target), a kind-4 record its block.
  static void Discard(nwEventRecord* record, nwDispatchTarget& target);
  static void FreeDelivered(nwEventRecord* record);
  void DeliverQueued();
  fwResult OnWindowDestroyed();

  nwDispatchTarget& m_target;
  nwDispatcher** m_home;
  mwWindow* m_window = nullptr;       // one reference
  uint8_t m_hooked = 0;  // the do-nothing hook sits on the shell
  uint8_t m_dispatching = 0;
  uint8_t m_deferred = 0;
  uint8_t m_paused = 0;
  Queue m_lowQueue = {nullptr, nullptr};
  Queue m_mainQueue = {nullptr, nullptr};
};
