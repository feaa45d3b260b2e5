// The plug-in adapters' common hold (see nwPluginHold.h). Runs on the UI
// thread; no locks.
#include "network/http/plugin/nwPluginHold.h"

#include <cstring>

bool nw_PluginLayerTableComplete(const spFunctionTable& table) {
  // One index serves both groups because they have the same length in the layer variant. A single
  // null in either makes the table unusable.
  for (int k = 0; k < NW_PLUGIN_LAYER_GROUP; ++k) {
    if (!table.layer.group1[k] || !table.layer.group2[k]) return false;
  }
  return true;
}

bool nw_PluginSessionTableComplete(const spFunctionTable& table) {
  // The session variant's groups have limits of their own, so each gets its own loop.
  for (int k = 0; k < NW_PLUGIN_SESSION_GROUP1; ++k) {
    if (!table.session.group1[k]) return false;
  }
  for (int k = 0; k < NW_PLUGIN_SESSION_GROUP2; ++k) {
    if (!table.session.group2[k]) return false;
  }
  return true;
}

nwPluginHold::nwPluginHold(INetProtocolPlugin* plugin) : m_plugin(plugin) {
  m_plugin->AddRef();
  // Entries the plug-in leaves unwritten then read as null and fail the completeness check in
  // Bind.
  std::memset(&m_functions, 0, sizeof m_functions);
}

nwPluginHold::~nwPluginHold() { m_plugin->Release(); }

bool nwPluginHold::Bind(const nwPluginTable* callbacks, bool transport, bool session) {
  if (transport) {
    m_plugin->SetTransportTable(callbacks);
  } else {
    m_plugin->SetNotifyTable(callbacks);
  }
  m_plugin->GetFunctionTable(&m_functions);
  if (session ? nw_PluginSessionTableComplete(m_functions) : nw_PluginLayerTableComplete(m_functions)) return true;
  // The caller deletes the adapter after a false answer, so the plug-in must not keep a table
  // whose context points at it.
  if (transport) {
    m_plugin->SetTransportTable(nullptr);
  } else {
    m_plugin->SetNotifyTable(nullptr);
  }
  return false;
}

bool nwPluginHold::HeldNotifyContext(bool session, uintptr_t* context) {
  uint8_t wantsUrl = 0;
  m_plugin->NeedsUrl(&wantsUrl);
  if (!wantsUrl) return false;
  nwNotifyCallbacks held;
  // If the plug-in writes nothing, the version stays 0 and the test below answers false.
  std::memset(&held, 0, sizeof held);
  m_plugin->GetNotifyTable(&held);
  if (held.version != NW_PLUGIN_TABLE_VERSION) return false;
  *context = session ? held.session.context2 : held.layer.context2;
  return true;
}
