// Text drawing with real fonts: every glyph's mask and pen position against
// FreeType (Latin, Hangul, mixed; 9-40 px; sub-pixel on and off; left,
// centre, right), whole lines into A8 and RGB565 against cairo with the same
// FreeType face and light hinting (PSNR reported), the rounding rules, the
// kerning term, zero-width glyphs, the bars, positioned text, perspective,
// and text along a path.
#include <cairo-ft.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/fonts/gxGlyphStore.h"
#include "graphics/raster/draw/gxDrawText.h"
#include "graphics/raster/geometry/gxPath.h"
#include "tests/graphics/fonts/scaler_fixture.h"
#include "tests/graphics/raster/test_draw_support.h"

namespace {

using drawtest::Surface;
using fonts_test::FreeTypeRef;
using fonts_test::RefBitmap;
using fonts_test::SameMask;

// 1.0 in 16.16 fixed point, so 240 * kOne is 240 pixels and 0x8000 is half a pixel.
constexpr gxFixed kOne = 0x10000;

// One glyph as the blit procedure saw it.
struct Blit {
  uint32_t code;
  int x, y;
  RefBitmap mask;
};

// Stands in for the blit procedure (through the draw's override word) and
// keeps what it was handed, then blits as the chosen procedure would.
struct BlitLog {
  // Must stay the first member: the draw's extra word holds the address of the whole log, and that
  // one address serves both as the override the drawing code calls through and as the BlitLog that
  // Record casts it back to.
  gxGlyphBlitOverride head = {&BlitLog::Record};
  std::vector<Blit> blits;
  static void Record(gxGlyphBlitContext* c, gxGlyph* g, int x, int y) {
    auto* log = reinterpret_cast<BlitLog*>(c->draw->extra);
    // The upper bits of the glyph's code are dropped so that the record compares directly with a
    // UTF-16 unit or a glyph id.
    Blit b{g->code & 0xffff, x, y, {}};
    b.mask.width = g->width;
    b.mask.rows = g->height;
    b.mask.left = g->left;
    b.mask.top = g->top;
    const auto* image = static_cast<const uint8_t*>(c->cache->GetGlyphImage(g));
    // Rows are read at a stride of the width rounded up to 8: a mask 13 wide has rows of 16 bytes,
    // and the last 3 are left out so that the kept pixels are packed tightly. Without an image the
    // size is still recorded and the pixels stay empty.
    const uint32_t rb = (g->width + 7) & ~7u;
    if (image)
      for (int r = 0; r < g->height; ++r) b.mask.pixels.insert(b.mask.pixels.end(), image + r * rb, image + r * rb + g->width);
    log->blits.push_back(b);
    // Passing the glyph on keeps the surface inked, which the tests that count pixels after a
    // logged draw rely on.
    gx_BlitGlyphRectClip(c, g, x, y);
  }
};

// Encodes each UTF-16 unit by itself, so the text must stay within the basic plane; a surrogate
// pair would come out as two separate three-byte sequences.
std::string Utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xc0 | (c >> 6));
      out += char(0x80 | (c & 0x3f));
    } else {
      // U+D55C becomes ED 95 9C: the top 4 bits, then two groups of 6.
      out += char(0xe0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3f));
      out += char(0x80 | (c & 0x3f));
    }
  }
  return out;
}

struct TextDraw : fonts_test::ScalerTest {
  // The glyph's FreeType yardstick: DejaVu for what it has, else Nanum.
  FreeTypeRef& RefFor(gxTypeface* face, uint32_t c) {
    // Hangul has index 0 in DejaVu, so text drawn with dejavu_ is expected to take those glyphs
    // from Nanum. With nanum_ the Nanum reference is used for every character.
    return face == dejavu_ && dejavu_ref.Index(c) != 0 ? dejavu_ref : nanum_ref;
  }
  FreeTypeRef dejavu_ref{fonts_test::kDejaVu};
  FreeTypeRef nanum_ref{fonts_test::kNanum};
};


// Rebuilds the pen independently from the reference advances and walks the recorded blits beside
// it, so a wrong advance shows up as a shifted x on the glyphs after it.
TEST_F(TextDraw, GlyphsLandWhereFreeTypeAdvancesPutThem) {
  struct Case {
    const char* what;
    gxTypeface** face;
    std::u16string text;
  } const cases[] = {
      {"Latin", &dejavu_, u"Hello, Wavy world!"},
      {"Hangul", &nanum_, u"\uD55C\uAD6D\uC5B4 \uAE00\uAF34"},
      {"mixed", &dejavu_, u"Type \uD55C\uAE00 now"},
  };
  int checked = 0;
  for (const Case& c : cases) {
    for (unsigned px : {9u, 14u, 20u, 40u}) {
      for (bool subpixel : {false, true}) {
        for (int align : {GX_ALIGN_LEFT, GX_ALIGN_CENTER, GX_ALIGN_RIGHT}) {
          for (gxBitmapConfig config : {GX_CONFIG_A8, GX_CONFIG_RGB565}) {
            // The backgrounds are zero coverage in A8 and white in RGB565, so ink is whatever
            // differs from the starting value.
            Surface s(config, 480, 120, config == GX_CONFIG_A8 ? 0 : 0xffff);
            BlitLog log;
            s.draw.extra = reinterpret_cast<uintptr_t>(&log);
            gxPaint p = Paint(*c.face, gxFixed(px << 16),
                              GX_PAINT_ANTI_ALIAS | (subpixel ? uint32_t(GX_PAINT_SUBPIXEL_TEXT) : 0u));
            p.SetTextAlign(align);
            // The start is (240.3, 60.125). With a centred run 41 pixels wide the pen begins at
            // 219.8, which sub-pixel text floors to 219 and plain text rounds to 220, so the two
            // modes can be told apart.
            const gxFixed x = 240 * kOne + 0x4ccc, y = 60 * kOne + 0x2000;
            // The length is in bytes, two per UTF-16 unit.
            s.draw.DrawText(c.text.data(), c.text.size() * 2, x, y, p);
            // The pen by FreeType's advances and the rounding rules.
            int64_t sum = 0;
            // Alignment needs the width of the whole run before the first glyph is placed. The
            // reference advances are whole pixels, shifted up to 16.16.
            for (char16_t ch : c.text) sum += int64_t(RefFor(*c.face, ch).Render(ch, px).advance) << 16;
            int64_t fx = x, fy = y;
            if (align == GX_ALIGN_RIGHT) fx -= sum;
            if (align == GX_ALIGN_CENTER) fx -= sum >> 1;
            if (subpixel) {
              // Sub-pixel text keeps the fraction of x and snaps y to a whole pixel: 60.125
              // becomes 60.0.
              fy = (fy + 0x8000) & ~int64_t(0xffff);
            } else {
              // The half is added once at the start, not per glyph; the later shift by 16 then
              // rounds each position to the nearest pixel.
              fx += 0x8000;
              fy += 0x8000;
            }
            // Counts blits, not characters: a space moves the pen but has no entry in the log, so
            // the two indices drift apart.
            size_t i = 0;
            for (char16_t ch : c.text) {
              const RefBitmap want = RefFor(*c.face, ch).Render(ch, px);
              if (want.width > 0 && want.rows > 0) {
                // Asserted before the log is indexed, since a draw that blitted too few glyphs
                // would otherwise be read past its end.
                ASSERT_LT(i, log.blits.size()) << c.what;
                const Blit& b = log.blits[i++];
                EXPECT_EQ(b.code, uint32_t(ch));
                EXPECT_EQ(b.x, int(fx >> 16)) << c.what << " " << px << " align " << align;
                EXPECT_EQ(b.y, int(fy >> 16));
                EXPECT_TRUE(SameMask(b.mask, want, true)) << c.what << " U+" << std::hex << int(ch);
                ++checked;
              }
              // Outside the check for pixels, because blank glyphs move the pen too.
              fx += int64_t(want.advance) << 16;
            }
            EXPECT_EQ(i, log.blits.size()) << "zero-width glyphs advance without a blit";
            EXPECT_GT(s.CountNot(config == GX_CONFIG_A8 ? 0 : 0xffff), 0u);
          }
        }
      }
    }
  }
  // Guards against loops that pass by comparing almost nothing. The three texts have 30 characters
  // besides spaces, and 48 combinations of size, mode, alignment and format give 1440 comparisons.
  EXPECT_GT(checked, 1000);
}

// PSNR of two 8-bit planes.
double Psnr(const std::vector<double>& a, const std::vector<double>& b) {
  // Both planes must have the same length. Equal planes have no error to divide by, so they report
  // a fixed 99 dB.
  double se = 0;
  for (size_t i = 0; i < a.size(); ++i) se += (a[i] - b[i]) * (a[i] - b[i]);
  if (se == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / (se / double(a.size())));
}

// Draws each line once with this library and once with cairo at the same size, origin and pixel
// format, then reduces the difference to one PSNR figure per line.
TEST_F(TextDraw, WholeLinesBesideCairo) {
  struct Case {
    gxTypeface** face;
    const char* file;
    std::u16string text;
    unsigned px;
  } const cases[] = {
      {&dejavu_, fonts_test::kDejaVu, u"The quick brown fox jumps over the lazy dog.", 16},
      {&dejavu_, fonts_test::kDejaVu, u"Sphinx of black quartz, judge my vow", 28},
      {&nanum_, fonts_test::kNanum, u"\uB2E4\uB78C\uC950 \uD5CC \uCCC7\uBC14\uD034\uC5D0 \uD0C0\uACE0\uD30C", 20},
      {&nanum_, fonts_test::kNanum, u"Mixed \uD55C\uAE00 and Latin 123", 13},
  };
  for (const Case& c : cases) {
    for (gxBitmapConfig config : {GX_CONFIG_A8, GX_CONFIG_RGB565}) {
      const int w = 480, h = 48;
      const bool a8 = config == GX_CONFIG_A8;
      Surface s(config, w, h, a8 ? 0 : 0xffff);
      gxPaint p = Paint(*c.face, gxFixed(c.px << 16));
      s.draw.DrawText(c.text.data(), c.text.size() * 2, 4 * kOne, 32 * kOne, p);

      FT_Library lib;
      ASSERT_EQ(FT_Init_FreeType(&lib), 0);
      FT_Face face;
      ASSERT_EQ(FT_New_Face(lib, c.file, 0, &face), 0);
      cairo_surface_t* cs = cairo_image_surface_create(a8 ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_RGB16_565, w, h);
      cairo_t* cr = cairo_create(cs);
      // A new cairo image surface starts zeroed, which is black in RGB565; it is painted white to
      // match the background given to the other surface.
      if (!a8) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
      }
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, 0x10028);
      cairo_set_font_face(cr, cf);
      cairo_set_font_size(cr, c.px);
      cairo_font_options_t* o = cairo_font_options_create();
      cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
      cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
      // Metric hinting makes cairo round advances to whole pixels. With fractional advances its
      // glyphs would drift away from ours along the line and the PSNR would fall for reasons other
      // than the masks.
      cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
      cairo_set_font_options(cr, o);
      // The same baseline origin as the DrawText call above; the two must change together.
      cairo_move_to(cr, 4, 32);
      cairo_show_text(cr, Utf8(c.text).c_str());
      // Cairo may hold pending drawing, so it is flushed before the pixels are read directly.
      cairo_surface_flush(cs);
      std::vector<double> ours, theirs;
      const uint8_t* data = cairo_image_surface_get_data(cs);
      // Cairo chooses the stride, and it may exceed the width in bytes, so rows are stepped by it.
      const int stride = cairo_image_surface_get_stride(cs);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          if (a8) {
            ours.push_back(s.At(x, y));
            theirs.push_back(data[y * stride + x]);
          } else {
            uint16_t v;
            std::memcpy(&v, data + y * stride + x * 2, 2);
            // Black text on white carries the same information in the three channels, so just the
            // green one, the finest at 6 bits, is compared. It is widened to the 8-bit range: 63
            // becomes 255 and 32 about 129.5.
            ours.push_back(((s.At(x, y) >> 5) & 63) * 255.0 / 63);
            theirs.push_back(((v >> 5) & 63) * 255.0 / 63);
          }
        }
      const double psnr = Psnr(ours, theirs);
      std::printf("line at %u px into %s: PSNR %.1f dB beside cairo\n", c.px, a8 ? "A8" : "RGB565", psnr);
      // 18 dB allows a mean squared error of about 1031, a typical difference of 32 levels out of
      // 255 over the whole surface, empty background included.
      EXPECT_GT(psnr, 18.0);
      // The cairo objects refer to the FreeType face, so they are released before the face, and
      // the face before its library.
      cairo_font_options_destroy(o);
      cairo_font_face_destroy(cf);
      cairo_destroy(cr);
      cairo_surface_destroy(cs);
      FT_Done_Face(face);
      FT_Done_FreeType(lib);
    }
  }
}

TEST_F(TextDraw, InvisiblePaintTouchesNoCache) {
  Surface s(GX_CONFIG_A8, 100, 40);
  gxGlyphCacheRegistry* registry = gxGlyphCacheRegistry::GetInstance();
  const uint32_t before = registry->CacheCount();
  // The count can grow by one below only if no cache exists yet for this face and size; no other
  // test here draws at 17 pixels, so keep it that way.
  gxPaint p = Paint(dejavu_, 17 * kOne);
  // The top byte is the alpha. It is 0 here although red is set, so the colour is fully
  // transparent.
  p.color = 0x00ff0000;
  s.draw.DrawText(u"abc", 6, 10 * kOne, 20 * kOne, p);
  EXPECT_EQ(registry->CacheCount(), before) << "no cache made";
  EXPECT_EQ(s.CountNot(0), 0u);
  // The same draw made opaque is the control: it shows that the call would otherwise have made a
  // cache and left ink.
  p.color = 0xff000000;
  s.draw.DrawText(u"abc", 6, 10 * kOne, 20 * kOne, p);
  EXPECT_EQ(registry->CacheCount(), before + 1);
  EXPECT_GT(s.CountNot(0), 0u);
}

// A glyph cache of made-up glyphs: every glyph a 1x1 mask, advances and
// hinting deltas from a table.
class FakeCache : public gxGlyphCache {
 public:
  struct Glyph {
    gxFixed advance;
    int8_t rsb, lsb;
    // Must be 0 or 1, because the image behind a glyph is the single byte in pixel. 0 makes a
    // glyph that advances without a mask.
    uint16_t width;
  };
  // Looked up by code modulo its size, so it must be filled before any text is drawn; an empty
  // table would divide by zero.
  std::vector<Glyph> table;
  // The one glyph that every lookup returns. The next lookup overwrites it, so a caller that needs
  // the previous glyph's rsbDelta must copy it first.
  gxGlyph g = {};
  uint8_t pixel = 255;
  gxGlyph* ScratchGlyph() override { return &g; }
  void Fill(gxGlyph* r) {
    const Glyph& t = table[r->code % table.size()];
    r->advanceX = t.advance;
    r->advanceY = 0;
    r->rsbDelta = t.rsb;
    r->lsbDelta = t.lsb;
    r->width = t.width;
    r->height = t.width ? 1 : 0;
    r->top = -1;
    r->left = 0;
    r->maskFormat = 1;
    r->image = &pixel;
  }
  void FillMetrics(gxGlyph* r) override { Fill(r); }
  void FillAdvance(gxGlyph* r) override { Fill(r); }
  gxGlyph* LookupGlyph(uint32_t c, gxFixed, gxFixed) override {
    // The code is set before Fill, which picks the table entry by it. The sub-pixel position is
    // ignored, so a glyph looks the same at any fraction.
    g.code = c;
    Fill(&g);
    return &g;
  }
  gxGlyph* LookupGlyphById(uint16_t id, gxFixed x, gxFixed y) override { return LookupGlyph(id, x, y); }
  // With no outlines to give, this cache serves blitted text only, not text drawn through paths.
  const gxPath* GetGlyphPath(gxGlyph*) override { return nullptr; }
  void GetFontMetrics(gxFixed out[5]) override {
    for (int i = 0; i < 5; ++i) out[i] = 0;
  }
};

// The host's callbacks are plain functions with no context argument, so the current fixture's
// cache reaches AcquireFake through this global. Two such fixtures cannot be live at once.
FakeCache* g_fake = nullptr;
gxGlyphCache* AcquireFake(const gxPaint&, const gxMatrix*) { return g_fake; }
// Nothing to release: the fixture owns the cache as a member.
void ReleaseFake(gxGlyphCache*) {}
const gxGlyphCacheHost kFakeHost = {AcquireFake, ReleaseFake};

struct FakeText : drawtest::DrawTest {
  void SetUp() override {
    DrawTest::SetUp();
    // Set before the host is installed, so that AcquireFake has a cache to return from the first
    // call. TearDown goes the other way round, taking the host out before clearing the pointer.
    g_fake = &fake;
    gx_SetGlyphCacheHost(&kFakeHost);
    typeface = new gxTypeface;
    typeface->fontId = 1;
  }
  void TearDown() override {
    gx_SetGlyphCacheHost(nullptr);
    g_fake = nullptr;
    typeface->Unref();
    DrawTest::TearDown();
  }
  gxPaint Paint(uint32_t flags = 0) {
    gxPaint p;
    p.SetTypeface(typeface);
    p.textSize = 18 * kOne;
    p.SetFlags(flags);
    // Text is passed as 16-bit glyph ids, which index the fake table directly with no character
    // mapping in between.
    p.SetTextEncoding(GX_TEXT_GLYPH_ID);
    return p;
  }
  // The x of each blit when the ids are drawn at x.
  std::vector<int> Xs(const std::vector<uint16_t>& ids, gxFixed x, gxPaint p, const gxMatrix* m = nullptr,
                      std::vector<int>* ys = nullptr, gxFixed y = 20 * kOne) {
    Surface s(GX_CONFIG_A8, 200, 60);
    if (m) s.matrix = *m;
    BlitLog log;
    s.draw.extra = reinterpret_cast<uintptr_t>(&log);
    s.draw.DrawText(ids.data(), ids.size() * 2, x, y, p);
    std::vector<int> xs;
    for (const Blit& b : log.blits) {
      xs.push_back(b.x);
      // Appends without clearing, so a caller that reuses the vector must empty it between calls.
      if (ys) ys->push_back(b.y);
    }
    return xs;
  }
  FakeCache fake;
  gxTypeface* typeface = nullptr;
};

TEST_F(FakeText, KerningTermAndZeroWidthGlyphs) {
  // Glyph 0: 10.25 wide, deltas rsb 20, lsb -10; glyph 1: zero width,
  // advance 3.0; glyph 2: 7.5 wide, rsb -40, lsb 30.
  fake.table = {{0xa4000, 20, -10, 1}, {3 * kOne, 0, 0, 0}, {0x78000, -40, 30, 1}};
  const gxFixed x = 10 * kOne;
  // pen + 0.5; per glyph kern = ((lsb - previous rsb + 32) << 10) & ~0xffff.
  auto kern = [](int lsb, int rsb) { return int64_t(gxFixed((uint32_t(lsb - rsb + 32) << 10) & 0xffff0000u)); };
  // The pen goes 10.5, 20.75, 23.75, 31.25, 41.5, so the four visible glyphs land at 10, 23, 31
  // and 41.
  int64_t fx = x + 0x8000;
  std::vector<int> want;
  int prev = 0;
  for (int id : {0, 1, 2, 0, 2}) {
    const FakeCache::Glyph& t = fake.table[size_t(id)];
    // The mask floors after half a pixel is added, in units of 1/64 pixel: a difference of 30
    // gives 62 << 10 = 63488 and masks to 0, 32 gives a full pixel, and -33 gives minus one pixel.
    fx += kern(t.lsb, prev);
    // Updated for the zero-width glyph as well, so glyph 2 is measured against glyph 1's delta of
    // 0 and not against glyph 0's 20.
    prev = t.rsb;
    if (t.width) want.push_back(int(fx >> 16));
    fx += t.advance;
  }
  EXPECT_EQ(Xs({0, 1, 2, 0, 2}, x, Paint()), want) << "the kerning term is always applied; glyph 1 not blitted";
  EXPECT_EQ(want.size(), 4u);
}

TEST_F(FakeText, RoundingAndAlignment) {
  fake.table = {{41 * kOne, 0, 0, 1}};  // one glyph 41.0 wide
  // Centre: 41.0 starts 20.5 left of x; the 0.5 bias puts it on x - 20.
  gxPaint centre = Paint();
  centre.SetTextAlign(GX_ALIGN_CENTER);
  EXPECT_EQ(Xs({0}, 100 * kOne, centre), std::vector<int>{80});
  gxPaint right = Paint();
  right.SetTextAlign(GX_ALIGN_RIGHT);
  // 100 - 41 + 0.5 = 59.5, which floors to 59.
  EXPECT_EQ(Xs({0}, 100 * kOne, right), std::vector<int>{59});
  // Sub-pixel: x keeps its fraction (0.75 floors), y is rounded.
  fake.table = {{kOne, 0, 0, 1}};
  std::vector<int> ys;
  // x is 100.75 and floors to 100; y is 20.5, and the added half takes it to 21.
  EXPECT_EQ(Xs({0}, 100 * kOne + 0xc000, Paint(GX_PAINT_SUBPIXEL_TEXT), nullptr, &ys, 20 * kOne + 0x8000),
            std::vector<int>{100});
  EXPECT_EQ(ys, std::vector<int>{21});
  ys.clear();
  // Without sub-pixel text x is rounded, 100.75 + 0.5 giving 101, while y lies just under a half
  // and stays at 20.
  EXPECT_EQ(Xs({0}, 100 * kOne + 0xc000, Paint(), nullptr, &ys, 20 * kOne + 0x7fff), std::vector<int>{101});
  EXPECT_EQ(ys, std::vector<int>{20});
  // A quarter turn: x rounded, y keeps its fraction.
  gxMatrix turn;
  // This matrix maps (x, y) to (-y, x), so the baseline runs down the screen and the two axes swap
  // their rounding rules.
  turn.Set(gxMatrix::kScaleX, 0);
  turn.Set(gxMatrix::kSkewX, -kOne);
  turn.Set(gxMatrix::kSkewY, kOne);
  turn.Set(gxMatrix::kScaleY, 0);
  ys.clear();
  // (x, y) = (20.75, 30.75) maps to (-30.75, 20.75); shifted into view.
  turn.Set(gxMatrix::kTransX, 100 * kOne);
  // With the shift x is 100 - 30.75 = 69.25 and rounds to 69. y is 20.75 and floors to 20;
  // rounding it like x would give 21.
  EXPECT_EQ(Xs({0}, 20 * kOne + 0xc000, Paint(GX_PAINT_SUBPIXEL_TEXT), &turn, &ys, 30 * kOne + 0xc000),
            std::vector<int>{69});
  EXPECT_EQ(ys, std::vector<int>{20});
}

TEST_F(FakeText, BarsOfSize18) {
  // With a width of 0 nothing is blitted, so whatever ink appears belongs to the bar.
  fake.table = {{10 * kOne, 0, 0, 0}};  // ten pixels per glyph, no images
  struct Case {
    uint32_t flag;
    int row;  // the one row the bar covers, from the baseline at 30
  } const cases[] = {{GX_PAINT_UNDERLINE, 32}, {GX_PAINT_STRIKE_THROUGH, 25}};
  // thickness 18.0 * 3640 >> 16 = 65520; underline top 131058 below.
  EXPECT_EQ(gx_FixedMul(18 * kOne, 3640), 65520);
  // From the baseline at 30 the underline spans about 31.9998 to 32.9995, hence row 32 alone.
  EXPECT_EQ(gx_FixedMul(18 * kOne, 7281), 131058);
  for (const Case& c : cases) {
    for (int align : {GX_ALIGN_LEFT, GX_ALIGN_CENTER, GX_ALIGN_RIGHT}) {
      Surface s(GX_CONFIG_A8, 200, 60);
      gxPaint p = Paint(c.flag);
      p.SetTextAlign(align);
      const uint16_t ids[3] = {0, 0, 0};
      s.draw.DrawText(ids, 6, 100 * kOne, 30 * kOne, p);
      // Three glyphs make a bar 30 pixels long, which starts at x, 15 before it, or 30 before it.
      const int left = align == GX_ALIGN_LEFT ? 100 : align == GX_ALIGN_CENTER ? 85 : 70;
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
          const bool inside = y == c.row && x >= left && x < left + 30;
          // An assertion rather than an expectation, so a misplaced bar reports its first wrong
          // pixel and not up to 12000 of them.
          ASSERT_EQ(s.At(x, y) != 0, inside) << x << "," << y << " align " << align;
        }
    }
  }
}

// Each glyph is aligned on its own point by its own advance of 8, not by the width of the run:
// centred at 40.5 it starts at 36.5, and the added half puts it on 37.
TEST_F(FakeText, PositionedText) {
  fake.table = {{8 * kOne, 0, 0, 1}};
  const uint16_t ids[3] = {0, 0, 0};
  const gxFixed xy[6] = {10 * kOne, 5 * kOne, 40 * kOne + 0x8000, 15 * kOne, 70 * kOne + 0x4000, 25 * kOne};
  const gxFixed xs[3] = {10 * kOne, 40 * kOne + 0x8000, 70 * kOne + 0x4000};
  struct Case {
    int scalars, align;
    std::vector<int> x, y;
  } const cases[] = {
      {2, GX_ALIGN_LEFT, {10, 41, 70}, {5, 15, 25}},
      {1, GX_ALIGN_LEFT, {10, 41, 70}, {30, 30, 30}},
      {1, GX_ALIGN_CENTER, {6, 37, 66}, {30, 30, 30}},
      {1, GX_ALIGN_RIGHT, {2, 33, 62}, {30, 30, 30}},
  };
  for (const Case& c : cases) {
    Surface s(GX_CONFIG_A8, 200, 60);
    BlitLog log;
    s.draw.extra = reinterpret_cast<uintptr_t>(&log);
    gxPaint p = Paint();
    p.SetTextAlign(c.align);
    // Two scalars per glyph are x, y pairs and the separate y of 30 plays no part; with one scalar
    // the array holds x alone and that y is shared.
    s.draw.DrawTextAtPoints(ids, 6, c.scalars == 2 ? xy : xs, 30 * kOne, c.scalars, p);
    ASSERT_EQ(log.blits.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(log.blits[i].x, c.x[i]) << c.scalars << " " << c.align;
      EXPECT_EQ(log.blits[i].y, c.y[i]);
    }
  }
  // Under perspective nothing at all.
  Surface s(GX_CONFIG_A8, 200, 60);
  BlitLog log;
  s.draw.extra = reinterpret_cast<uintptr_t>(&log);
  s.matrix.Set(gxMatrix::kPersp0, 0x100);
  gxPaint p = Paint();
  s.draw.DrawTextAtPoints(ids, 6, xy, 0, 2, p);
  EXPECT_TRUE(log.blits.empty());
  EXPECT_EQ(s.CountNot(0), 0u);
}

TEST_F(TextDraw, PerspectiveDrawsOutlinesAndPathsBendText) {
  gxPaint p = Paint(dejavu_, 24 * kOne);
  // A point under perspective: drawn as outlines, nothing through the
  // glyph-blit procedures.
  Surface persp(GX_CONFIG_A8, 200, 80);
  BlitLog log;
  persp.draw.extra = reinterpret_cast<uintptr_t>(&log);
  persp.matrix.Set(gxMatrix::kPersp0, 0x40);
  persp.draw.DrawText(u"Hi", 4, 10 * kOne, 40 * kOne, p);
  EXPECT_TRUE(log.blits.empty());
  EXPECT_GT(persp.CountNot(0), 20u);

  // Along a straight path the outlines land where the plain text does.
  Surface plain(GX_CONFIG_A8, 300, 80), along(GX_CONFIG_A8, 300, 80);
  plain.draw.DrawText(u"Wave", 8, 20 * kOne, 50 * kOne, p);
  gxPath line;
  line.MoveTo(20 * kOne, 50 * kOne);
  line.LineTo(290 * kOne, 50 * kOne);
  along.draw.DrawTextOnPath(u"Wave", 8, line, nullptr, p);
  // Hinted masks against unhinted outlines: the same ink box within a
  // pixel and about as much ink.
  struct Ink {
    // The minima start above and the maxima below any real pixel, so the first inked pixel sets
    // all four.
    int n = 0, minX = 1 << 20, minY = 1 << 20, maxX = -1, maxY = -1;
  };
  auto inkOf = [](const Surface& s) {
    Ink k;
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x)
        if (s.At(x, y) > 64) {
          ++k.n;
          k.minX = std::min(k.minX, x);
          k.maxX = std::max(k.maxX, x);
          k.minY = std::min(k.minY, y);
          k.maxY = std::max(k.maxY, y);
        }
    return k;
  };
  const Ink a = inkOf(plain), b = inkOf(along);
  EXPECT_GT(a.n, 100);
  EXPECT_NEAR(a.minX, b.minX, 1);
  EXPECT_NEAR(a.maxX, b.maxX, 1);
  EXPECT_NEAR(a.minY, b.minY, 1);
  EXPECT_NEAR(a.maxY, b.maxY, 1);
  // Hinting shifts stems and edges, so the amount of ink may differ by up to 15 percent.
  EXPECT_NEAR(double(b.n) / a.n, 1.0, 0.15);
  // A vertical path turns the text: the ink lies in a narrow column.
  Surface down(GX_CONFIG_A8, 100, 200);
  gxPath vertical;
  vertical.MoveTo(50 * kOne, 10 * kOne);
  vertical.LineTo(50 * kOne, 190 * kOne);
  down.draw.DrawTextOnPath(u"Wave", 8, vertical, nullptr, p);
  int minX = 100, maxX = 0, minY = 200, maxY = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 100; ++x)
      if (down.At(x, y) > 64) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  // The two limits together tell a turned run from a level one, which would be wide and only about
  // a glyph high.
  EXPECT_GT(maxY - minY, 40) << "the run goes down the path";
  EXPECT_LT(maxX - minX, 30);
  // Text beyond the end collapses onto it; an empty path draws nothing.
  Surface empty(GX_CONFIG_A8, 100, 100);
  gxPath none;
  empty.draw.DrawTextOnPath(u"Wave", 8, none, nullptr, p);
  // A lone MoveTo has a position but no length, so there is no direction along which to lay
  // glyphs.
  gxPath point;
  point.MoveTo(10 * kOne, 10 * kOne);
  empty.draw.DrawTextOnPath(u"Wave", 8, point, nullptr, p);
  EXPECT_EQ(empty.CountNot(0), 0u);
}

}  // namespace

#include "graphics/raster/draw/gxCanvas.h"

namespace {

TEST_F(TextDraw, CanvasTextEntriesDrawWhatTheDrawingCoreDraws) {
  gxPaint p = Paint(dejavu_, 18 * kOne);
  const std::u16string text = u"Canvas text";
  // One x for each of the 11 characters of the text, spaces included; a longer text needs more
  // entries here and in points.
  const gxFixed xs[] = {10 * kOne, 22 * kOne, 34 * kOne, 46 * kOne, 58 * kOne, 70 * kOne,
                        82 * kOne, 94 * kOne, 106 * kOne, 118 * kOne, 130 * kOne};
  gxPoint points[11];
  // Each point lies a pixel lower than the last, so a canvas that used one y for the whole run
  // would differ.
  for (int i = 0; i < 11; ++i) points[i] = {xs[i], 30 * kOne + i * kOne};
  gxPath path;
  path.MoveTo(10 * kOne, 60 * kOne);
  path.QuadTo(100 * kOne, 10 * kOne, 200 * kOne, 60 * kOne);
  // Once before: glyphs rendered the first time are exact, later ones come
  // from the packed bitmap cache.
  Surface warm(GX_CONFIG_RGB565, 220, 80, 0xffff);
  warm.draw.DrawText(text.data(), text.size() * 2, 10 * kOne, 40 * kOne, p);
  for (int entry = 0; entry < 4; ++entry) {
    Surface direct(GX_CONFIG_RGB565, 220, 80, 0xffff), viaCanvas(GX_CONFIG_RGB565, 220, 80, 0xffff);
    gxCanvas* canvas = new gxCanvas(viaCanvas.bitmap);
    canvas->Translate(3 * kOne, 2 * kOne);
    // The direct surface gets the same translation by hand, so the bytes match only if the canvas
    // passes its own matrix on to the draw.
    direct.matrix.SetTranslate(3 * kOne, 2 * kOne);
    switch (entry) {
      case 0:
        canvas->DrawText(text.data(), text.size() * 2, 10 * kOne, 40 * kOne, p);
        direct.draw.DrawText(text.data(), text.size() * 2, 10 * kOne, 40 * kOne, p);
        break;
      case 1:
        canvas->DrawTextAtPoints(text.data(), text.size() * 2, points, p);
        // The points are handed over as a flat run of x, y scalars, which relies on gxPoint being
        // just those two values in that order.
        direct.draw.DrawTextAtPoints(text.data(), text.size() * 2, &points[0].x, 0, 2, p);
        break;
      case 2:
        canvas->DrawTextAtXs(text.data(), text.size() * 2, xs, 50 * kOne, p);
        direct.draw.DrawTextAtPoints(text.data(), text.size() * 2, xs, 50 * kOne, 1, p);
        break;
      case 3:
        canvas->DrawTextOnPath(text.data(), text.size() * 2, path, nullptr, p);
        direct.draw.DrawTextOnPath(text.data(), text.size() * 2, path, nullptr, p);
        break;
    }
    canvas->Unref();
    // Two blank surfaces would also compare equal, so the direct one must show ink first.
    EXPECT_GT(direct.CountNot(0xffff), 30u) << entry;
    EXPECT_EQ(direct.bytes, viaCanvas.bytes) << entry;
  }
}

}  // namespace

namespace {

TEST_F(TextDraw, PaintMeasuresWithRealFonts) {
  struct Case {
    gxTypeface** face;
    std::u16string text;
    unsigned px;
  } const cases[] = {{&dejavu_, u"Type writer", 9}, {&dejavu_, u"Mixed \uD55C\uAE00", 15}, {&nanum_, u"\uAC00\uB098 ab", 31}};
  for (const Case& c : cases) {
    for (uint32_t flags : {0u, uint32_t(GX_PAINT_LINEAR_TEXT)}) {
      gxPaint p = Paint(*c.face, gxFixed(c.px << 16), GX_PAINT_ANTI_ALIAS | flags);
      int64_t want = 0;
      // Linear text is measured at 64 pixels and scaled down afterwards, so hinted rounding at the
      // small size does not enter the sum.
      for (char16_t ch : c.text) want += int64_t(RefFor(*c.face, ch).Render(ch, flags ? 64 : c.px).advance) << 16;
      // At 9 pixels the factor is (9 << 16) / 64 = 9216, so a sum of 640 pixels becomes 90.
      if (flags) want = gx_FixedMul(gxFixed(want), gxFixed((c.px << 16) / 64));
      EXPECT_EQ(p.MeasureText(c.text.data(), uint32_t(c.text.size() * 2), 0), gxFixed(want)) << c.px << " " << flags;
    }
  }
}

}  // namespace
