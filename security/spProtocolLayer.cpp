// The protocol-layer base and the function table's entries (see
// spProtocolLayer.h). Runs on the UI thread.
#include "security/spProtocolLayer.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/spResultCodes.h"

bool spCallbackTableCopy::Set(const nwPluginTable* table) {
  if (m_table) {
    fw_Free(m_table);
    m_table = nullptr;
  }
  if (!table) return true;
  m_table = static_cast<nwPluginTable*>(fw_Alloc(sizeof(nwPluginTable)));
  if (!m_table) return false;
  std::memcpy(m_table, table, sizeof(nwPluginTable));
  return true;
}

// ----------------------------------------------------------------- forwarding

fwResult spProtocolLayer::Up(int k, uintptr_t a, uintptr_t b, uintptr_t c) {
  const nwPluginTable* t = m_upper.Get();
  if (!t || !t->layer.group1[k]) return NW_FAIL;
  return t->layer.group1[k](t->layer.context1, a, b, c, 0);
}

fwResult spProtocolLayer::UpOrClose(int k, uintptr_t a, uintptr_t b) {
  const fwResult r = Up(k, a, b);
  if (!fw_Failed(r)) return SP_OK;
  return DownRequest8();
}

fwResult spProtocolLayer::Down(int k, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
  const nwPluginTable* t = m_lower.Get();
  if (!t || !t->layer.group2[k]) return NW_FAIL;
  return t->layer.group2[k](t->layer.context2, a, b, c, d);
}

fwResult spProtocolLayer::UpEvent1() { return Up(0); }
fwResult spProtocolLayer::UpEvent2(uintptr_t a, uintptr_t b) { return Up(1, a, b); }
fwResult spProtocolLayer::UpEvent3(uintptr_t a, uintptr_t b) { return Up(2, a, b); }
fwResult spProtocolLayer::UpEvent4(uintptr_t a, uintptr_t b) { return Up(3, a, b); }
fwResult spProtocolLayer::UpEvent5(uintptr_t code) { return UpOrClose(4, code, 0); }
fwResult spProtocolLayer::UpEvent6(uintptr_t a, uintptr_t b) { return UpOrClose(5, a, b); }
fwResult spProtocolLayer::UpEvent7(uintptr_t a, uintptr_t b) { return Up(6, a, b); }
fwResult spProtocolLayer::UpEvent8(uintptr_t a, uintptr_t b) { return Up(7, a, b); }
fwResult spProtocolLayer::UpEvent9(uintptr_t a) { return UpOrClose(8, a, 0); }
fwResult spProtocolLayer::UpEvent10(uintptr_t a, uintptr_t b) { return Up(9, a, b); }
fwResult spProtocolLayer::UpEvent12(uintptr_t code, uintptr_t a, uintptr_t b) { return Up(11, code, a, b); }

fwResult spProtocolLayer::UpEvent11() {
  // Detach: the copy leaves the layer before the layer above hears of it.
  nwPluginTable* t = m_upper.Take();
  if (!t) return NW_FAIL;
  const fwResult r = t->layer.group1[10] ? t->layer.group1[10](t->layer.context1, 0, 0, 0, 0) : NW_FAIL;
  fw_Free(t);
  return r;
}

fwResult spProtocolLayer::DownRequest1(uintptr_t address, uintptr_t flags) { return Down(0, address, flags); }
fwResult spProtocolLayer::DownRequest2(uintptr_t data, uintptr_t length, uintptr_t sent) {
  return Down(1, data, length, sent);
}
fwResult spProtocolLayer::DownRequest3(uintptr_t data, uintptr_t length, uintptr_t peer, uintptr_t sent) {
  return Down(2, data, length, peer, sent);
}
fwResult spProtocolLayer::DownRequest4(uintptr_t buffer, uintptr_t capacity, uintptr_t received) {
  return Down(3, buffer, capacity, received);
}
fwResult spProtocolLayer::DownRequest5(uintptr_t buffer, uintptr_t capacity, uintptr_t peer, uintptr_t received) {
  return Down(4, buffer, capacity, peer, received);
}
fwResult spProtocolLayer::DownRequest6(uintptr_t a, uintptr_t b) { return Down(5, a, b); }
fwResult spProtocolLayer::DownRequest7(uintptr_t host, uintptr_t port) { return Down(6, host, port); }
fwResult spProtocolLayer::DownRequest8() { return Down(7); }
fwResult spProtocolLayer::DownRequest9() { return Down(8); }
fwResult spProtocolLayer::DownRequest10(uintptr_t a, uintptr_t b) { return Down(9, a, b); }
void spProtocolLayer::DownRequest11(uintptr_t mask, uintptr_t word) {
  if (m_lower.Get()) Down(10, mask, word);
}
void spProtocolLayer::DownRequest12(uintptr_t mask, uintptr_t word) {
  if (m_lower.Get()) Down(11, mask, word);
}

// ---------------------------------------------------------------- the entries

namespace {

spProtocolLayer* Of(uintptr_t context) { return reinterpret_cast<spProtocolLayer*>(context); }

// Entry k of group 1 (UpEvent k+1) and of group 2 (DownRequest k+1).
template <int K>
fwResult UpEntry(uintptr_t context, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t) {
  spProtocolLayer* l = Of(context);
  if (!l) return NW_PLUGIN_NO_CONTEXT;
  switch (K) {
    case 0: return l->UpEvent1();
    case 1: return l->UpEvent2(a, b);
    case 2: return l->UpEvent3(a, b);
    case 3: return l->UpEvent4(a, b);
    case 4: return l->UpEvent5(a);
    case 5: return l->UpEvent6(a, b);
    case 6: return l->UpEvent7(a, b);
    case 7: return l->UpEvent8(a, b);
    case 8: return l->UpEvent9(a);
    case 9: return l->UpEvent10(a, b);
    case 10: return l->UpEvent11();
    default: return l->UpEvent12(a, b, c);
  }
}

template <int K>
fwResult DownEntry(uintptr_t context, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
  spProtocolLayer* l = Of(context);
  if (!l) return (K == 10 || K == 11) ? FW_OK : NW_PLUGIN_NO_CONTEXT;
  switch (K) {
    case 0: return l->DownRequest1(a, b);
    case 1: return l->DownRequest2(a, b, c);
    case 2: return l->DownRequest3(a, b, c, d);
    case 3: return l->DownRequest4(a, b, c);
    case 4: return l->DownRequest5(a, b, c, d);
    case 5: return l->DownRequest6(a, b);
    case 6: return l->DownRequest7(a, b);
    case 7: return l->DownRequest8();
    case 8: return l->DownRequest9();
    case 9: return l->DownRequest10(a, b);
    case 10: l->DownRequest11(a, b); return FW_OK;
    default: l->DownRequest12(a, b); return FW_OK;
  }
}

template <int... K>
struct Entries {
  static constexpr nwPluginFn up[] = {&UpEntry<K>...};
  static constexpr nwPluginFn down[] = {&DownEntry<K>...};
};
using All = Entries<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11>;

}  // namespace

void sp_FillFunctionTable(spProtocolLayer* layer, nwPluginTable* out) {
  if (!out) return;
  out->version = NW_PLUGIN_TABLE_VERSION;
  out->mode = layer ? layer->Mode() : 0;
  out->type = layer ? layer->LayerType() : 0;
  for (int k = 0; k < NW_PLUGIN_LAYER_GROUP; ++k) {
    out->layer.group1[k] = All::up[k];
    out->layer.group2[k] = All::down[k];
  }
  out->layer.context1 = reinterpret_cast<uintptr_t>(layer);
  out->layer.context2 = reinterpret_cast<uintptr_t>(layer);
}
