// The plug-in layer adapters (see nwPluginLayer.h). Runs on the UI thread;
// no locks.
#include "network/http/plugin/nwPluginLayer.h"

#include <cstring>
#include <new>

#include "framework/fwWrappers.h"
#include "framework/ids/fwResultCodes.h"
#include "network/http/plugin/nwProtocolFactory.h"

namespace {

// Layer operation 7+k of a layer with the words of the tables.
fwResult CallLayerOperation(nwProtocolLayer* layer, int k, uintptr_t a, uintptr_t b, uintptr_t c) {
  // The tables carry each argument as a pointer-sized word, so every case casts back to the type
  // the method takes. A signed length survives the trip: -1 widened to a word by the sender
  // becomes -1 again in int32_t(b).
  switch (k) {
    case NW_PLUGIN_OP_OPEN: {
      const auto* record = reinterpret_cast<const fwSocketAddress*>(a);
      // OpenAddress takes a reference, which cannot stand for a missing record, so a zero word is
      // answered here before it is dereferenced.
      return record ? layer->OpenAddress(*record, uint32_t(b)) : NW_E_MISSING_ARGUMENT;
    }
    case NW_PLUGIN_OP_SEND:
      return layer->Send(reinterpret_cast<const void*>(a), int32_t(b), reinterpret_cast<int32_t*>(c));
    case NW_PLUGIN_OP_SEND_TO: return layer->SendTo(a, b);
    case NW_PLUGIN_OP_RECEIVE:
      return layer->Receive(reinterpret_cast<void*>(a), int32_t(b), reinterpret_cast<int32_t*>(c));
    case NW_PLUGIN_OP_RECEIVE_FROM: return layer->ReceiveFrom(a, b);
    case NW_PLUGIN_OP_IS_OPEN: return layer->IsOpen();
    case NW_PLUGIN_OP_CONNECT: return layer->Connect(uint32_t(a));
    case NW_PLUGIN_OP_ABORT: return layer->Abort();
    case NW_PLUGIN_OP_RESET: return layer->Reset();
    case NW_PLUGIN_OP_IS_CONNECTED: return layer->IsConnected();
    // Unmark and Mark return nothing, but a table function must give a result, hence the fixed
    // FW_OK.
    case NW_PLUGIN_OP_UNMARK: layer->Unmark(uint32_t(a)); return FW_OK;
    case NW_PLUGIN_OP_MARK: layer->Mark(uint32_t(a)); return FW_OK;
    default: return NW_FAIL;
  }
}

// Event k+1 of the layer events to an object.
fwResult DeliverEvent(nwLayerEvents* to, int k, uintptr_t a, uintptr_t b) {
  switch (k) {
    case NW_PLUGIN_EV_CONNECTED: return to->OnConnected();
    case NW_PLUGIN_EV_WRITABLE: return to->OnWritable();
    case NW_PLUGIN_EV_DATA: return to->OnData(reinterpret_cast<const uint8_t*>(a), int32_t(b));
    case NW_PLUGIN_EV_READABLE: return to->OnReadable();
    case NW_PLUGIN_EV_ERROR: return to->OnError(uint32_t(a));
    case NW_PLUGIN_EV_TIMEOUT: return to->OnTimeout();
    case NW_PLUGIN_EV_DATA_CONNECTION: return to->OnDataConnectionReady(a, int32_t(b));
    case NW_PLUGIN_EV_ABORTED: return to->OnAborted();
    case NW_PLUGIN_EV_CLOSED: return to->OnClosed();
    case NW_PLUGIN_EV_SERVICE: return to->OnServiceRequest();
    case NW_PLUGIN_EV_CLOSE_COMPLETED: return to->OnCloseCompleted();
    default: return FW_FAIL;  // the network's layer events end before it
  }
}

}  // namespace

// ============================================================ layer adapter

nwPluginLayerAdapter::nwPluginLayerAdapter(INetProtocolPlugin* plugin, uint32_t bit, nwLayerServices& services)
    : nwProtocolLayer(services), nwPluginHold(plugin), m_bit(bit) {
  std::memset(&m_transport, 0, sizeof m_transport);
}

// Binds in two steps: first the transport table for the way up, then, unless the plug-in already
// has a way down, a link adapter with the notify table. Each failure deletes the adapter, and its
// hold then gives the plug-in reference back, so the caller has nothing to clean up after null.
nwPluginLayerAdapter* nwPluginLayerAdapter::Create(nwProtocolFactory* factory, INetProtocolPlugin* plugin,
                                                   uint32_t bit, nwProtocolLayer* lower,
                                                   nwLayerServices& services) {
  if (!plugin) return nullptr;
  auto* adapter = new (std::nothrow) nwPluginLayerAdapter(plugin, bit, services);
  if (!adapter) return nullptr;
  // The table is a member and not a local, so the pointer handed to the plug-in stays valid for as
  // long as the adapter lives.
  nwTransportCallbacks& t = adapter->m_transport;
  t.version = NW_PLUGIN_TABLE_VERSION;
  // Position and template argument must be equal, because TransportFn<K> passes K on as the event
  // number: the function at position 2 calls Transport(2, ...). A template argument must be a
  // compile-time constant, so a plain loop over k could not fill the table.
  t.layer.group1[0] = &TransportFn<0>;
  t.layer.group1[1] = &TransportFn<1>;
  t.layer.group1[2] = &TransportFn<2>;
  t.layer.group1[3] = &TransportFn<3>;
  t.layer.group1[4] = &TransportFn<4>;
  t.layer.group1[5] = &TransportFn<5>;
  t.layer.group1[6] = &TransportFn<6>;
  t.layer.group1[7] = &TransportFn<7>;
  t.layer.group1[8] = &TransportFn<8>;
  t.layer.group1[9] = &TransportFn<9>;
  t.layer.group1[10] = &TransportFn<10>;
  t.layer.group1[11] = &TransportFn<11>;
  // Transport casts this word straight back to nwPluginLayerAdapter. The class has several bases,
  // and a pointer to one of them may hold another address, so the word must be made from the
  // adapter pointer itself.
  t.layer.context1 = reinterpret_cast<uintptr_t>(adapter);
  // The flags choose the transport table and the layer variant. On failure Bind has already taken
  // the table back, so only the delete remains.
  if (!adapter->Bind(&t, true, false)) {
    delete adapter;
    return nullptr;
  }
  uintptr_t held = 0;
  if (adapter->HeldNotifyContext(false, &held)) {
    // The plug-in already has its way down: no link, no upper layer.
    adapter->m_link = reinterpret_cast<nwPluginLinkAdapter*>(held);
    return adapter;
  }
  // Must be read before the link is made. Link creation registers the link as the upper object of
  // `lower`, and GetUpper would then name the link, so events leaving the plug-in would be led
  // back into it.
  adapter->m_upper = lower ? lower->GetUpper() : nullptr;
  adapter->m_link = nwPluginLinkAdapter::Create(factory, plugin, bit, lower);
  if (!adapter->m_link) {
    // Bind succeeded for this adapter, so its table is still with the plug-in and has to be
    // withdrawn by hand before the context it points to is deleted.
    plugin->SetTransportTable(nullptr);
    delete adapter;
    return nullptr;
  }
  // Set only for a link made here. While it is false, m_link may hold a context word that belongs
  // to the plug-in's own way down, and the methods below do not dereference it.
  adapter->m_ownsLink = true;
  return adapter;
}

nwProtocolLayer* nwPluginLayerAdapter::Make(nwProtocolFactory* factory, INetProtocolPlugin* plugin, uint32_t bit,
                                            nwProtocolLayer* lower, nwLayerServices& services) {
  return Create(factory, plugin, bit, lower, services);
}

// The way down from the layer above. A Send runs the plug-in's group 2 entry; when the plug-in
// wants to write, it calls the notify table, and the link's LowerOperation passes that to the
// lower layer. Words an operation does not use go as 0.
fwResult nwPluginLayerAdapter::Run(int entry, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
  nwPluginFn fn = m_functions.layer.group2[entry];
  return fn ? fn(m_functions.layer.context2, a, b, c, d) : NW_FAIL;
}

void nwPluginLayerAdapter::SetLower(nwProtocolLayer* layer) {
  // The link alone knows the lower layer. This only exchanges its pointer: the new layer does not
  // learn of the link until SetUpper registers it.
  if (m_ownsLink) m_link->SetLower(layer);
}

// A walk down the chain ends here when the plug-in brought its own way down.
nwProtocolLayer* nwPluginLayerAdapter::GetLower() { return m_ownsLink ? m_link->GetLower() : nullptr; }

fwResult nwPluginLayerAdapter::OpenAddress(const fwSocketAddress& record, uint32_t flags) {
  return Run(NW_PLUGIN_OP_OPEN, reinterpret_cast<uintptr_t>(&record), flags);
}
fwResult nwPluginLayerAdapter::Send(const void* data, int32_t length, int32_t* sent) {
  return Run(NW_PLUGIN_OP_SEND, reinterpret_cast<uintptr_t>(data), uintptr_t(length), reinterpret_cast<uintptr_t>(sent));
}
fwResult nwPluginLayerAdapter::SendTo(uintptr_t a, uintptr_t b) { return Run(NW_PLUGIN_OP_SEND_TO, a, b); }
fwResult nwPluginLayerAdapter::Receive(void* buffer, int32_t capacity, int32_t* received) {
  return Run(NW_PLUGIN_OP_RECEIVE, reinterpret_cast<uintptr_t>(buffer), uintptr_t(capacity),
             reinterpret_cast<uintptr_t>(received));
}
fwResult nwPluginLayerAdapter::ReceiveFrom(uintptr_t a, uintptr_t b) { return Run(NW_PLUGIN_OP_RECEIVE_FROM, a, b); }
fwResult nwPluginLayerAdapter::IsOpen() { return Run(NW_PLUGIN_OP_IS_OPEN); }
fwResult nwPluginLayerAdapter::Connect(uint32_t flag) { return Run(NW_PLUGIN_OP_CONNECT, flag); }
fwResult nwPluginLayerAdapter::SetTarget(const char* host, uint16_t port) {
  // Shares the plug-in entry with Connect; the words differ. Connect(1) sends 1 and 0, while
  // SetTarget with port 443 sends the address of the host text and 443.
  return Run(NW_PLUGIN_OP_CONNECT, reinterpret_cast<uintptr_t>(host), port);
}
fwResult nwPluginLayerAdapter::Abort() { return Run(NW_PLUGIN_OP_ABORT); }
fwResult nwPluginLayerAdapter::Reset() { return Run(NW_PLUGIN_OP_RESET); }
fwResult nwPluginLayerAdapter::IsConnected() { return Run(NW_PLUGIN_OP_IS_CONNECTED); }
void nwPluginLayerAdapter::Unmark(uint32_t flags) { Run(NW_PLUGIN_OP_UNMARK, flags); }
void nwPluginLayerAdapter::Mark(uint32_t flags) { Run(NW_PLUGIN_OP_MARK, flags); }

void nwPluginLayerAdapter::SetUpper(nwLayerEvents* upper) {
  // The plug-in is not told, since it reaches the upper object through this adapter: the next
  // transport callback simply goes to the new one. The link is then registered with the lower
  // layer again, so that events from below still enter the plug-in.
  m_upper = upper;
  if (m_ownsLink) m_link->SetUpper();
}

// The event side.
fwResult nwPluginLayerAdapter::OnConnected() { return m_upper ? m_upper->OnConnected() : FW_FAIL; }
// With no upper object set, this and the other events are answered with FW_FAIL.
fwResult nwPluginLayerAdapter::OnWritable() { return m_upper ? m_upper->OnWritable() : FW_FAIL; }
fwResult nwPluginLayerAdapter::OnData(const uint8_t* data, int32_t length) {
  return m_upper ? m_upper->OnData(data, length) : FW_FAIL;
}
fwResult nwPluginLayerAdapter::OnReadable() { return m_upper ? m_upper->OnReadable() : FW_FAIL; }
fwResult nwPluginLayerAdapter::OnError(uint32_t code) { return m_upper ? m_upper->OnError(code) : FW_FAIL; }
fwResult nwPluginLayerAdapter::OnTimeout() { return m_upper ? m_upper->OnTimeout() : FW_FAIL; }
fwResult nwPluginLayerAdapter::OnDataConnectionReady(uintptr_t argument, int32_t reconnectsLeft) {
  return m_upper ? m_upper->OnDataConnectionReady(argument, reconnectsLeft) : FW_FAIL;
}
fwResult nwPluginLayerAdapter::OnAborted() { return m_upper ? m_upper->OnAborted() : FW_FAIL; }
fwResult nwPluginLayerAdapter::OnClosed() { return m_upper ? m_upper->OnClosed() : FW_FAIL; }
fwResult nwPluginLayerAdapter::OnServiceRequest() { return m_upper ? m_upper->OnServiceRequest() : FW_FAIL; }
fwResult nwPluginLayerAdapter::OnLayerNotice(uint32_t code, uintptr_t record) {
  return m_upper ? m_upper->OnLayerNotice(code, record) : FW_FAIL;
}
fwResult nwPluginLayerAdapter::OnCloseCompleted() {
  // The upper object hears of the close while the adapter still exists. The result is kept in a
  // local because no member may be read after the delete.
  const fwResult r = m_upper ? m_upper->OnCloseCompleted() : FW_FAIL;
  delete this;
  return r;
}

// Entry point for the plug-in's calls to the layer above. It goes through the adapter's own event
// methods and not directly to m_upper, so the check for a missing upper object and the deletion on
// OnCloseCompleted apply here too.
fwResult nwPluginLayerAdapter::Transport(int k, uintptr_t context, uintptr_t a, uintptr_t b) {
  if (!context) return NW_PLUGIN_NO_CONTEXT;
  auto* adapter = reinterpret_cast<nwPluginLayerAdapter*>(context);
  // The plug-in's notices (its last entry: a code and a record) go up to
  // the exchange on this connection.
  if (k == NW_PLUGIN_EV_LAST) return adapter->OnLayerNotice(uint32_t(a), b);
  // The adapter may have deleted itself in this call (close completed), so only locals are used
  // afterwards.
  const fwResult r = DeliverEvent(adapter, k, a, b);
  // For data the plug-in gets the upper object's own result. Other events delivered here are
  // answered NW_OK whatever happened above: OnConnected without an upper object yields FW_FAIL,
  // yet the plug-in sees NW_OK.
  return (k == NW_PLUGIN_EV_DATA || k == NW_PLUGIN_EV_LAST) ? r : NW_OK;
}

// ============================================================= link adapter

nwPluginLinkAdapter::nwPluginLinkAdapter(INetProtocolPlugin* plugin, uint32_t bit) : nwPluginHold(plugin), m_bit(bit) {
  std::memset(&m_notify, 0, sizeof m_notify);
}

// Mirror of the layer adapter for the side below: it fills group 2 of the notify table, where the
// layer adapter fills group 1 of the transport table.
nwPluginLinkAdapter* nwPluginLinkAdapter::Create(nwProtocolFactory* factory, INetProtocolPlugin* plugin, uint32_t bit,
                                                 nwProtocolLayer* lower) {
  auto* link = new (std::nothrow) nwPluginLinkAdapter(plugin, bit);
  if (!link) return nullptr;
  nwNotifyCallbacks& n = link->m_notify;
  n.version = NW_PLUGIN_TABLE_VERSION;
  // As in the transport table, the position must equal the template argument: it becomes the
  // operation number that LowerOperation hands to the lower layer.
  n.layer.group2[0] = &NotifyFn<0>;
  n.layer.group2[1] = &NotifyFn<1>;
  n.layer.group2[2] = &NotifyFn<2>;
  n.layer.group2[3] = &NotifyFn<3>;
  n.layer.group2[4] = &NotifyFn<4>;
  n.layer.group2[5] = &NotifyFn<5>;
  n.layer.group2[6] = &NotifyFn<6>;
  n.layer.group2[7] = &NotifyFn<7>;
  n.layer.group2[8] = &NotifyFn<8>;
  n.layer.group2[9] = &NotifyFn<9>;
  n.layer.group2[10] = &NotifyFn<10>;
  n.layer.group2[11] = &NotifyFn<11>;
  n.layer.context2 = reinterpret_cast<uintptr_t>(link);
  if (!link->Bind(&n, false, false)) {
    delete link;
    return nullptr;
  }
  // Comes after Bind, so that a refused plug-in leaves no new lower layer behind. A given layer
  // wins over the factory. If neither yields one, the link is still returned, and its operations
  // fail until SetLower supplies a layer.
  link->m_lower = lower ? lower : (factory ? factory->CreateNextLayer(bit) : nullptr);
  // From here on the lower layer's events arrive at the link and run the plug-in's group 1
  // entries.
  if (link->m_lower) link->m_lower->SetUpper(link);
  return link;
}

void nwPluginLinkAdapter::SetUpper() {
  if (m_lower) m_lower->SetUpper(this);
}

fwResult nwPluginLinkAdapter::LowerOperation(int k, uintptr_t a, uintptr_t b, uintptr_t c) {
  if (!m_lower) {
    if (k == NW_PLUGIN_OP_ABORT) {
      // Nothing below to close: the link ends as after a completed close.
      OnCloseCompleted();
    }
    // After an abort the link has deleted itself, so nothing but this constant may be used here.
    return NW_FAIL;
  }
  return CallLayerOperation(m_lower, k, a, b, c);
}

// The way up into the plug-in: group 1 with its own context, where the layer adapter's Run uses
// group 2. Events carry at most two words, so the last two are 0.
fwResult nwPluginLinkAdapter::Run(int entry, uintptr_t a, uintptr_t b) {
  nwPluginFn fn = m_functions.layer.group1[entry];
  return fn ? fn(m_functions.layer.context1, a, b, 0, 0) : NW_FAIL;
}

fwResult nwPluginLinkAdapter::OnConnected() { return Run(NW_PLUGIN_EV_CONNECTED); }
fwResult nwPluginLinkAdapter::OnWritable() { return Run(NW_PLUGIN_EV_WRITABLE); }
fwResult nwPluginLinkAdapter::OnData(const uint8_t* data, int32_t length) {
  return Run(NW_PLUGIN_EV_DATA, reinterpret_cast<uintptr_t>(data), uintptr_t(length));
}
fwResult nwPluginLinkAdapter::OnReadable() { return Run(NW_PLUGIN_EV_READABLE); }
fwResult nwPluginLinkAdapter::OnError(uint32_t code) { return Run(NW_PLUGIN_EV_ERROR, code); }
fwResult nwPluginLinkAdapter::OnTimeout() { return Run(NW_PLUGIN_EV_TIMEOUT); }
fwResult nwPluginLinkAdapter::OnDataConnectionReady(uintptr_t argument, int32_t reconnectsLeft) {
  return Run(NW_PLUGIN_EV_DATA_CONNECTION, argument, uintptr_t(reconnectsLeft));
}
fwResult nwPluginLinkAdapter::OnAborted() { return Run(NW_PLUGIN_EV_ABORTED); }
fwResult nwPluginLinkAdapter::OnClosed() { return Run(NW_PLUGIN_EV_CLOSED); }
fwResult nwPluginLinkAdapter::OnServiceRequest() { return Run(NW_PLUGIN_EV_SERVICE); }
fwResult nwPluginLinkAdapter::OnCloseCompleted() {
  // The plug-in is told first, while the link still exists, and its answer is kept for the return
  // after the delete. The layer adapter is not touched here: it ends by itself when the plug-in
  // calls its close-completed transport function.
  const fwResult r = Run(NW_PLUGIN_EV_CLOSE_COMPLETED);
  // The lower layer is going (or gone): the link goes with it.
  m_lower = nullptr;
  delete this;
  return r;
}

fwResult nwPluginLinkAdapter::Notify(int k, uintptr_t context, uintptr_t a, uintptr_t b, uintptr_t c) {
  // Unmark and Mark have no result of their own, so without a context they answer 0 and not the
  // error word.
  if (!context) return (k == NW_PLUGIN_OP_UNMARK || k == NW_PLUGIN_OP_MARK) ? 0 : NW_PLUGIN_NO_CONTEXT;
  return reinterpret_cast<nwPluginLinkAdapter*>(context)->LowerOperation(k, a, b, c);
}

