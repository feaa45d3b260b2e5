// The SSL 3.0 / TLS 1.0 handshake tests' pieces: certificates made by
// openssl once per test program, a lower I/O over a non-blocking loopback
// socket, and one run of a protocol engine against a server on loopback
// (handshake, one request, the answer until the server closes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "security/spEngine.h"
#include "tests/common/support/hex.h"

namespace hstest {

// PEM keys and DER certificates (as hex for the scripted peer, and as PEM
// files for gnutls-serv).
struct Certs {
  bool ok = false;
  std::string folder;       // the PEM files live here for the whole run
  std::string rsaDer;       // self-signed, RSA 2048, CN 127.0.0.1
  std::string rsaKey;       // PEM
  std::string rsa512Der;    // self-signed, RSA 512
  std::string rsa512Key;
  std::string dsaDer;       // DSA 1024 key, signed by the RSA CA below
  std::string dsaKey;
  std::string caDer;        // the RSA CA of the DSA certificate
  std::string ecDer;        // an EC key: no key type the client takes
  std::string ecKey;
  std::string temp512Key;   // temporary RSA keys of 512 and 1024 bits
  std::string temp1024Key;
  // File paths for gnutls-serv.
  std::string rsaCertPem, rsaKeyPem, dsaChainPem, dsaKeyPem, dhParamsPem;
};
const Certs& GetCerts();

// Lower-case hex of bytes.
inline std::string Hex(std::string_view bytes) { return testbytes::ToHex(bytes); }
using testbytes::FromHex;
// A text as the inside of a JSON string (its line ends escaped).
std::string JsonText(const std::string& text);

// What one run brought.
struct Outcome {
  int32_t handshake = -1;  // the engine's status at the end of the handshake
  double handshakeSeconds = 0;  // from the connect to the end of the handshake
  double totalSeconds = 0;      // to the end of the response
  std::string response;    // the application data read after it
  int32_t readEnd = -1;    // the status that ended reading
  // What the handshake negotiated: the suite's number and the key refresh
  // interval (WTLS).
  uint32_t suite = 0;
  uint32_t refreshInterval = 0;
};

// Runs an engine for PROTOVER `protover` against 127.0.0.1:port: the
// handshake (at most `limitMs`), then when it completed the request (when
// there is one) and everything the server answers until it closes. `available` (when not
// zero) replaces the context's available-algorithms mask before the first
// step.
Outcome RunEngine(int port, uint32_t protover, const std::string& request, uint32_t available = 0,
                  int limitMs = 15000);
// The same with the request in several records: each piece is written by
// one call (one record), all before the answer is read.
Outcome RunEngine(int port, uint32_t protover, const std::vector<std::string>& records, uint32_t available = 0,
                  int limitMs = 15000);

}  // namespace hstest
