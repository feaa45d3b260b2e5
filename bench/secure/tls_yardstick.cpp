/*
 * Gives the TLS benchmarks both GnuTLS ends: a server in a forked child process, and a client that
 * runs in the caller's process and times itself. The server's constructor binds and listens before
 * it forks, so the parent knows the port at once. The child then answers one connection after
 * another with the same prebuilt response until it is killed or its alarm expires. The client
 * makes one connection per call and reads until the server closes.
 */
#include "bench/secure/tls_yardstick.h"

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace tlsbench {

namespace {

using Clock = std::chrono::steady_clock;

// Advances by what GnuTLS accepted, so a short send is continued. After an interrupted send the
// same pointer and size must be passed again, which the continue does. A response of 10000045
// bytes goes out as 610 pieces of 16384 and one of 5805 if each is taken whole.
bool SendAll(gnutls_session_t session, const char* data, size_t size) {
  while (size > 0) {
    const size_t piece = size < 16384 ? size : 16384;
    const ssize_t n = gnutls_record_send(session, data, piece);
    if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// The child's accept loop; never returns.
[[noreturn]] void Serve(int listener, const std::string& certPem, const std::string& keyPem,
                        const std::string& priority, const std::string& response) {
  gnutls_global_init();
  gnutls_certificate_credentials_t credentials;
  gnutls_certificate_allocate_credentials(&credentials);
  if (gnutls_certificate_set_x509_key_file(credentials, certPem.c_str(), keyPem.c_str(), GNUTLS_X509_FMT_PEM) < 0)
    _exit(2);
  gnutls_priority_t priorities;
  if (gnutls_priority_init(&priorities, priority.c_str(), nullptr) < 0) _exit(2);
  for (;;) {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    gnutls_session_t session;
    gnutls_init(&session, GNUTLS_SERVER);
    gnutls_priority_set(session, priorities);
    gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials);
    gnutls_transport_set_int(session, fd);
    int r;
    do r = gnutls_handshake(session);
    while (r < 0 && !gnutls_error_is_fatal(r));
    // A failed handshake costs only this connection; the loop goes on to the next client.
    if (r == 0) {
      char request[4096];
      ssize_t n;
      do n = gnutls_record_recv(session, request, sizeof request);
      while (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED);
      // A client that closes without a request gets no response. GNUTLS_SHUT_WR sends the close
      // alert without waiting for the client's.
      if (n > 0 && SendAll(session, response.data(), response.size())) gnutls_bye(session, GNUTLS_SHUT_WR);
    }
    gnutls_deinit(session);
    close(fd);
  }
}

}  // namespace

// Callers also use this for the expected size: a body of 10000000 bytes gets a 45-byte head.
std::string Server::Response(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

Server::Server(const std::string& certPem, const std::string& keyPem, const std::string& priority,
               const std::string& body, int limitSeconds) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return;
  // The port stays 0, so the kernel picks a free one and getsockname writes it back into a.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    close(listener);
    return;
  }
  const std::string response = Response(body);
  const pid_t parent = getpid();
  // Already listening, so a client may connect before the child reaches accept; the connection
  // waits in the backlog.
  child_ = fork();
  if (child_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before prctl took effect, and then no signal would come.
    if (getppid() != parent) _exit(0);
    alarm(unsigned(limitSeconds));
    Serve(listener, certPem, keyPem, priority, response);
  }
  close(listener);
  if (child_ > 0) port_ = ntohs(a.sin_port);
}

Server::~Server() {
  if (child_ <= 0) return;
  kill(child_, SIGKILL);
  int status = 0;
  // Reaps the killed child, which would otherwise stay a zombie.
  waitpid(child_, &status, 0);
}

ClientRun RunClient(int port, const std::string& priority, const std::string& request) {
  ClientRun run;
  gnutls_global_init();
  gnutls_certificate_credentials_t credentials;
  gnutls_certificate_allocate_credentials(&credentials);
  gnutls_session_t session;
  gnutls_init(&session, GNUTLS_CLIENT);
  // Starts after the global and credential setup, so both times cover the connect but not that
  // setup.
  const auto start = Clock::now();
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            gnutls_priority_set_direct(session, priority.c_str(), nullptr) == 0 &&
            gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials) == 0;
  if (ok) {
    gnutls_transport_set_int(session, fd);
    int r;
    do r = gnutls_handshake(session);
    while (r < 0 && !gnutls_error_is_fatal(r));
    ok = r == 0;
  }
  run.handshakeSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (ok) {
    if (const char* name = gnutls_cipher_get_name(gnutls_cipher_get(session))) run.cipher = name;
    if (!request.empty()) {
      ok = SendAll(session, request.data(), request.size());
      char buffer[4096];
      while (ok) {
        const ssize_t n = gnutls_record_recv(session, buffer, sizeof buffer);
        if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) continue;
        // Either kind of close ends the response without an error, so the caller has to compare
        // its length.
        if (n == 0 || n == GNUTLS_E_PREMATURE_TERMINATION) break;
        if (n < 0) ok = false;
        else run.response.append(buffer, size_t(n));
      }
    }
  }
  run.totalSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.ok = ok;
  gnutls_deinit(session);
  if (fd >= 0) close(fd);
  gnutls_certificate_free_credentials(credentials);
  return run;
}

}  // namespace tlsbench
