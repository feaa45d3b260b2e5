// RSA-1024 and RSA-2048: public operations (PKCS#1 v1.5 encryption with
// e = 65537) and private operations (decryption with CRT and blinding), ours
// beside OpenSSL's on the same key. Run once as is and once with
// OPENSSL_ia32cap=":~0x200000" (OpenSSL without its AVX-512 IFMA code) to
// compare our double-word rows with what OpenSSL runs on a processor
// without IFMA.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "crypto/clBigNumWords.h"
#include "crypto/clModArith.h"
#include "crypto/clRsa.h"

#ifdef CORVANE_HAVE_LIBCRYPTO
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// Collects what a shell command writes to its standard output. The exit status is dropped, so a
// failed command shows up just as empty or partial text, and a failed popen as an empty string.
std::string Run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Keeps just the digits 0-9 and lower-case a-f, so the colons and spaces of openssl's dump fall
// away. The result is big-endian without leading zero bytes: "00:c3:5f" gives c3 5f, and a value
// of zero gives an empty vector.
Bytes Hex(const std::string& s) {
  std::string digits;
  for (char c : s)
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) digits += c;
  // An odd digit count is padded in front to keep the pairs aligned: "10001" becomes "010001",
  // bytes 01 00 01.
  if (digits.size() % 2) digits.insert(digits.begin(), '0');
  Bytes b;
  for (size_t i = 0; i < digits.size(); i += 2) b.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
  while (!b.empty() && b[0] == 0) b.erase(b.begin());
  return b;
}

// One RSA key in two forms: OpenSSL's side loads the PEM text, ours the numbers, which are filed
// under the labels openssl prints.
struct Key {
  std::string pem;
  std::map<std::string, Bytes> numbers;
};

// One key per size, made with `openssl genrsa` into a temporary file.
const Key& GetKey(int bits) {
  // References into a std::map stay valid as other sizes are added, so callers may keep the
  // result. A key whose commands failed is cached too, without numbers, and is not tried again.
  static std::map<int, Key> keys;
  auto it = keys.find(bits);
  if (it != keys.end()) return it->second;
  Key k;
  char path[] = "/tmp/corvane-bench-rsa-XXXXXX";
  int fd = mkstemp(path);
  // mkstemp serves to reserve a unique name; openssl opens the file by its path.
  if (fd >= 0) close(fd);
  Run("openssl genrsa -out " + std::string(path) + " " + std::to_string(bits) + " 2>/dev/null");
  k.pem = Run("cat " + std::string(path));
  std::string text = Run("openssl rsa -in " + std::string(path) + " -text -noout 2>/dev/null");
  std::remove(path);
  std::string field, hex;
  size_t pos = 0;
  // Stores the digits gathered for the current label, if there are both. The digits are cleared
  // either way, so they cannot run into the next field.
  auto flush = [&] {
    if (!field.empty() && !hex.empty()) k.numbers[field] = Hex(hex);
    hex.clear();
  };
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty()) continue;
    // A line that starts without a space is a label and ends the field before it; indented lines
    // carry more digits of the current field.
    if (line[0] != ' ') {
      flush();
      field = line.substr(0, line.find(':'));
      size_t paren = line.find("(0x");
      // A small number stands on the label's own line: "publicExponent: 65537 (0x10001)" leaves
      // "10001)", and Hex drops the bracket. It is stored at once, and the empty label keeps later
      // digits from replacing it.
      if (paren != std::string::npos) {
        hex = line.substr(paren + 3);
        flush();
        field.clear();
      }
    } else {
      hex += line;
    }
  }
  // No label follows the last field, so it has to be stored here.
  flush();
  return keys[bits] = k;
}

// Loads the eight numbers into a new clRsa. A missing one gives nullptr, which is also how a
// failed openssl command is noticed.
std::unique_ptr<clRsa> OurKey(const Key& k) {
  std::unique_ptr<clRsa> rsa(cl_CreateRsa(CL_CLSID_RSA));
  const std::pair<int32_t, const char*> parts[] = {
      {CL_RSA_N, "modulus"},  {CL_RSA_E, "publicExponent"}, {CL_RSA_D, "privateExponent"},
      {CL_RSA_P, "prime1"},   {CL_RSA_Q, "prime2"},         {CL_RSA_DMP1, "exponent1"},
      {CL_RSA_DMQ1, "exponent2"}, {CL_RSA_IQMP, "coefficient"}};
  for (auto [id, name] : parts) {
    auto it = k.numbers.find(name);
    if (it == k.numbers.end()) return nullptr;
    rsa->SetAttribute(id, it->second.data(), int32_t(it->second.size()));
  }
  return rsa;
}

// range(1): the Montgomery products (clwKernel): 2 the 52-bit limbs on the
// vector instructions (the default where the processor has them; else as 1),
// 1 double words, 0 single words. The key's cached Montgomery contexts are
// made on them before the first operation, so the key uses them throughout.
std::unique_ptr<clRsa> OurKeyOn(const Key& k, clwKernel kernel) {
  auto rsa = OurKey(k);
  if (!rsa) return nullptr;
  clRsaKey& key = rsa->Key();
  clBigNumberContextHolder ctx;
  // The public operation works modulo n and the CRT halves of the private one modulo p and q, so
  // all three slots are replaced.
  for (auto [slot, modulus] : {std::pair{&key.montN, key.n}, {&key.montP, key.p}, {&key.montQ, key.q}}) {
    clMontgomeryContext::Discard(slot);
    *slot = clMontgomeryContext::Create(kernel, true);
    // A context that cannot be made or set also ends in nullptr, so the benchmarks report it with
    // the same "no key" message.
    if (!*slot || !clMontgomeryContext::Set(*slot, modulus, ctx.p)) return nullptr;
  }
  return rsa;
}

void BM_Ours_Public(benchmark::State& state) {
  int bits = int(state.range(0));
  auto rsa = OurKeyOn(GetKey(bits), clwKernel(state.range(1)));
  if (!rsa) return state.SkipWithError("no key (is the openssl command there?)");
  // PKCS#1 v1.5 padding takes at least 11 bytes, so 32 bytes fit both sizes; the ciphertext is as
  // long as the modulus, 128 or 256 bytes.
  Bytes m(32, 0x5A), c(size_t(bits / 8));
  int32_t len = 0;
  for (auto _ : state) {
    if (rsa->Encrypt(m.data(), c.data(), int32_t(m.size()), &len) != CL_OK) return state.SkipWithError("encrypt");
    benchmark::DoNotOptimize(c.data());
  }
  // kIsRate divides the iteration count by the measured time.
  state.counters["ops/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Times decryption alone: the one ciphertext is made before the loop and decrypted again in each
// iteration.
void BM_Ours_Private(benchmark::State& state) {
  int bits = int(state.range(0));
  auto rsa = OurKeyOn(GetKey(bits), clwKernel(state.range(1)));
  if (!rsa) return state.SkipWithError("no key (is the openssl command there?)");
  Bytes m(32, 0x5A), c(size_t(bits / 8)), out(size_t(bits / 8));
  int32_t len = 0;
  rsa->Encrypt(m.data(), c.data(), int32_t(m.size()), &len);
  for (auto _ : state) {
    if (rsa->Decrypt(c.data(), out.data(), int32_t(c.size()), &len) != CL_OK) return state.SkipWithError("decrypt");
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ops/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Two sizes by three kernels make six runs; range(0) is the size and range(1) the kernel.
BENCHMARK(BM_Ours_Public)
    ->ArgNames({"bits", "kernel"})
    ->ArgsProduct({{1024, 2048}, {2, 1, 0}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_Private)
    ->ArgNames({"bits", "kernel"})
    ->ArgsProduct({{1024, 2048}, {2, 1, 0}})
    ->Unit(benchmark::kMicrosecond);

#ifdef CORVANE_HAVE_LIBCRYPTO
// The BIO reads the PEM text in place, so k must outlive it. An empty or unreadable PEM gives
// null; otherwise the caller owns the key and frees it.
EVP_PKEY* OpenSslKey(const Key& k) {
  BIO* bio = BIO_new_mem_buf(k.pem.data(), int(k.pem.size()));
  EVP_PKEY* pkey = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  return pkey;
}

void BM_OpenSsl_Public(benchmark::State& state) {
  int bits = int(state.range(0));
  EVP_PKEY* pkey = OpenSslKey(GetKey(bits));
  EVP_PKEY_CTX* ctx = pkey ? EVP_PKEY_CTX_new(pkey, nullptr) : nullptr;
  // Whichever step fails, one exit cleans up: both free functions accept null.
  if (!ctx || EVP_PKEY_encrypt_init(ctx) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) <= 0) {
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return state.SkipWithError("no OpenSSL key");
  }
  Bytes m(32, 0x5A), c(size_t(bits / 8));
  for (auto _ : state) {
    // The length is the buffer's room on entry and the bytes written on return, so it is set
    // afresh for each call.
    size_t len = c.size();
    EVP_PKEY_encrypt(ctx, c.data(), &len, m.data(), m.size());
    benchmark::DoNotOptimize(c.data());
  }
  state.counters["ops/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(pkey);
}

void BM_OpenSsl_Private(benchmark::State& state) {
  int bits = int(state.range(0));
  EVP_PKEY* pkey = OpenSslKey(GetKey(bits));
  EVP_PKEY_CTX* ctx = pkey ? EVP_PKEY_CTX_new(pkey, nullptr) : nullptr;
  if (!ctx || EVP_PKEY_encrypt_init(ctx) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) <= 0) {
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return state.SkipWithError("no OpenSSL key");
  }
  Bytes m(32, 0x5A), c(size_t(bits / 8)), out(size_t(bits / 8));
  size_t clen = c.size();
  EVP_PKEY_encrypt(ctx, c.data(), &clen, m.data(), m.size());
  // The same context moves from encryption to decryption; this starts a new operation, so the
  // padding is set again.
  EVP_PKEY_decrypt_init(ctx);
  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
  for (auto _ : state) {
    // Each decryption overwrites this with the plaintext's length, 32, so the full room is
    // restored before the next.
    size_t len = out.size();
    EVP_PKEY_decrypt(ctx, out.data(), &len, c.data(), clen);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ops/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(pkey);
}

BENCHMARK(BM_OpenSsl_Public)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSsl_Private)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
