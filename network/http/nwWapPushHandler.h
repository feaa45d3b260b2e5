// The WAP 1.x session handler: the application session at the top of a
// gateway chain (type 0x100000 over the WTP bearer and the datagram
// transport). It opens a WSP session with the gateway (Connect, Connect
// Reply: the gateway's capabilities are kept in the network's profiles
// under the gateway host, the server session id with whether one was
// given), sends each request of its transaction as a WSP Get or Post,
// hands the Reply to its WSP data source (the source's consumer is this
// session's response side, so the page reaches the transaction as an HTTP
// response does), follows a gateway Redirect for itself alone and sends
// Disconnect when the session lets its connection go.
//
// Idle (no request under way) a datagram from the gateway's address is
// taken as a connectionless WSP Push: a valid one has its body stored in
// "wps://temp/wap1xpush.temp" and is reported to the transaction (content
// kind, application id, the file), anything else is dropped.
//
// The handler is a member of the network's gateway-session registry while
// it lives; the registry and the gateways' profiles come from the WAP
// services it is made with, the cookie store its replies' cookies go to
// from its session services. Runs on the UI thread; no locks.
//
// It is an HTTP session that sends and receives WSP: the start (URL check,
// resolution, connecting), the response handling, the cache step and the
// end of an exchange are the HTTP session's own, so it lives beside that
// session in the component's root. The WAP units below reach it through
// what they declare of it: the bearer as its owner (nwWtpBearerOwner), the
// push listener as the taker of a push (nwWapPushTaker, made by the WAP
// services).
#pragma once

#include <cstdint>

#include "network/wap/nwCapabilityProfiles.h"
#include "network/http/nwHttpSession.h"
#include "network/wap/nwSessionRegistry.h"
#include "network/wap/nwWapPushListener.h"
#include "network/wap/nwWtpBearer.h"

class nwProtocolFactory;
class nwWapServices;
class nwWspDataSource;

class nwWapPushHandler : public nwHttpSession,
                         public nwGatewaySession,
                         public nwWtpBearerOwner,
                         public nwWapPushTaker {
 public:
  // Transaction states.
  enum : int32_t {
    TX_IDLE = 2,
    TX_READY = 4,
    TX_SEND_BLOCKED = 5,
    TX_SENT = 6,
    TX_RECEIVE_BLOCKED = 7,
    TX_READ = 8,
  };
  // WSP session states.
  enum : int32_t {
    WSP_NONE = 0,
    WSP_CONNECT_SENT = 1,
    WSP_CONNECTED = 2,
    WSP_REQUEST_SENT = 3,
    WSP_REPLY_READ = 4,
  };

  // Builds on the factory's descriptor, takes the layer below the HTTP type
  // (the WTP bearer) and looks the gateway's capabilities up; an HTTP
  // session of `session`'s services that speaks WSP through `wap`'s.
  nwWapPushHandler(nwProtocolFactory* factory, nwSessionServices& session, nwWapServices& wap);
  // For a handler over a given bearer and configuration (no factory).
  nwWapPushHandler(nwProtocolLayer* bearer, nwSessionConfig* config, nwSessionServices& session, nwWapServices& wap);
  ~nwWapPushHandler() override;

  // The chain factory's maker.
  static nwProtocolSession* Make(nwProtocolFactory* factory, nwSessionServices& session, nwWapServices& wap);

  fwResult SendRequest() override;
  fwResult Receive() override;
  // A holder whose description is a fresh WSP data source's record.
  nwRequestInfoHolder* CreateHolder(nwBodyRecord* record) override;
  fwResult ReportEvent(const nwSessionEvent& event) override;
  fwResult OnResponseDone() override;
  // Before the connection goes: a Disconnect for a session the gateway
  // gave an id to.
  int32_t ReleaseConnection(uint8_t close) override;
  // Keeps the gateway's address for the datagrams.
  fwResult OpenLower(const fwSocketAddress& address) override;

  fwResult OnConnected() override;
  fwResult OnWritable() override;
  fwResult OnData(const uint8_t* data, int32_t length) override;
  fwResult OnReadable() override;
  fwResult OnError(uint32_t code) override;
  fwResult OnTimeout() override;
  fwResult OnClosed() override;

  // Reads one datagram in the idle state as a connectionless push: FW_OK
  // when a valid push was stored and reported; FW_FAIL when one was
  // received before, when the datagram is not the gateway's or no valid
  // push (it is dropped), or when the file cannot be written.
  fwResult ReceivePush();
  // For a handler of the push listener, whose transport stays open for the
  // pushes after this one (the listener then makes a new handler): a push
  // leaves the layer below open.
  void KeepTransportAfterPush() { m_keepTransport = 1; }
  // nwWapPushTaker: the listener's handler.
  void TakePushesFor(nwTransactionBase* listener, const fwSocketAddress& gateway) override;
  // Sends the Disconnect of a session with an id (nothing otherwise).
  void SendDisconnect();

  // The gateway's address and port (network order).
  void SetGateway(const fwSocketAddress& address) { m_gateway = address; }
  const fwSocketAddress& Gateway() const { return m_gateway; }

  // nwWtpBearerOwner. The gateway's host text and port of the
  // configuration's active proxy: false when it has none.
  bool GatewayHostPort(const char** host, uint16_t* port) override;
  // The capabilities kept for the gateway in the network's profiles (the
  // built-in profile before a Connect Reply) become this handler's.
  void LoadGatewayCapabilities() override;

  // nwGatewaySession.
  const char* ActiveProxyHost() override;
  void Close() override;

  int32_t TxState() const { return m_txState; }
  int32_t SessionState() const { return m_sessionState; }
  bool HasSessionId() const { return m_hasSessionId != 0; }
  uint32_t SessionId() const { return m_sessionId; }
  bool CapabilitiesKnown() const { return m_capabilitiesKnown != 0; }
  bool PushReceived() const override { return m_pushReceived != 0; }
  const nwCapabilityBlock& Capabilities() const { return m_capabilities; }

 private:
  void Init();
  // The layer below the bearer (the datagram transport).
  nwProtocolLayer* Transport() const;
  // The Connect, or the request of the current exchange, into the queue.
  bool Compose();
  // A Connect Reply or Redirect read.
  fwResult OnSessionReply(const uint8_t* data, int32_t length);
  // Ends the exchange after a failure.
  void Fail(int32_t code);

  nwWapServices& m_wap;
  int32_t m_txState = TX_IDLE;
  int32_t m_sessionState = WSP_NONE;
  uint32_t m_sessionId = 0;
  uint8_t m_hasSessionId = 0;
  nwCapabilityBlock m_capabilities;
  uint8_t m_capabilitiesKnown = 0;
  uint8_t m_pushReceived = 0;
  uint8_t m_keepTransport = 0;
  uint8_t m_registered = 0;
  fwSocketAddress m_gateway = {0, 0};
  // A Redirect's new gateway address, for this handler alone.
  uint8_t m_redirected = 0;
};
