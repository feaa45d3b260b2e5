// The plug-in layer adapters: how a protocol plug-in whose type bit is below
// 0x100000 (the secure transport, outside plug-in layers) sits in a
// connection's layer chain. The layer adapter is what the layer above sees
// (its layer operations run the plug-in's group 2 entries; the plug-in
// reaches the layer above through the transport callbacks); the link
// adapter is what the layer below sees as its upper object (its events run
// the plug-in's group 1 entries; the plug-in drives the layer below through
// the notify callbacks). The chain reads: upper object, layer adapter,
// plug-in, link adapter, lower layer.
//
// Each adapter holds one reference on the plug-in. The link adapter ends on
// OnCloseCompleted from below (after the plug-in's group 1 entry 10); the
// layer adapter ends when the plug-in calls transport function 10 (after
// the upper object received OnCloseCompleted). Neither destroys its
// neighbours. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "network/http/plugin/nwPluginHold.h"
#include "network/http/transport/nwProtocolLayer.h"

class nwPluginLinkAdapter;

class nwPluginLayerAdapter final : public nwProtocolLayer, public nwLayerEvents, public nwPluginHold {
 public:
  // The adapter of the plug-in for the type bit, spliced above `lower` when
  // given (the plug-in then sits between `lower` and its previous upper
  // object), else above the next layer the factory creates. Null when the
  // plug-in's function table leaves an entry empty, or without memory.
  static nwPluginLayerAdapter* Create(nwProtocolFactory* factory, INetProtocolPlugin* plugin, uint32_t bit,
                                      nwProtocolLayer* lower, nwLayerServices& services);
  // The chain factory's maker.
  static nwProtocolLayer* Make(nwProtocolFactory* factory, INetProtocolPlugin* plugin, uint32_t bit,
                               nwProtocolLayer* lower, nwLayerServices& services);
  // The hold releases the plug-in; the neighbours stay.
  ~nwPluginLayerAdapter() override = default;

  // Layer interface.
  uint32_t GetType() override { return m_bit; }
  void SetLower(nwProtocolLayer* layer) override;
  uint32_t Reserved4() override { return 0; }
  nwProtocolLayer* GetLower() override;
  fwResult OpenAddress(const fwSocketAddress& record, uint32_t flags) override;
  fwResult Send(const void* data, int32_t length, int32_t* sent) override;
  fwResult SendTo(uintptr_t a, uintptr_t b) override;
  fwResult Receive(void* buffer, int32_t capacity, int32_t* received) override;
  fwResult ReceiveFrom(uintptr_t a, uintptr_t b) override;
  fwResult IsOpen() override;
  fwResult Connect(uint32_t flag) override;
  // The connect entry with a target: the host and port the plug-in is to
  // reach through this connection.
  fwResult SetTarget(const char* host, uint16_t port);
  fwResult Abort() override;
  fwResult Reset() override;
  fwResult IsConnected() override;
  void Unmark(uint32_t flags) override;
  void Mark(uint32_t flags) override;
  void SetUpper(nwLayerEvents* upper) override;
  fwResult OpenSocket() override { return FW_FAIL; }

  // Event side: forwarded to the upper object; OnCloseCompleted then ends
  // the adapter.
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
  fwResult OnLayerNotice(uint32_t code, uintptr_t record) override;

  // For checks.
  nwPluginLinkAdapter* Link() const { return m_ownsLink ? m_link : nullptr; }
  uintptr_t LinkWord() const { return reinterpret_cast<uintptr_t>(m_link); }
  const nwTransportCallbacks& TransportTable() const { return m_transport; }

 private:
  nwPluginLayerAdapter(INetProtocolPlugin* plugin, uint32_t bit, nwLayerServices& services);
  fwResult Run(int entry, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0, uintptr_t d = 0);
  static fwResult Transport(int k, uintptr_t context, uintptr_t a, uintptr_t b);
  template <int K>
  static fwResult TransportFn(uintptr_t context, uintptr_t a, uintptr_t b, uintptr_t, uintptr_t) {
    return Transport(K, context, a, b);
  }

  uint32_t m_bit;
  nwPluginLinkAdapter* m_link = nullptr;
  bool m_ownsLink = false;
  nwTransportCallbacks m_transport;
};

class nwPluginLinkAdapter final : public nwLayerEvents, public nwPluginHold {
 public:
  // Null when the plug-in's table leaves an entry empty, or without memory
  // (no lower layer is made then).
  static nwPluginLinkAdapter* Create(nwProtocolFactory* factory, INetProtocolPlugin* plugin, uint32_t bit,
                                     nwProtocolLayer* lower);
  // The hold releases the plug-in; the lower layer stays.
  ~nwPluginLinkAdapter() override = default;
  nwPluginLinkAdapter(const nwPluginLinkAdapter&) = delete;
  nwPluginLinkAdapter& operator=(const nwPluginLinkAdapter&) = delete;

  // Layer interface (the notify callbacks call it).
  uint32_t GetType() const { return m_bit; }
  nwProtocolLayer* GetLower() const { return m_lower; }
  void SetLower(nwProtocolLayer* layer) { m_lower = layer; }
  nwLayerEvents* GetUpper() const { return nullptr; }
  // Registers the link adapter as its lower layer's upper object again.
  void SetUpper();
  // Layer operation 7+k of the lower layer (NW_FAIL without one).
  fwResult LowerOperation(int k, uintptr_t a, uintptr_t b, uintptr_t c);

  // Events from the lower layer: the plug-in's group 1 entries;
  // OnCloseCompleted then ends the link adapter.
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

  const nwNotifyCallbacks& NotifyTable() const { return m_notify; }

 private:
  nwPluginLinkAdapter(INetProtocolPlugin* plugin, uint32_t bit);
  fwResult Run(int entry, uintptr_t a = 0, uintptr_t b = 0);
  static fwResult Notify(int k, uintptr_t context, uintptr_t a, uintptr_t b, uintptr_t c);
  template <int K>
  static fwResult NotifyFn(uintptr_t context, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t) {
    return Notify(K, context, a, b, c);
  }

  uint32_t m_bit;
  nwProtocolLayer* m_lower = nullptr;
  nwNotifyCallbacks m_notify;
};
