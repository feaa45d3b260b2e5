// Transfer modes: the table, the classes Create picks, mode numbers, the
// span entry points with coverage for every target format, flattening, and
// the procedures against pixman's compositing of the same operators.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/shade/gxTransferMode.h"
#include "tests/common/net/engine_fixture.h"

#ifdef CORVANE_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

// The arguments are not masked, so a value above 255 would spill into the channel to its left;
// callers keep each one within 0..255.
uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }
uint32_t Ch(uint32_t c, int i) { return (c >> (8 * i)) & 0xff; }

// Random premultiplied colours, with the corner cases mixed in.
std::vector<uint32_t> Colours(int n, uint32_t seed) {
  // A fixed seed makes mt19937 repeat its sequence, so a failing pixel index can be found again on
  // the next run.
  std::mt19937 rng(seed);
  std::vector<uint32_t> out;
  // The corners fill the first seven places of each list, so two lists built with different seeds
  // meet corner against the same corner there. Asking for fewer than seven colours still returns
  // all seven.
  const uint32_t corners[] = {0, 0xff000000, 0xffffffff, 0x80808080, 0x01010101, 0xff00ff00, 0x40000000};
  for (uint32_t c : corners) out.push_back(c);
  while (int(out.size()) < n) {
    uint32_t a = rng() % 256;
    // A quarter of the random pixels are forced opaque; an even draw of alpha would give that only
    // once in 256.
    if (rng() % 4 == 0) a = 255;
    // Taking each channel modulo a + 1 keeps it at or below the alpha, the rule for premultiplied
    // colours. With a = 0 the pixel is all zero.
    out.push_back(Pack(a, rng() % (a + 1), rng() % (a + 1), rng() % (a + 1)));
  }
  return out;
}

TEST(GxTransfer, CreateAndModeNumbers) {
  // Null stands both for src-over and for a number outside the table, so a caller cannot tell the
  // two apart from the pointer alone.
  EXPECT_EQ(gxTransferMode::Create(GX_MODE_SRC_OVER), nullptr);
  EXPECT_EQ(gxTransferMode::Create(-1), nullptr);
  EXPECT_EQ(gxTransferMode::Create(24), nullptr);
  EXPECT_EQ(gxTransferMode::Create(1000), nullptr);
  int id = -1;
  // A null mode is read back as src-over, number 3, which matches what Create returns for it. The
  // output pointer may be null as well.
  EXPECT_TRUE(gxTransferMode::GetModeId(nullptr, &id));
  EXPECT_EQ(id, 3);
  EXPECT_TRUE(gxTransferMode::GetModeId(nullptr, nullptr));
  for (int mode = 0; mode < GX_MODE_COUNT; ++mode) {
    if (mode == GX_MODE_SRC_OVER) continue;
    gxTransferMode* m = gxTransferMode::Create(mode);
    ASSERT_NE(m, nullptr) << mode;
    EXPECT_EQ(m->RefCount(), 1);
    EXPECT_EQ(m->Proc(), gxTransferModeTable[mode].proc);
    // Resetting the number keeps a value left from the previous round from passing as the answer.
    id = -1;
    // Modes below GX_MODE_PLUS are built from coefficients and know their number. From there on an
    // object carries just a procedure, so GetModeId answers false.
    if (mode < GX_MODE_PLUS) {
      EXPECT_TRUE(gxTransferMode::GetModeId(m, &id)) << mode;
      EXPECT_EQ(id, mode);
      EXPECT_NE(dynamic_cast<gxCoeffTransferMode*>(m), nullptr) << mode;
    } else {
      EXPECT_FALSE(gxTransferMode::GetModeId(m, &id)) << mode;
      EXPECT_NE(dynamic_cast<gxProcTransferMode*>(m), nullptr) << mode;
    }
    m->Unref();
  }
  // Four of the coefficient modes have classes of their own. They passed the cast to
  // gxCoeffTransferMode in the loop above too, so they must stay derived from it.
  struct Kind {
    int mode;
    bool (*is)(gxTransferMode*);
  } kinds[] = {
      {0, [](gxTransferMode* m) { return dynamic_cast<gxClearTransferMode*>(m) != nullptr; }},
      {1, [](gxTransferMode* m) { return dynamic_cast<gxSrcTransferMode*>(m) != nullptr; }},
      {6, [](gxTransferMode* m) { return dynamic_cast<gxDstInTransferMode*>(m) != nullptr; }},
      {8, [](gxTransferMode* m) { return dynamic_cast<gxDstOutTransferMode*>(m) != nullptr; }},
  };
  for (const Kind& k : kinds) {
    gxTransferMode* m = gxTransferMode::Create(k.mode);
    EXPECT_TRUE(k.is(m)) << k.mode;
    // The starting value -5 shows that GetCoefficients really wrote its result; either pointer may
    // be null without affecting the other.
    int32_t s = -5, d = -5;
    EXPECT_TRUE(m->GetCoefficients(&s, nullptr));
    EXPECT_EQ(s, gxTransferModeTable[k.mode].srcCoeff);
    EXPECT_TRUE(m->GetCoefficients(nullptr, &d));
    EXPECT_EQ(d, gxTransferModeTable[k.mode].dstCoeff);
    EXPECT_EQ(m->Reserved8(1, 2, 3), 3u);
    m->Unref();
  }
}

TEST(GxTransfer, ProcedureEdges) {
  // The procedure comes from the table because Create gives no object for src-over.
  const gxTransferProc srcOver = gxTransferModeTable[GX_MODE_SRC_OVER].proc;
  for (uint32_t d : Colours(200, 1)) {
    EXPECT_EQ(srcOver(0xff123456, d), 0xff123456u);
    EXPECT_EQ(srcOver(0, d), d);  // scale 256 keeps d exactly
    // Here d is the source and the destination is empty, so dodge and burn have nothing to blend
    // with and must return the source unchanged.
    EXPECT_EQ(gxTransferModeTable[GX_MODE_COLOR_DODGE].proc(d, 0), d);
    EXPECT_EQ(gxTransferModeTable[GX_MODE_COLOR_BURN].proc(d, 0), d);
    EXPECT_EQ(gxTransferModeTable[GX_MODE_CLEAR].proc(d, d), 0u);
  }
  // Colour dodge under a faint source keeps a bright destination bright
  // (the blend term is capped before it is scaled, and the uncovered parts
  // are added), and a saturated source adds nothing where the destination
  // has no colour.
  const gxTransferProc dodge = gxTransferModeTable[GX_MODE_COLOR_DODGE].proc;
  EXPECT_GE(dodge(0x02020201, 0xff36b3fe) & 0xff, 0xfeu);
  // With da = 137 and sc = 138 this is 118 * 138 / 255 = 63.9, rounded to 64 = 0x40.
  EXPECT_EQ((dodge(0x8a0c8a16, 0x89260050) >> 8) & 0xff, 0x40u);  // (255 - da) * sc / 255 only
  // src-over scales by 256 - sa, not by the alpha's 0..256 scale.
  EXPECT_EQ(srcOver(0x80000000, 0xff000000), 0x80000000u + (0xffu * 128 >> 8 << 24));
  // Plus, modulate and screen reach the alpha too.
  EXPECT_EQ(gxTransferModeTable[GX_MODE_PLUS].proc(0x80402010, 0x90f01020), 0xffff3030u);
  // Alpha is 128 * 128 / 255 = 64.3, so 64; red is 255 * 128 / 255 = 128; green and blue each have
  // a zero factor.
  EXPECT_EQ(gxTransferModeTable[GX_MODE_MODULATE].proc(0x80ff0000, 0x8080ff00), Pack(64, 128, 0, 0));
  // Screen is s + d - s * d: 128 + 128 - 64 = 192.
  EXPECT_EQ(gxTransferModeTable[GX_MODE_SCREEN].proc(0x80000000, 0x80000000), Pack(192, 0, 0, 0));
}

// Modulate against the real product: every channel, alpha included.
TEST(GxTransfer, ModulateAgainstFloatingPoint) {
  std::vector<uint32_t> s = Colours(3000, 2), d = Colours(3000, 3);
  const gxTransferProc proc = gxTransferModeTable[GX_MODE_MODULATE].proc;
  int worst = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = proc(s[i], d[i]);
    for (int k = 0; k < 4; ++k) {
      // A product divided by 255 can never end in exactly one half, as 255 is odd. The nearest
      // integer is therefore unique and no tolerance is needed.
      int exact = int(std::lround(Ch(s[i], k) * Ch(d[i], k) / 255.0));
      worst = std::max(worst, std::abs(int(Ch(c, k)) - exact));
    }
  }
  EXPECT_EQ(worst, 0);
}

TEST(GxTransfer, SpansWithCoverage) {
  std::vector<uint32_t> src = Colours(256, 4), base = Colours(256, 5);
  std::vector<uint8_t> cov(256);
  // Pixel i gets coverage i, so the index serves as the coverage in the checks below.
  for (int i = 0; i < 256; ++i) cov[i] = uint8_t(i);
  for (int mode = 0; mode < GX_MODE_COUNT; ++mode) {
    if (mode == GX_MODE_SRC_OVER) continue;
    gxTransferMode* m = gxTransferMode::Create(mode);
    const gxTransferProc proc = gxTransferModeTable[mode].proc;
    // Transfer32 writes over its destination, so each run starts from a copy and base stays
    // available for the expected values.
    std::vector<uint32_t> d = base;
    m->Transfer32(d.data(), src.data(), 256, nullptr);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(d[i], proc(src[i], base[i])) << "mode " << mode << " pixel " << i;
    d = base;
    m->Transfer32(d.data(), src.data(), 256, cov.data());
    EXPECT_EQ(d[0], base[0]) << "coverage 0 leaves the pixel";
    EXPECT_EQ(d[255], proc(src[255], base[255]));
    for (int i = 1; i < 255; ++i) {
      uint32_t c = proc(src[i], base[i]);
      // Clear scales the destination by the coverage left over instead of moving it toward a
      // combined colour, so its rounding differs. At i = 127 the remainder is 128, a scale of
      // 129/256.
      if (mode == GX_MODE_CLEAR) {
        ASSERT_EQ(d[i], gx_ScaleColor(base[i], gx_AlphaToScale(255 - i))) << i;
        continue;
      }
      for (int k = 0; k < 4; ++k) {
        int dd = int(Ch(base[i], k)), cc = int(Ch(c, k));
        // The difference is signed, and the shift rounds it down rather than toward zero: from 10
        // toward 7 at coverage 128, -3 * 129 = -387 becomes -2, giving 8.
        ASSERT_EQ(int(Ch(d[i], k)), dd + (((cc - dd) * int(gx_AlphaToScale(i))) >> 8)) << "mode " << mode << " at " << i;
      }
    }
    m->Unref();
  }
  // Clear with full coverage zeroes even opaque pixels.
  gxTransferMode* clear = gxTransferMode::Create(GX_MODE_CLEAR);
  uint32_t px[2] = {0xffffffff, 0xff000000};
  uint8_t full[2] = {255, 255};
  clear->Transfer32(px, px, 2, full);
  EXPECT_EQ(px[0], 0u);
  uint8_t bytes[3] = {200, 100, 50};
  uint8_t partial[3] = {255, 128, 0};
  clear->TransferA8(bytes, px, 3, partial);
  EXPECT_EQ(bytes[0], 0);
  // Coverage 128 leaves 127 parts of 255: 127 * 100 / 255 = 49.8, rounded to 50.
  EXPECT_EQ(bytes[1], gx_MulDiv255Round(127, 100));
  EXPECT_EQ(bytes[2], 50);
  // Without a coverage array every byte counts as fully covered, so the byte that coverage 0 had
  // kept at 50 is cleared now.
  clear->TransferA8(bytes, px, 3, nullptr);
  EXPECT_EQ(bytes[2], 0);
  clear->Unref();

  // src into alpha bytes with coverage 128 moves by (sa - b) * 128 >> 8.
  gxTransferMode* srcMode = gxTransferMode::Create(GX_MODE_SRC);
  uint32_t s2[3] = {0xc0000000, 0x20000000, 0x80000000};
  uint8_t b2[3] = {0x40, 0xa0, 0x11};
  uint8_t c2[3] = {128, 128, 255};
  srcMode->TransferA8(b2, s2, 3, c2);
  EXPECT_EQ(b2[0], 0x40 + ((0xc0 - 0x40) * 128 >> 8));
  // This falling value tells the scales apart: -128 * 128 >> 8 = -64 gives 96, while a scale of
  // 129 would round down to -65 and give 95.
  EXPECT_EQ(b2[1], 0xa0 + ((0x20 - 0xa0) * 128 >> 8));
  EXPECT_EQ(b2[2], 0x80);
  srcMode->Unref();
}

TEST(GxTransfer, SixteenBitAndFourBitTargets) {
  // RGB565 at coverage 128: each channel moves halfway (scale 129/256)
  // toward the combined colour, the alpha dropped.
  gxTransferMode* xorMode = gxTransferMode::Create(GX_MODE_XOR);
  gxTransferMode* srcMode = gxTransferMode::Create(GX_MODE_SRC);
  uint16_t p565[2] = {0x0000, 0xffff};
  uint32_t white[2] = {0xffffffff, 0xff000000};
  uint8_t half[2] = {128, 128};
  srcMode->Transfer16(p565, white, 2, half);
  // 0 -> 255 * 129 >> 8 = 128 per channel; 255 -> 255 - (255 * 129 >> 8) = 127
  EXPECT_EQ(p565[0], gx_PixelTo565(Pack(128, 128, 128, 128)));
  // The alpha handed to Pack plays no part, since 565 has no room for one.
  EXPECT_EQ(p565[1], gx_PixelTo565(Pack(127, 127, 127, 127)));
  uint16_t keep[1] = {0x1234};
  uint8_t none[1] = {0};
  xorMode->Transfer16(keep, white, 1, none);
  EXPECT_EQ(keep[0], 0x1234);
  // Opaque destinations under xor with an opaque source: alpha 0, colours 0.
  uint16_t full565[1] = {0xf81f};
  xorMode->Transfer16(full565, white, 1, nullptr);
  // A 565 pixel counts as opaque, so xor weights both sides by 255 - 255 = 0.
  EXPECT_EQ(full565[0], 0);

  // ARGB4444: nibbles times 17 in, top nibbles out; src copies the source.
  uint16_t p4[2] = {0x0000, 0x8421};
  uint32_t s4[2] = {Pack(0xff, 0x12, 0xab, 0xcd), Pack(0x11, 0x11, 0x00, 0x11)};
  srcMode->Transfer4444(p4, s4, 2, nullptr);
  // Red sits in the top nibble and alpha in the lowest: 0x12, 0xab, 0xcd and alpha 0xff leave 1,
  // a, c and f.
  EXPECT_EQ(p4[0], 0x1acf);
  EXPECT_EQ(p4[1], 0x1011);
  uint16_t p4b[1] = {0xf0f8};  // red 0xff, green 0, blue 0xff, alpha 0x88
  gxTransferMode* dstIn = gxTransferMode::Create(GX_MODE_DST_IN);
  uint32_t halfAlpha[1] = {0x80000000};
  // 255 * 129 >> 8 = 128 leaves nibble 8, and 136 * 129 >> 8 = 68 leaves 4, so the result is
  // 0x8084.
  dstIn->Transfer4444(p4b, halfAlpha, 1, nullptr);
  // every channel of the expanded pixel times 129/256, then top nibbles
  EXPECT_EQ(p4b[0], uint16_t(((0xff * 129 >> 8) >> 4) << 12 | ((0xff * 129 >> 8) >> 4) << 4 | ((0x88 * 129 >> 8) >> 4)));
  // Alpha bytes through dst-in: b << 24 in, the alpha out.
  uint8_t a8[1] = {200};
  dstIn->TransferA8(a8, halfAlpha, 1, nullptr);
  // 200 * 129 = 25800, and the shift by 8 cuts it to 100.
  EXPECT_EQ(a8[0], 200 * 129 >> 8);
  dstIn->Unref();
  xorMode->Unref();
  srcMode->Unref();
}

class TransferFlatten : public engine::EngineTest {};

TEST_F(TransferFlatten, RoundTripsThroughTheLibrarysFactories) {
  for (int mode = 0; mode < GX_MODE_COUNT; ++mode) {
    if (mode == GX_MODE_SRC_OVER) continue;
    gxTransferMode* m = gxTransferMode::Create(mode);
    gxFlattenWriter w;
    ASSERT_TRUE(w.WriteStoredObject(m));
    // The size is known only after the object has been written, so the buffer is made here and
    // then filled by CopyTo.
    std::vector<uint8_t> bytes(w.TotalBytes());
    w.CopyTo(bytes.data());
    // {code, size, procedure index[, source, destination coefficients]}
    EXPECT_EQ(gx_LoadLE32(&bytes[8]), uint32_t(mode));
    // The size counts what follows the eight bytes of code and size: 4 for the index alone, 12
    // with the two coefficients.
    EXPECT_EQ(gx_LoadLE32(&bytes[4]), mode >= GX_MODE_PLUS ? 4u : 12u);
    gxFlattenReader r(bytes.data(), bytes.size());
    gxStorableObject* back = r.ReadStoredObject();
    ASSERT_NE(back, nullptr) << mode;
    gxTransferMode* t = static_cast<gxTransferMode*>(back);
    EXPECT_EQ(t->Proc(), m->Proc());
    // typeid looks at the object behind the reference, so it catches a special class such as
    // gxClearTransferMode coming back as its base, which equal procedures would not show.
    EXPECT_EQ(typeid(*t), typeid(*m));
    back->Unref();
    m->Unref();
  }
  // A procedure index beyond the table rebuilds nothing.
  const uint8_t bad[] = {1, 0, 0, 0, 4, 0, 0, 0, 99, 0, 0, 0};
  gxFlattenReader r(bad, sizeof bad);
  EXPECT_EQ(r.ReadStoredObject(), nullptr);
  // The refused record is still consumed whole, all 12 bytes, so a reader would stand at the next
  // object.
  EXPECT_EQ(r.Remaining(), 0u);
}

#ifdef CORVANE_HAVE_PIXMAN
// The procedures against pixman_image_composite on a8r8g8b8, the modes with
// a pixman operator. The worst channel difference of each is printed.
TEST(GxTransfer, AgainstPixman) {
  // Modes that only copy, clear or add with a cap must match exactly; those that multiply may
  // differ by 2 through rounding. Modulate is absent here and has its own floating-point test.
  struct Op {
    int mode;
    pixman_op_t op;
    int tolerance;
  } ops[] = {
      {GX_MODE_CLEAR, PIXMAN_OP_CLEAR, 0},          {GX_MODE_SRC, PIXMAN_OP_SRC, 0},
      {GX_MODE_DST, PIXMAN_OP_DST, 0},              {GX_MODE_SRC_OVER, PIXMAN_OP_OVER, 2},
      {GX_MODE_DST_OVER, PIXMAN_OP_OVER_REVERSE, 2}, {GX_MODE_SRC_IN, PIXMAN_OP_IN, 2},
      {GX_MODE_DST_IN, PIXMAN_OP_IN_REVERSE, 2},    {GX_MODE_SRC_OUT, PIXMAN_OP_OUT, 2},
      {GX_MODE_DST_OUT, PIXMAN_OP_OUT_REVERSE, 2},  {GX_MODE_SRC_ATOP, PIXMAN_OP_ATOP, 2},
      {GX_MODE_DST_ATOP, PIXMAN_OP_ATOP_REVERSE, 2}, {GX_MODE_XOR, PIXMAN_OP_XOR, 2},
      {GX_MODE_PLUS, PIXMAN_OP_ADD, 0},             {GX_MODE_SCREEN, PIXMAN_OP_SCREEN, 2},
      {GX_MODE_OVERLAY, PIXMAN_OP_OVERLAY, 2},      {GX_MODE_DARKEN, PIXMAN_OP_DARKEN, 2},
      {GX_MODE_LIGHTEN, PIXMAN_OP_LIGHTEN, 2},      {GX_MODE_COLOR_DODGE, PIXMAN_OP_COLOR_DODGE, 2},
      {GX_MODE_COLOR_BURN, PIXMAN_OP_COLOR_BURN, 2}, {GX_MODE_HARD_LIGHT, PIXMAN_OP_HARD_LIGHT, 2},
      {GX_MODE_SOFT_LIGHT, PIXMAN_OP_SOFT_LIGHT, 2}, {GX_MODE_DIFFERENCE, PIXMAN_OP_DIFFERENCE, 2},
      {GX_MODE_EXCLUSION, PIXMAN_OP_EXCLUSION, 2},
  };
  const int n = 20000;
  std::vector<uint32_t> src = Colours(n, 6), dst = Colours(n, 7);
  for (const Op& o : ops) {
    // pixman composites into the destination's memory, so it works on a copy and dst stays intact
    // for our procedures.
    std::vector<uint32_t> theirs = dst;
    // The stride is in bytes, four per pixel, for an image one row high. pixman does not own bits
    // passed in, so the vectors outlive the unrefs below.
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, n, 1, src.data(), n * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, n, 1, theirs.data(), n * 4);
    pixman_image_composite32(o.op, s, nullptr, d, 0, 0, 0, 0, 0, 0, n, 1);
    pixman_image_unref(s);
    pixman_image_unref(d);
    const gxTransferProc proc = gxTransferModeTable[o.mode].proc;
    int worst = 0, worstAt = 0;
    for (int i = 0; i < n; ++i) {
      uint32_t ours = proc(src[i], dst[i]);
      for (int k = 0; k < 4; ++k) {
        int diff = std::abs(int(Ch(ours, k)) - int(Ch(theirs[i], k)));
        // Only a larger difference replaces the record, so the first of the worst pixels is
        // printed, or pixel 0 when all agree.
        if (diff > worst) worst = diff, worstAt = i;
      }
    }
    std::printf("mode %2d: worst channel difference from pixman %d (s %08x d %08x: ours %08x pixman %08x)\n", o.mode,
                worst, src[worstAt], dst[worstAt], proc(src[worstAt], dst[worstAt]), theirs[worstAt]);
    EXPECT_LE(worst, o.tolerance) << "mode " << o.mode;
  }
}
#endif

}  // namespace
