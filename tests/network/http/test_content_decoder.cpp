// The content decoders on bodies compressed by zlib itself at test time:
// gzip headers with every optional field, reserved flag bits refused,
// zlib-wrapped and raw deflate (and the second try the other way), input in
// pieces down to single bytes, output drawn in pieces down to single bytes,
// trailers that do not match the decoded bytes, and the one-pass decoding
// into a real "wps:/" storage file on a started engine, with the room the
// HTTP cache makes when the storage is full.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/fwIStorageFile.h"
#include "framework/fwObject.h"
#include "framework/ids/stClassIds.h"
#include "framework/port/fwFile.h"
#include "network/cache/nwCacheIndex.h"
#include "network/http/wire/nwContentDecoder.h"
#include "network/http/nwNetworkContext.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "storage/stStorage.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/network/http/context_fakes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Text-like bytes, the same every run: words of a small vocabulary with
// numbers and line ends, so that deflate finds matches at all distances.
Bytes TextLike(size_t size, uint32_t seed = 1) {
  static const char* const kWords[] = {"the ", "network ", "response ", "body ", "<div class=\"item\">", "</div>\n",
                                       "cache ", "header ", "Content-Type ", "gzip ", "of ", "and ", "a ", "\r\n"};
  Bytes out;
  out.reserve(size + 32);
  uint32_t x = seed;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    const char* w = kWords[(x >> 16) % (sizeof kWords / sizeof kWords[0])];
    out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    if (((x >> 8) & 15) == 0) {
      std::string n = std::to_string(x % 100000) + " ";
      out.insert(out.end(), n.begin(), n.end());
    }
  }
  out.resize(size);
  return out;
}

// Compresses with zlib: wbits -8..-15 raw, 8..15 zlib-wrapped, 31 gzip
// (with the header fields when given).
Bytes Compress(const Bytes& in, int wbits, gz_header* header = nullptr, int level = 6) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, wbits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  if (header) {
    EXPECT_EQ(deflateSetHeader(&z, header), Z_OK);
  }
  Bytes out(deflateBound(&z, uLong(in.size())) + 512);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct Outcome {
  bool ok = true;       // no call failed
  bool zeroOnFail = true;  // every failing Decode answered length 0
  Bytes output;
  int32_t finished = 0;
  size_t decodeCalls = 0;
};

// Feeds the body in pieces (sizes taken in turn from `pieces`, 0 = the
// rest) and draws the output `outSize` bytes at a time until each piece is
// used up, as a body receiver does.
Outcome DecodeInPieces(const Bytes& body, std::vector<size_t> pieces, int32_t outSize) {
  Outcome o;
  nwContentDecoder* d = nullptr;
  nwContentDecoder::Create(&d, body.data(), int32_t(body.size()));
  if (!d) {
    o.ok = false;
    return o;
  }
  Bytes buffer(size_t(outSize) + 1, 0xEE);
  size_t at = 0, turn = 0;
  while (at < body.size() && o.ok) {
    size_t n = pieces[turn++ % pieces.size()];
    if (n == 0 || n > body.size() - at) n = body.size() - at;
    if (!fw_Succeeded(d->SetInput(body.data() + at, int32_t(n)))) {
      o.ok = false;
      break;
    }
    at += n;
    for (;;) {
      int32_t length = outSize;
      ++o.decodeCalls;
      fwResult r = d->Decode(buffer.data(), &length);
      if (!fw_Succeeded(r)) {
        o.ok = false;
        o.zeroOnFail = length == 0 && buffer[0] == 0;
        break;
      }
      if (length == 0) break;
      EXPECT_LE(length, outSize);
      EXPECT_EQ(buffer[size_t(outSize)], 0xEE) << "wrote past the buffer";
      o.output.insert(o.output.end(), buffer.begin(), buffer.begin() + length);
    }
  }
  o.finished = d->Finished();
  delete d;
  return o;
}

TEST(ContentDecoder, CreateChoosesTheKindByTheFirstTwoBytes) {
  struct Case {
    Bytes first;
    int32_t kind;
  } cases[] = {
      {{0x1F, 0x8B, 8, 0}, NW_DECODER_GZIP},
      {{0x1F, 0x8B}, NW_DECODER_GZIP},
      {{0x78, 0x9C}, NW_DECODER_DEFLATE},
      {{0x1F, 0x8C}, NW_DECODER_DEFLATE},
      {{0x1F}, NW_DECODER_DEFLATE},
      {{}, NW_DECODER_DEFLATE},
  };
  for (const Case& c : cases) {
    nwContentDecoder* d = nullptr;
    EXPECT_EQ(nwContentDecoder::Create(&d, c.first.empty() ? nullptr : c.first.data(), int32_t(c.first.size())), c.kind);
    ASSERT_NE(d, nullptr);
    delete d;
  }
}

// Every optional field of the gzip header, alone and together, with the
// body given whole, in 1-byte pieces and in 3-byte pieces (header fields
// then end between inputs).
TEST(ContentDecoder, GzipHeadersWithOptionalFieldsAreSkipped) {
  const Bytes text = TextLike(70000);
  static Bytef kExtra[] = {'A', 'p', 4, 0, 1, 2, 3, 4};
  static Bytef kName[] = "index.html";
  static Bytef kComment[] = "made for the decoder test";
  struct Case {
    const char* what;
    bool extra, name, comment, hcrc;
    uint8_t flags;
  } cases[] = {
      {"none", false, false, false, false, 0x00},    {"FNAME", false, true, false, false, 0x08},
      {"FEXTRA", true, false, false, false, 0x04},   {"FCOMMENT", false, false, true, false, 0x10},
      {"FHCRC", false, false, false, true, 0x02},    {"all", true, true, true, true, 0x1E},
  };
  for (const Case& c : cases) {
    gz_header h{};
    h.os = 3;
    h.extra = c.extra ? kExtra : Z_NULL;
    h.extra_len = c.extra ? sizeof kExtra : 0;
    h.name = c.name ? kName : Z_NULL;
    h.comment = c.comment ? kComment : Z_NULL;
    h.hcrc = c.hcrc;
    Bytes body = Compress(text, 31, &h);
    ASSERT_EQ(body[3], c.flags) << c.what;
    for (std::vector<size_t> pieces : {std::vector<size_t>{0}, {1}, {3}}) {
      Outcome o = DecodeInPieces(body, pieces, pieces[0] == 1 ? 512 : 32768);
      EXPECT_TRUE(o.ok) << c.what << " pieces of " << pieces[0];
      EXPECT_TRUE(o.output == text) << c.what << " pieces of " << pieces[0];
      EXPECT_EQ(o.finished, 1) << c.what;
    }
  }
}

TEST(ContentDecoder, GzipHeadersWithReservedBitsOrAnotherMethodAreRefused) {
  const Bytes text = TextLike(5000);
  const Bytes good = Compress(text, 31);
  struct Case {
    size_t at;
    uint8_t value;
  } cases[] = {{3, 0x20}, {3, 0x40}, {3, 0x80}, {3, 0x28}, {2, 7}};
  for (const Case& c : cases) {
    Bytes bad = good;
    bad[c.at] = c.value;
    nwContentDecoder* d = nullptr;
    ASSERT_EQ(nwContentDecoder::Create(&d, bad.data(), int32_t(bad.size())), NW_DECODER_GZIP);
    EXPECT_EQ(d->SetInput(bad.data(), int32_t(bad.size())), FW_FAIL) << int(c.at) << "=" << int(c.value);
    uint8_t out[64];
    out[0] = 'x';
    int32_t length = sizeof out;
    EXPECT_EQ(d->Decode(out, &length), FW_FAIL);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(d->Finished(), 0);
    delete d;
    // The same refusal when the flags byte comes in a later piece.
    Outcome o = DecodeInPieces(bad, {1}, 100);
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.zeroOnFail);
    EXPECT_TRUE(o.output.empty());
  }
}

// zlib-wrapped and raw deflate bodies, with the input and the output cut in
// many ways: the decoded bytes are the source every time.
TEST(ContentDecoder, DeflateBodiesDecodeInPiecesOfAnySize) {
  const Bytes text = TextLike(300000, 7);
  struct Body {
    const char* what;
    int wbits;
  } bodies[] = {{"zlib 32K", 15}, {"raw 32K", -15}, {"gzip", 31}, {"raw 512", -9}, {"zlib 1K", 10}};
  struct Cut {
    std::vector<size_t> pieces;
    int32_t out;
  } cuts[] = {{{0}, 32768}, {{0}, 1}, {{1}, 4096}, {{7, 1, 1000}, 13}, {{1460}, 32768}, {{65536}, 2048}};
  for (const Body& b : bodies) {
    Bytes body = Compress(b.wbits == -9 || b.wbits == 10 ? TextLike(40000, 3) : text, b.wbits);
    const Bytes& expect = b.wbits == -9 || b.wbits == 10 ? TextLike(40000, 3) : text;
    for (const Cut& c : cuts) {
      if (c.out == 1 && body.size() > 50000) continue;  // single-byte output of the small bodies only
      Outcome o = DecodeInPieces(body, c.pieces, c.out);
      EXPECT_TRUE(o.ok) << b.what << " in " << c.pieces[0] << " out " << c.out;
      EXPECT_EQ(o.output.size(), expect.size()) << b.what << " in " << c.pieces[0] << " out " << c.out;
      EXPECT_TRUE(o.output == expect) << b.what << " in " << c.pieces[0] << " out " << c.out;
      EXPECT_EQ(o.finished, 1) << b.what;
    }
  }
}

// Output drawn one byte at a time: inflate keeps decoded bytes of a match
// after the last input byte was taken, and none of them is lost at the end.
TEST(ContentDecoder, SingleByteOutputLosesNothingAtTheEnd) {
  Bytes text(20000);
  for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t("abcabcabcabd"[i % 12]);
  for (int wbits : {31, 15, -15}) {
    Bytes body = Compress(text, wbits, nullptr, 9);
    // Whole, and with the last 8 bytes (the gzip trailer) apart.
    for (std::vector<size_t> pieces : {std::vector<size_t>{0}, {body.size() - 8, 8}}) {
      Outcome o = DecodeInPieces(body, pieces, 1);
      EXPECT_TRUE(o.ok) << wbits;
      EXPECT_TRUE(o.output == text) << wbits << ": " << o.output.size() << " of " << text.size();
      EXPECT_GE(o.decodeCalls, text.size()) << wbits;
      EXPECT_EQ(o.finished, 1) << wbits;
    }
  }
}

// A zlib-wrapped body with a window below 32 KiB does not begin with 0x78:
// it is tried raw first, fails before any output, and decodes wrapped from
// its beginning - also when its first bytes came in separate pieces.
TEST(ContentDecoder, ZlibBodiesNotBeginningWith78DecodeOnTheSecondTry) {
  const Bytes text = TextLike(30000, 11);
  for (int wbits = 9; wbits <= 14; ++wbits) {
    Bytes body = Compress(text, wbits);
    ASSERT_NE(body[0], 0x78) << wbits;
    for (std::vector<size_t> pieces : {std::vector<size_t>{0}, {1}, {2, 5000}}) {
      Outcome o = DecodeInPieces(body, pieces, 4096);
      EXPECT_TRUE(o.ok) << wbits << " pieces of " << pieces[0];
      EXPECT_TRUE(o.output == text) << wbits << " pieces of " << pieces[0];
    }
  }
}

// A raw body whose first byte is 0x78 (a stored block with set padding
// bits) looks wrapped: it fails the wrapped header check and decodes raw
// on the second try.
TEST(ContentDecoder, RawBodyBeginningWith78DecodesOnTheSecondTry) {
  const Bytes body = {0x78, 5, 0, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o', 0x03, 0x00};
  for (std::vector<size_t> pieces : {std::vector<size_t>{0}, {1}, {3}}) {
    Outcome o = DecodeInPieces(body, pieces, 64);
    EXPECT_TRUE(o.ok) << pieces[0];
    EXPECT_EQ(std::string(o.output.begin(), o.output.end()), "hello") << pieces[0];
    EXPECT_EQ(o.finished, 1);
  }
}

// Bytes that are neither raw nor wrapped deflate fail both tries, and a
// body damaged after its first output fails without a second try.
TEST(ContentDecoder, UndecodableBodiesFailWithLengthZero) {
  const Bytes text = TextLike(100000, 5);
  Bytes damaged = Compress(text, 15);
  for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i) damaged[i] ^= 0x5A;
  Bytes gzipDamaged = Compress(text, 31);
  for (size_t i = gzipDamaged.size() / 2; i < gzipDamaged.size() / 2 + 64; ++i) gzipDamaged[i] ^= 0x5A;
  struct Case {
    const char* what;
    Bytes body;
  } cases[] = {
      {"garbage", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x11}},
      {"zlib damaged in the middle", damaged},
      {"gzip damaged in the middle", gzipDamaged},
  };
  for (const Case& c : cases) {
    for (std::vector<size_t> pieces : {std::vector<size_t>{0}, {100}}) {
      Outcome o = DecodeInPieces(c.body, pieces, 4096);
      EXPECT_FALSE(o.ok) << c.what;
      EXPECT_TRUE(o.zeroOnFail) << c.what;
      EXPECT_LT(o.output.size(), text.size()) << c.what;
      EXPECT_EQ(o.finished, 0) << c.what;
    }
  }
}

// The gzip trailer: a wrong CRC-32 or a wrong length fails the decoding,
// whether the trailer comes with the end of the compressed data or in a
// later piece (whole, or cut in the middle); the body without its trailer
// never counts as finished.
TEST(ContentDecoder, GzipTrailerMismatchFailsTheDecoding) {
  const Bytes text = TextLike(50000, 9);
  const Bytes good = Compress(text, 31);
  const size_t n = good.size();
  Bytes badCrc = good;
  badCrc[n - 8] ^= 0x01;
  Bytes badSize = good;
  badSize[n - 1] ^= 0x80;
  Bytes truncated(good.begin(), good.end() - 3);
  struct Case {
    const char* what;
    const Bytes* body;
    bool ok;
    int32_t finished;
  } cases[] = {
      {"good", &good, true, 1},
      {"wrong CRC", &badCrc, false, 0},
      {"wrong length", &badSize, false, 0},
      {"trailer cut off", &truncated, true, 0},
  };
  for (const Case& c : cases) {
    const size_t size = c.body->size();
    // Whole; the trailer alone in the last piece; the trailer cut in two;
    // every byte alone.
    std::vector<std::vector<size_t>> ways = {{0}, {n - 8, 8}, {n - 5, 3, 5}, {1}};
    for (const auto& way : ways) {
      if (way.size() > 1 && way[0] >= size) continue;
      Outcome o = DecodeInPieces(*c.body, way, 32768);
      EXPECT_EQ(o.ok, c.ok) << c.what << " first piece " << way[0];
      EXPECT_EQ(o.finished, c.finished) << c.what << " first piece " << way[0];
      if (!c.ok) {
        EXPECT_TRUE(o.zeroOnFail) << c.what;
      } else {
        EXPECT_TRUE(o.output == text) << c.what;
      }
    }
  }
}

// When the trailer arrives after the end of the compressed data was decoded,
// the Decode that reads the mismatching trailer is the one that fails.
TEST(ContentDecoder, ALateTrailerFailsTheDecodeThatReadsIt) {
  const Bytes text = TextLike(3000, 2);
  Bytes body = Compress(text, 31);
  body[body.size() - 4] ^= 0x10;  // the length
  nwContentDecoder* d = nullptr;
  nwContentDecoder::Create(&d, body.data(), 2);
  ASSERT_NE(d, nullptr);
  Bytes out(8192);
  int32_t length = int32_t(out.size());
  ASSERT_EQ(d->SetInput(body.data(), int32_t(body.size() - 8)), FW_OK);
  ASSERT_EQ(d->Decode(out.data(), &length), FW_OK);
  EXPECT_EQ(length, int32_t(text.size()));
  length = int32_t(out.size());
  EXPECT_EQ(d->Decode(out.data(), &length), FW_OK);
  EXPECT_EQ(length, 0) << "no input left";
  EXPECT_EQ(d->Finished(), 0);
  ASSERT_EQ(d->SetInput(body.data() + body.size() - 8, 8), FW_OK);
  length = int32_t(out.size());
  EXPECT_EQ(d->Decode(out.data(), &length), FW_FAIL);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(d->Finished(), 0);
  delete d;
}

TEST(ContentDecoder, ArgumentsAndEmptyInput) {
  const Bytes body = Compress(TextLike(1000), 15);
  nwContentDecoder* d = nullptr;
  nwContentDecoder::Create(&d, body.data(), int32_t(body.size()));
  ASSERT_NE(d, nullptr);
  uint8_t out[16];
  int32_t length = sizeof out;
  // Nothing given yet: nothing to give.
  EXPECT_EQ(d->Decode(out, &length), FW_OK);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(d->SetInput(nullptr, 5), FW_FAIL);
  EXPECT_EQ(d->SetInput(body.data(), 0), FW_FAIL);
  ASSERT_EQ(d->SetInput(body.data(), int32_t(body.size())), FW_OK);
  length = 0;
  EXPECT_EQ(d->Decode(out, &length), FW_FAIL);
  EXPECT_EQ(d->Decode(out, nullptr), FW_FAIL);
  length = sizeof out;
  EXPECT_EQ(d->Decode(nullptr, &length), FW_FAIL);
  // Drawn to the end, then no input is left: length 0 and success.
  size_t total = 0;
  for (;;) {
    length = sizeof out;
    ASSERT_EQ(d->Decode(out, &length), FW_OK);
    if (length == 0) break;
    total += size_t(length);
  }
  EXPECT_EQ(total, 1000u);
  length = sizeof out;
  EXPECT_EQ(d->Decode(out, &length), FW_OK);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(d->End(), FW_OK);
  length = sizeof out;
  EXPECT_EQ(d->Decode(out, &length), FW_OK);
  EXPECT_EQ(length, 0);
  delete d;
}

// --- One pass into a storage file -------------------------------------

// Links the storage component's entry in place of the library's
// placeholder (this program reaches the storage only by class id).
[[gnu::used]] int (*volatile g_storageEntry)(fwInitBlock*) = &st_ComponentEntry;

// The HTTP cache's make-room as the test plugs it: records the calls and
// frees the room a filler file took.
struct RoomLog {
  std::vector<int32_t> needs, extras;
  IStorage* storage = nullptr;
  const char* filler = nullptr;
};
RoomLog* g_room = nullptr;

// The cache index the decoders make room through: with `present` it logs
// what it is asked to make room for into g_room and frees the filler;
// without, it is a cache that cannot open its index and makes no room. It
// holds no entries.
class RoomIndex final : public nwCacheIndex, public nwStorageRoom {
 public:
  bool present = false;
  IHTTPcache* OpenEntry(const char*, uint32_t) override { return nullptr; }
  int32_t AddEntry(const char*, nwCacheRecord*, int32_t, uint32_t, uint32_t) override { return 0; }
  int32_t UpdateEntry(const char*, nwCacheRecord*, int32_t, uint32_t) override { return 0; }
  int32_t RemoveEntry(const char*, uint16_t, uint32_t, int32_t) override { return 0; }
  void SetGroupStamp(const char*, uint32_t) override {}
  void ForgetEntry(IHTTPcache*) override {}
  fwResult DeleteEntries(int32_t) override { return NW_FAIL; }
  void MakeRoom(int32_t need, int32_t extra) override {
    if (!present || !g_room) return;
    g_room->needs.push_back(need);
    g_room->extras.push_back(extra);
    if (g_room->storage && g_room->filler) g_room->storage->Delete(g_room->filler, 1);
  }
};

class ContentDecoderFile : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(Corvane_DeviceRoot()) / "Temp");
    std::string folder;
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    fs::create_directories(folder);
    ASSERT_TRUE(fw_CreateInstance(&storage_, CLSID_STORAGE));
    nw_Context().cacheIndex = &index_;
  }
  void TearDown() override {
    nwtest::UseLive(&nw_Context().cacheIndex);
    g_room = nullptr;
    storage_ = nullptr;
    engine::EngineTest::TearDown();
  }
  IStorage* Storage() { return storage_.As<IStorage>(); }
  // A file opened for writing, one reference for the decoder and one kept.
  IStorageFile* OpenForDecoder(fwRef& holder, const char* path) {
    if (!fw_CreateInstance(&holder, CLSID_STORAGE_FILE)) return nullptr;
    auto* f = holder.As<IStorageFile>();
    if (!fw_Succeeded(f->Open(path, STG_OPEN_READ | STG_OPEN_WRITE | STG_OPEN_CREATE))) return nullptr;
    f->AddRef();
    return f;
  }
  Bytes ReadFile(const char* path) {
    fwRef holder;
    Bytes out;
    if (!fw_CreateInstance(&holder, CLSID_STORAGE_FILE)) return out;
    auto* f = holder.As<IStorageFile>();
    if (!fw_Succeeded(f->Open(path, STG_OPEN_READ))) return out;
    uint8_t buffer[8192];
    for (;;) {
      int32_t got = 0;
      if (!fw_Succeeded(f->Read(buffer, sizeof buffer, &got)) || got <= 0) break;
      out.insert(out.end(), buffer, buffer + got);
    }
    f->Close();
    return out;
  }
  void WriteFiller(const char* path, size_t size) {
    fwRef holder;
    ASSERT_TRUE(fw_CreateInstance(&holder, CLSID_STORAGE_FILE));
    auto* f = holder.As<IStorageFile>();
    ASSERT_TRUE(fw_Succeeded(f->Open(path, STG_OPEN_READ | STG_OPEN_WRITE | STG_OPEN_CREATE)));
    Bytes bytes(size, 'f');
    int32_t wrote = 0;
    ASSERT_TRUE(fw_Succeeded(f->Write(bytes.data(), int32_t(size), &wrote)));
    ASSERT_EQ(wrote, int32_t(size));
    f->Close();
  }
  // Runs DecodeToFile into the path; the file is closed afterwards.
  fwResult DecodeToFile(const Bytes& body, const char* path, int32_t* total) {
    nwContentDecoder* d = nullptr;
    nwContentDecoder::Create(&d, body.data(), int32_t(body.size()));
    if (!d) return FW_FAIL;
    fwRef holder;
    IStorageFile* f = OpenForDecoder(holder, path);
    if (!f) {
      delete d;
      return FW_FAIL;
    }
    fwResult r = d->DecodeToFile(body.data(), int32_t(body.size()), f, total, &index_);
    holder.As<IStorageFile>()->Close();
    delete d;
    return r;
  }

  fwRef storage_;
  RoomIndex index_;
};

TEST_F(ContentDecoderFile, BodiesAreDecodedIntoTheFile) {
  const Bytes text = TextLike(60000, 4);
  static Bytef kName[] = "page.html";
  gz_header named{};
  named.name = kName;
  named.hcrc = 1;
  Bytes gzipBody = Compress(text, 31, &named);
  Bytes badCrc = gzipBody;
  badCrc[badCrc.size() - 6] ^= 0x01;
  Bytes badSize = gzipBody;
  badSize[badSize.size() - 2] ^= 0x01;
  Bytes noTrailer(gzipBody.begin(), gzipBody.end() - 8);
  Bytes cut = Compress(text, 15);
  cut.resize(cut.size() / 2);
  struct Case {
    const char* what;
    Bytes body;
    fwResult result;
  } cases[] = {
      {"gzip with name and header CRC", gzipBody, FW_OK},
      {"zlib-wrapped", Compress(text, 15), FW_OK},
      {"zlib-wrapped, 1K window", Compress(text, 10), FW_OK},
      {"raw (second try)", Compress(text, -15), FW_OK},
      {"gzip, wrong CRC", badCrc, FW_FAIL},
      {"gzip, wrong length", badSize, FW_FAIL},
      {"gzip without trailer", noTrailer, FW_FAIL},
      {"zlib cut in the middle", cut, FW_FAIL},
  };
  for (const Case& c : cases) {
    int32_t total = 7;  // added to
    EXPECT_EQ(DecodeToFile(c.body, "wps://temp/decoded.bin", &total), c.result) << c.what;
    Bytes stored = ReadFile("wps://temp/decoded.bin");
    EXPECT_EQ(int32_t(stored.size()) + 7, total) << c.what;
    if (c.result == FW_OK) {
      EXPECT_TRUE(stored == text) << c.what << ": " << stored.size();
    }
  }
}

TEST_F(ContentDecoderFile, RawBodyBeginningWith78DecodesIntoTheFile) {
  const Bytes body = {0x78, 5, 0, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o', 0x03, 0x00};
  int32_t total = 0;
  EXPECT_EQ(DecodeToFile(body, "wps://temp/hello.txt", &total), FW_OK);
  EXPECT_EQ(total, 5);
  Bytes stored = ReadFile("wps://temp/hello.txt");
  EXPECT_EQ(std::string(stored.begin(), stored.end()), "hello");
}

// A storage file in front of a real one, whose reference count the test
// can read.
class CountedFile : public fwRefCounted<IStorageFile> {
 public:
  explicit CountedFile(IStorageFile* real) : m_real(real) {}
  fwResult Open(const char* path, uint32_t mode) override { return m_real->Open(path, mode); }
  fwResult Read(void* b, int32_t n, int32_t* c) override { return m_real->Read(b, n, c); }
  fwResult Write(const void* b, int32_t n, int32_t* c) override { return m_real->Write(b, n, c); }
  fwResult GetSize(int32_t* size) override { return m_real->GetSize(size); }
  fwResult Seek(int32_t origin, int32_t offset) override { return m_real->Seek(origin, offset); }
  fwResult Tell(int32_t* position) override { return m_real->Tell(position); }
  fwResult Close() override { return m_real->Close(); }
  fwResult StreamControl(uintptr_t argument) override { return m_real->StreamControl(argument); }

 private:
  IStorageFile* m_real;
};

TEST_F(ContentDecoderFile, EveryCallReleasesTheFileOnce) {
  const Bytes good = Compress(TextLike(100), 15);
  const Bytes bad = {0xFF, 0xFF, 0xFF, 0xFF};
  fwRef holder;
  IStorageFile* real = OpenForDecoder(holder, "wps://temp/args.bin");
  ASSERT_NE(real, nullptr);
  real->Release();  // the holder's reference is enough here
  CountedFile file(real);
  file.AddRef();
  struct Case {
    const char* what;
    const uint8_t* data;
    int32_t length;
    bool withTotal;
    fwResult result;
  } cases[] = {
      {"no total", good.data(), int32_t(good.size()), false, FW_FAIL},
      {"no data", nullptr, 5, true, FW_FAIL},
      {"length 0", good.data(), 0, true, FW_FAIL},
      {"undecodable", bad.data(), int32_t(bad.size()), true, FW_FAIL},
      {"decoded", good.data(), int32_t(good.size()), true, FW_OK},
  };
  for (const Case& c : cases) {
    nwContentDecoder* d = nullptr;
    nwContentDecoder::Create(&d, c.data, c.length);
    ASSERT_NE(d, nullptr);
    int32_t total = 0;
    file.AddRef();
    EXPECT_EQ(d->DecodeToFile(c.data, c.length, &file, c.withTotal ? &total : nullptr, nullptr), c.result) << c.what;
    EXPECT_EQ(file.RefCount(), 1) << c.what << ": the decoder's reference was released";
    EXPECT_EQ(total, c.result == FW_OK ? 100 : 0) << c.what;
    EXPECT_EQ(d->DecodeToFile(c.data, c.length, nullptr, &total, nullptr), FW_FAIL) << c.what;
    delete d;
  }
  holder.As<IStorageFile>()->Close();
}

// The temporary volume holds 150 KiB; a filler file takes most of it. A
// body that decodes larger than the room left is written completely after
// the cache made room once (here by removing the filler); without the
// cache, or when it frees nothing, the decoding fails after the one retry.
TEST_F(ContentDecoderFile, AFullStorageIsClearedOnceThroughTheCache) {
  int32_t quota = 0;
  ASSERT_TRUE(fw_Succeeded(Storage()->GetInfo("wps://temp/", 10, &quota)));
  ASSERT_GT(quota, 60000);
  const Bytes text = TextLike(60000, 6);
  const Bytes body = Compress(text, 31);
  const char* filler = "wps://temp/filler.bin";
  const char* path = "wps://temp/big.bin";
  struct Case {
    const char* what;
    bool plugged;
    bool frees;
    fwResult result;
    size_t calls;
  } cases[] = {
      {"the cache frees the filler", true, true, FW_OK, 1},
      {"the cache frees nothing", true, false, FW_FAIL, 1},
      {"no cache", false, false, FW_FAIL, 0},
  };
  for (const Case& c : cases) {
    Storage()->Delete(path, 1);
    WriteFiller(filler, size_t(quota) - 30000);
    RoomLog log;
    log.storage = Storage();
    log.filler = c.frees ? filler : nullptr;
    g_room = &log;
    index_.present = c.plugged;
    int32_t total = 0;
    EXPECT_EQ(DecodeToFile(body, path, &total), c.result) << c.what;
    Bytes stored = ReadFile(path);
    EXPECT_EQ(int32_t(stored.size()), total) << c.what;
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), text.begin())) << c.what << ": a prefix of the body";
    if (c.result == FW_OK) {
      EXPECT_TRUE(stored == text) << c.what;
    } else {
      EXPECT_LT(stored.size(), text.size()) << c.what;
    }
    ASSERT_EQ(log.needs.size(), c.calls) << c.what;
    if (c.calls) {
      // A 4096-byte piece refused whole: 4096 + 4096 / 128 + 128.
      EXPECT_EQ(log.needs[0], 4096 + 32 + 128) << c.what;
      EXPECT_EQ(log.extras[0], 0) << c.what;
    }
    g_room = nullptr;
    Storage()->Delete(filler, 1);
  }
}

}  // namespace
