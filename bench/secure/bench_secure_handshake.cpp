// TLS 1.0 against gnutls-serv on loopback, beside gnutls-cli against the
// same server in the same run: the latency of an RSA-2048 handshake (3DES-
// SHA; connect to the end of the handshake; gnutls-cli's time includes
// starting its process, so the ratio flatters it slightly less than it
// seems), and the bulk rate of a 4 MB response with 3DES-SHA and RC4-SHA.
// It prints each pair and the ratio of our time to gnutls-cli's (goal:
// at most 1.5). gnutls-cli, an interactive client, often stalls part way
// through a large response from gnutls-serv; its rate is then taken over
// the bytes it printed until its last one, and the program says so.
//
// gnutls-serv listens on every address: the program runs it in a network
// namespace of its own (made by tests/net/peer.cpp at start; run as root),
// and says so and ends when it cannot. Certificates and the data file are
// made here; it needs no environment.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_middleware.h"
#include "crypto/clComponent.h"
#include "tests/crypto_pk/pk_test_util.h"
#include "tests/net/peer.h"
#include "tests/security/test_handshake.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kBulkBytes = 4u * 1000 * 1000;
constexpr int kHandshakes = 30;
constexpr int kBulkRuns = 2;

// The crypto component's entry, named so that it is linked in.
fwComponentEntry volatile g_cryptoEntry = &cl_ComponentEntry;

std::string Priority(const std::string& parts) {
  return "--priority=NONE:+VERS-TLS1.0:" + parts + ":+COMP-NULL:+SIGN-ALL:%COMPAT";
}

// gnutls-cli against the port: writes the request (none: stdin closes at
// once, the client ends after its handshake) and reads its output until
// it ends. The seconds it took and the bytes it printed.
struct CliRun {
  double seconds = 0;
  size_t bytes = 0;
  bool ok = false;
};
CliRun RunCli(int port, const std::string& priority, const std::string& request) {
  CliRun run;
  int in[2], out[2];
  if (pipe(in) != 0) return run;
  if (pipe(out) != 0) return run;
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 2);
    close(in[1]);
    close(out[0]);
    const std::string p = std::to_string(port);
    execl("/usr/bin/timeout", "timeout", "60", "/usr/bin/gnutls-cli", "--insecure", "-p", p.c_str(),
          priority.c_str(), "127.0.0.1", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (!request.empty()) {
    if (write(in[1], request.data(), request.size()) < 0) {
      // The client reads nothing more; its output says what came.
    }
  } else {
    close(in[1]);
    in[1] = -1;
  }
  // gnutls-cli does not always end when the server has sent everything
  // (nor always take all of a large response): its time is that of the
  // last byte it printed, and it is stopped after two seconds of silence.
  static char buffer[65536];
  auto last = Clock::now();
  bool ended = false;
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) break;
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) {
      ended = true;
      break;
    }
    run.bytes += size_t(n);
    last = Clock::now();
  }
  if (!ended) kill(pid, SIGTERM);
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.seconds = std::chrono::duration<double>((ended ? Clock::now() : last) - start).count();
  run.ok = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Report(const char* what, double ours, double theirs, const char* unit) {
  std::printf("%-28s corvane %9.2f %s   gnutls-cli %9.2f %s", what, ours, unit, theirs, unit);
  if (ours > 0 && theirs > 0) std::printf("   time ratio %.2f", ours / theirs);
  std::printf("\n");
}

}  // namespace

int main() {
  if (!peer::Isolated()) {
    std::fprintf(stderr, "bench_secure_handshake: no network namespace of its own (run as root)\n");
    return 1;
  }
  if (!bench_StartMiddleware()) return 1;
  const hstest::Certs& certs = hstest::GetCerts();
  if (!certs.ok) {
    std::fprintf(stderr, "bench_secure_handshake: the certificates could not be made\n");
    return 1;
  }
  pktest::TempDir dir;
  const std::string data = dir.File("bulk.bin");
  {
    std::ofstream f(data, std::ios::binary);
    const std::string bytes = peer::Bytes(kBulkBytes, 17);
    f.write(bytes.data(), std::streamsize(bytes.size()));
  }
  const std::string request = "GET / HTTP/1.0\r\n\r\n";

  // Handshake latency, RSA-2048, 3DES-SHA: the two clients in turns.
  {
    const std::string priority = Priority("+3DES-CBC:+RSA:+SHA1");
    peer::TlsServer server(certs.rsaCertPem, certs.rsaKeyPem, {priority}, 600);
    if (!server.port()) {
      std::fprintf(stderr, "bench_secure_handshake: gnutls-serv did not start\n");
      return 1;
    }
    std::vector<double> ours, theirs;
    for (int i = 0; i < kHandshakes; ++i) {
      const hstest::Outcome o = hstest::RunEngine(server.port(), 0x4, "", 0, 30000);
      if (o.handshake != 0) {
        std::fprintf(stderr, "bench_secure_handshake: our handshake failed (%d)\n", o.handshake);
        return 1;
      }
      ours.push_back(o.handshakeSeconds * 1000);
      const CliRun c = RunCli(server.port(), priority, "");
      if (c.ok) theirs.push_back(c.seconds * 1000);
    }
    Report("RSA-2048 handshake (median)", Median(ours), Median(theirs), "ms");
  }

  // Bulk: a 4 MB response per suite.
  const struct {
    const char* name;
    std::string priority;
  } suites[] = {{"bulk 3DES-SHA", Priority("+3DES-CBC:+RSA:+SHA1")}, {"bulk RC4-SHA", Priority("+ARCFOUR-128:+RSA:+SHA1")}};
  for (const auto& s : suites) {
    peer::TlsServer server(certs.rsaCertPem, certs.rsaKeyPem, {s.priority, "--httpdata=" + data}, 600);
    if (!server.port()) {
      std::fprintf(stderr, "bench_secure_handshake: gnutls-serv did not start\n");
      return 1;
    }
    double ourBytes = 0, ourSeconds = 0, theirBytes = 0, theirSeconds = 0;
    int cliShort = 0;
    for (int i = 0; i < kBulkRuns; ++i) {
      const hstest::Outcome o = hstest::RunEngine(server.port(), 0x4, request, 0, 120000);
      if (o.handshake != 0 || o.response.size() < kBulkBytes) {
        std::fprintf(stderr, "bench_secure_handshake: %s: our transfer failed (%d, %zu bytes)\n", s.name, o.handshake,
                     o.response.size());
        return 1;
      }
      ourBytes += double(o.response.size());
      ourSeconds += o.totalSeconds;
      const CliRun c = RunCli(server.port(), s.priority, request);
      theirBytes += double(c.bytes);
      theirSeconds += c.seconds;
      if (c.bytes < kBulkBytes) ++cliShort;
    }
    const double ourRate = ourSeconds > 0 ? ourBytes / ourSeconds / 1e6 : 0;
    const double theirRate = theirSeconds > 0 ? theirBytes / theirSeconds / 1e6 : 0;
    std::printf("%-28s corvane %9.2f MB/s   gnutls-cli %9.2f MB/s", s.name, ourRate, theirRate);
    if (ourRate > 0 && theirRate > 0) std::printf("   time ratio %.2f", theirRate / ourRate);
    if (cliShort) std::printf("   (gnutls-cli stalled before the end in %d of %d runs: its rate is over what it took)", cliShort, kBulkRuns);
    std::printf("\n");
  }
  bench_StopMiddleware();
  return 0;
}
