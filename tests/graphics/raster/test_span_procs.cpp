// The vector span kernels against the plain C ones: random pixels (not only
// premultiplied ones, so overflowing channels must spill alike), every
// length around the vector widths, offsets that break alignment. And the
// callers reach the chosen set.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/raster/blit/gxSpanProcs.h"
#include "graphics/raster/shade/gxTransferMode.h"

namespace {

std::vector<uint32_t> RandomWords(size_t n, std::mt19937& rng) {
  std::vector<uint32_t> v(n);
  for (uint32_t& w : v) {
    switch (rng() % 6) {
      case 0: w = 0; break;
      case 1: w = 0xff000000u | (rng() & 0xffffff); break;
      case 2: {  // premultiplied
        const uint32_t a = rng() % 256;
        w = a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | (rng() % (a + 1));
        break;
      }
      default: w = uint32_t(rng()); break;
    }
  }
  return v;
}

TEST(GxSpanProcs, VectorFormsMatchThePlainOnRandomSpans) {
  int n = 0;
  const gxSpanProcs* const* sets = gx_AvailableSpanProcs(&n);
  ASSERT_GE(n, 1);
  const gxSpanProcs& plain = gx_PlainSpanProcs();
  ASSERT_EQ(sets[0], &plain);
  EXPECT_EQ(&gx_SpanProcs(), sets[n - 1]) << "the widest set the processor runs is the one in use";
  std::mt19937 rng(116);
  const int lengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 480, 1000};
  for (int k = 1; k < n; ++k) {
    const gxSpanProcs& v = *sets[k];
    for (int length : lengths) {
      for (int offset : {0, 1, 3}) {
        SCOPED_TRACE(::testing::Message() << v.name << " length " << length << " offset " << offset);
        const std::vector<uint32_t> src = RandomWords(size_t(length + offset), rng);
        const std::vector<uint32_t> dst = RandomWords(size_t(length + offset), rng);

        struct Case32 {
          const char* name;
          void (*gxSpanProcs::*proc)(uint32_t*, const uint32_t*, int);
        } const cases32[] = {{"dst-in", &gxSpanProcs::dstIn32}, {"xor", &gxSpanProcs::xor32}};
        for (const Case32& c : cases32) {
          std::vector<uint32_t> want = dst, got = dst;
          (plain.*c.proc)(want.data() + offset, src.data() + offset, length);
          (v.*c.proc)(got.data() + offset, src.data() + offset, length);
          EXPECT_EQ(want, got) << c.name;
        }

        std::vector<uint16_t> d16(size_t(length + offset));
        for (uint16_t& p : d16) p = uint16_t(rng());
        std::vector<uint16_t> want = d16, got = d16;
        plain.blend8888To565(want.data() + offset, src.data() + offset, length);
        v.blend8888To565(got.data() + offset, src.data() + offset, length);
        EXPECT_EQ(want, got) << "8888 onto 565";

        const uint16_t colour = uint16_t(rng());
        want = d16;
        got = d16;
        plain.fill16(want.data() + offset, colour, length);
        v.fill16(got.data() + offset, colour, length);
        EXPECT_EQ(want, got) << "fill";
      }
    }
  }
}

// The copies against memmove: lengths around the ends of the vector loop's
// band and its groups of four vectors, from places of every alignment,
// into a separate block and into the same block moved down and up by
// distances below, at and above a vector (scrolls).
TEST(GxSpanProcs, CopiesMatchMemmoveAlsoWhenTheBlocksOverlap) {
  int n = 0;
  const gxSpanProcs* const* sets = gx_AvailableSpanProcs(&n);
  const size_t lengths[] = {0,    1,    2,    3,    31,   2046, 2047, 2048, 2049, 2050, 2051,  2079,  2080,
                            2081, 2111, 2112, 2113, 2175, 2176, 2177, 3001, 4096, 8190, 16383, 16384, 16385};
  const long moves[] = {0, 1, 2, 31, 32, 33, 64, 100, -1, -2, -31, -32, -33, -64, -100};
  std::mt19937 rng(163);
  int tested = 0;
  for (int k = 0; k < n; ++k) {
    if (sets[k]->copy == gx_PlainSpanProcs().copy) continue;  // the C library's own
    ++tested;
    for (size_t length : lengths) {
      // The block at `from`, a separate one past it, room for the moves.
      const long far = long(length) + 400;
      std::vector<uint8_t> start(2 * length + 800);
      for (uint8_t& b : start) b = uint8_t(rng());
      for (long from : {200, 201, 214, 231}) {
        std::vector<long> targets = {far + from % 32};
        for (long move : moves) targets.push_back(from + move);
        for (long to : targets) {
          SCOPED_TRACE(::testing::Message() << sets[k]->name << " length " << length << " from " << from << " to " << to);
          std::vector<uint8_t> want = start, got = start;
          std::memmove(want.data() + to, want.data() + from, length);
          sets[k]->copy(got.data() + to, got.data() + from, length);
          ASSERT_EQ(want, got);
        }
      }
    }
  }
  if (tested == 0) GTEST_SKIP() << "no vector copy on this processor";
}

// The mode objects take the chosen kernels and give the table's procedures'
// answers pixel for pixel.
TEST(GxSpanProcs, ModeObjectsGiveTheProceduresAnswers) {
  std::mt19937 rng(7);
  const std::vector<uint32_t> src = RandomWords(301, rng);
  for (int id : {GX_MODE_DST_IN, GX_MODE_XOR}) {
    gxTransferMode* mode = gxTransferMode::Create(id);
    ASSERT_NE(mode, nullptr);
    std::vector<uint32_t> dst = RandomWords(src.size(), rng), want = dst;
    for (size_t i = 0; i < src.size(); ++i) want[i] = gxTransferModeTable[id].proc(src[i], want[i]);
    mode->Transfer32(dst.data(), src.data(), int(src.size()), nullptr);
    EXPECT_EQ(dst, want) << "mode " << id;
    mode->Unref();
  }
}

}  // namespace
