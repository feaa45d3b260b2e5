// The HTTPS handler and the test-suite object (see spHttpsHandler.h).
#include "security/spHttpsHandler.h"

#include <new>

#include "framework/ids/fwResultCodes.h"
#include "framework/ids/spResultCodes.h"

// Adapts the network's plug-in interface to one owned spConnection: the network's tables go into
// its Upper and Lower slots, and its own function table is handed back. The allocation may fail
// and leave the pointer null, so the methods test it and most then still answer NW_OK with nothing
// stored.
spHttpsHandler::spHttpsHandler() : m_connection(new (std::nothrow) spConnection()) {}

spHttpsHandler::~spHttpsHandler() { delete m_connection; }

fwResult spHttpsHandler::GetType(uint32_t* out) {
  if (out) *out = m_connection ? m_connection->LayerType() : SP_LAYER_TYPE_HTTPS;
  return NW_OK;
}

fwResult spHttpsHandler::Reserved7() { return NW_OK; }

fwResult spHttpsHandler::SetTransportTable(const void* table) {
  if (m_connection) m_connection->Upper().Set(static_cast<const nwPluginTable*>(table));
  return NW_OK;
}

fwResult spHttpsHandler::GetTransportTable(void* table) {
  const nwPluginTable* t = m_connection ? m_connection->Upper().Get() : nullptr;
  // The whole table is copied out; with none stored, the caller's memory stays as it was and the
  // answer is still NW_OK.
  if (t && table) *static_cast<nwPluginTable*>(table) = *t;
  return NW_OK;
}

fwResult spHttpsHandler::SetNotifyTable(const void* table) {
  const auto* t = static_cast<const nwPluginTable*>(table);
  // A table with version word 0 is no table.
  if (m_connection && t && t->version != 0) m_connection->Lower().Set(t);
  return NW_OK;
}

fwResult spHttpsHandler::GetNotifyTable(void* table) {
  const nwPluginTable* t = m_connection ? m_connection->Lower().Get() : nullptr;
  if (t && table) *static_cast<nwPluginTable*>(table) = *t;
  return NW_OK;
}

fwResult spHttpsHandler::GetFunctionTable(void* table) {
  // Called without a connection too, so the null case is left to sp_FillFunctionTable.
  if (table) sp_FillFunctionTable(m_connection, static_cast<nwPluginTable*>(table));
  return NW_OK;
}

fwResult spHttpsHandler::SetMode(uintptr_t* word) {
  if (m_connection && word) m_connection->SetMode(*word);
  return NW_OK;
}

fwResult spHttpsHandler::NeedsUrl(uint8_t* out) {
  if (out) *out = uint8_t(m_connection ? m_connection->CanShareLowerLayer() : 1);
  return NW_OK;
}

// Unlike the setters above, this one reports a missing connection as a failure.
fwResult spHttpsHandler::SetUrl(const char* text) { return m_connection ? m_connection->SetUrl(text) : SP_FAIL; }

fwResult spTestSuiteStub::GetType(uint32_t*) { return SP_E_NO_LAYER; }
