// The WSP session layer (type 0x100). In an HTTP chain it sits on the stream
// transport and keeps connections alive between requests: closed with a
// host and a port it parks the transport's socket in the connection pool
// with its activity stamp and keep-alive period, and connected with a host
// and a port it takes a parked socket of that host and port back. In a
// gateway chain it sits on the WTP bearer and sets the gateway connection
// up from the proxy settings. It relays the events of the layer below to the
// layer above and writes no protocol data of its own. It joins no session
// registry. The pool and the proxy settings come from the WAP services it is
// made with. Runs on the UI thread; no locks.
//
// Operation names follow the layer base: Abort() is the close without a host
// (the layer below is closed and goes), Reset() the abort without a host.
#pragma once

#include <cstdint>

#include "network/http/transport/nwProtocolLayer.h"

class nwProtocolFactory;
class nwWapServices;

class nwWspSession : public nwProtocolLayer, public nwLayerEvents {
 public:
  // Asks the factory for the layer below (its own bit as done bits) and
  // becomes that layer's upper object. The option byte is the no-park flag;
  // the proxy kind is the descriptor's chain kind (1 without a factory).
  nwWspSession(nwProtocolFactory* factory, uint8_t noPark, nwWapServices& services);
  // Detaches from the layer below; destroys it unless it is closing (the
  // registry destroys a closing layer).
  ~nwWspSession() override;

  uint32_t GetType() override { return 0x100; }
  void SetLower(nwProtocolLayer* lower) override { m_lower = lower; }
  nwProtocolLayer* GetLower() override { return m_lower; }

  // Success at once while a taken-back connection is pending, else the
  // lower layer's open.
  fwResult OpenAddress(const fwSocketAddress& record, uint32_t flags) override;
  // Passed to the layer below.
  fwResult Send(const void* data, int32_t length, int32_t* sent) override;
  fwResult Receive(void* buffer, int32_t capacity, int32_t* received) override;
  fwResult IsOpen() override;
  fwResult IsConnected() override;
  void Mark(uint32_t flags) override;
  void Unmark(uint32_t flags) override;
  // No data passes through this layer's own datagram operations.
  fwResult SendTo(uintptr_t, uintptr_t) override { return FW_FAIL; }
  fwResult ReceiveFrom(uintptr_t, uintptr_t) override { return FW_FAIL; }
  fwResult OpenSocket() override { return FW_FAIL; }

  // Connect without a host: the pending flag is cleared and the layer below
  // connects.
  fwResult Connect(uint32_t flag) override;
  // Connect with a host and a port: takes a parked connection of them back
  // into the transport (pending until it reports in). FW_FAIL when the pool
  // has no entry for the host or no usable connection for the port. Without
  // a host or port: as Connect(0).
  fwResult Connect(const char* host, uint16_t port);
  // Close with a host and a port: unless the no-park flag is set, the
  // transport's open socket is parked for them with its stamp and `period`
  // (-1: the transport's own keep-alive period); then the layer below is
  // closed, the layer above is told and the answer is FW_OK. When nothing
  // was parked the layer below's close answers.
  fwResult Close(const char* host, uint16_t port, int32_t period);
  // The abort with a host and port parks whatever the no-park flag; after
  // parking the layer below is left alone, else it is reset. FW_OK.
  fwResult Drop(const char* host, uint16_t port, int32_t period);
  // The close and the abort without a host.
  fwResult Abort() override { return Close(nullptr, 0, -1); }
  fwResult Reset() override { return Drop(nullptr, 0, -1); }

  // Sets the gateway connection up (gateway chains): the transport must be
  // usable, the layer below connects and opens to the gateway address of
  // the proxy settings (or the requested host).
  fwResult SetUpGateway();

  // Reports of the layer below.
  fwResult OnConnected() override;
  fwResult OnWritable() override;
  fwResult OnData(const uint8_t* data, int32_t length) override;
  fwResult OnReadable() override;
  fwResult OnError(uint32_t flag) override;
  fwResult OnTimeout() override;
  fwResult OnDataConnectionReady(uintptr_t argument, int32_t reconnectsLeft) override;
  fwResult OnAborted() override;
  fwResult OnClosed() override;
  fwResult OnServiceRequest() override;
  // Passed up; then the layer forgets the layer below (the registry
  // destroys it) and destroys itself.
  fwResult OnCloseCompleted() override;

  uint8_t Pending() const { return m_pending; }
  uint8_t NoPark() const { return m_noPark; }
  int32_t ProxyKind() const { return m_proxyKind; }
  nwLayerConnection* Transport() const { return m_transport; }
  const char* RequestedHost() const { return m_host; }

 private:
  // Parks the transport's socket for host and port: true when it was.
  bool Park(const char* host, uint16_t port, int32_t period);
  // Takes a parked connection of host and port into the transport: true
  // when one was attached.
  bool TakeBack(const char* host, uint16_t port);
  void RememberHost(const char* host);
  // After a failed exchange on a taken-back connection: another parked one,
  // or the transport asks for service.
  void ReconnectFromPool();

  nwWapServices& m_services;
  nwLayerConnection* m_transport = nullptr;
  uint8_t m_pending = 0;
  char* m_host = nullptr;  // the requested host (engine heap copy)
  nwProtocolLayer* m_lower = nullptr;
  int32_t m_proxyKind = 1;
  uint8_t m_noPark = 0;
};
