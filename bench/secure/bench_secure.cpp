// A 50 MB file from nginx on 127.0.0.1 read with a plain HTTP/1.0 GET, once
// straight from the socket (the anchor: what loopback and nginx give) and
// once through the HTTPS handler in pass-through: the request goes down
// through its send entry and the body comes up through its receive entry,
// both forwarded through the handler's copy of the lower table to the same
// socket calls. After the runs it prints the pass-through throughput as a
// ratio of the plain one; pass-through is meant to cost nothing that shows
// beside the transfer itself. The same program measures the record layer's
// seal and open of 16 KiB records beside the bare ciphers and HMAC
// (bench_secure_records.cpp).
//
// It needs no environment: nginx and the file are made in temporary
// folders here.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "framework/ids/fwResultCodes.h"
#include "security/spHttpsHandler.h"
#include "tests/common/net/peer.h"
#include "tests/security/loopback_socket.h"

namespace {

constexpr size_t kFileBytes = 50u * 1000 * 1000;
constexpr int32_t kBuffer = 65536;
const char kPath[] = "/big.bin";

std::unique_ptr<peer::NginxServer> g_server;
const std::string kRequest = std::string("GET ") + kPath + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";

struct Rate {
  double bytes = 0;
  double seconds = 0;
  double MBps() const { return seconds > 0 ? bytes / seconds / 1e6 : 0; }
};
Rate g_plain, g_pass;
using Clock = std::chrono::steady_clock;

// The lower table of the handler: send and receive on the socket held in
// the context word.
fwResult LowerSend(uintptr_t context, uintptr_t data, uintptr_t length, uintptr_t sent, uintptr_t) {
  const int64_t n = sptest::SendAll(int(context), reinterpret_cast<const void*>(data), int64_t(length));
  if (sent) *reinterpret_cast<int32_t*>(sent) = n > 0 ? int32_t(n) : 0;
  return n >= 0 ? NW_OK : NW_FAIL;
}
fwResult LowerReceive(uintptr_t context, uintptr_t buffer, uintptr_t capacity, uintptr_t received, uintptr_t) {
  const int64_t n = sptest::ReceiveSome(int(context), reinterpret_cast<void*>(buffer), int64_t(capacity));
  if (received) *reinterpret_cast<int32_t*>(received) = n > 0 ? int32_t(n) : 0;
  return n >= 0 ? NW_OK : NW_FAIL;
}
fwResult LowerOther(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return NW_OK; }

// Body bytes of one GET (after the head), or 0 on failure.
template <class Send, class Receive>
uint64_t Get(Send send, Receive receive) {
  if (!send(kRequest.data(), int32_t(kRequest.size()))) return 0;
  static char buffer[kBuffer];
  uint64_t total = 0;
  std::string head;
  bool inBody = false;
  for (;;) {
    const int32_t n = receive(buffer, kBuffer);
    if (n <= 0) break;
    if (inBody) {
      total += uint64_t(n);
      continue;
    }
    head.append(buffer, size_t(n));
    const size_t end = head.find("\r\n\r\n");
    if (end != std::string::npos) {
      inBody = true;
      total += head.size() - end - 4;
    }
  }
  return total;
}

// The plain GET straight from a socket.
uint64_t PlainGet() {
  const int s = sptest::DialLoopback(g_server->port(), 60);
  const uint64_t bytes = Get([s](const char* d, int32_t n) { return sptest::SendAll(s, d, n) == n; },
                             [s](char* b, int32_t n) { return int32_t(sptest::ReceiveSome(s, b, n)); });
  sptest::CloseSocket(s);
  return bytes;
}

// The same GET through a new HTTPS handler in pass-through over the socket.
uint64_t PassThroughGet() {
  const int s = sptest::DialLoopback(g_server->port(), 60);
  nwPluginTable lower{};
  lower.version = NW_PLUGIN_TABLE_VERSION;
  for (auto& fn : lower.layer.group2) fn = &LowerOther;
  lower.layer.group2[1] = &LowerSend;
  lower.layer.group2[3] = &LowerReceive;
  lower.layer.context2 = uintptr_t(s);
  auto* handler = new spHttpsHandler();
  handler->AddRef();
  handler->SetNotifyTable(&lower);
  nwPluginTable f{};
  handler->GetFunctionTable(&f);
  f.layer.group2[11](f.layer.context2, 64, 0, 0, 0);  // pass-through on
  const uint64_t bytes = Get(
      [&f](const char* d, int32_t n) {
        int32_t sent = 0;
        return fw_Succeeded(f.layer.group2[1](f.layer.context2, uintptr_t(d), uintptr_t(n), uintptr_t(&sent), 0)) &&
               sent == n;
      },
      [&f](char* b, int32_t n) {
        int32_t got = 0;
        if (fw_Failed(f.layer.group2[3](f.layer.context2, uintptr_t(b), uintptr_t(n), uintptr_t(&got), 0))) return -1;
        return got;
      });
  handler->Release();
  sptest::CloseSocket(s);
  return bytes;
}

void Measure(benchmark::State& state, Rate* rate, uint64_t (*transfer)()) {
  for (auto _ : state) {
    const auto start = Clock::now();
    const uint64_t bytes = transfer();
    if (bytes != kFileBytes) {
      state.SkipWithError("the transfer did not bring the file");
      return;
    }
    rate->seconds += std::chrono::duration<double>(Clock::now() - start).count();
    rate->bytes += double(bytes);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kFileBytes));
}

void BM_PlainHttpGet(benchmark::State& state) { Measure(state, &g_plain, &PlainGet); }
void BM_PassThroughHttpGet(benchmark::State& state) { Measure(state, &g_pass, &PassThroughGet); }

// Interleaved so that both see the same machine.
BENCHMARK(BM_PlainHttpGet)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PassThroughHttpGet)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PlainHttpGet)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PassThroughHttpGet)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

// The record layer's seal and open beside the bare crypto
// (bench_secure_records.cpp).
void sp_PrintRecordRates();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  g_server = std::make_unique<peer::NginxServer>(
      "    access_log off;\n",
      std::vector<std::pair<std::string, std::string>>{{std::string("www") + kPath, peer::Bytes(kFileBytes, 51)}}, 1800);
  if (!g_server->port()) {
    std::fprintf(stderr, "bench_secure: nginx did not start\n");
    return 1;
  }
  // One transfer first, so that neither way pays for nginx reading the
  // file into the page cache.
  if (PlainGet() != kFileBytes) {
    std::fprintf(stderr, "bench_secure: the first transfer did not bring the file\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("plain %.1f MB/s, pass-through %.1f MB/s\n", g_plain.MBps(), g_pass.MBps());
  if (g_plain.MBps() > 0) std::printf("pass-through / plain: %.3f\n", g_pass.MBps() / g_plain.MBps());
  sp_PrintRecordRates();
  g_server.reset();
  return 0;
}
