// Throughput of the record ciphers on 16 KiB records, and of OpenSSL's
// libcrypto on the same records where it has the cipher.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "crypto/clCipher.h"
#include "crypto/clFactory.h"
#include "framework/ids/clClassIds.h"

#ifdef CORVANE_HAVE_LIBCRYPTO
#include <openssl/evp.h>
#include <openssl/provider.h>
#endif

namespace {

// Times block and stream ciphers from the library's own factory beside the EVP ciphers of
// libcrypto, giving both the same key, IV and input pattern. The Setup constants drive RunOurs
// through rows registered statically, while main probes libcrypto at run time and registers a
// RunOpenSsl row for each cipher it can fetch. In both runners the setup calls stay outside the
// timed loop, so the rate covers bulk processing and not key scheduling. Output is not compared
// with anything: the decrypt rows run over the same pattern bytes, not real ciphertext.
constexpr size_t kRecord = 16 * 1024;

// Gives the same bytes for the same seed, modulo 256: seed 1 starts 1, 132, 7. The i >> 7 term
// keeps the pattern from repeating every 256 bytes.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 131 + (i >> 7));
  return v;
}

struct Setup {
  fwClassId id;
  int mode;  // -1: no SetMode (RC4)
  // Number of SetKey calls; each key starts 8 bytes after the one before in a 24-byte buffer, so
  // three 8-byte DES keys use it up exactly.
  size_t keys;
  size_t ivs;
};

void RunOurs(benchmark::State& state, Setup s, bool encrypt) {
  IBase* obj = nullptr;
  if (cl_CreateCipherObject(s.id, &obj) != CL_OK || !obj) {
    state.SkipWithError("no cipher object");
    return;
  }
  auto* c = static_cast<IBlockCipher*>(obj);
  // Paired with the Release at the end; the only early return comes before this reference is
  // taken.
  c->AddRef();
  const auto key = Bytes(24, 1), iv = Bytes(8, 2);
  bool ok = true;
  if (s.mode >= 0) ok &= c->SetMode(uint32_t(s.mode)) == CL_OK;
  // The first key is passed with flag 0 and later ones with 1. For triple DES the keys start at
  // offsets 0, 8 and 16; the ciphers other than DES take 16 bytes from offset 0.
  for (size_t i = 0; i < s.keys; ++i)
    ok &= c->SetKey(key.data() + i * 8, s.id == CL_CLSID_DES ? 8 : 16, i ? 1 : 0) == CL_OK;
  for (size_t i = 0; i < s.ivs; ++i) ok &= c->SetIv(iv.data(), i ? 1 : 0) == CL_OK;
  auto in = Bytes(kRecord, 3);
  std::vector<uint8_t> out(kRecord);
  for (auto _ : state) {
    fwResult r = encrypt ? c->Encrypt(in.data(), kRecord, out.data())
                         : c->Decrypt(in.data(), kRecord, out.data());
    // A refused call doesn't end the loop; it is remembered and turns the whole row into an error
    // afterwards.
    ok &= r == CL_OK;
    benchmark::DoNotOptimize(out.data());
  }
  if (!ok) state.SkipWithError("cipher refused a call");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRecord));
  c->Release();
}

#ifdef CORVANE_HAVE_LIBCRYPTO
void RunOpenSsl(benchmark::State& state, const char* name, int keyLen, bool encrypt) {
  EVP_CIPHER* alg = EVP_CIPHER_fetch(nullptr, name, nullptr);
  if (!alg) {
    state.SkipWithError("OpenSSL lacks this cipher");
    EVP_CIPHER_free(alg);
    return;
  }
  const auto key = Bytes(24, 1), iv = Bytes(8, 2);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // The first init only selects the cipher, because the key length has to be set before the key is
  // supplied. Padding is off, so decryption holds back no final block; 16384 is a multiple of the
  // 8-byte block.
  bool ok = EVP_CipherInit_ex(ctx, alg, nullptr, nullptr, nullptr, encrypt) == 1 &&
            EVP_CIPHER_CTX_set_key_length(ctx, keyLen) == 1 &&
            EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), iv.data(), encrypt) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
  auto in = Bytes(kRecord, 3);
  std::vector<uint8_t> out(kRecord + 32);
  for (auto _ : state) {
    int n = 0;
    // The context isn't initialised again between passes, so each record carries on the CBC chain
    // or RC4 keystream of the last.
    ok &= EVP_CipherUpdate(ctx, out.data(), &n, in.data(), int(kRecord)) == 1;
    benchmark::DoNotOptimize(out.data());
  }
  if (!ok) state.SkipWithError("OpenSSL refused a call");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRecord));
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(alg);
}
#endif

const Setup kDesCbc{CL_CLSID_DES, CL_MODE_DES_CBC, 1, 1};
const Setup kDes3Cbc{CL_CLSID_DES, CL_MODE_DES_EDE3_CBC, 3, 1};
// RC4 XORs the same keystream in both directions, so one row covers it, without an IV.
const Setup kRc4{CL_CLSID_RC4, -1, 1, 0};
const Setup kRc2Cbc{CL_CLSID_RC2, CL_MODE_RC2_CBC, 1, 1};
const Setup kIdeaCbc{CL_CLSID_IDEA, CL_MODE_IDEA_CBC, 1, 1};
const Setup kRc5Cbc{CL_CLSID_RC5, CL_MODE_RC5_CBC_16, 1, 1};

}  // namespace

BENCHMARK_CAPTURE(RunOurs, des_cbc_encrypt, kDesCbc, true);
BENCHMARK_CAPTURE(RunOurs, des_cbc_decrypt, kDesCbc, false);
BENCHMARK_CAPTURE(RunOurs, des_ede3_cbc_encrypt, kDes3Cbc, true);
BENCHMARK_CAPTURE(RunOurs, des_ede3_cbc_decrypt, kDes3Cbc, false);
BENCHMARK_CAPTURE(RunOurs, rc4, kRc4, true);
BENCHMARK_CAPTURE(RunOurs, rc2_cbc_encrypt, kRc2Cbc, true);
BENCHMARK_CAPTURE(RunOurs, rc2_cbc_decrypt, kRc2Cbc, false);
BENCHMARK_CAPTURE(RunOurs, idea_cbc_encrypt, kIdeaCbc, true);
BENCHMARK_CAPTURE(RunOurs, idea_cbc_decrypt, kIdeaCbc, false);
BENCHMARK_CAPTURE(RunOurs, rc5_16_cbc_encrypt, kRc5Cbc, true);
BENCHMARK_CAPTURE(RunOurs, rc5_16_cbc_decrypt, kRc5Cbc, false);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
#ifdef CORVANE_HAVE_LIBCRYPTO
  // Only the ciphers this libcrypto has (IDEA, RC2 and DES need the legacy
  // provider, and some builds leave IDEA out altogether).
  struct Ref {
    // Labels mirror the names BENCHMARK_CAPTURE builds for RunOurs, so the rows pair up by suffix.
    const char *label, *name;
    int keyLen;
    bool encrypt;
  };
  const Ref refs[] = {
      {"RunOpenSsl/des_cbc_encrypt", "DES-CBC", 8, true},
      {"RunOpenSsl/des_cbc_decrypt", "DES-CBC", 8, false},
      {"RunOpenSsl/des_ede3_cbc_encrypt", "DES-EDE3-CBC", 24, true},
      {"RunOpenSsl/des_ede3_cbc_decrypt", "DES-EDE3-CBC", 24, false},
      {"RunOpenSsl/rc4", "RC4", 16, true},
      {"RunOpenSsl/rc2_cbc_encrypt", "RC2-CBC", 16, true},
      {"RunOpenSsl/rc2_cbc_decrypt", "RC2-CBC", 16, false},
      {"RunOpenSsl/idea_cbc_encrypt", "IDEA-CBC", 16, true},
      {"RunOpenSsl/idea_cbc_decrypt", "IDEA-CBC", 16, false},
  };
  OSSL_PROVIDER_load(nullptr, "legacy");
  // Loading any provider explicitly stops OpenSSL from loading the default one by itself, so it is
  // loaded here too.
  OSSL_PROVIDER_load(nullptr, "default");
  for (const Ref& r : refs) {
    // Fetched only to test availability and freed at once; RunOpenSsl fetches its own.
    EVP_CIPHER* alg = EVP_CIPHER_fetch(nullptr, r.name, nullptr);
    if (!alg) {
      std::fprintf(stderr, "OpenSSL has no %s here; no reference for it\n", r.name);
      continue;
    }
    EVP_CIPHER_free(alg);
    benchmark::RegisterBenchmark(r.label, RunOpenSsl, r.name, r.keyLen, r.encrypt);
  }
#endif
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
