// What every protocol plug-in adapter holds: one reference on the plug-in
// and a copy of its function table, and the steps with which each adapter
// binds itself to the plug-in (its callback table handed over, the function
// table read and checked). Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "network/http/plugin/nwProtocolPlugin.h"

class nwPluginHold {
 public:
  nwPluginHold(const nwPluginHold&) = delete;
  nwPluginHold& operator=(const nwPluginHold&) = delete;

  INetProtocolPlugin* Plugin() const { return m_plugin; }
  const spFunctionTable& Functions() const { return m_functions; }

 protected:
  // Takes a reference on the plug-in; the function table starts zeroed.
  explicit nwPluginHold(INetProtocolPlugin* plugin);
  // Gives the reference back.
  ~nwPluginHold();

  // Hands the plug-in its callback table (SetTransportTable when
  // `transport`, else SetNotifyTable) and reads its function table. A
  // plug-in that leaves an entry of the variant (`session`) empty would be
  // called through a null pointer: the callback table is taken back and the
  // answer is false.
  bool Bind(const nwPluginTable* callbacks, bool transport, bool session);
  // True when the plug-in wants the URL and already holds a notify table of
  // version 2 (it has its own way down); *context gets that table's group 2
  // context.
  bool HeldNotifyContext(bool session, uintptr_t* context);

  INetProtocolPlugin* m_plugin;  // one reference
  spFunctionTable m_functions;
};

// Whether every entry of both groups of a function table of the layer or
// the session variant is set.
bool nw_PluginLayerTableComplete(const spFunctionTable& table);
bool nw_PluginSessionTableComplete(const spFunctionTable& table);
