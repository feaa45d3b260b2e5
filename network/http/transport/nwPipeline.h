// HTTP pipelining: several HTTP sessions of one host and port share one
// persistent connection and send their requests one after another without
// waiting for the answers, which are read back in order and handed to the
// sessions in the order their requests went out.
//
// nwPipeline is the shared connection: the upper object of its transport
// layer, owner of the send queue and the receive buffer; it cuts the byte
// stream into responses (one reader and framer per response), decides from
// the first response whether the connection persists, retries after a
// failure and closes itself when idle. nwPipelinedSession is the layer of
// type 0x20000 under the HTTP protocol handler of each pipelined request: it
// attaches its session to the pipeline of its host and port and forwards
// the layer operations to it. The pipelining settings (nwConnectionPool.h)
// create the pipelines and count them.
//
// Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwCoreTables.h"
#include "framework/fwResult.h"
#include "framework/fwString.h"
#include "network/http/transport/nwConnectionFactory.h"
#include "network/http/transport/nwConnectionPool.h"
#include "network/http/wire/nwMessageFraming.h"
#include "network/http/transport/nwProtocolLayer.h"

class ITimer;
class nwDispatcherSource;
class nwFramer;
class nwPipeline;
class nwPipelinedSession;

// What the pipelines and the pipelined sessions reach of the component. The
// pipelining settings, the connection pool and the dispatcher are made and
// ended apart from the pipelines (a pipeline may outlive the settings that
// count it), so a pipeline asks each time. The network context implements
// it; a test hands the context's.
class nwPipelineServices {
 public:
  // The pipelining settings, made when missing; null without memory.
  virtual nwPipelineSettings* PipelineSettings() = 0;
  // The pipelining settings when there are any (never made).
  virtual nwPipelineSettings* PeekPipelineSettings() = 0;
  // The connection pool when there is one (never made).
  virtual nwConnectionPool* PeekConnectionPool() = 0;
  // Where the pipelines' tick kick is posted.
  virtual nwDispatcherSource& Dispatchers() = 0;
  // What the pipelined sessions are made with as layers.
  virtual nwLayerServices& LayerServices() = 0;

 protected:
  ~nwPipelineServices() = default;
};

// The pipeline's states.
constexpr int32_t NW_PIPE_CLOSED = 0;
constexpr int32_t NW_PIPE_CONNECTING = 1;
constexpr int32_t NW_PIPE_CONNECTED = 2;
constexpr int32_t NW_PIPE_RETRY = 8;  // closed by a retry, to be reopened

// The pipeline's receive buffer: its first capacity and its growth.
constexpr int32_t NW_PIPE_RECEIVE_START = 40960;
constexpr int32_t NW_PIPE_RECEIVE_STEP = 4096;
// The pipeline's timer period in milliseconds.
constexpr uint32_t NW_PIPE_TIMER_MS = 1000;

// Cuts one response out of the pipeline's stream: collects its head, picks
// the framer its framing asks for and hands the response's pieces to the
// pipeline. Counted by the one rule; deletes itself at 0.
class nwPipelineResponseReader final : public fwRefCounted<IBase>, public nwResponseReader {
 public:
  // A reader with count 1, or null without memory.
  static nwPipelineResponseReader* Create(nwPipeline* pipeline);

  // How many of the bytes belong to this response: -1 for no bytes or no
  // pipeline, 0 for bytes that cannot begin a response (the pipeline was
  // told), -1 when no framer could be made (the pipeline was told).
  int32_t Feed(const char* data, int32_t length);
  // The connection ended.
  void OnClose();
  // Forgets the pipeline (it is going).
  void Detach() { m_pipeline = nullptr; }

  // nwResponseReader: forwarded to the pipeline.
  void ResponseData(const char* data, int32_t length, int32_t last) override;
  void ResponseHead(const char* data, int32_t headLength) override;

 private:
  explicit nwPipelineResponseReader(nwPipeline* pipeline) : m_pipeline(pipeline) {}
  ~nwPipelineResponseReader() override;

  char* m_head = nullptr;  // engine heap, one byte more than the capacity
  int32_t m_headLength = 0;
  int32_t m_headCapacity = 0;
  nwPipeline* m_pipeline;
  nwFramer* m_framer = nullptr;
};

class nwPipeline final : public nwLayerEvents, public nwPooledPipeline {
 public:
  // A pipeline for host and port whose first active record is
  // {requester, 0}; counted in the pipelining settings of `services`, which
  // it keeps. Null without memory.
  static nwPipeline* Create(nwPipelineServices& services, nwPipelinedSession* requester, const char* host,
                            uint32_t port);
  ~nwPipeline() override;
  nwPipeline(const nwPipeline&) = delete;
  nwPipeline& operator=(const nwPipeline&) = delete;

  // The transport below (created by the first session through the
  // factory); the pipeline becomes its upper object.
  void SetTransport(nwProtocolLayer* transport);
  nwProtocolLayer* Transport() const { return m_transport; }
  nwLayerConnection* TransportConnection() const { return m_transportConnection; }

  // What the pipelined sessions call.
  // The connect without host and port: success while the transport holds a
  // socket or gets one; without one the pipeline waits in the retry state
  // (its open answers "not yet") and reopens when a socket or the data
  // connection is free, which is success as well.
  fwResult Connect();
  fwResult Open(nwPipelinedSession* session, const fwSocketAddress& address, uint32_t flags);
  fwResult Send(nwPipelinedSession* session, const void* data, int32_t length, int32_t* sent);
  void Leave(nwPipelinedSession* session);
  void MarkEvents(nwPipelinedSession* session, uint32_t flags);
  void UnmarkEvents(nwPipelinedSession* session, uint32_t flags);
  // Removes the session's active record and empties its waiting slot: the
  // number of active records left.
  uint32_t RemoveSession(nwPipelinedSession* session);
  // Takes the session out of every list (it is going).
  void Forget(nwPipelinedSession* session);
  // Every session that holds this pipeline is told when it goes.
  void AddMember(nwPipelinedSession* session);
  void RequestKick();

  // nwPooledPipeline (the pipelining settings).
  const char* Host() const override { return m_host.GetString(); }
  uint32_t Port() const override { return uint32_t(m_port); }
  int32_t KeepAliveState() const override { return m_keepAlive; }
  uint32_t InFlight() const override;
  bool HasActiveRecords() const override { return m_active.GetCount() != 0; }
  void AddSession(void* session) override;
  int CanAccept(uint32_t port) override;
  void Tick() override;
  int Close() override;

  // nwLayerEvents (from the transport).
  fwResult OnConnected() override;
  fwResult OnWritable() override;
  fwResult OnData(const uint8_t* data, int32_t length) override;
  fwResult OnReadable() override;
  fwResult OnError(uint32_t code) override;
  fwResult OnTimeout() override;
  fwResult OnDataConnectionReady(uintptr_t argument, int32_t reconnectsLeft) override;
  fwResult OnAborted() override;
  fwResult OnClosed() override;
  fwResult OnServiceRequest() override;
  fwResult OnCloseCompleted() override;

  // The response-reader side (readers and their framers).
  void ResponseData(const char* data, int32_t length, int32_t last);
  void ResponseHead(const char* text, int32_t length);
  void ResponseError();

  // For checks.
  int32_t State() const { return m_state; }
  int32_t ResponsesCompleted() const { return m_completed; }
  int32_t Connects() const { return m_connects; }
  uint32_t ActiveCount() const { return m_active.GetCount(); }
  uint32_t WaitingCount() const { return m_waiting.GetCount(); }
  int32_t QueuedBytes() const { return m_queueLength; }
  int32_t ReceiveCapacity() const { return m_receiveCapacity; }
  int32_t Retries() const { return m_retriesWithoutAnswer; }
  bool IsActive(const nwPipelinedSession* session) const { return FindActive(session) >= 0; }

 private:
  struct ActiveRecord {
    nwPipelinedSession* session;
    uint32_t mask;
  };
  struct WaitingRecord {
    nwPipelinedSession* session;
  };

  explicit nwPipeline(nwPipelineServices& services) : m_services(services) {}

  int32_t FindActive(const nwPipelinedSession* session) const;
  int32_t FindWaiting(const nwPipelinedSession* session) const;
  ActiveRecord* ActiveAt(uint32_t i) const { return reinterpret_cast<ActiveRecord*>(m_active.GetAt(i)); }
  WaitingRecord* WaitingAt(uint32_t i) const { return reinterpret_cast<WaitingRecord*>(m_waiting.GetAt(i)); }
  bool AppendActive(nwPipelinedSession* session);
  void ClearWaiting();
  void DropFirstWaiting();
  // The sessions of the active records, copied (they may leave while they
  // are told); with `mask`, only those whose mask holds one of its bits.
  void ActiveSessions(fwTypedList<nwPipelinedSession>& out, uint32_t mask = 0) const;

  // The send queue.
  bool QueueAppend(const void* data, int32_t length);
  void QueueDrop(int32_t count);
  void QueueFree();
  // Writes the queue until it is empty or the transport refuses: true when
  // the transport would block.
  bool WriteQueue();

  void ReadPump();
  void Dispatch();
  void ReleaseReaders();
  void RenewInterest();
  void StartTimer();
  static fwResult OnTimer(void* context);
  void Sweep();
  // The retry rule: true when the pipeline retried (the caller stops).
  bool RetryRule();
  // "RETRY" of "HTTP_SETTING" (2 when missing).
  static int32_t RetryLimit();
  // Opens the transport's socket: true when it has one.
  bool ConnectTransport();
  void Reopen();
  struct Hold;
  // Every pipelined session held in any list gets the event.
  template <class Fn>
  void TellActive(uint32_t mask, Fn fn);

  nwPipelineServices& m_services;
  nwPipelineResponseReader* m_reader = nullptr;
  nwPipelineResponseReader* m_nextReader = nullptr;
  fwString m_host;
  int32_t m_port = 0;
  int32_t m_completed = 0;
  int32_t m_connects = 0;
  nwLayerConnection* m_transportConnection = nullptr;
  nwProtocolLayer* m_transport = nullptr;
  nwPtrArray m_active;    // ActiveRecord*
  nwPtrArray m_waiting;   // WaitingRecord*
  nwPtrArray m_detached;  // nwPipelinedSession*
  nwPtrArray m_members;   // nwPipelinedSession* holding this pipeline
  uint8_t m_writeMarked = 0;
  uint8_t m_readMarked = 0;
  uint8_t m_pumping = 0;
  uint8_t m_sweepWanted = 0;
  uint8_t m_rawEvents = 0;
  uint8_t m_sweeping = 0;
  uint8_t m_deletePending = 0;
  int32_t m_keepAlive = -1;
  fwSocketAddress m_address = {0, 0};
  uint32_t m_addressFlags = 0;
  int32_t m_state = NW_PIPE_CLOSED;
  ITimer* m_timer = nullptr;
  char* m_receive = nullptr;
  int32_t m_receiveCapacity = 0;
  int32_t m_receiveLength = 0;
  uint8_t* m_queue = nullptr;
  int32_t m_queueLength = 0;
  // Bytes the queue's block holds; it grows ahead of the length.
  int32_t m_queueCapacity = 0;
  // Retries since the last response that completed.
  int32_t m_retriesWithoutAnswer = 0;
  // Calls of the pipeline running (pump, sweep, event delivery): deletion
  // waits for them.
  int32_t m_depth = 0;
};

class nwPipelinedSession final : public nwProtocolLayer {
 public:
  // Joins (or opens) the pipeline of the chain's target host and port in
  // the pipelining settings of `services`; the first session of a pipeline
  // creates its transport through the chain's source.
  nwPipelinedSession(nwPipelineServices& services, nwChainSource* chain);
  // Leaves the pipeline's lists unless it was removed already.
  ~nwPipelinedSession() override;

  // The chain factory's maker of the pipelined layer.
  static nwProtocolLayer* Make(nwChainSource* chain, nwPipelineServices& services);

  uint32_t GetType() override { return 0x20000; }
  nwProtocolLayer* GetLower() override;
  fwResult OpenAddress(const fwSocketAddress& record, uint32_t flags) override;
  fwResult Send(const void* data, int32_t length, int32_t* sent) override;
  fwResult SendTo(uintptr_t, uintptr_t) override { return FW_FAIL; }
  // Response bytes reach the session only through its upper object's
  // events: would block, always.
  fwResult Receive(void* buffer, int32_t capacity, int32_t* received) override;
  fwResult ReceiveFrom(uintptr_t, uintptr_t) override { return FW_FAIL; }
  fwResult IsOpen() override;
  fwResult Connect(uint32_t flag) override;
  // The keyed connect: success when the pipeline persists and goes to that
  // host and port.
  fwResult ConnectTo(const char* host, uint16_t port);
  // Leaves the pipeline.
  fwResult Abort() override;
  // Joins the pipeline again.
  fwResult Reset() override;
  fwResult IsConnected() override;
  void Unmark(uint32_t flags) override;
  void Mark(uint32_t flags) override;
  fwResult OpenSocket() override { return FW_FAIL; }

  // The connection interface: the transport's, except the socket holder,
  // the closing and service bytes and the service request.
  fwResult AttachSocket(ISocket* socket, uint32_t stamp, int32_t period, uint8_t registerInterest) override;
  fwResult DetachSocket(ISocket** out) override;
  fwResult Resolve(const char* host, uint16_t port, fwSocketAddress* record, uint8_t asynchronous) override;
  uint16_t GetPort() override;
  fwResult GetSocket(ISocket** out) override;
  void SetPort(uint16_t port) override;
  uint32_t GetStamp() override;
  int32_t GetKeepAlivePeriod() override;
  int32_t EnsureDataConnection(uint8_t noConnect) override;
  uint32_t GetDataConnectionState() override;
  uint8_t IsClosing() override { return leaving; }
  uint8_t GetServiceByte() override { return joined; }
  void SetWaitingForDataConnection(uint8_t on) override;
  void SetServiceRequest(uint8_t on) override { joined = on ? 1 : 0; }
  void SetIdleTimeout(int32_t seconds) override;
  int32_t GetIdleTimeout() override;

  nwPipeline* Pipeline() const { return m_pipeline; }
  // Set by the pipeline that takes the session in.
  void SetPipeline(nwPipeline* pipeline);
  void ForgetPipeline() { m_pipeline = nullptr; }

  uint8_t leaving = 0;
  uint8_t joined = 0;
  uint8_t suppressed = 0;
  uint8_t removed = 0;

 private:
  nwPipeline* m_pipeline = nullptr;
};

// The factory of real pipelines (the network context's default), which
// makes them with its services.
class nwPipelineFactory final : public nwConnectionFactory {
 public:
  explicit nwPipelineFactory(nwPipelineServices& services) : m_services(services) {}
  nwPooledPipeline* NewPipeline(void* requester, const char* host, uint32_t port) override;

 private:
  nwPipelineServices& m_services;
};

// The pipelined session's keyed connect and keyed release, which the HTTP
// session calls for a pipelined layer below it.
fwResult nw_PipelineConnect(nwProtocolLayer* layer, const char* host, uint16_t port);
fwResult nw_PipelineRelease(nwProtocolLayer* layer, const char* host, uint16_t port, int32_t stamp);
