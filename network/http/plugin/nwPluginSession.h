// The plug-in session adapters: how a protocol plug-in whose type bit is
// above 0x100000 takes the place of the application session at the top of
// a connection's chain, above the HTTP protocol handler. The protocol
// plug-in adapter is what the transaction sees as its session (five session
// operations run the plug-in's group 2 entries; the plug-in reaches the
// transaction through thirteen transport functions); the session plug-in
// adapter is what the handler below sees as its transaction (thirteen
// transaction operations run the plug-in's group 1 entries; the plug-in
// drives the handler through five notify functions).
//
// The lower session is reached through operations 2 and 4 of the session
// table, never through the lower-layer getter the chain walk follows: the
// plug-in session hides the layers below it. Each adapter holds one
// reference on the plug-in. The link ends on Complete from the handler
// (after the plug-in's group 1 entry 10), the adapter when the plug-in's
// transport function 10 reaches the transaction's Complete; both also end
// when the exchange is dropped. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "network/http/exchange/nwProtocolSession.h"
#include "network/http/plugin/nwPluginHold.h"

class nwSessionPluginAdapter;

class nwProtocolPluginAdapter final : public nwProtocolSession, public nwTransactionBase, public nwPluginHold {
 public:
  // The adapter of the plug-in session for the type bit, with its link and
  // the handler beneath (or `lower` as the session beneath). Null when the
  // plug-in's function table leaves an entry empty, or without memory.
  static nwProtocolPluginAdapter* Create(nwProtocolFactory* factory, INetProtocolPlugin* plugin, uint32_t bit,
                                         nwProtocolSession* lower);
  // The chain factory's maker.
  static nwProtocolSession* Make(nwProtocolFactory* factory, INetProtocolPlugin* plugin, uint32_t bit,
                                 nwProtocolLayer* lower);
  ~nwProtocolPluginAdapter() override = default;

  // Session table.
  uint32_t GetType() const { return m_bit; }           // 1
  nwProtocolSession* LowerSession() const;             // 4
  void* GetLower() const { return nullptr; }           // 5: hides the chain
  fwResult Restart(const char* url, uintptr_t argument);  // 7
  fwResult Start(const char* url, nwTransactionBase* transaction) override;  // 8
  fwResult Abort() override;                                                 // 9
  fwResult OnPromptAnswer(uintptr_t, nwTransactionBase*) override { return FW_FAIL; }  // 10
  fwResult SetCredentials(const char* user, const char* password) override;  // 11
  nwTransactionBase* GetTransaction() const { return m_transaction; }        // 12
  void SetTransaction(nwTransactionBase* transaction) override;              // 13
  uint32_t GetPromptMode() override { return m_promptMode; }                 // 15
  void SetPromptMode(uint32_t mode) override { m_promptMode = mode; }        // 16

  // Transaction table: forwarded to the transaction.
  void SetSession(nwProtocolSession* session, uintptr_t arg) override;
  fwResult GetContentType(char* buffer, int32_t size) override;
  int32_t GetPostData(void* buffer, int32_t* length) override;
  fwResult GetUrlText(char* buffer, int32_t size) override;
  fwResult DeliverData(int32_t length, uint8_t* bytes) override;
  // Forwarded; the exchange is over without Complete: the adapter goes.
  void OnDropped() override;
  fwResult SetSessionWord(uintptr_t arg, uint32_t word) override;
  fwResult GetCacheInfo(uint32_t* cacheMode, uint32_t* groupId, char* buffer, int32_t size) override;
  fwResult ReportConnectionWord() override;
  fwResult Notify(uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t p3) override;
  // Forwarded; then the adapter goes.
  void Complete() override;
  fwResult GetBodyFileName(char* buffer, int32_t* length) override;
  uintptr_t GetPartChain() override;
  fwResult GetPutData(uint8_t* buffer, int32_t* length) override;
  fwResult GetPutFileName(char* buffer, int32_t* length) override;
  fwResult GetPutContentType(char*, int32_t) override { return FW_OK; }
  fwResult UrlOperation(uintptr_t, uintptr_t, uintptr_t, uintptr_t) override { return NW_FAIL; }

  nwSessionPluginAdapter* Link() const { return m_link; }
  const nwTransportCallbacks& TransportTable() const { return m_transport; }

 private:
  nwProtocolPluginAdapter(INetProtocolPlugin* plugin, uint32_t bit);
  fwResult Run(int entry, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0, uintptr_t d = 0);
  uintptr_t TransportFunctions() { return reinterpret_cast<uintptr_t>(&m_transport.session.group1[0]); }
  static fwResult Transport(int k, uintptr_t context, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d);
  template <int K>
  static fwResult TransportFn(uintptr_t context, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
    return Transport(K, context, a, b, c, d);
  }

  uint32_t m_promptMode = 0;
  uint32_t m_bit;
  nwTransactionBase* m_transaction = nullptr;
  nwTransportCallbacks m_transport;
  nwSessionPluginAdapter* m_link = nullptr;
};

class nwSessionPluginAdapter final : public nwTransactionBase, public nwPluginHold {
 public:
  static nwSessionPluginAdapter* Create(nwProtocolFactory* factory, INetProtocolPlugin* plugin, uint32_t bit,
                                        nwProtocolSession* lower);
  ~nwSessionPluginAdapter() override = default;

  // Session table towards the plug-in side (the notify functions).
  uint32_t GetType() const { return m_bit; }
  void SetLowerSession(nwProtocolSession* session) { m_lower = session; }  // 2
  nwProtocolSession* LowerSession() const { return m_lower; }              // 4
  fwResult Restart(uintptr_t a, uintptr_t b);
  fwResult Start(uintptr_t url);
  fwResult Abort();
  fwResult SetCredentials(uintptr_t user, uintptr_t password);
  fwResult SetTransaction();

  // Transaction table towards the lower session: the plug-in's group 1.
  void SetSession(nwProtocolSession* session, uintptr_t arg) override;
  fwResult GetContentType(char* buffer, int32_t size) override;
  int32_t GetPostData(void* buffer, int32_t* length) override;
  fwResult GetUrlText(char* buffer, int32_t size) override;
  fwResult DeliverData(int32_t length, uint8_t* bytes) override;
  // The lower session is going: after the plug-in's entry, the link goes.
  void OnDropped() override;
  fwResult SetSessionWord(uintptr_t arg, uint32_t word) override;
  fwResult GetCacheInfo(uint32_t* cacheMode, uint32_t* groupId, char* buffer, int32_t size) override;
  fwResult ReportConnectionWord() override;
  fwResult Notify(uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t p3) override;
  // After the plug-in's entry the lower session forgets the link, which
  // goes.
  void Complete() override;
  fwResult GetBodyFileName(char* buffer, int32_t* length) override;
  uintptr_t GetPartChain() override;
  fwResult GetPutData(uint8_t* buffer, int32_t* length) override;
  fwResult GetPutFileName(char* buffer, int32_t* length) override;
  fwResult GetPutContentType(char*, int32_t) override { return FW_OK; }
  fwResult UrlOperation(uintptr_t, uintptr_t, uintptr_t, uintptr_t) override { return NW_FAIL; }

  const nwNotifyCallbacks& NotifyTable() const { return m_notify; }

 private:
  nwSessionPluginAdapter(INetProtocolPlugin* plugin, uint32_t bit);
  fwResult Run(int entry, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0, uintptr_t d = 0);
  static fwResult NotifyCall(int k, uintptr_t context, uintptr_t a, uintptr_t b);
  template <int K>
  static fwResult NotifyFn(uintptr_t context, uintptr_t a, uintptr_t b, uintptr_t, uintptr_t) {
    return NotifyCall(K, context, a, b);
  }

  uint32_t m_bit;
  nwProtocolSession* m_lower = nullptr;
  nwNotifyCallbacks m_notify;
};
