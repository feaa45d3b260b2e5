// A 50 MB file from nginx on 127.0.0.1 through the whole HTTP stack of the
// network component (session and request objects, scheduler, protocol
// chain, response handling, body receiving, delivery to the caller's data
// callback), beside libcurl's easy interface fetching the same URL in this
// process (HTTP/1.1, the connection kept from one transfer to the next as
// the stack keeps it) and beside a plain HTTP/1.0 GET of the same file
// through the socket object. Every way is checked once to bring the file's
// bytes. The download transfer of the browser UI (file mode: the body
// written to a temporary file under "download/" and moved to its save path)
// fetches the same file beside libcurl too, and beside libcurl writing it
// to a file as `curl -o` does. Beside them, the content
// decoder on a
// gzip body of text against a plain zlib inflate loop over the same data.
//
// What to read from it: libcurl is the anchor of what loopback and nginx give;
// the socket-object GET shows what the engine's readiness hand-over costs
// on its own; the stack's ratio to it is what the HTTP layers add.
//
// It needs no environment: nginx, the device root and the file are made in
// temporary folders here; the tests' small application stands in for the
// browser application.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <zlib.h>

#include <vector>

#include "bench/bench_curl.h"
#include "bench/net/socket_get.h"
#include "middleware/services/mwNetwork.h"
#include "network/http/wire/nwContentDecoder.h"
#include "tests/network/http/e2e_client.h"
#include "tests/common/net/engine.h"
#include "tests/common/net/peer.h"
#include "framework/fwIFile.h"
#include "framework/port/fwFile.h"
#include "ui/app/base/uiDownloadManager.h"
#include "ui/app/base/uiDownloadTransfer.h"
#include "ui/pages/uiFileHelper.h"
#include "bench/bench_storage_entry.h"

namespace {

constexpr size_t kFileBytes = 50u * 1000 * 1000;
const char kPath[] = "/big.bin";

struct World {
  std::string file;
  std::unique_ptr<peer::NginxServer> server;
  std::unique_ptr<engine::Engine> engine;
  ISession* session = nullptr;
  benchcurl::Easy curl;
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server->port()) + kPath; }
};
World* g_world = nullptr;


// The body through the stack; its byte count (and hash when asked).
bool GetThroughStack(uint64_t* bytes, uint64_t* hash) {
  e2e::Fetch f;
  f.keepBody = hash != nullptr;
  e2e::Run(*g_world->engine, g_world->session, g_world->Url(), e2e::kGet, &f, 600000);
  *bytes = f.bytes;
  if (hash) *hash = socketget::Fnv(f.body.data(), f.body.size());
  return f.finished && f.Errors().empty();
}

bool GetThroughCurl(benchcurl::Body* body) { return g_world->curl.Get(g_world->Url(), body, false); }

// The file through the download transfer in file mode: its size on disk
// (and its hash when asked, read back from the file).
bool GetThroughTransfer(uint64_t* bytes, uint64_t* hash) {
  const char* savePath = "download/big.bin";
  uiFileHelper::DeleteFile(savePath);
  uiDownloadManager manager;  // no listener: nothing is posted
  uiOmaDownloadAgent transfer;
  transfer.SetMode(UI_DL_FILE_MODE);
  transfer.SetUrl(g_world->Url().c_str());
  transfer.SetFileName("big.bin");
  transfer.SetSavePath(savePath);
  transfer.SetTempPath("download/big.bin.tmp");
  if (!transfer.Start(&manager, 0, 0)) return false;
  const bool ended = g_world->engine->host().PumpUntil(
      [&] { return !transfer.Running() || fw_Succeeded(uiFileHelper::FileExists(savePath)); }, 600000);
  uint32_t size = 0;
  uiFileHelper::GetFileSize(savePath, &size);
  if (!ended || !transfer.Running())
    std::fprintf(stderr, "bench_http_download: the transfer ended with %d after %u bytes\n", int(transfer.Result()),
                 unsigned(transfer.Received()));
  *bytes = size;
  if (hash) {
    uiFileHelper file;
    std::string body;
    if (file.File() && fw_Succeeded(file.Open(savePath, "rb"))) {
      std::vector<char> block(1 << 20);
      uint32_t count = 0;
      while (fw_Succeeded(file.File()->Read(block.data(), uint32_t(block.size()), &count)) && count > 0)
        body.append(block.data(), count);
      file.File()->Close();
    }
    *hash = socketget::Fnv(body.data(), body.size());
  }
  return ended && transfer.Running();
}

void BM_DownloadTransferFile(benchmark::State& state) {
  for (auto _ : state) {
    uint64_t bytes = 0;
    if (!GetThroughTransfer(&bytes, nullptr) || bytes != kFileBytes) {
      state.SkipWithError("the download transfer failed");
      return;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kFileBytes));
}

// The anchor of the transfer to a file: libcurl writing the body to a file
// of the same folder, as `curl -o` does.
void BM_CurlHttpGetToFile(benchmark::State& state) {
  const std::string path = std::string(std::getenv("CORVANE_ROOT") ? std::getenv("CORVANE_ROOT") : "/tmp") +
                           "/curl-big.bin";
  for (auto _ : state) {
    uint64_t bytes = 0;
    if (!g_world->curl.GetToFile(g_world->Url(), path, &bytes) || bytes != kFileBytes) {
      state.SkipWithError("the transfer through libcurl to a file failed");
      return;
    }
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(int64_t(state.iterations() * kFileBytes));
}

void BM_StackHttpGet(benchmark::State& state) {
  for (auto _ : state) {
    uint64_t bytes = 0;
    if (!GetThroughStack(&bytes, nullptr) || bytes != kFileBytes) {
      state.SkipWithError("the transfer through the stack failed");
      return;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kFileBytes));
}

void BM_SocketObjectHttpGet(benchmark::State& state) {
  for (auto _ : state) {
    socketget::Download d;
    if (!socketget::Get(*g_world->engine, g_world->server->port(), kPath, &d) || d.body != kFileBytes) {
      state.SkipWithError("the transfer through the socket object failed");
      return;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kFileBytes));
}

void BM_CurlHttpGet(benchmark::State& state) {
  for (auto _ : state) {
    benchcurl::Body body;
    if (!GetThroughCurl(&body) || body.bytes != kFileBytes) {
      state.SkipWithError("the transfer through libcurl failed");
      return;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kFileBytes));
}

// ------------------------------------------------ gzip body decoding

// A gzip body of text and what it decodes to, made once.
struct GzipBody {
  std::string text;
  std::vector<uint8_t> gzip;
};
const GzipBody& Body() {
  static GzipBody body = [] {
    GzipBody b;
    b.text = peer::NumberedLines(1000000);  // about 23 MB
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    b.gzip.resize(deflateBound(&z, uLong(b.text.size())));
    z.next_in = reinterpret_cast<Bytef*>(b.text.data());
    z.avail_in = uInt(b.text.size());
    z.next_out = b.gzip.data();
    z.avail_out = uInt(b.gzip.size());
    deflate(&z, Z_FINISH);
    b.gzip.resize(z.total_out);
    deflateEnd(&z);
    return b;
  }();
  return body;
}

// The body as the network receives it: pieces of 16 KB given to the
// content decoder, each drawn into a 32 KB buffer until it has nothing
// more (as the body handler draws it).
void BM_GzipBodyDecoder(benchmark::State& state) {
  const GzipBody& b = Body();
  std::vector<uint8_t> out(32768);
  for (auto _ : state) {
    nwContentDecoder* decoder = nullptr;
    uint64_t produced = 0;
    uint64_t hash = 1469598103934665603ull;
    for (size_t at = 0; at < b.gzip.size(); at += 16384) {
      const int32_t n = int32_t(std::min<size_t>(16384, b.gzip.size() - at));
      if (!decoder) nwContentDecoder::Create(&decoder, b.gzip.data() + at, n);
      if (!decoder || fw_Failed(decoder->SetInput(b.gzip.data() + at, n))) break;
      for (;;) {
        int32_t got = int32_t(out.size());
        if (fw_Failed(decoder->Decode(out.data(), &got)) || got < 1) break;
        produced += uint64_t(got);
        hash = socketget::Fnv(reinterpret_cast<const char*>(out.data()), size_t(got), hash);
      }
    }
    delete decoder;
    if (produced != b.text.size() || hash != socketget::Fnv(b.text.data(), b.text.size())) {
      state.SkipWithError("the decoder did not give the text back");
      return;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * b.text.size()));
}

// The anchor: a plain zlib inflate loop over the same pieces into the same
// buffer, with the same hashing of its output.
void BM_ZlibInflateLoop(benchmark::State& state) {
  const GzipBody& b = Body();
  std::vector<uint8_t> out(32768);
  for (auto _ : state) {
    z_stream z{};
    inflateInit2(&z, 31);
    uint64_t produced = 0;
    uint64_t hash = 1469598103934665603ull;
    int r = Z_OK;
    for (size_t at = 0; at < b.gzip.size() && r != Z_STREAM_END; at += 16384) {
      z.next_in = const_cast<Bytef*>(b.gzip.data() + at);
      z.avail_in = uInt(std::min<size_t>(16384, b.gzip.size() - at));
      do {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        r = inflate(&z, Z_NO_FLUSH);
        const size_t got = out.size() - z.avail_out;
        produced += got;
        hash = socketget::Fnv(reinterpret_cast<const char*>(out.data()), got, hash);
      } while (r == Z_OK && z.avail_out == 0);
      if (r != Z_OK && r != Z_STREAM_END) break;
    }
    inflateEnd(&z);
    if (produced != b.text.size() || hash != socketget::Fnv(b.text.data(), b.text.size())) {
      state.SkipWithError("inflate did not give the text back");
      return;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * b.text.size()));
}

}  // namespace

BENCHMARK(BM_GzipBodyDecoder)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ZlibInflateLoop)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_StackHttpGet)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SocketObjectHttpGet)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CurlHttpGet)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DownloadTransferFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CurlHttpGetToFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  World world;
  g_world = &world;
  world.file = peer::Bytes(kFileBytes, 50);
  // Bounded in time like every peer, with room for slow machines.
  world.server = std::make_unique<peer::NginxServer>("    access_log off;\n", std::vector<std::pair<std::string, std::string>>{
                                                          {std::string("www") + kPath, world.file}},
                                                      1800);
  if (!world.server->port()) {
    std::fprintf(stderr, "bench_http_download: nginx did not start\n");
    return 1;
  }
  world.engine = std::make_unique<engine::Engine>();
  if (!world.engine->started() || !fw_GetNetworkService()) {
    std::fprintf(stderr, "bench_http_download: the library or its network did not start\n");
    return 1;
  }
  bench::RequireStorage();
  mwNetwork::GetInstance();
  world.session = e2e::MakeSession();
  if (!world.session) {
    std::fprintf(stderr, "bench_http_download: no session object\n");
    return 1;
  }
  // One checked transfer first: the byte count and the content must be the
  // served file's.
  uint64_t bytes = 0;
  uint64_t hash = 0;
  const uint64_t fileHash = socketget::Fnv(world.file.data(), world.file.size());
  if (!GetThroughStack(&bytes, &hash) || bytes != kFileBytes || hash != fileHash) {
    std::fprintf(stderr, "bench_http_download: the checked transfer did not bring the file (%llu bytes)\n",
                 static_cast<unsigned long long>(bytes));
    return 1;
  }
  socketget::Download check;
  check.hashing = true;
  benchcurl::Body curlCheck;
  curlCheck.hashing = true;
  if (!socketget::Get(*world.engine, world.server->port(), kPath, &check) || check.body != kFileBytes ||
      check.hash != fileHash || !GetThroughCurl(&curlCheck) || curlCheck.bytes != kFileBytes ||
      curlCheck.hash != fileHash) {
    std::fprintf(stderr, "bench_http_download: the socket object or libcurl did not bring the file\n");
    return 1;
  }
  // The transfer writes under the program folder, which a fresh device
  // root does not have yet: made with its parents.
  {
    const std::string folder = fw_GetProgramFolder();
    for (size_t at = 1; at <= folder.size(); ++at) {
      if (at == folder.size() || folder[at] == '\\' || folder[at] == '/')
        uiFileHelper::MakeDirectory(folder.substr(0, at).c_str());
    }
  }
  uint64_t transferBytes = 0, transferHash = 0;
  if (!GetThroughTransfer(&transferBytes, &transferHash) || transferBytes != kFileBytes || transferHash != fileHash) {
    std::fprintf(stderr, "bench_http_download: the download transfer did not bring the file (%llu bytes)\n",
                 static_cast<unsigned long long>(transferBytes));
    return 1;
  }
  std::string().swap(world.file);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  world.session->Release();
  world.session = nullptr;
  world.engine.reset();
  world.server.reset();
  return 0;
}
