// The label on a started engine: the alignment bits, the marquee's two
// copies over driven timer ticks (started, wrapped, stopped by focus loss
// and restarted), the fitting text under 0x200 that makes no timer, the
// name operations, and the theme colour rule in its pixels.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/ids/fwEventIds.h"
#include "middleware/controls/mwLabel.h"
#include "middleware/windows/mwTheme.h"
#include "tests/middleware/controls/button_fixture.h"

namespace buttontest {
namespace {

constexpr char16_t kLong[] = u"A label text much too long for its small window";
constexpr char16_t kShort[] = u"Hi";

class LabelTest : public ButtonsTest {
 public:
  mwLabel* NewLabel(const fwRect& rect, const char16_t* text, uint32_t style = 0) {
    auto* l = New<ILabel>(CLSID_LABEL);
    if (!l) return nullptr;
    EXPECT_EQ(l->Create(&rect, nullptr, 0, text), MW_OK);
    mwLabel* label = mw_LabelOf(l);
    label->Show(1, 0);
    if (style) l->SetStyle(style);
    return label;
  }

  // Advances one marquee tick on the driven clock.
  void MarqueeTick() { Tick(MW_LABEL_MARQUEE_MS); }
};

TEST_F(LabelTest, AlignmentBits) {
  mwLabel* label = NewLabel(fwRect(0, 0, 120, 40), kShort);
  const fwSize text = label->TextSize();
  ASSERT_GT(text.width, 0) << "the font measures the text";
  struct Case {
    uint32_t style;
    int32_t x, y;
  } cases[] = {
      {0x1 | 0x10, 0, 0},
      {0x2 | 0x40, 120 - text.width, 40 - text.height},
      {0x4 | 0x20, (120 - text.width) / 2, (40 - text.height) / 2},
      {0x2 | 0x4, (120 - text.width) / 2, (40 - text.height) / 2},  // centred wins, y kept
      {0x1 | 0x4 | 0x10 | 0x40, 0, 0},                              // left and top win
      {0x20 | 0x40, 0, 40 - text.height},                           // bottom wins, x kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    static_cast<ILabel*>(label)->SetStyle(c.style);
    EXPECT_EQ(label->TextPosition(), fwPoint(c.x, c.y));
  }
  // A text change keeps the old position until the next style or size change.
  static_cast<ILabel*>(label)->SetStyle(0x4);
  const fwPoint before = label->TextPosition();
  static_cast<ILabel*>(label)->SetText(u"A longer text");
  EXPECT_EQ(label->TextPosition(), before);
  label->MoveWindow(0, 0, 120, 40, 0);
  static_cast<ILabel*>(label)->SetStyle(0x4);
  EXPECT_LT(label->TextPosition().x, before.x);
}

TEST_F(LabelTest, MarqueeMovesTwoCopiesAndWraps) {
  mwLabel* label = NewLabel(fwRect(0, 0, 100, 24), kLong, MW_LS_MARQUEE_WHEN_WIDE);
  uint32_t style = 0;
  static_cast<ILabel*>(label)->GetStyle(&style);
  EXPECT_EQ(style, 0x300u) << "0x200 adds 0x100";
  ASSERT_TRUE(label->MarqueeRunning());
  const int32_t textWidth = label->TextSize().width;
  ASSERT_GT(textWidth, 100);
  const int32_t width = textWidth + 100 / 10;
  EXPECT_EQ(label->MarqueeWidth(), width);
  EXPECT_EQ(label->MarqueePos1(), 0);
  EXPECT_EQ(label->MarqueePos2(), width);
  const int32_t step = label->MarqueeStep();
  ASSERT_GE(step, 1) << "the marquee always moves";
  // A tick of less than 200 ms moves nothing.
  Tick(100);
  EXPECT_EQ(label->MarqueePos1(), 0);
  Tick(100);
  EXPECT_EQ(label->MarqueePos1(), -step);
  EXPECT_EQ(label->MarqueePos2(), width - step);
  // Until the first copy is wholly out on the left: then it starts again
  // at the marquee width, the second copy ahead of it.
  int32_t p1 = -step, p2 = width - step, ticks = 1;
  bool wrapped = false;
  while (!wrapped && ticks < 5000) {
    MarqueeTick();
    ++ticks;
    p1 -= step;
    p2 -= step;
    if (p1 + width < 0) {
      p1 = width;
      wrapped = true;
    }
    ASSERT_EQ(label->MarqueePos1(), p1) << ticks;
    ASSERT_EQ(label->MarqueePos2(), p2) << ticks;
  }
  EXPECT_TRUE(wrapped);
  EXPECT_LE(p2, 0) << "the second copy is the one in front now";
  EXPECT_GE(p2 + width, 0);
  // Losing the focus stops; gaining it starts from 0 and the width again.
  label->SetFocus();
  label->OnKillFocus();
  EXPECT_FALSE(label->MarqueeRunning());
  EXPECT_EQ(label->MarqueeStep(), 0);
  label->OnSetFocus();
  ASSERT_TRUE(label->MarqueeRunning());
  EXPECT_EQ(label->MarqueePos1(), 0);
  EXPECT_EQ(label->MarqueePos2(), width);
  // Hiding stops it, showing starts it.
  label->Show(0, 0);
  EXPECT_FALSE(label->MarqueeRunning());
  label->Show(1, 0);
  EXPECT_TRUE(label->MarqueeRunning());
}

TEST_F(LabelTest, StepIsHalfAWideLetterAndNeverZero) {
  mwLabel* label = NewLabel(fwRect(0, 0, 100, 24), kLong, MW_LS_MARQUEE);
  const int32_t half = label->MeasureWideText(fwWString(u"\uAC00")).width / 2;
  EXPECT_EQ(label->MarqueeStep(), half > 0 ? half : 1);
  // Without a font the letter measures 0: still one pixel a tick.
  label->SetFontAttribute(MW_FONT_ATTR_SIZE, 0);
  static_cast<ILabel*>(label)->SetText(kLong);
  EXPECT_GE(label->MarqueeStep(), 1);
}

TEST_F(LabelTest, WhenWideOnlyAFittingTextMakesNoTimer) {
  mwLabel* label = NewLabel(fwRect(0, 0, 200, 24), kShort, MW_LS_MARQUEE_WHEN_WIDE);
  EXPECT_FALSE(label->MarqueeRunning());
  MarqueeTick();
  EXPECT_EQ(label->MarqueePos1(), 0);
  // A wide text set later starts it; a fitting one again stops it.
  static_cast<ILabel*>(label)->SetText(kLong);
  EXPECT_TRUE(label->MarqueeRunning());
  static_cast<ILabel*>(label)->SetText(kShort);
  EXPECT_FALSE(label->MarqueeRunning());
  // Plain 0x100 scrolls a narrow text too, the copies a width and a tenth
  // apart.
  static_cast<ILabel*>(label)->SetStyle(MW_LS_MARQUEE);
  ASSERT_TRUE(label->MarqueeRunning());
  EXPECT_EQ(label->MarqueeWidth(), 200 + 20);
}

TEST_F(LabelTest, NameOperationsAnswerTheText) {
  mwLabel* label = NewLabel(fwRect(0, 0, 100, 24), nullptr);
  ILabel* itf = static_cast<ILabel*>(label);
  int32_t length = -1;
  const char* name = nullptr;
  EXPECT_EQ(label->GetNameLength(&length), MW_OK);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(label->GetName(0, &name), MW_FAIL) << "an empty text has no name";
  EXPECT_EQ(label->GetNameLength(nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(itf->SetTextUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"), MW_OK);
  EXPECT_EQ(label->Text(), u"Grüße €");
  label->GetNameLength(&length);
  EXPECT_EQ(length, 7);
  ASSERT_EQ(label->GetName(0, &name), MW_OK);
  EXPECT_STREQ(name, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
  itf->SetText(u"x");
  ASSERT_EQ(label->GetName(0, &name), MW_OK);
  EXPECT_STREQ(name, "x") << "a new text gives a new name";
  // Sizes: the text measured plus one pixel; columns of "A".
  fwSize size, a3;
  EXPECT_EQ(itf->GetTextSizeUtf8("AAA", &size), MW_OK);
  EXPECT_EQ(itf->GetPreferredSize(3, &a3), MW_OK);
  EXPECT_EQ(size, a3);
  EXPECT_EQ(size.width, label->MeasureWideText(fwWString(u"AAA")).width + 1);
  EXPECT_EQ(itf->GetPreferredSize(0, &size), MW_OK);
  EXPECT_EQ(size, fwSize(1, 0));
  EXPECT_EQ(itf->GetPreferredSize(3, nullptr), MW_E_INVALID_PARAMETER);
  itf->SetMargins(4, 5, 6, 7);
  EXPECT_EQ(label->Margins(), fwRect(5, 5, 6, 7));
}

TEST_F(LabelTest, ColoursAndTheThemeRule) {
  const fwRect rect(20, 20, 140, 50);
  mwLabel* label = NewLabel(rect, kShort, 0x1 | 0x10);
  ILabel* itf = static_cast<ILabel*>(label);
  mwTheme* theme = mwTheme::GetInstance();
  ASSERT_NE(theme, nullptr);
  auto corner = [&] { return E().host().Pixel(rect.right - 2, rect.bottom - 2) & 0xffffffu; };
  // The text is smoothed: its pixels lean toward the text colour. Those
  // of the own text colour (strong red, little blue on the screen) are
  // counted.
  auto textPixels = [&](mwColor) {
    int n = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
      for (int x = rect.left; x < rect.right; ++x) {
        const uint32_t p = E().host().Pixel(x, y) & 0xffffffu;
        n += ((p >> 16) & 0xff) >= 0x90 && (p & 0xff) < 0x40;
      }
    }
    return n;
  };
  const mwLabelColors own = {{0x2040c0, 0x30a050, 0}};
  ASSERT_EQ(wintest::ScreenPixel(own.colors[0]) & 0xf000ffu, 0xc00021u) << "strong red on the screen";
  ASSERT_EQ(itf->SetColors(&own), MW_OK);
  Repaint(label);
  EXPECT_EQ(corner(), wintest::ScreenPixel(own.colors[1]));
  EXPECT_GT(textPixels(own.colors[0]), 3);
  // Background word 0xFE000000: both colours from the theme.
  const mwLabelColors themed = {{0x2040c0, MW_LABEL_THEME_COLORS, 0}};
  itf->SetColors(&themed);
  Repaint(label);
  EXPECT_EQ(corner(), wintest::ScreenPixel(theme->Color(MW_THEME_LABEL, 1)));
  EXPECT_EQ(textPixels(0x2040c0), 0);
  mwLabelColors got = {};
  EXPECT_EQ(itf->GetColors(&got), MW_OK);
  EXPECT_EQ(got.colors[1], MW_LABEL_THEME_COLORS);
  EXPECT_EQ(itf->SetColors(nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(itf->GetColors(nullptr), MW_E_INVALID_PARAMETER);
}

TEST_F(LabelTest, WithoutARecordGetColorsGivesTheThemeWords) {
  mwLabel* label = NewLabel(fwRect(0, 0, 50, 20), kShort);
  mwLabelColors got = {};
  EXPECT_EQ(static_cast<ILabel*>(label)->GetColors(&got), MW_OK);
  for (int i = 0; i < MW_LABEL_COLOR_WORDS; ++i)
    EXPECT_EQ(got.colors[i], mwTheme::GetInstance()->Color(MW_THEME_LABEL, uint32_t(i)));
}

}  // namespace
}  // namespace buttontest
