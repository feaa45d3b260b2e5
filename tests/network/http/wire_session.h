// A session of the tests derived from the HTTP session base: it sends
// "ping\n" once connected (or once a reused connection is writable) and
// reads until "pong\n"; what it saw goes into a log that outlives it (the
// session destroys itself when its chain goes). Plugged as the chain's HTTP
// handler through MakeWireSession.
#pragma once

#include <string>
#include <vector>

#include "framework/port/fwSocket.h"
#include "network/http/nwHttpSession.h"
#include "network/http/plugin/nwProtocolFactory.h"
#include "tests/network/http/http_session_probe.h"

namespace wire {

using hsession::Event;

// What a session of the tests saw; it outlives the session, which destroys
// itself when its chain goes.
struct Log {
  bool alive = false;
  std::vector<Event> events;  // ReportEvent
  std::vector<std::string> layer;
  std::string received;
  int exchangeEnds = 0;
  int Count(uint32_t code) const {
    int n = 0;
    for (const Event& e : events) n += e.code == code;
    return n;
  }
  bool Has(const std::string& e) const {
    for (const auto& x : layer) {
      if (x == e) return true;
    }
    return false;
  }
};
inline Log* g_log = nullptr;

// The session of the tests: sends "ping\n" once connected (or once a
// reused connection is writable), reads until "pong\n".
class WireSession final : public nwHttpSession {
 public:
  WireSession(nwProtocolFactory* factory, Log* log)
      : nwHttpSession(factory->Descriptor(), nw_Context().SessionServices()), log_(log) {
    log_->alive = true;
    AttachLower(factory->CreateNextLayer(NW_LAYER_HTTP));
  }
  ~WireSession() override { log_->alive = false; }

  fwResult Restart(const char*, uintptr_t) override { return NW_FAIL; }
  fwResult OnPromptAnswer(uintptr_t, nwTransactionBase*) override { return NW_FAIL; }
  fwResult SetCredentials(const char*, const char*) override { return NW_FAIL; }
  fwResult SendRequest() override {
    int32_t sent = 0;
    const fwResult r = lower ? lower->Send("ping\n", 5, &sent) : FW_FAIL;
    if (fw_Succeeded(r) && sent == 5) {
      requestSent_ = true;
      lower->Mark(NW_LAYER_READ);
    }
    return r;
  }
  fwResult Receive() override {
    char buffer[256];
    for (;;) {
      int32_t n = 0;
      const fwResult r = lower ? lower->Receive(buffer, sizeof buffer, &n) : FW_FAIL;
      if (fw_IsWouldBlock(r)) {
        lower->Mark(NW_LAYER_READ);
        return FW_OK;
      }
      if (fw_Failed(r) || n <= 0) return FW_FAIL;
      receivedBytes += uint32_t(n);
      log_->received.append(buffer, size_t(n));
    }
  }
  nwRequestInfoHolder* CreateHolder(nwBodyRecord* record) override {
    return nwRequestInfoHolder::Create(nw_BodyReceiverParts(), record);
  }
  fwResult ReportEvent(const nwSessionEvent& event) override {
    const Event e = hsession::Reported(event);
    Event logged = e;
    if (e.code == NW_HEV_ASK_SECURE) logged.a = 0;
    log_->events.push_back(logged);
    return transaction ? transaction->Notify(e.code, e.a, e.b, e.c) : NW_OK;
  }
  fwResult OnResponseDone() override { return NW_OK; }
  fwResult OnExchangeEnd() override {
    ++log_->exchangeEnds;
    return NW_OK;
  }
  fwResult OnConnected() override {
    log_->layer.push_back("connected");
    // A connect the peer refused shows at the first send.
    const fwResult r = SendRequest();
    if (fw_Failed(r) && !fw_IsWouldBlock(r)) {
      log_->layer.push_back("refused");
      OnConnectAttemptFailed();
      ReleaseConnection(1);
      return r;
    }
    connectStage = 5;
    return r;
  }
  fwResult OnWritable() override {
    log_->layer.push_back("writable");
    if (!requestSent_) return SendRequest();
    return FW_OK;
  }
  fwResult OnData(const uint8_t* data, int32_t length) override {
    log_->received.append(reinterpret_cast<const char*>(data), size_t(length));
    return FW_OK;
  }
  fwResult OnReadable() override { return Receive(); }
  fwResult OnError(uint32_t flag) override {
    log_->layer.push_back("error" + std::to_string(flag));
    // The connect did not complete.
    if (connectStage == 4) OnConnectAttemptFailed();
    return FW_OK;
  }
  fwResult OnTimeout() override { return FW_OK; }
  fwResult OnClosed() override {
    log_->layer.push_back("closed");
    if (connectStage == 4) OnConnectAttemptFailed();
    return FW_OK;
  }
  fwResult OnServiceRequest() override {
    log_->layer.push_back("service");
    return FW_OK;
  }

 private:
  Log* log_;
  bool requestSent_ = false;
};

inline nwProtocolSession* MakeWireSession(nwProtocolFactory* factory, uint8_t) {
  return new WireSession(factory, g_log);
}

}  // namespace wire
