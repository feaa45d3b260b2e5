#include "tests/security/loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace sptest {

int DialLoopback(int port, int limitSeconds) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  timeval limit{limitSeconds, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return s;
}

int64_t SendAll(int socket, const void* data, int64_t length) {
  const char* p = static_cast<const char*>(data);
  int64_t done = 0;
  while (done < length) {
    // One send may take just part of the data, so the loop goes on from p + done; MSG_NOSIGNAL
    // turns a closed peer into -1 instead of a SIGPIPE.
    const ssize_t n = send(socket, p + done, size_t(length - done), MSG_NOSIGNAL);
    if (n <= 0) return -1;
    done += n;
  }
  return done;
}

int64_t ReceiveSome(int socket, void* buffer, int64_t capacity) {
  return recv(socket, buffer, size_t(capacity), 0);
}

void CloseSocket(int socket) {
  if (socket >= 0) close(socket);
}

}  // namespace sptest
