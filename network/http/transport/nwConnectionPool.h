// The two pools that keep connections alive between requests.
//
// nwConnectionPool holds idle kept-alive sockets by host and port, hands one
// out to the next request for the same host and port, and closes them when
// they are too old or when the pool is full. Its per-host records also carry
// the host-name cache's resolved address (network/http/transport/nwHostResolver.h) and
// the count of connections the HTTP session has open to the host.
//
// nwPipelineSettings holds the pipelining switches (read once from the
// settings file) and the two arrays of pipelines, and decides whether a host
// can take one more pipelined request.
//
// Both are services of the component "network": the network context makes
// each with what it reaches of the rest of the component (nwPoolServices)
// and with the context's member that points at it, which its destructor
// clears. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "framework/fwResult.h"

class ISocket;
class nwConnectionFactory;
class nwLayerConnection;

// What the pools reach of the rest of the component, asked each time they
// need it: the settings records and the scheduler are made and ended apart
// from the pools.
class nwPoolServices {
 public:
  // The network settings' connections per host (3 without settings), the
  // connections the pool keeps (1 without settings) and the age in
  // milliseconds at which the sweep closes an idle connection (0 or below:
  // the pool's default).
  virtual int32_t MaxConnections() = 0;
  virtual int32_t PoolLimit() = 0;
  virtual int32_t SweepTimeoutMs() = 0;
  // Whether the first kind-1 proxy entry pipelines.
  virtual bool FirstProxyPipelines() = 0;
  // The scheduler, when there is one, runs its queues, or restarts the
  // requests that wait after a redirect.
  virtual void Schedule() = 0;
  virtual void RestartRedirected() = 0;

 protected:
  ~nwPoolServices() = default;
};

// One pooled connection. Freeing a record releases its socket.
struct nwConnectionHandle {
  uint32_t stamp;   // 0: no age limit by period
  int32_t period;   // keep-alive period in milliseconds, -1 none
  ISocket* socket;  // one reference
  uint32_t order;   // the pool's count of puts when it was pooled

  // A record for a socket given back by a layer; takes over the reference
  // that comes with the socket (also when no record can be made: the socket
  // is then released). Null without memory or without socket.
  static nwConnectionHandle* Make(ISocket* socket, uint32_t stamp, int32_t period);
  // Releases the socket and frees the record (null is allowed).
  static void Release(nwConnectionHandle* record);
};

// A port entry of a pooled host: records newest last (taken from the head).
struct nwPoolPort {
  uint32_t port;  // the key as the caller gives it
  fwTypedList<nwConnectionHandle> records;
};

// A host of the pool.
struct nwPoolHost {
  uint32_t hash;  // nw_HashKey of the host text
  char* host;     // engine heap copy
  uint32_t address;  // stored by the host-name cache, network order; 0 none
  uint8_t addressState;  // its length in bytes: 4 when known, 0 none
  uint8_t connectionCount;  // kept by the HTTP session
  fwTypedList<nwPoolPort> ports;  // newest first
};

class nwConnectionPool final : public fwNamedObject {
 public:
  // `home` (may be null) is the member that points at the pool.
  nwConnectionPool(nwPoolServices& services, nwConnectionPool** home);
  void Destroy() override { delete this; }

  // The host's entry (exact byte comparison); with `create` a missing one is
  // made and put at the head. Null for no host, or without memory.
  nwPoolHost* FindHost(const char* host, int create);
  // Pools a connection (the pool owns the record from now on). Without a
  // host entry (no host, no memory) the record is closed and freed. When
  // the pool is over capacity, the connections pooled longest ago are closed
  // until it fits, whatever their host: the newest one stays (unless the
  // capacity is 0).
  void Put(const char* host, uint32_t port, nwConnectionHandle* record);
  // Takes a pooled connection for the port: the caller owns the record (see
  // nw_AttachPooledSocket). Records that outlived their own keep-alive
  // period are closed on the way. Null when none is usable.
  nwConnectionHandle* Acquire(nwPoolHost* hostEntry, uint32_t port);
  // The age sweep: records without a period of their own that are at least
  // the settings' timeoutMs old are closed.
  void OnTimer();
  // A parked connection of the host and port for a layer that takes one
  // back: none when the host has no entry; otherwise the pool is swept
  // (OnTimer) and Acquire answers. The caller owns the record.
  nwConnectionHandle* TakeParked(const char* host, uint32_t port);
  // A close event of a socket (the call consumes one reference on it): true
  // when the socket was a pooled one (its record is closed and freed).
  bool OnSocketClosed(ISocket* socket);
  // Closes the connection pooled longest ago, whatever its host and port
  // (the earliest by the order of pooling, as the eviction over capacity
  // picks): true, or false when the pool is empty.
  bool EvictOne();
  // Closes and frees every connection and every host entry (addresses
  // included).
  void CloseAll();
  // Whether some record holds a socket.
  bool HasOpenConnection() const;
  // 1 when one more connection to the host may be opened (at most
  // maxPerHost open, or the first kind-1 proxy pipelines), else 0.
  int CanOpen(const char* host);

  int32_t Count() const { return m_count; }
  // The settings' pool limit and connections per host, read on each use:
  // the application sets them after the component's start has made the
  // pool.
  int32_t Capacity() const { return m_services.PoolLimit(); }
  int32_t MaxPerHost() const { return m_services.MaxConnections(); }
  const fwTypedList<nwPoolHost>& Hosts() const { return m_hosts; }

 private:
  ~nwConnectionPool() override;
  // Closes the record's socket (a pending close is left to the socket list
  // and the layer registry) and frees the record.
  static void CloseRecord(nwConnectionHandle* record);
  static void FreeHost(nwPoolHost* host);
  // Closes the records pooled longest ago until count <= capacity.
  void EvictOverCapacity();

  nwPoolServices& m_services;
  nwConnectionPool** m_home;
  fwTypedList<nwPoolHost> m_hosts;  // newest first
  int32_t m_count = 0;
  uint32_t m_order = 0;
};

// Hands a record taken with Acquire to a layer (AttachSocket with the
// record's stamp and period) and frees the record.
fwResult nw_AttachPooledSocket(nwLayerConnection* layer, nwConnectionHandle* record, uint8_t registerInterest);

// ---------------------------------------------------------------- pipelines

// What the pipelining settings see of a pipeline (the pipelined HTTP
// session derives from this).
class nwPooledPipeline {
 public:
  virtual ~nwPooledPipeline() = default;
  virtual const char* Host() const = 0;
  virtual uint32_t Port() const = 0;
  // The keep-alive state word: 0 and -1 mean not established.
  virtual int32_t KeepAliveState() const = 0;
  // Active records whose session is set (requests in flight).
  virtual uint32_t InFlight() const = 0;
  // Whether the pipeline has any active record at all.
  virtual bool HasActiveRecords() const = 0;
  virtual void AddSession(void* session) = 0;
  // 1 when the pipeline accepts one more request for the port.
  virtual int CanAccept(uint32_t port) = 0;
  virtual void Tick() = 0;
  // 1 when closed without failure. The pipeline may be destroyed by it.
  virtual int Close() = 0;
};

class nwPipelineSettings final : public fwNamedObject {
 public:
  static constexpr uint32_t kMaxInFlight = 5;

  // The network context makes one with the pipelining unit's factory; a
  // test puts one with its own factory into the context. `home` (may be
  // null) is the member that points at it, cleared by the destructor.
  nwPipelineSettings(nwConnectionFactory& factory, nwPoolServices& services, nwPipelineSettings** home);
  void Destroy() override { delete this; }

  int CanAccept(const char* host, uint32_t port, uint8_t priorityFlag);
  nwPooledPipeline* GetSession(void* requester, const char* host, uint32_t port, uint8_t priorityFlag);
  void RemoveSession(nwPooledPipeline* pipeline);
  // Closes the pipelines that are neither established nor busy: true when
  // every close went without failure.
  bool CloseIdle();
  void TickAll();
  // Whether either array holds a pipeline.
  bool HasPipelines() const { return m_priorityPipes.GetCount() + m_ordinaryPipes.GetCount() != 0; }
  // Closes every pipeline of both arrays and empties them: true when every
  // close went without failure.
  bool CloseAllPipelines();
  // The settings' count of connections the pool keeps, which the pipelines
  // in use may reach before idle ones are closed.
  int32_t PoolLimit() { return m_services.PoolLimit(); }

  nwPtrArray& PriorityPipes() { return m_priorityPipes; }
  nwPtrArray& OrdinaryPipes() { return m_ordinaryPipes; }

  uint8_t busy = 0;
  int32_t sessionCount = 0;  // kept by the pipelines
  uint8_t linkedStart = 0;
  int32_t proxyConnectionLimit = 6;

  // "HTTP_SETTING" / "DEFAULT_PIPELINE" and "DEFAULT_PRIORITY_DOWNLOAD",
  // read together at the first ask and kept (the settings are made once
  // the network is started, by the application's first start); a test may
  // set the first.
  uint8_t PipelineDefault();
  uint8_t PriorityDownload();
  void SetPipelineDefault(uint8_t on);

 private:
  ~nwPipelineSettings() override;
  nwPtrArray& Array(uint8_t priorityFlag) { return priorityFlag ? m_priorityPipes : m_ordinaryPipes; }
  // N/3 for the priority array, 2N/3 for the ordinary one.
  uint32_t Limit(uint8_t priorityFlag) const;
  nwPooledPipeline* FindOrCreate(nwPtrArray& array, uint8_t priorityFlag, void* requester, const char* host,
                                 uint32_t port);
  nwPooledPipeline* Create(nwPtrArray& array, void* requester, const char* host, uint32_t port);
  static bool RemoveFromEnd(nwPtrArray& array, nwPooledPipeline* pipeline);

  // The settings' connections per host.
  int32_t MaxConnections() const { return m_services.MaxConnections(); }

  nwConnectionFactory& m_factory;
  nwPoolServices& m_services;
  nwPipelineSettings** m_home;
  nwPtrArray m_priorityPipes;
  nwPtrArray m_ordinaryPipes;
  void ReadFlags();
  bool m_flagsRead = false;
  uint8_t m_pipelineDefault = 0;
  uint8_t m_priorityDownload = 0;
};
