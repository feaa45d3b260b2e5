// The stream and datagram transports over real sockets on loopback: a
// Python line server that counts the connections it accepts, a Python UDP
// echo server; the activity time taken at the midpoint between a send and
// the next receive on the driven tick count; sockets that stay non-blocking
// whatever the option byte.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "middleware/services/mwSocket.h"
#include "network/http/transport/nwRtpChannel.h"
#include "network/http/transport/nwRtspSession.h"
#include "tests/network/http/layers_fixture.h"

namespace {

using layers::LayerTest;
using layers::Upper;

TEST_F(LayerTest, StreamTransportConnectsSendsAndTakesTheActivityMidpoint) {
  engine::ManualTicks ticks;
  const int port = StartServer();
  ASSERT_NE(port, 0) << "the Python server did not start";

  for (uint8_t option : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(testing::Message() << "option byte " << int(option));
    nwRtspSession t(nullptr, option, nw_Context().LayerServices());
    Upper upper(&t);
    t.SetUpper(&upper);
    EXPECT_EQ(t.GetType(), NW_LAYER_TYPE_TRANSPORT);
    EXPECT_EQ(t.Option(), option);
    int32_t n = 0;
    char buffer[16];
    EXPECT_EQ(t.Send("x", 1, &n), FW_FAIL) << "no socket yet";
    EXPECT_EQ(t.Receive(buffer, sizeof buffer, &n), FW_FAIL);
    fwSocketAddress record = {0, 0};
    EXPECT_EQ(t.OpenAddress(record, 0), FW_FAIL);
    EXPECT_EQ(t.SendTo(0, 0), FW_FAIL);
    EXPECT_EQ(t.ReceiveFrom(0, 0), FW_FAIL);

    ASSERT_EQ(t.Resolve("127.0.0.1", uint16_t(port), &record, 0), FW_OK);
    ASSERT_EQ(t.Connect(0), MW_OK);
    EXPECT_EQ(t.SendStamp(), 1u) << "no send pending";
    EXPECT_EQ(t.ActivityTime(), 0u);
    const fwResult r = t.OpenAddress(record, 0);
    EXPECT_TRUE(fw_Succeeded(r) || fw_IsWouldBlock(r)) << std::hex << r;
    auto* socket = static_cast<mwSocket*>(t.Socket());
    ASSERT_NE(socket, nullptr);
    // A blocking socket would take no handlers (and stall the UI thread).
    EXPECT_TRUE(socket->HasHandler(SOCK_EV_CONNECT)) << "the socket stays non-blocking";
    ASSERT_TRUE(PumpUntil([&] { return upper.Count("connected") == 1; }));
    EXPECT_EQ(t.IsConnected(), FW_OK);

    // Connected: opening again does not touch the socket.
    EXPECT_EQ(t.OpenAddress(record, 0), FW_OK);
    EXPECT_EQ(t.Socket(), socket);

    const uint32_t sent = engine::ManualTicks::Now();
    ASSERT_TRUE(upper.Say("ping\n"));
    EXPECT_EQ(t.SendStamp(), sent);
    engine::ManualTicks::Advance(100);
    t.Mark(NW_LAYER_READ);
    ASSERT_TRUE(PumpUntil([&] { return upper.received == "pong\n"; }));
    EXPECT_EQ(t.ActivityTime(), sent + 50) << "the midpoint of send and receive";
    EXPECT_EQ(t.SendStamp(), 0u);
    // A receive without a send between leaves it.
    engine::ManualTicks::Advance(1000);
    EXPECT_TRUE(fw_IsWouldBlock(t.Receive(buffer, sizeof buffer, &n)));
    EXPECT_EQ(t.ActivityTime(), sent + 50);
    EXPECT_EQ(t.Reset(), FW_OK);
  }
  EXPECT_EQ(server_->ReadLine(5000), "accepted 1");
  EXPECT_EQ(server_->ReadLine(5000), "accepted 2");
}

// A UDP echo server on 127.0.0.1: every datagram goes back to its sender.
const char kEchoServer[] = R"PY(
import socket
from peer_socket import listen
s = listen(kind=socket.SOCK_DGRAM)
while True:
    data, peer = s.recvfrom(4096)
    s.sendto(b'echo:' + data, peer)
)PY";

// Reads datagrams through the channel.
class DatagramUpper : public Upper {
 public:
  explicit DatagramUpper(nwRtpChannel* c) : Upper(c), channel(c) {}
  nwRtpChannel* channel;
  fwSocketAddress sender = {0, 0};
  fwResult OnReadable() override {
    events.push_back("readable");
    char buffer[512];
    for (;;) {
      int32_t n = 0;
      fwResult r = channel->ReceiveFrom(buffer, sizeof buffer, &n, &sender);
      if (fw_Failed(r)) {
        channel->Mark(NW_LAYER_READ);
        return FW_OK;
      }
      received.append(buffer, size_t(n));
    }
  }
};

TEST_F(LayerTest, DatagramChannelAgainstAPythonEchoServer) {
  engine::ManualTicks ticks;
  peer::Process server({"-c", kEchoServer}, 60);
  const int port = peer::ReadPort(server);
  ASSERT_NE(port, 0);

  nwRtpChannel channel(nullptr, nw_Context().LayerServices());
  DatagramUpper upper(&channel);
  channel.SetUpper(&upper);
  const fwSocketAddress remote = engine::Loopback(uint16_t(port));
  EXPECT_EQ(channel.OpenAddress(remote, 0), FW_FAIL) << "no socket";
  int32_t n = 0;
  EXPECT_EQ(channel.SendTo("x", 1, &remote, &n), FW_FAIL);
  EXPECT_EQ(channel.Send("x", 1, &n), FW_FAIL) << "streams do not pass";

  ASSERT_EQ(channel.Connect(0), MW_OK);
  EXPECT_EQ(channel.OpenAddress(remote, 0), FW_OK);
  EXPECT_EQ(channel.IsConnected(), FW_OK);
  const fwSocketAddress local = {0, 0};  // any free client port
  ASSERT_EQ(channel.Bind(&local, &remote), FW_OK);
  auto* socket = static_cast<mwSocket*>(channel.Socket());
  EXPECT_EQ(socket->Listening(), -1) << "no listen on a datagram socket";
  EXPECT_EQ(socket->Bound(), 1);
  sockaddr_in bound = {};
  int length = sizeof bound;
  ASSERT_EQ(getsockname(socket->PlatformSocket(), reinterpret_cast<sockaddr*>(&bound), &length), 0);
  EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_ANY)) << "bound on any address";
  EXPECT_NE(bound.sin_port, 0);
  EXPECT_EQ(channel.Remote().port, remote.port);

  EXPECT_EQ(channel.SendTo("x", 0, &remote, &n), FW_FAIL) << "no bytes";
  EXPECT_EQ(channel.SendTo("x", 1, nullptr, &n), FW_FAIL) << "no address";
  const uint32_t sent = engine::ManualTicks::Now();
  ASSERT_EQ(channel.SendTo("hello", 5, &remote, &n), FW_PORT_OK);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(channel.SendStamp(), sent);
  engine::ManualTicks::Advance(40);
  ASSERT_TRUE(PumpUntil([&] { return upper.received == "echo:hello"; }));
  EXPECT_EQ(upper.sender.address, remote.address);
  EXPECT_EQ(upper.sender.port, remote.port);
  EXPECT_EQ(channel.ActivityTime(), sent + 20);
  EXPECT_EQ(channel.SendStamp(), 0u);
}

// A server that answers each line "<send|close> N" with the N bytes of
// peer::Bytes(N, 2) in one send; after "close" it shuts its side and waits
// for the client's end.
const char kBlobServer[] = R"PY(
import socket
from peer_bytes import peer_bytes
from peer_socket import listen
srv = listen(4)
while True:
    c, _ = srv.accept()
    for line in c.makefile('rb'):
        word, n = line.split()
        c.sendall(peer_bytes(int(n), 2))
        if word == b'close':
            c.shutdown(socket.SHUT_WR)
    c.close()
)PY";

// Takes one piece a readiness and asks for the next: a reader that does
// not read on until the socket would block.
class PieceUpper : public Upper {
 public:
  using Upper::Upper;
  fwResult OnReadable() override {
    events.push_back("readable");
    char buffer[4096];
    int32_t n = 0;
    const fwResult r = layer->Receive(buffer, sizeof buffer, &n);
    if (fw_Failed(r) && !fw_IsWouldBlock(r)) ended = true;
    if (fw_Succeeded(r) && n == 0) ended = true;
    if (fw_Succeeded(r) && n > 0) received.append(buffer, size_t(n));
    if (!ended) layer->Mark(NW_LAYER_READ);
    return FW_OK;
  }
};

// Pieces of 4,096 bytes come from the block the transport reads ahead into;
// every byte arrives in order whether the reader reads on to would-block or
// takes one piece a readiness (the bytes waiting in the block are no
// readiness of the socket), and the peer's end comes after the last byte.
TEST_F(LayerTest, StreamTransportServesPiecesFromWhatItReadAhead) {
  peer::Process server({"-c", kBlobServer}, 60);
  const int port = peer::ReadPort(server);
  ASSERT_NE(port, 0);
  const struct {
    const char* what;
    bool onePiece;
    bool close;
    size_t size;
  } cases[] = {
      {"reading on", false, false, 200003},
      {"one piece a readiness", true, false, 200003},
      {"one piece a readiness, then the close", true, true, 150001},
      {"reading on, then the close", false, true, NW_READ_AHEAD_BYTES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    nwRtspSession t(nullptr, 0, nw_Context().LayerServices());
    std::unique_ptr<Upper> upper = c.onePiece ? std::make_unique<PieceUpper>(&t) : std::make_unique<Upper>(&t);
    t.SetUpper(upper.get());
    fwSocketAddress record = {0, 0};
    ASSERT_EQ(t.Resolve("127.0.0.1", uint16_t(port), &record, 0), FW_OK);
    ASSERT_EQ(t.Connect(0), MW_OK);
    t.OpenAddress(record, 0);
    ASSERT_TRUE(PumpUntil([&] { return upper->Count("connected") == 1; }));
    ASSERT_TRUE(upper->Say(std::string(c.close ? "close " : "send ") + std::to_string(c.size) + "\n"));
    t.Mark(NW_LAYER_READ);
    ASSERT_TRUE(PumpUntil([&] { return upper->received.size() >= c.size || upper->ended; }))
        << upper->received.size();
    EXPECT_TRUE(upper->received == peer::Bytes(c.size, 2)) << "the bytes differ: " << upper->received.size();
    if (c.close) {
      EXPECT_TRUE(PumpUntil([&] { return upper->ended; }));
    }
    EXPECT_EQ(upper->received.size(), c.size);
    EXPECT_EQ(t.Reset(), FW_OK);
  }
}

// A connection whose peer sent more than was read cannot carry another
// exchange: the transport closes it instead of giving it back; one read to
// its end is given back (and can be taken again).
TEST_F(LayerTest, StreamTransportKeepsNoSocketWithBytesReadAhead) {
  peer::Process server({"-c", kBlobServer}, 60);
  const int port = peer::ReadPort(server);
  ASSERT_NE(port, 0);
  for (bool readAll : {false, true}) {
    SCOPED_TRACE(readAll ? "read to its end" : "bytes left");
    nwRtspSession t(nullptr, 0, nw_Context().LayerServices());
    Upper upper(&t);
    upper.readOnReadable = false;
    t.SetUpper(&upper);
    fwSocketAddress record = {0, 0};
    ASSERT_EQ(t.Resolve("127.0.0.1", uint16_t(port), &record, 0), FW_OK);
    ASSERT_EQ(t.Connect(0), MW_OK);
    t.OpenAddress(record, 0);
    ASSERT_TRUE(PumpUntil([&] { return upper.Count("connected") == 1; }));
    const size_t size = 20000;
    ASSERT_TRUE(upper.Say("send " + std::to_string(size) + "\n"));
    // All of it waits at the socket before the first read.
    const SOCKET fd = static_cast<mwSocket*>(t.Socket())->PlatformSocket();
    ASSERT_TRUE(PumpUntil([&] {
      u_long waiting = 0;
      return ioctlsocket(fd, FIONREAD, &waiting) == 0 && waiting == size;
    }));
    std::string got;
    ASSERT_TRUE(PumpUntil([&] {
      char buffer[100];
      int32_t n = 0;
      if (fw_Succeeded(t.Receive(buffer, sizeof buffer, &n)) && n > 0) got.append(buffer, size_t(n));
      return readAll ? got.size() == size : !got.empty();
    }));
    EXPECT_EQ(got, peer::Bytes(size, 2).substr(0, got.size()));
    ISocket* socket = nullptr;
    ASSERT_EQ(t.DetachSocket(&socket), FW_OK);
    EXPECT_EQ(t.Socket(), nullptr);
    if (!readAll) {
      EXPECT_EQ(socket, nullptr) << "the socket with bytes left is closed";
      continue;
    }
    ASSERT_NE(socket, nullptr);
    EXPECT_EQ(socket->IsOpen(), MW_OK);
    EXPECT_EQ(t.AttachSocket(socket, 0, -1, 0), FW_OK);
    EXPECT_EQ(t.Reset(), FW_OK);
  }
}

}  // namespace
