// Plain POSIX peers and probes for the Winsock tests. This unit uses the BSD
// socket API directly, which cannot share a translation unit with winsock.h.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace wstest {

// A TCP server on 127.0.0.1 in a thread of its own: accepts one client,
// echoes what it receives until the client shuts down its sending side, then
// closes. Every wait is bounded, so a broken client cannot hang the test.
class PosixEchoServer {
 public:
  bool Start(uint16_t* port) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return false;
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
      return false;
    *port = ntohs(sa.sin_port);
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  // Bytes echoed; waits for the server thread.
  long Finish() {
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
    return echoed_;
  }

 private:
  bool WaitFor(int fd, short events) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, 5000) == 1;
  }
  void Run() {
    if (!WaitFor(listener_, POLLIN)) return;
    int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    char buf[4096];
    for (;;) {
      if (!WaitFor(client, POLLIN)) break;
      ssize_t n = recv(client, buf, sizeof buf, 0);
      if (n <= 0) break;
      ssize_t off = 0;
      while (off < n) {
        ssize_t w = send(client, buf + off, static_cast<size_t>(n - off), MSG_NOSIGNAL);
        if (w <= 0) break;
        off += w;
      }
      echoed_ += off;
    }
    close(client);
  }

  int listener_ = -1;
  long echoed_ = 0;
  std::thread thread_;
};

PosixEchoServer* StartPosixEchoServer(uint16_t* port) {
  auto* server = new PosixEchoServer;
  if (!server->Start(port)) {
    server->Finish();
    delete server;
    return nullptr;
  }
  return server;
}

long FinishPosixEchoServer(PosixEchoServer* server) {
  long n = server->Finish();
  delete server;
  return n;
}

// The system's own view of a socket option: -1 when it cannot be read,
// -2 for a name this probe does not know.
int LinuxSocketOption(int fd, const std::string& name) {
  int level = SOL_SOCKET, opt;
  if (name == "SO_REUSEADDR") opt = SO_REUSEADDR;
  else if (name == "SO_KEEPALIVE") opt = SO_KEEPALIVE;
  else if (name == "SO_RCVBUF") opt = SO_RCVBUF;
  else if (name == "TCP_NODELAY") level = IPPROTO_TCP, opt = TCP_NODELAY;
  else if (name == "SO_LINGER.on" || name == "SO_LINGER.seconds") {
    struct linger l;
    socklen_t len = sizeof l;
    if (getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &len) != 0) return -1;
    return name == "SO_LINGER.on" ? l.l_onoff : l.l_linger;
  } else if (name == "O_NONBLOCK") {
    int fl = fcntl(fd, F_GETFL);
    return fl < 0 ? -1 : (fl & O_NONBLOCK) ? 1 : 0;
  } else if (name == "FD_CLOEXEC") {
    int fl = fcntl(fd, F_GETFD);
    return fl < 0 ? -1 : (fl & FD_CLOEXEC) ? 1 : 0;
  } else {
    return -2;
  }
  int v = 0;
  socklen_t len = sizeof v;
  if (getsockopt(fd, level, opt, &v, &len) != 0) return -1;
  return v;
}

}  // namespace wstest
