// The listener for a WAP gateway's connectionless pushes. While the network
// carries its pages through a WAP 1.x gateway (connection kind 2 with a
// kind-2 proxy), a datagram socket on the push port takes what the gateway
// sends there: "HTTP_SETTING" "WAP_PUSH_PORT", 2948 (the port gateways push
// to) when empty. Each datagram goes to an idle WAP handler over the WTP
// bearer and the socket's transport, which keeps only valid WSP pushes
// from the gateway's address and stores the body in its push file; the
// listener, as that handler's transaction, then keeps the push in the push
// inbox under "push://<gateway host>/wap-<serial>", where the other pushes
// are kept.
//
// The gateway's pushes may not fill the device: a push whose body passes
// kMaxBody is not kept; the inbox keeps at most kMaxKept of them, kMaxBytes
// of body in all, none older than kMaxAgeSeconds (the time of arrival is
// the record's response head, "X-Push-Received: <seconds>"). Room for a
// new one is made by dropping the oldest first.
//
// The listener owns the transport, the bearer, its session configuration
// and one idle handler at a time: a handler takes one push, so the one that
// took it is replaced once its call has returned; the socket stays open
// throughout, so pushes that arrive meanwhile wait in it. The network
// context holds the listener and ends it before the scheduler; the listener
// reaches the proxy settings, the scheduler, the push inbox and what its
// bearer and handlers are made with through the WAP services it is made
// with.
// Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "network/http/exchange/nwProtocolSession.h"
#include "network/http/transport/nwProtocolLayer.h"

class nwRtpChannel;
class nwSessionConfig;
class nwWapServices;
class nwWtpBearer;

constexpr uint16_t NW_WAP_PUSH_PORT = 2948;
// The file a connectionless push's body is stored in.
constexpr char NW_WAP_PUSH_FILE[] = "wps://temp/wap1xpush.temp";

// What the listener needs of the idle WAP handler it hands each datagram to
// (an HTTP session of the component's root, made by the WAP services). The
// listener deletes it.
class nwWapPushTaker {
 public:
  virtual ~nwWapPushTaker() = default;
  // The listener becomes the handler's transaction, the gateway's address
  // (network order) the one a push must come from, and a push leaves the
  // transport below open for the pushes after it.
  virtual void TakePushesFor(nwTransactionBase* listener, const fwSocketAddress& gateway) = 0;
  // A datagram waits in the transport: the idle handler reads it as a push.
  virtual fwResult OnReadable() = 0;
  // Whether the handler took its push (it takes one only).
  virtual bool PushReceived() const = 0;
};

class nwWapPushListener final : public nwLayerEvents, public nwTransactionBase {
 public:
  static constexpr int32_t kMaxKept = 32;
  static constexpr int32_t kMaxBody = 16 * 1024;
  static constexpr int32_t kMaxBytes = 128 * 1024;
  static constexpr uint32_t kMaxAgeSeconds = 7 * 24 * 3600;

  // Starts, moves or ends the network's listener held in `home` (the
  // network context's member, null while none listens) after the
  // connection kind or the gateway changed: it listens while the kind is 2
  // and the kind-2 proxy of the services' proxy settings names a numeric
  // address; a new listener is made with the services.
  static void Update(nwWapPushListener*& home, int32_t connectionKind, nwWapServices& services);
  // Ends the listener held in `home`.
  static void Stop(nwWapPushListener*& home);

  ~nwWapPushListener() override;
  nwWapPushListener(const nwWapPushListener&) = delete;
  nwWapPushListener& operator=(const nwWapPushListener&) = delete;

  // The port listened on, the gateway's address (network order).
  uint16_t Port() const { return m_port; }
  uint32_t GatewayAddress() const { return m_gatewayAddress; }
  // The pushes kept in the inbox so far and the key of the last one.
  int32_t Kept() const { return m_kept; }
  const char* LastKey() const { return m_lastKey; }

  // Reports of the bearer: a readable datagram goes to the idle handler.
  fwResult OnConnected() override { return FW_OK; }
  fwResult OnWritable() override { return FW_OK; }
  fwResult OnData(const uint8_t*, int32_t) override { return FW_OK; }
  fwResult OnReadable() override;
  fwResult OnError(uint32_t) override { return FW_OK; }
  fwResult OnTimeout() override { return FW_OK; }
  fwResult OnDataConnectionReady(uintptr_t, int32_t) override { return FW_OK; }
  fwResult OnAborted() override { return FW_OK; }
  fwResult OnClosed() override { return FW_OK; }
  fwResult OnServiceRequest() override { return FW_OK; }
  // The network's stop closes every layer: the bearer goes with its
  // transport, and the listener stays without a socket until the next
  // update.
  fwResult OnCloseCompleted() override;

  // The handler's transaction: the push's content type, application id
  // and file are noted, and its completion keeps the push in the inbox.
  void SetSession(nwProtocolSession*, uintptr_t) override {}
  fwResult GetContentType(char*, int32_t) override { return FW_FAIL; }
  int32_t GetPostData(void*, int32_t*) override { return 0; }
  fwResult GetUrlText(char*, int32_t) override { return FW_FAIL; }
  fwResult DeliverData(int32_t, uint8_t*) override { return FW_FAIL; }
  void OnDropped() override {}
  fwResult SetSessionWord(uintptr_t, uint32_t) override { return FW_OK; }
  fwResult GetCacheInfo(uint32_t*, uint32_t*, char*, int32_t) override { return FW_FAIL; }
  fwResult ReportConnectionWord() override { return FW_FAIL; }
  fwResult Notify(uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t p3) override;
  void Complete() override;
  fwResult GetBodyFileName(char*, int32_t*) override { return FW_FAIL; }
  uintptr_t GetPartChain() override { return 0; }
  fwResult GetPutData(uint8_t*, int32_t*) override { return FW_FAIL; }
  fwResult GetPutFileName(char*, int32_t*) override { return FW_FAIL; }
  fwResult GetPutContentType(char*, int32_t) override { return FW_FAIL; }
  fwResult UrlOperation(uintptr_t, uintptr_t, uintptr_t, uintptr_t) override { return FW_FAIL; }

 private:
  explicit nwWapPushListener(nwWapServices& services) : m_services(services) {}
  // Opens the socket on the port and makes the first handler: false when
  // the port cannot be had.
  bool Open(const char* gatewayHost, uint16_t gatewayPort, uint32_t gatewayAddress, uint16_t port);
  // A fresh idle handler over the bearer (the old one, if any, goes).
  bool Renew();
  // The push just completed into the inbox.
  void Keep();
  // Drops the gateway pushes of the inbox older than the age, then the
  // oldest ones until a push of `size` bytes more fits the count and bytes.
  void MakeRoom(uint32_t now, int32_t size);

  nwWapServices& m_services;
  nwRtpChannel* m_channel = nullptr;
  nwWtpBearer* m_bearer = nullptr;
  nwSessionConfig* m_config = nullptr;
  nwWapPushTaker* m_handler = nullptr;
  char* m_gatewayHost = nullptr;
  uint16_t m_gatewayPort = 0;
  uint32_t m_gatewayAddress = 0;
  uint16_t m_port = 0;
  int32_t m_kept = 0;
  uint32_t m_serial = 0;
  char m_lastKey[128] = {};
  // What the handler told of the push under way (engine heap).
  char* m_contentType = nullptr;
  uint32_t m_mediaCode = 0;
  char* m_applicationId = nullptr;
  bool m_hasBody = false;
  bool m_completed = false;
};
