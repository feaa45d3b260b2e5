// Throughput of the five digests over 1 MiB and over 64-byte messages, with
// OpenSSL's EVP digests measured in the same run. Run it twice to see both
// yardsticks: as OpenSSL ships, and with its CPU extensions switched off
// (OPENSSL_ia32cap=0), which leaves its plain integer code.
// OpenSSL has no SHA-0: SHA-0 is set beside OpenSSL's SHA-1, whose work per
// block is the same.
#include <benchmark/benchmark.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crypto/clHash.h"

namespace {

struct Row {
  const char* name;
  fwClassId id;
  const char* opensslName;  // EVP name of the yardstick
};

const Row kRows[] = {
    {"MD4", CL_CLSID_MD4, "MD4"},          {"MD5", CL_CLSID_MD5, "MD5"},
    {"SHA-0", CL_CLSID_SHA0, "SHA1"},      {"SHA-1", CL_CLSID_SHA1ALT, "SHA1"},
    {"SHA-256", CL_CLSID_SHA256, "SHA256"},
};

struct Size {
  const char* name;
  size_t bytes;
};
const Size kSizes[] = {{"1MiB", size_t(1) << 20}, {"64B", 64}};

std::vector<uint8_t>& Buffer() {
  static std::vector<uint8_t> buffer = [] {
    std::vector<uint8_t> b(size_t(1) << 20);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 131 + (i >> 8));
    return b;
  }();
  return buffer;
}

void Ours(benchmark::State& state, fwClassId id, size_t bytes) {
  std::unique_ptr<IHash> h(cl_CreateHash(id));
  const uint8_t* data = Buffer().data();
  uint8_t out[IHash::kMaxDigestSize];
  for (auto _ : state) {
    h->Digest(data, int32_t(bytes), out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void OpenSsl(benchmark::State& state, const char* name, size_t bytes) {
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (md == nullptr) {
    state.SkipWithError("digest not available in libcrypto");
    return;
  }
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const uint8_t* data = Buffer().data();
  uint8_t out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  for (auto _ : state) {
    EVP_DigestInit_ex2(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, data, bytes);
    EVP_DigestFinal_ex(ctx, out, &n);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  EVP_MD_CTX_free(ctx);
  EVP_MD_free(md);
}

// Prints the usual table, then ours beside OpenSSL for each row and size.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions, the median stands for the row.
    for (const Run& r : runs) {
      auto it = r.counters.find("bytes_per_second");
      if (it == r.counters.end() || r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") medians_[r.run_name.str()] = it->second.value;
      } else {
        rates_[r.run_name.str()] = it->second.value;
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, rate] : medians_) rates_[name] = rate;
    const char* cap = std::getenv("OPENSSL_ia32cap");
    std::printf("\nOpenSSL CPU extensions: %s\n", cap ? (std::string("OPENSSL_ia32cap=") + cap).c_str() : "as shipped");
    std::printf("%-8s %-5s %12s %12s %8s\n", "digest", "size", "ours MB/s", "OpenSSL MB/s", "ratio");
    for (const Row& row : kRows) {
      for (const Size& size : kSizes) {
        const std::string base = std::string(row.name) + "/" + size.name;
        auto ours = rates_.find("ours/" + base);
        auto theirs = rates_.find("openssl/" + base);
        if (ours == rates_.end() || theirs == rates_.end()) continue;
        std::printf("%-8s %-5s %12.1f %12.1f %7.2fx\n", row.name, size.name, ours->second / 1e6,
                    theirs->second / 1e6, theirs->second / ours->second);
      }
    }
    std::printf("(ratio: OpenSSL's throughput over ours; SHA-0 is set beside OpenSSL's SHA-1)\n");
  }

 private:
  std::map<std::string, double> rates_;
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  // MD4 lives in OpenSSL's legacy provider.
  OSSL_PROVIDER_load(nullptr, "legacy");
  OSSL_PROVIDER_load(nullptr, "default");
  for (const Row& row : kRows) {
    for (const Size& size : kSizes) {
      const std::string base = std::string(row.name) + "/" + size.name;
      benchmark::RegisterBenchmark(("ours/" + base).c_str(), Ours, row.id, size.bytes);
      benchmark::RegisterBenchmark(("openssl/" + base).c_str(), OpenSsl, row.opensslName, size.bytes);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
