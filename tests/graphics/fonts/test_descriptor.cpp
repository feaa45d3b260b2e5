// Glyph descriptors byte for byte: the scaler record of a table of paints,
// the effect entries (flattened by index, so equal paints give equal
// bytes), the checksum recomputed here, the heap block of large ones, and
// no descriptor for a paint without typeface.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/raster/draw/gxDescriptor.h"
#include "graphics/raster/draw/gxFactories.h"
#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/draw/gxPaint.h"
#include "tests/common/net/engine_fixture.h"

namespace {

// Reads a little-endian word whatever the host's byte order. Each byte is widened before its
// shift, since a byte shifted by 24 as a plain int could overflow. The caller must make sure that
// at + 3 lies inside the vector.
uint32_t LE(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A mask filter of some words, flattened by value.
class WordsFilter : public gxMaskFilter {
 public:
  explicit WordsFilter(std::vector<uint32_t> words) : words_(std::move(words)) {}
  // Mirrors Flatten: the first word is the count, and that many values follow.
  static gxStorableObject* Read(gxFlattenReader& r) {
    std::vector<uint32_t> w(r.ReadU32());
    for (auto& x : w) x = r.ReadU32();
    return new WordsFilter(w);
  }
  // This must be the same function that SetUp registers, because the descriptor identifies an
  // effect by the code of its factory.
  gxFactory GetFactory() const override { return &Read; }
  bool ProcessMask(gxMask*, const gxMask&, const gxMatrix&, gxMaskMargin*) override { return false; }
  bool Flatten(gxFlattenWriter& w) const override {
    // The count goes first, so {7, 8, 9} is flattened as the four words 3, 7, 8, 9. After a failed
    // write the && skips the remaining ones and the failure is returned.
    bool ok = w.Write32(uint32_t(words_.size()));
    for (uint32_t x : words_) ok = ok && w.Write32(x);
    return ok;
  }
  std::vector<uint32_t> words_;
};

// A path effect with a fixed one-word payload, enough to give the descriptor a second kind of
// effect entry.
class WordsEffect : public gxPathEffect {
 public:
  static gxStorableObject* Read(gxFlattenReader&) { return new WordsEffect; }
  gxFactory GetFactory() const override { return &Read; }
  bool Flatten(gxFlattenWriter& w) const override { return w.Write32(0x1234); }
  bool Filter(gxPath*, const gxPath&, gxFixed*) override { return false; }
};

// Copies the descriptor's bytes inside the callback, while Make still provides them. The lambda
// captures nothing so that it converts to a plain function pointer, which is why the output vector
// travels through ctx. The result of Make is reported through made if the caller asks for it.
std::vector<uint8_t> Bytes(const gxPaint& paint, const gxMatrix* m = nullptr, bool* made = nullptr) {
  std::vector<uint8_t> out;
  const bool ok = gxDescriptor::Make(
      paint, m,
      [](const gxDescriptor* d, void* ctx) {
        auto* v = static_cast<std::vector<uint8_t>*>(ctx);
        v->assign(d->Bytes(), d->Bytes() + d->Length());
      },
      &out);
  if (made) *made = ok;
  return out;
}

class Descriptor : public engine::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Effects are flattened with their factories' codes.
    ASSERT_TRUE(gx_RegisterFactory("WordsFilter", &WordsFilter::Read));
    ASSERT_TRUE(gx_RegisterFactory("WordsEffect", &WordsEffect::Read));
    // The fixture holds the reference from this new and gives it back in TearDown, before the
    // engine ends.
    face_ = new gxTypeface;
    face_->fontId = 0x5eed1234;
  }
  void TearDown() override {
    face_->Unref();
    EngineTest::TearDown();
  }
  gxPaint Plain() {
    gxPaint p;
    p.SetTypeface(face_);
    // Sizes are 16.16 fixed point, so this is 12.0.
    p.textSize = 12 << 16;
    return p;
  }
  gxTypeface* face_ = nullptr;
};

TEST_F(Descriptor, ScalerRecordOfPaints) {
  // Inputs come first, from flags to join; the rest are the expected fields of the record. A
  // stroke of width 0 gives no frame, and its join and miter come out as 0 too, while a width of
  // 1/65536 already brings all three. Fake bold turns a fill into a framed glyph: at size 9 the
  // frame is 24570 / 65536, just under 0.375 or a twenty-fourth of the size.
  struct Case {
    const char* what;
    uint32_t flags;
    int style;
    gxFixed size, width;
    int join;
    gxFixed frame, miter;
    uint8_t hinting, mask, joinOut, recFlags;
  } const cases[] = {
      {"plain", 0, GX_STYLE_FILL, 12 << 16, 0, 0, 0, 0, 2, 0, 0, 0},
      {"anti-alias", GX_PAINT_ANTI_ALIAS, GX_STYLE_FILL, 12 << 16, 0, 0, 0, 0, 2, 1, 0, 0},
      {"fake bold at 9", GX_PAINT_FAKE_BOLD, GX_STYLE_FILL, 9 << 16, 0, 0, 24570, 0x40000, 2, 0, 0, 1},
      {"hairline stroke", 0, GX_STYLE_STROKE, 12 << 16, 0, GX_JOIN_ROUND, 0, 0, 2, 0, 0, 0},
      {"smallest frame", 0, GX_STYLE_STROKE, 12 << 16, 1, GX_JOIN_BEVEL, 1, 0x40000, 2, 0, 2, 0},
      {"stroke and fill", GX_PAINT_LINEAR_TEXT, GX_STYLE_STROKE_AND_FILL, 12 << 16, 3 << 16, GX_JOIN_ROUND, 3 << 16,
       0x40000, 0, 0, 1, 1},
      {"sub-pixel, kerning", GX_PAINT_SUBPIXEL_TEXT | GX_PAINT_DELTA_KERNING, GX_STYLE_FILL, 12 << 16, 0, 0, 0, 0, 1,
       0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gxPaint p = Plain();
    p.SetFlags(c.flags);
    p.SetStyle(c.style);
    p.textSize = c.size;
    p.strokeWidth = c.width;
    p.SetStrokeJoin(c.join);
    std::vector<uint8_t> b = Bytes(p);
    // The checksum, total length, entry count, entry tag and entry length take 20 bytes; the
    // record of 44 follows, which makes 64.
    ASSERT_EQ(b.size(), 64u);
    EXPECT_EQ(LE(b, 4), 64u);
    EXPECT_EQ(LE(b, 8), 1u);
    EXPECT_EQ(LE(b, 12), 0x73726563u);
    EXPECT_EQ(LE(b, 16), 44u);
    EXPECT_EQ(LE(b, 20), 0x5eed1234u);
    EXPECT_EQ(LE(b, 24), uint32_t(c.size));
    EXPECT_EQ(LE(b, 28), 0x10000u);
    EXPECT_EQ(LE(b, 36), 0x10000u);  // identity without matrix
    EXPECT_EQ(LE(b, 48), 0x10000u);
    EXPECT_EQ(LE(b, 52), uint32_t(c.frame));
    EXPECT_EQ(LE(b, 56), uint32_t(c.miter));
    EXPECT_EQ(b[60], c.hinting);
    EXPECT_EQ(b[61], c.mask);
    EXPECT_EQ(b[62], c.joinOut);
    EXPECT_EQ(b[63], c.recFlags);
    // The sum starts at byte 4 because word 0 holds the result. Rotating before each xor makes the
    // order of words matter: the first two words, 64 and 1, give 64 and then 128 ^ 1 = 129.
    uint32_t h = 0;
    for (size_t at = 4; at < b.size(); at += 4) h = std::rotl(h, 1) ^ LE(b, at);
    EXPECT_EQ(LE(b, 0), h);
  }
  // Anti-alias changes byte 41 of the record and the checksum only.
  std::vector<uint8_t> a = Bytes(Plain());
  gxPaint aa = Plain();
  aa.SetAntiAlias(true);
  std::vector<uint8_t> b = Bytes(aa);
  // Indices are collected in ascending order, so the last must be 61, which is 20 + 41, and those
  // before it must lie in the checksum's four bytes.
  std::vector<size_t> diff;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) diff.push_back(i);
  ASSERT_FALSE(diff.empty());
  EXPECT_EQ(diff.back(), 61u);
  for (size_t i = 0; i + 1 < diff.size(); ++i) EXPECT_LT(diff[i], 4u);
  // The device matrix's scale and skews (not its translation).
  gxMatrix m;
  m.Set(gxMatrix::kScaleX, 0x20000);
  m.Set(gxMatrix::kSkewX, 0x800);
  m.Set(gxMatrix::kSkewY, -0x800);
  m.Set(gxMatrix::kScaleY, 0x18000);
  m.Set(gxMatrix::kTransX, 0x70000);
  b = Bytes(Plain(), &m);
  EXPECT_EQ(LE(b, 36), 0x20000u);
  EXPECT_EQ(LE(b, 40), 0x800u);
  EXPECT_EQ(LE(b, 44), uint32_t(-0x800));
  EXPECT_EQ(LE(b, 48), 0x18000u);
  // Moving only the translation must leave the bytes equal, or the same glyphs would get a new
  // descriptor for each position.
  m.Set(gxMatrix::kTransX, 0x90000);
  EXPECT_EQ(Bytes(Plain(), &m), b);
}

TEST_F(Descriptor, EffectsAreEntriesByIndexAndEqualPaintsGiveEqualBytes) {
  // Two separate objects with equal words: the bytes match only if the filter's content is written
  // and not its address.
  auto* f1 = new WordsFilter({7, 8, 9});
  auto* f2 = new WordsFilter({7, 8, 9});
  auto* fx = new WordsEffect;
  gxPaint p1 = Plain(), p2 = Plain();
  p1.SetMaskFilter(f1);
  p2.SetMaskFilter(f2);
  p1.SetPathEffect(fx);
  p2.SetPathEffect(fx);
  std::vector<uint8_t> b1 = Bytes(p1), b2 = Bytes(p2);
  EXPECT_EQ(b1, b2);
  ASSERT_GT(b1.size(), 64u);
  // The scaler record, the path effect and the mask filter.
  EXPECT_EQ(LE(b1, 8), 3u);
  EXPECT_EQ(b1[61], 1) << "an effect asks for 8-bit coverage without anti-alias";
  EXPECT_EQ(LE(b1, 64), 0x70746865u) << "the path effect first";
  // An entry's length leaves out its own tag and length words. The path effect's data starts at
  // 72, so the next tag is found at 72 plus that length.
  const uint32_t pthe = LE(b1, 68);
  EXPECT_EQ(LE(b1, 72 + pthe), 0x6d736b66u);
  EXPECT_EQ(LE(b1, 4), uint32_t(b1.size()));
  // A filter with other values differs.
  auto* f3 = new WordsFilter({7, 8, 10});
  p2.SetMaskFilter(f3);
  EXPECT_NE(Bytes(p2), b1);
  // A descriptor above 108 bytes comes from the heap and is the same shape.
  auto* big = new WordsFilter(std::vector<uint32_t>(40, 5));
  p2.SetMaskFilter(big);
  std::vector<uint8_t> b3 = Bytes(p2);
  EXPECT_GT(b3.size(), 108u);
  EXPECT_EQ(LE(b3, 4), uint32_t(b3.size()));
  // The list's type is spelled out because the pointers have different classes and no common type
  // would be deduced.
  for (gxRefCounted* o : std::initializer_list<gxRefCounted*>{f1, f2, fx, f3, big}) o->Unref();
}

// Plain paints are made from the last record kept per thread: random
// records in an order with repeats (kept bytes used and replaced) give the
// bytes built here from the record, also when the callback makes another
// descriptor before it reads its own.
TEST_F(Descriptor, KeptPlainBytesMatchTheRecordOnRandomPaints) {
  // A fixed seed keeps the sequence the same from run to run.
  std::mt19937 rng(20261215);
  const uint32_t flags[] = {0, GX_PAINT_ANTI_ALIAS, GX_PAINT_FAKE_BOLD, GX_PAINT_LINEAR_TEXT,
                            GX_PAINT_SUBPIXEL_TEXT | GX_PAINT_DELTA_KERNING};
  std::vector<gxPaint> paints;
  for (int i = 0; i < 12; ++i) {
    gxPaint p = Plain();
    p.SetFlags(flags[rng() % 5]);
    p.SetStyle(int(rng() % 3));
    p.textSize = gxFixed((rng() % 64 + 1) << 16 | (rng() & 0xffff));
    p.strokeWidth = gxFixed(rng() % 3 << 16);
    paints.push_back(p);
  }
  // Takes the record from BuildScalerRec itself, so this checks the header, the checksum and the
  // reuse of kept bytes; the record's fields are checked against literals in the first test.
  auto expected = [](const gxPaint& p) {
    gxGlyphScalerRec rec;
    gxDescriptor::BuildScalerRec(p, nullptr, &rec);
    std::vector<uint8_t> b(64);
    const uint32_t head[4] = {64, 1, 0x73726563u, 44};
    for (int i = 0; i < 4; ++i) gx_StoreLE32(b.data() + 4 + 4 * i, head[i]);
    rec.Store(b.data() + 20);
    uint32_t h = 0;
    for (size_t at = 4; at < b.size(); at += 4) h = std::rotl(h, 1) ^ LE(b, at);
    gx_StoreLE32(b.data(), h);
    return b;
  };
  for (int i = 0; i < 200; ++i) {
    // About half of the draws choose between the first two paints, which makes immediate repeats
    // frequent; the others range over all twelve and force a replacement.
    const gxPaint& p = paints[rng() % (rng() % 2 ? 2 : paints.size())];
    SCOPED_TRACE(i);
    ASSERT_EQ(Bytes(p), expected(p));
  }
  struct Nested {
    const gxPaint* inner;
    std::vector<uint8_t> outer, innerBytes;
  } nested{&paints[1], {}, {}};
  gxDescriptor::Make(
      paints[0], nullptr,
      [](const gxDescriptor* d, void* ctx) {
        auto* n = static_cast<Nested*>(ctx);
        // The inner descriptor is made before the outer bytes are copied. If both shared one kept
        // buffer, outer would end up with the bytes of paints[1].
        n->innerBytes = Bytes(*n->inner);
        n->outer.assign(d->Bytes(), d->Bytes() + d->Length());
      },
      &nested);
  EXPECT_EQ(nested.outer, expected(paints[0]));
  EXPECT_EQ(nested.innerBytes, expected(paints[1]));
}

TEST_F(Descriptor, NoTypefaceNoDescriptor) {
  gxPaint p;
  // Starts as true so that the false below can only come from the result of Make.
  bool made = true;
  EXPECT_TRUE(Bytes(p, nullptr, &made).empty());
  EXPECT_FALSE(made);
}

}  // namespace
