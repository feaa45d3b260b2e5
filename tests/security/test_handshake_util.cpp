// The handshake tests' pieces (see test_handshake.h).
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "framework/ids/fwResultCodes.h"
#include "framework/ids/spResultCodes.h"
#include "security/spCipherSuite.h"
#include "security/spHandshakeContext.h"
#include "tests/crypto/pk/pk_test_util.h"
#include "tests/security/loopback_socket.h"
#include "tests/security/test_handshake.h"

namespace hstest {

namespace {

// Built from the iterator range, so the zero bytes of DER files are kept.
std::string ReadAll(const std::string& path) {
  const pktest::Bytes b = pktest::ReadFile(path);
  return std::string(b.begin(), b.end());
}

// The lower side over a non-blocking socket: "would block" when nothing
// waits, 0 bytes once the server closed.
class SocketIo final : public spLowerIo {
 public:
  // The descriptor is borrowed; RunEngine opens and closes it.
  explicit SocketIo(int fd) : m_fd(fd) {}
  fwResult ReadLower(uint8_t* buffer, int32_t capacity, int32_t* received) override {
    *received = 0;
    const ssize_t n = recv(m_fd, buffer, size_t(capacity), 0);
    // Only an empty socket counts as "would block"; other errors end the connection attempt. The
    // casts give both arms of the conditional one type.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? fwResult(SP_WOULD_BLOCK) : fwResult(NW_FAIL);
    *received = int32_t(n);
    return NW_OK;
  }
  fwResult WriteLower(const uint8_t* data, int32_t length, int32_t* sent) override {
    *sent = 0;
    // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE and
    // end the test process. A short send is a success, with the count in sent.
    const ssize_t n = send(m_fd, data, size_t(length), MSG_NOSIGNAL);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? fwResult(SP_WOULD_BLOCK) : fwResult(NW_FAIL);
    *sent = int32_t(n);
    return NW_OK;
  }
  fwResult RequestClose() override { return NW_OK; }

 private:
  int m_fd;
};

// The result of poll is ignored on purpose: after data, a timeout or a signal alike, the caller
// tries again and checks its deadline.
void WaitReadable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  poll(&p, 1, ms);
}

}  // namespace

// Escapes newlines only, enough for PEM text; a quote or backslash would pass through unchanged
// and break the JSON string.
std::string JsonText(const std::string& text) {
  std::string out;
  for (char ch : text) out += ch == '\n' ? std::string("\\n") : std::string(1, ch);
  return out;
}

// Makes the keys and certificates on the first call and returns the same object afterwards. made
// is set before the work, so a failed setup is not repeated: later callers see ok as false too.
const Certs& GetCerts() {
  static Certs certs;
  static bool made = false;
  if (made) return certs;
  made = true;
  // Static because certs keeps paths into this folder after the function returns.
  static pktest::TempDir dir;
  const auto f = [](const std::string& name) { return dir.File(name); };
  int status = 0;
  bool ok = true;
  // One failing command clears ok for good, yet the remaining ones still run.
  const auto run = [&](const std::string& cmd) {
    pktest::Run(cmd, &status);
    ok = ok && status == 0;
  };
  // An address is named by an iPAddress entry, never by the common name.
  const std::string loopback = " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1";
  run("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -sha1 -keyout " + f("rsa.key") + " -out " + f("rsa.pem") +
      loopback);
  run("openssl genrsa -out " + f("rsa512.key") + " 512");
  run("openssl req -x509 -new -key " + f("rsa512.key") + " -days 30 -sha1 -out " + f("rsa512.pem") + loopback);
  run("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -sha1 -keyout " + f("ca.key") + " -out " + f("ca.pem") +
      " -subj /CN=Handshake-CA");
  // The order matters from here to the chain file: parameters, key, request, then the CA's
  // signature, which needs ca.key and ca.pem from above.
  run("openssl dsaparam -out " + f("dsa.param") + " 1024");
  run("openssl gendsa -out " + f("dsa.key") + " " + f("dsa.param"));
  run("openssl req -new -key " + f("dsa.key") + " -out " + f("dsa.csr") + " -subj /CN=127.0.0.1");
  run("openssl x509 -req -in " + f("dsa.csr") + " -CA " + f("ca.pem") + " -CAkey " + f("ca.key") +
      " -CAcreateserial -days 30 -sha1 -out " + f("dsa.pem"));
  // The server's own certificate comes first and its issuer second, the order a TLS certificate
  // list requires.
  run("cat " + f("dsa.pem") + " " + f("ca.pem") + " > " + f("dsachain.pem"));
  run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30 -sha1 -keyout " + f("ec.key") +
      " -out " + f("ec.pem") + " -subj /CN=127.0.0.1");
  run("openssl genrsa -out " + f("temp512.key") + " 512");
  run("openssl genrsa -out " + f("temp1024.key") + " 1024");
  // The 2048-bit group of RFC 3526 in the PKCS #3 form gnutls-serv reads
  // (openssl's quick -dsaparam output is X9.42, which it does not).
  run("/usr/bin/python3 " CORVANE_SOURCE_DIR "/tests/security/handshake_peer.py --dhparams " + f("dh.pem"));
  for (const char* name : {"rsa", "rsa512", "ca", "dsa", "ec"})
    run(std::string("openssl x509 -in ") + f(std::string(name) + ".pem") + " -outform DER -out " +
        f(std::string(name) + ".der"));
  certs.folder = dir.path();
  // The Der fields hold the binary certificates and the Key fields the PEM text, while the Pem
  // fields further down hold file paths.
  certs.rsaDer = ReadAll(f("rsa.der"));
  certs.rsaKey = ReadAll(f("rsa.key"));
  certs.rsa512Der = ReadAll(f("rsa512.der"));
  certs.rsa512Key = ReadAll(f("rsa512.key"));
  certs.dsaDer = ReadAll(f("dsa.der"));
  certs.dsaKey = ReadAll(f("dsa.key"));
  certs.caDer = ReadAll(f("ca.der"));
  certs.ecDer = ReadAll(f("ec.der"));
  certs.ecKey = ReadAll(f("ec.key"));
  certs.temp512Key = ReadAll(f("temp512.key"));
  certs.temp1024Key = ReadAll(f("temp1024.key"));
  certs.rsaCertPem = f("rsa.pem");
  certs.rsaKeyPem = f("rsa.key");
  certs.dsaChainPem = f("dsachain.pem");
  certs.dsaKeyPem = f("dsa.key");
  certs.dhParamsPem = f("dh.pem");
  certs.ok = ok && !certs.rsaDer.empty() && !certs.dsaDer.empty() && !certs.ecDer.empty();
  return certs;
}

// An empty request becomes an empty list, not a list with one empty record, so the other overload
// stops after the handshake.
Outcome RunEngine(int port, uint32_t protover, const std::string& request, uint32_t available, int limitMs) {
  return RunEngine(port, protover, request.empty() ? std::vector<std::string>() : std::vector<std::string>{request},
                   available, limitMs);
}

// Connects, drives the handshake, then writes the records and collects the answer. Both phases
// share one deadline of limitMs. If the connection or the engine cannot be made, the Outcome keeps
// its defaults.
Outcome RunEngine(int port, uint32_t protover, const std::vector<std::string>& records, uint32_t available,
                  int limitMs) {
  Outcome o;
  const auto start = std::chrono::steady_clock::now();
  const int fd = sptest::DialLoopback(port);
  if (fd < 0) return o;
  // SocketIo relies on EAGAIN; on a blocking socket recv could hold the test beyond its deadline.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  SocketIo io(fd);
  spEngine* engine = sp_CreateEngine(protover, nullptr, &io);
  if (!engine) {
    close(fd);
    return o;
  }
  // Zero keeps the algorithms the engine was created with.
  if (available) engine->Context()->availableAlgorithms = available;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  int32_t r = SP_ENGINE_FAILED;
  while (std::chrono::steady_clock::now() < deadline) {
    int32_t count = 0;
    r = engine->Handshake(&count);
    if (r == SP_ENGINE_OK) break;
    if (r == SP_ENGINE_WANT_MORE || r == SP_ENGINE_WANT_READ) {
      // Waits at most 50 ms at a time, so the deadline is checked again even if the server stays
      // silent.
      WaitReadable(fd, 50);
      continue;
    }
    // The server's flight is in: the client writes next.
    if (r == SP_HS_CLIENT_TURN || r == SP_HS_SEND_MORE) continue;
    break;
  }
  // After a timeout this is the last waiting code, not a failure code.
  o.handshake = r;
  o.handshakeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Filled in after a failed handshake too; suite 0 means none was chosen.
  if (const spHandshakeContext* c = engine->Context()) {
    o.suite = c->cipherSuite ? c->cipherSuite->number : 0;
    o.refreshInterval = c->keyRefreshInterval;
  }
  if (r == SP_ENGINE_OK && !records.empty()) {
    for (const std::string& record : records) {
      int32_t written = 0;
      int32_t s = engine->WriteApplicationData(reinterpret_cast<const uint8_t*>(record.data()),
                                               int32_t(record.size()), &written);
      // A record the socket did not take yet goes out before the next.
      while (s == SP_ENGINE_WRITE && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 50);
        s = engine->FlushPendingSend(&written);
      }
    }
    uint8_t buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
      int32_t got = 0;
      const int32_t s = engine->ReadApplicationData(buffer, sizeof buffer, &got);
      if (s == SP_ENGINE_OK && got > 0) {
        o.response.append(reinterpret_cast<const char*>(buffer), size_t(got));
        continue;
      }
      // Success with 0 bytes is treated like a wait. Any other code ends the reading and is kept
      // in readEnd, which stays untouched when the deadline ends the loop.
      if (s == SP_ENGINE_WANT_READ || s == SP_ENGINE_WANT_MORE || s == SP_ENGINE_OK) {
        WaitReadable(fd, 50);
        continue;
      }
      o.readEnd = s;
      break;
    }
  }
  o.totalSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The engine was given a pointer to io, which uses the descriptor, so it is deleted before the
  // descriptor is closed.
  delete engine;
  close(fd);
  return o;
}

}  // namespace hstest
