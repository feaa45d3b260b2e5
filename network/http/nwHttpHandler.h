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
// The multipart storing and the response completion belong to units built
// apart; until they exist the handler answers as documented at each entry.
// Restarts, prompt answers, credentials, service requests and the end of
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
constexpr uint32_t NW_HEV_SENT = 13;
// Event 35: stored credentials were applied to the request.
constexpr uint32_t NW_HEV_CREDENTIALS = 35;
constexpr uint32_t NW_HEV_CONNECTED = 3;
constexpr uint32_t NW_HEV_REQUEST_SENT = 4;
constexpr uint32_t NW_HEV_FILE_PROGRESS = 33;
constexpr uint32_t NW_HEV_APPLICATION_ID = 26;

// The record of event 35: the request URL's composed text and, for a Basic
// answer, its Base64 credentials (else null). Valid during the call only.
struct nwCredentialsReport {
  const char* url;
  const char* basic;
};

class nwHttpHandler : public nwHttpSession {
 public:
  // Builds on the factory's descriptor, takes the next layer below the
  // HTTP type as its lower layer and makes an empty holder.
  explicit nwHttpHandler(nwProtocolFactory* factory);
  ~nwHttpHandler() override;

  // The chain factory's maker of the HTTP handler layer.
  static nwProtocolSession* Make(nwProtocolFactory* factory, uint8_t underPluginSession);

  fwResult SendRequest() override;
  fwResult Receive() override;
  nwRequestInfoHolder* CreateHolder(nwBodyRecord* record) override;
  fwResult ReportEvent(uint32_t event, uintptr_t a, uintptr_t b, uintptr_t c, const char* text) override;
  fwResult OnResponseDone() override;

  fwResult OnConnected() override;
  fwResult OnWritable() override;
  fwResult OnData(const uint8_t* data, int32_t length) override;
  fwResult OnReadable() override;
  fwResult OnError(uint32_t code) override;
  fwResult OnTimeout() override;
  fwResult OnClosed() override;
  fwResult NotifyTransaction(uint32_t event, uintptr_t a, uintptr_t b);

  const char* OnFileProgress(const char* fileName, uint32_t consumed) override;

  // Builds the request of the current exchange into the send queue.
  void ComposeRequest();
  void ReportRequest();
  // The receive side ended or failed.
  void CloseSteps();

  uint8_t& multipartDepth() { return derivedBytes[0]; }
  uint8_t& wantedDepth() { return derivedBytes[1]; }
  uint8_t& partStored() { return derivedBytes[2]; }

 private:
  static bool IsPending(fwResult r) { return fw_ErrorPart(r) == 0x60400u; }
  // Bytes sent of the current request (event 13).
  uint32_t SentSoFar() const;
  uint8_t sentAny_ = 0;
};
