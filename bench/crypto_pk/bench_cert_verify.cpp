// Parse and verify of a sha1WithRSA-2048 leaf against its CA (both made by
// the openssl command at start): the chain-link check (both certificates
// parsed, the CA's extensions and period read, the signature checked) beside
// OpenSSL's d2i_X509 of both and X509_verify on the same two certificates.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "crypto/clCertVerifier.h"
#include "tests/crypto/cert/system_component.h"

#ifdef CORVANE_HAVE_LIBCRYPTO
#include <openssl/x509.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::string& path) {
  Bytes b;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return b;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
  std::fclose(f);
  return b;
}

struct Pair {
  Bytes ca, leaf;
};

// The CA (v3, CA:TRUE) and a leaf it signed, sha1WithRSA, 2048-bit keys.
const Pair& Certificates() {
  static Pair pair = [] {
    Pair p;
    char dir[] = "/tmp/corvane-bench-cert-XXXXXX";
    if (!mkdtemp(dir)) return p;
    const std::string d = dir;
    const std::string cmd =
        "cd " + d +
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 -sha1 -subj '/CN=Bench CA'"
        " && openssl req -new -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -subj '/CN=bench.example'"
        " && openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial 7 -days 30 -sha1 -out leaf.pem"
        " && openssl x509 -in ca.pem -outform DER -out ca.der && openssl x509 -in leaf.pem -outform DER -out leaf.der";
    if (std::system((cmd + " >/dev/null 2>&1").c_str()) == 0) {
      p.ca = ReadAll(d + "/ca.der");
      p.leaf = ReadAll(d + "/leaf.der");
    }
    std::system(("rm -rf " + d).c_str());
    return p;
  }();
  return pair;
}

// The checks read their clock and numbers through the system interface.
bool SystemAttached() {
  static bool attached = certtest::AttachCertSystem();
  return attached;
}

void BM_Ours_CertVerify(benchmark::State& state) {
  const Pair& p = Certificates();
  if (p.ca.empty() || p.leaf.empty() || !SystemAttached()) return state.SkipWithError("no certificates");
  if (cl_VerifyX509WithIssuer(p.leaf.data(), int32_t(p.leaf.size()), p.ca.data(), int32_t(p.ca.size())) != CL_OK)
    return state.SkipWithError("the leaf does not verify");
  for (auto _ : state) {
    fwResult r = cl_VerifyX509WithIssuer(p.leaf.data(), int32_t(p.leaf.size()), p.ca.data(), int32_t(p.ca.size()));
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Ours_CertVerify)->Unit(benchmark::kMicrosecond);

#ifdef CORVANE_HAVE_LIBCRYPTO
void BM_OpenSsl_CertVerify(benchmark::State& state) {
  const Pair& p = Certificates();
  if (p.ca.empty() || p.leaf.empty()) return state.SkipWithError("no certificates");
  for (auto _ : state) {
    const unsigned char* a = p.ca.data();
    const unsigned char* b = p.leaf.data();
    X509* ca = d2i_X509(nullptr, &a, long(p.ca.size()));
    X509* leaf = d2i_X509(nullptr, &b, long(p.leaf.size()));
    int ok = (ca && leaf) ? X509_verify(leaf, X509_get0_pubkey(ca)) : -1;
    if (ok != 1) {
      X509_free(ca);
      X509_free(leaf);
      return state.SkipWithError("OpenSSL does not verify the leaf");
    }
    X509_free(ca);
    X509_free(leaf);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_OpenSsl_CertVerify)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
