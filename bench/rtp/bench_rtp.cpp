// RTP reception on 127.0.0.1: the streaming client's RTP session beside
// oRTP's session, both fed the same datagrams by this process in the same
// run. Each iteration sends a burst of 64 packets (172 bytes: the header and
// 160 bytes of G.711 payload, 20 ms each) to the receiver's port and waits
// until the receiver has listed all of them: ours through the engine's
// sockets, its poll thread and the host's queue into the track's packet
// list, oRTP through a poll on its socket and its receive call into its
// queue. Both then drop what they listed (the packet list's flush, oRTP's
// queue flush), so every burst meets an empty list. In the reordered runs
// every burst arrives in a fixed shuffle (pairs swapped, every eighth packet
// late by five places), the same for both.
//
// Before the timings it prints the resident memory that 100,000 packets
// nobody collects leave behind on each side (the packet list keeps at most
// NW_RTP_MAX_LISTED of them; oRTP keeps what its queue limit lets it).
//
// Both sides are checked to list the same sequence numbers in the same
// order before anything is timed. It needs no environment: the device root
// is a temporary folder made here.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "bench/bench_memory.h"
#include "framework/fwResult.h"
#include "network/http/nwNetworkContext.h"
#include "network/rtsp/nwRtpPacket.h"
#include "network/rtsp/nwRtpSession.h"
#include "tests/common/net/engine.h"
#include "tests/common/net/peer.h"
// After ours: oRTP defines RTCP_REPORT_BLOCK_SIZE as a macro.
#include <ortp/ortp.h>  // NOLINT(build/include_order)

namespace {

constexpr int kBurst = 64;
constexpr int kPayload = 160;
constexpr uint32_t kSsrc = 0x5eed1234;
constexpr int kHeapPackets = 100000;

// The sending socket and the datagrams of a run.
class Sender {
 public:
  Sender() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0) bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~Sender() {
    if (fd_ >= 0) close(fd_);
  }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  // Sends the burst of packets `first` to `first` + 63, in order or in the
  // fixed shuffle, to 127.0.0.1:port. A packet's sequence number is its
  // number's low 16 bits, its timestamp 160 times the number.
  bool Burst(int port, uint32_t first, bool reordered) {
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(port));
    const std::vector<int>& order = reordered ? Shuffle() : InOrder();
    uint8_t packet[12 + kPayload];
    std::memset(packet + 12, 0x55, kPayload);
    for (int i : order) {
      const uint16_t sequence = uint16_t(first + uint32_t(i));
      const uint32_t timestamp = (first + uint32_t(i)) * kPayload;
      packet[0] = 0x80;
      packet[1] = 0;  // PCMU
      packet[2] = uint8_t(sequence >> 8);
      packet[3] = uint8_t(sequence);
      for (int b = 0; b < 4; ++b) {
        packet[4 + b] = uint8_t(timestamp >> (24 - 8 * b));
        packet[8 + b] = uint8_t(kSsrc >> (24 - 8 * b));
      }
      if (sendto(fd_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != sizeof packet) {
        return false;
      }
    }
    return true;
  }

  int Port() const {
    sockaddr_in a = {};
    socklen_t length = sizeof a;
    if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0) return 0;
    return ntohs(a.sin_port);
  }

  static const std::vector<int>& InOrder() {
    static const std::vector<int> order = [] {
      std::vector<int> o(kBurst);
      std::iota(o.begin(), o.end(), 0);
      return o;
    }();
    return order;
  }
  static const std::vector<int>& Shuffle() {
    static const std::vector<int> order = [] {
      std::vector<int> o = InOrder();
      for (int i = 0; i + 1 < kBurst; i += 2) std::swap(o[i], o[i + 1]);
      for (int i = 0; i + 5 < kBurst; i += 8) std::rotate(o.begin() + i, o.begin() + i + 1, o.begin() + i + 6);
      return o;
    }();
    return order;
  }

 private:
  int fd_ = -1;
};

// A free UDP port on 127.0.0.1 (a moment ago).
int FreePort() { return peer::Datagrams().port(); }

// ------------------------------------------------------------------ ours

class CountingSink final : public IRtpSink {
 public:
  fwResult OnPacket(int32_t, int32_t, const uint8_t*, int32_t, uint32_t, uint8_t, uint8_t) override {
    ++packets;
    return FW_OK;
  }
  fwResult OnBufferQuery(int32_t, uint32_t* a, uint32_t* b, uint32_t* c) override {
    *a = *b = *c = 0;
    return FW_OK;
  }
  fwResult OnEndOfStream() override { return FW_OK; }
  fwResult OnTrackBye(int32_t) override { return FW_OK; }
  uint64_t packets = 0;
};

struct Ours {
  CountingSink sink;
  std::unique_ptr<nwRtpSession> session;
  nwRtpMember* member = nullptr;
  int port = 0;
  bool Open(int senderPort) {
    session = std::make_unique<nwRtpSession>(&sink, 0, nw_Context().RtspServices());
    nwRtpPorts p;
    port = FreePort();
    p.clientRtp = uint16_t(port);
    p.clientRtcp = uint16_t(FreePort());
    p.serverRtp = uint16_t(senderPort);
    p.serverRtcp = uint16_t(senderPort + 1);
    p.server = htonl(INADDR_LOOPBACK);
    if (!session->AddMember(1, p)) return false;
    member = session->Member(1);
    return member != nullptr;
  }
};

struct World {
  std::unique_ptr<engine::Engine> engine;
  Sender sender;
  Ours ours;
  RtpSession* ortp = nullptr;
  int ortpPort = 0;
  // The next packet's number: bursts start at multiples of 64, so that none
  // straddles the wrap of the sequence number.
  uint32_t sequence = 1024;
};
World* g_world = nullptr;

// One burst into our session and the pump until all of it is listed.
bool OursBurst(bool reordered, bool flush) {
  World& w = *g_world;
  const uint64_t target = w.ours.sink.packets + kBurst;
  if (!w.sender.Burst(w.ours.port, w.sequence, reordered)) return false;
  w.sequence += kBurst;
  if (!w.engine->host().PumpUntil([&] { return w.ours.sink.packets >= target; }, 5000)) return false;
  if (flush) w.ours.member->Packets().Flush();
  return true;
}

void RunOurs(benchmark::State& state, bool reordered) {
  for (auto _ : state) {
    if (!OursBurst(reordered, true)) {
      state.SkipWithError("a burst did not arrive whole");
      return;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBurst);
}
void BM_RtpReceiveInOrder(benchmark::State& state) { RunOurs(state, false); }
void BM_RtpReceiveReordered(benchmark::State& state) { RunOurs(state, true); }

// ------------------------------------------------------------------ oRTP

RtpSession* OpenOrtp(int* port) {
  RtpSession* s = rtp_session_new(RTP_SESSION_RECVONLY);
  if (!s) return nullptr;
  rtp_session_set_scheduling_mode(s, 0);
  rtp_session_set_blocking_mode(s, 0);
  rtp_session_set_profile(s, &av_profile);
  rtp_session_set_payload_type(s, 0);
  rtp_session_enable_jitter_buffer(s, FALSE);
  rtp_session_enable_rtcp(s, FALSE);
  const int p = FreePort();
  if (rtp_session_set_local_addr(s, "127.0.0.1", p, FreePort()) != 0) {
    rtp_session_destroy(s);
    return nullptr;
  }
  *port = p;
  return s;
}

uint64_t OrtpReceived(RtpSession* s) { return rtp_session_get_stats(s)->packet_recv; }

// oRTP's receive call reads the waiting datagrams into its queue and, with
// no jitter buffer, hands the head of the queue to the caller, who frees it
// here; the sequence numbers of what it handed over go to g_handed when set.
// The application's clock given to it advances by one per call (its packets'
// timestamps by 160): oRTP reads the socket only on a clock that moved.
uint32_t g_clock = 0;
std::vector<uint16_t>* g_handed = nullptr;

// Waits on the session's socket and lets oRTP read until `target` packets
// arrived (within 5 s).
bool OrtpPumpUntil(RtpSession* s, uint64_t target) {
  pollfd p{int(rtp_session_get_rtp_socket(s)), POLLIN, 0};
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    if (mblk_t* m = rtp_session_recvm_with_ts(s, ++g_clock)) {
      if (g_handed) g_handed->push_back(rtp_get_seqnumber(m));
      freemsg(m);
    }
    if (OrtpReceived(s) >= target) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    if (poll(&p, 1, 0) == 0) poll(&p, 1, 10);
  }
}

bool OrtpBurst(bool reordered, bool flush) {
  World& w = *g_world;
  const uint64_t target = OrtpReceived(w.ortp) + kBurst;
  if (!w.sender.Burst(w.ortpPort, w.sequence, reordered)) return false;
  w.sequence += kBurst;
  if (!OrtpPumpUntil(w.ortp, target)) return false;
  if (flush) flushq(&w.ortp->rtp.rq, FLUSHALL);
  return true;
}

void RunOrtp(benchmark::State& state, bool reordered) {
  for (auto _ : state) {
    if (!OrtpBurst(reordered, true)) {
      state.SkipWithError("a burst did not arrive whole");
      return;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBurst);
}
void BM_OrtpReceiveInOrder(benchmark::State& state) { RunOrtp(state, false); }
void BM_OrtpReceiveReordered(benchmark::State& state) { RunOrtp(state, true); }

// ------------------------------------------------------------ the checks

std::vector<uint16_t> OurList() {
  std::vector<uint16_t> out;
  nwRtpPacketList& list = g_world->ours.member->Packets();
  for (int32_t i = 0; const nwRtpPacket* p = list.At(i); ++i) out.push_back(p->sequence);
  return out;
}

std::vector<uint16_t> OrtpList() {
  std::vector<uint16_t> out;
  queue_t* q = &g_world->ortp->rtp.rq;
  for (mblk_t* m = qbegin(q); !qend(q, m); m = qnext(q, m)) out.push_back(rtp_get_seqnumber(m));
  return out;
}

// One reordered burst to each side, not flushed: both must list the burst
// in sequence order (oRTP's handed-over packets ahead of its queue). A burst
// before the check starts oRTP's clock.
bool SameLists() {
  World& w = *g_world;
  if (!OursBurst(false, true) || !OrtpBurst(false, true)) return false;
  const uint32_t first = w.sequence;
  if (!OursBurst(true, false)) return false;
  w.sequence = first;
  std::vector<uint16_t> theirs;
  g_handed = &theirs;
  const bool arrived = OrtpBurst(true, false);
  g_handed = nullptr;
  if (!arrived) return false;
  std::vector<uint16_t> expected(kBurst);
  for (int i = 0; i < kBurst; ++i) expected[size_t(i)] = uint16_t(first + i);
  const std::vector<uint16_t> listed = OrtpList();
  theirs.insert(theirs.end(), listed.begin(), listed.end());
  const bool same = OurList() == expected && theirs == expected;
  w.ours.member->Packets().Flush();
  flushq(&w.ortp->rtp.rq, FLUSHALL);
  return same;
}

// The resident memory growth of `packets` packets sent in bursts to one
// side and never collected.
long UncollectedKiB(bool ours, int packets) {
  const long before = ResidentKiB();
  for (int sent = 0; sent < packets; sent += kBurst) {
    if (!(ours ? OursBurst(false, false) : OrtpBurst(false, false))) return -1;
  }
  return ResidentKiB() - before;
}

}  // namespace

BENCHMARK(BM_RtpReceiveInOrder)->UseRealTime();
BENCHMARK(BM_OrtpReceiveInOrder)->UseRealTime();
BENCHMARK(BM_RtpReceiveReordered)->UseRealTime();
BENCHMARK(BM_OrtpReceiveReordered)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ortp_init();
  // oRTP warns on every packet it discards: quiet, as a product would run it.
  ortp_set_log_level_mask("ortp", ORTP_FATAL);
  ortp_set_log_level_mask(nullptr, ORTP_FATAL);
  World world;
  g_world = &world;
  world.engine = std::make_unique<engine::Engine>();
  if (!world.engine->started()) {
    std::fprintf(stderr, "bench_rtp: the library did not start\n");
    return 1;
  }
  // The sender stands for the track's server: our receiver takes datagrams
  // only from the server's address.
  if (!world.ours.Open(world.sender.Port()) || !(world.ortp = OpenOrtp(&world.ortpPort))) {
    std::fprintf(stderr, "bench_rtp: a receiver did not open\n");
    return 1;
  }
  if (!SameLists()) {
    std::fprintf(stderr, "bench_rtp: the two receivers did not list the same packets in sequence order\n");
    return 1;
  }
  const long oursKiB = UncollectedKiB(true, kHeapPackets);
  const uint32_t listed = world.ours.member->Packets().Count();
  world.ours.member->Packets().Flush();
  const long ortpKiB = UncollectedKiB(false, kHeapPackets);
  const int ortpListed = world.ortp->rtp.rq.q_mcount;
  flushq(&world.ortp->rtp.rq, FLUSHALL);
  std::printf("uncollected memory, %d packets: ours %ld KiB (%u listed), oRTP %ld KiB (%d listed)\n", kHeapPackets,
              oursKiB, listed, ortpKiB, ortpListed);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  rtp_session_destroy(world.ortp);
  world.ours.session.reset();
  world.engine.reset();
  ortp_exit();
  return 0;
}
