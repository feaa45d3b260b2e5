// Bitmap sampling: the tile procedures, the index words of every table and
// matrix kind against their rules (random matrices, sizes and tile modes),
// the set-up's choice of procedures, the fetch procs of every source
// configuration against a per-channel reading of the pixels, and nearest
// and bilinear sampling against pixman under the same 16.16 transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/raster/shade/gxColorTable.h"
#include "graphics/raster/shade/gxFetchProcs.h"
#include "graphics/raster/shade/gxIndexMap.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/shade/gxSamplerState.h"
#include "graphics/raster/shade/gxTransferMode.h"
#include "tests/common/net/engine_fixture.h"

#ifdef CORVANE_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

// Entries go in row by row. The first six are 16.16 and the last row is 2.30, so the default `p2`
// is 1.0 and a call with six arguments builds a matrix without perspective.
gxMatrix Make(int32_t sx, int32_t kx, int32_t tx, int32_t ky, int32_t sy, int32_t ty, int32_t p0 = 0, int32_t p1 = 0,
              int32_t p2 = GX_FRACT_ONE) {
  const int32_t e[9] = {sx, kx, tx, ky, sy, ty, p0, p1, p2};
  gxMatrix m;
  m.SetAll(e);
  return m;
}

// A sampling state over caller pixels.
struct Sampler {
  std::vector<uint8_t> pixels;
  gxSamplerState state;
  gxPaint paint;
  Sampler(gxBitmapConfig config, uint32_t w, uint32_t h, uint8_t xMode = GX_TILE_CLAMP,
          uint8_t yMode = GX_TILE_CLAMP, gxColorTable* table = nullptr) {
    // The configuration has to be set first, since the buffer below is sized from the row length
    // it gives. The four extra bytes keep the buffer non-empty even for a bitmap of width 0.
    state.bitmap.SetConfig(config, w, h);
    pixels.assign(size_t(state.bitmap.RowBytes()) * h + 4, 0);
    state.bitmap.SetPixels(pixels.data(), table);
    state.xTileMode = xMode;
    state.yTileMode = yMode;
  }
  gxMatrix inverse;  // the shader's: the state keeps pointing at it
  // Copies the matrix before handing it on, because callers pass temporaries and the state holds a
  // pointer. After this call the Sampler must stay where it is: a copy's state would still point
  // into the old object. Paint flags, paint colour and tile modes have to be in place beforehand,
  // as the set-up picks its procedures from them.
  bool Setup(const gxMatrix& m) {
    inverse = m;
    return state.Setup(inverse, paint);
  }
  // `T` has to match the pixel size of the configuration, and neither it nor `y` is checked.
  template <class T>
  T* Row(int y) {
    return reinterpret_cast<T*>(pixels.data() + size_t(y) * state.bitmap.RowBytes());
  }
};

// Recovers the table position of the fetch procedure that the set-up chose, so tests can name it
// by number. Gives -1 when the pointer is not in the table.
int Index32(const gxSamplerState& s) {
  for (int i = 0; i < 40; ++i)
    if (gx_FetchProcs32[i] == s.fetch) return i;
  return -1;
}

// ------------------------------------------------------------- tiling

TEST(GxSampleTile, ProceduresAndTheirExamples) {
  // The second argument is the highest index, the size less one. The Index procedures take whole
  // pixels: 12 of size 10 is pixel 2 of an odd period, so mirroring gives 9 - 2 = 7. The others
  // take a 16.16 fraction of the tile and return 16.16 pixels: 1.25 is 0x4000 into its tile, and
  // times 4 that is 0x10000, pixel 1. Clamping stops at 0xffff and not at 1.0, so the result
  // 0x3fffc still lies in pixel 3.
  struct Case {
    const char* name;
    int32_t got, want;
  } cases[] = {
      {"mirror 10", gx_TileMirrorIndex(10, 9), 9},
      {"mirror 12", gx_TileMirrorIndex(12, 9), 7},
      {"mirror -1", gx_TileMirrorIndex(-1, 9), 0},
      {"mirror -11", gx_TileMirrorIndex(-11, 9), 9},
      {"mirror -21", gx_TileMirrorIndex(-21, 9), 0},
      {"clamp 1.0 of 4", gx_TileClamp(0x10000, 3), 0x3fffc},
      {"clamp -1", gx_TileClamp(-1, 3), 0},
      {"clamp 0.5 of 4", gx_TileClamp(0x8000, 3), 0x20000},
      {"repeat -width", gx_TileRepeatIndex(-7, 6), 0},
      {"repeat -1", gx_TileRepeatIndex(-1, 6), 6},
      {"repeat 15 of 7", gx_TileRepeatIndex(15, 6), 1},
      {"clamp index", gx_TileClampIndex(-3, 6), 0},
      {"clamp index high", gx_TileClampIndex(9, 6), 6},
      {"repeat 1.25 of 4", gx_TileRepeat(0x14000, 3), 0x10000},
      {"mirror 1.25 of 4", gx_TileMirror(0x14000, 3), int32_t(((0xbfffu) * 4) ^ 0xffff)},
      {"mirror 0.25 of 4", gx_TileMirror(0x4000, 3), 0x10000},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;

  // Mirrored tiles run backwards in odd periods, forwards in even ones.
  std::mt19937 rng(7);
  for (int n = 0; n < 2000; ++n) {
    const int32_t dim = 1 + int32_t(rng() % 40), i = int32_t(rng() % 400) - 200;
    // `floor` is needed for negative positions, where integer division would round towards zero.
    // For i = -1 and size 7 the period is -1 and `r` is 6, which keeps `r` within 0 to size - 1.
    const int32_t period = int32_t(std::floor(double(i) / dim)), r = i - period * dim;
    EXPECT_EQ(gx_TileRepeatIndex(i, dim - 1), r) << i << " of " << dim;
    EXPECT_EQ(gx_TileMirrorIndex(i, dim - 1), (period & 1) ? dim - 1 - r : r) << i << " of " << dim;
    // Covers tile positions from -3.0 to just under 3.0. Bit 16 tells odd periods from even ones
    // for negative values too: -0x8000 is 0xffff8000, whose bit 16 is set, and it lies in period
    // -1.
    const int32_t v = int32_t(rng() % 0x60000) - 0x30000;
    const uint32_t frac = uint32_t(v) & 0xffff;
    const bool odd = (uint32_t(v) >> 16) & 1;
    // Compares the whole pixel and drops the low 16 bits, which the mirror procedure flips in odd
    // periods.
    EXPECT_EQ(uint32_t(gx_TileMirror(v, dim - 1)) >> 16, odd ? (((0xffff - frac) * uint32_t(dim)) >> 16)
                                                                : ((frac * uint32_t(dim)) >> 16));
  }
}

// ------------------------------------------------------ index words

// Index of one axis by the rules of the table in use.
struct AxisRule {
  int table;  // 0 both clamp, 1 both repeat, 2 general
  uint8_t mode;
  // `one` is the distance between neighbouring pixels in the units of the position: 0x10000
  // divided by the size when positions are fractions of the tile. Table 0 counts in pixels and
  // does not read it.
  int64_t dim, one;
  // Turns a position in fractions of the tile into a 16.16 pixel position. In odd mirrored periods
  // the pixel numbers fall as `v` rises; flipping the low 16 bits makes the fraction within the
  // pixel rise with `v` again. With v = 0x14000 and size 4, 0xbfff * 4 = 0x2fffc becomes 0x20003:
  // pixel 2, near its start.
  static int64_t Tile(uint8_t mode, int64_t v, int64_t dim) {
    const int64_t frac = v & 0xffff;
    if (mode == GX_TILE_CLAMP) return v < 0 ? 0 : dim * (v >= 0x10000 ? 0xffff : v);
    if (mode == GX_TILE_REPEAT) return frac * dim;
    return ((v >> 16) & 1) ? (((0xffff - frac) * dim) ^ 0xffff) : frac * dim;
  }
  // The same number means different things by table. With size 4, 0x8000 is half a pixel for table
  // 0 and gives pixel 0, but half the tile for table 1 and gives 0x20000 >> 16 = 2.
  uint32_t Index(int32_t pos) const {
    if (table == 0) return uint32_t(std::clamp<int64_t>(pos >> 16, 0, dim - 1));
    if (table == 1) return uint32_t(((pos & 0xffff) * dim) >> 16);
    return uint32_t(Tile(mode, pos, dim) >> 16);
  }
  // Steps back half a pixel so that `p` and `q`, one pixel apart, fall on the two pixels whose
  // centres enclose the position. The word holds the first index, a 4-bit weight and the second
  // index. The sums go through unsigned arithmetic so that they wrap at 32 bits without signed
  // overflow.
  uint32_t Filter(int32_t pos) const {
    const int64_t half = table == 0 ? 0x8000 : (one >> 1);
    const int32_t p = int32_t(uint32_t(pos) - uint32_t(half));
    const int32_t q = int32_t(uint32_t(p) + uint32_t(table == 0 ? 0x10000 : one));
    if (table == 0) {
      // The weight comes from `p` before clamping. Outside the bitmap both indexes clamp to the
      // same edge pixel, so the weight then has no effect on the colour.
      return gx_PackFilter(Index(p), uint32_t(p >> 12) & 15, Index(q));
    }
    // The weight has to come from the tiled position, scaled to pixels: bits 12 to 15 of the raw
    // position would be a sixteenth of the tile, not of a pixel.
    const int64_t t = table == 1 ? (p & 0xffff) * dim : Tile(mode, p, dim);
    return gx_PackFilter(uint32_t(t >> 16), uint32_t(t >> 12) & 15, Index(q));
  }
  // Tiles a whole pixel number, for matrices that only translate. The negative branch rounds the
  // quotient down: for i = -7 and size 7, (7 + 6) / 7 = 1 gives period -1 and remainder 0, while i
  // = -1 gives period -1 and remainder 6.
  uint32_t IntIndex(int64_t i) const {
    if (table == 0 || mode == GX_TILE_CLAMP) return uint32_t(std::clamp<int64_t>(i, 0, dim - 1));
    const int64_t period = i >= 0 ? i / dim : -((-i + dim - 1) / dim), r = i - period * dim;
    if (mode == GX_TILE_REPEAT) return uint32_t(r);
    return uint32_t((period & 1) ? dim - 1 - r : r);
  }
};

// The words the rules give for `count` pixels from (x, y).
std::vector<uint32_t> ExpectedWords(const gxSamplerState& s, int count, int x, int y) {
  // A clamped axis paired with a repeated or mirrored one goes through the general table, so its
  // positions are fractions of the size as well. Two mirrored axes also land there.
  const int table = s.xTileMode == GX_TILE_CLAMP && s.yTileMode == GX_TILE_CLAMP     ? 0
                    : s.xTileMode == GX_TILE_REPEAT && s.yTileMode == GX_TILE_REPEAT ? 1
                                                                                     : 2;
  // Steps, start values and tile modes are read back from the state, so the comparison tests the
  // index procedures against the set-up's results. The set-up's own numbers are checked in
  // GxSampleSetup.
  const AxisRule ax{table, s.xTileMode, s.source->Width(), s.oneX};
  const AxisRule ay{table, s.yTileMode, s.source->Height(), s.oneY};
  std::vector<uint32_t> w;
  const uint8_t type = s.matrixType;
  if (!(type & (GX_MATRIX_SCALE | GX_MATRIX_AFFINE | GX_MATRIX_PERSPECTIVE))) {
    // The shift drops the fraction of the offset by rounding down, so -1.5 moves by -2 pixels. The
    // filter flag plays no part in this branch: the words are one row followed by one column per
    // pixel.
    const int64_t tx = s.inverse->Get(gxMatrix::kTransX) >> 16, ty = s.inverse->Get(gxMatrix::kTransY) >> 16;
    w.push_back(ay.IntIndex(y + ty));
    for (int i = 0; i < count; ++i) w.push_back(ax.IntIndex(x + i + tx));  // one column per entry
    return w;
  }
  if (!(type & (GX_MATRIX_AFFINE | GX_MATRIX_PERSPECTIVE))) {
    // One row word serves the whole run, since y does not change along it. The product and sum
    // wrap at 32 bits. With a scale of 1/2 and no offset the start is 0x3fff, and device pixel 3
    // is at 0x3fff + 3 * 0x8000 = 0x1bfff, in pixel 1.
    const int32_t fy = int32_t(uint32_t(s.ty) + uint32_t(s.sy) * uint32_t(y));
    w.push_back(s.filter ? ay.Filter(fy) : ay.Index(fy));
    for (int i = 0; i < count; ++i) {
      const int32_t fx = int32_t(uint32_t(s.tx) + uint32_t(s.sx) * uint32_t(x + i));
      w.push_back(s.filter ? ax.Filter(fx) : ax.Index(fx));
    }
    return w;
  }
  // With skew or perspective both coordinates change along the row, so the points are collected
  // first and tiled afterwards. They come from the engine's own mapping, which means this branch
  // tests tiling and packing and not the projection.
  std::vector<gxPoint> pts;
  if (type & GX_MATRIX_PERSPECTIVE) {
    gxPerspectiveIter it(*s.inverse, (x << 16) + 0x8000, (y << 16) + 0x8000, count);
    // The iterator hands out points in batches and returns 0 when `count` of them have been given.
    for (int n; (n = it.Next()) != 0;) pts.insert(pts.end(), it.Points(), it.Points() + n);
  } else {
    gxPoint p;
    // Maps the centre of the first device pixel, then adds the x scale to x and the y skew to y
    // for each further pixel. Unlike the scale branch, nothing here takes off 1/65536.
    s.inverse->MapXY((x << 16) + 0x8000, (y << 16) + 0x8000, &p);
    for (int i = 0; i < count; ++i)
      pts.push_back(gxPoint{int32_t(uint32_t(p.x) + uint32_t(s.sx) * uint32_t(i)),
                            int32_t(uint32_t(p.y) + uint32_t(s.ky) * uint32_t(i))});
  }
  // A filtered pixel takes two words, y before x. An unfiltered one takes a single word with the
  // row in the high half and the column in the low half.
  for (const gxPoint& p : pts) {
    if (s.filter) {
      w.push_back(ay.Filter(p.y));
      w.push_back(ax.Filter(p.x));
    } else {
      w.push_back(ay.Index(p.y) << 16 | ax.Index(p.x));
    }
  }
  return w;
}

// The proc's words in the same shape (16-bit columns widened).
std::vector<uint32_t> ActualWords(const gxSamplerState& s, int count, int x, int y) {
  // The buffer has room for the longest form, two words per pixel. The fill pattern makes a word
  // that the procedure failed to write show up as a mismatch.
  std::vector<uint32_t> buf(2 * count + 2, 0xdeadbeef);
  s.indexMap(s, buf.data(), count, x, y);
  const uint8_t type = s.matrixType;
  // Without filtering, scale and translate procedures write one 32-bit row followed by 16-bit
  // columns, two to a word. They are widened here to match the expected list. `cols` limits
  // `count` to 300.
  if (!(type & (GX_MATRIX_AFFINE | GX_MATRIX_PERSPECTIVE)) && !s.filter) {
    std::vector<uint32_t> w{buf[0]};
    uint16_t cols[300];
    std::memcpy(cols, buf.data() + 1, size_t(count) * 2);
    w.insert(w.end(), cols, cols + count);
    return w;
  }
  const size_t n = (type & (GX_MATRIX_AFFINE | GX_MATRIX_PERSPECTIVE)) ? (s.filter ? 2 * count : count) : count + 1;
  return std::vector<uint32_t>(buf.begin(), buf.begin() + n);
}

TEST(GxSampleIndex, ExamplesOfTheRules) {
  // Clamp translate at -5.0: columns 0, 0, 0, 0, 0, 0, 1, 2 of a 4-wide bitmap.
  Sampler a(GX_CONFIG_ARGB8888, 4, 4);
  const gxMatrix t = Make(0x10000, 0, -5 << 16, 0, 0x10000, 0);
  ASSERT_TRUE(a.Setup(t));
  // The leading 0 is the row; the eight columns follow it.
  EXPECT_EQ(ActualWords(a.state, 8, 0, 0), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 1, 2}));

  // Repeat translate at exactly minus the width is column 0, at -1 the last.
  Sampler r(GX_CONFIG_ARGB8888, 7, 3, GX_TILE_REPEAT, GX_TILE_REPEAT);
  ASSERT_TRUE(r.Setup(Make(0x10000, 0, -7 << 16, 0, 0x10000, -1 << 16)));
  // The height is 3 and the offset -1, so row 0 wraps to row 2. The second call starts at (6, 1),
  // where the row is 1 - 1 = 0 and the columns are 6 - 7 = -1, which wraps to 6, and then 0.
  EXPECT_EQ(ActualWords(r.state, 3, 0, 0), (std::vector<uint32_t>{2, 0, 1, 2}));
  EXPECT_EQ(ActualWords(r.state, 2, 6, 1), (std::vector<uint32_t>{0, 6, 0}));

  // A filtering paint with a translation only: unfiltered words.
  Sampler f(GX_CONFIG_ARGB8888, 4, 4);
  f.paint.SetFlags(GX_PAINT_FILTER_BITMAP);
  ASSERT_TRUE(f.Setup(t));
  // Set-up clears the filter for a whole-pixel translation even though the paint asks for it.
  EXPECT_EQ(f.state.filter, 0);
  EXPECT_EQ(ActualWords(f.state, 8, 0, 0), ActualWords(a.state, 8, 0, 0));

  // Clamp scale filter at the right edge: the last column blends the last
  // pixel with itself. Scale 1/2 over 4 pixels: device 7 samples at 3.75.
  Sampler e(GX_CONFIG_ARGB8888, 4, 4);
  e.paint.SetFlags(GX_PAINT_FILTER_BITMAP);
  ASSERT_TRUE(e.Setup(Make(0x8000, 0, 0, 0, 0x8000, 0)));
  ASSERT_EQ(e.state.filter, 1);
  const std::vector<uint32_t> words = ActualWords(e.state, 8, 0, 0);
  // Word 0 is the row, so device pixel n is at `words[n + 1]`. Here `q` would be pixel 4 and is
  // clamped to 3.
  EXPECT_EQ(words[8], gx_PackFilter(3, 3, 3));  // p = 3.75 - 0.5 - 1/65536
  EXPECT_EQ(words[1], gx_PackFilter(0, 11, 0));  // p = -0.25: both clamped, the weight of the unclamped p
  EXPECT_EQ(words[2], gx_PackFilter(0, 3, 1));
  EXPECT_EQ(words, ExpectedWords(e.state, 8, 0, 0));
}

TEST(GxSampleIndex, RandomMatricesSizesAndTileModes) {
  std::mt19937 rng(36);
  auto range = [&](int32_t lo, int32_t hi) { return lo + int32_t(rng() % uint32_t(hi - lo + 1)); };
  int checked = 0, fast = 0;
  for (int n = 0; n < 3000; ++n) {
    const uint32_t w = uint32_t(range(1, 70)), h = uint32_t(range(1, 70));
    Sampler s(GX_CONFIG_RGB565, w, h, uint8_t(range(0, 2)), uint8_t(range(0, 2)));
    if (rng() & 1) s.paint.SetFlags(GX_PAINT_FILTER_BITMAP);
    const int kind = range(0, 3);  // translate, scale, affine, perspective
    // The low bit is forced on so that a scale is neither 0 nor exactly 1.0. Otherwise the scale
    // kind could turn into a pure translation now and then and be checked by the wrong branch.
    const int32_t sx = range(-0x30000, 0x30000) | 1, sy = range(-0x30000, 0x30000) | 1;
    const int32_t tx = range(-0x500000, 0x500000), ty = range(-0x500000, 0x500000);
    // The last row adds at most 1/512 per pixel on each axis. With centres no further out than
    // 163.5 and 100.5, the divisor stays above 1 - 264/512, about 0.48, so no point comes near a
    // division by zero.
    gxMatrix m = kind == 0   ? Make(0x10000, 0, tx, 0, 0x10000, ty)
                 : kind == 1 ? Make(sx, 0, tx, 0, sy, ty)
                 : kind == 2 ? Make(sx, range(-0x20000, 0x20000), tx, range(-0x20000, 0x20000), sy, ty)
                             : Make(sx, range(-0x8000, 0x8000), tx, range(-0x8000, 0x8000), sy, ty,
                                    range(-0x200000, 0x200000), range(-0x200000, 0x200000), GX_FRACT_ONE);
    ASSERT_TRUE(s.Setup(m)) << n;
    const int count = range(1, 64), x = range(-100, 100), y = range(-100, 100);
    EXPECT_EQ(ActualWords(s.state, count, x, y), ExpectedWords(s.state, count, x, y))
        << "case " << n << " kind " << kind << " modes " << int(s.state.xTileMode) << int(s.state.yTileMode)
        << " filter " << int(s.state.filter) << " size " << w << "x" << h;
    ++checked;
    if (kind == 1 && s.state.xTileMode == GX_TILE_CLAMP && s.state.yTileMode == GX_TILE_CLAMP) ++fast;
  }
  // Guards against a random sequence that hardly reaches the clamped scale tables. About 3000 / 4
  // / 9 = 83 cases are to be expected.
  EXPECT_GT(fast, 50);
  EXPECT_EQ(checked, 3000);
}

// Rows that lie wholly inside the bitmap take the clamp tables' fast paths:
// the words must be those of the stepwise rules.
TEST(GxSampleIndex, ClampFastPathsGiveTheSlowPathsWords) {
  std::mt19937 rng(5);
  for (int n = 0; n < 2000; ++n) {
    // The low two bits of `n` run through the four pairings of filter and direction.
    Sampler s(GX_CONFIG_ARGB8888, 64 + rng() % 64, 8);
    if (n & 1) s.paint.SetFlags(GX_PAINT_FILTER_BITMAP);
    // The first pairings scale by 0.25 to just under 0.75 from a start in the first four columns.
    // The `n & 2` ones range from 0.25 down to just above -0.25 and start at column 60. Long rows
    // can still pass the right edge of the narrower bitmaps, so stepwise clamping gets exercised
    // as well.
    const int32_t sx = 0x4000 + int32_t(rng() % 0x8000) * ((n & 2) ? -1 : 1);
    const int32_t tx = (n & 2) ? (60 << 16) : int32_t(rng() % 0x40000);
    ASSERT_TRUE(s.Setup(Make(sx, 0, tx, 0, 0x18000, 0x1234)));
    const int count = 1 + int(rng() % 100);
    EXPECT_EQ(ActualWords(s.state, count, 0, 3), ExpectedWords(s.state, count, 0, 3)) << n;
  }
}

// ------------------------------------------------------------ set-up

TEST(GxSampleSetup, ChoosesProceduresByConfigurationMatrixAndPaint) {
  // The expected indexes follow one pattern: 8 per configuration in the order 8888, 565, INDEX8,
  // 4444, A8, plus 4 for filtering, 2 when there is neither skew nor perspective, and 1 for a
  // paint that is not opaque. Half-transparent A8 under a scale is thus 32 + 2 + 1 = 35. At width
  // 16384 the filter request is dropped, which gives 34 where 38 would be the filtered entry.
  struct Case {
    const char* name;
    gxBitmapConfig config;
    uint32_t width;
    gxMatrix m;
    uint32_t flags, color;
    bool ok;
    int index;  // -1: not checked
    bool has16;
  } cases[] = {
      {"scale opaque", GX_CONFIG_ARGB8888, 8, Make(0x8000, 0, 0, 0, 0x8000, 0), 0, 0xff000000, true, 2, true},
      {"scale filter", GX_CONFIG_ARGB8888, 8, Make(0x8000, 0, 0, 0, 0x8000, 0), GX_PAINT_FILTER_BITMAP, 0xff000000,
       true, 6, true},
      {"scale filter alpha", GX_CONFIG_ARGB8888, 8, Make(0x8000, 0, 0, 0, 0x8000, 0), GX_PAINT_FILTER_BITMAP,
       0x80000000, true, 7, true},
      {"affine 565", GX_CONFIG_RGB565, 8, Make(0x8000, 0x100, 0, 0, 0x8000, 0), 0, 0xff000000, true, 8, true},
      {"4444 no 16-bit", GX_CONFIG_ARGB4444, 8, Make(0x8000, 0, 0, 0, 0x8000, 0), 0, 0xff000000, true, 26, false},
      {"A8 no 16-bit", GX_CONFIG_A8, 8, Make(0x8000, 0, 0, 0, 0x8000, 0), 0, 0x80ff0000, true, 35, false},
      {"width 16384 unfiltered", GX_CONFIG_A8, 16384, Make(0x8000, 0, 0, 0, 0x8000, 0), GX_PAINT_FILTER_BITMAP,
       0xff000000, true, 34, false},
      {"A1", GX_CONFIG_A1, 8, Make(0x8000, 0, 0, 0, 0x8000, 0), 0, 0xff000000, false, -1, false},
      {"empty", GX_CONFIG_ARGB8888, 0, Make(0x8000, 0, 0, 0, 0x8000, 0), 0, 0xff000000, false, -1, false},
  };
  for (const Case& c : cases) {
    Sampler s(c.config, c.width, 2);
    s.paint.SetFlags(c.flags);
    s.paint.color = c.color;
    EXPECT_EQ(s.Setup(c.m), c.ok) << c.name;
    // After a refused set-up the chosen procedures are not looked at.
    if (!c.ok) continue;
    if (c.index >= 0) {
      EXPECT_EQ(s.state.fetch, gx_FetchProcs32[c.index]) << c.name;
    }
    EXPECT_EQ(s.state.fetch16 != nullptr, c.has16) << c.name;
    if (c.index >= 0) {
      // The 16-bit table has no separate entries for alpha, so halving the index drops that bit.
      // The 4444 and A8 cases read null entries, 26 >> 1 = 13 and 35 >> 1 = 17.
      EXPECT_EQ(s.state.fetch16, gx_FetchProcs16[c.index >> 1]) << c.name;
    }
  }
  // The start values: the centre of device pixel 0 less 1/65536.
  Sampler s(GX_CONFIG_ARGB8888, 8, 8);
  ASSERT_TRUE(s.Setup(Make(0x8000, 0, 0x30000, 0, 0x18000, -0x10000)));
  EXPECT_EQ(s.state.tx, 0x30000 + 0x4000 - 1);
  EXPECT_EQ(s.state.ty, -0x10000 + 0xc000 - 1);
  // 256 stands for full opacity; the fetch test applies the scale when it is below that.
  EXPECT_EQ(s.state.alphaScale, 256);
  // Tiling other than clamp works on fractions of the size.
  Sampler r(GX_CONFIG_ARGB8888, 8, 4, GX_TILE_REPEAT, GX_TILE_CLAMP);
  // One repeated axis is enough to divide both rows of the matrix by the bitmap's size: 0x8000 / 8
  // = 0x1000 for x and 0x18000 / 4 = 0x6000 for y, although y is clamped. The pixel steps become
  // 0x10000 / 8 and 0x10000 / 4. The inverse then points at the state's own adjusted matrix and no
  // longer at the caller's.
  ASSERT_TRUE(r.Setup(Make(0x8000, 0, 0x30000, 0, 0x18000, 0)));
  EXPECT_EQ(r.state.inverse, &r.state.adjusted);
  EXPECT_EQ(r.state.sx, 0x1000);
  EXPECT_EQ(r.state.sy, 0x6000);
  EXPECT_EQ(r.state.oneX, 0x2000);
  EXPECT_EQ(r.state.oneY, 0x4000);
  EXPECT_EQ(r.state.xTile, &gx_TileRepeat);
  EXPECT_EQ(r.state.yIndexTile, &gx_TileClampIndex);
}

// The tests that create a colour table run inside a started engine.
class GxSampleTable : public engine::EngineTest {};

TEST_F(GxSampleTable, Index8NeedsItsColourTable) {
  Sampler none(GX_CONFIG_INDEX8, 8, 2);
  EXPECT_FALSE(none.Setup(Make(0x8000, 0, 0, 0, 0x8000, 0)));
  const uint32_t colors[2] = {0xff102030, 0xff405060};
  gxColorTable* table = gxColorTable::Create(colors, 2, gxColorTable::kOpaque);
  ASSERT_NE(table, nullptr);
  Sampler s(GX_CONFIG_INDEX8, 8, 2, GX_TILE_CLAMP, GX_TILE_CLAMP, table);
  s.paint.SetFlags(GX_PAINT_FILTER_BITMAP);
  ASSERT_TRUE(s.Setup(Make(0x10000, 0, 0x30000, 0, 0x10000, 0)));
  EXPECT_EQ(Index32(s.state), 18);  // translation: neither filtered nor the alpha variant
  // The bitmap starts out all zero, so index 1 stands at column 3 alone. The translation by 3
  // sends device pixel 0 there and device pixel 1 to column 4, which still has index 0.
  s.Row<uint8_t>(0)[3] = 1;
  uint32_t words[8], out[2];
  uint16_t out16[2];
  s.state.indexMap(s.state, words, 2, 0, 0);
  s.state.fetch(s.state, words, 2, out);
  s.state.fetch16(s.state, words, 2, out16);
  EXPECT_EQ(out[0], 0xff405060u);
  EXPECT_EQ(out[1], 0xff102030u);
  EXPECT_EQ(out16[0], gx_PixelTo565(0xff405060));
  table->Unref();
}

// ------------------------------------------------------------ fetch

// One channel-by-channel reading of the rules.
struct PixelRule {
  // `colors` is read for INDEX8 and `paint` for A8; the other configurations ignore both.
  gxBitmapConfig config;
  const uint32_t* colors;
  uint32_t paint;
  // Returns the stored value in its own width without decoding it, so that bilinear rules can work
  // on the original 4-, 5- or 6-bit channels.
  uint32_t Raw(const Sampler& s, uint32_t r, uint32_t c) const {
    const uint8_t* row = s.pixels.data() + size_t(r) * s.state.bitmap.RowBytes();
    switch (config) {
      case GX_CONFIG_ARGB8888: return reinterpret_cast<const uint32_t*>(row)[c];
      case GX_CONFIG_RGB565:
      case GX_CONFIG_ARGB4444: return reinterpret_cast<const uint16_t*>(row)[c];
      default: return row[c];
    }
  }
  static uint32_t Channel(uint32_t c, int i) { return (c >> (8 * i)) & 0xff; }
  uint32_t Nearest(uint32_t p) const {
    switch (config) {
      case GX_CONFIG_ARGB8888: return p;
      case GX_CONFIG_INDEX8: return colors[p];
      case GX_CONFIG_RGB565: {
        const uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        return 0xff000000u | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);  // replicated
      }
      case GX_CONFIG_ARGB4444:
        // Alpha is the lowest nibble and red the highest, so 0xf00f reads as opaque red,
        // 0xffff0000. Multiplying by 17 repeats the nibble and takes 15 to 255.
        return (p & 15) * 17 << 24 | (p >> 12) * 17 << 16 | ((p >> 8) & 15) * 17 << 8 | ((p >> 4) & 15) * 17;
      // Coverage is stretched from 0..255 to 0..256 by adding its top bit: 127 stays 127, 128
      // becomes 129 and 255 becomes 256, which leaves the paint colour whole.
      default: return gx_ScaleColor(paint, p + (p >> 7));
    }
  }
  // The corners come in the order top left, top right, bottom left, bottom right, and `fx` and
  // `fy` are sixteenths from 0 to 15. Each format has its own weight total, and the truncating
  // divisions are part of the rule, so rearranging the sums can change results by a level.
  uint32_t Bilinear(const uint32_t p[4], uint32_t fx, uint32_t fy) const {
    if (config == GX_CONFIG_RGB565) {
      // The weights add up to 32. With fx = fy = 8, w11 is 8 and the four weights are 8 each. The
      // product is truncated first and the other three are derived from it, which keeps the total
      // exact.
      const uint32_t w11 = fx * fy / 8, w[4] = {w11 + 32 - 2 * fx - 2 * fy, 2 * fx - w11, 2 * fy - w11, w11};
      uint32_t r = 0, g = 0, b = 0;
      for (int i = 0; i < 4; ++i) {
        r += w[i] * (p[i] >> 11);
        g += w[i] * ((p[i] >> 5) & 63);
        b += w[i] * (p[i] & 31);
      }
      // The results go into the top bits without repeating them below, so full red gives 0xf8
      // where the nearest reading gives 0xff.
      return 0xff000000u | (r / 32) << 19 | (g / 32) << 10 | (b / 32) << 3;
    }
    if (config == GX_CONFIG_ARGB4444) {
      // Here the weights add up to 16, so a 4-bit channel times its weights is already an 8-bit
      // value of at most 15 * 16 = 240. It cannot carry into the next channel.
      const uint32_t w11 = fx * fy / 16, w[4] = {w11 + 16 - fx - fy, fx - w11, fy - w11, w11};
      uint32_t out = 0;
      const int shift[4] = {0, 12, 8, 4};  // alpha, red, green, blue nibbles
      for (int ch = 0; ch < 4; ++ch) {
        uint32_t sum = 0;
        for (int i = 0; i < 4; ++i) sum += w[i] * ((p[i] >> shift[ch]) & 15);
        out |= sum << (24 - 8 * ch);
      }
      return out;
    }
    // This is (16 - fx) * (16 - fy) and its three companions, adding up to 256.
    const uint32_t w[4] = {fx * fy + 256 - 16 * fx - 16 * fy, (16 - fy) * fx, (16 - fx) * fy, fx * fy};
    if (config == GX_CONFIG_A8) {
      // Coverage is interpolated first and the paint is scaled once by the result.
      const uint32_t a = (w[0] * p[0] + w[1] * p[1] + w[2] * p[2] + w[3] * p[3]) / 256;
      return gx_ScaleColor(paint, a + (a >> 7));
    }
    // Corners become 32-bit colours before they are mixed. For INDEX8 this matters, since
    // averaging table indexes would give unrelated colours.
    uint32_t out = 0;
    for (int ch = 0; ch < 4; ++ch) {
      uint32_t sum = 0;
      for (int i = 0; i < 4; ++i) sum += w[i] * Channel(Nearest(p[i]), ch);
      out |= (sum / 256) << (8 * ch);
    }
    return out;
  }
};

class GxSampleFetch : public engine::EngineTest {};

TEST_F(GxSampleFetch, EveryProcAgainstTheChannelRules) {
  std::mt19937 rng(122);
  uint32_t colors[256];
  for (uint32_t& c : colors) {
    const uint32_t a = rng() & 0xff;
    // Colour channels are multiplied by alpha, so none exceeds it. The table is created without
    // the opaque flag to match.
    c = a << 24 | gx_MulDiv255Round(rng() & 0xff, a) << 16 | gx_MulDiv255Round(rng() & 0xff, a) << 8 |
        gx_MulDiv255Round(rng() & 0xff, a);
  }
  gxColorTable* table = gxColorTable::Create(colors, 256, 0);
  ASSERT_NE(table, nullptr);
  const gxBitmapConfig configs[] = {GX_CONFIG_ARGB8888, GX_CONFIG_RGB565, GX_CONFIG_INDEX8, GX_CONFIG_ARGB4444,
                                    GX_CONFIG_A8};
  int seen[40] = {};
  for (gxBitmapConfig config : configs) {
    for (int n = 0; n < 64; ++n) {
      Sampler s(config, 5 + rng() % 20, 5 + rng() % 20, uint8_t(rng() % 3), uint8_t(rng() % 3),
                config == GX_CONFIG_INDEX8 ? table : nullptr);
      for (uint8_t& b : s.pixels) b = uint8_t(rng());
      if (config == GX_CONFIG_ARGB8888) {  // premultiplied
        for (uint32_t y = 0; y < s.state.bitmap.Height(); ++y)
          for (uint32_t x = 0; x < s.state.bitmap.Width(); ++x) {
            uint32_t& c = s.Row<uint32_t>(int(y))[x];
            const uint32_t a = c >> 24;
            c = a << 24 | gx_MulDiv255Round((c >> 16) & 0xff, a) << 16 | gx_MulDiv255Round((c >> 8) & 0xff, a) << 8 |
                gx_MulDiv255Round(c & 0xff, a);
          }
      }
      // Bit 0 of `n` picks the paint's alpha, bit 1 the filter, and the bits above it one of three
      // matrices. Over 64 rounds each of the twelve combinations comes up at least five times,
      // whatever the random sequence.
      s.paint.color = (n & 1) ? 0xff336699 : 0x80336699;
      s.paint.SetFlags((n & 2) ? uint32_t(GX_PAINT_FILTER_BITMAP) : 0u);
      const int kind = (n >> 2) % 3;
      const gxMatrix m = kind == 0   ? Make(0x10000, 0, 0x20000, 0, 0x10000, -0x10000)
                         : kind == 1 ? Make(0x9000, 0, 0x1234, 0, 0x7000, 0x5678)
                                     : Make(0x9000, 0x2000, 0x1234, -0x1800, 0x7000, 0x5678);
      ASSERT_TRUE(s.Setup(m));
      const int index = Index32(s.state);
      ASSERT_GE(index, 0);
      ++seen[index];
      const PixelRule rule{config, colors, s.state.paintColor};
      // Filtered affine runs need two words per pixel, so 64 pixels take 128 words and fit.
      uint32_t words[260], out[128];
      const int count = 1 + int(rng() % 64), x = int(rng() % 40) - 20, y = int(rng() % 40) - 20;
      s.state.indexMap(s.state, words, count, x, y);
      s.state.fetch(s.state, words, count, out);
      // These matrix types have one row word for the whole run, followed by columns; the others
      // carry row and column for each pixel.
      const bool scaleOnly = s.state.matrixType <= 3;
      const uint16_t* cols = reinterpret_cast<const uint16_t*>(words + 1);
      for (int i = 0; i < count; ++i) {
        uint32_t want;
        if (!s.state.filter) {
          const uint32_t r = scaleOnly ? words[0] : words[i] >> 16, c = scaleOnly ? cols[i] : words[i] & 0xffff;
          want = rule.Nearest(rule.Raw(s, r, c));
        } else {
          // In a filter word the first index is in the top 14 bits, the weight in the next 4 and
          // the second index in the low 14. Indexes 3 and 3 with weight 3 pack to 0xcc003.
          const uint32_t rw = scaleOnly ? words[0] : words[2 * i], cw = scaleOnly ? words[1 + i] : words[2 * i + 1];
          const uint32_t p[4] = {rule.Raw(s, rw >> 18, cw >> 18), rule.Raw(s, rw >> 18, cw & 0x3fff),
                                 rule.Raw(s, rw & 0x3fff, cw >> 18), rule.Raw(s, rw & 0x3fff, cw & 0x3fff)};
          want = rule.Bilinear(p, (cw >> 14) & 15, (rw >> 14) & 15);
        }
        // The paint's alpha is applied after interpolation. A8 is left out because its pixels are
        // already scaled copies of the paint colour.
        if (config != GX_CONFIG_A8 && s.state.alphaScale < 256) want = gx_ScaleColor(want, s.state.alphaScale);
        ASSERT_EQ(out[i], want) << "config " << int(config) << " entry " << index << " pixel " << i;
      }
      // The same index words feed the 16-bit procedure. The paint's alpha is not applied to its
      // expected values.
      if (s.state.fetch16) {
        uint16_t out16[128];
        s.state.fetch16(s.state, words, count, out16);
        for (int i = 0; i < count; ++i) {
          // 565 sources give their own pixels nearest; the others the 565
          // packing of the opaque 32-bit result by its top bits.
          uint32_t want;
          if (!s.state.filter) {
            const uint32_t r = scaleOnly ? words[0] : words[i] >> 16, c = scaleOnly ? cols[i] : words[i] & 0xffff;
            const uint32_t raw = rule.Raw(s, r, c);
            want = config == GX_CONFIG_RGB565 ? raw : gx_PixelTo565(rule.Nearest(raw));
          } else {
            const uint32_t rw = scaleOnly ? words[0] : words[2 * i], cw = scaleOnly ? words[1 + i] : words[2 * i + 1];
            uint32_t p[4] = {rule.Raw(s, rw >> 18, cw >> 18), rule.Raw(s, rw >> 18, cw & 0x3fff),
                             rule.Raw(s, rw & 0x3fff, cw >> 18), rule.Raw(s, rw & 0x3fff, cw & 0x3fff)};
            // For INDEX8 the order differs from the 32-bit path: the table colours are packed to
            // 565 first and then mixed with the 565 weights. Mixing in 32 bits and packing
            // afterwards can round differently.
            if (config == GX_CONFIG_INDEX8) {
              for (uint32_t& q : p) q = gx_PixelTo565(colors[q]);
              want = gx_PixelTo565(PixelRule{GX_CONFIG_RGB565, colors, 0}.Bilinear(p, (cw >> 14) & 15,
                                                                                     (rw >> 14) & 15));
            } else {
              want = gx_PixelTo565(rule.Bilinear(p, (cw >> 14) & 15, (rw >> 14) & 15));
            }
          }
          ASSERT_EQ(out16[i], want) << "16-bit config " << int(config) << " entry " << index << " pixel " << i;
        }
      }
    }
  }
  table->Unref();
  int used = 0;
  for (int i = 0; i < 40; ++i) used += seen[i] != 0;
  EXPECT_GE(used, 30);  // every configuration, kind, filter and alpha
}

// White is where reading the formats "better" would show.
TEST(GxSampleFetchWhite, FormatsAreReadAsGiven) {
  // Filtering equal pixels shows the scale of each format: 4444 reaches 15 * 16 = 0xf0, and 565
  // reaches 31 << 3 = 0xf8 and 63 << 2 = 0xfc.
  struct Case {
    gxBitmapConfig config;
    bool filter;
    uint32_t want;
  } cases[] = {
      {GX_CONFIG_ARGB4444, false, 0xffffffff},
      {GX_CONFIG_ARGB4444, true, 0xf0f0f0f0},
      {GX_CONFIG_RGB565, false, 0xffffffff},
      {GX_CONFIG_RGB565, true, 0xfff8fcf8},
      {GX_CONFIG_ARGB8888, true, 0xffffffff},
  };
  for (const Case& c : cases) {
    Sampler s(c.config, 4, 4);
    std::memset(s.pixels.data(), 0xff, s.pixels.size());
    if (c.filter) s.paint.SetFlags(GX_PAINT_FILTER_BITMAP);
    // A scale of 0.75 is used because a plain translation would switch the filter off.
    ASSERT_TRUE(s.Setup(Make(0xc000, 0, 0, 0, 0xc000, 0)));
    ASSERT_EQ(s.state.filter, c.filter ? 1 : 0);
    uint32_t words[20], out[4];
    s.state.indexMap(s.state, words, 4, 0, 1);
    s.state.fetch(s.state, words, 4, out);
    for (uint32_t v : out) EXPECT_EQ(v, c.want) << int(c.config) << " filter " << c.filter;
  }
}

// ------------------------------------------------------------ pixman

#ifdef CORVANE_HAVE_PIXMAN
// Samples a bitmap under `inverse` as the shader would, 64 pixels a call.
std::vector<uint32_t> Draw(Sampler& s, int w, int h) {
  std::vector<uint32_t> out(size_t(w) * h);
  // Room for 64 pixels of two words each, the filtered affine and perspective form.
  uint32_t words[130];
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; x += 64) {
      const int n = std::min(64, w - x);
      // Each call maps its own starting pixel afresh, so the rounding of the per-pixel steps
      // builds up over 64 pixels at most. A width of 96 is drawn as 64 and then 32.
      s.state.indexMap(s.state, words, n, x, y);
      s.state.fetch(s.state, words, n, &out[size_t(y) * w + x]);
    }
  return out;
}

// Where the exact source position of a device pixel centre lies.
void ExactSource(const gxMatrix& m, int x, int y, double* sx, double* sy) {
  // Works in doubles from the matrix entries alone, independently of the engine's fixed-point
  // mapping. The last row has 30 fraction bits where the others have 16, hence the different
  // divisor.
  const double X = x + 0.5, Y = y + 0.5;
  const double e[9] = {m.Get(gxMatrix::kScaleX) / 65536.0, m.Get(gxMatrix::kSkewX) / 65536.0,
                       m.Get(gxMatrix::kTransX) / 65536.0, m.Get(gxMatrix::kSkewY) / 65536.0,
                       m.Get(gxMatrix::kScaleY) / 65536.0, m.Get(gxMatrix::kTransY) / 65536.0,
                       m.Get(gxMatrix::kPersp0) / 1073741824.0, m.Get(gxMatrix::kPersp1) / 1073741824.0,
                       m.Get(gxMatrix::kPersp2) / 1073741824.0};
  // For matrices without perspective the divisor is exactly 1, and the division changes nothing.
  const double wq = e[6] * X + e[7] * Y + e[8];
  *sx = (e[0] * X + e[1] * Y + e[2]) / wq;
  *sy = (e[3] * X + e[4] * Y + e[5]) / wq;
}

TEST(GxSamplePixman, NearestAndBilinearUnderTheSameTransforms) {
  // The rotation is by 30 degrees: 0xddb3 is about 0.866 and 0x8000 is 0.5. The perspective row
  // adds 1/2048 per pixel in x and 1/4096 in y, so its divisor stays a little above 1.
  struct Transform {
    const char* name;
    gxMatrix m;
  } transforms[] = {
      {"translate", Make(0x10000, 0, -0x30000, 0, 0x10000, 0x50000)},
      {"scale", Make(0x6000, 0, 0x12345, 0, 0x9000, -0x23456)},
      {"rotate", Make(0xddb3, -0x8000, 0x60000, 0x8000, 0xddb3, -0x30000)},
      {"perspective", Make(0xe000, 0x1000, 0x1000, -0x800, 0xf000, 0x2000, 0x80000, 0x40000, GX_FRACT_ONE)},
  };
  struct Tile {
    const char* name;
    uint8_t mode;
    pixman_repeat_t repeat;
  } tiles[] = {{"clamp", GX_TILE_CLAMP, PIXMAN_REPEAT_PAD},
               {"repeat", GX_TILE_REPEAT, PIXMAN_REPEAT_NORMAL},
               {"mirror", GX_TILE_MIRROR, PIXMAN_REPEAT_REFLECT}};
  struct Format {
    gxBitmapConfig config;
    pixman_format_code_t format;
    // The largest difference in a channel that is accepted for bilinear sampling.
    int bilinearLevels;
  } formats[] = {{GX_CONFIG_ARGB8888, PIXMAN_a8r8g8b8, 16},
                 {GX_CONFIG_RGB565, PIXMAN_r5g6b5, 16},
                 {GX_CONFIG_ARGB4444, PIXMAN_a4r4g4b4, 16}};
  // The drawing is larger than the source, so the transforms run past the source's edges and the
  // tile modes come into play.
  const int W = 96, H = 80, SW = 32, SH = 24;
  for (const Format& f : formats)
    for (const Tile& t : tiles)
      for (const Transform& tr : transforms)
        for (int filter = 0; filter < 2; ++filter) {
          Sampler s(f.config, SW, SH, t.mode, t.mode);
          // pixman's 4444 format keeps alpha in the top nibble where ours is in the lowest, so it
          // needs its own copy of the image. That copy is tightly packed but is passed with our
          // row length, so the two have to agree.
          std::vector<uint16_t> theirs16(size_t(SW) * SH);
          // A smooth image: bilinear differences then measure the weights.
          for (int y = 0; y < SH; ++y)
            for (int x = 0; x < SW; ++x) {
              const uint32_t r = uint32_t(x * 255 / (SW - 1)), g = uint32_t(y * 255 / (SH - 1)),
                             b = uint32_t((x + y) * 255 / (SW + SH - 2));
              if (f.config == GX_CONFIG_ARGB8888) {
                s.Row<uint32_t>(y)[x] = 0xff000000u | r << 16 | g << 8 | b;
              } else if (f.config == GX_CONFIG_RGB565) {
                s.Row<uint16_t>(y)[x] = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
              } else {
                s.Row<uint16_t>(y)[x] = uint16_t((r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | 15);
                theirs16[size_t(y) * SW + x] = uint16_t(0xf000 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
              }
            }
          if (filter) s.paint.SetFlags(GX_PAINT_FILTER_BITMAP);
          ASSERT_TRUE(s.Setup(tr.m));
          const std::vector<uint32_t> ours = Draw(s, W, H);

          void* bits = f.config == GX_CONFIG_ARGB4444 ? static_cast<void*>(theirs16.data()) : s.pixels.data();
          pixman_image_t* src = pixman_image_create_bits(f.format, SW, SH, static_cast<uint32_t*>(bits),
                                                         int(s.state.bitmap.RowBytes()));
          pixman_transform_t xf;
          // pixman's transform also maps destination to source, so the inverse matrix goes in as
          // it is. Its last row is 16.16: GX_FRACT_ONE >> 14 is 0x10000, and the perspective
          // entries 0x80000 and 0x40000 become 32 and 16 without loss.
          const int32_t* e = tr.m.Entries();
          for (int i = 0; i < 3; ++i) {
            xf.matrix[0][i] = e[i];
            xf.matrix[1][i] = e[3 + i];
            xf.matrix[2][i] = e[6 + i] >> 14;  // 2.30 to 16.16
          }
          pixman_image_set_transform(src, &xf);
          pixman_image_set_filter(src, filter ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
          pixman_image_set_repeat(src, t.repeat);
          std::vector<uint32_t> theirs(size_t(W) * H);
          pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, theirs.data(), W * 4);
          pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, W, H);
          pixman_image_unref(src);
          pixman_image_unref(dst);

          double se = 0;
          int worst = 0, compared = 0, unequal = 0;
          for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
              const uint32_t a = ours[size_t(y) * W + x], b = theirs[size_t(y) * W + x];
              int d = 0;
              for (int ch = 0; ch < 32; ch += 8) {
                const int diff = std::abs(int((a >> ch) & 0xff) - int((b >> ch) & 0xff));
                d = std::max(d, diff);
                // The squared error takes in all pixels, including those near a tie that the
                // nearest check skips further down.
                se += double(diff) * diff;
              }
              if (!filter) {
                double px, py;
                ExactSource(tr.m, x, y, &px, &py);
                // Near a pixel edge the two libraries may round to different neighbours, so
                // positions within the margin are not compared. Perspective gets a wider one for
                // the error of its fixed-point division.
                const double margin = tr.m.HasPerspective() ? 0.15 : 0.02;
                const double fx = px - std::floor(px), fy = py - std::floor(py);
                if (std::min(fx, 1 - fx) < margin || std::min(fy, 1 - fy) < margin) continue;  // a tie
                ++compared;
                // The pixel holding the exact position, tiled.
                auto tile = [&](double v, int dim) {
                  // Repeats the tiling rule in floating point: 33.2 on a width of 32 is pixel 1 of
                  // period 1, which repeats as column 1 and mirrors as 31 - 1 = 30.
                  const long i = long(std::floor(v)), period = long(std::floor(double(i) / dim)), r = i - period * dim;
                  if (t.mode == GX_TILE_CLAMP) return int(std::clamp<long>(i, 0, dim - 1));
                  return int(t.mode == GX_TILE_REPEAT || !(period & 1) ? r : dim - 1 - r);
                };
                const int ex = tile(px, SW), ey = tile(py, SH);
                uint32_t want = 0;
                if (f.config == GX_CONFIG_ARGB8888) {
                  want = s.Row<uint32_t>(ey)[ex];
                } else {
                  const uint32_t v = s.Row<uint16_t>(ey)[ex];
                  want = f.config == GX_CONFIG_RGB565
                             ? 0xff000000u | ((v >> 11) << 3 | (v >> 13)) << 16 | (((v >> 5) & 63) << 2 | ((v >> 9) & 3)) << 8 |
                                   ((v & 31) << 3 | ((v >> 2) & 7))
                             : (v & 15) * 17 << 24 | (v >> 12) * 17 << 16 | ((v >> 8) & 15) * 17 << 8 | ((v >> 4) & 15) * 17;
                }
                EXPECT_EQ(a, want) << tr.name << " " << t.name << " at " << x << "," << y;
                // pixman agrees away from ties (its projective fetch is
                // compared by PSNR only).
                if (!tr.m.HasPerspective()) unequal += a != b;
              } else {
                worst = std::max(worst, d);
              }
            }
          const double mse = se / (double(W) * H * 4);
          // Identical images have no error to divide by, so 99 stands in for an infinite ratio.
          // The figure is printed and takes no part in the checks.
          const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
          std::printf("[pixman] %-9s %-6s %-11s %-8s PSNR %5.1f dB worst %d unequal %d/%d\n",
                      f.config == GX_CONFIG_ARGB8888 ? "ARGB8888" : f.config == GX_CONFIG_RGB565 ? "RGB565" : "ARGB4444",
                      t.name, tr.name, filter ? "bilinear" : "nearest", psnr, worst, unequal, compared);
          if (!filter) {
            EXPECT_EQ(unequal, 0) << tr.name << " " << t.name;
            // Makes sure the margin has not skipped so many pixels that the equality above means
            // little: more than 2560 of the 7680 have to be compared.
            EXPECT_GT(compared, W * H / 3) << tr.name << " " << t.name;
          } else {
            if (!tr.m.HasPerspective()) {
              EXPECT_LE(worst, f.bilinearLevels) << tr.name << " " << t.name << " " << int(f.config);
            }
          }
        }
}
#endif

}  // namespace
