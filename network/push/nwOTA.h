// The OTA push session: the layer of type 0x10000 beneath the HTTP protocol
// handler of a "push://" request. The terminal acts as the HTTP server of a
// push proxy on the connection that the stream transport below holds: the
// handler's own request is swallowed (its send succeeds without sending),
// the proxy's "OPTIONS" and "POST" requests on "/wappush" are read, framed
// and parsed (nwOTARequest), answered (nwOTAResponder), and the message of
// an accepted POST, kept in the spool (nwOTAcache), is handed up to the
// handler as the answer to its request, which the network then keeps in
// the push inbox. Each session writes a text log "/OTALog.txt" with the
// values of authorization headers redacted.
//
// The session reaches the push inbox, the spool factory and what its
// parsers are made with through the push services it is made with.
//
// nwOTABearer is the bearer-side layer of the same type, which does
// nothing. Both live in the network's layer registry and are destroyed by
// it once aborted. Runs on the UI thread in the layers' callbacks; no
// locks.
#pragma once

#include <cstdint>

#include "network/http/transport/nwProtocolLayer.h"
#include "network/push/nwOTARequest.h"

class IFile;
class ITimer;
class nwOTAcache;
class nwOTAResponder;
class nwProtocolFactory;
class nwPushServices;

constexpr uint32_t NW_LAYER_TYPE_OTA = 0x10000;
constexpr uint32_t NW_OTA_TIMEOUT_MS = 10000;
constexpr int32_t NW_OTA_PIECE = 512;

// Session states.
enum nwOTAState : int32_t {
  NW_OTA_IDLE = 0,
  NW_OTA_READING = 1,
  NW_OTA_ANSWERING_OPTIONS = 2,
  NW_OTA_ANSWERING_POST = 3,
  NW_OTA_FINISHED = 4,
};

class nwOTA final : public nwProtocolLayer, public nwLayerEvents, private nwOTARequestSink {
 public:
  nwOTA(nwProtocolFactory* factory, nwPushServices& services);
  ~nwOTA() override;
  static nwProtocolLayer* Make(nwProtocolFactory* factory, nwPushServices& services);

  // Layer operations (from the handler above).
  uint32_t GetType() override { return NW_LAYER_TYPE_OTA; }
  void SetLower(nwProtocolLayer* layer) override { m_lower = layer; }
  nwProtocolLayer* GetLower() override { return m_lower; }
  fwResult OpenAddress(const fwSocketAddress& record, uint32_t flags) override;
  fwResult Send(const void* data, int32_t length, int32_t* sent) override;
  fwResult SendTo(uintptr_t, uintptr_t) override { return FW_FAIL; }
  fwResult Receive(void* buffer, int32_t capacity, int32_t* received) override;
  fwResult ReceiveFrom(uintptr_t, uintptr_t) override { return FW_FAIL; }
  fwResult IsOpen() override;
  fwResult Connect(uint32_t flag) override;
  fwResult Abort() override;
  fwResult Reset() override;
  fwResult IsConnected() override;
  void Unmark(uint32_t flags) override;
  void Mark(uint32_t flags) override;
  fwResult OpenSocket() override { return FW_FAIL; }

  // Reports of the transport below.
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
  fwResult OnCloseCompleted() override;

  // For checks.
  int32_t State() const { return m_state; }
  int32_t Failures() const { return m_failures; }
  nwOTAcache* Spool() const { return m_spool; }

 private:
  // Request sink (the request context's reports).
  void OnRequestHeaders() override;
  void OnRequestBody(const uint8_t* data, int32_t length, int32_t received, int32_t declared) override;
  void OnRequestComplete(int32_t length) override;

  void ReceiveRequest();
  void SendResponse();
  // Hands the spooled message up in pieces of at most NW_OTA_PIECE bytes.
  void HandUp();
  void NextRequest();
  // Closes the connection (once) and tells the handler as a transport
  // would tell of its peer's close.
  void CloseLower();
  void StartTimer(ITimer** slot);
  void StopTimers();
  static fwResult OnTimer(void* context);
  void OpenLog();
  void Log(const char* text);
  // The text with its authorization values redacted.
  void LogMessage(const char* banner, const char* text, int32_t length, const char* debugFormat);

  nwPushServices& m_services;
  nwOTAResponder* m_responder = nullptr;
  nwOTARequestContext* m_context = nullptr;
  nwOTAcache* m_spool = nullptr;
  int32_t m_state = NW_OTA_IDLE;
  uint8_t m_passClose = 1;
  nwProtocolLayer* m_lower = nullptr;
  uint8_t m_requestDone = 0;
  int32_t m_failures = 0;
  ITimer* m_readTimer = nullptr;
  ITimer* m_writeTimer = nullptr;
  uint8_t m_sendPending = 0;
  IFile* m_log = nullptr;
  uint8_t m_logOpen = 0;
  // The handler let go of the exchange (Abort or Reset): nothing more is
  // reported to it.
  uint8_t m_upperReleased = 0;
  uint8_t m_lowerClosed = 0;
};

class nwOTABearer final : public nwProtocolLayer {
 public:
  static nwProtocolLayer* Make(nwProtocolFactory* factory, nwPushServices& services);
  explicit nwOTABearer(nwLayerServices& services) : nwProtocolLayer(services) {}
  uint32_t GetType() override { return NW_LAYER_TYPE_OTA; }
  void SetLower(nwProtocolLayer* layer) override { m_lower = layer; }
  nwProtocolLayer* GetLower() override { return m_lower; }
  fwResult OpenAddress(const fwSocketAddress&, uint32_t) override { return FW_FAIL; }
  fwResult Send(const void*, int32_t, int32_t* sent) override;
  fwResult SendTo(uintptr_t, uintptr_t) override { return FW_FAIL; }
  fwResult Receive(void*, int32_t, int32_t* received) override;
  fwResult ReceiveFrom(uintptr_t, uintptr_t) override { return FW_FAIL; }
  fwResult OpenSocket() override { return FW_FAIL; }

 private:
  nwProtocolLayer* m_lower = nullptr;
};
