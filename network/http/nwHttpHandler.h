// The HTTP protocol handler: the application session at the top of a plain
// HTTP chain (type 0x100000). It composes the request of the current
// exchange into the send queue, sends it in pieces of at most 4096 bytes as
// the layer below becomes writable, reads the response bytes into the
// request-description holder, starts the next request of the transaction
// on the same connection (or a CONNECT tunnel through the proxy for an
// https URL) and maps the layer's failures onto the exchange's state. The
// socket handlers of the middleware fire once, so write and read interest
// are asked again after every event. Runs on the UI thread; no locks.
//
// The multipart storing and the response completion are the handler's
// listener operations in nwHttpHandlerParts.cpp. Restarts, prompt answers, credentials, service requests and the end of
// an exchange are the session base's.
#pragma once

#include <cstdint>

#include "network/http/nwHttpSession.h"

class nwProtocolFactory;

// Interest words passed to the layer below.
constexpr uint32_t NW_HANDLER_WANT_WRITE = 0x2E;  // write interest (with close and error)
constexpr uint32_t NW_HANDLER_WANT_READ = 0x26;   // read interest (with close and error)
constexpr uint32_t NW_HANDLER_DROP_WRITE = 0x08;
constexpr uint32_t NW_HANDLER_DROP_TUNNEL = 0x40;
// The largest piece handed to the layer below.
constexpr uint32_t NW_HANDLER_PIECE = 4096;

// Event 13: part of the request went out (0, bytes sent so far, total).
constexpr uint32_t NW_HEV_SENT = uint32_t(nwSessionEventKind::Sent);
// Event 35: stored credentials were applied to the request.
constexpr uint32_t NW_HEV_CREDENTIALS = uint32_t(nwSessionEventKind::Credentials);
constexpr uint32_t NW_HEV_CONNECTED = uint32_t(nwSessionEventKind::Connected);
constexpr uint32_t NW_HEV_REQUEST_SENT = uint32_t(nwSessionEventKind::RequestSent);
constexpr uint32_t NW_HEV_FILE_PROGRESS = uint32_t(nwSessionEventKind::FileProgress);
constexpr uint32_t NW_HEV_APPLICATION_ID = uint32_t(nwSessionEventKind::ApplicationId);

// The record of event 35: the request URL's composed text and, for a Basic
// answer, its Base64 credentials (else null). Valid during the call only.
struct nwCredentialsReport {
  const char* url;
  const char* basic;
};

// Events of the multipart storing: a part other than the root (its body
// path), the root part stored and another part stored (key, group id), the
// stored body decoded (0, length, length before).
constexpr uint32_t NW_HEV_PART_STORED = uint32_t(nwSessionEventKind::PartStored);
constexpr uint32_t NW_HEV_ROOT_DONE = uint32_t(nwSessionEventKind::RootDone);
constexpr uint32_t NW_HEV_PART_DONE = uint32_t(nwSessionEventKind::PartDone);
constexpr uint32_t NW_HEV_DECODED = uint32_t(nwSessionEventKind::Decoded);
// The lifetimes of stored parts: without expiry of their own, and of the
// Content-ID link of a part that has a Location.
constexpr uint32_t NW_PART_DEFAULT_LIFETIME = 864000;
constexpr uint32_t NW_PART_LINK_LIFETIME = 373760;


class nwHttpHandler : public nwHttpSession {
 public:
  // Builds on the factory's descriptor, takes the next layer below the
  // HTTP type as its lower layer and makes an empty holder; its holders
  // make their receivers and parsers with `parts`; the session reaches the
  // units beside it through `services`.
  nwHttpHandler(nwProtocolFactory* factory, nwHolderParts& parts, nwSessionServices& services);
  ~nwHttpHandler() override;

  // The chain factory's maker of the HTTP handler layer (null without
  // memory).
  static nwProtocolSession* Make(nwProtocolFactory* factory, nwHolderParts& parts, nwSessionServices& services);

  fwResult SendRequest() override;
  fwResult Receive() override;
  nwRequestInfoHolder* CreateHolder(nwBodyRecord* record) override;
  // Nothing without a transaction; for a listed URL only Part reaches it;
  // while a redirect is pending RootDone and PartDone are refused; a
  // location goes as ReportLocation gives it.
  fwResult ReportEvent(const nwSessionEvent& event) override;
  fwResult OnResponseDone() override;
  void TakeOverTunnel(nwSessionConfig* newConfig) override;

  fwResult OnConnected() override;
  fwResult OnWritable() override;
  fwResult OnData(const uint8_t* data, int32_t length) override;
  fwResult OnReadable() override;
  fwResult OnError(uint32_t code) override;
  fwResult OnTimeout() override;
  fwResult OnClosed() override;
  // The location with its fragment joined, the status and the cache mode
  // to the transaction; a refusal leaves prompt mode 1.
  fwResult ReportLocation(const nwLocationEvent& reported);

  const char* OnFileProgress(const char* fileName, uint32_t consumed) override;

  // Builds the request of the current exchange into the send queue.
  void ComposeRequest();
  void ReportRequest();
  // The receive side ended or failed.
  void CloseSteps();
  // Response bytes to the holder (read interest asked again).
  void FeedHolder(const uint8_t* data, int32_t length);
  // Tunnel stage: the proxy's answer to CONNECT is read as a response.
  static constexpr uint8_t kTunnelAnswerRead = NW_TUNNEL_ANSWER_READ;
  // Bytes of the proxy's answer to CONNECT (tunnel stage 2). A 2xx answer
  // switches the secure layer back on and asks for write interest, so its
  // handshake with the origin runs; its end raises OnConnected again and
  // the request goes through the tunnel. A 407 is handed to the holder as
  // the exchange's response (tunnel stage 4), so the authentication path
  // answers it. Any other answer fails the exchange (state 39 with the
  // status). Answers NW_E_SEND_PENDING while the answer's head is
  // incomplete or the handshake is to run.
  fwResult OnTunnelAnswer(const uint8_t* data, int32_t length);

  // ------------------------------------ multipart storing (listener 6-11)
  void OnMultipartBegin() override;
  void OnPartHeaders(int32_t root) override;
  void OnPartData(const uint8_t* data, int32_t length, int32_t received, int32_t expected) override;
  void OnPartDataEnd() override;
  void OnMultipartEnd() override;
  // Listener 15: the body of the response is stored whole in cacheEntry
  // and was not handed to the transaction while it arrived (a multipart
  // body, or one that must be decoded first). The stored body is decoded;
  // a multipart body, or one that does not decode, is read back whole and
  // fed through the body-handler chain once more, which hands it to the
  // transaction. A body reaches the transaction once: nothing is done when
  // body bytes of the exchange (or of its root part) were delivered
  // already, nor for calls made while the second pass runs. A body file larger than what the engine heap can
  // still give is refused (event 21 with state 31) and left stored as it
  // is.
  void OnResponseComplete() override;
  // MULTIPART_LOCATION_CURRENT_PATH: true when the part may be stored.
  bool IsPartLocationAllowed(nwRequestInfo* info);

  uint8_t& multipartDepth() { return derivedBytes[0]; }
  uint8_t& wantedDepth() { return derivedBytes[1]; }
  uint8_t& partStored() { return derivedBytes[2]; }

 private:
  static bool IsPending(fwResult r) { return fw_ErrorPart(r) == 0x60400u; }
  // What this handler's holders make their receivers and parsers with.
  nwHolderParts& holderParts_;
  // Bytes sent of the current request (event 13).
  uint32_t SentSoFar() const;
  // 1 from the connect's report until the first send through it: a refused
  // connect is reported as connected and shows only there. A failure on a
  // kept connection, or after bytes went out, says nothing of the address.
  uint8_t connectUnproven_ = 0;
  // The stored body is going through the chain a second time.
  uint8_t refeeding_ = 0;
  // Bytes of the current response's root part went to the transaction.
  uint8_t partDelivered_ = 0;
  // The head of the proxy's answer to CONNECT as it arrives: its first
  // tunnelAnswerLength_ bytes and a zero byte after them are all that is
  // ever read, so the rest is not cleared when a handler is made (most
  // exchanges have no tunnel).
  static constexpr uint32_t kTunnelAnswerMax = 4096;
  char tunnelAnswer_[kTunnelAnswerMax + 1];
  uint32_t tunnelAnswerLength_ = 0;
};
