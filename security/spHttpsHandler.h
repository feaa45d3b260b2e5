// The HTTPS handler that the network creates by "NET:Protocol:https:": a
// reference-counted plug-in object owning one secure connection, through
// which it exchanges the plug-in tables with the network; and the object of
// "NET:Protocol:sectestsuite:", whose layer-type query fails so that the
// network never stacks it. Runs on the UI thread.
#pragma once

#include "network/http/plugin/nwProtocolFactory.h"
#include "security/spConnection.h"

class spHttpsHandler final : public fwRefCounted<INetProtocolPlugin> {
 public:
  spHttpsHandler();
  ~spHttpsHandler() override;

  fwResult GetType(uint32_t* out) override;                 // 6
  fwResult Reserved7() override;                            // 7
  fwResult SetTransportTable(const void* table) override;   // 8
  fwResult GetTransportTable(void* table) override;         // 9
  fwResult SetNotifyTable(const void* table) override;      // 10
  fwResult GetNotifyTable(void* table) override;            // 11
  fwResult GetFunctionTable(void* table) override;          // 12
  fwResult SetMode(uintptr_t* word) override;               // 13
  fwResult NeedsUrl(uint8_t* out) override;                 // 14: CanShareLowerLayer
  fwResult SetUrl(const char* text) override;               // 15

  spConnection* Connection() const { return m_connection; }

 private:
  spConnection* m_connection;
};

class spTestSuiteStub final : public fwRefCounted<IProtocolPlugin> {
 public:
  // Fails: the object is no protocol layer.
  fwResult GetType(uint32_t* out) override;
};
