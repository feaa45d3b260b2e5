// The protocol-layer base and the function table's entries (see
// spProtocolLayer.h). Runs on the UI thread.
#include "security/spProtocolLayer.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/spResultCodes.h"

// Carries calls between two network neighbours through private copies of their tables. A neighbour
// calls a static entry from the table that sp_FillFunctionTable filled; the entry turns the
// context word back into the layer, rebuilds the typed arguments and calls the virtual method. The
// default method packs the arguments into words again and sends them through Up or Down to the
// same slot of the upper or lower copy. An override can therefore step in between the entry and
// the forwarding. Both copies must be set before anything can pass; until then forwarding answers
// NW_FAIL.
bool spCallbackTableCopy::Set(const nwPluginTable* table) {
  // The held block is freed before the new table is read, so `table` must not be the pointer Get()
  // returned.
  if (m_table) {
    fw_Free(m_table);
    m_table = nullptr;
  }
  if (!table) return true;
  m_table = static_cast<nwPluginTable*>(fw_Alloc(sizeof(nwPluginTable)));
  if (!m_table) return false;
  // The copy is flat: its context words still refer to the neighbour's own objects, which must
  // outlive their use through this copy.
  std::memcpy(m_table, table, sizeof(nwPluginTable));
  return true;
}

// ----------------------------------------------------------------- forwarding

namespace {

uintptr_t W(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

// The event value is the index into group1. An empty slot answers NW_FAIL just like a missing
// table, and the entry's last word is always 0 because events carry at most three.
fwResult spProtocolLayer::Up(nwPluginEvent event, uintptr_t a, uintptr_t b, uintptr_t c) {
  const nwPluginTable* t = m_upper.Get();
  if (!t || !t->layer.group1[event]) return NW_FAIL;
  return t->layer.group1[event](t->layer.context1, a, b, c, 0);
}

// Every answer that is not a failure is flattened to SP_OK. Otherwise the result is that of Abort,
// which is virtual, so a derived layer's own abort runs here.
fwResult spProtocolLayer::UpOrClose(nwPluginEvent event, uintptr_t a, uintptr_t b) {
  const fwResult r = Up(event, a, b);
  if (!fw_Failed(r)) return SP_OK;
  return Abort();
}

// Requests use group2 with context2, while events use group1 with context1; the two contexts of a
// table need not be equal.
fwResult spProtocolLayer::Down(nwPluginOperation operation, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
  const nwPluginTable* t = m_lower.Get();
  if (!t || !t->layer.group2[operation]) return NW_FAIL;
  return t->layer.group2[operation](t->layer.context2, a, b, c, d);
}

fwResult spProtocolLayer::OnConnected() { return Up(NW_PLUGIN_EV_CONNECTED); }
fwResult spProtocolLayer::OnWritable(const spLayerWords& w) { return Up(NW_PLUGIN_EV_WRITABLE, w.first, w.second); }
// The signed length travels as a word and UpEntry narrows it back to int32_t, so even -1 arrives
// as -1.
fwResult spProtocolLayer::OnData(const uint8_t* bytes, int32_t length) {
  return Up(NW_PLUGIN_EV_DATA, W(bytes), uintptr_t(length));
}
fwResult spProtocolLayer::OnReadable(const spLayerWords& w) { return Up(NW_PLUGIN_EV_READABLE, w.first, w.second); }
fwResult spProtocolLayer::OnError(uint32_t code) { return UpOrClose(NW_PLUGIN_EV_ERROR, code, 0); }
fwResult spProtocolLayer::OnTimeout(const spLayerWords& w) { return UpOrClose(NW_PLUGIN_EV_TIMEOUT, w.first, w.second); }
fwResult spProtocolLayer::OnDataConnection(const spDataConnection& ready) {
  return Up(NW_PLUGIN_EV_DATA_CONNECTION, ready.argument, uintptr_t(ready.reconnectsLeft));
}
fwResult spProtocolLayer::OnAborted(const spLayerWords& w) { return Up(NW_PLUGIN_EV_ABORTED, w.first, w.second); }
fwResult spProtocolLayer::OnClosed(uintptr_t word) { return UpOrClose(NW_PLUGIN_EV_CLOSED, word, 0); }
fwResult spProtocolLayer::OnServiceRequest(const spLayerWords& w) {
  return Up(NW_PLUGIN_EV_SERVICE, w.first, w.second);
}
// Notices use the slot NW_PLUGIN_EV_LAST, with the words in the order code, record, error that
// UpEntry reads back.
fwResult spProtocolLayer::OnNotice(const spNotice& n) { return Up(NW_PLUGIN_EV_LAST, n.code, n.record, n.error); }

fwResult spProtocolLayer::OnCloseCompleted() {
  // Taking the block out first leaves m_upper empty, so events raised during the callback answer
  // NW_FAIL, and a new table set meanwhile is not freed below.
  nwPluginTable* t = m_upper.Take();
  if (!t) return NW_FAIL;
  nwPluginFn completed = t->layer.group1[NW_PLUGIN_EV_CLOSE_COMPLETED];
  // From here on only locals are used, so this function does not touch the layer again after the
  // callback. A missing entry gives NW_FAIL, but the block is still freed.
  const fwResult r = completed ? completed(t->layer.context1, 0, 0, 0, 0) : NW_FAIL;
  fw_Free(t);
  return r;
}

fwResult spProtocolLayer::Open(const fwSocketAddress* address, uint32_t flags) {
  return Down(NW_PLUGIN_OP_OPEN, W(address), flags);
}
fwResult spProtocolLayer::Send(const uint8_t* data, int32_t length, int32_t* sent) {
  return Down(NW_PLUGIN_OP_SEND, W(data), uintptr_t(length), W(sent));
}
fwResult spProtocolLayer::SendTo(const spDatagramSend& d) {
  // The peer is the third word and the count pointer the fourth; DownEntry unpacks them in this
  // order.
  return Down(NW_PLUGIN_OP_SEND_TO, W(d.data), uintptr_t(d.length), d.peer, W(d.sent));
}
fwResult spProtocolLayer::Receive(uint8_t* buffer, int32_t capacity, int32_t* received) {
  return Down(NW_PLUGIN_OP_RECEIVE, W(buffer), uintptr_t(capacity), W(received));
}
fwResult spProtocolLayer::ReceiveFrom(const spDatagramReceive& d) {
  return Down(NW_PLUGIN_OP_RECEIVE_FROM, W(d.buffer), uintptr_t(d.capacity), d.peer, W(d.received));
}
fwResult spProtocolLayer::IsOpen(const spLayerWords& w) { return Down(NW_PLUGIN_OP_IS_OPEN, w.first, w.second); }
fwResult spProtocolLayer::SetTarget(const char* host, uint32_t port) { return Down(NW_PLUGIN_OP_CONNECT, W(host), port); }
fwResult spProtocolLayer::Abort() { return Down(NW_PLUGIN_OP_ABORT); }
fwResult spProtocolLayer::Reset() { return Down(NW_PLUGIN_OP_RESET); }
fwResult spProtocolLayer::IsConnected(const spLayerWords& w) {
  return Down(NW_PLUGIN_OP_IS_CONNECTED, w.first, w.second);
}
// Without a lower table this does nothing. Down's answer is dropped, so the caller cannot learn
// whether the interest changed.
void spProtocolLayer::UnmarkEvents(uint32_t mask, uintptr_t word) {
  if (m_lower.Get()) Down(NW_PLUGIN_OP_UNMARK, mask, word);
}
void spProtocolLayer::MarkEvents(uint32_t mask, uintptr_t word) {
  if (m_lower.Get()) Down(NW_PLUGIN_OP_MARK, mask, word);
}

// ---------------------------------------------------------------- the entries

namespace {

// The word must hold an spProtocolLayer pointer, as sp_FillFunctionTable stores it.
spProtocolLayer* Of(uintptr_t context) { return reinterpret_cast<spProtocolLayer*>(context); }
template <class T>
T* P(uintptr_t word) {
  return reinterpret_cast<T*>(word);
}

// The function table's entry of an event: the layer's handler of it.
template <nwPluginEvent E>
fwResult UpEntry(uintptr_t context, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t) {
  spProtocolLayer* l = Of(context);
  if (!l) return NW_PLUGIN_NO_CONTEXT;
  // E is fixed for each instantiation, so every table slot gets its own function with a single
  // live case.
  switch (E) {
    case NW_PLUGIN_EV_CONNECTED: return l->OnConnected();
    case NW_PLUGIN_EV_WRITABLE: return l->OnWritable({a, b});
    case NW_PLUGIN_EV_DATA: return l->OnData(P<const uint8_t>(a), int32_t(b));
    case NW_PLUGIN_EV_READABLE: return l->OnReadable({a, b});
    case NW_PLUGIN_EV_ERROR: return l->OnError(uint32_t(a));
    case NW_PLUGIN_EV_TIMEOUT: return l->OnTimeout({a, b});
    case NW_PLUGIN_EV_DATA_CONNECTION: return l->OnDataConnection({a, int32_t(b)});
    case NW_PLUGIN_EV_ABORTED: return l->OnAborted({a, b});
    case NW_PLUGIN_EV_CLOSED: return l->OnClosed(a);
    case NW_PLUGIN_EV_SERVICE: return l->OnServiceRequest({a, b});
    case NW_PLUGIN_EV_CLOSE_COMPLETED: return l->OnCloseCompleted();
    // The only event that uses the third word; for the others it is ignored.
    case NW_PLUGIN_EV_LAST: return l->OnNotice({uint32_t(a), b, uint32_t(c)});
  }
  return NW_FAIL;
}

// The function table's entry of a request: the layer's operation. The
// interest requests answer success even without a layer.
template <nwPluginOperation O>
fwResult DownEntry(uintptr_t context, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
  spProtocolLayer* l = Of(context);
  // A zero context is what a table filled without a layer carries.
  if (!l) return (O == NW_PLUGIN_OP_UNMARK || O == NW_PLUGIN_OP_MARK) ? FW_OK : NW_PLUGIN_NO_CONTEXT;
  switch (O) {
    case NW_PLUGIN_OP_OPEN: return l->Open(P<const fwSocketAddress>(a), uint32_t(b));
    case NW_PLUGIN_OP_SEND: return l->Send(P<const uint8_t>(a), int32_t(b), P<int32_t>(c));
    case NW_PLUGIN_OP_SEND_TO: return l->SendTo({P<const uint8_t>(a), int32_t(b), c, P<int32_t>(d)});
    case NW_PLUGIN_OP_RECEIVE: return l->Receive(P<uint8_t>(a), int32_t(b), P<int32_t>(c));
    case NW_PLUGIN_OP_RECEIVE_FROM: return l->ReceiveFrom({P<uint8_t>(a), int32_t(b), c, P<int32_t>(d)});
    case NW_PLUGIN_OP_IS_OPEN: return l->IsOpen({a, b});
    case NW_PLUGIN_OP_CONNECT: return l->SetTarget(P<const char>(a), uint32_t(b));
    case NW_PLUGIN_OP_ABORT: return l->Abort();
    case NW_PLUGIN_OP_RESET: return l->Reset();
    case NW_PLUGIN_OP_IS_CONNECTED: return l->IsConnected({a, b});
    // The two interest methods return nothing, so the entry answers FW_OK whatever happened below.
    case NW_PLUGIN_OP_UNMARK: l->UnmarkEvents(uint32_t(a), b); return FW_OK;
    case NW_PLUGIN_OP_MARK: l->MarkEvents(uint32_t(a), b); return FW_OK;
  }
  return NW_FAIL;
}

// Slot k of each group holds the entry of event k / operation k.
constexpr nwPluginFn kUp[NW_PLUGIN_LAYER_GROUP] = {
    &UpEntry<NW_PLUGIN_EV_CONNECTED>,    &UpEntry<NW_PLUGIN_EV_WRITABLE>,        &UpEntry<NW_PLUGIN_EV_DATA>,
    &UpEntry<NW_PLUGIN_EV_READABLE>,     &UpEntry<NW_PLUGIN_EV_ERROR>,           &UpEntry<NW_PLUGIN_EV_TIMEOUT>,
    &UpEntry<NW_PLUGIN_EV_DATA_CONNECTION>, &UpEntry<NW_PLUGIN_EV_ABORTED>,      &UpEntry<NW_PLUGIN_EV_CLOSED>,
    &UpEntry<NW_PLUGIN_EV_SERVICE>,      &UpEntry<NW_PLUGIN_EV_CLOSE_COMPLETED>, &UpEntry<NW_PLUGIN_EV_LAST>};
// The order must follow nwPluginOperation, since Down indexes by its values. All entries share one
// type, so two swapped ones would still compile and send requests to the wrong method.
constexpr nwPluginFn kDown[NW_PLUGIN_LAYER_GROUP] = {
    &DownEntry<NW_PLUGIN_OP_OPEN>,         &DownEntry<NW_PLUGIN_OP_SEND>,   &DownEntry<NW_PLUGIN_OP_SEND_TO>,
    &DownEntry<NW_PLUGIN_OP_RECEIVE>,      &DownEntry<NW_PLUGIN_OP_RECEIVE_FROM>, &DownEntry<NW_PLUGIN_OP_IS_OPEN>,
    &DownEntry<NW_PLUGIN_OP_CONNECT>,      &DownEntry<NW_PLUGIN_OP_ABORT>,  &DownEntry<NW_PLUGIN_OP_RESET>,
    &DownEntry<NW_PLUGIN_OP_IS_CONNECTED>, &DownEntry<NW_PLUGIN_OP_UNMARK>, &DownEntry<NW_PLUGIN_OP_MARK>};

}  // namespace

// A null layer still gives a complete table: mode and type are 0, and the entries find a zero
// context and answer without calling anything.
void sp_FillFunctionTable(spProtocolLayer* layer, nwPluginTable* out) {
  if (!out) return;
  out->version = NW_PLUGIN_TABLE_VERSION;
  out->mode = layer ? layer->Mode() : 0;
  out->type = layer ? layer->LayerType() : 0;
  for (int k = 0; k < NW_PLUGIN_LAYER_GROUP; ++k) {
    out->layer.group1[k] = kUp[k];
    out->layer.group2[k] = kDown[k];
  }
  // The pointer is stored as spProtocolLayer*, the exact type Of casts back to. A derived pointer
  // must be converted to this base before it becomes a word, as its address may differ. The table
  // does not own the layer, which must live as long as the entries may be called with it.
  out->layer.context1 = reinterpret_cast<uintptr_t>(layer);
  out->layer.context2 = reinterpret_cast<uintptr_t>(layer);
}
