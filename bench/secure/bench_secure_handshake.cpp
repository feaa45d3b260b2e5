// TLS 1.0 against one GnuTLS server on 127.0.0.1 (a child process of this
// program), our protocol engine beside GnuTLS's client in this process with
// the same priority: the RSA-2048 handshake (3DES-SHA; from the connect to
// the end of the handshake) and a 10 MB response after a request with
// 3DES-SHA and with RC4-SHA (from the connect to the server's close). Each
// is reported as wall time and as this process's CPU time (the server's
// work is in its own process and counts for neither). Before the timings
// each pair is checked to negotiate the same suite and, for the bulk, to
// receive the same bytes. The server binds 127.0.0.1 itself, so the program
// needs no network namespace; certificates and the data are made here.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_hash.h"
#include "bench/bench_middleware.h"
#include "bench/secure/tls_yardstick.h"
#include "crypto/clComponent.h"
#include "tests/common/net/peer.h"
#include "tests/security/test_handshake.h"

namespace {

constexpr size_t kBulkBytes = 10u * 1000 * 1000;
constexpr uint32_t kTls10 = 0x4;  // the engine's PROTOVER for TLS 1.0

// The crypto component's entry, named so that it is linked in.
fwComponentEntry volatile g_cryptoEntry = &cl_ComponentEntry;

std::string Priority(const char* suite) {
  return std::string("NONE:+VERS-TLS1.0:") + suite + ":+RSA:+SHA1:+COMP-NULL:+SIGN-ALL:%COMPAT";
}

struct Suite {
  const char* name;        // as the benchmarks are named
  std::string priority;
  uint32_t number;         // the suite's number as our engine reports it
  const char* gnutlsName;  // the cipher's name as GnuTLS reports it
  std::unique_ptr<tlsbench::Server> server;
};
Suite g_suites[] = {{"3DES-SHA", Priority("+3DES-CBC"), 0x000A, "3DES-CBC", nullptr},
                    {"RC4-SHA", Priority("+ARCFOUR-128"), 0x0005, "ARCFOUR-128", nullptr}};
const std::string kRequest = "GET / HTTP/1.0\r\n\r\n";

void BM_OurHandshake(benchmark::State& state) {
  const Suite& s = g_suites[0];
  for (auto _ : state) {
    const hstest::Outcome o = hstest::RunEngine(s.server->port(), kTls10, "", 0, 30000);
    if (o.handshake != 0) {
      state.SkipWithError("our handshake failed");
      return;
    }
    state.SetIterationTime(o.handshakeSeconds);
  }
}

void BM_GnutlsHandshake(benchmark::State& state) {
  const Suite& s = g_suites[0];
  for (auto _ : state) {
    const tlsbench::ClientRun c = tlsbench::RunClient(s.server->port(), s.priority, "");
    if (!c.ok) {
      state.SkipWithError("GnuTLS's handshake failed");
      return;
    }
    state.SetIterationTime(c.handshakeSeconds);
  }
}

void BM_OurBulk(benchmark::State& state) {
  const Suite& s = g_suites[state.range(0)];
  const size_t expected = tlsbench::Server::Response(std::string(kBulkBytes, 'x')).size();
  for (auto _ : state) {
    const hstest::Outcome o = hstest::RunEngine(s.server->port(), kTls10, kRequest, 0, 120000);
    if (o.handshake != 0 || o.response.size() != expected) {
      state.SkipWithError("our transfer failed");
      return;
    }
    state.SetIterationTime(o.totalSeconds);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kBulkBytes));
  state.SetLabel(s.name);
}

void BM_GnutlsBulk(benchmark::State& state) {
  const Suite& s = g_suites[state.range(0)];
  const size_t expected = tlsbench::Server::Response(std::string(kBulkBytes, 'x')).size();
  for (auto _ : state) {
    const tlsbench::ClientRun c = tlsbench::RunClient(s.server->port(), s.priority, kRequest);
    if (!c.ok || c.response.size() != expected) {
      state.SkipWithError("GnuTLS's transfer failed");
      return;
    }
    state.SetIterationTime(c.totalSeconds);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kBulkBytes));
  state.SetLabel(s.name);
}

// Both clients negotiate the suite and bring the same bytes.
bool SameWork(const Suite& s) {
  const hstest::Outcome o = hstest::RunEngine(s.server->port(), kTls10, kRequest, 0, 120000);
  const tlsbench::ClientRun c = tlsbench::RunClient(s.server->port(), s.priority, kRequest);
  if (o.handshake != 0 || !c.ok) {
    std::fprintf(stderr, "bench_secure_handshake: %s: a handshake failed (ours %d, GnuTLS %s)\n", s.name,
                 o.handshake, c.ok ? "ok" : "failed");
    return false;
  }
  if (o.suite != s.number || c.cipher != s.gnutlsName) {
    std::fprintf(stderr, "bench_secure_handshake: %s: other suites (ours 0x%04x, GnuTLS %s)\n", s.name, o.suite,
                 c.cipher.c_str());
    return false;
  }
  if (o.response.size() < kBulkBytes || o.response != c.response) {
    std::fprintf(stderr, "bench_secure_handshake: %s: other bytes (ours %zu, GnuTLS %zu)\n", s.name,
                 o.response.size(), c.response.size());
    return false;
  }
  return true;
}

}  // namespace

// Wall time per handshake or transfer as measured around it; the CPU time
// column is this process's.
BENCHMARK(BM_OurHandshake)->Unit(benchmark::kMillisecond)->Iterations(30)->UseManualTime();
BENCHMARK(BM_GnutlsHandshake)->Unit(benchmark::kMillisecond)->Iterations(30)->UseManualTime();
BENCHMARK(BM_OurBulk)->ArgName("suite")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_GnutlsBulk)->ArgName("suite")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const hstest::Certs& certs = hstest::GetCerts();
  if (!certs.ok) {
    std::fprintf(stderr, "bench_secure_handshake: the certificates could not be made\n");
    return 1;
  }
  // The servers are forked before the engine starts its threads.
  const std::string body = peer::Bytes(kBulkBytes, 17);
  for (Suite& s : g_suites) {
    s.server = std::make_unique<tlsbench::Server>(certs.rsaCertPem, certs.rsaKeyPem, s.priority, body, 1800);
    if (!s.server->port()) {
      std::fprintf(stderr, "bench_secure_handshake: the GnuTLS server for %s did not start\n", s.name);
      return 1;
    }
  }
  if (!bench_StartMiddleware()) return 1;
  for (const Suite& s : g_suites)
    if (!SameWork(s)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench_StopMiddleware();
  for (Suite& s : g_suites) s.server.reset();
  return 0;
}
