// GnuTLS on both ends of the TLS benchmark's loopback connection: a server
// in a child process of its own, bound to 127.0.0.1 (so that it needs no
// network namespace), and a client in this process beside ours.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace tlsbench {

// A GnuTLS server on 127.0.0.1 with the certificate and key (PEM files) and
// the priority string: each connection gets the handshake and, when the
// client sends a request (any bytes), `body` after a short HTTP/1.0 head,
// then the close. The child ends when this object goes, when the program
// that made it ends, or after `limitSeconds`. port() is 0 when it did not
// come up.
class Server {
 public:
  Server(const std::string& certPem, const std::string& keyPem, const std::string& priority, const std::string& body,
         int limitSeconds);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  int port() const { return port_; }
  // What a client receives after its request: the head and the body.
  static std::string Response(const std::string& body);

 private:
  pid_t child_ = -1;
  int port_ = 0;
};

// One connection of the GnuTLS client to 127.0.0.1:port with the priority
// string (the server's certificate is not checked, as by our side here).
struct ClientRun {
  bool ok = false;
  double handshakeSeconds = 0;  // from the connect to the end of the handshake
  double totalSeconds = 0;      // to the server's close
  std::string cipher;           // the negotiated cipher's name
  std::string response;         // what came after the request
};
// The handshake, then (when `request` is not empty) the request and
// everything until the server closes.
ClientRun RunClient(int port, const std::string& priority, const std::string& request);

}  // namespace tlsbench
