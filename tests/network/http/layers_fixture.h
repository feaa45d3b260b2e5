// Helpers of the protocol-layer tests: a transport layer of the tests derived
// from the base (it opens and connects its socket to a loopback peer), an
// upper object that records what reaches it, a Python server on loopback,
// and a fixture with a started library, a registry and a socket list.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/fwMemory.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/port/fwTimer.h"
#include "middleware/services/mwSocket.h"
#include "network/http/transport/nwLayerRegistry.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkSettings.h"
#include "network/http/transport/nwScheduler.h"
#include "network/http/transport/nwProtocolLayer.h"
#include "network/http/transport/nwSocketList.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/common/net/peer.h"

namespace layers {

// A transport of the tests: OpenSocket opens the socket and starts its
// connect to `peer`. Made with the component's layer services unless a test
// hands its own.
class TestLayer : public nwProtocolLayer {
 public:
  TestLayer() : nwProtocolLayer(nw_Context().LayerServices()) {}
  explicit TestLayer(nwLayerServices& services) : nwProtocolLayer(services) {}
  fwSocketAddress peer = {0, 0};

  fwResult OpenAddress(const fwSocketAddress& record, uint32_t) override {
    peer = record;
    return Connect(0);
  }
  fwResult Send(const void* data, int32_t length, int32_t* sent) override {
    return m_socket ? m_socket->Send(data, length, sent) : FW_FAIL;
  }
  fwResult SendTo(uintptr_t, uintptr_t) override { return FW_E_NOT_IMPLEMENTED; }
  fwResult Receive(void* buffer, int32_t capacity, int32_t* received) override {
    return RecvFromSocket(buffer, capacity, received);
  }
  fwResult ReceiveFrom(uintptr_t, uintptr_t) override { return FW_E_NOT_IMPLEMENTED; }
  fwResult OpenSocket() override {
    ++opens;
    if (!m_socket) return FW_FAIL;
    if (fw_Succeeded(m_socket->IsOpen())) return FW_OK;
    fwResult r = m_socket->Open(0);
    if (fw_Failed(r)) return r;
    r = m_socket->Connect(&peer);
    if (fw_Failed(r) && !fw_IsWouldBlock(r)) return r;
    Mark(NW_LAYER_CONNECT);
    return FW_OK;
  }
  mwSocket* Middleware() const { return static_cast<mwSocket*>(m_socket); }
  // A lookup of the host under way, as the host-name cache leaves it.
  void Pend(const char* host) {
    auto* lookup = static_cast<nwHostLookup*>(fw_Alloc(sizeof(nwHostLookup)));
    const size_t n = std::strlen(host) + 1;
    *lookup = nwHostLookup{static_cast<char*>(fw_Alloc(n)), 0, 0};
    std::memcpy(lookup->host, host, n);
    nw_FreeHostLookup(m_pendingLookup);
    m_pendingLookup = lookup;
    Mark(NW_LAYER_RESOLVING);
  }
  int opens = 0;
};

// Records the events in order and reads what arrives.
class Upper : public nwLayerEvents {
 public:
  explicit Upper(nwProtocolLayer* l = nullptr) : layer(l) {}
  nwProtocolLayer* layer;
  std::vector<std::string> events;
  std::string received;
  bool ended = false;
  bool readOnReadable = true;
  std::function<void()> onConnected;
  std::function<void()> onReady;
  std::function<void()> onCloseCompleted;
  std::function<void()> onService;

  int Count(const std::string& e) const {
    int n = 0;
    for (const auto& x : events) n += x == e;
    return n;
  }
  // Sends the text through the layer.
  bool Say(const std::string& text) {
    int32_t sent = 0;
    return layer->Send(text.data(), int32_t(text.size()), &sent) == FW_PORT_OK && sent == int32_t(text.size());
  }

  fwResult OnConnected() override {
    events.push_back("connected");
    if (onConnected) onConnected();
    return FW_OK;
  }
  fwResult OnWritable() override {
    events.push_back("writable");
    return FW_OK;
  }
  fwResult OnData(const uint8_t*, int32_t) override {
    events.push_back("data");
    return FW_OK;
  }
  fwResult OnReadable() override {
    events.push_back("readable");
    if (!readOnReadable) return FW_OK;
    char buffer[4096];
    for (;;) {
      int32_t n = 0;
      fwResult r = layer->Receive(buffer, sizeof buffer, &n);
      if (fw_IsWouldBlock(r)) {
        layer->Mark(NW_LAYER_READ);
        return FW_OK;
      }
      if (fw_Failed(r) || n == 0) {
        ended = true;
        return FW_OK;
      }
      received.append(buffer, size_t(n));
    }
  }
  fwResult OnError(uint32_t flag) override {
    events.push_back("error" + std::to_string(flag));
    return FW_OK;
  }
  fwResult OnTimeout() override {
    events.push_back("timeout");
    return FW_OK;
  }
  fwResult OnDataConnectionReady(uintptr_t, int32_t) override {
    events.push_back("ready");
    if (onReady) onReady();
    return FW_OK;
  }
  fwResult OnAborted() override {
    events.push_back("aborted");
    return FW_OK;
  }
  fwResult OnClosed() override {
    events.push_back("closed");
    return FW_OK;
  }
  fwResult OnServiceRequest() override {
    events.push_back("service");
    if (onService) onService();
    return FW_OK;
  }
  fwResult OnCloseCompleted() override {
    events.push_back("closecompleted");
    if (onCloseCompleted) onCloseCompleted();
    return FW_OK;
  }
};

// A line server on 127.0.0.1: "ping" answers "pong"; once `readers`
// connections have said "ready" each gets "data-<k>" and the server prints
// "sent"; "bye" closes the connection. It prints "accepted N" for each
// connection.
inline const char kLineServer[] = R"PY(
import socket, sys, threading
readers = int(sys.argv[1])
from peer_socket import listen
srv = listen(16)
lock = threading.Lock()
ready = []
count = [0]
def serve(c):
    f = c.makefile('rb')
    for line in f:
        cmd = line.strip()
        if cmd == b'ping':
            c.sendall(b'pong\n')
        elif cmd == b'ready':
            with lock:
                ready.append(c)
                if len(ready) == readers:
                    for k, r in enumerate(ready):
                        r.sendall(b'data-%d\n' % k)
                    print('sent', flush=True)
        elif cmd == b'bye':
            c.shutdown(socket.SHUT_RDWR)
            c.close()
            return
while True:
    c, _ = srv.accept()
    with lock:
        count[0] += 1
        print('accepted', count[0], flush=True)
    threading.Thread(target=serve, args=(c,), daemon=True).start()
)PY";

class LayerTest : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    // A fresh settings record with its defaults.
    nwNetworkSettings::Destroy();
    nw_Context().Build();
    schedules_ = 0;
    registry_ = std::make_unique<nwLayerRegistry>(nw_Context().RegistryHost());
    sockets_ = std::make_unique<nwSocketList>(nw_Context().SchedulerHost(), CountSchedule, this);
    registry_->SetSocketList(sockets_.get());
  }
  void TearDown() override {
    registry_->SetSocketList(nullptr);
    sockets_.reset();
    registry_.reset();
    nwNetworkSettings::Destroy();
    engine::EngineTest::TearDown();
  }
  static void CountSchedule(void* context) { ++static_cast<LayerTest*>(context)->schedules_; }

  // Starts the line server; its port (0 when it did not come up).
  int StartServer(int readers = 1) {
    server_ = std::make_unique<peer::Process>(std::vector<std::string>{"-c", kLineServer, std::to_string(readers)}, 60);
    return peer::ReadPort(*server_);
  }
  // Points the layer at 127.0.0.1:port through Resolve.
  void Aim(TestLayer& layer, int port) {
    fwSocketAddress record = {1, 1};
    ASSERT_EQ(layer.Resolve("127.0.0.1", uint16_t(port), &record, 0), FW_OK);
    ASSERT_EQ(record.address, htonl(INADDR_LOOPBACK));
    ASSERT_EQ(record.port, htons(uint16_t(port)));
    EXPECT_EQ(layer.Address(), htonl(INADDR_LOOPBACK));
    layer.peer = record;
  }
  bool PumpUntil(const std::function<bool()>& done, int ms = 10000) { return E().host().PumpUntil(done, ms); }
  // One tick of the platform timer after `ms` on the driven tick count.
  void Tick(uint32_t ms) {
    engine::ManualTicks::Advance(ms);
    E().Send(WM_TIMER, reinterpret_cast<WPARAM>(fw_GetPlatformTimer()), 0);
  }

  std::unique_ptr<nwLayerRegistry> registry_;
  std::unique_ptr<nwSocketList> sockets_;
  std::unique_ptr<peer::Process> server_;
  int schedules_ = 0;
};

}  // namespace layers

// A socket whose close stays pending until told otherwise: the port's
// sockets here always close at once, so the socket list's and the pool's
// part of a pending close is seen with this one.
class PendingCloseSocket : public ISocket {
 public:
  bool open = true;
  bool closePending = true;
  int closes = 0;
  std::vector<std::pair<uint32_t, bool>> handlers;  // (bit, installed)

  fwResult SetEventHandler(uint32_t bit, mwSocketHandler handler, void*) override {
    handlers.push_back({bit, handler != nullptr});
    return MW_OK;
  }
  fwResult Open(uint8_t) override { return MW_FAIL; }
  fwResult Connect(const fwSocketAddress*) override { return MW_FAIL; }
  fwResult Close() override {
    ++closes;
    if (!open) return MW_E_NOT_OPEN_SOCKET;
    if (closePending) return FW_E_WOULD_BLOCK;
    open = false;
    return FW_PORT_OK;
  }
  fwResult Send(const void*, int32_t, int32_t*) override { return MW_FAIL; }
  fwResult Recv(void*, int32_t, int32_t*) override { return MW_FAIL; }
  fwResult SetBlocking(uint8_t) override { return MW_OK; }
  fwResult IsOpen() override { return open ? MW_OK : MW_FAIL; }
  fwResult SendTo(const void*, int32_t, const fwSocketAddress*, int32_t*) override { return MW_FAIL; }
  fwResult RecvFrom(void*, int32_t, fwSocketAddress*, int32_t*) override { return MW_FAIL; }
  fwResult Bind(const fwSocketAddress*) override { return MW_FAIL; }
  fwResult Listen(int32_t) override { return MW_FAIL; }
  fwResult Accept(ISocket*, fwSocketAddress*) override { return MW_FAIL; }
  bool Installed(uint32_t bit) const {
    bool on = false;
    for (const auto& h : handlers) {
      if (h.first == bit) on = h.second;
    }
    return on;
  }
};
