// The plain socket client of the body receiver tests' Python peer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace body {

// Returns the raw reply, status line and headers included; it is empty when connecting or sending
// fails.
std::string FetchResponse(int port, const std::string& name, int timeoutMs) {
  std::string out;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return out;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return out;
  }
  const std::string request = "GET /" + name + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // Without MSG_NOSIGNAL a closed peer would raise SIGPIPE and end the process.
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
    close(fd);
    return out;
  }
  char buffer[16384];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The timeout restarts with each wait, so it bounds silence, not the whole fetch; a peer that
    // keeps the connection open ends here, with the bytes so far kept.
    if (poll(&p, 1, timeoutMs) <= 0) break;
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    out.append(buffer, size_t(got));
  }
  close(fd);
  return out;
}

}  // namespace body
