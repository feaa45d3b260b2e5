// The canvas's text with real fonts (DejaVu Sans in a laid-out device root):
// widths against FreeType measuring the processed string directly, the
// white-space modes, small capitals, the reverse flag, UTF-8 text, the
// zoom, the fonts' width cache fed through MeasureChar, and texts whose
// expansion outgrows the local buffer.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cmath>
#include <memory>
#include <string>

#include "graphics/fonts/gxFontHost.h"
#include "tests/graphics/fonts/font_fixture.h"
#include "tests/middleware/windows/text_canvas_fixture.h"
#include "tests/middleware/windows/test_canvas_util.h"

namespace {

using namespace canvas_test;
using canvas_test::Advances;

class CanvasText : public TextCanvasTest {
 protected:
  void SetUp() override {
    TextCanvasTest::SetUp();
    caps_ = MakeFont(true);
    ASSERT_NE(caps_, nullptr);
  }
  void TearDown() override {
    if (caps_) caps_->Release();
    TextCanvasTest::TearDown();
  }
  int Measure(gxFont* font, const std::u16string& text, int mode, int reverse = 0) {
    fwSize s(-1, -1);
    EXPECT_EQ(canvas_->MeasureWideText(font, text.data(), 0, int32_t(text.size()), &s, mode, reverse), MW_OK);
    return s.width;
  }
  // The pixels of a text drawn alone at (2, 4). A glyph's first drawing
  // comes from the scaler, later ones from the glyph cache (4-bit grey): it
  // is drawn once before, so that every text is drawn from the cache.
  std::vector<uint32_t> Drawn(gxFont* font, const std::u16string& text, int mode, int reverse = 0) {
    std::vector<uint32_t> px;
    for (int pass = 0; pass < 2; ++pass) {
      gxImage* image = NewImage(400, 40, 32);
      mwCanvas* c = NewCanvas();
      EXPECT_EQ(c->BeginPaintSurface(image), GX_OK);
      const fwRect r(2, 4, 398, 38);
      EXPECT_EQ(c->DrawWideText(font, text.data(), 0, int32_t(text.size()), &r, mode, reverse), MW_OK);
      px = Pixels(image);
      c->Release();
      image->Release();
    }
    return px;
  }
  static int Ink(const std::vector<uint32_t>& px) {
    int n = 0;
    for (uint32_t p : px) n += p != 0xffffff;
    return n;
  }

  gxFont* caps_ = nullptr;
};

TEST_F(CanvasText, WidthsEqualFreeTypesOnTheProcessedString) {
  struct Case {
    std::u16string text;
    int mode;
    std::u16string processed;  // what FreeType measures
  };
  const Case cases[] = {
      {u"a\tb", 3, u"a    b"},
      {u"a\tb", 0, u"a b"},
      {u"  a  b", 0, u" a b"},
      {u"  a  b", 2, u"a b"},
      {u"x \t\n y\u00a0\u00a0z", 1, u"x y  z"},
      {u"Hello, world", 3, u"Hello, world"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " length " << c.text.size());
    EXPECT_EQ(Measure(font_, c.text, c.mode), ft_.Run(c.processed, kSize));
  }
  // Measuring in mode 3 keeps line ends (whatever the font makes of them)
  // and turns a no-break space into a space.
  EXPECT_EQ(Measure(font_, u"x\r\ny\u00a0z", 3), Measure(font_, u"x\r\ny z", 3));
  EXPECT_NE(Measure(font_, u"x\r\ny\u00a0z", 3), Measure(font_, u"x  y z", 3));
  fwSize s;
  ASSERT_EQ(canvas_->MeasureWideText(font_, u"ab", 0, 2, &s, 3, 0), MW_OK);
  EXPECT_EQ(s.height, int16_t(font_->lineHeight)) << "the font's line height";
  EXPECT_GT(s.height, 0);
}

TEST_F(CanvasText, DrawingKeepsOrCollapsesWhiteSpaceByMode) {
  // Mode 3 draws a tab as five spaces.
  EXPECT_EQ(Drawn(font_, u"a\tb", 3), Drawn(font_, u"a     b", 3));
  EXPECT_NE(Drawn(font_, u"a\tb", 3), Drawn(font_, u"a    b", 3));
  // Mode 0 collapses runs; mode 2 also drops the leading one.
  EXPECT_EQ(Drawn(font_, u"  a  b", 0), Drawn(font_, u" a b", 3));
  EXPECT_EQ(Drawn(font_, u"  a  b", 2), Drawn(font_, u"a b", 3));
  EXPECT_NE(Drawn(font_, u"  a  b", 0), Drawn(font_, u"a b", 3));
  // Line ends and no-break spaces draw as spaces in the keeping modes.
  EXPECT_EQ(Drawn(font_, u"a\nb\u00a0c", 4), Drawn(font_, u"a b c", 3));
  // The reverse flag.
  EXPECT_EQ(Drawn(font_, u"abc", 3, 1), Drawn(font_, u"cba", 3, 0));
  EXPECT_GT(Ink(Drawn(font_, u"abc", 3)), 50);
}

TEST_F(CanvasText, SmallCapitalsComeFromTheCompanionAtEightyPercent) {
  const int small = kSize * 80 / 100;
  // Measured character by character: capitals and others in the font,
  // a-z upper-cased in the companion.
  const int want = ft_.PerChar(u"A", kSize) + ft_.PerChar(u"B", small) + ft_.PerChar(u" ", kSize) +
                   ft_.PerChar(u"C", small) + ft_.PerChar(u"D", small) + ft_.PerChar(u"1", kSize);
  EXPECT_EQ(Measure(caps_, u"Ab cd1", 3), want);
  ASSERT_NE(caps_->smallCaps, nullptr) << "the companion was made";
  // Letter spacing adds to every character.
  ASSERT_EQ(canvas_->SetLetterSpacing(2), MW_OK);
  EXPECT_EQ(Measure(caps_, u"Ab cd1", 3), want + 6 * 2);
  ASSERT_EQ(canvas_->SetLetterSpacing(0), MW_OK);
  // Drawn: the lower-case letters are smaller capitals, not the font's.
  const std::vector<uint32_t> capsInk = Drawn(caps_, u"ab", 3);
  EXPECT_NE(capsInk, Drawn(font_, u"ab", 3));
  EXPECT_NE(capsInk, Drawn(font_, u"AB", 3));
  EXPECT_LT(Ink(capsInk), Ink(Drawn(font_, u"AB", 3)));
}

TEST_F(CanvasText, WidthsAreDividedByTheZoom) {
  const int plain = Measure(font_, u"Zoomed text", 3);
  ASSERT_EQ(canvas_->SetZoom(200), FW_PORT_OK);
  EXPECT_NEAR(Measure(font_, u"Zoomed text", 3), plain, 1);
  EXPECT_NEAR(Measure(caps_, u"Zoomed", 3), [&] {
    canvas_->SetZoom(100);
    return Measure(caps_, u"Zoomed", 3);
  }(), 1) << "small capitals are not divided twice";
}

TEST_F(CanvasText, EightBitTextIsUtf8) {
  const std::string utf8 = "a\xc3\xa9\xe2\x82\xac b";  // a, e-acute, euro sign, space, b
  fwSize s8(0, 0);
  ASSERT_EQ(canvas_->MeasureText(font_, utf8.data(), 0, int32_t(utf8.size()), &s8), MW_OK);
  EXPECT_EQ(s8.width, Measure(font_, u"a\u00e9\u20ac b", 3));
  EXPECT_EQ(s8.width, ft_.Run(u"a\u00e9\u20ac b", kSize));
  fwSize part(0, 0);
  ASSERT_EQ(canvas_->MeasureText(font_, utf8.data(), 1, 2, &part), MW_OK) << "offset and length in bytes";
  EXPECT_EQ(part.width, ft_.Run(u"\u00e9", kSize));
  const fwRect r(2, 4, 398, 38);
  EXPECT_EQ(canvas_->DrawText(font_, utf8.data(), 0, 0, &r), MW_OK) << "length 0";
  EXPECT_EQ(canvas_->DrawText(nullptr, utf8.data(), 0, 3, &r), MW_E_INVALID_PARAMETER);
  const std::vector<uint32_t> wide = Drawn(font_, u"a\u00e9\u20ac b", 3);
  ASSERT_EQ(canvas_->DrawText(font_, utf8.data(), 0, int32_t(utf8.size()), &r), MW_OK);
  EXPECT_EQ(Pixels(image_), wide);
}

TEST_F(CanvasText, MeasureCharFeedsTheFontsWidthCache) {
  const int w = font_->GetCharWidth(u'W', 0, canvas_);
  EXPECT_EQ(w, ft_.PerChar(u"W", kSize));
  EXPECT_EQ(font_->GetCharWidth(u'W', 3, canvas_), w + 3);
  // Without a paint nothing can be measured, but what is cached stays.
  canvas_->EndPaint();
  fwSize s(7, 7);
  EXPECT_FALSE(canvas_->MeasureChar(font_, u'Q', &s));
  EXPECT_EQ(s, fwSize(7, 7)) << "nothing written";
  EXPECT_EQ(font_->GetCharWidth(u'W', 0, canvas_), w);
}

// Expanded text never outgrows its buffer: tabs measure as 4 cells and
// draw as 5, past the 1024 local cells and past "length x 2 bytes".
TEST_F(CanvasText, TabsBeyondTheLocalBufferAreExpandedInFull) {
  const std::u16string tabs(600, u'\t');
  EXPECT_EQ(Measure(font_, tabs, 3), ft_.Run(std::u16string(2400, u' '), kSize));
  // 4800 cells: as wide as 16.16 widths go.
  const std::u16string manyTabs(1200, u'\t');
  EXPECT_EQ(Measure(font_, manyTabs, 3), ft_.Run(std::u16string(4800, u' '), kSize));
  const std::u16string drawn = u"x" + std::u16string(300, u'\t') + u"y";
  const fwRect r(-2000, 4, 398, 38);
  EXPECT_EQ(canvas_->DrawWideText(font_, drawn.data(), 0, int32_t(drawn.size()), &r, 3, 0), MW_OK);
  EXPECT_EQ(canvas_->DrawWideText(font_, drawn.data(), 0, int32_t(drawn.size()), &r, 3, 1), MW_OK);
}

}  // namespace
