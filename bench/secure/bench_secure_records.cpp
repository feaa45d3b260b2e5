// Seal and open of 16 KiB records (the largest plaintext of one record,
// 16359 bytes with an SHA-1 MAC) of RC4-SHA and 3DES-EDE-CBC-SHA through
// the protocol engine, beside the bare work of the crypto component on the
// same bytes: an HMAC-SHA1 over the record's MAC input and the cipher over
// the body, both ways. The engine's writer hands its records to a reader
// engine through memory; the overhead of the record layer is the
// difference of the two rates (meant to stay within 10 %).
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "crypto/clCipher.h"
#include "crypto/clFactory.h"
#include "crypto/clHash.h"
#include "framework/ids/clClassIds.h"
#include "security/spCipherSuite.h"
#include "security/spEngine.h"
#include "security/spHandshakeContext.h"

namespace {

constexpr int32_t kPlain = spEngine::kMaxPlaintext - 20;  // 16359
// Thread CPU time: the machine is shared, and a wall clock would count the
// time other programs took from this one.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Rate {
  double bytes = 0;
  double seconds = 0;
  double MBps() const { return seconds > 0 ? bytes / seconds / 1e6 : 0; }
};

struct SuiteSpec {
  const char* name;
  fwClassId cipher;
  int mode;       // -1: no SetMode (RC4)
  uint32_t keys;  // 8-byte keys (DES), or one key of 16
  uint32_t block;
  uint32_t cipherBit;
  Rate bare, engine;
};

SuiteSpec g_suites[] = {
    {"RC4-SHA", CL_CLSID_RC4, -1, 1, 0, SP_ALG_RC4, {}, {}},
    {"3DES-EDE-CBC-SHA", CL_CLSID_DES, CL_MODE_DES_EDE3_CBC, 3, 8, SP_ALG_DES, {}, {}},
};

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 131 + (i >> 7));
  return v;
}

const std::vector<uint8_t> kKey = Pattern(24, 1), kIv = Pattern(8, 2), kMacKey = Pattern(20, 3);

// A keyed cipher object (one reference, the caller's).
IBlockCipher* Cipher(const SuiteSpec& s) {
  IBase* obj = nullptr;
  if (cl_CreateCipherObject(s.cipher, &obj) != CL_OK || !obj) return nullptr;
  auto* c = static_cast<IBlockCipher*>(obj);
  c->AddRef();
  if (s.mode >= 0) c->SetMode(uint32_t(s.mode));
  if (s.keys == 1) c->SetKey(kKey.data(), 16, 0);
  for (uint32_t i = 0; s.keys > 1 && i < s.keys; ++i) c->SetKey(kKey.data() + 8 * i, 8, i ? 1 : 0);
  if (s.block) c->SetIv(kIv.data(), 0);
  return c;
}

IHash* Sha1() {
  IHash* h = cl_CreateHash(CL_CLSID_SHA1ALT);
  if (h) h->AddRef();
  return h;
}

class spSizesOnly final : public spCipherSuite {
 public:
  int32_t SetKey(IBlockCipher*, const uint8_t*, int32_t) override { return -1; }
  int32_t SetIv(IBlockCipher*, const uint8_t*, int32_t) override { return -1; }
};

// Records in memory between a writer and a reader.
class MemoryLower final : public spLowerIo {
 public:
  fwResult ReadLower(uint8_t* buffer, int32_t capacity, int32_t* received) override {
    const int32_t n = std::min<int32_t>(capacity, int32_t(bytes.size() - at));
    if (n <= 0) {
      *received = 0;
      bytes.clear();
      at = 0;
      return 0x80660400u;  // would block
    }
    std::memcpy(buffer, bytes.data() + at, size_t(n));
    at += size_t(n);
    *received = n;
    return 0x40400000u;
  }
  fwResult WriteLower(const uint8_t* data, int32_t length, int32_t* sent) override {
    bytes.insert(bytes.end(), data, data + length);
    *sent = length;
    return 0x40400000u;
  }
  fwResult RequestClose() override { return 0x40400000u; }
  std::vector<uint8_t> bytes;
  size_t at = 0;
};

// Installs the suite into an engine: write keys for the writer, the same
// keys as read keys for the reader.
void Install(spEngine* e, const SuiteSpec& s, bool writer) {
  spHandshakeContext* c = e->Context();
  auto* suite = new spSizesOnly();
  suite->blockSize = s.block;
  suite->cipherBit = s.cipherBit;
  suite->macBit = SP_ALG_SHA1;
  sp_AssignCipherSuite(c, suite);
  IBlockCipher* cipher = Cipher(s);
  IHash* mac = Sha1();
  if (writer) sp_AssignWriteCipher(c, cipher);
  else sp_AssignReadCipher(c, cipher);
  sp_AssignMacHash(c, mac);
  cipher->Release();
  mac->Release();
  sp_AssignBytes(kMacKey.data(), 20, writer ? &c->clientMacSecret : &c->serverMacSecret);
  c->writeActive = c->readActive = 1;
  c->expectedContentType = SP_CT_APPLICATION_DATA;
}

void BM_Bare(benchmark::State& state, SuiteSpec* s) {
  IBlockCipher* enc = Cipher(*s);
  IBlockCipher* dec = Cipher(*s);
  IHash* mac = Sha1();
  if (!enc || !dec || !mac) {
    state.SkipWithError("no crypto objects");
    return;
  }
  const std::vector<uint8_t> plain = Pattern(kPlain, 4);
  std::vector<uint8_t> body(kPlain + 20 + 8), check(20);
  uint8_t head[13] = {0, 0, 0, 0, 0, 0, 0, 0, 23, 3, 1, uint8_t(kPlain >> 8), uint8_t(kPlain)};
  for (auto _ : state) {
    const double start = CpuSeconds();
    // Seal: MAC, padding, encryption.
    std::memcpy(body.data(), plain.data(), kPlain);
    mac->HmacInit(kMacKey.data(), 20);
    mac->HmacUpdate(head, 13);
    mac->HmacUpdate(plain.data(), kPlain);
    mac->HmacFinal(body.data() + kPlain);
    int32_t n = kPlain + 20;
    if (s->block) {
      const int32_t p = int32_t(s->block) - ((n + 1) % int32_t(s->block));
      std::memset(body.data() + n, p, size_t(p) + 1);
      n += p + 1;
    }
    enc->Encrypt(body.data(), uint32_t(n), body.data());
    // Open: decryption, MAC check.
    dec->Decrypt(body.data(), uint32_t(n), body.data());
    mac->HmacInit(kMacKey.data(), 20);
    mac->HmacUpdate(head, 13);
    mac->HmacUpdate(body.data(), kPlain);
    mac->HmacFinal(check.data());
    if (std::memcmp(check.data(), body.data() + kPlain, 20) != 0) {
      state.SkipWithError("the MAC did not check");
      break;
    }
    s->bare.seconds += CpuSeconds() - start;
    s->bare.bytes += kPlain;
    head[7]++;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kPlain);
  enc->Release();
  dec->Release();
  mac->Release();
}

void BM_Engine(benchmark::State& state, SuiteSpec* s) {
  MemoryLower wire;
  std::unique_ptr<spEngine> writer(sp_CreateEngine(0x04, nullptr, &wire));
  std::unique_ptr<spEngine> reader(sp_CreateEngine(0x04, nullptr, &wire));
  if (!writer || !reader) {
    state.SkipWithError("no engine");
    return;
  }
  Install(writer.get(), *s, true);
  Install(reader.get(), *s, false);
  const std::vector<uint8_t> plain = Pattern(kPlain, 4);
  std::vector<uint8_t> got(kPlain);
  for (auto _ : state) {
    const double start = CpuSeconds();
    int32_t written = 0;
    if (writer->WriteApplicationData(plain.data(), kPlain, &written) != SP_ENGINE_OK || written != kPlain) {
      state.SkipWithError("the seal failed");
      break;
    }
    int32_t n = 0;
    if (reader->ReadApplicationData(got.data(), kPlain, &n) != SP_ENGINE_OK || n != kPlain) {
      state.SkipWithError("the open failed");
      break;
    }
    s->engine.seconds += CpuSeconds() - start;
    s->engine.bytes += kPlain;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kPlain);
  if (std::memcmp(got.data(), plain.data(), kPlain) != 0) state.SkipWithError("the data changed on the way");
}

// Interleaved so that both see the same machine.
BENCHMARK_CAPTURE(BM_Bare, RC4_SHA, &g_suites[0]);
BENCHMARK_CAPTURE(BM_Engine, RC4_SHA, &g_suites[0]);
BENCHMARK_CAPTURE(BM_Bare, 3DES_SHA, &g_suites[1]);
BENCHMARK_CAPTURE(BM_Engine, 3DES_SHA, &g_suites[1]);
BENCHMARK_CAPTURE(BM_Bare, RC4_SHA, &g_suites[0]);
BENCHMARK_CAPTURE(BM_Engine, RC4_SHA, &g_suites[0]);
BENCHMARK_CAPTURE(BM_Bare, 3DES_SHA, &g_suites[1]);
BENCHMARK_CAPTURE(BM_Engine, 3DES_SHA, &g_suites[1]);

}  // namespace

void sp_PrintRecordRates() {
  for (const SuiteSpec& s : g_suites) {
    std::printf("%s seal+open: bare %.1f MB/s, record layer %.1f MB/s", s.name, s.bare.MBps(), s.engine.MBps());
    if (s.bare.MBps() > 0 && s.engine.MBps() > 0)
      std::printf(", overhead %.1f %% (goal at most 10 %%)", (s.bare.MBps() / s.engine.MBps() - 1.0) * 100.0);
    std::printf("\n");
  }
}
